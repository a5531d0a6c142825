// The shared inputs offscreen: chips hide archived entities unless chosen and append or remove
// ids; the date input's label, clear button and picker; the value input of every field kind.
#include "interface/screens/knowledge/knowledge_inputs.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "interface/screens/knowledge/knowledge_values.h"
#include "interface/screens/knowledge/tests/dialog_fixture.h"
#include "interface/screens/knowledge/tests/zone_scope.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/state/tests/value_printing.h"

namespace quendrile::screens::knowledge::testing {
namespace {

using channel::Value;
using Ids = std::vector<std::string>;

// Bases are constructed before members, so the setup in ThemedApp has run by the time host is
// created. That order matters because a QWidget needs an existing QApplication.
class InputsTest : public ThemedApp, public ::testing::Test {
 protected:
  // The host is shown and its events are handled up front, so that inputs created inside it can
  // become visible.
  InputsTest() {
    ui::state::testing::ensureEventLoop();
    host.resize(500, 400);
    host.show();
    QApplication::processEvents();
  }

  static QStringList shownLabels(const KnowledgeChips& chips) {
    QStringList labels;
    for (const KnowledgeChip* chip : chips.chips()) labels << chip->label();
    return labels;
  }
  // Reads the entries from the combo box itself, so it checks what the user sees and not the list
  // of choices behind it.
  static QStringList itemTexts(const KnowledgeSelect* select) {
    QStringList texts;
    for (int at = 0; at < select->selector()->count(); ++at) {
      texts << select->selector()->itemText(at);
    }
    return texts;
  }

  // sendEvent delivers before it returns and does not take ownership, so the event can live on the
  // stack. What the key sets off may still be queued, which is why the caller settles before
  // checking.
  static void escape(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
  }

  static ui::state::KnowledgeEntity person(const char* id, const char* name,
                                           bool archived = false) {
    return {id, "person", name, 1, archived};
  }

  native::SettingsCopy copy;
  // Parent of the inputs in the tests. Those are locals, destroyed before this member, and a
  // destroyed child leaves its parent's list, so the host does not delete them a second time.
  QWidget host;
};

TEST_F(InputsTest, EntityChipsHideArchivedUnlessChosenAndAppendOrRemoveIds) {
  // Bo and Di are both archived and only Bo is chosen, which separates the two outcomes. The tags
  // in Cy's name must appear as plain characters in the label.
  const std::vector<ui::state::KnowledgeEntity> people{
      person("p1", "Ann"), person("p2", "Bo", true), person("p3", "<i>Cy</i>"),
      person("p4", "Di", true)};
  std::vector<Ids> reported;
  KnowledgeEntityChips chips(
      people, {"p2"}, [&](Ids ids) { reported.push_back(ids); }, &host);
  EXPECT_EQ(shownLabels(chips), QStringList({"Ann", "Bo", "<i>Cy</i>"}))
      << "the chosen archived person stays, the other does not";
  EXPECT_TRUE(chips.chip("p2")->selected());
  EXPECT_FALSE(chips.chip("p1")->selected());
  EXPECT_EQ(chips.chip("p4"), nullptr);

  chips.chip("p3")->click();
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported.back(), Ids({"p2", "p3"})) << "appended at the end";
  // A click only reports the new ids. The chip stays as it was until the owner hands a selection
  // back through setSelected, so the owner's list remains the single source.
  EXPECT_FALSE(chips.chip("p3")->selected()) << "the owner shows the change, not the chip";

  // A selection may hold an id twice. Clicking p3 in {p3, p2, p3} must report {p2}, since removing
  // just one occurrence would leave the chip selected.
  chips.setSelected({"p3", "p2", "p3"});
  chips.chip("p3")->click();
  EXPECT_EQ(reported.back(), Ids({"p2"})) << "every occurrence removed";

