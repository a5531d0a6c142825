// The kit's Qt style over Fusion: text fields filled and rounded with the focused and error
// borders (neutral and framed while read-only), list rows with the hover tint, and the kit's metrics for stock widgets.
#pragma once

#include <QProxyStyle>
#include <QRectF>

class QPainter;

namespace quendrile::design {

// A text field shows the error border while this dynamic property is true.
inline constexpr char kQdErrorProperty[] = "qdError";

// What a text field's panel shows.
struct QdFieldLook {
  bool focused = false;
  bool readOnly = false;
  bool error = false;
};

// Paints a text field's rounded panel into `box`: an editable field is filled with the primary
// border while focused; a read-only one is framed in the window colour with a neutral border,
// thicker while focused; the error border wins over both.
void qdPaintFieldPanel(QPainter& painter, const QRectF& box, const QWidget* context,
                       const QdFieldLook& look);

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
