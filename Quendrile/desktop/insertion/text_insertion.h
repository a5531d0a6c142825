// Puts a finished dictation into the focused field of another application: a direct write
// where the field allows it and is seen to change, else the clipboard and a synthetic paste
// followed by the previous clipboard; only when no paste can be posted (or clipboard-only
// insertion is chosen, or the focus moved away) does the text stay on the clipboard. A
// dictation is either typed or copied, never both; after a word it is set off by a space.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/desktop/focus_probe.h"
#include "platform/desktop/key_synth.h"
#include "platform/desktop/pasteboard.h"
#include "platform/dispatch/queue.h"
#include "platform/services/text_insertion.h"

namespace quendrile::desktop {

class TextInsertion final : public platform::TextInserter {
 public:
  struct Services {
    std::shared_ptr<platform::FocusProbe> probe;
    std::shared_ptr<platform::Pasteboard> pasteboard;
    std::shared_ptr<platform::KeySynth> keys;
    // Where the previous clipboard is put back; empty: the main queue.
    dispatch::Queue* restoreQueue = nullptr;
    // How the caller's thread waits between checks; empty: it sleeps.
    std::function<void(dispatch::Duration)> sleep;
    // Where prepare looks the focus up; empty: the user-initiated global queue.
    dispatch::Queue* probeQueue = nullptr;
  };

  // Between checks of the caret fingerprint.
  static constexpr dispatch::Duration kCheckInterval = std::chrono::milliseconds(25);
  static constexpr int kDirectWriteChecks = 8;
  static constexpr int kPasteChecks = 24;
  // After a confirmed paste, when the previous clipboard comes back.
  static constexpr dispatch::Duration kRestoreDelay = std::chrono::milliseconds(400);
  // After a paste that was posted but never seen to land (no focused element, no caret
  // fingerprint, or no change within the checks).
  static constexpr dispatch::Duration kUnconfirmedRestoreDelay = std::chrono::seconds(2);

  explicit TextInsertion(Services services);

  // Looks the focused element up in the background; the next insert uses it when it still
  // has the focus then, and looks again otherwise.
  void prepare() override;
  // The gate is asked first (a text whose place has lost the focus goes to the clipboard at
  // once, with no look-up), again right before the direct write and right before the paste
  // keystroke; a no leaves the text on the clipboard. Where the field's text before the caret
  // can be read and ends in a word or a sentence, the text goes in after a space. The user's
  // clipboard that an earlier paste is still to put back is the one this paste puts back.
  platform::InsertionOutcome insert(const std::string& text, bool allowPasteFallback,
                                    const platform::InsertionGate& gate) override;
  using TextInserter::insert;
  bool replaceBackwards(int count, const std::string& text) override;
  bool pasteAllowed() const override;
  void setPasteAllowed(bool allowed) override;

 private:
  // landed: the field showed the text; declined: nothing was written; unseen: written, but
  // the field never showed a change; refused: the gate kept the text out.
  enum class DirectWrite { landed, declined, unseen, refused };
  DirectWrite writeDirectly(const platform::FocusElementRef& element, const std::string& text,
                            const platform::InsertionGate& gate);
  // The element prepare found, if its look-up is over; forgets it.
  platform::FocusElementRef takePrepared();
  void wait() const;
  dispatch::Queue& restoreQueue() const;
  // Leaves `text` on the clipboard; an earlier paste's restore no longer applies.
  platform::InsertionOutcome copy(const std::string& text);
  // `text`, after a space when the field's text before the caret asks for one.
  std::string spaced(const platform::FocusElementRef& element, const std::string& text);

  Services services_;
  mutable std::mutex pasteLock_;
  bool pasteAllowed_ = true;
  // A look-up begun by prepare; shared with it, it fills `element` when done.
  struct Prepared {
    std::mutex lock;
    platform::FocusElementRef element;
  };
  std::mutex preparedLock_;
  std::shared_ptr<Prepared> prepared_;
  // The user's clipboard that a paste will put back, shared with the restore it scheduled.
  // The next paste takes it over (while the clipboard still holds that paste's text) so a
  // restore never comes after the next text is on the clipboard.
  struct Restore {
    std::mutex lock;  // held across every check and write of the clipboard it guards
    std::uint64_t id = 0;
    std::optional<platform::PasteboardSnapshot> saved;  // none: nothing to put back
    std::int64_t changeCount = 0;                       // the clipboard after the paste's write
  };
  std::shared_ptr<Restore> restore_ = std::make_shared<Restore>();
};

}  // namespace quendrile::desktop
