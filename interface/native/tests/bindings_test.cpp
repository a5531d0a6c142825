/*
 * Checks QuendrileBindings in two settings. Opened without a path, its answers are compared with
 * those of the core's exports linked into this program; opened on fakeCorePath(), it talks to a
 * library that records each request, counts the strings it hands out and takes back, and answers
 * from a script when one is set. Tests that use the fake call freshFakeCore() first, because they
 * read its records and counts afterwards. Throughout, a null answer becomes an empty optional with
 * the reason left in lastError(), while bytes that cannot be decoded throw BindingsError.
 */
#include <gtest/gtest.h>

#include <QString>
#include <cstring>
#include <string>

#include "core/ffi/quendrile.h"
#include "interface/native/core_bindings.h"
#include "interface/native/tests/fake_core_access.h"

namespace quendrile::native {
namespace {

using testing::FakeCall;
using testing::FakeReply;
using testing::freshFakeCore;

const QString kHotkeyRequest = QStringLiteral(R"({"hotkey":"Ctrl+Shift+D","platform":"macos"})");
const QString kKoreanErrorRequest =
    QStringLiteral(R"({"code":"AUD-001","platform":"macos","locale":"ko"})");

// The core's own answer to a request, read straight from the linked export.
QString directAnswer(char* (*function)(const char*), const QString& request) {
  // The temporary byte array lives until the end of this statement, so the pointer is valid for
  // the whole call but not after it.
  char* answer = function(request.toUtf8().constData());
  if (answer == nullptr) return {};
  // fromUtf8 copies the text, which is why the core's string can be released before the copy is
  // returned.
  QString text = QString::fromUtf8(answer);
  quendrile_string_free(answer);
  return text;
}

// True for one precomposed syllable, U+AC00 to U+D7A3, such as U+B9C8; separate jamo lie outside
// the range. These syllables each fit one UTF-16 unit, so looking at single QChars is enough.
bool holdsHangul(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3) return true;
  }
  return false;
}

TEST(CoreBindings, WithoutAPathEveryJsonFunctionIsFoundInTheProgram) {
  QuendrileBindings bindings = QuendrileBindings::open();
  const std::optional<QString> check = bindings.hotkeyCheck(kHotkeyRequest);
  ASSERT_TRUE(check.has_value());
  EXPECT_EQ(*check, directAnswer(quendrile_hotkey_check, kHotkeyRequest));
  EXPECT_FALSE(bindings.lastError().has_value());

  const QString planRequest = QStringLiteral(R"({"platform":"macos","locale":"en"})");
  // An empty optional never equals a QString, so this comparison and those below also fail if the
  // binding reports a refusal.
  EXPECT_EQ(bindings.onboardingPlan(planRequest),
            directAnswer(quendrile_onboarding_plan, planRequest));
  const QString settingsRequest = QStringLiteral(R"({"platform":"macos","kv":{}})");
  EXPECT_EQ(bindings.settingsLoad(settingsRequest),
            directAnswer(quendrile_settings_load, settingsRequest));
  EXPECT_EQ(bindings.errorInfo(kKoreanErrorRequest),
            directAnswer(quendrile_error_info, kKoreanErrorRequest));
}

TEST(CoreBindings, KoreanCopyComesBackUnchanged) {
  QuendrileBindings bindings = QuendrileBindings::open();
  const std::optional<QString> answer = bindings.errorInfo(kKoreanErrorRequest);
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(holdsHangul(*answer)) << answer->toStdString();

  // And through a library opened by path, byte for byte both ways.
  testing::FakeCore& fake = freshFakeCore();
  const std::string korean = R"({"title":"마이크 권한이 필요해요","body":"설정 → 개인정보 보호"})";
  // The script holds `korean` by reference, so that string has to outlive the calls made through
  // the fake.
  fake.setScript([&](const FakeCall&) { return std::optional<FakeReply>(FakeReply{korean, {}}); });
  QuendrileBindings byPath = QuendrileBindings::open(testing::fakeCorePath());
  const QString request = QStringLiteral(R"({"code":"마이크","locale":"ko"})");
  const std::optional<QString> scripted = byPath.errorInfo(request);
  ASSERT_TRUE(scripted.has_value());
  EXPECT_EQ(scripted->toStdString(), korean);
  EXPECT_EQ(fake.requestsOf("quendrile_error_info").at(0), request.toStdString());
}

