#include "interface/design/qd_text_style.h"

#include <QHash>
#include <atomic>
#include <cmath>

#include "interface/design/qd_tabular_figures.h"

namespace quendrile::design {
namespace {

std::atomic<quint64> generation{0};

// What a style's font is built from; the colour and line height play no part.
struct FontKey {
  QString family;
  QStringList fallback;
  double size;
  int weight;
  double letterSpacing;
  bool tabular;

  bool operator==(const FontKey&) const = default;
};

size_t qHash(const FontKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.family, key.fallback, key.size, key.weight, key.letterSpacing,
                    key.tabular);
}

// Fonts of one thread for one generation of the registered faces.
struct FontCache {
  quint64 generation = 0;
  QHash<FontKey, QFont> fonts;
};

// A few dozen styles are in use; more than this means sizes computed on the fly, and the
// cache starts again rather than grow without bound.
constexpr qsizetype kMaxFonts = 512;

QFont buildFont(const QdTextStyle& style) {
  // Family names that stand for installed faces are replaced by those faces here, so that
  // they keep their place in the fallback order.
  QStringList resolved;
  for (const QString& name : style.families()) {
    const QStringList substitutes = QFont::substitutes(name);
    for (const QString& face : substitutes.isEmpty() ? QStringList{name} : substitutes) {
      if (!resolved.contains(face)) resolved.append(face);
    }
  }
  QFont font;
  font.setFamilies(resolved);
  font.setPixelSize(static_cast<int>(std::lround(style.size)));
  font.setWeight(static_cast<QFont::Weight>(style.weight));
  font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

}  // namespace

void QdTextStyle::fontsChanged() { generation.fetch_add(1); }

quint64 QdTextStyle::fontGeneration() { return generation.load(); }

QdTextStyle QdTextStyle::withColor(QRgb value) const {
  QdTextStyle copy = *this;
  copy.color = value;
  return copy;
}

QdTextStyle QdTextStyle::withWeight(int value) const {
  QdTextStyle copy = *this;
  copy.weight = value;
  return copy;
}

QdTextStyle QdTextStyle::withSize(double value) const {
  QdTextStyle copy = *this;
  // Keep the line box in proportion to the size.
  copy.size = value;
  return copy;
}

QStringList QdTextStyle::families() const {
  QStringList list;
  if (tabular) {
    const QString twin = QdTabularFigures::twinOf(family);
    if (!twin.isEmpty()) list.append(twin);
  }
  list.append(family);
  for (const QString& name : fallback) {
    if (!list.contains(name)) list.append(name);
  }
  return list;
}

QFont QdTextStyle::font() const {
  thread_local FontCache cache;
  const quint64 current = fontGeneration();
  if (cache.generation != current || cache.fonts.size() >= kMaxFonts) {
    cache.fonts.clear();
    cache.generation = current;
  }
  const FontKey key{family, fallback, size, weight, letterSpacing, tabular};
  const auto found = cache.fonts.constFind(key);
  if (found != cache.fonts.constEnd()) return *found;
  return *cache.fonts.insert(key, buildFont(*this));
}

}  // namespace quendrile::design
