/*
 * Draws the dictation history: a head with the count, search field or notices, and below it a card
 * of rows that copy or open an entry. Typing in the search field and changes in the dictation,
 * settings and readiness parts lead to refresh(), which compares the current state with the
 * snapshot last_ and calls rebuild() when something shown has changed. rebuild() derives what to
 * show from that snapshot, so last_ must be set first. It replaces the head through rebuildHead()
 * when the head would read differently, and reuses rows held in rows_. Clearing runs apart from
 * the view, as a detached coroutine that asks for confirmation first.
 */
#include "interface/screens/history/history_view.h"

#include <qcoro/qcorotask.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QtDebug>
#include <map>

#include "interface/design/qd_badge.h"
#include "interface/design/qd_blocks.h"
#include "interface/design/qd_button.h"
#include "interface/design/qd_card.h"
#include "interface/design/qd_icons.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/native/store_api.h"
#include "interface/screens/history/history_dialogs.h"
#include "interface/screens/history/history_text.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/detached_task.h"
#include "interface/state/live_dictation_state.h"
#include "interface/state/owner_guard.h"
#include "interface/state/readiness_state.h"
#include "interface/state/settings_copy.h"
#include "interface/state/settings_state.h"

namespace quendrile::screens::history {

using design::QdCardHeader;
using design::QdCardSlice;
using design::QdColors;
using design::QdEmptyState;
using design::QdIcons;
using design::QdScale;
using design::QdText;
using design::QdThemeAccess;

namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// One dictation: a tappable line (text, language, relative time) and its copy button.
class HistoryRow final : public QWidget {
 public:
  static constexpr int minimumHeight = 40;

  HistoryRow(const native::HistoryEntry& entry, const QString& when, const QString& copyLabel,
             std::function<void()> open, QWidget* parent = nullptr)
      : QWidget(parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("history-row-%1").arg(entry.id));
    // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent() relies on to
    // draw and remove the hover fill.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(minimumHeight);
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(14, 0, 6, 0);
    line->setSpacing(0);
    auto* text = new QdText(qt(entry.text), QdScale::body(), &QdColors::text, this);
    text->setObjectName(QStringLiteral("history-row-text"));
    text->setOverflow(QdText::Overflow::elide);
    // With its width hint ignored, a long dictation cannot widen the row. The stretch of 1 gives
    // the text what the other parts leave, and the rest is elided.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(text, 1);
    // A language the recogniser detected is named; "auto" names none.
    if (!entry.lang.empty() && entry.lang != "auto") {
      line->addSpacing(12);
      line->addWidget(new design::QdTag(qt(entry.lang).toUpper(), true, this));
    }
    line->addSpacing(10);
    auto meta = QdScale::meta();
    meta.tabular = true;
    time_ = new QdText(when, meta, &QdColors::textMuted, this);
    time_->setObjectName(QStringLiteral("history-row-time"));
    // One short line at its own width: without a height that depends on the width, the list's
    // layout keeps each row's size instead of measuring fifty texts again on every pass.
    time_->setOverflow(QdText::Overflow::elide);
    time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    line->addWidget(time_);
    line->addSpacing(4);
    // Copied by value because entry refers to an element of the state's list, which may be
    // replaced while the row lives on.
    const std::string copied = entry.text;
    copy_ = new SettingsIconButton(
        QdIcons::copy(), copyLabel,
        [copied] { QGuiApplication::clipboard()->setText(qt(copied), QClipboard::Clipboard); },
        this);
    copy_->setObjectName(QStringLiteral("history-row-copy"));
    line->addWidget(copy_);
  }

  SettingsIconButton* copyButton() const { return copy_; }
  void setWhen(const QString& when) { time_->setText(when); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!underMouse()) return;
    QPainter painter(this);
    painter.fillRect(rect(), QdColors::c(QdThemeAccess::qd(this).hover));
  }
  // A press that is dragged off the row and released outside opens nothing: in a row 40 high, a
  // release at y = 45 fails the rect test.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        open_) {
      open_();
    }
  }

 private:
  std::function<void()> open_;
  QdText* time_;
  SettingsIconButton* copy_;
};

