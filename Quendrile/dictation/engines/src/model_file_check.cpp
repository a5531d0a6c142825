/*
 * Walks a whisper.cpp model file from its magic number to its last tensor without loading the
 * weights, and accepts it only when the counts, sizes and types are in range and the file ends
 * right after a tensor. The reads follow the layout of the file (header, mel filters, vocabulary,
 * tensors), so their order cannot change. Reader keeps skips inside the file, and at the end the
 * tensor bytes are held against what the header promised.
 */
#include "Quendrile/dictation/engines/model_file_check.h"

#include <ggml.h>

#include <array>
#include <cstdint>
#include <fstream>

namespace quendrile::dictation {
namespace {

constexpr std::uint32_t kMagic = 0x67676d6c;  // "ggml"
constexpr std::int32_t kLimit = 1 << 20;      // far above any real dimension

class Reader {
 public:
  explicit Reader(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    std::error_code ec;
    size_ = in_ ? std::filesystem::file_size(path, ec) : 0;
    // On failure file_size() returns the largest value, which would let skip() accept anything.
    if (ec) size_ = 0;
  }
  bool ok() const { return static_cast<bool>(in_); }
  bool atEnd() { return in_.peek() == std::char_traits<char>::eof(); }
  std::uint64_t position() { return static_cast<std::uint64_t>(in_.tellg()); }
  std::uint64_t size() const { return size_; }
  bool read(std::int32_t& value) {
    in_.read(reinterpret_cast<char*>(&value), sizeof value);
    return static_cast<bool>(in_);
  }
  // Skips `bytes` when that many remain in the file.
  bool skip(std::uint64_t bytes) {
    std::uint64_t at = position();
    // Seeking past the end of a file does not fail by itself, hence this test; subtracting avoids
    // an overflow of `at + bytes`. In a file of 100 bytes at position 90, 10 are accepted and 11
    // refused.
    if (!in_ || bytes > size_ || at > size_ - bytes) return false;
    in_.seekg(static_cast<std::streamoff>(at + bytes));
    return static_cast<bool>(in_);
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

bool inRange(std::int32_t value, std::int32_t low, std::int32_t high) {
  return value >= low && value <= high;
}

}  // namespace

bool isCompleteWhisperModel(const std::filesystem::path& path) {
  Reader in(path);
  if (!in.ok()) return false;
  std::int32_t magic = 0;
  if (!in.read(magic) || static_cast<std::uint32_t>(magic) != kMagic) return false;

  // n_vocab n_audio_ctx n_audio_state n_audio_head n_audio_layer n_text_ctx n_text_state
  // n_text_head n_text_layer n_mels ftype
  std::array<std::int32_t, 11> h{};
  for (auto& value : h) {
    if (!in.read(value)) return false;
  }
  // Bounds far above every published model: vocabulary, audio context, width, heads,
  // layers, text context, width, heads, layers, mel bins.
  constexpr std::array<std::int32_t, 10> kMax{1 << 20, 1 << 16, 1 << 13, 256, 256,
                                              1 << 16, 1 << 13, 256,     256, 512};
  // Covers the first ten numbers and leaves ftype for later. The lower bound of 1 also keeps the
  // head counts from being zero divisors below.
  for (std::size_t i = 0; i < kMax.size(); ++i) {
    if (!inRange(h[i], 1, kMax[i])) return false;
  }
  // Audio and text widths must agree, and each must split evenly among its heads: 1280 over 20
  // heads gives 64.
  if (h[2] != h[6] || h[2] % h[3] != 0 || h[6] % h[7] != 0) return false;
  // whisper.cpp sizes its buffers from the header before it reads any tensor: the tensors in
  // the file must be able to hold the weights the header promises, even at two bits a weight.
  const std::uint64_t width = static_cast<std::uint64_t>(h[2]);
  // A count of weights, not bytes: 4 audio layers, 4 text layers, width 384 and 51865 words give
  // 112 * 147456 + 19916160 = 36431232.
  const std::uint64_t promised =
      (static_cast<std::uint64_t>(h[4]) * 12 + static_cast<std::uint64_t>(h[8]) * 16) * width *
          width +
      static_cast<std::uint64_t>(h[0]) * width;
  // The remainder drops the quantisation version: with a factor of 1000, 2008 leaves type 8.
  if (!inRange(h[10] % GGML_QNT_VERSION_FACTOR, 0, GGML_TYPE_COUNT - 1)) return false;

  std::int32_t filterMels = 0, filterFft = 0;
  if (!in.read(filterMels) || !in.read(filterFft) || !inRange(filterMels, 0, kLimit) ||
      !inRange(filterFft, 0, kLimit) ||
      !in.skip(static_cast<std::uint64_t>(filterMels) * static_cast<std::uint64_t>(filterFft) *
               4)) {
    return false;
  }

  std::int32_t words = 0;
  if (!in.read(words) || !inRange(words, 0, kLimit)) return false;
  for (std::int32_t i = 0; i < words; ++i) {
    std::int32_t length = 0;
    if (!in.read(length) || !inRange(length, 0, kLimit) ||
        !in.skip(static_cast<std::uint64_t>(length))) {
      return false;
    }
  }

  int tensors = 0;
  std::uint64_t tensorBytes = 0;
  while (!in.atEnd()) {
    std::int32_t dims = 0, nameLength = 0, type = 0;
    if (!in.read(dims) || !in.read(nameLength) || !in.read(type)) return false;
    if (!inRange(dims, 1, 4) || !inRange(nameLength, 1, 4096) ||
        !inRange(type, 0, GGML_TYPE_COUNT - 1)) {
      return false;
    }
    const auto ggmlType = static_cast<ggml_type>(type);
    // A type without a layout has a block size of zero, which would be a divisor below.
    if (ggml_blck_size(ggmlType) <= 0 || ggml_type_size(ggmlType) == 0) return false;
    std::int64_t ne[4] = {1, 1, 1, 1};
    for (std::int32_t d = 0; d < dims; ++d) {
      std::int32_t extent = 0;
      if (!in.read(extent) || !inRange(extent, 1, kLimit)) return false;
      ne[d] = extent;
    }
    // Quantised rows are stored in whole blocks: with blocks of 32, a row of 1280 fits and one of
    // 1290 does not.
    if (ne[0] % ggml_blck_size(ggmlType) != 0) return false;
    const std::uint64_t rowBytes = ggml_row_size(ggmlType, ne[0]);
    const std::uint64_t rows = static_cast<std::uint64_t>(ne[1] * ne[2] * ne[3]);
    // Dividing first keeps `rowBytes * rows` from overflowing; the rows alone stay within 60 bits
    // because each extent is at most 2^20.
    if (rows != 0 && rowBytes > in.size() / rows) return false;
    if (!in.skip(static_cast<std::uint64_t>(nameLength)) || !in.skip(rowBytes * rows)) return false;
    ++tensors;
    tensorBytes += rowBytes * rows;
  }
  // Two bits a weight is a quarter of a byte, so the example above needs at least 9107808 bytes.
  return tensors > 0 && tensorBytes >= promised / 4;
}

}  // namespace quendrile::dictation
