/*
 * Lists entities, custom fields and saved views in one modal dialog where they can be added,
 * edited, archived or deleted. The state sits in section_, busy_ and error_, and render() pushes
 * it into the widgets and rebuilds the rows from the controller. Row taps, trailing buttons and
 * Add all go through run(), which starts the running() coroutine: it sets busy_, awaits the
 * action, refreshes the controller and renders again. An editor is awaited as part of its action,
 * so the manager stays busy until the editor's task ends. showKnowledgeManager() opens the dialog,
 * waits for it to close and then deletes it.
 */
#include "interface/screens/knowledge/knowledge_manager.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/knowledge/dialog_closed.h"
#include "interface/screens/knowledge/knowledge_editors.h"
#include "interface/screens/knowledge/knowledge_icons.h"
#include "interface/screens/knowledge/knowledge_kind.h"
#include "interface/screens/knowledge/knowledge_scope_guard.h"
#include "interface/screens/knowledge/knowledge_values.h"
#include "interface/screens/settings/settings_icon_button.h"

namespace quendrile::screens::knowledge {

using channel::Value;
using design::QdButton;
using design::QdColors;
using design::QdScale;
using design::QdText;

namespace {

QString say(const native::SettingsCopy& copy, const char* key) {
  return QString::fromStdString(copy.text(key));
}

constexpr double kRowRadius = 8;

// Applies the view as the filter first, then opens the save dialog for it. The arguments are held
// by value because the coroutine suspends at the filter change. The manager can close or be
// destroyed during that wait, so both guarded pointers are tested again before the dialog is
// opened.
QCoro::Task<> viewTapped(QPointer<KnowledgeManager> manager,
                         QPointer<ui::state::KnowledgeController> controller,
                         native::SettingsCopy copy, ui::state::KnowledgeView view) {
  co_await controller->setFilter(view.filter, view.id);
  if (!manager || !manager->stillShown() || !controller) co_return;
  co_await showKnowledgeSaveView(manager, *controller, std::move(copy), std::move(view));
}

}  // namespace

// Two click targets share one row: the row itself calls onTap, and the button at its end calls
// onTrailing. An empty detail adds no second line, so such rows are lower.
KnowledgeManagerRow::KnowledgeManagerRow(const QString& name, const QString& detail,
                                         design::QdIcon icon, const QString& iconTooltip,
                                         std::function<void()> onTap,
                                         std::function<void()> onTrailing, QWidget* parent)
    : FocusRingButton(kRowRadius, parent), name_(name) {
  // Tab reaches the row, but a mouse click does not move the focus to it.
  setFocusPolicy(Qt::TabFocus);
  // Makes Qt repaint the row when the pointer enters or leaves, which paintEvent() relies on for
  // its hover fill.
  setAttribute(Qt::WA_Hover);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(name);
  // The title may be cut short, so the tooltip carries the whole name, escaped so that any markup
  // in it is shown literally.
  setToolTip(knowledgePlainTooltip(name));
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(12, 8, 8, 8);
  line->setSpacing(10);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QdText(name, QdScale::body(), &QdColors::text, this);
  title->setOverflow(QdText::Overflow::elide);
  // The mouse passes through the labels, so that a press on the text counts as a press on the row.
  title->setAttribute(Qt::WA_TransparentForMouseEvents);
  texts->addWidget(title);
  if (!detail.isEmpty()) {
    auto* below = new QdText(detail, QdScale::caption(), &QdColors::textMuted, this);
    below->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(below);
  }
  line->addLayout(texts, 1);
  trailing_ = new SettingsIconButton(std::move(icon), iconTooltip, std::move(onTrailing), this);
  line->addWidget(trailing_, 0, Qt::AlignVCenter);
  connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

// A pressed row gets the stronger fill even though the pointer is also over it, and a disabled row
// gets no fill. The focus ring comes last so that the fill cannot cover it.
void KnowledgeManagerRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QdColors& colors = design::QdThemeAccess::qd(this);
  if (isEnabled() && (isDown() || underMouse())) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(QdColors::c(isDown() ? colors.fillStrong : colors.hover));
    painter.drawRoundedRect(QRectF(rect()), kRowRadius, kRowRadius);
  }
  paintFocusRing(painter, QRectF(rect()));
}

