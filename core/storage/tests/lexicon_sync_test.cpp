/*
 * Checks how a store claims, exports and merges the personal terms and snippets that devices share
 * through an account. Each test works on in-memory stores of its own, fills them through the
 * store's methods or by direct SQL where exact times matter, and then reads the tables or a fresh
 * export back. One table of decisions drives the merge of terms and of snippets, so both kinds are
 * held to the same rules. Failures are injected with temporary triggers, after which the data must
 * be unchanged and the connection back in autocommit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/storage/tests/lexicon_support.h"
#include "core/storage/tests/test_support.h"

namespace quendrile::storage {
namespace {

using testing::count;
using testing::error_of;
using testing::snippet_row;
using testing::SnippetRow;

// --- Claim and consent ---

struct AccountRow {
  std::string account;
  bool enabled;
  bool claimed;
  bool operator==(const AccountRow&) const = default;
};

// Reads the table past the store's own methods, so that the claim is visible beside the switch.
// Sorting makes the result independent of insertion order: the first test inserts acct-b before
// acct-a and still expects acct-a first.
std::vector<AccountRow> account_rows(Store& store) {
  return store.connection().query_list(
      "SELECT account, enabled, claimed FROM lexicon_accounts ORDER BY account",
      [](const sqlite::Statement& r) {
        return AccountRow{r.get<std::string>(0), r.get<bool>(1), r.get<bool>(2)};
      });
}

// lexicon_claim returns true when another account holds the lexicon, and false when the caller
// holds it, whether newly or from before.
TEST(LexiconClaim, OnlyOneAccountHoldsTheDevicesLexicon) {
  Store store = Store::open_in_memory();
  store.set_lexicon_consent("acct-b", true);
  store.set_lexicon_consent("acct-a", true);

  // No holder: the account's row takes the claim and keeps its switch.
  EXPECT_FALSE(store.lexicon_claim("acct-a"));
  const std::vector<AccountRow> claimed = {{"acct-a", true, true}, {"acct-b", true, false}};
  EXPECT_EQ(account_rows(store), claimed);

  // The holder again, another account, the holder with other spacing: nothing is written.
  EXPECT_FALSE(store.lexicon_claim("acct-a"));
  // acct-b has its consent switched on and is still turned away, so consent alone gives no right
  // to the lexicon.
  EXPECT_TRUE(store.lexicon_claim("acct-b"));
  // acct-c has no row yet. The unchanged table below shows that a refused claim does not create
  // one.
  EXPECT_TRUE(store.lexicon_claim("acct-c"));
  // The account is compared as given, without trimming, so the leading space makes it a different
  // account from the holder.
  EXPECT_TRUE(store.lexicon_claim(" acct-a"));
  EXPECT_EQ(account_rows(store), claimed);
  // Calls that return without writing must also end their transaction. One left open would keep
  // autocommit off.
  EXPECT_TRUE(store.connection().is_autocommit());
}

TEST(LexiconClaim, AClaimCreatesTheRowOfAnUnseenAccount) {
  Store store = Store::open_in_memory();
  EXPECT_FALSE(store.lexicon_claim("acct-a"));
  // The new row starts with its switch off, so claiming the lexicon does not count as consent.
  EXPECT_EQ(account_rows(store), (std::vector<AccountRow>{{"acct-a", false, true}}));
  EXPECT_FALSE(store.lexicon_consent("acct-a"));
}

TEST(LexiconClaim, BlankAccountsAreRefused) {
  Store store = Store::open_in_memory();
  // The last entry is a tab followed by an ideographic space, so blank includes Unicode white
  // space and not only ASCII.
  for (const char* account : {"", "   ", "\t\u3000"}) {
    EXPECT_EQ(error_of([&] { store.lexicon_claim(account); }).message(), "Query is not read-only");
    EXPECT_EQ(error_of([&] { store.set_lexicon_consent(account, true); }).message(),
              "Query is not read-only");
    // Asking for the consent of a blank account is answered with false, unlike the two writing
    // calls above, which raise an error.
    EXPECT_FALSE(store.lexicon_consent(account));
  }
  // Three blank accounts with two refused writes each must leave no row behind.
  EXPECT_EQ(count(store.connection(), "lexicon_accounts"), 0);
}

TEST(LexiconClaim, TheSchemaAllowsOneClaimedRowOnly) {
  Store store = Store::open_in_memory();
  store.lexicon_claim("acct-a");
  // The insert goes around lexicon_claim, so the limit must be held by the database itself and not
  // just by the method.
  const StoreError error = error_of([&] {
    store.connection().execute(
        "INSERT INTO lexicon_accounts (account, enabled, claimed) VALUES ('acct-b', 0, 1)");
  });
  // The same account name is accepted below with claimed set to 0, so it is the second claim that
  // breaks the unique constraint, not the name.
  EXPECT_EQ(error.code(), SQLITE_CONSTRAINT_UNIQUE);
  // Unclaimed rows are not limited.
  store.connection().execute(
      "INSERT INTO lexicon_accounts (account, enabled, claimed) VALUES ('acct-b', 0, 0), "
      "('acct-c', 1, 0)");
  EXPECT_EQ(count(store.connection(), "lexicon_accounts"), 3);
}

TEST(LexiconClaim, AFailedClaimWritesNothingAndEndsItsTransaction) {
  Store store = Store::open_in_memory();
  // Switching consent on creates the row first. The claim then has to change the claimed column of
  // an existing row, which is what the trigger below watches.
  store.set_lexicon_consent("acct-a", true);
  // RAISE(ABORT) undoes the failing statement only and leaves a surrounding transaction open, so
  // the store itself has to roll back for the autocommit check to hold.
  store.connection().execute_batch(
      "CREATE TEMP TRIGGER refuse_claim BEFORE UPDATE OF claimed ON lexicon_accounts "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");
  EXPECT_EQ(error_of([&] { store.lexicon_claim("acct-a"); }).message(), "injected failure");
  EXPECT_TRUE(store.connection().is_autocommit());
  EXPECT_EQ(account_rows(store), (std::vector<AccountRow>{{"acct-a", true, false}}));
}

TEST(LexiconConsent, SwitchesPerAccountAndKeepsTheClaim) {
  Store store = Store::open_in_memory();
  EXPECT_FALSE(store.lexicon_consent("acct-a"));
  // The claim comes first so that the consent calls meet an existing row, where they must change
  // the switch without resetting claimed.
  store.lexicon_claim("acct-a");
  store.set_lexicon_consent("acct-a", true);
  EXPECT_TRUE(store.lexicon_consent("acct-a"));
  EXPECT_FALSE(store.lexicon_consent("acct-b"));
  // Account names are case-sensitive: the consent just given to acct-a does not extend to this
  // spelling.
  EXPECT_FALSE(store.lexicon_consent("ACCT-A"));
  store.set_lexicon_consent("acct-a", false);
  EXPECT_FALSE(store.lexicon_consent("acct-a"));
  // Withdrawing consent does not release the lexicon, so the account is still its holder.
  EXPECT_EQ(account_rows(store), (std::vector<AccountRow>{{"acct-a", false, true}}));
}

// --- Export ---

TEST(LexiconExport, EveryRowWithTombstonesWithoutContent) {
  Store store = Store::open_in_memory();
  // The last argument is the time of the change. The export below reports it as the item's time,
  // here 10.
  store.add_term("en", "beta", "bay-ta", "beeta\nbetta", 10);
  store.add_term("*", "Alpha", std::nullopt, std::nullopt, 11);
  const std::int64_t gone = store.add_term("en", "gamma", "gam", "gama", 12);
  store.remove_term(gone, 20);
  store.add_snippet("en", "my sig", "Best,\nAnna", 30);
  const std::int64_t old = store.add_snippet("de", "gruss", "Gruss", 31);
  // Fire counts and fire times stay on the device: the exported snippet has no field for them.
  store.record_snippet_fire({old}, 32);
  store.remove_snippet(old, 40);
  // A tombstone's content is never exported, even when a row still carries some.
  store.connection().execute("UPDATE personal_dictionary SET reading = 'left over' WHERE id = ?1",
                             gone);
  store.connection().execute("UPDATE snippets SET body = 'left over' WHERE id = ?1", old);

  // Items are sorted by language and then by key, so the "*" term comes first although it was
  // added second. A removed item carries the time of its removal: gamma was added at 12 and
  // removed at 20, and is exported with 20. Its reading is absent, while the body of a removed
  // snippet is an empty string.
  const LexiconSnapshot expected{
      .terms = {{"*", "Alpha", std::nullopt, std::nullopt, 11, false},
                {"en", "beta", "bay-ta", "beeta\nbetta", 10, false},
                {"en", "gamma", std::nullopt, std::nullopt, 20, true}},
      .snippets = {{"de", "gruss", "", 40, true}, {"en", "my sig", "Best,\nAnna", 30, false}},
  };
  EXPECT_EQ(store.lexicon_export(), expected);
  // A store without rows exports two empty lists and does not fail.
  EXPECT_EQ(Store::open_in_memory().lexicon_export(), LexiconSnapshot{});
}

// --- Merge ---

struct TermRow {
  // Comparing the id shows whether a merge updated the row in place or replaced it with a new one.
  std::int64_t id;
  std::optional<std::string> reading;
  std::optional<std::string> replaces;
  std::int64_t created_at;
  std::int64_t updated_at;
  std::optional<std::int64_t> deleted_at;
  bool operator==(const TermRow&) const = default;
};

// Tombstones are returned as well, since deleted_at is selected but not filtered on. The optional
// is empty when no row has the key.
std::optional<TermRow> term_row(Store& store, std::string_view lang, std::string_view term) {
  return store.connection().query_optional(
      "SELECT id, reading, replaces, created_at, updated_at, deleted_at FROM personal_dictionary "
      "WHERE lang = ?1 AND term = ?2",
      [](const sqlite::Statement& r) {
        return TermRow{r.get<std::int64_t>(0),
                       r.get<std::optional<std::string>>(1),
                       r.get<std::optional<std::string>>(2),
                       r.get<std::int64_t>(3),
                       r.get<std::int64_t>(4),
                       r.get<std::optional<std::int64_t>>(5)};
      },
      lang, term);
}

// Rows written as an older build or another device left them, with exact times.
void put_term(Store& store, std::string_view lang, std::string_view term,
              std::optional<std::string_view> reading, std::optional<std::string_view> replaces,
              std::int64_t created_at, std::int64_t updated_at,
              std::optional<std::int64_t> deleted_at) {
  store.connection().execute(
      "INSERT INTO personal_dictionary "
      "(lang, term, reading, replaces, created_at, updated_at, deleted_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
      lang, term, reading, replaces, created_at, updated_at, deleted_at);
}

// A positive fired_count also sets last_fired_at to 77, a value the merge tests look for to see
// that local counters survive. With the default of 0 the column stays NULL.
void put_snippet(Store& store, std::string_view lang, std::string_view trigger,
                 std::string_view body, std::int64_t created_at, std::int64_t updated_at,
                 std::optional<std::int64_t> deleted_at, std::int64_t fired_count = 0) {
  store.connection().execute(
      "INSERT INTO snippets (lang, \"trigger\", body, fired_count, last_fired_at, created_at, "
      "updated_at, deleted_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      lang, trigger, body, fired_count,
      fired_count > 0 ? std::optional<std::int64_t>(77) : std::nullopt, created_at, updated_at,
      deleted_at);
}

enum class Local { None, Live, Tombstone };
// LiveSame repeats the content of the local row and LiveOther differs from it. The difference
// decides the outcome only when both times are equal.
enum class Remote { LiveSame, LiveOther, Tombstone };

struct DecisionCase {
  const char* label;
  Local local;
  std::int64_t remote_at;  // the local row's updated_at is 100
  Remote remote;
  // True when the remote item must change the local table and be counted as taken.
  bool take;
  // True when the local store keeps something that the account's copy does not have, so that it
  // must be sent.
  bool push_needed;
};

// The cases put the remote item at 50, 100 or 150, which is older than, equal to or newer than
// this.
constexpr std::int64_t kLocalAt = 100;

// Every row of the decision table, with both kinds of remote item where a row allows either.
constexpr DecisionCase kDecisions[] = {
    {"no local row, live", Local::None, 100, Remote::LiveOther, true, false},
    {"no local row, tombstone", Local::None, 100, Remote::Tombstone, true, false},
    {"live, newer live", Local::Live, 150, Remote::LiveOther, true, false},
    {"live, newer tombstone", Local::Live, 150, Remote::Tombstone, true, false},
    {"live, equal tombstone", Local::Live, 100, Remote::Tombstone, true, false},
    {"live, equal same live", Local::Live, 100, Remote::LiveSame, false, false},
    {"live, equal other live", Local::Live, 100, Remote::LiveOther, true, false},
    {"live, older live", Local::Live, 50, Remote::LiveOther, false, true},
    {"live, older same live", Local::Live, 50, Remote::LiveSame, false, true},
    {"live, older tombstone", Local::Live, 50, Remote::Tombstone, false, true},
    {"tombstone, newer live", Local::Tombstone, 150, Remote::LiveOther, true, false},
    {"tombstone, newer tombstone", Local::Tombstone, 150, Remote::Tombstone, false, false},
    {"tombstone, equal live", Local::Tombstone, 100, Remote::LiveOther, false, true},
    {"tombstone, equal tombstone", Local::Tombstone, 100, Remote::Tombstone, false, false},
    {"tombstone, older live", Local::Tombstone, 50, Remote::LiveOther, false, true},
    {"tombstone, older tombstone", Local::Tombstone, 50, Remote::Tombstone, false, false},
};

// A newer live item is taken and an older one is not. At equal times a remote tombstone beats a
// live row, and a live item with other content replaces a live row, so the device adopts the
// account's copy. A local tombstone gives way only to a newer live item. A second tombstone
// changes nothing at any time, because both sides already agree that the item is gone.
TEST(LexiconMerge, DecisionTableForTerms) {
  for (const DecisionCase& c : kDecisions) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    if (c.local == Local::Live) put_term(store, "en", "Zembo", "local", "heard", 7, kLocalAt, {});
    // updated_at is 100 and deleted_at is 90, which shows the time that counts. In the case
    // "tombstone, equal live" the remote item is at 100: measured against 90 it would be newer and
    // be taken, but the tombstone must stay.
    if (c.local == Local::Tombstone) put_term(store, "en", "Zembo", {}, {}, 7, kLocalAt, 90);
    // Stays empty in the cases without a local row, which is how the expectations below tell an
    // insert from an update.
    const std::optional<TermRow> before = term_row(store, "en", "Zembo");

    LexiconTerm remote{"en", "Zembo", "remote", "heard2", c.remote_at, false};
    // The remote item starts with other content and gets the local content only for this kind.
    if (c.remote == Remote::LiveSame) remote.reading = "local", remote.replaces = "heard";
    // A remote tombstone's content is ignored whatever it carries.
    if (c.remote == Remote::Tombstone) remote.deleted = true;

    const LexiconMergeResult result = store.lexicon_merge({.terms = {remote}});
    // The fields are terms taken, snippets taken, items rejected and whether a push is needed.
    EXPECT_EQ(result, (LexiconMergeResult{c.take ? 1u : 0u, 0, 0, c.push_needed}));
    const std::optional<TermRow> after = term_row(store, "en", "Zembo");
    if (!c.take) {
      // A row that is kept must match in every column. Even its updated_at may not move, or it
      // would look newer to the next merge.
      EXPECT_EQ(after, before);
      continue;
    }
    const bool deleted = c.remote == Remote::Tombstone;
    // An update keeps the id and the creation time of 7. An insert gets an id the test cannot
    // foresee, so that field is compared with itself, and its creation time is the remote time.
    // For "live, newer tombstone" the result is no reading, no replaces, created 7, updated 150
    // and deleted 150.
    const TermRow expected{
        .id = before ? before->id : after->id,
        .reading = deleted ? std::nullopt : remote.reading,
        .replaces = deleted ? std::nullopt : remote.replaces,
        .created_at = before ? 7 : c.remote_at,
        .updated_at = c.remote_at,
        .deleted_at = deleted ? std::optional<std::int64_t>(c.remote_at) : std::nullopt,
    };
    EXPECT_EQ(after, expected);
  }
}

TEST(LexiconMerge, DecisionTableForSnippets) {
  for (const DecisionCase& c : kDecisions) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    // The 3 fires belong to this device. A remote snippet carries no counters, so a merge has
    // nothing to replace them with and must leave them as they are.
    if (c.local == Local::Live)
      put_snippet(store, "en", "my sig", "local body", 7, kLocalAt, {}, 3);
    if (c.local == Local::Tombstone) put_snippet(store, "en", "my sig", "", 7, kLocalAt, 90, 3);
    const std::optional<SnippetRow> before = snippet_row(store, "en", "my sig");

    LexiconSnippet remote{"en", "my sig", "remote body", c.remote_at, false};
    if (c.remote == Remote::LiveSame) remote.body = "local body";
    if (c.remote == Remote::Tombstone) remote.deleted = true;

    const LexiconMergeResult result = store.lexicon_merge({.snippets = {remote}});
    EXPECT_EQ(result, (LexiconMergeResult{0, c.take ? 1u : 0u, 0, c.push_needed}));
    const std::optional<SnippetRow> after = snippet_row(store, "en", "my sig");
    if (!c.take) {
      EXPECT_EQ(after, before);
      continue;
    }
    const bool deleted = c.remote == Remote::Tombstone;
    // A removed snippet gets an empty body where a removed term gets NULL content. For "live,
    // newer tombstone" the row keeps its id, 3 fires, the last fire at 77 and creation at 7, while
    // updated_at and deleted_at both become 150.
    const SnippetRow expected{
        .id = before ? before->id : after->id,
        .body = deleted ? "" : remote.body,
        .fired_count = before ? 3 : 0,
        .last_fired_at = before ? std::optional<std::int64_t>(77) : std::nullopt,
        .created_at = before ? 7 : c.remote_at,
        .updated_at = c.remote_at,
        .deleted_at = deleted ? std::optional<std::int64_t>(c.remote_at) : std::nullopt,
    };
    // Tombstones keep their counters too, so a snippet brought back by a newer live item continues
    // from its old count.
    EXPECT_EQ(after, expected);
  }
}

TEST(LexiconMerge, TermContentIsComparedExactly) {
  struct Case {
    const char* label;
    std::optional<std::string> local_reading, local_replaces;
    std::optional<std::string> remote_reading, remote_replaces;
    bool remote_deleted;
    bool take;
  };
  // An absent value and an empty string are different content: a remote empty reading replaces a
  // missing one. Letter case counts as well.
  const Case cases[] = {
      {"both equal", "r", "h", "r", "h", false, false},
      {"both absent", {}, {}, {}, {}, false, false},
      {"reading dropped", "r", "h", {}, "h", false, true},
      {"absent against empty", {}, "h", "", "h", false, true},
      {"replaces differ", "r", "h", "r", "h2", false, true},
      {"replaces added", "r", {}, "r", "h", false, true},
      {"case differs", "r", "h", "R", "h", false, true},
      // A tombstone wins at equal time even over a live term that has no content either.
      {"tombstone over a bare term", {}, {}, {}, {}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    // Both sides are at time 100, so only the content or the deleted mark can decide the case.
    put_term(store, "en", "Zembo", c.local_reading, c.local_replaces, 7, 100, {});
    const LexiconMergeResult result = store.lexicon_merge(
        {.terms = {{"en", "Zembo", c.remote_reading, c.remote_replaces, 100, c.remote_deleted}}});
    EXPECT_EQ(result.terms_taken, c.take ? 1u : 0u);
    // At equal times the two sides agree afterwards, either because they already did or because
    // the remote item was taken. Nothing is left to send back.
    EXPECT_FALSE(result.push_needed);
    const TermRow after = *term_row(store, "en", "Zembo");
    // The one tombstone case has no remote content, so the same expectation covers its cleared
    // columns.
    EXPECT_EQ(after.reading, c.take ? c.remote_reading : c.local_reading);
    EXPECT_EQ(after.replaces, c.take ? c.remote_replaces : c.local_replaces);
    EXPECT_EQ(after.deleted_at.has_value(), c.take && c.remote_deleted);
  }
}

TEST(LexiconMerge, InvalidRemoteItemsAreCountedAndLeftAlone) {
  struct Case {
    const char* label;
    std::vector<LexiconTerm> terms;
    std::vector<LexiconSnippet> snippets;
    std::uint64_t rejected;
  };
  // This length is too much for a live body, yet a tombstone carrying it is accepted, because the
  // body of a removed snippet is not checked.
  const std::string long_body(4097, 'b');
  // Keys and times are checked for tombstones as well as for live items, but the body only for
  // live ones. A trigger is measured after trimming, so " ab " is still too short. A language only
  // has to be non-empty, which is why a single space passes.
  const Case cases[] = {
      {"term without lang", {{"", "Zembo", {}, {}, 10, false}}, {}, 1},
      {"blank term", {{"en", " \t", {}, {}, 10, false}}, {}, 1},
      {"empty term", {{"en", "", {}, {}, 10, true}}, {}, 1},
      {"term before 1970", {{"en", "Zembo", {}, {}, -1, false}}, {}, 1},
      {"term lang of spaces is a language", {{" ", "Zembo", {}, {}, 10, false}}, {}, 0},
      {"snippet without lang", {}, {{"", "my sig", "b", 10, false}}, 1},
      {"snippet before 1970", {}, {{"en", "my sig", "b", -5, false}}, 1},
      {"two-character trigger", {}, {{"en", "ab", "b", 10, false}}, 1},
      {"two-character trigger tombstone", {}, {{"en", " ab ", "", 10, true}}, 1},
      {"multi-line trigger", {}, {{"en", "my\nsig", "b", 10, false}}, 1},
      {"blank trigger", {}, {{"en", "   ", "b", 10, true}}, 1},
      {"blank live body", {}, {{"en", "my sig", "  ", 10, false}}, 1},
      {"long live body", {}, {{"en", "my sig", long_body, 10, false}}, 1},
      {"tombstone with empty body", {}, {{"en", "my sig", "", 10, true}}, 0},
      {"tombstone with long body", {}, {{"en", "my sig", long_body, 10, true}}, 0},
      {"both kinds",
       {{"", "a", {}, {}, 1, false}, {"en", "ok", {}, {}, 1, false}},
       {{"en", "x", "b", 1, false}, {"en", "fine", "b", 1, false}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    const LexiconMergeResult result = store.lexicon_merge({c.terms, c.snippets});
    EXPECT_EQ(result.rejected, c.rejected);
    // No item may vanish without being counted. In "both kinds" the term without a language and
    // the trigger "x" are rejected while one term and one snippet are taken, which makes 4 for 4
    // items.
    EXPECT_EQ(result.terms_taken + result.snippets_taken + result.rejected,
              c.terms.size() + c.snippets.size());
    // The store starts empty, so each item taken must appear as one row. This includes tombstones
    // for keys the device has not seen, which are stored and not skipped.
    EXPECT_EQ(static_cast<std::uint64_t>(count(store.connection(), "personal_dictionary")),
              result.terms_taken);
    EXPECT_EQ(static_cast<std::uint64_t>(count(store.connection(), "snippets")),
              result.snippets_taken);
    // A rejection alone does not ask for a push. Without a local row there is nothing to send.
    EXPECT_FALSE(result.push_needed);
  }
}

TEST(LexiconMerge, ARejectedItemLeavesItsLocalRowUnsent) {
  Store store = Store::open_in_memory();
  put_term(store, "en", "Zembo", {}, {}, 1, 10, {});
  // The time of -1 makes the item invalid. The key then counts as missing from the account's copy,
  // so the local row still has to be sent.
  EXPECT_EQ(store.lexicon_merge({.terms = {{"en", "Zembo", "r", {}, -1, false}}}),
            (LexiconMergeResult{0, 0, 1, true}));
  EXPECT_EQ(term_row(store, "en", "Zembo")->reading, std::nullopt);

  Store other = Store::open_in_memory();
  put_snippet(other, "en", "ab", "two characters from an old build", 1, 10, {});
  // The remote item is newer, 20 against 10, but its trigger is too short and it is rejected
  // before the times can matter. The local row was inserted past the store's own checks and counts
  // as unsent in the same way.
  EXPECT_EQ(other.lexicon_merge({.snippets = {{"en", "ab", "b", 20, false}}}),
            (LexiconMergeResult{0, 0, 1, true}));
}

TEST(LexiconMerge, PushIsNeededWhenTheAccountsCopyLacksALocalKey) {
  struct Case {
    const char* label;
    bool local_term, local_term_tombstone, local_snippet, local_snippet_tombstone;
    bool remote_term, remote_snippet;
    bool push_needed;
  };
  // In "snippet key missing" the remote copy holds the term at the same time and with the same
  // content, which asks for nothing. The local snippet is not mentioned at all, and that alone
  // sets push_needed.
  const Case cases[] = {
      {"empty into empty", false, false, false, false, false, false, false},
      {"empty into a term", true, false, false, false, false, false, true},
      {"empty into a term tombstone", false, true, false, false, false, false, true},
      {"empty into a snippet", false, false, true, false, false, false, true},
      {"empty into a snippet tombstone", false, false, false, true, false, false, true},
      {"every key carried", true, false, true, false, true, true, false},
      {"snippet key missing", true, false, true, false, true, false, true},
      {"term key missing", true, false, true, false, false, true, true},
      {"new remote keys only", false, false, false, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Store store = Store::open_in_memory();
    if (c.local_term) put_term(store, "en", "Zembo", {}, {}, 1, 10, {});
    // A removal the account has not heard of needs sending just as a live row does.
    if (c.local_term_tombstone) put_term(store, "en", "Zembo", {}, {}, 1, 10, 10);
    if (c.local_snippet) put_snippet(store, "en", "my sig", "b", 1, 10, {});
    if (c.local_snippet_tombstone) put_snippet(store, "en", "my sig", "", 1, 10, 10);
    LexiconSnapshot remote;
    // Time and content repeat those of the live local row, so comparing the two cannot ask for a
    // push and only a missing key can.
    if (c.remote_term) remote.terms.push_back({"en", "Zembo", {}, {}, 10, false});
    if (c.remote_snippet) remote.snippets.push_back({"en", "my sig", "b", 10, false});
    EXPECT_EQ(store.lexicon_merge(remote).push_needed, c.push_needed);
  }
}

TEST(LexiconMerge, KeysAreTakenAsReceivedButTriggersTrimmed) {
  Store store = Store::open_in_memory();
  put_term(store, "en", "zembo", {}, {}, 1, 10, {});
  put_snippet(store, "en", "my sig", "old", 1, 10, {}, 2);
  // Remembered before the merge to show afterwards that the same row was updated.
  const std::int64_t sig = snippet_row(store, "en", "my sig")->id;

  const LexiconMergeResult result = store.lexicon_merge({
      .terms = {{"en", "zembo", {}, {}, 10, false}, {"en", "Zembo ", "r", {}, 20, false}},
      .snippets = {{"en", "  my sig\t", "new", 20, false}},
  });
  // The term "zembo" is identical and stays, while "Zembo " is inserted. The snippet at 20 beats
  // the local one at 10. Both local keys were carried by the remote copy, so no push is needed.
  EXPECT_EQ(result, (LexiconMergeResult{1, 1, 0, false}));
  // Terms are neither trimmed nor folded: a second row.
  ASSERT_TRUE(term_row(store, "en", "Zembo "));
  EXPECT_EQ(term_row(store, "en", "Zembo ")->reading, "r");
  // The trimmed trigger found the local snippet, which keeps its id and counts.
  EXPECT_EQ(snippet_row(store, "en", "my sig"),
            (SnippetRow{sig, "new", 2, 77, 1, 20, std::nullopt}));
  // A trigger looked up without trimming would have missed the local row and added a second one.
  EXPECT_EQ(count(store.connection(), "snippets"), 1);
}

TEST(LexiconMerge, ARepeatedKeyIsDecidedAgainstTheRowAsItWasLeft) {
  Store store = Store::open_in_memory();
  // Items are handled in list order, each seeing what the one before it wrote. The second item, at
  // 10, loses to the first at 20 and sets push_needed, which stays set although the third is
  // taken.
  const LexiconMergeResult result = store.lexicon_merge({.terms = {
                                                             {"en", "Zembo", "one", {}, 20, false},
                                                             {"en", "Zembo", "two", {}, 10, false},
                                                             {"en", "Zembo", {}, {}, 20, true},
                                                         }});
  // Inserted, then older (kept, push), then a tombstone at the same time (taken).
  EXPECT_EQ(result, (LexiconMergeResult{2, 0, 0, true}));
  // The row is the first in its table and keeps the id 1 and the creation time 20 from its insert.
  // The tombstone then clears the reading and sets deleted_at to 20.
  EXPECT_EQ(term_row(store, "en", "Zembo"), (TermRow{1, std::nullopt, std::nullopt, 20, 20, 20}));
}

TEST(LexiconMerge, ExportedCopyMergesIntoAnotherDeviceAndBackWithoutPush) {
  Store phone = Store::open_in_memory();
  phone.add_term("en", "Quendrile", "kwen", "quendril", 10);
  const std::int64_t gone = phone.add_term("ko", "젬보", std::nullopt, std::nullopt, 11);
  phone.remove_term(gone, 12);
  phone.add_snippet("*", "my sig", "Best,\nAnna", 13);

  Store laptop = Store::open_in_memory();
  const LexiconMergeResult first = laptop.lexicon_merge(phone.lexicon_export());
  // The two terms taken are the live one and the removed one, which travels as a tombstone.
  EXPECT_EQ(first, (LexiconMergeResult{2, 1, 0, false}));
  // Exports hold neither row ids nor creation times, so two devices can be compared directly.
  EXPECT_EQ(laptop.lexicon_export(), phone.lexicon_export());
  // Merging the same copy again must take nothing and ask for no push, or devices that already
  // agree would go on exchanging data.
  EXPECT_EQ(laptop.lexicon_merge(phone.lexicon_export()), LexiconMergeResult{});
  EXPECT_EQ(phone.lexicon_merge(laptop.lexicon_export()), LexiconMergeResult{});
}

TEST(LexiconMerge, AFailurePartWayLeavesBothTablesAsTheyWere) {
  Store store = Store::open_in_memory();
  store.add_term("en", "Zembo", "zem", std::nullopt, 10);
  store.add_snippet("en", "my sig", "Best", 10);
  const LexiconSnapshot before = store.lexicon_export();
  // The terms are merged, then the first snippet insert fails.
  store.connection().execute_batch(
      "CREATE TEMP TRIGGER refuse_snippet BEFORE INSERT ON snippets "
      "BEGIN SELECT RAISE(ABORT, 'injected failure'); END");

  // Each list has one key that exists locally and one that is new, so the rollback must undo
  // updates as well as inserts.
  const LexiconSnapshot remote{
      .terms = {{"en", "Zembo", "newer", {}, 50, false}, {"en", "Quendrile", {}, {}, 50, false}},
      .snippets = {{"en", "my sig", "newer", 50, false}, {"en", "new sig", "body", 50, false}},
  };
  const StoreError error = error_of([&] { store.lexicon_merge(remote); });
  EXPECT_EQ(error.message(), "injected failure");
  // Zembo is back to its reading at time 10 and Quendrile is absent, so the term changes made
  // before the failure are undone along with the snippets.
  EXPECT_EQ(store.lexicon_export(), before);
  EXPECT_TRUE(store.connection().is_autocommit());

  store.connection().execute_batch("DROP TRIGGER refuse_snippet");
  // The same snapshot now merges in full on the same connection: two terms and two snippets, with
  // no push because both local keys are in it.
  EXPECT_EQ(store.lexicon_merge(remote), (LexiconMergeResult{2, 2, 0, false}));
}

}  // namespace
}  // namespace quendrile::storage
