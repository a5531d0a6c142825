/*
 * Plays back answers that a test has set and counts or stores the calls it receives, so code that
 * uses desktop services can run without a desktop. Setters and the service methods share the same
 * fields, and the classes with a mutex hold it just while touching those fields. Hooks, gates and
 * completion callbacks run with it released, because the mutex is not recursive and they may call
 * back into the same fake. Text replacement goes through insertion, so both draw on one queue of
 * outcomes.
 */
#include "platform/services/fake/fake_services.h"

namespace quendrile::platform::fake {

void FakeTextInserter::queueOutcome(InsertionOutcome outcome) {
  std::lock_guard lock(mutex_);
  outcomes_.push_back(std::move(outcome));
}

void FakeTextInserter::setReplaceSucceeds(bool succeeds) {
  std::lock_guard lock(mutex_);
  replaceSucceeds_ = succeeds;
}

// An empty function removes the hook. An insertion already under way keeps the copy it took.
void FakeTextInserter::setOnInsert(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(mutex_);
  onInsert_ = std::move(hook);
}

// Records the call, runs the hook, asks the gate, takes a queued outcome and then picks the
// answer: a refusal beats the queued outcome, which beats the default.
InsertionOutcome FakeTextInserter::insert(const std::string& text, bool allowPasteFallback,
                                          const InsertionGate& gate) {
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(mutex_);
    // Recorded before the hook runs, so a test holding the insertion there can already see the
    // call.
    inserts_.push_back({text, allowPasteFallback});
    hook = onInsert_;
  }
  // The hook stands for the time the insertion takes; the gate is asked after it, right
  // before the text would be delivered, as the real insertion asks it.
  if (hook) hook(text);
  // An empty text is recorded and runs the hook, but asks no gate and leaves the queue alone.
  if (text.empty()) return InsertionOutcome::inserted();
  // The gate matters only when pasting is allowed, and a missing gate counts as consent. It is
  // called before the lock is taken again.
  const bool refused = allowPasteFallback && gate && !gate();
  std::lock_guard lock(mutex_);
  std::optional<InsertionOutcome> queued;
  // Taken even after a refusal, which keeps the queue in step with the non-empty insertions. With
  // a failure queued and a gate saying no, the answer is copied and the failure is gone.
  if (!outcomes_.empty()) {
    queued = std::move(outcomes_.front());
    outcomes_.pop_front();
  }
  if (refused) return InsertionOutcome::copied();
  if (queued) return *queued;
  return allowPasteFallback ? InsertionOutcome::inserted() : InsertionOutcome::copied();
}

// Stores each call, including those with a count out of range, which then fail without adding
// deletes. After calls with 3 and 0, two calls are stored and deletesPosted is 3, provided the
// limit admits 3.
bool FakeTextInserter::replaceBackwards(int count, const std::string& text) {
  bool succeeds;
  {
    std::lock_guard lock(mutex_);
    replaces_.push_back({count, text});
    if (count < 1 || count > kMaxBackwardsDelete) return false;
    // Counted before the scripted result is looked at, so a replacement set to fail still shows
    // its deletes.
    deletes_ += count;
    succeeds = replaceSucceeds_;
  }
  // A scripted failure stops before insert: no insertion is recorded and no queued outcome is
  // used.
  if (!succeeds) return false;
  // insert takes the mutex itself, hence the closed scope above. A text that was merely copied
  // still counts as success.
  return insert(text).kind != InsertionOutcome::Kind::failed;
}

bool FakeTextInserter::pasteAllowed() const {
  std::lock_guard lock(mutex_);
  return pasteAllowed_;
}

void FakeTextInserter::setPasteAllowed(bool allowed) {
  std::lock_guard lock(mutex_);
  pasteAllowed_ = allowed;
}

// The copy is taken under the lock, so later insertions do not alter what the test holds.
std::vector<FakeTextInserter::InsertCall> FakeTextInserter::insertCalls() const {
  std::lock_guard lock(mutex_);
  return inserts_;
}

