/*
 * Turns one colour record into what Qt needs to paint widgets in those colours: a palette, a base
 * font and an application style sheet. Building and installing are separate steps: buildQdTheme
 * assembles a value and changes no application state, while applyQdTheme writes that value into
 * global state, ending with the style sheet. Both the palette and the sheet draw on the same
 * record, so a colour used in both places, such as the tooltip background, has to be changed in
 * both to stay in step.
 */
#include "interface/design/qd_theme.h"

#include <QApplication>
#include <QToolTip>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_style.h"
#include "interface/design/qd_theme_access.h"

namespace quendrile::design {
namespace {

// The opacity scales the token's own alpha rather than replacing it. All four numbers are written
// as integers from 0 to 255, so an opaque token at 0.92 comes out with an alpha of about 235.
QString css(QRgb token, double opacity = 1.0) {
  const QColor color = qdWithOpacity(token, opacity);
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

// The join supplies the inner quotes and the template the outer ones, so families A and B become
// "A", "B" in fallback order. The size is written as it stands, while the QFont built from the
// same style is rounded to whole pixels.
QString cssFont(const QdTextStyle& style) {
  return QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
      .arg(style.families().join(QStringLiteral("\", \"")))
      .arg(style.size)
      .arg(style.weight);
}

// The highlight scales the accent by kQdSelectionOpacity, the same factor the selected list rows
// use in the style sheet.
QPalette paletteOf(const QdColors& c) {
  QPalette p;
  auto set = [&p](QPalette::ColorRole role, QColor color) {
    p.setColor(QPalette::All, role, color);
  };
  set(QPalette::Window, QdColors::c(c.canvas));
  set(QPalette::WindowText, QdColors::c(c.text));
  set(QPalette::Base, QdColors::c(c.surface));
  set(QPalette::AlternateBase, QdColors::c(c.hover));
  set(QPalette::Text, QdColors::c(c.text));
  set(QPalette::Button, QdColors::c(c.surface));
  set(QPalette::ButtonText, QdColors::c(c.text));
  set(QPalette::BrightText, Qt::white);
  set(QPalette::PlaceholderText, QdColors::c(c.textMuted));
  set(QPalette::Highlight, qdWithOpacity(c.accent, kQdSelectionOpacity));
  set(QPalette::HighlightedText, QdColors::c(c.text));
  set(QPalette::Link, QdColors::c(c.accentText));
  set(QPalette::LinkVisited, QdColors::c(c.accentText));
  set(QPalette::ToolTipBase, qdWithOpacity(c.text, 0.92));
  set(QPalette::ToolTipText, QdColors::c(c.surface));
  set(QPalette::Light, QdColors::c(c.raised));
  set(QPalette::Midlight, QdColors::c(c.hover));
  set(QPalette::Mid, QdColors::c(c.line));
  set(QPalette::Dark, QdColors::c(c.outline));
  set(QPalette::Shadow, QdColors::c(c.outline));
  // Has to come after the calls above: QPalette::All also writes the Disabled group, so an
  // override made earlier would be lost.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, QdColors::c(c.textMuted));
  }
  return p;
}

// Placeholder numbers start again at %1 for every block and may repeat within one, as the text
// colour does in the list rows.
QString styleSheetOf(const QdColors& c) {
  QString sheet;
  // Tooltips: the text colour nearly opaque, caption text in the surface colour.
  sheet += QStringLiteral(
               "QToolTip { color: %1; background-color: %2; border: none;"
               " border-radius: 6px; padding: 4px 8px; %3 }\n")
               .arg(css(c.surface), css(c.text, 0.92), cssFont(QdScale::caption()));
  // Pop-up menus on the surface colour with rounded corners and body text.
  sheet += QStringLiteral(
               "QMenu { background-color: %1; border: 1px solid %2;"
               " border-radius: 10px; padding: 4px; %3 }\n")
               .arg(css(c.surface), css(c.line), cssFont(QdScale::body()));
  // The selected rule sets just a background and the disabled rule just a text colour, so an item
  // that is both shows muted text on the fill.
  sheet += QStringLiteral(
               "QMenu::item { color: %1; padding: 5px 12px; border-radius: 6px; }\n"
               "QMenu::item:selected { background-color: %2; }\n"
               "QMenu::item:disabled { color: %3; }\n"
               "QMenu::separator { height: 1px; background: %4; margin: 4px 8px; }\n")
               .arg(css(c.text), css(c.fill), css(c.textMuted), css(c.line));
  // List rows: dense, rounded, body text, the hover tint under the pointer.
  sheet += QStringLiteral(
               "QListView::item { border-radius: 8px; padding: 0 12px;"
               " min-height: 40px; color: %1; }\n"
               "QListView::item:hover { background-color: %2; }\n"
               "QListView::item:selected { background-color: %3; color: %1; }\n")
               .arg(css(c.text), css(c.hover), css(c.accent, kQdSelectionOpacity));
  // Progress bars: the accent on the strong fill.
  sheet += QStringLiteral(
               "QProgressBar { background-color: %1; border: none; border-radius: 2px;"
               " max-height: 4px; text-align: center; color: transparent; }\n"
               "QProgressBar::chunk { background-color: %2; border-radius: 2px; }\n")
               .arg(css(c.fillStrong), css(c.accent));
  // Icon buttons: 28 by 28 with 16-pixel icons, rounded, tinted under the pointer.
  sheet += QStringLiteral(
               "QToolButton { color: %1; background: transparent; border: none;"
               " border-radius: 8px; min-width: 28px; min-height: 28px; padding: 0; }\n"
               "QToolButton:hover { background-color: %2; }\n"
               "QToolButton:pressed { background-color: %3; }\n")
               .arg(css(c.textMuted), css(c.text, 0.07), css(c.text, 0.14));
  // Top bars on the surface colour, 52 pixels high.
  sheet += QStringLiteral("QToolBar { background-color: %1; border: none; min-height: 52px; }\n")
               .arg(css(c.surface));
  // Dialogs on the surface colour.
  sheet += QStringLiteral("QDialog { background-color: %1; }\n").arg(css(c.surface));
  // Thin scroll bars without arrows.
  sheet += QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }\n"
               "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }\n"
               "QScrollBar::handle { background: %1; border-radius: 3px; min-height: 24px;"
               " min-width: 24px; }\n"
               "QScrollBar::handle:hover { background: %2; }\n"
               "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }\n"
               "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n")
               .arg(css(c.fillStrong), css(c.outline));
  return sheet;
}

}  // namespace

