// One part of the interface's state: a QObject that owns its fields and its coroutines and
// announces its own changes, so that a screen holds and listens to the part it shows. The
// root (app_state.h) makes the parts, links them and loads and disposes them in order.
#pragma once

#include <qcoro/qcorotask.h>

#include <QMetaObject>
#include <QObject>
#include <string_view>
#include <utility>

#include "interface/state/listening.h"
#include "interface/state/owner_guard.h"
#include "interface/state/state_context.h"

namespace quendrile::ui::state {

class SettingsState;
class ReadinessState;
class LiveDictationState;
class VocabularyState;

// The root's parts as each part reaches its siblings.
struct StateParts {
  SettingsState* settings = nullptr;
  ReadinessState* readiness = nullptr;
  LiveDictationState* dictation = nullptr;
  VocabularyState* vocabulary = nullptr;
};

class StatePart : public QObject {
  Q_OBJECT

 public:
  // `context` and `parts` belong to the root, which outlives its parts.
  StatePart(StateContext& context, const StateParts& parts, QObject* parent = nullptr)
      : QObject(parent), context_(context), parts_(parts) {}

  // Stops listening to the channel and falls silent: nothing is announced afterwards.
  void dispose() {
    subscriptions_.clear();
    disposed_ = true;
  }
  bool disposed() const { return disposed_; }
  // Emits changed() unless disposed: for the parts whose fields a sibling's step changed.
  void announce() {
    if (!disposed_) Q_EMIT changed();
  }

 Q_SIGNALS:
  // Something of this part changed.
  void changed();

 protected:
  // `task` awaited only while this part lives: once it is gone, the awaiting coroutine
  // unwinds with Abandoned (owner_guard.h) instead of touching it.
  template <class T>
  QCoro::Task<T> alive(QCoro::Task<T> task) {
    return whileAlive(this, std::move(task));
  }
  // Runs a task without waiting; a failure leaves one log line naming `what`.
  static void detach(QCoro::Task<> task, std::string_view what);
  // Keeps a connection to the channel until disposal.
  void keep(QMetaObject::Connection connection) { subscriptions_.keep(connection); }

  StateContext& context_;
  const StateParts& parts_;

 private:
  Listening subscriptions_;
  bool disposed_ = false;
};

}  // namespace quendrile::ui::state
