/*
 * Chooses the font family for a language and keeps it, with an ordered fallback list, in one
 * process-wide state. resolve() updates that state from a language tag, and apply() stamps the
 * current family and fallbacks onto a copy of a text style. A style made earlier keeps what it was
 * given, so it has to be applied again after a change.
 */
#include "interface/design/qd_font.h"

#include <array>
#include <utility>

namespace quendrile::design {
namespace {

struct LanguageFamily {
  const char* language;
  const char* family;
};

constexpr std::array<LanguageFamily, 5> kFamilyTable{{
    {"en", kPretendardFamily},
    {"ko", kPretendardFamily},
    {"es", kPretendardFamily},
    {"ja", kJapaneseFamily},
    {"zh", kChineseFamily},
}};

constexpr std::array<const char*, 8> kSystemFallbacks{
    "Hiragino Sans",    "PingFang SC",  "Apple SD Gothic Neo", "Noto Sans CJK JP",
    "Noto Sans CJK SC", "Noto Sans JP", "Noto Sans SC",        "Arial Unicode MS",
};

QStringList fallbackWithout(const QString& family) {
  QStringList ordered{QString::fromLatin1(kPretendardFamily)};
  auto add = [&ordered](const QString& name) {
    if (!ordered.contains(name)) ordered.append(name);
  };
  for (const auto& entry : kFamilyTable) add(QString::fromLatin1(entry.family));
  for (const char* name : kSystemFallbacks) add(QString::fromLatin1(name));
  // The chosen family is dropped last, because it already leads as the primary one.
  ordered.removeAll(family);
  return ordered;
}

}  // namespace

QdFontState::QdFontState() : family_(QString::fromLatin1(kPretendardFamily)) {
  fallback_.append(QString::fromLatin1(kPretendardFamily));
  for (const char* name : kSystemFallbacks) fallback_.append(QString::fromLatin1(name));
}

QString QdFontState::familyFor(const QString& languageTag) {
  // Keeps only the part before the first separator, in lower case: "zh-Hant_TW" ends at index 2
  // and gives "zh". An empty or unlisted language falls through to the default family.
  qsizetype end = languageTag.size();
  for (qsizetype i = 0; i < languageTag.size(); ++i) {
    if (languageTag[i] == u'-' || languageTag[i] == u'_') {
      end = i;
      break;
    }
  }
  const QString language = languageTag.left(end).toLower();
  for (const auto& entry : kFamilyTable) {
    if (language == QLatin1String(entry.language)) return QString::fromLatin1(entry.family);
  }
  return QString::fromLatin1(kPretendardFamily);
}

bool QdFontState::resolve(const QString& languageTag) {
  QString chosen = familyFor(languageTag);
  // Going from "en" to "ko" returns false, as both map to the same family.
  if (chosen == family_) return false;
  fallback_ = fallbackWithout(chosen);
  family_ = std::move(chosen);
  return true;
}

QdTextStyle QdFontState::apply(QdTextStyle style) const {
  style.family = family_;
  style.fallback = fallback_;
  return style;
}

QdFontState& QdFont::state() {
  static QdFontState state;
  return state;
}

}  // namespace quendrile::design
