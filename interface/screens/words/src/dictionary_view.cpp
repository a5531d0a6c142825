/*
 * Builds the dictionary page: a list of terms with remove buttons, an add form that changes shape
 * with the width, and a foldable block of suggested terms. Changes in the vocabulary, the
 * readiness plan and the search query arrive in refresh(), which takes a snapshot and rebuilds the
 * parts whose inputs differ from the last one. Adding runs the other way: add() reads the fields,
 * a detached coroutine waits for the store, and finishAdd() brings the outcome back to the form.
 * The view may be destroyed during that wait, so the coroutine holds it through a QPointer.
 */
#include "interface/screens/words/dictionary_view.h"

#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_wrap_layout.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/words/src/word_parts.h"
#include "interface/screens/words/words_text.h"
#include "interface/state/detached_task.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/owner_guard.h"
#include "interface/state/readiness_state.h"
#include "interface/state/settings_copy.h"
#include "interface/state/settings_texts.h"
#include "interface/state/vocabulary_state.h"

namespace quendrile::screens::words {

using design::QdButton;
using design::QdColors;
using design::QdEmptyState;
using design::QdIcons;
using design::QdIconView;
using design::QdScale;
using design::QdText;

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Runs while the base class is still being constructed, so it takes the readiness as an argument
// instead of reading readiness_. The four texts are matched by position, so their order matters.
WordsPage::Texts pageTexts(const ui::state::ReadinessState& readiness) {
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(readiness);
  return {qt(copy.text("pane_dictionary")), qt(copy.text("dict_explain")),
          qt(copy.text("dict_add")), qt(copy.text("dict_search"))};
}

// One term: its replaced forms and an arrow, the term, its reading, and the remove button.
QWidget* termRow(const native::DictionaryEntry& entry, const QString& removeLabel,
                 std::function<void()> remove) {
  auto* row = new QWidget;
  row->setObjectName(QStringLiteral("dict-row-%1").arg(entry.id));
  row->setMinimumHeight(36);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(14, 0, 6, 0);
  line->setSpacing(0);
  // Without replaced forms the arrow and both gaps are left out too, and the row starts with the
  // term.
  const QString heard = heardForms(entry.replaces);
  if (!heard.isEmpty()) {
    auto* forms = new QdText(heard, QdScale::caption(), &QdColors::textMuted, row);
    forms->setObjectName(QStringLiteral("dict-heard-%1").arg(entry.id));
    forms->setOverflow(QdText::Overflow::elide);
    // An ignored width lets the layout cut the text below its hint. The limits then hold it
    // between 40 pixels and its full width: a hint of 300 can shrink to 40, while a hint of 25
    // stays at 25.
    forms->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    forms->setMinimumWidth(std::min(forms->sizeHint().width(), 40));
    forms->setMaximumWidth(forms->sizeHint().width());
    line->addWidget(forms, 2);
    line->addSpacing(8);
    auto* arrow = new QdText(QStringLiteral("→"), QdScale::caption(), &QdColors::textMuted, row);
    arrow->setAccessibleName(QString());
    line->addWidget(arrow);
    line->addSpacing(8);
  }
  // The term has stretch 3 against 2 for the forms, 2 for the reading and 1 for the empty end.
  // With 400 pixels to share that gives 150, 100, 100 and 50 before the width limits apply, so the
  // term keeps the largest part.
  auto* term = new QdText(qt(entry.term), QdScale::bodyStrong(), &QdColors::text, row);
  term->setObjectName(QStringLiteral("dict-term"));
  term->setOverflow(QdText::Overflow::elide);
  term->setMaximumWidth(term->sizeHint().width());
  term->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  term->setMinimumWidth(std::min(term->sizeHint().width(), 40));
  line->addWidget(term, 3);
  // A missing reading and an empty one are treated alike: no label and no gap. The reading sets no
  // minimum width, so unlike the term it can shrink below 40 pixels.
  if (entry.reading && !entry.reading->empty()) {
    line->addSpacing(10);
    auto* reading = new QdText(qt(*entry.reading), QdScale::body(), &QdColors::textMuted, row);
    reading->setObjectName(QStringLiteral("dict-reading"));
    reading->setOverflow(QdText::Overflow::elide);
    reading->setMaximumWidth(reading->sizeHint().width());
    reading->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(reading, 2);
  }
  // Takes up the width the texts leave once they reach their maximum, which keeps the remove
  // button at the right edge.
  line->addStretch(1);
  auto* button = removeButton(removeLabel, qt(entry.term), std::move(remove));
  button->setObjectName(QStringLiteral("dict-remove"));
  line->addWidget(button);
  return row;
}

// The suggestions toggle: the label with the count and a chevron; a click flips it.
class Toggle final : public QWidget {
 public:
  // The open state is fixed at construction: the chevron and the accessible description are chosen
  // here and not updated later. A flip becomes visible through the new Toggle that
  // rebuildSuggestions() creates.
  Toggle(const QString& label, bool open, std::function<void()> flip) : flip_(std::move(flip)) {
    setObjectName(QStringLiteral("dictionary-candidates-toggle"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    setAccessibleDescription(open ? QStringLiteral("expanded") : QStringLiteral("collapsed"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    text_ = new QdText(label, QdScale::label(), &QdColors::textMuted, this);
    line->addWidget(text_);
    line->addWidget(new QdIconView(open ? QdIcons::chevronUp() : QdIcons::chevronDown(),
                                   &QdColors::textMuted, QSize(16, 16), QRectF(0, 0, 16, 16),
                                   this));
    line->addStretch(1);
  }
  QdText* text() const { return text_; }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && flip_) flip_();
  }
  // Space and Return act like a click. Other keys go to the base class, which leaves them
  // unhandled so that they can reach the parent.
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && flip_) {
      flip_();
      return;
    }
    QWidget::keyPressEvent(event);
  }

