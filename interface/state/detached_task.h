// Runs a task of the application state without waiting for it, for screens whose buttons start
// work they only see the results of through the state; a failure leaves one log line, a task
// whose state went away ends without one.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDebug>
#include <QString>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

#include "interface/state/owner_guard.h"

namespace quendrile::ui::state {

inline void runDetached(QCoro::Task<> task, std::string_view what) {
  [](QCoro::Task<> running, std::string name) -> QCoro::Task<> {
    try {
      co_await std::move(running);
    } catch (const Abandoned&) {
      // The state went away while the task waited: nothing is left to report to.
    } catch (const std::exception& failure) {
      qWarning().noquote() << "[quendrile]" << QString::fromStdString(name)
                           << "failed:" << typeid(failure).name();
    }
  }(std::move(task), std::string(what));
}

}  // namespace quendrile::ui::state
