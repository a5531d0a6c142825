// The filter sheet over a real controller and store: what it writes into its copy, what the
// board takes on Apply and Clear, what Cancel, Escape and a scope switch leave alone, and what
// the add-condition list offers.
#include "interface/screens/knowledge/knowledge_filter_sheet.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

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

// Every test starts from the same catalogue, built through the store: Ann is the one live person,
// Bo and Cy are archived, and three live fields stand beside an archived one. The strings keep the
// ids the store gave back, because choices, chips and filters are compared by id and not by name.
class FilterSheetTest : public DialogFixture {
 protected:
  // Archiving needs the id that creating the record returned, so each archive follows its
  // creation. The refresh comes last, so that the controller has read the finished catalogue
  // before a sheet is opened on it.
  FilterSheetTest() {
    ann = entity("person", "Ann");
    bo = entity("person", "Bo");
    archive("entity", bo);
    cy = entity("person", "Cy");
    archive("entity", cy);
    acme = entity("company", "Acme");
    sales = entity("department", "Sales");
    topic = field("Topic", "text");
    budget = field("Budget", "number");
    stage = field("Stage", "single_select",
                  Value::list({Value::map({{"id", "o1"}, {"label", "Lead"}})}));
    old = field("Old", "text");
    archive("field", old);
    run(controller.refresh());
  }
  // This body runs before the base class is torn down, so an open sheet is closed while the
  // controller, copy and host it was opened with still exist.
  ~FilterSheetTest() override { closeDialogs(); }

  // The empty id asks for a new record, and the result is the id it was given. Options default to
  // an empty list, which the text and number fields here use.
  std::string field(const char* name, const char* kind, Value options = Value::List{}) {
    return upsert("field",
                  Value::map({{"id", ""}, {"name", name}, {"kind", kind}, {"options", options}}));
  }

  // Each call replaces outcome, so a test that opens a second sheet afterwards checks the settling
  // of that one. The returned pointer does not own the sheet, which may be gone once it has closed
  // and events have run.
  KnowledgeFilterSheet* open() {
    outcome = start(showKnowledgeFilters(&host, controller, copy));
    return shown<KnowledgeFilterSheet>();
  }

  static QStringList choiceTexts(const KnowledgeSelect* select) {
    QStringList texts;
    for (const auto& [value, text] : select->choices()) texts << text;
    return texts;
  }
  // A choice without a value is written as "-", so a stray empty choice shows up as a mismatch in
  // the compared list.
  static std::vector<std::string> choiceValues(const KnowledgeSelect* select) {
    std::vector<std::string> values;
    for (const auto& [value, text] : select->choices()) values.push_back(value.value_or("-"));
    return values;
  }
  // The result refers into the map passed in, so callers use it within the same expression. The
  // filter must already have a custom entry holding a list.
  static const Value::List& customOf(const Value::Map& filter) {
    return filter.at("custom").asList();
  }

  std::string ann, bo, cy, acme, sales, topic, budget, stage, old;
  std::shared_ptr<native::testing::Outcome<native::testing::Unit>> outcome;
};

