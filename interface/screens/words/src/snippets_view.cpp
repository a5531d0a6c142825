/*
 * Builds the snippets page: a list of triggers with their bodies and usage, and a fixed form to
 * add one. Changes in the vocabulary, the texts or the search query lead to refresh(), which
 * rebuilds the list when its snapshot differs from the last. An add is checked for empty fields
 * first, then handed to a detached coroutine that waits for the store and reports to finishAdd().
 * The outcome travels as an optional string: no value means success, a value means a refusal, even
 * if it is empty.
 */
#include "interface/screens/words/snippets_view.h"

#include <qcoro/qcorotask.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/native/core_exception.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/words/src/word_parts.h"
#include "interface/screens/words/words_text.h"
#include "interface/state/detached_task.h"
#include "interface/state/owner_guard.h"
#include "interface/state/readiness_state.h"
#include "interface/state/settings_copy.h"
#include "interface/state/settings_texts.h"
#include "interface/state/vocabulary_state.h"

namespace quendrile::screens::words {

using design::QdButton;
using design::QdColors;
using design::QdEmptyState;
using design::QdScale;
using design::QdText;

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Called for the base class initializer, before readiness_ can be used, hence the parameter. The
// texts are matched by position.
WordsPage::Texts pageTexts(const ui::state::ReadinessState& readiness) {
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(readiness);
  return {qt(copy.text("pane_snippets")), qt(copy.text("snip_explain")), qt(copy.text("snip_add")),
          qt(copy.text("snip_search"))};
}

// One snippet: its trigger as a chip, the body on one line, how often it fired, remove.
QWidget* snippetRow(const native::SnippetEntry& entry, const native::SettingsCopy& copy,
                    std::function<void()> remove) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("snippet-row-%1").arg(entry.id));
  row->setMinimumHeight(36);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(14, 4, 6, 4);
  line->setSpacing(0);
  auto* trigger = new Chip(qt(entry.trigger), QdScale::caption().withSize(12).withWeight(600), 6,
                           22, std::nullopt, row);
  trigger->setObjectName(QStringLiteral("snippet-trigger"));
  // As wide as its text within its three parts of the row; cut with an ellipsis below that.
  trigger->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  // The trigger's cell and the body share the width 3 to 7, for example 150 and 350 of 500 pixels.
  // The stretch inside the cell keeps a short chip at the left and the bodies of different rows
  // lined up.
  auto* triggerCell = new QHBoxLayout;
  triggerCell->setContentsMargins(0, 0, 0, 0);
  triggerCell->addWidget(trigger);
  triggerCell->addStretch(1);
  line->addLayout(triggerCell, 3);
  line->addSpacing(12);
  auto* body = new QdText(oneLine(entry.body), QdScale::body(), &QdColors::textMuted, row);
  body->setObjectName(QStringLiteral("snippet-body"));
  body->setOverflow(QdText::Overflow::elide);
  // With its width ignored, a long body is cut with an ellipsis instead of widening the row.
  body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  line->addWidget(body, 7);
  line->addSpacing(12);
  // A snippet that has not fired gets a text of its own instead of a count of 0; a count of 5 is
  // put in place of {count}.
  const QString usage = entry.firedCount > 0
                            ? qt(ui::state::filledCopy(copy, "snip_fired_count", "{count}",
                                                       std::to_string(entry.firedCount)))
                            : qt(copy.text("snip_never_fired"));
  auto* used = new QdText(usage, QdScale::meta(), &QdColors::textMuted, row);
  used->setObjectName(QStringLiteral("snippet-usage"));
  used->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Gives short usage texts the same width, so the column lines up across rows; a longer text can
  // still grow past it.
  used->setMinimumWidth(92);
  line->addWidget(used);
  line->addSpacing(4);
  auto* button = removeButton(qt(copy.text("snip_remove")), qt(entry.trigger), std::move(remove));
  button->setObjectName(QStringLiteral("snippet-remove"));
  line->addWidget(button);
  return row;
}

}  // namespace

// The add's wait: the view may go while the store writes.
struct SnippetAdd {
  // Takes the strings by value because the coroutine outlives the call in add(), and the view as a
  // QPointer because it may be destroyed during the wait.
  static QCoro::Task<> run(QPointer<SnippetsView> view, ui::state::VocabularyState* vocabulary,
                           std::string trigger, std::string body) {
    std::optional<std::string> refusal;
    try {
      QCoro::Task<> adding = vocabulary->addSnippet(trigger, body);
      co_await ui::state::whileAlive(vocabulary, std::move(adding));
    } catch (const ui::state::Abandoned&) {
      // Leaves the form untouched: finishAdd() is not called on this path.
      co_return;
    } catch (const native::CoreException& failure) {
      // The store's own message is kept here, so that finishAdd() can turn it into a text for the
      // user.
      refusal = failure.what();
    } catch (const std::exception&) {
      // The empty string still marks a failure, just one without a reason; leaving the optional
      // unset would report success.
      refusal = std::string();
    }
    if (view) view->finishAdd(trigger, body, std::move(refusal));
  }
};

