/*
 * Drives a floating capsule from state words: show() drops repeats and selects a feedback,
 * present() puts it on a panel built on first use, and dismiss() fades it out. Each presentation
 * or dismissal raises generation_, and delayed callbacks compare the number they captured with it,
 * so one that has been overtaken does nothing. They also hold a weak pointer to alive_, which
 * expires with the bar. Timers and delays run on the dispatch main queue, which has to be in place
 * before the bar is used.
 */
#include "Quendrile/desktop/voicebar/voice_bar.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "Quendrile/desktop/hud/hud_geometry.h"
#include "platform/dispatch/main_queue.h"

namespace quendrile::desktop {

using Kind = NativeFeedback::Kind;

namespace {

constexpr double kFadeSeconds = 0.22;
constexpr double kMoveSeconds = 0.38;
constexpr double kFrame = 1.0 / 60;

// The capsule grown by the shadow margin on each side. toAlignedRect() rounds outwards, so a
// fractional edge stays inside the frame.
QRect surfaceFrameFor(double capsuleWidth) {
  const hud::Rect capsule = hud::capsuleRect(capsuleWidth);
  return QRectF(capsule.x, capsule.y, capsule.width, capsule.height)
      .adjusted(-hud::kShadowMargin, -hud::kShadowMargin, hud::kShadowMargin, hud::kShadowMargin)
      .toAlignedRect();
}

QRect lerp(const QRect& a, const QRect& b, double p) {
  // Each number is rounded by itself: from 100 to 60 at p 0.25 gives 90.
  auto mix = [p](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * p)); };
  return QRect(mix(a.x(), b.x()), mix(a.y(), b.y()), mix(a.width(), b.width()),
               mix(a.height(), b.height()));
}

}  // namespace

VoiceBar::VoiceBar() : feedback_(NativeFeedback::of(Kind::ready)) {
  // The receiver of every screen connection below; destroying it cuts them all, so no signal
  // reaches a bar that is gone.
  screenObserver_ = std::make_unique<QObject>();
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    auto watch = [this](QScreen* screen) {
      QObject::connect(screen, &QScreen::availableGeometryChanged, screenObserver_.get(),
                       [this] { screensChanged(); });
    };
    // Screens already present are watched here, later ones as they are added.
    for (QScreen* screen : QGuiApplication::screens()) watch(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, screenObserver_.get(),
                     [this, watch](QScreen* screen) {
                       watch(screen);
                       screensChanged();
                     });
    QObject::connect(app, &QGuiApplication::screenRemoved, screenObserver_.get(),
                     [this] { screensChanged(); });
  }
}

VoiceBar::~VoiceBar() {
  *alive_ = false;
  // The timers go before the panel, because their callbacks touch the panel and the widgets inside
  // it.
  timer_.reset();
  fadeTimer_.reset();
  frameTimer_.reset();
  screenObserver_.reset();
  delete panel_.data();
}

std::string VoiceBar::displayLabel(const NativeFeedback& feedback, const MenuStrings& copy) {
  // The qualified name reaches the free function; an unqualified one would find this method and
  // recurse.
  return desktop::displayLabel(feedback, copy);
}

void VoiceBar::show(const std::string& state, const std::optional<std::string>& outcome) {
  if (state == previousState_ && outcome == previousOutcome_) return;
  // Kept before it is overwritten, since the choice depends on the step from the old state to the
  // new. Where select() answers nothing the bar stays as it is, but the new words are still
  // remembered.
  const std::string previous = previousState_;
  previousState_ = state;
  previousOutcome_ = outcome;
  const auto detail = outcome ? std::optional<std::string_view>(*outcome) : std::nullopt;
  if (auto selected = NativeFeedback::select(previous, state, detail)) present(*selected);
}

void VoiceBar::present(const NativeFeedback& feedback) { presentHolding(feedback, true); }

