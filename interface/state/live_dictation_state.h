// The live dictation part of the interface's state: the native side's dictation state with its
// per-dictation flags (cap warning, undone polish, secure-field detail), the return to idle,
// and the dictation history with its recording and pruning. Announces through changed()
// (state_part.h).
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/native/dictation_records.h"
#include "interface/native/store_records.h"
#include "interface/state/state_part.h"

namespace quendrile::ui::state {

class LiveDictationState : public StatePart {
  Q_OBJECT

 public:
  LiveDictationState(StateContext& context, const StateParts& parts, QObject* parent = nullptr);

  // --- Actions ---
  // Empties the stored history; a store failure reaches the caller.
  QCoro::Task<> clearHistory();
  // Puts the local text back in place of the polished one; the native answer.
  QCoro::Task<bool> undoPolish();
  // Recognises the kept audio of the last failed dictation again; the native answer.
  QCoro::Task<bool> retryLast();
  // Reads why the native side refused a secure field into secureFieldDetail.
  QCoro::Task<> refreshSecureFieldDetail();

  // --- Fields ---
  const native::DictationState& dictation() const { return dictation_; }
  // How many dictation states the native side has sent; tells a fresh state from a repeat.
  std::uint64_t dictationEvents() const { return dictationEvents_; }
  bool capWarning() const { return capWarning_; }
  bool polishUndone() const { return polishUndone_; }
  const std::optional<std::string>& secureFieldDetail() const { return secureFieldDetail_; }
  // The newest 50 history entries.
  const std::vector<native::HistoryEntry>& history() const { return history_; }

  // --- Steps of the root ---
  // Prunes the history by its retention and reads the newest entries.
  QCoro::Task<> load();

 private:
  void onDictationState(const native::DictationState& state);
  QCoro::Task<> pruneHistory();
  QCoro::Task<> recordHistory(std::string text, std::optional<std::string> raw);
  QCoro::Task<> recordHistorySteps(std::string text, std::optional<std::string> raw);
  void acknowledgeLater(std::string stateName, std::chrono::seconds delay);
  // How long an end state stays on show before it is acknowledged.
  static std::chrono::seconds shownFor(const native::DictationState& state);

  native::DictationState dictation_;
  std::uint64_t dictationEvents_ = 0;
  bool capWarning_ = false;
  bool polishUndone_ = false;
  std::optional<std::string> secureFieldDetail_;
  std::vector<native::HistoryEntry> history_;

  // Delayed work of this part, cancelled when the part goes away.
  struct PendingTimers {
    std::vector<dispatch::DelayedWork> work;
    PendingTimers() = default;
    PendingTimers(const PendingTimers&) = delete;
    PendingTimers& operator=(const PendingTimers&) = delete;
    ~PendingTimers() {
      for (const auto& each : work) each.cancel();
    }
  };
  PendingTimers timers_;
};

}  // namespace quendrile::ui::state
