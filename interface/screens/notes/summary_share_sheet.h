// The summary share sheet: publishes the reviewed summary of one meeting note to a workspace's
// Knowledge (the whole workspace or one department), optionally delivering it to connected Slack
// or Notion destinations, and afterwards follows the publication: checks its status, resumes
// queued deliveries, opens it in the web console or removes it again.
//
// The sheet owns the form, the review confirmation, the order of requests and every text; the
// work itself is done by the closures of `SummaryShareInputs` (the application state's
// publication operations, bound by `summaryShareInputs`). Once a request is made its snapshot is
// kept and every Retry sends exactly that snapshot again. Answers are applied only while the
// sheet is open, bound to the account it opened for, and of the latest generation; a change of
// the signed-in account turns the sheet stale for good. While an operation runs nothing can
// start another one and the sheet cannot be closed (its close button, Escape and the window's
// close are refused); every operation ends, because the publication client bounds each request.
#pragma once

#include <qcoro/qcorotask.h>

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "interface/state/listening.h"
#include "interface/state/publication/publication_records.h"
#include "platform/channel/value.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace quendrile::ui::state {
class AppState;
}
namespace quendrile::design {
class QdButton;
class QdProgress;
class QdText;
}  // namespace quendrile::design
namespace quendrile::screens::knowledge {
class KnowledgeSelect;
}

namespace quendrile::screens::notes {

using publication::Json;

// What one publication sends; made once, then repeated unchanged by every Retry.
struct ShareRequest {
  std::string title;    // trimmed
  std::string summary;  // as shown
  std::string orgId;
  std::optional<std::string> deptId;        // none: the whole workspace
  std::vector<std::string> destinationIds;  // ascending by UTF-16 code units

  friend bool operator==(const ShareRequest&, const ShareRequest&) = default;
};

// Everything the sheet reads and calls, fixed when it opens.
struct SummaryShareInputs {
  // The readiness plan's recording texts; every text of the sheet is looked up here by key.
  std::map<std::string, std::string> copy;
  std::string title;    // the note's title, empty without one
  std::string summary;  // the summary as the note sheet shows it
  bool signedIn = false;
  // Only listened to: each of its notifications asks `isCurrent` again.
  QPointer<ui::state::AppState> state;
  // Whether the signed-in user is still the one of the opening (none for none).
  std::function<bool()> isCurrent;
  // Workspaces {"id", "name", "departments": [{"id", "name"}]}.
  std::function<QCoro::Task<std::vector<channel::Value::Map>>()> loadWorkspaces;
  // The note's publication view, none before its first publication.
  std::function<QCoro::Task<std::optional<Json>>()> loadRecord;
  // The destinations {"id", "kind", "name"} of a workspace, or of one of its departments.
  std::function<QCoro::Task<std::vector<Json>>(std::string orgId,
                                               std::optional<std::string> deptId)>
      loadDestinations;
  // Each answers the publication view after the operation.
  std::function<QCoro::Task<Json>(ShareRequest request)> publish;
  std::function<QCoro::Task<Json>()> refresh;
  std::function<QCoro::Task<Json>()> resume;
  std::function<QCoro::Task<Json>()> revoke;
  // The code of the last publication failure of the note, none when the last one did not fail.
  std::function<std::optional<std::string>()> failureCode;
  // Whether the web console was asked to show the published summary.
  std::function<QCoro::Task<bool>()> open;
};

// The inputs over the state's publication operations for one note, bound to the account signed
// in now. Without the publication operations every request fails with "no_account".
SummaryShareInputs summaryShareInputs(ui::state::AppState& state, std::string noteId,
                                      std::string summary, std::string title);

// One delivery of the publication as the sheet shows it.
struct ShareDelivery {
  std::string destinationId;
  std::string kind;
  std::string status;
};

class SummaryShareSheet : public QDialog {
  Q_OBJECT

 public:
  static constexpr int maxWidth = 680;
  static constexpr int maxHeight = 660;
  static constexpr int titleLimit = 200;  // code points
  static constexpr int previewHeight = 160;

  explicit SummaryShareSheet(SummaryShareInputs inputs, QWidget* parent = nullptr);
  ~SummaryShareSheet() override;

  // The actions, as their buttons run them (each does nothing when it may not run now).
  void load();
  void loadDestinations();
  void publish();
  void checkStatus();
  void resumeDeliveries();
  void openPublished();
  void remove();

  // What tests and the gallery read.
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  bool stale() const { return stale_; }
  bool reviewed() const { return reviewed_; }
  bool destinationsLoading() const { return destinationsLoading_; }
  bool destinationsFailed() const { return destinationsFailed_; }
  const std::optional<std::string>& message() const { return message_; }
  const std::optional<std::string>& orgId() const { return orgId_; }
  const std::optional<std::string>& deptId() const { return deptId_; }
  const std::set<std::string>& selected() const { return selected_; }
  const std::optional<Json>& record() const { return record_; }
  const std::optional<ShareRequest>& request() const { return request_; }
  const std::string& summary() const { return summary_; }
  std::uint64_t generation() const { return generation_; }
  // The receipt's status, else the record's; none without a record.
  std::optional<std::string> status() const;
  std::vector<ShareDelivery> deliveries() const;
  bool locked() const { return request_.has_value() || record_.has_value(); }
  bool finished() const;
  bool canPublish() const;
  // The text of a copy key (empty when the copy has none).
  QString word(const std::string& key) const;
  // The copy key of a delivery status.
  static std::string deliveryStatusKey(const std::string& status);

