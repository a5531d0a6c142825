// Scriptable stand-ins for the desktop services, for tests: each answers what the test set
// and records what it was asked. All are safe to use from several threads.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/services/front_app.h"
#include "platform/services/permissions.h"
#include "platform/services/secure_field.h"
#include "platform/services/text_insertion.h"

namespace quendrile::platform::fake {

class FakeTextInserter final : public TextInserter {
 public:
  struct InsertCall {
    std::string text;
    bool allowPasteFallback;
    friend bool operator==(const InsertCall&, const InsertCall&) = default;
  };
  struct ReplaceCall {
    int count;
    std::string text;
    friend bool operator==(const ReplaceCall&, const ReplaceCall&) = default;
  };

  // Outcomes handed out in order, one per non-empty insertion; when none is queued the
  // default answers: `inserted` with paste fallback allowed, `copied` without it. An empty
  // text is always `inserted`, as the real insertion does.
  void queueOutcome(InsertionOutcome outcome);
  // What replaceBackwards answers for a count in range (default true).
  void setReplaceSucceeds(bool succeeds);
  // Runs inside insert, before it answers and before it asks the gate (to hold a test's
  // background thread, or to move the focus while the insertion runs).
  void setOnInsert(std::function<void(const std::string&)> hook);

  void prepare() override;
  // A gate that says no leaves the text copied (a queued outcome is used up all the same).
  InsertionOutcome insert(const std::string& text, bool allowPasteFallback,
                          const InsertionGate& gate) override;
  using TextInserter::insert;
  bool replaceBackwards(int count, const std::string& text) override;
  bool pasteAllowed() const override;
  void setPasteAllowed(bool allowed) override;

  std::vector<InsertCall> insertCalls() const;
  std::vector<ReplaceCall> replaceCalls() const;
  // Delete keystrokes that would have been posted.
  int deletesPosted() const;
  // How often prepare was called.
  int prepares() const;

 private:
  mutable std::mutex mutex_;
  std::deque<InsertionOutcome> outcomes_;
  bool replaceSucceeds_ = true;
  bool pasteAllowed_ = true;
  std::function<void(const std::string&)> onInsert_;
  std::vector<InsertCall> inserts_;
  std::vector<ReplaceCall> replaces_;
  int deletes_ = 0;
  int prepares_ = 0;
};

class FakeSecureField final : public SecureFieldTest {
 public:
  void setVerdict(SecureFieldVerdict verdict);
  SecureFieldVerdict current() override;
  int calls() const;

 private:
  mutable std::mutex mutex_;
  SecureFieldVerdict verdict_ = SecureFieldVerdict::open();
  int calls_ = 0;
};

class FakePermissions final : public Permissions {
 public:
  void setMicrophone(MicrophoneAuthorization status);
  // The answer a prompt gives when the status is not determined; the status follows it.
  void setPromptAnswer(bool granted);
  // Keeps prompts open until answerPendingRequests (a user who has not answered yet).
  void holdPrompts(bool hold);
  // Answers every held prompt; answers how many there were.
  int answerPendingRequests();
  void setAccessibility(AccessibilityState state);
  void setAccessibilityTrusted(bool trusted);
  void setInputMonitoring(InputMonitoringState state);
  void setOpenSettingsSucceeds(bool succeeds);
  void setPasswordFieldCheck(bool available);

  MicrophoneAuthorization microphone() override;
  void requestMicrophone(std::function<void(bool granted)> done) override;
  InputControlState inputControl() override;
  bool inputControlTrusted(bool prompting) override;
  bool inputControlUsable() override;
  KeyObservationState keyObservation() override;
  bool requestKeyObservation() override;
  bool passwordFieldCheck() override;
  bool openSettings(SettingsPane pane) override;

  // Times the microphone status was read (to check what a caller asked, and in which order).
  int microphoneReads() const;
  // Times the system prompt for the microphone was shown.
  int microphonePrompts() const;
  int accessibilityPrompts() const;
  std::vector<SettingsPane> openedPanes() const;

 private:
  mutable std::mutex mutex_;
  MicrophoneAuthorization microphone_ = MicrophoneAuthorization::authorized;
  bool promptAnswer_ = true;
  bool holdPrompts_ = false;
  std::vector<std::function<void(bool)>> held_;
  AccessibilityState accessibility_ = AccessibilityState::working;
  bool trusted_ = true;
  InputMonitoringState inputMonitoring_ = InputMonitoringState::granted;
  bool openSucceeds_ = true;
  bool passwordFieldCheck_ = true;
  int microphoneReads_ = 0;
  int microphonePrompts_ = 0;
  int accessibilityPrompts_ = 0;
  std::vector<SettingsPane> opened_;
};

class FakeFrontApp final : public FrontAppProvider {
 public:
  void setFrontmost(std::string appId);
  // Answers of frontmost in order, one per call; the last one stays.
  void setFrontmostSequence(std::vector<std::string> appIds);
  void setName(const std::string& appId, std::string name);

  std::string frontmost() override;
  std::string displayName(const std::string& appId) override;
  int frontmostCalls() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> frontmost_{std::string()};
  std::map<std::string, std::string> names_;
  int calls_ = 0;
};

// A desktop described by plain fields.
class FakeWorkspace final : public Workspace {
 public:
  struct InstalledApp {
    NameEntry displayName;
    NameEntry plainName;
  };

  std::optional<std::string> own;
  std::vector<RunningApp> running;
  std::optional<RunningApp> front;
  std::map<std::string, InstalledApp> installed;

  std::optional<std::string> ownAppId() override { return own; }
  std::vector<RunningApp> runningApps() override { return running; }
  std::optional<RunningApp> frontmostApp() override { return front; }
  bool isInstalled(const std::string& appId) override { return installed.count(appId) > 0; }
  NameEntry displayName(const std::string& appId) override;
  NameEntry plainName(const std::string& appId) override;
};

}  // namespace quendrile::platform::fake
