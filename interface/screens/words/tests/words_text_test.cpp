// The words screens' rules as tables: the searches, the heard forms, a body on one line, the
// text a refused snippet shows, and tooltips that carry user text.
#include "interface/screens/words/words_text.h"

#include <gtest/gtest.h>

#include <QTextDocument>

namespace quendrile::screens::words {
namespace {

using native::DictionaryEntry;
using native::SnippetEntry;

// Only Seoul has a reading, so "ko" can reach it only through "Ko ul"; the space in that reading
// also puts it beside New York in the last case.
TEST(WordsText, TermsMatchTermOrReadingWithTheQueryAsTyped) {
  const std::vector<DictionaryEntry> terms = {
      {1, "Kubernetes", std::nullopt, std::nullopt},
      {2, "Seoul", std::string("Ko ul"), std::nullopt},
      {3, "New York", std::nullopt, std::nullopt},
  };
  // The ids come back in listed order, so each comparison checks the order of the matches as well
  // as which entries matched.
  const auto ids = [&](const char* query) {
    std::vector<std::int64_t> found;
    for (const auto* entry : listedTerms(terms, QString::fromUtf8(query)))
      found.push_back(entry->id);
    return found;
  };
  EXPECT_EQ(ids(""), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(ids("ko"), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(ids("KUBE"), (std::vector<std::int64_t>{1}));
  // The query is not trimmed: one space finds terms or readings with a space.
  EXPECT_EQ(ids(" "), (std::vector<std::int64_t>{2, 3}));
}

// Both matching queries differ in case from the stored text: SPRING is found only in the first
// body, after its line break, and Sign only in the second trigger.
TEST(WordsText, SnippetsMatchTriggerOrBody) {
  const std::vector<SnippetEntry> snippets = {{1, "my address", "1 Main St\nSpringfield", 0},
                                              {2, "sign off", "Best,\nJane", 3}};
  const auto ids = [&](const char* query) {
    std::vector<std::int64_t> found;
    for (const auto* entry : listedSnippets(snippets, QString::fromUtf8(query)))
      found.push_back(entry->id);
    return found;
  };
  EXPECT_EQ(ids("SPRING"), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(ids("Sign"), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(ids("zzz"), (std::vector<std::int64_t>{}));
}

TEST(WordsText, HeardFormsAndOneLineBodies) {
  EXPECT_EQ(heardForms(std::nullopt), "");
  // The blank middle line vanishes together with its separator, and the spaces around both forms
  // are trimmed before joining.
  EXPECT_EQ(heardForms(std::string(" colour\n\ncolor  ")), "colour · color");
  EXPECT_EQ(heardForms(std::string("\n \n")), "");
  EXPECT_EQ(oneLine("Best,\nJane"), "Best, · Jane");
  // A CR LF pair counts as one break, so one separator appears rather than two.
  EXPECT_EQ(oneLine("a\r\nb"), "a · b");
}

// TooShort and Empty share one text for a trigger, while TooLong on a body falls back to the
// general failure, like an unrelated or empty message.
TEST(WordsText, SnippetRefusalsFollowTheStoresReason) {
  const native::SettingsCopy english;
  const std::string shortText =
      "Too short. A short phrase would swallow ordinary sentences — use at least 3 characters.";
  const std::string longText = "Too long to say reliably. Keep it under 40 characters.";
  const std::string bodyText = english.text("snip_body_empty");
  const std::string failed = english.text("content_save_failed");
  const std::string prefix = "local database error: Invalid parameter name: ";
  const struct {
    std::string message;
    std::string shown;
  } cases[] = {
      {prefix + "snippet trigger rejected: TooShort", shortText},
      {prefix + "snippet trigger rejected: Empty", shortText},
      {prefix + "snippet trigger rejected: TooLong", longText},
      {prefix + "snippet trigger rejected: MultiLine", failed},
      {prefix + "snippet body rejected: Empty", bodyText},
      {prefix + "snippet body rejected: TooLong", failed},
      {"database is locked", failed},
      {"", failed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(snippetRefusal(c.message, english).toStdString(), c.shown) << c.message;
  }
}

TEST(WordsText, TooltipsShowUserTextAsTyped) {
  const QString tooltip = plainTooltip(QStringLiteral("Remove <b>x</b><img src=x>"));
  QTextDocument shown;
  shown.setHtml(tooltip);
  EXPECT_EQ(shown.toPlainText(), "Remove <b>x</b><img src=x>");
  // Qt tooltips guess the format from the text: were this false, escapes in it would show
  // literally.
  EXPECT_TRUE(Qt::mightBeRichText(tooltip));
}

}  // namespace
}  // namespace quendrile::screens::words
