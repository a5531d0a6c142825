// Calls the exported functions through a C translation unit, as the native shell does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/cleanup/cleanup.h"
#include "core/ffi/testing.h"
#include "core/ffi/tests/c_caller.h"
#include "core/ffi/tests/c_outcome.h"

namespace {

using namespace quendrile::ffi::testing;

// Tests the three text tools, the version call and the error slot through the C caller. Requests
// go in as raw bytes and results are compared with answer or error, so the exact wire text counts.
// Each text tool reports bad JSON with one message of its own, held in the constants here. The
// later tests cover what calls share: a last-error slot for each thread, which a success clears
// and a failure replaces, and the fault hook, which FaultBarrier removes after each of its tests.
constexpr const char* kCleanMessage = "invalid request JSON (missing 'raw' or malformed)";
constexpr const char* kClassifyMessage = "invalid request JSON (missing 'text' or malformed)";
constexpr const char* kExpandMessage = "invalid request JSON (missing 'text'/'rules' or malformed)";

TEST(CInterface, VersionIsConstant) {
  const char* first = c_version();
  EXPECT_STREQ(first, "0.0.1");
  // Compares the pointers, not the text: both calls must give the same address.
  EXPECT_EQ(c_version(), first);
}

TEST(CInterface, FreeOfNullDoesNothing) { EXPECT_EQ(c_free_null(), 1); }

TEST(CInterface, NullAndNonUtf8RequestsFailWithTheirMessages) {
  for (CTool tool : {C_TOOL_CLEAN, C_TOOL_CLASSIFY, C_TOOL_EXPAND}) {
    EXPECT_EQ(call(tool, nullptr), error("null request pointer")) << tool;
    // Holds raw, text and rules, so that each of the three tools finds its members and the FF byte
    // is all that is wrong.
    EXPECT_EQ(call(tool, "{\"raw\":\"\xff\",\"text\":\"a\",\"rules\":[]}"),
              error("request is not valid UTF-8"))
        << tool;
    // An encoded surrogate and an overlong form are not UTF-8 either.
    EXPECT_EQ(call(tool, "{\"text\":\"\xed\xa0\x80\"}"), error("request is not valid UTF-8"));
    // The clean tool gets no raw in this request, yet the encoding error is what it reports: the
    // bytes are checked before the JSON is read.
    EXPECT_EQ(call(tool, "{\"text\":\"\xc0\xaf\"}"), error("request is not valid UTF-8"));
  }
}

TEST(CInterface, InvalidRequestsFailWithTheFunctionsMessage) {
  struct Case {
    CTool tool;
    const char* request;
  };
  // Null is not the same as absent: an optional member given as null is refused. A listed member
  // given twice is refused even when both values agree. A rule id must be written as a whole
  // number that fits 64 signed bits, so 1.0, 1e3 and -0 fail on their form, while
  // 9223372036854775808 and -9223372036854775809 lie one step outside the range.
  const Case cases[] = {
      {C_TOOL_CLEAN, ""},
      {C_TOOL_CLEAN, " \n\t "},
      {C_TOOL_CLEAN, "\"raw\""},
      {C_TOOL_CLEAN, "42"},
      {C_TOOL_CLEAN, "[\"hello\"]"},
      {C_TOOL_CLEAN, "{}"},
      {C_TOOL_CLEAN, "{\"raw\":"},
      {C_TOOL_CLEAN, "{\"raw\":1}"},
      {C_TOOL_CLEAN, "{\"raw\":null}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\",\"raw\":\"b\"}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\"}{\"raw\":\"b\"}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\"} x"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\",\"mode\":\"polish\"}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\",\"mode\":\"Verbatim\"}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\",\"mode\":null}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\",\"lang\":null}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\",\"replacements\":null}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\",\"replacements\":{}}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\",\"replacements\":[{\"from\":\"x\"}]}"},
      {C_TOOL_CLEAN,
       "{\"raw\":\"a\",\"replacements\":[{\"from\":\"x\",\"to\":\"y\",\"to\":\"z\"}]}"},
      {C_TOOL_CLEAN, "{\"raw\":\"line one\nline two\"}"},  // raw line feed
      {C_TOOL_CLEAN, "{\"raw\":\"tab\there\"}"},
      {C_TOOL_CLEAN, "{\"raw\":\"\\ud800\"}"},  // lone surrogate escape
      {C_TOOL_CLEAN, "{\"raw\":\"a\",\"extra\":[1,}"},
      {C_TOOL_CLEAN, "{\"raw\":\"a\",}"},
      {C_TOOL_CLEAN, "\xef\xbb\xbf{\"raw\":\"a\"}"},  // byte order mark
      {C_TOOL_CLASSIFY, ""},
      {C_TOOL_CLASSIFY, "\"scratch that\""},
      {C_TOOL_CLASSIFY, "{\"lang\":\"en\"}"},
      {C_TOOL_CLASSIFY, "{\"text\":\"a\",\"text\":\"a\"}"},
      {C_TOOL_CLASSIFY, "{\"text\":\"a\",\"lang\":null}"},
      {C_TOOL_CLASSIFY, "{\"text\":\"a\",\"verbatim\":\"true\"}"},
      {C_TOOL_CLASSIFY, "{\"text\":\"a\",\"verbatim\":null}"},
      {C_TOOL_CLASSIFY, "{\"text\":\"a\",\"has_undoable_insertion\":1}"},
      {C_TOOL_CLASSIFY, "{\"text\":\"a\",\"app_category\":null}"},
      {C_TOOL_CLASSIFY, "{\"text\":\"a\"}\n{}"},
      {C_TOOL_EXPAND, "{\"text\":\"a\"}"},
      {C_TOOL_EXPAND, "{\"rules\":[]}"},
      {C_TOOL_EXPAND, "{\"text\":\"a\",\"rules\":null}"},
      {C_TOOL_EXPAND, "{\"text\":\"a\",\"rules\":[],\"rules\":[]}"},
      {C_TOOL_EXPAND, "{\"text\":\"a\",\"rules\":[{\"trigger\":\"abc\",\"body\":\"b\"}]}"},
      {C_TOOL_EXPAND, "{\"text\":\"a\",\"rules\":[{\"id\":1,\"body\":\"b\"}]}"},
      {C_TOOL_EXPAND, "{\"text\":\"a\",\"rules\":[{\"id\":1,\"trigger\":\"abc\"}]}"},
      {C_TOOL_EXPAND,
       "{\"text\":\"a\",\"rules\":[{\"id\":1.0,\"trigger\":\"abc\",\"body\":\"b\"}]}"},
      {C_TOOL_EXPAND,
       "{\"text\":\"a\",\"rules\":[{\"id\":1e3,\"trigger\":\"abc\",\"body\":\"b\"}]}"},
      {C_TOOL_EXPAND,
       "{\"text\":\"a\",\"rules\":[{\"id\":-0,\"trigger\":\"abc\",\"body\":\"b\"}]}"},
      {C_TOOL_EXPAND,
       "{\"text\":\"a\",\"rules\":[{\"id\":9223372036854775808,\"trigger\":\"abc\",\"body\":\"b\"}]"
       "}"},
      {C_TOOL_EXPAND,
       "{\"text\":\"a\",\"rules\":[{\"id\":-9223372036854775809,\"trigger\":\"abc\",\"body\":\"b\"}"
       "]}"},
      {C_TOOL_EXPAND,
       "{\"text\":\"a\",\"rules\":[{\"id\":\"1\",\"trigger\":\"abc\",\"body\":\"b\"}]}"},
      {C_TOOL_EXPAND,
       "{\"text\":\"a\",\"rules\":[{\"id\":1,\"id\":2,\"trigger\":\"abc\",\"body\":\"b\"}]}"},
      {C_TOOL_EXPAND, "{\"text\":\"a\",\"rules\":[[1,\"abc\",\"b\"]]}"},
      {C_TOOL_EXPAND, "{\"text\":\"a\",\"rules\":[null]}"},
  };
  for (const Case& c : cases) {
    const char* message = c.tool == C_TOOL_CLEAN      ? kCleanMessage
                          : c.tool == C_TOOL_CLASSIFY ? kClassifyMessage
                                                      : kExpandMessage;
    EXPECT_EQ(call(c.tool, c.request), error(message)) << c.request;
  }
}

TEST(CInterface, DeeplyNestedUnlistedMemberIsRefusedNotACrash) {
  std::string request = "{\"text\":\"a\",\"deep\":";
  // The brackets balance and the text member is valid, so depth is the only reason to refuse. With
  // 100000 levels, a reader that recursed without a limit would risk running out of stack.
  request += std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(call(C_TOOL_CLASSIFY, request), error(kClassifyMessage));
}

// Runs the cleanup library directly and wraps its result by hand, so the tests compare the export
// with the library and not with fixed texts.
std::string clean_json(const quendrile::cleanup::CleanupRequest& request) {
  // Expected answers for texts that need no escaping.
  const auto result = quendrile::cleanup::clean(request);
  std::string out = "{\"text\":\"" + result.text + "\",\"applied\":[";
  bool first = true;
  // The outer loop sets the order Dict, Filler, Repeat, Ws, and the break lists a rule once
  // however often it was applied: Ws, Filler, Ws gives Filler, Ws.
  for (auto rule : {quendrile::cleanup::AppliedRule::Dict, quendrile::cleanup::AppliedRule::Filler,
                    quendrile::cleanup::AppliedRule::Repeat, quendrile::cleanup::AppliedRule::Ws}) {
    for (auto got : result.applied) {
      if (got != rule) continue;
      out += std::string(first ? "" : ",") + "\"" + std::string(quendrile::names::of(rule)) + "\"";
      first = false;
      break;
    }
  }
  return out + "]}";
}

TEST(CInterface, CleanPassesDefaultsModeLanguageAndReplacements) {
  // Has a filler, doubled spaces, repeated words and a misspelling, so that mode, language and
  // replacements have something to act on.
  const std::string raw = "um so  so we we start teh plan";
  // Without mode or lang the request means English, no replacements and not verbatim, which is the
  // fourth value given to CleanupRequest.
  EXPECT_EQ(call(C_TOOL_CLEAN, "{\"raw\":\"" + raw + "\"}"),
            answer(clean_json({raw, "en", {}, false})));
  EXPECT_EQ(call(C_TOOL_CLEAN, "{\"mode\":\"verbatim\",\"raw\":\"" + raw + "\"}"),
            answer(clean_json({raw, "en", {}, true})));
  EXPECT_EQ(
      call(C_TOOL_CLEAN, "{\"raw\":\"" + raw + "\",\"mode\":\"exact_clean\",\"lang\":\"ko\"}"),
      answer(clean_json({raw, "ko", {}, false})));
  EXPECT_EQ(call(C_TOOL_CLEAN, "{\"raw\":\"" + raw +
                                   "\",\"replacements\":[{\"to\":\"the\",\"from\":\"teh\"},"
                                   "{\"from\":\"plan\",\"to\":\"Plan\",\"note\":[1]}]}"),
            answer(clean_json({raw, "en", {{"teh", "the"}, {"plan", "Plan"}}, false})));
  // Any other members are ignored, also when given twice; a trailing line break is fine.
  EXPECT_EQ(call(C_TOOL_CLEAN, "{\"x\":[1,{\"y\":null}],\"x\":2,\"raw\":\"hello\"}\r\n"),
            answer(clean_json({"hello", "en", {}, false})));
}

TEST(CInterface, ClassifyAnswers) {
  struct Case {
    const char* request;
    const char* expected;
  };
  const char* dictate = R"({"route":"dictate","command":null,"reason":null})";
  const char* run = R"({"route":"run","command":"scratch_that","reason":null})";
  const char* refuse = R"({"route":"refuse","command":null,"reason":"nothing_to_undo"})";
  // The phrase matches regardless of its capital and full stop, but runs only with something to
  // undo; without has_undoable_insertion it is refused. In the code and terminal categories, in
  // verbatim mode or under a language it does not belong to, it is plain dictation. Categories are
  // matched with their case and unknown ones are no error, so "Code" and an empty one still run.
  const Case cases[] = {
      {R"({"text":"Scratch that."})", refuse},
      {R"({"text":"Scratch that.","has_undoable_insertion":true})", run},
      {R"({"text":"scratch that","has_undoable_insertion":true,"app_category":"Code"})", run},
      {R"({"text":"scratch that","has_undoable_insertion":true,"app_category":"code"})", dictate},
      {R"({"text":"scratch that","has_undoable_insertion":true,"app_category":"terminal"})",
       dictate},
      {R"({"text":"scratch that","has_undoable_insertion":true,"app_category":"chat"})", run},
      {R"({"text":"scratch that","has_undoable_insertion":true,"app_category":"writing"})", run},
      {R"({"text":"scratch that","has_undoable_insertion":true,"app_category":"browser"})", run},
      {R"({"text":"scratch that","has_undoable_insertion":true,"app_category":""})", run},
      {R"({"text":"scratch that","has_undoable_insertion":true,"verbatim":true})", dictate},
      {R"({"text":"scratch that","has_undoable_insertion":true,"lang":"ko"})", dictate},
      {R"({"has_undoable_insertion":true,"lang":"es-ES","text":"Borra eso."})", run},
      {R"({"text":"hello"})", dictate},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(C_TOOL_CLASSIFY, c.request), answer(c.expected)) << c.request;
  }
}