 private:
  std::function<void()> flip_;
  QdText* text_;
};

}  // namespace

// The add's wait: the view may go while the store writes.
struct DictionaryAdd {
  // The strings are taken by value because the coroutine outlives the call in add(); references to
  // its locals would dangle after the first suspension. Being static, it has no `this` that could
  // be used after the view is gone.
  static QCoro::Task<> run(QPointer<DictionaryView> view, ui::state::VocabularyState* vocabulary,
                           std::string term, std::string reading, std::string replaces) {
    bool failed = false;
    // Named values: temporaries inside a co_await expression are not safe with this compiler.
    std::optional<std::string> sentReading;
    // An empty optional field is sent as no value, not as an empty string.
    if (!reading.empty()) sentReading = reading;
    std::optional<std::string> sentReplaces;
    if (!replaces.empty()) sentReplaces = replaces;
    // Terms typed into the form carry this language value explicitly; the suggestion chips call
    // addTerm() with the term alone.
    std::optional<std::string> language = std::string("*");
    try {
      QCoro::Task<> adding = vocabulary->addTerm(term, sentReading, language, sentReplaces);
      co_await ui::state::whileAlive(vocabulary, std::move(adding));
    } catch (const ui::state::Abandoned&) {
      // Ends without calling finishAdd(), so neither a success nor a failure reaches the form.
      co_return;
    } catch (const std::exception&) {
      // Just the fact of the failure is kept. finishAdd() shows a fixed text for it, not the
      // exception's message.
      failed = true;
    }
    // The pointer has to be tested after the wait, since it turns null when the view is destroyed
    // in the meantime.
    if (view) view->finishAdd(term, reading, replaces, failed);
  }
};