  QLineEdit* titleField() const { return title_; }
  QCheckBox* reviewBox() const { return review_; }

  void reject() override;
  void done(int result) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Workspace {
    std::string id;
    std::string name;
    std::vector<std::pair<std::string, std::string>> departments;  // id, name
  };
  struct Destination {
    std::string id;
    std::string kind;
    std::string name;
  };

  static QCoro::Task<> runLoad(QPointer<SummaryShareSheet> self);
  static QCoro::Task<> runDestinations(QPointer<SummaryShareSheet> self);
  static QCoro::Task<> runOperation(QPointer<SummaryShareSheet> self,
                                    std::function<QCoro::Task<Json>()> operation);
  static QCoro::Task<> runOpen(QPointer<SummaryShareSheet> self);

  bool current() const;
  void onStateChanged();
  void turnStale();
  // Fills the form and the request snapshot from a stored publication.
  void applyRecord(const Json& record);
  void chooseWorkspace(const std::optional<std::string>& id);
  void chooseDepartment(const std::optional<std::string>& id);
  void titleEdited();
  void setReviewed(bool reviewed);
  const Workspace* workspace() const;
  std::string kindLabel(const std::string& kind) const;

  void buildChoosers();
  void buildDestinations();
  void buildDeliveries();
  void sync();
  // Moves the keyboard focus off the locked title onto the first action that can be pressed.
  void focusFirstAction();

  SummaryShareInputs inputs_;
  // Drops the connections and the account listener.
  void stopListening();
  ui::state::Listening listening_;
  // The state's listener of a change of account (a sign-in announces nothing on its own).
  std::optional<std::uint64_t> accountListener_;

  std::string summary_;
  std::vector<Workspace> workspaces_;
  std::vector<Destination> destinations_;
  std::set<std::string> selected_;
  std::optional<std::string> orgId_;
  std::optional<std::string> deptId_;
  std::optional<std::string> message_;
  std::optional<Json> record_;
  std::optional<ShareRequest> request_;
  bool loading_ = true;
  bool destinationsLoading_ = false;
  bool destinationsFailed_ = false;
  bool reviewed_ = false;
  bool busy_ = false;
  bool stale_ = false;
  bool closed_ = false;
  bool settingTitle_ = false;
  bool wasLocked_ = false;
  // The focus waits for an action to be enabled: the sheet was locked, or an operation
  // disabled the focused action (`focusedAction_`, preferred when it comes back).
  bool actionFocusPending_ = false;
  QPointer<QWidget> focusedAction_;
  std::uint64_t generation_ = 0;
  std::uint64_t destinationsGeneration_ = 0;
  QString lastTitle_;  // the title before the latest edit

  // Header and frame.
  QWidget* close_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  design::QdText* status_ = nullptr;
  QWidget* loadingBox_ = nullptr;
  design::QdProgress* loadingProgress_ = nullptr;
  QWidget* form_ = nullptr;
  // The form, in order.
  QLineEdit* title_ = nullptr;
  QLabel* preview_ = nullptr;
  QWidget* choosers_ = nullptr;
  QHBoxLayout* choosersRow_ = nullptr;
  std::string choosersBuilt_;
  QPointer<knowledge::KnowledgeSelect> workspaceSelect_;
  QPointer<knowledge::KnowledgeSelect> departmentSelect_;
  QWidget* knowledgeIcon_ = nullptr;
  bool knowledgeIconPublished_ = false;
  QHBoxLayout* knowledgeRow_ = nullptr;
  design::QdText* knowledgeState_ = nullptr;
  QWidget* destinationsBox_ = nullptr;
  design::QdProgress* destinationsProgress_ = nullptr;
  QWidget* destinationsFailedBox_ = nullptr;
  design::QdText* noDestinations_ = nullptr;
  QVBoxLayout* destinationRows_ = nullptr;
  std::string destinationsBuilt_;
  design::QdText* scope_ = nullptr;
  QVBoxLayout* deliveryRows_ = nullptr;
  std::string deliveriesBuilt_;
  design::QdText* uncertainHint_ = nullptr;
  design::QdText* message_text_ = nullptr;
  design::QdText* openHint_ = nullptr;
  design::QdProgress* saving_ = nullptr;
  // Below the body.
  QWidget* reviewBox_ = nullptr;
  QCheckBox* review_ = nullptr;
  design::QdButton* contextRetry_ = nullptr;
  design::QdButton* confirm_ = nullptr;
  design::QdButton* refresh_ = nullptr;
  design::QdButton* retry_ = nullptr;
  design::QdButton* remove_ = nullptr;
  design::QdButton* open_ = nullptr;
  design::QdButton* resume_ = nullptr;
  design::QdButton* dismiss_ = nullptr;
};

// Opens the share sheet of a note as a modal dialog that a click outside does not close;
// completes when it has closed.
QCoro::Task<> showSummaryShareSheet(QWidget* parent, ui::state::AppState& state, std::string noteId,
                                    std::string summary, std::string title);

}  // namespace quendrile::screens::notes
