// A meeting capture of its own for the tests that kill one: the capture session over the
// PulseAudio server given, recording into the given folder until it is killed. Prints
// "recording aec=<true|false>" once the capture runs.
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <thread>

#include "Quendrile/recording/capture_session.h"
#include "Quendrile/recording/tests/child_lines.h"

int main(int argc, char** argv) {
  using namespace quendrile;
  using recording::testing::say;
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <server> <folder>\n", argv[0]);
    return 2;
  }
  try {
    auto media = platform::media::makeMediaFiles();
    auto session = recording::CaptureSession::make(*media, recording::pulseCaptureDevices(argv[1]));
    bool aec = false;
    session->setOnEvent([&aec](const recording::CaptureEvent& event) {
      if (const auto* on = std::get_if<recording::capture_event::Aec>(&event)) aec = on->enabled;
    });
    session->start(argv[2], 60, false);
    say(std::string("recording aec=") + (aec ? "true" : "false"));
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  } catch (const std::exception& error) {
    say(std::string("failed ") + error.what());
    return 1;
  }
}
