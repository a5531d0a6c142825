// The publication client against a loopback summary API, its records in a temporary
// recordings folder: the record's lifecycle, repeats after a lost answer, the snapshot
// conflict, the draft's limits, removals racing a request, the record file's checks, the
// receipt's checks, the actions, the transport rules and the destinations of a scope.
#include "interface/state/publication/summary_publication_client.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "core/json/read.h"
#include "core/json/write.h"
#include "interface/native/tests/loopback_model_server.h"
#include "interface/native/tests/task_runner.h"
#include "interface/state/cloud/cloud_ids.h"
#include "interface/state/publication/tests/publication_answers.h"

namespace quendrile::publication {
namespace {

namespace fs = std::filesystem;
using native::testing::LoopbackModelServer;
using native::testing::modelRoute;
using native::testing::ModelRoute;
using native::testing::ReceivedRequest;
using native::testing::run;
using native::testing::testApplication;

// The fixed ids and the answers of the loopback summary API.
using namespace testing;

// The note id that draft() and recordPath() fall back to, so a test that names no note publishes
// and inspects the same record file throughout.
constexpr const char* kNote = "rec-1";
constexpr const char* kToken = "token-1";

// Binary mode keeps the bytes as they are on disk, since tests compare whole record files. A file
// that is missing reads as an empty string, so a comparison with expected text fails instead of
// throwing.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The parent folders are made first because tests plant records before the client has written
// there. The stream is a temporary that closes at the end of its statement, so the file is
// complete when this returns, and an existing file is overwritten.
void writeFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A draft that passes the limits as it stands; tests change one field to reach one rule. It names
// no department, so its request carries a null dept_id and the visibility "org". The line break in
// the summary makes the request text depend on JSON escaping.
PublicationDraft draft(const std::string& note = kNote) {
  PublicationDraft draft;
  draft.accountId = kUser;
  draft.noteId = note;
  draft.workspaceId = kOrg;
  draft.title = "Weekly sync";
  draft.occurredOn = "2026-03-05";
  draft.summary = "# Weekly sync\n- ship on Friday";
  draft.destinationIds = {kSlack};
  return draft;
}

// Repeats a piece of several bytes, such as an emoji, which the count constructor of std::string
// cannot do because it repeats a single char.
std::string repeated(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

class PublicationClientTest : public ::testing::Test {
 protected:
  PublicationClientTest() { testApplication(); }

  SummaryPublicationClient& client() { return *client_; }
  // A folder inside the temporary directory and not the directory itself, so tests can put files
  // beside the recordings folder and still have them deleted with the directory.
  std::string root() const { return dir.path().toStdString() + "/recordings"; }
  // Asks the records object for the path instead of building it, so the helper follows the
  // client's naming; the lifecycle test pins the actual layout. The path stays the same after
  // useBase(), because the new client gets the same root.
  std::string recordPath(const std::string& note = kNote, const std::string& account = kUser) {
    return client_->records().file(account, note);
  }

  // The server answers every publication with its receipt, changed by `edit`.
  void answerPublications(std::function<void(Json&)> edit = {}, int status = 200) {
    // The handler outlives this call, so it holds copies of both arguments.
    server.respond(kPublish, [edit, status](const ReceivedRequest& received) {
      // The receipt is made from the request that arrived, because the publication id is random
      // and the client refuses a receipt of another publication.
      Json receipt = receiptFor(bodyOf(received));
      // The default edit is an empty function, and calling an empty std::function throws.
      if (edit) edit(receipt);
      return jsonRoute(status, receipt);
    });
  }

  // Runs the client's task to its outcome. `current` stands for the caller's stillCurrent check;
  // the default says that the account has not changed.
  native::testing::Outcome<Json> publish(
      PublicationDraft with = draft(), std::function<bool()> current = [] { return true; },
      const std::string& token = kToken) {
    return run(client_->publish(std::move(with), token, std::move(current)));
  }
  // The failure code of one publication, "" when it succeeded. The account check is fixed to true
  // here, so "account_changed" has to be tested through publish().
  std::string publishCode(PublicationDraft with = draft(), const std::string& token = kToken) {
    return codeOf(publish(
        std::move(with), [] { return true; }, token));
  }
  // Asks for the destinations of the whole workspace. It writes no record, so the transport tests
  // can use it to see a refusal that comes from the address or the token.
  std::string contextCode(const std::string& token = kToken) {
    return codeOf(run(client_->context(kUser, kOrg, std::nullopt, token)));
  }
  // Counts exact matches, so the path of a deliver or revoke request, which continues after the
  // publication id, is not counted as a publication.
  std::size_t sentTo(const std::string& path) const {
    std::size_t count = 0;
    for (const std::string& each : server.requests()) count += each == path;
    return count;
  }
  // Replaces the client but keeps its recordings folder, so records on disk carry over. A
  // reference taken from client() before this call dangles after it.
  void useBase(const std::string& base) {
    client_ = std::make_unique<SummaryPublicationClient>(root(), base);
  }

  // The order of these three members matters: the client's initializer reads the directory and the
  // server's address, so both must be declared before it. Destruction runs in reverse, so the
  // client goes first.
  QTemporaryDir dir;
  LoopbackModelServer server;
  std::unique_ptr<SummaryPublicationClient> client_ =
      std::make_unique<SummaryPublicationClient>(root(), server.url(""));
};

TEST_F(PublicationClientTest, ARecordIsWrittenBeforeTheRequestAndFollowsItsLifecycle) {
  // What the record file says while the server reads the publication request.
  std::string statusWhileSending;
  // The handler reads the record file while the client still waits for its answer. That is the one
  // moment that can show the record was saved before sending; a look after the answer would find
  // "published" in either order. It refers to locals of this test, so no publication may arrive
  // after they are gone.
  server.respond(kPublish, [&](const ReceivedRequest& received) {
    statusWhileSending = json::parse_ordered_tree(readFile(recordPath())).at("status");
    return jsonRoute(201, receiptFor(bodyOf(received)));
  });
  auto published = publish();
  ASSERT_TRUE(published.ok()) << codeOf(published);
  EXPECT_EQ(statusWhileSending, "uncertain");

  // The request's members in the API's order, byte for byte.
  ASSERT_EQ(server.received().size(), 1u);
  // A copy: the server's list grows with every request.
  const ReceivedRequest sent = server.received().front();
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.header("authorization"), "Bearer token-1");
  EXPECT_EQ(sent.header("content-type"), "application/json; charset=utf-8");
  // The id is drawn afresh on each run, so the expected texts below are built around the one in
  // the returned record.
  const std::string id = published.value->at("publication_id");
  EXPECT_TRUE(SummaryPublicationClient::validUuid(id));
  // The text is compared instead of a parsed tree, because a repeat has to send the same bytes and
  // a tree comparison could hide a change of escaping or spacing. A first publication expects
  // revision 0, which is also the revision of a record without a receipt.
  EXPECT_EQ(sent.body.toStdString(),
            R"({"schema":1,"publication_id":")" + id + R"(","local_note_id":"rec-1","org_id":")" +
                kOrg +
                R"(","dept_id":null,"expected_revision":0,"title":"Weekly sync",)"
                R"("occurred_on":"2026-03-05","visibility":"org","reviewed":true,)"
                R"("consent":{"accepted":true,"version":"summary-publication-v1"},)"
                R"("summary":{"summary_md":"# Weekly sync\n- ship on Friday"},)"
                R"("destination_ids":[")" +
                kSlack + R"("]})");

  // The record on disk: members in the order written, the request exactly as sent, the
  // receipt whole with the server's extra member.
  const std::string stored = readFile(recordPath());
  // Searching backwards from position 0 can match at index 0 alone, so this is a test for a
  // prefix. It fixes the record's members up to the start of the receipt, with the sent body
  // embedded unchanged, and leaves the rest of the receipt open.
  EXPECT_EQ(
      stored.rfind(R"({"schema":1,"account_id":"user-1","note_id":"rec-1","publication_id":")" +
                       id + R"(","request":)" + sent.body.toStdString() +
                       R"(,"status":"published","revision":1,"receipt":{"schema":1,)",
                   0),
      0u)
      << stored;
  EXPECT_EQ(json::parse_ordered_tree(stored).at("receipt").at("server_extra"), "kept");
  EXPECT_EQ(*client().load(kUser, kNote), *published.value);
  // Folder and file are named by hashes of the account id and the note id, so whatever characters
  // an id contains, it adds no separators to the path.
  EXPECT_EQ(recordPath(), root() + "/summary-publications/" + cloud::sha256Hex(kUser) + "/" +
                              cloud::sha256Hex(kNote) + ".json");

  // Then each operation, its answer and the record it leaves.
  struct Step {
    const char* name;
    std::function<QCoro::Task<Json>(const Json& record)> operation;
    // The two answer fields and the delivery status make up the receipt that the server returns.
    // The expected status, method and target are then checked against what the client kept and
    // sent.
    const char* answerStatus;
    std::int64_t answerRevision;
    const char* deliveryStatus;
    const char* expectedStatus;
    std::string method;
    std::string target;
  };
  // A status request carries the workspace in its query, while the two actions carry it in their
  // body, so their targets end at the action's name.
  const std::string base = std::string(kPublish) + "/" + id;
  const Step steps[] = {
      {"status", [&](const Json& r) { return client().status(r, kToken); }, "published", 2,
       "queued", "published", "GET", base + "?org_id=" + kOrg},
      {"deliver", [&](const Json& r) { return client().action(r, "deliver", kToken); }, "published",
       3, "sent", "published", "POST", base + "/deliver"},
      {"revoke", [&](const Json& r) { return client().action(r, "revoke", kToken); }, "revoked", 4,
       "cancelled", "revoked", "POST", base + "/revoke"},
      {"status after revoking", [&](const Json& r) { return client().status(r, kToken); },
       "revoked", 4, "cancelled", "revoked", "GET", base + "?org_id=" + kOrg},
  };
  // The steps build on each other and cannot be reordered. Publishing left revision 1; status
  // brings 2, deliver sends 2 and gets 3, revoke sends 3 and gets 4, and the last status gets 4
  // again, which shows that an unchanged revision is accepted. Deliver also needs the queued
  // delivery that the first status leaves behind.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Read back from disk instead of reusing the last result, so each operation starts from what
    // was really saved.
    const Json before = *client().load(kUser, kNote);
    const Json request = before.at("request");
    // All three paths give the same valid answer, so a request sent to the wrong one still
    // succeeds and is told apart by the method and target checks below. The handlers refer to
    // locals of this round, which is why they are registered again before each request.
    for (const std::string& path : {base, base + "/deliver", base + "/revoke"}) {
      server.respond(path, [&](const ReceivedRequest&) {
        return jsonRoute(
            200, receiptFor(request, step.answerStatus, step.answerRevision, step.deliveryStatus));
      });
    }
    auto after = run(step.operation(before));
    ASSERT_TRUE(after.ok()) << codeOf(after);
    EXPECT_EQ(server.received().back().method, step.method);
    EXPECT_EQ(server.received().back().target, step.target);
    // The revision expected in the body is the one of the record passed in, not the one that the
    // answer brings: for deliver that is 2, although the receipt says 3.
    if (step.method == "POST") {
      EXPECT_EQ(server.received().back().body.toStdString(),
                R"({"org_id":")" + kOrg + R"(","expected_revision":)" +
                    std::to_string(before.at("revision").get<std::int64_t>()) + "}");
    }
    EXPECT_EQ(after.value->at("status"), step.expectedStatus);
    EXPECT_EQ(after.value->at("revision"), step.answerRevision);
    EXPECT_EQ(after.value->at("receipt").at("deliveries").at(0).at("status"), step.deliveryStatus);
    EXPECT_EQ(*client().load(kUser, kNote), *after.value);
    // The request never changes after the first write.
    EXPECT_EQ(json::write_compact(after.value->at("request")), sent.body.toStdString());
  }

  client().remove(kUser, kNote);
  EXPECT_FALSE(client().load(kUser, kNote).has_value());
  EXPECT_FALSE(fs::exists(recordPath()));
}

