// What the menus and the fix-a-word panel do with the last dictation: paste it again, undo its
// clean-up or polish, correct it, and report language and processing picks.
#include <cassert>

#include "Quendrile/app/dictation_bridge.h"
#include "core/names/names.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::app {

using channel::Value;

namespace {

// Runs `work` on the main queue after `seconds` when the bridge still exists.
void later(DictationBridge& bridge, double seconds, std::function<void(DictationBridge&)> work) {
  std::weak_ptr<DictationBridge> weak = bridge.weak_from_this();
  dispatch::mainQueue().after(dispatch::seconds(seconds), [weak, work = std::move(work)] {
    if (auto alive = weak.lock()) work(*alive);
  });
}

void putOnClipboard(platform::Pasteboard& pasteboard, const std::string& text) {
  pasteboard.clear();
  pasteboard.setString(text);
}

}  // namespace

// Puts the text on the clipboard first, so it can still be pasted by hand if the later insertion
// fails. Does nothing without an earlier transcription.
void DictationBridge::pasteLastTranscription() {
  assert(dispatch::isMainThread());
  if (!lastTranscription_ || lastTranscription_->empty()) return;
  // Copied, since a new dictation may replace the member before the delayed step runs.
  const std::string text = *lastTranscription_;
  putOnClipboard(*ports_.shell->pasteboard, text);
  later(*this, actionDelaySeconds, [text](DictationBridge& bridge) {
    auto& inserter = *bridge.ports().shell->inserter;
    // Whether pasting is allowed is asked after the delay, so a setInsertion call made in between
    // counts.
    const auto outcome = inserter.insert(text, inserter.pasteAllowed());
    if (bridge.desktopHooks().pasteFeedback)
      bridge.desktopHooks().pasteFeedback(std::string(names::of(outcome.kind)));
  });
}

void DictationBridge::undoPolishFromMenu() {
  assert(dispatch::isMainThread());
  later(*this, actionDelaySeconds, [](DictationBridge& bridge) {
    // Tested after the delay, because an activation may have removed the session in the meantime.
    if (!bridge.session) return;
    if (bridge.session->undoCleanup() && bridge.desktopHooks().noticeFeedback) {
      bridge.desktopHooks().noticeFeedback("cleanup_undone");
    }
  });
}

// Prefers what the current session really inserted. A session without an insertion, such as one
// just created by an engine change, falls back to the last transcription, which may be absent as
// well.
std::optional<std::string> DictationBridge::textForCorrection() const {
  if (session && session->lastInsertion() && !session->lastInsertion()->text.empty()) {
    return session->lastInsertion()->text;
  }
  return lastTranscription_;
}

// Replaces the dictated text in place where possible, otherwise leaves it on the clipboard, and
// reports the pair over the channel in both cases. An empty or unchanged correction is ignored and
// sends no event.
void DictationBridge::applyCorrection(const std::string& before, const std::string& after) {
  assert(dispatch::isMainThread());
  if (after.empty() || after == before) return;
  // Changed at once, so that pasteLastTranscription uses the corrected text even before the
  // delayed step.
  lastTranscription_ = after;
  later(*this, actionDelaySeconds, [before, after](DictationBridge& bridge) {
    // With one of our own windows focused the keystrokes would land there, not in the
    // application the text was dictated into: the corrected text waits on the clipboard.
    const auto& ownFocus = bridge.ports().shell->ownWindowHasFocus;
    // The focus test comes first, so no replacement is attempted while one of our windows has the
    // focus.
    const bool replaced =
        !(ownFocus && ownFocus()) && bridge.session && bridge.session->replaceLastInsertion(after);
    if (!replaced) putOnClipboard(*bridge.ports().shell->pasteboard, after);
    std::weak_ptr<DictationBridge> weak = bridge.weak_from_this();
    // A reply with an integer above 0 means that a word was learned. If the text was only copied,
    // reply 1 shows "word_added" now and "copied" after wordAddedSeconds, so the notices don't
    // overlap; reply 0 or an error shows "copied" at once.
    bridge.sendEvent("correction", Value::map({{"before", before}, {"after", after}}),
                     [weak, replaced](const channel::Reply& reply) {
                       auto alive = weak.lock();
                       if (!alive) return;
                       const bool learned =
                           reply.isSuccess() && reply.value().isInt() && reply.value().asInt() > 0;
                       if (learned && alive->desktopHooks().noticeFeedback)
                         alive->desktopHooks().noticeFeedback("word_added");
                       // Text replaced in place needs no notice about the clipboard.
                       if (replaced) return;
                       auto showCopied = [](DictationBridge& owner) {
                         if (owner.desktopHooks().pasteFeedback)
                           owner.desktopHooks().pasteFeedback("copied");
                       };
                       if (learned) {
                         later(*alive, wordAddedSeconds, showCopied);
                       } else {
                         showCopied(*alive);
                       }
                     });
  });
}

// Only reports the pick and leaves the settings alone; the stored language changes through
// setLanguage or an activation.
void DictationBridge::userPickedLanguage(const std::string& code) {
  sendEvent("pickLanguage", Value::map({{"language", code}}));
}

// Reports the mode in the same way; setProcessing is what applies one.
void DictationBridge::userPickedProcessing(const std::string& mode) {
  sendEvent("pickProcessing", Value::map({{"mode", mode}}));
}

}  // namespace quendrile::app
