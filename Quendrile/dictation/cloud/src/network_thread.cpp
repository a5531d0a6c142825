/*
 * Gives other threads a way to run work on one Qt thread: each item is queued to an object living
 * there, and run, unlike post, also waits for its item to finish.
 */
#include "Quendrile/dictation/cloud/network_thread.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QThread>

namespace quendrile::dictation::cloud {

NetworkThread::NetworkThread(const std::string& name)
    : thread_(new QThread()), context_(new QObject()) {
  thread_->setObjectName(QString::fromStdString(name));
  context_->moveToThread(thread_);
  thread_->start();
}

NetworkThread::~NetworkThread() {
  thread_->quit();
  thread_->wait();
  // The loop has ended: nothing runs on the thread any more.
  delete context_;
  delete thread_;
}

void NetworkThread::post(std::function<void()> work) {
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
}

void NetworkThread::run(const std::function<void()>& work) {
  // A blocking queued call from the thread to itself would wait forever, so work is called
  // directly there.
  if (isCurrent()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(context_, work, Qt::BlockingQueuedConnection);
}

bool NetworkThread::isCurrent() const { return QThread::currentThread() == thread_; }

}  // namespace quendrile::dictation::cloud
