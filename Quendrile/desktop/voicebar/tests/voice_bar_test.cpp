/*
 * Drives a voice bar through dictation states, moves time on with `advance` (in seconds) and
 * checks what the bar then shows, polls and animates. Feedback enters either as state words
 * through `show`, which ignores repeats, or directly through `present` and the timed asides.
 * Panel, content and surface do not exist before the first presentation, so the tests present
 * something before reading them. Many checks sit on both sides of a deadline, or run past a timer
 * left by an earlier feedback to prove that it no longer acts.
 */
#include "Quendrile/desktop/voicebar/voice_bar.h"

#include <gtest/gtest.h>

#include "Quendrile/desktop/hud/hud_views.h"
#include "Quendrile/desktop/voicebar/tests/qt_fixture.h"

namespace quendrile::desktop {
namespace {

using Kind = NativeFeedback::Kind;

class VoiceBarTest : public testing::QtFixture {
 protected:
  // A panel that was never built counts as hidden, so this may be called before any presentation.
  bool visible() const { return bar.panel() && bar.panel()->isVisible(); }
  // Gives an empty string both when there is no content yet and when the content has no icon.
  std::string iconSymbol() const {
    return bar.content() && bar.content()->icon() ? bar.content()->icon()->symbol() : "";
  }

  // Declared before `bar` so that the options are in force when the bar is constructed and outlive
  // it.
  hud::ScopedDisplayOptions display{{}};
  VoiceBar bar;
};

TEST_F(VoiceBarTest, BuildsNothingUntilTheFirstPresentation) {
  EXPECT_EQ(bar.panel(), nullptr);
  // The bar starts with "idle" and no outcome as its previous words, so this call counts as a
  // repeat.
  bar.show("idle", std::nullopt);  // the initial words: nothing to do
  bar.show("listening", std::nullopt);
  ASSERT_NE(bar.panel(), nullptr);
  EXPECT_TRUE(visible());
  const auto flags = bar.panel()->windowFlags();
  EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
  EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(bar.panel()->size(), QSize(520, 134));
  EXPECT_FALSE(bar.panel()->isActiveWindow());
}

TEST_F(VoiceBarTest, RepeatedStateWordsPresentOnce) {
  bar.show("listening", std::nullopt);
  // The generation counts presentations, so an unchanged value shows that the second call
  // presented nothing, which the feedback alone could not tell.
  const auto generation = bar.generation();
  bar.show("listening", std::nullopt);
  EXPECT_EQ(bar.generation(), generation);

  bar.show("finished", std::string("copied"));
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::clipboard));
  const auto afterCopied = bar.generation();
  // Only the outcome differs from the last words, and the clipboard feedback has to stay: the
  // later "inserted" must not replace it.
  bar.show("finished", std::string("inserted"));
  EXPECT_EQ(bar.generation(), afterCopied);
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::clipboard));
}

TEST_F(VoiceBarTest, HoldTimeHidesUnlessANewerFeedbackCame) {
  bar.present(NativeFeedback::of(Kind::success));
  // Success is held for 1 second: at 0.999 the bar still stands, and the last millisecond starts
  // the 0.22 second fade.
  advance(0.999);
  EXPECT_FALSE(bar.leaving());
  advance(0.001);
  EXPECT_TRUE(bar.leaving());
  EXPECT_TRUE(visible());  // still fading
  advance(0.22);
  EXPECT_FALSE(visible());
  EXPECT_FALSE(bar.leaving());

  // A listening at t + 0.5 makes the stale hold do nothing.
  bar.present(NativeFeedback::of(Kind::success));
  // Half of the 1 second hold is still to run, so the old dismissal falls due within the 3 seconds
  // below.
  advance(0.5);
  bar.present(NativeFeedback::of(Kind::listening));
  advance(3);
  EXPECT_TRUE(visible());
  EXPECT_FALSE(bar.leaving());
}

TEST_F(VoiceBarTest, CancelledFadesOutWithTheLastContent) {
  bar.show("cancelled", std::nullopt);  // hidden: nothing happens
  EXPECT_EQ(bar.panel(), nullptr);

  bar.show("listening", std::nullopt);
  bar.show("processing", std::nullopt);
  ASSERT_NE(bar.content(), nullptr);
  bar.show("cancelled", std::nullopt);
  // The feedback becomes cancelled while the content stays that of processing, so during this fade
  // the two differ on purpose.
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::cancelled));
  EXPECT_TRUE(bar.leaving());
  // The capsule was not re-rendered: no icon, the dots remain.
  EXPECT_EQ(bar.content()->icon(), nullptr);
  EXPECT_NE(bar.content()->findChild<hud::HudDots*>(), nullptr);
  advance(0.22);
  EXPECT_FALSE(visible());
}

