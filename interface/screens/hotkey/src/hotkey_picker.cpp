/*
 * Captures a key combination, has it checked and lets the user accept it. CaptureArea hands key
 * events to takeKey, which updates the held modifiers and the captured text; verify sends that
 * text to the check under a new serial, and receive keeps the answer if it still matters.
 * Feedback, keycaps and the accept button are all derived from the captured text, the outstanding
 * checks and the last answer, so a change to these must be followed by refresh(). Closing goes
 * through done(), after which keys and late answers are ignored.
 */
#include "interface/screens/hotkey/hotkey_picker.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "interface/design/qd_button.h"
#include "interface/design/qd_focus_ring.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/design/shortcut_label.h"

namespace quendrile::screens::hotkey {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;
using design::QdThemeAccess;

// The focusable box that receives every key event and shows the keycaps.
class CaptureArea : public QWidget {
 public:
  static constexpr int height = 76;

  explicit CaptureArea(HotkeyPicker* picker) : QWidget(picker), picker_(picker), ring_(this, 14) {
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(height);
    // Without an input method in between, presses arrive as plain key events instead of being
    // composed into text.
    setAttribute(Qt::WA_InputMethodEnabled, false);
  }

 protected:
  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        // No shortcut of the application fires while keys are being captured.
        event->accept();
        return true;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        // Keys are taken here rather than in keyPressEvent because QWidget::event would first use
        // Tab to move the focus. When takeKey returns false, the base class gets the event and
        // does just that.
        if (picker_->takeKey(static_cast<QKeyEvent*>(event))) return true;
        break;
      default:
        break;
    }
    return QWidget::event(event);
  }

  void focusInEvent(QFocusEvent* event) override {
    ring_.setFocused(true);
    QWidget::focusInEvent(event);
  }

  void focusOutEvent(QFocusEvent* event) override {
    ring_.setFocused(false);
    // Releases that happen elsewhere are never seen here.
    picker_->held_.clear();
    QWidget::focusOutEvent(event);
  }

  void paintEvent(QPaintEvent*) override {
    const QdColors& qd = QdThemeAccess::qd(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    const QRectF box = outer.adjusted(design::QdFocusRing::margin, design::QdFocusRing::margin,
                                      -design::QdFocusRing::margin, -design::QdFocusRing::margin);
    painter.setPen(QPen(QdColors::c(qd.line), 1));
    painter.setBrush(QdColors::c(qd.sunken));
    // The half-pixel inset centres the one-pixel outline on whole pixels, which keeps it sharp.
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    ring_.paint(painter, outer, qd.accent);

    const QStringList caps = picker_->keycaps();
    const QFont font = QdScale::bodyStrong().font();
    const QFontMetricsF metrics(font);
    constexpr double capHeight = 34;
    constexpr double gap = 8;
    constexpr double padding = 12;
    std::vector<double> widths;
    double total = 0;
    for (const QString& cap : caps) {
      // Short names get a square cap: an advance of 5 needs 29 and is raised to 34, while an
      // advance of 40 gives 64.
      widths.push_back(std::max(capHeight, metrics.horizontalAdvance(cap) + 2 * padding));
      total += widths.back();
    }
    // There is one gap fewer than there are caps, and keycaps() returns at least one entry, so the
    // count does not go below zero. Caps of 34 and 64 make 106 in total and start 53 left of the
    // centre.
    total += gap * static_cast<double>(caps.size() - 1);
    double x = box.center().x() - total / 2;
    const double y = box.center().y() - capHeight / 2;
    const bool dimmed = picker_->keycapsDimmed();
    painter.setFont(font);
    for (qsizetype i = 0; i < caps.size(); ++i) {
      const QRectF cap(x, y, widths[static_cast<size_t>(i)], capHeight);
      painter.setPen(QPen(QdColors::c(dimmed ? qd.line : qd.outline), 1));
      painter.setBrush(QdColors::c(dimmed ? qd.sunken : qd.raised));
      painter.drawRoundedRect(cap.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
      if (!dimmed) {
        // The key's lower edge.
        painter.setPen(QPen(QdColors::c(qd.outline), 2));
        painter.drawLine(QPointF(cap.left() + 6, cap.bottom() - 0.5),
                         QPointF(cap.right() - 6, cap.bottom() - 0.5));
      }
      painter.setPen(QdColors::c(dimmed ? qd.textMuted : qd.text));
      painter.drawText(cap, Qt::AlignCenter, caps[i]);
      x += cap.width() + gap;
    }
  }

 private:
  HotkeyPicker* picker_;
  design::QdFocusRing ring_;
};

// The spinner, the check mark or nothing before the feedback text.
class FeedbackRow : public QWidget {
 public:
  explicit FeedbackRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    mark_ = new Mark(this);
    text_ = new QdText(QString(), QdScale::body(), &QdColors::textSecondary, this);
    row->addWidget(mark_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    // Keeps the row from collapsing when its text is hidden.
    setMinimumHeight(20);
  }

  void show(HotkeyPicker::Feedback feedback, const QString& text) {
    mark_->setFeedback(feedback);
    text_->setText(text);
    text_->setVisible(!text.isEmpty());
    switch (feedback) {
      case HotkeyPicker::Feedback::accepted:
        text_->setColorRole(&QdColors::positiveText);
        break;
      case HotkeyPicker::Feedback::refused:
        text_->setColorRole(&QdColors::negativeText);
        break;
      default:
        text_->setColorRole(&QdColors::textSecondary);
        break;
    }
  }

 private:
  // Spins while a check is pending and shows a check mark once accepted. In the other states it is
  // hidden, so the layout gives its room to the text.
  class Mark : public QWidget {
   public:
    explicit Mark(QWidget* parent) : QWidget(parent) {
      setFixedSize(18, 20);
      spin_.setStartValue(0.0);
      spin_.setEndValue(360.0);
      spin_.setDuration(900);
      // A loop count of -1 repeats until stop() is called.
      spin_.setLoopCount(-1);
      connect(&spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    void setFeedback(HotkeyPicker::Feedback feedback) {
      feedback_ = feedback;
      const bool spinning = feedback == HotkeyPicker::Feedback::checking;
      // refresh() may come through here several times during one check, so a running spinner is
      // left alone.
      if (spinning && spin_.state() != QAbstractAnimation::Running) spin_.start();
      if (!spinning) spin_.stop();
      setVisible(spinning || feedback == HotkeyPicker::Feedback::accepted);
      update();
    }

   protected:
    void paintEvent(QPaintEvent*) override {
      const QdColors& qd = QdThemeAccess::qd(this);
      QPainter painter(this);
      painter.setRenderHint(QPainter::Antialiasing);
      const QRectF box(1, 3, 14, 14);
      if (feedback_ == HotkeyPicker::Feedback::accepted) {
        design::QdIcons::check()(painter, box, QdColors::c(qd.positiveText));
        return;
      }
      painter.setPen(QPen(QdColors::c(qd.line), 2));
      painter.drawEllipse(box.adjusted(1, 1, -1, -1));
      painter.setPen(QPen(QdColors::c(qd.accent), 2, Qt::SolidLine, Qt::RoundCap));
      // Qt measures arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
      // makes the spinner turn clockwise. At 90 degrees the start is -1440, and the arc spans 100
      // degrees.
      const int start = static_cast<int>(-spin_.currentValue().toDouble() * 16);
      painter.drawArc(box.adjusted(1, 1, -1, -1), start, 100 * 16);
    }

   private:
    HotkeyPicker::Feedback feedback_ = HotkeyPicker::Feedback::waiting;
    QVariantAnimation spin_;
  };

  Mark* mark_;
  QdText* text_;
};

HotkeyPicker::HotkeyPicker(HotkeyPickerInputs inputs, QWidget* parent)
    : QDialog(parent), inputs_(std::move(inputs)) {
  setWindowTitle(say("shortcut"));
  setModal(true);
  setFixedWidth(width);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(0);

  auto* title = new QdText(say("shortcut"), QdScale::heading(), &QdColors::text, this);
  auto* prompt =
      new QdText(say("shortcut_press_prompt"), QdScale::bodyStrong(), &QdColors::text, this);
  auto* hint =
      new QdText(say("shortcut_hold_hint"), QdScale::body(), &QdColors::textSecondary, this);
  area_ = new CaptureArea(this);
  area_->setAccessibleName(say("shortcut_press_prompt"));
  feedback_ = new FeedbackRow(this);
  column->addWidget(title);
  column->addSpacing(12);
  column->addWidget(prompt);
  column->addSpacing(4);
  column->addWidget(hint);
  column->addSpacing(12);
  column->addWidget(area_);
  column->addSpacing(8);
  column->addWidget(feedback_);

  // Filtered before the emptiness test, so a plan whose presets all need Fn gets no preset row and
  // no extra spacing.
  inputs_.presets.removeIf([](const QString& preset) { return !pressableHere(preset); });
  if (!inputs_.presets.isEmpty()) {
    auto* presets = new QWidget(this);
    auto* wrap = new design::QdWrapLayout(8, 8, Qt::AlignLeft, presets);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const QString& preset : inputs_.presets) {
      auto* button = new QdButton(
          design::shortcutLabel(preset), [this, preset] { capture(preset, true); },
          QdButtonKind::secondary, presets);
      wrap->addWidget(button);
      presetButtons_.push_back(button);
    }
    column->addSpacing(14);
    column->addWidget(presets);
  }

  cancel_ = new QdButton(
      say("shortcut_cancel"), [this] { reject(); }, QdButtonKind::secondary, this);
  // Created without an action; refresh() sets one when there is a valid answer.
  accept_ = new QdButton(say("shortcut_use"), {}, QdButtonKind::primary, this);
  cancel_->setExpand(true);
  accept_->setExpand(true);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addWidget(cancel_, 1);
  buttons->addWidget(accept_, 1);
  column->addSpacing(18);
  column->addLayout(buttons);

  setFocusProxy(area_);
  // Must stay last: refresh() uses the capture area, the feedback row and the accept button, whose
  // pointers have no value before they are created above.
  refresh();
}

// Hidden while the state is still alive: hiding moves the focus out of the capture area.
HotkeyPicker::~HotkeyPicker() {
  // Set before hiding so that keys or answers arriving meanwhile are dropped.
  closed_ = true;
  hide();
}

QString HotkeyPicker::say(const char* key) const {
  return QString::fromStdString(inputs_.copy.text(key));
}

QWidget* HotkeyPicker::captureArea() const { return area_; }

void HotkeyPicker::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // refresh() skips the height while the dialog is hidden, so the first fit happens here.
  fitHeight();
  area_->setFocus(Qt::OtherFocusReason);
}

void HotkeyPicker::fitHeight() {
  // Wrapped texts (a long refusal) need the height the layout gives them at this width.
  const int height = layout()->totalHeightForWidth(width);
  if (height > 0) setFixedHeight(height);
}

void HotkeyPicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(QdThemeAccess::qd(this).surface));
}

