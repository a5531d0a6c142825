/*
 * Paints the pictures of the status item and decides which one a feedback calls for. The pictures
 * start in image(), which hands a callback a transparent canvas measured in points, and the round
 * mark comes from the shared drawMark(). The plain mark, the breathing frames and the dot are kept
 * in caches that are never emptied, while the pictures with bars or a badge are painted anew on
 * each call. squared() and outlined() then work on a finished picture in raw pixels and give the
 * result the ratio of their input.
 */
#include "Quendrile/desktop/status/status_glyph.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace quendrile::desktop::status_glyph {
namespace {

// The outer bars reach at most 72% of the middle bar's height.
constexpr std::array<double, 3> barEnvelope{0.72, 1.0, 0.72};

QColor ink(bool dark) { return dark ? QColor(Qt::white) : QColor(20, 22, 27); }

// An image of `size` points at `scale`, drawn with y growing upwards from the bottom left.
QImage image(QSizeF size, double scale, const std::function<void(QPainter&)>& draw) {
  // Rounded up so that a fractional scale clips nothing: 30 points at 1.25 make 37.5, so 38
  // pixels.
  QImage result(QSize(static_cast<int>(std::ceil(size.width() * scale)),
                      static_cast<int>(std::ceil(size.height() * scale))),
                QImage::Format_ARGB32_Premultiplied);
  // Must be set before the painter opens, so that all drawing below is in points.
  result.setDevicePixelRatio(scale);
  result.fill(Qt::transparent);
  QPainter painter(&result);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(0, size.height());
  painter.scale(1, -1);
  draw(painter);
  return result;
}

// The disc with a wave and a short stem cut out of it, in the 16 x 16 box at the origin.
void drawMark(QPainter& painter, const QColor& colour) {
  // The wave is erased on a layer of its own; cutting it directly on the target would also erase
  // whatever was already painted there.
  QImage layer(painter.device()->width(), painter.device()->height(),
               QImage::Format_ARGB32_Premultiplied);
  const double scale = painter.device()->devicePixelRatioF();
  layer.setDevicePixelRatio(scale);
  layer.fill(Qt::transparent);
  {
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing);
    // The layer has the target's size and pixel ratio, so with the same transform the mark lands
    // on the same pixels.
    p.setTransform(painter.transform());
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, 14, 14));
    // Undoes the upward y axis, as the path's points count down from the top of the 16-point box.
    p.translate(0, 16);
    p.scale(1, -1);
    // DestinationOut removes what the stroke covers, so only the pen's opacity matters and its
    // black never shows.
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    QPen pen(Qt::black, 2.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath path(QPointF(0.2, 8.2));
    path.cubicTo(QPointF(1.3, 8.2), QPointF(2.1, 9.5), QPointF(3.8, 9.5));
    path.cubicTo(QPointF(5.9, 9.5), QPointF(6.6, 5.2), QPointF(8.9, 5.2));
    path.cubicTo(QPointF(10.0, 5.2), QPointF(10.6, 5.9), QPointF(10.6, 7.1));
    path.lineTo(QPointF(10.6, 11.4));
    p.drawPath(path);
  }
  painter.save();
  // The layer already contains the transform, which would otherwise apply twice. The painter's
  // opacity survives the reset and fades the mark as a whole.
  painter.resetTransform();
  painter.drawImage(QPointF(0, 0), layer);
  painter.restore();
}

double clamp01(double value) {
  // NaN needs its own test, since it fails each comparison and would pass through std::min
  // unchanged.
  if (std::isnan(value) || value < 0) return 0;
  return std::min(value, 1.0);
}

using Cache = std::map<int, QImage>;
Cache& cache(const char* name) {
  static std::map<std::string, Cache> caches;
  return caches[name];
}
// Packs frame, tone and scale in quarter steps into one number: frame 3, dark, at 1.5 gives (3 * 2
// + 1) * 16 + 6 = 118.
int key(int frame, bool dark, double scale) {
  return (frame * 2 + (dark ? 1 : 0)) * 16 + static_cast<int>(std::lround(scale * 4));
}

}  // namespace

