// What the application state does with the native dictation states: the live state and its
// per-dictation flags, the history and snippet bookkeeping, the return to idle, corrections
// and the follow-up actions on the last dictation.
#include <QDebug>
#include <chrono>

#include "interface/native/core_exception.h"
#include "interface/native/json_values.h"
#include "interface/state/app_state.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::core {

namespace {

constexpr auto kFinishedShownFor = std::chrono::seconds(3);
constexpr auto kOtherEndShownFor = std::chrono::seconds(6);

// The secure-field detail: the parts the native side knows, joined with a middle dot.
std::string secureFieldLine(const channel::Value::Map& diagnostics) {
  std::string line;
  const auto add = [&line](const char* label, const std::string& value) {
    if (!line.empty()) line += " \u00b7 ";
    line += label;
    line += '=';
    line += value;
  };
  const auto present = [&diagnostics](const char* key) -> const channel::Value* {
    const auto found = diagnostics.find(key);
    if (found == diagnostics.end() || found->second.isNull()) return nullptr;
    return &found->second;
  };
  for (const auto* key : {"app", "role", "subrole"}) {
    if (const auto* value = present(key)) add(key, native::placeholderText(*value));
  }
  const auto* secureInput = present("secureEventInput");
  add("secureEventInput", secureInput ? native::placeholderText(*secureInput) : "null");
  if (const auto* error = present("errorName")) add("ax", native::placeholderText(*error));
  return line;
}

}  // namespace

void AppState::onDictationState(const native::DictationState& state) {
  dictation_ = state;
  ++dictationEvents_;
  capWarning_ = false;
  polishUndone_ = false;
  secureFieldDetail_.reset();
  notify(area::dictation);

  if (state.state == "refused" && state.reason == "secure_field") {
    detach(refreshSecureFieldDetail(), "secure field detail");
  }
  if (!state.snippetFired.empty()) {
    detach(recordSnippetFires(state.snippetFired), "snippet fires");
  }
  const bool keepsHistory = settings_ && settings_->history != "off";
  if (state.state == "finished" && state.text && keepsHistory) {
    detach(recordHistory(*state.text, state.raw), "history record");
  }
  if (state.isTerminal()) acknowledgeLater(state.state, shownFor(state));
}

std::chrono::seconds AppState::shownFor(const native::DictationState& state) {
  // A text left on the clipboard asks the user to paste it: it stays as long as a failure.
  const bool copied = state.outcome == "copied" || state.outcome == "app_changed";
  return state.state == "finished" && !copied ? kFinishedShownFor : kOtherEndShownFor;
}

void AppState::acknowledgeLater(std::string stateName, std::chrono::seconds delay) {
  dispatch::Queue& queue = companions_.timers ? *companions_.timers : dispatch::mainQueue();
  // Finished timers leave the list as new ones start, so it stays short.
  std::erase_if(timers_.work, [](const dispatch::DelayedWork& work) { return work.isCancelled(); });
  timers_.work.push_back(queue.after(std::chrono::duration_cast<dispatch::Duration>(delay),
                                     [this, stateName = std::move(stateName)] {
                                       // Only the state name is compared: a newer dictation of the
                                       // same kind is acknowledged by the first timer.
                                       if (disposed_ || dictation_.state != stateName) return;
                                       detach(channel_.acknowledge(), "acknowledgement");
                                       dictation_ = native::DictationState{};
                                       notify(area::dictation);
                                     }));
}

QCoro::Task<> AppState::recordHistory(std::string text, std::optional<std::string> raw) {
  try {
    co_await recordHistorySteps(std::move(text), std::move(raw));
  } catch (const native::CoreException&) {
    // A store failure never disturbs the display; the note pass still runs.
  }
  if (companions_.syncVault) companions_.syncVault();
}

QCoro::Task<> AppState::recordHistorySteps(std::string text, std::optional<std::string> raw) {
  std::string language = settings_ ? settings_->language : std::string("en");
  std::string mode = settings_ ? settings_->processing : std::string("exact_clean");
  // The device's own history carries no account at all.
  std::optional<std::string> account;
  if (companions_.newNoteAccount) account = companions_.newNoteAccount();
  if (account && account->empty()) account.reset();
  co_await alive(api_.addHistory(std::move(text), std::move(language), std::move(mode),
                                 std::move(account), std::move(raw)));
  co_await pruneHistory();
  history_ = co_await alive(api_.listHistory(50));
  notify(area::dictation);
}

QCoro::Task<> AppState::recordSnippetFires(std::vector<std::int64_t> ids) {
  try {
    co_await alive(api_.recordSnippetFire(std::move(ids)));
    std::string language = requestLanguage();
    snippets_ = co_await snippetsFor(std::move(language));
    notify(area::vocabulary);
  } catch (const Abandoned&) {
    throw;
  } catch (...) {
    // The fired counts are bookkeeping only.
  }
}

QCoro::Task<> AppState::clearHistory() {
  co_await alive(api_.clearHistory());
  history_ = co_await alive(api_.listHistory(50));
  notify(area::dictation);
}

QCoro::Task<std::int64_t> AppState::learnCorrection(std::string before, std::string after) {
  try {
    std::string language = requestLanguage();
    if (language == "auto") language = "*";
    const auto learned = co_await alive(
        api_.learnCorrection(std::move(language), std::move(before), std::move(after)));
    if (learned.empty()) co_return 0;
    std::string dictionaryLanguage = requestLanguage();
    terms_ = co_await termsFor(std::move(dictionaryLanguage));
    co_await pushVocabulary();
    co_await refreshTermCandidates();
    scheduleLexiconSync();
    notify(area::vocabulary);
    co_return static_cast<std::int64_t>(learned.size());
  } catch (const Abandoned&) {
    throw;
  } catch (...) {
    co_return 0;
  }
}

QCoro::Task<bool> AppState::undoPolish() {
  const bool undone = co_await alive(channel_.undoPolish());
  if (!undone) co_return false;
  native::DictationState local;
  local.state = dictation_.state;
  local.text = dictation_.text;
  local.outcome = dictation_.outcome;
  local.polish = dictation_.polish;
  local.capped = dictation_.capped;
  dictation_ = std::move(local);
  polishUndone_ = true;
  notify(area::dictation);
  co_return true;
}

QCoro::Task<bool> AppState::retryLast() { co_return co_await alive(channel_.retryLast()); }

void AppState::dismissFailure() {
  error_.reset();
  // The failure shows wherever it was shown.
  notify(area::settings | area::readiness | area::dictation);
}

QCoro::Task<> AppState::refreshSecureFieldDetail() {
  const auto diagnostics = co_await alive(channel_.secureFieldDiagnostics());
  if (!diagnostics) co_return;
  secureFieldDetail_ = secureFieldLine(*diagnostics);
  notify(area::dictation);
}

}  // namespace quendrile::core
