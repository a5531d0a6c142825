// The failures of the Qwen engine's parts: an error carrying one case of its part's failure
// enumeration, compared by case.
#pragma once

#include <stdexcept>
#include <string>

namespace quendrile::dictation {

template <class Kind>
class QwenFailure : public std::runtime_error {
 public:
  QwenFailure(Kind kind, const std::string& description)
      : std::runtime_error(description), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

}  // namespace quendrile::dictation
