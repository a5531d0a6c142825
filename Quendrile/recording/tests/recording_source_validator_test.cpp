// The source validator over real files: refusals before any read, the one-entry digest
// cache, versions that follow the file's identity, and changes while hashing.
#include "Quendrile/recording/recording_source_validator.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "core/note/recording/sha256.h"
#include "platform/media/testing/media_fixtures.h"

namespace quendrile::recording {
namespace {

namespace fs = std::filesystem;
using Error = RecordingSourceError;
using platform::media::testing::readBytes;

// The id doubles as the recording's folder name. The validator accepts it as it stands, so each
// refusal tested with it has to come from the path or the file.
constexpr const char* kId = "rec-2024-05-01-abc";

// Returns an empty optional when the action finishes normally, so one comparison covers both
// success and refusal. Another kind of exception is not caught here and fails the test.
std::optional<Error> errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const RecordingSourceFailure& failure) {
    return failure.error();
  }
  return std::nullopt;
}

// Truncating rewrites the file in place, so the path keeps its inode while size and modification
// time change. The temporary stream is destroyed at the end of the statement, which flushes the
// bytes before the caller goes on.
void writeBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class RecordingSourceValidatorTest : public ::testing::Test {
 protected:
  RecordingSourceValidatorTest() {
    fs::create_directories(root() / kId);
    // A little over 2 MiB: three blocks of hashing.
    std::string bytes(2 * 1024 * 1024 + 5, '\0');
    // The pattern repeats after 251 bytes, which does not divide 1 MiB: the second MiB starts at
    // phase 149. The blocks therefore differ, and hashing one twice or in the wrong order would
    // change the digest.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 % 251);
    writeBytes(file(), bytes);
    // A real neighbour of the audio file, so that asking for it is refused for its name and not
    // because it is absent.
    writeBytes(root() / kId / "session.json", "{}");
  }

  // The root sits two folders below the temporary one, so the link tests can reach both its parent
  // and its grandparent through a link.
  fs::path root() const { return folder_ / "home" / ".quendrile" / "recordings"; }
  fs::path file() const { return root() / kId / "recording.m4a"; }

  platform::media::testing::TemporaryFolder folder_;
  // Cancelling is lasting, so a test that cancels this token needs another one for later
  // inspections. The fixture is built anew for each test, which keeps the cancellation from
  // spreading.
  RecordingCancellation token_;
};

TEST_F(RecordingSourceValidatorTest, RefusesEveryOtherPathBeforeOpeningIt) {
  RecordingSourceValidator validator(root());
  const std::string good = file().string();
  struct Case {
    const char* name;
    std::string path;
    std::string id;
  };
  // Paths with "." or ".." are refused even where they would resolve to the good file: the
  // spelling itself counts. The case with another recording's id uses the good path, so there the
  // mismatch alone decides.
  for (const Case& c : {
           Case{"upper-case id", (root() / "rec-ABC" / "recording.m4a").string(), "rec-ABC"},
           Case{"id without rec-", (root() / "2024" / "recording.m4a").string(), "2024"},
           Case{"bare rec-", (root() / "rec-" / "recording.m4a").string(), "rec-"},
           Case{"parent-folder piece", (root() / kId / ".." / kId / "recording.m4a").string(), kId},
           Case{"dot piece", (root() / "." / kId / "recording.m4a").string(), kId},
           Case{"relative path", "recordings/" + std::string(kId) + "/recording.m4a", kId},
           Case{"other file in the folder", (root() / kId / "session.json").string(), kId},
           Case{"another recording's id", good, "rec-other"},
           Case{"missing file", (root() / "rec-missing" / "recording.m4a").string(), "rec-missing"},
       }) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { validator.inspect(c.path, c.id, std::nullopt, token_); }),
              Error::badPath);
  }
  // The counter rises when a digest is computed. Zero after the nine refusals shows that none of
  // them got as far as hashing.
  EXPECT_EQ(validator.hashes(), 0u);

  // An id past the store's 128 bytes is refused although its folder and file exist.
  const std::string longId = "rec-" + std::string(125, 'a');
  // 4 + 125 = 129 bytes, one too many. The next id has 4 + 124 = 128 and is accepted, which pins
  // the limit from both sides.
  fs::create_directories(root() / longId);
  writeBytes(root() / longId / "recording.m4a", "audio");
  EXPECT_EQ(errorOf([&] {
              validator.inspect((root() / longId / "recording.m4a").string(), longId, std::nullopt,
                                token_);
            }),
            Error::badPath);
  const std::string longest = "rec-" + std::string(124, 'a');
  fs::create_directories(root() / longest);
  writeBytes(root() / longest / "recording.m4a", "audio");
  EXPECT_EQ(errorOf([&] {
              validator.inspect((root() / longest / "recording.m4a").string(), longest,
                                std::nullopt, token_);
            }),
            std::nullopt);
  // Doubled slashes are only spelling.
  const std::string doubled = root().string() + "//" + kId + "/recording.m4a";
  // The returned url is the plain spelling, not the caller's string with the doubled slash.
  EXPECT_EQ(validator.inspect(doubled, kId, std::nullopt, token_).url, file());
}

