// The classification dialog over a real store: what a save sends (draft keys, revision, tags
// with the tags read, numbers), the failure texts and what survives them, the date with its
// zone, the people and company pickers and drop-downs, Add, and an account change.
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include "interface/design/qd_text.h"
#include "interface/screens/knowledge/knowledge_classification_dialog.h"
#include "interface/screens/knowledge/knowledge_inputs.h"
#include "interface/screens/knowledge/knowledge_scope_guard.h"
#include "interface/screens/knowledge/knowledge_values.h"
#include "interface/screens/knowledge/tests/dialog_fixture.h"
#include "interface/screens/knowledge/tests/zone_scope.h"
#include "interface/screens/settings/settings_icon_button.h"

namespace quendrile::screens::knowledge::testing {
namespace {

using channel::Value;
using ui::state::KnowledgeScope;

class ClassificationTest : public DialogFixture {
 protected:
  ClassificationTest() {
    saveNote("n1");
    ann = entity("person", "Ann");
    bo = entity("person", "Bo");
    cy = entity("person", "Cy");
    archive("entity", cy);
    acme = entity("company", "Acme");
    globex = entity("company", "Globex");
    archive("entity", globex);
    oldCo = entity("company", "Old Co");
    sales = entity("department", "Sales");
    budget = upsert(
        "field",
        Value::map(
            {{"id", ""}, {"name", "Budget"}, {"kind", "number"}, {"options", Value::List{}}}));
    topic = upsert(
        "field",
        Value::map({{"id", ""}, {"name", "Topic"}, {"kind", "text"}, {"options", Value::List{}}}));
  }
  ~ClassificationTest() override { closeDialogs(); }

  // Stores a classification of "n1" straight in the store; its new revision.
  std::int64_t classify(std::int64_t revision, Value::Map patch) {
    const Value::Map answer =
        store.storeRequest(Value::map({{"op", "knowledge_patch"},
                                       {"scope", KnowledgeScope::device().toJson()},
                                       {"note_id", "n1"},
                                       {"expected_revision", revision},
                                       {"patch", Value(std::move(patch))},
                                       {"now", kKnowledgeNow}}));
    EXPECT_EQ(answer.at("applied"), Value(true));
    return answer.at("classification").asMap().at("revision").asInt();
  }

  KnowledgeClassificationDialog* open(
      std::optional<ui::state::KnowledgeRepository> repository = {}) {
    outcome = start(showKnowledgeClassification(
        &host, copy, "n1", [this] { ++savedCalls; }, repository.value_or(controller.repository())));
    auto* dialog = shown<KnowledgeClassificationDialog>();
    EXPECT_NE(dialog, nullptr);
    if (dialog) {
      EXPECT_TRUE(spinUntil([&] { return !dialog->loading(); }));
    }
    return dialog;
  }

  std::vector<Value::Map> patches() const { return store.knowledgeRequestsOf("knowledge_patch"); }

  Value::Map storedClassification() {
    return store
        .storeRequest(Value::map({{"op", "knowledge_get"},
                                  {"scope", KnowledgeScope::device().toJson()},
                                  {"note_id", "n1"}}))
        .at("classification")
        .asMap();
  }
  std::int64_t storedRevision() { return storedClassification().at("revision").asInt(); }

  static KnowledgeValueInput* valueInput(KnowledgeClassificationDialog* dialog,
                                         const std::string& fieldId) {
    for (KnowledgeValueInput* input : dialog->valueInputs()) {
      if (input->field().id == fieldId) return input;
    }
    return nullptr;
  }

  static constexpr std::int64_t kKnowledgeNow = ui::state::testing::kKnowledgeNowMs;

