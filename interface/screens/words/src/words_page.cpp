/*
 * Builds the page shared by lists of word entries: a titled bar with an info button and an open
 * and close pair, a form that unfolds below it, and a list replaced as a whole at each update.
 * Callers pass finished row widgets to showEntries, which chooses between an empty state, a
 * no-match card and a filled card. The single search field outlives those rebuilds, so it is moved
 * back to the page before the card that held it goes away. The form's height is worked out again
 * when the editor opens, the error changes, or the page is resized or shown.
 */
#include "interface/screens/words/words_page.h"

#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_card.h"
#include "interface/design/qd_desktop_page.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/screens/settings/info_dialog.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/settings_copy.h"

namespace quendrile::screens::words {

using design::QdButton;
using design::QdCardHeader;
using design::QdCardSlice;
using design::QdColors;
using design::QdIcons;
using design::QdScale;
using design::QdText;

namespace {

// The content follows the viewport's width and there is no sideways scroll bar, so anything wider
// than the page is cut off instead of scrolled to.
QScrollArea* bareScroll(QWidget* parent) {
  auto* scroll = new QScrollArea(parent);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  return scroll;
}

}  // namespace

WordsPage::WordsPage(ui::state::VocabularyState& vocabulary,
                     const ui::state::ReadinessState& readiness, const char* name,
                     const Texts& texts, QWidget* parent)
    : QWidget(parent),
      vocabulary_(vocabulary),
      readiness_(readiness),
      name_(QString::fromLatin1(name)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  // The button's handler outlives the constructor's `texts` reference, so it captures its own
  // copies of both strings.
  const QString title = texts.title;
  const QString explain = texts.explain;
  info_ = new SettingsIconButton(QdIcons::infoCircle(), explain, [this, title, explain] {
    auto* dialog = new InfoDialog(title, explain, window());
    // The dialog is created anew at each press and deletes itself on close, so the page keeps no
    // pointer to it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->openOver(info_);
  });
  info_->setObjectName(name_ + QStringLiteral("-info"));
  open_ = new QdButton(texts.add, [this] { openEditor(); });
  open_->setObjectName(name_ + QStringLiteral("-open-editor"));
  const QString closeLabel = InfoDialog::platformCloseLabel();
  close_ = new SettingsIconButton(QdIcons::close(), closeLabel, [this] { closeEditor(); });
  close_->setObjectName(name_ + QStringLiteral("-close-editor"));
  close_->hide();

  auto* body = new QWidget;
  body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  formScroll_ = bareScroll(body);
  formScroll_->setObjectName(name_ + QStringLiteral("-form"));
  formArea_ = new QWidget;
  formColumn_ = new QVBoxLayout(formArea_);
  formColumn_->setContentsMargins(20, 12, 20, 12);
  formColumn_->setSpacing(0);
  error_ = new QdText({}, QdScale::caption(), &QdColors::negativeText, formArea_);
  error_->setObjectName(name_ + QStringLiteral("-error"));
  error_->setAccessibleDescription(QStringLiteral("live"));
  error_->hide();
  formColumn_->addSpacing(4);
  formColumn_->addWidget(error_);
  formScroll_->setWidget(formArea_);
  // QScrollArea::setWidget turns the widget's background filling on, so it can be turned off only
  // after that call; in the other order the form would hide the page behind it.
  formArea_->setAutoFillBackground(false);
  formScroll_->hide();
  column->addWidget(formScroll_);

  explainRow_ = new QWidget(body);
  auto* explainLine = new QVBoxLayout(explainRow_);
  explainLine->setContentsMargins(20, 0, 20, 0);
  explain_ = new QdText(explain, QdScale::caption(), &QdColors::textMuted, explainRow_);
  explain_->setObjectName(name_ + QStringLiteral("-explain"));
  explainLine->addWidget(explain_);
  explainRow_->hide();
  column->addWidget(explainRow_);
  column->addSpacing(12);

  aboveList_ = new QVBoxLayout;
  aboveList_->setContentsMargins(0, 0, 0, 0);
  aboveList_->setSpacing(0);
  column->addLayout(aboveList_);
  listColumn_ = new QVBoxLayout;
  listColumn_->setContentsMargins(0, 0, 0, 0);
  // The stretch gives the list all height left over by the form, the explanation and the widgets
  // above the list.
  column->addLayout(listColumn_, 1);

  // The field starts as a hidden child of the page; showCard lends it to a card header once there
  // are enough entries.
  search_ = new QLineEdit(this);
  search_->setObjectName(name_ + QStringLiteral("-search"));
  search_->setPlaceholderText(texts.search);
  search_->setFixedWidth(220);
  search_->setClearButtonEnabled(true);
  search_->hide();
  connect(search_, &QLineEdit::textChanged, this, [this] { queryChanged(); });

  page_ = new design::QdDesktopPage(texts.title, {info_, open_, close_}, body, this);
  layout->addWidget(page_);
}

// Index 0 puts the form above the spacing and the error line that the constructor added.
void WordsPage::setForm(QWidget* form) { formColumn_->insertWidget(0, form); }

void WordsPage::openEditor() {
  // Set before fitForm, which returns at once while the editor counts as closed.
  editorOpen_ = true;
  open_->hide();
  close_->show();
  formScroll_->show();
  explainRow_->show();
  fitForm();
  QPointer<WordsPage> self(this);
  // Focus moves on the next pass of the event loop, after the form is shown; it is skipped if the
  // page has been hidden or deleted by then.
  QTimer::singleShot(0, this, [self] {
    if (self && self->isVisible()) self->focusFirstField();
  });
}

// Only hides the form: its fields and a shown error stay as they are and appear again on the next
// opening.
void WordsPage::closeEditor() {
  editorOpen_ = false;
  close_->hide();
  open_->show();
  formScroll_->hide();
  explainRow_->hide();
}

// No message hides the line, while an empty string would still show an empty one. The form is
// fitted afterwards because the line changes its height.
void WordsPage::setError(std::optional<QString> message) {
  error_->setText(message.value_or(QString()));
  error_->setVisible(message.has_value());
  fitForm();
}

void WordsPage::setBusy(bool busy) { close_->setEnabled(!busy); }

QString WordsPage::query() const { return search_->text(); }

void WordsPage::replaceList(QWidget* list) {
  // A field still sitting in the old card's header would be deleted along with it.
  if (search_->parent() != this) {
    search_->setParent(this);
    search_->hide();
  }
  if (list_ != nullptr) {
    list_->hide();
    // Deletion waits for the event loop, so a handler started by a button inside the old list can
    // still finish.
    list_->deleteLater();
  }
  list_ = list;
  listColumn_->addWidget(list_);
}

// `total` counts the whole collection and `rows` holds only the matches: 9 entries with no match
// give a card that says 9 above the no-match text, not the empty state.
void WordsPage::showEntries(const ListKeys& keys, const native::SettingsCopy& copy,
                            std::size_t total, std::vector<QWidget*> rows) {
  const auto text = [&copy](const char* key) { return QString::fromStdString(copy.text(key)); };
  if (total == 0) {
    auto* empty = new design::QdEmptyState(text(keys.emptyTitle), text(keys.emptyBody));
    empty->setObjectName(name_ + QStringLiteral("-empty"));
    showEmpty(empty);
    return;
  }
  QWidget* noMatch = nullptr;
  if (rows.empty()) {
    noMatch = new design::QdEmptyState(text(keys.noMatchTitle), text(keys.noMatchBody));
    noMatch->setObjectName(name_ + QStringLiteral("-no-match"));
  }
  const QString count = QString::fromStdString(ui::state::countedCopy(
      copy, keys.countOne, keys.countMany, static_cast<std::int64_t>(total)));
  // Going by `total` keeps the search field in place when a query leaves few rows or none, so the
  // user can still change the query.
  showCard(count, total >= searchFrom, std::move(rows), noMatch);
}

void WordsPage::showEmpty(QWidget* empty) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(20, 24, 20, 0);
  column->addWidget(empty);
  column->addStretch(1);
  const bool searching = search_->hasFocus();
  replaceList(holder);
  if (searching) search_->clearFocus();
}

