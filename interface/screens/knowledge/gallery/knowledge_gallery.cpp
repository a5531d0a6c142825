// Renders the knowledge dialogs in the light and the dark theme to PNG files for review: the
// manager in each section, busy and with an error; the field editor for a new select field and
// for an existing field with an archived option; the entity editor with its error; the
// save-view dialog; a dialog whose scope expired; the board's filter sheet empty and filled;
// the classification dialog of a note loaded, in conflict, after a failed load and with its
// date picker open.
//
//   quendrile_knowledge_gallery [output-folder] [--scale N]
//
// Writes manager-<theme>-<state>.png, field-<theme>-<state>.png, entity-<theme>-error.png,
// save-view-<theme>.png, expired-<theme>.png, filters-<theme>-<empty|filled>.png,
// classification-<theme>-<loaded|conflict|load-failed>.png, date-picker-<theme>.png, and the
// whole scrolling columns filters-<theme>-filled-column.png and
// classification-<theme>-loaded-column.png.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <algorithm>

#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/screens/knowledge/knowledge_classification_dialog.h"
#include "interface/screens/knowledge/knowledge_editors.h"
#include "interface/screens/knowledge/knowledge_filter_sheet.h"
#include "interface/screens/knowledge/knowledge_inputs.h"
#include "interface/screens/knowledge/knowledge_manager.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/tests/scripted_store.h"
#include "platform/dispatch/clock.h"

using namespace quendrile;
using namespace quendrile::design;
using namespace quendrile::screens::knowledge;
using channel::Value;

