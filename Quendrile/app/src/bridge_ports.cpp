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

}  // namespace quendrile::app
