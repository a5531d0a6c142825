// The snippets view: the checks before the store (empty trigger, blank body), the refusals of
// the real core through the store facade and the text each shows, the fields after an add,
// the search and count, rows, removal at once and dictated markup shown as text.
#include "interface/screens/words/snippets_view.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_card.h"
#include "interface/design/qd_text.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/tests/dictation_fixture.h"
#include "interface/state/tests/facade_fixture.h"

namespace quendrile::screens::words {
namespace {

using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

// Written out in full, so the tests also check the numbers 3 and 40 that snippetRefusal puts into
// the copy.
const char* const kTooShort =
    "Too short. A short phrase would swallow ordinary sentences — use at least 3 characters.";
const char* const kTooLong = "Too long to say reliably. Keep it under 40 characters.";
// The English copy's own words for these two.
const std::string kBodyEmpty = native::SettingsCopy().text("snip_body_empty");
const std::string kFailed = native::SettingsCopy().text("content_save_failed");

// The same view helpers serve two bases, one with the scripted store and one with the real core.
// Members of the dependent base need `this->` to be found.
template <class Base>
class SnippetsOn : public ui::state::testing::DictationFixtureOn<Base> {
 protected:
  // `state` must exist already, since the view is built on its parts. The editor is opened here,
  // so tests can type straight away.
  SnippetsView& showView() {
    view =
        std::make_unique<SnippetsView>(this->state->vocabularyPart(), this->state->readinessPart());
    view->resize(760, 560);
    view->show();
    view->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->openEditor();
    settle();
    return *view;
  }

  void type(const std::string& trigger, const std::string& body) {
    view->triggerField()->setText(QString::fromStdString(trigger));
    view->bodyField()->setPlainText(QString::fromStdString(body));
  }

  std::string countLabel() const {
    for (auto* header : view->findChildren<design::QdCardHeader*>("snippets-header")) {
      // Skips headers of replaced cards, which are hidden but may not be deleted yet.
      if (header->isVisible()) return header->titleText()->text().toStdString();
    }
    return "(no header)";
  }

  // An empty string means that no error is visible, even if the hidden line still holds text.
  std::string error() const {
    return view->errorText()->isVisible() ? view->errorText()->text().toStdString() : "";
  }

  std::unique_ptr<SnippetsView> view;
};

class SnippetsViewTest : public SnippetsOn<ui::state::testing::StateFixture> {
 protected:
  SnippetsView& show() {
    if (!state) ready();
    return showView();
  }