TEST_F(FilterSheetTest, ANewConditionStartsEmptyAndTheAddListOffersOnlyFreeLiveFields) {
  KnowledgeFilterSheet* sheet = open();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->windowTitle().toStdString(), say("knowledge_filters"));
  // The expected list is taken from the controller and not written by hand, so the comparison
  // covers the order as well as the contents. Topic, Budget and Stage remain, and Old drops out as
  // archived.
  std::vector<std::string> live;
  for (const ui::state::KnowledgeField& field : controller.fields()) {
    if (!field.archived) live.push_back(field.id);
  }
  ASSERT_EQ(live.size(), 3u);
  EXPECT_EQ(choiceValues(sheet->addCondition()), live)
      << "in the controller's order, without the archived field";
  EXPECT_FALSE(sheet->addCondition()->hasCurrent());

  ASSERT_TRUE(sheet->addCondition()->choose(topic));
  ASSERT_EQ(sheet->conditions().size(), 1u);
  // This reference is last used before the next condition is added. Later checks index
  // conditions() afresh, because adding or removing may move the entries.
  const KnowledgeFilterSheet::Condition& added = sheet->conditions()[0];
  EXPECT_EQ(added.op->current(), "is_empty");
  EXPECT_EQ(added.value, nullptr) << "no value control while empty is asked";
  // The whole map is compared, which also proves that a condition asking for empty carries no
  // value key.
  EXPECT_EQ(Value(customOf(sheet->filter())[0]),
            Value::map({{"field_id", topic}, {"op", "is_empty"}}));
  // The find must succeed, since erasing the end iterator is undefined. It does, because topic is
  // live and was just compared as part of this list.
  live.erase(std::find(live.begin(), live.end(), topic));
  EXPECT_EQ(choiceValues(sheet->addCondition()), live);
  EXPECT_FALSE(sheet->addCondition()->hasCurrent()) << "empty again after a choice";
  EXPECT_EQ(choiceTexts(added.op), QStringList({QString::fromStdString(say("knowledge_equals")),
                                                QString::fromStdString(say("knowledge_contains")),
                                                QString::fromStdString(say("knowledge_empty"))}));

  // Conditions are appended in the order chosen, so Topic, Budget and Stage now sit at 0, 1 and 2.
  // The indexes below rely on that. With all three fields in use, the add list has nothing left to
  // offer.
  sheet->addCondition()->choose(budget);
  sheet->addCondition()->choose(stage);
  EXPECT_TRUE(sheet->addCondition()->choices().empty());
  EXPECT_EQ(choiceValues(sheet->conditions()[1].op), (std::vector<std::string>{"eq", "is_empty"}))
      << "contains only for text fields";
  EXPECT_EQ(choiceValues(sheet->conditions()[2].op), (std::vector<std::string>{"eq", "is_empty"}));

  sheet->conditions()[0].op->choose("eq");
  settle();
  ASSERT_NE(sheet->conditions()[0].value, nullptr) << "Equals shows the value control";
  // Switching to Equals adds no value key by itself: until something is entered, the condition
  // holds just the field and the operator.
  EXPECT_EQ(Value(customOf(sheet->filter())[0]), Value::map({{"field_id", topic}, {"op", "eq"}}));

  // Removing the middle condition frees Budget for the add list again, while Topic and Stage stay
  // in the filter.
  sheet->conditions()[1].remove->click();
  settle();
  ASSERT_EQ(sheet->conditions().size(), 2u);
  EXPECT_EQ(choiceValues(sheet->addCondition()), (std::vector<std::string>{budget}));
  EXPECT_EQ(customOf(sheet->filter()).size(), 2u);
}

// One condition is retyped for each case, and the filter is read after each, so a value must
// replace the one before it. The board is checked once at the end, against the last case.
TEST_F(FilterSheetTest, NumberValuesBecomeNumbersOrNullAndReachTheBoard) {
  KnowledgeFilterSheet* sheet = open();
  sheet->addCondition()->choose(budget);
  sheet->conditions()[0].op->choose("eq");
  settle();
  QLineEdit* line = sheet->conditions()[0].value->line();
  ASSERT_NE(line, nullptr);
  // Surrounding blanks are ignored, so " 12 " gives 12. Text that is no finite number gives null:
  // "nan" and "inf" are refused although they can be parsed as doubles, 1e999 is beyond the range
  // of a double, and a comma is no decimal point. The last entry must stay a valid number, because
  // the check after Apply expects -7.
  const std::pair<const char*, Value> cases[] = {
      {" 12 ", Value(12)}, {"1.5", Value(1.5)}, {"abc", Value()},
      {"nan", Value()},    {"inf", Value()},    {"1e999", Value()},
      {"1,5", Value()},    {"", Value()},       {"-7", Value(-7)},
  };
  for (const auto& [text, expected] : cases) {
    line->clear();
    QTest::keyClicks(line, QString::fromUtf8(text));
    // Typing an empty text sends no key at all. Typing a letter and deleting it makes the empty
    // line the result of a user's edit, like the other cases.
    if (std::string_view(text).empty()) {
      QTest::keyClick(line, Qt::Key_A);
      QTest::keyClick(line, Qt::Key_Backspace);
    }
    EXPECT_EQ(customOf(sheet->filter())[0].asMap().at("value"), expected) << '"' << text << '"';
  }
  press(sheet->applyButton());
  settle();
  ASSERT_TRUE(outcome->settled);
  EXPECT_EQ(Value(customOf(controller.filter().values())[0]),
            Value::map({{"field_id", budget}, {"op", "eq"}, {"value", -7}}));
  EXPECT_EQ(controller.viewId(), std::nullopt);
}

