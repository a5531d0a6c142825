// Renders the settings rows, the settings list and the settings shell in the light and the
// dark theme, narrow and wide, to PNG files for review.
//
//   quendrile_settings_gallery [output-folder] [--scale N]
//
// Writes rows-<theme>-<width>.png, list-<theme>-<width>.png, shell-<theme>-<width>.png and
// screen-<theme>-<scene>.png (the general pane over an application state, in the shell),
// engine-<theme>-<scene>-<width>.png (the local engine block in its states) and
// licences-<theme>-<form>.png (the licence page, wide and narrow) and account-<theme>-<scene>.png
// (the account and sync blocks over the real store, a loopback backend and relay).

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_section_group.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/settings/backup_block.h"
#include "interface/screens/settings/choice_row.h"
#include "interface/screens/settings/gallery/account_scenes.h"
#include "interface/screens/settings/gallery/local_engine_scenes.h"
#include "interface/screens/settings/gallery/screen_scenes.h"
#include "interface/screens/settings/hint_row.h"
#include "interface/screens/settings/info_dialog.h"
#include "interface/screens/settings/nav_row.h"
#include "interface/screens/settings/settings_icons.h"
#include "interface/screens/settings/settings_list.h"
#include "interface/screens/settings/settings_shell.h"
#include "interface/screens/settings/toggle_row.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

using namespace quendrile::design;
using namespace quendrile::screens;
using namespace quendrile::screens::settings_rows;

namespace {

// Paints the canvas colour behind its children.
class Canvas : public QWidget {
 protected:
  // Fills the whole widget with the canvas colour, looked up at each paint rather than stored. A
  // plain QWidget would show the palette's window colour in the saved image instead.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QdColors::c(QdThemeAccess::qd(this).canvas));
  }
};

// In the option lists the first string is the value a row is given as its current choice and the
// second is the label. "push_to_talk" therefore selects "Hold to talk". The descriptions below use
// the same values as keys, so a value renamed here must be renamed there too.
const ChoiceOptions kTrigger{{"toggle", "Start and stop"}, {"push_to_talk", "Hold to talk"}};
const ChoiceDescriptions kTriggerWhy{{"toggle", "Press once to start, again to stop"},
                                     {"push_to_talk", "Let go and it lands"}};
const ChoiceOptions kCancel{{"escape", "Escape"},
                            {"f13", "F13"},
                            {"right_option", "Right Option"},
                            {"none", "Off — take no key"}};
const QString kCancelInfo =
    "While dictation is running this key belongs to Quendrile and other apps never see it.";
const ChoiceOptions kInsertion{{"direct", "Type at the cursor, fall back to the clipboard"},
                               {"clipboard", "Always copy to the clipboard"}};
const ChoiceOptions kHistory{{"off", "Do not keep any"},
                             {"7d", "For 7 days"},
                             {"30d", "For 30 days"},
                             {"forever", "Until I delete it"}};

// Handlers that do nothing: the samples are only drawn, so there is no setting for a pick or a
// switch to write.
void noChoice(const QString&) {}
void noToggle(bool) {}

