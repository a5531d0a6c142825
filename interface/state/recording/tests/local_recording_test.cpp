// The session file's record: identifiers, run folder names, the language rule, the written
// member order and the strict reading with its defaults.
#include "interface/state/recording/local_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interface/native/json_values.h"
#include "interface/state/recording/recording_files.h"

namespace quendrile::ui::state {
namespace {

using channel::Value;

// Checks how a LocalRecording is named, written as JSON text and read back. validMap builds a
// small map that fromJson accepts; the tests of defaults and refusals start from a fresh one and
// change members, so a refusal can be put down to the changed member. The written form is compared
// character for character and then read back for equality, which ties toJsonText and fromJson
// together. The remaining tests cover the rules for ids, run folder names, languages and the order
// of chunks.
Value::Map validMap() {
  return Value::Map{{"schema", Value(1)},       {"id", Value("rec-1-a")},
                    {"createdAt", Value(100)},  {"consentAt", Value(100)},
                    {"phase", Value("paused")}, {"seconds", Value(1.5)},
                    {"nextSegment", Value(2)}};
}

TEST(LocalRecordingTest, IdentifiersAndRunFolders) {
  // The second argument is written in lower-case hex without padding, so 0xbeef ends the id as
  // "beef" and 0 as a single "0".
  EXPECT_EQ(LocalRecording::makeId(1772704800123, 0xbeef), "rec-1772704800123-beef");
  EXPECT_EQ(LocalRecording::makeId(5, 0), "rec-5-0");
  EXPECT_EQ(LocalRecording::makeId(5, 2147483646u), "rec-5-7ffffffe");
  EXPECT_TRUE(LocalRecording::validId("rec-1-a9"));
  // Four bytes of prefix and 124 digits make exactly 128. The same id with 125 digits stands among
  // the refused ones below.
  EXPECT_TRUE(LocalRecording::validId("rec-" + std::string(124, '9')));  // the store's 128 bytes
  // An id also names the recording's folder, so a slash or a climbing "../" must not pass, nor may
  // upper case, an underscore, a trailing space or an empty tail.
  const std::vector<std::string> bad = {
      "rec-",  "rec-A",  "rec-a_b",  "rec-a/b",
      "Rec-1", "rec-1 ", "../rec-1", "rec-" + std::string(125, '9')};
  for (const std::string& id : bad) EXPECT_FALSE(LocalRecording::validId(id)) << id;
  EXPECT_EQ(LocalRecording::segmentName(0), "000000");
  EXPECT_EQ(LocalRecording::segmentName(42), "000042");
  EXPECT_EQ(LocalRecording::segmentName(999999), "999999");
  // Six digits are a minimum width, not a limit: a larger number grows the name and is not cut.
  EXPECT_EQ(LocalRecording::segmentName(1000000), "1000000");
}

TEST(LocalRecordingTest, LanguageTagsAreNormalised) {
  // What counts is the part before the first "-" or "_", trimmed and in lower case: " EN-gb "
  // gives "en". A language outside the accepted ones gives "auto", and so does "-en", whose first
  // part is empty.
  const std::pair<const char*, const char*> cases[] = {
      {"en-US", "en"}, {"zh_Hant", "zh"}, {" EN-gb ", "en"}, {"ko", "ko"},
      {"ja-JP", "ja"}, {"es_419", "es"},  {"pt-BR", "auto"}, {"fr", "auto"},
      {"", "auto"},    {"auto", "auto"},  {"-en", "auto"}};
  for (const auto& [tag, expected] : cases) {
    EXPECT_EQ(LocalRecording::normalizeLanguage(tag), expected) << tag;
  }
}

TEST(LocalRecordingTest, TheFileKeepsItsMemberOrderAndReadsBackEqual) {
  LocalRecording recording;
  recording.id = "rec-1772704800123-beef";
  recording.createdAt = 1772704800;
  recording.consentAt = 1772704800;
  recording.phase = RecordingPhase::saved;
  recording.seconds = 61;
  recording.nextSegment = 3;
  recording.skipped = 1;
  recording.output = "recording.m4a";
  recording.noteSaved = true;
  recording.processingAccount = "user-1";
  recording.processingConsentAt = 1772704801;
  recording.ownerAccount = "user-1";
  recording.summaryOrgId = "org";
  recording.summaryConsentRevision = 2;
  recording.processingLanguage = LocalRecording::normalizeLanguage("en-GB");
  const std::string text = recording.toJsonText();
  // The whole number 61 is written as 61.0 because seconds is a real, and the unset summaryDeptId
  // appears as null instead of being left out.
  EXPECT_EQ(text,
            "{\"schema\":1,\"id\":\"rec-1772704800123-beef\",\"createdAt\":1772704800,"
            "\"consentAt\":1772704800,\"phase\":\"saved\",\"seconds\":61.0,\"nextSegment\":3,"
            "\"skipped\":1,\"output\":\"recording.m4a\",\"noteSaved\":true,"
            "\"processingAccount\":\"user-1\",\"processingConsentAt\":1772704801,"
            "\"processingSource\":\"local\",\"ownerAccount\":\"user-1\",\"summaryOrgId\":\"org\","
            "\"summaryDeptId\":null,\"summaryConsentRevision\":2,\"processingLanguage\":\"en\"}");
  EXPECT_EQ(LocalRecording::fromJson(native::valueFromJsonText(text)), recording);

  // A device recording that later took an account's summary consent stays the device's.
  LocalRecording device = recording;
  // processingAccount is still "user-1" here, yet reading back must not make it the owner. That
  // differs from a map with no ownerAccount member, which does take its owner from
  // processingAccount, as the next test shows.
  device.ownerAccount.reset();
  EXPECT_EQ(LocalRecording::fromJson(native::valueFromJsonText(device.toJsonText())), device);
  EXPECT_TRUE(device.scope().isDevice());
  EXPECT_EQ(recording.scope(), KnowledgeScope::of("user-1"));
}

TEST(LocalRecordingTest, MissingMembersTakeTheReadingDefaults) {
  const LocalRecording plain = LocalRecording::fromJson(Value(validMap()));
  EXPECT_EQ(plain.skipped, 0);
  EXPECT_EQ(plain.summaryConsentRevision, 0);
  EXPECT_FALSE(plain.noteSaved);
  // A file without this member reads as "legacyCloud", while a recording built in memory writes
  // "local", as the test above shows. Changing one default must not change the other.
  EXPECT_EQ(plain.processingSource, "legacyCloud");
  EXPECT_EQ(plain.ownerAccount, std::nullopt);
  EXPECT_EQ(plain.processingLanguage, "auto");
  EXPECT_EQ(plain.seconds, 1.5);

  Value::Map map = validMap();
  map["processingAccount"] = "user-7";
  // Text in place of a bool is read as false and not refused, unlike text in skipped, which makes
  // the whole file fail.
  map["noteSaved"] = "true";
  map["processingLanguage"] = "EN-us";
  // A whole number is accepted for seconds and becomes 3.0; the integer members do not accept a
  // real in return.
  map["seconds"] = 3;
  map["output"] = nullptr;
  const LocalRecording read = LocalRecording::fromJson(Value(map));
  EXPECT_EQ(read.ownerAccount, "user-7");
  EXPECT_FALSE(read.noteSaved);
  EXPECT_EQ(read.processingLanguage, "en");
  EXPECT_EQ(read.seconds, 3.0);
  EXPECT_EQ(read.output, std::nullopt);
  // An unlisted language is no error and falls back to "auto"; only a member of the wrong type,
  // such as the number 1, is refused.
  map["processingLanguage"] = "fr";
  map["noteSaved"] = true;
  EXPECT_EQ(LocalRecording::fromJson(Value(map)).processingLanguage, "auto");
  EXPECT_TRUE(LocalRecording::fromJson(Value(map)).noteSaved);
}

TEST(LocalRecordingTest, WrongTypesAndValuesAreRefused) {
  const double inf = std::numeric_limits<double>::infinity();
  // The integer members refuse even 1.0, and consentAt has to be above zero. NaN and infinity have
  // cases of their own because a test for negative seconds alone would let both pass.
  const std::pair<const char*, Value> cases[] = {{"schema", Value(2)},
                                                 {"schema", Value(1.0)},
                                                 {"schema", Value()},
                                                 {"id", Value("rec-A")},
                                                 {"id", Value(5)},
                                                 {"id", Value()},
                                                 {"createdAt", Value(1.5)},
                                                 {"createdAt", Value("1")},
                                                 {"consentAt", Value(0)},
                                                 {"consentAt", Value(-4)},
                                                 {"phase", Value("done")},
                                                 {"phase", Value(1)},
                                                 {"seconds", Value(-1)},
                                                 {"seconds", Value(std::nan(""))},
                                                 {"seconds", Value(inf)},
                                                 {"seconds", Value("1")},
                                                 {"nextSegment", Value(-1)},
                                                 {"nextSegment", Value(0.5)},
                                                 {"skipped", Value("1")},
                                                 {"output", Value(1)},
                                                 {"processingConsentAt", Value(1.5)},
                                                 {"ownerAccount", Value(3)},
                                                 {"processingSource", Value(true)},
                                                 {"summaryConsentRevision", Value(1.0)},
                                                 {"processingLanguage", Value(1)}};
  for (const auto& [key, value] : cases) {
    // A new map for each case keeps an earlier bad value from causing a later refusal.
    Value::Map map = validMap();
    map[key] = value;
    EXPECT_THROW(LocalRecording::fromJson(Value(map)), SessionFileError) << key;
  }
  // The map inside is valid, so this refusal is about the outer list alone.
  EXPECT_THROW(LocalRecording::fromJson(Value::list({Value(validMap())})), SessionFileError);
}

TEST(LocalRecordingTest, ChunksSortInCaptureOrder) {
  // Plain text order would put chunk-1000 before chunk-999, since "1" sorts before "9". The
  // numbers have to be compared, first the run folder's and then the chunk's.
  std::vector<std::string> paths = {
      "/r/segments/000002/chunk-1000.m4a", "/r/segments/000010/chunk-000.m4a",
      "/r/segments/000002/chunk-999.m4a",  "/r/segments/000000/chunk-001.m4a",
      "/r/segments/1000000/chunk-000.m4a", "/r/segments/000000/chunk-000.m4a"};
  std::sort(paths.begin(), paths.end(), compareCaptureOrder);
  const std::vector<std::string> expected = {
      "/r/segments/000000/chunk-000.m4a", "/r/segments/000000/chunk-001.m4a",
      "/r/segments/000002/chunk-999.m4a", "/r/segments/000002/chunk-1000.m4a",
      "/r/segments/000010/chunk-000.m4a", "/r/segments/1000000/chunk-000.m4a"};
  EXPECT_EQ(paths, expected);
}

}  // namespace
}  // namespace quendrile::ui::state
