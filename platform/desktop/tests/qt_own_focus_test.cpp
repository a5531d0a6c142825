/*
 * Reads the focused widget of a real QApplication and checks the verdict drawn from it: nothing
 * focused at first, then a plain line edit, then a password one. The last reading is requested
 * from a second thread and served through the main queue, so that queue has to be installed before
 * the request and the main thread must keep running events until the answer is there.
 */
#include "platform/desktop/qt/qt_own_focus.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <future>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

namespace quendrile::platform {
namespace {

using Outcome = AccessibilityFocusReading::Outcome;

TEST(QtOwnFocus, ReadsThisApplicationsFocusedObject) {
  // QApplication keeps references to argc and argv, so both are locals declared before it and
  // outlive it.
  int argc = 1;
  char name[] = "qt_own_focus_test";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("Quendrile test");
  dispatch::QtMainQueue main;
  dispatch::ScopedMainQueue scope(main);

  EXPECT_EQ(qtOwnFocusReading().outcome, Outcome::nothingFocused);

  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* plain = new QLineEdit;
  auto* password = new QLineEdit;
  password->setEchoMode(QLineEdit::Password);
  layout->addWidget(plain);
  layout->addWidget(password);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  plain->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return plain->hasFocus(); }));
  AccessibilityFocusReading reading = qtOwnFocusReading();
  EXPECT_EQ(reading.outcome, Outcome::element);
  EXPECT_FALSE(reading.passwordRole);
  EXPECT_EQ(reading.role, "EditableText");
  EXPECT_EQ(reading.app, "Quendrile test");
  EXPECT_EQ(secureFieldVerdict(reading), SecureFieldVerdict::open());

  password->setFocus();
  ASSERT_TRUE(QTest::qWaitFor([&] { return password->hasFocus(); }));
  // From another thread, through the main queue, as the accessibility thread asks.
  auto asked = std::async(std::launch::async, [] { return qtOwnFocus()(); });
  // Waiting has to run the event loop. Calling get() straight away would block the main thread
  // while the other thread waits for it to answer.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  reading = asked.get();
  EXPECT_TRUE(reading.passwordRole);
  EXPECT_EQ(secureFieldVerdict(reading), SecureFieldVerdict::secureFor("ax-secure-text-field"));
}

}  // namespace
}  // namespace quendrile::platform
