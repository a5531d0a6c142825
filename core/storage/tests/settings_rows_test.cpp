/*
 * Checks three kinds of stored rows: settings, the dictation owner and models. Each test, and each
 * case in the owner table, opens its own in-memory store, so no rows carry over. Values go in
 * through the store or the test helpers and are read back the same way, while raw SQL on the
 * store's connection counts rows or deletes the owner row.
 */
#include <gtest/gtest.h>

#include "core/storage/testing/store_rows.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::count;
using testing::error_of;
using testing::get_model;
using testing::remove_model;
using testing::total_model_bytes;
using testing::upsert_model;

TEST(Settings, AbsentEmptyAndReplacedValues) {
  Store store = Store::open_in_memory();
  EXPECT_EQ(store.get_setting("hotkey"), std::nullopt);
  // An empty value is still a stored value: it reads back as an empty string, while a key that was
  // never set reads as nullopt.
  store.set_setting("hotkey", "");
  EXPECT_EQ(store.get_setting("hotkey"), "");
  store.set_setting("hotkey", "fn");
  store.set_setting("hotkey", "right_option");
  EXPECT_EQ(store.get_setting("hotkey"), "right_option");
  EXPECT_EQ(count(store.connection(), "settings", "key = 'hotkey'"), 1);
}

TEST(Settings, KeysAreExactAndValuesUninterpreted) {
  Store store = Store::open_in_memory();
  // A fresh store already holds this key, and the write under the empty key below must leave it
  // unchanged.
  EXPECT_EQ(store.get_setting("cloud_dictation"), "true");
  EXPECT_EQ(store.get_setting("Cloud_Dictation"), std::nullopt);
  EXPECT_EQ(store.get_setting("cloud_dictation "), std::nullopt);
  const std::string json = R"({"a":[1,2],"quote":"it's"})";
  store.set_setting("", json);
  EXPECT_EQ(store.get_setting(""), json);
  EXPECT_EQ(store.get_setting("cloud_dictation"), "true");
}

TEST(DictationOwner, AcceptedAndRefusedAccounts) {
  struct Case {
    const char* label;
    std::string account;
    bool accepted;
  };
  // The limit counts bytes, not characters: 86 syllables of three bytes make 258 and are refused,
  // while 85 make 255 and fit within 256.
  const Case cases[] = {
      {"256 bytes", std::string(256, 'a'), true},
      {"257 bytes", std::string(257, 'a'), false},
      {"blank", "   ", false},
      {"empty", "", false},
      {"only Unicode white space", "\u3000\u00a0\n", false},
      {"untrimmed", "  acct-1  ", true},
      {"86 Hangul syllables, 258 bytes",
       [] {
         std::string s;
         for (int i = 0; i < 86; ++i) s += "\ud55c";
         return s;
       }(),
       false},
      {"85 Hangul syllables, 255 bytes",
       [] {
         std::string s;
         for (int i = 0; i < 85; ++i) s += "\ud55c";
         return s;
       }(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    // The earlier owner lets each refused case show that a refusal leaves the old value in place.
    store.set_dictation_owner("previous");
    if (c.accepted) {
      store.set_dictation_owner(c.account);
      // The owner is stored as given: the untrimmed case must read back with its spaces.
      EXPECT_EQ(store.dictation_owner(), c.account);
    } else {
      StoreError error = error_of([&] { store.set_dictation_owner(c.account); });
      EXPECT_EQ(error.kind(), StoreError::Kind::Rejected);
      EXPECT_EQ(error.message(), "Query is not read-only");
      EXPECT_EQ(store.dictation_owner(), "previous");
    }
  }
}

TEST(DictationOwner, NoneClearsAndMissingRowReadsNone) {
  Store store = Store::open_in_memory();
  EXPECT_EQ(store.dictation_owner(), std::nullopt);
  store.set_dictation_owner("acct");
  store.set_dictation_owner(std::nullopt);
  EXPECT_EQ(store.dictation_owner(), std::nullopt);
  // A new store already has the owner row, holding no owner. Setting an owner updates that row and
  // does not insert one, so deleting it leaves later writes with nothing to change.
  store.connection().execute("DELETE FROM dictation_owner");
  EXPECT_EQ(store.dictation_owner(), std::nullopt);
  store.set_dictation_owner("acct");  // changes no row, and is not an error
  EXPECT_EQ(store.dictation_owner(), std::nullopt);
}

TEST(Models, EmptyTable) {
  Store store = Store::open_in_memory();
  EXPECT_TRUE(store.list_models().empty());
  EXPECT_EQ(total_model_bytes(store), 0);
  EXPECT_EQ(get_model(store, "whisper"), std::nullopt);
  EXPECT_FALSE(remove_model(store, "whisper"));
}

TEST(Models, UpsertListRemove) {
  Store store = Store::open_in_memory();
  upsert_model(store, "whisper-small", "1", "sha-a", 100, 10);
  upsert_model(store, "Qwen", "2", "sha-b", 50, 20);
  // The same name again replaces the row's other values, so the total below is 300 + 50 = 350, not
  // 450.
  upsert_model(store, "whisper-small", "3", "sha-c", 300, 30);

  const ModelInfo whisper{"whisper-small", "3", "sha-c", 300, 30};
  const ModelInfo qwen{"Qwen", "2", "sha-b", 50, 20};
  // Insertion order would put whisper-small first, so this also shows that the list is sorted.
  EXPECT_EQ(store.list_models(), (std::vector<ModelInfo>{qwen, whisper}));  // byte order
  EXPECT_EQ(get_model(store, "whisper-small"), whisper);
  EXPECT_EQ(get_model(store, "WHISPER-SMALL"), std::nullopt);
  EXPECT_EQ(total_model_bytes(store), 350);

  EXPECT_TRUE(remove_model(store, "Qwen"));
  EXPECT_FALSE(remove_model(store, "Qwen"));
  EXPECT_EQ(store.list_models(), std::vector<ModelInfo>{whisper});
  EXPECT_EQ(total_model_bytes(store), 300);
}

}  // namespace
}  // namespace quendrile::storage