void VoiceBar::presentHolding(const NativeFeedback& feedback, bool dismissAfterHold) {
  // From here on, holds and returns scheduled for an earlier feedback are void.
  const std::uint64_t generation = ++generation_;
  feedback_ = feedback;
  // A cancelled feedback is never drawn; it only takes the bar away. The remembered state words
  // stay, so show() still recognises a repeat.
  if (feedback.is(Kind::cancelled)) {
    dismiss(false);
    return;
  }
  if (!panel_ && !build()) return;
  // A panel that is fading out is still visible to Qt but counts as gone, so it is placed afresh
  // and brought back instead of nudged.
  if (!panel_->isVisible() || leaving_) {
    // Must come before refresh(), which lays out the content with the width limit found here.
    reposition();
    refresh(false);
    appear();
  } else {
    refresh(true);
    nudge();
  }
  panel_->show();
  panel_->raise();
  // Comes after show(), because polling does not start for a hidden panel.
  updatePolling();
  if (!dismissAfterHold) return;
  // A feedback without a hold time stays until something replaces or dismisses it.
  if (auto hold = feedback.holdSeconds()) {
    dispatch::mainQueue().after(dispatch::seconds(*hold),
                                [this, alive = std::weak_ptr<bool>(alive_), generation] {
                                  if (alive.expired() || generation_ != generation) return;
                                  dismiss(false);
                                });
  }
}

void VoiceBar::showCancelConfirm(int elapsedSeconds) {
  // Set first, since present() leads to refresh(), which reads it for the accessible value.
  confirmElapsed_ = elapsedSeconds;
  // The current feedback is passed by value, so it is copied before present() overwrites
  // feedback_.
  presentFor(NativeFeedback::of(Kind::confirmCancel), 2, feedback_);
  if (content_ && content_->ring()) content_->ring()->drain(2);
}

void VoiceBar::showCancelKeyTaken(const std::string& keyName) {
  presentFor(NativeFeedback::cancelKeyTaken(keyName), 4, feedback_);
}

void VoiceBar::presentFor(const NativeFeedback& feedback, double seconds, NativeFeedback kept) {
  present(feedback);
  // Read after present(), which raises the number; one read earlier would never match and the kept
  // feedback would not return.
  const std::uint64_t generation = generation_;
  dispatch::mainQueue().after(dispatch::seconds(seconds),
                              [this, alive = std::weak_ptr<bool>(alive_), generation, kept] {
                                if (alive.expired() || generation_ != generation) return;
                                present(kept);
                              });
}

void VoiceBar::showAside(const NativeFeedback& feedback) {
  const bool showing = panel_ && panel_->isVisible() && !leaving_;
  // With nothing on screen there is nothing to come back to, so the feedback is shown in the
  // ordinary way with its own hold.
  if (!showing) return present(feedback);
  const NativeFeedback kept = feedback_;
  // At least two seconds: a hold of 1.2 or none gives 2, a hold of 3 gives 3.
  presentAside(feedback, std::max(2.0, feedback.holdSeconds().value_or(2.0)), kept);
}

void VoiceBar::presentAside(const NativeFeedback& feedback, double seconds, NativeFeedback kept) {
  // The feedback's own hold is left out, because its dismissal would raise generation_ and the
  // kept feedback would not come back.
  presentHolding(feedback, false);
  const std::uint64_t generation = generation_;
  dispatch::mainQueue().after(dispatch::seconds(seconds),
                              [this, alive = std::weak_ptr<bool>(alive_), generation, kept] {
                                if (alive.expired() || generation_ != generation) return;
                                present(kept);
                              });
}

void VoiceBar::dismiss(bool resetState) {
  // After a reset the next show() is compared with "idle", so the state word shown last can appear
  // again.
  if (resetState) {
    previousState_ = "idle";
    previousOutcome_.reset();
  }
  const std::uint64_t generation = ++generation_;
  timer_.reset();
  if (!panel_ || !panel_->isVisible() || leaving_) return;
  leaving_ = true;
  if (!hud::displayOptions().reduceMotion) {
    surface_->transform()->add("leave", {}, {0.9, 18}, 0.4, hud::kSpring, true);
  }
  fadeTo(0, [this, generation] {
    // A feedback presented during the fade has raised the number, and hiding the panel now would
    // take that feedback away.
    if (generation_ != generation) return;
    leaving_ = false;
    panel_->hide();
    surface_->transform()->remove("leave");
    // Flattens the wave while it is out of sight, so the next listening does not open with old
    // levels.
    content_->wave()->setHistory({0, 0, 0, 0, 0});
    content_->wave()->apply(false);
  });
}

