// Renders the start-failure screen, light and dark, to PNG files for review: an unreadable
// library (in English and Korean), the same after its move aside failed, and another failure
// that keeps "Try again". Output: build/<preset>/interface/app/boot-gallery/ unless a folder is
// given.
#include <QApplication>
#include <QDir>
#include <string>
#include <vector>

#include "interface/app/boot_copy.h"
#include "interface/app/damaged_library.h"
#include "interface/design/qd_notice.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"

using namespace quendrile;
using namespace quendrile::app;
using namespace quendrile::design;

namespace {

// Appears only in the rendered texts; no file is opened or moved at this path.
constexpr const char* kPath = "/home/ada/.quendrile/quendrile.db";
constexpr const char* kFailure = "cannot open local database: file is not a database";

// The body is composed beforehand, while locale picks the title and the button's label. unreadable
// chooses between the label for a new library and the one for trying again; it is set by hand, not
// derived from the body.
struct Scene {
  QString name;
  const char* locale;
  std::string body;
  bool unreadable;
};

}  // namespace

int main(int argc, char** argv) {
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("boot-gallery"));
  QApplication app(argc, argv);
  const QDir out(folder);
  const BootCopy& en = BootCopy::forTag("en");
  const std::vector<Scene> scenes{
      {"unreadable", "en", unreadableDatabaseText(en, kPath, kFailure), true},
      {"unreadable-ko", "ko", unreadableDatabaseText(BootCopy::forTag("ko"), kPath, kFailure),
       true},
      {"set-aside-failed", "en",
       setAsideFailedText(en, kPath, kFailure,
                          std::string("cannot rename ") + kPath + " to " + kPath +
                              ".damaged-20261217-183005: Permission denied"),
       true},
      {"other", "en", "cannot open local database: unable to open database file", false},
  };
  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    applyQdTheme(app, buildQdTheme(brightness));
    for (const Scene& scene : scenes) {
      const BootCopy& copy = BootCopy::forTag(scene.locale);
      // The copy's texts are string views, so they are passed with their sizes rather than as
      // terminated strings. The action is empty because nobody presses the button.
      QdErrorScreen screen(
          QString::fromUtf8(copy.title.data(), copy.title.size()),
          QString::fromStdString(scene.body),
          QString::fromUtf8(scene.unreadable ? copy.startNew.data() : copy.retry.data(),
                            scene.unreadable ? copy.startNew.size() : copy.retry.size()),
          [] {});
      screen.resize(640, 420);
      screen.show();
      // Lets the pending show and layout events run before the picture is taken.
      QApplication::processEvents();
      // The call stands left of && so that one failed picture does not stop the later ones from
      // being rendered. A name comes out as "boot-dark-other.png".
      ok = qdSaveGrab(screen, out.filePath(QString("boot-%1-%2.png").arg(theme, scene.name))) && ok;
    }
  }
  return ok ? 0 : 1;
}
