/*
 * Shows the recordings as one scrolling column: messages first, then either a start button or the
 * controls of the unfinished recording, then cards for the rest. Nothing is updated in place: a
 * change signalled by the view or the controller makes rebuild() discard the content and create it
 * again from the controller's current state, with card() making each entry. A button whose action
 * is not possible at the moment gets an empty function; the others pass a task to the view's
 * launch(). Those actions run after rebuild() has returned, so they capture pointers and copies,
 * not references to its locals.
 */
#include "interface/screens/recordings/recording_list.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <tuple>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/state/app_state.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::recordings {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// A card of one recording: a hairline border with 8-pixel corners around 16 pixels of space.
class RecordingCard : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    const QdColors& colors = design::QdThemeAccess::qd(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double hair = design::QdHairline::qdHairlineWidth(this);
    painter.setPen(QPen(QdColors::c(colors.line), hair));
    painter.setBrush(Qt::NoBrush);
    // The pen draws centred on the path, so the rectangle is moved in by half the line width: 0.5
    // on each side for a line of 1. Otherwise the outer half of the border would be cut off at the
    // widget's edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(hair / 2, hair / 2, -hair / 2, -hair / 2), 8,
                            8);
  }
};

}  // namespace

RecordingList::RecordingList(RecordingView& view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName(QStringLiteral("recording-list"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* holder = new QWidget;
  column_ = new QVBoxLayout(holder);
  column_->setContentsMargins(24, 24, 24, 24);
  scroll->setWidget(holder);
  outer->addWidget(scroll);
  // All three signals lead to the same full rebuild. The list is the context object, so the
  // connections end with it.
  connect(&view_, &RecordingView::stateChanged, this, [this] { rebuild(); });
  connect(&view_.controller(), &ui::state::RecordingController::changed, this,
          [this] { rebuild(); });
  connect(&view_, &RecordingView::revealChanged, this, [this] { rebuild(); });
  rebuild();
}

// Replaces everything in the column with widgets made from the current state. No widget pointer
// taken from an earlier build may be used after this call, since the old content is on its way to
// deletion.
void RecordingList::rebuild() {
  ++builds_;
  // A rebuild can be set off by a button in the old content whose handler is still running. The
  // old widgets are therefore hidden now and deleted later from the event loop.
  if (content_) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  column_->addWidget(content_);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  ui::state::RecordingController& controller = view_.controller();
  RecordingView* view = &view_;
  ui::state::RecordingController* control = &controller;
  // Read once, so that all the controls of one build agree with each other.
  const bool busy = controller.busy();
  auto when = [](bool on, std::function<void()> action) {
    return on ? std::move(action) : std::function<void()>();
  };

  column->addWidget(
      new QdText(view_.word("boundary"), QdScale::body(), &QdColors::textSecondary, content_));
  if (!controller.ready() || busy) {
    auto* progress = new design::QdProgress(std::nullopt, QString(), content_);
    progress->labelText()->hide();
    progress->setObjectName(QStringLiteral("recording-progress"));
    column->addWidget(progress);
  }
  // Support is judged only once the controller is ready; until then the progress bar above is
  // shown instead of this message.
  if (controller.ready() && !controller.supported()) {
    column->addWidget(new QdText(view_.word("unsupported_os"), QdScale::body(),
                                 &QdColors::textSecondary, content_));
  }
  if (const auto& notice = controller.notice()) {
    auto* text = new LiveText(view_.word(*notice), QdScale::body(), &QdColors::text, content_);
    text->setObjectName(QStringLiteral("recording-notice"));
    column->addWidget(text);
  }
  if (const auto& problem = controller.problem()) {
    auto* text =
        new LiveText(view_.word(*problem), QdScale::body(), &QdColors::negativeText, content_);
    text->setObjectName(QStringLiteral("recording-problem"));
    column->addWidget(text);
    // This problem is one the user can resolve from here, so it comes with a button for requesting
    // the permission.
    if (*problem == "mic_permission") {
      auto* allow = new QdButton(
          view_.word("allow_mic"),
          [view] { view->launch(view->allowMicrophone(), "microphone request"); },
          QdButtonKind::quiet, content_);
      allow->setObjectName(QStringLiteral("recording-allow-mic"));
      column->addWidget(allow, 0, Qt::AlignLeft);
    }
  }

  // The former button goes away with the old content, so the pointer is cleared first. It stays
  // null while a recording is unfinished, because no start button is made then.
  start_ = nullptr;
  if (!controller.unfinished()) {
    start_ = new QdButton(view_.word("start"),
                          when(controller.supported() && !busy,
                               [view] { view->launch(view->start(), "recording start"); }),
                          QdButtonKind::primary, content_);
    start_->setObjectName(QStringLiteral("recording-start"));
    column->addWidget(start_, 0, Qt::AlignLeft);
  } else {
    const Recording& current = controller.current();
    const bool capturing = controller.capturing();
    column->addWidget(new QdText(view_.word(capturing ? "recording" : "paused"), QdScale::heading(),
                                 &QdColors::text, content_));
    auto* clock =
        new QdText(view_.time(controller.elapsed()), QdScale::display(), &QdColors::text, content_);
    clock->setObjectName(QStringLiteral("recording-clock"));
    column->addWidget(clock);
    column->addWidget(view_.processing(current, content_));
    if (capturing) {
      column->addWidget(
          new QdText(view_.word("active_hint"), QdScale::bodySm(), &QdColors::textMuted, content_));
      // The levels are read at build time and fixed in the bars, so new values appear with the
      // next rebuild.
      for (const auto& [key, level, name] :
           {std::tuple{"mic", controller.micLevel(), "recording-mic-level"},
            std::tuple{"system", controller.systemLevel(), "recording-system-level"}}) {
        column->addWidget(
            new QdText(view_.word(key), QdScale::caption(), &QdColors::textSecondary, content_));
        auto* bar = new LevelBar(view_.word(key), level, content_);
        bar->setObjectName(QLatin1String(name));
        column->addWidget(bar);
      }
    }
    auto* buttons = new QWidget(content_);
    auto* row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Label, action and object name follow one `capturing` value, and the action keeps a copy of
    // it. A press therefore does what the button says, even if the controller's state has changed
    // since the build.
    auto* pauseOrResume = new QdButton(
        view_.word(capturing ? "pause" : "resume"),
        when(!busy,
             [view, control, capturing] {
               view->launch(capturing ? control->pause() : control->resume(), "recording capture");
             }),
        QdButtonKind::secondary, buttons);
    pauseOrResume->setObjectName(capturing ? QStringLiteral("recording-pause")
                                           : QStringLiteral("recording-resume"));
    row->addWidget(pauseOrResume);
    auto* save = new QdButton(view_.word("save"),
                              when(!busy, [view] { view->launch(view->save(), "recording save"); }),
                              QdButtonKind::primary, buttons);
    save->setObjectName(QStringLiteral("recording-save"));
    row->addWidget(save);
    row->addStretch(1);
    column->addWidget(buttons);
    // Deleting is offered for a paused recording; one that is still capturing has to be paused
    // before this button appears.
    if (!capturing) {
      // The press comes long after this function has returned, so the action holds its own copy of
      // the recording.
      Recording item = current;
      auto* remove = new QdButton(
          view_.word("delete"),
          when(!busy, [view, item] { view->launch(view->remove(item), "recording delete"); }),
          QdButtonKind::quiet, content_);
      remove->setObjectName(QStringLiteral("recording-delete"));
      column->addWidget(remove, 0, Qt::AlignLeft);
    }
  }

  const std::vector<Recording> visible = controller.visibleItems();
  // This tests the list before the loop below filters it. If the only recording is the current,
  // unfinished one, there is neither a card nor the empty text, since its controls already stand
  // above.
  if (visible.empty()) {
    auto* empty = new QdText(view_.word("empty"), QdScale::body(), &QdColors::textMuted, content_);
    empty->setObjectName(QStringLiteral("recording-empty"));
    column->addWidget(empty);
  }
  for (const Recording& recording : visible) {
    // The current recording gets a card only once it is saved; before that it would appear twice,
    // here and in the controls above.
    if (recording == controller.current() && recording->phase != ui::state::RecordingPhase::saved)
      continue;
    column->addWidget(card(recording, content_));
  }
  column->addStretch(1);
}

// Builds one card whose buttons depend on the phase: a saved recording can be played, revealed and
// deleted, any other can be resumed or saved. The card is as short-lived as the build it belongs
// to, so it needs no signals of its own.
QWidget* RecordingList::card(const Recording& recording, QWidget* parent) {
  auto* card = new RecordingCard(parent);
  card->setObjectName(QStringLiteral("recording-card-") + qs(recording->id));
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(8);
  ui::state::RecordingController& controller = view_.controller();
  RecordingView* view = &view_;
  ui::state::RecordingController* control = &controller;
  const bool busy = controller.busy();
  const bool capturing = controller.capturing();
  const bool saved = recording->phase == ui::state::RecordingPhase::saved;
  auto when = [](bool on, std::function<void()> action) {
    return on ? std::move(action) : std::function<void()>();
  };
  column->addWidget(new QdText(qs(calendarDay(recording->createdAt)), QdScale::bodyStrong(),
                               &QdColors::text, card));
  column->addWidget(new QdText(view_.word(saved ? "saved" : "paused") + QStringLiteral(" · ") +
                                   view_.time(recording->seconds),
                               QdScale::bodySm(), &QdColors::textSecondary, card));
  if (recording->skipped > 0) {
    column->addWidget(
        new QdText(view_.word("skipped"), QdScale::bodySm(), &QdColors::negativeText, card));
  }
  column->addWidget(view_.processing(recording, card));
  auto* actions = new QWidget(card);
  auto* wrap = new design::QdWrapLayout(8, 8, Qt::AlignLeft, actions);
  // `recording` refers to an element of a vector local to rebuild(), which is gone by the time a
  // button is pressed, so the actions capture this copy.
  Recording item = recording;
  // Capturing by reference is fine for this helper because it is used only within this function;
  // the actions passed to it must capture by value.
  auto add = [&](const char* key, std::function<void()> action, const char* name,
                 QdButtonKind kind = QdButtonKind::quiet) {
    auto* button = new QdButton(view_.word(key), std::move(action), kind, actions);
    button->setObjectName(QLatin1String(name));
    wrap->addWidget(button);
  };
  if (saved) {
    // The view may return no note button, and then the row simply starts with the next one.
    if (QWidget* note = view_.noteButton(recording, actions)) wrap->addWidget(note);
    // One button serves both directions: with this recording playing it offers to stop, while the
    // cards of the other recordings still offer to play.
    const bool playing = controller.playingId() == recording->id;
    add(playing ? "stop_playback" : "play",
        when(!capturing && !busy,
             [view, control, item, playing] {
               view->launch(playing ? control->stopPlayback() : control->play(item),
                            "recording playback");
             }),
        "recording-play");
    // Revealing is the one action here without a condition, so it remains available during a
    // capture or while the controller is busy.
    add(
        "reveal", [view, item] { view->launch(view->reveal(item), "recording reveal"); },
        "recording-reveal");
    add("delete",
        when(!busy && !capturing,
             [view, item] { view->launch(view->remove(item), "recording delete"); }),
        "recording-delete");
    // Saving is offered again on a saved recording as long as its note has not been saved.
    if (!recording->noteSaved) {
      add("save", when(!busy, [view, item] { view->launch(view->save(item), "recording save"); }),
          "recording-save");
    }
  } else {
    // Another unfinished recording blocks both buttons: while recording A is unfinished, the card
    // of a paused recording B shows them without an action.
    const bool free = !busy && !controller.unfinished();
    add("resume",
        when(free,
             [view, control, item] { view->launch(control->resume(item), "recording resume"); }),
        "recording-resume");
    add("save", when(free, [view, item] { view->launch(view->save(item), "recording save"); }),
        "recording-save");
  }
  column->addWidget(actions);
  // A failed reveal is reported on the card it concerns, together with the path. The constructor's
  // revealChanged connection triggers the rebuild that shows it.
  if (const auto path = view_.revealFailure(recording)) {
    column->addWidget(revealFailureMessage(
        qs(ui::state::settingsCopyOf(view_.state().readinessPart()).text("reveal_failed")), *path,
        card));
  }
  return card;
}

}  // namespace quendrile::screens::recordings
