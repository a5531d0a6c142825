// Qt's own texts (standard buttons, the menus of text fields, file dialogs) in the interface's
// language, from the toolkit's translation files (Debian's qt6-translations-l10n).
#pragma once

#include <QCoreApplication>
#include <QLocale>
#include <QString>

namespace quendrile::app {

// Loads the toolkit's translation of `locale` into `application` when the interface speaks that
// language (Korean, Spanish, Japanese or Chinese; English needs none) and a translation file is
// in `folder`; answers whether one was installed. Another language leaves Qt in English, as the
// interface is.
bool installToolkitTranslations(QCoreApplication& application, const QLocale& locale,
                                const QString& folder = {});

}  // namespace quendrile::app
