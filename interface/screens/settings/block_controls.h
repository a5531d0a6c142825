// Small helpers of the settings blocks that show texts and buttons from a state: a text line
// shown only when it has a text, and a kit button enabled only with an action.
#pragma once

#include <QString>
#include <functional>

#include "interface/design/qd_button.h"
#include "interface/design/qd_text.h"

namespace quendrile::screens {

// Sets the text and shows the line only when the text is not empty.
inline void showText(design::QdText* label, const QString& text) {
  label->setText(text);
  label->setVisible(!text.isEmpty());
}

// The button's action when `enabled`, else none (which disables it).
inline void setAction(design::QdButton* button, bool enabled, std::function<void()> action) {
  button->setOnPressed(enabled ? std::move(action) : std::function<void()>());
}

}  // namespace quendrile::screens
