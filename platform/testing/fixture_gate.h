// What a test does when a server it needs (an X server, a session or accessibility bus, a sound
// server) could not start: outside CI it skips with the reason; with CI=true in the environment
// (as .ci/run runs) it fails with the reason, so a green CI run never hides tests that did not run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace quendrile::platform::testing {

// Whether fixtures must start: CI is "true" or "1".
inline bool fixturesRequired() {
  const char* ci = std::getenv("CI");
  if (ci == nullptr) return false;
  const std::string_view value(ci);
  return value == "true" || value == "1";
}

}  // namespace quendrile::platform::testing

// In a test body or SetUp: returns from it with a skip, or under CI a failure, when `ready` is
// false; `why` is streamed into the message.
#define QUENDRILE_REQUIRE_FIXTURE(ready, why)                                              \
  do {                                                                                     \
    if (!(ready)) {                                                                        \
      if (::quendrile::platform::testing::fixturesRequired()) {                            \
        GTEST_FAIL() << "a server this test needs did not start, and CI=true needs every " \
                        "test to run: "                                                    \
                     << why;                                                               \
      }                                                                                    \
      GTEST_SKIP() << why;                                                                 \
    }                                                                                      \
  } while (false)
