// Test stand-in for the core's exported C functions, loaded by path. Each call answers from
// the test's script when one is set, otherwise it goes to the test program's own export;
// every returned text, release and last-error pointer is counted.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quendrile::native::testing {

// A scripted outcome: an answer (any bytes), or none with the last error (none: no text).
struct FakeReply {
  std::optional<std::string> answer;
  std::optional<std::string> lastError;
};

struct FakeCall {
  std::string function;  // "quendrile_store_exec", ...
  std::string request;   // the request or path text as received
};

struct FakeCounts {
  int returned = 0;           // texts handed out
  int released = 0;           // texts released once
  int strayReleases = 0;      // releases of pointers not (or no longer) handed out
  int lastErrorReleases = 0;  // releases of a last-error pointer
  int outstanding = 0;        // handed out, not yet released
};

class FakeCore {
 public:
  // A reply answers the call; nullopt passes it on to the program's own export (a scripted
  // store's calls cannot be passed on). quendrile_store_open: an answer means a handle.
  using Script = std::function<std::optional<FakeReply>(const FakeCall& call)>;

  void setScript(Script script);
  void reset();
  std::vector<FakeCall> calls() const;
  // Calls of one function only, in order.
  std::vector<std::string> requestsOf(std::string_view function) const;
  FakeCounts counts() const;

  // Used by the exported functions.
  std::optional<FakeReply> scripted(const FakeCall& call);
  void record(const FakeCall& call);
  char* handOut(char* text, bool forwarded);
  void noteLastError(const char* text);
  // Returns how to release: 0 stray (do nothing), 1 own allocation, 2 forward.
  int release(char* text);

 private:
  mutable std::mutex mutex_;
  Script script_;
  std::vector<FakeCall> calls_;
  std::set<char*> ownTexts_;
  std::set<char*> forwardedTexts_;
  std::set<const char*> lastErrors_;
  FakeCounts counts_;
};

}  // namespace quendrile::native::testing

extern "C" quendrile::native::testing::FakeCore* fake_core_control();
