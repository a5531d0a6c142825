/*
 * Checks what the capsule's content view builds for a feedback: which items appear, their tint,
 * the accessible name and value, how long text is shortened, and where the ring sits. Each test
 * calls the fixture's apply(), which derives both labels from the same strings, and then looks at
 * the view's children. One view serves several calls in a test, so leftovers of an earlier
 * feedback would show up as well.
 */
#include <gtest/gtest.h>

#include "Quendrile/desktop/voicebar/feedback_content_view.h"
#include "Quendrile/desktop/voicebar/tests/qt_fixture.h"

namespace quendrile::desktop {
namespace {

using Kind = NativeFeedback::Kind;

class ContentViewTest : public testing::QtFixture {
 protected:
  double apply(const NativeFeedback& feedback, double limit = 440,
               std::optional<std::string> language = std::nullopt) {
    return view.apply(feedback, feedback.label(copy), language, displayLabel(feedback, copy),
                      limit);
  }
  template <class T>
  int count() const {
    // The search goes through all levels, so it also finds the keycaps, which are children of
    // their row and not of the view.
    return static_cast<int>(view.findChildren<T*>().size());
  }

  // Fixed options for the length of each test, so the settings of the machine do not change the
  // outcome.
  hud::ScopedDisplayOptions display{{}};
  MenuStrings copy;
  // A widget needs a QApplication; the base fixture makes it in SetUpTestSuite, which runs before
  // this member is built.
  FeedbackContentView view;
};

TEST_F(ContentViewTest, ItemsOfEachFeedback) {
  struct Case {
    NativeFeedback feedback;
    bool wave, dots, icon, text;
    int keycaps;
    bool ring;
    std::string value;
  };
  const auto of = NativeFeedback::of;
  const std::vector<Case> cases = {
      {of(Kind::listening), true, false, false, false, 0, false, ""},
      {of(Kind::processing), false, true, false, false, 0, false, ""},
      {of(Kind::success), false, false, true, false, 0, false, ""},
      {of(Kind::clipboard), false, false, true, true, 2, false, "Ctrl+V"},
      {of(Kind::appChanged), false, false, true, true, 2, false, "Ctrl+V"},
      {of(Kind::confirmCancel), false, false, true, true, 1, true, ""},
      {of(Kind::failure), false, false, true, true, 0, false, ""},
      {of(Kind::ready), false, false, true, true, 0, false, ""},
      {NativeFeedback::refused(std::nullopt), false, false, true, true, 0, false, ""},
      {NativeFeedback::notice("word_added"), false, false, true, true, 0, false, ""},
      {NativeFeedback::cancelKeyTaken("Escape"), false, false, true, true, 0, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(kindName(c.feedback.kind())));
    const double width = apply(c.feedback);
    // The view itself is never shown, so isVisible() would be false throughout. isVisibleTo() asks
    // whether the wave would show along with its parent.
    EXPECT_EQ(view.wave()->isVisibleTo(&view), c.wave);
    EXPECT_EQ(count<hud::HudDots>(), c.dots ? 1 : 0);
    EXPECT_EQ(view.icon() != nullptr, c.icon);
    EXPECT_EQ(count<hud::HudLabel>(), c.text ? 1 : 0);
    EXPECT_EQ(count<hud::HudKeycap>(), c.keycaps);
    EXPECT_EQ(view.ring() != nullptr, c.ring);
    EXPECT_EQ(view.accessibilityValue(), c.value);
    EXPECT_EQ(view.accessibleName().toStdString(), c.feedback.label(copy));
    EXPECT_EQ(view.size(), QSize(static_cast<int>(width), 36));
    if (!c.text) {
      // Kinds without text share one width, so the capsule does not change size between listening,
      // processing and success.
      EXPECT_EQ(width, 64);
    }
    if (view.icon()) {
      EXPECT_EQ(view.icon()->symbol(), c.feedback.symbol());
    }
  }
}

TEST_F(ContentViewTest, TintsFollowToneAndContrast) {
  apply(NativeFeedback::of(Kind::failure));
  EXPECT_EQ(view.icon()->tint(), hud::criticalColour());
  apply(NativeFeedback::refused("accessibility_not_working"));
  EXPECT_EQ(view.icon()->tint(), hud::attentionColour());
  // The third option is increased contrast. The same failure that was drawn in the critical colour
  // now takes the content colour.
  hud::ScopedDisplayOptions contrast({false, false, true});
  apply(NativeFeedback::of(Kind::failure));
  EXPECT_EQ(view.icon()->tint(), hud::contentColour());
}

TEST_F(ContentViewTest, SuccessNamesTheDetectedLanguage) {
  apply(NativeFeedback::of(Kind::success), 440, "ko");
  EXPECT_EQ(view.accessibilityValue(), "KO");
  // The second call goes to the same view, so it also shows that the earlier "KO" is cleared.
  apply(NativeFeedback::of(Kind::success), 440, std::nullopt);
  EXPECT_EQ(view.accessibilityValue(), "");
}

TEST_F(ContentViewTest, LongTextIsShortenedToItsClauseThenCut) {
  const NativeFeedback notice = NativeFeedback::notice("long");
  // The notice "long" finds its text under the key "live_long". The text has a colon, so there is
  // a leading clause to fall back on.
  copy = MenuStrings(
      MenuStrings::Map{{"live_long", "Model missing: download it again from the settings window"}});
  const double wide = apply(notice, 440);
  auto* label = view.findChild<hud::HudLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->shownText().toStdString(),
            "Model missing: download it again from the settings window");

  // Too wide for 180: the leading clause alone.
  const double narrow = apply(notice, 180);
  // Looked up again after each apply(), because the previous label has been deleted.
  label = view.findChild<hud::HudLabel*>();
  EXPECT_EQ(label->string().toStdString(), "Model missing");
  EXPECT_LT(narrow, wide);

  // Even the clause is too wide for 80: cut to the room with an ellipsis.
  EXPECT_EQ(apply(notice, 80), 80);
  label = view.findChild<hud::HudLabel*>();
  // Of the limit of 80, the icon takes 16, and 28 and 8 go to the space around the items, which
  // leaves 28 for the text.
  EXPECT_EQ(label->width(), 80 - 28 - 16 - 8);
  EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
}

TEST_F(ContentViewTest, RingIsCentredOnTheIcon) {
  apply(NativeFeedback::of(Kind::confirmCancel));
  ASSERT_NE(view.ring(), nullptr);
  const QRect icon = view.icon()->geometry();
  const QRect ring = view.ring()->geometry();
  // 13 and 8 are half the sides of the ring and the icon, so equal sums mean a common centre.
  EXPECT_EQ(ring.x() + 13, icon.x() + 8);
  EXPECT_EQ(ring.y() + 13, icon.y() + 8);
}

}  // namespace
}  // namespace quendrile::desktop