TEST(CInterface, ExpandAnswers) {
  struct Case {
    const char* request;
    const char* expected;
  };
  // Skipped rules are listed by id, not in the request's order: the rule with the smallest 64-bit
  // id is given second and comes back first. A two-character trigger is TooShort, and a blank
  // trigger or body is Empty. On output the escaped slash is written plain and 7F stays a raw
  // byte, while 1F is escaped; a surrogate pair in the request comes back as one UTF-8 character.
  const Case cases[] = {
      {R"({"text":"  no match ","rules":[]})", R"({"text":"  no match ","fired":[],"skipped":[]})"},
      {R"({"rules":[{"id":-5,"trigger":"my sig","body":"Anna"}],"text":"My sig."})",
       R"({"text":"Anna","fired":[-5],"skipped":[]})"},
      {R"({"text":"x","rules":[{"id":-5,"trigger":"ab","body":"B"},{"id":3,"trigger":"abc","body":" "}]})",
       R"({"text":"x","fired":[],"skipped":[{"id":-5,"reason":"TooShort"},{"id":3,"reason":"Empty"}]})"},
      {R"({"text":"x","rules":[{"id":9223372036854775807,"trigger":"a\nb","body":"B"},{"id":-9223372036854775808,"trigger":"   ","body":"B"}]})",
       R"({"text":"x","fired":[],"skipped":[{"id":-9223372036854775808,"reason":"Empty"},{"id":9223372036854775807,"reason":"MultiLine"}]})"},
      // \u0000 and other control characters come back as escapes; non-ASCII as UTF-8.
      {R"({"text":"a\u0000b","rules":[]})", R"({"text":"a\u0000b","fired":[],"skipped":[]})"},
      {R"({"text":"sig","rules":[{"id":1,"trigger":"sig","body":"\"q\"\\\/\b\f\n\r\t\u001f\u007f é 😀"}]})",
       "{\"text\":\"\\\"q\\\"\\\\/\\b\\f\\n\\r\\t\\u001f\x7f é 😀\",\"fired\":[1],\"skipped\":[]}"},
      {R"({"text":"\ud83d\ude00","rules":[]})", R"({"text":"😀","fired":[],"skipped":[]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call(C_TOOL_EXPAND, c.request), answer(c.expected)) << c.request;
  }
}