void VoiceBar::refresh(bool animated) {
  if (!panel_) return;
  const std::string label = feedback_.label(copy_);
  const double width =
      content_->apply(feedback_, label, language(), displayLabel(feedback_, copy_), widthLimit_);
  // Has to follow apply(), which sets an empty value for this kind.
  if (feedback_.is(Kind::confirmCancel)) {
    content_->setAccessibilityValue(hud::elapsedText(confirmElapsed_));
  }
  const QRect target = surfaceFrameFor(width);
  // Stops a move still under way, which would go on pulling the surface towards its old target.
  frameTimer_.reset();
  if (animated && !hud::displayOptions().reduceMotion && surface_->geometry() != target) {
    // The content starts centred in the plate as it now is and slides to 0 while the plate
    // changes: a plate of 200 and content of 120 start it at 40. Wider content starts at a
    // negative offset.
    const QPoint contentFrom((surface_->plate()->width() - static_cast<int>(width)) / 2, 0);
    content_->move(contentFrom);
    moveFrames(surface_->geometry(), target, contentFrom);
  } else {
    surface_->setFrame(target);
    content_->move(0, 0);
  }
  updateMask();
}

void VoiceBar::setCopy(MenuStrings copy) {
  copy_ = std::move(copy);
  refresh(false);
}

void VoiceBar::displayOptionsChanged() {
  if (surface_) surface_->updateMaterial();
  refresh(false);
  updatePolling();
}

void VoiceBar::screensChanged() {
  // A hidden bar needs nothing here, as it is placed again before it next appears.
  if (!panel_ || !panel_->isVisible()) return;
  reposition();
  refresh(false);
}

bool VoiceBar::build() {
  // The flags and attributes together keep the keyboard focus in the window the user works in and
  // let mouse presses through. On X11 the window manager is bypassed, so the position set in
  // reposition() stands.
  auto* panel =
      new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                               Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
  panel->setObjectName("voiceBar");
  panel->setAttribute(Qt::WA_ShowWithoutActivating);
  panel->setAttribute(Qt::WA_TransparentForMouseEvents);
  panel->setAttribute(Qt::WA_X11DoNotAcceptFocus);
  panel->setFocusPolicy(Qt::NoFocus);
  // Decided once for this panel, because Qt wants a translucent background requested before the
  // native window exists.
  opaque_ = hud::displayOptions().reduceTransparency;
  if (!opaque_) {
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_NoSystemBackground);
  } else {
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, hud::plateColour());
    panel->setPalette(palette);
  }
  // The window keeps this size; a change of width moves only the surface inside it.
  panel->setFixedSize(static_cast<int>(hud::kPanelWidth), static_cast<int>(hud::kPanelHeight));
  panel_ = panel;
  surface_ = new hud::HudSurface(panel, QSizeF(hud::kMinCapsuleWidth, hud::kCapsuleHeight));
  content_ = new FeedbackContentView(surface_->plate());
  surface_->setAccessibleName({});
  return true;
}

void VoiceBar::reposition() {
  // The bar goes to the screen with the mouse pointer, else to the primary one. With no screen at
  // all the last place and width limit stay.
  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect visible = screen->availableGeometry();
  widthLimit_ = hud::widthLimitFor(visible.width());
  const auto origin = hud::panelOrigin({double(visible.x()), double(visible.y()),
                                        double(visible.width()), double(visible.height())});
  // floor() and not a bare cast, because screens left of or above the primary one have negative
  // coordinates: -10.5 becomes -11, where a cast gives -10.
  panel_->move(static_cast<int>(std::floor(origin[0])), static_cast<int>(std::floor(origin[1])));
}

