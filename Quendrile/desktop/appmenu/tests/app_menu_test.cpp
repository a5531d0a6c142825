/*
 * Drives AppMenu against real Qt menu bars and reads the outcome back as titles, shortcuts and
 * recorded calls. The fixture supplies a bar and options whose callbacks append to `opened` and
 * `calls`, so no browser starts and the process does not quit. Menus are found by position (0
 * File, 1 Edit, 2 Help), entries by title or position, and actions are triggered directly instead
 * of through mouse or keys. The tests for rendering and for keyboard focus use the bar of a
 * QMainWindow of their own.
 */
#include "Quendrile/desktop/appmenu/app_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QTranslator>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/copy/settings_copy.h"
#include "core/copy/status.h"

namespace quendrile::desktop {
namespace {

using Titles = std::vector<QString>;

// A separator appears as "-", so a single comparison checks the entries, their order and their
// grouping.
Titles titles(const QList<QAction*>& actions) {
  Titles result;
  for (QAction* action : actions) result.push_back(action->isSeparator() ? "-" : action->text());
  return result;
}

// Matches the exact title and gives null when there is none; callers that trigger the result at
// once rely on the title being there.
QAction* entry(QMenu* menu, const QString& title) {
  for (QAction* action : menu->actions())
    if (action->text() == title) return action;
  return nullptr;
}

class AppMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // QApplication keeps a reference to argc and goes on using argv, so both are static and
    // outlive this function. Qt allows one application object per process, hence the check for an
    // existing one.
    static int argc = 1;
    static char name[] = "app_menu_test";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  AppMenu::Options options(std::string name = "Quendrile",
                           std::string website = "https://example.org") {
    // The fields are filled by position and must follow the order in Options: name, website,
    // openUrl, quit. Both callbacks capture the fixture.
    return AppMenu::Options{std::move(name), std::move(website),
                            [this](const QUrl& url) { opened.push_back(url.toString()); },
                            [this] { calls.push_back("quit"); }};
  }
  // Reads the bar anew on each call, which matters after a rebuild: a menu pointer fetched earlier
  // belongs to the replaced set.
  QMenu* menu(int index) { return bar.actions().at(index)->menu(); }

