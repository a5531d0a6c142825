// The general settings pane over the application state: one flat list of rows (dictation,
// quick note, text, device, appearance, backup) grouped by the settings list, rebuilt from the
// state on every change. Every control writes one setting through the state and shows what
// the state holds afterwards; the pane keeps no copy of a setting.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "interface/screens/settings/settings_list_rows.h"

class QStackedLayout;

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::native {
class LicenceRegistry;
}

namespace quendrile::design {
class QdDesktopPage;
class QdProgress;
}  // namespace quendrile::design

namespace quendrile::screens {

class SettingsList;
class SettingsShell;

// The desktop page of the general pane: "Settings" over the settings list; a centred progress
// bar while the state has no settings yet.
class GeneralSettingsPage : public QWidget {
 public:
  // The local engine block opens the licence page over `licences` when there is one.
  explicit GeneralSettingsPage(ui::state::AppState& state, QWidget* parent = nullptr,
                               native::LicenceRegistry* licences = nullptr);
  ~GeneralSettingsPage() override;

  // Builds the rows again from the state and hands them to the list.
  void refresh();
  // How many times the rows were built, the first time included.
  int rowBuilds() const { return rowBuilds_; }

  bool showsProgress() const;
  SettingsList* list() const { return list_; }
  design::QdDesktopPage* page() const { return page_; }
  design::QdProgress* progress() const { return progress_; }
  // The flat list handed to the settings list last.
  const std::vector<SettingsListRow>& rows() const { return rows_; }

 private:
  std::vector<SettingsListRow> buildRows();

  ui::state::AppState& state_;
  native::LicenceRegistry* licences_;
  QStackedLayout* stack_;
  design::QdProgress* progress_;
  design::QdDesktopPage* page_;
  SettingsList* list_;
  std::vector<SettingsListRow> rows_;
  int rowBuilds_ = 0;
  QMetaObject::Connection listening_;
  QMetaObject::Connection listeningReadiness_;
};

// What the stand-alone form's shell shows beside the general pane; a pane without a view is
// left out. `onBack` closes the page the screen was pushed on.
struct SettingsScreenPanes {
  std::function<QWidget*()> libraryView;
  std::function<QWidget*()> wordsView;
  std::function<void()> onBack;
  // The application's licence registry (the root's), for the local engine block's licences
  // button; left out without one.
  native::LicenceRegistry* licences = nullptr;
};

// The settings screen. Embedded (a pane of the main window's shell) it is the general page;
// stand-alone on the desktop it is a shell of its own that starts on the general pane.
class SettingsScreen : public QWidget {
 public:
  SettingsScreen(ui::state::AppState& state, bool embedded, SettingsScreenPanes panes = {},
                 QWidget* parent = nullptr);
  ~SettingsScreen() override;

  bool embedded() const { return embedded_; }
  // The general page (inside the shell in the stand-alone form, once it is built).
  GeneralSettingsPage* general() const { return general_; }
  // The stand-alone form's shell, or null.
  SettingsShell* shell() const { return shell_; }

 private:
  void chooseForm();

  ui::state::AppState& state_;
  bool embedded_;
  SettingsScreenPanes panes_;
  QPointer<GeneralSettingsPage> general_;
  SettingsShell* shell_ = nullptr;
  QMetaObject::Connection listening_;
};

}  // namespace quendrile::screens
