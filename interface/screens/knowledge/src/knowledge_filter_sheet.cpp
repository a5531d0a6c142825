/*
 * Shows a modal sheet that edits a private copy of the controller's filter and gives it back when
 * the user applies or clears it. Changes go straight into the filter_ map, which is what gets
 * applied in the end; the widgets merely display it. Custom conditions exist twice, as entries of
 * the "custom" list and as widget blocks in conditions_, and the two must keep the same length and
 * order because a block finds its entry by index. When the sheet closes, showKnowledgeFilters
 * hands the edited map to the controller, provided the answer was yes and the sheet's scope still
 * holds.
 */
#include "interface/screens/knowledge/knowledge_filter_sheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/knowledge/dialog_closed.h"
#include "interface/screens/knowledge/knowledge_icons.h"
#include "interface/screens/knowledge/knowledge_inputs.h"
#include "interface/screens/knowledge/knowledge_mutation_dialog.h"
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

// These strings are stored in "company_roles" as they stand, and their order here is the order of
// the chips.
constexpr std::string_view kRoles[] = {"own", "client", "partner", "other"};
constexpr int kOperatorWidth = 150;

QString say(const native::SettingsCopy& copy, const char* key) {
  return QString::fromStdString(copy.text(key));
}

// A missing key yields a shared empty Value, so callers can test the type without checking for
// presence first. The reference otherwise points into the map, which must outlive it.
const Value& member(const Value::Map& map, std::string_view key) {
  static const Value none;
  const auto found = map.find(key);
  return found == map.end() ? none : found->second;
}

std::optional<std::int64_t> instantOf(const Value::Map& filter, const char* key) {
  return member(filter, key).int64Value();
}

// Reads a stored list leniently: a value that is not a list gives no texts, and items of another
// type are skipped, so ["a", 5, "b"] becomes "a", "b".
std::vector<std::string> textsOf(const Value& value) {
  std::vector<std::string> texts;
  if (!value.isList()) return texts;
  for (const Value& item : value.asList()) {
    if (item.isText()) texts.push_back(item.asText());
  }
  return texts;
}

Value listOf(const std::vector<std::string>& texts) {
  return Value(Value::List(texts.begin(), texts.end()));
}

// Keeps the order of the catalogue and copies the entities, so the result does not depend on the
// controller's list staying unchanged.
std::vector<ui::state::KnowledgeEntity> ofKind(
    const std::vector<ui::state::KnowledgeEntity>& entities, std::string_view kind) {
  std::vector<ui::state::KnowledgeEntity> chosen;
  for (const ui::state::KnowledgeEntity& entity : entities) {
    if (entity.kind == kind) chosen.push_back(entity);
  }
  return chosen;
}

// Stacks a small caption over the content and moves the content into the new box, which then owns
// it.
QWidget* captioned(const QString& caption, QWidget* content, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(new QdText(caption, QdScale::label(), &QdColors::textMuted, box));
  content->setParent(box);
  column->addWidget(content);
  return box;
}

}  // namespace

