/*
 * Draws the parts of a capsule-shaped HUD as small QWidgets: a surface made of shadow, material
 * and plate, and separate widgets for wave, dots, label, keycap, ring and icon. Motion is kept as
 * a start time with a curve, and painting works out the present value from now(), so a late frame
 * still shows the right state. Starting a timed motion records it and asks a ticker to run until
 * its end. Display options are read when a motion or material is set up, so a changed option shows
 * at the next such call.
 */
#include "Quendrile/desktop/hud/hud_views.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <vector>

#include "Quendrile/desktop/hud/hud_symbols.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::desktop::hud {

// ---- TransformEffect ----

TransformEffect::TransformEffect(QWidget* view) : QGraphicsEffect(view), ticker_(view) {
  setEnabled(false);
}

// A key names one animation. Adding it again replaces the old one at once and starts at the given
// `from`, not where the old one stood. The prune timed for the old one may still fire, but it
// removes finished entries only, so the new one stays.
void TransformEffect::add(const std::string& key, Transform from, Transform to, double seconds,
                          TimingCurve curve, bool holdsEnd) {
  Animation progress{now(), seconds, curve, 0, 1, holdsEnd};
  animations_[key] = Running{progress, from, to};
  setEnabled(true);
  ticker_.runUntil(progress.start + seconds);
  // The queue can outlive this effect, which is a child of its view; the QPointer turns a late
  // call into nothing.
  dispatch::mainQueue().after(dispatch::seconds(seconds), [self = QPointer(this)] {
    if (self) self->prune();
  });
  update();
}

// This is how an animation that holds its end is let go, since prune by itself keeps such entries.
void TransformEffect::remove(const std::string& key) {
  animations_.erase(key);
  prune();
}

void TransformEffect::prune() {
  std::erase_if(animations_, [at = now()](const auto& entry) {
    return entry.second.progress.finished(at) && !entry.second.progress.holdsEnd;
  });
  // With no entries left the effect is off and Qt paints the view directly. A held end keeps it
  // on, because its final transform must still be applied.
  setEnabled(!animations_.empty());
  update();
}

TransformEffect::Transform TransformEffect::current() const {
  const double at = now();
  Transform combined;
  for (const auto& [key, running] : animations_) {
    // A finished entry that has not been pruned yet is ignored, so a late prune does not show.
    if (running.progress.finished(at) && !running.progress.holdsEnd) continue;
    const double p = running.progress.valueAt(at);
    // Scales multiply and offsets add. One entry half way from 0.4 to 1 gives 0.7; a second one
    // standing at 0.9 makes the total 0.63.
    combined.scale *= running.from.scale + (running.to.scale - running.from.scale) * p;
    combined.down += running.from.down + (running.to.down - running.from.down) * p;
  }
  return combined;
}

void TransformEffect::draw(QPainter* painter) {
  const Transform t = current();
  if (t.scale == 1 && t.down == 0) {
    drawSource(painter);
    return;
  }
  QPoint offset;
  const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
  const QRectF bounds = sourceBoundingRect(Qt::LogicalCoordinates);
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  // The last call acts on the points first: the centre moves to the origin, the scale is applied,
  // then the centre goes back, lowered by `down`. The offset lies outside the scale, so 10 down
  // stays 10 at scale 0.5.
  painter->translate(bounds.center() + QPointF(0, t.down));
  painter->scale(t.scale, t.scale);
  painter->translate(-bounds.center());
  painter->drawPixmap(offset, pixmap);
  painter->restore();
}

// ---- shadow ----

namespace {

QPainterPath capsulePath(const QRectF& rect) {
  QPainterPath path;
  const double radius = rect.height() / 2;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

// Three box-blur passes over the alpha channel approximate a Gaussian of `sigma` pixels.
void blurAlpha(QImage& image, double sigma) {
  // At sigma 14 the radius is 14 and the box 29 wide. Such a box has a variance of (29 * 29 - 1) /
  // 12 = 70, so three passes give 210, a deviation of about 14.5.
  const int w = image.width(), h = image.height();
  const int radius = std::max(1, static_cast<int>(std::lround(sigma)));
  std::vector<float> alpha(static_cast<std::size_t>(w) * h), scratch(alpha.size());
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) alpha[y * w + x] = static_cast<float>(qAlpha(line[x]));
  }
  auto pass = [&](bool horizontal) {
    const int outer = horizontal ? h : w, inner = horizontal ? w : h;
    for (int o = 0; o < outer; ++o) {
      // Indices past the border repeat the edge pixel, so the window below can run over both ends.
      auto at = [&](int i) -> float& {
        const int c = std::clamp(i, 0, inner - 1);
        return horizontal ? alpha[o * w + c] : alpha[c * w + o];
      };
      // A running sum keeps the cost per pixel the same for any radius: after pixel i is written,
      // the window gains i + radius + 1 and loses i - radius.
      float sum = 0;
      for (int i = -radius; i <= radius; ++i) sum += at(i);
      for (int i = 0; i < inner; ++i) {
        (horizontal ? scratch[o * w + i] : scratch[i * w + o]) = sum / (2 * radius + 1);
        sum += at(i + radius + 1) - at(i - radius);
      }
    }
    // The result becomes the input of the next pass.
    alpha.swap(scratch);
  };
  for (int i = 0; i < 3; ++i) {
    pass(true);
    pass(false);
  }
  for (int y = 0; y < h; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const int a = std::clamp(static_cast<int>(std::lround(alpha[y * w + x])), 0, 255);
      // Only the blurred alpha is kept. Black has zero colour channels, so the pixel is valid in
      // the premultiplied format at any alpha.
      line[x] = qRgba(0, 0, 0, a);
    }
  }
}

