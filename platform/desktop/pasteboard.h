// The clipboard as text insertion uses it: a change count, a plain-text write, a snapshot of
// every format of what it holds, and putting a snapshot back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quendrile::platform {

// One clipboard item: its data under each type (format) it offers.
struct PasteboardItem {
  std::map<std::string, std::string> data;
  friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};
using PasteboardSnapshot = std::vector<PasteboardItem>;

class Pasteboard {
 public:
  virtual ~Pasteboard() = default;
  // Raised on every change of the contents, by this application or another.
  virtual std::int64_t changeCount() = 0;
  // Replaces the contents by `text` as plain text; false when refused.
  virtual bool setString(const std::string& text) = 0;
  // Every item with every type that has data, in order; empty for an empty clipboard.
  virtual PasteboardSnapshot snapshot() = 0;
  // Empties the clipboard.
  virtual void clear() = 0;
  // Replaces the contents by the items; false when refused.
  virtual bool write(const PasteboardSnapshot& items) = 0;
};

}  // namespace quendrile::platform
