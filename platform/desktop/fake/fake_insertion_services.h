// Scriptable stand-ins for the focus probe, the clipboard and the key synthesiser, for tests of
// text insertion: each answers what the test set and records what it was asked.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/focus_probe.h"
#include "platform/desktop/key_synth.h"
#include "platform/desktop/pasteboard.h"

namespace quendrile::platform::fake {

class FakeFocusProbe final : public FocusProbe {
 public:
  bool hasFocus = true;
  bool settable = true;
  bool web = false;
  bool setSucceeds = true;
  bool focusKept = true;  // what stillFocused answers
  // What textBeforeCaret answers (nothing: the text cannot be read).
  std::optional<std::string> beforeCaret;
  // Fingerprint answers, one per read; the last one stays. Empty deque: no fingerprint.
  std::deque<std::optional<std::string>> fingerprints{std::string("0:0:0")};
  // Runs after a successful setSelectedText (to make the write visible, say).
  std::function<void()> onSet;

  FocusElementRef focused() override;
  bool stillFocused(const FocusElementRef&) override {
    ++focusChecks;
    return focusKept;
  }
  bool isSettable(const FocusElementRef&) override { return settable; }
  bool setSelectedText(const FocusElementRef& element, const std::string& text) override;
  std::optional<std::string> fingerprint(const FocusElementRef&) override;
  bool isWebContent(const FocusElementRef&) override { return web; }
  std::optional<std::string> textBeforeCaret(const FocusElementRef&) override {
    return beforeCaret;
  }

  // Makes every later read answer `value`.
  void setFingerprint(std::optional<std::string> value);

  std::vector<std::string> written;  // texts set directly
  int fingerprintReads = 0;
  int focusQueries = 0;
  int focusChecks = 0;
};

class FakePasteboard final : public Pasteboard {
 public:
  PasteboardSnapshot items;
  std::int64_t count = 0;
  bool refuseWrites = false;

  std::int64_t changeCount() override { return count; }
  bool setString(const std::string& text) override;
  PasteboardSnapshot snapshot() override { return items; }
  void clear() override;
  bool write(const PasteboardSnapshot& snapshot) override;

  // Another application writes to the clipboard.
  void externalWrite(const std::string& text);
  // The plain text held, if any.
  std::optional<std::string> text() const;

  static constexpr const char* kPlainText = "public.utf8-plain-text";
};

class FakeKeySynth final : public KeySynth {
 public:
  bool pasteSucceeds = true;
  bool deleteSucceeds = true;
  // Runs after a successful paste (to make it land in the fake field, say).
  std::function<void()> onPaste;

  bool postPaste() override;
  bool postDeletes(int count) override;

  int pastes = 0;
  int deletes = 0;
  // What happened in order: "paste" and "delete" entries.
  std::vector<std::string> log;
};

}  // namespace quendrile::platform::fake
