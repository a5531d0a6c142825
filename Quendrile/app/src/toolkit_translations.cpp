/*
 * Loads Qt's own texts for Korean, Spanish, Japanese or Chinese and installs them on the
 * application. Any other language returns false before a file is looked for.
 */
#include "Quendrile/app/toolkit_translations.h"

#include <QLibraryInfo>
#include <QTranslator>

namespace quendrile::app {

bool installToolkitTranslations(QCoreApplication& application, const QLocale& locale,
                                const QString& folder) {
  switch (locale.language()) {
    case QLocale::Korean:
    case QLocale::Spanish:
    case QLocale::Japanese:
    case QLocale::Chinese:
      break;
    default:
      return false;
  }
  const QString from =
      folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
  // The application is the parent, so the translator outlives this call; a failed one is deleted
  // at once.
  auto* translator = new QTranslator(&application);
  // "qtbase" with the locale's names in turn (qtbase_zh_CN, qtbase_ko, ...).
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), from) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace quendrile::app
