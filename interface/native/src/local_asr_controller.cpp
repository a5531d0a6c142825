/*
 * Keeps the chosen speech engine and the state of its model in step with the native side.
 * Selecting, installing and removing each raise a flag, announce the change, await the channel and
 * normally end with a refresh of the status. The controller may be deleted or disposed during an
 * await, so the coroutines hold a QPointer and test it before touching members again. A choice is
 * persisted before the channel is told to switch.
 */
#include "interface/native/local_asr_controller.h"

#include <QPointer>
#include <utility>

namespace quendrile::native {

std::string_view textKey(LocalAsrFailure failure) {
  switch (failure) {
    case LocalAsrFailure::status:
      return "local_engine_status_failed";
    case LocalAsrFailure::selection:
      return "local_engine_switch_failed";
    case LocalAsrFailure::persistence:
      return "local_engine_save_failed";
    case LocalAsrFailure::install:
    case LocalAsrFailure::cancellation:
      return "local_engine_install_failed";
    case LocalAsrFailure::removal:
      return "local_engine_remove_failed";
  }
  // Reached only for a value outside the enumeration.
  return "local_engine_install_failed";
}

// Any other stored text, including an empty or unknown one, means whisper.
LocalAsrEngine storedLocalAsrEngine(std::string_view stored) {
  return stored == names::of(LocalAsrEngine::qwen) ? LocalAsrEngine::qwen : LocalAsrEngine::whisper;
}

namespace {

// Sends the cancel request of an install without anyone waiting; its failure is dropped.
QCoro::Task<> cancelQuietly(DictationChannel& channel) {
  try {
    co_await channel.cancelQwenModelInstall();
  } catch (...) {
  }
}

}  // namespace

LocalAsrController::LocalAsrController(DictationChannel& channel, LocalAsrEngine engine,
                                       Persist persist, QObject* parent)
    : QObject(parent), channel_(channel), persist_(std::move(persist)), engine_(engine) {
  progressSubscription_ = connect(&channel_, &DictationChannel::modelProgress, this,
                                  [this](const LocalModelProgress& progress) {
                                    // Progress that arrives when no install is running is ignored,
                                    // so a late event cannot bring back old progress.
                                    if (!installing_ || disposed_) return;
                                    progress_ = progress;
                                    notify();
                                  });
}

LocalAsrController::~LocalAsrController() { dispose(); }

void LocalAsrController::notify() {
  if (!disposed_) Q_EMIT changed();
}

QCoro::Task<> LocalAsrController::refresh() {
  if (disposed_) co_return;
  // The newest refresh wins. If one call takes number 1 and a second takes 2 before the first is
  // answered, the first finds 1 against 2 and leaves without touching the state; the second clears
  // loading_.
  const std::uint64_t generation = ++generation_;
  loading_ = true;
  notify();
  QPointer<LocalAsrController> self(this);
  std::optional<LocalAsrStatus> answer;
  bool failed = false;
  try {
    answer = co_await channel_.asrStatus();
  } catch (...) {
    failed = true;
  }
  // self has to be tested first, because the other two conditions read members of an object that
  // may be gone.
  if (!self || disposed_ || generation != generation_) co_return;
  if (failed) {
    failure_ = LocalAsrFailure::status;
  } else {
    status_ = answer;
    if (!answer) {
      // A missing answer counts as a status failure. A good one clears only that kind of failure,
      // so a selection or install failure set just before the refresh stays visible.
      failure_ = LocalAsrFailure::status;
    } else if (failure_ == LocalAsrFailure::status) {
      failure_.reset();
    }
  }
  loading_ = false;
  notify();
}

QCoro::Task<> LocalAsrController::select(LocalAsrEngine engine) {
  if (disposed_ || busy()) co_return;
  selecting_ = true;
  failure_.reset();
  notify();
  QPointer<LocalAsrController> self(this);

  bool saved = true;
  try {
    // The choice is saved first. If saving fails, engine_ and the native side both keep the old
    // engine.
    co_await persist_(engine);
  } catch (...) {
    saved = false;
  }
  if (!self) co_return;
  if (!saved) {
    failure_ = LocalAsrFailure::persistence;
    selecting_ = false;
    notify();
    co_return;
  }
  if (disposed_) {
    selecting_ = false;
    co_return;
  }
  engine_ = engine;

  bool switched = false;
  try {
    switched = co_await channel_.setAsrEngine(engine);
  } catch (...) {
    if (!self) co_return;
    if (!disposed_) failure_ = LocalAsrFailure::selection;
    selecting_ = false;
    notify();
    co_return;
  }
  if (!self) co_return;
  if (disposed_) {
    selecting_ = false;
    co_return;
  }
  if (!switched) failure_ = LocalAsrFailure::selection;

  co_await refresh();
  if (!self) co_return;
  if (disposed_) {
    selecting_ = false;
    co_return;
  }
  if (switched) {
    selecting_ = false;
    notify();
    co_return;
  }

  // Refused: while the native side is busy it keeps its engine, and so does the choice.
  if (status_ && status_->problem == "busy" && status_->selected != engine) {
    co_await fallBack(status_->selected);
    if (!self) co_return;
  }
  selecting_ = false;
  notify();
}

// Repeats the steps of select() for the engine the native side kept: save, adopt, tell the
// channel, refresh. The caller's selecting_ stays set throughout, and the caller clears it.
QCoro::Task<> LocalAsrController::fallBack(LocalAsrEngine kept) {
  QPointer<LocalAsrController> self(this);
  bool saved = true;
  try {
    co_await persist_(kept);
  } catch (...) {
    saved = false;
  }
  if (!self) co_return;
  if (!saved) {
    failure_ = LocalAsrFailure::persistence;
    co_return;
  }
  if (disposed_) co_return;
  engine_ = kept;
  try {
    co_await channel_.setAsrEngine(kept);
    if (!self) co_return;
    if (!disposed_) co_await refresh();
  } catch (...) {
    if (self && !disposed_) failure_ = LocalAsrFailure::selection;
  }
}

QCoro::Task<> LocalAsrController::install() {
  // An install needs a status that is already loaded and reports support, so refresh() must have
  // succeeded beforehand.
  if (disposed_ || busy() || !status_ || !status_->supported) co_return;
  installing_ = true;
  cancelling_ = false;
  progress_.reset();
  failure_.reset();
  notify();
  QPointer<LocalAsrController> self(this);

  bool installed = false;
  bool failed = false;
  try {
    installed = co_await channel_.installQwenModel();
  } catch (...) {
    failed = true;
  }
  if (!self) co_return;
  if (failed) {
    // After a cancel request, an install that throws or returns false is the expected outcome and
    // is not shown as a failure.
    if (!disposed_ && !cancelling_) failure_ = LocalAsrFailure::install;
  } else if (disposed_) {
    installing_ = false;
    cancelling_ = false;
    co_return;
  } else {
    if (!installed && !cancelling_) failure_ = LocalAsrFailure::install;
    // installing_ stays set until the new status is in, so listeners do not see a finished install
    // beside an old status.
    co_await refresh();
    if (!self) co_return;
  }
  installing_ = false;
  cancelling_ = false;
  notify();
}

QCoro::Task<> LocalAsrController::cancelInstall() {
  // A second request is ignored while one is pending. After a successful request cancelling_ stays
  // set; install() clears it when its own call ends.
  if (disposed_ || !installing_ || cancelling_) co_return;
  cancelling_ = true;
  notify();
  QPointer<LocalAsrController> self(this);
  try {
    co_await channel_.cancelQwenModelInstall();
  } catch (...) {
    if (!self) co_return;
    // A failed request drops the flag so that cancelling can be tried again.
    cancelling_ = false;
    failure_ = LocalAsrFailure::cancellation;
    notify();
  }
}

QCoro::Task<> LocalAsrController::remove() {
  // The model cannot be removed while its own engine is the chosen one.
  if (disposed_ || busy() || engine_ == LocalAsrEngine::qwen) co_return;
  removing_ = true;
  failure_.reset();
  notify();
  QPointer<LocalAsrController> self(this);
  try {
    const bool removed = co_await channel_.removeQwenModel();
    if (!self) co_return;
    if (!removed) failure_ = LocalAsrFailure::removal;
    if (!disposed_) co_await refresh();
  } catch (...) {
    if (self && !disposed_) failure_ = LocalAsrFailure::removal;
  }
  if (!self) co_return;
  removing_ = false;
  notify();
}

// Safe to repeat, as the destructor calls it again. The new generation makes a pending refresh
// stale, and a running install is cancelled without waiting for the answer.
void LocalAsrController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  ++generation_;
  disconnect(progressSubscription_);
  if (installing_) cancelQuietly(channel_);
  disconnect(this, &LocalAsrController::changed, nullptr, nullptr);
}

}  // namespace quendrile::native
