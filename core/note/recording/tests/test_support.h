// Helpers shared by the recording record tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/json/testing.h"

namespace quendrile::note::local_recording::testing {

using json::testing::failure_of;
using json::testing::kNoError;

// `text` with its only occurrence of `from` replaced by `to`.
inline std::string replaced(std::string text, std::string_view from, std::string_view to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "fixture lacks " << from;
  EXPECT_EQ(text.find(from, at + 1), std::string::npos) << "fixture repeats " << from;
  if (at == std::string::npos) return text;
  return text.replace(at, from.size(), to);
}

}  // namespace quendrile::note::local_recording::testing
