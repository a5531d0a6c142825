// validate() of a generated 512 MB model file beside `sha256sum` of the same file, in the same
// run: what the catalog's checks add to hashing (descriptor chain, 1 MiB reads, OpenSSL).
// Both read the file from the page cache after the first pass.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"

namespace quendrile::dictation {
namespace {

namespace fs = std::filesystem;

// A whole number of the 1 MiB blocks written below (512 of them), so the file ends at exactly the
// size the catalog is told to expect.
constexpr std::int64_t kBytes = 512LL * 1024 * 1024;

std::string sha256sumOf(const fs::path& file) {
  const std::string command = "sha256sum '" + file.string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("sha256sum did not start");
  std::array<char, 256> line{};
  const bool read = std::fgets(line.data(), line.size(), pipe) != nullptr;
  // pclose comes first in the condition so the child is reaped even when nothing was read.
  if (::pclose(pipe) != 0 || !read) throw std::runtime_error("sha256sum failed");
  // The line starts with the digest's 64 hex digits; the file name after them is dropped.
  return std::string(line.data()).substr(0, 64);
}

// A home folder holding one installed 512 MB file, removed at exit.
struct Fixture {
  fs::path home =
      fs::temp_directory_path() / ("quendrile-qwen-bench-" + std::to_string(::getpid()));
  fs::path file;
  // Starts with no files, because the entry needs a digest that exists only once the file is
  // written. Declared after home, which its initialiser reads.
  QwenModelCatalog catalog{"bench-model", "0000000000000000000000000000000000000000", {}, home};

  Fixture() {
    const QwenModelCatalog layout("bench-model", "0000000000000000000000000000000000000000", {},
                                  home);
    fs::create_directories(layout.modelDirectory());
    file = layout.modelDirectory() / "model.safetensors";
    std::vector<char> block(1 << 20);
    std::ofstream out(file, std::ios::binary);
    for (std::int64_t at = 0; at < kBytes; at += static_cast<std::int64_t>(block.size())) {
      // Touches one byte in 64, adding the block's index: in block 3, byte 64 becomes 67. The cast
      // keeps eight bits, so block 256 repeats block 0.
      for (std::size_t i = 0; i < block.size(); i += 64) {
        block[i] = static_cast<char>((at >> 20) + i);
      }
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    // Flushes the stream before another process hashes the file; buffered bytes would be missing
    // from the digest.
    out.close();
    catalog = QwenModelCatalog("bench-model", "0000000000000000000000000000000000000000",
                               {{"model.safetensors", kBytes, sha256sumOf(file)}}, home);
  }
  ~Fixture() {
    std::error_code ignored;
    fs::remove_all(home, ignored);
  }
};

Fixture& fixture() {
  // Built on the first call, which both benchmarks make before their timed loop, so writing and
  // hashing stay out of the figures.
  static Fixture made;
  return made;
}

void Sha256sumCommand(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    std::string digest = sha256sumOf(f.file);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

void CatalogValidate(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    if (!f.catalog.validate(f.catalog.modelDirectory())) {
      state.SkipWithError("the generated file did not validate");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}

// Wall time, since sha256sum works in a child whose processor time is not this process's.
BENCHMARK(Sha256sumCommand)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(CatalogValidate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace quendrile::dictation
