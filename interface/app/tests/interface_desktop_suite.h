// One application with this interface library in its main window, on a test desktop of its
// own (display, buses, private sound server shaped by `Sound`) per suite, under `Folder`;
// `Prepare`, when given, readies the harness in that folder before the start. For programs that
// define QUENDRILE_TEXT_TARGET and QUENDRILE_APP_LIBRARY.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "Quendrile/app/testing/desktop_harness.h"
#include "platform/audio/testing/private_pulse_daemon.h"
#include "platform/desktop/testing/xvfb_test.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::app::testing {

template <const char* Folder,
          void (*Prepare)(DesktopHarness&, const std::filesystem::path&) = nullptr,
          platform::testing::PrivatePulseDaemonOptions Sound = {}>
class InterfaceDesktopSuite : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    folder = new std::filesystem::path(platform::testing::testFolder(Folder));
    harness = new DesktopHarness(*folder, QUENDRILE_TEXT_TARGET, Sound);
    if (!harness->ready()) return;
    if constexpr (Prepare != nullptr) Prepare(*harness, *folder);
    failure = harness->startApplicationWithInterface(QUENDRILE_APP_LIBRARY);
  }
  static void TearDownTestSuite() {
    delete harness;
    harness = nullptr;
    delete folder;
    folder = nullptr;
  }

 protected:
  void SetUp() override {
    QUENDRILE_REQUIRE_FIXTURE(harness->ready(), harness->why());
    ASSERT_FALSE(failure) << *failure << ::testing::PrintToString(harness->shellLog());
  }

  static inline std::filesystem::path* folder = nullptr;
  static inline DesktopHarness* harness = nullptr;
  static inline std::optional<std::string> failure;
};

}  // namespace quendrile::app::testing