TEST_F(VoiceBarTest, PresentationDuringTheFadeBringsTheBarBack) {
  bar.present(NativeFeedback::of(Kind::success));
  bar.dismiss(false);
  EXPECT_TRUE(bar.leaving());
  EXPECT_TRUE(bar.surface()->transform()->has("leave"));
  // Stops partway through the 0.22 second fade; the full second further down passes the point
  // where that fade would have hidden the panel.
  advance(0.1);
  bar.present(NativeFeedback::of(Kind::listening));
  EXPECT_FALSE(bar.leaving());
  EXPECT_FALSE(bar.surface()->transform()->has("leave"));
  advance(1);
  EXPECT_TRUE(visible());
  EXPECT_NEAR(bar.panel()->windowOpacity(), 1.0, 1e-3);
}

TEST_F(VoiceBarTest, CancelConfirmationShowsElapsedTimeThenRestores) {
  // Full input level, so that a wave which is polled again can be recognised by its height at the
  // end.
  bar.level = [] { return 1.0f; };
  bar.show("listening", std::nullopt);
  EXPECT_TRUE(bar.polling());
  bar.showCancelConfirm(75);
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::confirmCancel));
  EXPECT_FALSE(bar.polling());
  EXPECT_EQ(iconSymbol(), "xmark");
  auto* label = bar.content()->findChild<hud::HudLabel*>();
  ASSERT_NE(label, nullptr);
  // The key is drawn as a separate keycap, so the label holds only the rest of the sentence; the
  // accessible name has it whole.
  EXPECT_EQ(label->string(), "again to cancel");
  auto* keycap = bar.content()->findChild<hud::HudKeycap*>();
  ASSERT_NE(keycap, nullptr);
  EXPECT_EQ(keycap->key(), "Esc");
  ASSERT_NE(bar.content()->ring(), nullptr);
  // 75 seconds are written as minutes and seconds, 1:15.
  EXPECT_EQ(bar.content()->accessibilityValue(), "1:15 \xE2\x8E\x8B");
  EXPECT_EQ(bar.content()->accessibleName().toStdString(), "Press Esc again to cancel");
  advance(1);
  // The ring drains over the 2 seconds of the confirmation, so half is left after 1 second.
  EXPECT_NEAR(bar.content()->ring()->strokeEnd(), 0.5, 1e-6);
  advance(1);
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::listening));
  EXPECT_TRUE(bar.polling());
  advance(0.5);
  EXPECT_NEAR(bar.content()->wave()->barHeights()[2], 16, 1e-6);

  // A negative elapsed time is shown as zero.
  bar.showCancelConfirm(-4);
  EXPECT_EQ(bar.content()->accessibilityValue(), "0:00 \xE2\x8E\x8B");
}

// A word shown beside the live state (a press while still working, a result that ended after
// the next dictation began) gives the bar back to the live state after its time; with nothing
// on show it is shown and goes as usual.
TEST_F(VoiceBarTest, AWordAsideReturnsToTheLiveStateAfterItsTime) {
  bar.show("processing", std::nullopt);
  bar.showAside(NativeFeedback::of(Kind::busy));
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::busy));
  EXPECT_EQ(iconSymbol(), "ellipsis");
  // The busy word is held for about 3 seconds: still there at 2.9, gone at 3.1.
  advance(2.9);
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::busy));
  advance(0.2);
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::processing));
  EXPECT_TRUE(visible());
  advance(10);
  EXPECT_TRUE(visible()) << "the live state stays until it changes";

  bar.show("listening", std::nullopt);
  bar.showAside(NativeFeedback::of(Kind::appChanged));
  // The aside was to give way to listening, but a newer presentation cancels that return;
  // otherwise listening would come back over processing.
  bar.show("processing", std::nullopt);  // the live state moved on meanwhile
  advance(4);
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::processing));

  bar.dismiss(true);
  // Lets the fade finish, because `showAside` behaves differently when nothing is on screen: there
  // is no state to return to, so the bar hides by itself.
  advance(1);
  ASSERT_FALSE(visible());
  bar.showAside(NativeFeedback::of(Kind::failure));
  EXPECT_TRUE(visible());
  advance(3.5);
  EXPECT_FALSE(visible());
}

TEST_F(VoiceBarTest, ATakenCancelKeyIsNamedThenListeningComesBack) {
  bar.level = [] { return 1.0f; };
  bar.show("listening", std::nullopt);
  bar.showCancelKeyTaken("Escape");
  EXPECT_EQ(bar.feedback(), NativeFeedback::cancelKeyTaken("Escape"));
  EXPECT_FALSE(bar.polling());
  EXPECT_EQ(iconSymbol(), "keyboard");
  auto* label = bar.content()->findChild<hud::HudLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->string().toStdString(),
            "Escape is taken by the desktop \xE2\x80\x94 change it in Settings");
  EXPECT_EQ(bar.content()->accessibleName().toStdString(),
            "Escape is taken by the desktop \xE2\x80\x94 change it in Settings");
  // The warning lasts 4 seconds, checked at 3.5 and again at exactly 4.
  advance(3.5);
  EXPECT_TRUE(bar.feedback().is(Kind::cancelKeyTaken));
  advance(0.5);
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::listening));
  EXPECT_TRUE(bar.polling());

  // The dictation moving on replaces the warning, which then restores nothing.
  bar.showCancelKeyTaken("F13");
  bar.show("processing", std::nullopt);
  advance(4);
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::processing));
}

