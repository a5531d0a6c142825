// The share sheet over the application state's real publication operations: a meeting
// recorded, saved and transcribed by the controller over the scripted native end, its note
// holding the reviewed summary, the summary API on the loopback server. Publishing ends with a
// published summary and its delivery row; a server that never answers leaves the sheet busy
// only until the publication client gives up, then frees it with the failure message.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>

#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"
#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/notes/summary_share_sheet.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/publication/summary_publications.h"
#include "interface/state/publication/tests/publication_answers.h"
#include "interface/state/recording/tests/recording_fixture.h"

namespace quendrile::screens::notes {
namespace {

using channel::Value;
using native::testing::LoopbackModelServer;
using native::testing::ReceivedRequest;
using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;
using namespace publication;
using namespace publication::testing;

const std::string kSummary = "# Weekly sync\n- ship on Friday";

class ShareSheetLiveTest : public ui::state::testing::RecordingFixture {
 protected:
  ShareSheetLiveTest() {
    ui::state::RecordingController& made = initialized();
    ui::state::AppStateCompanions companions;
    companions.consoleBaseUrl = "https://console.quendrile.example";
    companions.recordings = &made;
    state = std::make_unique<ui::state::AppState>(*api, channel, "en", marks, clock,
                                                  std::move(companions));
    account::AccountServices services;
    account = std::make_unique<account::AccountFlows>(std::move(services), clock);
    account->attach(*state);
    attach(publicationLimits());
    account::AuthSession session;
    session.userId = kUser;
    session.accessToken = "token-1";
    session.refreshToken = "refresh-1";
    session.expiresAt = 1800000000 + 3600 * 24 * 365;
    account->setSession(session);

    server.route(kWorkspaces, jsonRoute(200, workspacesAnswer()));
    server.route(kDestinations, jsonRoute(200, destinationsAnswer()));
  }
  ~ShareSheetLiveTest() override {
    sheet.reset();
    settle();
    publications.reset();
    if (controller) {
      controller->dispose();
      settle();
      controller.reset();
    }
    account.reset();
  }

  // The state's publication operations over a client with `limits`.
  void attach(cloud::CloudLimits limits) {
    publications = std::make_unique<SummaryPublications>(
        notes, std::make_unique<SummaryPublicationClient>(root, server.url(""), limits),
        summary::RecordingSummaryClient(server.url("")));
    publications->attach(*state, *account);
    publications->install();
  }

  // A meeting recorded and saved on this device, transcribed, its note holding the summary.
  std::string meeting() {
    const auto recording = saved();
    EXPECT_EQ(ended(recording), "processing_complete");
    std::optional<Value::Map> note = run(api->getNote(recording->id)).value.value_or(std::nullopt);
    EXPECT_TRUE(note.has_value());
    if (!note) return recording->id;
    Value::Map fields;
    if (const auto found = note->find("fields"); found != note->end() && found->second.isMap()) {
      fields = found->second.asMap();
    }
    fields["summary"] = kSummary;
    (*note)["fields"] = Value(std::move(fields));
    EXPECT_TRUE(run(api->saveLocalNote(std::move(*note))).ok());
    return recording->id;
  }

  // Opens the sheet of the note bound to the state, composes and publishes with the one
  // destination ticked.
  void publishFrom(const std::string& noteId) {
    sheet = std::make_unique<SummaryShareSheet>(
        summaryShareInputs(*state, noteId, kSummary, "Weekly sync"));
    sheet->show();
    ASSERT_TRUE(spinUntil([&] { return !sheet->loading() && !sheet->destinationsLoading(); }));
    ASSERT_EQ(sheet->orgId(), std::optional<std::string>(kOrg));
    auto* box = sheet->findChild<QCheckBox*>(QString::fromStdString("share-destination-" + kSlack));
    ASSERT_NE(box, nullptr);
    box->click();
    sheet->reviewBox()->click();
    auto* confirm = sheet->findChild<design::QdButton*>(QStringLiteral("share-confirm"));
    ASSERT_NE(confirm, nullptr);
    ASSERT_TRUE(confirm->isEnabled());
    confirm->click();
    settle();
  }