// The shadow of a 36-point capsule with its 40-point margin, at scale 2 (118 by 116 points).
const QImage& shadowImage() {
  // Built once, on the first call, and shared by all shadow views.
  static const QImage image = [] {
    QImage out(236, 232, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    // The width of 38 is two round ends of 18 and a straight column of 2 from x = 58 to 60. That
    // column is pixels 116 to 120, the part HudShadowView stretches.
    const QRectF capsule(40, 40, 38, 36);
    {
      // The block ends this painter before blurAlpha works on the pixels directly.
      QPainter p(&out);
      p.setRenderHint(QPainter::Antialiasing);
      p.scale(2, 2);
      // The shadow of the inset capsule falls 10 points down, black at 36 %.
      p.fillPath(capsulePath(capsule.adjusted(8, 8, -8, -8).translated(0, 10)),
                 QColor::fromRgbF(0, 0, 0, 0.36f));
    }
    blurAlpha(out, 14);  // the blur of 56 device pixels is a deviation of about 14 pixels
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    QPainterPath outside;
    outside.addRect(0, 0, 118, 116);
    outside = outside.subtracted(capsulePath(capsule));
    // The shadow is cut out under the capsule, or it would darken what shows through a translucent
    // plate.
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.fillPath(capsulePath(capsule), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setClipPath(outside);
    p.setPen(QPen(outerHairlineColour(), 0.5));
    // A pen of 0.5 reaches 0.25 to either side of its path, so moving the path out by 0.25 puts
    // the hairline's inner edge on the capsule's edge.
    p.drawPath(capsulePath(capsule.adjusted(-0.25, -0.25, 0.25, 0.25)));
    return out;
  }();
  return image;
}

}  // namespace

HudShadowView::HudShadowView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HudShadowView::paintEvent(QPaintEvent*) {
  // Only a 2-point column in the middle stretches; both ends are drawn as they are.
  const QImage& image = shadowImage();
  QPainter p(this);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  // The source is in pixels at scale 2, the target in points. A view 144 wide gets ends of 58 and
  // a middle of 28. Below 116 the middle vanishes and the ends overlap.
  const double w = width(), h = height();
  p.drawImage(QRectF(0, 0, 58, h), image, QRectF(0, 0, 116, 232));
  p.drawImage(QRectF(58, 0, std::max(0.0, w - 116), h), image, QRectF(116, 0, 4, 232));
  p.drawImage(QRectF(w - 58, 0, 58, h), image, QRectF(120, 0, 116, 232));
}

// ---- plate, material, surface ----

HudPlate::HudPlate(QWidget* parent) : QWidget(parent), borderColour(innerHairlineColour()) {}

void HudPlate::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, !opaque);
  QColor fill = plateColour();
  fill.setAlphaF(static_cast<float>(fillAlpha));
  const QRectF bounds = rect();
  p.fillPath(capsulePath(bounds), fill);
  // The stroke is centred on its path; moving it in by half its width keeps the whole border
  // inside the widget, where it is not clipped.
  const double inset = borderWidth / 2;
  p.setPen(QPen(borderColour, borderWidth));
  p.drawPath(capsulePath(bounds.adjusted(inset, inset, -inset, -inset)));
}

HudMaterial::HudMaterial(QWidget* parent) : QWidget(parent) {}

void HudMaterial::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The plate is painted over this fill. With the plate at 0.62 the two together cover 1 - 0.5 *
  // 0.38 = 0.81 of what lies behind.
  p.fillPath(capsulePath(rect()), QColor::fromRgbF(0.11f, 0.11f, 0.12f, 0.5f));
}

