// Knowledge scopes: the owner of a note and the classification read in each scope.
#include <gtest/gtest.h>

#include "core/storage/src/knowledge_rows.h"
#include "core/storage/tests/knowledge_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::account_scope;
using testing::error_of;
using testing::kDevice;

// Checks to whom a note belongs and which classification a scope reads for it. The first test
// passes sync owner and meta text straight to knowledge_rows::effective_owner, with a table in
// which a case expects either an owner or a refusal. The KnowledgeGet tests go through
// Store::knowledge_get: they save notes, write classification rows directly and check that the
// stored payload is combined with the note's own tags. Stored columns are damaged with plain SQL
// after the save, since the statements need an existing row to change.
struct OwnerCase {
  const char* name;
  std::optional<std::string> sync_owner;
  std::string meta;
  std::optional<std::string> owner;  // expected owner
  // When set, the call must throw and the expected owner is not looked at.
  bool refused = false;
};

TEST(EffectiveOwner, TableOfMetaAndSyncOwner) {
  // 256 bytes is the longest recording account accepted; the case after it appends one "b" to
  // reach 257 and is refused.
  const std::string longest(256, 'a');
  // A missing recording account and a bad one are different things. Meta that is an array, an
  // extra that is a string, or other keys in extra mean that there is none, and the note is
  // unowned. A key that is present but null, a number or blank is refused. When both sources name
  // an owner they must agree: A with B is refused and neither wins. Names are not trimmed, so " A"
  // stays as it is.
  const std::vector<OwnerCase> cases = {
      {"nothing", std::nullopt, "{}", std::nullopt},
      {"sync owner only", "A", "{}", "A"},
      {"empty sync owner is an owner", "", "{}", ""},
      {"recording account", std::nullopt, R"({"extra":{"recording_account":"A"}})", "A"},
      {"both equal", "A", R"({"extra":{"recording_account":"A"}})", "A"},
      {"both differ", "A", R"({"extra":{"recording_account":"B"}})", std::nullopt, true},
      {"untrimmed recording account", std::nullopt, R"({"extra":{"recording_account":" A"}})",
       " A"},
      {"256 bytes", std::nullopt, R"({"extra":{"recording_account":")" + longest + "\"}}", longest},
      {"257 bytes", std::nullopt, R"({"extra":{"recording_account":")" + longest + "b\"}}",
       std::nullopt, true},
      {"blank", std::nullopt, R"({"extra":{"recording_account":" \u3000"}})", std::nullopt, true},
      {"null", std::nullopt, R"({"extra":{"recording_account":null}})", std::nullopt, true},
      {"number", std::nullopt, R"({"extra":{"recording_account":5}})", std::nullopt, true},
      {"not JSON", std::nullopt, "{", std::nullopt, true},
      {"array meta", std::nullopt, "[1]", std::nullopt},
      {"extra a string", std::nullopt, R"({"extra":"A"})", std::nullopt},
      {"other extra keys", std::nullopt, R"({"extra":{"x":"A"}})", std::nullopt},
  };
  for (const OwnerCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.refused) {
      EXPECT_EQ(error_of([&] { knowledge_rows::effective_owner(c.sync_owner, c.meta); }).kind(),
                StoreError::Kind::Rejected);
    } else {
      EXPECT_EQ(knowledge_rows::effective_owner(c.sync_owner, c.meta), c.owner);
    }
  }
}

class KnowledgeGet : public ::testing::Test {
 protected:
  Store store = Store::open_in_memory();
};

TEST_F(KnowledgeGet, NeverClassifiedNoteReadsEmptyWithItsTags) {
  note::Note n = testing::text_note("n1");
  n.tags = {"b", "a"};
  testing::save_unowned(store, n);
  const knowledge::Classification c = store.knowledge_get(kDevice, "n1");
  // Built with the same helper that gives an unclassified note its empty value, so the tags are
  // the one difference set here.
  knowledge::Classification expected = knowledge_rows::empty_classification("n1");
  // The tags keep the order of the note, b before a, and are not sorted.
  expected.tags = {"b", "a"};
  EXPECT_EQ(c, expected);
  // Revision 0 is how a caller recognises a note that was never classified.
  EXPECT_EQ(c.revision, 0);
}