// Builds the widgets once; whatever changes later is set by render(). That is why the buttons
// start without handlers and the list starts with no rows.
KnowledgeManager::KnowledgeManager(ui::state::KnowledgeController& controller,
                                   const native::SettingsCopy& copy, QWidget* parent)
    : QDialog(parent), controller_(&controller), copy_(copy) {
  const QString title = say(copy_, "knowledge_manage");
  setWindowTitle(title);
  setModal(true);
  setObjectName(QStringLiteral("knowledge-manager"));

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(0);
  column->addWidget(new QdText(title, QdScale::heading(), &QdColors::text, body));
  column->addSpacing(14);

  auto* content = new QWidget(body);
  // The fixed size keeps the dialog from jumping when sections differ in length; a long list
  // scrolls inside it.
  content->setFixedSize(contentWidth, contentHeight);
  auto* inner = new QVBoxLayout(content);
  inner->setContentsMargins(0, 0, 0, 0);
  inner->setSpacing(0);
  inner->addWidget(
      new QdText(say(copy_, "knowledge_local"), QdScale::bodySm(), &QdColors::textMuted, content));
  inner->addSpacing(12);
  design::QdSegmentOptions options;
  // The option values become section_ itself. An entity kind is later compared directly with
  // entity.kind, while "fields" and "views" are matched by name in fillRows(), so these strings
  // must agree with the ones there.
  for (std::string_view kind : kEntityKinds) {
    options.emplace_back(QString::fromUtf8(kind.data(), static_cast<qsizetype>(kind.size())),
                         knowledgeKindLabel(copy_, kind));
  }
  options.emplace_back(QStringLiteral("fields"), say(copy_, "knowledge_custom"));
  options.emplace_back(QStringLiteral("views"), say(copy_, "knowledge_views"));
  sections_ = new design::QdSegment(
      {options, section_, [this](const QString& value) { setSection(value); }}, content);
  inner->addWidget(sections_);
  errorText_ = new QdText(QString(), QdScale::bodySm(), &QdColors::negativeText, content);
  errorText_->setObjectName(QStringLiteral("knowledge-error"));
  inner->addSpacing(8);
  inner->addWidget(errorText_);
  progress_ = new QProgressBar(content);
  // An equal minimum and maximum of zero makes Qt show a moving bar with no percentage, as the
  // length of an action is unknown.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(3);
  inner->addSpacing(6);
  inner->addWidget(progress_);
  inner->addSpacing(6);

  auto* scroll = new QScrollArea(content);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  auto* listHolder = new QWidget;
  list_ = new QVBoxLayout(listHolder);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(2);
  // The stretch must stay the last item, as it pushes the rows to the top. fillRows() inserts in
  // front of it.
  list_->addStretch(1);
  scroll->setWidget(listHolder);
  scroll->viewport()->setAutoFillBackground(false);
  listHolder->setAutoFillBackground(false);
  inner->addWidget(scroll, 1);
  column->addWidget(content);
  column->addSpacing(16);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_ = new QdButton(say(copy_, "knowledge_cancel"), {}, design::QdButtonKind::secondary, body);
  cancel_->setObjectName(QStringLiteral("knowledge-cancel"));
  add_ = new QdButton(say(copy_, "knowledge_add"), {}, design::QdButtonKind::primary, body);
  add_->setObjectName(QStringLiteral("knowledge-add"));
  buttons->addWidget(cancel_);
  buttons->addWidget(add_);
  column->addLayout(buttons);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  // The guard wraps the whole body, buttons included, so an expired scope replaces everything in
  // the dialog with the guard's notice.
  guard_ = new KnowledgeScopeGuard(controller.repository(), copy_, body, this);
  frame->addWidget(guard_);
  // With the dialog as context object, Qt drops the connection when the dialog is destroyed. The
  // signal may also arrive in the middle of an action, and the rows are then rebuilt in their
  // disabled look.
  connect(&controller, &ui::state::KnowledgeController::changed, this, [this] { render(); });
  render();
  // The dialog itself holds the first focus: a ring on a section or row would read as chosen.
  setFocusPolicy(Qt::StrongFocus);
  setFocus(Qt::OtherFocusReason);
}

