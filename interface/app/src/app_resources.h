// What one boot of the root owns, released in a fixed order, and the root's private helpers.
#pragma once

#include <QMetaObject>
#include <functional>
#include <memory>
#include <string>

#include "interface/app/quendrile_app.h"
#include "interface/app/root_screens.h"
#include "interface/native/apple_sign_in_channel.h"
#include "interface/native/dictation_channel.h"
#include "interface/native/store_facade.h"
#include "interface/screens/home/capture_source.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/account/auth_api.h"
#include "interface/state/account/session_store.h"
#include "interface/state/app_state.h"
#include "interface/state/local_marks.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/publication/summary_publications.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/sync/synchronisation.h"
#include "interface/state/templates/cloud_templates.h"
#include "interface/state/templates/recording_summaries.h"
#include "platform/credentials/credential_store.h"
#include "platform/shell/shell_services.h"

namespace quendrile::app {

struct QuendrileApp::Resources {
  std::unique_ptr<native::DictationChannel> channel;
  std::unique_ptr<native::NativeQuendrileApi> api;
  std::unique_ptr<ui::state::FileLocalMarks> marks;
  // Meeting recordings, only with a data folder: the controller over the facade's adapter and
  // the three channel adapters.
  std::unique_ptr<ui::state::FacadeRecordingStore> recordingStore;
  std::unique_ptr<ui::state::ChannelRecordingPlatform> recordingPlatform;
  std::unique_ptr<ui::state::ChannelLocalRecordingTranscriber> recordingTranscriber;
  std::unique_ptr<ui::state::ChannelLocalRecordingDiarizer> recordingDiarizer;
  std::unique_ptr<ui::state::RecordingController> recordings;
  // The account objects: all but the flows none without an account configuration. The
  // desktop's browser and credential store when the services bring none.
  std::unique_ptr<platform::UrlOpener> ownBrowser;
  std::unique_ptr<platform::CredentialStore> ownCredentials;
  std::unique_ptr<account::AuthApi> authApi;
  std::unique_ptr<account::SessionStore> sessionStore;
  std::unique_ptr<native::AppleSignInChannel> appleSignIn;
  std::unique_ptr<account::AccountFlows> account;
  // Note actions and note and dictionary synchronisation, companions of the state.
  std::unique_ptr<notes::NoteActions> notes;
  std::unique_ptr<sync::Synchronisation> sync;
  // Cloud templates on notes, a companion of the state.
  std::unique_ptr<templates::CloudTemplates> templates;
  // The recording summary runs; only with a recording controller and a summary address.
  std::unique_ptr<templates::RecordingSummaries> summaries;
  // Shared meeting summaries and the removal of their local records; with every recording
  // controller (without a summary address nothing is sent, removals still run).
  std::unique_ptr<publication::SummaryPublications> publications;
  std::unique_ptr<ui::state::AppState> state;
  QMetaObject::Connection settingsRequests;
  QMetaObject::Connection stateListener;
  std::string databasePath;
  std::function<void(const char*)> trace;
};

// A new capture view of the state's recordings for the home screen (the caller owns it); none
// without recordings.
screens::home::CaptureSource* captureSourceFor(ui::state::AppState& state);

// `screens` with every empty member filled from the standard screens.
RootScreens withStandardScreens(RootScreens screens, native::LicenceRegistry& licences,
                                std::function<templates::RecordingSummaries*()> summaries = {});

// Keeps the platform's palette before the first theme replaces it: "system" follows it.
void rememberSystemPalette();
// Whether the remembered platform palette is a dark one.
bool systemIsDark();

}  // namespace quendrile::app
