/*
 * Creates a model installer over the standard catalog, with a null second argument and default
 * installer options.
 */
#include "Quendrile/app/qwen_models.h"

namespace quendrile::app {

std::shared_ptr<InstallerQwenModels> InstallerQwenModels::offline() {
  return std::make_shared<InstallerQwenModels>(std::make_shared<dictation::QwenModelInstaller>(
      dictation::QwenModelCatalog::standard(), nullptr, dictation::QwenModelInstaller::Options{}));
}

}  // namespace quendrile::app
