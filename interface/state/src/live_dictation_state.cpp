// The live dictation part: the native dictation states and their per-dictation flags, the
// history and snippet bookkeeping, the return to idle and the follow-up actions on the last
// dictation.
#include "interface/state/live_dictation_state.h"

#include <QDebug>
#include <algorithm>
#include <chrono>
#include <limits>

#include "interface/native/core_exception.h"
#include "interface/native/json_values.h"
#include "interface/state/settings_state.h"
#include "interface/state/vocabulary_state.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::ui::state {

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

void LiveDictationState::onDictationState(const native::DictationState& state) {
  dictation_ = state;
  ++dictationEvents_;
  capWarning_ = false;
  polishUndone_ = false;
  secureFieldDetail_.reset();
  announce();

  if (state.state == "refused" && state.reason == "secure_field") {
    detach(refreshSecureFieldDetail(), "secure field detail");
  }
  if (!state.snippetFired.empty()) {
    detach(parts_.vocabulary->recordSnippetFires(state.snippetFired), "snippet fires");
  }
  const auto& settings = parts_.settings->settings();
  const bool keepsHistory = settings && settings->history != "off";
  if (state.state == "finished" && state.text && keepsHistory) {
    detach(recordHistory(*state.text, state.raw), "history record");
  }
  if (state.isTerminal()) acknowledgeLater(state.state, shownFor(state));
}

std::chrono::seconds LiveDictationState::shownFor(const native::DictationState& state) {
  // A text left on the clipboard asks the user to paste it: it stays as long as a failure.
  const bool copied = state.outcome == "copied" || state.outcome == "app_changed";
  return state.state == "finished" && !copied ? kFinishedShownFor : kOtherEndShownFor;
}

void LiveDictationState::acknowledgeLater(std::string stateName, std::chrono::seconds delay) {
  dispatch::Queue& queue =
      context_.companions.timers ? *context_.companions.timers : dispatch::mainQueue();
  // Finished timers leave the list as new ones start, so it stays short.
  std::erase_if(timers_.work, [](const dispatch::DelayedWork& work) { return work.isCancelled(); });
  timers_.work.push_back(queue.after(std::chrono::duration_cast<dispatch::Duration>(delay),
                                     [this, stateName = std::move(stateName)] {
                                       // Only the state name is compared: a newer dictation of the
                                       // same kind is acknowledged by the first timer.
                                       if (disposed() || dictation_.state != stateName) return;
                                       detach(context_.channel.acknowledge(), "acknowledgement");
                                       dictation_ = native::DictationState{};
                                       announce();
                                     }));
}

LiveDictationState::LiveDictationState(StateContext& context, const StateParts& parts,
                                       QObject* parent)
    : StatePart(context, parts, parent) {
  using native::DictationChannel;
  keep(connect(&context_.channel, &DictationChannel::states, this,
               [this](const native::DictationState& state) { onDictationState(state); }));
  keep(connect(&context_.channel, &DictationChannel::capWarnings, this, [this] {
    capWarning_ = true;
    announce();
  }));
}

QCoro::Task<> LiveDictationState::load() {
  co_await pruneHistory();
  history_ = co_await alive(context_.api.listHistory(50));
}

QCoro::Task<> LiveDictationState::pruneHistory() {
  const auto& settings = parts_.settings->settings();
  const std::string retention = settings ? settings->history : std::string("off");
  if (retention.size() < 2 || retention.back() != 'd') co_return;
  const std::string number = retention.substr(0, retention.size() - 1);
  if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    co_return;
  }
  // More digits than any day count needs: a retention far beyond the clock's age.
  const std::int64_t days =
      number.size() > 12 ? std::numeric_limits<std::int64_t>::max() : std::stoll(number);
  if (days <= 0) co_return;
  const std::int64_t now =
      std::chrono::floor<std::chrono::seconds>(context_.clock.wallNow().time_since_epoch()).count();
  // A retention longer than the clock's age keeps everything.
  const std::int64_t cutoff = days > now / 86400 ? 0 : now - days * 86400;
  co_await alive(context_.api.pruneHistory(cutoff));
}

QCoro::Task<> LiveDictationState::recordHistory(std::string text, std::optional<std::string> raw) {
  try {
    co_await recordHistorySteps(std::move(text), std::move(raw));
  } catch (const native::CoreException&) {
    // A store failure never disturbs the display; the note pass still runs.
  }
  if (context_.companions.syncVault) context_.companions.syncVault();
}

QCoro::Task<> LiveDictationState::recordHistorySteps(std::string text,
                                                     std::optional<std::string> raw) {
  const auto& settings = parts_.settings->settings();
  std::string language = settings ? settings->language : std::string("en");
  std::string mode = settings ? settings->processing : std::string("exact_clean");
  // The device's own history carries no account at all.
  std::optional<std::string> account;
  if (context_.companions.newNoteAccount) account = context_.companions.newNoteAccount();
  if (account && account->empty()) account.reset();
  co_await alive(context_.api.addHistory(std::move(text), std::move(language), std::move(mode),
                                         std::move(account), std::move(raw)));
  co_await pruneHistory();
  history_ = co_await alive(context_.api.listHistory(50));
  announce();
}

QCoro::Task<> LiveDictationState::clearHistory() {
  co_await alive(context_.api.clearHistory());
  history_ = co_await alive(context_.api.listHistory(50));
  announce();
}

QCoro::Task<bool> LiveDictationState::undoPolish() {
  const bool undone = co_await alive(context_.channel.undoPolish());
  if (!undone) co_return false;
  native::DictationState local;
  local.state = dictation_.state;
  local.text = dictation_.text;
  local.outcome = dictation_.outcome;
  local.polish = dictation_.polish;
  local.capped = dictation_.capped;
  dictation_ = std::move(local);
  polishUndone_ = true;
  announce();
  co_return true;
}

QCoro::Task<bool> LiveDictationState::retryLast() {
  co_return co_await alive(context_.channel.retryLast());
}

QCoro::Task<> LiveDictationState::refreshSecureFieldDetail() {
  const auto diagnostics = co_await alive(context_.channel.secureFieldDiagnostics());
  if (!diagnostics) co_return;
  secureFieldDetail_ = secureFieldLine(*diagnostics);
  announce();
}

}  // namespace quendrile::ui::state