TEST_F(PublicationClientTest, PublishingAgainAfterAReceiptSendsNothing) {
  answerPublications();
  auto first = publish();
  ASSERT_TRUE(first.ok()) << codeOf(first);
  for (const char* status : {"published", "revoked"}) {
    SCOPED_TRACE(status);
    // The status is rewritten on disk to reach both finished states without a revoke request. The
    // stored request still equals the draft, so the second publish is not a conflict.
    Json record = *client().load(kUser, kNote);
    record["status"] = status;
    // The epoch is read at the moment of saving, so an earlier removal could not make this write
    // count as outdated.
    client().records().save(kUser, kNote, record, client().records().epoch(kUser, kNote));
    auto again = publish();
    ASSERT_TRUE(again.ok()) << codeOf(again);
    // The record comes back untouched. In particular a revoked one stays revoked: publishing the
    // same draft again does not bring it back.
    EXPECT_EQ(*again.value, record);
    EXPECT_EQ(sentTo(kPublish), 1u);
  }
}

TEST_F(PublicationClientTest, ALostAnswerIsRepeatedWithTheSameIdAndTheSameBytes) {
  // The server accepts the request but its answer does not arrive whole, so the client reports
  // "network" and cannot know whether the publication was made. That doubt is what the "uncertain"
  // status keeps.
  ModelRoute dropped = modelRoute(200, QByteArray(64, ' '));
  dropped.closeAfter = 0;
  server.route(kPublish, dropped);
  EXPECT_EQ(publishCode(), "network");
  const Json uncertain = *client().load(kUser, kNote);
  EXPECT_EQ(uncertain.at("status"), "uncertain");
  EXPECT_EQ(uncertain.at("revision"), 0);
  EXPECT_TRUE(uncertain.at("receipt").is_null());

  answerPublications();
  // This local hides the helper function of the same name until the end of the test.
  auto repeated = publish();
  ASSERT_TRUE(repeated.ok()) << codeOf(repeated);
  ASSERT_EQ(server.received().size(), 2u);
  // The second publish got a newly built draft, yet its body is identical down to the publication
  // id, because the id comes from the saved record. A new id would let the server hold two
  // publications of one note.
  EXPECT_EQ(server.received()[1].body, server.received()[0].body);
  EXPECT_EQ(repeated.value->at("publication_id"), uncertain.at("publication_id"));
  EXPECT_EQ(repeated.value->at("status"), "published");

  // A failed answer keeps the last saved record too, and so does a caller that moved on.
  fs::remove(recordPath());
  // The record file was deleted first because a published record is answered without a request,
  // and the 500 answer would not be reached.
  server.route(kPublish, modelRoute(500, R"({"error":"server_down"})"));
  EXPECT_EQ(publishCode(), "server_down");
  EXPECT_EQ(client().load(kUser, kNote)->at("status"), "uncertain");
  const std::size_t before = server.requests().size();
  // The account check says no, so nothing goes out and the request count stays. The record remains
  // "uncertain" from the failed answer before, ready for a later repeat.
  EXPECT_EQ(codeOf(publish(draft(), [] { return false; })), "account_changed");
  EXPECT_EQ(server.requests().size(), before);
  EXPECT_EQ(client().load(kUser, kNote)->at("status"), "uncertain");
}

