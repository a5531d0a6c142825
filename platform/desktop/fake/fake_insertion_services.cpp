/*
 * Answers focus, clipboard and key requests from fields the test sets, and records what was asked.
 * A refused clipboard write returns before items or count change, so the change count moves only
 * with the content. The onSet and onPaste callbacks run after the action is recorded, so they
 * already see it.
 */
#include "platform/desktop/fake/fake_insertion_services.h"

namespace quendrile::platform::fake {

FocusElementRef FakeFocusProbe::focused() {
  ++focusQueries;
  return hasFocus ? std::make_shared<FocusElement>() : nullptr;
}

bool FakeFocusProbe::setSelectedText(const FocusElementRef&, const std::string& text) {
  if (!setSucceeds) return false;
  written.push_back(text);
  if (onSet) onSet();
  return true;
}

std::optional<std::string> FakeFocusProbe::fingerprint(const FocusElementRef&) {
  ++fingerprintReads;
  if (fingerprints.empty()) return std::nullopt;
  std::optional<std::string> answer = fingerprints.front();
  // The front is dropped only while another follows: answers A and B are read as A, B, B. An empty
  // deque gives no fingerprint, yet the read is counted.
  if (fingerprints.size() > 1) fingerprints.pop_front();
  return answer;
}

void FakeFocusProbe::setFingerprint(std::optional<std::string> value) {
  fingerprints.assign(1, std::move(value));
}

bool FakePasteboard::setString(const std::string& text) {
  if (refuseWrites) return false;
  items = {PasteboardItem{{{kPlainText, text}}}};
  ++count;
  return true;
}

void FakePasteboard::clear() {
  items.clear();
  ++count;
}

bool FakePasteboard::write(const PasteboardSnapshot& snapshot) {
  if (refuseWrites) return false;
  items = snapshot;
  ++count;
  return true;
}

void FakePasteboard::externalWrite(const std::string& text) {
  items = {PasteboardItem{{{kPlainText, text}}}};
  ++count;
}

std::optional<std::string> FakePasteboard::text() const {
  if (items.empty()) return std::nullopt;
  auto it = items.front().data.find(kPlainText);
  if (it == items.front().data.end()) return std::nullopt;
  return it->second;
}

bool FakeKeySynth::postPaste() {
  // Logged before the flag is checked, so a failed attempt appears in the log but not in the paste
  // count.
  log.emplace_back("paste");
  if (!pasteSucceeds) return false;
  ++pastes;
  if (onPaste) onPaste();
  return true;
}

bool FakeKeySynth::postDeletes(int count) {
  log.push_back("delete " + std::to_string(count));
  if (!deleteSucceeds) return false;
  deletes += count;
  return true;
}

}  // namespace quendrile::platform::fake
