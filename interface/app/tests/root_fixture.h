// The root over a scripted native end on the in-process messenger and the real store in a
// temporary folder: the core's functions are this test program's own exports, as in the
// application. Screens are the application's, except where a test hands in its own.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "interface/app/quendrile_app.h"
#include "interface/native/store_facade.h"
#include "interface/state/tests/event_loop.h"
#include "interface/state/tests/scripted_native.h"
#include "platform/credentials/fake/fake_credential_store.h"
#include "platform/shell/fake/fake_shell_services.h"

namespace quendrile::app::testing {

class RootFixture : public ::testing::Test {
 protected:
  RootFixture();
  ~RootFixture() override;

  // Makes the root with `screens` over the fixture's services; boot starts at once.
  QuendrileApp& start(RootScreens screens = {});
  // Waits for the current boot (and a load it started) to end.
  bool booted();
  // Destroys the root and waits until its release has closed the store.
  void close();

  // The native status with the microphone not yet allowed: the readiness plan is not ready.
  void withholdMicrophone();

  std::string folder() const { return dir.path().toStdString(); }

  QTemporaryDir dir;
  std::shared_ptr<ui::state::testing::CallLog> log =
      std::make_shared<ui::state::testing::CallLog>();
  std::shared_ptr<channel::Messenger> messenger;
  std::unique_ptr<ui::state::testing::ScriptedNative> native;
  std::string localeTag = "en-US";
  std::string websiteBaseUrl;
  // The account build settings; the browser and credential store are always these doubles.
  std::string accountBaseUrl;
  std::string accountApiKey;
  // The summary API's build setting (empty: no recording summaries).
  std::string summaryBaseUrl;
  platform::fake::FakeUrlOpener browser;
  platform::fake::FakeCredentialStore credentials;
  int opens = 0;
  // When set, the store opens only once this is true.
  std::shared_ptr<bool> holdOpen;
  std::vector<std::string> released;
  std::unique_ptr<QuendrileApp> root;
};

}  // namespace quendrile::app::testing
