// The state over a real store: the database file in a temporary folder, opened through the
// store facade and its worker with the core's own store functions linked into this program.
#include <gtest/gtest.h>

#include "interface/state/tests/facade_fixture.h"

namespace quendrile::ui::state::testing {
namespace {

using channel::Value;

class RealStoreTest : public FacadeFixture {
 protected:
  RealStoreTest() { openFacade(); }

  // Reduces the recorded calls to their names, in order of arrival and with repeats kept, so that
  // a whole load can be compared with one expected list.
  std::vector<std::string> nativeMethods() const {
    std::vector<std::string> methods;
    for (const auto& call : native.calls()) methods.push_back(call.method);
    return methods;
  }
};

TEST_F(RealStoreTest, AFreshDatabaseLoadsInOrderAndKeepsTheFirstLaunchReconciliation) {
  ASSERT_TRUE(api);
  // Added through the facade before the state exists, so the term can reach the state only by
  // being read from the database during load().
  ASSERT_FALSE(run(facade->addTerm("*", "Quendrile", std::nullopt, "quen drill")).error);
  AppState& state = makeOverFacade();
  run(state.load());
  ASSERT_EQ(state.loadState(), LoadState::ready) << state.settingsPart().error().value_or("");

  // A fresh database is on its first run: the shortcut step reads the status first.
  const std::vector<std::string> expected = {
      "status",          "activate",          "setPolish",          "setStt",
      "setProcessing",   "setInputDevice",    "setQuicknoteHotkey", "setInsertion",
      "setVocabulary",   "setReplacements",   "setSnippets",        "setSoundFeedback",
      "setVoiceBar",     "setHistoryCapture", "setLaunchAtLogin",   "status",
      "setMenu",         "setVocabulary",     "setReplacements",    "setSnippets",
      "setKeyboardCopy", "inputDevices"};
  // The comparison is exact in order and in repeats: "status" and the three vocabulary pushes are
  // each expected twice. Adding, dropping or moving a native call in load() means changing this
  // list.
  EXPECT_EQ(nativeMethods(), expected);

  ASSERT_FALSE(state.vocabularyPart().terms().empty());
  EXPECT_EQ(state.vocabularyPart().terms()[0].term, "Quendrile");
  // The load pushes replacements twice; back() checks the later push, which must already hold the
  // stored term's pair.
  EXPECT_EQ(
      native.callsOf("setReplacements").back(),
      Value::map(
          {{"pairs", Value::list({Value::map({{"from", "quen drill"}, {"to", "Quendrile"}})})}}));
  EXPECT_TRUE(state.dictationPart().history().empty());
  // This flag is what separates the two loads: once it is set, the load below queries
  // launchAtLogin and no longer sends setLaunchAtLogin.
  EXPECT_TRUE(state.settingsPart().settings()->launchAtLoginSynced);

  // The next start asks the system instead of telling it.
  native.clearCalls();
  // A second load on the same state stands for the next start. Without the clearing above, the
  // first load's setLaunchAtLogin call would still be found.
  run(state.load());
  EXPECT_TRUE(native.callsOf("setLaunchAtLogin").empty());
  EXPECT_EQ(native.callsOf("launchAtLogin").size(), 1u);
}

TEST_F(RealStoreTest, ASettingWriteIsStoredAndPushed) {
  ASSERT_TRUE(api);
  AppState& state = makeOverFacade();
  run(state.load());
  // The setting has three names along its way: "trigger_mode" as the key written here, "trigger"
  // in the setTrigger call, and the field trigger in the stored settings.
  run(state.settingsPart().updateSetting("trigger_mode", "toggle"));
  EXPECT_FALSE(state.settingsPart().error().has_value());
  EXPECT_EQ(native.callsOf("setTrigger").back(), Value::map({{"trigger", "toggle"}}));
  const auto stored = run(facade->loadSettings());
  ASSERT_TRUE(stored.value.has_value());
  EXPECT_EQ(stored.value->trigger, "toggle");

  run(state.settingsPart().setTone("chat", "formal"));
  EXPECT_EQ(run(facade->loadSettings()).value->tone.size(),
            state.settingsPart().settings()->tone.size());
  // The tone travels inside setProcessing as text, with category and tone joined by "=": "chat"
  // and "formal" give "chat=formal".
  EXPECT_EQ(native.callsOf("setProcessing").back().find("tone")->asText(), "chat=formal");
}

TEST_F(RealStoreTest, TheExportedBackupIsOfferedUnderTheDatedName) {
  ASSERT_TRUE(api);
  AppState& state = makeOverFacade();
  run(state.load());
  // Scripted because the default answer to saveBackup is a null value, which would not give the
  // true expected below.
  native.answer("saveBackup", Value(true));
  const auto saved = run(state.settingsPart().exportBackupToFile());
  ASSERT_TRUE(saved.value.has_value());
  // The outer optional tells whether the export call produced a result, the inner one holds the
  // native answer.
  EXPECT_EQ(*saved.value, std::optional<bool>(true));
  const Value offered = native.callsOf("saveBackup").back();
  EXPECT_EQ(offered.find("name")->asText(), "Quendrile-20260305.json");
  EXPECT_NE(offered.find("text")->asText().find("\"quendrile.backup\""), std::string::npos);
}

TEST_F(RealStoreTest, TheKnowledgeBoardRunsThroughTheFacadeAndItsWorker) {
  ASSERT_TRUE(api);
  AppState& state = makeOverFacade();
  KnowledgeController& board = state.knowledge();
  const KnowledgeRepository repository = board.repository();
  // An empty id with expected revision 0 creates the entity; its real id is read from the board
  // further down.
  const auto added = run(repository.mutate(
      "entity_upsert", {{"entity", Value::map({{"id", ""}, {"kind", "person"}, {"name", "Ann"}})},
                        {"expected_revision", Value(0)}}));
  ASSERT_TRUE(added.ok()) << added.failure();
  // The mutation went through the repository, so the board is refreshed before its entities are
  // read.
  run(board.refresh());
  EXPECT_FALSE(board.failed());
  ASSERT_EQ(board.entities().size(), 1u);
  EXPECT_EQ(board.entities()[0].name, "Ann");
  // Revision 0 was accepted for the new entity but is out of date once it is stored, so the same
  // number must now be refused as a conflict.
  const auto stale = run(repository.mutate(
      "entity_archive", {{"id", Value(board.entities()[0].id)}, {"expected_revision", Value(0)}}));
  EXPECT_TRUE(stale.failedWith<KnowledgeConflict>("knowledge_conflict")) << stale.failure();
}

}  // namespace
}  // namespace quendrile::ui::state::testing
