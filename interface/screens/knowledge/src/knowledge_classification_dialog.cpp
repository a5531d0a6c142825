/*
 * Edits how one note is classified (event date, people, companies, departments, tags, custom
 * fields) in a modal dialog. A load fetches the classification and then the entity and field
 * lists, and copies the values into a draft; widget callbacks change the draft, and a save sends
 * it as one patch against the loaded revision. Rows are rebuilt from the draft, so a change must
 * reach the draft before it is shown. Requests run as coroutines that may outlast the dialog, so
 * after a wait they check the guarded pointer and the closed flag first. A conflict blocks saving
 * until a reload succeeds.
 */
#include "interface/screens/knowledge/knowledge_classification_dialog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <span>

#include "interface/design/qd_button.h"
#include "interface/design/qd_scale.h"
#include "interface/design/qd_text.h"
#include "interface/design/qd_theme_access.h"
#include "interface/screens/knowledge/dialog_closed.h"
#include "interface/screens/knowledge/knowledge_editors.h"
#include "interface/screens/knowledge/knowledge_icons.h"
#include "interface/screens/knowledge/knowledge_inputs.h"
#include "interface/screens/knowledge/knowledge_kind.h"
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

// These texts are what the draft stores, in the order the drop-downs offer them; the labels come
// from knowledgeRoleLabel(). appendReference() gives new rows "unidentified" or "other", so both
// must stay listed for a new row to have a matching choice.
constexpr std::string_view kPersonRoles[] = {"internal", "external", "unidentified"};
constexpr std::string_view kCompanyRoles[] = {"own", "client", "partner", "other"};
constexpr int kRoleWidth = 150;

QString say(const native::SettingsCopy& copy, const char* key) {
  return QString::fromStdString(copy.text(key));
}

// Looks a key up without inserting it. A missing key yields one shared default Value, so callers
// can test the kind straight away. A found value is referenced inside the map, so the result must
// not be used after the map dies or that entry is erased.
const Value& member(const Value::Map& map, std::string_view key) {
  static const Value none;
  const auto found = map.find(key);
  return found == map.end() ? none : found->second;
}

// A value that is not text gives none, so a null company or a missing role reads as "nothing
// chosen" in the drop-downs.
std::optional<std::string> textOf(const Value& value) {
  if (value.isText()) return value.asText();
  return std::nullopt;
}

// Items that are not text are skipped, and a value that is not a list gives an empty vector, so a
// missing key and an empty list look the same to the callers.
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

// Pairs each stored role with its display text; the drop-down hands the stored text back, never
// the label.
KnowledgeSelect::Choices roleChoices(const native::SettingsCopy& copy,
                                     std::span<const std::string_view> roles) {
  KnowledgeSelect::Choices choices;
  for (std::string_view role : roles) {
    choices.emplace_back(std::string(role), knowledgeRoleLabel(copy, role));
  }
  return choices;
}

// A value of a number field refused at save: nothing is sent.
struct NumberRefused {};

// A person's or company's block: a soft panel around its rows.
class ReferenceBlock : public QWidget {
 public:
  explicit ReferenceBlock(QWidget* parent = nullptr) : QWidget(parent) {}

 protected:
  // The fill colour is looked up at each paint and not kept, so a repaint picks up the theme that
  // is current then.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QdColors::c(design::QdThemeAccess::qd(this).fill));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

}  // namespace

