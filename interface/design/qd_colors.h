// The colour tokens every screen draws with: one immutable record per palette (light and
// dark desktop), plus `with` to derive a record for a sub-tree with another canvas.
#pragma once

#include <QColor>
#include <QRgb>
#include <optional>
#include <string_view>

namespace quendrile::design {

enum class QdBrightness { light, dark };

struct QdColorOverrides {
  std::optional<QRgb> canvas = std::nullopt;
  std::optional<QRgb> line = std::nullopt;
  std::optional<QRgb> fill = std::nullopt;
  std::optional<QRgb> fillStrong = std::nullopt;
  std::optional<QRgb> hover = std::nullopt;
  std::optional<QRgb> raised = std::nullopt;
};

struct QdColors {
  QRgb canvas;
  QRgb sunken;
  QRgb surface;
  QRgb text;
  QRgb textSecondary;
  QRgb textMuted;
  QRgb textFaint;
  QRgb line;
  QRgb outline;
  QRgb accent;
  QRgb accentText;
  QRgb primary;
  QRgb primaryDeep;
  QRgb live;
  QRgb liveText;
  QRgb warning;
  QRgb warningText;
  QRgb negativeText;
  QRgb negative;
  QRgb positiveText;
  QRgb accentSoft;
  QRgb positiveSoft;
  QRgb warningSoft;
  QRgb negativeSoft;
  QRgb liveSoft;
  QRgb fill;
  QRgb fillStrong;
  QRgb hover;
  QRgb raised;

  // The two shared palettes, made once on first use.
  static const QdColors& lightDesktop();
  static const QdColors& darkDesktop();
  static const QdColors& of(QdBrightness brightness);

  // A copy with the given adjustable tokens replaced.
  QdColors with(const QdColorOverrides& overrides = {}) const;

  // A token as a QColor, for painting.
  static QColor c(QRgb token) { return QColor::fromRgba(token); }

  bool operator==(const QdColors&) const = default;
};

// Every token in declaration order with its name, for code that walks the whole record.
struct QdColorToken {
  std::string_view name;
  QRgb QdColors::*member;
};
inline constexpr QdColorToken kQdColorTokens[] = {
    {"canvas", &QdColors::canvas},
    {"sunken", &QdColors::sunken},
    {"surface", &QdColors::surface},
    {"text", &QdColors::text},
    {"textSecondary", &QdColors::textSecondary},
    {"textMuted", &QdColors::textMuted},
    {"textFaint", &QdColors::textFaint},
    {"line", &QdColors::line},
    {"outline", &QdColors::outline},
    {"accent", &QdColors::accent},
    {"accentText", &QdColors::accentText},
    {"primary", &QdColors::primary},
    {"primaryDeep", &QdColors::primaryDeep},
    {"live", &QdColors::live},
    {"liveText", &QdColors::liveText},
    {"warning", &QdColors::warning},
    {"warningText", &QdColors::warningText},
    {"negativeText", &QdColors::negativeText},
    {"negative", &QdColors::negative},
    {"positiveText", &QdColors::positiveText},
    {"accentSoft", &QdColors::accentSoft},
    {"positiveSoft", &QdColors::positiveSoft},
    {"warningSoft", &QdColors::warningSoft},
    {"negativeSoft", &QdColors::negativeSoft},
    {"liveSoft", &QdColors::liveSoft},
    {"fill", &QdColors::fill},
    {"fillStrong", &QdColors::fillStrong},
    {"hover", &QdColors::hover},
    {"raised", &QdColors::raised},
};

}  // namespace quendrile::design