  std::string ann, bo, cy, acme, globex, oldCo, sales, budget, topic;
  int savedCalls = 0;
  std::shared_ptr<native::testing::Outcome<native::testing::Unit>> outcome;
};

TEST_F(ClassificationTest, ASaveWithoutEditsSendsTheDraftButItsTagsAtTheLoadedRevision) {
  const std::int64_t revision = classify(
      0, {{"event_at_ms", utcMs(2024, 5, 1, 10)},
          {"timezone", "Europe/Berlin"},
          {"utc_offset_minutes", 120},
          {"people", Value::list({Value::map(
                         {{"entity_id", ann}, {"role", "internal"}, {"company_id", acme}})})},
          {"companies", Value::list({Value::map({{"entity_id", acme}, {"role", "client"}})})},
          {"department_ids", Value::list({sales})},
          {"tags", Value::list({"a", "b"})},
          {"expected_tags", Value::List{}},
          {"custom_values", Value::map({{topic, "plan"}, {budget, 12}})}});
  KnowledgeClassificationDialog* dialog = open();
  ASSERT_TRUE(dialog->classification().has_value());
  EXPECT_EQ(dialog->classification()->revision, revision);
  EXPECT_EQ(dialog->tagsField()->text(), "a, b");
  EXPECT_EQ(dialog->localDate(), QStringLiteral("2024-05-01"));
  Value::Map expected = dialog->classification()->values;
  expected.erase("tags");

  press(dialog->saveButton());
  settle();
  ASSERT_EQ(patches().size(), 1u);
  const Value::Map request = patches()[0];
  EXPECT_EQ(request.at("note_id"), Value("n1"));
  EXPECT_EQ(request.at("expected_revision"), Value(revision));
  EXPECT_EQ(request.at("now"), Value(kKnowledgeNow));
  EXPECT_EQ(request.at("patch"), Value(expected));
  for (const char* key : {"event_at_ms", "timezone", "utc_offset_minutes", "people", "companies",
                          "department_ids", "custom_values"}) {
    EXPECT_TRUE(request.at("patch").asMap().contains(key)) << key;
  }
  EXPECT_EQ(savedCalls, 1);
  EXPECT_TRUE(outcome->settled) << "closed after the save";
}

TEST_F(ClassificationTest, ChangedTagsGoWithTheTagsRead) {
  classify(0, {{"tags", Value::list({"a", "b"})}, {"expected_tags", Value::List{}}});
  const std::pair<const char*, Value> cases[] = {
      {"b, a", Value::list({"b", "a"})},
      {"x, ,x , y", Value::list({"x", "y"})},
  };
  const Value read = Value::list({"a", "b"});
  for (const auto& [typed, tags] : cases) {
    SCOPED_TRACE(typed);
    KnowledgeClassificationDialog* dialog = open();
    ASSERT_EQ(dialog->classification()->tags(), (std::vector<std::string>{"a", "b"}));
    dialog->tagsField()->clear();
    QTest::keyClicks(dialog->tagsField(), QString::fromUtf8(typed));
    press(dialog->saveButton());
    settle();
    const Value::Map patch = patches().back().at("patch").asMap();
    EXPECT_EQ(patch.at("tags"), tags);
    EXPECT_EQ(patch.at("expected_tags"), read);
    EXPECT_TRUE(outcome->settled);
    classify(storedRevision(), {{"tags", read}, {"expected_tags", tags}});
  }
}

TEST_F(ClassificationTest, NumberTextsAreReadBeforeSendingAndBadOnesSendNothing) {
  struct Case {
    const char* typed;
    std::optional<Value> sent;  // none: refused; null: the key removed
  };
  const Case cases[] = {
      {" 12 ", Value(12)},   {"1.5", Value(1.5)},   {"", Value()},           {"abc", std::nullopt},
      {"nan", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt}, {"1,5", std::nullopt},
  };
  const Value stored = Value::map({{budget, 3}, {topic, "keep"}});
  classify(0, {{"custom_values", stored}});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.typed + "\"");
    KnowledgeClassificationDialog* dialog = open();
    KnowledgeValueInput* input = valueInput(dialog, budget);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->line()->text(), "3");
    QTest::keyClick(input->line(), Qt::Key_Backspace);
    QTest::keyClicks(input->line(), QString::fromUtf8(c.typed));
    const std::size_t before = patches().size();
    press(dialog->saveButton());
    settle();
    if (!c.sent) {
      EXPECT_EQ(patches().size(), before) << "nothing sent";
      EXPECT_EQ(dialog->error(), QString::fromStdString(say("knowledge_invalid")));
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_FALSE(dialog->saving());
      EXPECT_EQ(dialog->draft().at("custom_values").asMap().at(budget), Value(c.typed))
          << "the draft stays";
      closeDialogs();
      continue;
    }
    ASSERT_EQ(patches().size(), before + 1);
    const Value::Map values = patches().back().at("patch").asMap().at("custom_values").asMap();
    if (c.sent->isNull()) {
      EXPECT_FALSE(values.contains(budget)) << "an emptied field removes its key";
    } else {
      EXPECT_EQ(values.at(budget), *c.sent);
    }
    EXPECT_EQ(values.at(topic), Value("keep")) << "other values pass unchanged";
    EXPECT_TRUE(outcome->settled);
    classify(storedRevision(), {{"custom_values", stored}});
  }
}