// A day is bounded by its first and last local millisecond, so its length follows the zone's clock
// changes. Adding 24 hours to midnight would miss the end in each of these cases.
TEST_F(FilterSheetTest, TheSameDayAsFromAndThroughGivesItsTwoInstantsOnChangeDays) {
  struct Case {
    const char* zone;
    QDate day;
    std::int64_t from;
    std::int64_t to;
  };
  // In Berlin, 31 March 2024 begins at UTC+1 and ends at UTC+2, so it runs from 23:00 UTC the
  // evening before to 21:59:59.999 and lasts 23 hours. 27 October goes the other way and lasts 25.
  // In Sao Paulo the clock jumps from 00:00 to 01:00 on 4 November 2018, so that day has no
  // midnight and starts at 01:00 local time, 03:00 UTC.
  const Case cases[] = {
      {"Europe/Berlin", QDate(2024, 3, 31), utcMs(2024, 3, 30, 23),
       utcMs(2024, 3, 31, 21, 59, 59, 999)},
      {"Europe/Berlin", QDate(2024, 10, 27), utcMs(2024, 10, 26, 22),
       utcMs(2024, 10, 27, 22, 59, 59, 999)},
      {"America/Sao_Paulo", QDate(2018, 11, 4), utcMs(2018, 11, 4, 3),
       utcMs(2018, 11, 5, 1, 59, 59, 999)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zone);
    // The zone is set before the sheet opens and holds until the end of the round, because both
    // the picked instants and the days shown on the labels depend on it.
    const ZoneScope zone(c.zone);
    // From the second round on, the sheet opens with the start date applied in the round before
    // and a null end date. Picking must overwrite both.
    KnowledgeFilterSheet* sheet = open();
    for (KnowledgeDateInput* input : {sheet->fromInput(), sheet->toInput()}) {
      input->button()->click();
      ASSERT_NE(input->picker(), nullptr);
      input->picker()->pick(c.day);
      settle();
    }
    EXPECT_EQ(sheet->filter().at("from_ms"), Value(c.from));
    EXPECT_EQ(sheet->filter().at("to_ms"), Value(c.to));
    const QString day = c.day.toString(Qt::ISODate);
    EXPECT_EQ(sheet->toInput()->button()->label(),
              QString::fromStdString(say("knowledge_to")) + ": " + day);
    EXPECT_EQ(sheet->fromInput()->button()->label(),
              QString::fromStdString(say("knowledge_from")) + ": " + day);
    press(sheet->applyButton());
    settle();
    EXPECT_EQ(controller.filter().values().at("from_ms"), Value(c.from));
    EXPECT_EQ(controller.filter().values().at("to_ms"), Value(c.to));

    // Cleared dates stay in the filter as null.
    sheet = open();
    // The stored end is the last millisecond of the day and must still read as that day. For the
    // first case, 21:59:59.999 UTC is 23:59:59.999 in Berlin, still 31 March.
    EXPECT_EQ(sheet->toInput()->initialDay(), c.day) << "the picker opens on the shown day";
    sheet->toInput()->clearButton()->click();
    EXPECT_EQ(sheet->filter().at("to_ms"), Value());
    EXPECT_EQ(sheet->toInput()->button()->label().toStdString(), say("knowledge_to"));
    press(sheet->applyButton());
    settle();
    EXPECT_EQ(controller.filter().values().at("to_ms"), Value());
  }
}

