// What one boot of the root owns, released in a fixed order, and the root's private helpers.
#pragma once

#include <QMetaObject>
#include <functional>
#include <memory>
#include <string>

#include "interface/src/app/quendrile_app.h"
#include "interface/src/app/root_screens.h"
#include "interface/src/core/app_state.h"
#include "interface/src/core/local_marks.h"
#include "interface/src/core/native_store_api.h"
#include "interface/src/native/dictation_channel.h"
#include "interface/src/native/store_facade.h"

namespace quendrile::app {

struct QuendrileApp::Resources {
  std::unique_ptr<native::DictationChannel> channel;
  std::unique_ptr<native::NativeQuendrileApi> api;
  std::unique_ptr<core::NativeStoreApi> store;
  std::unique_ptr<core::FileLocalMarks> marks;
  std::unique_ptr<core::AppState> state;
  QMetaObject::Connection settingsRequests;
  QMetaObject::Connection stateListener;
  std::string databasePath;
  std::function<void(const char*)> trace;
};

// `screens` with every empty member filled from the standard screens.
RootScreens withStandardScreens(RootScreens screens);

// Keeps the platform's palette before the first theme replaces it: "system" follows it.
void rememberSystemPalette();
// Whether the remembered platform palette is a dark one.
bool systemIsDark();

}  // namespace quendrile::app