StatusGlyph select(const NativeFeedback& feedback, bool recording) {
  using Kind = NativeFeedback::Kind;
  if (recording) return StatusGlyph::recording;
  switch (feedback.kind()) {
    case Kind::listening:
      return StatusGlyph::listening;
    case Kind::processing:
      return StatusGlyph::processing;
    case Kind::failure:
      return StatusGlyph::attention;
    case Kind::refused:
      // A refusal over a secure field keeps the resting mark; other refusals raise the badge.
      return feedback.payload() == "secure_field" ? StatusGlyph::ready : StatusGlyph::attention;
    default:
      return StatusGlyph::ready;
  }
}

// The history's order becomes left, right, middle, so {0.2, 0.3, 0.5} puts 0.5 in the middle. A
// level of 1 gives 12 points there and 8.64 outside; a level of 0 would give 3.6 and is lifted to
// the minimum of 4.
std::array<double, 3> barHeights(const std::vector<double>& levels) {
  const std::array<double, 3> ordered =
      levels.size() == 3 ? std::array<double, 3>{levels[0], levels[2], levels[1]} : restingLevels;
  std::array<double, 3> heights{};
  for (std::size_t i = 0; i < 3; ++i)
    heights[i] = std::max(4.0, (clamp01(ordered[i]) * 0.7 + 0.3) * barEnvelope[i] * 12);
  return heights;
}

// Rounding to eleven frames bounds the cached images per tone and scale; a phase of 0.24 becomes
// frame 2.
int frameNumber(double phase) { return static_cast<int>(std::lround(clamp01(phase) * 10)); }

QImage mark(bool dark, double scale) {
  Cache& marks = cache("mark");
  const int k = key(0, dark, scale);
  if (auto found = marks.find(k); found != marks.end()) return found->second;
  return marks[k] = image({16, 16}, scale, [&](QPainter& p) { drawMark(p, ink(dark)); });
}

// Not cached, because the levels vary continuously. The bars start at 21, 24.5 and 28, so the last
// one ends exactly at the 30-point edge, and each is centred on the mark's middle height.
QImage listening(const std::vector<double>& levels, bool dark, double scale) {
  const auto heights = barHeights(levels);
  return image({30, 16}, scale, [&](QPainter& p) {
    drawMark(p, ink(dark));
    p.setPen(Qt::NoPen);
    p.setBrush(ink(dark));
    for (int i = 0; i < 3; ++i)
      p.drawRoundedRect(QRectF(21 + 3.5 * i, (16 - heights[i]) / 2, 2, heights[i]), 1, 1);
  });
}

QImage breathing(double phase, bool dark, double scale) {
  const int n = frameNumber(phase);
  Cache& frames = cache("breathing");
  const int k = key(n, dark, scale);
  if (auto found = frames.find(k); found != frames.end()) return found->second;
  // Drawn from the rounded frame, not the raw phase, so the image matches its key. Frame 5 gives
  // an opacity of 0.8 and a size of 0.91.
  const double p = n / 10.0;
  return frames[k] = image({16, 16}, scale, [&](QPainter& painter) {
           painter.setOpacity(1 - 0.4 * p);
           // Moves the origin to the centre of the box so the mark shrinks in place and not
           // towards a corner.
           painter.translate(8, 8);
           painter.scale(1 - 0.18 * p, 1 - 0.18 * p);
           painter.translate(-8, -8);
           drawMark(painter, ink(dark));
         });
}

QImage recordingDot(double phase, bool dark, double scale) {
  const int n = frameNumber(phase);
  Cache& frames = cache("dot");
  const int k = key(n, dark, scale);
  if (auto found = frames.find(k); found != frames.end()) return found->second;
  return frames[k] = image({8, 16}, scale, [&](QPainter& painter) {
           // Fades from 1 at frame 0 to 0.35 at frame 10; the size stays fixed.
           painter.setOpacity(1 - 0.65 * n / 10.0);
           painter.setPen(Qt::NoPen);
           painter.setBrush(dark ? QColor::fromRgbF(1.0, 69 / 255.0, 58 / 255.0)
                                 : QColor::fromRgbF(1.0, 59 / 255.0, 48 / 255.0));
           painter.drawEllipse(QRectF(0, 4, 8, 8));
         });
}