// A main key completes a combination and is checked on its press. Modifiers alone might still be
// followed by another key, so they are shown at once but checked when the last of them is
// released.
bool HotkeyPicker::takeKey(QKeyEvent* event) {
  if (closed_) return true;
  if (event->isAutoRepeat()) return true;
  const ReadKey key = inputs_.keys.read(*event);
  if (event->type() == QEvent::KeyRelease) {
    // The captured text keeps the full combination while keys go up: Control and Shift released
    // one after the other still check "Control+Shift". A release whose press is not in the set,
    // for example after the focus was lost, erases nothing and starts no check.
    if (key.modifier && held_.erase(*key.modifier) > 0 && held_.empty() && captured_) {
      verify(*captured_);
    }
    return true;
  }
  if (key.modifier) {
    held_.insert(*key.modifier);
    capture(spellHotkey(held_), false);
    return true;
  }
  // Escape and Tab serve the dialog only while no modifier is held; with Control down, Escape is
  // captured as "Control+Escape".
  if (held_.empty()) {
    if (key.name == QLatin1String("Escape")) {
      reject();
      return true;
    }
    if (key.name == QLatin1String("Tab")) return false;
  }
  capture(spellHotkey(held_, key.name), true);
  return true;
}

void HotkeyPicker::capture(const QString& text, bool check) {
  captured_ = text;
  // verify() may receive its answer before it returns, so the captured text has to be set first.
  if (check) verify(text);
  refresh();
}