// Copies the filter and notes the scope and repository in force at opening; current() compares
// against these later. The order of construction matters where one step draws on widgets made by
// an earlier one.
KnowledgeFilterSheet::KnowledgeFilterSheet(ui::state::KnowledgeController& controller,
                                           const native::SettingsCopy& copy, QWidget* parent)
    : QDialog(parent),
      controller_(&controller),
      copy_(copy),
      filter_(controller.filter().toJson()),
      scope_(controller.scope()),
      repository_(controller.repository()) {
  const QString title = say(copy_, "knowledge_filters");
  setWindowTitle(title);
  setModal(true);
  setObjectName(QStringLiteral("knowledge-filter-sheet"));

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(0);
  column->addWidget(new QdText(title, QdScale::heading(), &QdColors::text, body));
  column->addSpacing(14);

  auto* inner = new QWidget;
  inner->setFixedWidth(contentWidth);
  auto* form = new QVBoxLayout(inner);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(0);

  const QString clearTip = say(copy_, "knowledge_clear");
  const QString cancelText = say(copy_, "knowledge_cancel");
  // Both date inputs start without a value; renderDates fills them from filter_ once the two
  // exist.
  from_ = new KnowledgeDateInput(
      {say(copy_, "knowledge_from"), clearTip, cancelText}, std::nullopt, std::nullopt,
      [this](std::optional<std::int64_t> midnight) {
        set("from_ms", midnight ? Value(*midnight) : Value());
        // Shows what was stored, so the input follows filter_ rather than its own state.
        renderDates();
      },
      inner);
  from_->setObjectName(QStringLiteral("knowledge-filter-from"));
  // The picker reports a midnight, but the upper bound stored is the end of that day, so that the
  // chosen day itself belongs to the range.
  to_ = new KnowledgeDateInput(
      {say(copy_, "knowledge_to"), clearTip, cancelText}, std::nullopt, std::nullopt,
      [this](std::optional<std::int64_t> midnight) {
        set("to_ms", midnight ? Value(endOfDay(*midnight)) : Value());
        renderDates();
      },
      inner);
  to_->setObjectName(QStringLiteral("knowledge-filter-to"));
  form->addWidget(from_);
  form->addSpacing(8);
  form->addWidget(to_);
  renderDates();

  // Each chip row shows what it stored at once.
  auto entityChips = [this, inner](const char* kind, const char* key) {
    // The change callback keeps the key as a bare pointer, so this helper must be given string
    // literals or other text that outlives the sheet.
    auto* chips = new KnowledgeEntityChips(ofKind(controller_->entities(), kind),
                                           textsOf(member(filter_, key)), {}, inner);
    chips->setOnChanged([this, key, chips](std::vector<std::string> ids) {
      set(key, listOf(ids));
      // The ids are moved away last, after listOf has copied them into the filter; the other way
      // round, an empty list could be stored.
      chips->setSelected(std::move(ids));
    });
    return chips;
  };
  people_ = entityChips("person", "person_ids");
  companies_ = entityChips("company", "company_ids");
  departments_ = entityChips("department", "department_ids");
  std::vector<KnowledgeChips::Item> roleItems;
  for (std::string_view role : kRoles) {
    roleItems.push_back({std::string(role), knowledgeRoleLabel(copy_, role), false});
  }
  roles_ = new KnowledgeChips(std::move(roleItems), textsOf(member(filter_, "company_roles")), {},
                              inner);
  roles_->setOnChanged([this](std::vector<std::string> roles) {
    set("company_roles", listOf(roles));
    roles_->setSelected(std::move(roles));
  });

  form->addSpacing(18);
  form->addWidget(captioned(say(copy_, "knowledge_people"), people_, inner));
  form->addSpacing(14);
  auto* companyBox = new QWidget(inner);
  auto* companyColumn = new QVBoxLayout(companyBox);
  companyColumn->setContentsMargins(0, 0, 0, 0);
  companyColumn->setSpacing(8);
  companyColumn->addWidget(captioned(say(copy_, "knowledge_companies"), companies_, companyBox));
  // The role chips share the companies' box, at a spacing of 8 instead of the 14 between groups,
  // so they read as part of the company filter.
  roles_->setParent(companyBox);
  companyColumn->addWidget(roles_);
  form->addWidget(companyBox);
  form->addSpacing(14);
  form->addWidget(captioned(say(copy_, "knowledge_departments"), departments_, inner));
  form->addSpacing(18);

  QStringList tagTexts;
  for (const std::string& tag : textsOf(member(filter_, "tags"))) {
    tagTexts << QString::fromStdString(tag);
  }
  // The stored tags are shown as one line joined by commas; knowledgeTags splits the line again on
  // each edit.
  tags_ = new QLineEdit(tagTexts.join(QStringLiteral(", ")));
  tags_->setObjectName(QStringLiteral("knowledge-filter-tags"));
  tags_->setPlaceholderText(say(copy_, "knowledge_tags_hint"));
  tags_->setAccessibleName(say(copy_, "knowledge_tags"));
  // textEdited reports the user's typing and not text set by code, and each edit replaces the
  // whole tag list.
  connect(tags_, &QLineEdit::textEdited, this,
          [this](const QString& text) { set("tags", listOf(knowledgeTags(text))); });
  form->addWidget(knowledgeLabelled(say(copy_, "knowledge_tags"), tags_, inner));
  form->addSpacing(20);

  form->addWidget(
      new QdText(say(copy_, "knowledge_custom"), QdScale::bodyStrong(), &QdColors::text, inner));
  form->addSpacing(10);
  auto* conditionsHolder = new QWidget(inner);
  conditionColumn_ = new QVBoxLayout(conditionsHolder);
  conditionColumn_->setContentsMargins(0, 0, 0, 0);
  conditionColumn_->setSpacing(12);
  // An entry that is not a map still gets a block, a hidden one. Skipping it would shift the
  // indexes of the blocks after it against the list.
  for (const Value& condition : custom()) {
    conditions_.push_back(makeCondition(condition.isMap() ? condition.asMap() : Value::Map{}));
    conditionColumn_->addWidget(conditions_.back().block);
  }
  form->addWidget(conditionsHolder);
  form->addSpacing(10);
  // Works as a menu more than as a setting: it starts with no choice, and picking a field adds a
  // condition for it.
  add_ = new KnowledgeSelect(
      {}, std::nullopt,
      [this](std::optional<std::string> fieldId) {
        if (fieldId) appendCondition(*fieldId);
      },
      say(copy_, "knowledge_add"), inner);
  add_->setObjectName(QStringLiteral("knowledge-filter-add"));
  form->addWidget(add_);
  // Needs both add_ and the filter's conditions, since fields already in use are left out.
  renderAddChoices();
  form->addStretch(1);

  scroll_ = new QScrollArea(body);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(inner);
  // With the viewport and the column unfilled, the surface painted by paintEvent shows through.
  scroll_->viewport()->setAutoFillBackground(false);
  inner->setAutoFillBackground(false);
  column->addWidget(scroll_);
  column->addSpacing(18);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  // Goes through reject(), the same way out as the Escape key.
  cancel_ = new QdButton(
      cancelText, [this] { reject(); }, design::QdButtonKind::secondary, body);
  cancel_->setObjectName(QStringLiteral("knowledge-cancel"));
  // Clearing does not just reset the controls: it empties the map and closes with a yes, so the
  // controller receives an empty filter.
  clear_ = new QdButton(
      say(copy_, "knowledge_clear"),
      [this] {
        filter_.clear();
        finish(true);
      },
      design::QdButtonKind::secondary, body);
  clear_->setObjectName(QStringLiteral("knowledge-clear"));
  apply_ = new QdButton(
      say(copy_, "knowledge_apply"), [this] { finish(true); }, design::QdButtonKind::primary, body);
  apply_->setObjectName(QStringLiteral("knowledge-apply"));
  buttons->addWidget(cancel_);
  buttons->addWidget(clear_);
  buttons->addWidget(apply_);
  column->addLayout(buttons);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  guard_ = new KnowledgeScopeGuard(repository_, copy_, body, this);
  frame->addWidget(guard_);
  // Catalogues that arrive while the sheet is open are offered at once.
  connect(&controller, &ui::state::KnowledgeController::changed, this,
          [this] { renderCatalogues(); });
  // Measures the finished form, so it comes after the rows, the scroll area and the buttons are in
  // place.
  refit();
  // The sheet itself holds the first focus, so that no control reads as chosen.
  setFocusPolicy(Qt::StrongFocus);
  setFocus(Qt::OtherFocusReason);
}