QImage attention(bool dark, bool plain, double scale) {
  const QColor markColour = dark ? QColor(Qt::white) : QColor(Qt::black);
  const QColor badge = QColor::fromRgbF(1.0, 149 / 255.0, 0);
  return image({24, 18}, scale, [&](QPainter& p) {
    // The mark with a ring of clear space cut around the badge.
    QImage layer(p.device()->width(), p.device()->height(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
      QPainter l(&layer);
      l.setRenderHint(QPainter::Antialiasing);
      l.setTransform(p.transform());
      l.translate(4, 1);
      drawMark(l, markColour);
      l.setCompositionMode(QPainter::CompositionMode_DestinationOut);
      l.setPen(Qt::NoPen);
      l.setBrush(Qt::black);
      // In the shifted coordinates this circle is centred on (17, 14), which is (21, 15) on the
      // canvas, the centre of the badge. Its radius of 4.5 against the badge's 3 leaves a ring of
      // 1.5 points.
      l.drawEllipse(QRectF(12.5, 9.5, 9, 9));
    }
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(0, 0), layer);
    p.restore();
    p.setPen(Qt::NoPen);
    p.setBrush(plain ? markColour : badge);
    p.drawEllipse(QRectF(18, 12, 6, 6));
  });
}

// These sizes repeat the ones the drawing functions pass to image(), so both must change together.
QSizeF pointSize(StatusGlyph glyph) {
  switch (glyph) {
    case StatusGlyph::listening:
      return {30, 16};
    case StatusGlyph::recording:
      return {8, 16};
    case StatusGlyph::attention:
      return {24, 18};
    default:
      return {16, 16};
  }
}

QImage outlined(const QImage& source, bool dark) {
  const double scale = source.devicePixelRatio();
  QImage pixels = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // With a ratio of 1 the offsets below count real pixels.
  pixels.setDevicePixelRatio(1);
  // The glyph's silhouette in the rim's colour.
  QImage silhouette = pixels;
  {
    QPainter p(&silhouette);
    // SourceIn keeps the glyph's own opacity and replaces only its colour.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(silhouette.rect(), dark ? QColor(20, 22, 27) : QColor(Qt::white));
  }
  // The silhouette spread by one point in every direction.
  const int radius = std::max(1, static_cast<int>(std::lround(scale)));
  QImage rim(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  rim.fill(Qt::transparent);
  {
    QPainter p(&rim);
    for (int dy = -radius; dy <= radius; ++dy) {
      for (int dx = -radius; dx <= radius; ++dx) {
        // Stamps the silhouette at each offset inside a circle: 5 copies for a radius of 1, 13 for
        // a radius of 2.
        if (dx * dx + dy * dy <= radius * radius) p.drawImage(QPoint(dx, dy), silhouette);
      }
    }
  }
  QImage result(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  result.fill(Qt::transparent);
  {
    QPainter p(&result);
    // The rim is faded once as a finished image, so its overlapping stamps do not show as darker
    // patches.
    p.setOpacity(0.75);
    p.drawImage(QPoint(0, 0), rim);
    p.setOpacity(1);
    p.drawImage(QPoint(0, 0), pixels);
  }
  result.setDevicePixelRatio(scale);
  return result;
}

QImage squared(const QImage& source) {
  const int side = std::max(source.width(), source.height());
  QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  QImage pixels = source;
  pixels.setDevicePixelRatio(1);
  {
    QPainter p(&square);
    // A 30 x 16 image lands 7 pixels down in a 30 x 30 square; an odd remainder goes to the right
    // or bottom.
    p.drawImage(QPoint((side - source.width()) / 2, (side - source.height()) / 2), pixels);
  }
  square.setDevicePixelRatio(source.devicePixelRatio());
  return square;
}

}  // namespace quendrile::desktop::status_glyph