TEST_F(ClassificationTest, AClassificationChangedMeanwhileIsAConflictUntilReloaded) {
  const std::int64_t first =
      classify(0, {{"tags", Value::list({"a"})}, {"expected_tags", Value::List{}}});
  KnowledgeClassificationDialog* dialog = open();
  QTest::keyClicks(dialog->tagsField(), ", mine");
  // Elsewhere meanwhile.
  const std::int64_t second =
      classify(first, {{"tags", Value::list({"theirs"})}, {"expected_tags", Value::list({"a"})}});
  press(dialog->saveButton());
  settle();
  EXPECT_TRUE(dialog->conflict());
  EXPECT_EQ(dialog->error(), QString::fromStdString(say("knowledge_conflict")));
  EXPECT_FALSE(dialog->saveButton()->isEnabled());
  EXPECT_TRUE(dialog->reloadButton()->isVisible());
  EXPECT_EQ(dialog->tagsField()->text(), "a, mine") << "the draft is kept";
  EXPECT_EQ(dialog->draft().at("tags"), Value::list({"a", "mine"}));

  press(dialog->reloadButton());
  EXPECT_TRUE(spinUntil([&] { return !dialog->loading(); }));
  EXPECT_FALSE(dialog->conflict());
  EXPECT_FALSE(dialog->error().has_value());
  EXPECT_EQ(dialog->classification()->revision, second);
  EXPECT_EQ(dialog->tagsField()->text(), "theirs");
  EXPECT_FALSE(dialog->reloadButton()->isVisible());
  press(dialog->saveButton());
  settle();
  EXPECT_TRUE(outcome->settled);
  EXPECT_EQ(patches().back().at("expected_revision"), Value(second));
}

TEST_F(ClassificationTest, RefusedValuesKeepTheDraftAndEscapeWaitsForTheSave) {
  KnowledgeClassificationDialog* dialog = open();
  const QString longTag(65, QLatin1Char('t'));
  QTest::keyClicks(dialog->tagsField(), longTag);
  press(dialog->saveButton());
  settle();
  EXPECT_EQ(dialog->error(), QString::fromStdString(say("content_save_failed")));
  EXPECT_FALSE(dialog->conflict());
  EXPECT_EQ(dialog->tagsField()->text(), longTag);
  EXPECT_TRUE(dialog->saveButton()->isEnabled());

  dialog->tagsField()->clear();
  QTest::keyClicks(dialog->tagsField(), "short");
  store.holdKnowledge = true;
  press(dialog->saveButton());
  EXPECT_TRUE(dialog->saving());
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  escape(dialog);
  EXPECT_TRUE(dialog->isVisible()) << "Escape does nothing while Cancel is disabled";
  store.holdKnowledge = false;
  store.releaseAll();
  settle();
  EXPECT_TRUE(outcome->settled);
  EXPECT_EQ(savedCalls, 1);
}

