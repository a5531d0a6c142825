// Copy and Copy original put the dictation on the X11 CLIPBOARD: another client reads it back
// over a connection of its own while the application serves the request from its event loop.
// GoogleTest comes before the X headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include "platform/desktop/linux/x11_clipboard.h"
// clang-format on

#include <future>

#include "interface/design/qd_button.h"
#include "interface/screens/history/history_dialogs.h"
#include "interface/screens/history/history_view.h"
#include "interface/screens/history/tests/clipboard_application.h"
#include "interface/screens/history/tests/history_parts_of.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/tests/dictation_fixture.h"
#include "platform/testing/fixture_gate.h"

namespace quendrile::screens::history {
namespace {

using testing::clipboardDisplay;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

class HistoryClipboardTest : public ui::state::testing::DictationFixture {
 protected:
  void SetUp() override {
    QUENDRILE_REQUIRE_FIXTURE(clipboardDisplay->ready(), clipboardDisplay->why());
  }

  // The CLIPBOARD's UTF-8 text as another client reads it; the application answers the
  // request from its event loop, which runs while the reader waits on its own thread.
  std::string readBack() {
    platform::X11Clipboard reader({clipboardDisplay->name(), std::chrono::milliseconds(2000), {}});
    EXPECT_TRUE(reader.ready()) << reader.why();
    auto read = std::async(std::launch::async, [&reader] { return reader.snapshot(); });
    EXPECT_TRUE(spinUntil(
        [&] { return read.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }));
    const platform::PasteboardSnapshot seen = read.get();
    if (seen.empty() || !seen[0].data.count("UTF8_STRING")) return "(nothing)";
    return seen[0].data.at("UTF8_STRING");
  }
};

TEST_F(HistoryClipboardTest, CopyAndCopyOriginalReachTheX11Clipboard) {
  native::HistoryEntry entry{1,    "Hello world", ui::state::testing::kFixedNow - 90,
                             "en", "exact_clean", std::string("Hello um world"),
                             {}};
  entry.diff = {{"same", "Hello"}, {"cut", " um "}, {"same", "world"}};
  store.history = {entry};
  ready();
  QWidget window;
  auto* view = new HistoryView(historyPartsOf(*state), &window);
  window.resize(760, 500);
  view->resize(760, 500);
  window.show();
  settle();

  view->findChild<SettingsIconButton*>("history-row-copy")->click();
  EXPECT_EQ(readBack(), "Hello world");

  view->openEntry(1);
  settle();
  HistoryDetailDialog* dialog = view->openDialog();
  ASSERT_NE(dialog, nullptr);
  ASSERT_NE(dialog->copyOriginalButton(), nullptr);
  dialog->copyOriginalButton()->click();
  EXPECT_EQ(readBack(), "Hello um world");
  dialog->copyButton()->click();
  EXPECT_EQ(readBack(), "Hello world");
  dialog->close();
  settle();
}

}  // namespace
}  // namespace quendrile::screens::history
