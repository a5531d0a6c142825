// The interface library's one entry point, which the application's main window calls.
#include <QWidget>
#include <memory>

#include "interface/app/quendrile_app.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

#ifndef QUENDRILE_RELAY_BASE_URL
#define QUENDRILE_RELAY_BASE_URL ""
#endif
#ifndef QUENDRILE_WEBSITE_BASE_URL
#define QUENDRILE_WEBSITE_BASE_URL ""
#endif
#ifndef QUENDRILE_CONSOLE_BASE_URL
#define QUENDRILE_CONSOLE_BASE_URL ""
#endif
#ifndef QUENDRILE_SUMMARY_BASE_URL
#define QUENDRILE_SUMMARY_BASE_URL ""
#endif
#ifndef QUENDRILE_ACCOUNT_BASE_URL
#define QUENDRILE_ACCOUNT_BASE_URL ""
#endif
#ifndef QUENDRILE_ACCOUNT_API_KEY
#define QUENDRILE_ACCOUNT_API_KEY ""
#endif

// `interfaceEnd` is the interface's quendrile::channel::MessengerEnd. Called on the main thread
// after the QApplication exists.
extern "C" __attribute__((visibility("default"))) QWidget* quendrile_interface_root(
    void* interfaceEnd, QWidget* parent) {
  using namespace quendrile;
  if (!interfaceEnd) return nullptr;
  // The library keeps its own copy of the dispatch code, so it installs its own main queue.
  if (!dispatch::hasMainQueue()) {
    // Kept for the life of the process: queued work may run until the event loop ends.
    static auto* mainQueue = new dispatch::QtMainQueue;
    dispatch::setMainQueue(mainQueue);
  }
  app::QuendrileAppServices services(*static_cast<channel::MessengerEnd*>(interfaceEnd));
  services.relayBaseUrl = QUENDRILE_RELAY_BASE_URL;
  services.websiteBaseUrl = QUENDRILE_WEBSITE_BASE_URL;
  services.consoleBaseUrl = QUENDRILE_CONSOLE_BASE_URL;
  services.summaryBaseUrl = QUENDRILE_SUMMARY_BASE_URL;
  services.accountBaseUrl = QUENDRILE_ACCOUNT_BASE_URL;
  services.accountApiKey = QUENDRILE_ACCOUNT_API_KEY;
  return new app::QuendrileApp(std::move(services), parent);
}
