// The start-up scan over real folders: damaged and hostile session files are reported at once
// and left exactly as they were, a killed merge's staged file is removed, interrupted
// recordings come back paused, and the list is newest first.
#include "interface/state/recording/recording_scan.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <system_error>

#include "interface/state/recording/tests/recording_fixture.h"
#include "platform/files/testing/hostile_files.h"

namespace quendrile::ui::state::testing {
namespace {

namespace fs = std::filesystem;
using channel::Value;

// Some tests call scanRecordings on the root directly and read the problem and items it returns;
// the others write folders first and then call initialized(), whose controller runs the scan at
// start-up and shows the outcome through problem(), ids(), notice() and current(). The folders
// must be on disk before either call. The direct calls let a test compare the disk before and
// after the scan alone.
class RecordingScanTest : public RecordingFixture {};

// Each case damages one folder beside a good one; the scan must list the good one only,
// report "recovery" and change no byte on disk.
TEST_F(RecordingScanTest, EveryInvalidSessionIsRecoveryWithItsFolderUntouched) {
  // The damage is kept as a function because the loop empties the root before each case; damage
  // done while the table is built would be wiped before the first scan.
  struct Case {
    const char* what;
    std::function<void()> damage;
  };
  // Starts from a valid session for the named folder and replaces or adds one member, so that
  // member alone can be the reason for the refusal. The inner lambda copies its arguments because
  // it runs after withMember has returned.
  const auto withMember = [this](const char* name, const char* key, Value value) {
    return [=, this] {
      Value::Map members = session(name);
      members[key] = value;
      writeSession(name, members);
    };
  };
  // For content that has to be written as raw text: cut-off JSON, a byte that is not UTF-8, or
  // 1e999, which is valid JSON syntax but exceeds the largest double of about 1.8e308.
  const auto withText = [this](const char* name, std::string text) {
    return [=, this] { writeText(folderOf(name) + "/session.json", text); };
  };
  // The bounds are tested one step outside: maxCounter + 1, -1 and a consentAt of 0. The padding
  // text alone is maxSessionBytes long, so the file passes the limit once its key, quotes and
  // other members are added.
  const Case cases[] = {
      {"a link to a valid file",
       [this] {
         // The link's target is a valid session whose id matches the folder, so being a link is
         // the only thing wrong with it.
         const std::string elsewhere = folder.filePath("elsewhere.json").toStdString();
         writeText(elsewhere, native::toJsonText(Value(session("rec-link"))));
         fs::create_directories(folderOf("rec-link"));
         fs::create_symlink(elsewhere, folderOf("rec-link") + "/session.json");
       }},
      {"not JSON", withText("rec-text", "{\"schema\": 1,")},
      {"a list", withText("rec-list", "[1, 2]")},
      {"not UTF-8", withText("rec-bytes", "{\"schema\":1,\"id\":\"rec-bytes\xff\"}")},
      {"schema 2", withMember("rec-schema", "schema", Value(2))},
      {"a capital letter",
       [this] {
         // Folder name and stored id agree here, which leaves the capital letter as the only
         // fault; the case of another folder's id covers a mismatch.
         Value::Map members = session("rec-Upper");
         writeSession("rec-Upper", members);
       }},
      {"an underscore", [this] { writeSession("rec-a_b", session("rec-a_b")); }},
      {"another folder's id", [this] { writeSession("rec-folder", session("rec-other")); }},
      {"seconds -1", withMember("rec-seconds", "seconds", Value(-1))},
      {"seconds beyond a double",
       withText("rec-huge",
                "{\"schema\":1,\"id\":\"rec-huge\",\"createdAt\":1,\"consentAt\":1,"
                "\"phase\":\"paused\",\"seconds\":1e999,\"nextSegment\":0}")},
      {"consentAt 0", withMember("rec-consent", "consentAt", Value(0))},
      {"nextSegment -1", withMember("rec-next", "nextSegment", Value(-1))},
      {"nextSegment over the bound",
       withMember("rec-next-big", "nextSegment", Value(LocalRecording::maxCounter + 1))},
      {"nextSegment at the largest integer",
       withMember("rec-next-max", "nextSegment", Value(std::numeric_limits<std::int64_t>::max()))},
      {"a consent revision over the bound",
       withMember("rec-revision", "summaryConsentRevision", Value(LocalRecording::maxCounter + 1))},
      {"a real createdAt", withMember("rec-created", "createdAt", Value(1772704800.5))},
      {"a missing phase",
       [this] {
         Value::Map members = session("rec-phase");
         members.erase("phase");
         writeSession("rec-phase", members);
       }},
      {"over 64 KiB", withMember("rec-large", "padding",
                                 Value(std::string(RecordingFiles::maxSessionBytes, 'x')))},
      {"a folder", [this] { fs::create_directories(folderOf("rec-dir") + "/session.json"); }},
      {"a FIFO",
       [this] {
         // Opening a FIFO for reading normally blocks until a writer appears, so a scan that
         // opened this entry like a plain file would hang the start-up.
         fs::create_directories(folderOf("rec-fifo"));
         // A failed ASSERT returns from this lambda only; the loop would still go on to scan the
         // case.
         ASSERT_EQ(::mkfifo((folderOf("rec-fifo") + "/session.json").c_str(), 0600), 0);
       }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    // Removes the previous case's damage, so each scan sees exactly one good and one damaged
    // folder.
    fs::remove_all(root);
    writeSession("rec-good", session("rec-good"));
    each.damage();
    // Taken after the damage and before the scan, so a repaired, moved or deleted entry shows up
    // as a difference in the second snapshot.
    const auto before = snapshot();
    RecordingFiles files;
    const RecordingScan scan = scanRecordings(root, files);
    EXPECT_EQ(scan.problem, "recovery");
    ASSERT_EQ(scan.items.size(), 1u);
    EXPECT_EQ(scan.items[0]->id, "rec-good");
    EXPECT_EQ(snapshot(), before);
  }
}

// Each hostile entry in place of a session file (a deep nesting, a huge file, a pipe, a link,
// another user's file, invalid UTF-8, a folder): the scan answers at once, reports "recovery",
// lists the good recording and leaves the entry as it was.
TEST_F(RecordingScanTest, HostileSessionFilesAreRecoveryAtOnce) {
  for (const auto& kind : platform::files::testing::hostileFiles()) {
    SCOPED_TRACE(kind.name);
    fs::remove_all(root);
    writeSession("rec-good", session("rec-good"));
    fs::create_directories(folderOf("rec-bad"));
    const std::string path = folderOf("rec-bad") + "/session.json";
    // A kind whose make answers false is skipped, so it neither fails the test nor is scanned.
    if (!kind.make(path, native::toJsonText(Value(session("rec-bad"))))) continue;
    struct stat before {};
    // lstat describes the entry itself, where stat would follow a link to its target. Comparing
    // type, size and owner also avoids reading the entry, which could block on a pipe.
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    RecordingScan scan;
    // The lambda writes into the outer scan, so the result can be checked after the time limit of
    // one second. If the limit is missed, the ASSERT ends the test before that result is read.
    ASSERT_TRUE(platform::files::testing::returnsWithin(std::chrono::seconds(1), path, [&] {
      RecordingFiles files;
      scan = scanRecordings(root, files);
    }));
    EXPECT_EQ(scan.problem, "recovery");
    ASSERT_EQ(scan.items.size(), 1u);
    EXPECT_EQ(scan.items[0]->id, "rec-good");
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_uid, before.st_uid);
  }
}

// A merge killed before its rename leaves its staged file beside the target: the next start
// removes it, and nothing else.
TEST_F(RecordingScanTest, StagedFilesOfAKilledMergeAreRemoved) {
  writeSession("rec-good", session("rec-good"));
  // Only this entry is both a regular file and named with the merge prefix and the .m4a ending.
  // The neighbours each miss one condition: recording.m4a has no prefix, the notes file ends in
  // .txt, and the third is a link.
  const std::string staged = folderOf("rec-good") + "/.quendrile-merge-0b6c8c5e.m4a";
  writeText(staged, "half a recording");
  writeText(folderOf("rec-good") + "/recording.m4a", "audio");
  writeText(folderOf("rec-good") + "/.quendrile-merge-notes.txt", "kept");
  const std::string elsewhere = folder.filePath("kept.m4a").toStdString();
  writeText(elsewhere, "not ours to remove");
  fs::create_symlink(elsewhere, folderOf("rec-good") + "/.quendrile-merge-link.m4a");
  RecordingController& controller = initialized();
  EXPECT_EQ(controller.problem(), std::nullopt);
  EXPECT_FALSE(fs::exists(staged));
  EXPECT_TRUE(fs::exists(folderOf("rec-good") + "/recording.m4a"));
  EXPECT_TRUE(fs::exists(folderOf("rec-good") + "/.quendrile-merge-notes.txt"));
  EXPECT_TRUE(fs::is_symlink(folderOf("rec-good") + "/.quendrile-merge-link.m4a"));
  // The link must survive and so must its target's content; a removal that followed the link would
  // destroy a file outside the recording's folder.
  EXPECT_EQ(readText(elsewhere), "not ours to remove");
}

TEST_F(RecordingScanTest, OtherEntriesAreSkippedWithoutAProblem) {
  writeSession("rec-good", session("rec-good"));
  fs::create_directories(folderOf("publications"));
  writeText(folderOf("publications") + "/records.json", "{}");
  writeText(folderOf("notes.txt"), "plain file");
  // If the scan followed this link, it would meet the session of rec-good a second time under a
  // folder name that differs from its id. The exact list of one id and the absent problem show
  // that the link is passed over.
  fs::create_directory_symlink(folderOf("rec-good"), folderOf("rec-linked"));
  RecordingController& controller = initialized();
  EXPECT_EQ(controller.problem(), std::nullopt);
  EXPECT_EQ(ids(), std::vector<std::string>{"rec-good"});
  EXPECT_TRUE(controller.ready());
  EXPECT_TRUE(controller.supported());
}

TEST_F(RecordingScanTest, InterruptedRecordingsReopenPausedAndTheListIsNewestFirst) {
  // This one stays saved: its phase, its noteSaved member and its audio file all agree.
  Value::Map saved = session("rec-saved", 1772704900);
  saved["phase"] = "saved";
  saved["noteSaved"] = true;
  writeSession("rec-saved", saved);
  writeText(folderOf("rec-saved") + "/recording.m4a", "audio");
  // The phase says saved, but the test sets no noteSaved and writes no recording.m4a, so the
  // recording counts as interrupted and comes back paused.
  Value::Map lost = session("rec-lost", 1772704700);
  lost["phase"] = "saved";
  writeSession("rec-lost", lost);
  Value::Map capturing = session("rec-capturing", 1772704800);
  capturing["phase"] = "recording";
  writeSession("rec-capturing", capturing);
  Value::Map starting = session("rec-starting", 1772704600);
  starting["phase"] = "starting";
  writeSession("rec-starting", starting);
  // This id sorts first by name and its createdAt is the highest, so it leads both orders while
  // being hidden from the signed-out user.
  Value::Map owned = session("rec-a-owned", 1772705000);
  owned["phase"] = "recording";
  owned["ownerAccount"] = "user-1";
  writeSession("rec-a-owned", owned);

  RecordingController& controller = initialized();
  EXPECT_EQ(ids(), (std::vector<std::string>{"rec-a-owned", "rec-saved", "rec-capturing",
                                             "rec-lost", "rec-starting"}));
  for (const auto& item : controller.items()) {
    EXPECT_EQ(item->phase, item->id == "rec-saved" ? RecordingPhase::saved : RecordingPhase::paused)
        << item->id;
  }
  EXPECT_EQ(controller.interrupted(),
            (std::set<std::string>{"rec-a-owned", "rec-capturing", "rec-lost", "rec-starting"}));
  EXPECT_EQ(controller.notice(), "recovered");
  EXPECT_EQ(controller.problem(), std::nullopt);
  // The first reopened folder by name is owned by an account nobody signed in to: the first
  // visible unfinished recording of the list takes its place.
  ASSERT_TRUE(controller.current());
  // Walking the list: rec-a-owned is not visible, rec-saved is finished, and rec-capturing is the
  // first left. Four of the five items are visible because only the owned one drops out.
  EXPECT_EQ(controller.current()->id, "rec-capturing");
  EXPECT_EQ(controller.visibleItems().size(), 4u);
  // Nothing was written: the files still say what they said.
  EXPECT_EQ(stored("rec-capturing").at("phase"), Value("recording"));
  // Pausing happens in memory only, so a later start would find the same interrupted phases again.
  EXPECT_EQ(stored("rec-lost").at("phase"), Value("saved"));
}

// With a plain file at the root's path, the directory can be neither created nor listed. Start-up
// still completes: ready() is true with an empty list, and the failure is shown as the problem.
TEST_F(RecordingScanTest, AFolderThatCannotBeMadeOrListedIsStorage) {
  writeText(root, "a file where the folder belongs");
  RecordingController& controller = initialized();
  EXPECT_EQ(controller.problem(), "storage");
  EXPECT_TRUE(controller.items().empty());
  EXPECT_TRUE(controller.ready());
}

// A folder whose session file cannot even be looked for stops the scan.
class UnreadableFolderFiles : public RecordingFiles {
 public:
  bool exists(const std::string& path) override {
    // The slash after rec-b limits the failure to paths inside that folder; the other folders use
    // the real check.
    if (path.find("/rec-b/") != std::string::npos) {
      throw std::system_error(std::make_error_code(std::errc::permission_denied), path);
    }
    return RecordingFiles::exists(path);
  }
};

// Unlike a damaged session, which is skipped as "recovery", a failed test for existence ends the
// scan as "storage". Folders are taken by name, so rec-a is kept and rec-c is not reached.
TEST_F(RecordingScanTest, AFolderThatCannotBeTestedStopsTheScanWithStorage) {
  for (const char* name : {"rec-a", "rec-b", "rec-c"}) writeSession(name, session(name));
  RecordingController& controller = initialized(std::make_shared<UnreadableFolderFiles>());
  EXPECT_EQ(controller.problem(), "storage");
  EXPECT_EQ(ids(), std::vector<std::string>{"rec-a"});
  EXPECT_TRUE(controller.ready());
}

TEST_F(RecordingScanTest, UnsupportedCaptureIsRememberedAndStartRefused) {
  // Set before initialized(), because start-up is when the controller learns whether capture is
  // supported; start() then refuses from that answer and adds no item.
  recorder.supported = false;
  RecordingController& controller = initialized();
  EXPECT_FALSE(controller.supported());
  run(controller.start("en", false, std::nullopt, std::nullopt));
  EXPECT_EQ(controller.problem(), "unsupported_os");
  EXPECT_TRUE(controller.items().empty());
}

}  // namespace
}  // namespace quendrile::ui::state::testing