namespace {

// Requests sent straight to the store carry this scope, the same one in which fill() creates its
// records.
const Value kScope = ui::state::KnowledgeScope::device().toJson();

// The id of the first catalogue record of `what` ("entity", "field") named `name`.
std::string idOf(ui::state::testing::ScriptedStore& store, const std::string& what,
                 const std::string& name) {
  // `what` becomes part of the operation, so "entity" asks for "knowledge_entity_list". Archived
  // records are included in the search.
  const Value::Map answer = store.storeRequest(Value::map(
      {{"op", "knowledge_" + what + "_list"}, {"scope", kScope}, {"include_archived", true}}));
  // The answer's list is named by the plural, "entities" or "fields"; anything other than "entity"
  // is looked up under "fields".
  for (const Value& record : answer.at(what == "entity" ? "entities" : "fields").asList()) {
    if (record.asMap().at("name") == Value(name)) return record.asMap().at("id").asText();
  }
  // An unknown name gives an empty id, not an error, so the names used here must match those in
  // fill() exactly.
  return {};
}

// A note classified with people, companies, a department, tags and custom values.
void classify(ui::state::testing::ScriptedStore& store) {
  // The note is saved first because the classification below is attached to its id, "n1", which
  // main() also opens.
  store.storeRequest(Value::map({{"op", "note_save"},
                                 {"note", Value::map({{"id", "n1"},
                                                      {"schema", 1},
                                                      {"origin", "quicknote"},
                                                      {"created_at", 1772000000},
                                                      {"updated_at", 1772000000},
                                                      {"text", "Pricing call"}})}}));
  // The store assigns the ids of entities and fields, so they are looked up by name. Option ids
  // such as "o2" are fixed in fill() and can be written out directly.
  auto entity = [&](const char* name) { return idOf(store, "entity", name); };
  auto field = [&](const char* name) { return idOf(store, "field", name); };
  // As Unix time in milliseconds, 1772704800000 is 10:00 UTC on 5 March 2026, which the offset of
  // 60 minutes makes 11:00 in Berlin. Stage "o2" is Won, and Channels "c1" and "c3" are E-mail and
  // Video. The long name and the tag with angle brackets show how the dialogs draw such text.
  const Value patch = Value::map(
      {{"event_at_ms", std::int64_t{1772704800000}},
       {"timezone", "Europe/Berlin"},
       {"utc_offset_minutes", 60},
       {"people",
        Value::list({Value::map({{"entity_id", entity("Ann Lee")},
                                 {"role", "internal"},
                                 {"company_id", entity("Acme")},
                                 {"department_id", entity("Sales")}}),
                     Value::map({{"entity_id", entity("Carmen <Ortiz> & Co-founders of a rather "
                                                      "long name")},
                                 {"role", "external"}})})},
       {"companies",
        Value::list({Value::map({{"entity_id", entity("Acme")}, {"role", "client"}})})},
       {"department_ids", Value::list({entity("Sales")})},
       {"tags", Value::list({"pricing", "q3", "<b>bold</b>"})},
       {"expected_tags", Value::List{}},
       {"custom_values", Value::map({{field("Stage"), "o2"},
                                     {field("Budget"), 12500},
                                     {field("Topic"), "Renewal terms"},
                                     {field("Channels"), Value::list({"c1", "c3"})},
                                     {field("Follow-up"), "2026-03-19"}})}});
  // Revision 0 stands for a note without a classification so far. This patch brings it to 1, the
  // revision that the later patch in main() expects.
  store.storeRequest(Value::map({{"op", "knowledge_patch"},
                                 {"scope", kScope},
                                 {"note_id", "n1"},
                                 {"expected_revision", 0},
                                 {"patch", patch},
                                 {"now", std::int64_t{1772704800000}}}));
}

// The store's catalogue for the pictures: people, companies, a department, fields and views.
void fill(ui::state::testing::ScriptedStore& store) {
  const Value scope = ui::state::KnowledgeScope::device().toJson();
  // `what` is used three times: in the operation name, as the key of the record in the request,
  // and as the key of the record in the answer. An empty id with expected revision 0 creates a new
  // record, and the id the store gave it is returned.
  auto upsert = [&](const std::string& what, Value record) {
    return store
        .storeRequest(Value::map({{"op", "knowledge_" + what + "_upsert"},
                                  {"scope", scope},
                                  {what, std::move(record)},
                                  {"expected_revision", 0}}))
        .at(what)
        .asMap()
        .at("id")
        .asText();
  };
  for (const char* name :
       {"Ann Lee", "Bo Park", "Carmen <Ortiz> & Co-founders of a rather long name"}) {
    upsert("entity", Value::map({{"id", ""}, {"kind", "person"}, {"name", name}}));
  }
  for (const char* name : {"Acme", "Globex"}) {
    upsert("entity", Value::map({{"id", ""}, {"kind", "company"}, {"name", name}}));
  }
  upsert("entity", Value::map({{"id", ""}, {"kind", "department"}, {"name", "Sales"}}));
  // The option "o3" is archived, which the picture of the existing field needs. main() finds this
  // field by the name "Stage", and classify() refers to its option "o2".
  upsert("field",
         Value::map(
             {{"id", ""},
              {"name", "Stage"},
              {"kind", "single_select"},
              {"options",
               Value::list({Value::map({{"id", "o1"}, {"label", "Lead"}}),
                            Value::map({{"id", "o2"}, {"label", "Won"}}),
                            Value::map({{"id", "o3"}, {"label", "Lost"}, {"archived", true}})})}}));
  upsert(
      "field",
      Value::map({{"id", ""}, {"name", "Budget"}, {"kind", "number"}, {"options", Value::List{}}}));
  upsert("field",
         Value::map({{"id", ""}, {"name", "Topic"}, {"kind", "text"}, {"options", Value::List{}}}));
  // classify() picks "c1" and "c3" by these ids, so the picture shows chosen options next to one
  // that is not chosen.
  upsert("field",
         Value::map({{"id", ""},
                     {"name", "Channels"},
                     {"kind", "multi_select"},
                     {"options", Value::list({Value::map({{"id", "c1"}, {"label", "E-mail"}}),
                                              Value::map({{"id", "c2"}, {"label", "Phone"}}),
                                              Value::map({{"id", "c3"}, {"label", "Video"}})})}}));
  upsert("field",
         Value::map(
             {{"id", ""}, {"name", "Follow-up"}, {"kind", "date"}, {"options", Value::List{}}}));
  upsert("view",
         Value::map(
             {{"id", ""}, {"name", "Weekly sync"}, {"filter", Value::map({{"query", "sync"}})}}));
  upsert("view",
         Value::map(
             {{"id", ""}, {"name", "Acme calls"}, {"filter", Value::map({{"query", "acme"}})}}));
}

// Handling one event can post others, such as a layout request after a text change, so a single
// pass may leave work queued. processEvents() does not wait for new events, so this covers just
// work that is already due or becomes due during the passes.
void settleWidgets() {
  for (int pass = 0; pass < 6; ++pass) QApplication::processEvents();
}

// Settles first so that pending changes count towards the size hint, then again so that the resize
// and the new layout are done before the grab. The callers write `save(...) && ok` in that order,
// so a picture is still attempted after an earlier one has failed.
bool save(QWidget* widget, const QString& path) {
  settleWidgets();
  widget->adjustSize();
  settleWidgets();
  return qdSaveGrab(*widget, path);
}

template <class D>
D* shownChild(QWidget& host) {
  // Closed dialogs can still be children of the host, so hidden ones are skipped. Several editors
  // share the type KnowledgeMutationDialog, which is why main() closes one before it opens the
  // next. The result is null when no such dialog is visible.
  for (D* dialog : host.findChildren<D*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

void closeAll(QWidget& host) {
  // done() hides the dialog and emits finished, which lets code waiting on the dialog go on; the
  // settling afterwards handles what that leaves queued.
  for (QDialog* dialog : host.findChildren<QDialog*>()) dialog->done(QDialog::Rejected);
  settleWidgets();
}

}  // namespace

// Goes through the whole set of pictures once per theme. The steps build on each other: dialogs
// stay open from one picture to the next where needed, and the scope, the filter and the note's
// revision carry over within a theme.
int main(int argc, char** argv) {
  // Days and zones as a user in Berlin sees them, whatever the machine's zone.
  qputenv("TZ", "Europe/Berlin");
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("knowledge-gallery"));
  QApplication app(argc, argv);
  // Fonts can be registered with Qt only once the application object exists.
  QdFontFaces::registerAll();
  const QDir out(folder);
  const native::SettingsCopy copy;
  dispatch::FakeClock clock;

  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    applyQdTheme(app, buildQdTheme(brightness));
    // A new store for each theme, so the filter, the scope change and the raised revision of the
    // light run do not show in the dark one.
    ui::state::testing::ScriptedStore store(std::make_shared<ui::state::testing::CallLog>());
    // Has to run before classify(), which looks up the ids of the records made here.
    fill(store);
    classify(store);
    ui::state::KnowledgeController controller(store, clock);
    // main() is no coroutine and cannot await, so the task is kept in a variable and finishes
    // while settleWidgets() handles events. The same holds for the other tasks below.
    QCoro::Task<> loaded = controller.refresh();
    // Parent of all the dialogs, through which shownChild() and closeAll() find them. It is
    // declared after the store and the controller and so is destroyed before them.
    QWidget host;
    host.resize(900, 700);
    host.show();
    settleWidgets();

    // The manager in each section, then busy, then with an error.
    QCoro::Task<> manager = showKnowledgeManager(&host, controller, copy);
    // The dialog is already visible when the call above returns, because the coroutine runs up to
    // its first suspension right away.
    auto* shownManager = shownChild<KnowledgeManager>(host);
    // The section keys also go into the file names. The loop ends on "views", so the people have
    // to be selected again for the archive step.
    for (const char* section : {"person", "company", "department", "fields", "views"}) {
      shownManager->sections()->option(section)->click();
      ok = save(shownManager, out.filePath(QString("manager-%1-%2.png").arg(theme, section))) && ok;
    }
    // An archive held back (busy), then refused as changed elsewhere (error); nothing is
    // archived in the store.
    shownManager->sections()->option("person")->click();
    // Set up before the click, so the archive request meets this conflict once it is let through.
    store.failOn("knowledge_entity_archive", 1, [] { throw ui::state::KnowledgeConflict(); });
    // While this is set the store keeps the request unanswered, which holds the manager in its
    // busy state for the picture.
    store.holdKnowledge = true;
    shownManager->rows()[0]->trailing()->click();
    ok = save(shownManager, out.filePath(QString("manager-%1-busy.png").arg(theme))) && ok;
    // Holding ends before the release, so that requests which follow the refused archive are not
    // held back in turn. The refusal then reaches the manager and is drawn as its error.
    store.holdKnowledge = false;
    store.releaseAll();
    ok = save(shownManager, out.filePath(QString("manager-%1-error.png").arg(theme))) && ok;
    closeAll(host);

    // A new select field with options typed; an existing one with an archived option.
    QCoro::Task<> newField = showKnowledgeFieldEditor(&host, controller.repository(), copy);
    auto* editor = shownChild<KnowledgeMutationDialog>(host);
    // The fields are found by object name, so these strings must match the names that the editor
    // gives its widgets; the same goes for the other findChild calls with a name.
    editor->findChild<QLineEdit*>("knowledge-field-name")->setText("Colour");
    auto* kind = editor->findChild<QComboBox*>("knowledge-field-kind");
    // Chosen through the item's data, which does not depend on the order of the kinds or on their
    // translated labels.
    kind->setCurrentIndex(kind->findData(QStringLiteral("multi_select")));
    // One option per line, so this text stands for three options.
    editor->findChild<QPlainTextEdit*>("knowledge-field-options")
        ->setPlainText(QStringLiteral("Red\nBlue\nGreen"));
    ok = save(editor, out.filePath(QString("field-%1-new-select.png").arg(theme))) && ok;
    closeAll(host);
    // Searches the controller's own list, which refresh() has filled by now. The result is
    // dereferenced below, so the catalogue must contain a field named "Stage".
    const auto stage =
        std::find_if(controller.fields().begin(), controller.fields().end(),
                     [](const ui::state::KnowledgeField& f) { return f.name == "Stage"; });
    QCoro::Task<> oldField = showKnowledgeFieldEditor(&host, controller.repository(), copy, *stage);
    // Looked up again, because the pointer from before belongs to the dialog that was just closed.
    editor = shownChild<KnowledgeMutationDialog>(host);
    ok = save(editor, out.filePath(QString("field-%1-existing.png").arg(theme))) && ok;
    closeAll(host);

    // The entity editor after a blank name was refused.
    QCoro::Task<> entity =
        showKnowledgeEntityEditor(&host, controller.repository(), copy, "company");
    editor = shownChild<KnowledgeMutationDialog>(host);
    // The name is still blank, so saving is refused and the editor stays open with its error.
    editor->save();
    ok = save(editor, out.filePath(QString("entity-%1-error.png").arg(theme))) && ok;
    closeAll(host);

    QCoro::Task<> view = showKnowledgeSaveView(&host, controller, copy);
    // This dialog is left open after its picture, since the expired picture shows the same dialog
    // once the scope has changed.
    editor = shownChild<KnowledgeMutationDialog>(host);
    editor->findChild<QLineEdit*>("knowledge-view-name")->setText("Open deals");
    ok = save(editor, out.filePath(QString("save-view-%1.png").arg(theme))) && ok;

    // The board switched scope under the open dialog.
    QCoro::Task<> switched = controller.setScope(ui::state::KnowledgeScope::of("acct"));
    ok = save(editor, out.filePath(QString("expired-%1.png").arg(theme))) && ok;
    closeAll(host);
    // The catalogue, the note and the ids looked up below all belong to the device scope, so the
    // controller has to return to it before the filter and classification pictures.
    QCoro::Task<> back = controller.setScope(ui::state::KnowledgeScope::device());

    // The filter sheet as it opens on an empty filter, then filled.
    QCoro::Task<> filters = showKnowledgeFilters(&host, controller, copy);
    auto* sheet = shownChild<KnowledgeFilterSheet>(host);
    ok = save(sheet, out.filePath(QString("filters-%1-empty.png").arg(theme))) && ok;
    closeAll(host);
    // Custom conditions name their field by id, and the store assigned those ids in fill().
    const std::string topic = idOf(store, "field", "Topic");
    const std::string budget = idOf(store, "field", "Budget");
    const std::string stageId = idOf(store, "field", "Stage");
    // In Berlin time the range runs from 1 March 2026 at 00:00 to 7 March at 23:59:59.999, so it
    // covers seven whole days; this fits the TZ set at the start. The three conditions cover a
    // text, a number and a check for emptiness, which takes no value.
    QCoro::Task<> filtered = controller.setFilter(
        ui::state::KnowledgeFilter(
            {{"from_ms", std::int64_t{1772319600000}},
             {"to_ms", std::int64_t{1772924399999}},
             {"person_ids", Value::list({idOf(store, "entity", "Ann Lee")})},
             {"company_ids", Value::list({idOf(store, "entity", "Acme")})},
             {"company_roles", Value::list({"client", "partner"})},
             {"tags", Value::list({"pricing", "q3"})},
             {"custom",
              Value::list(
                  {Value::map({{"field_id", topic}, {"op", "contains"}, {"value", "renewal"}}),
                   Value::map({{"field_id", budget}, {"op", "eq"}, {"value", 12500}}),
                   Value::map({{"field_id", stageId}, {"op", "is_empty"}})})}}),
        std::nullopt);
    // The sheet is opened anew because it is the controller's filter, set just before, that it is
    // to show.
    filters = showKnowledgeFilters(&host, controller, copy);
    sheet = shownChild<KnowledgeFilterSheet>(host);
    ok = save(sheet, out.filePath(QString("filters-%1-filled.png").arg(theme))) && ok;
    // The whole scrolling column, for review.
    ok = qdSaveGrab(*sheet->findChild<QScrollArea*>()->widget(),
                    out.filePath(QString("filters-%1-filled-column.png").arg(theme))) &&
         ok;
    closeAll(host);

    // The classification dialog loaded; its date picker; a save refused as changed elsewhere;
    // a failed load.
    QCoro::Task<> classified =
        showKnowledgeClassification(&host, copy, "n1", {}, controller.repository());
    auto* dialog = shownChild<KnowledgeClassificationDialog>(host);
    settleWidgets();
    ok = save(dialog, out.filePath(QString("classification-%1-loaded.png").arg(theme))) && ok;
    // Grabs the content widget of the scroll area, since a grab of the dialog shows just the
    // visible part. It goes straight to qdSaveGrab(), so the column keeps its present size and is
    // not adjusted as in save().
    ok = qdSaveGrab(*dialog->findChild<QScrollArea*>()->widget(),
                    out.filePath(QString("classification-%1-loaded-column.png").arg(theme))) &&
         ok;
    dialog->dateInput()->openPicker();
    ok = save(dialog->dateInput()->picker(),
              out.filePath(QString("date-picker-%1.png").arg(theme))) &&
         ok;
    // Closes the picker without taking a date and leaves the classification dialog open for the
    // conflict picture.
    dialog->dateInput()->picker()->reject();
    settleWidgets();
    // Classified elsewhere meanwhile, so the draft's revision is stale.
    store.storeRequest(Value::map({{"op", "knowledge_patch"},
                                   {"scope", kScope},
                                   {"note_id", "n1"},
                                   {"expected_revision", 1},
                                   {"patch", Value::map({})},
                                   {"now", std::int64_t{1772704900000}}}));
    // The dialog loaded the note at revision 1, and the patch above, although empty, moved it to
    // 2. The save still expects 1, so the store refuses it and the dialog shows the conflict.
    dialog->save();
    ok = save(dialog, out.filePath(QString("classification-%1-conflict.png").arg(theme))) && ok;
    closeAll(host);
    // Set before the dialog opens, because opening it is what loads the classification.
    store.failWithCore("knowledge_get", 1, "disk I/O error");
    classified = showKnowledgeClassification(&host, copy, "n1", {}, controller.repository());
    dialog = shownChild<KnowledgeClassificationDialog>(host);
    ok = save(dialog, out.filePath(QString("classification-%1-load-failed.png").arg(theme))) && ok;
    closeAll(host);
    // Runs while the store and the host still exist, after all dialogs have been closed.
    controller.dispose();
  }
  // A single picture that could not be saved, in either theme, makes the exit code 1, though the
  // others are still written.
  return ok ? 0 : 1;
}