TEST_F(PublicationClientTest, AnotherSnapshotOfThePublishedNoteIsAConflictAndSendsNothing) {
  answerPublications();
  ASSERT_EQ(publishCode(), "");
  // The file's bytes before the conflicts, compared at the end to show that a refused snapshot
  // leaves the published record as it was.
  const std::string stored = readFile(recordPath());
  struct Case {
    const char* name;
    std::function<void(PublicationDraft&)> edit;
  };
  // The edits keep the draft within its limits, so the refusal comes from comparing the request
  // with the stored one. The comparison is exact: a single space at the end of the summary is
  // enough for a conflict.
  const Case cases[] = {
      {"title", [](PublicationDraft& d) { d.title = "Weekly sync!"; }},
      {"summary", [](PublicationDraft& d) { d.summary += " "; }},
      {"date", [](PublicationDraft& d) { d.occurredOn = "2026-03-06"; }},
      {"department", [](PublicationDraft& d) { d.departmentId = kDept; }},
      {"destinations", [](PublicationDraft& d) { d.destinationIds.push_back(kNotion); }},
      {"destination order",
       [](PublicationDraft& d) {
         d.destinationIds = {kNotion, kSlack};
       }},
  };
  PublicationDraft two = draft();
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    PublicationDraft changed = draft();
    each.edit(changed);
    EXPECT_EQ(publishCode(changed), "publication_snapshot_conflict");
  }
  EXPECT_EQ(sentTo(kPublish), 1u);
  EXPECT_EQ(readFile(recordPath()), stored);
}

