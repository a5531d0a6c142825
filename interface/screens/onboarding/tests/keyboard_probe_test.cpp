// The keyboard probe re-checks on a steady pace exactly while its field has the keyboard focus,
// which it loses with the window's activation too.
#include "interface/screens/onboarding/keyboard_probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "interface/design/qd_text.h"
#include "interface/native/copy_records.h"

namespace quendrile::screens::onboarding {
namespace {

// Puts the probe beside a plain line edit in a real, active window, so focus can move between the
// two. Each test starts with the focus on the plain field and the probe idle.
class KeyboardProbeTest : public ::testing::Test {
 protected:
  KeyboardProbeTest() {
    auto* layout = new QVBoxLayout(&window);
    probe = new KeyboardProbe(
        notices, [this] { ++rechecks; }, &window);
    other = new QLineEdit(&window);
    layout->addWidget(probe);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    focus(other);  // the window's activation may have focused the first field
  }

  // Runs the pending events after the change of focus, so that the probe has reacted before the
  // test looks at it.
  void focus(QWidget* widget) {
    widget->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
  }

  // Declared before `window` and so destroyed after it: the probe is a child of the window and was
  // built from these notices.
  native::NoticeCopy notices;
  QWidget window;
  KeyboardProbe* probe = nullptr;
  QLineEdit* other = nullptr;
  int rechecks = 0;
};

TEST_F(KeyboardProbeTest, ShowsTheHintAndTheBody) {
  EXPECT_EQ(probe->field()->placeholderText(), "Tap here, then switch to the Quendrile keyboard");
  std::vector<design::QdText*> texts;
  for (QWidget* child : probe->findChildren<QWidget*>()) {
    if (auto* text = dynamic_cast<design::QdText*>(child)) texts.push_back(text);
  }
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0]->text(),
            "Hold the globe key to pick Quendrile. This step finishes on its own once the keyboard "
            "has appeared.");
}

TEST_F(KeyboardProbeTest, RunsOnlyWhileTheFieldHasTheFocus) {
  EXPECT_FALSE(probe->probing()) << "nothing runs before the field is focused";
  focus(probe->field());
  ASSERT_TRUE(probe->field()->hasFocus());
  EXPECT_TRUE(probe->probing());
  focus(other);
  EXPECT_FALSE(probe->probing()) << "focus moved to another field";
  focus(probe->field());
  EXPECT_TRUE(probe->probing());
}

TEST_F(KeyboardProbeTest, StopsWhenTheWindowIsNoLongerActive) {
  focus(probe->field());
  ASSERT_TRUE(probe->probing());
  // A second top-level window takes the activation, which removes the focus from the field without
  // any other widget of the first window receiving it.
  QWidget elsewhere;
  elsewhere.show();
  elsewhere.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
  EXPECT_FALSE(probe->probing()) << "another window took the keyboard";

  // Nothing sets the focus by hand here. Qt gives it back to the window's last focus widget on
  // activation, and that alone has to start the probe again.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(probe->field()->hasFocus()) << "the field gets its focus back with the window";
  EXPECT_TRUE(probe->probing());
}

TEST_F(KeyboardProbeTest, EachTickRechecks) {
  EXPECT_EQ(KeyboardProbe::kInterval, std::chrono::milliseconds(1500));
  focus(probe->field());
  // Two ticks show a repeating timer and not a single shot. At 1500 ms each they take about 3
  // seconds, well inside the 8 second limit.
  ASSERT_TRUE(QTest::qWaitFor([&] { return rechecks >= 2; }, 8000));
  focus(other);
  const int seen = rechecks;
  // Longer than one interval of 1500 ms, so a timer that still ran would fire at least once before
  // the count is compared.
  QTest::qWait(1800);
  EXPECT_EQ(rechecks, seen) << "no tick after the focus left";
}

}  // namespace
}  // namespace quendrile::screens::onboarding