  // Unchosen, the archived person leaves the chips.
  chips.setSelected({"p1"});
  EXPECT_EQ(shownLabels(chips), QStringList({"Ann", "<i>Cy</i>"}));
  chips.chip("p1")->click();
  // Removing the last id reports an empty list, so the owner still hears of the change.
  EXPECT_EQ(reported.back(), Ids{});
}

TEST_F(InputsTest, ADateInputShowsItsDayOffersAClearButtonAndReportsPickedMidnights) {
  // Berlin is fixed because the labels and reported instants below depend on the local zone.
  const ZoneScope zone("Europe/Berlin");
  std::vector<std::optional<std::int64_t>> reported;
  KnowledgeDateInput input(
      {"From", "Clear", "Cancel"}, std::nullopt, std::nullopt,
      [&](std::optional<std::int64_t> ms) { reported.push_back(ms); }, &host);
  EXPECT_EQ(input.button()->label(), "From");
  // The input itself has not been shown, so isVisible would be false whatever the button's state.
  // isVisibleTo asks whether the button would appear if the input did.
  EXPECT_FALSE(input.clearButton()->isVisibleTo(&input));
  // Without a day text or an instant the picker starts on today.
  EXPECT_EQ(input.initialDay(), QDate::currentDate());

  input.button()->click();
  KnowledgeDatePicker* picker = input.picker();
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->calendar()->minimumDate(), QDate(1900, 1, 1));
  EXPECT_EQ(picker->calendar()->maximumDate(), QDate(2200, 1, 1));
  escape(picker);
  settle();
  EXPECT_TRUE(reported.empty()) << "dismissing reports nothing";
  EXPECT_EQ(input.picker(), nullptr);

  input.button()->click();
  // A day outside the calendar's range is ignored and the picker stays open, so the next pick goes
  // to the same picker.
  input.picker()->pick(QDate(1899, 12, 31));
  EXPECT_TRUE(reported.empty()) << "days before 1900 cannot be picked";
  input.picker()->pick(QDate(2024, 3, 31));
  settle();
  ASSERT_EQ(reported.size(), 1u);
  // The report is an instant, not a day: midnight of 31 March 2024 in Berlin, which is 23:00 UTC
  // on the 30th.
  EXPECT_EQ(reported[0], localMidnight(QDate(2024, 3, 31)));

  // 22:30 UTC on 1 May is 00:30 on 2 May in Berlin, at UTC+2, so the label must show the second. A
  // label built from the UTC date would be a day early.
  input.setValue(std::nullopt, utcMs(2024, 5, 1, 22, 30));
  EXPECT_EQ(input.button()->label(), "From: 2024-05-02") << "the instant's local day";
  EXPECT_TRUE(input.clearButton()->isVisibleTo(&input));
  EXPECT_EQ(input.clearButton()->toolTip(), "Clear");
  EXPECT_EQ(input.initialDay(), QDate(2024, 5, 2));
  // Both sources are given and disagree on purpose: the instant says 2 May and the text says 9
  // May. The text decides the label as well as the day the picker opens on.
  input.setValue(QStringLiteral("2024-05-09"), utcMs(2024, 5, 1, 22, 30));
  EXPECT_EQ(input.button()->label(), "From: 2024-05-09") << "a day text wins";
  EXPECT_EQ(input.initialDay(), QDate(2024, 5, 9));
  input.clearButton()->click();
  EXPECT_EQ(reported.back(), std::nullopt);
}

