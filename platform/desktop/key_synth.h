// Keystrokes this application posts into the focused application: the paste chord and
// backward deletes. Every key posted is recorded so the global shortcut lets it pass.
#pragma once

namespace quendrile::platform {

class KeySynth {
 public:
  virtual ~KeySynth() = default;
  // Posts the platform's paste chord to the focused window; false when it cannot be posted.
  virtual bool postPaste() = 0;
  // Posts `count` presses of the backward delete key; false when one cannot be posted.
  virtual bool postDeletes(int count) = 0;
};

}  // namespace quendrile::platform
