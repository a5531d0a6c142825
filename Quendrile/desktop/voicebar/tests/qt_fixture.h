// A QApplication for the whole test program and a manual main queue per test, so the bar's
// timers run only when a test moves the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include "Quendrile/desktop/hud/hud.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/manual_queue.h"

namespace quendrile::desktop::testing {

class QtFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "voicebar_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  void advance(double seconds) { main.advanceBy(dispatch::seconds(seconds)); }

  dispatch::ManualQueue main;
  dispatch::ScopedMainQueue scope{main};
};

}  // namespace quendrile::desktop::testing