  // Collects the visible texts with one object name, such as "snippet-body", one per listed row
  // that has it.
  std::vector<std::string> rowTexts(const char* name) const {
    std::vector<std::string> texts;
    for (auto* text : view->findChildren<design::QdText*>(name)) {
      if (text->isVisible()) texts.push_back(text->text().toStdString());
    }
    return texts;
  }
};

TEST_F(SnippetsViewTest, AnEmptyTriggerOrBlankBodyIsRefusedBeforeTheStore) {
  show();
  // A trigger of spaces counts as empty and gets the same message as one that is too short; a body
  // of spaces and line breaks counts as blank.
  const struct {
    const char* trigger;
    const char* body;
    std::string shown;
    bool focusesTrigger;
  } cases[] = {
      {"", "a body", kTooShort, true},
      {"   ", "a body", kTooShort, true},
      {"my address", "  \n ", kBodyEmpty, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trigger);
    // Starting in the body makes the focus check tell both ways: a refused trigger must move focus
    // to its field, a refused body must not.
    view->bodyField()->setFocus();
    type(c.trigger, c.body);
    view->addButton()->click();
    settle();
    EXPECT_EQ(error(), c.shown);
    EXPECT_EQ(view->triggerField()->hasFocus(), c.focusesTrigger);
  }
  EXPECT_TRUE(store.snippetWrites.empty());
}

TEST_F(SnippetsViewTest, AnAddSendsTheTrimmedTriggerAndClearsOnlyUnchangedFields) {
  show();
  type("  sign off ", "Best,\nJane");
  view->addButton()->click();
  settle();
  ASSERT_EQ(store.snippetWrites.size(), 1u);
  // The trigger loses its outer spaces, while the body keeps its line break.
  EXPECT_EQ(store.snippetWrites[0].trigger, "sign off");
  EXPECT_EQ(store.snippetWrites[0].body, "Best,\nJane");
  EXPECT_EQ(view->triggerField()->text(), "");
  EXPECT_EQ(view->bodyField()->toPlainText(), "");
  EXPECT_TRUE(view->triggerField()->hasFocus());
  EXPECT_TRUE(view->editorOpen());
  // The row shows the body on one line, with the break turned into a separator as oneLine does.
  EXPECT_EQ(rowTexts("snippet-body"), std::vector<std::string>{"Best, · Jane"});
  EXPECT_EQ(rowTexts("snippet-usage"), std::vector<std::string>{"Never used yet"});

  type("my address", "1 Main St");
  // The hook edits the body while the add is waiting, so only the unchanged trigger may be cleared
  // afterwards.
  store.failOn("snippet_add", 1, [this] { view->bodyField()->setPlainText("2 Main St"); });
  view->add();
  settle();
  EXPECT_EQ(view->triggerField()->text(), "");
  EXPECT_EQ(view->bodyField()->toPlainText(), "2 Main St");
}

TEST_F(SnippetsViewTest, SearchFromNineSnippetsCountsThemAll) {
  for (int i = 1; i <= 8; ++i) {
    // Only the first snippet has been used, 4 times, which lets the test see a usage count in the
    // first row.
    store.snippets["en"].push_back({i, "phrase " + std::to_string(i), "body", i == 1 ? 4 : 0});
  }
  // The state is loaded after the store is filled; show() then finds it and does not create
  // another.
  ready();
  show();
  EXPECT_EQ(countLabel(), "8 snippets");
  EXPECT_FALSE(view->searchField()->isVisible());
  EXPECT_EQ(rowTexts("snippet-usage").front(), "Used 4×");
  await(state->vocabularyPart().addSnippet("Signature", "Kind REGARDS"));
  settle();
  ASSERT_TRUE(view->searchField()->isVisible());
  view->searchField()->setFocus();
  // The query matches only the body of the ninth snippet, in another case; the trigger "Signature"
  // and the eight other entries do not contain it. The count still says 9.
  QTest::keyClicks(view->searchField(), "regards");
  settle();
  EXPECT_EQ(rowTexts("snippet-body"), std::vector<std::string>{"Kind REGARDS"});
  EXPECT_EQ(countLabel(), "9 snippets");
}

// The empty state has no card header, hence the placeholder label; after one add the header
// appears with the singular form.
TEST_F(SnippetsViewTest, OneSnippetCountsInTheSingularAndNoneShowsTheEmptyState) {
  show();
  EXPECT_NE(view->findChild<design::QdEmptyState*>("snippets-empty"), nullptr);
  EXPECT_EQ(countLabel(), "(no header)");
  await(state->vocabularyPart().addSnippet("sign off", "Best"));
  settle();
  EXPECT_EQ(countLabel(), "1 snippet");
}

TEST_F(SnippetsViewTest, RemoveRemovesAtOnceAndMarkupShowsLiterally) {
  const std::string markup = "<b>x</b><img src=x>";
  store.snippets["en"] = {{5, markup, markup, 0}};
  show();
  EXPECT_EQ(rowTexts("snippet-body"), std::vector<std::string>{markup});
  auto* remove = view->findChild<SettingsIconButton*>("snippet-remove");
  ASSERT_NE(remove, nullptr);
  // An escaped tooltip holds "&lt;b&gt;", so finding the raw tag would mean that typed markup
  // could be rendered.
  EXPECT_FALSE(remove->toolTip().contains("<b>"));
  remove->click();
  settle();
  EXPECT_EQ(store.removedSnippets, std::vector<std::int64_t>{5});
}

// The real core behind the facade decides what it refuses; the view names the reason.
class SnippetRefusalTest : public SnippetsOn<ui::state::testing::FacadeFixture> {
 protected:
  SnippetRefusalTest() {
    // Fatal assertions cannot be used in a constructor, so a failed start only leaves `state`
    // unset and the test stops at its own first check.
    if (!openFacade()) return;
    state = std::make_unique<ui::state::AppState>(*api, channel, "en", marks, clock, companions());
    run(state->load());
  }
};

TEST_F(SnippetRefusalTest, EachRefusalOfTheStoreShowsItsReasonAndKeepsTheText) {
  // Both checks must be fatal, because showView uses the state without testing it.
  ASSERT_TRUE(api);
  ASSERT_EQ(state->loadState(), ui::state::LoadState::ready);
  showView();
  // 39 letters and an "e" with a combining acute accent: 41 code points, 40 graphemes.
  const std::string combining = std::string(39, 'a') + "e\xCC\x81";
  // The limits are checked from both sides: 2 characters are below 3, and 41 are above 40. The
  // combining case has 39 letters, an "e" and an accent, so its refusal shows that code points are
  // counted, not visible characters. The long body and the two-line trigger have no message of
  // their own and get the general one.
  const struct {
    const char* name;
    std::string trigger;
    std::string body;
    std::string shown;
  } cases[] = {
      {"two characters", "ab", "body", kTooShort},
      {"41 characters", std::string(41, 'a'), "body", kTooLong},
      {"41 code points in 40 graphemes", combining, "body", kTooLong},
      {"a 4,097-byte body", "long body", std::string(4097, 'b'), kFailed},
      {"two lines", "two\nlines", "body", kFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    type(c.trigger, c.body);
    // Read back from the field, so the later comparison does not depend on how a one-line field
    // holds a line break.
    const QString typed = view->triggerField()->text();
    view->add();
    // The result is read only once the view is no longer busy, and settle() then lets pending
    // updates run.
    ASSERT_TRUE(spinUntil([&] { return !view->busy(); }));
    settle();
    EXPECT_EQ(error(), c.shown);
    EXPECT_EQ(view->triggerField()->text(), typed);
    // A refusal must leave both fields as they were, so the user can correct the text instead of
    // typing it again.
    EXPECT_EQ(view->bodyField()->toPlainText().toStdString(), c.body);
    EXPECT_TRUE(view->triggerField()->hasFocus());
  }
  // None of the refused snippets may have reached the list.
  EXPECT_TRUE(state->vocabularyPart().snippets().empty());

  // A valid add after five refusals must also remove the last error, not just store the snippet.
  type("sign off", "Best");
  view->add();
  ASSERT_TRUE(spinUntil([&] { return !view->busy(); }));
  settle();
  EXPECT_EQ(error(), "");
  ASSERT_EQ(state->vocabularyPart().snippets().size(), 1u);
  EXPECT_EQ(view->triggerField()->text(), "");
}

}  // namespace
}  // namespace quendrile::screens::words