// Tells whether the edits may still be applied. It turns false once the controller is gone or
// disposed, has moved to another scope, or the repository is no longer current, so a filter made
// for one scope does not land in another.
bool KnowledgeFilterSheet::current() const {
  return controller_ && !controller_->disposed() && controller_->scope() == scope_ &&
         repository_.current();
}

void KnowledgeFilterSheet::finish(bool answer) {
  // Stored before done(), because done() ends the dialog and whoever waits for that reads the
  // answer next.
  answer_ = answer;
  done(answer ? QDialog::Accepted : QDialog::Rejected);
}

// QDialog routes Escape and closing the window through reject(), so both count as a no.
void KnowledgeFilterSheet::reject() { finish(false); }

// Writes one key and redraws nothing; callers update their own widgets. Clearing a date passes an
// empty Value, which keeps the key in the map without a usable value.
void KnowledgeFilterSheet::set(const char* key, Value value) {
  filter_.insert_or_assign(key, std::move(value));
}

// Returns a copy, or an empty list when the key is missing or holds something else. Changes take
// effect only after storeCustom puts the list back.
Value::List KnowledgeFilterSheet::custom() const {
  const Value& list = member(filter_, "custom");
  return list.isList() ? list.asList() : Value::List{};
}

void KnowledgeFilterSheet::storeCustom(Value::List custom) {
  set("custom", Value(std::move(custom)));
}