// Builds the fixed widgets once; later only the rows inside the people, company and custom columns
// are replaced. Cancel, Reload and Save start without an action and get theirs in renderButtons(),
// which depends on the state of the dialog.
KnowledgeClassificationDialog::KnowledgeClassificationDialog(
    ui::state::KnowledgeRepository repository, std::string noteId, const native::SettingsCopy& copy,
    std::function<void()> onSaved, QWidget* parent)
    : QDialog(parent),
      repository_(std::move(repository)),
      noteId_(std::move(noteId)),
      copy_(copy),
      onSaved_(std::move(onSaved)) {
  const QString title = say(copy_, "knowledge_classification");
  setWindowTitle(title);
  setModal(true);
  setObjectName(QStringLiteral("knowledge-classification"));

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

  progress_ = new QProgressBar(inner);
  // An equal minimum and maximum makes QProgressBar show a busy indicator, since a load has no
  // measurable progress.
  progress_->setRange(0, 0);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(3);
  form->addWidget(progress_);

  notice_ =
      new QdText(say(copy_, "knowledge_local"), QdScale::bodySm(), &QdColors::textMuted, inner);
  form->addWidget(notice_);
  // The error sits 8 pixels under the notice; its box goes with it when there is none.
  errorBox_ = new QWidget(inner);
  auto* errorColumn = new QVBoxLayout(errorBox_);
  errorColumn->setContentsMargins(0, 8, 0, 0);
  errorText_ = new QdText(QString(), QdScale::bodySm(), &QdColors::negativeText, errorBox_);
  errorText_->setObjectName(QStringLiteral("knowledge-error"));
  errorColumn->addWidget(errorText_);
  form->addWidget(errorBox_);
  retry_ = new QdButton(
      say(copy_, "content_retry"), [this] { load(); }, design::QdButtonKind::secondary, inner);
  retry_->setObjectName(QStringLiteral("knowledge-retry"));
  form->addSpacing(10);
  form->addWidget(retry_, 0, Qt::AlignLeft);

  sections_ = new QWidget(inner);
  auto* sections = new QVBoxLayout(sections_);
  sections->setContentsMargins(0, 8, 0, 0);
  sections->setSpacing(0);
  form->addWidget(sections_);
  form->addStretch(1);

  // Builds a section's heading row. With a kind it adds a button that opens the entity editor for
  // that kind; a null kind gives the heading alone, as the custom fields use it, and the second
  // half of the pair is then null.
  auto header = [this](const QString& text, const char* kind) {
    auto* row = new QWidget(sections_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QdText(text, QdScale::bodyStrong(), &QdColors::text, row), 1);
    KnowledgeIconTextButton* add = nullptr;
    if (kind) {
      add = new KnowledgeIconTextButton(
          KnowledgeIcons::plus(), say(copy_, "knowledge_add"), KnowledgeIconTextButton::Look::bare,
          [this, kind = std::string(kind)] {
            // A QCoro task starts at once and runs on after its Task object is gone, so this local
            // may end with the callback. The kind is copied into the lambda and again into the
            // coroutine, because neither may rely on the caller's text.
            QCoro::Task<> task = runAdd(QPointer<KnowledgeClassificationDialog>(this), kind);
          },
          row);
      add->setObjectName(QStringLiteral("knowledge-add-") + QString::fromLatin1(kind));
      line->addWidget(add);
    }
    return std::pair{row, add};
  };

  date_ = new KnowledgeDateInput(
      {say(copy_, "knowledge_date"), say(copy_, "knowledge_clear"), say(copy_, "knowledge_cancel")},
      std::nullopt, std::nullopt,
      [this](std::optional<std::int64_t> midnight) { chooseDate(midnight); }, sections_);
  date_->setObjectName(QStringLiteral("knowledge-date"));
  sections->addWidget(date_);
  sections->addSpacing(20);

  auto [peopleHeader, addPerson] = header(say(copy_, "knowledge_people"), "person");
  addPerson_ = addPerson;
  sections->addWidget(peopleHeader);
  sections->addSpacing(6);
  auto* peopleHolder = new QWidget(sections_);
  peopleColumn_ = new QVBoxLayout(peopleHolder);
  peopleColumn_->setContentsMargins(0, 0, 0, 0);
  peopleColumn_->setSpacing(8);
  sections->addWidget(peopleHolder);
  sections->addSpacing(20);

  auto [companyHeader, addCompany] = header(say(copy_, "knowledge_companies"), "company");
  addCompany_ = addCompany;
  sections->addWidget(companyHeader);
  sections->addSpacing(6);
  auto* companyHolder = new QWidget(sections_);
  companyColumn_ = new QVBoxLayout(companyHolder);
  companyColumn_->setContentsMargins(0, 0, 0, 0);
  companyColumn_->setSpacing(8);
  sections->addWidget(companyHolder);
  sections->addSpacing(20);

  auto [departmentHeader, addDepartment] =
      header(say(copy_, "knowledge_departments"), "department");
  addDepartment_ = addDepartment;
  sections->addWidget(departmentHeader);
  sections->addSpacing(6);
  departments_ = new KnowledgeEntityChips(
      {}, {},
      [this](std::vector<std::string> ids) {
        set("department_ids", listOf(ids));
        // The ids are moved away here, so the draft has to take its copy first. The chips do not
        // need a full render for this: they only get the new selection back.
        departments_->setSelected(std::move(ids));
      },
      sections_);
  sections->addWidget(departments_);
  sections->addSpacing(20);

  tags_ = new QLineEdit;
  tags_->setObjectName(QStringLiteral("knowledge-tags"));
  tags_->setPlaceholderText(say(copy_, "knowledge_tags_hint"));
  tags_->setAccessibleName(say(copy_, "knowledge_tags"));
  // QLineEdit sends textEdited for the user's typing but not for setText(), so fillTexts() can
  // fill the field without writing to the draft. Tags nobody typed over therefore stay in the
  // draft exactly as loaded, which runSave() relies on.
  connect(tags_, &QLineEdit::textEdited, this,
          [this](const QString& text) { set("tags", listOf(knowledgeTags(text))); });
  sections->addWidget(knowledgeLabelled(say(copy_, "knowledge_tags"), tags_, sections_));
  sections->addSpacing(20);

  sections->addWidget(header(say(copy_, "knowledge_custom"), nullptr).first);
  sections->addSpacing(6);
  auto* customHolder = new QWidget(sections_);
  customColumn_ = new QVBoxLayout(customHolder);
  customColumn_->setContentsMargins(0, 0, 0, 0);
  customColumn_->setSpacing(12);
  sections->addWidget(customHolder);
  sections->addSpacing(6);
  addField_ = new KnowledgeIconTextButton(
      KnowledgeIcons::plus(), say(copy_, "knowledge_add"), KnowledgeIconTextButton::Look::bare,
      [this] { QCoro::Task<> task = runAddField(QPointer<KnowledgeClassificationDialog>(this)); },
      sections_);
  addField_->setObjectName(QStringLiteral("knowledge-add-field"));
  sections->addWidget(addField_, 0, Qt::AlignLeft);

  scroll_ = new QScrollArea(body);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(true);
  scroll_->setWidget(inner);
  scroll_->viewport()->setAutoFillBackground(false);
  // QScrollArea::setWidget() turns automatic background filling on for its widget, so this has to
  // come after it. With both fills off, the surface painted by paintEvent() shows through.
  inner->setAutoFillBackground(false);
  column->addWidget(scroll_);
  column->addSpacing(18);

  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch(1);
  cancel_ = new QdButton(say(copy_, "knowledge_cancel"), {}, design::QdButtonKind::secondary, body);
  cancel_->setObjectName(QStringLiteral("knowledge-cancel"));
  reload_ = new QdButton(say(copy_, "knowledge_reload"), {}, design::QdButtonKind::secondary, body);
  reload_->setObjectName(QStringLiteral("knowledge-reload"));
  save_ = new QdButton(say(copy_, "knowledge_save"), {}, design::QdButtonKind::primary, body);
  save_->setObjectName(QStringLiteral("knowledge-save"));
  buttons->addWidget(cancel_);
  buttons->addWidget(reload_);
  buttons->addWidget(save_);
  column->addLayout(buttons);

  auto* frame = new QVBoxLayout(this);
  frame->setContentsMargins(0, 0, 0, 0);
  // The body was created without a parent because the guard takes it over; the dialog's own layout
  // holds nothing but the guard.
  guard_ = new KnowledgeScopeGuard(repository_, copy_, body, this);
  frame->addWidget(guard_);
  setFocusPolicy(Qt::StrongFocus);
  setFocus(Qt::OtherFocusReason);
  // Must stay last: the coroutine runs inside this call up to its first real wait, and its first
  // render() touches the progress bar, sections, buttons and scroll area, which all have to exist
  // by then.
  load();
}