// The order of the steps matters: arrangeForm() moves the five form widgets, so they must exist
// before it runs, and refresh() fills the suggestions container, so that must exist before the
// first refresh.
DictionaryView::DictionaryView(ui::state::VocabularyState& vocabulary,
                               const ui::state::ReadinessState& readiness,
                               quendrile::notes::NoteActions* noteActions, QWidget* parent)
    : WordsPage(vocabulary, readiness, "dictionary", pageTexts(readiness), parent),
      notes_(noteActions) {
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(readiness_);
  term_ = textField(qt(copy.text("dict_term")));
  term_->setObjectName(QStringLiteral("dictionary-term"));
  reading_ = textField(qt(copy.text("dict_reading")));
  reading_->setObjectName(QStringLiteral("dictionary-reading"));
  replaces_ = linesField(qt(copy.text("dict_replaces")));
  replaces_->setObjectName(QStringLiteral("dictionary-replaces"));
  add_ = new QdButton(qt(copy.text("dict_add")), [this] { add(); });
  add_->setObjectName(QStringLiteral("dictionary-add"));
  hint_ = new QdText(qt(copy.text("dict_replaces_hint")), QdScale::caption(), &QdColors::textMuted);
  connect(term_, &QLineEdit::returnPressed, this, [this] { add(); });
  connect(reading_, &QLineEdit::returnPressed, this, [this] { add(); });
  // Starts with the wide form before the real width is known; resizeEvent() switches to the
  // stacked one if the view turns out narrower than 560 pixels.
  arrangeForm(true);

  suggestions_ = new QWidget;
  suggestions_->setObjectName(QStringLiteral("dictionary-suggestions"));
  aboveList()->addWidget(suggestions_);

  // The terms and suggestions, in the texts of the plan.
  listening_.follow(&vocabulary_, this, &DictionaryView::refresh);
  listening_.follow(&readiness_, this, &DictionaryView::refresh);
  // built_ is still false here, so this first call builds both the suggestions and the list.
  refresh();
  // The suggestions follow the meeting notes as they are now.
  QPointer<DictionaryView> self(this);
  // Waits for the event loop, so the construction is complete before the notes start to refresh.
  // notes_ is null without notes or once the actions object is gone, and then nothing is started.
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    if (notes::NoteActions* notes = self->notes_) {
      ui::state::runDetached(notes->refreshNotes(), "notes refresh");
    }
  });
}

// Stops the callbacks before the members are destroyed. listening_ belongs to the base class and
// would otherwise outlive them, leaving refresh() to be called on a partly destroyed view.
DictionaryView::~DictionaryView() { listening_.clear(); }

// Copies the values the page displays, so a later comparison still sees the old state after the
// vocabulary has changed. A new value that the page should show must be added here and to Shown,
// or its changes will not trigger a rebuild.
DictionaryView::Shown DictionaryView::shown() const {
  Shown now;
  for (const native::DictionaryEntry& entry : vocabulary_.terms()) {
    now.terms.emplace_back(entry.id, entry.term, entry.reading, entry.replaces);
  }
  now.candidates = vocabulary_.termCandidates();
  now.query = query();
  now.copy = ui::state::settingsCopyOf(readiness_);
  return now;
}

void DictionaryView::refresh() {
  Shown now = shown();
  // The followed states may report changes that this page does not show; an equal snapshot returns
  // before any widget is touched.
  if (built_ && now == last_) return;
  // A new query affects the list alone, new candidates the suggestions alone, and new texts affect
  // both. Typing in the search therefore leaves the chips standing.
  const bool candidatesChanged =
      !built_ || now.candidates != last_.candidates || !(now.copy == last_.copy);
  const bool listChanged =
      !built_ || now.terms != last_.terms || now.query != last_.query || !(now.copy == last_.copy);
  // Stored after the comparisons, which need the old snapshot, and before the rebuilds, which read
  // their texts and query from last_.
  last_ = std::move(now);
  built_ = true;
  if (candidatesChanged) rebuildSuggestions();
  if (listChanged) rebuildList();
}

void DictionaryView::rebuildList() {
  countListBuild();
  const native::SettingsCopy& copy = last_.copy;
  const auto& terms = vocabulary_.terms();
  std::vector<QWidget*> rows;
  const QString removeLabel = qt(copy.text("dict_remove"));
  // The query narrows the rows, while showEntries() below also receives the full number of terms.
  // With 12 terms and no match it gets 12 and no rows, which differs from an empty dictionary with
  // 0 and no rows.
  for (const native::DictionaryEntry* entry : listedTerms(terms, last_.query)) {
    const std::int64_t id = entry->id;
    ui::state::VocabularyState* vocabulary = &vocabulary_;
    // Captures the id and not the entry pointer, because the entry may have been replaced by the
    // time of the click. The row is not removed here; the list follows the vocabulary through
    // refresh().
    rows.push_back(termRow(*entry, removeLabel, [vocabulary, id] {
      ui::state::runDetached(vocabulary->removeTerm(id), "dictionary remove");
    }));
  }
  showEntries({"dict_empty_title", "dict_empty_body", "dict_no_match_title", "dict_no_match_body",
               "dict_count_one", "dict_count_many"},
              copy, terms.size(), std::move(rows));
}

