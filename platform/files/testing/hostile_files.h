// Entries that a reader of the application's files must refuse at once, as a table for the
// readers' tests: a deep nesting, a huge file, a pipe, a link, another user's file, invalid
// UTF-8 and a folder, each put where the reader looks.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quendrile::platform::files::testing {

struct HostileFile {
  const char* name;
  // Puts the entry at `path`, which must be free. `valid` is a JSON object the reader accepts;
  // the kinds that only change how it is stored (a link, another owner) keep it. Answers false
  // when this system cannot make the kind (another user's file needs root).
  std::function<bool(const std::string& path, const std::string& valid)> make;
};

// Every kind, in a fixed order. The deep one holds 32,000 nested arrays in 64,000 bytes.
std::vector<HostileFile> hostileFiles();

// Runs `read` on a thread of its own and answers whether it returned within `limit`. A read
// still blocked on a pipe at `path` is released afterwards (a writer opens and closes it), so
// the thread always ends before this returns.
bool returnsWithin(std::chrono::milliseconds limit, const std::string& path,
                   const std::function<void()>& read);

}  // namespace quendrile::platform::files::testing