void HotkeyPicker::verify(const QString& text) {
  // Without a check function nothing becomes outstanding, and the feedback stays at waiting.
  if (text.isEmpty() || !inputs_.check) return;
  const std::uint64_t serial = nextSerial_++;
  // Recorded before the check is called, because the reply may come during that call and receive()
  // drops serials it does not know.
  outstanding_.emplace(serial, text);
  refresh();
  // The reply may outlive the dialog; QPointer turns null when the picker is destroyed, and the
  // answer is then ignored.
  QPointer<HotkeyPicker> self(this);
  inputs_.check(text, [self, serial, text](std::optional<HotkeyVerdict> verdict) {
    if (self) self->receive(serial, text, std::move(verdict));
  });
}

void HotkeyPicker::receive(std::uint64_t serial, const QString& text,
                           std::optional<HotkeyVerdict> verdict) {
  // Erasing the serial also makes a second call of the same reply do nothing.
  if (closed_ || outstanding_.erase(serial) == 0) return;
  // An answer for a combination no longer captured, or older than the one shown, is stale.
  const bool current = captured_ && *captured_ == text;
  // One text can be checked twice: "Control+Alt+Space" is sent when Space goes down and again when
  // the last modifier is released. If serial 2 answers first, the later answer to serial 1 must
  // not replace it.
  const bool older = last_ && last_->text == text && last_->serial > serial;
  if (current && !older) {
    // A check that failed reads as a refusal without a reason.
    last_ = Answered{text, serial, verdict.value_or(HotkeyVerdict{})};
  }
  refresh();
}

