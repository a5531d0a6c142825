// The feedback sheet in its three faces, the feedback row and the connections block after a
// failed open, rendered for the settings gallery.
#include <QApplication>
#include <QPlainTextEdit>
#include <functional>
#include <memory>

#include "interface/design/qd_button.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_still_render.h"
#include "interface/screens/settings/connections_settings.h"
#include "interface/screens/settings/feedback_sheet.h"
#include "interface/screens/settings/gallery/screen_scenes.h"
#include "interface/screens/settings/settings_list.h"
#include "interface/state/app_state.h"

namespace quendrile::screens::gallery {

namespace {

// A desktop state with the console's and the site's addresses and an account configuration
// whose reports the backend refuses; the browser cannot be opened.
ui::state::AppStateCompanions configured() {
  ui::state::AppStateCompanions companions;
  companions.consoleBaseUrl = "https://console.example";
  companions.websiteBaseUrl = "https://site.example";
  companions.accountPath = true;
  // Does not decide the sheet scenes, because renderSheet hands its sheet a send operation of its
  // own.
  companions.sendFeedback = [](feedback::FeedbackKind, std::string,
                               std::string) -> QCoro::Task<bool> { co_return false; };
  return companions;
}

// Without `sendIt` the sheet stays in editing and `accept` has no effect. With it, `accept`
// chooses between the failure line and the confirmation.
bool renderSheet(const QDir& out, const QString& theme, const QString& scene, bool sendIt,
                 bool accept) {
  // Loaded before the sheet is made, because the sheet takes its texts from the state's copy.
  Sample sample(configured());
  sample.load();
  // Answers without suspending, so the settle after the click is enough to reach the final face.
  FeedbackSheet::Send send = [accept](feedback::FeedbackKind, std::string) -> QCoro::Task<bool> {
    co_return accept;
  };
  FeedbackSheet sheet(feedbackTextsOf(sample.state), std::move(send));
  sheet.show();
  settle();
  sheet.kindSwitch()->option(QStringLiteral("idea"))->click();
  sheet.messageField()->setPlainText(QStringLiteral(
      "The history list could show which app each dictation went into, so I can find the one I "
      "sent to the terminal yesterday."));
  if (sendIt) sheet.sendButton()->click();
  settle();
  // An accepted send swaps the editing part for the shorter confirmation; fitting the size again
  // keeps the picture free of the old height.
  sheet.adjustSize();
  settle();
  return design::qdSaveGrab(sheet, out.filePath(QString("feedback-%1-%2.png").arg(theme, scene)));
}

}  // namespace

bool renderFeedbackScenes(const QDir& out, const QString& theme) {
  bool ok = renderSheet(out, theme, "editing", false, false);
  ok = renderSheet(out, theme, "failed", true, false) && ok;
  ok = renderSheet(out, theme, "sent", true, true) && ok;

  Sample sample(configured());
  // Makes the browser open fail, so the click on the manage button below ends in the failure line.
  sample.native.answer("openURL", channel::Value(false));
  sample.load();
  GeneralSettingsPage* general = nullptr;
  const std::unique_ptr<SettingsShell> shell = galleryShell(sample.state, general);
  shell->resize(1180, 620);
  shell->show();
  settle();
  if (general == nullptr) return false;
  general->list()->select(SettingsCategory::connections);
  settle();
  // If the row is missing or of another type the click is skipped, and the picture is still saved.
  if (auto* block = dynamic_cast<ConnectionsSettings*>(general->list()->rowWidget("connections"))) {
    block->manageButton()->click();
  }
  settle();
  ok = design::qdSaveGrab(*shell, out.filePath(QString("connections-%1.png").arg(theme))) && ok;
  general->list()->select(SettingsCategory::account);
  settle();
  // Shares the sheet pictures' name pattern: with theme "dark" this is feedback-dark-row.png, so a
  // sheet scene named "row" would write to the same file.
  ok = design::qdSaveGrab(*shell, out.filePath(QString("feedback-%1-row.png").arg(theme))) && ok;
  return ok;
}

}  // namespace quendrile::screens::gallery
