// The model download's bar and label: a running download's fraction against the plan's own
// progress, the rounding of fractions, and the label with and without a number.
#include "interface/screens/onboarding/download_display.h"

#include <gtest/gtest.h>

#include "platform/channel/value.h"

namespace quendrile::screens::onboarding {
namespace {

using channel::Value;

// Makes a model step that is already waiting on a download, so the cases differ only in the plan's
// own progress. That progress is a whole percent, unlike the fraction a running download carries.
native::OnboardingStep modelStep(std::optional<std::int64_t> progress) {
  native::OnboardingStep step;
  step.id = "model";
  step.status = "in_progress";
  step.action = "wait";
  step.progress = progress;
  return step;
}

// `expected` holds a value for the bar and a percent for the label. They are separate because a
// bar can stand at 0.0 while the label has no number, as in step_without_progress.
struct DisplayCase {
  const char* name;
  std::optional<std::int64_t> stepProgress;
  RunningDownload download;
  DownloadDisplay expected;
};

class DownloadDisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DownloadDisplayTest, ValueAndPercent) {
  const DisplayCase& c = GetParam();
  const DownloadDisplay display = downloadDisplay(modelStep(c.stepProgress), c.download);
  EXPECT_EQ(display.percent, c.expected.percent);
  // Has to stop the test on a mismatch, since the comparison below dereferences the expected value
  // whenever the actual one is present.
  ASSERT_EQ(display.value.has_value(), c.expected.value.has_value());
  if (display.value) {
    EXPECT_DOUBLE_EQ(*display.value, *c.expected.value);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadDisplayTest,
    ::testing::Values(
        DisplayCase{"fraction_rounds_up", std::nullopt, {true, 0.426}, {0.426, 43}},
        DisplayCase{"fraction_rounds_down", std::nullopt, {true, 0.424}, {0.424, 42}},
        DisplayCase{"half_rounds_away_from_zero", std::nullopt, {true, 0.125}, {0.125, 13}},
        DisplayCase{"tiny_fraction", std::nullopt, {true, 0.004}, {0.004, 0}},
        DisplayCase{"whole", std::nullopt, {true, 1.0}, {1.0, 100}},
        DisplayCase{"unknown_fraction_is_indeterminate", std::nullopt, {true, std::nullopt}, {}},
        DisplayCase{"running_download_wins_over_the_step", 90, {true, 0.2}, {0.2, 20}},
        DisplayCase{"unknown_fraction_ignores_the_step", 90, {true, std::nullopt}, {}},
        DisplayCase{"step_progress_read_as_a_fraction", 42, {false, std::nullopt}, {0.42, 42}},
        DisplayCase{"step_without_progress", std::nullopt, {false, std::nullopt}, {0.0, {}}},
        DisplayCase{"step_at_zero", 0, {false, std::nullopt}, {0.0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// A default NoticeCopy supplies the built-in English texts. Zero counts as a known percent, so it
// gets the numbered text and not the one for an unknown fraction.
TEST(DownloadLabelTest, NumberInPlaceOfTheFirstPlaceholderOnly) {
  const native::NoticeCopy fallback;
  EXPECT_EQ(downloadLabel(fallback, std::nullopt), "Downloading the speech model");
  EXPECT_EQ(downloadLabel(fallback, 43), "Downloading — 43%");
  EXPECT_EQ(downloadLabel(fallback, 0), "Downloading — 0%");

  // The placeholder stands twice in this text to show that only the first is filled in: 7 gives "7
  // of {percent}".
  const auto copy = native::NoticeCopy::fromJson(
      Value::map({{"downloading_percent", "{percent} of {percent}"}, {"downloading", "Wait"}}));
  EXPECT_EQ(downloadLabel(copy, 7), "7 of {percent}");
  EXPECT_EQ(downloadLabel(copy, std::nullopt), "Wait");

  const auto bare = native::NoticeCopy::fromJson(Value::map({{"downloading_percent", "Loading"}}));
  EXPECT_EQ(downloadLabel(bare, 7), "Loading") << "a text without the placeholder stays";
}

}  // namespace
}  // namespace quendrile::screens::onboarding
