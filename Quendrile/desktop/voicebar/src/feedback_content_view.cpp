/*
 * Builds the row inside the capsule anew for each feedback. apply() deletes the old items, picks
 * new ones by kind, fits the text into the room the others leave, lets hud::layoutCapsule place
 * the row and returns the width to which the caller frames the surface. The wave is the one item
 * kept from call to call; pointers got from icon() or ring() are dead after the next apply().
 */
#include "Quendrile/desktop/voicebar/feedback_content_view.h"

#include <QString>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "Quendrile/desktop/hud/hud_geometry.h"
#include "Quendrile/desktop/hud/hud_symbols.h"

namespace quendrile::desktop {

using Kind = NativeFeedback::Kind;

QColor tintOf(NativeFeedback::Tone tone, bool increaseContrast) {
  if (increaseContrast) return hud::contentColour();
  switch (tone) {
    case NativeFeedback::Tone::attentionTone:
      return hud::attentionColour();
    case NativeFeedback::Tone::criticalTone:
      return hud::criticalColour();
    case NativeFeedback::Tone::plainTone:
      break;
  }
  return hud::contentColour();
}

FeedbackContentView::FeedbackContentView(QWidget* parent)
    : QWidget(parent), wave_(new hud::HudWave(this)) {
  resize(static_cast<int>(hud::kMinCapsuleWidth), static_cast<int>(hud::kCapsuleHeight));
  wave_->hide();
}

void FeedbackContentView::setAccessibilityValue(std::string value) {
  value_ = std::move(value);
  setAccessibleDescription(QString::fromStdString(value_));
}

hud::HudLabel* FeedbackContentView::fitted(const std::string& text, double room, QWidget* parent) {
  auto make = [&](const std::string& words) {
    auto* label = new hud::HudLabel(QString::fromStdString(words), hud::labelFont(),
                                    hud::contentColour(), parent);
    // Sized at once, because the caller compares the label's width with the room before any layout
    // has run.
    label->resize(label->textSize());
    return label;
  };
  hud::HudLabel* label = make(text);
  if (label->width() > room) {
    delete label;
    label = make(hud::leadingClause(text));
    // Only the widget is narrowed here. The label keeps the whole clause as its string and shows
    // it with an ellipsis.
    if (label->width() > room) label->resize(static_cast<int>(room), label->height());
  }
  return label;
}

QWidget* FeedbackContentView::keycaps(const std::vector<std::string>& keys, QWidget* parent) {
  auto* row = new QWidget(parent);
  int x = 0, height = 0;
  for (const auto& key : keys) {
    auto* cap = new hud::HudKeycap(QString::fromStdString(key), row);
    if (height == 0) height = cap->height();
    cap->move(x, 0);
    x += cap->width() + 3;
  }
  // x has run one gap past the last cap: caps 30 and 18 wide leave it at 54, so the row is 51
  // wide. Without keys x is 0 and max() keeps the width from going negative.
  row->resize(std::max(0, x - 3), height);
  return row;
}

double FeedbackContentView::apply(const NativeFeedback& feedback, const std::string& label,
                                  const std::optional<std::string>& language,
                                  const std::optional<std::string>& displayLabel,
                                  double widthLimit) {
  // Direct children only: the keycaps sit inside a row and die with it, so listing them too would
  // delete them twice. The deletion is immediate, so no old item is left beside the new ones.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != wave_) delete child;
  }
  // Both pointed at children just deleted. Kinds that make no icon or ring must leave them null.
  icon_ = nullptr;
  ring_ = nullptr;
  wave_->hide();
  const hud::DisplayOptions display = hud::displayOptions();

  std::vector<QWidget*> before, after;
  bool hasText = false;
  switch (feedback.kind()) {
    case Kind::listening:
      before.push_back(wave_);
      break;
    case Kind::processing:
      before.push_back(new hud::HudDots(this));
      break;
    default: {
      const std::string symbol(feedback.symbol());
      // A symbol name the HUD cannot draw falls back to an exclamation mark, so the capsule is not
      // left without an icon.
      icon_ = new hud::HudIcon(hud::hasSymbol(symbol) ? symbol : "exclamationmark.circle",
                               tintOf(feedback.tone(), display.increaseContrast), this);
      before.push_back(icon_);
      hasText = !feedback.is(Kind::success);
      if (feedback.is(Kind::clipboard) || feedback.is(Kind::appChanged)) {
        // The paste chord and the cancel key as this system's keyboards label them.
        after.push_back(keycaps({"Ctrl", "V"}, this));
      } else if (feedback.is(Kind::confirmCancel)) {
        after.push_back(keycaps({"Esc"}, this));
      }
    }
  }

  // The text is made last although it stands in the middle, since its room depends on the widths
  // and the number of the other items. A limit of 80 with a 16 wide icon leaves it 28.
  std::vector<QWidget*> items = before;
  if (hasText) {
    double others = 0;
    for (QWidget* item : before) others += item->width();
    for (QWidget* item : after) others += item->width();
    const double room =
        hud::textRoom(widthLimit, others, static_cast<int>(before.size() + after.size()));
    items.push_back(fitted(displayLabel.value_or(label), room, this));
  }
  items.insert(items.end(), after.begin(), after.end());

  std::vector<std::array<double, 2>> sizes;
  for (QWidget* item : items) sizes.push_back({double(item->width()), double(item->height())});
  const hud::CapsuleLayout layout = hud::layoutCapsule(sizes, widthLimit);
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i]->move(static_cast<int>(std::floor(layout.x[i])), static_cast<int>(layout.y[i]));
    // The items stay nameless so that a screen reader meets one text, the name set on the whole
    // view below.
    items[i]->setAccessibleName({});
    items[i]->show();
  }

  if (feedback.is(Kind::confirmCancel) && icon_) {
    // Made after the layout, so the ring lies over the icon and takes no width in the row.
    // QRect::center() rounds down for even sizes, hence the 1: an icon at 14 and 16 wide has its
    // centre reported as 21, and 21 + 1 - 13 puts the ring at 9.
    ring_ = new hud::HudDrainRing(this);
    const QRect box = icon_->geometry();
    ring_->move(box.center().x() + 1 - 13, box.center().y() + 1 - 13);
    ring_->show();
  }
  const int width = static_cast<int>(layout.width);
  resize(width, static_cast<int>(hud::kCapsuleHeight));

  setAccessibleName(QString::fromStdString(label));
  std::string value;
  if (feedback.is(Kind::clipboard) || feedback.is(Kind::appChanged)) {
    value = "Ctrl+V";
  } else if (feedback.is(Kind::success) && language && !language->empty()) {
    value = *language;
    // toupper() is undefined for negative values, so each byte goes in as unsigned char.
    std::transform(value.begin(), value.end(), value.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  }
  // Set for an empty value too; otherwise the description of the previous feedback would stay.
  setAccessibilityValue(value);

  if ((feedback.is(Kind::success) || feedback.is(Kind::notice)) && icon_) icon_->pop();
  return layout.width;
}

}  // namespace quendrile::desktop
