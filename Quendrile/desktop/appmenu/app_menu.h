// The main window's menu bar, built in code as Linux desktop applications lay it out: File
// (Settings…, Quit), Edit and Help (the website's pages when one is built in, About), worded
// from the pushed strings and rebuilt on every push.
#pragma once

#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>
#include <string>

#include "Quendrile/desktop/feedback/menu_strings.h"

namespace quendrile::desktop {

class AppMenu : public QObject {
 public:
  struct Options {
    std::string appName = "Quendrile";
    // The product's website ("https://host"); help and privacy pages live below it.
    std::string website;
    // Opens a page in the default browser.
    std::function<void(const QUrl&)> openUrl;
    // Ends the application (QApplication::quit when empty).
    std::function<void()> quit;
  };

  AppMenu(QMenuBar& bar, Options options);

  // Builds the three menus into the bar. Without an update action there is no update entry.
  void install(std::optional<std::function<void()>> onCheckForUpdates,
               std::function<void()> onOpenSettings);
  // A push of the interface's words: replaces the copy and, once installed, rebuilds the bar.
  void setCopy(const MenuStrings::Map& map);
  const MenuStrings& copy() const { return copy_; }

  // The About box's first line: the application's name and its version.
  QString aboutText() const;
  // The About box's whole text: that line, then the libraries the application is built from
  // with their licences.
  QString aboutBoxText() const;

  // `url` opened when it is a valid address; nothing otherwise.
  void open(const QString& url);

 private:
  QAction* add(QMenu* menu, const std::string& title, std::function<void()> action,
               const QKeySequence& key = {});
  std::string withAppName(std::string text, const std::string& placeholder) const;

  QMenuBar& bar_;
  Options options_;
  MenuStrings copy_;
  bool installed_ = false;
  std::optional<std::function<void()>> onCheckForUpdates_;
  std::function<void()> onOpenSettings_;
};

// The standard title in Qt's own translation for the user's language, else `fallback`.
QString systemTitle(const char* context, const char* source, const char* fallback);

}  // namespace quendrile::desktop
