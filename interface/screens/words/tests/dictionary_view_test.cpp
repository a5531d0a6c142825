// The dictionary view over a real application state with the scripted store: what an add
// sends, which fields it clears, its failure, the search and count, the empty state, the
// suggestions, the wide and narrow forms, removal at once, and dictated markup shown as text.
#include "interface/screens/words/dictionary_view.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_card.h"
#include "interface/design/qd_text.h"
#include "interface/native/core_exception.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/tests/dictation_fixture.h"

namespace quendrile::screens::words {
namespace {

using native::DictionaryEntry;
using ui::state::testing::settle;

// Entries a test puts into `store` before show() are loaded with the state; later changes need a
// reload or have to go through the state.
class DictionaryViewTest : public ui::state::testing::DictationFixture {
 protected:
  DictionaryView& show(int width = 760) {
    if (!state) ready();
    view = std::make_unique<DictionaryView>(state->vocabularyPart(), state->readinessPart(),
                                            state->noteActions());
    view->resize(width, 560);
    view->show();
    view->activateWindow();
    // A widget reports focus only in the active window, so the focus checks depend on this wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(view.get()));
    settle();
    return *view;
  }

  // Fills only the store, with ids from 1 to `count` and no reading or replaced forms.
  void withTerms(int count) {
    for (int i = 1; i <= count; ++i) {
      store.terms["en"].push_back({i, "term " + std::to_string(i), std::nullopt, std::nullopt});
    }
  }

  std::string countLabel() const {
    for (auto* header : view->findChildren<design::QdCardHeader*>("dictionary-header")) {
      // A replaced card is hidden at once but deleted later, so an old header may still be among
      // the children; only the visible one counts.
      if (header->isVisible()) return header->titleText()->text().toStdString();
    }
    return "(no header)";
  }

  // Hidden texts are skipped for the same reason as in countLabel: rows of a replaced list may not
  // be deleted yet.
  std::vector<QString> listedTerms() const {
    std::vector<QString> terms;
    for (auto* text : view->findChildren<design::QdText*>("dict-term")) {
      if (text->isVisible()) terms.push_back(text->text());
    }
    return terms;
  }

