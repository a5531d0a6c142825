/*
 * Turns a stored shortcut into the text shown to the user: "Control+Shift+K" becomes
 * "Ctrl+Shift+K" in the Linux spelling, and the symbols run together without a separator as "⌃⇧K"
 * in the macOS one.
 */
#include "interface/design/shortcut_label.h"

#include <QStringList>
#include <array>

namespace quendrile::design {
namespace {

struct ModifierSpelling {
  const char16_t* name;
  const char16_t* linux;
  const char16_t* macos;
};

constexpr std::array<ModifierSpelling, 6> kModifiers{{
    {u"Meta", u"Super", u"⌘"},
    {u"Control", u"Ctrl", u"⌃"},
    {u"Alt", u"Alt", u"⌥"},
    {u"RightAlt", u"Right Alt", u"Right ⌥"},
    {u"Shift", u"Shift", u"⇧"},
    {u"Fn", u"Fn", u"fn"},
}};

}  // namespace

QString shortcutLabel(const QString& shortcut, KeySpelling spelling) {
  QStringList parts;
  for (const QString& part : shortcut.split(u'+', Qt::SkipEmptyParts)) {
    QString shown = part;
    for (const ModifierSpelling& modifier : kModifiers) {
      // The match is exact and case-sensitive; a part that matches no modifier, such as a letter
      // key, is shown as it stands.
      if (part == QString::fromUtf16(modifier.name)) {
        shown =
            QString::fromUtf16(spelling == KeySpelling::linux ? modifier.linux : modifier.macos);
        break;
      }
    }
    parts << shown;
  }
  return parts.join(spelling == KeySpelling::linux ? QStringLiteral("+") : QString());
}

}  // namespace quendrile::design
