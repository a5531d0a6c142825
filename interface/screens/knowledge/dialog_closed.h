// Waiting for a dialog to close inside a coroutine: resumes once the dialog finished or was
// destroyed (with its parent), whichever comes first.
#pragma once

#include <QDialog>
#include <QPointer>
#include <coroutine>
#include <memory>

namespace quendrile::screens::knowledge {

class DialogClosed {
 public:
  explicit DialogClosed(QDialog* dialog) : dialog_(dialog) {}

  bool await_ready() const { return !dialog_; }
  void await_suspend(std::coroutine_handle<> waiter) {
    auto links = std::make_shared<Links>();
    auto resume = [links, waiter] {
      if (links->resumed) return;
      links->resumed = true;
      QObject::disconnect(links->finished);
      QObject::disconnect(links->destroyed);
      waiter.resume();
    };
    links->finished = QObject::connect(dialog_, &QDialog::finished, resume);
    links->destroyed = QObject::connect(dialog_, &QObject::destroyed, resume);
  }
  void await_resume() const {}

 private:
  struct Links {
    QMetaObject::Connection finished;
    QMetaObject::Connection destroyed;
    bool resumed = false;
  };
  QPointer<QDialog> dialog_;
};

}  // namespace quendrile::screens::knowledge
