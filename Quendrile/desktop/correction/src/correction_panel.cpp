/*
 * Runs the floating window in which a text is edited and handed back. present() stores the
 * original text, the callback and the window focused until then, and assembles a Window whose
 * keys, buttons and close event call back into the panel. Applying, cancelling and closing all end
 * in forget(), which drops the pointers and returns the focus. The window itself is deleted later,
 * since these calls often come from its own event handlers.
 */
#include "Quendrile/desktop/correction/correction_panel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QResizeEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "Quendrile/desktop/correction/sheet.h"
#include "Quendrile/desktop/hud/hud.h"
#include "core/unicode/white_space.h"

namespace quendrile::desktop {

namespace {
constexpr double panelRadius = 14;
constexpr int margin = 16;
}  // namespace

// The floating window: rounded and translucent, moved by dragging its background; Return and
// Escape reach the panel from anywhere inside it.
class CorrectionPanel::Window : public QWidget {
 public:
  Window(std::function<void()> apply, std::function<void()> cancel, std::function<void()> closed)
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
        apply_(std::move(apply)),
        cancel_(std::move(cancel)),
        closed_(std::move(closed)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Covers a close that comes through closeEvent(). CorrectionPanel::close() only hides the
    // window, which does not trigger this attribute, and so schedules the deletion itself.
    setAttribute(Qt::WA_DeleteOnClose);
  }

  // Return and Escape inside the text: apply and cancel; no line break is typed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning true keeps the key from the text; other keys pass on and are typed as usual.
    if (event->type() == QEvent::KeyPress && handleKey(static_cast<QKeyEvent*>(event))) return true;
    return QWidget::eventFilter(watched, event);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (!handleKey(event)) QWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = Sheet::isDark(*this);
    painter.setBrush(Sheet::background(dark));
    painter.setPen(QPen(Sheet::hairline(dark), 0.5));
    // The inset is half the 0.5 pen width, so the outline lies wholly inside the window and is not
    // cut off at its edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), panelRadius,
                            panelRadius);
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Without a compositor translucent corners come out black: the window itself takes the
    // panel's rounded shape instead.
    if (hud::displayOptions().reduceTransparency) {
      QPainterPath path;
      path.addRoundedRect(QRectF(rect()), panelRadius, panelRadius);
      // A region has whole-pixel edges, so the curve is flattened to an integer polygon. It
      // depends on the size and is rebuilt on every resize.
      setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
      clearMask();
    }
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Stores the pointer's offset from the window's corner. Grabbed at (110, 60) with the corner
    // at (100, 50) it is (10, 10); moving the pointer to (210, 160) puts the corner at (200, 150).
    if (event->button() == Qt::LeftButton)
      dragFrom_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (dragFrom_ && (event->buttons() & Qt::LeftButton))
      move(event->globalPosition().toPoint() - *dragFrom_);
  }
  void mouseReleaseEvent(QMouseEvent*) override { dragFrom_.reset(); }
  void closeEvent(QCloseEvent* event) override {
    // Tells the panel that the window is going, so it drops its pointers and returns the focus on
    // this path too.
    if (closed_) closed_();
    QWidget::closeEvent(event);
  }

 private:
  bool handleKey(QKeyEvent* event) {
    // Modifiers are not looked at, so Shift+Return applies as well. The keypad's Enter is a
    // separate key code.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      apply_();
      return true;
    }
    if (event->key() == Qt::Key_Escape) {
      cancel_();
      return true;
    }
    return false;
  }

  std::function<void()> apply_, cancel_, closed_;
  std::optional<QPoint> dragFrom_;
};

// `focus` is not owned and is still used by the destructor, through close() and forget(), so it
// must outlive the panel.
CorrectionPanel::CorrectionPanel(platform::WindowFocus* focus) : focus_(focus) {}

CorrectionPanel::~CorrectionPanel() { close(); }

std::optional<std::string> CorrectionPanel::corrected(std::string_view original,
                                                      std::string_view edited) {
  const std::string_view result = unicode::trim_white_space(edited);
  // Both sides are trimmed before comparing: "teh " edited to "teh" gives nothing, edited to " the
  // " it gives "the".
  if (result.empty() || result == unicode::trim_white_space(original)) return std::nullopt;
  return std::string(result);
}

QPoint CorrectionPanel::placement(const QRect& area) {
  // For an area of 1920 by 1080 at (0, 0): x = 960 - 220 = 740 and y = 360 - 95 = 265. Adding the
  // area's origin keeps the panel on its own screen.
  return QPoint(area.x() + area.width() / 2 - width / 2, area.y() + area.height() / 3 - height / 2);
}

