/*
 * Shows a muted caption in a column whose only margin is below the text; setText() changes the
 * string in place on the text widget that the constructor built.
 */
#include "interface/screens/settings/hint_row.h"

#include <QVBoxLayout>

#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"

namespace quendrile::screens::settings_rows {

using design::QdColors;

Hint::Hint(const QString& text, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, spaceBelow);
  column->setSpacing(0);
  text_ = new design::QdText(text, design::QdScale::caption(), &QdColors::textMuted, this);
  column->addWidget(text_);
}

void Hint::setText(const QString& text) { text_->setText(text); }

}  // namespace quendrile::screens::settings_rows
