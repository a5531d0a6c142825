// The history's rules as tables: relative times at their boundaries (a fixed clock, TZ set by
// the test program), the search, the count and mode labels, removed words, when an open entry
// is still shown, and the diff written with text formats.
#include "interface/screens/history/history_text.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

namespace quendrile::screens::history {
namespace {

using native::HistoryDiffPart;
using native::HistoryEntry;

constexpr std::int64_t kNow = 1772704800;  // 2026-03-05 10:00:00 UTC, 19:00 in Seoul

// The microseconds allow a clock reading between two whole seconds, while entries carry whole
// seconds.
dispatch::WallTime at(std::int64_t seconds, std::int64_t micros = 0) {
  return dispatch::WallTime(std::chrono::seconds(seconds)) + std::chrono::microseconds(micros);
}

TEST(HistoryText, RelativeTimesChangeAtTheirBoundaries) {
  const native::SettingsCopy english;
  // Each pair sits on both sides of a change of unit: 3599 seconds are still 59 minutes and 3600
  // are 1 hour; 86,340 seconds are still 23 hours and 86,400 are 1 day.
  const struct {
    std::int64_t ago;
    const char* shown;
  } cases[] = {
      {0, "Just now"},       {59, "Just now"},
      {60, "1 min ago"},     {59 * 60 + 59, "59 min ago"},
      {3600, "1 h ago"},     {23 * 3600 + 59 * 60, "23 h ago"},
      {86400, "1 d ago"},    {6 * 86400 + 23 * 3600, "6 d ago"},
      {-5 * 60, "Just now"},  // a creation time in the future
  };
  for (const auto& c : cases) {
    // The age is streamed into the failure message, to tell which row of the table failed.
    EXPECT_EQ(relativeTime(kNow - c.ago, at(kNow), english).toStdString(), c.shown) << c.ago;
  }
  // 59.999999 seconds are not a minute.
  EXPECT_EQ(relativeTime(kNow, at(kNow + 59, 999'999), english), "Just now");
  EXPECT_EQ(relativeTime(kNow, at(kNow + 60), english), "1 min ago");
}

TEST(HistoryText, SevenDaysAgoShowsTheLocalDate) {
  const native::SettingsCopy english;
  // 2026-02-26 10:00 UTC is 19:00 in Seoul; 16:00 UTC is already 27 February there.
  EXPECT_EQ(relativeTime(kNow - 7 * 86400, at(kNow), english), "2026-02-26");
  // Entry and clock both move on by 6 hours, so the age is still exactly 604,800 seconds. What
  // changes is the local day: 16:00 UTC is 01:00 in Seoul.
  EXPECT_EQ(relativeTime(kNow - 7 * 86400 + 6 * 3600, at(kNow + 6 * 3600), english), "2026-02-27");
}

TEST(HistoryText, SearchTrimsAndIgnoresCaseOfTheFinalTextOnly) {
  // The second entry has "hello" in its original text alone and the first has "zebra" there, so a
  // search that also read the originals would return extra ids below.
  std::vector<HistoryEntry> history(3);
  history[0] = {1, "Say hello there", 0, "en", "m", std::string("zebra"), {}};
  history[1] = {2, "nothing", 0, "en", "m", std::string("hello"), {}};
  history[2] = {3, "HELLO", 0, "en", "m", std::nullopt, {}};
  // Turns the returned pointers into ids, keeping their order, so the expectations check order as
  // well as matches.
  const auto ids = [&](const QString& query) {
    std::vector<std::int64_t> found;
    for (const HistoryEntry* entry : listedEntries(history, query)) found.push_back(entry->id);
    return found;
  };
  EXPECT_EQ(ids(""), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(ids("   "), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(ids(" Hello "), (std::vector<std::int64_t>{1, 3}));
  EXPECT_EQ(ids("zebra"), (std::vector<std::int64_t>{}));
}

TEST(HistoryText, CountAndModeLabels) {
  native::SettingsCopy copy;
  EXPECT_EQ(countLabel(1, copy), "1 dictation");
  EXPECT_EQ(countLabel(0, copy), "0 dictations");
  EXPECT_EQ(countLabel(12, copy), "12 dictations");
  copy.processingOptions = {{"polish", "Polish"}, {"exact_clean", "Clean"}};
  EXPECT_EQ(modeLabel("exact_clean", copy), "Clean");
  // A mode that is not among the processing options is shown by its own id.
  EXPECT_EQ(modeLabel("verbatim", copy), "verbatim");
}

TEST(HistoryText, RemovedWordsNeedTheRawTextAndACut) {
  const std::vector<HistoryDiffPart> cut = {{"same", "a"}, {"cut", " um"}};
  // An added part is a difference but not a removed word, so the last case is false although the
  // raw text is there.
  const std::vector<HistoryDiffPart> none = {{"same", "a"}, {"add", "b"}};
  EXPECT_TRUE(hasRemovedWords({1, "a", 0, "", "", std::string("a um"), cut}));
  EXPECT_FALSE(hasRemovedWords({1, "a", 0, "", "", std::nullopt, cut}));
  EXPECT_FALSE(hasRemovedWords({1, "a", 0, "", "", std::string("a b"), none}));
}

TEST(HistoryText, AnOpenEntryStaysWhileUserIdAndTextStay) {
  const std::vector<HistoryEntry> history = {{4, "hi", 0, "", "", {}, {}},
                                             {5, "there", 0, "", "", {}, {}}};
  // No user on both sides counts as the same user, so an entry opened while signed out stays
  // shown.
  const std::optional<std::string> none;
  const std::optional<std::string> user = std::string("u1");
  EXPECT_TRUE(entryStillShown(history, 5, "there", none, none));
  EXPECT_TRUE(entryStillShown(history, 5, "there", user, user));
  EXPECT_FALSE(entryStillShown(history, 5, "there", user, none));               // signed out
  EXPECT_FALSE(entryStillShown(history, 5, "there", user, std::string("u2")));  // another user
  // The id still matches here; the differing text alone is enough to end the showing.
  EXPECT_FALSE(entryStillShown(history, 5, "there!", none, none));              // text changed
  EXPECT_FALSE(entryStillShown(history, 6, "there", none, none));               // gone
  EXPECT_FALSE(entryStillShown({}, 5, "there", none, none));                    // cleared
}

// The document's runs as "text" or "~text~" for struck-out runs.
std::string runs(const std::vector<HistoryDiffPart>& parts) {
  QTextDocument document;
  QTextCursor cursor(&document);
  writeDiff(cursor, parts, Qt::black, Qt::gray);
  std::string shown;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // A fragment is a stretch of text in one format, so neighbouring parts written alike come back
    // as one run.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const bool struck = fragment.charFormat().fontStrikeOut();
      if (struck) {
        // The grey is checked on struck-out runs; plain runs show up by their text alone.
        EXPECT_EQ(fragment.charFormat().foreground().color(), QColor(Qt::gray));
      }
      shown += (struck ? "~" : "") + fragment.text().toStdString() + (struck ? "~" : "");
    }
  }
  return shown;
}

TEST(HistoryText, TheDiffStrikesOutCutWordsAndKeepsTheirSpacesPlain) {
  // The cut part " um " is written as a plain space, a struck "um" and another plain space, so the
  // line does not run through the gaps between words.
  EXPECT_EQ(runs({{"same", "Hello"}, {"cut", " um "}, {"same", "world"}}), "Hello ~um~ world");
  // A cut of spaces alone leaves nothing to strike out, and both spaces remain.
  EXPECT_EQ(runs({{"same", "a"}, {"cut", "  "}, {"same", "b"}}), "a  b");
  // A part of an unknown kind is written plain, like "same" and "add". A cut without spaces is
  // struck out whole.
  EXPECT_EQ(runs({{"add", "new"}, {"odd", " kind"}, {"cut", "x"}}), "new kind~x~");
  // Markup in dictated text is text.
  EXPECT_EQ(runs({{"same", "<b>x</b><img src=x>"}, {"cut", " &amp;"}}),
            "<b>x</b><img src=x> ~&amp;~");
}

}  // namespace
}  // namespace quendrile::screens::history