HudSurface::HudSurface(QWidget* parent, QSizeF capsuleSize)
    : QWidget(parent),
      dropShadow_(new HudShadowView(this)),
      plate_(new HudPlate(this)),
      transform_(new TransformEffect(this)) {
  setGraphicsEffect(transform_);
  // The capsule's top left corner is the origin, so the margin gives the frame negative
  // coordinates. toAlignedRect widens fractional sizes to whole ones.
  setFrame(QRectF(QPointF(0, 0), capsuleSize)
               .adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin)
               .toAlignedRect());
  // Comes after setFrame because a new material copies the plate's geometry.
  updateMaterial();
}

void HudSurface::setFrame(const QRect& frame) {
  // Qt holds back the resize event of a hidden widget until it is shown, so the parts are laid out
  // here directly.
  setGeometry(frame);
  layoutParts();
}

void HudSurface::resizeEvent(QResizeEvent*) { layoutParts(); }

void HudSurface::layoutParts() {
  dropShadow_->setGeometry(rect());
  const QRect capsule =
      rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
  plate_->setGeometry(capsule);
  if (blur_) blur_->setGeometry(capsule);
}

// An empty argument means the system's setting. Reduced transparency gives a solid plate without
// shadow; more contrast gives a solid plate with a stronger border and keeps the shadow. Either
// one drops the material.
void HudSurface::updateMaterial(std::optional<bool> reduceTransparency,
                                std::optional<bool> increaseContrast) {
  const DisplayOptions system = displayOptions();
  const bool reduce = reduceTransparency.value_or(system.reduceTransparency);
  const bool contrast = increaseContrast.value_or(system.increaseContrast);
  // The material is rebuilt on each call, so a pointer taken from an earlier one is dead. Clearing
  // blur_ keeps layoutParts from touching the deleted widget.
  delete blur_;
  blur_ = nullptr;
  if (!reduce && !contrast) {
    blur_ = new HudMaterial(this);
    blur_->setGeometry(plate_->geometry());
    blur_->stackUnder(plate_);
    // A child created after its parent was shown stays hidden until it is shown itself.
    blur_->show();
  }
  plate_->fillAlpha = reduce || contrast ? 1.0 : 0.62;
  plate_->borderWidth = contrast ? 1.0 : 0.5;
  plate_->borderColour = contrast ? QColor::fromRgbF(1, 1, 1, 0.7f) : innerHairlineColour();
  plate_->opaque = reduce;
  dropShadow_->setVisible(!reduce);
  plate_->update();
}

// ---- wave ----

HudWave::HudWave(QWidget* parent) : QWidget(parent), ticker_(this) {
  resize(static_cast<int>(kWaveWidth), static_cast<int>(kWaveHeight));
  apply(false);
}

// The history runs from oldest to newest. The rotation brings the oldest level to the back, where
// the new one overwrites it.
void HudWave::push(double level) {
  std::rotate(history_.begin(), history_.begin() + 1, history_.end());
  history_.back() = shaped(level);
  apply(true);
}

void HudWave::apply(bool animated) {
  const auto levels = displayOptions().reduceMotion ? kRestingLevels : barLevels(history_);
  // barHeights mixes from_, to_ and motion_, so it must be read before to_ and motion_ change. A
  // push in the middle of a move then goes on from the heights on screen instead of jumping.
  from_ = barHeights();
  to_ = heights(levels);
  motion_ = Animation{now(), animated ? 0.1 : 0, kLinear, 0, 1, true};
  if (animated) ticker_.runUntil(motion_.start + motion_.duration);
  update();
}

std::array<double, 5> HudWave::barHeights() const {
  const double p = motion_.valueAt(now());
  std::array<double, 5> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = from_[i] + (to_[i] - from_[i]) * p;
  return out;
}

void HudWave::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(contentColour());
  const auto h = barHeights();
  for (int i = 0; i < 5; ++i) {
    // Bars are 3 wide with gaps of 3, so the fifth ends at 4 * 6 + 3 = 27. They grow both ways
    // from y = 8: a height of 4 spans 6 to 10.
    p.drawRoundedRect(QRectF(6 * i, 8 - h[i] / 2, 3, h[i]), 1.5, 1.5);
  }
}

// ---- dots ----

HudDots::HudDots(QWidget* parent) : QWidget(parent), ticker_(this) { resize(18, 16); }

// Every showing starts the cycle afresh. Under reduced motion start_ stays empty, and the dots are
// painted still and at full strength.
void HudDots::showEvent(QShowEvent*) {
  ticker_.stop();
  start_.reset();
  if (!displayOptions().reduceMotion) {
    start_ = now();
    ticker_.runForever();
  }
}

void HudDots::hideEvent(QHideEvent*) {
  ticker_.stop();
  start_.reset();
}