TEST(CoreBindings, AMissingLibraryFailsAtOpenAndAMissingFunctionAtFirstUse) {
  EXPECT_THROW(QuendrileBindings::open(QStringLiteral("/nonexistent/libquendrile.so")),
               BindingsError);

  // The C maths library opens but exports none of the core's functions.
  QuendrileBindings bindings = QuendrileBindings::open(QStringLiteral("libm.so.6"));
  // open() succeeded although the library lacks the function; the lookup happens at the call, and
  // its error has to name the function that was not found.
  try {
    bindings.hotkeyCheck(kHotkeyRequest);
    FAIL() << "a missing function was called";
  } catch (const BindingsError& error) {
    EXPECT_NE(std::string(error.what()).find("quendrile_hotkey_check"), std::string::npos);
  }
  EXPECT_THROW(bindings.storeOpen(QStringLiteral("/tmp/x.db")), BindingsError);
}

TEST(CoreBindings, LastErrorFollowsTheLatestCallOnThisThread) {
  QuendrileBindings bindings = QuendrileBindings::open();
  // A lone brace is unfinished JSON, so the core refuses it and leaves a reason.
  EXPECT_FALSE(bindings.hotkeyCheck(QStringLiteral("{")).has_value());
  const std::optional<QString> failure = bindings.lastError();
  ASSERT_TRUE(failure.has_value());
  EXPECT_FALSE(failure->isEmpty());
  EXPECT_TRUE(bindings.hotkeyCheck(kHotkeyRequest).has_value());
  // The success just before must have cleared the earlier reason, otherwise a caller could take an
  // old failure for a new one.
  EXPECT_FALSE(bindings.lastError().has_value());
}

// Each case: what the fake answers, and what the binding must return.
struct AnswerCase {
  const char* name;
  std::optional<std::string> answer;
  std::optional<std::string> lastError;
  bool throws;
  std::optional<std::string> expected;
  std::optional<std::string> expectedLastError;
};

TEST(CoreBindings, EveryAnswerIsReleasedExactlyOnceAndTheLastErrorNever) {
  // An empty answer stays an empty text and is kept apart from null. In the last two rows, FF and
  // FE never occur in UTF-8, and ED A0 80 would encode the surrogate U+D800, which UTF-8 forbids;
  // both must throw instead of being replaced by substitute characters.
  const AnswerCase cases[] = {
      {"plain answer", R"({"valid":true})", {}, false, R"({"valid":true})", {}},
      {"empty answer", "", {}, false, "", {}},
      {"null with a reason", {}, "hotkey is not valid", false, {}, "hotkey is not valid"},
      {"null without a reason", {}, {}, false, {}, {}},
      {"bytes that are no UTF-8", std::string("{\"t\":\"\xff\xfe\"}"), {}, true, {}, {}},
      {"a lone surrogate's bytes", std::string("\"\xed\xa0\x80\""), {}, true, {}, {}},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeCore& fake = freshFakeCore();
    fake.setScript([&](const FakeCall&) {
      return std::optional<FakeReply>(FakeReply{c.answer, c.lastError});
    });
    QuendrileBindings bindings = QuendrileBindings::open(testing::fakeCorePath());
    std::optional<QString> answer;
    if (c.throws) {
      EXPECT_THROW(bindings.hotkeyCheck(kHotkeyRequest), BindingsError);
    } else {
      answer = bindings.hotkeyCheck(kHotkeyRequest);
      // Presence is asserted before the texts are compared, because the dereference of c.expected
      // below relies on both sides having a value.
      ASSERT_EQ(answer.has_value(), c.expected.has_value());
      if (answer) {
        EXPECT_EQ(answer->toStdString(), *c.expected);
      }
      const std::optional<QString> lastError = bindings.lastError();
      ASSERT_EQ(lastError.has_value(), c.expectedLastError.has_value());
      if (lastError) {
        EXPECT_EQ(lastError->toStdString(), *c.expectedLastError);
      }
    }
    const testing::FakeCounts counts = fake.counts();
    // The counts are checked for the throwing rows too: there one string was returned, so one
    // release is expected even though decoding failed. For a null answer both numbers are 0.
    EXPECT_EQ(counts.returned, c.answer ? 1 : 0);
    EXPECT_EQ(counts.released, counts.returned);
    EXPECT_EQ(counts.outstanding, 0);
    EXPECT_EQ(counts.strayReleases, 0);
    // The last error's text stays the core's property; the binding reads it but must not release
    // it.
    EXPECT_EQ(counts.lastErrorReleases, 0);
  }
}

