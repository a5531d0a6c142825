// The summary publication operations of the application state: the share sheet of a meeting
// note publishes the note's reviewed summary, follows and resumes its delivery, revokes it and
// opens it in the web console. They add what only the state knows to the publication client:
// the signed-in identity and its token, the recording behind the note, the note's stored
// summary, the destinations offered, one operation per note at a time, and each note's last
// failure code. A companion of the state (AppState::publications()), made at boot whenever
// there is a recording controller, so that deleting a recording, a note or an account always
// removes its local publication records.
#pragma once

#include <qcoro/qcorotask.h>

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interface/state/owner_guard.h"
#include "interface/state/publication/summary_publication_client.h"
#include "interface/state/summary/recording_summary_client.h"
#include "platform/channel/value.h"

namespace quendrile::ui::state {
class AppState;
class RecordingController;
class RecordingStore;
struct LocalRecording;
}  // namespace quendrile::ui::state
namespace quendrile::account {
class AccountFlows;
struct AccountServices;
}  // namespace quendrile::account
namespace quendrile::notes {
struct NoteHooks;
}

namespace quendrile::publication {

class SummaryPublications : public QObject {
  Q_OBJECT

 public:
  // `client`: the publication client over the recording controller's folder. `summaries`: the
  // summary API's client, for the workspaces. The store outlives this object.
  SummaryPublications(ui::state::RecordingStore& store,
                      std::unique_ptr<SummaryPublicationClient> client,
                      summary::RecordingSummaryClient summaries);
  ~SummaryPublications() override;

  // Removal hooks of the account side (an accepted deletion removes the account's records) and
  // of the note actions (a deleted note's records of every account, or of the signed-in one).
  void fillAccountServices(account::AccountServices& services);
  void fillNoteHooks(notes::NoteHooks& hooks);
  // Joins the state and its account side; `controller` is the state's when none is given.
  void attach(ui::state::AppState& state, account::AccountFlows& account,
              ui::state::RecordingController* controller = nullptr);
  // Makes the removal of a recording's records the controller's recordingDeleted hook.
  void install();

  SummaryPublicationClient& client() { return *client_; }

  // The notes whose publication operation is running, and each note's last failure code.
  const std::set<std::string>& publishingNotes() const { return publishingNotes_; }
  const std::map<std::string, std::string>& publicationFailures() const {
    return publicationFailures_;
  }

  // The signed-in account's workspaces; the summary client's failures propagate as they are.
  QCoro::Task<std::vector<channel::Value::Map>> loadSummaryPublicationWorkspaces();
  // The destinations a workspace (or one of its departments) offers.
  QCoro::Task<std::vector<Json>> loadSummaryPublicationDestinations(
      std::string workspaceId, std::optional<std::string> departmentId);
  // The note's publication view, or nothing before its first publication.
  QCoro::Task<std::optional<Json>> summaryPublicationFor(std::string noteId);
  // True when the web console (the state's console address) was asked to show the published
  // summary; false before a receipt, and without a console address.
  QCoro::Task<bool> openSummaryPublication(std::string noteId);
  // Publishes the note's summary exactly as stored, to the chosen destinations; the view after.
  QCoro::Task<Json> publishReviewedSummary(std::string noteId, std::string workspaceId,
                                           std::optional<std::string> departmentId,
                                           std::string title, std::string summary,
                                           std::vector<std::string> destinationIds);
  // The server's state, the delivery resumed, the publication revoked; the view after.
  QCoro::Task<Json> refreshSummaryPublication(std::string noteId);
  QCoro::Task<Json> resumeSummaryPublicationDelivery(std::string noteId);
  QCoro::Task<Json> revokeSummaryPublication(std::string noteId);

  // The flat map the share sheet reads, from a record: "publication_id", "account_id",
  // "note_id", "org_id", "dept_id", "title", "summary", "destination_ids", "status",
  // "revision", "receipt".
  static Json viewOf(const Json& record);
  // The calendar date of a Unix time in UTC, "YYYY-MM-DD".
  static std::string utcDate(std::int64_t unixSeconds);

 Q_SIGNALS:
  // The running notes or the failure codes changed (the state's changed() follows).
  void changed();

 private:
  struct Identity {
    std::string userId;
    std::string accessToken;
  };
  template <class T>
  QCoro::Task<T> alive(QCoro::Task<T> task) {
    return ui::state::whileAlive(this, std::move(task));
  }
  ui::state::RecordingController* controller() const;
  std::string userId() const;
  Identity identity() const;
  // The identity after a renewal of a session close to its end; the user must stay `userId`.
  QCoro::Task<Identity> freshIdentity(std::string userId);
  void requireUser(const std::string& userId) const;
  // The note's saved, locally processed recording of `userId` (or of no account).
  std::shared_ptr<ui::state::LocalRecording> recordingOf(const std::string& noteId,
                                                         const std::string& userId) const;
  QCoro::Task<Json> guarded(std::string noteId, std::function<QCoro::Task<Json>()> body);
  QCoro::Task<Json> operation(std::string noteId, std::string kind);
  QCoro::Task<Json> publishSteps(std::string noteId, std::string workspaceId,
                                 std::optional<std::string> departmentId, std::string title,
                                 std::string summary, std::vector<std::string> destinationIds);
  QCoro::Task<std::vector<Json>> destinations(std::string workspaceId,
                                              std::optional<std::string> departmentId);
  std::int64_t vaultGeneration() const;
  void announce();

  ui::state::RecordingStore& store_;
  std::unique_ptr<SummaryPublicationClient> client_;
  summary::RecordingSummaryClient summaries_;
  QPointer<ui::state::AppState> state_;
  QPointer<account::AccountFlows> account_;
  QPointer<ui::state::RecordingController> controller_;
  std::set<std::string> publishingNotes_;
  std::map<std::string, std::string> publicationFailures_;
};

}  // namespace quendrile::publication