void DictionaryView::rebuildSuggestions() {
  // The old layout has to go first, because Qt does not install a second layout on a widget that
  // still has one. The children are then deleted at once, not with deleteLater(), so this must not
  // run inside an event handler of the toggle.
  delete suggestions_->layout();
  for (QWidget* child : suggestions_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    delete child;
  }
  // The old toggle was deleted with the children. Without this reset suggestionsToggle() would
  // return a dangling pointer when no candidates are left.
  toggle_ = nullptr;
  const auto& candidates = vocabulary_.termCandidates();
  if (candidates.empty()) {
    suggestions_->hide();
    return;
  }
  const native::SettingsCopy& copy = last_.copy;
  auto* column = new QVBoxLayout(suggestions_);
  column->setContentsMargins(20, 0, 20, 12);
  column->setSpacing(4);
  // The count covers the candidates whether or not the chips are open: three of them give the
  // label followed by " 3".
  const QString label =
      qt(copy.text("dict_candidates")) + QLatin1Char(' ') + QString::number(candidates.size());
  toggle_ = new Toggle(label, suggestionsOpen_, [this] {
    // Rebuilt after this click, never under it.
    QTimer::singleShot(0, this, [this] { setSuggestionsOpen(!suggestionsOpen_); });
  });
  toggle_->setParent(suggestions_);
  column->addWidget(toggle_);
  // Chips exist just while the block is open; closed, the toggle stands alone.
  if (suggestionsOpen_) {
    auto* chips = new QWidget(suggestions_);
    auto* wrap = new design::QdWrapLayout(6, 6, Qt::AlignLeft, chips);
    wrap->setContentsMargins(0, 0, 0, 0);
    const QString addLabel = qt(copy.text("dict_add"));
    for (const std::string& candidate : candidates) {
      auto* chip = new Chip(qt(candidate), QdScale::caption(), 14, 28, QdIcons::plus(), chips);
      chip->setObjectName(QStringLiteral("dictionary-candidate-") + qt(candidate));
      chip->setToolTip(plainTooltip(addLabel + QLatin1Char(' ') + qt(candidate)));
      ui::state::VocabularyState* vocabulary = &vocabulary_;
      // The term is copied because the reference points into the vocabulary's list, which can
      // change before the click. With the chip as the context, the connection ends when the chip
      // is deleted.
      const std::string term = candidate;
      connect(chip, &QAbstractButton::clicked, chip, [vocabulary, term] {
        ui::state::runDetached(vocabulary->addTerm(term), "dictionary suggestion");
      });
      wrap->addWidget(chip);
    }
    column->addWidget(chips);
  }
  suggestions_->show();
}

// The open state is not part of Shown, so refresh() would see no difference; the rebuild is called
// directly.
void DictionaryView::setSuggestionsOpen(bool open) {
  if (open == suggestionsOpen_) return;
  suggestionsOpen_ = open;
  rebuildSuggestions();
}