// Every row form in its states, in one section group.
QWidget* rowsSample(int width) {
  // Only the width is fixed. The height stays free, which is what lets save() fit the sample to
  // the rows it holds. The caller owns the returned widget, and deleting it deletes the rows.
  auto* canvas = new Canvas;
  canvas->setFixedWidth(width);
  auto* column = new QVBoxLayout(canvas);
  column->setContentsMargins(16, 16, 16, 8);
  std::vector<QWidget*> cells;
  // The nullopt stands in the place of the information text, which has to be passed to reach the
  // descriptions after it. The cancel key row below fills that place with kCancelInfo.
  cells.push_back(new Choice("How dictation starts", "push_to_talk", kTrigger, noChoice,
                             std::nullopt, kTriggerWhy));
  cells.push_back(new Choice("Cancel key", "escape", kCancel, noChoice, kCancelInfo));
  cells.push_back(new Choice("Insertion", "direct", kInsertion, noChoice));
  // "90d" is deliberately outside kHistory, which offers off, 7d, 30d and forever, so this row
  // shows a choice whose current value matches none of its options.
  cells.push_back(new Choice("Keep history", "90d", kHistory, noChoice));
  cells.push_back(new Toggle("Sound when dictation starts and stops", true, noToggle));
  cells.push_back(new Toggle("On-screen capsule while dictating", false, noToggle,
                             QString("Turn it off for presentations and screen recordings — "
                                     "sounds still play, so you are not dictating blind.")));
  // Given an empty callback where the other switches get noToggle. The text belongs to the case
  // cloudSwitchState describes as off and locked, with Qwen as the local engine.
  cells.push_back(
      new Toggle("Cloud dictation", false, {},
                 QString("Qwen keeps speech recognition on this computer. Cloud Dictation "
                         "is paused while it is selected.")));
  // The choice and its hint share one cell because the group treats each entry of `cells` as a row
  // and is asked for dividers; as two cells they would count as two rows. Margins and spacing are
  // zero so the pair lines up with the other cells and the hint sits right under the choice,
  // bringing its own space below.
  auto* languageCell = new QWidget;
  auto* languageColumn = new QVBoxLayout(languageCell);
  languageColumn->setContentsMargins(0, 0, 0, 0);
  languageColumn->setSpacing(0);
  languageColumn->addWidget(
      new Choice("Language", "auto", {{"auto", "Detect from what I say"}}, noChoice));
  languageColumn->addWidget(new Hint("Picking your language is more accurate than automatic."));
  cells.push_back(languageCell);
  cells.push_back(new NavRow(SettingsIcons::speechBubble(), "Send feedback", [] {}));
  column->addWidget(new QdSectionGroup(
      {.title = QString("Rows"), .dividers = true, .rowMinHeight = SettingsList::rowMinHeight},
      cells));
  return canvas;
}

// Builds the flat list in display order. Only the section titles carry a category, while controls
// and hints carry just a key and their content, so a row has to be added after the title it
// belongs to.
std::vector<SettingsListRow> paneRows() {
  std::vector<SettingsListRow> rows;
  // Stores a function that builds the widget, not the widget itself. The builders passed in
  // capture nothing and use only constants of this file, so they stay valid after this function
  // has returned; one that captured a local by reference would not.
  const auto control = [&](const QString& key, std::function<QWidget*()> build) {
    rows.emplace_back(ControlRow{key, std::move(build)});
  };
  const auto section = [&](const QString& title, SettingsCategory category) {
    rows.emplace_back(SectionTitle{title, category});
  };
  // Stands before the first section title, so this notice belongs to no section.
  control("reverted", [] {
    return new QdNotice("Some settings were reset", "history_retention: not a known value",
                        QdNoticeKind::warning);
  });
  section("Dictation", SettingsCategory::dictation);
  control("trigger", [] {
    return new Choice("How dictation starts", "toggle", kTrigger, noChoice, std::nullopt,
                      kTriggerWhy);
  });
  control("cancel",
          [] { return new Choice("Cancel key", "escape", kCancel, noChoice, kCancelInfo); });
  // The chosen microphone is missing: its value stays in the list, last, under the label for a
  // disconnected device, the same shape microphoneOptions produces.
  control("microphone", [] {
    return new Choice(
        "Microphone", "usb",
        {{"system", "System default"}, {"usb", "The microphone you chose is not connected"}},
        noChoice);
  });
  // A second title with the dictation category, so one category can span several titled sections.
  section("Speech recognition engine", SettingsCategory::dictation);
  control("cloud", [] {
    return new Toggle("Cloud dictation", true, noToggle,
                      QString("Sends your audio to our relay while you speak, for faster and more "
                              "accurate results. Turn it off and your voice never leaves this "
                              "computer."));
  });
  section("Text", SettingsCategory::text);
  control("language", [] {
    return new Choice("Language", "auto", {{"auto", "Detect from what I say"}, {"en", "English"}},
                      noChoice);
  });
  rows.emplace_back(
      HintLine{"language_why", "Picking your language is more accurate than automatic."});
  control("insertion", [] { return new Choice("Insertion", "direct", kInsertion, noChoice); });
  section("On this device", SettingsCategory::device);
  control("history", [] { return new Choice("Keep history", "30d", kHistory, noChoice); });
  control("sound",
          [] { return new Toggle("Sound when dictation starts and stops", true, noToggle); });
  control("login", [] { return new Toggle("Open at login", false, noToggle); });
  section("Appearance", SettingsCategory::appearance);
  control("theme", [] {
    return new Choice("Theme", "system",
                      {{"system", "Match the system"}, {"light", "Light"}, {"dark", "Dark"}},
                      noChoice);
  });
  // Uses the device category again although appearance comes in between, so the rows of one
  // category need not be adjacent in the list.
  section("Backup", SettingsCategory::device);
  control("backup", [] {
    return new BackupBlock(
        {"Move your settings, dictionary, and snippets to another computer. Notes, "
         "audio, and this device’s sync choice are not included.",
         "Export to a file…", "Import from a file…", "Saved.",
         "Could not save the backup file. Try again.", "", ""},
        {[](auto) {}, [](auto) {}, [] { return QString(); }, [] {}});
  });
  section("Feedback", SettingsCategory::account);
  control("feedback",
          [] { return new NavRow(SettingsIcons::speechBubble(), "Send feedback", [] {}); });
  return rows;
}

