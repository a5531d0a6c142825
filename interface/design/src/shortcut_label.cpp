#include "interface/design/shortcut_label.h"

#include <QStringList>
#include <array>

namespace quendrile::design {
namespace {

struct ModifierSymbol {
  const char16_t* name;
  const char16_t* symbol;
};

constexpr std::array<ModifierSymbol, 6> kModifierSymbols{{
    {u"Meta", u"⌘"},
    {u"Control", u"⌃"},
    {u"Alt", u"⌥"},
    {u"RightAlt", u"Right ⌥"},
    {u"Shift", u"⇧"},
    {u"Fn", u"fn"},
}};

}  // namespace

QString shortcutLabel(const QString& shortcut) {
  QString label;
  for (const QString& part : shortcut.split(u'+', Qt::SkipEmptyParts)) {
    QString shown = part;
    for (const ModifierSymbol& modifier : kModifierSymbols) {
      if (part == QString::fromUtf16(modifier.name)) {
        shown = QString::fromUtf16(modifier.symbol);
        break;
      }
    }
    label += shown;
  }
  return label;
}

}  // namespace quendrile::design
