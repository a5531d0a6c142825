// Helpers of the plan-answer tests: the answer text of a request (a failure is a test failure)
// and the text of a committed file below the source root.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/onboarding/plan_answer.h"

namespace quendrile::onboarding::testing {

inline std::string answer_of(const std::string& request) {
  const auto answer = onboarding_plan_json(request);
  if (!answer) {
    ADD_FAILURE() << request << " failed: " << answer.error();
    return "{}";
  }
  return *answer;
}

inline std::string read_file(const std::string& relative) {
  const char* root = std::getenv("QUENDRILE_SOURCE_DIR");
  std::ifstream in(std::string(root ? root : ".") + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace quendrile::onboarding::testing
