// The kit's Qt style over Fusion: text fields filled and rounded with the focused and error
// borders, list rows with the hover tint, and the kit's metrics for stock widgets.
#pragma once

#include <QProxyStyle>

namespace quendrile::design {

// A text field shows the error border while this dynamic property is true.
inline constexpr char kQdErrorProperty[] = "qdError";

class QdStyle : public QProxyStyle {
 public:
  QdStyle();

  void polish(QWidget* widget) override;
  void unpolish(QWidget* widget) override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                const QWidget* widget = nullptr,
                QStyleHintReturn* returnData = nullptr) const override;
};

}  // namespace quendrile::design
