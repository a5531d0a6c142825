// A temporary home folder and a small three-file pin table whose contents the tests know,
// for the Qwen catalog, download and installer tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Quendrile/dictation/engines/qwen/qwen_model_catalog.h"
#include "core/note/recording/sha256.h"

namespace quendrile::dictation::testing {

// A fresh folder per test, removed afterwards.
class TemporaryHome {
 public:
  TemporaryHome() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : name) {
      if (c == '/') c = '-';
    }
    path_ = std::filesystem::temp_directory_path() /
            ("quendrile-qwen-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The contents of the test table's files, by name, in table order.
struct TestModel {
  std::vector<std::pair<std::string, std::string>> contents;

  static TestModel make(std::size_t weightBytes = 300'000) {
    std::string weights(weightBytes, '\0');
    for (std::size_t i = 0; i < weights.size(); ++i) {
      weights[i] = static_cast<char>((i * 131 + i / 977) & 0xff);
    }
    return TestModel{{{"config.json", "{\"layers\": 2}\n"},
                      {"generation_config.json", "{\"temperature\": 0}\n"},
                      {"model.safetensors", weights}}};
  }

  std::vector<QwenModelFile> files() const {
    std::vector<QwenModelFile> out;
    for (const auto& [name, content] : contents) {
      out.push_back({name, static_cast<std::int64_t>(content.size()),
                     note::local_recording::sha256_hex(content)});
    }
    return out;
  }

  QwenModelCatalog catalog(const std::filesystem::path& home) const {
    return QwenModelCatalog("test-model", "0123456789abcdef0123456789abcdef01234567", files(),
                            home);
  }

  // Writes every file and the receipt into the catalog's model folder.
  void install(const QwenModelCatalog& catalog) const {
    std::filesystem::create_directories(catalog.modelDirectory());
    for (const auto& [name, content] : contents)
      writeFile(catalog.modelDirectory() / name, content);
    writeFile(catalog.modelDirectory() / std::string(QwenModelCatalog::receiptName),
              catalog.receiptText());
  }
};

}  // namespace quendrile::dictation::testing
