/*
 * Runs comparison_form over a table of inputs and expected keys in several scripts.
 */
#include "core/commands/comparison_form.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::commands {
namespace {

TEST(ComparisonForm, TrimsStripsTrailingMarksAndLowerCases) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Some rows pin what must survive: inner double spaces, a colon, an ellipsis character and an
  // opening inverted mark.
  const Case cases[] = {
      {"  SCRATCH THAT?! ", "scratch that"},
      {"My Signature.", "my signature"},
      {"hi .", "hi"},
      {"...", ""},
      {"¡Borra eso!", "¡borra eso"},
      {"scratch that…", "scratch that…"},
      {"wait:", "wait:"},
      {"今のなし！", "今のなし"},
      {"取消刚才那句。、，？", "取消刚才那句"},
      {"a  b", "a  b"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The input is printed on failure to show which row broke.
    EXPECT_EQ(comparison_form(c.input), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace quendrile::commands