std::vector<FakeTextInserter::ReplaceCall> FakeTextInserter::replaceCalls() const {
  std::lock_guard lock(mutex_);
  return replaces_;
}

int FakeTextInserter::deletesPosted() const {
  std::lock_guard lock(mutex_);
  return deletes_;
}

void FakeTextInserter::prepare() {
  std::lock_guard lock(mutex_);
  ++prepares_;
}

int FakeTextInserter::prepares() const {
  std::lock_guard lock(mutex_);
  return prepares_;
}

void FakeSecureField::setVerdict(SecureFieldVerdict verdict) {
  std::lock_guard lock(mutex_);
  verdict_ = std::move(verdict);
}

SecureFieldVerdict FakeSecureField::current() {
  std::lock_guard lock(mutex_);
  ++calls_;
  return verdict_;
}

int FakeSecureField::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakePermissions::setMicrophone(MicrophoneAuthorization status) {
  std::lock_guard lock(mutex_);
  microphone_ = status;
}

void FakePermissions::setPromptAnswer(bool granted) {
  std::lock_guard lock(mutex_);
  promptAnswer_ = granted;
}

// Turning this off does not answer prompts already held; they wait for answerPendingRequests.
void FakePermissions::holdPrompts(bool hold) {
  std::lock_guard lock(mutex_);
  holdPrompts_ = hold;
}

// Gives all held prompts the same answer and settles the microphone status first, so a callback
// that reads it sees the result. With two held and a negative answer, both get false, the status
// is denied and 2 is returned.
int FakePermissions::answerPendingRequests() {
  std::vector<std::function<void(bool)>> held;
  bool granted;
  {
    std::lock_guard lock(mutex_);
    // Swapping empties the list, so each callback runs once even if one of them calls this method
    // again.
    held.swap(held_);
    granted = promptAnswer_;
    // With nothing held the status stays as it was.
    if (!held.empty()) {
      microphone_ = granted ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
    }
  }
  for (auto& done : held) done(granted);
  return static_cast<int>(held.size());
}

void FakePermissions::setAccessibility(AccessibilityState state) {
  std::lock_guard lock(mutex_);
  accessibility_ = state;
}

// Separate from the accessibility state: inputControlTrusted reads this flag, inputControlUsable
// the state. A test that needs them to agree sets both.
void FakePermissions::setAccessibilityTrusted(bool trusted) {
  std::lock_guard lock(mutex_);
  trusted_ = trusted;
}

void FakePermissions::setInputMonitoring(InputMonitoringState state) {
  std::lock_guard lock(mutex_);
  inputMonitoring_ = state;
}

void FakePermissions::setOpenSettingsSucceeds(bool succeeds) {
  std::lock_guard lock(mutex_);
  openSucceeds_ = succeeds;
}

// Only these reads are counted; requestMicrophone looks at the field directly.
MicrophoneAuthorization FakePermissions::microphone() {
  std::lock_guard lock(mutex_);
  ++microphoneReads_;
  return microphone_;
}

// A settled status answers at once without a prompt. Unless the prompt is held, done runs on the
// caller's thread before this returns.
void FakePermissions::requestMicrophone(std::function<void(bool granted)> done) {
  bool answer = false;
  {
    std::lock_guard lock(mutex_);
    switch (microphone_) {
      case MicrophoneAuthorization::authorized:
        answer = true;
        break;
      case MicrophoneAuthorization::denied:
      case MicrophoneAuthorization::restricted:
        answer = false;
        break;
      case MicrophoneAuthorization::notDetermined:
        ++microphonePrompts_;
        // A held prompt leaves the status undetermined, so a further request counts and holds
        // another prompt. The return is needed because done has been moved away.
        if (holdPrompts_) {
          held_.push_back(std::move(done));
          return;
        }
        answer = promptAnswer_;
        microphone_ =
            answer ? MicrophoneAuthorization::authorized : MicrophoneAuthorization::denied;
        break;
    }
  }
  done(answer);
}

