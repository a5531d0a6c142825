// Runs a task of the application state without waiting for it, for screens whose buttons start
// work they only see the results of through the state; a failure leaves one log line.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDebug>
#include <QString>
#include <exception>
#include <string>
#include <string_view>
#include <typeinfo>

namespace quendrile::core {

inline void runDetached(QCoro::Task<> task, std::string_view what) {
  [](QCoro::Task<> running, std::string name) -> QCoro::Task<> {
    try {
      co_await std::move(running);
    } catch (const std::exception& failure) {
      qWarning().noquote() << "[quendrile]" << QString::fromStdString(name)
                           << "failed:" << typeid(failure).name();
    }
  }(std::move(task), std::string(what));
}

}  // namespace quendrile::core
