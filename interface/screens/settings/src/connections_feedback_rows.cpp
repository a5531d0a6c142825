/*
 * Appends two optional blocks to the settings list: the links to connection pages and the row that
 * opens the feedback sheet. Each function first checks whether its block applies and otherwise
 * adds nothing, not even a heading. A row is a key with one closure that creates its widget and
 * one that updates an existing widget. The closures run after these functions have returned, so
 * they hold copies of the texts and not references to locals.
 */
#include "interface/screens/settings/connections_feedback_rows.h"

#include <QPointer>

#include "interface/screens/settings/connections_settings.h"
#include "interface/screens/settings/feedback_sheet.h"
#include "interface/screens/settings/general_rows.h"
#include "interface/screens/settings/nav_row.h"
#include "interface/screens/settings/settings_icons.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens {

using ui::state::ConnectionDestination;

void appendConnectionsRows(std::vector<SettingsListRow>& rows, ui::state::AppState& state) {
  if (!state.readinessPart().isDesktop()) return;
  std::vector<ConnectionDestination> shown;
  // The order here is the order of the destinations in the row; those the state has no address for
  // are left out.
  for (const ConnectionDestination destination :
       {ConnectionDestination::console, ConnectionDestination::mcpGuide}) {
    if (state.readinessPart().hasConnectionDestination(destination)) shown.push_back(destination);
  }
  // With no address the block could only ever fail.
  if (shown.empty()) return;
  const native::SettingsCopy& copy = settingsCopyOf(state.readinessPart());
  const auto t = [&copy](const char* key) { return QString::fromStdString(copy.text(key)); };
  rows.emplace_back(
      settings_rows::SectionTitle{t("connections_title"), SettingsCategory::connections});
  const ConnectionsTexts texts{t("connections_note"), t("connections_manage"), t("connections_mcp"),
                               t("connections_open_failed")};
  // The row can outlive the state, so the callback holds a guarded pointer and reports a plain
  // failure once the state is gone.
  QPointer<ui::state::AppState> held(&state);
  const ConnectionsSettings::Open open =
      [held](ConnectionDestination destination) -> QCoro::Task<bool> {
    if (!held) co_return false;
    // Captures live in the closure, not in the coroutine frame, so nothing after this await may
    // read held: the widget that owns the closure may be gone by then.
    const bool opened = co_await held->readinessPart().openConnectionDestination(destination);
    co_return opened;
  };
  rows.emplace_back(ControlRow{QStringLiteral("connections"),
                               [=] { return new ConnectionsSettings(texts, shown, open); },
                               [=](QWidget* widget) {
                                 // The cast relies on the key: no other widget type may use
                                 // "connections". A kept widget goes on with the open callback it
                                 // was created with.
                                 auto* block = static_cast<ConnectionsSettings*>(widget);
                                 block->setTexts(texts);
                                 block->setShown(shown);
                               }});
}

void appendFeedbackRows(std::vector<SettingsListRow>& rows, ui::state::AppState& state,
                        QWidget* sheetParent) {
  if (!state.readinessPart().showsFeedbackSurface()) return;
  const native::SettingsCopy& copy = settingsCopyOf(state.readinessPart());
  const QString section = QString::fromStdString(copy.text("feedback_section"));
  const QString label = QString::fromStdString(copy.text("feedback_title"));
  rows.emplace_back(settings_rows::SectionTitle{section, SettingsCategory::account});
  // Unlike the parent, the state is held by a raw pointer and must outlive the row.
  ui::state::AppState* target = &state;
  QPointer<QWidget> parent(sheetParent);
  const std::function<void()> openSheet = [target, parent] {
    // The parent is read at the press: if it is gone, the sheet gets null and opens without a
    // parent.
    ui::state::runDetached(showFeedbackSheet(parent.data(), *target), "the feedback sheet");
  };
  rows.emplace_back(ControlRow{QStringLiteral("feedback"),
                               [=] {
                                 auto* row = new settings_rows::NavRow(
                                     SettingsIcons::speechBubble(), label, openSheet);
                                 row->setObjectName(QStringLiteral("feedback-row"));
                                 return row;
                               },
                               [=](QWidget* widget) {
                                 auto* row = static_cast<settings_rows::NavRow*>(widget);
                                 row->setLabel(label);
                                 row->setAction(openSheet);
                               }});
}

}  // namespace quendrile::screens
