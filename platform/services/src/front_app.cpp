#include "platform/services/front_app.h"

namespace quendrile::platform {

WorkspaceFrontApp::WorkspaceFrontApp(std::shared_ptr<Workspace> workspace)
    : workspace_(std::move(workspace)) {}

std::string WorkspaceFrontApp::frontmost() {
  const std::optional<std::string> own = workspace_->ownAppId();
  if (auto front = workspace_->frontmostApp(); front && front->appId && front->appId != own) {
    return *front->appId;
  }
  // This application (or nothing identifiable) is in front: the first other ordinary
  // application stands in. Two absent identifiers count as the same application.
  for (const RunningApp& app : workspace_->runningApps()) {
    if (!app.regular || app.appId == own) continue;
    return app.appId.value_or(std::string());
  }
  return {};
}

std::string WorkspaceFrontApp::displayName(const std::string& appId) {
  if (appId.empty()) return {};
  for (const RunningApp& app : workspace_->runningApps()) {
    if (app.appId != appId) continue;
    if (app.name && !app.name->empty()) return *app.name;
    break;  // only the first matching application is asked
  }
  if (workspace_->isInstalled(appId)) {
    const NameEntry display = workspace_->displayName(appId);
    if (display.text && !display.text->empty()) return *display.text;
    if (!(display.present && display.text)) {
      const NameEntry plain = workspace_->plainName(appId);
      if (plain.text && !plain.text->empty()) return *plain.text;
    }
  }
  return appId;
}

}  // namespace quendrile::platform
