/*
 * Builds a scrollable column with a title, an instruction line, a text field and one button, and
 * keeps it in step with three state parts. A change in any of those parts goes through
 * onStateChanged, which lets the trial look at the dictation and then refreshes; an edit of the
 * field goes straight to refresh. Refresh works everything out again from the current state, so it
 * does not matter whether the text or the finished dictation arrives first.
 */
#include "interface/screens/first_sentence/first_sentence_screen.h"

#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_multiline_field.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme.h"
#include "interface/design/qd_theme_access.h"
#include "interface/native/copy_records.h"
#include "interface/screens/first_sentence/src/instruction_line.h"
#include "interface/state/detached_task.h"
#include "interface/state/live_dictation_state.h"
#include "interface/state/readiness_state.h"
#include "interface/state/settings_state.h"

namespace quendrile::screens::first_sentence {

using design::QdButton;
using design::QdButtonKind;
using design::QdColors;
using design::QdScale;
using design::QdText;
using design::QdThemeAccess;

namespace {

constexpr int kColumnWidth = 520;

}  // namespace

// The event count is taken in the initialiser list, so a dictation sent before this point cannot
// count. The widgets are built before anything is followed, because refresh writes to them without
// null checks.
FirstSentenceScreen::FirstSentenceScreen(const ui::state::LiveDictationState& dictation,
                                         ui::state::ReadinessState& readiness,
                                         const ui::state::SettingsState& settings, QWidget* parent)
    : QWidget(parent),
      dictation_(dictation),
      readiness_(readiness),
      settings_(settings),
      trial_(dictation.dictationEvents()) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // The page fills the viewport, which gives the two stretches room to centre the column; in a low
  // window it scrolls instead.
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);

  auto* page = new QWidget(scroll);
  page->setAutoFillBackground(false);
  scroll->setWidget(page);
  auto* centre = new QVBoxLayout(page);
  centre->setContentsMargins(32, 40, 32, 40);
  centre->addStretch(1);

  auto* column = new QWidget(page);
  column->setMaximumWidth(kColumnWidth);
  auto* rows = new QVBoxLayout(column);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  centre->addWidget(column, 0, Qt::AlignHCenter);
  centre->addStretch(1);

  title_ = new QdText(QString(), QdScale::title(), &QdColors::text, column);
  title_->setAlignment(Qt::AlignHCenter);
  rows->addWidget(title_);
  rows->addSpacing(10);

  line_ = new InstructionLine(column);
  rows->addWidget(line_);
  rows->addSpacing(20);

  auto* box = new design::QdMultilineField(kColumnWidth, column);
  field_ = box->editor();
  field_->setObjectName(QStringLiteral("first-sentence-field"));
  rows->addWidget(box);
  rows->addSpacing(20);

  button_ = new QdButton(
      QString(), [this] { finish(); }, QdButtonKind::quiet, column);
  button_->setObjectName(QStringLiteral("first-sentence-button"));
  rows->addWidget(button_, 0, Qt::AlignHCenter);

  // The trial's dictations, the plan and the first-run setting.
  listening_.follow(&dictation_, this, &FirstSentenceScreen::onStateChanged);
  listening_.follow(&readiness_, this, &FirstSentenceScreen::onStateChanged);
  listening_.follow(&settings_, this, &FirstSentenceScreen::onStateChanged);
  connect(field_, &QPlainTextEdit::textChanged, this, &FirstSentenceScreen::refresh);
  refresh();
  // The dictation lands where the keyboard focus is.
  QTimer::singleShot(0, field_, [field = field_] { field->setFocus(Qt::OtherFocusReason); });
  // Focus given to the screen as a whole also ends up in the field, so a host may simply focus the
  // screen.
  setFocusProxy(field_);
}

// Cleared before any member goes: listening_ is declared ahead of trial_ and parts_, so by itself
// it would be destroyed after them.
FirstSentenceScreen::~FirstSentenceScreen() { listening_.clear(); }

bool FirstSentenceScreen::succeeded() const { return trial_.succeeded(field_->toPlainText()); }

void FirstSentenceScreen::onStateChanged() {
  trial_.observe(dictation_.dictation(), dictation_.dictationEvents());
  refresh();
}

void FirstSentenceScreen::refresh() {
  const auto& plan = readiness_.plan();
  // Stands in until a plan exists. It is a named local because notices may refer to it for the
  // rest of the function.
  const native::NoticeCopy fallback;
  const native::NoticeCopy& notices = plan ? plan->notices : fallback;
  const auto text = [&](std::string_view key) { return QString::fromStdString(notices.text(key)); };

  title_->setText(text("try_title"));
  const auto& settings = settings_.settings();
  parts_ = instructionParts(plan ? &*plan : nullptr,
                            settings ? QString::fromStdString(settings->hotkey) : QString());
  line_->setParts(parts_);
  // Asked anew each time, so emptying the field turns the button back to skipping even though the
  // heard flag stays set.
  const bool done = succeeded();
  button_->setLabel(text(done ? "try_start" : "try_skip"));
  button_->setKind(done ? QdButtonKind::primary : QdButtonKind::quiet);
}

void FirstSentenceScreen::finish() {
  // Skipping and starting take this same path; the screen does not wait for the result.
  ui::state::runDetached(readiness_.finishFirstRun(), "finishing the first sentence");
}

}  // namespace quendrile::screens::first_sentence
