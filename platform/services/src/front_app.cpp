#include "platform/services/front_app.h"

#include <mutex>

namespace quendrile::platform {
namespace {

std::mutex gProviderMutex;
std::shared_ptr<FrontAppProvider> gProvider;

}  // namespace

std::shared_ptr<FrontAppProvider> systemFrontAppProvider() {
  std::lock_guard lock(gProviderMutex);
  return gProvider;
}

std::shared_ptr<FrontAppProvider> setSystemFrontAppProvider(std::shared_ptr<FrontAppProvider> p) {
  std::lock_guard lock(gProviderMutex);
  std::swap(gProvider, p);
  return p;
}

WorkspaceFrontApp::WorkspaceFrontApp(std::shared_ptr<Workspace> workspace)
    : workspace_(std::move(workspace)) {}

std::string WorkspaceFrontApp::frontmost() {
  const std::optional<std::string> own = workspace_->ownBundleId();
  if (auto front = workspace_->frontmostApp(); front && front->bundleId && front->bundleId != own) {
    return *front->bundleId;
  }
  // This application (or nothing identifiable) is in front: the first other ordinary
  // application stands in. Two absent identifiers count as the same application.
  for (const RunningApp& app : workspace_->runningApps()) {
    if (!app.regular || app.bundleId == own) continue;
    return app.bundleId.value_or(std::string());
  }
  return {};
}

std::string WorkspaceFrontApp::displayName(const std::string& bundleId) {
  if (bundleId.empty()) return {};
  for (const RunningApp& app : workspace_->runningApps()) {
    if (app.bundleId != bundleId) continue;
    if (app.localizedName && !app.localizedName->empty()) return *app.localizedName;
    break;  // only the first matching application is asked
  }
  if (workspace_->isInstalled(bundleId)) {
    const InfoEntry display = workspace_->infoEntry(bundleId, "CFBundleDisplayName");
    if (display.text && !display.text->empty()) return *display.text;
    if (!(display.present && display.text)) {
      const InfoEntry name = workspace_->infoEntry(bundleId, "CFBundleName");
      if (name.text && !name.text->empty()) return *name.text;
    }
  }
  return bundleId;
}

}  // namespace quendrile::platform
