/*
 * Adapts Qt's Fusion style to the kit's look, mainly by painting line edits itself. Polishing a
 * field sets its inner margins, and drawPrimitive later turns the field's state into a look for
 * qdPaintFieldPanel, which other code can call with a look of its own. Primitives, metrics and
 * hints that are not handled here go on to Fusion.
 */
#include "interface/design/qd_style.h"

#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {

// Border states are tested in order: error, then read-only, then focus. A field with an error
// therefore keeps the error colour when focused and only changes its border width. An editable
// field with neither error nor focus has no border.
void qdPaintFieldPanel(QPainter& painter, const QRectF& box, const QWidget* context,
                       const QdFieldLook& look) {
  const QdColors& colors = QdThemeAccess::qd(context);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(box, QdFieldMetrics::radius, QdFieldMetrics::radius);
  // An editable field is a tinted well; a read-only one is a framed box in the window colour,
  // like the other boxes that show text to read and copy.
  const QColor fill = look.readOnly ? context->palette().color(QPalette::Window)
                                    : QdColors::c(colors.fill);
  painter.fillPath(shape, fill);
  double border = 0;
  QColor borderColor;
  if (look.error) {
    border = look.focused ? QdFieldMetrics::focusedBorder : QdFieldMetrics::errorBorder;
    borderColor = QdColors::c(colors.negativeText);
  } else if (look.readOnly) {
    // Focus stays visible on a read-only field, in a neutral colour: the accent means editing.
    border = look.focused ? QdFieldMetrics::focusedBorder : QdFieldMetrics::readOnlyBorder;
    borderColor = look.focused ? QdColors::c(colors.outline)
                               : qdWithOpacity(colors.outline, kQdReadOnlyBorderOpacity);
  } else if (look.focused) {
    border = QdFieldMetrics::focusedBorder;
    borderColor = QdColors::c(colors.primary);
  }
  if (border > 0) {
    // A pen stroke is centred on its path, so the path moves in by half the width to keep the
    // stroke inside the box. A border of 2 moves it by 1 and shortens the radius by 1, which keeps
    // the outer edge on the filled shape.
    const QRectF inner = box.adjusted(border / 2, border / 2, -border / 2, -border / 2);
    painter.setPen(QPen(borderColor, border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(inner, QdFieldMetrics::radius - border / 2,
                            QdFieldMetrics::radius - border / 2);
  }
  painter.restore();
}

// The proxy style takes ownership of the Fusion instance.
QdStyle::QdStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void QdStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    // With the frame's own 2 pixels, the content sits 10 by 7 pixels inside the field.
    const int frame = pixelMetric(PM_DefaultFrameWidth, nullptr, widget);
    field->setTextMargins(QdFieldMetrics::paddingX - frame, QdFieldMetrics::paddingY - frame,
                          QdFieldMetrics::paddingX - frame, QdFieldMetrics::paddingY - frame);
    // The panel looks the same under the pointer, so hover repaints are not needed. This follows
    // the base call so that the base cannot switch them on again afterwards.
    field->setAttribute(Qt::WA_Hover, false);
  }
}

void QdStyle::unpolish(QWidget* widget) {
  // Clears the margins set in polish, so that they do not add to those of the next style.
  if (auto* field = qobject_cast<QLineEdit*>(widget)) field->setTextMargins(0, 0, 0, 0);
  QProxyStyle::unpolish(widget);
}

void QdStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const {
  // Without a widget there is no palette or theme to read, so the panel is left to Fusion.
  if (element == PE_PanelLineEdit && widget != nullptr) {
    const auto* field = qobject_cast<const QLineEdit*>(widget);
    // The option flag is enough by itself, as the widget may be something other than a line edit.
    const bool readOnly =
        (option->state & State_ReadOnly) || (field != nullptr && field->isReadOnly());
    qdPaintFieldPanel(*painter, QRectF(option->rect), widget,
                      {.focused = bool(option->state & State_HasFocus),
                       .readOnly = readOnly,
                       .error = widget->property(kQdErrorProperty).toBool()});
    return;
  }
  if (element == PE_FrameLineEdit) return;   // the panel draws the whole field
  if (element == PE_FrameFocusRect) return;  // the kit draws its own focus indication
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int QdStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                         const QWidget* widget) const {
  switch (metric) {
    case PM_ButtonIconSize:
    case PM_SmallIconSize:
      return 16;
    case PM_ToolTipLabelFrameWidth:
      return 0;
    default:
      return QProxyStyle::pixelMetric(metric, option, widget);
  }
}

int QdStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                       QStyleHintReturn* returnData) const {
  switch (hint) {
    case SH_ToolTip_WakeUpDelay:
      return kQdTooltipDelayMs;
    case SH_Button_FocusPolicy:
      // Buttons that follow the style hint take focus from Tab but not from a click.
      return Qt::TabFocus;
    default:
      return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
}

}  // namespace quendrile::design