SnippetsView::SnippetsView(ui::state::VocabularyState& vocabulary,
                           const ui::state::ReadinessState& readiness, QWidget* parent)
    : WordsPage(vocabulary, readiness, "snippets", pageTexts(readiness), parent) {
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(readiness_);
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("snippets-form"));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  trigger_ = textField(qt(copy.text("snip_trigger")));
  trigger_->setObjectName(QStringLiteral("snippets-trigger"));
  add_ = new QdButton(qt(copy.text("snip_add")), [this] { add(); });
  add_->setObjectName(QStringLiteral("snippets-add"));
  row->addWidget(trigger_, 1);
  row->addWidget(add_);
  column->addLayout(row);
  column->addSpacing(8);
  body_ = linesField(qt(copy.text("snip_body")));
  body_->setObjectName(QStringLiteral("snippets-body"));
  column->addWidget(body_);
  setForm(form);
  // Return submits from the trigger alone; in the body it starts a new line.
  connect(trigger_, &QLineEdit::returnPressed, this, [this] { add(); });

  // The snippets, in the texts of the plan.
  listening_.follow(&vocabulary_, this, &SnippetsView::refresh);
  listening_.follow(&readiness_, this, &SnippetsView::refresh);
  refresh();
}

// Stops the callbacks before this class's members are destroyed, since listening_ lives in the
// base class and goes later.
SnippetsView::~SnippetsView() { listening_.clear(); }

// The fired count is part of the snapshot, so a snippet that fires also brings its row up to date.
SnippetsView::Shown SnippetsView::shown() const {
  Shown now;
  for (const native::SnippetEntry& entry : vocabulary_.snippets()) {
    now.snippets.emplace_back(entry.id, entry.trigger, entry.body, entry.firedCount);
  }
  now.query = query();
  now.copy = ui::state::settingsCopyOf(readiness_);
  return now;
}

void SnippetsView::refresh() {
  Shown now = shown();
  if (built_ && now == last_) return;
  // Has to happen before the rebuild, which reads the texts and the query from last_.
  last_ = std::move(now);
  built_ = true;
  rebuildList();
}

void SnippetsView::rebuildList() {
  countListBuild();
  const native::SettingsCopy& copy = last_.copy;
  const auto& snippets = vocabulary_.snippets();
  std::vector<QWidget*> rows;
  for (const native::SnippetEntry* entry : listedSnippets(snippets, last_.query)) {
    // The button keeps the id, not the entry pointer, which may no longer be valid when it is
    // clicked.
    const std::int64_t id = entry->id;
    ui::state::VocabularyState* vocabulary = &vocabulary_;
    rows.push_back(snippetRow(*entry, copy, [vocabulary, id] {
      ui::state::runDetached(vocabulary->removeSnippet(id), "snippet remove");
    }));
  }
  // Passes the full number of snippets next to the filtered rows, so that an empty list can be
  // told from a search without matches.
  showEntries({"snip_empty_title", "snip_empty_body", "snip_no_match_title", "snip_no_match_body",
               "snip_count_one", "snip_count_many"},
              copy, snippets.size(), std::move(rows));
}

void SnippetsView::focusFirstField() { trigger_->setFocus(Qt::OtherFocusReason); }

void SnippetsView::add() {
  if (busy_) return;
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(readiness_);
  const std::string trigger = ui::state::trimmedText(trigger_->text().toStdString());
  // Kept as typed, with indentation and line breaks at its ends; the trimmed form below serves
  // just the check for an empty body.
  const std::string body = body_->toPlainText().toStdString();
  // Stops just an empty trigger. A trigger of one or two letters goes on to the store, whose
  // refusal would come back through finishAdd().
  if (trigger.empty()) {
    setError(qt(ui::state::filledCopy(copy, "snip_too_short", "{min}", "3")));
    trigger_->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (ui::state::trimmedText(body).empty()) {
    setError(qt(copy.text("snip_body_empty")));
    return;
  }
  // Set before the task is created, since a QCoro task starts at once and finishAdd() may clear
  // these flags before add() returns.
  busy_ = true;
  add_->setBusy(true);
  setBusy(true);
  setError(std::nullopt);
  ui::state::runDetached(SnippetAdd::run(QPointer<SnippetsView>(this), &vocabulary_, trigger, body),
                         "snippet add");
}

void SnippetsView::finishAdd(const std::string& trigger, const std::string& body,
                             std::optional<std::string> refusal) {
  // Tests whether a refusal is present, not whether it has text, so an empty one is still shown as
  // an error and the fields keep their contents.
  if (refusal) {
    setError(snippetRefusal(*refusal, ui::state::settingsCopyOf(readiness_)));
  } else {
    // Text typed during the wait survives.
    if (ui::state::trimmedText(trigger_->text().toStdString()) == trigger) trigger_->clear();
    // The body was sent untrimmed and is compared untrimmed: even one added space during the wait
    // keeps it in the field.
    if (body_->toPlainText().toStdString() == body) body_->clear();
  }
  busy_ = false;
  add_->setBusy(false);
  setBusy(false);
  trigger_->setFocus(Qt::OtherFocusReason);
}

}  // namespace quendrile::screens::words