void CorrectionPanel::present(const std::string& text, const MenuStrings& copy,
                              std::function<void(const std::string&)> onApply) {
  // This call's text, wording and callback are all dropped; the callback of the call that opened
  // the panel stays in force.
  if (panel_ && panel_->isVisible()) {
    panel_->raise();
    panel_->activateWindow();
    return;
  }
  original_ = text;
  onApply_ = std::move(onApply);
  // Asked before show(), because afterwards the panel itself would be the focused window.
  returnTo_ = focus_ ? focus_->focusedWindow() : std::nullopt;

  auto* window =
      new Window([this] { applyPressed(); }, [this] { cancelPressed(); }, [this] { forget(); });
  window->setWindowTitle(QString::fromStdString(copy.fixWordTitle));
  window->setFixedSize(width, height);

  auto* title = new QLabel(window);
  title->setFont(Sheet::title());
  title->setAlignment(Qt::AlignCenter);
  // The title may take 440 - 2 * 16 = 408 pixels before it is shortened.
  title->setText(QFontMetrics(Sheet::title())
                     .elidedText(QString::fromStdString(copy.fixWordTitle), Qt::ElideRight,
                                 width - 2 * margin));

  auto* box = new SheetFill(&Sheet::fill, 7, std::nullopt, window);
  box->edgeWidth = 1;
  if (hud::displayOptions().increaseContrast)
    box->edgeOverride = window->palette().color(QPalette::WindowText);
  auto* edit = new QPlainTextEdit(window);
  edit->setPlainText(QString::fromStdString(text));
  edit->setFont(Sheet::body());
  edit->setFrameShape(QFrame::NoFrame);
  edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  edit->viewport()->setAutoFillBackground(false);
  edit->setStyleSheet("QPlainTextEdit { background: transparent; padding: 7px 5px; }");
  edit->document()->setDocumentMargin(0);
  // Tab moves on to the buttons instead of typing a tab character.
  edit->setTabChangesFocus(true);
  edit->setAccessibleName(QString::fromStdString(copy.fixWordTitle));
  // The text field has the focus and would consume Return itself, so the window has to see its
  // events first.
  edit->installEventFilter(window);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  box->setAttribute(Qt::WA_TransparentForMouseEvents, false);
  boxLayout->addWidget(edit);

  auto* cancel = new SheetButton(QString::fromStdString(copy.fixWordCancel), false, window);
  auto* apply = new SheetButton(QString::fromStdString(copy.fixWordApply), true, window);
  QObject::connect(cancel, &QAbstractButton::clicked, window, [this] { cancelPressed(); });
  QObject::connect(apply, &QAbstractButton::clicked, window, [this] { applyPressed(); });
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  // Equal stretch splits the remaining 408 - 8 = 400 pixels into 200 for each button.
  buttons->addWidget(cancel, 1);
  buttons->addWidget(apply, 1);

  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(margin, 20, margin, margin);
  layout->setSpacing(0);
  layout->addWidget(title);
  layout->addSpacing(14);
  layout->addWidget(box, 1);
  layout->addSpacing(16);
  layout->addLayout(buttons);

  QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  // The pointer may be on no screen; without a primary screen either, the position is left to the
  // window system.
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (screen) window->move(placement(screen->availableGeometry()));

  panel_ = window;
  textView_ = edit;
  window->show();
  window->raise();
  window->activateWindow();
  edit->setFocus(Qt::ActiveWindowFocusReason);
  // setPlainText() leaves the cursor at the start; typing should continue at the end.
  QTextCursor cursor = edit->textCursor();
  cursor.movePosition(QTextCursor::End);
  edit->setTextCursor(cursor);
}

void CorrectionPanel::applyPressed() {
  const std::string edited = textView_ ? textView_->toPlainText().toStdString() : std::string();
  const auto result = corrected(original_, edited);
  // Taken out first because close() clears onApply_. The callback runs last, after the focus has
  // been handed back, so it may even call present() again without its new state being wiped.
  auto onApply = std::move(onApply_);
  close();
  if (result && onApply) onApply(*result);
}

void CorrectionPanel::cancelPressed() { close(); }

void CorrectionPanel::close() {
  QWidget* window = panel_;
  if (window) {
    // Deletion is deferred because a key or click handler of this very window may still be
    // running.
    window->hide();
    window->deleteLater();
  }
  forget();
}

// Drops the panel and gives the focus back to the window that had it before.
void CorrectionPanel::forget() {
  // A second run, such as the destructor's after an earlier close, finds no panel and leaves the
  // focus alone.
  const bool wasOpen = panel_ != nullptr;
  panel_ = nullptr;
  textView_ = nullptr;
  onApply_ = nullptr;
  if (wasOpen && focus_ && returnTo_) focus_->focus(*returnTo_);
  returnTo_.reset();
}

// focusWindow() knows only this application's windows and is null while another application has
// the focus.
bool ownWindowHasFocus() { return QGuiApplication::focusWindow() != nullptr; }

}  // namespace quendrile::desktop