// Gives null for a kind without an add button, so callers must check the result for other texts.
KnowledgeIconTextButton* KnowledgeClassificationDialog::addButton(const std::string& kind) const {
  if (kind == "person") return addPerson_;
  if (kind == "company") return addCompany_;
  if (kind == "department") return addDepartment_;
  return nullptr;
}

// --- Draft ---

Value::List KnowledgeClassificationDialog::list(const char* key) const {
  // Returns a copy, empty when the key is missing or holds no list. Changing it does not change
  // the draft until it is written back with set().
  const Value& value = member(draft_, key);
  return value.isList() ? value.asList() : Value::List{};
}

void KnowledgeClassificationDialog::set(const char* key, Value value) {
  draft_.insert_or_assign(key, std::move(value));
}

// Entities are loaded with the archived ones included, so a reference to an archived person or
// company still shows its name.
QString KnowledgeClassificationDialog::nameOf(const std::string& id) const {
  for (const ui::state::KnowledgeEntity& entity : entities_) {
    if (entity.id == id) return QString::fromStdString(entity.name);
  }
  // The entity is gone: its id stands in for the name.
  return QString::fromStdString(id);
}

// Keeps four things in step: the shown day and the draft's instant, zone name and offset. The zone
// is taken at the chosen midnight and not at the present moment, so a day in summer gets the
// summer offset: 120 minutes in a zone that is then at UTC+2, even if picked in winter at UTC+1.
void KnowledgeClassificationDialog::chooseDate(std::optional<std::int64_t> midnight) {
  if (midnight) {
    const KnowledgeZone zone = knowledgeZoneAt(*midnight);
    localDate_ = knowledgeDate(*midnight);
    set("event_at_ms", Value(*midnight));
    set("timezone", Value(zone.timezone));
    set("utc_offset_minutes", Value(zone.utcOffsetMinutes));
  } else {
    // Clearing stores nulls and does not erase the keys, so the patch, a copy of the draft,
    // carries the cleared values explicitly.
    localDate_.reset();
    set("event_at_ms", Value());
    set("timezone", Value());
    set("utc_offset_minutes", Value());
  }
  // The picker is given the result back here, so what it shows comes from the same state that will
  // be saved.
  date_->setValue(localDate_, member(draft_, "event_at_ms").int64Value());
}

// Changes one key of one person or company: copies the list, replaces the entry, writes the list
// back and rebuilds the rows. An index past the end or an entry that is not a map leaves
// everything as it was. Any section other than "people" is redrawn as companies. The number of
// rows stays the same, so no refit() is needed.
void KnowledgeClassificationDialog::changeReference(const char* section, std::size_t index,
                                                    const char* key, Value value) {
  Value::List references = list(section);
  if (index >= references.size() || !references[index].isMap()) return;
  Value::Map changed = references[index].asMap();
  changed.insert_or_assign(key, std::move(value));
  references[index] = Value(std::move(changed));
  set(section, Value(std::move(references)));
  if (std::string_view(section) == "people") {
    renderPeople();
  } else {
    renderCompanies();
  }
}