// Each row of the table builds one input, checks what it shows, makes one user change and compares
// the last reported value. The date, select and chip controls also get a row with an empty or
// unusable value.
TEST_F(InputsTest, TheValueInputTakesTheFormOfEachKind) {
  // Two archived people are needed so that one can be the value and stay listed while the other is
  // left out. The companies show that a person list takes only people, and the other way round.
  const std::vector<ui::state::KnowledgeEntity> entities{person("p1", "Ann"),
                                                         person("p2", "Bo", true),
                                                         person("p3", "Cy", true),
                                                         {"c1", "company", "Acme", 1, false},
                                                         {"c2", "company", "Old Co", 1, true}};
  // Lead has no archived key and Won has it set to false. Both must count as live, so a missing
  // key means not archived.
  const std::vector<Value::Map> options{{{"id", "o1"}, {"label", "Lead"}},
                                        {{"id", "o2"}, {"label", "Lost"}, {"archived", true}},
                                        {{"id", "o3"}, {"label", "Won"}, {"archived", false}}};
  // Only the kinds ending in "select" get the options; the others get an empty list.
  auto field = [&](const char* kind) {
    return ui::state::KnowledgeField{
        "f-" + std::string(kind),
        "Field",
        kind,
        1,
        false,
        std::string(kind).ends_with("select") ? options : std::vector<Value::Map>{}};
  };
  // A failed ASSERT inside check leaves only that function, not the test. The loop then goes on to
  // its own checks, where an empty report list ends the test.
  struct Case {
    const char* kind;
    Value value;
    // The shown state, then a user's change and what it reports.
    std::function<void(KnowledgeValueInput&)> check;
    Value reported;
  };
  // For choices, null and an archived value are the cases to watch: null is an entry of its own in
  // a drop-down, and an archived option or entity is listed only while it is the value.
  const Case cases[] = {
      {"date", Value("2024-02-29"),
       [](KnowledgeValueInput& input) {
         ASSERT_NE(input.dateInput(), nullptr);
         EXPECT_EQ(input.dateInput()->button()->label(), "Field: 2024-02-29");
         EXPECT_EQ(input.dateInput()->initialDay(), QDate(2024, 2, 29));
         input.dateInput()->openPicker();
         input.dateInput()->picker()->pick(QDate(2024, 3, 1));
         settle();
       },
       Value("2024-03-01")},
      {"date", Value("2024-2-9"),
       [](KnowledgeValueInput& input) {
         // The month and day lack their leading zeros, so the text is treated as no day: the label
         // stays bare and the picker starts on today. The clear button still works and reports
         // null.
         EXPECT_EQ(input.dateInput()->button()->label(), "Field") << "not a YYYY-MM-DD text";
         EXPECT_EQ(input.dateInput()->initialDay(), QDate::currentDate());
         input.dateInput()->clearButton()->click();
       },
       Value()},
      {"multi_select", Value::list({"o2"}),
       [](KnowledgeValueInput& input) {
         ASSERT_NE(input.chips(), nullptr);
         EXPECT_EQ(shownLabels(*input.chips()), QStringList({"Lead", "Lost", "Won"}));
         input.chips()->chip("o3")->click();
       },
       Value::list({"o2", "o3"})},
      {"multi_select", Value(),
       [](KnowledgeValueInput& input) {
         EXPECT_EQ(shownLabels(*input.chips()), QStringList({"Lead", "Won"}));
         input.chips()->chip("o1")->click();
       },
       Value::list({"o1"})},
      {"single_select", Value(),
       [&](KnowledgeValueInput& input) {
         ASSERT_NE(input.select(), nullptr);
         EXPECT_EQ(itemTexts(input.select()),
                   QStringList({QString::fromStdString(copy.text("knowledge_unidentified")), "Lead",
                                "Won"}));
         // The unidentified entry is a real selection that stands for null. So hasCurrent is true
         // while current is empty, unlike a drop-down where nothing has been chosen.
         EXPECT_TRUE(input.select()->hasCurrent());
         EXPECT_EQ(input.select()->current(), std::nullopt);
         input.select()->choose("o3");
       },
       Value("o3")},
      {"single_select", Value("o2"),
       [](KnowledgeValueInput& input) {
         // The first entry is the unidentified one, already checked above, so mid(1) skips it.
         EXPECT_EQ(itemTexts(input.select()).mid(1), QStringList({"Lead", "Lost", "Won"}))
             << "the archived option that is the value stays";
         EXPECT_EQ(input.select()->current(), "o2");
         input.select()->choose(std::nullopt);
       },
       Value()},
      {"person", Value("p2"),
       [](KnowledgeValueInput& input) {
         EXPECT_EQ(itemTexts(input.select()).mid(1), QStringList({"Ann", "Bo"}));
         input.select()->choose("p1");
       },
       Value("p1")},
      {"company", Value(),
       [](KnowledgeValueInput& input) {
         EXPECT_EQ(itemTexts(input.select()).mid(1), QStringList({"Acme"}));
         input.select()->choose("c1");
       },
       Value("c1")},
      {"number", Value(12),
       [](KnowledgeValueInput& input) {
         ASSERT_NE(input.line(), nullptr);
         EXPECT_EQ(input.line()->text(), "12");
         input.line()->clear();
         // The text is reported exactly as typed, with its leading blank and as a string. Turning
         // it into a number is left to the owner of the input.
         QTest::keyClicks(input.line(), " 7.5");
       },
       Value(" 7.5")},
      {"text", Value("hello <b>"),
       [](KnowledgeValueInput& input) {
         ASSERT_NE(input.text(), nullptr);
         EXPECT_EQ(input.text()->toPlainText(), "hello <b>");
         input.text()->setPlainText("two\nlines");
       },
       Value("two\nlines")},
      {"rating", Value(3),
       [](KnowledgeValueInput& input) {
         ASSERT_NE(input.line(), nullptr) << "any other kind is a one-line text";
         EXPECT_EQ(input.line()->text(), "3");
         // The typed character is added behind the existing 3, and the result is reported as the
         // text "3!".
         QTest::keyClicks(input.line(), "!");
       },
       Value("3!")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + describe(c.value));
    std::vector<Value> reported;
    KnowledgeValueInput input(
        field(c.kind), c.value, entities, copy,
        [&](Value value) { reported.push_back(std::move(value)); }, &host);
    input.show();
    c.check(input);
    ASSERT_FALSE(reported.empty());
    // Typing can report more than once, as with the keys of " 7.5", so only the last report is
    // compared.
    EXPECT_EQ(reported.back(), c.reported);
    // Each comparison adds 0 or 1, so the sum counts the controls that exist. A kind that built a
    // second control would give 2.
    const int controls = (input.dateInput() != nullptr) + (input.chips() != nullptr) +
                         (input.select() != nullptr) + (input.line() != nullptr) +
                         (input.text() != nullptr);
    EXPECT_EQ(controls, 1) << "one control per kind";
  }
}

