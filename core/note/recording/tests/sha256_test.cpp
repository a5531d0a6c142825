// The streamed SHA-256 forms agree with the one-shot digest.
#include "core/note/recording/sha256.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace quendrile::note::local_recording {
namespace {

TEST(Sha256Stream, PiecesGiveTheDigestOfTheWhole) {
  const std::string text = "abc";
  EXPECT_EQ(sha256_hex(text), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The length is no multiple of 4096 or 1 << 20, so the last piece is a short one: with 1 << 20
  // the pieces are 1,048,576, 1,048,576 and 902,849 bytes.
  std::string big(3'000'001, '\0');
  // i * 7 alone repeats every 256 bytes; adding i / 253 shifts the pattern, so a dropped or
  // swapped piece would change the digest.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 253);
  for (const std::size_t piece : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 20}) {
    Sha256Stream stream;
    for (std::size_t at = 0; at < big.size(); at += piece)
      stream.update(std::string_view(big).substr(at, piece));
    EXPECT_EQ(stream.finish_hex(), sha256_hex(big)) << "pieces of " << piece;
  }
  Sha256Stream empty;
  EXPECT_EQ(empty.finish_hex(), sha256_hex(""));
  EXPECT_THROW(empty.update("x"), std::runtime_error) << "a finished digest takes no more bytes";
}

TEST(Sha256Stream, AnOpenFileIsHashedFromWhereItStands) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("quendrile-sha256-" + std::to_string(::getpid()) + ".bin");
  std::string content(2'500'000, 'q');
  content[1'048'576] = 'x';  // across the first read's end
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is opened for reading below.
  std::ofstream(path, std::ios::binary) << content;

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(sha256_hex_of_descriptor(fd), sha256_hex(content));
  // From offset 10 the remaining 2,499,990 bytes are expected; hashing that rewound first would
  // cover all 2,500,000.
  ASSERT_EQ(::lseek(fd, 10, SEEK_SET), 10);
  EXPECT_EQ(sha256_hex_of_descriptor(fd), sha256_hex(std::string_view(content).substr(10)));
  ::close(fd);
  std::filesystem::remove(path);

  // A directory can be opened read-only, but read() on it fails, which reaches the error path
  // without a broken disk.
  const int folder =
      ::open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_THROW(sha256_hex_of_descriptor(folder), std::system_error)
      << "a failing read gives no digest";
  ::close(folder);
}

}  // namespace
}  // namespace quendrile::note::local_recording