TEST_F(VoiceBarTest, ConfirmationGivesWayToANewerFeedback) {
  bar.show("listening", std::nullopt);
  bar.showCancelConfirm(3);
  advance(1);
  bar.show("cancelled", std::nullopt);
  // Passes both the confirmation's 2 second mark, where listening would have been restored, and
  // the end of the fade.
  advance(2);
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::cancelled));
  EXPECT_FALSE(visible());
}

TEST_F(VoiceBarTest, SettingSwitchedOffForgetsTheLastWords) {
  bar.show("listening", std::nullopt);
  // With `true` the last words are forgotten. Otherwise the second "listening" would count as a
  // repeat and the bar would stay hidden.
  bar.dismiss(true);
  advance(0.22);
  EXPECT_FALSE(visible());
  EXPECT_FALSE(bar.polling());
  bar.show("listening", std::nullopt);
  EXPECT_TRUE(visible());
  EXPECT_EQ(bar.feedback(), NativeFeedback::of(Kind::listening));
}

TEST_F(VoiceBarTest, ReduceMotionStopsMotionButNotFades) {
  // Overrides the fixture's options before the first presentation, so the panel is built with
  // motion reduced.
  hud::ScopedDisplayOptions reduced({true, false, false});
  bar.show("listening", std::nullopt);
  EXPECT_FALSE(bar.polling());
  EXPECT_FALSE(bar.surface()->transform()->has("enter"));
  // Without polling the wave keeps a still height instead of following the level.
  EXPECT_NEAR(bar.content()->wave()->barHeights()[2], 9.616, 1e-6);
  bar.present(NativeFeedback::of(Kind::success));
  EXPECT_FALSE(bar.surface()->transform()->has("nudge"));
  // Already at full scale with no time passed, so the icon does not pop in.
  EXPECT_EQ(bar.content()->icon()->scaleNow(), 1);
  bar.dismiss(false);
  EXPECT_FALSE(bar.surface()->transform()->has("leave"));
  // The opacity fade still takes its 0.22 seconds (0.1 + 0.12), though the capsule itself does not
  // move.
  advance(0.1);
  EXPECT_TRUE(visible());
  advance(0.12);
  EXPECT_FALSE(visible());
}

TEST_F(VoiceBarTest, NewWidthMovesTheCapsuleOverTime) {
  bar.show("listening", std::nullopt);
  // The surface reaches 40 points beyond the capsule on every side. A 64 wide capsule centred in
  // 520 starts at 228, so the surface starts at 188 and is 144 wide; its height is 36 + 80 = 116.
  EXPECT_EQ(bar.surface()->geometry(), QRect(228 - 40, 0, 64 + 80, 116));
  bar.present(NativeFeedback::of(Kind::failure));
  const QRect start = bar.surface()->geometry();
  EXPECT_EQ(start.width(), 144);  // still the old width
  // Just longer than the 0.38 second move, so the final frame is in place.
  advance(0.4);
  const QRect end = bar.surface()->geometry();
  EXPECT_GT(end.width(), 144);
  // QRect's centre rounds down: the first frame spans 188 to 331, and 519 / 2 gives 259, so a
  // centred surface keeps this value at its new width.
  EXPECT_EQ(end.center().x(), 259);
  EXPECT_EQ(bar.content()->pos(), QPoint(0, 0));
  EXPECT_EQ(bar.content()->width() + 80, end.width());
}

TEST_F(VoiceBarTest, NewWordsReRenderAtOnce) {
  bar.present(NativeFeedback::of(Kind::failure));
  bar.setCopy(MenuStrings(MenuStrings::Map{{"live_capsule_failed", "Fehlgeschlagen"}}));
  // Looked up after `setCopy` and with no time passed, so the new words must already be in the
  // content.
  auto* label = bar.content()->findChild<hud::HudLabel*>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->string(), "Fehlgeschlagen");
}

TEST_F(VoiceBarTest, OpaqueBarTakesTheCapsuleShape) {
  hud::ScopedDisplayOptions opaque({false, true, false});
  // A bar of its own, constructed while the opaque option is in force; the fixture's bar was made
  // before it.
  VoiceBar plain;
  plain.present(NativeFeedback::of(Kind::success));
  const QRegion mask = plain.panel()->mask();
  // The capsule covers y 40 to 76, so 58 is its middle and 20 lies above it. At (229, 41) the
  // point is inside the bounding box but about 24 points from the centre of the round end, whose
  // radius is 18.
  EXPECT_TRUE(mask.contains(QPoint(260, 58)));
  EXPECT_FALSE(mask.contains(QPoint(260, 20)));
  EXPECT_FALSE(mask.contains(QPoint(229, 41)));  // the rounded corner is cut
  EXPECT_EQ(plain.surface()->blur(), nullptr);
}

}  // namespace
}  // namespace quendrile::desktop