bool HotkeyPicker::checking() const {
  if (!captured_) return false;
  for (const auto& [serial, text] : outstanding_) {
    // Compared by text, so a pending check of an abandoned combination does not keep the spinner
    // turning.
    if (text == *captured_) return true;
  }
  return false;
}

const HotkeyPicker::Answered* HotkeyPicker::currentAnswer() const {
  if (!last_ || !captured_ || last_->text != *captured_) return nullptr;
  // Points into last_, so the result must not be kept across a call that may store a new answer.
  return &*last_;
}

HotkeyPicker::Feedback HotkeyPicker::feedback() const {
  // A pending check goes before an earlier answer for the same text, so checking a combination
  // again shows the spinner again.
  if (checking()) return Feedback::checking;
  const Answered* answered = currentAnswer();
  if (answered == nullptr) return Feedback::waiting;
  return answered->verdict.valid ? Feedback::accepted : Feedback::refused;
}

QString HotkeyPicker::feedbackText() const {
  switch (feedback()) {
    case Feedback::checking:
      return {};
    case Feedback::waiting:
      return say("shortcut_waiting");
    case Feedback::accepted:
      return say("shortcut_accepted");
    case Feedback::refused:
      // currentAnswer() is not null here, since feedback() reports a refusal only when there is
      // one.
      return QString::fromStdString(
          inputs_.copy.text(refusalCopyKey(currentAnswer()->verdict.reasonCode).toStdString()));
  }
  return {};
}

QStringList HotkeyPicker::keycaps() const {
  QStringList caps;
  const QString shown = captured_.value_or(inputs_.current);
  for (const QString& part : shown.split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
    caps << design::shortcutLabel(part);
  }
  // The placeholder appears when nothing is captured and no shortcut is set; CaptureArea relies on
  // the list not being empty.
  if (caps.isEmpty()) caps << QStringLiteral("…");
  return caps;
}

void HotkeyPicker::refresh() {
  feedback_->show(feedback(), feedbackText());
  // Uses the answer and not feedback(), so a combination already found valid stays acceptable
  // while it is being checked again.
  const Answered* answered = currentAnswer();
  if (answered != nullptr && answered->verdict.valid) {
    // The canonical text is preferred, with the captured one as the fallback. The handler holds
    // its own copy, so it does not depend on last_ staying unchanged.
    const QString chosen = answered->verdict.normalized.value_or(answered->text);
    accept_->setOnPressed([this, chosen] {
      answer_ = chosen;
      accept();
    });
  } else {
    // Removes the handler of an earlier combination, which would otherwise still accept the old
    // text.
    accept_->setOnPressed({});
  }
  area_->update();
  if (isVisible()) fitHeight();
}

// accept() and reject() both end here. Clearing the outstanding checks makes receive() drop late
// replies, and closed_ is not reset, so a picker serves for one showing. The state is settled
// before the base class hides the dialog and the focus leaves the capture area.
void HotkeyPicker::done(int result) {
  closed_ = true;
  held_.clear();
  outstanding_.clear();
  QDialog::done(result);
}

std::optional<QString> showHotkeyPicker(QWidget* parent, HotkeyPickerInputs inputs) {
  HotkeyPicker picker(std::move(inputs), parent);
  // exec() runs its own event loop until done(), so check replies can still arrive meanwhile. The
  // answer is returned as a copy because the picker is destroyed on return; after a cancel it is
  // empty.
  picker.exec();
  return picker.answer();
}

}  // namespace quendrile::screens::hotkey