namespace {

// A notice at its own width (at most the kit's), centred in the row.
QWidget* centred(QWidget* notice) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->addStretch(1);
  line->addWidget(notice, 0);
  line->addStretch(1);
  notice->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  return row;
}

// The readiness part goes with the dictation part (both belong to the state's root); the store
// outlives them.
QCoro::Task<> askAndClear(QPointer<ui::state::LiveDictationState> dictation,
                          const ui::state::ReadinessState* readiness, native::StoreApi* store,
                          QPointer<QWidget> context) {
  // The count comes from the store because the state's list may hold just the newest entries, and
  // the dialog must name what will really be deleted.
  std::int64_t count = 0;
  try {
    QCoro::Task<std::int64_t> counting = store->historyCount();
    // The wait is tied to the dictation state. If that goes away first, Abandoned ends the
    // coroutine quietly, while a failed count is logged; either way no dialog opens and nothing is
    // cleared.
    count = co_await ui::state::whileAlive(dictation.data(), std::move(counting));
  } catch (const ui::state::Abandoned&) {
    co_return;
  } catch (const std::exception& failure) {
    qWarning().noquote() << "[quendrile] history count failed, nothing cleared:" << failure.what();
    co_return;
  }
  if (!dictation) co_return;
  // The asking widget may have been destroyed during the wait. Its QPointer is then null and the
  // dialog opens without a parent.
  auto* dialog = new HistoryConfirmDialog(*readiness, count, context ? context->window() : nullptr);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // The dictation state is the connection's context, so the connection ends with it even if the
  // dialog is still open. Closing the dialog by rejecting it does not emit accepted and so clears
  // nothing.
  QObject::connect(dialog, &QDialog::accepted, dictation.data(), [dictation] {
    if (dictation) ui::state::runDetached(dictation->clearHistory(), "clear history");
  });
  // Over its window and modal to it.
  dialog->open();
  // Focus starts on the button that keeps the history, so a key press meant for the focused button
  // does not delete.
  dialog->keepButton()->setFocus(Qt::PopupFocusReason);
}

}  // namespace

void confirmClear(const HistoryParts& parts, QWidget* context) {
  // The coroutine receives pointers to the parts and not the HistoryParts object, so callers may
  // pass a temporary that is gone before the count arrives.
  ui::state::runDetached(askAndClear(QPointer<ui::state::LiveDictationState>(&parts.dictation),
                                     &parts.readiness, &parts.store, QPointer<QWidget>(context)),
                         "history clear confirmation");
}