TEST_F(ClassificationTest, TheDateCarriesTheZoneAndOffsetAndClearsToThreeNulls) {
  struct Case {
    const char* zone;
    QDate day;
    std::int64_t midnight;
    std::int32_t offset;
  };
  const Case cases[] = {
      {"Europe/Berlin", QDate(2024, 1, 15), utcMs(2024, 1, 14, 23), 60},
      {"America/Sao_Paulo", QDate(2018, 11, 4), utcMs(2018, 11, 4, 3), -120},
  };
  {
    KnowledgeClassificationDialog* dialog = open();
    EXPECT_EQ(dialog->dateInput()->button()->label().toStdString(), say("knowledge_date"))
        << "no date yet: the label alone";
    closeDialogs();
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    const ZoneScope zone(c.zone);
    KnowledgeClassificationDialog* dialog = open();
    dialog->dateInput()->openPicker();
    dialog->dateInput()->picker()->pick(c.day);
    settle();
    EXPECT_EQ(dialog->draft().at("event_at_ms"), Value(c.midnight));
    EXPECT_EQ(dialog->draft().at("timezone"), Value(c.zone));
    EXPECT_EQ(dialog->draft().at("utc_offset_minutes"), Value(c.offset));
    EXPECT_EQ(dialog->localDate(), c.day.toString(Qt::ISODate));
    EXPECT_EQ(dialog->dateInput()->button()->label(),
              QString::fromStdString(say("knowledge_date")) + ": " + c.day.toString(Qt::ISODate));
    press(dialog->saveButton());
    settle();
    EXPECT_TRUE(outcome->settled);
    const Value::Map stored = storedClassification();
    EXPECT_EQ(stored.at("local_date"), Value(c.day.toString(Qt::ISODate).toStdString()))
        << "the store derives the same day";
  }

  KnowledgeClassificationDialog* dialog = open();
  ASSERT_TRUE(dialog->dateInput()->clearButton()->isVisible());
  dialog->dateInput()->clearButton()->click();
  EXPECT_EQ(dialog->dateInput()->button()->label().toStdString(), say("knowledge_date"));
  EXPECT_FALSE(dialog->dateInput()->clearButton()->isVisible());
  EXPECT_FALSE(dialog->localDate().has_value());
  press(dialog->saveButton());
  settle();
  const Value::Map patch = patches().back().at("patch").asMap();
  for (const char* key : {"event_at_ms", "timezone", "utc_offset_minutes"}) {
    EXPECT_EQ(patch.at(key), Value()) << key;
  }
}

TEST_F(ClassificationTest, PeopleAndCompaniesOfferOnlyWhatCanBeChosen) {
  classify(0,
           {{"people", Value::list({Value::map(
                           {{"entity_id", ann}, {"role", "external"}, {"company_id", oldCo}})})},
            {"companies", Value::list({Value::map({{"entity_id", oldCo}, {"role", "partner"}})})}});
  archive("entity", oldCo);
  KnowledgeClassificationDialog* dialog = open();
  ASSERT_EQ(dialog->peopleRows().size(), 1u);
  const auto& row = dialog->peopleRows()[0];
  EXPECT_EQ(row.name->text(), "Ann");
  EXPECT_EQ(row.role->current(), "external");
  std::vector<std::optional<std::string>> companies;
  for (const auto& [value, text] : row.company->choices()) companies.push_back(value);
  EXPECT_EQ(companies, (std::vector<std::optional<std::string>>{std::nullopt, acme, oldCo}))
      << "the archived company stays where it is the value; Globex never shows";
  EXPECT_EQ(row.company->current(), oldCo);
  EXPECT_EQ(row.department->current(), std::nullopt);
  std::vector<std::optional<std::string>> pickable;
  for (const auto& [value, text] : dialog->companyPicker()->choices()) pickable.push_back(value);
  EXPECT_EQ(pickable, (std::vector<std::optional<std::string>>{acme}));

  // Choosing "Unspecified" stores null; the key stays.
  dialog->peopleRows()[0].company->choose(std::nullopt);
  settle();
  EXPECT_EQ(dialog->draft().at("people").asList()[0].asMap().at("company_id"), Value());
  dialog->peopleRows()[0].role->choose("internal");
  settle();
  EXPECT_EQ(dialog->draft().at("people").asList()[0].asMap().at("role"), Value("internal"));

  // Bo is the last person to add: then the picker goes.
  ASSERT_NE(dialog->peoplePicker(), nullptr);
  EXPECT_EQ(dialog->peoplePicker()->choices().size(), 1u) << "archived Cy is not offered";
  dialog->peoplePicker()->choose(bo);
  settle();
  EXPECT_EQ(dialog->peoplePicker(), nullptr);
  EXPECT_EQ(Value(dialog->draft().at("people").asList()[1]),
            Value::map({{"entity_id", bo}, {"role", "unidentified"}}));
  dialog->companyPicker()->choose(acme);
  settle();
  EXPECT_EQ(Value(dialog->draft().at("companies").asList()[1]),
            Value::map({{"entity_id", acme}, {"role", "other"}}));
  EXPECT_EQ(dialog->companyPicker(), nullptr);
  dialog->companyRows()[0].remove->click();
  settle();
  EXPECT_EQ(dialog->draft().at("companies").asList().size(), 1u);
  dialog->departmentChips()->chip(sales)->click();
  EXPECT_EQ(dialog->draft().at("department_ids"), Value::list({sales}));
  EXPECT_TRUE(dialog->departmentChips()->chip(sales)->selected());
}