// The text tools take requests up to the same limit as the other exports and refuse a longer
// one, before its encoding is looked at, with the same text.
TEST(CInterface, RequestsUpToTheLimitAreTakenAndLongerOnesRefused) {
  constexpr std::size_t kLimit = 1048576;
  const std::pair<CTool, std::string> requests[] = {
      {C_TOOL_CLEAN, "{\"raw\":\""},
      {C_TOOL_CLASSIFY, "{\"text\":\""},
      {C_TOOL_EXPAND, "{\"rules\":[],\"text\":\""},
  };
  for (const auto& [tool, head] : requests) {
    SCOPED_TRACE(tool);
    // The padding fills what the head and the two closing characters leave: for the clean tool the
    // head is 8 bytes, so 1048576 - 8 - 2 = 1048566 letters.
    const std::string at_limit = head + std::string(kLimit - head.size() - 2, 'x') + "\"}";
    ASSERT_EQ(at_limit.size(), kLimit);
    EXPECT_TRUE(call(tool, at_limit).ok);
    EXPECT_EQ(call(tool, " " + at_limit),
              error("request is 1048577 bytes, over the 1048576 byte limit"));
    EXPECT_EQ(call(tool, "\xff" + at_limit),
              error("request is 1048577 bytes, over the 1048576 byte limit"));
  }
}

