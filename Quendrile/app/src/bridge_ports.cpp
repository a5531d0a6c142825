#include "Quendrile/app/bridge_ports.h"

#include <system_error>

#include "Quendrile/dictation/engines/model_catalog.h"

namespace quendrile::app {

std::filesystem::path QwenModel::directory() {
  return dictation::ModelCatalog::directory() / std::string(name) / std::string(revision);
}

bool NoQwenInstaller::folderExists() const {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(QwenModel::directory(), error));
}

bool NoQwenInstaller::remove() {
  namespace fs = std::filesystem;
  const fs::path models = dictation::ModelCatalog::directory();
  const fs::path folder = models / std::string(QwenModel::name);
  std::error_code error;
  // Every folder from the models folder down to the model's own must be a real folder, so
  // that removing never follows a link out of the models folder.
  for (const fs::path& step : {models.parent_path(), models, folder}) {
    const auto status = fs::symlink_status(step, error);
    if (status.type() == fs::file_type::not_found) return true;
    if (error || status.type() != fs::file_type::directory) return false;
  }
  fs::remove_all(folder, error);
  return !error;
}

}  // namespace quendrile::app