// Section changes are refused while an action runs, and choosing the current section again does
// nothing. An error from the last action stays visible across a switch, since only the next action
// clears it.
void KnowledgeManager::setSection(const QString& section) {
  if (busy_ || section == section_) return;
  section_ = section;
  render();
}

// Can be called at any time and as often as needed: it derives the widgets' state from the fields
// and changes none of the three state fields itself.
void KnowledgeManager::render() {
  sections_->setSelected(section_);
  sections_->setEnabled(!busy_);
  errorText_->setText(error_.value_or(QString()));
  errorText_->setVisible(error_.has_value());
  progress_->setVisible(busy_);
  add_->setVisible(section_ != QLatin1String("views"));
  // While busy the buttons get an empty handler. run() and reject() test busy_ as well, so a call
  // that comes by another way is also refused.
  add_->setOnPressed(busy_ ? std::function<void()>() : [this] { add(); });
  cancel_->setOnPressed(busy_ ? std::function<void()>() : [this] { reject(); });
  fillRows();
}

// Throws the old rows away and builds new ones for the current section. Each row's callbacks hold
// their own copy of the record, so they keep working on what the row showed even if the
// controller's lists change meanwhile.
void KnowledgeManager::fillRows() {
  // Rows go later: the row whose tap started this may still be emitting its signal.
  for (KnowledgeManagerRow* row : rows_) {
    row->hide();
    row->deleteLater();
  }
  rows_.clear();
  // Without a controller the old rows still go, and none replace them.
  if (!controller_) return;
  auto* holder = list_->parentWidget();
  auto place = [&](KnowledgeManagerRow* row) {
    row->setEnabled(!busy_);
    if (busy_) {
      // Rows that cannot be tapped while an action runs look it.
      auto* fade = new QGraphicsOpacityEffect(row);
      fade->setOpacity(0.5);
      row->setGraphicsEffect(fade);
    }
    // Inserts before the closing stretch: with four items in the layout, the stretch is at index 3
    // and the new row takes that place, moving the stretch to 4.
    list_->insertWidget(list_->count() - 1, row);
    rows_.push_back(row);
  };
  const QString archive = say(copy_, "knowledge_archive");
  if (section_ == QLatin1String("fields")) {
    for (const ui::state::KnowledgeField& field : controller_->fields()) {
      if (field.archived) continue;
      place(new KnowledgeManagerRow(
          QString::fromStdString(field.name), knowledgeKindLabel(copy_, field.kind),
          KnowledgeIcons::archive(), archive, [this, field] { tapField(field); },
          [this, field] {
            // Sends the revision the row was built with, so the request names the state the user
            // saw. A KnowledgeConflict thrown by the action is reported by running() with its own
            // message.
            run([repository = controller_->repository(), field]() {
              return repository.mutate(
                  "field_archive",
                  {{"id", Value(field.id)}, {"expected_revision", Value(field.revision)}});
            });
          },
          holder));
    }
  } else if (section_ == QLatin1String("views")) {
    // Views are deleted instead of archived, so there is no archived record to skip here.
    for (const ui::state::KnowledgeView& view : controller_->views()) {
      place(new KnowledgeManagerRow(
          QString::fromStdString(view.name), QString(), KnowledgeIcons::trash(),
          say(copy_, "history_delete"), [this, view] { tapView(view); },
          [this, view] {
            run([repository = controller_->repository(), view]() {
              return repository.mutate(
                  "view_delete",
                  {{"id", Value(view.id)}, {"expected_revision", Value(view.revision)}});
            });
          },
          holder));
    }
  } else {
    // What is left is an entity kind: with section_ at "person", only unarchived entities whose
    // kind is "person" are listed.
    const std::string kind = section_.toStdString();
    for (const ui::state::KnowledgeEntity& entity : controller_->entities()) {
      if (entity.archived || entity.kind != kind) continue;
      place(new KnowledgeManagerRow(
          QString::fromStdString(entity.name), QString(), KnowledgeIcons::archive(), archive,
          [this, entity] { tapEntity(entity); },
          [this, entity] {
            run([repository = controller_->repository(), entity]() {
              return repository.mutate(
                  "entity_archive",
                  {{"id", Value(entity.id)}, {"expected_revision", Value(entity.revision)}});
            });
          },
          holder));
    }
  }
}

