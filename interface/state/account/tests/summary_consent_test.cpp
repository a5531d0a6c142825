// The remembered meeting-summary consent over the real state's marks: which marks count as
// remembered for the signed-in account, and taking it back through the marks writer.
#include "interface/state/account/summary_consent.h"

#include <gtest/gtest.h>

#include <memory>

#include "interface/state/account/account_flows.h"
#include "interface/state/tests/state_fixture.h"

namespace quendrile::account {
namespace {

using channel::Value;

// Runs the consent functions against a real state whose account side is an AccountFlows built from
// empty services. A test puts marks in the file through begin(), chooses the account with
// signIn(), then compares the answer, the marks in memory and the file. Tests that loop over cases
// drop flows and state after each one, so begin() can build a fresh pair.
class SummaryConsentTest : public ui::state::testing::StateFixture {
 protected:
  ~SummaryConsentTest() override {
    // Settling comes first, while flows and state both still exist. flows then goes before the
    // state the base fixture holds, so it detaches from a live object.
    ui::state::testing::settle();
    flows.reset();
  }

  // A loaded state whose marks file held `marks` at start-up, with its account side attached.
  void begin(const Value::Map& marksAtStart) {
    // The file has to be written before the state loads, as loading is what brings these marks
    // into memory.
    ASSERT_TRUE(marks.write(marksAtStart));
    // The order is fixed: flows must exist to fill the companions that make() moves into the
    // state, and attach() needs the state make() has created.
    flows = std::make_unique<AccountFlows>(AccountServices{}, clock);
    ui::state::AppStateCompanions companions;
    flows->fillCompanions(companions);
    make(std::move(companions));
    flows->attach(*state);
    loaded();
    ui::state::testing::settle();
  }
  // Calling it again with another user switches the account without a sign-out between.
  void signIn(const std::string& user) {
    AuthSession session;
    session.userId = user;
    session.accessToken = "a";
    flows->setSession(session);
  }

  std::unique_ptr<AccountFlows> flows;
};

TEST_F(SummaryConsentTest, OnlyAWholeNumberForTheSignedInUserCounts) {
  struct Case {
    const char* name;
    Value marks;
    std::optional<std::string> user;
    bool remembered;
  };
  const Value consentU1 = Value::map({{"summary_consent", Value::map({{"u1", 1772700000}})}});
  // The empty user id has a matching entry under "", so it shows that a found whole number is not
  // enough without a real id.
  const std::vector<Case> cases{
      {"the signed-in user's seconds", consentU1, "u1", true},
      {"another account's seconds", consentU1, "u2", false},
      {"nobody signed in", consentU1, std::nullopt, false},
      {"a session without a user id", Value::map({{"summary_consent", Value::map({{"", 1}})}}), "",
       false},
      {"a text", Value::map({{"summary_consent", Value::map({{"u1", "yes"}})}}), "u1", false},
      {"a fraction", Value::map({{"summary_consent", Value::map({{"u1", 1.5}})}}), "u1", false},
      {"true", Value::map({{"summary_consent", Value::map({{"u1", true}})}}), "u1", false},
      {"not an object", Value::map({{"summary_consent", Value::list({"u1"})}}), "u1", false},
      {"no mark at all", Value::map({{"lexicon_consent", Value::map({{"u1", 1}})}}), "u1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    begin(c.marks.asMap());
    if (c.user) signIn(*c.user);
    EXPECT_EQ(summaryConsentRemembered(*state), c.remembered);
    flows.reset();
    state.reset();
  }
}

TEST_F(SummaryConsentTest, RevokingRemovesOnlyTheSignedInAccountsEntryAndWritesTheFile) {
  begin(Value::map({{"summary_consent", Value::map({{"u1", 1772700000}, {"u2", 1772600000}})},
                    {"todo_done", Value::list({"k"})}})
            .asMap());
  signIn("u1");
  ASSERT_TRUE(summaryConsentRemembered(*state));
  // Taken after the sign-in, so that only the revocation's own announcement is counted.
  const int before = notifications;

  revokeSummaryConsent(*state);

  EXPECT_FALSE(summaryConsentRemembered(*state));
  EXPECT_EQ(notifications, before + 1);
  const Value::Map expected{{"summary_consent", Value::map({{"u2", 1772600000}})},
                            {"todo_done", Value::list({"k"})}};
  EXPECT_EQ(state->marks(), expected);
  EXPECT_EQ(marks.read(), expected);
  signIn("u2");
  EXPECT_TRUE(summaryConsentRemembered(*state));
}

TEST_F(SummaryConsentTest, RevokingWithoutAnEntryChangesAndWritesNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> user;
  };
  // Neither case has an entry of its own to remove, and u1's must not be taken in its place.
  for (const Case& c : {Case{"another account", "u3"}, Case{"nobody signed in", std::nullopt}}) {
    SCOPED_TRACE(c.name);
    const Value::Map atStart{{"summary_consent", Value::map({{"u1", 1772700000}})}};
    begin(atStart);
    if (c.user) signIn(*c.user);
    ASSERT_TRUE(QFile::remove(marks.path()));  // any write would bring the file back
    const int before = notifications;

    revokeSummaryConsent(*state);

    EXPECT_EQ(notifications, before);
    EXPECT_EQ(state->marks(), atStart);
    EXPECT_FALSE(QFile::exists(marks.path()));
    flows.reset();
    state.reset();
  }
}

}  // namespace
}  // namespace quendrile::account