void HudDots::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const double at = now();
  for (int i = 0; i < 3; ++i) {
    double opacity = 1, rise = 0;
    if (start_) {
      // Key frames at 0, 0.3, 0.6 and 1 of each second: brighten and rise, then settle.
      const double local = at - (*start_ + 0.15 * i);
      const double phase = local < 0 ? 0 : std::fmod(local, 1.0);
      opacity = 0.3;
      if (phase < 0.3) {
        // At phase 0.15 the curve is half way, so the opacity is 0.65 and the rise 1.
        const double k = kEaseInOut.valueAt(phase / 0.3);
        opacity = 0.3 + 0.7 * k;
        rise = 2 * k;
      } else if (phase < 0.6) {
        const double k = kEaseInOut.valueAt((phase - 0.3) / 0.3);
        opacity = 1 - 0.7 * k;
        rise = 2 * (1 - k);
      }
    }
    QColor colour = contentColour();
    colour.setAlphaF(static_cast<float>(opacity));
    p.setBrush(colour);
    p.drawEllipse(QRectF(7 * i, 6 - rise, 4, 4));
  }
}

// ---- label, keycap ----

HudLabel::HudLabel(QString text, QFont font, QColor colour, QWidget* parent)
    : QWidget(parent),
      font_(std::move(font)),
      colour_(std::move(colour)),
      string_(std::move(text)) {}

QSize HudLabel::textSize() const {
  // Rounding up matters: a label resized to a width even a fraction too small would have its text
  // cut by shownText.
  const QFontMetricsF metrics(font_);
  return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(string_))),
               static_cast<int>(std::ceil(metrics.height())));
}

QString HudLabel::shownText() const {
  return QFontMetricsF(font_).elidedText(string_, Qt::ElideRight, width());
}

void HudLabel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setFont(font_);
  p.setPen(colour_);
  p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shownText());
}

HudKeycap::HudKeycap(QString key, QWidget* parent) : QWidget(parent), key_(std::move(key)) {
  const QFontMetricsF metrics(keycapLabelFont());
  resize(static_cast<int>(keycapWidth(metrics.horizontalAdvance(key_))), 20);
}

void HudKeycap::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(keycapColour());
  p.drawRoundedRect(QRectF(rect()), 6, 6);
  const QFontMetricsF metrics(keycapLabelFont());
  p.setFont(keycapLabelFont());
  p.setPen(contentColour());
  const double textWidth = metrics.horizontalAdvance(key_);
  // Drawing at a point sets the baseline, not the top, so the ascent is added to the centred
  // line's top edge.
  p.drawText(
      QPointF((width() - textWidth) / 2, (height() - metrics.height()) / 2 + metrics.ascent()),
      key_);
}

// ---- drain ring ----

HudDrainRing::HudDrainRing(QWidget* parent) : QWidget(parent), ticker_(this) { resize(26, 26); }

// Under reduced motion drain_ stays empty and strokeEnd reports a full ring. Otherwise the held
// end keeps the ring empty once the time is up.
void HudDrainRing::drain(double seconds) {
  drain_.reset();
  if (!displayOptions().reduceMotion) {
    drain_ = Animation{now(), seconds, kLinear, 1, 0, true};
    ticker_.runUntil(drain_->start + seconds);
  }
  update();
}

double HudDrainRing::strokeEnd() const { return drain_ ? drain_->valueAt(now()) : 1.0; }

void HudDrainRing::paintEvent(QPaintEvent*) {
  const double end = strokeEnd();
  // The round cap could leave a dot even on an arc of no length.
  if (end <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setOpacity(0.55);
  p.setPen(QPen(contentColour(), 2.0 * 26 / 34, Qt::SolidLine, Qt::RoundCap));
  // The radius comes to about 11.09 and the pen to 1.53, so the stroke reaches 11.85 from the
  // centre and fits the 13 available.
  const double radius = 14.5 * 26 / 34;
  const QRectF circle(13 - radius, 13 - radius, 2 * radius, 2 * radius);
  // From the top, clockwise.
  p.drawArc(circle, 90 * 16, -static_cast<int>(std::lround(end * 360 * 16)));
}

// ---- icon ----

HudIcon::HudIcon(std::string symbol, QColor tint, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), tint_(std::move(tint)), ticker_(this) {
  resize(16, 16);
}

void HudIcon::pop() {
  if (displayOptions().reduceMotion) return;
  // Grows from 0.4 to full size; scaleNow is 1 for an icon that has not popped.
  pop_ = Animation{now(), 0.45, kSpring, 0.4, 1, false};
  ticker_.runUntil(pop_->start + pop_->duration);
}

double HudIcon::scaleNow() const { return pop_ ? pop_->valueAt(now()) : 1.0; }

void HudIcon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double scale = scaleNow();
  // Scales about the middle of the 16 by 16 icon, not its corner.
  p.translate(8, 8);
  p.scale(scale, scale);
  p.translate(-8, -8);
  drawSymbol(p, symbol_, QRectF(0, 0, 16, 16), tint_);
}

}  // namespace quendrile::desktop::hud