InputControlState FakePermissions::inputControl() {
  std::lock_guard lock(mutex_);
  return accessibility_;
}

// Counts a prompt only when trust is missing, and the prompt does not grant it: the answer changes
// through setAccessibilityTrusted.
bool FakePermissions::inputControlTrusted(bool prompting) {
  std::lock_guard lock(mutex_);
  if (prompting && !trusted_) ++accessibilityPrompts_;
  return trusted_;
}

bool FakePermissions::inputControlUsable() {
  std::lock_guard lock(mutex_);
  return accessibility_ == AccessibilityState::working;
}

KeyObservationState FakePermissions::keyObservation() {
  std::lock_guard lock(mutex_);
  return inputMonitoring_;
}

// Uses the same scripted answer as the microphone prompt but ignores holdPrompts; a status already
// settled is left alone.
bool FakePermissions::requestKeyObservation() {
  std::lock_guard lock(mutex_);
  if (inputMonitoring_ == InputMonitoringState::notDetermined) {
    inputMonitoring_ = promptAnswer_ ? InputMonitoringState::granted : InputMonitoringState::denied;
  }
  return inputMonitoring_ == InputMonitoringState::granted;
}

bool FakePermissions::passwordFieldCheck() {
  std::lock_guard lock(mutex_);
  return passwordFieldCheck_;
}

void FakePermissions::setPasswordFieldCheck(bool available) {
  std::lock_guard lock(mutex_);
  passwordFieldCheck_ = available;
}

bool FakePermissions::openSettings(SettingsPane pane) {
  std::lock_guard lock(mutex_);
  // Recorded even when opening is set to fail.
  opened_.push_back(pane);
  return openSucceeds_;
}

int FakePermissions::microphoneReads() const {
  std::lock_guard lock(mutex_);
  return microphoneReads_;
}

int FakePermissions::microphonePrompts() const {
  std::lock_guard lock(mutex_);
  return microphonePrompts_;
}

int FakePermissions::accessibilityPrompts() const {
  std::lock_guard lock(mutex_);
  return accessibilityPrompts_;
}

std::vector<SettingsPane> FakePermissions::openedPanes() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

void FakeFrontApp::setFrontmost(std::string appId) {
  std::lock_guard lock(mutex_);
  frontmost_.clear();
  frontmost_.push_back(std::move(appId));
}

void FakeFrontApp::setFrontmostSequence(std::vector<std::string> appIds) {
  std::lock_guard lock(mutex_);
  frontmost_.assign(appIds.begin(), appIds.end());
  // frontmost reads the first element unchecked, so the queue must not become empty; an empty list
  // turns into one empty identifier, meaning no application in front.
  if (frontmost_.empty()) frontmost_.emplace_back();
}

void FakeFrontApp::setName(const std::string& appId, std::string name) {
  std::lock_guard lock(mutex_);
  names_[appId] = std::move(name);
}

std::string FakeFrontApp::frontmost() {
  std::lock_guard lock(mutex_);
  ++calls_;
  std::string answer = frontmost_.front();
  // The last entry is kept: after a sequence of a and b, three calls answer a, b, b.
  if (frontmost_.size() > 1) frontmost_.pop_front();
  return answer;
}

std::string FakeFrontApp::displayName(const std::string& appId) {
  std::lock_guard lock(mutex_);
  auto it = names_.find(appId);
  return it == names_.end() ? appId : it->second;
}

int FakeFrontApp::frontmostCalls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// An application that is not installed gives an entry with present false, the same as an installed
// one without that name.
NameEntry FakeWorkspace::displayName(const std::string& appId) {
  auto app = installed.find(appId);
  return app == installed.end() ? NameEntry{} : app->second.displayName;
}

NameEntry FakeWorkspace::plainName(const std::string& appId) {
  auto app = installed.find(appId);
  return app == installed.end() ? NameEntry{} : app->second.plainName;
}

}  // namespace quendrile::platform::fake
