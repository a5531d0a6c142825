// How the tests' child capture programs tell their parent where they are: one line at a time
// on standard output, written at once (no buffer to lose when the child is killed).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace quendrile::recording::testing {

inline void say(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(STDOUT_FILENO, text.data(), text.size()) < 0) std::perror("write");
}

}  // namespace quendrile::recording::testing