TEST_F(PublicationClientTest, TheDraftsLimitsRefuseBeforeAnythingIsWritten) {
  answerPublications();
  const std::string emoji = "\xF0\x9F\x98\x80";  // one code point, two UTF-16 units
  // Different ids, so the list is refused for its length and not for a repeated destination.
  std::vector<std::string> hundredOne;
  for (int i = 0; i < 101; ++i) hundredOne.push_back(cloud::randomUuid());
  struct Case {
    const char* name;
    std::function<void(PublicationDraft&)> edit;
    const char* code;
  };
  // An empty code marks a draft that is accepted. The title of 200 emoji has 400 UTF-16 units and
  // 800 bytes, so passing shows that titles are counted in code points. The first two accepted
  // cases, the emoji title and the department, are looked up by position after the loop; another
  // accepted case placed before them would shift those lookups.
  const Case cases[] = {
      {"200 emoji", [&](PublicationDraft& d) { d.title = repeated(emoji, 200); }, ""},
      {"201 emoji", [&](PublicationDraft& d) { d.title = repeated(emoji, 201); },
       "invalid_publication"},
      {"a blank title", [](PublicationDraft& d) { d.title = " \n\t"; }, "invalid_publication"},
      {"a title that is not UTF-8", [](PublicationDraft& d) { d.title = "bad \xff"; },
       "invalid_publication"},
      {"a department", [](PublicationDraft& d) { d.departmentId = kDept; }, ""},
      {"a department that is no UUID", [](PublicationDraft& d) { d.departmentId = "dept-1"; },
       "invalid_publication"},
      {"a workspace that is no UUID", [](PublicationDraft& d) { d.workspaceId = "org-1"; },
       "invalid_publication"},
      {"an upper-case workspace",
       [](PublicationDraft& d) { d.workspaceId = "0B5F2A7E-1C3D-4E5F-8A9B-0C1D2E3F4A5B"; },
       "invalid_publication"},
      {"a date with a slash", [](PublicationDraft& d) { d.occurredOn = "2026/03/05"; },
       "invalid_publication"},
      {"a short date", [](PublicationDraft& d) { d.occurredOn = "2026-3-05"; },
       "invalid_publication"},
      {"a summary of 65,536 bytes",
       [](PublicationDraft& d) { d.summary = std::string(kSummaryLimit, 's'); }, ""},
      {"a summary of 65,537 bytes",
       [](PublicationDraft& d) { d.summary = std::string(kSummaryLimit + 1, 's'); },
       "invalid_publication"},
      {"a blank summary", [](PublicationDraft& d) { d.summary = "  \n"; }, "invalid_publication"},
      {"no destinations", [](PublicationDraft& d) { d.destinationIds.clear(); }, ""},
      {"a destination twice",
       [](PublicationDraft& d) {
         d.destinationIds = {kSlack, kSlack};
       },
       "invalid_publication"},
      {"a destination that is no UUID", [](PublicationDraft& d) { d.destinationIds = {"slack"}; },
       "invalid_publication"},
      {"101 destinations", [&](PublicationDraft& d) { d.destinationIds = hundredOne; },
       "invalid_publication"},
      {"a note id of 160 units", [](PublicationDraft& d) { d.noteId = std::string(160, 'n'); }, ""},
      {"a note id of 161 units", [](PublicationDraft& d) { d.noteId = std::string(161, 'n'); },
       "invalid_publication"},
      {"an empty note id", [](PublicationDraft& d) { d.noteId.clear(); }, "invalid_publication"},
  };
  int number = 0;
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // A note of its own for each case. With a shared note, the first accepted draft would leave a
    // published record and later cases would end in a conflict instead of reaching their limit.
    PublicationDraft changed = draft("rec-case-" + std::to_string(number++));
    each.edit(changed);
    const std::size_t before = sentTo(kPublish);
    EXPECT_EQ(publishCode(changed), each.code);
    // An accepted draft adds exactly one request and a refused one adds none, so the limits are
    // checked on this side and not left to the server.
    EXPECT_EQ(sentTo(kPublish), before + (std::string(each.code).empty() ? 1 : 0));
    // A refused draft must not leave a record, since the record's request would then be compared
    // with the corrected draft of the same note and refuse it as a conflict.
    if (!std::string(each.code).empty()) {
      EXPECT_FALSE(fs::exists(recordPath(changed.noteId)));
    }
  }
  // The accepted emoji title went out whole.
  EXPECT_EQ(bodyOf(server.received().front()).at("title"), repeated(emoji, 200));
  // The second request that arrived is the case with a department: the cases between it and the
  // first were refused. Naming a department turns the visibility from "org" to "dept".
  EXPECT_EQ(bodyOf(server.received()[1]).at("visibility"), "dept");
}