HistoryView::HistoryView(const HistoryParts& parts, QWidget* parent)
    : QWidget(parent), parts_(parts), account_(parts.account) {
  setObjectName(QStringLiteral("history-view"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(20, 12, 20, 20);
  column_->setSpacing(0);
  // Created without a parent: rebuildHead() puts it into the header or parks it under the view,
  // and the same field lives through all rebuilds with its text.
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("history-search"));
  search_->setFixedWidth(220);
  search_->setClearButtonEnabled(true);
  search_->addAction(
      [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        QdIcons::search()(painter, QRectF(1, 1, 14, 14), QColor(0x80, 0x80, 0x80));
        return QIcon(pixmap);
      }(),
      QLineEdit::LeadingPosition);
  connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
  rows_area_ = new QWidget(this);
  rowsColumn_ = new QVBoxLayout(rows_area_);
  rowsColumn_->setContentsMargins(0, 0, 0, 0);
  rowsColumn_->setSpacing(0);
  column_->addWidget(rows_area_);
  // Rows keep their own height; what the home pane's scroll view leaves stays below them.
  column_->addStretch(1);
  // The entries, the retention setting that keeps them, and the texts of the plan.
  listening_.follow(&parts_.dictation, this, &HistoryView::refresh);
  listening_.follow(&parts_.settings, this, &HistoryView::refresh);
  listening_.follow(&parts_.readiness, this, &HistoryView::refresh);
  // The first build needs the search field and both layouts, so it comes after they are set up.
  refresh();
}

HistoryView::~HistoryView() {
  // Listening stops before anything is torn down, so no notification can call refresh() on a
  // half-destroyed view. The dialog is closed here because its parent is the window, which can
  // outlive the view.
  listening_.clear();
  if (dialog_) dialog_->close();
}

HistoryView::Shown HistoryView::shown() const {
  Shown now;
  const auto& settings = parts_.settings.settings();
  now.off = settings && settings->history == "off";
  now.query = search_->text();
  // Keeps id and text by value, so that a later comparison does not depend on the list it was
  // taken from.
  for (const native::HistoryEntry& entry : parts_.dictation.history())
    now.entries.emplace_back(entry.id, entry.text);
  now.copy = ui::state::settingsCopyOf(parts_.readiness);
  return now;
}

bool HistoryView::stillShown() const {
  const auto& settings = parts_.settings.settings();
  const bool off = settings && settings->history == "off";
  if (off != last_.off || search_->text() != last_.query) return false;
  const auto& history = parts_.dictation.history();
  // Sizes are compared before the loop, which indexes last_.entries by positions of the current
  // history.
  if (history.size() != last_.entries.size()) return false;
  for (std::size_t i = 0; i < history.size(); ++i) {
    if (history[i].id != last_.entries[i].first || history[i].text != last_.entries[i].second) {
      return false;
    }
  }
  return ui::state::settingsCopyOf(parts_.readiness) == last_.copy;
}

void HistoryView::refresh() {
  // Compared in place: most notifications (dictation states, other settings) change nothing
  // shown here, and copying the list and the copy for each of them would cost more than it.
  if (built_ && stillShown()) return;
  // Must be worked out before last_ is overwritten, or the new copy would be compared with itself.
  // On the first build it is true without a comparison.
  const bool copyChanged = !built_ || !(ui::state::settingsCopyOf(parts_.readiness) == last_.copy);
  last_ = shown();
  built_ = true;
  rebuild(copyChanged);
}

void HistoryView::rebuild(bool copyChanged) {
  ++builds_;
  const native::SettingsCopy& copy = last_.copy;
  const auto text = [&copy](const char* key) { return qt(copy.text(key)); };
  const auto& history = parts_.dictation.history();
  // Pointers into the state's list, good for this build alone. With history off the list stays
  // empty, so the rows of an earlier build are removed too.
  std::vector<const native::HistoryEntry*> listed;
  if (!last_.off) listed = listedEntries(history, last_.query);
  Head head;
  head.off = last_.off;
  head.any = !history.empty();
  // Counts the whole history and not the matches, so the search field does not vanish while a
  // query narrows the list.
  head.searchable = history.size() >= searchFrom;
  head.none = listed.empty();
  // A query of spaces alone is not a search. With 12 entries and a query that matches none, any,
  // none and asked are all true: the header reads "0 dictations" above the no-match notice.
  head.asked = !last_.query.trimmed().isEmpty();
  if (!head.off && head.any) head.count = countLabel(listed.size(), copy);
  // The head (count, search field, notices) stays while it reads the same: a new dictation
  // neither moves the search field nor builds the card's header again.
  if (copyChanged || content_ == nullptr || !(head == head_)) {
    head_ = head;
    rebuildHead(copy);
  }

  // The rows placed by this build; rows of entries no longer listed go at the end.
  std::map<std::int64_t, CachedRow> placed;
  while (QLayoutItem* item = rowsColumn_->takeAt(0)) delete item;
  // Runs on the early return as well. Rows still in rows_ were not reused and are deleted later,
  // not at once, since one of them may be handling an event. Taking the items out of the layout
  // above deletes the items but not their widgets.
  auto finish = qScopeGuard([this, &placed] {
    for (auto& [id, row] : rows_) {
      row.slice->hide();
      row.slice->deleteLater();
    }
    rows_ = std::move(placed);
  });
  if (listed.empty()) return;
  // A row whose entry, place at the card's end and copy are unchanged is kept: a new dictation
  // builds one row, not fifty.
  const dispatch::WallTime now = parts_.clock.wallNow();
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const native::HistoryEntry& entry = *listed[i];
    const std::int64_t id = entry.id;
    // The last row closes the card, so a row that becomes or stops being last is built anew. A new
    // dictation on top of three leaves the old last row last, and all three are kept.
    const bool last = i + 1 == listed.size();
    const QString when = relativeTime(entry.createdAt, now, copy);
    const auto kept = rows_.find(id);
    if (kept != rows_.end() && kept->second.text == entry.text && kept->second.lang == entry.lang &&
        kept->second.last == last && kept->second.copy == text("history_copy")) {
      kept->second.row->setWhen(when);
      placed.emplace(id, kept->second);
      // Moved from rows_ to placed, so the guard at the end does not delete it.
      rows_.erase(kept);
    } else {
      // The click captures the id and looks the entry up when it happens, since the entry's
      // address may no longer hold by then.
      auto* row = new HistoryRow(entry, when, text("history_copy"), [this, id] { openEntry(id); });
      auto* slice = new QdCardSlice(row, false, last, rows_area_);
      placed.emplace(id, CachedRow{entry.text, entry.lang, last, text("history_copy"), slice, row});
    }
    rowsColumn_->addWidget(placed.at(id).slice);
    // A child added to a parent that is already visible stays hidden until it is shown.
    placed.at(id).slice->show();
  }
}

