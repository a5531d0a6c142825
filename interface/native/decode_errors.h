// The failures of decoding an answer of the core or the native shell: a member of the wrong
// type (or a required one missing), and a call that got no answer where one is required.
#pragma once

#include <stdexcept>
#include <string>

namespace quendrile::native {

// A required member is missing, or a member is of another type than the record allows.
class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An operation that cannot go on in the current state; the message is a short snake_case code
// such as "local_recording_unavailable".
class StateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace quendrile::native
