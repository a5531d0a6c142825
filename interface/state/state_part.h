// One area of the application state with a signal of its own, so that a screen listens to the
// areas it shows rather than to every change: the settings, readiness and platform, the live
// dictation with its history, and the vocabulary (dictionary and snippets).
#pragma once

#include <QObject>

namespace quendrile::core {

// The areas a change of the state touches, as bits (area::settings | area::dictation).
namespace area {
inline constexpr unsigned settings = 1u;    // settings, their errors, backup, pushes
inline constexpr unsigned readiness = 2u;   // plan, capabilities, native status, devices, model
inline constexpr unsigned dictation = 4u;   // live dictation, its flags, history
inline constexpr unsigned vocabulary = 8u;  // terms, snippets, term candidates
inline constexpr unsigned all = settings | readiness | dictation | vocabulary;
}  // namespace area

class StatePart : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

 Q_SIGNALS:
  // Something of this area changed.
  void changed();
};

}  // namespace quendrile::core