void VoiceBar::appear() {
  leaving_ = false;
  surface_->transform()->remove("leave");
  // Only a hidden panel starts from nothing. One caught while leaving keeps its opacity, and the
  // fade goes on from there.
  if (!panel_->isVisible()) panel_->setWindowOpacity(0);
  fadeTo(1, nullptr);
  if (!hud::displayOptions().reduceMotion) {
    surface_->transform()->add("enter", {0.9, 18}, {}, 0.4, hud::kSpring, false);
  }
}

void VoiceBar::nudge() {
  if (hud::displayOptions().reduceMotion) return;
  surface_->transform()->add("nudge", {0.96, 0}, {}, 0.26, hud::kSpring, false);
}

void VoiceBar::updatePolling() {
  // The old timer goes in every case, so any change away from listening stops the sampling.
  timer_.reset();
  if (!panel_ || !panel_->isVisible() || !feedback_.is(Kind::listening) ||
      hud::displayOptions().reduceMotion) {
    return;
  }
  timer_ = std::make_unique<dispatch::RepeatingTimer>(
      dispatch::mainQueue(), dispatch::seconds(0.1), dispatch::seconds(0.1),
      dispatch::seconds(0.025), [this] { content_->wave()->push(level()); });
  timer_->start();
}

void VoiceBar::fadeTo(double opacity, std::function<void()> done) {
  // Starts from the opacity of the moment, so a fade that turns round midway does not jump.
  const hud::Animation fade{hud::now(), kFadeSeconds, hud::kLinear, panel_->windowOpacity(),
                            opacity,    true};
  fadeTimer_ = std::make_unique<dispatch::RepeatingTimer>(
      dispatch::mainQueue(), dispatch::seconds(kFrame), dispatch::seconds(kFrame),
      dispatch::Duration::zero(), [this, fade] {
        const double at = hud::now();
        panel_->setWindowOpacity(fade.valueAt(at));
        // Cancelled and not reset, since resetting would destroy the timer while its own callback
        // runs.
        if (fade.finished(at)) fadeTimer_->cancel();
      });
  fadeTimer_->start();
  if (done) {
    // This delay is separate from the timer, and a later fade does not call it off. A caller whose
    // done must not run late has to check the generation itself, as dismiss() does.
    dispatch::mainQueue().after(dispatch::seconds(kFadeSeconds),
                                [alive = std::weak_ptr<bool>(alive_), done = std::move(done)] {
                                  if (!alive.expired()) done();
                                });
  }
}

void VoiceBar::moveFrames(QRect surfaceFrom, QRect surfaceTo, QPoint contentFrom) {
  const hud::Animation move{hud::now(), kMoveSeconds, hud::kEase, 0, 1, true};
  frameTimer_ = std::make_unique<dispatch::RepeatingTimer>(
      dispatch::mainQueue(), dispatch::seconds(kFrame), dispatch::seconds(kFrame),
      dispatch::Duration::zero(), [=, this] {
        const double at = hud::now();
        const double p = move.valueAt(at);
        surface_->setFrame(lerp(surfaceFrom, surfaceTo, p));
        // The offset shrinks as the frame moves: from 40 it is 20 at p 0.5 and 0 at the end.
        content_->move(static_cast<int>(std::lround(contentFrom.x() * (1 - p))), 0);
        updateMask();
        if (move.finished(at)) frameTimer_->cancel();
      });
  frameTimer_->start();
}

void VoiceBar::updateMask() {
  if (!panel_ || !(opaque_ || hud::displayOptions().reduceTransparency)) return;
  // Without translucency the window itself takes the capsule's shape.
  const QRect plate(surface_->geometry().topLeft() + surface_->plate()->geometry().topLeft(),
                    surface_->plate()->size());
  QPainterPath path;
  // A radius of half the height makes the ends full half circles.
  path.addRoundedRect(QRectF(plate), plate.height() / 2.0, plate.height() / 2.0);
  panel_->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace quendrile::desktop
