// The publication operations through the real state over the real store: a meeting recorded,
// saved and transcribed by the controller over the scripted native end, its note holding the
// reviewed summary, the summary API on the loopback server. One operation per note, the
// note's failure code, the checks of the note and the destinations, a change of account in
// the middle, the recordings that may not be published, the date in UTC, the console page,
// and the removal hooks of a deleted recording, note or account.
#include "interface/state/publication/summary_publications.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/json/read.h"
#include "core/json/write.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/publication/tests/publication_answers.h"
#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::publication {
namespace {

namespace fs = std::filesystem;
using channel::Value;
using native::testing::LoopbackModelServer;
using native::testing::modelRoute;
using native::testing::ModelRoute;
using native::testing::ReceivedRequest;
using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::start;

// The fixed ids and the answers of the loopback summary API.
using namespace testing;

constexpr const char* kConsole = "https://console.quendrile.example";
// Written into the note by meeting() and sent by publish() as the default, so the two texts agree
// unless a test changes one of them.
const std::string kSummary = "# Weekly sync\n- ship on Friday";

// Holds the publications, the account flows and a loopback server over the real state of the base
// fixture. Every test starts signed in as kUser, with destinations offered and publishing
// accepted.
class SummaryPublicationsTest : public ui::state::testing::RecordingFixture {
 protected:
  // The order matters: the controller is initialized before the state takes its pointer, and the
  // publications exist before the account flows because they fill the services those flows are
  // built from. Attaching comes last, once both sides exist.
  SummaryPublicationsTest() {
    ui::state::RecordingController& made = initialized();
    ui::state::AppStateCompanions companions;
    companions.consoleBaseUrl = kConsole;
    companions.recordings = &made;
    state = std::make_unique<ui::state::AppState>(*api, channel, "en", marks, clock,
                                                  std::move(companions));
    publications = makePublications(server.url(""));
    account::AccountServices services;
    publications->fillAccountServices(services);
    // Copied before the services are moved into the account flows, so a test can call the removal
    // hook without running a whole account deletion.
    accountRecords = services.removeAccountRecords;
    account = std::make_unique<account::AccountFlows>(std::move(services), clock);
    account->attach(*state);
    publications->attach(*state, *account);
    publications->install();
    // Each changed() stores how many notes are running at that moment, so one operation on its own
    // leaves 1 and then 0.
    QObject::connect(publications.get(), &SummaryPublications::changed,
                     [this] { announcements.push_back(publications->publishingNotes().size()); });
    signIn(kUser);
    server.route(kDestinations, jsonRoute(200, destinationsAnswer()));
    // The receipt is built from the body just received, so it fits whichever note, title and
    // destinations a test publishes.
    server.respond(kPublish, [](const ReceivedRequest& received) {
      return jsonRoute(200, receiptFor(json::parse_ordered_tree(received.body.toStdString())));
    });
  }
  // The publications go first because they are attached to both the state and the account flows.
  // The controller is disposed and its remaining work settled before it is freed, and the account
  // flows go last.
  ~SummaryPublicationsTest() override {
    publications.reset();
    if (controller) {
      controller->dispose();
      settle();
      controller.reset();
    }
    account.reset();
  }

  // Both clients get the same base address. The constructor passes the loopback server's, and the
  // last test passes an empty one.
  std::unique_ptr<SummaryPublications> makePublications(const std::string& base) {
    return std::make_unique<SummaryPublications>(
        notes, std::make_unique<SummaryPublicationClient>(root, base),
        summary::RecordingSummaryClient(base));
  }

  // The access token is derived from the user id, so the authorization header of a request shows
  // which account sent it: user-1 gives "Bearer token-user-1".
  void signIn(const std::string& user) {
    account::AuthSession session;
    session.userId = user;
    session.accessToken = "token-" + user;
    session.refreshToken = "refresh-1";
    // One year past the fake clock's start: 1800000000 + 31536000 = 1831536000. Advancing the
    // clock by a few hours therefore leaves the session unexpired.
    session.expiresAt = 1800000000 + 3600 * 24 * 365;
    account->setSession(session);
  }

