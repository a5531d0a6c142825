// Renders the library entry and page in the light and the dark theme to PNG files for review,
// over a loaded application state, the core's real store and a real recording controller: the
// entry's button; the page loaded (notes, a saved and an unfinished recording, the scope
// control of a signed-in account); a failed page; the account-changed page.
//
//   quendrile_library_gallery [output-folder] [--scale N]
//
// Writes entry-<theme>.png and page-<theme>-<loaded|failed|stale>.png.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/screens/library/tests/library_fixture.h"

namespace quendrile::screens::library {
namespace {

using ui::state::testing::settle;

QString gOutput;
bool gAllSaved = true;

class LibraryGallery : public testing::LibraryFixture {
 protected:
  // This system's plan and texts, as the application asks for them.
  LibraryGallery() { store.platform = "linux"; }

  template <class Scene>
  void eachTheme(const Scene& scene) {
    for (const design::QdBrightness brightness :
         {design::QdBrightness::light, design::QdBrightness::dark}) {
      design::applyQdTheme(*qApp, design::buildQdTheme(brightness));
      scene(brightness == design::QdBrightness::light ? QStringLiteral("light")
                                                      : QStringLiteral("dark"));
    }
  }
  void save(const QString& name) {
    settle();
    gAllSaved = design::qdSaveGrab(*window, QDir(gOutput).filePath(name + ".png")) && gAllSaved;
  }
  void notesAndRecordings() {
    saveNote("n1", 1772000000, "Quarterly planning: budget review and the hiring plan for spring.");
    saveNote("n2", 1772000100, "Call with the design team about the onboarding flow.");
    writeRecording("rec-a", std::nullopt);
    writeRecording("rec-b", std::nullopt, "paused");
  }
};

TEST_F(LibraryGallery, Entry) {
  notesAndRecordings();
  loadedWithRecordings();
  eachTheme([&](const QString& theme) {
    entry();
    // The only control of its window takes the focus with it; the picture shows it at rest.
    if (QWidget* focused = window->focusWidget()) focused->clearFocus();
    save("entry-" + theme);
    window.reset();
  });
}

TEST_F(LibraryGallery, Loaded) {
  notesAndRecordings();
  loadedWithRecordings();
  signIn("u1");
  eachTheme([&](const QString& theme) {
    page([] {});
    save("page-" + theme + "-loaded");
    window.reset();
  });
}

TEST_F(LibraryGallery, Failed) {
  notesAndRecordings();
  loadedWithRecordings();
  eachTheme([&](const QString& theme) {
    store.failWithCore("knowledge_query", 1, "database is locked");
    page([] {});
    save("page-" + theme + "-failed");
    window.reset();
  });
}

TEST_F(LibraryGallery, Stale) {
  notesAndRecordings();
  loadedWithRecordings();
  signIn("u1");
  eachTheme([&](const QString& theme) {
    page([] {});
    signIn(std::nullopt);
    save("page-" + theme + "-stale");
    window.reset();
    signIn("u1");
  });
}

}  // namespace
}  // namespace quendrile::screens::library

int main(int argc, char** argv) {
  quendrile::screens::library::gOutput =
      quendrile::design::qdPrepareStillRendering(argc, argv, QStringLiteral("library-gallery"));
  QApplication app(argc, argv);
  quendrile::design::QdFontFaces::registerAll();
  int gtestArgc = 1;
  ::testing::InitGoogleTest(&gtestArgc, argv);
  const int failed = RUN_ALL_TESTS();
  return failed == 0 && quendrile::screens::library::gAllSaved ? 0 : 1;
}