  LoopbackModelServer server;
  std::unique_ptr<account::AccountFlows> account;
  std::unique_ptr<SummaryPublications> publications;
  std::unique_ptr<SummaryShareSheet> sheet;
};

TEST_F(ShareSheetLiveTest, PublishingThroughTheStateEndsPublishedWithADeliveryRow) {
  server.respond(kPublish, [](const ReceivedRequest& received) {
    return jsonRoute(200, receiptFor(bodyOf(received), "published", 1, "sent"));
  });
  const std::string id = meeting();
  publishFrom(id);
  ASSERT_TRUE(spinUntil([&] { return !sheet->busy(); }));
  EXPECT_EQ(sheet->message(), std::nullopt);
  EXPECT_EQ(sheet->status(), std::optional<std::string>("published"));
  const Json sent = bodyOf(server.received().back());
  EXPECT_EQ(sent.at("title"), "Weekly sync");
  EXPECT_EQ(sent.at("summary").at("summary_md"), kSummary);
  EXPECT_EQ(sent.at("destination_ids"), Json::array({kSlack}));
  ASSERT_EQ(sheet->deliveries().size(), 1u);
  EXPECT_EQ(sheet->deliveries()[0].destinationId, kSlack);
  EXPECT_EQ(sheet->deliveries()[0].status, "sent");
  // The row names the loaded destination.
  settle();
  QWidget* row = sheet->findChild<QWidget*>(QString::fromStdString("share-delivery-" + kSlack));
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->isVisibleTo(sheet.get()));
  auto* name = row->findChild<design::QdText*>(QStringLiteral("share-delivery-name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), QStringLiteral("#team"));

  // Opened again, the sheet fills from the stored publication and asks for its status.
  server.route(std::string(kPublish) + "/" + sent.at("publication_id").get<std::string>() +
                   "?org_id=" + kOrg,
               jsonRoute(200, receiptFor(sent, "published", 2, "sent")));
  sheet = std::make_unique<SummaryShareSheet>(summaryShareInputs(*state, id, kSummary, "Other"));
  sheet->show();
  ASSERT_TRUE(spinUntil([&] { return !sheet->loading() && !sheet->busy(); }));
  EXPECT_EQ(sheet->titleField()->text().toStdString(), "Weekly sync");
  EXPECT_EQ(sheet->message(), std::nullopt);
  EXPECT_EQ(sheet->record()->at("revision"), 2);
}

TEST_F(ShareSheetLiveTest, AServerThatNeverAnswersFreesTheSheetOnceTheClientGivesUp) {
  cloud::CloudLimits limits = publicationLimits();
  limits.connect = std::chrono::milliseconds(1000);
  limits.deadline = std::chrono::milliseconds(1500);
  attach(limits);
  // The answer's head and then nothing, the connection held open.
  native::testing::ModelRoute silent = native::testing::modelRoute(200, QByteArray(64, ' '));
  silent.stallAfter = 0;
  server.route(kPublish, silent);
  const std::string id = meeting();
  publishFrom(id);
  ASSERT_TRUE(sheet->busy());
  // Refused while the request is out.
  sheet->reject();
  sheet->close();
  settle();
  EXPECT_TRUE(sheet->isVisible());

  ASSERT_TRUE(spinUntil([&] { return !sheet->busy(); }));
  EXPECT_EQ(sheet->message(), std::optional<std::string>("share_failed"));
  EXPECT_TRUE(sheet->locked());
  EXPECT_TRUE(sheet->titleField()->isReadOnly());
  // The request went out and stays stored as unconfirmed, to be checked or sent again.
  EXPECT_EQ(server.requests().back(), kPublish);
  auto stored = run(publications->summaryPublicationFor(id));
  ASSERT_TRUE(stored.ok() && stored.value->has_value());
  EXPECT_EQ((**stored.value).at("status"), "uncertain");
  const auto failure = publications->publicationFailures().find(id);
  ASSERT_NE(failure, publications->publicationFailures().end());
  EXPECT_EQ(failure->second, "network");
  // Free again: the sheet closes.
  sheet->reject();
  settle();
  EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ShareSheetLiveTest, ASessionWithoutAUserIdOpensTheSignedOutSheet) {
  // A backend answer without a user gives such a session; it can publish nothing, so the sheet
  // asks for a sign-in instead of composing towards a publication that would be refused.
  account::AuthSession session = *account->authSession();
  session.userId.clear();
  account->setSession(session);
  sheet = std::make_unique<SummaryShareSheet>(
      summaryShareInputs(*state, "note-1", kSummary, "Weekly sync"));
  sheet->show();
  settle();
  EXPECT_FALSE(sheet->loading());
  EXPECT_EQ(sheet->orgId(), std::nullopt);
  EXPECT_TRUE(server.received().empty());
  for (const char* name : {"share-confirm", "share-context-retry"}) {
    SCOPED_TRACE(name);
    auto* action = sheet->findChild<design::QdButton*>(QString::fromLatin1(name));
    EXPECT_TRUE(action == nullptr || !action->isVisibleTo(sheet.get()));
  }
  auto* dismiss = sheet->findChild<design::QdButton*>(QStringLiteral("share-dismiss"));
  ASSERT_NE(dismiss, nullptr);
  EXPECT_TRUE(dismiss->isVisibleTo(sheet.get()));
}

TEST_F(ShareSheetLiveTest, TheNoteSheetsShareServiceOpensAModalSheetBoundToTheNote) {
  const std::string id = meeting();
  NoteSheetServices services = noteSheetServices(*state);
  ASSERT_TRUE(services.shareSummary);
  QWidget host;
  host.resize(900, 800);
  host.show();
  services.shareSummary(&host, id, kSummary, "Weekly sync");
  settle();
  QPointer<SummaryShareSheet> opened = host.findChild<SummaryShareSheet*>();
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(opened->isVisible());
  EXPECT_TRUE(opened->isModal());
  EXPECT_LE(opened->width(), SummaryShareSheet::maxWidth);
  EXPECT_LE(opened->height(), SummaryShareSheet::maxHeight);
  ASSERT_TRUE(spinUntil([&] { return !opened->loading() && !opened->destinationsLoading(); }));
  EXPECT_EQ(opened->titleField()->text(), QStringLiteral("Weekly sync"));
  EXPECT_EQ(opened->summary(), kSummary);
  EXPECT_EQ(opened->orgId(), std::optional<std::string>(kOrg));
  // Closed, the dialog goes away.
  opened->reject();
  ASSERT_TRUE(spinUntil([&] { return opened.isNull(); }));

  // Without the publication operations there is no share service.
  state->attached().publications = nullptr;
  EXPECT_FALSE(noteSheetServices(*state).shareSummary);
}

}  // namespace
}  // namespace quendrile::screens::notes