  // A meeting recorded and saved on this device, transcribed, its note holding the summary.
  ui::state::RecordingController::Recording meeting(const std::string& summary = kSummary) {
    const auto recording = saved();
    EXPECT_EQ(ended(recording), "processing_complete");
    // A failed read and a missing note both become an empty optional here, so the one check below
    // covers both.
    std::optional<Value::Map> note = run(api->getNote(recording->id)).value.value_or(std::nullopt);
    EXPECT_TRUE(note.has_value());
    // The failed expectation does not stop the helper, so it returns here rather than write
    // through an empty optional.
    if (!note) return recording;
    Value::Map fields;
    // The fields already in the note are carried over, so only the summary differs from what the
    // transcription stored.
    if (const auto found = note->find("fields"); found != note->end() && found->second.isMap()) {
      fields = found->second.asMap();
    }
    fields["summary"] = summary;
    (*note)["fields"] = Value(std::move(fields));
    // The edit goes back through the store, since a published text is compared with the stored
    // note.
    EXPECT_TRUE(run(api->saveLocalNote(std::move(*note))).ok());
    return recording;
  }

  // Runs the operation to its end. The defaults are the arguments that succeed, so a test names
  // only what it wants refused.
  native::testing::Outcome<Json> publish(const std::string& note,
                                         const std::string& summary = kSummary,
                                         std::vector<std::string> destinations = {kSlack}) {
    return run(publications->publishReviewedSummary(note, kOrg, std::nullopt, "Weekly sync",
                                                    summary, std::move(destinations)));
  }
  // Gives an empty string when the note has no failure, which lets tests compare a cleared failure
  // and a failure code in the same way.
  std::string failureOf(const std::string& note) const {
    const auto found = publications->publicationFailures().find(note);
    return found == publications->publicationFailures().end() ? "" : found->second;
  }
  // Compares the whole path, so a request to a publication's own address, such as one ending in
  // /deliver, is not counted under kPublish.
  std::size_t sentTo(const std::string& path) const {
    std::size_t count = 0;
    for (const std::string& each : server.requests()) count += each == path;
    return count;
  }