TEST_F(FilterSheetTest, ChipsRolesAndTagsGoIntoTheCopy) {
  KnowledgeFilterSheet* sheet = open();
  EXPECT_EQ(sheet->peopleChips()->chip(bo), nullptr) << "archived and not chosen";
  sheet->peopleChips()->chip(ann)->click();
  sheet->companyChips()->chip(acme)->click();
  // Partner is clicked before own although own is the first chip. The filter must list the roles
  // in the order of the clicks, not in the order of the chips.
  sheet->roleChips()->chip("partner")->click();
  sheet->roleChips()->chip("own")->click();
  sheet->departmentChips()->chip(sales)->click();
  // The text is split at commas, blanks around each part are trimmed, and the empty part between
  // the two commas is dropped. The second b is a duplicate and goes too, while a and A both stay
  // because case counts. That leaves b, a, A in the order typed.
  QTest::keyClicks(sheet->tagsField(), "b, a,, b , A");
  EXPECT_EQ(sheet->filter().at("person_ids"), Value::list({ann}));
  EXPECT_EQ(sheet->filter().at("company_ids"), Value::list({acme}));
  EXPECT_EQ(sheet->filter().at("company_roles"), Value::list({"partner", "own"}));
  EXPECT_EQ(sheet->filter().at("department_ids"), Value::list({sales}));
  EXPECT_EQ(sheet->filter().at("tags"), Value::list({"b", "a", "A"}));
  EXPECT_EQ(sheet->roleChips()->chips().size(), 4u);
  EXPECT_EQ(sheet->roleChips()->chips()[0]->label().toStdString(), say("knowledge_own"));
  press(sheet->applyButton());
  settle();

  // Opened again: the archived person already chosen stays shown and chosen.
  run(controller.setFilter(ui::state::KnowledgeFilter({{"person_ids", Value::list({bo, ann})},
                                                       {"tags", Value::list({"x", "y"})}}),
                           std::nullopt));
  sheet = open();
  // Bo and Cy are both archived, and only Bo is in the filter, so the pair shows that being chosen
  // is what keeps an archived person on the sheet.
  ASSERT_NE(sheet->peopleChips()->chip(bo), nullptr);
  EXPECT_TRUE(sheet->peopleChips()->chip(bo)->selected());
  EXPECT_EQ(sheet->peopleChips()->chip(cy), nullptr);
  EXPECT_EQ(sheet->tagsField()->text(), "x, y");
}

TEST_F(FilterSheetTest, ClearEmptiesTheSearchAndDeselectsTheView) {
  const std::string weekly =
      view("Weekly", {{"query", Value("plan")}, {"tags", Value::list({"a"})}});
  // The view was written to the store directly, so the controller must refresh before views() can
  // return it.
  run(controller.refresh());
  const ui::state::KnowledgeView saved = controller.views().at(0);
  run(controller.setFilter(saved.filter, weekly));
  ASSERT_EQ(controller.viewId(), weekly);
  KnowledgeFilterSheet* sheet = open();
  EXPECT_EQ(sheet->tagsField()->text(), "a");
  // Clear needs no Apply after it: it empties the board's filter and closes the sheet in one step,
  // which is why the outcome is settled below.
  press(sheet->clearButton());
  settle();
  ASSERT_TRUE(outcome->settled);
  EXPECT_TRUE(controller.filter().values().empty());
  EXPECT_EQ(controller.filter().query(), "");
  EXPECT_EQ(controller.viewId(), std::nullopt);
  // The deselection must reach the store as well, as an explicit null view id in the latest
  // selection request.
  EXPECT_EQ(store.knowledgeRequestsOf("knowledge_view_selection_set").back().at("view_id"),
            Value());
}

TEST_F(FilterSheetTest, CancelAndEscapeChangeNothing) {
  const std::string weekly = view("Weekly", {{"query", Value("plan")}});
  run(controller.refresh());
  run(controller.setFilter(controller.views().at(0).filter, weekly));
  // The filter is copied here, so both rounds are compared with the state before any sheet was
  // opened.
  const ui::state::KnowledgeFilter before = controller.filter();
  for (const char* way : {"cancel", "escape"}) {
    SCOPED_TRACE(way);
    // Reading the sent requests also empties the record. Without this call the check at the end of
    // the round would count the requests of the setup.
    sent();
    // Closing may delete the sheet, so a guarded pointer is held. The check below accepts either a
    // deleted sheet or one that is merely hidden.
    const QPointer<KnowledgeFilterSheet> sheet = open();
    sheet->peopleChips()->chip(ann)->click();
    sheet->addCondition()->choose(topic);
    if (std::string_view(way) == "cancel") {
      press(sheet->cancelButton());
    } else {
      escape(sheet);
    }
    settle();
    EXPECT_TRUE(outcome->settled);
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_EQ(controller.filter(), before);
    EXPECT_EQ(controller.viewId(), weekly);
    EXPECT_TRUE(sent().empty()) << "nothing was sent";
  }
}