// Handlers hold their block rather than an index, since removing an earlier condition shifts the
// ones behind it. An unknown block gives the size of conditions_, one past the last valid index.
std::size_t KnowledgeFilterSheet::indexOf(const QWidget* block) const {
  for (std::size_t at = 0; at < conditions_.size(); ++at) {
    if (conditions_[at].block == block) return at;
  }
  return conditions_.size();
}

// Builds the widgets for one stored condition without touching filter_ or conditions_; the caller
// puts the block into the layout and the vector.
KnowledgeFilterSheet::Condition KnowledgeFilterSheet::makeCondition(const Value::Map& condition) {
  Condition shown;
  auto* block = new QWidget;
  shown.block = block;
  const Value& fieldId = member(condition, "field_id");
  const ui::state::KnowledgeField* field = nullptr;
  if (controller_ && fieldId.isText()) {
    for (const ui::state::KnowledgeField& candidate : controller_->fields()) {
      if (candidate.id == fieldId.asText()) field = &candidate;
    }
  }
  if (!field) {
    // The field is gone: nothing to show, and the condition stays in the filter.
    block->hide();
    return shown;
  }
  block->setObjectName(QStringLiteral("knowledge-condition-") + QString::fromStdString(field->id));
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  const QString name = QString::fromStdString(field->name);
  auto* title = new QdText(name, QdScale::body(), &QdColors::text, block);
  title->setOverflow(QdText::Overflow::elide);
  title->setToolTip(knowledgePlainTooltip(name));
  row->addWidget(title, 1);
  // Equality and emptiness are offered for every kind of field, "contains" for text fields alone.
  // The first part of each pair is what gets stored, the second is what is shown.
  KnowledgeSelect::Choices operators{{"eq", say(copy_, "knowledge_equals")}};
  if (field->kind == "text") operators.emplace_back("contains", say(copy_, "knowledge_contains"));
  operators.emplace_back("is_empty", say(copy_, "knowledge_empty"));
  const Value& op = member(condition, "op");
  shown.op = new KnowledgeSelect(
      std::move(operators), op.isText() ? std::optional<std::string>(op.asText()) : std::nullopt,
      [this, block](std::optional<std::string> chosen) {
        // Changing the operator leads to replaceCondition, which builds a new block in place of
        // this one.
        if (chosen) changeCondition(block, "op", Value(*chosen));
      },
      {}, block);
  shown.op->setFixedWidth(kOperatorWidth);
  row->addWidget(shown.op);
  shown.remove = new SettingsIconButton(
      KnowledgeIcons::cross(), say(copy_, "snip_remove"), [this, block] { removeCondition(block); },
      block);
  row->addWidget(shown.remove, 0, Qt::AlignVCenter);
  column->addLayout(row);
  // An emptiness test compares with nothing, so it gets no value input. A condition whose operator
  // is missing does get one.
  if (!(op.isText() && op.asText() == "is_empty")) {
    // Copied because the callback outlives this call, whereas field points into the controller's
    // catalogue.
    const std::string kind = field->kind;
    shown.value = new KnowledgeValueInput(
        *field, member(condition, "value"), controller_->entities(), copy_,
        [this, block, kind](Value value) {
          // Text typed for a number field is parsed before it is stored. If knowledgeNumber yields
          // nothing, an empty Value is stored instead of the raw text; a value that is not text
          // passes unchanged.
          if (kind == "number") {
            const std::optional<Value> number =
                value.isText() ? knowledgeNumber(QString::fromStdString(value.asText()))
                               : std::optional<Value>(value);
            value = number.value_or(Value());
          }
          changeCondition(block, "value", std::move(value));
        },
        block);
    column->addWidget(shown.value);
  }
  return shown;
}

