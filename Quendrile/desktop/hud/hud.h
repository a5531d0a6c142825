// The floating-surface kit's shared looks (colours, fonts) and the display settings it follows:
// reduce motion stops its animations; reduce transparency and increased contrast make it opaque.
#pragma once

#include <QColor>
#include <QFont>
#include <functional>

namespace quendrile::desktop::hud {

QColor plateColour();
QColor contentColour();
QColor keycapColour();
QColor innerHairlineColour();
QColor outerHairlineColour();
QColor attentionColour();
QColor criticalColour();
QFont labelFont();
QFont keycapLabelFont();

struct DisplayOptions {
  bool reduceMotion = false;
  bool reduceTransparency = false;
  bool increaseContrast = false;
  friend bool operator==(const DisplayOptions&, const DisplayOptions&) = default;
};

// The current settings. By default nothing is reduced, except that without a compositing
// manager on X11 transparency counts as reduced (nothing could show through).
DisplayOptions displayOptions();
// Replaces where the settings come from (an empty function restores the default).
void setDisplayOptionsSource(std::function<DisplayOptions()> source);

// Installs a source for one scope (tests).
class ScopedDisplayOptions {
 public:
  explicit ScopedDisplayOptions(DisplayOptions options) {
    setDisplayOptionsSource([options] { return options; });
  }
  ~ScopedDisplayOptions() { setDisplayOptionsSource({}); }
  ScopedDisplayOptions(const ScopedDisplayOptions&) = delete;
  ScopedDisplayOptions& operator=(const ScopedDisplayOptions&) = delete;
};

}  // namespace quendrile::desktop::hud