// Rebuilding the rows is required and not just cosmetic, because their callbacks hold positions.
// With three rows, removing index 1 moves the entry at 2 to 1; the old third row would still say
// 2. The dialog then shrinks through refit().
void KnowledgeClassificationDialog::removeReference(const char* section, std::size_t index) {
  Value::List references = list(section);
  if (index >= references.size()) return;
  references.erase(references.begin() + static_cast<std::ptrdiff_t>(index));
  set(section, Value(std::move(references)));
  if (std::string_view(section) == "people") {
    renderPeople();
  } else {
    renderCompanies();
  }
  refit();
}

// Adds the entry at the end with a neutral role and without affiliations. It does not look for an
// existing entry with the same id; the pickers prevent repeats by leaving out ids that are already
// on the note. Rendering afterwards also removes the added id from the picker.
void KnowledgeClassificationDialog::appendReference(const char* section, const std::string& id) {
  Value::List references = list(section);
  const bool people = std::string_view(section) == "people";
  references.push_back(
      Value::map({{"entity_id", id}, {"role", people ? "unidentified" : "other"}}));
  set(section, Value(std::move(references)));
  if (people) {
    renderPeople();
  } else {
    renderCompanies();
  }
  refit();
}

// Updates the draft only; the calling input takes care of what is shown. Numbers may still be
// typed text at this point, because runSave() converts them.
void KnowledgeClassificationDialog::changeCustom(const std::string& fieldId, const Value& value) {
  const Value& current = member(draft_, "custom_values");
  Value::Map values = current.isMap() ? current.asMap() : Value::Map{};
  // Null and empty text mean "no value" and remove the entry. False, zero and a text of spaces are
  // not empty in this sense and are kept.
  if (value.isNull() || (value.isText() && value.asText().empty())) {
    values.erase(fieldId);
  } else {
    values.insert_or_assign(fieldId, value);
  }
  set("custom_values", Value(std::move(values)));
}

// --- Load and save ---

void KnowledgeClassificationDialog::load() {
  // Serves the first load, Retry and Reload. It refuses during a save, whose revision and draft
  // must not change underneath it; a load already running is kept from being started twice by
  // renderButtons(), which takes the actions of Retry and Reload away.
  if (saving_ || closed_) return;
  QCoro::Task<> task = runLoad(QPointer<KnowledgeClassificationDialog>(this));
}

// Fetches everything into locals and assigns to the dialog only after all answers have arrived and
// been read. A failure on the way therefore leaves the earlier classification, draft and lists in
// place.
QCoro::Task<> KnowledgeClassificationDialog::runLoad(QPointer<KnowledgeClassificationDialog> self) {
  self->loading_ = true;
  self->error_.reset();
  self->render();
  // Copies kept in the coroutine, so the requests do not depend on members of a dialog that may be
  // destroyed during a wait.
  const ui::state::KnowledgeRepository repository = self->repository_;
  const std::string noteId = self->noteId_;
  try {
    ui::state::KnowledgeClassification classification = co_await repository.get(noteId);
    // The user may have closed the dialog during the wait, or its parent may have deleted it.
    // Pointer first, flag second: the flag can only be read while the dialog exists.
    if (!self || self->closed_) co_return;
    // Both lists go out before either is awaited.
    QCoro::Task<Value::Map> entityList =
        repository.execute("entity_list", {{"include_archived", Value(true)}});
    QCoro::Task<Value::Map> fieldList =
        repository.execute("field_list", {{"include_archived", Value(true)}});
    const Value::Map entityAnswer = co_await std::move(entityList);
    const Value::Map fieldAnswer = co_await std::move(fieldList);
    if (!self || self->closed_) co_return;
    std::vector<ui::state::KnowledgeEntity> entities;
    for (const Value::Map& map : ui::state::knowledgeMaps(member(entityAnswer, "entities"))) {
      entities.push_back(ui::state::KnowledgeEntity::fromJson(map));
    }
    std::vector<ui::state::KnowledgeField> fields;
    for (const Value::Map& map : ui::state::knowledgeMaps(member(fieldAnswer, "fields"))) {
      fields.push_back(ui::state::KnowledgeField::fromJson(map));
    }
    self->localDate_ =
        classification.localDate
            ? std::optional<QString>(QString::fromStdString(*classification.localDate))
            : std::nullopt;
    // The draft is a copy of its own; the user's unsaved edits are dropped.
    self->draft_ = classification.values;
    // Moves the classification away, so the local date and the draft have to be taken from it
    // before this line. What stays in classification_ is the loaded state: runSave() reads the
    // revision and the original tags from it.
    self->classification_ = std::move(classification);
    self->entities_ = std::move(entities);
    self->fields_ = std::move(fields);
    // Only a completed load lifts the conflict, since only then does the dialog hold a fresh
    // revision. After a failed reload saving stays blocked and Reload stays visible.
    self->conflict_ = false;
    self->loading_ = false;
    self->fillTexts();
  } catch (...) {
    if (!self || self->closed_) co_return;
    // After a failed first load there is no classification, so render() shows the error with
    // Retry. After a failed reload the old one is still there, and the form returns with the error
    // above it.
    self->error_ = say(self->copy_, "note_load_failed");
  }
  self->loading_ = false;
  self->render();
}

