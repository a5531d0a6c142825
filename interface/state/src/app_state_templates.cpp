// The bookkeeping the cloud templates and the recording summaries share: which runs are in
// progress, and the last failure of each note.
#include "interface/state/app_state.h"

namespace quendrile::core {

namespace {

std::string templateKey(const std::string& noteId, const std::string& templateName) {
  return noteId + ":" + templateName;
}

}  // namespace

bool AppState::isTemplateRunning(const std::string& noteId, const std::string& templateName) const {
  return runningTemplates_.contains(templateKey(noteId, templateName));
}

bool AppState::beginTemplateRun(const std::string& noteId, const std::string& templateName) {
  if (!runningTemplates_.insert(templateKey(noteId, templateName)).second) return false;
  templateFailures_.erase(noteId);
  notify(0);
  return true;
}

void AppState::recordTemplateFailure(const std::string& noteId, std::string code) {
  templateFailures_[noteId] = std::move(code);
}

void AppState::endTemplateRun(const std::string& noteId, const std::string& templateName) {
  runningTemplates_.erase(templateKey(noteId, templateName));
  notify(0);
}

}  // namespace quendrile::core
