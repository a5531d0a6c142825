/*
 * Connects summary publication with the app: it checks account, recording and note, calls the
 * client and returns views of the stored records. Publishing, refreshing, delivering and revoking
 * run through guarded, which allows one operation per note at a time and keeps its failure code.
 * Since the account can change while a call waits, the user id is taken at the start and compared
 * again afterwards. Hooks given to the account, note and recording parts remove records when their
 * owner goes. attach supplies the state and account used here and must come first.
 */
#include "interface/state/publication/summary_publications.h"

#include <QDebug>
#include <chrono>
#include <cstdio>

#include "core/unicode/white_space.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/recording/recording_store.h"
#include "interface/state/sync/synchronisation.h"

namespace quendrile::publication {

using channel::Value;

namespace {

[[noreturn]] void fail(const char* code) { throw SummaryPublicationFailure(code); }

const Value* member(const Value::Map& map, const char* key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

// Returns a copy, and null for a missing member or a value that is no object. Calls can therefore
// be nested without a test in between, as viewOf does for the summary text.
Json memberOf(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? Json(nullptr) : *found;
}

// The note may be published by `recording`'s account: it exists, is not deleted, is a meeting
// note of a recording processed on this device, and names the recording's owner (or none).
bool publishableNote(const std::optional<Value::Map>& note,
                     const ui::state::LocalRecording& recording,
                     std::optional<bool> processedLocally) {
  if (!note) return false;
  if (const Value* deleted = member(*note, "deleted_at"); deleted && !deleted->isNull()) {
    return false;
  }
  if (!notes::isLocalRecordingNote(*note, processedLocally)) return false;
  const Value* meta = member(*note, "meta");
  const Value* extra = meta && meta->isMap() ? member(meta->asMap(), "extra") : nullptr;
  const Value* owner =
      extra && extra->isMap() ? member(extra->asMap(), "recording_account") : nullptr;
  // Both sides must agree. A recording with an owner needs a note naming the same account, and one
  // without an owner needs a note that names none.
  if (recording.ownerAccount) {
    return owner && owner->isText() && owner->asText() == *recording.ownerAccount;
  }
  return !owner || owner->isNull();
}

}  // namespace

SummaryPublications::SummaryPublications(ui::state::RecordingStore& store,
                                         std::unique_ptr<SummaryPublicationClient> client,
                                         summary::RecordingSummaryClient summaries)
    : store_(store), client_(std::move(client)), summaries_(std::move(summaries)) {}

SummaryPublications::~SummaryPublications() {
  // Clears the pointer only while it still leads to this object, so a successor attached in the
  // meantime is kept.
  if (state_ && state_->publications() == this) state_->attached().publications = nullptr;
}

void SummaryPublications::fillAccountServices(account::AccountServices& services) {
  // The hook can be called after this object is destroyed. The QPointer turns null then, and the
  // call does nothing.
  const QPointer<SummaryPublications> self(this);
  services.removeAccountRecords = [self](const std::string& userId) {
    if (!self) return;
    try {
      self->client_->removeAccount(userId);
    } catch (const std::exception& error) {
      // The account is gone on the server; its local records are left for the next deletion.
      qWarning().noquote() << "[quendrile] summary publication records stay:" << error.what();
    }
  };
}

void SummaryPublications::fillNoteHooks(notes::NoteHooks& hooks) {
  const QPointer<SummaryPublications> self(this);
  hooks.removePublicationRecords = [self](const std::string& noteId) -> QCoro::Task<> {
    if (!self) co_return;
    // A recording's note owned by an account has records of that account only; any other
    // note's records are removed for every account.
    std::optional<std::string> owner;
    // When no controller is there or no item matches, the owner stays empty and the wider removal
    // below is used.
    if (const ui::state::RecordingController* recordings = self->controller()) {
      for (const auto& item : recordings->items()) {
        if (item->id == noteId) owner = item->ownerAccount;
      }
    }
    if (owner) {
      self->client_->remove(*owner, noteId);
    } else {
      self->client_->removeNoteAllAccounts(noteId);
    }
    co_return;
  };
}

void SummaryPublications::attach(ui::state::AppState& state, account::AccountFlows& account,
                                 ui::state::RecordingController* controller) {
  state_ = &state;
  account_ = &account;
  controller_ = controller;
  state.attached().publications = this;
  // The state's changed() follows while it is not disposed.
  connect(this, &SummaryPublications::changed, &state, [this] {
    if (state_ && !state_->disposed()) Q_EMIT state_->changed();
  });
}

void SummaryPublications::install() {
  // Does nothing without a controller, so install has an effect only once attach has supplied one
  // or the state has its own.
  ui::state::RecordingController* recordings = controller();
  if (!recordings) return;
  const QPointer<SummaryPublications> self(this);
  recordings->recordingDeleted =
      [self](const ui::state::LocalRecording& recording) -> QCoro::Task<> {
    if (!self) co_return;
    // Follows the same rule as the note hook, but takes the owner from the recording handed over
    // and needs no search through the items.
    if (recording.ownerAccount) {
      self->client_->remove(*recording.ownerAccount, recording.id);
    } else {
      self->client_->removeNoteAllAccounts(recording.id);
    }
    co_return;
  };
}

ui::state::RecordingController* SummaryPublications::controller() const {
  // A controller given to attach comes before the one the state holds.
  if (controller_) return controller_;
  return state_ ? state_->recordings() : nullptr;
}

// An empty text means that nobody is signed in. requireUser then fails as well, because the ids it
// is given come from identity and are not empty.
std::string SummaryPublications::userId() const {
  return account::signedInUserId(state_.data(), account_.data()).value_or(std::string());
}

SummaryPublications::Identity SummaryPublications::identity() const {
  // The user id is tested before the session is read, so the account is used only when someone is
  // signed in.
  const std::string user = userId();
  if (user.empty() || !client_) fail("no_account");
  const std::string& token = account_->authSession()->accessToken;
  if (token.empty()) fail("no_account");
  return Identity{user, token};
}

// Refreshes the session when needed and reads the identity anew, since the token may have been
// replaced. Another user after the wait ends the operation, so one account's work does not go on
// with the token of another.
QCoro::Task<SummaryPublications::Identity> SummaryPublications::freshIdentity(std::string user) {
  co_await alive(account_->refreshSessionIfStale());
  const Identity now = identity();
  if (now.userId != user) fail("account_changed");
  co_return now;
}

// Called after waits, so a result fetched for one user is not handed out once another has signed
// in.
void SummaryPublications::requireUser(const std::string& user) const {
  if (userId() != user) fail("account_changed");
}

// Finds the saved, locally processed recording whose note is stored and which belongs to the user
// or to nobody. It throws instead of returning null. The shared pointer keeps the recording alive
// while the caller waits, even if the list changes.
std::shared_ptr<ui::state::LocalRecording> SummaryPublications::recordingOf(
    const std::string& noteId, const std::string& user) const {
  if (const ui::state::RecordingController* recordings = controller()) {
    for (const auto& item : recordings->items()) {
      if (item->id == noteId && item->phase == ui::state::RecordingPhase::saved &&
          item->noteSaved && item->processingSource == "local" &&
          (!item->ownerAccount || *item->ownerAccount == user)) {
        return item;
      }
    }
  }
  fail("publication_scope");
}

std::int64_t SummaryPublications::vaultGeneration() const {
  if (!state_ || !state_->synchronisation()) return 0;
  return state_->synchronisation()->vaultGeneration();
}

void SummaryPublications::announce() { Q_EMIT changed(); }

// Gives the interface a flat selection of the record. Members of the stored request move up one
// level, the consent is left out, and what is missing appears as null.
Json SummaryPublications::viewOf(const Json& record) {
  const Json request = memberOf(record, "request");
  Json view = Json::object();
  view["publication_id"] = memberOf(record, "publication_id");
  view["account_id"] = memberOf(record, "account_id");
  view["note_id"] = memberOf(record, "note_id");
  view["org_id"] = memberOf(request, "org_id");
  view["dept_id"] = memberOf(request, "dept_id");
  view["title"] = memberOf(request, "title");
  view["summary"] = memberOf(memberOf(request, "summary"), "summary_md");
  view["destination_ids"] = memberOf(request, "destination_ids");
  view["status"] = memberOf(record, "status");
  view["revision"] = memberOf(record, "revision");
  view["receipt"] = memberOf(record, "receipt");
  return view;
}

std::string SummaryPublications::utcDate(std::int64_t unixSeconds) {
  // floor rounds towards the past, also before 1970: 86399 gives "1970-01-01", 86400 gives
  // "1970-01-02" and -1 gives "1969-12-31".
  const auto days = std::chrono::floor<std::chrono::days>(
      std::chrono::sys_seconds(std::chrono::seconds(unixSeconds)));
  const std::chrono::year_month_day date(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

QCoro::Task<std::vector<Value::Map>> SummaryPublications::loadSummaryPublicationWorkspaces() {
  const std::string user = identity().userId;
  const Identity fresh = co_await freshIdentity(user);
  // A copy is moved into the call because `user` is still needed for the check after the wait.
  std::string account = user;
  std::string token = fresh.accessToken;
  std::vector<Value::Map> workspaces =
      co_await alive(summaries_.context(std::move(account), std::move(token)));
  requireUser(user);
  co_return workspaces;
}

QCoro::Task<std::vector<Json>> SummaryPublications::loadSummaryPublicationDestinations(
    std::string workspaceId, std::optional<std::string> departmentId) {
  return destinations(std::move(workspaceId), std::move(departmentId));
}

// Shared by the public loader and by publishSteps, so the list shown to the user and the one
// checked before publishing come from the same request.
QCoro::Task<std::vector<Json>> SummaryPublications::destinations(
    std::string workspaceId, std::optional<std::string> departmentId) {
  const std::string user = identity().userId;
  const Identity fresh = co_await freshIdentity(user);
  std::string account = user;
  std::string token = fresh.accessToken;
  std::vector<Json> offered = co_await alive(client_->context(
      std::move(account), std::move(workspaceId), std::move(departmentId), std::move(token)));
  requireUser(user);
  co_return offered;
}

QCoro::Task<std::optional<Json>> SummaryPublications::summaryPublicationFor(std::string noteId) {
  const std::string user = identity().userId;
  // Called only for its check; the recording itself is not needed. It throws when the note is
  // outside what this user may publish.
  recordingOf(noteId, user);
  const std::optional<Json> record = client_->load(user, noteId);
  requireUser(user);
  if (!record) co_return std::nullopt;
  co_return viewOf(*record);
}

QCoro::Task<bool> SummaryPublications::openSummaryPublication(std::string noteId) {
  const std::optional<Json> view = co_await summaryPublicationFor(std::move(noteId));
  if (!view) co_return false;
  const Json receipt = memberOf(*view, "receipt");
  const Json summaryId = memberOf(receipt, "summary_id");
  // A publication without a receipt has null here and gives false. The check also means that the
  // id can go into the address without encoding.
  if (!validUuidValue(summaryId) || !state_) co_return false;
  std::string path = "/summaries?summary=" + summaryId.get<std::string>();
  co_return co_await alive(state_->readinessPart().openConsolePage(std::move(path)));
}

// Wraps an operation with the busy mark, the stored failure code and two announcements, one at the
// start and one at the end. The body is a function rather than a started task, so nothing runs
// before the busy check.
QCoro::Task<Json> SummaryPublications::guarded(std::string noteId,
                                               std::function<QCoro::Task<Json>()> body) {
  // Thrown before any state changes. The running operation keeps its mark, and no failure is
  // stored for the refused call.
  if (publishingNotes_.contains(noteId)) fail("publication_busy");
  publishingNotes_.insert(noteId);
  // Drops the code of the previous attempt, so an old failure is not shown beside a new operation.
  publicationFailures_.erase(noteId);
  announce();
  std::optional<Json> result;
  std::exception_ptr failure;
  try {
    // Result and failure are both held until the cleanup below has run, so either outcome frees
    // the note before the caller hears of it.
    result = co_await body();
  } catch (const ui::state::Abandoned&) {
    // This object is gone: nothing of it may be touched.
    throw;
  } catch (const SummaryPublicationFailure& error) {
    // Only failures with a code are kept for display. Others are passed on to the caller without
    // an entry.
    publicationFailures_[noteId] = error.code();
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // Must come before the announcement, or listeners would still read the note as busy.
  publishingNotes_.erase(noteId);
  announce();
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*result);
}

// Common path of refresh, deliver and revoke: check the recording, load the record, renew the
// session, then call the client. The work sits in a lambda so that failures in these checks pass
// through guarded as well.
QCoro::Task<Json> SummaryPublications::operation(std::string noteId, std::string kind) {
  const std::string note = noteId;
  // Built as a named local: GCC 12 destroys a temporary of an awaited expression twice.
  std::function<QCoro::Task<Json>()> body = [this, note, kind]() -> QCoro::Task<Json> {
    const std::string user = identity().userId;
    recordingOf(note, user);
    std::optional<Json> record = client_->load(user, note);
    // These operations need a publication that was begun earlier. Only publishReviewedSummary
    // creates one.
    if (!record) fail("publication_missing");
    const Identity fresh = co_await freshIdentity(user);
    std::string token = fresh.accessToken;
    Json updated;
    if (kind == "status") {
      updated = co_await alive(client_->status(std::move(*record), std::move(token)));
    } else {
      // Whatever is not "status" goes on to the client as an action, and the client refuses words
      // other than "deliver" and "revoke".
      std::string action = kind;
      updated =
          co_await alive(client_->action(std::move(*record), std::move(action), std::move(token)));
    }
    requireUser(user);
    co_return viewOf(updated);
  };
  std::string guardedNote = note;
  co_return co_await guarded(std::move(guardedNote), std::move(body));
}

QCoro::Task<Json> SummaryPublications::refreshSummaryPublication(std::string noteId) {
  return operation(std::move(noteId), "status");
}

QCoro::Task<Json> SummaryPublications::resumeSummaryPublicationDelivery(std::string noteId) {
  return operation(std::move(noteId), "deliver");
}

QCoro::Task<Json> SummaryPublications::revokeSummaryPublication(std::string noteId) {
  return operation(std::move(noteId), "revoke");
}

QCoro::Task<Json> SummaryPublications::publishReviewedSummary(
    std::string noteId, std::string workspaceId, std::optional<std::string> departmentId,
    std::string title, std::string summary, std::vector<std::string> destinationIds) {
  const std::string note = noteId;
  // The lambda holds copies of the arguments, because guarded runs it later and they must last
  // until the steps begin.
  std::function<QCoro::Task<Json>()> body = [this, note, workspaceId, departmentId, title, summary,
                                             destinationIds]() -> QCoro::Task<Json> {
    return publishSteps(note, workspaceId, departmentId, title, summary, destinationIds);
  };
  std::string guardedNote = note;
  co_return co_await guarded(std::move(guardedNote), std::move(body));
}

// Checks everything local first, then the destinations, and sends last. Each check throws, so a
// draft that fails one of them neither creates a record nor reaches the server as a publication.
QCoro::Task<Json> SummaryPublications::publishSteps(std::string noteId, std::string workspaceId,
                                                    std::optional<std::string> departmentId,
                                                    std::string title, std::string summary,
                                                    std::vector<std::string> destinationIds) {
  const std::string user = identity().userId;
  const std::shared_ptr<ui::state::LocalRecording> recording = recordingOf(noteId, user);

  std::string readId = noteId;
  // Read from the store at this moment, so a note edited or deleted since the user's review is
  // noticed below.
  const std::optional<Value::Map> note = co_await alive(store_.getNote(std::move(readId)));
  requireUser(user);
  const ui::state::RecordingController* recordings = controller();
  const std::optional<bool> processed =
      recordings ? recordings->processedLocally(noteId) : std::nullopt;
  if (!publishableNote(note, *recording, processed)) fail("summary_conflict");
  // Only the summary exactly as the note stores it can be published.
  const Value* fields = member(*note, "fields");
  const Value* stored = fields && fields->isMap() ? member(fields->asMap(), "summary") : nullptr;
  // The comparison is exact, so even a different space at the end counts as a conflict.
  if (!stored || !stored->isText() || stored->asText() != summary || unicode::is_blank(summary)) {
    fail("summary_conflict");
  }

  std::string workspace = workspaceId;
  std::optional<std::string> department = departmentId;
  const std::vector<Json> offered =
      co_await destinations(std::move(workspace), std::move(department));
  requireUser(user);
  // The list is fetched afresh, so a destination withdrawn since it was shown is refused here. An
  // empty selection passes and publishes without deliveries.
  for (const std::string& id : destinationIds) {
    bool found = false;
    for (const Json& destination : offered) found = found || memberOf(destination, "id") == id;
    if (!found) fail("invalid_destination");
  }

  const Identity fresh = co_await freshIdentity(user);
  // Noted after the last wait before the call. stillCurrent compares it just before the sending,
  // so a change of the vault generation from here on stops the request.
  const std::int64_t generation = vaultGeneration();
  const QPointer<SummaryPublications> self(this);
  // The client keeps this callback in its coroutine, perhaps longer than this object lives. The
  // QPointer is tested first, and a destroyed object counts as no longer current.
  std::function<bool()> stillCurrent = [self, user, generation] {
    return self && self->userId() == user && self->vaultGeneration() == generation;
  };
  PublicationDraft draft;
  draft.accountId = user;
  draft.noteId = noteId;
  draft.workspaceId = workspaceId;
  draft.departmentId = departmentId;
  draft.title = title;
  // The date comes from the recording, not from the clock. A repeat on a later day thus builds the
  // same request and passes the client's comparison with the stored one.
  draft.occurredOn = utcDate(recording->createdAt);
  draft.summary = summary;
  draft.destinationIds = destinationIds;
  std::string token = fresh.accessToken;
  const Json record =
      co_await alive(client_->publish(std::move(draft), std::move(token), std::move(stillCurrent)));
  requireUser(user);
  co_return viewOf(record);
}

}  // namespace quendrile::publication