TEST_F(InputsTest, DropDownsAndChipsRetakeAValueFromOutsideButTextsKeepWhatIsTyped) {
  const ui::state::KnowledgeField select{
      "f1",
      "Stage",
      "single_select",
      1,
      false,
      {{{"id", "o1"}, {"label", "Lead"}}, {{"id", "o2"}, {"label", "Lost"}, {"archived", true}}}};
  KnowledgeValueInput stage(
      select, Value(), {}, copy, [](Value) {}, &host);
  // The two entries are the unidentified one and Lead. Lost is archived and not the value, so it
  // is missing until setValue makes it the value and the count rises to 3.
  EXPECT_EQ(stage.select()->selector()->count(), 2);
  stage.setValue(Value("o2"));
  EXPECT_EQ(stage.select()->current(), "o2");
  EXPECT_EQ(stage.select()->selector()->count(), 3);

  const ui::state::KnowledgeField number{"f2", "Budget", "number", 1, false, {}};
  KnowledgeValueInput budget(
      number, Value(5), {}, copy, [](Value) {}, &host);
  // The user is halfway through a decimal: "5." already means 5. When the owner hands 5.0 back,
  // rewriting the line as "5" would remove the point just typed, so setValue leaves the text
  // alone.
  budget.line()->setText("5.");
  budget.setValue(Value(5.0));
  EXPECT_EQ(budget.line()->text(), "5.") << "never rewritten while typing";
}

}  // namespace
}  // namespace quendrile::screens::knowledge::testing
