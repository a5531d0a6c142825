// The marks file (its contents, hostile entries in its place, its mode and bound) and the
// stored text forms of the settings writes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "interface/state/local_marks.h"
#include "interface/state/settings_texts.h"
#include "platform/files/testing/hostile_files.h"

namespace quendrile::ui::state {
namespace {

using channel::Value;

// --- Marks file ---

struct MarksContent {
  const char* name;
  std::optional<QByteArray> bytes;  // none: no file
  // Empty for a missing file and for an unusable one alike: `read` gives its caller no way to tell
  // them apart.
  Value::Map expected;
};

class MarksReadTest : public ::testing::TestWithParam<MarksContent> {};

TEST_P(MarksReadTest, AnswersAnObjectOrNothing) {
  QTemporaryDir folder;
  const QString path = folder.filePath(QStringLiteral("marks.json"));
  if (GetParam().bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*GetParam().bytes);
  }
  EXPECT_EQ(FileLocalMarks(path).read(), GetParam().expected);
}

// "list" is valid JSON of the wrong kind, "not_json" breaks off after its colon, and "not_utf8"
// carries the byte 0xff, which cannot occur in UTF-8, inside an otherwise complete object. Just
// the "object" row yields members.
INSTANTIATE_TEST_SUITE_P(
    Contents, MarksReadTest,
    ::testing::Values(
        MarksContent{"missing", std::nullopt, {}}, MarksContent{"list", QByteArray("[1,2]"), {}},
        MarksContent{"not_json", QByteArray("{\"todo_done\": "), {}},
        MarksContent{"not_utf8", QByteArray("{\"a\":\"\xff\"}"), {}},
        MarksContent{"empty", QByteArray(), {}},
        MarksContent{"object", QByteArray(R"({"lexicon_consent":{"u1":1700000000},"x":[true]})"),
                     Value::Map{{"lexicon_consent", Value::map({{"u1", 1700000000}})},
                                {"x", Value::list({true})}}}),
    [](const ::testing::TestParamInfo<MarksContent>& info) {
      // Becomes part of the test's name, so a row's `name` must be unique in its table and keep to
      // letters, digits and underscores.
      return std::string(info.param.name);
    });

// Starts from a file holding a list, so the first write replaces unusable content and the second
// replaces a good file.
TEST(MarksWriteTest, WritesTheWholeMapAndReadsItBack) {
  QTemporaryDir folder;
  const FileLocalMarks marks(folder.filePath(QStringLiteral("marks.json")));
  {
    QFile file(marks.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[\"a list\"]");
  }
  Value::Map map = marks.read();
  EXPECT_TRUE(map.empty());
  map["todo_done"] = Value::list({"n1\nbuy milk"});
  // A member name with no meaning to the program and a fractional number must both survive the
  // round trip.
  map["unknown_member"] = Value::map({{"kept", 1.5}});
  ASSERT_TRUE(marks.write(map));
  map["lexicon_consent"] = Value::map({{"u1", 1}});
  ASSERT_TRUE(marks.write(map));
  EXPECT_EQ(marks.read(), map);
  // QDir::Hidden makes a leftover with a leading dot count too.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("marks.json")})
      << "no temporary file is left behind";
}

// Covers two causes of failure: a folder that does not exist, and a value that cannot be put into
// the file.
TEST(MarksWriteTest, AFailedWriteAnswersFalseAndKeepsTheOldFile) {
  QTemporaryDir folder;
  const FileLocalMarks missingFolder(folder.filePath(QStringLiteral("gone/marks.json")));
  EXPECT_FALSE(missingFolder.write(Value::Map{{"a", 1}}));

  const FileLocalMarks marks(folder.filePath(QStringLiteral("marks.json")));
  ASSERT_TRUE(marks.write(Value::Map{{"a", 1}}));
  // JSON has no form for infinity, so this map has no valid text; the file from the write before
  // must stay as it was.
  EXPECT_FALSE(marks.write(Value::Map{{"b", std::numeric_limits<double>::infinity()}}));
  EXPECT_EQ(marks.read(), (Value::Map{{"a", 1}}));
}

// Every entry that cannot be read as the marks file answers the empty map at once; the file
// written next is an ordinary owner-only file with the new map.
TEST(MarksReadTest, HostileFilesReadAsNoMarksAtOnce) {
  const std::string valid = R"({"todo_done":["n1\nbuy milk"]})";
  for (const auto& kind : platform::files::testing::hostileFiles()) {
    SCOPED_TRACE(kind.name);
    QTemporaryDir folder;
    const FileLocalMarks marks(folder.filePath(QStringLiteral("marks.json")));
    if (!kind.make(marks.path().toStdString(), valid)) continue;  // another owner needs root
    // The sentinel shows that `read` really answered: starting from an empty map, a call that
    // never finished would look like the right result.
    Value::Map read{{"sentinel", 1}};
    // The time limit is part of the rule: an empty map that arrives after more than a second fails
    // as well.
    EXPECT_TRUE(platform::files::testing::returnsWithin(
        std::chrono::seconds(1), marks.path().toStdString(), [&] { read = marks.read(); }));
    EXPECT_EQ(read, Value::Map{});
    if (std::string(kind.name) == "folder") continue;  // nothing can be renamed over a folder
    ASSERT_TRUE(marks.write(Value::Map{{"a", 1}}));
    EXPECT_EQ(marks.read(), (Value::Map{{"a", 1}}));
  }
}

TEST(MarksWriteTest, TheFileIsTheOwnersAloneWhateverTheUmask) {
  QTemporaryDir folder;
  // With this mask a file created with mode 0666 would end up as 0644, so finding 0600 shows that
  // the writer sets the mode itself.
  const mode_t before = ::umask(022);
  const FileLocalMarks marks(folder.filePath(QStringLiteral("marks.json")));
  // Kept in a variable and asserted after the mask is restored, because ASSERT_TRUE returns on
  // failure and would leave the process-wide mask changed for later tests.
  const bool written = marks.write(Value::Map{{"a", 1}});
  ::umask(before);
  ASSERT_TRUE(written);
  struct stat status {};
  ASSERT_EQ(::stat(marks.path().toStdString().c_str(), &status), 0);
  // Masking with 0777 drops the file type bits that st_mode also carries.
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(MarksWriteTest, AMapTooLargeToReadBackIsNotWritten) {
  QTemporaryDir folder;
  const FileLocalMarks marks(folder.filePath(QStringLiteral("marks.json")));
  ASSERT_TRUE(marks.write(Value::Map{{"a", 1}}));
  const auto doneList = [](int count) {
    Value::List keys;
    for (int i = 0; i < count; ++i) keys.emplace_back("note-" + std::to_string(i) + "\nline");
    return Value::Map{{"todo_done", Value(std::move(keys))}};
  };
  // About 2.3 MB is written and read back; the same list four times as long is not written.
  const Value::Map fits = doneList(100'000);
  ASSERT_TRUE(marks.write(fits));
  EXPECT_EQ(marks.read(), fits);
  // The limit applies on writing, so a file that `read` would turn down never takes the place of a
  // good one; the shorter list is still there afterwards.
  EXPECT_FALSE(marks.write(doneList(400'000)));
  EXPECT_EQ(marks.read(), fits);
}

// A bare file name has no folder part, and the answer is then a bare name too, without a leading
// "./" or "/".
TEST(MarksPathTest, LiesBesideTheDatabase) {
  EXPECT_EQ(FileLocalMarks::besideDatabase(QStringLiteral("/home/a/.quendrile/quendrile.db")),
            QStringLiteral("/home/a/.quendrile/marks.json"));
  EXPECT_EQ(FileLocalMarks::besideDatabase(QStringLiteral("quendrile.db")),
            QStringLiteral("marks.json"));
}

// --- Override texts ---

struct OverrideCase {
  const char* name;
  std::vector<OverridePair> before;
  const char* key;
  const char* value;
  const char* stored;
};

class OverrideTest : public ::testing::TestWithParam<OverrideCase> {};

// Pairs are stored as key=value joined by semicolons. A known key has its value replaced where it
// stands, so setting chat to neutral in "chat=casual;code=formal" gives
// "chat=neutral;code=formal", while a new key goes to the end.
TEST_P(OverrideTest, SetsTheKeyInPlaceOrLast) {
  const OverrideCase& row = GetParam();
  EXPECT_EQ(overrideText(withOverride(row.before, std::string(row.key), std::string(row.value))),
            std::string(row.stored));
}

INSTANTIATE_TEST_SUITE_P(
    Overrides, OverrideTest,
    ::testing::Values(
        OverrideCase{"first", {}, "chat", "casual", "chat=casual"},
        OverrideCase{
            "new_key_last", {{"chat", "casual"}}, "code", "formal", "chat=casual;code=formal"},
        OverrideCase{"existing_key_keeps_place",
                     {{"chat", "casual"}, {"code", "formal"}},
                     "chat",
                     "neutral",
                     "chat=neutral;code=formal"},
        OverrideCase{"same_value_again",
                     {{"com.a", "code"}, {"com.b", "chat"}},
                     "com.a",
                     "code",
                     "com.a=code;com.b=chat"}),
    [](const ::testing::TestParamInfo<OverrideCase>& info) {
      return std::string(info.param.name);
    });

// The last member of a row says whether it is overridden. com.builtin has false there and is left
// out, and com.b stays ahead of com.a because the rows are not sorted. The display names "B" and
// "A" do not enter the text.
TEST(OverrideRowsTest, TakeOnlyTheOverriddenRowsInRowOrder) {
  const std::vector<native::AppContextRow> apps = {{"com.b", "B", "chat", true},
                                                   {"com.builtin", "X", "code", false},
                                                   {"com.a", "A", "writing", true}};
  EXPECT_EQ(overrideText(overriddenAppContext(apps)), "com.b=chat;com.a=writing");
  const std::vector<native::ToneRow> tones = {{"writing", "neutral", false},
                                              {"chat", "casual", true}};
  EXPECT_EQ(overrideText(overriddenTones(tones)), "chat=casual");
}

// --- Recent devices ---

struct RecentCase {
  const char* stored;
  std::vector<std::string> list;
  const char* picked;
  const char* storedAfter;
};

// The list parsed from `stored` is checked first and then passed on with `picked`, so the second
// check builds on the first.
class RecentDevicesTest : public ::testing::TestWithParam<RecentCase> {};

TEST_P(RecentDevicesTest, ReadsAndUpdatesTheRecentList) {
  const RecentCase& row = GetParam();
  const std::vector<std::string> recent = recentDevices(std::string(row.stored));
  EXPECT_EQ(recent, row.list);
  EXPECT_EQ(recentDevicesAfterPick(recent, std::string(row.picked)), std::string(row.storedAfter));
}

// " A , ,system,B" is split at commas and trimmed, and the blank entry and "system" are dropped,
// leaving A and B; picking C puts it in front. The list holds four at most: picking E after
// A,B,C,D pushes D out, while picking C, already listed, moves it to the front and loses nothing.
INSTANTIATE_TEST_SUITE_P(
    Lists, RecentDevicesTest,
    ::testing::Values(RecentCase{"", {}, "USB Mic", "USB Mic"},
                      RecentCase{" A , ,system,B", {"A", "B"}, "C", "C,A,B"},
                      RecentCase{"A,B,C,D", {"A", "B", "C", "D"}, "E", "E,A,B,C"},
                      RecentCase{"A,B,C,D", {"A", "B", "C", "D"}, "C", "C,A,B,D"},
                      RecentCase{"system", {}, "A", "A"}));

// --- Backup name ---

TEST(BackupNameTest, CarriesTheLocalDateAsEightDigits) {
  const std::vector<std::pair<QDate, const char*>> cases = {
      {QDate(2026, 3, 5), "Quendrile-20260305.json"},
      {QDate(2026, 12, 31), "Quendrile-20261231.json"},
      {QDate(2031, 1, 1), "Quendrile-20310101.json"}};
  for (const auto& [date, name] : cases) EXPECT_EQ(backupFileName(date), name);
}

}  // namespace
}  // namespace quendrile::ui::state