void WordsPage::showCard(const QString& count, bool offerSearch, std::vector<QWidget*> rows,
                         QWidget* noMatch) {
  // Read before anything moves, because changing a widget's parent hides it and takes its focus;
  // both values are put back at the end.
  const bool searching = search_->hasFocus();
  const int cursor = search_->cursorPosition();
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(20, 0, 20, 0);
  column->setSpacing(0);
  if (search_->parent() != this) search_->setParent(this);
  auto* header = new QdCardHeader(count, offerSearch ? search_ : nullptr);
  header->setObjectName(name_ + QStringLiteral("-header"));
  // The header is the first slice of the card, and also the last one when no rows follow.
  column->addWidget(new QdCardSlice(header, true, rows.empty()));
  if (rows.empty()) {
    // `noMatch` must not be null here; showEntries creates it exactly when `rows` is empty.
    column->addSpacing(24);
    column->addWidget(noMatch);
    column->addStretch(1);
  } else {
    auto* scroll = bareScroll(holder);
    scroll->setObjectName(name_ + QStringLiteral("-list"));
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(0, 0, 0, 20);
    list->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      list->addWidget(new QdCardSlice(rows[i], false, i + 1 == rows.size()));
    }
    list->addStretch(1);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
  }
  if (list_ != nullptr) {
    list_->hide();
    list_->deleteLater();
  }
  list_ = holder;
  listColumn_->addWidget(list_);
  if (offerSearch) {
    // A widget stays hidden after its parent changes until it is shown explicitly, and it can take
    // focus only after that.
    search_->show();
    if (searching) {
      search_->setFocus();
      search_->setCursorPosition(cursor);
    }
  } else {
    search_->setParent(this);
    search_->hide();
  }
}

// The form gets the height it asks for up to a share of the window: if it wants 300 pixels and the
// limit is 240, it is 240 high and scrolls.
void WordsPage::fitForm() {
  if (!editorOpen_) return;
  formArea_->adjustSize();
  const int wanted = formArea_->sizeHint().height();
  const int limit = static_cast<int>(window()->height() * formShare);
  formScroll_->setFixedHeight(std::max(0, std::min(wanted, limit)));
}

void WordsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitForm();
}

// The window may differ from the one seen before the page was shown, so the limit is worked out
// again.
void WordsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  fitForm();
}

}  // namespace quendrile::screens::words
