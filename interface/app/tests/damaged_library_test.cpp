// Telling an unreadable database's failure from the others, and moving it aside with its
// companions in a real temporary folder: the names, the counter, the kept bytes and the
// undoing of a move that could not finish.
#include "interface/app/damaged_library.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace quendrile::app {
namespace {

// Checks how a database failure is recognised from its text, how the messages about it are put
// together, and how the file is moved aside. The first two parts are plain string work; the last
// runs on real files in a fresh temporary folder for each test, with a fixed time so that the new
// names can be written out in full. The move answers with a new path or a failure text, and the
// tests expect the other to be empty.
TEST(DamagedLibraryTest, OnlySqlitesUnreadableFileTextsCount) {
  const std::pair<const char*, bool> cases[] = {
      {"cannot open local database: file is not a database", true},
      {"cannot migrate local database: file is not a database", true},
      {"cannot migrate local database: database disk image is malformed", true},
      {"cannot open local database: unable to open database file", false},
      {"cannot create /x: Not a directory", false},
      {"the native database library could not be opened", false},
      {"", false},
  };
  // The ending decides, not the step named in front: "cannot open local database" appears with
  // both answers.
  for (const auto& [text, unreadable] : cases)
    EXPECT_EQ(isUnreadableDatabase(text), unreadable) << text;
}

TEST(DamagedLibraryTest, TheTextsNameThePathTheCoresTextAndTheReason) {
  const BootCopy& copy = BootCopy::forTag("en");
  const std::string text =
      unreadableDatabaseText(copy, "/home/ada/.quendrile/quendrile.db",
                             "cannot open local database: file is not a database");
  EXPECT_EQ(text,
            "Quendrile cannot read its library at /home/ada/.quendrile/quendrile.db. The file is "
            "damaged or is not a Quendrile library. Starting a new library keeps this file beside "
            "it, renamed with the date and time.\n\ncannot open local database: file is not a "
            "database");
  // Only the ending is compared, where {reason} has become the last argument, "no room".
  const std::string failed =
      setAsideFailedText(copy, "/d/q.db", "file is not a database", "no room");
  EXPECT_TRUE(
      failed.ends_with("\n\nThe damaged library could not be moved aside, so it was left "
                       "as it is: no room"))
      << failed;
  // A translation that lost its placeholder would still build, but its message would no longer
  // name the path or the reason.
  for (std::string_view locale : kSupportedLocales) {
    const BootCopy& row = BootCopy::forTag(locale);
    EXPECT_NE(row.unreadable.find("{path}"), std::string_view::npos) << locale;
    EXPECT_NE(row.setAsideFailed.find("{reason}"), std::string_view::npos) << locale;
    EXPECT_FALSE(row.startNew.empty()) << locale;
  }
}

class SetAsideTest : public ::testing::Test {
 protected:
  std::string path(const QString& name) const { return dir.filePath(name).toStdString(); }
  void write(const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    // A failed ASSERT leaves only this helper, not the test that called it; the failure is still
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray read(const QString& name) const {
    QFile file(dir.filePath(name));
    // The marker tells a file that cannot be opened from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  QStringList names() const { return QDir(dir.path()).entryList(QDir::Files, QDir::Name); }

  QTemporaryDir dir;
  // Gives the stamp 20261217-183005, with the seconds padded to two digits.
  const QDateTime when{QDate(2026, 12, 17), QTime(18, 30, 5)};
};

// The suffix stays at the very end, so q.db-wal becomes q.db.damaged-20261217-183005-wal, because
// SQLite looks for a write-ahead log under the database's name plus -wal.
TEST_F(SetAsideTest, TheFileAndItsCompanionsMoveUnderOneTimedName) {
  write("q.db", "main");
  write("q.db-wal", "wal");
  write("q.db-shm", "shm");
  const SetAside moved = setAsideDamagedDatabase(path("q.db"), when);
  ASSERT_EQ(moved.failure, "");
  EXPECT_EQ(moved.movedTo, path("q.db.damaged-20261217-183005"));
  EXPECT_EQ(names(),
            QStringList({"q.db.damaged-20261217-183005", "q.db.damaged-20261217-183005-shm",
                         "q.db.damaged-20261217-183005-wal"}));
  EXPECT_EQ(read("q.db.damaged-20261217-183005"), "main");
  EXPECT_EQ(read("q.db.damaged-20261217-183005-wal"), "wal");
  EXPECT_EQ(read("q.db.damaged-20261217-183005-shm"), "shm");
}

// The plain timed name is taken by a file. The -2 name is refused too, though only its -journal
// companion exists: a database moved there would have a stranger's journal beside it. So the
// counter reaches 3.
TEST_F(SetAsideTest, ATakenNameGetsACounterAndIsNeverOverwritten) {
  write("q.db.damaged-20261217-183005", "older");
  write("q.db.damaged-20261217-183005-2-journal", "stranger");
  write("q.db", "main");
  const SetAside moved = setAsideDamagedDatabase(path("q.db"), when);
  ASSERT_EQ(moved.failure, "");
  EXPECT_EQ(moved.movedTo, path("q.db.damaged-20261217-183005-3"));
  EXPECT_EQ(read("q.db.damaged-20261217-183005"), "older");
  EXPECT_EQ(read("q.db.damaged-20261217-183005-2-journal"), "stranger");
  EXPECT_EQ(read("q.db.damaged-20261217-183005-3"), "main");
  EXPECT_FALSE(QFile::exists(dir.filePath("q.db")));
}

TEST_F(SetAsideTest, AMoveThatCannotFinishIsUndone) {
  // The companion moves, then the file itself cannot: it is gone (a name that no longer
  // exists stands in for any failing rename).
  write("q.db-wal", "wal");
  const SetAside moved = setAsideDamagedDatabase(path("q.db"), when);
  EXPECT_EQ(moved.movedTo, "");
  EXPECT_NE(moved.failure.find("cannot rename " + path("q.db")), std::string::npos)
      << moved.failure;
  EXPECT_NE(moved.failure.find("No such file or directory"), std::string::npos) << moved.failure;
  // The whole folder is listed, so this also shows that nothing stayed behind under the timed
  // name.
  EXPECT_EQ(names(), QStringList({"q.db-wal"}));
  EXPECT_EQ(read("q.db-wal"), "wal");
}

}  // namespace
}  // namespace quendrile::app