void HistoryView::rebuildHead(const native::SettingsCopy& copy) {
  const auto text = [&copy](const char* key) { return qt(copy.text(key)); };
  // Focus and cursor are read before the field is detached, because changing the parent takes the
  // focus away; they are restored once the field is in the new header.
  const bool searching = search_->hasFocus();
  const int cursor = search_->cursorPosition();
  // Detached first, so that the old content does not take the field with it when it is deleted.
  // The old content goes by deleteLater() because this can run inside the field's own textChanged
  // signal.
  search_->setParent(nullptr);
  if (content_ != nullptr) {
    content_->hide();
    content_->deleteLater();
  }
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column_->insertWidget(0, content_);
  // Covers each way out: a field that no header took is still without a parent, and is given back
  // to the view, hidden, so that it stays owned.
  const auto park = qScopeGuard([this] {
    if (search_->parent() == nullptr) {
      search_->setParent(this);
      search_->hide();
    }
  });
  if (head_.off) {
    auto* notice = new QdEmptyState(
        text("history_off_title"), text("history_off_body"), text("history_30"), [this] {
          // Changes the setting alone. The notice goes when the settings part notifies and
          // refresh() finds history no longer off.
          ui::state::runDetached(parts_.settings.updateSetting("history_retention", "30d"),
                                 "history on");
        });
    notice->setObjectName(QStringLiteral("history-off"));
    column->addSpacing(12);
    column->addWidget(centred(notice));
    return;
  }
  if (head_.any) {
    QWidget* trailing = nullptr;
    if (head_.searchable) {
      search_->setPlaceholderText(text("dict_search"));
      trailing = search_;
    }
    auto* header = new QdCardHeader(head_.count, trailing);
    header->setObjectName(QStringLiteral("history-header"));
    // The header is the card's first slice, and also its last when no rows follow.
    column->addWidget(new QdCardSlice(header, true, head_.none));
    if (trailing != nullptr) {
      search_->show();
      if (searching) {
        search_->setFocus();
        search_->setCursorPosition(cursor);
      }
    }
  }
  if (head_.none) {
    auto* empty =
        new QdEmptyState(text(head_.asked ? "dict_no_match_title" : "history_empty_title"),
                         text(head_.asked ? "history_no_match_body" : "history_empty_body"));
    empty->setObjectName(head_.asked ? QStringLiteral("history-no-match")
                                     : QStringLiteral("history-empty"));
    column->addSpacing(24);
    column->addWidget(centred(empty));
  }
}

void HistoryView::openEntry(std::int64_t id) {
  for (const native::HistoryEntry& entry : parts_.dictation.history()) {
    if (entry.id != id) continue;
    // The dialog gets its own copy of the parts, with the account taken from account_ at this
    // moment. An id that is no longer listed opens nothing.
    HistoryParts current = parts_;
    current.account = account_.data();
    auto* dialog = new HistoryDetailDialog(current, id, entry.text, window());
    dialog_ = dialog;
    dialog->open();
    return;
  }
}

}  // namespace quendrile::screens::history