// The labels are matched by position, so their order must follow the fields of
// SettingsCategoryLabels. No title in paneRows uses a connections category, though its label is
// still supplied.
const SettingsCategoryLabels kLabels{"Dictation",  "Text",    "On this device",
                                     "Appearance", "Account", "Connections"};

// Width and height are both fixed, so save() leaves the size alone and the image has exactly the
// size asked for.
QWidget* listSample(int width, int height, SettingsCategory tab = SettingsCategory::dictation) {
  auto* canvas = new Canvas;
  canvas->setFixedSize(width, height);
  auto* column = new QVBoxLayout(canvas);
  column->setContentsMargins(16, 16, 16, 16);
  auto* list = new SettingsList(kLabels);
  list->setRows(paneRows());
  list->select(tab);
  column->addWidget(list);
  return canvas;
}

QWidget* generalPane() {
  auto* list = new SettingsList(kLabels);
  list->setRows(paneRows());
  auto* body = new QWidget;
  // Lets the body grow in both directions, so the list can take the room the page has left.
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 4, 20, 12);
  column->addWidget(list);
  return new QdDesktopPage("Settings", {}, body);
}

QWidget* placeholder(const QString& title, const QString& body) {
  // The lambda is called on the spot, so this returns a finished page, not a builder. Callers that
  // need a builder wrap the call in a lambda of their own.
  return [title, body] {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(new QdEmptyState(title, body));
    return page;
  }();
}

QWidget* shellSample(int width, int height) {
  std::vector<SettingsPane> panes{homePane(
      "Home", [] { return placeholder("Home", "The home screen comes with its own issue."); })};
  for (SettingsPane& pane : settingsPanes(
           "Library", [] { return placeholder("Library", "Meetings, notes, to-dos."); }, "Words",
           [] { return placeholder("Words", "Dictionary and snippets."); }, "Settings",
           generalPane)) {
    // Moves each pane out of the temporary list, which lives until the loop ends, and keeps home
    // first.
    panes.push_back(std::move(pane));
  }
  auto* canvas = new Canvas;
  canvas->setFixedSize(width, height);
  auto* column = new QVBoxLayout(canvas);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new SettingsShell(std::move(panes), nullptr, QString("general")));
  return canvas;
}

