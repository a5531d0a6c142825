/*
 * Holds the tools the gallery's scene renderers share and renders the general settings screens
 * with them. A Sample is a scripted application state with default rows and answers; a scene
 * changes these before load, and galleryShell then puts the real settings panes over the state.
 * Once the window is up, the scene may select a category, click or send native events. Between
 * such steps settle lets queued events run, so the picture shows their result.
 */
#include "interface/screens/settings/gallery/screen_scenes.h"

#include <QApplication>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <vector>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_still_render.h"
#include "interface/screens/settings/backup_block.h"
#include "interface/screens/settings/settings_list.h"
#include "interface/screens/settings/settings_screen.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/state/app_state.h"
#include "interface/state/tests/scripted_state.h"

namespace quendrile::screens::gallery {

// One pass can queue more work, such as a layout, a repaint or a resumed coroutine, hence the
// repeated rounds. The count is fixed and nothing is waited for: an answer that takes real time
// needs a wait on a condition.
void settle() {
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
  }
}

Sample::Sample(ui::state::AppStateCompanions companions) : ScriptedState(std::move(companions)) {
  store.platform = "linux";  // this system's plan and texts, as the application asks for them
  // Replaces the whole set of rows. Scenes add to it or override single keys afterwards, which
  // takes effect only if done before load.
  store.rows = {{"language", "en"},
                {"launch_at_login_synced", "true"},
                {"hotkey", "RightAlt"},
                {"quicknote_hotkey", "Control+Alt+N"},
                {"history_retention", "30d"}};
  native.answer("inputDevices",
                channel::Value::list({"builtin|Built-in Microphone", "usb-1|Desk Mic"}));
}

// Kept apart from the constructor so that a scene can change rows and answers in between. It
// returns once the load has finished and its events have run.
void Sample::load() {
  QCoro::waitFor(state.load());
  settle();
}

namespace {

// Stands in for panes the gallery does not draw. The page has no parent, so whoever calls the
// builder has to take it over.
QWidget* emptyPane(const QString& title) {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addWidget(new design::QdEmptyState(title, QStringLiteral("Shown by its own pane.")));
  return page;
}

struct Scene {
  QString name;
  int width;
  int height;
  std::function<void(Sample&)> before;                       // before the load
  std::function<void(Sample&, GeneralSettingsPage&)> reach;  // once shown
};

}  // namespace

// `general` is taken by reference and written when the shell builds the general page, not
// necessarily before this returns. The caller's variable and the state must therefore outlive the
// shell, and the pointer needs a null check after showing.
std::unique_ptr<SettingsShell> galleryShell(ui::state::AppState& state,
                                            GeneralSettingsPage*& general,
                                            native::LicenceRegistry* licences) {
  std::vector<SettingsPane> panes{homePane("Home", [] { return emptyPane("Home"); })};
  for (SettingsPane& pane : settingsPanes(
           "Library", [] { return emptyPane("Library"); }, "Words",
           [] { return emptyPane("Words"); }, "Settings",
           [&state, &general, licences] {
             general = new GeneralSettingsPage(state, nullptr, licences);
             return general;
           })) {
    // Moved one by one behind the home pane, which keeps home first and the others in the order
    // settingsPanes gives.
    panes.push_back(std::move(pane));
  }
  // Starts on the general pane, the one whose page the callers go on to use.
  return std::make_unique<SettingsShell>(std::move(panes), nullptr, QStringLiteral("general"));
}

bool renderSettingsScreens(const QDir& out, const QString& theme) {
  const std::vector<Scene> scenes{
      {"760", 760, 560, {}, {}},
      {"1180", 1180, 760, {}, {}},
      {"text-polish", 1180, 860,
       [](Sample& sample) {
         sample.store.rows["processing_mode"] = "polish";
         // Scripts an app for the last dictation, with an id and a label, so the text pane has one
         // to name.
         sample.native.answer("lastDictationApp",
                              channel::Value::map({{"bundleId", "org.example.Editor"},
                                                   {"label", "Example Editor"}}));
       },
       [](Sample&, GeneralSettingsPage& page) { page.list()->select(SettingsCategory::text); }},
      {"qwen-no-quicknote",
       1180,
       760,
       [](Sample& sample) {
         // Two stored choices meet here: Qwen as the local engine while cloud dictation is on. The
         // quick note key is stored as "none", which replaces the default Control+Alt+N.
         sample.store.rows["local_asr_engine"] = "qwen";
         sample.store.rows["cloud_dictation"] = "true";
         sample.store.rows["quicknote_hotkey"] = "none";
       },
       {}},
      {"notices", 760, 620,
       [](Sample& sample) {
         // Stored values the core cannot read: it resets them and says so.
         sample.store.rows["history_retention"] = "90 days";
         sample.store.rows["cancel_key"] = "caps_lock";
       },
       [](Sample& sample, GeneralSettingsPage&) {
         // Armed only after the load, so the load itself runs undisturbed and the failure meets
         // the trigger mode change. The picture then has both the reset values and the failed
         // write to report.
         sample.store.failWithCore("settings_set", 1, "The settings file could not be written.");
         QCoro::waitFor(sample.state.settingsPart().updateSetting("trigger_mode", "toggle"));
       }},
      {"cancel-key-taken",
       1180,
       760,
       {},
       [](Sample& sample, GeneralSettingsPage&) {
         // Sent as an event after the load, because a taken key is reported by the native side and
         // is not a stored row.
         sample.native.sendEvent("cancelKeyTaken",
                                 channel::Value::map({{"key", "escape"}, {"taken", true}}));
         settle();
       }},
      {"device",
       1180,
       760,
       {},
       [](Sample& sample, GeneralSettingsPage& page) {
         page.list()->select(SettingsCategory::device);
         settle();
         // The refusal is set before the export click, so the block shows a failed backup. If the
         // row is not a BackupBlock, the pane is drawn without the click.
         sample.native.answer("saveBackup", channel::Value(false));
         if (auto* block = dynamic_cast<BackupBlock*>(page.list()->rowWidget("backup"))) {
           block->exportButton()->click();
         }
         settle();
       }},
      {"device-build-folder", 1180, 760,
       [](Sample& sample) {
         // A copy run from its build folder: the login switch is off and says why.
         channel::Value::Map status = ui::state::testing::ScriptedNative::defaultStatus();
         // Only this key departs from the default status; the answer carries the whole map, so the
         // other entries have to come along.
         status["launchAtLoginRefusal"] = "build_tree";
         sample.native.answer("status", channel::Value(status));
       },
       [](Sample&, GeneralSettingsPage& page) { page.list()->select(SettingsCategory::device); }},
  };

  bool ok = true;
  for (const Scene& scene : scenes) {
    // Declared before the shell and so destroyed after it, as the shell's pages refer to this
    // state.
    Sample sample;
    if (scene.before) scene.before(sample);
    sample.load();
    GeneralSettingsPage* general = nullptr;
    const std::unique_ptr<SettingsShell> shell = galleryShell(sample.state, general);
    shell->resize(scene.width, scene.height);
    shell->show();
    settle();
    if (scene.reach && general != nullptr) scene.reach(sample, *general);
    settle();
    ok = design::qdSaveGrab(*shell,
                            out.filePath(QString("screen-%1-%2.png").arg(theme, scene.name))) &&
         ok;
  }
  return ok;
}

}  // namespace quendrile::screens::gallery
