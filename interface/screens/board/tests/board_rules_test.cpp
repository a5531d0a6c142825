// The board's rules as tables: origin labels, sync badges, what a card shows of a row, what
// Copy puts on the clipboard and the byte limit of the search text.
#include "interface/screens/board/board_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quendrile::screens::board {
namespace {

using channel::Value;

// A recording's own title labels the note for the meeting and mobile_capture origins, and without
// one a meeting falls back to the board's name. A quicknote keeps its fixed label even when a
// title is passed. An origin outside the catalogue comes back letter for letter, markup included,
// so whatever draws the label has to treat it as plain text.
TEST(OriginLabel, NamesEachOrigin) {
  const native::SettingsCopy copy;
  const QString board = QString::fromStdString(copy.text("pane_board"));
  const QString quick = QString::fromStdString(copy.text("board_quicknote"));
  struct Case {
    const char* origin;
    std::optional<std::string> recordingTitle;
    QString expected;
  };
  const std::vector<Case> cases{
      {"meeting", std::string("Meeting"), "Meeting"},
      {"mobile_capture", std::string("Meeting"), "Meeting"},
      {"meeting", std::nullopt, board},
      {"quicknote", std::string("Meeting"), quick},
      {"dictation", std::nullopt, "dictation"},
      {"<b>odd</b>", std::nullopt, "<b>odd</b>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(originLabel(c.origin, copy, c.recordingTitle), c.expected) << c.origin;
}

// Pending is the one state whose badge depends on more than the state itself: the owner must be
// the signed-in user and sync must be possible, otherwise the card reads as local only.
TEST(SyncBadge, FollowsStateOwnerAndSync) {
  struct Case {
    const char* name;
    const char* state;
    std::optional<std::string> owner;
    const char* user;
    bool canSync;
    SyncBadge expected;
  };
  // The row with nobody signed in guards a trap: owner and user are both empty strings there, so
  // comparing them alone would match and give the pending badge. An empty user must never count as
  // an owner.
  const std::vector<Case> cases{
      {"pending, ours, syncing", "pending", std::string("u1"), "u1", true, SyncBadge::pending},
      {"pending of another account", "pending", std::string("u2"), "u1", true,
       SyncBadge::localOnly},
      {"pending while sync is off", "pending", std::string("u1"), "u1", false,
       SyncBadge::localOnly},
      {"pending without owner", "pending", std::nullopt, "u1", true, SyncBadge::localOnly},
      {"pending, nobody signed in", "pending", std::string(""), "", true, SyncBadge::localOnly},
      {"local only", "local_only", std::nullopt, "u1", true, SyncBadge::localOnly},
      {"conflict", "conflict", std::string("u1"), "u1", true, SyncBadge::conflict},
      {"synced", "synced", std::string("u1"), "u1", true, SyncBadge::none},
  };
  for (const Case& c : cases) {
    native::NoteSummary note;
    note.syncState = c.state;
    note.syncOwner = c.owner;
    EXPECT_EQ(syncBadge(note, c.user, c.canSync), c.expected) << c.name;
  }
  const native::SettingsCopy copy;
  EXPECT_EQ(syncBadgeText(SyncBadge::pending, copy).toStdString(), copy.text("board_pending"));
  EXPECT_EQ(syncBadgeText(SyncBadge::localOnly, copy).toStdString(), copy.text("board_local_only"));
  EXPECT_EQ(syncBadgeText(SyncBadge::conflict, copy).toStdString(), copy.text("board_conflict"));
  EXPECT_TRUE(syncBadgeText(SyncBadge::none, copy).isEmpty());
}

// Builds a row with the fixed id n1, which the dimming test puts in its list of dimmed ids. The
// defaults leave the classification empty, so a card made from it carries no labels.
ui::state::KnowledgeItem item(std::optional<std::string> title, std::string preview,
                              Value::Map classification = {}) {
  ui::state::KnowledgeItem made;
  made.summary.id = "n1";
  made.summary.origin = "quicknote";
  made.summary.title = std::move(title);
  made.summary.preview = std::move(preview);
  made.summary.syncState = "local_only";
  // Ten in the morning UTC falls on 5 March in time zones from UTC-10 up to just short of UTC+14,
  // which keeps the expected date steady on most machines.
  made.eventAtMs = 1772704800250;  // 2026-03-05 10:00 UTC
  made.classification.values = std::move(classification);
  return made;
}

// A missing title and an empty one behave alike: the preview moves up to the title line and the
// second line stays empty, so the same text is not shown twice. With neither, the origin's label
// stands in, so a card always has something to read and click.
TEST(BoardCard, TitleLineAndSecondLine) {
  struct Case {
    const char* name;
    std::optional<std::string> title;
    std::string preview;
    QString titleLine;
    QString secondLine;
  };
  const native::SettingsCopy copy;
  const std::vector<Case> cases{
      {"title and preview", std::string("Plan"), "the plan text", "Plan", "the plan text"},
      {"no title", std::nullopt, "the plan text", "the plan text", ""},
      {"empty title", std::string(""), "the plan text", "the plan text", ""},
      {"title only", std::string("Plan"), "", "Plan", ""},
      {"neither", std::nullopt, "", QString::fromStdString(copy.text("board_quicknote")), ""},
  };
  for (const Case& c : cases) {
    const BoardCard card = boardCard(item(c.title, c.preview), {}, {}, copy);
    EXPECT_EQ(card.title, c.titleLine) << c.name;
    EXPECT_EQ(card.preview, c.secondLine) << c.name;
  }
}

TEST(BoardCard, LabelsInCatalogueOrderThenTagsAndTheDate) {
  const std::vector<ui::state::KnowledgeEntity> entities{
      {"d1", "department", "Sales", 1, false},
      {"p1", "person", "Mina", 1, false},
      {"c1", "company", "Acme", 1, false},
      {"p2", "person", "Not named here", 1, false},
  };
  // The order of the keys here differs from the expected label order on purpose. Entity names
  // follow the entity list (Sales, Mina, Acme) and the tags come last. The entity p2 is in the
  // list but not referenced by the row, so its name must not appear.
  ui::state::KnowledgeItem row =
      item(std::string("t"), "p",
           {{"people", Value::list({Value::map({{"entity_id", "p1"}, {"role", "internal"}})})},
            {"companies", Value::list({Value::map({{"entity_id", "c1"}, {"role", "client"}})})},
            {"department_ids", Value::list({"d1"})},
            {"tags", Value::list({"alpha", "beta"})}});
  EXPECT_EQ(classificationLabels(row, entities),
            (QStringList{"Sales", "Mina", "Acme", "alpha", "beta"}));
  const BoardCard card = boardCard(row, entities, {}, native::SettingsCopy());
  // Five labels split into two shown on the card and three behind the plus sign.
  EXPECT_EQ(card.shownLabels(), (QStringList{"Sales", "Mina"}));
  EXPECT_EQ(card.moreLabels(), (QStringList{"Acme", "alpha", "beta"}));
  EXPECT_EQ(card.date, "2026-03-05");
  // A local date stored with the classification wins over the one derived from the event time.
  row.classification.localDate = "2026-03-04";
  EXPECT_EQ(classificationDate(row), "2026-03-04");
}

// Two independent sources can dim a card: the context's list of ids, matched against the row's id,
// and the flag on the row's own summary. Either is enough, as the last check has an empty context.
TEST(BoardCard, DimmedByTheRowOrByTheStateList) {
  ui::state::KnowledgeItem row = item(std::string("t"), "p");
  const native::SettingsCopy copy;
  EXPECT_FALSE(boardCard(row, {}, {}, copy).dimmed);
  BoardContext context;
  context.dimmedIds = {"n1"};
  EXPECT_TRUE(boardCard(row, {}, context, copy).dimmed);
  row.summary.dimmed = true;
  EXPECT_TRUE(boardCard(row, {}, {}, copy).dimmed);
}

// Typed notes copy their whole text. Meeting, call and ambient notes copy the summary, given
// either as a string or as a map with markdown. They don't fall back to the raw text: the ambient
// row has text but no summary and copies nothing. A summary of an unexpected type, such as the
// number 3, also gives an empty string.
TEST(CopiedText, IsTheTextThePreviewIsCutFrom) {
  const std::string longText(1000, 'x');
  struct Case {
    const char* name;
    Value::Map note;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"typed note", {{"origin", "quicknote"}, {"text", longText}}, longText},
      {"meeting summary text",
       {{"origin", "meeting"},
        {"text", "transcript"},
        {"fields", Value::map({{"summary", "the summary"}})}},
       "the summary"},
      {"call summary markdown",
       {{"origin", "call"},
        {"fields", Value::map({{"summary", Value::map({{"markdown", "# M"}})}})}},
       "# M"},
      {"ambient without summary", {{"origin", "ambient"}, {"text", "heard"}}, ""},
      {"meeting with odd summary",
       {{"origin", "meeting"}, {"fields", Value::map({{"summary", 3}})}},
       ""},
      {"no text", {{"origin", "quicknote"}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(copiedText(c.note), c.expected) << c.name;
}

// The limit counts UTF-8 bytes while QString counts UTF-16 units, so the cut has to land between
// whole characters. For example, two letters and a four-byte face need 6 bytes; with a limit of 5
// the face goes entirely and 3 bytes stay unused.
TEST(CutToBytes, CutsBetweenCharacters) {
  struct Case {
    const char* name;
    QString text;
    int bytes;
    QString expected;
  };
  const QString e = QString::fromUtf8("é");     // 2 bytes
  const QString face = QString::fromUtf8("😀");  // 4 bytes, a surrogate pair
  const std::vector<Case> cases{
      {"fits", "abc", 3, "abc"},
      {"ascii over", "abcd", 3, "abc"},
      {"two-byte at the edge", "a" + e, 2, "a"},
      {"two-byte fits", "a" + e, 3, "a" + e},
      {"pair never split", "ab" + face, 5, "ab"},
      {"pair fits", "ab" + face, 6, "ab" + face},
      {"empty", "", 512, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(cutToBytes(c.text, c.bytes), c.expected) << c.name;
  // 300 characters of 2 bytes are 600 bytes. The cut keeps 256 of them, which fills the 512 bytes
  // exactly.
  const QString many = e.repeated(300);
  EXPECT_EQ(cutToBytes(many, kSearchBytes).toUtf8().size(), 512);
}

}  // namespace
}  // namespace quendrile::screens::board
