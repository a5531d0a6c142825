// Two devices signed in as one account against one relay: a quick note and a dictionary term
// made on one appear on the other after its next runs, and an edit of one note on both sides
// ends in the store's conflict, which resolveConflict settles.
#include <gtest/gtest.h>

#include "interface/state/sync/tests/sync_fixture.h"

namespace quendrile::sync::testing {
namespace {

std::optional<Value::Map> noteOn(Device& device, const std::string& id) {
  return run(device.facade->getNote(id)).value.value_or(std::nullopt);
}

std::string syncStateOf(Device& device, const std::string& id) {
  run(device.notes->refreshNotes());
  for (const auto& note : device.notes->notes()) {
    if (note.id == id) return note.syncState;
  }
  return "(absent)";
}

TEST(TwoDevices, NotesAndTheDictionaryTravelAndAConflictIsSettled) {
  LoopbackRelay relay;
  Device a(relay);
  Device b(relay);
  a.signInWithVault();
  b.signInWithVault();

  // A quick note on A is the account's and goes to the relay with A's run.
  EXPECT_EQ(a.notes->newKnowledgeNoteScope().account, std::optional<std::string>(kUser));
  ASSERT_TRUE(run(a.notes->saveTypedNote("  Call the printer people  ")).value.value_or(false));
  a.idle();
  ASSERT_EQ(relay.notes().size(), 1u);
  const std::string id = relay.notes().begin()->first;
  EXPECT_EQ(id.rfind("quicknote-1772704800-", 0), 0u) << id;
  EXPECT_EQ(syncStateOf(a, id), "synced");

  // A dictionary term on A: switched on, the run uploads the store's export.
  ASSERT_TRUE(run(a.sync->setLexiconSync(true)).value.value_or(false));
  a.idle();
  run(a.state->vocabularyPart().addTerm("Quendrile"));
  ASSERT_TRUE(run(a.sync->syncLexicon()).value.has_value());
  EXPECT_EQ(relay.lexiconRevision(), 1);

  // B's next runs bring both.
  const auto pulled = run(b.sync->syncVault()).value.value_or(std::nullopt);
  ASSERT_TRUE(pulled.has_value());
  EXPECT_EQ(pulled->pulled, 1);
  ASSERT_TRUE(noteOn(b, id).has_value());
  EXPECT_EQ(noteOn(b, id)->at("text").asText(), "Call the printer people");
  EXPECT_EQ(syncStateOf(b, id), "synced");
  ASSERT_TRUE(run(b.sync->setLexiconSync(true)).value.value_or(false));
  b.idle();
  ASSERT_FALSE(b.state->vocabularyPart().terms().empty());
  EXPECT_EQ(b.state->vocabularyPart().terms()[0].term, "Quendrile");
  EXPECT_FALSE(b.native.callsOf("setVocabulary").empty());
  EXPECT_EQ(b.native.callsOf("setVocabulary").back(),
            Value::map({{"terms", Value::list({"Quendrile"})}}));

  // Both edit the note; A's edit reaches the relay first (the edit starts a run), B's push is
  // refused and B's pull puts the note into conflict.
  const auto always = [] { return true; };
  ASSERT_TRUE(
      run(a.notes->editNoteText(id, "Call the printer people today", always)).value.value());
  a.idle();
  b.clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(
      run(b.notes->editNoteText(id, "Call the printer people tomorrow", always)).value.value());
  b.idle();
  EXPECT_EQ(syncStateOf(b, id), "conflict");
  EXPECT_EQ(noteOn(b, id)->at("text").asText(), "Call the printer people tomorrow");
  EXPECT_EQ(relay.notes().at(id).at("text").asText(), "Call the printer people today");
  // Further runs leave the conflict to the user: a note in conflict is not pushed.
  const auto clash = run(b.sync->syncVault()).value.value_or(std::nullopt);
  ASSERT_TRUE(clash.has_value());
  EXPECT_EQ(clash->conflicts, 0);
  EXPECT_EQ(syncStateOf(b, id), "conflict");

  // B keeps its own text: it goes to the relay on top of A's, and A takes it.
  ASSERT_TRUE(run(b.notes->resolveConflict(id, true)).value.value_or(false));
  b.idle();
  EXPECT_EQ(relay.notes().at(id).at("text").asText(), "Call the printer people tomorrow");
  const auto back = run(a.sync->syncVault()).value.value_or(std::nullopt);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->pulled, 1);
  EXPECT_EQ(noteOn(a, id)->at("text").asText(), "Call the printer people tomorrow");
  EXPECT_EQ(syncStateOf(a, id), "synced");
}

}  // namespace
}  // namespace quendrile::sync::testing
