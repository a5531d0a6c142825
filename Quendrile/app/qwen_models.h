// The bridge's Qwen model port over the application's one model installer.
#pragma once

#include <memory>

#include "Quendrile/app/bridge_ports.h"
#include "Quendrile/dictation/engines/qwen/qwen_model_installer.h"

namespace quendrile::app {

class InstallerQwenModels final : public QwenModelsPort {
 public:
  explicit InstallerQwenModels(std::shared_ptr<dictation::QwenModelInstaller> installer)
      : installer_(std::move(installer)) {}
  // The pinned table under the user's home folder, with no network: installs answer false.
  static std::shared_ptr<InstallerQwenModels> offline();

  const dictation::QwenModelCatalog& catalog() const override { return installer_->catalog(); }
  bool isInstalling() const override { return installer_->isInstalling(); }
  void cancelInstall() override { installer_->cancel(); }
  bool install(std::function<void(std::int64_t, std::int64_t)> progress,
               std::function<void(bool)> done) override {
    return installer_->install(std::move(progress), std::move(done));
  }
  bool quickReady() const override { return installer_->catalog().quickReady(); }
  bool folderExists() const override { return installer_->folderExists(); }
  bool remove() override { return installer_->remove(); }

 private:
  std::shared_ptr<dictation::QwenModelInstaller> installer_;
};

}  // namespace quendrile::app