TEST(CInterface, SlotIsClearedOnSuccessAndReadingKeepsIt) {
  EXPECT_EQ(call(C_TOOL_CLASSIFY, "{}"), error(kClassifyMessage));
  EXPECT_EQ(last_error(), kClassifyMessage);
  EXPECT_EQ(last_error(), kClassifyMessage);  // reading does not clear
  c_version();                                // touches no slot
  EXPECT_EQ(last_error(), kClassifyMessage);
  EXPECT_EQ(call(C_TOOL_EXPAND, "{}"), error(kExpandMessage));  // replaced
  // The failure in the slot came from the expand tool, so classify clearing it shows that the
  // tools share one slot.
  EXPECT_TRUE(call(C_TOOL_CLASSIFY, R"({"text":"hi"})").ok);
  EXPECT_EQ(last_error(), std::nullopt);
}

TEST(CInterface, SlotIsPerThread) {
  EXPECT_TRUE(call(C_TOOL_CLASSIFY, R"({"text":"hi"})").ok);
  std::optional<std::string> other_thread;
  std::thread failing([&] {
    call(C_TOOL_CLEAN, "{}");
    other_thread = last_error();
  });
  failing.join();
  EXPECT_EQ(other_thread, kCleanMessage);
  EXPECT_EQ(last_error(), std::nullopt);

  // The other way round: a success on another thread must not clear the failure held here.
  EXPECT_EQ(call(C_TOOL_EXPAND, nullptr), error("null request pointer"));
  std::thread succeeding([] { call(C_TOOL_CLASSIFY, R"({"text":"hi"})"); });
  succeeding.join();
  EXPECT_EQ(last_error(), "null request pointer");
}