// The path string is well formed in each block, so a refusal has to come from what is on disk. The
// first two blocks put the tree back afterwards because the later ones use the same file.
TEST_F(RecordingSourceValidatorTest, RefusesLinksAnywhereBelowTheRootsParentAndEmptyFiles) {
  const std::string path = file().string();
  {
    // The recording folder is a link to a real folder holding the file.
    fs::rename(root() / kId, root() / "real");
    fs::create_directory_symlink(root() / "real", root() / kId);
    RecordingSourceValidator validator(root());
    EXPECT_EQ(errorOf([&] { validator.inspect(path, kId, std::nullopt, token_); }), Error::badPath);
    // This removes the link and leaves its target alone. It has to go first, since the real folder
    // cannot be renamed onto a link that still holds the name.
    fs::remove(root() / kId);
    fs::rename(root() / "real", root() / kId);
  }
  {
    // The file itself is a link.
    fs::rename(file(), root() / kId / "data.bin");
    fs::create_symlink(root() / kId / "data.bin", file());
    RecordingSourceValidator validator(root());
    EXPECT_EQ(errorOf([&] { validator.inspect(path, kId, std::nullopt, token_); }), Error::badPath);
    fs::remove(file());
    fs::rename(root() / kId / "data.bin", file());
  }
  {
    // The root's parent is a link.
    const fs::path linked = folder_ / "linked-home";
    // The root given below is linked-home/recordings, which makes the link its direct parent.
    fs::create_directory_symlink(folder_ / "home" / ".quendrile", linked);
    RecordingSourceValidator validator(linked / "recordings");
    const std::string through = (linked / "recordings" / kId / "recording.m4a").string();
    EXPECT_EQ(errorOf([&] { validator.inspect(through, kId, std::nullopt, token_); }),
              Error::badPath);
  }
  {
    // A link above the root's parent: the resolved file is elsewhere.
    const fs::path above = folder_ / "above";
    // Here the root's parent, above/.quendrile, is a real folder. Looking for links from that
    // parent downwards would find nothing, so the full path has to be resolved and compared.
    fs::create_directory_symlink(folder_ / "home", above);
    RecordingSourceValidator validator(above / ".quendrile" / "recordings");
    const std::string through =
        (above / ".quendrile" / "recordings" / kId / "recording.m4a").string();
    EXPECT_EQ(errorOf([&] { validator.inspect(through, kId, std::nullopt, token_); }),
              Error::badPath);
  }
  // Emptied last, because the blocks above need a file with content. Path and file type are now
  // right, so the zero length alone causes the refusal.
  writeBytes(file(), "");
  RecordingSourceValidator validator(root());
  EXPECT_EQ(errorOf([&] { validator.inspect(path, kId, std::nullopt, token_); }), Error::badPath);
}

