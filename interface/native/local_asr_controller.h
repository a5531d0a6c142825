// The choice between the two on-device recognition engines and the install, cancel and removal
// of the Qwen model, over the dictation channel; the settings screen listens to `changed`.
#pragma once

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/names/names.h"
#include "interface/native/dictation_channel.h"
#include "interface/native/dictation_records.h"

namespace quendrile::native {

// What last went wrong in the controller.
enum class LocalAsrFailure { status, selection, persistence, install, removal, cancellation };
constexpr auto name_table(names::Of<LocalAsrFailure>) {
  return names::table<LocalAsrFailure>({{LocalAsrFailure::status, "status"},
                                        {LocalAsrFailure::selection, "selection"},
                                        {LocalAsrFailure::persistence, "persistence"},
                                        {LocalAsrFailure::install, "install"},
                                        {LocalAsrFailure::removal, "removal"},
                                        {LocalAsrFailure::cancellation, "cancellation"}});
}
// The settings-copy key of the text shown for a failure.
std::string_view textKey(LocalAsrFailure failure);
// The engine a stored "local_asr_engine" value names: "qwen" is Qwen, anything else Whisper.
LocalAsrEngine storedLocalAsrEngine(std::string_view stored);

// Lives on the interface thread. Every operation waits on the channel and re-checks afterwards
// that the controller is not disposed (and, for refresh, still the latest); no failure
// escapes: it is recorded as `failure`. Installing, selecting and removing exclude each other:
// a request while another runs is ignored. After dispose nothing is published.
class LocalAsrController : public QObject {
  Q_OBJECT

 public:
  // Stores the chosen engine; the task fails when the choice could not be saved.
  using Persist = std::function<QCoro::Task<>(LocalAsrEngine)>;

  // `channel` must outlive the controller.
  LocalAsrController(DictationChannel& channel, LocalAsrEngine engine, Persist persist,
                     QObject* parent = nullptr);
  ~LocalAsrController() override;

  LocalAsrEngine engine() const { return engine_; }
  void setEngine(LocalAsrEngine engine) { engine_ = engine; }
  const std::optional<LocalAsrStatus>& status() const { return status_; }
  const std::optional<LocalModelProgress>& progress() const { return progress_; }
  std::optional<LocalAsrFailure> failure() const { return failure_; }
  bool loading() const { return loading_; }
  bool installing() const { return installing_; }
  bool cancelling() const { return cancelling_; }
  bool selecting() const { return selecting_; }
  bool removing() const { return removing_; }
  bool disposed() const { return disposed_; }

  // Re-reads the engine status; only the latest refresh's answer is kept.
  QCoro::Task<> refresh();
  // Saves and applies an engine choice; a switch the native side refuses while busy falls
  // back to the engine it keeps.
  QCoro::Task<> select(LocalAsrEngine engine);
  // Installs the Qwen model (needs a status that says it is supported).
  QCoro::Task<> install();
  // Asks the native side to stop the install in progress.
  QCoro::Task<> cancelInstall();
  // Removes the installed Qwen model (not while Qwen is the chosen engine).
  QCoro::Task<> remove();
  // Stops for good: drops answers still on their way and cancels an install that runs.
  void dispose();

 Q_SIGNALS:
  // After every change of the members above; never after dispose.
  void changed();

 private:
  void notify();
  bool busy() const { return installing_ || selecting_ || removing_; }
  // The end of a refused switch: the engine the native side kept becomes the choice.
  QCoro::Task<> fallBack(LocalAsrEngine kept);

  DictationChannel& channel_;
  Persist persist_;
  LocalAsrEngine engine_;
  std::optional<LocalAsrStatus> status_;
  std::optional<LocalModelProgress> progress_;
  std::optional<LocalAsrFailure> failure_;
  bool loading_ = false;
  bool installing_ = false;
  bool cancelling_ = false;
  bool selecting_ = false;
  bool removing_ = false;
  bool disposed_ = false;
  std::uint64_t generation_ = 0;
  QMetaObject::Connection progressSubscription_;
};

}  // namespace quendrile::native