// Stores one changed key of a condition and brings its widgets into line with it.
void KnowledgeFilterSheet::changeCondition(const QWidget* block, const char* key, Value value) {
  const std::size_t index = indexOf(block);
  Value::List list = custom();
  // Also catches an unknown block: with three conditions indexOf returns 3, and 3 >= 3 ends the
  // call before the list is indexed.
  if (index >= list.size() || !list[index].isMap()) return;
  // The condition is replaced by a copy with the one key changed.
  Value::Map changed = list[index].asMap();
  // The value is copied here, not moved, because the value input may still need it below.
  changed.insert_or_assign(key, value);
  list[index] = Value(std::move(changed));
  storeCustom(std::move(list));
  // A new operator can add or remove the value input, so the block is rebuilt. For other keys the
  // block stays and its input is given the stored value. The string_view compares characters;
  // comparing the bare pointers would compare addresses.
  if (std::string_view(key) == "op") {
    replaceCondition(index);
  } else if (KnowledgeValueInput* input = conditions_[index].value) {
    input->setValue(std::move(value));
  }
}

// Rebuilds the block at this index from the stored condition, so the list must already hold the
// change.
void KnowledgeFilterSheet::replaceCondition(std::size_t index) {
  const Value::List list = custom();
  Condition next = makeCondition(list[index].isMap() ? list[index].asMap() : Value::Map{});
  QWidget* old = conditions_[index].block;
  // replaceWidget hands back the old layout item, which the caller must delete; the old widget
  // itself is not deleted with it.
  delete conditionColumn_->replaceWidget(old, next.block);
  // Later: the drop-down that started this may still be emitting its signal.
  old->hide();
  old->deleteLater();
  // The new block takes the same slot, which keeps blocks and list entries matched by index.
  conditions_[index] = next;
  refit();
}

// Drops the condition from the list and its block from conditions_ at the same index, looked up
// before either changes.
void KnowledgeFilterSheet::removeCondition(const QWidget* block) {
  const std::size_t index = indexOf(block);
  Value::List list = custom();
  if (index >= list.size()) return;
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  storeCustom(std::move(list));
  // Fetched before the erase below, which would leave another block at this index or none.
  QWidget* old = conditions_[index].block;
  conditions_.erase(conditions_.begin() + static_cast<std::ptrdiff_t>(index));
  conditionColumn_->removeWidget(old);
  old->hide();
  // The click that led here comes from a button inside this block, so the block is deleted once
  // control is back in the event loop.
  old->deleteLater();
  // The removed condition's field can be offered again.
  renderAddChoices();
  refit();
}

// Adds a condition at the end of both the list and conditions_, so the new pair shares an index.
void KnowledgeFilterSheet::appendCondition(const std::string& fieldId) {
  Value::List list = custom();
  // Starts as an emptiness test because that is complete without a value; the input appears once
  // the user picks another operator.
  Value::Map condition{{"field_id", Value(fieldId)}, {"op", Value("is_empty")}};
  list.emplace_back(condition);
  storeCustom(std::move(list));
  conditions_.push_back(makeCondition(condition));
  conditionColumn_->addWidget(conditions_.back().block);
  renderAddChoices();
  refit();
}