  // Destroyed before the base fixture's members, which matters because the view is built on parts
  // of `state`.
  std::unique_ptr<DictionaryView> view;
};

TEST_F(DictionaryViewTest, AnAddSendsTrimmedTextsAndClearsTheFields) {
  show();
  view->openEditor();
  // Lets the delayed focus call of openEditor run before the focus is checked.
  settle();
  EXPECT_TRUE(view->termField()->hasFocus());
  view->termField()->setText("  color ");
  view->readingField()->setText("   ");
  // Trimming affects only the two ends, so the blank line in the middle still reaches the store;
  // it disappears only when the row shows the forms. The reading of spaces alone is sent as no
  // reading.
  view->replacesField()->setPlainText(" colour\n\ncolor with \n");
  view->addButton()->click();
  settle();
  ASSERT_EQ(store.termWrites.size(), 1u);
  EXPECT_EQ(store.termWrites[0].term, "color");
  EXPECT_EQ(store.termWrites[0].reading, std::nullopt);
  EXPECT_EQ(store.termWrites[0].replaces, std::optional<std::string>("colour\n\ncolor with"));
  EXPECT_EQ(view->termField()->text(), "");
  EXPECT_EQ(view->replacesField()->toPlainText(), "");
  EXPECT_TRUE(view->termField()->hasFocus());
  // The row's object name carries the entry's id, which is taken from the state after the add.
  auto* heard = view->findChild<design::QdText*>(
      QStringLiteral("dict-heard-%1").arg(state->vocabularyPart().terms().back().id));
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->text(), "colour · color with");
}

TEST_F(DictionaryViewTest, AnEmptyTermSendsNothingAndFocusesTheTermField) {
  show();
  view->openEditor();
  settle();
  // Focus starts in another field, so the last focus check proves that the refused add moved it.
  view->readingField()->setFocus();
  view->termField()->setText("   ");
  view->readingField()->setText("reading");
  view->add();
  settle();
  EXPECT_TRUE(store.termWrites.empty());
  EXPECT_TRUE(view->termField()->hasFocus());
  EXPECT_EQ(view->readingField()->text(), "reading");
}

TEST_F(DictionaryViewTest, AFieldEditedDuringTheWaitKeepsItsText) {
  show();
  view->openEditor();
  settle();
  view->termField()->setText("Quendrile");
  view->readingField()->setText("kwen");
  // The store hook runs while the add waits for its write.
  store.failOn("dict_add", 1, [this] { view->termField()->setText("Quendrile app"); });
  view->add();
  settle();
  // The write carries the text from the moment of the add. The term changed during the wait and
  // stays, while the untouched reading is cleared.
  EXPECT_EQ(store.termWrites.at(0).term, "Quendrile");
  EXPECT_EQ(view->termField()->text(), "Quendrile app");
  EXPECT_EQ(view->readingField()->text(), "");
}

TEST_F(DictionaryViewTest, AFailedAddKeepsTheTextsAndItsErrorUntilTheNextAdd) {
  show();
  view->openEditor();
  settle();
  view->termField()->setText("word");
  view->readingField()->setText("wurd");
  // The core's own message must not reach the user; the error line shows the view's text instead.
  store.failWithCore("dict_add", 1, "database is locked");
  view->add();
  settle();
  EXPECT_EQ(view->termField()->text(), "word");
  EXPECT_EQ(view->readingField()->text(), "wurd");
  ASSERT_TRUE(view->errorText()->isVisible());
  EXPECT_EQ(view->errorText()->text(), "Could not save the word. Try again.");
  EXPECT_FALSE(view->saving());
  // Closing only hides the form, so the error is back on reopening. The second add succeeds and
  // clears both the error and the term.
  view->closeEditor();
  view->openEditor();
  settle();
  EXPECT_TRUE(view->errorText()->isVisible());
  view->add();
  settle();
  EXPECT_FALSE(view->errorText()->isVisible());
  EXPECT_EQ(view->termField()->text(), "");
}

TEST_F(DictionaryViewTest, SearchFromNineTermsCountsTheWholeDictionary) {
  withTerms(8);
  show();
  EXPECT_FALSE(view->searchField()->isVisible());
  EXPECT_EQ(countLabel(), "8 words");
  // The ninth term crosses the limit: with 8 the field is hidden, with 9 it is offered.
  await(state->vocabularyPart().addTerm("Kubernetes", std::string("Koo ber")));
  settle();
  ASSERT_TRUE(view->searchField()->isVisible());
  EXPECT_EQ(countLabel(), "9 words");
  view->searchField()->setFocus();
  // "ko" is not in "Kubernetes" but matches its reading "Koo ber" in another case. The count stays
  // at 9 because it covers all terms, and the field must have its focus back after the list is
  // rebuilt.
  QTest::keyClicks(view->searchField(), "ko");
  settle();
  EXPECT_EQ(listedTerms(), std::vector<QString>{"Kubernetes"});
  EXPECT_EQ(countLabel(), "9 words");
  EXPECT_TRUE(view->searchField()->hasFocus());
  view->searchField()->setText("zzz");
  settle();
  EXPECT_TRUE(listedTerms().empty());
  EXPECT_NE(view->findChild<design::QdEmptyState*>("dictionary-no-match"), nullptr);
  // With no match the field has to stay, or the query could not be changed.
  EXPECT_TRUE(view->searchField()->isVisible());
}

TEST_F(DictionaryViewTest, AnEmptyDictionaryShowsOnlyTheEmptyState) {
  show();
  EXPECT_NE(view->findChild<design::QdEmptyState*>("dictionary-empty"), nullptr);
  EXPECT_EQ(countLabel(), "(no header)");
  EXPECT_FALSE(view->searchField()->isVisible());
  // The store changes without the state knowing, so the list follows only after the reload. One
  // term also checks the singular label.
  withTerms(1);
  await(state->vocabularyPart().reloadDictionary());
  settle();
  EXPECT_EQ(countLabel(), "1 word");
}

TEST_F(DictionaryViewTest, TheListIsRebuiltOnlyWhenItsTermsChange) {
  withTerms(3);
  show();
  // The count is taken after the first build; neither the dictation state nor the setting changed
  // below touches the terms, so it must not grow.
  const int builds = view->listBuilds();
  sendState({{"state", "listening"}});
  await(state->settingsPart().updateSetting("processing_mode", "verbatim"));
  settle();
  EXPECT_EQ(view->listBuilds(), builds);
}

TEST_F(DictionaryViewTest, SuggestionsShowBehindTheToggleAndAddTheTermAlone) {
  // Two candidates give the 2 in the toggle's label.
  store.candidatesAnswer = {"Zembo", "Tallowmere"};
  notes = {native::NoteSummary{}};
  notes[0].origin = "meeting";
  notes[0].title = "Zembo and Tallowmere sync";
  show();
  await(state->vocabularyPart().refreshDictionaryCandidates());
  settle();
  auto* toggle = view->suggestionsToggle();
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->findChild<design::QdText*>()->text(), "Suggestions 2");
  // The chips do not exist until the toggle is pressed, so a null result is expected here and a
  // chip after the click.
  EXPECT_EQ(view->findChild<QAbstractButton*>("dictionary-candidate-Zembo"), nullptr);
  QTest::mouseClick(toggle, Qt::LeftButton);
  settle();
  auto* chip = view->findChild<QAbstractButton*>("dictionary-candidate-Zembo");
  ASSERT_NE(chip, nullptr);
  chip->click();
  settle();
  ASSERT_EQ(store.termWrites.size(), 1u);
  EXPECT_EQ(store.termWrites[0].term, "Zembo");
  // A suggestion brings only its term, so the other two values are absent rather than empty
  // strings.
  EXPECT_EQ(store.termWrites[0].reading, std::nullopt);
  EXPECT_EQ(store.termWrites[0].replaces, std::nullopt);
}

