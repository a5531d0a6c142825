// Qt's own texts follow the interface's language: the toolkit's translation is loaded for the
// four languages the interface speaks besides English, and for no other.
#include "Quendrile/app/toolkit_translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTranslator>

#include "Quendrile/app/tests/shell_doubles.h"

namespace quendrile::app {
namespace {

// Takes every translation out again.
void removeTranslations() {
  for (QTranslator* each : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(each);
    delete each;
  }
}

TEST(ToolkitTranslations, StandardTextsFollowTheInterfaceLanguage) {
  testing::ensureApplication();
  struct Case {
    const char* locale;
    bool installed;
    QString cancel;
  };
  const Case cases[] = {
      {"ko_KR", true, QStringLiteral("\ucde8\uc18c")},
      {"es_ES", true, QStringLiteral("Cancelar")},
      {"ja_JP", true, QStringLiteral("\u30ad\u30e3\u30f3\u30bb\u30eb")},
      {"zh_CN", true, QStringLiteral("\u53d6\u6d88")},
      {"en_US", false, QStringLiteral("Cancel")},
      // The interface speaks English there, and so does Qt.
      {"fr_FR", false, QStringLiteral("Cancel")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(installToolkitTranslations(*QCoreApplication::instance(), QLocale(c.locale)),
              c.installed);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), c.cancel);
    removeTranslations();
  }
  // No translation files where it looks: nothing installed.
  EXPECT_FALSE(installToolkitTranslations(*QCoreApplication::instance(), QLocale("ko_KR"),
                                          QStringLiteral("/nonexistent")));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

}  // namespace
}  // namespace quendrile::app
