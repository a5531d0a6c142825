/*
 * Checks how a note from the server is reconciled with the local copy and how the sync position
 * moves on. merge looks at the local copy's state text and revision, and compares the contents
 * only when the local copy has no revision. The helpers build both sides from the same base note,
 * so a row differs only where it says so. Because that content comparison is note equality, the
 * tests also go through single members and the JSON values inside `fields`. advance_cursor is
 * tested separately, on the revisions alone.
 */
#include "core/note/sync.h"

#include <gtest/gtest.h>

#include <string>

namespace quendrile::note::sync {
namespace {

// Built afresh on each call, so two results are equal but independent. It has two different links
// and two different tags, because swapping them must give an unequal note, and one consent record
// for a row to edit.
Note base_note() {
  Note note;
  note.id = "n1";
  note.origin = Origin::Meeting;
  note.created_at = 100;
  note.updated_at = 200;
  note.text = "body";
  note.meta.consent.push_back(Consent{"all_participants", 5, "local_recording_v1", "in_app"});
  note.fields["n"] = 1;
  note.links = {Link{Link::DerivedFrom{"a", "weekly"}}, Link{Link::Project{"p"}}};
  note.tags = {"x", "y"};
  return note;
}

// With the note left out, both this and `remote` carry the base note, so the two sides have
// identical contents.
LocalNote local(std::optional<std::int64_t> rev, std::string state, Note note = base_note()) {
  return LocalNote{std::move(note), rev, std::move(state)};
}

RemoteNote remote(std::int64_t rev, Note note = base_note()) {
  return RemoteNote{std::move(note), rev};
}

// Takes a plain function pointer, so only lambdas without captures can be passed.
Note changed(void (*change)(Note&)) {
  Note note = base_note();
  change(note);
  return note;
}

// The rules apply in this order. Without a local copy the note is inserted; local_only is kept
// whatever the revisions or contents. A local revision equal or higher means up to date, even with
// other content. A lower one gives a conflict in state pending or conflict and an overwrite
// otherwise. With no revision, identical contents are overwritten and different ones conflict.
// States match exactly, so "Pending" and "pending " count as neither, and revisions compare as
// signed numbers: -1 is older than 0.
TEST(Merge, DecisionTable) {
  struct Case {
    const char* name;
    std::optional<LocalNote> local;
    RemoteNote remote;
    MergeDecision decision;
  };
  const Note other = changed([](Note& n) { n.text = "other"; });
  const Case cases[] = {
      {"no local copy", std::nullopt, remote(1, other), MergeDecision::Insert},
      {"local only, older rev", local(5, "local_only"), remote(9), MergeDecision::KeepLocalOnly},
      {"local only, identical, no rev", local(std::nullopt, "local_only"), remote(9),
       MergeDecision::KeepLocalOnly},
      {"local only, different", local(std::nullopt, "local_only"), remote(9, other),
       MergeDecision::KeepLocalOnly},
      {"same rev", local(7, "synced"), remote(7), MergeDecision::UpToDate},
      {"newer local rev, other content", local(8, "pending"), remote(7, other),
       MergeDecision::UpToDate},
      {"synced, older", local(6, "synced"), remote(7, other), MergeDecision::Overwrite},
      {"pending, older", local(6, "pending"), remote(7), MergeDecision::Conflict},
      {"conflict, older", local(6, "conflict"), remote(7), MergeDecision::Conflict},
      {"Pending in capitals", local(6, "Pending"), remote(7), MergeDecision::Overwrite},
      {"pending with a space", local(6, "pending "), remote(7), MergeDecision::Overwrite},
      {"rev -1 against 0", local(-1, "synced"), remote(0), MergeDecision::Overwrite},
      {"rev 0 against -1", local(0, "pending"), remote(-1), MergeDecision::UpToDate},
      {"no rev, identical, pending", local(std::nullopt, "pending"), remote(3),
       MergeDecision::Overwrite},
      {"no rev, identical, synced", local(std::nullopt, "synced"), remote(-3),
       MergeDecision::Overwrite},
      {"no rev, different text", local(std::nullopt, "synced"), remote(3, other),
       MergeDecision::Conflict},
  };
  for (const Case& c : cases) EXPECT_EQ(merge(c.local, c.remote), c.decision) << c.name;
}

// With no local revision, one differing member has to be enough for a conflict. A member left out
// of note equality would turn its row into an overwrite and lose the local change, so a new member
// of Note needs a row here.
TEST(Merge, UnconfirmedNoteIsTakenOverOnlyWhenIdentical) {
  struct Case {
    const char* name;
    void (*change)(Note&);
  };
  const Case cases[] = {
      {"updated_at", [](Note& n) { n.updated_at += 1; }},
      {"created_at", [](Note& n) { n.created_at += 1; }},
      {"id", [](Note& n) { n.id = "n2"; }},
      {"schema", [](Note& n) { n.schema = 0; }},
      {"origin", [](Note& n) { n.origin = Origin::Call; }},
      {"deleted_at", [](Note& n) { n.deleted_at = 1; }},
      {"empty title", [](Note& n) { n.title = ""; }},
      {"fields 1.0", [](Note& n) { n.fields["n"] = 1.0; }},
      {"fields signed 1", [](Note& n) { n.fields["n"] = std::int64_t{-1}; }},
      {"fields extra key", [](Note& n) { n.fields["m"] = nullptr; }},
      {"fields nested 2 vs 2.0",
       [](Note& n) {
         n.fields["n"] = nlohmann::json::array({1, nlohmann::json{{"k", 2.0}}});
       }},
      {"link order", [](Note& n) { std::swap(n.links[0], n.links[1]); }},
      {"link template",
       [](Note& n) {
         // Same link kind and same source, with only the second member changed from "weekly".
         n.links[0] = Link{Link::DerivedFrom{"a", "daily"}};
       }},
      {"link kind", [](Note& n) { n.links[0] = Link{Link::MergedFrom{"a"}}; }},
      {"tag order", [](Note& n) { std::swap(n.tags[0], n.tags[1]); }},
      {"meta app", [](Note& n) { n.meta.app = ""; }},
      {"meta consent", [](Note& n) { n.meta.consent[0].at = 6; }},
      {"meta extra", [](Note& n) { n.meta.extra["recording_account"] = "acc"; }},
      {"audio",
       [](Note& n) {
         n.audio.push_back(AudioChunk{"k", "h", 1, 0, 1, "audio/mp4"});
       }},
      {"segment conf",
       [](Note& n) {
         // The segment has only its confidence set; the local note has no transcript, so the lists
         // already differ in length.
         Segment s;
         s.conf = 0.5f;
         n.transcript.push_back(s);
       }},
  };
  // Only the remote side is changed; the local one stays the base note, without a revision and
  // pending.
  for (const Case& c : cases) {
    EXPECT_EQ(merge(local(std::nullopt, "pending"), remote(1, changed(c.change))),
              MergeDecision::Conflict)
        << c.name;
  }
}

// nlohmann's own comparison treats 1 and 1.0 as equal, while note equality keeps integers and
// floats apart, as the row "fields 1.0" above requires. Signedness alone makes no difference.
TEST(Merge, StrictJsonEqualityOfFields) {
  // Equal values built in different ways stay equal: an unsigned and a signed
  // non-negative integer are the same class.
  Note a = base_note();
  Note b = base_note();
  // The library stores these two under different number types although both mean 1; they must
  // still compare equal.
  a.fields["n"] = std::uint64_t{1};
  b.fields["n"] = std::int64_t{1};
  // The inner braces become a JSON array, so index 2 below is the value true.
  a.fields["o"] = nlohmann::json{{"x", {1.5, "s", true, nullptr}}};
  b.fields["o"] = nlohmann::json{{"x", {1.5, "s", true, nullptr}}};
  EXPECT_TRUE(a == b);
  // One element two levels down is changed, so the comparison has to descend into nested objects
  // and arrays.
  b.fields["o"]["x"][2] = false;
  EXPECT_FALSE(a == b);
}

// Spelled out one by one, so renaming an enumerator cannot silently change its text.
TEST(Merge, DecisionTexts) {
  EXPECT_EQ(names::of(MergeDecision::Insert), "insert");
  EXPECT_EQ(names::of(MergeDecision::Overwrite), "overwrite");
  EXPECT_EQ(names::of(MergeDecision::UpToDate), "up_to_date");
  EXPECT_EQ(names::of(MergeDecision::Conflict), "conflict");
  EXPECT_EQ(names::of(MergeDecision::KeepLocalOnly), "keep_local_only");
}

// The result is the maximum of the current cursor and all revisions, in whatever order they
// arrive: 10 with 3, 12 and 7 gives 12. It does not move back when all are lower, stays put for an
// empty list, and is not raised to zero when everything is negative.
TEST(AdvanceCursor, TakesTheLargestRevision) {
  EXPECT_EQ(advance_cursor(10, {}), 10);
  EXPECT_EQ(advance_cursor(10, {remote(3), remote(12), remote(7)}), 12);
  EXPECT_EQ(advance_cursor(10, {remote(3), remote(-4)}), 10);
  EXPECT_EQ(advance_cursor(-5, {remote(-9), remote(-4)}), -4);
}

}  // namespace
}  // namespace quendrile::note::sync
