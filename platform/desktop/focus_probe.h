// The focused text field of another application, as text insertion needs it: whether its
// selection can be replaced, replacing it, and a caret fingerprint that shows an edit landed.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace quendrile::platform {

// An element a backend found; what it holds is the backend's business.
class FocusElement {
 public:
  virtual ~FocusElement() = default;
};
using FocusElementRef = std::shared_ptr<const FocusElement>;

class FocusProbe {
 public:
  virtual ~FocusProbe() = default;
  // The element with the keyboard focus, or nothing.
  virtual FocusElementRef focused() = 0;
  // Whether `element`, found earlier, still has the keyboard focus; false when unsure. Much
  // cheaper than a new focused().
  virtual bool stillFocused(const FocusElementRef& element) = 0;
  // Whether its selected text can be replaced.
  virtual bool isSettable(const FocusElementRef& element) = 0;
  // Replaces the selection (or inserts at the caret); true on success.
  virtual bool setSelectedText(const FocusElementRef& element, const std::string& text) = 0;
  // "<characters>:<selection start>:<selection length>", each -1 when unknown; nothing when
  // none of them can be read.
  virtual std::optional<std::string> fingerprint(const FocusElementRef& element) = 0;
  // Whether the element belongs to web content (which always gets the paste).
  virtual bool isWebContent(const FocusElementRef& element) = 0;
  // The last few characters before the caret (before the selection, when there is one): empty
  // at the start of the field; nothing when the field's text cannot be read.
  virtual std::optional<std::string> textBeforeCaret(const FocusElementRef& element) {
    (void)element;
    return std::nullopt;
  }
};

// The fingerprint text of three readings (-1 for an unknown one).
std::string caretFingerprint(long characters, long selectionStart, long selectionLength);

}  // namespace quendrile::platform