  LoopbackModelServer server;
  std::unique_ptr<account::AccountFlows> account;
  std::unique_ptr<SummaryPublications> publications;
  std::function<void(const std::string&)> accountRecords;
  std::vector<std::size_t> announcements;
};

// The steps build on each other: publishing leaves the record that refresh, delivery and
// revocation then work on, and the console is opened last from that same record.
TEST_F(SummaryPublicationsTest, ThePublishedSummaryIsFollowedDeliveredRevokedAndOpened) {
  const auto recording = meeting();
  const std::string id = recording->id;
  // Having no record is a success holding an empty optional, not a failure.
  EXPECT_FALSE(run(publications->summaryPublicationFor(id)).value->has_value());

  // The workspaces come from the summary API for the signed-in account.
  server.route(kWorkspaces, jsonRoute(200, workspacesAnswer()));
  auto listed = run(publications->loadSummaryPublicationWorkspaces());
  ASSERT_TRUE(listed.ok()) << listed.failure();
  ASSERT_EQ(listed.value->size(), 1u);
  EXPECT_EQ(listed.value->front().at("name"), Value("Acme"));
  auto offered = run(publications->loadSummaryPublicationDestinations(kOrg, std::nullopt));
  ASSERT_TRUE(offered.ok()) << codeOf(offered);
  EXPECT_EQ(offered.value->front().at("id"), kSlack);

  auto published = publish(id);
  ASSERT_TRUE(published.ok()) << codeOf(published);
  const Json& view = *published.value;
  std::vector<std::string> keys;
  for (const auto& [key, value] : view.items()) keys.push_back(key);
  // The vectors are compared in order, so moving a key in the view fails here just as adding or
  // dropping one does.
  EXPECT_EQ(keys, (std::vector<std::string>{"publication_id", "account_id", "note_id", "org_id",
                                            "dept_id", "title", "summary", "destination_ids",
                                            "status", "revision", "receipt"}));
  EXPECT_EQ(view.at("note_id"), id);
  EXPECT_EQ(view.at("summary"), kSummary);
  EXPECT_EQ(view.at("status"), "published");
  // The publish request must be the last one the server received. A request sent after it would
  // make this line read the wrong body.
  const Json sent = json::parse_ordered_tree(server.received().back().body.toStdString());
  EXPECT_EQ(sent.at("local_note_id"), id);
  // The date comes from the recording's creation, not from the moment of publishing.
  EXPECT_EQ(sent.at("occurred_on"), SummaryPublications::utcDate(recording->createdAt));
  EXPECT_EQ(server.received().back().header("authorization"), "Bearer token-user-1");
  EXPECT_EQ(failureOf(id), "");
  EXPECT_TRUE(publications->publishingNotes().empty());
  // Announced when the operation began (running) and when it ended.
  EXPECT_EQ(announcements, (std::vector<std::size_t>{1, 0}));
  // Read back through the stored record, the view must equal the one the operation returned.
  EXPECT_EQ(*run(publications->summaryPublicationFor(id)).value, view);

  // Status, delivery and revocation, each on the stored record.
  const std::string base =
      std::string(kPublish) + "/" + view.at("publication_id").get<std::string>();
  // The path serves twice: as the route that gets the scripted answer and as the target the
  // request is expected to have.
  struct Step {
    const char* name;
    std::function<QCoro::Task<Json>()> operation;
    std::string path;
    const char* status;
    std::int64_t revision;
  };
  // The revision rises with each step, from 2 to 4, as it would on a server that counts changes.
  // Only the refresh carries the organisation in its query.
  const Step steps[] = {
      {"refresh", [&] { return publications->refreshSummaryPublication(id); },
       base + "?org_id=" + kOrg, "published", 2},
      {"deliver", [&] { return publications->resumeSummaryPublicationDelivery(id); },
       base + "/deliver", "published", 3},
      {"revoke", [&] { return publications->revokeSummaryPublication(id); }, base + "/revoke",
       "revoked", 4},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // The receipt is built from the original publish request, so the identity stays that of the
    // stored record and only status and revision move.
    server.route(step.path, jsonRoute(200, receiptFor(sent, step.status, step.revision)));
    auto after = run(step.operation());
    ASSERT_TRUE(after.ok()) << codeOf(after);
    EXPECT_EQ(server.received().back().target, step.path);
    EXPECT_EQ(after.value->at("status"), step.status);
    EXPECT_EQ(after.value->at("revision"), step.revision);
    EXPECT_EQ(failureOf(id), "");
  }

  // The console shows the published summary.
  native.answer("openURL", Value(true));
  auto opened = run(publications->openSummaryPublication(id));
  ASSERT_TRUE(opened.ok()) << codeOf(opened);
  EXPECT_TRUE(*opened.value);
  const auto calls = native.callsOf("openURL");
  ASSERT_EQ(calls.size(), 1u);
  // The address carries the summary's id, not the id of the publication or of the note.
  EXPECT_EQ(calls[0],
            Value::map({{"url", std::string(kConsole) + "/summaries?summary=" + kSummaryId}}));
}

// The first operation is started without being awaited, so the note is still marked as running
// when the second and third calls arrive.
TEST_F(SummaryPublicationsTest, ASecondOperationOfTheNoteIsBusyAndLeavesTheFirstAlone) {
  const auto recording = meeting();
  const std::string id = recording->id;
  auto first = start(publications->publishReviewedSummary(id, kOrg, std::nullopt, "Weekly sync",
                                                          kSummary, {kSlack}));
  ASSERT_FALSE(first->settled);
  EXPECT_TRUE(publications->publishingNotes().contains(id));
  EXPECT_EQ(codeOf(publish(id)), "publication_busy");
  EXPECT_EQ(codeOf(run(publications->revokeSummaryPublication(id))), "publication_busy");
  // A refused call must not take the note out of the running set on its way out, or a further call
  // could start beside the first.
  EXPECT_TRUE(publications->publishingNotes().contains(id));
  // The busy code goes to the caller only. Stored as the note's failure, it would be shown against
  // an operation that is still going well.
  EXPECT_EQ(failureOf(id), "");
  ASSERT_TRUE(ui::state::testing::spinUntil([&] { return first->settled; }));
  EXPECT_TRUE(first->ok()) << codeOf(*first);
  // Exactly one publish reached the server, so neither refused call sent anything.
  EXPECT_EQ(sentTo(kPublish), 1u);
  EXPECT_TRUE(publications->publishingNotes().empty());
}

TEST_F(SummaryPublicationsTest, OnlyTheSummaryExactlyAsStoredInALocalMeetingNoteIsPublished) {
  const auto recording = meeting();
  const std::string id = recording->id;
  struct Case {
    const char* name;
    std::string summary;
    std::vector<std::string> destinations;
    const char* code;
  };
  // The first two cases fail on the text and the third on the destinations. One trailing space is
  // enough for a conflict, so the comparison does no trimming.
  const Case cases[] = {
      {"a trailing space", kSummary + " ", {kSlack}, "summary_conflict"},
      {"another text", "# Other", {kSlack}, "summary_conflict"},
      {"an unoffered destination", kSummary, {kSlack, kNotion}, "invalid_destination"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(codeOf(publish(id, each.summary, each.destinations)), each.code);
    // The code returned to the caller is also kept as the note's failure, and the note is no
    // longer running.
    EXPECT_EQ(failureOf(id), each.code);
    EXPECT_TRUE(publications->publishingNotes().empty());
  }
  EXPECT_EQ(sentTo(kPublish), 0u);
  // The destinations were asked for only once the summary matched.
  EXPECT_EQ(sentTo(kDestinations), 1u);
  // A refusal before the send leaves no record, so there is nothing to refresh or deliver later.
  EXPECT_FALSE(fs::exists(publications->client().records().file(kUser, id)));

  // A blank stored summary, a note of another account, a deleted note.
  const auto blank = meeting("  \n");
  // The stored and the sent text are equal here, so the conflict comes from the summary being
  // blank and not from a mismatch.
  EXPECT_EQ(codeOf(publish(blank->id, "  \n")), "summary_conflict");
  // Recorded while signed in, the recording and its note name the account; a recording of no
  // account whose note names one is owned differently.
  const auto claimed = meeting();
  ASSERT_EQ(claimed->ownerAccount, std::optional<std::string>(kUser));
  // Changes only the recording held in memory. The stored note still names kUser, so the two
  // owners now disagree.
  claimed->ownerAccount.reset();
  EXPECT_EQ(codeOf(publish(claimed->id)), "summary_conflict");
  const auto gone = meeting();
  // Only the note is deleted and the recording stays known, which is why the code is a conflict
  // and not the scope code an unknown recording gets.
  ASSERT_TRUE(run(api->deleteNote(gone->id)).ok());
  EXPECT_EQ(codeOf(publish(gone->id)), "summary_conflict");
  EXPECT_EQ(sentTo(kPublish), 0u);

  // A successful operation clears the note's failure.
  EXPECT_EQ(codeOf(publish(id)), "");
  EXPECT_EQ(failureOf(id), "");
}

// The account is checked again after the wait for the destinations. Without that, a summary
// approved under one account could be published with the session of another.
TEST_F(SummaryPublicationsTest, SigningInElsewhereWhileTheDestinationsLoadEndsWithAccountChanged) {
  const auto recording = meeting();
  // The account changes inside the server's handler, so the request has already left for user-1
  // and its answer arrives when user-2 is signed in.
  server.respond(kDestinations, [this](const ReceivedRequest&) {
    signIn("user-2");
    return jsonRoute(200, destinationsAnswer());
  });
  EXPECT_EQ(codeOf(publish(recording->id)), "account_changed");
  EXPECT_EQ(failureOf(recording->id), "account_changed");
  EXPECT_EQ(sentTo(kPublish), 0u);
  // Neither the account that began the operation nor the one that replaced it gets a record.
  EXPECT_FALSE(fs::exists(publications->client().records().file(kUser, recording->id)));
  EXPECT_FALSE(fs::exists(publications->client().records().file("user-2", recording->id)));

  // Signed out: no account, nothing asked.
  account->setSession(std::nullopt);
  // Counted after signing out, so a single request from any of the three calls below would show.
  const std::size_t before = server.requests().size();
  EXPECT_EQ(codeOf(publish(recording->id)), "no_account");
  EXPECT_EQ(codeOf(run(publications->loadSummaryPublicationDestinations(kOrg, std::nullopt))),
            "no_account");
  // Reading a record needs an account too, because records are filed by account and note.
  EXPECT_EQ(codeOf(run(publications->summaryPublicationFor(recording->id))), "no_account");
  EXPECT_EQ(server.requests().size(), before);
}

// Each case changes one property of a recording that could otherwise be published, so the refusal
// can only come from that property.
TEST_F(SummaryPublicationsTest, RecordingsThatAreNotSavedLocallyProcessedMeetingsAreOutOfScope) {
  const auto recording = meeting();
  struct Case {
    const char* name;
    std::function<void(ui::state::LocalRecording&)> edit;
  };
  const Case cases[] = {
      {"processed in the cloud",
       [](ui::state::LocalRecording& r) { r.processingSource = "legacyCloud"; }},
      {"still recording",
       [](ui::state::LocalRecording& r) { r.phase = ui::state::RecordingPhase::recording; }},
      {"no stored note", [](ui::state::LocalRecording& r) { r.noteSaved = false; }},
      {"owned by another account", [](ui::state::LocalRecording& r) { r.ownerAccount = "user-2"; }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // A full copy is kept and put back at the end of each round, so the edits do not add up across
    // cases.
    const ui::state::LocalRecording kept = *recording;
    each.edit(*recording);
    EXPECT_EQ(codeOf(publish(recording->id)), "publication_scope");
    EXPECT_EQ(failureOf(recording->id), "publication_scope");
    EXPECT_EQ(codeOf(run(publications->refreshSummaryPublication(recording->id))),
              "publication_scope");
    *recording = kept;
  }
  EXPECT_EQ(codeOf(publish("rec-unknown")), "publication_scope");
  // A recording that is still being captured.
  run(controller->start("en", false, std::nullopt, std::nullopt));
  ASSERT_EQ(controller->current()->phase, ui::state::RecordingPhase::recording);
  EXPECT_EQ(codeOf(publish(controller->current()->id)), "publication_scope");
  EXPECT_EQ(sentTo(kPublish), 0u);
  // The scope is checked before anything is sent: not even the destinations were requested for
  // these recordings.
  EXPECT_EQ(sentTo(kDestinations), 0u);

  // Status, delivery and revocation need a record.
  EXPECT_EQ(codeOf(run(publications->revokeSummaryPublication(recording->id))),
            "publication_missing");
}

TEST_F(SummaryPublicationsTest, TheOccurredOnDateIsTheRecordingsDayInUtc) {
  struct Case {
    std::int64_t seconds;
    const char* date;
  };
  // 86399 is the last second of the first day and 86400 the first of the next. For -1 the division
  // must round down: truncating -1 / 86400 gives day 0 and would wrongly yield 1970-01-01.
  const Case cases[] = {
      {0, "1970-01-01"},         {86399, "1970-01-01"},      {86400, "1970-01-02"},
      {951782400, "2000-02-29"}, {1800000000, "2027-01-15"}, {-1, "1969-12-31"},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(SummaryPublications::utcDate(each.seconds), each.date) << each.seconds;
  }

  // Nine hours east of UTC, half an hour after local midnight of 16 January: still the 15th.
  const char* previous = std::getenv("TZ");
  // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
  const std::string kept = previous ? previous : "";
  // The sign in a POSIX TZ value is reversed: JST-9 means nine hours ahead of UTC. The tzset after
  // it makes localtime_r use the new zone.
  setenv("TZ", "JST-9", 1);
  tzset();
  // The fake clock's wall time starts at 2027-01-15 08:00 UTC; 15:30 UTC is 00:30 local.
  timers.advanceBy(std::chrono::minutes(7 * 60 + 30));
  const auto recording = meeting();
  std::tm local{};
  const std::time_t created = recording->createdAt;
  // Confirms that the zone took effect and the local day really is the 16th. Otherwise the test
  // would also pass with a date taken from local time.
  localtime_r(&created, &local);
  EXPECT_EQ(local.tm_mday, 16);
  EXPECT_EQ(local.tm_hour, 0);
  EXPECT_EQ(codeOf(publish(recording->id)), "");
  const Json sent = json::parse_ordered_tree(server.received().back().body.toStdString());
  EXPECT_EQ(sent.at("occurred_on"), "2027-01-15");
  setenv("TZ", kept.c_str(), 1);
  tzset();
}

TEST_F(SummaryPublicationsTest, TheConsoleOpensOnlyAPublishedSummary) {
  const auto recording = meeting();
  // The native side would agree to open a page, so a false result below must come from the
  // publication and not from a refusal there.
  native.answer("openURL", Value(true));
  // No record, then a record without a receipt.
  EXPECT_FALSE(*run(publications->openSummaryPublication(recording->id)).value);
  ModelRoute dropped = modelRoute(200, QByteArray(64, ' '));
  // The publish fails on the connection rather than with an answer, so the client cannot tell
  // whether the server took the summary.
  dropped.closeAfter = 0;
  server.route(kPublish, dropped);
  EXPECT_EQ(codeOf(publish(recording->id)), "network");
  EXPECT_EQ(failureOf(recording->id), "network");
  auto view = run(publications->summaryPublicationFor(recording->id));
  ASSERT_TRUE(view.ok() && view.value->has_value());
  // Unlike a refusal before the send, a lost answer leaves a record. Its status is uncertain and
  // it has no receipt.
  EXPECT_EQ((**view.value).at("status"), "uncertain");
  EXPECT_TRUE((**view.value).at("receipt").is_null());
  auto opened = run(publications->openSummaryPublication(recording->id));
  ASSERT_TRUE(opened.ok()) << codeOf(opened);
  EXPECT_FALSE(*opened.value);
  EXPECT_TRUE(native.callsOf("openURL").empty());
}

// Three published recordings are removed in three ways: by the controller, by the note actions and
// by the account's hook. After each step the ones not yet removed must still have their records.
TEST_F(SummaryPublicationsTest, DeletingARecordingANoteOrAnAccountRemovesItsRecords) {
  const auto first = meeting();
  const auto second = meeting();
  const auto third = meeting();
  for (const auto& recording : {first, second, third}) {
    ASSERT_EQ(codeOf(publish(recording->id)), "");
  }
  PublicationRecords& records = publications->client().records();
  const auto stored = [&](const ui::state::RecordingController::Recording& recording) {
    return fs::exists(records.file(kUser, recording->id));
  };

  // The recording controller's deletion.
  run(controller->remove(first));
  EXPECT_EQ(controller->problem(), std::nullopt);
  EXPECT_FALSE(stored(first));
  EXPECT_TRUE(stored(second));

  // The note actions' deletion: a recording owned by the account loses that account's
  // records only; a note without a recording loses those of every account.
  const auto plant = [&](const std::string& account, const std::string& note) {
    const std::string path = records.file(account, note);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "{}";
    return path;
  };
  ASSERT_EQ(second->ownerAccount, std::optional<std::string>(kUser));
  // Planted before the deletion, to show that removing user-1's recording leaves the record user-2
  // has for the same note id.
  const std::string otherAccounts = plant("user-2", second->id);
  notes::NoteActions actions(*api, channel, clock);
  publications->fillNoteHooks(actions.hooks());
  auto deleted = run(actions.deleteNote(second->id));
  ASSERT_TRUE(deleted.ok()) << deleted.failure();
  EXPECT_FALSE(stored(second));
  EXPECT_TRUE(fs::exists(otherAccounts));
  EXPECT_TRUE(stored(third));
  const std::string typed = "quicknote-1-abc";
  const std::string typedFirst = plant(kUser, typed);
  const std::string typedSecond = plant("user-2", typed);
  // No recording has this id, so no owner can be looked up and the hook clears the note for both
  // accounts.
  run(actions.hooks().removePublicationRecords(typed));
  EXPECT_FALSE(fs::exists(typedFirst));
  EXPECT_FALSE(fs::exists(typedSecond));

  // The account side's deletion hook.
  ASSERT_TRUE(accountRecords);
  accountRecords(kUser);
  EXPECT_FALSE(stored(third));
  // The account's whole directory goes, not only the record files in it.
  EXPECT_FALSE(fs::exists(records.accountDirectory(kUser)));
}

// The meeting is made first, with the fixture's own object. Its replacement must be attached and
// installed again, since the constructor did that only for the object it made.
TEST_F(SummaryPublicationsTest, WithoutASummaryAddressNothingIsSentAndRemovalsStillRun) {
  const auto recording = meeting();
  publications = makePublications("");
  publications->attach(*state, *account);
  publications->install();
  EXPECT_EQ(codeOf(publish(recording->id)), "invalid_endpoint");
  EXPECT_FALSE(fs::exists(publications->client().records().file(kUser, recording->id)));
  // The missing address is noticed before the destinations are requested, so no request of any
  // kind went out.
  EXPECT_TRUE(server.requests().empty());

  // A record left by an earlier run goes with its recording.
  const std::string path = publications->client().records().file(kUser, recording->id);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "{}";
  // A temporary file beside the record, holding cut-off JSON, has to go as well, so the removal
  // cannot stop at the record's own name.
  std::ofstream(path + ".0f.tmp") << "{";
  run(controller->remove(recording));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_FALSE(fs::exists(path + ".0f.tmp"));
}

}  // namespace
}  // namespace quendrile::publication
