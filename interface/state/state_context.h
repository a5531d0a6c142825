// What every part of the interface's state works with: the store, the dictation channel, the
// clock and locale, and what the account, synchronisation, recording and engine parts hand in.
#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "interface/native/dictation_channel.h"
#include "interface/native/dictation_records.h"
#include "interface/native/store_api.h"
#include "interface/native/store_records.h"
#include "interface/state/feedback/feedback_kind.h"
#include "interface/state/local_marks.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/queue.h"

namespace quendrile::native {
class AppleSignInChannel;
}

namespace quendrile::ui::state {

class RecordingController;
using native::StoreApi;

enum class LoadState { loading, ready, failed };

// Where the integrations page sends the user.
enum class ConnectionDestination { console, mcpGuide };

// What the account, synchronisation, knowledge, recording and engine parts give the state.
// Each member may stay empty: the state then behaves as for a signed-out user with no
// recordings, no knowledge board, no local engine controller and no model downloader.
struct AppStateCompanions {
  // The relay service's base address (a build setting), sent with cloud dictation.
  std::string relayBaseUrl;
  // The relay credential that the polish and cloud-dictation pushes carry; empty when none.
  // It goes to the native shell only: never into a settings row or a log line.
  std::function<std::string()> relayCredential;
  // A signed-in session exists.
  std::function<bool()> signedIn;
  // The account client exists (the build carries an account configuration).
  bool accountPath = false;

  // The product web site's and the web console's base addresses (build settings); the pages
  // under an empty one are not opened.
  std::string websiteBaseUrl;
  std::string consoleBaseUrl;
  // Waits between the rounds of a permission watch; a Qt timer when empty.
  std::function<QCoro::Task<>(std::chrono::milliseconds)> pause;

  // The speech model is fetched as soon as the plan asks for it, without the user pressing
  // Download. Off by default: without a network such a download only fails, and a user may
  // rather copy the file into the models folder.
  bool downloadsModelUnasked = false;
  // Started without waiting: the automatic model download, the account load after a load,
  // and note and dictionary synchronisation when the window comes back. When empty, the model
  // download is the readiness part's own downloadModel.
  std::function<void()> startModelDownload;
  // A model download is running (the automatic preparation then does not start one); the
  // readiness part's own download when empty.
  std::function<bool()> downloadRunning;
  std::function<void()> loadAccount;
  std::function<void()> syncVault;
  std::function<void()> syncLexicon;
  // The account new notes and dictations are saved for: the signed-in user id while note
  // synchronisation is on, else empty (the device).
  std::function<std::string()> newNoteAccount;
  // Asks for a dictionary synchronisation pass a few seconds after the last change.
  std::function<void()> scheduleLexiconSync;
  // The notes list as the notes part holds it, newest first; meeting titles feed the
  // dictionary suggestions.
  std::function<std::vector<native::NoteSummary>()> notes;
  // Where the state's own timers run (the return to idle after a dictation); the main queue
  // when empty.
  dispatch::Queue* timers = nullptr;
  // The quick-note events of the dictation channel.
  std::function<void(native::QuicknoteEvent)> quicknote;

  // Feedback: sends one report to the account backend and answers whether it was accepted
  // (trimming, facts and session are the sender's). Empty without an account configuration.
  std::function<QCoro::Task<bool>(feedback::FeedbackKind kind, std::string message,
                                  std::string localeTag)>
      sendFeedback;

  // Disposal steps of what the state owns, called in the state's disposal order.
  std::function<void()> invalidateSynchronisation;
  // Cancels the readiness part's own download when empty.
  std::function<void()> cancelModelDownload;
  std::function<void()> disposeLocalEngine;
  std::function<void()> disposeRecordingController;

  // Meeting recordings: the controller the boot made over the data folder's recordings folder
  // and initialised, none without a data folder. It must outlive the state; the state's
  // disposal disposes it (through disposeRecordingController when that is set).
  RecordingController* recordings = nullptr;
};

// The surroundings of the state, made once by the root and shared by its parts. The store,
// channel, marks file and clock belong to the caller and outlive the state.
struct StateContext {
  StoreApi& api;
  native::DictationChannel& channel;
  std::string localeTag;
  FileLocalMarks& localMarks;
  // The wall clock (consent stamps, backup names, history pruning, relative times).
  const dispatch::Clock& clock;
  AppStateCompanions companions;
  native::AppleSignInChannel* appleSignIn = nullptr;

  // The build carries a relay address; without one cloud dictation and polish stay off.
  bool relayBuiltIn() const { return !companions.relayBaseUrl.empty(); }
};

}  // namespace quendrile::ui::state