TEST_F(RecordingSourceValidatorTest, HashesOnceAndVersionsFollowTheFilesIdentity) {
  RecordingSourceValidator validator(root());
  const std::string path = file().string();
  const auto first = validator.inspect(path, kId, std::nullopt, token_);
  // The expected digest comes from reading the file whole, independently of the validator's
  // hashing in blocks.
  EXPECT_EQ(first.audioSha256, note::local_recording::sha256_hex(readBytes(file())));
  EXPECT_EQ(first.byteCount, static_cast<std::int64_t>(fs::file_size(file())));
  EXPECT_EQ(first.sourceVersion.substr(0, 7), "sha256:");
  EXPECT_TRUE(note::local_recording::is_sha256_hex(first.sourceVersion.substr(7)));
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  const std::string text =
      "local-whisper-window-v1:" + first.audioSha256 + ":" + std::to_string(status.st_dev) + ":" +
      std::to_string(status.st_ino) + ":" + std::to_string(status.st_size) + ":" +
      std::to_string(status.st_mtim.tv_sec) + ":" + std::to_string(status.st_mtim.tv_nsec);
  // The version is a digest of the text above: content digest, device, inode, size and both parts
  // of the modification time. A change in one of them gives a new version even when the audio
  // bytes are equal.
  EXPECT_EQ(first.sourceVersion, "sha256:" + note::local_recording::sha256_hex(text));

  const auto second = validator.inspect(path, kId, first.sourceVersion, token_);
  EXPECT_EQ(second.sourceVersion, first.sourceVersion);
  // The file's state had not changed, so the second inspection took its digest from the cache.
  EXPECT_EQ(validator.hashes(), 1u);
  // Success is a plain return; a refusal would throw and fail the test.
  validator.validate(first, path, kId);

  // Touching the file: hashed again, same digest, another version; the old one is stale.
  const timespec times[2] = {{0, UTIME_OMIT}, {status.st_mtim.tv_sec + 5, 123}};
  // The access time is left alone and the modification time moves by five seconds. Bytes, size and
  // inode stay, so the time alone makes the old version stale.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(errorOf([&] { validator.validate(first, path, kId); }), Error::sourceChanged);
  EXPECT_EQ(errorOf([&] { validator.inspect(path, kId, first.sourceVersion, token_); }),
            Error::sourceChanged);
  // One hash from the first inspection and one from the refused one. The validate calls added
  // none: they compare the file's state without reading its content again.
  EXPECT_EQ(validator.hashes(), 2u);
  // The refused inspection still cached the new state: a retry does not hash.
  const auto touched = validator.inspect(path, kId, std::nullopt, token_);
  EXPECT_EQ(validator.hashes(), 2u);
  EXPECT_EQ(touched.audioSha256, first.audioSha256);
  EXPECT_NE(touched.sourceVersion, first.sourceVersion);

  // A copy with the same bytes moved over it is another file.
  fs::copy_file(file(), root() / kId / "copy.tmp");
  // The copy was made while the original still existed, so it has its own inode. The rename then
  // puts that inode under the old path.
  fs::rename(root() / kId / "copy.tmp", file());
  EXPECT_EQ(errorOf([&] { validator.validate(touched, path, kId); }), Error::sourceChanged);
  // The file is stale here as well, yet the answer is badPath: path and id are checked before the
  // comparison with the earlier state.
  EXPECT_EQ(errorOf([&] { validator.validate(touched, path, "rec-other"); }), Error::badPath);
}

TEST_F(RecordingSourceValidatorTest, CancelOrAppendWhileHashingYieldsNoDigest) {
  RecordingSourceValidator validator(root());
  const std::string path = file().string();
  // Fills the cache and keeps the original digest for the comparison near the end.
  const auto lease = validator.inspect(path, kId, std::nullopt, token_);

  // Rewrite the file so that the cached entry does not apply, then stop part way.
  writeBytes(file(), readBytes(file()) + "more");
  int blocks = 0;
  // The hook receives block numbers from zero, so cancelling at block 1 falls within the second of
  // three blocks.
  validator.setBlockHookForTesting([&](std::int64_t block) {
    blocks = static_cast<int>(block) + 1;
    if (block == 1) token_.cancel();
  });
  EXPECT_EQ(errorOf([&] { validator.inspect(path, kId, std::nullopt, token_); }), Error::cancelled);
  EXPECT_EQ(blocks, 2);  // stopped at the next block, not at the end

  // The shared token stays cancelled, so a further inspection with it would stop before reaching
  // the append.
  RecordingCancellation fresh;
  validator.setBlockHookForTesting([&](std::int64_t block) {
    if (block == 1) {
      // The file grows while it is being read. No expected version was passed, so the refusal
      // comes from comparing the file's state around the hashing.
      std::ofstream(file(), std::ios::binary | std::ios::app) << "appended";
    }
  });
  EXPECT_EQ(errorOf([&] { validator.inspect(path, kId, std::nullopt, fresh); }),
            Error::sourceChanged);
  // Without clearing the hook, the next inspection would append again and be refused too.
  validator.setBlockHookForTesting({});
  // Neither left a cache entry behind: the next inspection hashes the current file.
  const auto hashesBefore = validator.hashes();
  const auto now = validator.inspect(path, kId, std::nullopt, fresh);
  EXPECT_EQ(validator.hashes(), hashesBefore + 1);
  EXPECT_EQ(now.audioSha256, note::local_recording::sha256_hex(readBytes(file())));
  EXPECT_NE(now.audioSha256, lease.audioSha256);

  // A token cancelled before the start stops everything.
  EXPECT_EQ(errorOf([&] { validator.inspect(path, kId, std::nullopt, token_); }), Error::cancelled);
}

}  // namespace
}  // namespace quendrile::recording