TEST(CInterface, ConcurrentCallersEachSeeTheirOwnSlot) {
  std::vector<std::thread> threads;
  // One counter for each thread; separate elements may be written at the same time without a lock.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int round = 0; round < 200; ++round) {
        // Each thread switches between failing and succeeding, and neighbours are out of step: in
        // round 0 thread 0 fails while thread 1 succeeds. A slot shared between them would soon
        // show the wrong state.
        const bool fail = (round + t) % 2 == 0;
        const Outcome out = call(C_TOOL_EXPAND, fail ? "{}" : R"({"text":"abc","rules":[]})");
        const auto slot = last_error();
        // Counts a round when the result is not the planned one, or when the slot does not match
        // it: the message after a failure, empty after a success. In a planned failure that does
        // fail, fail and !out.ok are both true, so the first half does not trigger.
        if (fail != !out.ok || (fail ? slot != kExpandMessage : slot.has_value())) ++wrong[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(8, 0));
}

// ---- Fault barrier ---------------------------------------------------------------------

class FaultBarrier : public ::testing::Test {
 protected:
  // Runs even if an assertion ended the test, so a throwing hook cannot reach the next one.
  void TearDown() override { quendrile::ffi::testing::set_fault_hook(nullptr); }
};

TEST_F(FaultBarrier, AFaultInsideAnExportBecomesAnInternalPanic) {
  quendrile::ffi::testing::set_fault_hook(
      [](std::string_view function) { throw std::logic_error(std::string(function)); });
  EXPECT_EQ(call(C_TOOL_CLEAN, R"({"raw":"hello"})"), error("internal panic in quendrile_clean"));
  EXPECT_EQ(call(C_TOOL_CLASSIFY, R"({"text":"hello"})"),
            error("internal panic in quendrile_classify_command"));
  EXPECT_EQ(
      call(C_TOOL_EXPAND, R"({"text":"hello","rules":[{"id":1,"trigger":"abc","body":"b"}]})"),
      error("internal panic in quendrile_expand_snippet"));
  // Request failures are still reported as such.
  EXPECT_EQ(call(C_TOOL_CLEAN, "{}"), error(kCleanMessage));

  quendrile::ffi::testing::set_fault_hook(nullptr);
  EXPECT_TRUE(call(C_TOOL_CLEAN, R"({"raw":"hello"})").ok);
  EXPECT_EQ(last_error(), std::nullopt);
}

TEST_F(FaultBarrier, ExceptionsOfAnyTypeAreCaught) {
  // An int is not derived from std::exception, so a handler for that class alone would let it
  // escape into the C caller, which has no means to catch it.
  quendrile::ffi::testing::set_fault_hook([](std::string_view) { throw 42; });
  EXPECT_EQ(call(C_TOOL_EXPAND, R"({"text":"a","rules":[]})"),
            error("internal panic in quendrile_expand_snippet"));
  // The type thrown when memory runs out gets the same report as the others.
  quendrile::ffi::testing::set_fault_hook([](std::string_view) { throw std::bad_alloc(); });
  EXPECT_EQ(call(C_TOOL_CLASSIFY, R"({"text":"a"})"),
            error("internal panic in quendrile_classify_command"));
}

}  // namespace