TEST_F(KnowledgeGet, StoredPayloadReadsWithTheNoteTags) {
  note::Note n = testing::text_note("n1");
  n.tags = {"live"};
  testing::save_unowned(store, n);
  knowledge::Classification stored = testing::classified("n1", 5000);
  stored.revision = 3;
  // The payload carries its own copy of the tags, deliberately different from the note's, to show
  // which one is returned.
  stored.tags = {"stale"};
  stored.department_ids = {"ent-d"};
  testing::put_classification(store, std::nullopt, stored);
  const knowledge::Classification c = store.knowledge_get(kDevice, "n1");
  EXPECT_EQ(c.revision, 3);
  EXPECT_EQ(c.event_at_ms, 5000);
  EXPECT_EQ(c.department_ids, std::vector<std::string>{"ent-d"});
  // Tags are taken from the note at each read, so retagging a note needs no rewrite of its
  // classification row.
  EXPECT_EQ(c.tags, std::vector<std::string>{"live"});
}

TEST_F(KnowledgeGet, ScopeMembership) {
  // Account A sees a note it owns and one it recorded; the note without either belongs to the
  // device.
  store.save_owned_note(testing::text_note("owned"), "A", true);
  testing::save_unowned(store, testing::text_note("recorded"), "A");
  testing::save_unowned(store, testing::text_note("device"));

  EXPECT_NO_THROW(store.knowledge_get(account_scope("A"), "owned"));
  EXPECT_NO_THROW(store.knowledge_get(account_scope("A"), "recorded"));
  EXPECT_NO_THROW(store.knowledge_get(kDevice, "device"));

  // A note of another scope, an unknown id and an unusable account raise the same kind of error,
  // so the kind does not tell a caller whether the note exists elsewhere. Accounts are compared
  // exactly, which is why "A " does not reach A's note.
  const std::vector<std::pair<knowledge::Scope, std::string>> refused = {
      {kDevice, "owned"},
      {account_scope("A "), "owned"},
      {kDevice, "recorded"},
      {account_scope("B"), "recorded"},
      {account_scope("A"), "device"},
      {kDevice, "unknown"},
      {account_scope(" "), "owned"},
      {account_scope(std::string(257, 'a')), "owned"},
  };
  // Named members, not a structured binding: clang 14 cannot capture a binding in a lambda.
  for (const auto& entry : refused) {
    SCOPED_TRACE(entry.second);
    EXPECT_EQ(error_of([&] { store.knowledge_get(entry.first, entry.second); }).kind(),
              StoreError::Kind::Rejected);
  }
}

TEST_F(KnowledgeGet, DeletedNoteAndUnreadableStoredTextAreRefused) {
  testing::save_unowned(store, testing::text_note("gone"));
  store.delete_note("gone", 200);
  testing::save_unowned(store, testing::text_note("bad-tags"));
  // Parses as JSON, but the elements are numbers and not strings.
  store.connection().execute("UPDATE notes SET tags = '[1,2]' WHERE id = 'bad-tags'");
  testing::save_unowned(store, testing::text_note("bad-payload"));
  testing::put_classification(store, std::nullopt, testing::classified("bad-payload"));
  store.connection().execute(
      "UPDATE knowledge_classifications SET payload = '{' WHERE note_id = 'bad-payload'");
  testing::save_unowned(store, testing::text_note("bad-meta"));
  // The owner is worked out from the meta, so a note whose meta cannot be parsed is refused and
  // not treated as a device note.
  store.connection().execute("UPDATE notes SET meta = 'nope' WHERE id = 'bad-meta'");

  // Each id has a single defect, so a case that stops being refused points to the check that was
  // lost.
  for (const char* id : {"gone", "bad-tags", "bad-payload", "bad-meta"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(error_of([&] { store.knowledge_get(kDevice, id); }).kind(),
              StoreError::Kind::Rejected);
  }
}

TEST_F(KnowledgeGet, ARowOfAnotherAccountIsNotSeen) {
  store.save_owned_note(testing::text_note("n1"), "A", true);
  // The row is for the same note id but another account. A may read the note, yet gets revision 0
  // and not the 1 stored for B.
  testing::put_classification(store, "B", testing::classified("n1", 7));
  EXPECT_EQ(store.knowledge_get(account_scope("A"), "n1").revision, 0);
}

}  // namespace
}  // namespace quendrile::storage
