// The error of the meeting-capture workers (microphone engine, system audio tap, mixer and
// processing copy); the capture session turns it into a start failure or a write-failed event.
#pragma once

#include <stdexcept>
#include <string>

namespace quendrile::recording {

class CaptureError : public std::runtime_error {
 public:
  enum class Kind { tapCreate, engineStart, write, micPermission };

  static CaptureError tapCreate(std::string message) {
    return CaptureError(Kind::tapCreate, std::move(message));
  }
  static CaptureError engineStart(std::string message) {
    return CaptureError(Kind::engineStart, std::move(message));
  }
  static CaptureError write(std::string message) {
    return CaptureError(Kind::write, std::move(message));
  }
  static CaptureError micPermission() { return CaptureError(Kind::micPermission, {}); }

  Kind kind() const { return kind_; }
  // The text the case carries; empty for micPermission. what() answers the same text, or
  // "micPermission".
  const std::string& message() const { return message_; }

 private:
  CaptureError(Kind kind, std::string message)
      : std::runtime_error(kind == Kind::micPermission ? "micPermission" : message),
        kind_(kind),
        message_(std::move(message)) {}
  Kind kind_;
  std::string message_;
};

}  // namespace quendrile::recording
