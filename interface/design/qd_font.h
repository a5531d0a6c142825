// The font family of the interface language and its fallback list: QdFontState holds them,
// QdFont is the one process-wide state the type scale draws with.
#pragma once

#include <QString>
#include <QStringList>

#include "interface/design/qd_text_style.h"

namespace quendrile::design {

inline constexpr char kPretendardFamily[] = "Pretendard";
inline constexpr char kJapaneseFamily[] = "QdCJKJa";
inline constexpr char kChineseFamily[] = "QdCJKZh";

class QdFontState {
 public:
  // Starts with "Pretendard" and the initial fallback list.
  QdFontState();

  // Chooses the family for a language tag such as ja-JP or zh_Hant; true when it changed.
  bool resolve(const QString& languageTag);
  // A copy of the style with the current family and fallback list.
  QdTextStyle apply(QdTextStyle style) const;

  const QString& family() const { return family_; }
  const QStringList& fallback() const { return fallback_; }

  // The family for a language tag, without changing anything.
  static QString familyFor(const QString& languageTag);

 private:
  QString family_;
  QStringList fallback_;
};

class QdFont {
 public:
  static bool resolve(const QString& languageTag) { return state().resolve(languageTag); }
  static QdTextStyle apply(const QdTextStyle& style) { return state().apply(style); }
  static QdFontState& state();
};

}  // namespace quendrile::design
