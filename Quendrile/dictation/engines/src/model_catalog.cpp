/*
 * Answers where the speech model lies on disk and where it can be downloaded. model() returns the
 * same entry whatever name is given, so all paths and URLs end in one file name. A copy installed
 * with the program wins over the one in the user's model folder.
 */
#include "Quendrile/dictation/engines/model_catalog.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/process/running_program.h"

#ifndef QUENDRILE_WHISPER_MODEL_BASE_URL
// Must end in a slash, because the file name is appended directly.
#define QUENDRILE_WHISPER_MODEL_BASE_URL \
  "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/"
#endif

namespace quendrile::dictation {
namespace {

namespace fs = std::filesystem;

const ModelCatalog::Model kModel{"ggml-large-v3-turbo-q5_0.bin", true, 547};

// Falls back from a missing or empty HOME to the user database and then to "/", so the result is
// never null.
fs::path homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

bool isFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

const ModelCatalog::Model ModelCatalog::bundled = kModel;
const ModelCatalog::Model ModelCatalog::large = kModel;

ModelCatalog::Model ModelCatalog::model(std::string_view) { return kModel; }

fs::path ModelCatalog::directory() { return homeFolder() / ".quendrile" / "models"; }

fs::path ModelCatalog::resourcesFolder() {
  const fs::path prefix = platform::process::installPrefix();
  // An empty path tells bundledPath() that there is no installed copy to look for.
  if (prefix.empty()) return {};
  return prefix / "share" / "quendrile";
}

std::optional<fs::path> ModelCatalog::bundledPath(std::string_view name,
                                                  const fs::path& resources) {
  if (resources.empty()) return std::nullopt;
  const std::string file = model(name).file;
  // The `models` subfolder is tried first, then the resources folder itself.
  for (const fs::path& candidate : {resources / "models" / file, resources / file}) {
    if (isFile(candidate)) return candidate;
  }
  return std::nullopt;
}

fs::path ModelCatalog::path(std::string_view name, const fs::path& resources) {
  if (auto installed = bundledPath(name, resources)) return *installed;
  // Returned without a look at the disk, so it may name a file that is yet to be downloaded;
  // isPresent() does check.
  return directory() / model(name).file;
}

bool ModelCatalog::isPresent(std::string_view name, const fs::path& resources) {
  std::error_code ec;
  return fs::exists(path(name, resources), ec);
}

bool ModelCatalog::isBundled(std::string_view name, const fs::path& resources) {
  return bundledPath(name, resources).has_value();
}

std::string ModelCatalog::downloadURL(std::string_view name) {
  return std::string(QUENDRILE_WHISPER_MODEL_BASE_URL) + model(name).file;
}

}  // namespace quendrile::dictation
