// The audio system's default output device: its name, what kind of device it is (headphones
// and headsets play into the ear, a speaker into the room) and a listener for changes of the
// default.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quendrile::platform {

// bluetooth: any Bluetooth device; headphones: wired headphones; headset: headphones with a
// microphone of their own (or a handset's earpiece); other: speakers, line out, HDMI, USB.
enum class OutputKind { bluetooth, headphones, headset, other };

struct OutputDevice {
  std::string name;  // the audio system's stable name of the device
  OutputKind kind = OutputKind::other;
  friend bool operator==(const OutputDevice&, const OutputDevice&) = default;
};

class DefaultOutput {
 public:
  virtual ~DefaultOutput() = default;

  // The default output now; nothing when there is none or the audio system cannot be asked.
  virtual std::optional<OutputDevice> current() = 0;

  // `listener` is called on the backend's own thread whenever the default output may have
  // changed (it may also be called when it did not). At most one listener; nothing removes
  // it. After this returns, the previous one is not running and will not be called again.
  virtual void setChangeListener(std::function<void()> listener) = 0;
};

}  // namespace quendrile::platform