TEST_F(DictionaryViewTest, TheFormIsWideFrom560Pixels) {
  show(560);
  EXPECT_TRUE(view->wideForm());
  EXPECT_EQ(view->readingField()->placeholderText().toStdString(), "Pronunciation");
  // One pixel below the limit switches to the narrow form, whose placeholder also says that the
  // reading is optional.
  view->resize(559, 560);
  settle();
  EXPECT_FALSE(view->wideForm());
  EXPECT_EQ(view->readingField()->placeholderText().toStdString(), "Pronunciation (optional)");
}

TEST_F(DictionaryViewTest, RemoveRemovesAtOnceAndMarkupShowsLiterally) {
  const std::string markup = "<b>x</b><img src=x>";
  store.terms["en"] = {{7, markup, std::string("<i>r</i>"), std::nullopt}};
  show();
  EXPECT_EQ(listedTerms(), std::vector<QString>{QString::fromStdString(markup)});
  auto* remove = view->findChild<SettingsIconButton*>("dict-remove");
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->accessibleName().toStdString(), "Remove " + markup);
  // The tooltip is rich text in which the typed tags are escaped: "<b>" appears as "&lt;b&gt;", so
  // the raw tag must not be found. The accessible name is plain text and keeps the markup as
  // typed.
  EXPECT_TRUE(Qt::mightBeRichText(remove->toolTip()));
  EXPECT_FALSE(remove->toolTip().contains("<b>"));
  // A single click is enough; no confirmation comes between it and the store.
  remove->click();
  settle();
  EXPECT_EQ(store.removedTerms, std::vector<std::int64_t>{7});
}

}  // namespace
}  // namespace quendrile::screens::words