void KnowledgeClassificationDialog::save() {
  // Repeats the conditions under which renderButtons() enables Save, so a call from elsewhere is
  // refused too. Without a loaded classification there would be no revision to save against.
  if (loading_ || saving_ || closed_ || conflict_ || !classification_) return;
  QCoro::Task<> task = runSave(QPointer<KnowledgeClassificationDialog>(this));
}

// Turns the draft into a patch, sends it, and either closes the dialog or shows why it failed. The
// draft itself is never changed here, so after a failure the user's input is still there to be
// corrected or sent again.
QCoro::Task<> KnowledgeClassificationDialog::runSave(QPointer<KnowledgeClassificationDialog> self) {
  self->saving_ = true;
  self->error_.reset();
  self->render();
  // Holds the copy key of the error text; null means success. The catch blocks only set it, so the
  // check for a vanished dialog stands in one place after them.
  const char* failure = nullptr;
  try {
    const Value& draftValues = member(self->draft_, "custom_values");
    Value::Map values = draftValues.isMap() ? draftValues.asMap() : Value::Map{};
    for (const ui::state::KnowledgeField& field : self->fields_) {
      if (field.kind != "number") continue;
      const auto found = values.find(field.id);
      // Only typed text needs converting. A field without an entry has no value, and one that was
      // loaded as a number and left alone is already right.
      if (found == values.end() || !found->second.isText()) continue;
      const std::optional<Value> number =
          knowledgeNumber(QString::fromStdString(found->second.asText()));
      // "12" becomes the integer 12 and "1.5" a decimal, while "abc" or a lone space gives none
      // and stops the save. This happens before the request, so one bad number keeps the whole
      // patch from being sent.
      if (!number) throw NumberRefused();
      found->second = *number;
    }
    Value::Map patch = self->draft_;
    patch.insert_or_assign("custom_values", Value(std::move(values)));
    const std::vector<std::string> loadedTags = self->classification_->tags();
    // Tags travel only when they changed, together with the tags they were based on. Loaded [a]
    // and now [a, b] sends tags [a, b] and expected_tags [a]; an unchanged list is taken out of
    // the patch. The comparison is by position, so a new order counts as a change.
    if (textsOf(member(self->draft_, "tags")) == loadedTags) {
      patch.erase("tags");
    } else {
      patch.insert_or_assign("tags", listOf(textsOf(member(self->draft_, "tags"))));
      patch.insert_or_assign("expected_tags", listOf(loadedTags));
    }
    const ui::state::KnowledgeRepository repository = self->repository_;
    co_await repository.patch(self->noteId_, self->classification_->revision, std::move(patch));
  } catch (const ui::state::KnowledgeConflict&) {
    failure = "knowledge_conflict";
  } catch (const NumberRefused&) {
    failure = "knowledge_invalid";
  } catch (...) {
    failure = "content_save_failed";
  }
  // Both outcomes pass this check, because success and failure alike can arrive after the dialog
  // was destroyed.
  if (!self || self->closed_) co_return;
  self->saving_ = false;
  if (!failure) {
    // Runs before the dialog closes. The callback is outside code and may destroy the dialog, so
    // the pointer is checked again before accept().
    if (self->onSaved_) self->onSaved_();
    if (self) self->accept();
    co_return;
  }
  // Saving again with the same revision is ruled out from here on: this flag hides nothing the
  // user typed, but it disables Save and shows Reload, which replaces the draft. Other failures
  // leave Save enabled.
  if (std::string_view(failure) == "knowledge_conflict") self->conflict_ = true;
  self->error_ = say(self->copy_, failure);
  self->render();
}

// Opens the entity editor and then fetches the entity list again, without asking whether the
// editor saved anything. Only entities_ is replaced, so the unsaved draft survives; the new entity
// appears in the pickers but is not put on the note.
QCoro::Task<> KnowledgeClassificationDialog::runAdd(QPointer<KnowledgeClassificationDialog> self,
                                                    std::string kind) {
  const ui::state::KnowledgeRepository repository = self->repository_;
  co_await showKnowledgeEntityEditor(self, repository, self->copy_, kind);
  if (!self || self->closed_) co_return;
  try {
    // Named first: GCC 12 cannot keep an initializer list alive across the wait.
    Value::Map arguments{{"include_archived", Value(true)}};
    const Value::Map answer = co_await repository.execute("entity_list", std::move(arguments));
    if (!self || self->closed_) co_return;
    std::vector<ui::state::KnowledgeEntity> entities;
    for (const Value::Map& map : ui::state::knowledgeMaps(member(answer, "entities"))) {
      entities.push_back(ui::state::KnowledgeEntity::fromJson(map));
    }
    self->entities_ = std::move(entities);
  } catch (...) {
    if (!self || self->closed_) co_return;
    self->error_ = say(self->copy_, "note_load_failed");
  }
  // Reached after success and failure alike: it rebuilds the drop-downs from the new list, or
  // shows the error above the old one.
  self->render();
}

