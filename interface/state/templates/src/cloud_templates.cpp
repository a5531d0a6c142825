/*
 * Runs a named template on a note through the relay and stores the one field that comes back.
 * runTemplate guards the start, marks the run in the state's templateRuns and turns the outcome of
 * runSteps into a recorded code or success, while runSteps reads, sends and saves. Both are
 * coroutines, so after each wait before the save runSteps compares the signed-in user with the one
 * it started for. attach has to come first, since without a state runTemplate returns false at
 * once. Notes of locally processed recordings take a narrower path, in which at most their summary
 * text is sent.
 */
#include "interface/state/templates/cloud_templates.h"

#include "core/unicode/white_space.h"
#include "interface/state/recording/recording_controller.h"

namespace quendrile::templates {

using channel::Value;

namespace {

const Value* member(const Value::Map& map, const char* key) {
  const auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}

// The note's "fields" member "summary" when it is a text that is not blank.
std::optional<std::string> allowedSummary(const Value::Map& note) {
  const Value* fields = member(note, "fields");
  if (!fields || !fields->isMap()) return std::nullopt;
  const Value* summary = member(fields->asMap(), "summary");
  if (!summary || !summary->isText() || unicode::is_blank(summary->asText())) return std::nullopt;
  return summary->asText();
}

}  // namespace

// The emptiness test has to happen before the address is moved into runner_. Members are
// initialised in the order the class declares them, not in the order written here, so
// relayBuiltIn_ has to be declared ahead of runner_.
CloudTemplates::CloudTemplates(native::SyncStore& store, std::string relayBaseUrl)
    : store_(store), relayBuiltIn_(!relayBaseUrl.empty()), runner_(std::move(relayBaseUrl)) {}

bool CloudTemplates::offered() const {
  return relayBuiltIn_ && account_ && account_->authState() != "none";
}

// Clears the registration only while it still points here, so another CloudTemplates attached to
// the same state later keeps its own.
CloudTemplates::~CloudTemplates() {
  if (state_ && state_->templates() == this) state_->attached().templates = nullptr;
}

void CloudTemplates::attach(ui::state::AppState& state, account::AccountFlows& account,
                            notes::NoteActions* notes) {
  state_ = &state;
  account_ = &account;
  notes_ = notes;
  state.attached().templates = this;
}

// An empty string stands for nobody signed in, so a sign-out during a run shows as a mismatch with
// the id taken at its start.
std::string CloudTemplates::userId() const {
  return account::signedInUserId(state_.data(), account_.data()).value_or(std::string());
}

// A set hook replaces the search completely, so its null answer is final and the state's list is
// not tried.
RecordingRef CloudTemplates::findRecording(const std::string& noteId) const {
  if (hooks_.findRecording) return hooks_.findRecording(noteId);
  if (!state_ || !state_->recordings()) return nullptr;
  for (const RecordingRef& recording : state_->recordings()->items()) {
    if (recording && recording->id == noteId) return recording;
  }
  return nullptr;
}

bool CloudTemplates::localRecordingNote(const Value::Map& note, const std::string& noteId) const {
  const RecordingRef recording = findRecording(noteId);
  // Stays empty when no recording is found, so the note check can tell "unknown" from a recording
  // that was processed elsewhere (false).
  std::optional<bool> processedLocally;
  if (recording) processedLocally = recording->processingSource == "local";
  return notes::isLocalRecordingNote(note, processedLocally);
}

QCoro::Task<bool> CloudTemplates::runTemplate(std::string noteId, std::string templateName) {
  // A copy in the coroutine's own frame: the code after the wait, the Abandoned handler included,
  // must not read members, as this object may be gone by then.
  const QPointer<ui::state::AppState> state = state_;
  if (!state || state->disposed()) co_return false;
  if (templateName == "summary" && hooks_.recordingSummary) {
    RecordingRef recording = findRecording(noteId);
    // This branch lies before the running and session checks because the hook's run makes its own
    // and marks the run itself.
    if (recording && recording->processingSource == "local") {
      co_return co_await alive(hooks_.recordingSummary(std::move(recording)));
    }
  }
  if (state->templateRuns().isRunning(noteId, templateName)) co_return false;
  const std::optional<account::AuthSession> session =
      account_ ? account_->authSession() : std::nullopt;
  if (!session || session->accessToken.empty()) {
    state->templateRuns().recordFailure(noteId, "no_account");
    state->templateRuns().announce();
    co_return false;
  }
  const std::string user = session->userId;
  // No wait lies between the isRunning test and this mark, so a second start on the same thread
  // cannot slip in between.
  state->templateRuns().begin(noteId, templateName);

  std::optional<std::string> failure;
  try {
    // Copies are moved into the call because noteId and templateName are needed again afterwards
    // to record a failure and end the run.
    std::string id = noteId;
    std::string name = templateName;
    std::string account = user;
    failure = co_await runSteps(std::move(id), std::move(name), std::move(account));
  } catch (const ui::state::Abandoned&) {
    // This object went away; the state may still hold the run's key.
    if (state && !state->disposed()) state->templateRuns().end(noteId, templateName);
    throw;
  } catch (...) {
    failure = "failed";
  }
  if (!state || state->disposed()) co_return false;
  // Recorded before the run is ended, so the code is already there when the key disappears.
  if (failure) state->templateRuns().recordFailure(noteId, *failure);
  state->templateRuns().end(noteId, templateName);
  co_return !failure.has_value();
}

// Returns nothing once the field is saved, otherwise the failure code that runTemplate records.
QCoro::Task<std::optional<std::string>> CloudTemplates::runSteps(std::string noteId,
                                                                 std::string templateName,
                                                                 std::string user) {
  // A session close to its end is renewed first, as for every request that carries the token.
  if (account_) co_await alive(account_->refreshSessionIfStale());
  if (userId() != user) co_return "no_account";

  std::string readId = noteId;
  const std::optional<Value::Map> note = co_await alive(store_.getNote(std::move(readId)));
  if (userId() != user) co_return "no_account";
  if (!note) co_return "missing";
  const bool local = localRecordingNote(*note, noteId);
  Value::Map input = *note;
  if (local) {
    // A local recording's note is never sent; only its allowed summary is, for other templates.
    const RecordingRef recording = findRecording(noteId);
    const std::optional<std::string> summary = allowedSummary(*note);
    if (templateName == "summary" || !recording || recording->processingAccount != user ||
        !recording->processingConsentAt || !summary) {
      co_return "summary_consent";
    }
    input = Value::Map{{"text", *summary},
                       {"meta", Value::map({{"lang", recording->processingLanguage}})}};
  }

  const std::string token =
      account_ && account_->authSession() ? account_->authSession()->accessToken : std::string();
  if (token.empty()) co_return "no_account";
  std::string name = templateName;
  std::string bearer = token;
  const TemplateResult result =
      co_await alive(runner_.run(std::move(input), std::move(name), std::move(bearer)));
  if (userId() != user) co_return "no_account";
  if (!result.outcome.field || !result.note) co_return result.outcome.code.value_or("failed");
  const std::string field = *result.outcome.field;
  // A local recording's summary changes only through the recording summary's guarded apply.
  if (local && field == "summary") co_return "bad_response";

  // The note is read again because it may have been edited while the relay worked; saving the
  // first copy would undo those edits.
  std::optional<Value::Map> current;
  try {
    std::string rereadId = noteId;
    current = co_await alive(store_.getNote(std::move(rereadId)));
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    co_return "save_failed";
  }
  if (userId() != user) co_return "no_account";
  if (!current) co_return "missing";
  // A "deleted_at" that is present but null counts as not deleted.
  if (const Value* deleted = member(*current, "deleted_at"); deleted && !deleted->isNull()) {
    co_return "missing";
  }
  // The note's kind decides how it is saved and whether it travels; one that changed kind
  // during the run is left alone.
  if (localRecordingNote(*current, noteId) != local) co_return "summary_conflict";

  Value::Map fields;
  if (const Value* existing = member(*current, "fields"); existing && existing->isMap()) {
    fields = existing->asMap();
  }
  fields[field] = result.note->at("fields").asMap().at(field);
  Value::Map updated = *current;
  updated["fields"] = Value(std::move(fields));
  try {
    if (local) {
      co_await alive(store_.saveLocalNote(std::move(updated)));
    } else {
      std::optional<std::string> noAccount;
      co_await alive(store_.saveNote(std::move(updated), std::move(noAccount)));
    }
  } catch (const ui::state::Abandoned&) {
    throw;
  } catch (...) {
    co_return "save_failed";
  }

  if (notes_) co_await alive(notes_->refreshNotes());
  if (!local && notes_ && notes_->hooks().syncVault) notes_->hooks().syncVault();
  co_return std::nullopt;
}

}  // namespace quendrile::templates