TEST(CoreBindings, RealAnswersPassedThroughTheCountingLibraryAreReleasedOnce) {
  testing::FakeCore& fake = freshFakeCore();
  QuendrileBindings bindings = QuendrileBindings::open(testing::fakeCorePath());
  ASSERT_TRUE(bindings.hotkeyCheck(kHotkeyRequest).has_value());
  ASSERT_TRUE(bindings.errorInfo(kKoreanErrorRequest).has_value());
  ASSERT_TRUE(bindings.settingsLoad(QStringLiteral(R"({"platform":"macos","kv":{}})")));
  // No script is set in this test, so the requests get the core's real answers. This one names a
  // platform the core refuses, which gives null and a reason that mentions it.
  EXPECT_FALSE(bindings.onboardingPlan(QStringLiteral(R"({"platform":"freebsd"})")).has_value());
  const std::optional<QString> refusal = bindings.lastError();
  ASSERT_TRUE(refusal.has_value());
  EXPECT_TRUE(refusal->contains(QStringLiteral("freebsd"))) << refusal->toStdString();

  const testing::FakeCounts counts = fake.counts();
  // Four requests were made, but the refused one returned null, so only three strings had to be
  // released.
  EXPECT_EQ(counts.returned, 3);
  EXPECT_EQ(counts.released, 3);
  EXPECT_EQ(counts.outstanding, 0);
  EXPECT_EQ(counts.strayReleases, 0);
  EXPECT_EQ(counts.lastErrorReleases, 0);
}

TEST(CoreBindings, StoreFunctionsPassTheHandleAndTheTexts) {
  testing::FakeCore& fake = freshFakeCore();
  // The script tells the calls apart by function and request: opening succeeds, the "fail" request
  // gets null with a reason, and the rest get an empty entry list.
  fake.setScript([](const FakeCall& call) -> std::optional<FakeReply> {
    if (call.function == "quendrile_store_open") return FakeReply{"opened", {}};
    if (call.request == R"({"op":"fail"})") return FakeReply{{}, "invalid store request: x"};
    return FakeReply{R"({"entries":[]})", {}};
  });
  QuendrileBindings bindings = QuendrileBindings::open(testing::fakeCorePath());
  QuendrileStore* store = bindings.storeOpen(QStringLiteral("/tmp/가나다/quendrile.db"));
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(bindings.storeExec(store, QStringLiteral(R"({"op":"dict_list"})")),
            QStringLiteral(R"({"entries":[]})"));
  EXPECT_FALSE(bindings.storeExec(store, QStringLiteral(R"({"op":"fail"})")).has_value());
  EXPECT_EQ(bindings.lastError(), QStringLiteral("invalid store request: x"));
  bindings.storeClose(store);

  const auto calls = fake.calls();
  // Open, two requests and close make four calls; the read of the last error is not among them.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].request, "/tmp/가나다/quendrile.db");
  EXPECT_EQ(calls[3].function, "quendrile_store_close");
  // Only the dict_list answer was a string to release: opening gave a handle, the failed request
  // gave null, and closing returns nothing.
  EXPECT_EQ(fake.counts().released, 1);
  EXPECT_EQ(fake.counts().outstanding, 0);
}

TEST(CoreBindings, ARequestHoldingANulReachesTheCoreCutThere) {
  testing::FakeCore& fake = freshFakeCore();
  fake.setScript([](const FakeCall&) { return std::optional<FakeReply>(FakeReply{"{}", {}}); });
  QuendrileBindings bindings = QuendrileBindings::open(testing::fakeCorePath());
  QString request = QStringLiteral("{\"a\":1}");
  // Index 3 lies between the letter a and its closing quote. The core takes a C string, which ends
  // at the first NUL, so of the eight characters only the first three arrive, and the call reports
  // no error.
  request.insert(3, QChar(u'\0'));
  bindings.errorInfo(request);
  EXPECT_EQ(fake.requestsOf("quendrile_error_info").at(0), "{\"a");
}

}  // namespace
}  // namespace quendrile::native