// Shows the widget, lets its layout settle and writes the grab, returning false when that fails.
// The widget stays shown afterwards, which the open list in main relies on.
bool save(QWidget* widget, const QString& path) {
  widget->show();
  // Text that wraps settles its height over a few layout passes; a sample of fixed width
  // takes the height its rows need at that width.
  const bool fixedHeight = widget->minimumHeight() == widget->maximumHeight();
  // Each pass delivers the pending layout events, then asks for the height needed at the current
  // width. That resize can itself cause another layout, hence the repetition; the fixed count
  // guarantees an end. A 560 by 640 list has equal minimum and maximum heights and skips the
  // resize.
  for (int pass = 0; pass < 4; ++pass) {
    QApplication::processEvents();
    if (!fixedHeight && widget->layout() != nullptr) {
      widget->resize(widget->width(), widget->layout()->totalHeightForWidth(widget->width()));
    }
  }
  // Delivers the events left by the resize of the last pass, so the grab doesn't catch a
  // half-finished layout.
  QApplication::processEvents();
  return qdSaveGrab(*widget, path);
}

}  // namespace

int main(int argc, char** argv) {
  // Runs before QApplication is constructed, while argv still holds every argument; QApplication
  // removes the ones it recognises.
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("settings-gallery"));
  QApplication app(argc, argv);
  quendrile::dispatch::QtMainQueue mainQueue;
  quendrile::dispatch::setMainQueue(&mainQueue);
  QdFontFaces::registerAll();
  const QDir out(folder);

  // Each result is combined with the new call on the left of &&, so a failed image never stops the
  // later ones from being attempted. If rows-light-420.png fails, the rest are still tried and the
  // exit code is 1.
  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    // Applied before any sample of this round is built. The samples are deleted within the round,
    // so none lives on into the next theme.
    applyQdTheme(app, buildQdTheme(brightness));
    for (int width : {420, 640}) {
      std::unique_ptr<QWidget> rows(rowsSample(width));
      ok = save(rows.get(), out.filePath(QString("rows-%1-%2.png").arg(theme).arg(width))) && ok;
    }
    for (int width : {560, 900}) {
      std::unique_ptr<QWidget> list(listSample(width, 640));
      ok = save(list.get(), out.filePath(QString("list-%1-%2.png").arg(theme).arg(width))) && ok;
    }
    std::unique_ptr<QWidget> device(listSample(900, 520, SettingsCategory::device));
    ok = save(device.get(), out.filePath(QString("list-%1-device.png").arg(theme))) && ok;
    {
      // The insertion choice with its list open: the long label reads whole in the list.
      auto host = std::make_unique<QWidget>();
      // Only a starting size: the height is not fixed, so save() fits it again.
      host->resize(640, 260);
      auto* column = new QVBoxLayout(host.get());
      auto* choice = new Choice("Insertion", "direct", kInsertion, noChoice);
      column->addWidget(choice);
      column->addStretch(1);
      ok = save(host.get(), out.filePath(QString("insertion-%1.png").arg(theme))) && ok;
      // The open list is a window of its own and would not appear in a grab of the host. It is
      // opened after save() has shown the host, and its window is grabbed directly, without the
      // resizing save() does.
      choice->selector()->showPopup();
      QApplication::processEvents();
      ok = qdSaveGrab(*choice->selector()->view()->window(),
                      out.filePath(QString("insertion-list-%1.png").arg(theme))) &&
           ok;
      choice->selector()->hidePopup();
    }
    std::unique_ptr<QWidget> info(new InfoDialog("Cancel key", kCancelInfo));
    ok = save(info.get(), out.filePath(QString("info-%1.png").arg(theme))) && ok;
    for (int width : {760, 1180}) {
      std::unique_ptr<QWidget> shell(shellSample(width, width == 760 ? 560 : 760));
      ok = save(shell.get(), out.filePath(QString("shell-%1-%2.png").arg(theme).arg(width))) && ok;
    }
    ok = quendrile::screens::gallery::renderSettingsScreens(out, theme) && ok;
    ok = quendrile::screens::gallery::renderLocalEngineScenes(out, theme) && ok;
    ok = quendrile::screens::gallery::renderAccountScenes(out, theme) && ok;
    ok = quendrile::screens::gallery::renderFeedbackScenes(out, theme) && ok;
  }
  // Withdraws the pointer before mainQueue, a local of this function, is destroyed.
  quendrile::dispatch::setMainQueue(nullptr);
  return ok ? 0 : 1;
}