  // The AppMenu objects hold a reference to this bar; as locals of the test bodies they are gone
  // before the fixture is.
  QMenuBar bar;
  std::vector<QString> opened;
  std::vector<std::string> calls;
};

TEST_F(AppMenuTest, BuildsFileEditAndHelpAsLinuxApplicationsDo) {
  AppMenu appMenu(bar, options());
  appMenu.install(std::nullopt, [this] { calls.push_back("settings"); });
  EXPECT_EQ(titles(bar.actions()), (Titles{"File", "Edit", "Help"}))
      << "no application menu named after the product and no Window menu";
  EXPECT_EQ(titles(menu(0)->actions()), (Titles{"Settings\u2026", "-", "Quit Quendrile"}))
      << "no update entry, and nothing hides the application";
  EXPECT_EQ(titles(menu(1)->actions()),
            (Titles{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Delete", "Select All"}));
  EXPECT_EQ(titles(menu(2)->actions()),
            (Titles{"Quendrile Help", "Privacy", "-", "About Quendrile"}));

  struct Shortcut {
    int menu;
    QString title;
    QString keys;
  };
  // An empty key text states that the entry must have no shortcut at all.
  const Shortcut shortcuts[] = {
      {0, "Settings\u2026", "Ctrl+,"},
      {0, "Quit Quendrile", "Ctrl+Q"},
      {1, "Undo", "Ctrl+Z"},
      {1, "Redo", "Ctrl+Shift+Z"},
      {1, "Cut", "Ctrl+X"},
      {1, "Copy", "Ctrl+C"},
      {1, "Paste", "Ctrl+V"},
      {1, "Delete", ""},
      {1, "Select All", "Ctrl+A"},
      {2, "Quendrile Help", "F1"},
      {2, "Privacy", ""},
      {2, "About Quendrile", ""},
  };
  for (const Shortcut& s : shortcuts) {
    QAction* action = entry(menu(s.menu), s.title);
    // Ends the test on a missing entry, because the next line dereferences the action.
    ASSERT_NE(action, nullptr) << s.title.toStdString();
    EXPECT_EQ(action->shortcut().toString(), s.keys) << s.title.toStdString();
  }
  for (QMenu* each : {menu(0), menu(1), menu(2)}) {
    for (QAction* action : each->actions()) {
      EXPECT_FALSE(action->text().startsWith("Hide")) << action->text().toStdString();
      EXPECT_NE(action->shortcut().toString(), "Ctrl+H");
    }
  }

  entry(menu(0), "Settings\u2026")->trigger();
  entry(menu(0), "Quit Quendrile")->trigger();
  EXPECT_EQ(calls, (std::vector<std::string>{"settings", "quit"}));
}

TEST_F(AppMenuTest, AnUpdateActionAddsItsEntry) {
  AppMenu appMenu(bar, options());
  int checks = 0;
  // The entry sits between Settings and the separator, so the separator still sets Quit apart.
  appMenu.install([&] { ++checks; }, [] {});
  EXPECT_EQ(titles(menu(0)->actions()),
            (Titles{"Settings\u2026", "Check for Updates\u2026", "-", "Quit Quendrile"}));
  entry(menu(0), "Check for Updates\u2026")->trigger();
  EXPECT_EQ(checks, 1);
}

TEST_F(AppMenuTest, TheApplicationNameFillsThePlaceholders) {
  AppMenu appMenu(bar, options("Notes"));
  appMenu.install(std::nullopt, [] {});
  EXPECT_EQ(titles(menu(0)->actions()), (Titles{"Settings\u2026", "-", "Quit Notes"}));
  EXPECT_EQ(titles(menu(2)->actions()), (Titles{"Notes Help", "Privacy", "-", "About Notes"}));

  // A second AppMenu takes over the same bar, since its install() clears what the first one built.
  // The empty name is replaced in the constructor, so the title does not end after "About".
  AppMenu unnamed(bar, options(""));
  unnamed.install(std::nullopt, [] {});
  EXPECT_EQ(menu(2)->actions().back()->text(), "About Quendrile");
}

TEST_F(AppMenuTest, APushRewordsTheMenuOnceInstalled) {
  AppMenu appMenu(bar, options());
  // Not installed yet: the words are kept in the copy, and the install() further down builds with
  // them.
  appMenu.setCopy({{"menu_settings", "Einstellungen\u2026"}});
  EXPECT_TRUE(bar.actions().isEmpty()) << "a push before install only keeps the words";
  EXPECT_EQ(appMenu.copy().settings, "Einstellungen\u2026");

  int checks = 0;
  appMenu.install([&] { ++checks; }, [this] { calls.push_back("settings"); });
  EXPECT_NE(entry(menu(0), "Einstellungen\u2026"), nullptr);

  // The menu titles come with the push too (Korean here).
  appMenu.setCopy({{"menu_about", "\u00dcber {app}"},
                   {"menu_help", "{app}-Hilfe"},
                   {"quit", "Quendrile beenden"},
                   {"menu_file", "\ud30c\uc77c"},
                   {"menu_edit", "\ud3b8\uc9d1"},
                   {"menu_help_title", "\ub3c4\uc6c0\ub9d0"}});
  EXPECT_EQ(titles(bar.actions()), (Titles{"\ud30c\uc77c", "\ud3b8\uc9d1", "\ub3c4\uc6c0\ub9d0"}));
  // Settings is back in English although the first push had reworded it: every push starts from a
  // fresh copy instead of adding to the one before.
  EXPECT_EQ(titles(menu(0)->actions()),
            (Titles{"Settings\u2026", "Check for Updates\u2026", "-", "Quendrile beenden"}))
      << "the remembered actions stay; keys missing from the push keep their English text";
  // Placeholders are filled in pushed words too: "{app}-Hilfe" becomes "Quendrile-Hilfe".
  EXPECT_EQ(titles(menu(2)->actions()),
            (Titles{"Quendrile-Hilfe", "Privacy", "-", "\u00dcber Quendrile"}));
  // The rebuilt entries must reach the callbacks given to the one install() call, and each must
  // run exactly once.
  entry(menu(0), "Settings\u2026")->trigger();
  entry(menu(0), "Check for Updates\u2026")->trigger();
  EXPECT_EQ(calls, std::vector<std::string>{"settings"});
  EXPECT_EQ(checks, 1);
}

TEST_F(AppMenuTest, WithoutAWebsiteHelpHoldsOnlyAbout) {
  AppMenu appMenu(bar, options("Quendrile", ""));
  appMenu.install(std::nullopt, [] {});
  EXPECT_EQ(titles(bar.actions()), (Titles{"File", "Edit", "Help"}));
  EXPECT_EQ(titles(menu(2)->actions()), (Titles{"About Quendrile"}));
  // An empty push still rebuilds the bar, and the missing website must keep its two pages and the
  // separator out again.
  appMenu.setCopy({});
  EXPECT_EQ(titles(menu(2)->actions()), (Titles{"About Quendrile"})) << "after a rebuild";
}

// The words the interface pushes in `locale`: the menu copy and the menu bar's titles.
MenuStrings::Map pushedWords(copy::Locale locale) {
  MenuStrings::Map words;
  for (const copy::Entry& entry : copy::menu_copy(locale, Platform::linux))
    words[std::string(entry.key)] = std::string(entry.text);
  // From the settings copy only keys beginning with "menu_" are taken; the assignment lets such a
  // key replace one already set from the menu copy.
  for (const copy::Entry& entry : copy::settings_copy(locale, Platform::linux)) {
    if (entry.key.starts_with("menu_")) words[std::string(entry.key)] = std::string(entry.text);
  }
  return words;
}

// Renders the bar and its menus to build/…/renders/app-menu-<language>-<menu>.png.
TEST_F(AppMenuTest, TheMenusSpeakTheInterfacesLanguage) {
  QMainWindow window;
  AppMenu appMenu(*window.menuBar(), options("Quendrile", ""));
  appMenu.install(std::nullopt, [] {});
  struct Case {
    copy::Locale locale;
    Titles bar;
    QString about;
  };
  const Case cases[] = {
      {copy::Locale::en, {"File", "Edit", "Help"}, "About Quendrile"},
      {copy::Locale::ko,
       {"\ud30c\uc77c", "\ud3b8\uc9d1", "\ub3c4\uc6c0\ub9d0"},
       "Quendrile \uc815\ubcf4"},
  };
  const char* binary = std::getenv("QUENDRILE_BINARY_DIR");
  // Without the variable the pictures go to /tmp/renders. An existing folder is no error for
  // create_directories().
  const std::filesystem::path folder = std::filesystem::path(binary ? binary : "/tmp") / "renders";
  std::filesystem::create_directories(folder);
  for (const Case& c : cases) {
    const std::string language(c.locale.code());
    SCOPED_TRACE(language);
    // The application loads Qt's own translation of the interface language.
    QTranslator qt;
    // The chain stops at its first failure: English never tries to load a file, and the translator
    // is installed only after loading succeeded. Korean therefore needs Qt's qtbase translation in
    // the translations folder, or the check below fails.
    const bool translated =
        c.locale != copy::Locale::en &&
        qt.load(QLocale(QString::fromStdString(language)), QStringLiteral("qtbase"),
                QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(&qt);
    EXPECT_EQ(translated, c.locale != copy::Locale::en);
    // Must come after the translator is installed. The standard Edit titles are translated while
    // the bar is being rebuilt, so in the opposite order "Cut" would stay English.
    appMenu.setCopy(pushedWords(c.locale));
    EXPECT_EQ(titles(window.menuBar()->actions()), c.bar);
    QMenu* help = window.menuBar()->actions().at(2)->menu();
    EXPECT_EQ(help->actions().back()->text(), c.about);
    // Qt's standard editing entries follow its translation.
    QMenu* edit = window.menuBar()->actions().at(1)->menu();
    // Index 3 is Cut, after Undo, Redo and the separator. In English the title equals "Cut" and
    // `translated` is false, so both sides are true; in Korean both are false.
    EXPECT_EQ(edit->actions().at(3)->text() == "Cut", !translated);
    window.resize(420, 80);
    window.show();
    // Lets the pending show and layout events run before the widgets are grabbed.
    QApplication::processEvents();
    const auto save = [&](QWidget& widget, const std::string& part) {
      const std::string path = (folder / ("app-menu-" + language + "-" + part + ".png")).string();
      EXPECT_TRUE(widget.grab().save(QString::fromStdString(path))) << path;
    };
    save(*window.menuBar(), "bar");
    for (int i = 0; i < 3; ++i) {
      QMenu* menu = window.menuBar()->actions().at(i)->menu();
      // The menus are never popped up, so they are given their proper size here before being
      // drawn.
      menu->adjustSize();
      save(*menu, std::to_string(i));
    }
    // Puts Qt's texts back to English for whatever runs next.
    if (translated) QCoreApplication::removeTranslator(&qt);
  }
  appMenu.setCopy({});
}

TEST_F(AppMenuTest, TheAboutBoxNamesTheApplicationAndItsVersion) {
  AppMenu appMenu(bar, options("Quendrile"));
  // The version belongs to the whole process, so the former value is kept and put back for the
  // other tests.
  const QString before = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion("1.2.3");
  EXPECT_EQ(appMenu.aboutText(), "Quendrile 1.2.3");
  QCoreApplication::setApplicationVersion("");
  EXPECT_EQ(appMenu.aboutText(), "Quendrile") << "no dangling space without a version";
  QCoreApplication::setApplicationVersion(before);
}

TEST_F(AppMenuTest, TheAboutBoxListsTheLibrariesAndTheirLicences) {
  AppMenu appMenu(bar, options("Quendrile"));
  const QString before = QCoreApplication::applicationVersion();
  QCoreApplication::setApplicationVersion("1.2.3");
  const QStringList lines = appMenu.aboutBoxText().split('\n');
  // Restored as soon as the text is taken, ahead of the ASSERT below that can leave the test
  // early.
  QCoreApplication::setApplicationVersion(before);
  // Name, blank line, heading and at least one library make four; this also covers the fixed
  // indexes used next.
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "Quendrile 1.2.3") << "the name and version lead";
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Built with:");
  for (const char* expected :
       {"Qt 6 \u2014 LGPL-3.0", "whisper.cpp and ggml \u2014 MIT", "SQLite \u2014 public domain"}) {
    EXPECT_TRUE(lines.contains(QString::fromUtf8(expected))) << expected;
  }
  // The libraries start at index 3, right after the heading.
  for (qsizetype i = 3; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].contains(QStringLiteral(" \u2014 ")))
        << "a licence on every line: " << lines[i].toStdString();
  }
}

TEST_F(AppMenuTest, HelpEntriesOpenTheWebsitesPages) {
  AppMenu appMenu(bar, options());
  appMenu.install(std::nullopt, [] {});
  menu(2)->actions().at(0)->trigger();
  menu(2)->actions().at(1)->trigger();
  EXPECT_EQ(opened, (std::vector<QString>{"https://example.org/help/",
                                          "https://example.org/legal/privacy/"}));

  opened.clear();
  for (const char* site : {"not a url", "https://exa mple.org"}) {
    // Each pass installs into the shared bar, so menu(2) now belongs to the broken menu and not to
    // the first one. Both addresses contain a space, which strict parsing rejects once "/help/" is
    // appended.
    AppMenu broken(bar, options("Quendrile", site));
    broken.install(std::nullopt, [] {});
    menu(2)->actions().at(0)->trigger();
  }
  EXPECT_TRUE(opened.empty()) << "an invalid address opens nothing";
}

TEST_F(AppMenuTest, EditEntriesActOnTheFocusedField) {
  QMainWindow window;
  auto* field = new QLineEdit("hello world");
  window.setCentralWidget(field);
  AppMenu appMenu(*window.menuBar(), options());
  appMenu.install(std::nullopt, [] {});
  window.show();
  // The Edit entries act on QApplication::focusWidget(), so the window has to be active and the
  // field focused first. The ASSERT ends the test where the platform does not grant that focus.
  QApplication::setActiveWindow(&window);
  field->setFocus();
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), field);

  QMenu* edit = window.menuBar()->actions().at(1)->menu();
  // The order matters: Select All gives Delete a selection, so the whole text goes in one step,
  // which Undo takes back and Redo repeats.
  entry(edit, "Select All")->trigger();
  EXPECT_EQ(field->selectedText(), "hello world");
  entry(edit, "Delete")->trigger();
  EXPECT_EQ(field->text(), "");
  entry(edit, "Undo")->trigger();
  EXPECT_EQ(field->text(), "hello world");
  entry(edit, "Redo")->trigger();
  EXPECT_EQ(field->text(), "");
}

}  // namespace
}  // namespace quendrile::desktop