// The counterpart of runAdd() for custom fields: it waits for the field editor, then fetches the
// field list anew and leaves the draft alone.
QCoro::Task<> KnowledgeClassificationDialog::runAddField(
    QPointer<KnowledgeClassificationDialog> self) {
  const ui::state::KnowledgeRepository repository = self->repository_;
  co_await showKnowledgeFieldEditor(self, repository, self->copy_);
  if (!self || self->closed_) co_return;
  try {
    // Named first: GCC 12 cannot keep an initializer list alive across the wait.
    Value::Map arguments{{"include_archived", Value(true)}};
    const Value::Map answer = co_await repository.execute("field_list", std::move(arguments));
    if (!self || self->closed_) co_return;
    std::vector<ui::state::KnowledgeField> fields;
    for (const Value::Map& map : ui::state::knowledgeMaps(member(answer, "fields"))) {
      fields.push_back(ui::state::KnowledgeField::fromJson(map));
    }
    self->fields_ = std::move(fields);
    // render() does not rebuild the custom inputs, so a new field would stay out of sight without
    // this call. It comes first because render() ends by measuring the form.
    self->renderCustom();
  } catch (...) {
    if (!self || self->closed_) co_return;
    self->error_ = say(self->copy_, "note_load_failed");
  }
  self->render();
}

// --- Showing ---

void KnowledgeClassificationDialog::fillTexts() {
  // Joins the tags with comma and space, the form knowledgeTags() splits again: [a, b] shows as
  // "a, b". Called after a load only, because rewriting the text during typing would disturb the
  // field.
  QStringList tags;
  for (const std::string& tag : textsOf(member(draft_, "tags"))) {
    tags << QString::fromStdString(tag);
  }
  tags_->setText(tags.join(QStringLiteral(", ")));
  renderCustom();
}

// Brings the fixed widgets in line with the state and rebuilds the rows of people, companies and
// departments. The tag text and the custom inputs are left out on purpose of their content:
// fillTexts() and renderCustom() set them when loaded data changes.
void KnowledgeClassificationDialog::render() {
  progress_->setVisible(loading_);
  notice_->setVisible(!loading_);
  errorText_->setText(error_.value_or(QString()));
  errorBox_->setVisible(!loading_ && error_.has_value());
  // Retry belongs to a dialog that has nothing to show yet. Once a classification was loaded, the
  // sections are shown instead, even if a later load failed.
  retry_->setVisible(!loading_ && !classification_);
  sections_->setVisible(!loading_ && classification_.has_value());
  if (!loading_ && classification_) {
    date_->setValue(localDate_, member(draft_, "event_at_ms").int64Value());
    renderPeople();
    renderCompanies();
    renderDepartments();
  }
  renderButtons();
  refit();
}

// Gives each button its action for the present state, or an empty function where the action is not
// allowed. It has to run after each change of the loading, saving or conflict flags; render()
// takes care of that.
void KnowledgeClassificationDialog::renderButtons() {
  cancel_->setOnPressed(saving_ ? std::function<void()>() : [this] { reject(); });
  reload_->setVisible(conflict_);
  reload_->setOnPressed(loading_ || saving_ ? std::function<void()>() : [this] { load(); });
  save_->setBusy(saving_);
  const bool canSave = !loading_ && !saving_ && classification_ && !conflict_;
  save_->setOnPressed(canSave ? [this] { save(); } : std::function<void()>());
  retry_->setOnPressed(loading_ ? std::function<void()>() : [this] { load(); });
}

