// The failure of the core or of the store worker with a text meant for the user, and the
// refusal of an argument before anything is sent. Answers that do not fit: decode_errors.h.
#pragma once

#include <stdexcept>
#include <string>

namespace quendrile::native {

// A failure of the core or of the store worker; message() is shown to the user as it is.
class CoreException : public std::runtime_error {
 public:
  explicit CoreException(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

// A caller handed over an argument the operation refuses before anything is sent.
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace quendrile::native
