/*
 * Keeps the fake core's log, script, counts and pointer sets under one mutex, as calls may come
 * from several threads. handOut files a text by who allocated it, and release finds it there to
 * tell the caller how to free it.
 */
#include "interface/native/tests/fake_core.h"

namespace quendrile::native::testing {

void FakeCore::setScript(Script script) {
  const std::lock_guard lock(mutex_);
  script_ = std::move(script);
}

void FakeCore::reset() {
  const std::lock_guard lock(mutex_);
  script_ = nullptr;
  calls_.clear();
  counts_ = {};
  // The two sets of handed-out texts stay, so a text from before the reset can still be released
  // properly and counts as outstanding until then.
  lastErrors_.clear();
}

std::vector<FakeCall> FakeCore::calls() const {
  const std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> FakeCore::requestsOf(std::string_view function) const {
  const std::lock_guard lock(mutex_);
  std::vector<std::string> requests;
  for (const auto& call : calls_) {
    if (call.function == function) requests.push_back(call.request);
  }
  return requests;
}

FakeCounts FakeCore::counts() const {
  const std::lock_guard lock(mutex_);
  FakeCounts counts = counts_;
  // Worked out from the sets on request; the stored field is not kept up to date.
  counts.outstanding = static_cast<int>(ownTexts_.size() + forwardedTexts_.size());
  return counts;
}

std::optional<FakeReply> FakeCore::scripted(const FakeCall& call) {
  Script script;
  {
    const std::lock_guard lock(mutex_);
    // The copy keeps the script alive if setScript or reset replaces it during the run.
    script = script_;
  }
  // Run outside the lock: a script may wait for the test.
  if (!script) return std::nullopt;
  return script(call);
}

void FakeCore::record(const FakeCall& call) {
  const std::lock_guard lock(mutex_);
  calls_.push_back(call);
}

char* FakeCore::handOut(char* text, bool forwarded) {
  if (text == nullptr) return nullptr;
  const std::lock_guard lock(mutex_);
  (forwarded ? forwardedTexts_ : ownTexts_).insert(text);
  ++counts_.returned;
  return text;
}

void FakeCore::noteLastError(const char* text) {
  if (text == nullptr) return;
  const std::lock_guard lock(mutex_);
  lastErrors_.insert(text);
}

int FakeCore::release(char* text) {
  const std::lock_guard lock(mutex_);
  // Counted besides the outcome below: a lent error pointer that was not handed out is also a
  // stray release.
  if (lastErrors_.count(text) != 0) ++counts_.lastErrorReleases;
  if (ownTexts_.erase(text) != 0) {
    ++counts_.released;
    return 1;
  }
  if (forwardedTexts_.erase(text) != 0) {
    ++counts_.released;
    return 2;
  }
  ++counts_.strayReleases;
  return 0;
}

}  // namespace quendrile::native::testing