// Rebuilds all person rows and the picker from the draft. Values typed or chosen must therefore be
// in the draft already, or they are lost here.
void KnowledgeClassificationDialog::renderPeople() {
  // Old rows go later: the drop-down that started this may still be emitting its signal.
  for (QWidget* old : peopleWidgets_) {
    peopleColumn_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  peopleWidgets_.clear();
  peopleRows_.clear();
  peoplePicker_ = nullptr;
  auto* holder = peopleColumn_->parentWidget();
  const Value::List people = list("people");
  const QString companies = knowledgeKindLabel(copy_, "company");
  const QString departments = knowledgeKindLabel(copy_, "department");
  // The choices for a person's company or department, led by one without an id that clears the
  // link. Archived entities are left out except the one already chosen, so an old link keeps its
  // name and does not look empty.
  auto affiliation = [this](const char* kind, const Value& current) {
    const std::optional<std::string> chosen = textOf(current);
    KnowledgeSelect::Choices choices{{std::nullopt, say(copy_, "knowledge_unidentified")}};
    for (const ui::state::KnowledgeEntity& entity : entities_) {
      if (entity.kind != kind || (entity.archived && entity.id != chosen)) continue;
      choices.emplace_back(entity.id, QString::fromStdString(entity.name));
    }
    return choices;
  };
  std::vector<std::string> onNote;
  for (std::size_t index = 0; index < people.size(); ++index) {
    const Value::Map reference = people[index].isMap() ? people[index].asMap() : Value::Map{};
    const std::string id = textOf(member(reference, "entity_id")).value_or(std::string());
    // Collected for the picker below, which leaves these ids out.
    onNote.push_back(id);
    PersonRow row;
    auto* block = new ReferenceBlock(holder);
    row.row = block;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(12, 10, 8, 12);
    column->setSpacing(8);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    const QString name = nameOf(id);
    row.name = new QdText(name, QdScale::body(), &QdColors::text, block);
    row.name->setOverflow(QdText::Overflow::elide);
    row.name->setToolTip(knowledgePlainTooltip(name));
    first->addWidget(row.name, 1);
    // The callbacks hold the row's position by value. It stays valid because adding or removing an
    // entry rebuilds the rows with new positions.
    row.role = new KnowledgeSelect(
        roleChoices(copy_, kPersonRoles), textOf(member(reference, "role")),
        [this, index](std::optional<std::string> role) {
          if (role) changeReference("people", index, "role", Value(*role));
        },
        {}, block);
    row.role->setFixedWidth(kRoleWidth);
    first->addWidget(row.role);
    row.remove = new SettingsIconButton(
        KnowledgeIcons::cross(), say(copy_, "snip_remove"),
        [this, index] { removeReference("people", index); }, block);
    first->addWidget(row.remove, 0, Qt::AlignVCenter);
    column->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(10);
    const Value& company = member(reference, "company_id");
    row.company = new KnowledgeSelect(
        affiliation("company", company), textOf(company),
        [this, index](std::optional<std::string> chosen) {
          // The choice without an id is stored as an explicit null, which unlinks the company. A
          // role has no such choice, so its callback ignores an empty one.
          changeReference("people", index, "company_id", chosen ? Value(*chosen) : Value());
        },
        companies);
    second->addWidget(knowledgeLabelled(companies, row.company, block), 1);
    const Value& department = member(reference, "department_id");
    row.department = new KnowledgeSelect(
        affiliation("department", department), textOf(department),
        [this, index](std::optional<std::string> chosen) {
          changeReference("people", index, "department_id", chosen ? Value(*chosen) : Value());
        },
        departments);
    second->addWidget(knowledgeLabelled(departments, row.department, block), 1);
    column->addLayout(second);
    peopleColumn_->addWidget(block);
    peopleWidgets_.push_back(block);
    peopleRows_.push_back(row);
  }
  KnowledgeSelect::Choices candidates;
  for (const ui::state::KnowledgeEntity& entity : entities_) {
    if (entity.kind != "person" || entity.archived) continue;
    if (std::find(onNote.begin(), onNote.end(), entity.id) != onNote.end()) continue;
    candidates.emplace_back(entity.id, QString::fromStdString(entity.name));
  }
  // With nobody left to add there is no picker at all, and peoplePicker_ stays null until a later
  // rebuild finds a candidate.
  if (!candidates.empty()) {
    peoplePicker_ = new KnowledgeSelect(
        std::move(candidates), std::nullopt,
        [this](std::optional<std::string> id) {
          if (id) appendReference("people", *id);
        },
        say(copy_, "knowledge_add"), holder);
    peoplePicker_->setObjectName(QStringLiteral("knowledge-pick-person"));
    peopleColumn_->addWidget(peoplePicker_);
    peopleWidgets_.push_back(peoplePicker_);
  }
}

// Works like renderPeople(), including the delayed deletion of old rows, whose drop-down may be
// the one that called. Company rows have a role but no affiliations, so one line is enough.
void KnowledgeClassificationDialog::renderCompanies() {
  for (QWidget* old : companyWidgets_) {
    companyColumn_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  companyWidgets_.clear();
  companyRows_.clear();
  companyPicker_ = nullptr;
  auto* holder = companyColumn_->parentWidget();
  const Value::List companies = list("companies");
  std::vector<std::string> onNote;
  for (std::size_t index = 0; index < companies.size(); ++index) {
    const Value::Map reference = companies[index].isMap() ? companies[index].asMap() : Value::Map{};
    const std::string id = textOf(member(reference, "entity_id")).value_or(std::string());
    onNote.push_back(id);
    CompanyRow row;
    auto* block = new ReferenceBlock(holder);
    row.row = block;
    auto* line = new QHBoxLayout(block);
    line->setContentsMargins(12, 8, 8, 8);
    line->setSpacing(8);
    const QString name = nameOf(id);
    row.name = new QdText(name, QdScale::body(), &QdColors::text, block);
    row.name->setOverflow(QdText::Overflow::elide);
    row.name->setToolTip(knowledgePlainTooltip(name));
    line->addWidget(row.name, 1);
    row.role = new KnowledgeSelect(
        roleChoices(copy_, kCompanyRoles), textOf(member(reference, "role")),
        [this, index](std::optional<std::string> role) {
          if (role) changeReference("companies", index, "role", Value(*role));
        },
        {}, block);
    row.role->setFixedWidth(kRoleWidth);
    line->addWidget(row.role);
    row.remove = new SettingsIconButton(
        KnowledgeIcons::cross(), say(copy_, "snip_remove"),
        [this, index] { removeReference("companies", index); }, block);
    line->addWidget(row.remove, 0, Qt::AlignVCenter);
    companyColumn_->addWidget(block);
    companyWidgets_.push_back(block);
    companyRows_.push_back(row);
  }
  KnowledgeSelect::Choices candidates;
  for (const ui::state::KnowledgeEntity& entity : entities_) {
    if (entity.kind != "company" || entity.archived) continue;
    // A company on the note is not offered twice; removing its row brings it back into the picker,
    // because removal runs this method again.
    if (std::find(onNote.begin(), onNote.end(), entity.id) != onNote.end()) continue;
    candidates.emplace_back(entity.id, QString::fromStdString(entity.name));
  }
  if (!candidates.empty()) {
    companyPicker_ = new KnowledgeSelect(
        std::move(candidates), std::nullopt,
        [this](std::optional<std::string> id) {
          if (id) appendReference("companies", *id);
        },
        say(copy_, "knowledge_add"), holder);
    companyPicker_->setObjectName(QStringLiteral("knowledge-pick-company"));
    companyColumn_->addWidget(companyPicker_);
    companyWidgets_.push_back(companyPicker_);
  }
}

void KnowledgeClassificationDialog::renderDepartments() {
  std::vector<ui::state::KnowledgeEntity> departments;
  for (const ui::state::KnowledgeEntity& entity : entities_) {
    // Archived departments are passed on as well, unlike archived people and companies in the
    // pickers.
    if (entity.kind == "department") departments.push_back(entity);
  }
  departments_->setItems(KnowledgeEntityChips::itemsOf(departments));
  departments_->setSelected(textsOf(member(draft_, "department_ids")));
}

// Replaces the custom inputs with new ones filled from the draft. It runs after a load or a new
// field and not on each change, so an input is not torn down while the user types in it.
void KnowledgeClassificationDialog::renderCustom() {
  for (KnowledgeValueInput* old : valueInputs_) {
    customColumn_->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  valueInputs_.clear();
  const Value& current = member(draft_, "custom_values");
  const Value::Map values = current.isMap() ? current.asMap() : Value::Map{};
  for (const ui::state::KnowledgeField& field : fields_) {
    const auto found = values.find(field.id);
    // An archived field is shown only while the note has a value for it. Clearing that value does
    // not remove the input at once; it goes with the next rebuild.
    if (field.archived && found == values.end()) continue;
    auto* input = new KnowledgeValueInput(
        field, found == values.end() ? Value() : found->second, entities_, copy_,
        [this, id = field.id](Value value) {
          changeCustom(id, value);
          // The draft has the value first, then the input with this field's id is told to show it.
          // The id is captured as a copy because fields_ may be replaced while the input lives.
          for (KnowledgeValueInput* shown : valueInputs_) {
            if (shown->field().id == id) shown->setValue(value);
          }
        },
        customColumn_->parentWidget());
    customColumn_->addWidget(input);
    valueInputs_.push_back(input);
  }
}

// Fits the scroll area and the dialog to the form after rows came or went. Up to maxContentHeight
// the area is exactly as tall as the form; beyond that it stops growing and scrolls.
void KnowledgeClassificationDialog::refit() {
  QWidget* inner = scroll_->widget();
  inner->adjustSize();
  const int wanted = inner->layout()->sizeHint().height();
  // A column taller than the room scrolls, with its bar beside the content, not over it.
  const int bar =
      wanted > maxContentHeight ? scroll_->verticalScrollBar()->sizeHint().width() + 6 : 0;
  // The form keeps its fixed width in both cases. When a bar is needed the area grows by the bar's
  // width and 6 pixels, so the rows do not get narrower.
  scroll_->setFixedSize(contentWidth + bar, std::min(wanted, maxContentHeight));
  adjustSize();
}

void KnowledgeClassificationDialog::reject() {
  // QDialog sends Escape and the window's close button here as well, so this one check keeps the
  // dialog open until a running save has finished.
  if (saving_) return;
  QDialog::reject();
}

void KnowledgeClassificationDialog::done(int result) {
  // Set before the base class announces the end, so coroutines that resume during or after it
  // already see the dialog as closed. accept() and reject() both pass through here.
  closed_ = true;
  QDialog::done(result);
}

void KnowledgeClassificationDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QdColors::c(design::QdThemeAccess::qd(this).surface));
}

// Shows the dialog and completes once it has closed. The arguments are taken by value because the
// coroutine outlives the caller's expression.
QCoro::Task<> showKnowledgeClassification(QWidget* parent, native::SettingsCopy copy,
                                          std::string noteId, std::function<void()> onSaved,
                                          ui::state::KnowledgeRepository repository) {
  auto* dialog = new KnowledgeClassificationDialog(std::move(repository), std::move(noteId), copy,
                                                   std::move(onSaved), parent);
  // The parent owns the dialog and may delete it while this waits; the guarded pointer then turns
  // null and the deletion below is skipped.
  const QPointer<KnowledgeClassificationDialog> held(dialog);
  dialog->open();
  co_await DialogClosed(dialog);
  // Deletion is left to the event loop, since the dialog may still be in the middle of its closing
  // calls when this resumes.
  if (held) held->deleteLater();
}

}  // namespace quendrile::screens::knowledge
