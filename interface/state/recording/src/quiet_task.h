// A native request of the recording controller whose failure changes nothing.
#pragma once

#include <qcoro/qcorotask.h>

#include <exception>

namespace quendrile::ui::state {

inline QCoro::Task<> ignoringFailure(QCoro::Task<> task) {
  try {
    co_await std::move(task);
  } catch (const std::exception&) {
  }
}

}  // namespace quendrile::ui::state
