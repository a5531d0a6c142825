// Full case mappings of UTF-8 text with the root locale.
#include <unicode/locid.h>
#include <unicode/ucasemap.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

#include "core/unicode/lower_case.h"
#include "core/unicode/upper_case.h"
#include "core/unicode/utf8.h"

namespace quendrile::unicode {
namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII lower-cases to ASCII under the root locale: only A-Z change.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};

// One case map per thread: a UCaseMap may not be shared between threads.
UCaseMap* root_case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> made(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) throw std::runtime_error("ICU case map unavailable");
    return made;
  }();
  return map.get();
}

enum class Direction { lower, upper };

// ICU counts string lengths in 32 bits: very long texts are mapped in pieces that end on a
// scalar boundary. Ill-formed sequences (maximal subparts) become U+FFFD.
std::string map_case(std::string_view text, Direction direction) {
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    std::size_t take = text.size();
    if (take > kPiece) {
      take = kPiece;
      while (take > 0 && (static_cast<unsigned char>(text[take]) & 0xC0) == 0x80) --take;
      if (take == 0) take = kPiece;
    }
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(take)));
    if (direction == Direction::lower) {
      unicode.toLower(icu::Locale::getRoot());
    } else {
      unicode.toUpper(icu::Locale::getRoot());
    }
    unicode.toUTF8String(out);
    text.remove_prefix(take);
  }
  return out;
}

}  // namespace

std::string lower_case(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  return map_case(text, Direction::lower);
}

std::string upper_case(std::string_view text) { return map_case(text, Direction::upper); }

std::string title_case(std::string_view text) {
  if (text.empty()) return {};
  const std::size_t first = scalar_at(text, 0, IllFormed::maximal_subpart).length;
  return upper_case(text.substr(0, first)) + lower_case(text.substr(first));
}

std::string lower_case_keeping_ill_formed(std::string_view text) {
  if (is_ascii(text)) return ascii_lower(text);
  constexpr auto kMaxLength = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (text.size() > kMaxLength) throw std::runtime_error("ICU lower-casing failed");
  // Full lower-casing can grow a text by at most three times.
  std::string out(std::min(text.size() * 3 + 4, kMaxLength), '\0');
  UErrorCode status = U_ZERO_ERROR;
  const std::int32_t written =
      ucasemap_utf8ToLower(root_case_map(), out.data(), static_cast<std::int32_t>(out.size()),
                           text.data(), static_cast<std::int32_t>(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(written), '\0');
    status = U_ZERO_ERROR;
    ucasemap_utf8ToLower(root_case_map(), out.data(), static_cast<std::int32_t>(out.size()),
                         text.data(), static_cast<std::int32_t>(text.size()), &status);
  }
  if (U_FAILURE(status)) throw std::runtime_error("ICU lower-casing failed");
  out.resize(static_cast<std::size_t>(written));
  return out;
}

}  // namespace quendrile::unicode
