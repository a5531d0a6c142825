/*
 * Runs a QuendrileApp over a scripted native end, a fake browser and fake credentials. The
 * constructor prepares the event loop, messenger and native end; start() copies the URLs and key
 * into the services, so a test sets those first, while the locale is read from the fixture at each
 * call. booted() and close() spin the event loop to let asynchronous boot and release work run.
 */
#include "interface/app/tests/root_fixture.h"

#include <qcoro/qcorotimer.h>

#include <QApplication>

#include "interface/state/app_state.h"

namespace quendrile::app::testing {

using channel::Value;

RootFixture::RootFixture() {
  ui::state::testing::ensureEventLoop();
  messenger = channel::Messenger::make();
  native = std::make_unique<ui::state::testing::ScriptedNative>(messenger, log);
  native->answer("dataDirectory", Value(folder()));
}

RootFixture::~RootFixture() {
  if (root) close();
}

QuendrileApp& RootFixture::start(RootScreens screens) {
  QuendrileAppServices services(messenger->interface());
  services.websiteBaseUrl = websiteBaseUrl;
  services.accountBaseUrl = accountBaseUrl;
  services.accountApiKey = accountApiKey;
  services.summaryBaseUrl = summaryBaseUrl;
  services.browser = &browser;
  services.credentials = &credentials;
  services.localeTag = [this] { return localeTag; };
  services.openStore =
      [this](std::string path) -> QCoro::Task<std::unique_ptr<native::NativeQuendrileApi>> {
    ++opens;
    // The local copy lives in the coroutine's frame, so this open keeps polling the same flag even
    // if the test replaces holdOpen meanwhile.
    const std::shared_ptr<bool> hold = holdOpen;
    while (hold && !*hold) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    co_return co_await native::NativeQuendrileApi::open(path);
  };
  services.screens = std::move(screens);
  services.releaseTrace = [this](const char* step) { released.emplace_back(step); };
  root = std::make_unique<QuendrileApp>(std::move(services));
  root->resize(900, 640);
  root->show();
  return *root;
}

bool RootFixture::booted() {
  const QFuture<void> boot = root->booted();
  if (!ui::state::testing::spinUntil([&] { return boot.isFinished(); })) return false;
  ui::state::testing::settle();
  return true;
}

void RootFixture::close() {
  // The release ends with the store when one is open or still opening.
  const bool store = root->api() != nullptr || !root->booted().isFinished();
  const std::string last = store ? "store" : "settings-requests";
  // Only steps recorded from here on count; otherwise a "store" entry left by an earlier root in
  // the same test would end the wait at once.
  const std::size_t before = released.size();
  root.reset();
  ui::state::testing::spinUntil([&] {
    return std::find(released.begin() + static_cast<std::ptrdiff_t>(before), released.end(),
                     last) != released.end();
  });
  ui::state::testing::settle();
}

void RootFixture::withholdMicrophone() {
  Value::Map status = ui::state::testing::ScriptedNative::defaultStatus();
  status["microphone"] = Value(0);
  native->answer("status", Value(status));
}

}  // namespace quendrile::app::testing
