/*
 * Feeds request texts to the strict readers and checks the records they return, then checks how
 * the error slot and the export wrapper treat a NUL byte. The slot is shared state, so each
 * boundary test sets it before reading it.
 */
#include "core/ffi/text_requests.h"

#include <gtest/gtest.h>

#include "core/ffi/boundary.h"

namespace quendrile::ffi {
namespace {

TEST(ReadRequests, DefaultsAndOrderOfReplacements) {
  const auto clean = read_clean_request(
      R"({"raw":"x","replacements":[{"from":"a","to":"b"},{"to":"d","from":"c"}]})");
  ASSERT_TRUE(clean.has_value());
  EXPECT_EQ(clean->raw, "x");
  EXPECT_EQ(clean->lang, "en");
  // With no `mode` given, the default is the exact_clean name, hence not verbatim.
  EXPECT_FALSE(clean->verbatim);
  ASSERT_EQ(clean->replacements.size(), 2u);
  // Array order is kept, while member order inside an object is free: the second entry gives "to"
  // first.
  EXPECT_EQ(clean->replacements[0].from, "a");
  EXPECT_EQ(clean->replacements[1].from, "c");
  EXPECT_EQ(clean->replacements[1].to, "d");

  const auto classify = read_classify_request(R"({"text":"t"})");
  ASSERT_TRUE(classify.has_value());
  EXPECT_EQ(classify->lang, "en");
  EXPECT_EQ(classify->app_category, "");
  EXPECT_FALSE(classify->verbatim);
  EXPECT_FALSE(classify->has_undoable_insertion);

  const auto expand =
      read_expand_request(R"({"text":"t","rules":[{"body":"b","trigger":"tr","id":-5}]})");
  ASSERT_TRUE(expand.has_value());
  ASSERT_EQ(expand->rules.size(), 1u);
  EXPECT_EQ(expand->rules[0].id, -5);
  EXPECT_EQ(expand->rules[0].trigger, "tr");
  EXPECT_EQ(expand->rules[0].body, "b");
}

TEST(ReadRequests, EscapedNulIsKeptInTheText) {
  const auto expand = read_expand_request(R"({"text":"a\u0000b","rules":[]})");
  ASSERT_TRUE(expand.has_value());
  // The length 3 is needed; without it the literal would end at the NUL and compare as "a".
  EXPECT_EQ(expand->text, std::string("a\0b", 3));
}

TEST(LastErrorSlot, MessageWithNulLeavesTheSlotEmpty) {
  // Filled first, so the null below shows that the old message was dropped, not kept.
  set_last_error("something");
  EXPECT_STREQ(last_error(), "something");
  set_last_error(std::string_view("a\0b", 3));
  EXPECT_EQ(last_error(), nullptr);
}

TEST(Boundary, AnswerWithNulIsRefused) {
  char* out = run_json_export("f", [] { return std::string("a\0b", 3); });
  EXPECT_EQ(out, nullptr);
  EXPECT_STREQ(last_error(), "output contained NUL byte");
}

}  // namespace
}  // namespace quendrile::ffi
