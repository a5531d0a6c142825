// A screen's connections to the parts and companions of the state it shows: each source
// announces through its own changed(), and the connections go with the screen before its
// children do, so that no announcement reaches a screen half torn down. A part of the state
// keeps its channel subscriptions in one too.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <vector>

namespace quendrile::ui::state {

class Listening {
 public:
  Listening() = default;
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
  ~Listening() { clear(); }

  // Calls `slot` (a member of `receiver`, or a function run in its context) whenever `source`
  // announces; nothing for a source that is not there.
  template <class Source, class Receiver, class Slot>
  void follow(Source* source, const Receiver* receiver, Slot slot) {
    if (source != nullptr) {
      connections_.push_back(QObject::connect(source, &Source::changed, receiver, slot));
    }
  }
  // The same for a signal other than changed().
  template <class Source, class Signal, class Receiver, class Slot>
  void follow(Source* source, Signal signal, const Receiver* receiver, Slot slot) {
    if (source != nullptr) {
      connections_.push_back(QObject::connect(source, signal, receiver, slot));
    }
  }
  // Keeps a connection made elsewhere, to be dropped with the others.
  void keep(QMetaObject::Connection connection) { connections_.push_back(connection); }
  // Drops every connection.
  void clear() {
    for (const auto& connection : connections_) QObject::disconnect(connection);
    connections_.clear();
  }

 private:
  std::vector<QMetaObject::Connection> connections_;
};

}  // namespace quendrile::ui::state
