// The session file with its tokens in the credential store: owner-only and token-free after a
// save, older files with tokens read and then stripped, unusable and hostile files read as no
// session (at once) and left as they are.
#include "interface/state/account/session_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <chrono>

#include "interface/native/json_values.h"
#include "interface/native/tests/task_runner.h"
#include "interface/state/account/session_file.h"
#include "platform/credentials/fake/fake_credential_store.h"
#include "platform/files/testing/hostile_files.h"

namespace quendrile::account {
namespace {

using native::testing::run;

class SessionStoreTest : public ::testing::Test {
 protected:
  SessionStoreTest() { native::testing::testApplication(); }

  QByteArray fileBytes() const {
    QFile file(store.path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void writeFile(const QByteArray& bytes) const {
    QFile file(store.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  std::optional<AuthSession> load() { return run(store.load()).value.value(); }

  QTemporaryDir folder;
  platform::fake::FakeCredentialStore secrets;
  SessionStore store{SessionStore::besideDatabase(folder.filePath(QStringLiteral("quendrile.db"))),
                     secrets};
  const AuthSession session{"access-1", "refresh-1", 1800000000, "u1", "ada@example.com", "google"};
};

TEST_F(SessionStoreTest, ASavedFileIsOwnerOnlyAndHoldsNoToken) {
  EXPECT_EQ(store.path(), folder.filePath(QStringLiteral("session.json")));
  const mode_t previous = ::umask(0);  // even a permissive umask gives an owner-only file
  const auto saved = run(store.save(session));
  ::umask(previous);
  ASSERT_FALSE(saved.error) << saved.failure();
  struct stat info {};
  ASSERT_EQ(::stat(store.path().toLocal8Bit().constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const QByteArray bytes = fileBytes();
  EXPECT_FALSE(bytes.contains("access-1"));
  EXPECT_FALSE(bytes.contains("refresh-1"));
  EXPECT_FALSE(bytes.contains("token"));
  EXPECT_EQ(
      native::valueFromJsonText(bytes.toStdString()),
      native::valueFromJsonText(
          R"({"expires_at":1800000000,"user_id":"u1","email":"ada@example.com","provider":"google"})"));
  EXPECT_TRUE(secrets.entries.at(SessionStore::secretKey).find("refresh-1") != std::string::npos);
  EXPECT_EQ(load(), session);
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
            QStringList{QStringLiteral("session.json")});
}

TEST_F(SessionStoreTest, AnOlderFileWithTokensIsReadThenStrippedAtTheNextSave) {
  writeFile(R"({"access_token":"old-a","refresh_token":"old-r","expires_at":5,"email":"e@x.io"})");
  secrets.entries[SessionStore::secretKey] = R"({"access_token":"kc-a","refresh_token":"kc-r"})";
  const auto loaded = load();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->accessToken, "old-a");
  EXPECT_EQ(loaded->refreshToken, "old-r");
  EXPECT_EQ(loaded->userId, "");
  EXPECT_EQ(loaded->provider, "email");
  run(store.save(*loaded));
  EXPECT_FALSE(fileBytes().contains("old-"));
  EXPECT_EQ(load(), loaded);
}

TEST_F(SessionStoreTest, UnusableFilesAreNoSessionAndStayUntouched) {
  secrets.entries[SessionStore::secretKey] = R"({"access_token":"a","refresh_token":"r"})";
  EXPECT_FALSE(load()) << "no file";
  for (const QByteArray& bytes :
       {QByteArray("not json {"), QByteArray("[1,2]"), QByteArray(R"({"expires_at":"5"})"),
        QByteArray(R"({"user_id":"u"})"), QByteArray("\xff\xfe")}) {
    writeFile(bytes);
    EXPECT_FALSE(load()) << bytes.toStdString();
    EXPECT_EQ(fileBytes(), bytes);
  }
  // Without the credential entry a token-free file is no session either.
  secrets.entries.clear();
  writeFile(R"({"expires_at":5})");
  EXPECT_FALSE(load());
}

// What cannot be read as the session file (a deep nesting, a huge file, a pipe, a link,
// another user's file, invalid UTF-8, a folder) is no session, at once, and stays as it is;
// a save then replaces it with an ordinary file.
TEST_F(SessionStoreTest, HostileFilesAreNoSessionAtOnce) {
  secrets.entries[SessionStore::secretKey] = R"({"access_token":"a","refresh_token":"r"})";
  const std::string valid = R"({"expires_at":1800000000,"user_id":"u1"})";
  for (const auto& kind : platform::files::testing::hostileFiles()) {
    SCOPED_TRACE(kind.name);
    QTemporaryDir place;
    SessionStore hostile(place.filePath(QStringLiteral("session.json")), secrets);
    const std::string path = hostile.path().toStdString();
    if (!kind.make(path, valid)) continue;  // another owner needs root
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    std::optional<channel::Value::Map> object{channel::Value::Map{}};
    ASSERT_TRUE(platform::files::testing::returnsWithin(
        std::chrono::seconds(1), path, [&] { object = readSessionFileObject(path); }));
    EXPECT_FALSE(object);
    EXPECT_FALSE(run(hostile.load()).value.value());
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    if (std::string(kind.name) == "folder") continue;  // nothing can be renamed over a folder
    ASSERT_FALSE(run(hostile.save(session)).error);
    EXPECT_EQ(run(hostile.load()).value.value(), session);
  }
}

TEST_F(SessionStoreTest, ClearRemovesTheFileAndTheEntryAndAFailedSecretWriteFailsTheSave) {
  run(store.save(session));
  run(store.clear());
  EXPECT_FALSE(QFile::exists(store.path()));
  EXPECT_TRUE(secrets.entries.empty());
  run(store.clear());  // nothing left to remove is no failure

  secrets.writesFail = true;
  const auto saved = run(store.save(session));
  ASSERT_TRUE(saved.error);
  EXPECT_NE(saved.failure().find("session_secret_not_kept"), std::string::npos);
  EXPECT_FALSE(saved.failure().find("access-1") != std::string::npos);
  EXPECT_FALSE(QFile::exists(store.path()));
}

}  // namespace
}  // namespace quendrile::account