// Moves the same five widgets into a new container instead of creating new ones, so the typed text
// and the connections survive a change of layout.
void DictionaryView::arrangeForm(bool wide) {
  // wide_ starts as false, so arranged_ is what would let a first call with false through. Later
  // calls do nothing until the width crosses the limit.
  if (arranged_ && wide == wide_) return;
  // Remembered before the move, because reparenting hides a widget and takes its focus away.
  const QWidget* focused = QApplication::focusWidget();
  wide_ = wide;
  arranged_ = true;
  auto* form = new QWidget;
  form->setObjectName(QStringLiteral("dictionary-form"));
  for (QWidget* field : std::initializer_list<QWidget*>{term_, reading_, replaces_, add_, hint_}) {
    field->setParent(form);
  }
  const native::SettingsCopy& copy = ui::state::settingsCopyOf(readiness_);
  reading_->setPlaceholderText(qt(copy.text(wide ? "dict_reading" : "dict_reading_optional")));
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (wide) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // The term and the reading share the width left beside the button 3 to 2, for example 300 and
    // 200 of 500 pixels.
    row->addWidget(term_, 3);
    row->addWidget(reading_, 2);
    row->addWidget(add_);
    column->addLayout(row);
    column->addSpacing(8);
    column->addWidget(replaces_);
    column->addSpacing(4);
    column->addWidget(hint_);
  } else {
    column->addWidget(term_);
    column->addSpacing(8);
    column->addWidget(reading_);
    column->addSpacing(8);
    column->addWidget(replaces_);
    column->addSpacing(4);
    column->addWidget(hint_);
    column->addSpacing(12);
    column->addWidget(add_, 0, Qt::AlignRight);
  }
  // setParent() hid the widgets, and they stay hidden until they are shown explicitly.
  for (QWidget* field : std::initializer_list<QWidget*>{term_, reading_, replaces_, add_, hint_}) {
    field->show();
  }
  // By now the old container has lost its five widgets; if it still held them, they would be
  // deleted with it. The deletion is deferred, so setForm() can swap in the new container first.
  if (form_ != nullptr) form_->deleteLater();
  form_ = form;
  setForm(form_);
  // Gives the focus back to a text field that had it, so typing can go on across a resize. Focus
  // held elsewhere is left alone.
  if (focused == term_ || focused == reading_ || focused == replaces_) {
    const_cast<QWidget*>(focused)->setFocus();
  }
}

// At 560 pixels the form is wide, at 559 stacked. The form is arranged before the base class
// handles the new size.
void DictionaryView::resizeEvent(QResizeEvent* event) {
  arrangeForm(width() >= wideFrom);
  WordsPage::resizeEvent(event);
}

void DictionaryView::focusFirstField() { term_->setFocus(Qt::OtherFocusReason); }

void DictionaryView::add() {
  // Enter in a field comes here without passing through the button, so the button's busy state
  // alone would not stop a second add.
  if (saving_) return;
  const std::string term = ui::state::trimmedText(term_->text().toStdString());
  // An empty term, or one of blanks, sends the user back to the field without an error text.
  if (term.empty()) {
    term_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // The flags are set before the coroutine is created, because a QCoro task starts running at once
  // and could reach finishAdd() before runDetached() is called. Set afterwards, they would stay
  // on.
  saving_ = true;
  add_->setBusy(true);
  setBusy(true);
  setError(std::nullopt);
  const std::string reading = ui::state::trimmedText(reading_->text().toStdString());
  const std::string replaces = ui::state::trimmedText(replaces_->toPlainText().toStdString());
  ui::state::runDetached(
      DictionaryAdd::run(QPointer<DictionaryView>(this), &vocabulary_, term, reading, replaces),
      "dictionary add");
}

// Receives the values that were sent, so it can tell which fields still hold them. After a failure
// the fields keep their text for another try.
void DictionaryView::finishAdd(const std::string& term, const std::string& reading,
                               const std::string& replaces, bool failed) {
  if (failed) {
    setError(qt(ui::state::settingsCopyOf(readiness_).text("dict_save_failed")));
  } else {
    // A field edited during the wait keeps its new text.
    if (ui::state::trimmedText(term_->text().toStdString()) == term) term_->clear();
    // Both sides are compared trimmed, and each field is judged by itself. If "abc" was sent, "abc
    // " is cleared but "abcd" stays.
    if (ui::state::trimmedText(reading_->text().toStdString()) == reading) reading_->clear();
    if (ui::state::trimmedText(replaces_->toPlainText().toStdString()) == replaces)
      replaces_->clear();
  }
  // Released after success and failure alike; otherwise the guard in add() would block further
  // adds.
  saving_ = false;
  add_->setBusy(false);
  setBusy(false);
  term_->setFocus(Qt::OtherFocusReason);
}

}  // namespace quendrile::screens::words
