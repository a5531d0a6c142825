// A capture run for the crash test: the real mixer, chunk writer and processing copy fed in
// real time, chunks of the given length (one second unless told). Prints "started", one
// "chunk <index>" line per closed chunk and "stopped" when it ends by itself after the given
// seconds.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "Quendrile/recording/mixer_writer.h"
#include "Quendrile/recording/tests/child_lines.h"
#include "Quendrile/recording/tests/realtime_feeders.h"

int main(int argc, char** argv) {
  using namespace quendrile;
  using recording::testing::say;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <run folder> <seconds> [<chunk seconds>]\n", argv[0]);
    return 2;
  }
  const int chunkSeconds = argc > 3 ? std::stoi(argv[3]) : 1;
  try {
    auto media = platform::media::makeMediaFiles();
    recording::MixerWriter mixer(*media, nullptr, 1);
    mixer.onChunkDone = [](int index, const std::string&) {
      say("chunk " + std::to_string(index));
    };
    mixer.onWriteError = [](const std::string& message) { say("error " + message); };
    mixer.start(argv[1], chunkSeconds, true);
    say("started");
    {
      recording::testing::RealtimeFeeders feeders(mixer);
      std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(argv[2])));
    }
    const auto result = mixer.stop();
    say("stopped " + std::to_string(result.chunks.size()));
    return 0;
  } catch (const std::exception& error) {
    say(std::string("failed ") + error.what());
    return 1;
  }
}
