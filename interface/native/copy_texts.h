// A fixed, ordered set of copy texts, each with an English fallback: the shared body of the
// copy records that decode the readiness plan's text groups.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interface/native/copy_fallbacks.h"
#include "interface/native/value_reading.h"

namespace quendrile::native {

class CopyTexts {
 public:
  // Every text its fallback.
  explicit CopyTexts(std::span<const CopyFallback> keys);
  // Each key read in order: absent or null takes the fallback, a text is kept as sent (an
  // empty text stays empty), anything else fails with a TypeError.
  CopyTexts(std::span<const CopyFallback> keys, const MemberReader& members);

  // The text of a key of this set; std::out_of_range for any other key.
  const std::string& text(std::string_view key) const;
  std::size_t size() const { return texts_.size(); }
  std::span<const CopyFallback> keys() const { return keys_; }
  // The texts under their keys.
  std::map<std::string, std::string> toMap() const;

  friend bool operator==(const CopyTexts& a, const CopyTexts& b) { return a.texts_ == b.texts_; }

 private:
  std::span<const CopyFallback> keys_;
  std::vector<std::string> texts_;
};

}  // namespace quendrile::native