TEST_F(PublicationClientTest, ARemovalWhileTheAnswerIsOnItsWayCancelsTheWrite) {
  struct Case {
    const char* name;
    std::function<void(SummaryPublicationClient&)> removal;
  };
  // The three ways a record can be removed, by note, by note across accounts and by account. A
  // publication in flight has to notice each of them.
  const Case cases[] = {
      {"the note of the account", [](SummaryPublicationClient& c) { c.remove(kUser, kNote); }},
      {"the note of every account",
       [](SummaryPublicationClient& c) { c.removeNoteAllAccounts(kNote); }},
      {"the account", [](SummaryPublicationClient& c) { c.removeAccount(kUser); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    server.respond(kPublish, [&](const ReceivedRequest& received) {
      // The request has arrived: the record exists, and is removed before the answer leaves.
      EXPECT_TRUE(fs::exists(recordPath()));
      // The receipt that follows is valid, so the cancellation can come from the removal alone.
      // Saving the answer regardless would bring back a record that the user had deleted.
      each.removal(client());
      return jsonRoute(200, receiptFor(bodyOf(received)));
    });
    EXPECT_EQ(publishCode(), "publication_cancelled");
    EXPECT_FALSE(fs::exists(recordPath()));
    EXPECT_FALSE(client().load(kUser, kNote).has_value());
    // A temporary file left behind would still hold the title and summary of a note whose record
    // was removed.
    for (const auto& entry : fs::recursive_directory_iterator(root())) {
      EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();
    }
  }
  // A removal that came before the operation began does not stop it.
  answerPublications();
  EXPECT_EQ(publishCode(), "");
  const Json published = *client().load(kUser, kNote);
  EXPECT_EQ(published.at("status"), "published");

  // Nor may a status or an action write after a removal of its note.
  const std::string base =
      std::string(kPublish) + "/" + published.at("publication_id").get<std::string>();
  const Json request = published.at("request");
  for (const std::string& path : {base, base + "/revoke"}) {
    SCOPED_TRACE(path);
    // The record is put back at the start of each round, because the handler of the round before
    // removed it. The epoch is read anew so that this save is accepted in spite of the earlier
    // removals.
    client().records().save(kUser, kNote, published, client().records().epoch(kUser, kNote));
    server.respond(path, [&](const ReceivedRequest&) {
      client().remove(kUser, kNote);
      return jsonRoute(200, receiptFor(request, "revoked", 2));
    });
    // The bare path stands for status and the longer one for revoke. Both get the same valid
    // receipt, and both must drop it.
    auto outcome = path == base ? run(client().status(published, kToken))
                                : run(client().action(published, "revoke", kToken));
    EXPECT_EQ(codeOf(outcome), "publication_cancelled");
    EXPECT_FALSE(fs::exists(recordPath()));
  }
}

TEST_F(PublicationClientTest, ARecordFileIsTrustedOnlyAfterItsChecks) {
  answerPublications();
  ASSERT_EQ(publishCode(), "");
  const Json valid = *client().load(kUser, kNote);
  const std::string validText = json::write_compact(valid);
  // Changes one thing in a copy of a valid record, so a refusal points to that change. In the case
  // "schema 1.0" the type matters: JSON values compare 1 and 1.0 as equal, so the check has to ask
  // for an integer as well.
  const auto edited = [&](std::function<void(Json&)> edit) {
    Json record = valid;
    edit(record);
    return json::write_compact(record);
  };
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> plant;
    bool loads;
  };
  const Case cases[] = {
      {"exactly 160,000 bytes",
       [&](const std::string& p) {
         // JSON allows spaces after the value, so padding brings the file to exactly the limit
         // without changing the record: a text of n bytes gets 160,000 - n spaces.
         writeFile(p, validText + std::string(kRecordFileLimit - validText.size(), ' '));
       },
       true},
      {"160,001 bytes",
       [&](const std::string& p) {
         writeFile(p, validText + std::string(kRecordFileLimit + 1 - validText.size(), ' '));
       },
       false},
      {"a folder", [](const std::string& p) { fs::create_directories(p); }, false},
      // The application writes its records itself: a link in a record's place is not its own.
      {"a link to a valid record elsewhere",
       [&](const std::string& p) {
         // The target holds a valid record, so the link itself is what gets refused.
         writeFile(root() + "/../elsewhere.json", validText);
         fs::create_directories(fs::path(p).parent_path());
         fs::create_symlink(root() + "/../elsewhere.json", p);
       },
       false},
      // Refused at once: nothing ever writes to it, so a read would wait for ever.
      {"a pipe",
       [](const std::string& p) {
         fs::create_directories(fs::path(p).parent_path());
         // An ASSERT macro returns from its function, so it needs one that returns void. Here it
         // leaves this lambda, not the whole test.
         ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
       },
       false},
      {"a dangling link",
       [](const std::string& p) {
         fs::create_directories(fs::path(p).parent_path());
         // Such a link must count as an invalid record and not as an absent one, or publishing
         // would take the note for unpublished and start again with a new id.
         fs::create_symlink("/nonexistent/record.json", p);
       },
       false},
      {"not JSON", [](const std::string& p) { writeFile(p, "{\"schema\":1,"); }, false},
      {"a list", [](const std::string& p) { writeFile(p, "[]"); }, false},
      {"schema 2",
       [&](const std::string& p) { writeFile(p, edited([](Json& r) { r["schema"] = 2; })); },
       false},
      {"schema 1.0",
       [&](const std::string& p) { writeFile(p, edited([](Json& r) { r["schema"] = 1.0; })); },
       false},
      {"another account",
       [&](const std::string& p) { writeFile(p, edited([](Json& r) { r["account_id"] = "u2"; })); },
       false},
      {"another note",
       [&](const std::string& p) { writeFile(p, edited([](Json& r) { r["note_id"] = "rec-2"; })); },
       false},
      {"a request that is no object",
       [&](const std::string& p) { writeFile(p, edited([](Json& r) { r["request"] = "x"; })); },
       false},
      {"a publication id that is no UUID",
       [&](const std::string& p) {
         // Both ids are changed alike so that they still agree. What is left to refuse the record
         // is the form of the id.
         writeFile(p, edited([](Json& r) {
                     r["publication_id"] = "pub-1";
                     r["request"]["publication_id"] = "pub-1";
                   }));
       },
       false},
      {"a request of another publication",
       [&](const std::string& p) {
         // A well-formed UUID that differs from the record's own, so the mismatch between record
         // and request is what is refused.
         writeFile(p, edited([](Json& r) { r["request"]["publication_id"] = kSummaryId; }));
       },
       false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // An earlier case may have left a folder or a link here. remove_all takes a folder with its
    // contents, and a link without touching its target.
    fs::remove_all(recordPath());
    each.plant(recordPath());
    // Turns loading into one of three words, so that "none" (no record) stays distinct from a
    // failure code. Taking an unreadable record for none is the mistake this table guards against.
    auto loaded = [&]() -> std::string {
      try {
        return client().load(kUser, kNote) ? "record" : "none";
      } catch (const SummaryPublicationFailure& failure) {
        return failure.code();
      }
    }();
    EXPECT_EQ(loaded, each.loads ? "record" : "local_record_invalid");
    if (!each.loads) {
      // Publishing refuses as well instead of replacing the damaged file. The file may stand for a
      // publication that the server already has, and a new record would send it under another id.
      const std::size_t before = sentTo(kPublish);
      EXPECT_EQ(publishCode(), "local_record_invalid");
      EXPECT_EQ(sentTo(kPublish), before);
    }
  }
  fs::remove_all(recordPath());
  EXPECT_FALSE(client().load(kUser, kNote).has_value());

  // An account folder taken by a file refuses the write; nothing is sent.
  fs::remove_all(client().records().accountDirectory(kUser));
  // The account's folder path is now a plain file, so the record cannot be written. Since the
  // record comes before the request, the server must see nothing.
  writeFile(client().records().accountDirectory(kUser), "not a folder");
  const std::size_t before = sentTo(kPublish);
  EXPECT_EQ(publishCode(), "local_record_invalid");
  EXPECT_EQ(sentTo(kPublish), before);
}

TEST_F(PublicationClientTest, AReceiptIsAcceptedWholeOrNotAtAll) {
  // A delivery entry of the right shape, for adding to a receipt. The added ones fail through
  // their destination: one repeats the requested id, the other was not requested.
  const auto delivery = [](const std::string& id, const char* kind, const char* status) {
    Json entry = Json::object();
    entry["destination_id"] = id;
    entry["kind"] = kind;
    entry["status"] = status;
    return entry;
  };
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
  };
  // A case breaks one rule and keeps the rest intact. The wrong workspace is still a valid UUID,
  // and of the two wrong hashes one has the right length but capitals, the other the right letters
  // but 63 of them.
  const Case cases[] = {
      {"a destination twice",
       [&](Json& r) { r["deliveries"].push_back(delivery(kSlack, "notion", "queued")); }},
      {"an unrequested destination",
       [&](Json& r) { r["deliveries"].push_back(delivery(kNotion, "notion", "queued")); }},
      {"an unknown kind", [&](Json& r) { r["deliveries"][0]["kind"] = "email"; }},
      {"an unknown delivery state", [&](Json& r) { r["deliveries"][0]["status"] = "done"; }},
      {"a delivery that is no object", [&](Json& r) { r["deliveries"][0] = "x"; }},
      {"deliveries missing", [](Json& r) { r.erase("deliveries"); }},
      {"schema 2", [](Json& r) { r["schema"] = 2; }},
      {"another account", [](Json& r) { r["account_id"] = "user-2"; }},
      {"another publication", [](Json& r) { r["publication_id"] = kSummaryId; }},
      {"another workspace", [](Json& r) { r["org_id"] = kDept; }},
      {"revision 0", [](Json& r) { r["revision"] = 0; }},
      {"a fractional revision", [](Json& r) { r["revision"] = 1.5; }},
      {"status prepared", [](Json& r) { r["status"] = "prepared"; }},
      {"a summary id that is no UUID", [](Json& r) { r["summary_id"] = "s-1"; }},
      {"a note id of another summary", [](Json& r) { r["note_id"] = "published:" + kOrg; }},
      {"an upper-case content hash", [](Json& r) { r["content_hash"] = std::string(64, 'A'); }},
      {"a short content hash", [](Json& r) { r["content_hash"] = std::string(63, 'a'); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    // The same note serves throughout: a refused receipt leaves the record "uncertain", so the
    // next publish sends its request again instead of answering from the record. That is why the
    // number of publications afterwards equals the number of cases.
    answerPublications(each.edit);
    EXPECT_EQ(publishCode(), "bad_response");
    EXPECT_EQ(client().load(kUser, kNote)->at("status"), "uncertain");
  }
  EXPECT_EQ(sentTo(kPublish), std::size(cases));
  answerPublications();
  // The record has survived all the refused receipts and can still be completed by a good one.
  EXPECT_EQ(publishCode(), "");
}

TEST_F(PublicationClientTest, ActionsNeedAPublishedRecordAndAQueuedDelivery) {
  // The one delivery is already sent, so nothing is queued and a deliver action has no work.
  answerPublications([](Json& r) { r["deliveries"][0]["status"] = "sent"; });
  auto published = publish();
  ASSERT_TRUE(published.ok()) << codeOf(published);
  const Json record = *published.value;
  const auto code = [&](Json with, const std::string& action) {
    return codeOf(run(client().action(std::move(with), action, kToken)));
  };
  // These variants are passed to the action but not saved. The record on disk stays valid, so the
  // refusals show that the checks read the record they are given.
  Json prepared = record;
  prepared["status"] = "prepared";
  Json textRevision = record;
  textRevision["revision"] = "1";
  Json noReceipt = record;
  // The status stays "published", so this record passes the check for a published one and is
  // refused because no delivery can be found in it.
  noReceipt["receipt"] = nullptr;
  struct Case {
    const char* name;
    Json record;
    std::string action;
    const char* code;
  };
  const Case cases[] = {
      {"deliver with every delivery sent", record, "deliver", "publication_delivery_unavailable"},
      {"deliver without a receipt", noReceipt, "deliver", "publication_delivery_unavailable"},
      {"an unknown action", record, "archive", "publication_conflict"},
      {"a record not yet published", prepared, "revoke", "publication_conflict"},
      {"a revision that is no integer", textRevision, "revoke", "publication_conflict"},
  };
  // Taken after the first publication, so the comparison at the end shows that none of the refused
  // actions reached the server.
  const std::size_t before = server.requests().size();
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    EXPECT_EQ(code(each.record, each.action), each.code);
  }
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(PublicationClientTest, TheTransportRefusesBeforeAnyConnection) {
  // Cuts the fixed start off the server's address and leaves the port, so the addresses below can
  // vary the scheme, user or host around the real port.
  const std::string port = server.url("").substr(std::string("http://127.0.0.1:").size());
  struct Case {
    const char* name;
    std::string base;
    // The token is sent in the Authorization header, where a carriage return or line feed would
    // end the header line. Such a token is refused as "no_account", like an empty or overlong one.
    std::string token;
    const char* code;
  };
  const Case cases[] = {
      {"a base path", server.url("/api"), kToken, "invalid_endpoint"},
      {"a base with a query", server.url("/?x=1"), kToken, "invalid_endpoint"},
      {"a base with a fragment", server.url("/#top"), kToken, "invalid_endpoint"},
      {"user information", "http://me@127.0.0.1:" + port, kToken, "invalid_endpoint"},
      {"plain http elsewhere", "http://example.com:" + port, kToken, "invalid_endpoint"},
      {"another scheme", "ftp://127.0.0.1:" + port, kToken, "invalid_endpoint"},
      {"an empty address", "", kToken, "invalid_endpoint"},
      {"a token with a line feed", server.url(""), "token\nx-injected: 1", "no_account"},
      {"a token with a carriage return", server.url(""), "token\r", "no_account"},
      {"an empty token", server.url(""), "", "no_account"},
      {"a token of 8,193 units", server.url(""), std::string(kTokenLimit + 1, 't'), "no_account"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    useBase(each.base);
    // The address and token rules are tried with a GET and a POST, since both go through the same
    // request function. The draft stays the same, so a record left by an earlier case would match
    // it and not turn the result into a conflict.
    EXPECT_EQ(contextCode(each.token), each.code);
    EXPECT_EQ(publishCode(draft(), each.token), each.code);
  }
  EXPECT_TRUE(server.requests().empty());

  // "/" and "localhost" pass, and so does the longest token.
  Json context = Json::object();
  context["schema"] = 1;
  context["account_id"] = kUser;
  context["org_id"] = kOrg;
  context["dept_id"] = nullptr;
  // An empty list is a valid answer: a workspace may offer no destinations.
  context["destinations"] = Json::array();
  server.route(std::string(kContextPath) + "?org_id=" + kOrg, jsonRoute(200, context));
  for (const std::string& base : {server.url("/"), "http://localhost:" + port}) {
    SCOPED_TRACE(base);
    useBase(base);
    // 8,192 units is the last accepted length; the table above refuses 8,193.
    EXPECT_EQ(contextCode(std::string(kTokenLimit, 't')), "");
  }
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(PublicationClientTest, RefusedAnswersCarryTheServersCodeOrAFixedOne) {
  // One byte over the limit, 131,073 in all.
  ModelRoute large = modelRoute(200, QByteArray(kPublicationAnswerLimit + 1, ' '));
  ModelRoute undeclared = large;
  // Without a declared length the client cannot refuse by the header and has to count the bytes as
  // they arrive. Both ways must end in the same code.
  undeclared.declareLength = false;
  struct Case {
    const char* name;
    ModelRoute route;
    const char* code;
  };
  // The code comes from "error", or from "code" when "error" is null. A text that does not fit the
  // form of a code, with capitals or 81 letters long, gives way to "publication_failed". A body
  // that is not JSON counts as "network" whatever its status, while JSON of the wrong shape is
  // "bad_response".
  const Case cases[] = {
      {"the server's error", modelRoute(403, R"({"error":"workspace_forbidden"})"),
       "workspace_forbidden"},
      {"the server's code", modelRoute(409, R"({"error":null,"code":"revision_conflict"})"),
       "revision_conflict"},
      {"an error with capitals", modelRoute(500, R"({"error":"Bad Thing"})"), "publication_failed"},
      {"an error of 81 letters",
       modelRoute(400, QByteArray::fromStdString(R"({"error":")" + std::string(81, 'e') + "\"}")),
       "publication_failed"},
      {"an HTML page", modelRoute(502, "<html>bad gateway</html>"), "network"},
      {"a body that is not UTF-8", modelRoute(200, "{\"schema\":\"\xff\"}"), "network"},
      {"a list", modelRoute(200, "[]"), "bad_response"},
      {"a declared body over the cap", large, "bad_response"},
      {"a streamed body over the cap", undeclared, "bad_response"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    server.route(kPublish, each.route);
    // Each failure leaves the record "uncertain", so the same note can be published again in the
    // next case and really reaches the new route.
    EXPECT_EQ(publishCode(), each.code);
  }
}

TEST_F(PublicationClientTest, TheDestinationsOfAScopeAreCheckedAndKeptWhole) {
  // The icon is a member the client has no rule for. It is there to show that a destination is
  // handed on whole.
  const auto destination = [](const std::string& id, const char* kind, const std::string& name) {
    Json entry = Json::object();
    entry["id"] = id;
    entry["kind"] = kind;
    entry["name"] = name;
    entry["icon"] = "hash";
    return entry;
  };
  // Builds a valid answer for the workspace and department asked for, then lets the case break one
  // part. An empty edit leaves it valid.
  const auto answer = [&](std::function<void(Json&)> edit) {
    Json context = Json::object();
    context["schema"] = 1;
    context["account_id"] = kUser;
    context["org_id"] = kOrg;
    context["dept_id"] = kDept;
    context["destinations"] = Json::array(
        {destination(kSlack, "slack_webhook", "#team"), destination(kNotion, "notion", "Wiki")});
    if (edit) edit(context);
    return jsonRoute(200, context);
  };
  const std::string path = std::string(kContextPath) + "?org_id=" + kOrg + "&dept_id=" + kDept;
  server.route(path, answer({}));
  auto listed = run(client().context(kUser, kOrg, kDept, kToken));
  ASSERT_TRUE(listed.ok()) << codeOf(listed);
  ASSERT_EQ(listed.value->size(), 2u);
  // Compared as text so that the order of the members counts too, not just their values.
  EXPECT_EQ(json::write_compact(listed.value->front()),
            R"({"id":")" + kSlack + R"(","kind":"slack_webhook","name":"#team","icon":"hash"})");
  EXPECT_EQ(server.received().back().method, "GET");
  EXPECT_EQ(server.received().back().target, path);

  const std::string emoji = "\xF0\x9F\x98\x80";
  std::vector<Json> many;
  // Each entry is valid and has its own id, so the count of 101 is the one thing to refuse.
  for (int i = 0; i < 101; ++i) many.push_back(destination(cloud::randomUuid(), "notion", "n"));
  struct Case {
    const char* name;
    std::function<void(Json&)> edit;
    const char* code;
  };
  // Names are measured in UTF-16 units: 100 emoji make 200 units and pass, and one more letter
  // makes 201 and fails. Counted in code points the second name would be 101 long and pass. A
  // department answered as null is refused too, since the request named one.
  const Case cases[] = {
      {"a name of 200 units", [&](Json& c) { c["destinations"][0]["name"] = repeated(emoji, 100); },
       ""},
      {"a name of 201 units",
       [&](Json& c) { c["destinations"][0]["name"] = repeated(emoji, 100) + "x"; }, "bad_response"},
      {"another department", [](Json& c) { c["dept_id"] = kOrg; }, "bad_response"},
      {"no department", [](Json& c) { c["dept_id"] = nullptr; }, "bad_response"},
      {"another workspace", [](Json& c) { c["org_id"] = kDept; }, "bad_response"},
      {"another account", [](Json& c) { c["account_id"] = "user-2"; }, "bad_response"},
      {"an id that is no UUID", [](Json& c) { c["destinations"][1]["id"] = "wiki"; },
       "bad_response"},
      {"an unknown kind", [](Json& c) { c["destinations"][1]["kind"] = "email"; }, "bad_response"},
      {"101 destinations", [&](Json& c) { c["destinations"] = many; }, "bad_response"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    server.route(path, answer(each.edit));
    EXPECT_EQ(codeOf(run(client().context(kUser, kOrg, kDept, kToken))), each.code);
  }

  // A scope that is no UUID is refused without a request.
  const std::size_t before = server.requests().size();
  // Put into the query as it is, this id would add a parameter of its own. The check for a UUID
  // stops it before an address is built.
  EXPECT_EQ(codeOf(run(client().context(kUser, "org&x=1", std::nullopt, kToken))), "invalid_scope");
  EXPECT_EQ(codeOf(run(client().context(kUser, kOrg, std::string("dept"), kToken))),
            "invalid_scope");
  EXPECT_EQ(server.requests().size(), before);
}

TEST_F(PublicationClientTest, RemovalsTakeTheNotesFilesAndNeverFollowALink) {
  // Removals need no summary address.
  useBase("");
  auto& records = client().records();
  Json record = Json::object();
  // Plants a record and the kind of temporary file that an interrupted write leaves beside it. The
  // contents are no valid records, so a removal has to work from the file names without reading
  // them.
  const auto plantRecord = [&](const std::string& account, const std::string& note) {
    writeFile(records.file(account, note), "{}");
    writeFile(records.file(account, note) + "." + cloud::randomUuid() + ".tmp", "{");
  };
  plantRecord(kUser, kNote);
  plantRecord(kUser, "rec-2");
  plantRecord("user-2", kNote);
  plantRecord("user-2", "rec-2");
  // Something outside the recordings folder, linked from inside an account folder.
  const std::string outside = dir.path().toStdString() + "/outside";
  writeFile(outside + "/keep.txt", "keep");
  const std::string accountFolder = records.accountDirectory(kUser);
  fs::create_directory_symlink(outside, accountFolder + "/linked");
  // This link carries the temporary file name of the second note, so removing that note has to
  // delete the link while its target stays.
  fs::create_symlink(outside + "/keep.txt",
                     accountFolder + "/" + cloud::sha256Hex("rec-2") + ".json.x.tmp");
  // Here the account folder itself is a link, so entering it would mean working on files outside
  // the recordings folder.
  fs::create_directory_symlink(outside, records.folder() + "/" + cloud::sha256Hex("user-3"));

  // The iterator throws when the folder does not exist, so this must not be called for an account
  // after its removal.
  const auto names = [&](const std::string& account) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(records.accountDirectory(account))) {
      found.insert(entry.path().filename().string());
    }
    return found;
  };
  // Matches by the hash at the start of the name, so a leftover temporary file counts as much as
  // the record itself.
  const auto hasNote = [&](const std::string& account, const std::string& note) {
    for (const std::string& name : names(account)) {
      if (name.starts_with(cloud::sha256Hex(note))) return true;
    }
    return false;
  };

  records.remove(kUser, kNote);
  EXPECT_FALSE(hasNote(kUser, kNote));
  EXPECT_TRUE(hasNote(kUser, "rec-2"));
  EXPECT_TRUE(hasNote("user-2", kNote));

  // Goes through the folders of all accounts. The linked folder of "user-3" is among them and must
  // not make the call fail, or the remaining accounts would keep their records.
  records.removeNoteAllAccounts("rec-2");
  EXPECT_FALSE(hasNote(kUser, "rec-2"));  // the planted link went as an entry
  EXPECT_FALSE(hasNote("user-2", "rec-2"));
  EXPECT_TRUE(hasNote("user-2", kNote));
  EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");

  // The account folder still contains the link to the outside folder. It has to go as an entry,
  // without its target being emptied; the checks further down confirm that the outside file is
  // still there.
  records.removeAccount(kUser);
  EXPECT_FALSE(fs::exists(accountFolder));
  EXPECT_TRUE(hasNote("user-2", kNote));
  // An account folder that is a link is refused, never entered.
  EXPECT_THROW(records.removeAccount("user-3"), SummaryPublicationFailure);
  EXPECT_THROW(records.remove("user-3", kNote), SummaryPublicationFailure);
  EXPECT_EQ(readFile(outside + "/keep.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(outside));

  // A file where a folder belongs stops the removal; nothing there is removed.
  writeFile(records.accountDirectory("user-4"), "file");
  // Gives "" when nothing was thrown. An exception of another type passes through and fails the
  // test, so a raw file system error cannot be taken for a proper refusal.
  const auto code = [](const std::function<void()>& removal) -> std::string {
    try {
      removal();
      return "";
    } catch (const SummaryPublicationFailure& failure) {
      return failure.code();
    }
  };
  // The two removals report the obstacle instead of treating it as an empty account, so a caller
  // does not believe the records are gone.
  EXPECT_EQ(code([&] { records.remove("user-4", kNote); }), "local_record_invalid");
  EXPECT_EQ(code([&] { records.removeAccount("user-4"); }), "local_record_invalid");
  EXPECT_TRUE(fs::is_regular_file(records.accountDirectory("user-4")));
  fs::remove_all(records.folder());
  // The same obstacle one level up: the folder of all accounts is now a plain file.
  writeFile(records.folder(), "file");
  EXPECT_EQ(code([&] { records.removeNoteAllAccounts(kNote); }), "local_record_invalid");
  fs::remove(records.folder());
  // Nothing there at all is no failure.
  EXPECT_EQ(code([&] { records.removeNoteAllAccounts(kNote); }), "");
  EXPECT_EQ(code([&] { records.remove(kUser, kNote); }), "");
  EXPECT_EQ(code([&] { records.removeAccount(kUser); }), "");
}

TEST(PublicationIds, OnlyLowerCaseUuidsOfTheKnownVersionsAndVariantPass) {
  struct Case {
    std::string text;
    bool valid;
  };
  // The digit that opens the third group is the version: 1, 4 and 8 pass, 0 and 9 do not. The
  // digit that opens the fourth is the variant: 8 and b pass, c does not. The text with a moved
  // hyphen still has 36 characters, so length alone is not enough.
  const Case cases[] = {
      {"0b5f2a7e-1c3d-4e5f-8a9b-0c1d2e3f4a5b", true},
      {"0b5f2a7e-1c3d-1e5f-8a9b-0c1d2e3f4a5b", true},
      {"0b5f2a7e-1c3d-8e5f-ba9b-0c1d2e3f4a5b", true},
      {"0b5f2a7e-1c3d-0e5f-8a9b-0c1d2e3f4a5b", false},
      {"0b5f2a7e-1c3d-9e5f-8a9b-0c1d2e3f4a5b", false},
      {"0b5f2a7e-1c3d-4e5f-ca9b-0c1d2e3f4a5b", false},
      {"0B5F2A7E-1C3D-4E5F-8A9B-0C1D2E3F4A5B", false},
      {"0b5f2a7e1c3d-4e5f-8a9b-0c1d2e3f4a5b-", false},
      {"0b5f2a7e-1c3d-4e5f-8a9b-0c1d2e3f4a5", false},
      {"", false},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(SummaryPublicationClient::validUuid(each.text), each.valid) << each.text;
  }
  // A JSON value that is no string gives false instead of throwing, so it can be called on an
  // answer's members before their type is known.
  EXPECT_FALSE(validUuidValue(Json(1)));
  // New ids must pass the client's own check, or its records and requests would be refused by the
  // rules tested above.
  EXPECT_TRUE(SummaryPublicationClient::validUuid(SummaryPublicationClient::newId()));
}

}  // namespace
}  // namespace quendrile::publication
