// The state over the real store facade and its worker: the facade opened on a database file
// in the fixture's temporary folder (through a core library opened by path, or the program's
// own core functions), closed again after the state is gone.
#pragma once

#include <qcoro/qcorofuture.h>

#include <optional>
#include <string>

#include "interface/native/store_facade.h"
#include "interface/state/tests/state_fixture.h"

namespace quendrile::ui::state::testing {

class FacadeFixture : public StateFixture {
 protected:
  ~FacadeFixture() override {
    if (state) {
      settle();
      state.reset();
    }
    if (facade) {
      run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
    }
  }

  // Opens the facade; false (with a test failure) when it does not open.
  bool openFacade(std::optional<std::string> libraryPath = std::nullopt) {
    auto opened = run(native::NativeQuendrileApi::open(
        folder.filePath(QStringLiteral("quendrile.db")).toStdString(), std::move(libraryPath)));
    EXPECT_TRUE(opened.value.has_value()) << opened.failure();
    if (!opened.value) return false;
    facade = std::move(*opened.value);
    api = facade.get();
    return true;
  }

  AppState& makeOverFacade() {
    AppStateCompanions companions;
    companions.relayBaseUrl = kRelayBase;
    state = std::make_unique<AppState>(*api, channel, "en", marks, clock, std::move(companions));
    return *state;
  }

  std::unique_ptr<native::NativeQuendrileApi> facade;
  // The facade as the state sees it.
  native::NativeQuendrileApi* api = nullptr;
};

}  // namespace quendrile::ui::state::testing