TEST_F(ClassificationTest, AnEntityNoLongerListedShowsItsId) {
  classify(0, {{"people", Value::list({Value::map({{"entity_id", bo}, {"role", "internal"}})})}});
  store.adjustKnowledge = [this](const std::string& op, Value::Map& answer) {
    if (op != "knowledge_entity_list") return;
    Value::List kept;
    for (const Value& entity : answer.at("entities").asList()) {
      if (entity.asMap().at("id") != Value(bo)) kept.push_back(entity);
    }
    answer.insert_or_assign("entities", Value(std::move(kept)));
  };
  KnowledgeClassificationDialog* dialog = open();
  ASSERT_EQ(dialog->peopleRows().size(), 1u);
  EXPECT_EQ(dialog->peopleRows()[0].name->text().toStdString(), bo);
}

TEST_F(ClassificationTest, AddCreatesAnEntityButLeavesTheClassificationAsItWas) {
  KnowledgeClassificationDialog* dialog = open();
  const Value::Map before = dialog->draft();
  dialog->addButton("person")->click();
  auto* editor = shown<KnowledgeMutationDialog>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->windowTitle().toStdString(), say("knowledge_people"));
  type(editor, "knowledge-entity-name", "Dee");
  press(editor->saveButton());
  settle();
  ASSERT_TRUE(spinUntil([&] {
    return std::any_of(dialog->entities().begin(), dialog->entities().end(),
                       [](const ui::state::KnowledgeEntity& e) { return e.name == "Dee"; });
  }));
  EXPECT_EQ(dialog->draft(), before);
  QStringList offered;
  for (const auto& [value, text] : dialog->peoplePicker()->choices()) offered << text;
  EXPECT_TRUE(offered.contains("Dee"));

  // A custom field added the same way joins the inputs.
  dialog->addFieldButton()->click();
  editor = shown<KnowledgeMutationDialog>();
  ASSERT_NE(editor, nullptr);
  type(editor, "knowledge-field-name", "Region");
  press(editor->saveButton());
  settle();
  ASSERT_TRUE(spinUntil([&] { return dialog->valueInputs().size() == 3u; }));
  EXPECT_TRUE(std::any_of(
      dialog->valueInputs().begin(), dialog->valueInputs().end(),
      [](const KnowledgeValueInput* input) { return input->field().name == "Region"; }));
  EXPECT_EQ(dialog->draft(), before);
}

TEST_F(ClassificationTest, ALoadFailureOffersRetry) {
  store.failWithCore("knowledge_get", 1, "disk I/O error");
  KnowledgeClassificationDialog* dialog = open();
  EXPECT_EQ(dialog->error(), QString::fromStdString(say("note_load_failed")));
  EXPECT_TRUE(dialog->retryButton()->isVisible());
  EXPECT_FALSE(dialog->saveButton()->isEnabled());
  press(dialog->retryButton());
  EXPECT_TRUE(spinUntil([&] { return !dialog->loading(); }));
  EXPECT_TRUE(dialog->classification().has_value());
  EXPECT_FALSE(dialog->retryButton()->isVisible());
  EXPECT_TRUE(dialog->saveButton()->isEnabled());
}

TEST_F(ClassificationTest, AnAccountChangeReplacesTheDialogAndNothingIsSaved) {
  KnowledgeClassificationDialog* dialog = open();
  QTest::keyClicks(dialog->tagsField(), "late");
  controller.invalidateOwnership();
  EXPECT_TRUE(dialog->guard()->expired());
  EXPECT_FALSE(dialog->saveButton()->isVisible());
  dialog->save();
  settle();
  EXPECT_TRUE(patches().empty()) << "a stale repository sends nothing";
  press(dialog->guard()->expiredCancel());
  settle();
  EXPECT_TRUE(outcome->settled);
  EXPECT_EQ(savedCalls, 0);
}

}  // namespace
}  // namespace quendrile::screens::knowledge::testing
