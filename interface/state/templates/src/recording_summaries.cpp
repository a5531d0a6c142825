/*
 * Drafts a summary from a locally processed recording's stored transcript and writes it into the
 * recording's note. install hands run and loadWorkspaces out as callbacks, and
 * refreshRecordingSummary is a further way into run that asks for authorisation first. run freezes
 * account, workspace, consent, language and vault generation in a Snapshot; runSteps compares the
 * live state with it after each wait up to and including the apply, and leaves by throwing
 * Superseded when they differ. The apply also repeats what was read earlier, so the store can
 * refuse an outdated draft. attach has to precede install, which needs the controller.
 */
#include "interface/state/templates/recording_summaries.h"

#include <QString>
#include <chrono>
#include <regex>

#include "core/note/recording/limits.h"
#include "core/unicode/white_space.h"
#include "interface/native/core_exception.h"
#include "interface/native/request_json.h"
#include "interface/state/sync/synchronisation.h"
#include "interface/state/templates/cloud_templates.h"

namespace quendrile::templates {

using channel::Value;

namespace {

// The same key under which CloudTemplates marks a run of the "summary" template, so neither starts
// while the other is running for the same note.
constexpr const char* kRunName = "summary";

// A run overtaken by a change of account, recording or authorisation: it ends without a code.
struct Superseded {};

// Null means the key is absent; a key holding a JSON null gives a real pointer, which is why
// callers test isNull as well. The pointer leads into the map and is good only as long as the map
// is.
const Value* member(const Value::Map& map, const char* key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

bool isTrue(const Value::Map& map, const char* key) {
  const Value* value = member(map, key);
  return value && value->isBool() && value->asBool();
}

// A number sent as text, such as "5", gives nothing rather than being converted.
std::optional<std::int64_t> integer(const Value::Map& map, const char* key) {
  const Value* value = member(map, key);
  if (!value || !value->isInt()) return std::nullopt;
  return value->asInt();
}

// A missing member and one of another type both give nothing, so a comparison like text(status,
// "recording_id") != id fails the check in either case.
std::optional<std::string> text(const Value::Map& map, const char* key) {
  const Value* value = member(map, key);
  if (!value || !value->isText()) return std::nullopt;
  return value->asText();
}

// A text holding something besides white space, of at most `limit` UTF-8 bytes.
bool filledText(const std::optional<std::string>& value, std::size_t limit) {
  return value && value->size() <= limit && !unicode::is_blank(*value);
}

// The store's own limits on what it keeps of a draft, checked here so that a draft it would
// refuse never reaches it: list entries and the depth snapshot of at most 4,096 bytes in their
// JSON form, at most 100 entries a list, the origin values printable tokens of 1 to 256 bytes.
namespace stored = note::local_recording;

// The JSON form counts quotes and escapes too: a text of 4,094 plain ASCII letters comes to
// exactly 4,096 bytes, and a line feed inside it takes two.
bool storable(const Value& value) {
  return native::toJsonText(value).size() <= stored::kMaxSummaryValueBytes;
}

bool printableToken(const std::optional<std::string>& value) {
  return value && stored::is_printable_token(*value);
}

// Two different measures apply: QString counts UTF-16 units, storable counts bytes of JSON. One
// emoji outside the basic plane is two units but four bytes in UTF-8, so a text can pass one limit
// and fail the other.
bool shortEnough(const std::string& value) {
  return static_cast<std::size_t>(QString::fromStdString(value).size()) <= kSummaryItemLimit &&
         storable(Value(value));
}

// The texts of a list member; nothing when it is missing or any entry fails.
std::optional<Value::List> itemTexts(const Value::Map& summary, const char* key) {
  const Value* list = member(summary, key);
  // An empty list passes and comes back empty; only a missing or oversized one is refused here.
  if (!list || !list->isList() || list->asList().size() > stored::kMaxSummaryListItems)
    return std::nullopt;
  for (const Value& entry : list->asList()) {
    // One bad entry refuses the whole list, so a draft is never stored with entries silently
    // dropped.
    if (!entry.isText() || !shortEnough(entry.asText())) return std::nullopt;
  }
  return list->asList();
}

// The "title" of every chapter; nothing when the list is missing or any entry fails.
std::optional<Value::List> chapterTitles(const Value::Map& summary) {
  const Value* chapters = member(summary, "chapters");
  if (!chapters || !chapters->isList() ||
      chapters->asList().size() > stored::kMaxSummaryListItems) {
    return std::nullopt;
  }
  Value::List titles;
  for (const Value& chapter : chapters->asList()) {
    if (!chapter.isMap()) return std::nullopt;
    const std::optional<std::string> title = text(chapter.asMap(), "title");
    if (!title || !shortEnough(*title)) return std::nullopt;
    // Only the title is kept of a chapter: [{"title": "Opening", "start": 0}] becomes ["Opening"].
    titles.emplace_back(*title);
  }
  return titles;
}

// A missing member becomes a JSON null, so the provenance has the key in any case. In runSteps
// that can only happen to "depth_snapshot", as the other copied members were checked as tokens
// before.
Value copied(const Value::Map& answer, const char* key) {
  const Value* value = member(answer, key);
  return value ? *value : Value(nullptr);
}

Value optionalText(const std::optional<std::string>& value) {
  return value ? Value(*value) : Value(nullptr);
}

}  // namespace

RecordingSummaries::RecordingSummaries(ui::state::RecordingStore& store,
                                       summary::RecordingSummaryClient client)
    : store_(store), client_(std::move(client)) {}

RecordingSummaries::~RecordingSummaries() = default;

void RecordingSummaries::attach(ui::state::AppState& state, account::AccountFlows& account,
                                notes::NoteActions* notes,
                                ui::state::RecordingController* controller) {
  state_ = &state;
  account_ = &account;
  notes_ = notes;
  controller_ = controller;
}

// The callbacks hold a QPointer instead of this, so they may outlive the object; they then answer
// false or an empty list. Without a controller the first two are not set at all.
void RecordingSummaries::install(CloudTemplates* templates) {
  const QPointer<RecordingSummaries> self(this);
  if (ui::state::RecordingController* recordings = controller()) {
    // A lambda's captures live in the closure, not in the coroutine frame. self is therefore read
    // only before the first wait, and code added after the co_await must not use it.
    recordings->summaryRunner = [self](Recording recording,
                                       bool replaceExisting) -> QCoro::Task<bool> {
      if (!self) co_return false;
      co_return co_await self->run(std::move(recording), replaceExisting);
    };
    recordings->workspaceLoader =
        [self](std::string account) -> QCoro::Task<std::vector<Value::Map>> {
      if (!self) co_return std::vector<Value::Map>{};
      co_return co_await self->loadWorkspaces(std::move(account));
    };
  }
  if (templates) {
    templates->hooks().recordingSummary = [self](RecordingRef recording) -> QCoro::Task<bool> {
      if (!self) co_return false;
      // With replaceExisting false, a template run leaves a summary that is already there
      // untouched and still counts as a success.
      co_return co_await self->run(std::move(recording), false);
    };
  }
}

// A controller given to attach wins over the one the state holds.
ui::state::RecordingController* RecordingSummaries::controller() const {
  if (controller_) return controller_;
  return state_ ? state_->recordings() : nullptr;
}

std::string RecordingSummaries::userId() const {
  return account::signedInUserId(state_.data(), account_.data()).value_or(std::string());
}

// Zero stands for no synchronisation. Snapshot and later comparison then both see 0 and agree,
// while one that appears mid-run with another generation ends the run.
std::int64_t RecordingSummaries::vaultGeneration() const {
  if (!state_ || !state_->synchronisation()) return 0;
  return state_->synchronisation()->vaultGeneration();
}

std::int64_t RecordingSummaries::nowMilliseconds() const {
  if (!state_) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             state_->context().clock.wallNow().time_since_epoch())
      .count();
}

// True while nothing the run was started under has changed. The recording must still be in the
// controller's list, compared as a handle and not by id, and the signed-in user must be the
// snapshot's account.
bool RecordingSummaries::current(const Recording& recording, const Snapshot& snapshot) const {
  if (!state_ || state_->disposed() || vaultGeneration() != snapshot.vaultGeneration) return false;
  if (userId().empty() || userId() != snapshot.account) return false;
  const ui::state::RecordingController* recordings = controller();
  if (!recordings || recordings->disposed()) return false;
  bool listed = false;
  for (const Recording& item : recordings->items()) listed = listed || item == recording;
  // Each consent and target value is compared, so a consent withdrawn and given again during a
  // wait is noticed if its revision moved, say from 2 to 3, even with the same workspace.
  return listed && recording->processingAccount == snapshot.account &&
         recording->processingConsentAt == snapshot.consentAt &&
         recording->summaryConsentRevision == snapshot.consentRevision &&
         recording->summaryOrgId == snapshot.workspace &&
         recording->summaryDeptId == snapshot.department &&
         recording->processingLanguage == snapshot.language;
}

// Returns true when runSteps ends without a code, which includes the case of an existing summary
// that is kept. Failures are recorded under the recording's id, which runSteps also uses as the
// note's id.
QCoro::Task<bool> RecordingSummaries::run(Recording recording, bool replaceExisting) {
  const QPointer<ui::state::AppState> state = state_;
  if (!state || state->disposed() || !recording) co_return false;
  const std::string id = recording->id;
  // These tests also carry later code: the account and the workspace are dereferenced unchecked
  // when the snapshot and the draft are built. An unset owner passes, a set one has to be the
  // processing account.
  const bool eligible =
      recording->processingAccount && !recording->processingAccount->empty() &&
      recording->summaryOrgId && recording->processingConsentAt &&
      recording->processingSource == "local" &&
      recording->phase == ui::state::RecordingPhase::saved && recording->noteSaved &&
      (!recording->ownerAccount || recording->ownerAccount == recording->processingAccount);
  if (!eligible) {
    state->templateRuns().recordFailure(id, "summary_consent");
    state->templateRuns().announce();
    co_return false;
  }
  if (state->templateRuns().isRunning(id, kRunName)) co_return false;
  // Values are copied because the recording is shared and its fields may change during the waits;
  // references would compare equal to themselves for ever.
  const Snapshot snapshot{*recording->processingAccount,
                          recording->summaryOrgId,
                          recording->summaryDeptId,
                          recording->processingConsentAt,
                          recording->summaryConsentRevision,
                          recording->processingLanguage,
                          vaultGeneration()};
  // The snapshot was copied a moment ago, so its recording fields match. What fails here is the
  // surroundings, for example a signed-in user who is not the processing account, or a recording
  // no longer listed.
  if (!current(recording, snapshot)) {
    state->templateRuns().recordFailure(id, "no_account");
    state->templateRuns().announce();
    co_return false;
  }
  state->templateRuns().begin(id, kRunName);

  std::optional<std::string> failure;
  bool superseded = false;
  try {
    failure = co_await runSteps(recording, replaceExisting, snapshot);
  } catch (const ui::state::Abandoned&) {
    // This object went away; the state may still hold the run's key.
    if (state && !state->disposed()) state->templateRuns().end(id, kRunName);
    throw;
  } catch (const Superseded&) {
    // No code is recorded for an overtaken run, but its key is still ended below and the caller
    // gets false.
    superseded = true;
  } catch (const summary::RecordingSummaryFailure& error) {
    failure = error.code();
  } catch (...) {
    failure = "summary_failed";
  }
  if (!state || state->disposed()) co_return false;
  if (failure) state->templateRuns().recordFailure(id, *failure);
  state->templateRuns().end(id, kRunName);
  co_return !superseded && !failure.has_value();
}

// Returns nothing on success or when an existing summary is kept, otherwise a failure code. The
// parameters are taken by value so that they live in the frame across the waits.
QCoro::Task<std::optional<std::string>> RecordingSummaries::runSteps(Recording recording,
                                                                     bool replaceExisting,
                                                                     Snapshot snapshot) {
  // Throws instead of returning a code, so that run can tell an overtaken run from a failed one.
  const auto check = [&] {
    if (!current(recording, snapshot)) throw Superseded{};
  };
  const std::string id = recording->id;
  const Value scope = recording->scope().toJson();
  const auto request = [&](const char* op) {
    return native::StoreRequest{{"op", op}, {"scope", scope}, {"note_id", id}};
  };

  std::string readId = id;
  const std::optional<Value::Map> note = co_await alive(store_.getNote(std::move(readId)));
  check();
  if (!note) co_return "missing";
  if (const Value* deleted = member(*note, "deleted_at"); deleted && !deleted->isNull()) {
    co_return "missing";
  }
  // A note without a text "origin" ends here too, as nothing compares unequal to "meeting".
  if (text(*note, "origin") != "meeting") co_return "missing";
  Value::Map fields;
  if (const Value* existing = member(*note, "fields"); existing && existing->isMap()) {
    fields = existing->asMap();
  }
  const Value* existingSummary = member(fields, "summary");
  // A "summary" member counts as existing whatever it holds. Leaving here means the transcript is
  // not even read and nothing is sent.
  if (existingSummary && !replaceExisting) co_return std::nullopt;
  // A JSON null is the expected value for a note without a summary, so one written by someone else
  // meanwhile also makes the apply fail.
  const Value expectedSummary = existingSummary ? *existingSummary : Value(nullptr);

  const Value::Map statusAnswer =
      co_await alive(store_.localRecordingOperation(request("recording_local_status")));
  check();
  const Value* statusValue = member(statusAnswer, "status");
  if (!statusValue || !statusValue->isMap()) co_return "processing_waiting";
  const Value::Map& status = statusValue->asMap();
  const std::optional<std::int64_t> revision = integer(status, "revision");
  const std::optional<std::int64_t> generation = integer(status, "generation");
  const std::optional<std::string> sourceVersion = text(status, "source_version");
  // Missing flags count as false, so a status without "done" waits, while one without "cancelled"
  // can pass. A revision of 0 waits as well.
  if (!isTrue(status, "done") || isTrue(status, "cancelled") ||
      text(status, "recording_id") != id || !revision || *revision < 1 || !generation ||
      !sourceVersion) {
    co_return "processing_waiting";
  }

  const Value::Map transcriptAnswer =
      co_await alive(store_.localRecordingOperation(request("recording_local_transcript_get")));
  check();
  const Value* transcriptValue = member(transcriptAnswer, "transcript");
  if (!transcriptValue || !transcriptValue->isMap()) co_return "processing_protocol";
  const Value::Map& transcript = transcriptValue->asMap();
  const std::optional<std::string> fullText = text(transcript, "text");
  const Value* summaryTextValue = member(transcript, "summary_text");
  // The full text is the fallback for an absent or null "summary_text". A value of another type,
  // such as 7, does not fall back: it leaves nothing here and ends as "processing_protocol" below.
  std::optional<std::string> summaryText = fullText;
  if (summaryTextValue && !summaryTextValue->isNull()) {
    summaryText =
        summaryTextValue->isText() ? std::optional(summaryTextValue->asText()) : std::nullopt;
  }
  const std::optional<std::string> digest = text(transcript, "transcript_digest");
  // Static, so the expression is compiled only once. It takes 64 lower-case hex digits without a
  // prefix; upper case is refused.
  static const std::regex hexDigest("^[0-9a-f]{64}$");
  // Status and transcript come from two separate reads, so both have to name the same revision and
  // source version. A status at revision 3 with a transcript at 4 is refused.
  if (!isTrue(transcript, "done") || integer(transcript, "revision") != revision ||
      text(transcript, "source_version") != sourceVersion ||
      !filledText(fullText, summary::kSummaryTextLimit) ||
      !filledText(summaryText, summary::kSummaryTextLimit) || !digest ||
      !std::regex_match(*digest, hexDigest)) {
    co_return "processing_protocol";
  }
  // Points into transcriptAnswer and is read again after the next wait, so that map has to stay
  // unmoved in this frame.
  const Value* diarization = member(transcript, "diarization");

  // Renewed only now, just before the request, and the token is read afterwards so that the draft
  // carries the new one.
  if (account_) co_await alive(account_->refreshSessionIfStale());
  check();
  const std::string token =
      account_ && account_->authSession() ? account_->authSession()->accessToken : std::string();
  if (token.empty()) co_return "no_account";

  summary::SummaryDraftRequest draft;
  draft.accountId = snapshot.account;
  draft.workspaceId = *snapshot.workspace;
  draft.departmentId = snapshot.department;
  draft.localRecordingId = id;
  draft.sourceVersion = *sourceVersion;
  draft.transcriptRevision = *revision;
  // The summary text is what gets sent; the full text has only been checked for presence and size.
  draft.text = *summaryText;
  // The draft states only whether a diarization exists; the value itself is not put into it.
  draft.speakerAnnotations = diarization && !diarization->isNull();
  draft.summaryLanguage = snapshot.language;
  draft.accessToken = token;
  const Value::Map answer = co_await alive(client_.summarize(std::move(draft)));
  check();

  // Ties the answer to the transcript that was read. The stored digest is bare, the answer's has a
  // prefix: "ab12..." has to come back as "sha256:ab12...".
  if (text(answer, "transcript_digest") != "sha256:" + *digest) co_return "bad_response";
  const Value* summaryValue = member(answer, "summary");
  if (!summaryValue || !summaryValue->isMap()) co_return "bad_response";
  const Value::Map& drafted = summaryValue->asMap();
  const std::optional<std::string> markdown = text(drafted, "summary_md");
  const std::optional<Value::List> todo = itemTexts(drafted, "action_items");
  const std::optional<Value::List> decisions = itemTexts(drafted, "decisions");
  const std::optional<Value::List> outline = chapterTitles(drafted);
  // All three lists have to be present, though they may be empty; a draft without "decisions" is
  // refused as a whole.
  if (!filledText(markdown, kSummaryMarkdownLimit) || !todo || !decisions || !outline) {
    co_return "bad_response";
  }
  // The store keeps the draft's origin as printable tokens and refuses anything else; such a
  // draft is refused here, before anything is written.
  for (const char* key : {"request_id", "template_ref", "template_version", "provider", "model"}) {
    // text yields nothing for a number, so a "template_version" of 2 is refused while "2" can
    // pass.
    if (!printableToken(text(answer, key))) co_return "bad_response";
  }
  // An absent snapshot passes, as it is measured as a JSON null.
  if (!storable(copied(answer, "depth_snapshot"))) co_return "bad_response";

  // A nested value travels as a map: the store writes the provenance in its own member order.
  const Value provenance = Value::map({{"request_id", copied(answer, "request_id")},
                                       {"org_id", *snapshot.workspace},
                                       {"dept_id", optionalText(snapshot.department)},
                                       {"source_version", *sourceVersion},
                                       {"transcript_digest", *digest},
                                       {"transcript_revision", *revision},
                                       {"template_ref", copied(answer, "template_ref")},
                                       {"template_version", copied(answer, "template_version")},
                                       {"depth_snapshot", copied(answer, "depth_snapshot")},
                                       {"provider", copied(answer, "provider")},
                                       {"model", copied(answer, "model")},
                                       {"needs_review", true}});
  check();

  native::StoreRequest apply = request("recording_local_summary_apply");
  // These three repeat what was read at the start. With revision 3 and no summary in the note, the
  // apply carries 3 and null.
  apply.set("expected_generation", *generation);
  apply.set("expected_revision", *revision);
  apply.set("expected_summary", expectedSummary);
  apply.set("fields", Value::map({{"summary", *markdown},
                                  {"todo", *todo},
                                  {"decisions", *decisions},
                                  {"outline", *outline}}));
  apply.set("provenance", provenance);
  apply.set("now", nowMilliseconds());
  // The store refuses the guarded apply when the recording's generation, its transcript or the
  // note's summary changed since they were read.
  Value::Map applied;
  try {
    applied = co_await alive(store_.localRecordingOperation(std::move(apply)));
  } catch (const native::CoreException&) {
    // Checked first, so a change of account or consent ends the run without a code instead of
    // being reported as a conflict.
    check();
    co_return "summary_conflict";
  }
  check();
  if (!isTrue(applied, "applied")) co_return "summary_conflict";

  if (notes_) co_await alive(notes_->refreshNotes());
  // Tested without throwing: the summary is already stored, so a change at this point only skips
  // the speaker refresh and the run still succeeds.
  if (current(recording, snapshot)) {
    if (ui::state::RecordingController* recordings = controller()) {
      co_await alive(recordings->refreshSpeakersSnapshot(recording));
    }
  }
  co_return std::nullopt;
}

// Marks the recording, authorises the summary and then runs with replaceExisting true, so an
// existing summary is overwritten. False covers an unlisted recording, a refused authorisation and
// a failed run alike.
QCoro::Task<bool> RecordingSummaries::refreshRecordingSummary(
    Recording recording, std::optional<std::string> departmentId, std::string workspaceId) {
  const QPointer<ui::state::RecordingController> recordings = controller();
  if (!recordings || !recording) co_return false;
  bool listed = false;
  for (const Recording& item : recordings->items()) listed = listed || item == recording;
  if (!listed) co_return false;
  recordings->setSummaryRefreshOnly(*recording, true);
  // Drops the mark whichever way this ends, a failure or this object's end included.
  struct DropMark {
    // Guarded because the controller may be destroyed during the waits, before this destructor
    // runs.
    QPointer<ui::state::RecordingController> recordings;
    Recording recording;
    ~DropMark() {
      if (recordings) recordings->setSummaryRefreshOnly(*recording, false);
    }
  } drop{recordings, recording};
  const bool authorized = co_await alive(
      recordings->authorizeSummary(recording, std::move(workspaceId), std::move(departmentId)));
  if (!authorized) co_return false;
  // run takes its snapshot only now, after the authorisation, so consent values changed by that
  // step do not make the run look overtaken.
  co_return co_await run(recording, true);
}

// Gives an empty list when the account asked for is not the signed-in one or has no token.
// Exceptions from the client are not caught here and reach the caller.
QCoro::Task<std::vector<Value::Map>> RecordingSummaries::loadWorkspaces(std::string account) {
  if (account_) co_await alive(account_->refreshSessionIfStale());
  // Compared after the renewal, since the signed-in user may have changed during that wait.
  if (account.empty() || userId() != account) co_return std::vector<Value::Map>{};
  const std::string token = account_->authSession()->accessToken;
  if (token.empty()) co_return std::vector<Value::Map>{};
  std::string accessToken = token;
  co_return co_await alive(client_.context(std::move(account), std::move(accessToken)));
}

}  // namespace quendrile::templates
