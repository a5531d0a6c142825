// Text insertion as the dictation sees it: put a finished text into the focused field of
// another application and say how it arrived; delete backwards and retype for undo.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/names/names.h"

namespace quendrile::platform {

// How an inserted text arrived.
struct InsertionOutcome {
  enum class Kind {
    inserted,  // written directly and seen to take effect, or nothing to insert
    pasted,    // pasted by a synthetic paste keystroke that was seen to take effect
    copied,    // left on the clipboard (clipboard-only mode, or the paste was not confirmed)
    failed,    // carries a reason code
  };

  Kind kind = Kind::inserted;
  std::string reason;  // only for failed

  static InsertionOutcome inserted() { return {Kind::inserted, {}}; }
  static InsertionOutcome pasted() { return {Kind::pasted, {}}; }
  static InsertionOutcome copied() { return {Kind::copied, {}}; }
  static InsertionOutcome failed(std::string reason) { return {Kind::failed, std::move(reason)}; }

  friend bool operator==(const InsertionOutcome&, const InsertionOutcome&) = default;
};

// The reason code of a clipboard that refused the text (the only failure produced).
inline constexpr std::string_view kClipboardWriteFailed = "clipboard-write-failed";

// The outcomes' words for the shell's surfaces.
constexpr auto name_table(names::Of<InsertionOutcome::Kind>) {
  using Kind = InsertionOutcome::Kind;
  return names::table<Kind>({{Kind::inserted, "inserted"},
                             {Kind::pasted, "pasted"},
                             {Kind::copied, "copied"},
                             {Kind::failed, "failed"}});
}

// Most characters a backwards replacement deletes; larger (or non-positive) counts are refused.
inline constexpr int kMaxBackwardsDelete = 4000;

// Asked right before each write or keystroke that would deliver a text: true while the place
// the text is meant for still has the focus. An empty gate lets every delivery through.
using InsertionGate = std::function<bool()>;

class TextInserter {
 public:
  virtual ~TextInserter() = default;

  // Inserts `text` into the focused field. With `allowPasteFallback` false the text is only
  // put on the clipboard. When `gate` says no, nothing is written or typed: the text is left
  // on the clipboard (`copied`). Blocks for at most a few hundred milliseconds.
  virtual InsertionOutcome insert(const std::string& text, bool allowPasteFallback,
                                  const InsertionGate& gate) = 0;
  InsertionOutcome insert(const std::string& text, bool allowPasteFallback) {
    return insert(text, allowPasteFallback, InsertionGate());
  }

  // Called when a dictation ends, before its text is known: the inserter may look the focused
  // field up meanwhile and use that answer at the next insert if the focus has not moved.
  virtual void prepare() {}

  // The ordinary insertion: `insert` with the current pasteAllowed flag.
  InsertionOutcome insert(const std::string& text) { return insert(text, pasteAllowed()); }
  // The ordinary insertion behind a gate.
  InsertionOutcome insert(const std::string& text, const InsertionGate& gate) {
    return insert(text, pasteAllowed(), gate);
  }

  // Deletes `count` user-perceived characters before the caret with Delete keystrokes, then
  // inserts `text` the ordinary way. False for a count below 1 or above kMaxBackwardsDelete
  // (nothing is posted), when a keystroke cannot be posted, or when the insertion failed.
  virtual bool replaceBackwards(int count, const std::string& text) = 0;

  // False means clipboard-only insertion. Safe to read and write from any thread.
  virtual bool pasteAllowed() const = 0;
  virtual void setPasteAllowed(bool allowed) = 0;
};

}  // namespace quendrile::platform
