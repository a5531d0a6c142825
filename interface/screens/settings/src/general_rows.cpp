/*
 * Builds the complete list of settings rows from the current app state. RowsBuilder appends
 * headings, hints and controls in display order; a control row carries a stable key, a closure
 * that creates its widget and mostly one that brings an existing widget up to date. User changes
 * go the other way, through callbacks that start detached tasks on the settings part. The builder
 * is gone before the closures run, so they capture copies and the raw state pointer, never the
 * builder; the state must outlive the rows.
 */
#include "interface/screens/settings/general_rows.h"

#include <qcoro/qcorotask.h>

#include <QCryptographicHash>
#include <QDebug>
#include <QPointer>
#include <exception>
#include <string>
#include <typeinfo>

#include "interface/design/qd_notice.h"
#include "interface/screens/hotkey/hotkey_setting.h"
#include "interface/screens/settings/account_rows.h"
#include "interface/screens/settings/backup_block.h"
#include "interface/screens/settings/choice_row.h"
#include "interface/screens/settings/connections_feedback_rows.h"
#include "interface/screens/settings/general_options.h"
#include "interface/screens/settings/hotkey_field.h"
#include "interface/screens/settings/last_dictated_app.h"
#include "interface/screens/settings/licence_page.h"
#include "interface/screens/settings/local_engine_settings.h"
#include "interface/screens/settings/reverted_notice.h"
#include "interface/screens/settings/toggle_row.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens {

namespace {

using settings_rows::Choice;
using settings_rows::ChoiceDescriptions;
using settings_rows::ChoiceOptions;
using settings_rows::SectionTitle;
using settings_rows::Toggle;

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Takes its arguments by value, since the coroutine can outlive the closure call that started it.
// The parent is guarded because the page may have gone between building the row and the press; the
// picker then gets null.
QCoro::Task<> pickHotkey(QPointer<QWidget> parent, ui::state::AppState* state, std::string key) {
  co_await hotkey::pickAndSaveHotkey(
      parent.data(), {state->settingsPart(), state->readinessPart(), state->context().api},
      std::move(key));
}

QCoro::Task<> exportBackup(ui::state::AppState* state,
                           std::function<void(std::optional<bool>)> done) {
  // The optional result is passed on as it is, so the caller can tell "no value" from false.
  const std::optional<bool> saved = co_await state->settingsPart().exportBackupToFile();
  done(saved);
}

QCoro::Task<> importBackup(ui::state::AppState* state,
                           std::function<void(std::optional<BackupImportCounts>)> done) {
  const std::optional<native::BackupImport> imported =
      co_await state->settingsPart().importBackupFromFile();
  // No value means that nothing was imported; the block can ask for the reason through
  // importError.
  if (!imported) {
    done(std::nullopt);
    co_return;
  }
  done(BackupImportCounts{static_cast<int>(imported->settingsApplied),
                          static_cast<int>(imported->termsAdded),
                          static_cast<int>(imported->termsSkipped)});
}

// Shortens a text to 12 hex digits of its hash, used only to tell row keys apart. The same text
// gives the same key on each rebuild.
QString digest(const QString& text) {
  return QString::fromLatin1(
      QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// Collects the rows in order; every text comes from the copy.
class RowsBuilder {
 public:
  RowsBuilder(ui::state::AppState& state, QWidget* pickerParent, native::LicenceRegistry* licences)
      : state_(&state),
        parent_(pickerParent),
        licences_(licences),
        copy_(settingsCopyOf(state.readinessPart())) {}

  std::vector<SettingsListRow> build();

 private:
  QString t(const char* key) const { return qt(copy_.text(key)); }

  // Opens a section: rows have no link to their heading but belong to the last one appended, so
  // the order of calls decides the grouping.
  void section(const char* titleKey, SettingsCategory category) {
    rows_.emplace_back(SectionTitle{t(titleKey), category});
  }
  void hint(const char* key) { rows_.emplace_back(HintLine{QString::fromLatin1(key), t(key)}); }

  std::function<void(const QString&)> writes(const std::string& key) const {
    // Copied to a local so that the closure captures the pointer; naming state_ inside it would
    // capture the builder, which is gone by then.
    ui::state::AppState* state = state_;
    return [state, key](const QString& value) {
      ui::state::runDetached(state->settingsPart().updateSetting(key, value.toStdString()),
                             "a settings write");
    };
  }
  std::function<void(bool)> writesFlag(const std::string& key) const {
    ui::state::AppState* state = state_;
    return [state, key](bool value) {
      // Settings are written as text, so a flag becomes the word "true" or "false".
      ui::state::runDetached(state->settingsPart().updateSetting(key, value ? "true" : "false"),
                             "a settings write");
    };
  }

  // Adds a row that picks one of several values. The key identifies the row, and also its widget
  // type, across rebuilds: the update casts to Choice unchecked, so a key must not be reused for
  // another kind of control.
  void choice(const QString& key, const QString& label, const QString& value,
              const ChoiceOptions& options, const std::function<void(const QString&)>& write,
              const std::optional<QString>& info = std::nullopt,
              const ChoiceDescriptions& descriptions = {}) {
    rows_.emplace_back(ControlRow{
        key, [=] { return new Choice(label, value, options, write, info, descriptions); },
        [=](QWidget* widget) {
          auto* row = static_cast<Choice*>(widget);
          row->setLabel(label);
          // The options go in before the value, so that the value is set against the list it
          // belongs to.
          row->setOptions(options);
          // The callback is replaced on each update, because a rebuild can bring a new one under
          // the same key.
          row->setOnChanged(write);
          row->setInfo(info);
          row->setDescriptions(descriptions);
          row->setValue(value);
        }});
  }

  // Adds an on-off row. An empty write is passed on unchanged; callers use it for a switch that
  // must not be changed.
  void toggle(const QString& key, const QString& label, bool value,
              const std::function<void(bool)>& write, const std::optional<QString>& hint) {
    rows_.emplace_back(ControlRow{key, [=] { return new Toggle(label, value, write, hint); },
                                  [=](QWidget* widget) {
                                    auto* row = static_cast<Toggle*>(widget);
                                    row->setLabel(label);
                                    row->setValue(value);
                                    row->setOnChanged(write);
                                    row->setHint(hint);
                                  }});
  }

  // Adds a row for a keyboard shortcut. The key serves both as the row's key and as the name of
  // the setting that is written.
  void hotkeyField(const std::string& key, const QString& label, const std::string& value,
                   bool allowOff) {
    const HotkeyFieldTexts texts{label, t("change"), t("quicknote_hotkey_none")};
    ui::state::AppState* state = state_;
    QPointer<QWidget> parent(parent_);
    const std::function<void()> change = [state, parent, key] {
      ui::state::runDetached(pickHotkey(parent, state, key), "choosing a shortcut");
    };
    // Stays empty unless the shortcut may be turned off; turning it off stores the word "none".
    std::function<void()> off;
    if (allowOff) {
      off = [state, key] {
        ui::state::runDetached(state->settingsPart().updateSetting(key, "none"),
                               "a settings write");
      };
    }
    const QString shown = qt(value);
    rows_.emplace_back(
        ControlRow{qt(key), [=] { return new HotkeyField(texts, shown, allowOff, change, off); },
                   [=](QWidget* widget) {
                     auto* field = static_cast<HotkeyField*>(widget);
                     field->setTexts(texts);
                     field->setValue(shown);
                     field->setActions(change, off);
                   }});
  }

  // Adds a message row with an optional action button. It has no update closure, unlike the other
  // controls here.
  void notice(const QString& keyPrefix, const QString& title, const QString& body,
              design::QdNoticeKind kind, const std::optional<QString>& actionLabel = std::nullopt,
              const std::function<void()>& action = {}) {
    // A notice cannot change its text: another text is another row.
    rows_.emplace_back(
        ControlRow{keyPrefix + ":" + digest(title + '\n' + body),
                   [=] { return new design::QdNotice(title, body, kind, actionLabel, action); }});
  }

  void notices();
  void dictation();
  void quickNote();
  void text();
  void appContext();
  void device();
  void backup();
  void localEngine();

  ui::state::AppState* state_;
  QWidget* parent_;
  native::LicenceRegistry* licences_;
  const native::SettingsCopy& copy_;
  std::vector<SettingsListRow> rows_;
};

std::vector<SettingsListRow> RowsBuilder::build() {
  // Must stay first: the methods called below dereference settings() without checking it again.
  // Until the settings have loaded, the list is empty.
  if (!state_->settingsPart().settings()) return {};
  notices();
  dictation();
  quickNote();
  text();
  device();
  section("appearance", SettingsCategory::appearance);
  choice("appearance", t("appearance_theme"), qt(state_->settingsPart().settings()->appearance),
         {{"system", t("appearance_system")},
          {"light", t("appearance_light")},
          {"dark", t("appearance_dark")}},
         writes("appearance"));
  appendConnectionsRows(rows_, *state_);
  // The account and sync blocks, when sign-in is configured.
  addAccountRows(rows_, *state_, copy_);
  backup();
  appendFeedbackRows(rows_, *state_, parent_);
  // A member is not moved on return by itself, hence the explicit move. It empties the builder, so
  // build() is good for one call.
  return std::move(rows_);
}

void RowsBuilder::notices() {
  const native::AppSettings& settings = *state_->settingsPart().settings();
  // An empty body means there is nothing to report about reverted settings, and no notice is
  // added.
  if (const QString body = revertedBody(settings.reverted, settings, copy_); !body.isEmpty()) {
    notice("reverted", t("reverted_title"), body, design::QdNoticeKind::warning);
  }
  // The failure stays in the settings part, so its notice comes back on each rebuild until it is
  // dismissed there.
  if (const auto& failure = state_->settingsPart().error()) {
    ui::state::AppState* state = state_;
    notice("not-saved", t("not_saved"), qt(*failure), design::QdNoticeKind::negative, t("dismiss"),
           [state] { state->settingsPart().dismissFailure(); });
  }
}

void RowsBuilder::dictation() {
  const native::AppSettings& settings = *state_->settingsPart().settings();
  section("section_dictation", SettingsCategory::dictation);
  hotkeyField("hotkey", t("shortcut"), settings.hotkey, false);
  choice("trigger_mode", t("trigger_title"), qt(settings.trigger),
         {{"toggle", t("trigger_toggle")}, {"push_to_talk", t("trigger_hold")}},
         writes("trigger_mode"), std::nullopt,
         {{"toggle", t("trigger_toggle_why")}, {"push_to_talk", t("trigger_hold_why")}});
  choice("cancel_key", t("cancel_key"), qt(settings.cancelKey),
         cancelKeyOptions(settings.hotkey, t("cancel_key_right_option"), t("cancel_key_none")),
         writes("cancel_key"), t("cancel_key_note"));
  // Warns only if the key reported as taken is still the chosen one: a report about "f13" is
  // ignored once the setting says "escape".
  if (state_->settingsPart().cancelKeyTaken() &&
      *state_->settingsPart().cancelKeyTaken() == settings.cancelKey) {
    const QString key = cancelKeyLabel(settings.cancelKey, t("cancel_key_right_option"));
    notice("cancel-key-taken", t("cancel_key_taken").replace(QStringLiteral("{key}"), key),
           t("cancel_key_taken_body"), design::QdNoticeKind::warning);
  }
  ui::state::AppState* state = state_;
  choice("input_device", t("input_device"), qt(settings.inputDevice),
         microphoneOptions(state_->readinessPart().inputDevices(), settings.inputDevice,
                           t("input_device_system"), t("input_device_missing")),
         [state](const QString& device) {
           // A microphone goes through its own operation and not through the general settings
           // write.
           ui::state::runDetached(state->settingsPart().pickInputDevice(device.toStdString()),
                                  "picking a microphone");
         });

  // The cloud switch sits under the local engine block.
  if (state_->readinessPart().isDesktop()) {
    // On other platforms this heading is missing too, and the cloud switch then follows directly
    // under the dictation section.
    section("local_engine_title", SettingsCategory::dictation);
    localEngine();
  }
  const CloudSwitchState cloud = cloudSwitchState(
      settings.localAsrEngine, state_->settingsPart().cloudDictation(),
      state_->settingsPart().cloudSttReady(), state_->settingsPart().relayBuiltIn());
  toggle("cloud_dictation", t("cloud_dictation"), cloud.value,
         cloud.enabled ? writesFlag("cloud_dictation") : std::function<void(bool)>(),
         t(cloud.hintKey));
}

void RowsBuilder::quickNote() {
  const native::AppSettings& settings = *state_->settingsPart().settings();
  section("quicknote", SettingsCategory::dictation);
  // Unlike the dictation shortcut, this one may be turned off.
  hotkeyField("quicknote_hotkey", t("quicknote_hotkey"), settings.quicknoteHotkey, true);
  // The number is turned into text to match the option values: 14 becomes "14", and 0 stands for
  // never.
  choice("sticky_fade_days", t("sticky_fade"), QString::number(settings.stickyFadeDays),
         {{"0", t("sticky_fade_never")},
          {"7", t("sticky_fade_7")},
          {"14", t("sticky_fade_14")},
          {"30", t("sticky_fade_30")}},
         writes("sticky_fade_days"), t("sticky_note"));
}

// Adds the language, processing and insertion rows. With polish chosen, the application and tone
// sections come in between, and the insertion row ends up under the last of them; all of these
// sections share the text category.
void RowsBuilder::text() {
  const native::AppSettings& settings = *state_->settingsPart().settings();
  const bool polish = settings.processing == "polish";
  section("section_text", SettingsCategory::text);
  choice("language", t("language"), qt(settings.language),
         languageOptions(copy_.languageOptions, t("language_auto")), writes("language"));
  hint("language_auto_why");
  ChoiceOptions modes = copyOptions(copy_.processingOptions);
  // Polish needs the relay: a build without one does not offer it.
  if (!state_->settingsPart().relayBuiltIn()) {
    // Filtered on a local list, so the shared copy keeps the option.
    std::erase_if(modes, [](const auto& option) { return option.first == "polish"; });
  }
  choice("processing_mode", t("processing"), qt(settings.processing), std::move(modes),
         writes("processing_mode"));
  if (polish) {
    hint("processing_polish_why");
    appContext();
  }
  // Joins the section opened last.
  choice("insertion_mode", t("insertion"), qt(settings.insertion),
         {{"direct", t("insertion_direct")}, {"clipboard", t("insertion_clipboard")}},
         writes("insertion_mode"));
}

// Adds the rows that sort applications into categories and set a tone for each category. text()
// calls it only while polish is chosen.
void RowsBuilder::appContext() {
  const native::AppSettings& settings = *state_->settingsPart().settings();
  ui::state::AppState* state = state_;
  const ChoiceOptions categories = copyOptions(copy_.appCategoryOptions);
  section("section_app_context", SettingsCategory::text);
  hint("app_context_why");

  const LastDictatedAppTexts lastTexts{t("app_context_last_none"), t("app_context_last")};
  // Stays empty when the last application is unknown or already has a category; the row is added
  // all the same and has a text for that case.
  std::optional<DictatedApp> last;
  if (const auto app = state_->readinessPart().uncategorizedLastApp()) {
    last = DictatedApp{qt(app->bundleId), qt(app->label)};
  }
  const auto pick = [state](const QString& bundleId, const QString& category) {
    ui::state::runDetached(
        state->settingsPart().setAppCategory(bundleId.toStdString(), category.toStdString()),
        "setting an application's kind");
  };
  // Lets the row ask for the last application again by itself, without waiting for the list to be
  // rebuilt.
  const auto ask = [state] {
    ui::state::runDetached(state->readinessPart().refreshLastDictationApp(),
                           "asking for the last application");
  };
  rows_.emplace_back(
      ControlRow{QStringLiteral("last-app"),
                 [=] { return new LastDictatedApp(lastTexts, categories, last, pick, ask); },
                 [=](QWidget* widget) {
                   auto* row = static_cast<LastDictatedApp*>(widget);
                   row->setTexts(lastTexts);
                   row->setCategories(categories);
                   row->setApp(last);
                 }});

  for (const native::AppContextRow& app : settings.appContext) {
    // Copied for the callback: the settings object this loop reads may have been replaced by the
    // time the user picks a category.
    const std::string bundleId = app.bundleId;
    choice("app_context:" + qt(bundleId), qt(app.label), qt(app.category), categories,
           [state, bundleId](const QString& category) {
             ui::state::runDetached(
                 state->settingsPart().setAppCategory(bundleId, category.toStdString()),
                 "setting an application's kind");
           });
  }
  // Without tones the section is left out whole, so no heading stands without rows.
  if (settings.tone.empty()) return;
  section("section_tone", SettingsCategory::text);
  hint("tone_why");
  const ChoiceOptions tones = copyOptions(copy_.toneOptions);
  for (const native::ToneRow& row : settings.tone) {
    const std::string category = row.category;
    // The prefix keeps these keys apart from the setting names and from the "app_context:" rows.
    choice("tone:" + qt(category), toneRowLabel(category, copy_.appCategoryOptions), qt(row.tone),
           tones, [state, category](const QString& tone) {
             ui::state::runDetached(state->settingsPart().setTone(category, tone.toStdString()),
                                    "setting a tone");
           });
  }
}

void RowsBuilder::device() {
  const native::AppSettings& settings = *state_->settingsPart().settings();
  section("section_device", SettingsCategory::device);
  choice("history_retention", t("history"), qt(settings.history),
         {{"off", t("history_off")},
          {"7d", t("history_7")},
          {"30d", t("history_30")},
          {"forever", t("history_forever")}},
         writes("history_retention"));
  toggle("sound_feedback", t("sound"), settings.soundFeedback, writesFlag("sound_feedback"),
         std::nullopt);
  toggle("voice_bar", t("voice_bar"), settings.voiceBar, writesFlag("voice_bar"),
         t("voice_bar_note"));
  // A copy run from its build folder never registers: the switch stays off and says why.
  const auto& status = state_->readinessPart().nativeStatus();
  // With no status yet, the ordinary switch is shown. Both branches use the same key, so a kept
  // widget changes from one form to the other through its update.
  if (status && status->launchAtLoginRefusal == "build_tree") {
    toggle("launch_at_login", t("launch_at_login"), false, std::function<void(bool)>(),
           t("launch_at_login_build_tree"));
  } else {
    toggle("launch_at_login", t("launch_at_login"), settings.launchAtLogin,
           writesFlag("launch_at_login"), std::nullopt);
  }
}

void RowsBuilder::localEngine() {
  ui::state::AppState* state = state_;
  // A full copy, because the closures outlive the builder and its reference.
  const native::SettingsCopy copy = copy_;
  // Stays empty when no registry was passed in. Otherwise the registry is captured by address and
  // must outlive the row.
  std::function<void(QWidget*)> openLicences;
  if (native::LicenceRegistry* licences = licences_) {
    const QString title = t("local_engine_licences");
    openLicences = [licences, title](QWidget* context) {
      showQwenLicenses(context, *licences, title);
    };
  }
  rows_.emplace_back(
      ControlRow{QStringLiteral("local-engine"),
                 [=] { return new LocalEngineSettings(state->localAsr(), copy, openLicences); },
                 [=](QWidget* widget) {
                   auto* block = static_cast<LocalEngineSettings*>(widget);
                   block->setCopy(copy);
                   block->setController(state->localAsr());
                 }});
}

void RowsBuilder::backup() {
  section("section_backup", SettingsCategory::device);
  const BackupTexts texts{t("backup_why"),
                          t("backup_export"),
                          t("backup_import"),
                          t("backup_exported"),
                          t("backup_export_failed"),
                          t("backup_imported"),
                          t("backup_imported_skipped")};
  ui::state::AppState* state = state_;
  BackupActions actions;
  // The block hands in a done callback, which is moved into the coroutine and called there with
  // the result.
  actions.exportToFile = [state](std::function<void(std::optional<bool>)> done) {
    ui::state::runDetached(exportBackup(state, std::move(done)), "the backup export");
  };
  actions.importFromFile = [state](std::function<void(std::optional<BackupImportCounts>)> done) {
    ui::state::runDetached(importBackup(state, std::move(done)), "the backup import");
  };
  actions.importError = [state] {
    // No stored error comes back as an empty string.
    return qt(state->settingsPart().backupError().value_or(std::string()));
  };
  actions.clearImportError = [state] { state->settingsPart().clearBackupError(); };
  rows_.emplace_back(ControlRow{QStringLiteral("backup"),
                                [=] { return new BackupBlock(texts, actions); },
                                [=](QWidget* widget) {
                                  auto* block = static_cast<BackupBlock*>(widget);
                                  block->setTexts(texts);
                                  // The texts and actions are set up, but the outcome of an import
                                  // lies in the settings part, so a kept block is asked to read
                                  // its state again.
                                  block->refresh();
                                }});
}

}  // namespace

// Gives the names of the settings categories in the current language. Most reuse section headings,
// so a category and its section read alike.
SettingsCategoryLabels settingsCategoryLabels(const ui::state::AppState& state) {
  const native::SettingsCopy& copy = settingsCopyOf(state.readinessPart());
  const auto t = [&copy](const char* key) { return qt(copy.text(key)); };
  const auto& plan = state.readinessPart().plan();
  // Without a loaded plan the word is empty, and connectionsLabel() decides the name from that and
  // the connections title.
  const QString advanced = plan ? qt(plan->say("advanced")) : QString();
  // The labels are positional: dictation, text, device, appearance, account, connections.
  return {t("section_dictation"),
          t("section_text"),
          t("section_device"),
          t("appearance"),
          t("section_account"),
          SettingsCategoryLabels::connectionsLabel(advanced, t("connections_title"))};
}

// Call it again after a change of state to get a fresh list: each row holds the values read during
// this call. The state, and the licence registry if given, must outlive the rows; pickerParent is
// guarded and may go earlier.
std::vector<SettingsListRow> generalSettingsRows(ui::state::AppState& state, QWidget* pickerParent,
                                                 native::LicenceRegistry* licences) {
  return RowsBuilder(state, pickerParent, licences).build();
}

}  // namespace quendrile::screens
