// The errors of the interface's road to the core: a core or store-worker failure with a text
// meant for the user, and the type, state and argument errors of answers that do not fit.
#pragma once

#include <stdexcept>
#include <string>

#include "interface/src/native/decode_errors.h"

namespace quendrile::native {

// A failure of the core or of the store worker; message() is shown to the user as it is.
class CoreException : public std::runtime_error {
 public:
  explicit CoreException(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

// An answer that does not have the shape its reader expects: a required member missing or
// of another type, an answer that is no JSON object. Deliberately not a CoreException.
class AnswerTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// StateError (decode_errors.h) also serves for an answer that contradicts the request (an
// acknowledgement that does not match what was sent).

// A caller handed over an argument the operation refuses before anything is sent.
class ArgumentError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

}  // namespace quendrile::native
