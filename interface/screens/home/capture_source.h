// What the home screen needs of a meeting recorder: whether a capture runs, and a signal when
// that may have changed. The recording controller provides it where one exists.
#pragma once

#include <QObject>

namespace quendrile::screens::home {

class CaptureSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool capturing() const = 0;

 Q_SIGNALS:
  void changed();
};

}  // namespace quendrile::screens::home