// fromRgba keeps the alpha stored in the token, which fromRgb would drop. A token with alpha 0x9C
// (156) at opacity 0.5 ends up at 78. The opacity is expected to lie between 0 and 1.
QColor qdWithOpacity(QRgb token, double opacity) {
  QColor color = QColor::fromRgba(token);
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

// The font is resolved here and not when the theme is applied, so font substitutes registered
// later do not reach a theme that is already built.
QdTheme buildQdTheme(QdBrightness brightness) {
  const QdColors& colors = QdColors::of(brightness);
  return QdTheme{
      .brightness = brightness,
      .colors = colors,
      .palette = paletteOf(colors),
      .font = QdScale::body().font(),
      .styleSheet = styleSheetOf(colors),
  };
}

void applyQdTheme(QApplication& app, const QdTheme& theme) {
  if (dynamic_cast<QdStyle*>(QApplication::style()) == nullptr) {
    // QApplication takes ownership of the style, so nothing here deletes it.
    QApplication::setStyle(new QdStyle);
  }
  QApplication::setPalette(theme.palette);
  // Tooltips keep a palette of their own and do not follow the application palette.
  QToolTip::setPalette(theme.palette);
  QApplication::setFont(theme.font);
  // QTipLabel is the class name of Qt's tooltip widget. This call must follow the general setFont,
  // which clears fonts set earlier for single classes.
  QApplication::setFont(QdScale::caption().font(), "QTipLabel");
  QdThemeAccess::setApplicationColors(theme.colors);
  app.setStyleSheet(theme.styleSheet);
}

}  // namespace quendrile::design