TEST_F(FilterSheetTest, AfterAScopeSwitchApplyAppliesNothingAndTheGuardAlerts) {
  KnowledgeFilterSheet* sheet = open();
  sheet->peopleChips()->chip(ann)->click();
  // The sheet was opened under the former scope and holds an unsaved choice of Ann. That choice
  // must not reach the filter of the new scope.
  run(controller.setScope(KnowledgeScope::of("acct")));
  EXPECT_TRUE(sheet->guard()->expired());
  EXPECT_FALSE(sheet->current());
  // An Apply that was already on its way.
  sheet->applyButton()->click();
  settle();
  // The late click still settles the outcome, so whoever awaits the sheet is released although
  // nothing was applied.
  EXPECT_TRUE(outcome->settled);
  EXPECT_TRUE(controller.filter().values().empty());
  EXPECT_TRUE(store.knowledgeRequestsOf("knowledge_view_selection_set").empty());

  // An account change: the alert, whose Cancel closes the sheet.
  run(controller.setScope(KnowledgeScope::device()));
  sheet = open();
  controller.invalidateOwnership();
  EXPECT_TRUE(sheet->guard()->expired());
  design::QdButton* alertCancel = sheet->guard()->expiredCancel();
  EXPECT_TRUE(alertCancel->isVisible());
  EXPECT_EQ(alertCancel->label().toStdString(), say("knowledge_cancel"));
  // Taken before the press, because the sheet may be deleted by the time the events have run and
  // the raw pointer could not be tested then.
  const QPointer<KnowledgeFilterSheet> held = sheet;
  press(alertCancel);
  settle();
  EXPECT_TRUE(outcome->settled);
  EXPECT_TRUE(!held || !held->isVisible());
  // The store keeps the requests of the whole test, so this covers both halves: neither the late
  // Apply nor the alert's Cancel selected a view.
  EXPECT_TRUE(store.knowledgeRequestsOf("knowledge_view_selection_set").empty());
}

// A condition whose field is not in the catalogue cannot be edited, yet dropping it would silently
// change the user's filter. The sheet therefore carries it through unchanged.
TEST_F(FilterSheetTest, AConditionOnAVanishedFieldIsNotShownButStaysInTheFilter) {
  const Value gone = Value::map({{"field_id", "no-such-field"}, {"op", "eq"}, {"value", "x"}});
  run(controller.setFilter(ui::state::KnowledgeFilter(
                               {{"custom", Value::list({gone, Value::map({{"field_id", topic},
                                                                          {"op", "contains"},
                                                                          {"value", "plan"}})})}}),
                           std::nullopt));
  KnowledgeFilterSheet* sheet = open();
  // The unknown condition keeps its place as a hidden entry without controls, so positions on the
  // sheet match positions in the filter's list. Removing entry 1 below thus takes out the Topic
  // condition and not the hidden one at 0.
  ASSERT_EQ(sheet->conditions().size(), 2u);
  EXPECT_EQ(sheet->conditions()[0].op, nullptr);
  EXPECT_FALSE(sheet->conditions()[0].block->isVisible());
  ASSERT_NE(sheet->conditions()[1].value, nullptr);
  EXPECT_EQ(sheet->conditions()[1].value->text()->toPlainText(), "plan");
  EXPECT_EQ(sheet->conditions()[1].op->current(), "contains");
  sheet->conditions()[1].remove->click();
  settle();
  press(sheet->applyButton());
  settle();
  EXPECT_EQ(controller.filter().values().at("custom"), Value::list({gone}));
}

}  // namespace
}  // namespace quendrile::screens::knowledge::testing