// Offers the fields that are not archived and have no condition yet, so the menu adds at most one
// condition per field. A field archived later keeps the condition it already has.
void KnowledgeFilterSheet::renderAddChoices() {
  if (!controller_) return;
  std::vector<std::string> taken;
  for (const Value& condition : custom()) {
    if (!condition.isMap()) continue;
    const Value& id = member(condition.asMap(), "field_id");
    if (id.isText()) taken.push_back(id.asText());
  }
  KnowledgeSelect::Choices choices;
  for (const ui::state::KnowledgeField& field : controller_->fields()) {
    if (field.archived || std::find(taken.begin(), taken.end(), field.id) != taken.end()) continue;
    choices.emplace_back(field.id, QString::fromStdString(field.name));
  }
  // Passing no selection returns the drop-down to its resting state after a pick.
  add_->setChoices(std::move(choices), std::nullopt);
}

// Gives the chips and the add menu the controller's latest entries. filter_ is not touched, so an
// id chosen earlier stays in it even if its entity is no longer listed.
void KnowledgeFilterSheet::renderCatalogues() {
  if (!controller_) return;
  people_->setItems(KnowledgeEntityChips::itemsOf(ofKind(controller_->entities(), "person")));
  companies_->setItems(KnowledgeEntityChips::itemsOf(ofKind(controller_->entities(), "company")));
  departments_->setItems(
      KnowledgeEntityChips::itemsOf(ofKind(controller_->entities(), "department")));
  renderAddChoices();
  refit();
}

// Touches both inputs, so it may run only after from_ and to_ have been created.
void KnowledgeFilterSheet::renderDates() {
  from_->setValue(std::nullopt, instantOf(filter_, "from_ms"));
  to_->setValue(std::nullopt, instantOf(filter_, "to_ms"));
}

// Sizes the sheet to its form and must follow each change in the set of conditions. If
// maxContentHeight were 500, a form of 400 would get a height of 400 and no bar; one of 800 would
// get 500 and, with a bar 10 wide, 10 + 6 = 16 of extra width.
void KnowledgeFilterSheet::refit() {
  QWidget* inner = scroll_->widget();
  inner->adjustSize();
  const int wanted = inner->layout()->sizeHint().height();
  // A column taller than the room scrolls, with its bar beside the content, not over it.
  const int bar =
      wanted > maxContentHeight ? scroll_->verticalScrollBar()->sizeHint().width() + 6 : 0;
  scroll_->setFixedSize(contentWidth + bar, std::min(wanted, maxContentHeight));
  // Comes after the scroll area has its fixed size, which the dialog's own size depends on.
  adjustSize();
}

void KnowledgeFilterSheet::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The colour is read from the theme on each paint, so a repaint after a theme change picks up
  // the new one.
  painter.fillRect(rect(), QdColors::c(design::QdThemeAccess::qd(this).surface));
}

// Runs the sheet from opening to applying; the controller's filter stays as it was until the last
// line.
QCoro::Task<> showKnowledgeFilters(QWidget* parent, ui::state::KnowledgeController& controller,
                                   native::SettingsCopy copy) {
  // The controller can be destroyed while the sheet is open, so the reference is not used after
  // the wait.
  const QPointer<ui::state::KnowledgeController> board(&controller);
  auto* sheet = new KnowledgeFilterSheet(controller, copy, parent);
  const QPointer<KnowledgeFilterSheet> held(sheet);
  sheet->open();
  co_await DialogClosed(sheet);
  if (!held) co_return;  // gone with its parent: nothing applies
  // The answer and the edited map are taken out of the sheet before it is scheduled for deletion,
  // since the code below may suspend and outlive it.
  const bool applies = held->answer() && held->current();
  Value::Map edited = held->filter();
  held->deleteLater();
  if (!applies || !board) co_return;
  // showKnowledgeSaveView passes a view's id in second place; none is given here, so the edited
  // filter is not tied to a saved view.
  co_await board->setFilter(ui::state::KnowledgeFilter(std::move(edited)), std::nullopt);
}

}  // namespace quendrile::screens::knowledge