// The entity is copied into the action. The reference points into the tapped row's callback, and
// that row is already scheduled for deletion when running() first renders.
void KnowledgeManager::tapEntity(const ui::state::KnowledgeEntity& entity) {
  run([this, entity] {
    return showKnowledgeEntityEditor(this, controller_->repository(), copy_, entity.kind, entity);
  });
}

void KnowledgeManager::tapField(const ui::state::KnowledgeField& field) {
  run([this, field] {
    return showKnowledgeFieldEditor(this, controller_->repository(), copy_, field);
  });
}

// Passes guarded pointers and copies, unlike the editor calls, because viewTapped() still needs
// the manager and the controller after its first wait.
void KnowledgeManager::tapView(const ui::state::KnowledgeView& view) {
  run([this, view] {
    return viewTapped(QPointer<KnowledgeManager>(this), controller_, copy_, view);
  });
}

// Add is hidden in the views section, so the second branch receives an entity kind. Both editors
// are called without a record, which distinguishes adding from editing.
void KnowledgeManager::add() {
  if (section_ == QLatin1String("fields")) {
    run([this] { return showKnowledgeFieldEditor(this, controller_->repository(), copy_); });
  } else {
    run([this, kind = section_.toStdString()] {
      return showKnowledgeEntityEditor(this, controller_->repository(), copy_, kind);
    });
  }
}

// Allows one action at a time; a tap during another action is dropped, not queued. The coroutine
// starts at once and sets busy_ before this method returns, so a second tap right after the first
// is refused too.
void KnowledgeManager::run(Action action) {
  if (busy_ || closed_ || !controller_) return;
  // Runs on by itself; the manager is looked at again only while it is still shown.
  QCoro::Task<> task = running(QPointer<KnowledgeManager>(this), controller_, std::move(action));
}

// The action is a parameter by value, so the lambda and its captures live in the coroutine's frame
// until the awaited work ends.
QCoro::Task<> KnowledgeManager::running(QPointer<KnowledgeManager> self,
                                        QPointer<ui::state::KnowledgeController> controller,
                                        Action action) {
  self->busy_ = true;
  self->error_.reset();
  self->render();
  const char* failure = nullptr;
  try {
    co_await action();
    // The refresh happens while busy_ is still set, so the rows become usable again only after the
    // wait for new data. The controller is tested because it may have gone during the action.
    if (controller) co_await controller->refresh();
  } catch (const ui::state::KnowledgeConflict&) {
    failure = "knowledge_conflict";
  } catch (...) {
    failure = "knowledge_invalid";
  }
  // After a wait the manager may be deleted, or closed and not yet deleted. In both cases nothing
  // of it is touched; even the error text is looked up only after this test, because copy_ belongs
  // to the manager.
  if (!self || self->closed_) co_return;
  self->busy_ = false;
  if (failure) self->error_ = QString::fromStdString(self->copy_.text(failure));
  self->render();
}

// Cancel and the Escape key arrive here and are ignored during an action. The scope guard calls
// done() directly, so its notice can close the dialog even then.
void KnowledgeManager::reject() {
  if (busy_) return;
  QDialog::reject();
}

// Accepting, rejecting and the guard's cancel all end in done(), which makes it the one place to
// set closed_. It is set before the base class announces the close, so run() already refuses new
// actions by then.
void KnowledgeManager::done(int result) {
  closed_ = true;
  QDialog::done(result);
}

// Paints the background for the whole dialog; the list and its viewport have their own fill turned
// off so that this colour shows through.
void KnowledgeManager::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(design::QdThemeAccess::qd(this).surface));
}

// Uses open() and a wait instead of a nested event loop. The parent may destroy the manager during
// the wait, so the guarded pointer decides whether there is still something to delete.
QCoro::Task<> showKnowledgeManager(QWidget* parent, ui::state::KnowledgeController& controller,
                                   native::SettingsCopy copy) {
  auto* manager = new KnowledgeManager(controller, copy, parent);
  const QPointer<KnowledgeManager> held(manager);
  manager->open();
  co_await DialogClosed(manager);
  if (held) held->deleteLater();
}

}  // namespace quendrile::screens::knowledge
