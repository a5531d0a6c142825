// One dictation from the native side into a real database file: a scripted native end sends
// the states over the in-process messenger to the real channel client, and the state writes
// through the store facade and its worker with the core's own store functions.
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include "interface/state/tests/dictation_fixture.h"
#include "interface/state/tests/facade_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;

// Opening the facade in the constructor gives both tests an open store before their bodies run;
// each test still builds its own AppState on top of it.
class RealStoreDictationTest : public DictationFixtureOn<FacadeFixture> {
 protected:
  RealStoreDictationTest() { openFacade(); }
};

TEST_F(RealStoreDictationTest, AFinishedDictationIsInTheDatabase) {
  // Checked first because the next line dereferences api; a fatal failure here ends the test
  // before that happens.
  ASSERT_TRUE(api);
  state = std::make_unique<AppState>(*api, channel, "en", marks, clock, companions());
  run(state->load());
  ASSERT_EQ(state->loadState(), LoadState::ready) << state->settingsPart().error().value_or("");
  // A precondition of the history checks below: with the setting at "off" they would not be
  // testing the stored default.
  ASSERT_NE(state->settingsPart().settings()->history, "off") << "the stored default keeps history";
  EXPECT_TRUE(state->dictationPart().history().empty());

  for (const char* step : {"listening", "processing"}) sendState({{"state", step}});
  native.sendEvent("state", Value::map({{"state", "finished"},
                                        {"text", "Meet me at noon."},
                                        {"raw", "um meet me at noon"},
                                        {"outcome", "inserted"}}));
  // The write goes through the facade's worker, so the entry can appear after sendEvent has
  // returned. The size check that follows guards the index [0].
  ASSERT_TRUE(spinUntil([&] { return !state->dictationPart().history().empty(); }));
  ASSERT_EQ(state->dictationPart().history().size(), 1u);
  EXPECT_EQ(state->dictationPart().history()[0].text, "Meet me at noon.");
  EXPECT_EQ(vaultPasses, 1);

  // Read back past the state.
  const auto stored = run(facade->listHistory(50));
  ASSERT_TRUE(stored.value.has_value()) << stored.failure();
  ASSERT_EQ(stored.value->size(), 1u);
  const native::HistoryEntry& entry = (*stored.value)[0];
  EXPECT_EQ(entry.text, "Meet me at noon.");
  EXPECT_EQ(entry.raw, std::optional<std::string>("um meet me at noon"));
  // The event carried neither a language nor a mode, so both columns are compared with the
  // settings the state holds.
  EXPECT_EQ(entry.lang, state->settingsPart().settings()->language);
  EXPECT_EQ(entry.mode, state->settingsPart().settings()->processing);
  EXPECT_GT(entry.createdAt, 0);
}

TEST_F(RealStoreDictationTest, DictionaryAndSnippetChangesAreStoredAndPushed) {
  ASSERT_TRUE(api);
  state = std::make_unique<AppState>(*api, channel, "en", marks, clock, companions());
  run(state->load());
  ASSERT_EQ(state->loadState(), LoadState::ready) << state->settingsPart().error().value_or("");

  // One call feeds two native lists: the term and "kwendril" both become vocabulary terms, while
  // "quen drill" becomes the "from" side of a replacement whose "to" side is the term.
  ASSERT_TRUE(run(state->vocabularyPart().addTerm("Quendrile", std::string("kwendril"),
                                                  std::nullopt, "quen drill"))
                  .ok());
  ASSERT_EQ(state->vocabularyPart().terms().size(), 1u);
  EXPECT_EQ(state->vocabularyPart().terms()[0].term, "Quendrile");
  // Loading pushes the vocabulary as well, so back() is used to pick the latest push, the one that
  // followed addTerm.
  EXPECT_EQ(native.callsOf("setVocabulary").back(),
            Value::map({{"terms", Value::list({"Quendrile", "kwendril"})}}));
  EXPECT_EQ(
      native.callsOf("setReplacements").back(),
      Value::map(
          {{"pairs", Value::list({Value::map({{"from", "quen drill"}, {"to", "Quendrile"}})})}}));

  ASSERT_TRUE(run(state->vocabularyPart().addSnippet("sig", "Best regards")).ok());
  ASSERT_EQ(state->vocabularyPart().snippets().size(), 1u);
  EXPECT_EQ(state->vocabularyPart().snippets()[0].trigger, "sig");

  ASSERT_TRUE(run(state->vocabularyPart().removeTerm(state->vocabularyPart().terms()[0].id)).ok());
  EXPECT_TRUE(state->vocabularyPart().terms().empty());
  // Removing the last term must still push, with an empty list; if the push were skipped, back()
  // would show the two old terms.
  EXPECT_EQ(native.callsOf("setVocabulary").back(), Value::map({{"terms", Value::List{}}}));
  ASSERT_TRUE(
      run(state->vocabularyPart().removeSnippet(state->vocabularyPart().snippets()[0].id)).ok());
  EXPECT_TRUE(state->vocabularyPart().snippets().empty());
  EXPECT_EQ(native.callsOf("setSnippets").back(), Value::map({{"rules", Value::List{}}}));
  // Two additions and two removals make four. The exact count also fails if the load schedules a
  // pass of its own.
  EXPECT_EQ(lexiconSchedules, 4);
}

}  // namespace
}  // namespace quendrile::ui::state::testing
