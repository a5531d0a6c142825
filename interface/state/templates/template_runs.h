// The bookkeeping the cloud templates and the recording summaries share: which runs are in
// progress ("<note id>:<template name>"; a recording summary runs as "summary") and each note's
// last failure. Announces through changed().
#pragma once

#include <QObject>
#include <map>
#include <set>
#include <string>

namespace quendrile::templates {

class TemplateRuns : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // "<note id>:<template name>" of every run in progress.
  const std::set<std::string>& running() const { return running_; }
  // Per note id, the failure code of its last failed run.
  const std::map<std::string, std::string>& failures() const { return failures_; }
  bool isRunning(const std::string& noteId, const std::string& templateName) const {
    return running_.contains(key(noteId, templateName));
  }
  // Takes the run's key, clears the note's failure and announces; false, changing nothing,
  // while a run of the same key is in progress.
  bool begin(const std::string& noteId, const std::string& templateName) {
    if (!running_.insert(key(noteId, templateName)).second) return false;
    failures_.erase(noteId);
    announce();
    return true;
  }
  // Records the note's failure without announcing (the end of the run or the caller does).
  void recordFailure(const std::string& noteId, std::string code) {
    failures_[noteId] = std::move(code);
  }
  // Gives the run's key back and announces.
  void end(const std::string& noteId, const std::string& templateName) {
    running_.erase(key(noteId, templateName));
    announce();
  }
  // Announces a change of a run's surroundings (a run starting its steps).
  void announce() {
    if (!silent_) Q_EMIT changed();
  }
  // Falls silent for good (the state's disposal).
  void silence() { silent_ = true; }

 Q_SIGNALS:
  void changed();

 private:
  static std::string key(const std::string& noteId, const std::string& templateName) {
    return noteId + ":" + templateName;
  }

  std::set<std::string> running_;
  std::map<std::string, std::string> failures_;
  bool silent_ = false;
};

}  // namespace quendrile::templates
