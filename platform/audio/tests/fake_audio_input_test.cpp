/*
 * Checks that WAVE files come back as they were written and that bad ones are refused, using real
 * files in a scratch folder, and that the fake input calls its tap only once started and until the
 * tap is removed.
 */
#include "platform/audio/fake/fake_audio_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quendrile::platform {
namespace {

std::filesystem::path scratchFolder() {
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  // The process id keeps test programs that run at the same time from removing each other's files.
  auto folder = std::filesystem::path(binary ? binary : std::filesystem::temp_directory_path()) /
                "test-scratch" / ("platform_audio-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  return folder;
}

TEST(WavFile, RoundTripsBothSampleTypes) {
  auto folder = scratchFolder();
  auto tone = sineWave(22050, 2, 0.1, 300, 0.25f);
  for (auto type : {SampleType::int16, SampleType::float32}) {
    WavAudio audio{{22050, 2, type},
                   type == SampleType::int16 ? toInt16Bytes(tone) : toFloatBytes(tone)};
    auto path = folder / "tone.wav";
    writeWav(path, audio);
    WavAudio back = readWav(path);
    EXPECT_EQ(back.format, audio.format);
    EXPECT_EQ(back.bytes, audio.bytes);
    // 0.1 s at 22050 is 2205 frames for both types, though a stereo frame takes 4 bytes in int16
    // and 8 in float.
    EXPECT_EQ(back.frames(), 2205u);
  }
  std::filesystem::remove_all(folder);
}

TEST(WavFile, RefusesWhatIsNotWave) {
  auto folder = scratchFolder();
  // Both tags are right, but only four bytes follow them, too few for a chunk header, so readWav
  // finds no chunk and calls the file incomplete.
  auto path = folder / "junk.wav";
  { std::ofstream(path) << "RIFF....WAVEjunk"; }
  EXPECT_THROW(readWav(path), WavError);
  EXPECT_THROW(readWav(folder / "missing.wav"), WavError);
  std::filesystem::remove_all(folder);
}

TEST(FakeAudioInput, DeliversInBuffersOnlyWhileRunning) {
  FakeAudioInput input;
  input.format = AudioFormat{8000, 2, SampleType::float32};
  std::vector<std::uint32_t> sizes;
  float last = 0;
  input.installTap([&](const AudioBufferView& view) {
    sizes.push_back(view.frames);
    last = static_cast<const float*>(view.data)[view.frames * 2 - 1];
  });
  // 250 stereo frames hold the values 0 to 499. Buffers of 100 leave a last one of 50, whose final
  // sample is 499 only if it starts at the right place.
  std::vector<float> samples(2 * 250);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
  input.deliver(samples, 100);
  EXPECT_TRUE(sizes.empty());
  input.start();
  input.deliver(samples, 100);
  EXPECT_EQ(sizes, (std::vector<std::uint32_t>{100, 100, 50}));
  EXPECT_EQ(last, 499.0f);
  input.removeTap();
  input.deliver(samples, 100);
  EXPECT_EQ(sizes.size(), 3u);
}

}  // namespace
}  // namespace quendrile::platform
