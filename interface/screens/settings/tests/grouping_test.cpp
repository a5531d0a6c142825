/*
 * Checks how a flat list of settings rows becomes a plan of top rows and captioned groups per
 * category, and which tabs that plan offers. A short script string is turned into rows,
 * planSettingsList sorts them, and describe prints the result as one line, so a whole layout is
 * compared as text. The plan refers to rows by index, so it can be read only beside the list it
 * was made from. The last tests cover the fallback tab and the label of the connections tab.
 */
#include <gtest/gtest.h>

#include "interface/screens/settings/settings_list_rows.h"
#include "interface/screens/settings/tests/row_script.h"

namespace quendrile::screens {
namespace {

// The plan written back as text: "top[a, b] dictation{Title: row+hint, row | Other: row}".
QString describe(const std::vector<SettingsListRow>& rows, const SettingsListPlan& plan) {
  // Cells hold positions in rows, not the rows themselves. A hint follows its control after a plus
  // sign, so a control with two hints reads "language+one+two".
  const auto cells = [&](const std::vector<SettingsCell>& list) {
    QStringList out;
    for (const SettingsCell& cell : list) {
      QString text = settingsRowKey(rows[cell.row]);
      for (std::size_t hint : cell.hints) text += QLatin1Char('+') + settingsRowKey(rows[hint]);
      out << text;
    }
    return out.join(QStringLiteral(", "));
  };
  QStringList parts;
  if (!plan.topRows.empty()) parts << QStringLiteral("top[%1]").arg(cells(plan.topRows));
  // Walks the fixed category list rather than plan.groups, so the text comes out in category order
  // whatever order the map has.
  for (SettingsCategory category : kSettingsCategories) {
    const auto found = plan.groups.find(category);
    // Only a missing entry is skipped. A category kept with no groups would print as "device{}"
    // and fail the case of the section without rows.
    if (found == plan.groups.end()) continue;
    QStringList groups;
    for (const SettingsGroupPlan& group : found->second) {
      groups << group.caption + QStringLiteral(": ") + cells(group.cells);
    }
    parts << settingsCategoryName(category) + QLatin1Char('{') +
                 groups.join(QStringLiteral(" | ")) + QLatin1Char('}');
  }
  return parts.join(QLatin1Char(' '));
}

TEST(SettingsGroupingTest, RowsAreGroupedUnderTheirSectionsAndCategories) {
  // In a script, "#Title@category" opens a section, "c:" adds a control, "h:" a hint and "_" a
  // spacer. A title may leave out its category.
  struct Case {
    const char* name;
    const char* script;
    const char* plan;
  };
  const Case cases[] = {
      {"a hint after a title stands alone", "#Text@text h:why c:language",
       "text{Text: why, language}"},
      {"a hint after a control shares its cell",
       "#Text@text c:language h:auto_why c:processing h:polish_why",
       "text{Text: language+auto_why, processing+polish_why}"},
      {"two hints in a row both join the control", "#Text@text c:language h:one h:two",
       "text{Text: language+one+two}"},
      {"notices before the first section go on top",
       "c:reverted c:not_saved #Dictation@dictation c:hotkey",
       "top[reverted, not_saved] dictation{Dictation: hotkey}"},
      {"a title without a category sends its rows to the top", "#D@dictation c:a #Loose c:b",
       "top[b] dictation{D: a}"},
      {"spacers are dropped", "#D@dictation c:a _ c:b _", "dictation{D: a, b}"},
      {"a hint after a spacer still joins the row before", "#D@dictation c:a _ h:x",
       "dictation{D: a+x}"},
      {"a section without rows makes no group", "#Empty@device #D@dictation c:x",
       "dictation{D: x}"},
      {"rows after a block join the section opened last",
       "#Engine@dictation c:engine c:cloud #Quick@dictation c:capture",
       "dictation{Engine: engine, cloud | Quick: capture}"},
      {"sections of one category keep their order across the list",
       "#Text@text c:language #Device@device c:history #Backup@device c:backup",
       "text{Text: language} device{Device: history | Backup: backup}"},
      {"nothing at all", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Kept in a variable because both the planner and describe need the same list.
    const std::vector<SettingsListRow> rows = testing::rowsFromScript(c.script);
    EXPECT_EQ(describe(rows, planSettingsList(rows)).toStdString(), c.plan);
  }
}

TEST(SettingsGroupingTest, TabsFollowTheCategoryOrderAndTheShownTabFallsBack) {
  // The sections are deliberately out of tab order, and the text section has no rows, so it must
  // give no tab.
  const std::vector<SettingsListRow> rows = testing::rowsFromScript(
      "#Account@account c:a #Connections@connections c:c #Dictation@dictation c:d #Look@appearance "
      "c:t #Empty@text");
  const SettingsListPlan plan = planSettingsList(rows);
  EXPECT_EQ(plan.tabs(), (std::vector<SettingsCategory>{
                             SettingsCategory::dictation, SettingsCategory::appearance,
                             SettingsCategory::account, SettingsCategory::connections}));
  // Text and device have no tab in this plan, so choosing either shows dictation, the first tab.
  const std::pair<SettingsCategory, SettingsCategory> cases[] = {
      {SettingsCategory::account, SettingsCategory::account},
      {SettingsCategory::text, SettingsCategory::dictation},
      {SettingsCategory::device, SettingsCategory::dictation},
      {SettingsCategory::connections, SettingsCategory::connections},
  };
  for (const auto& [selected, shown] : cases) {
    EXPECT_EQ(plan.shown(selected), shown) << settingsCategoryName(selected).toStdString();
  }
  // With no rows there is no first tab to fall back on, yet dictation is still the answer.
  EXPECT_EQ(planSettingsList({}).shown(SettingsCategory::account), SettingsCategory::dictation);
}

TEST(SettingsGroupingTest, TheLastTabReadsTheAdvancedTextOnlyWhenThePlanGivesOne) {
  EXPECT_EQ(SettingsCategoryLabels::connectionsLabel("", "Connections"), "Connections");
  EXPECT_EQ(SettingsCategoryLabels::connectionsLabel("Advanced", "Connections"), "Advanced");
}

}  // namespace
}  // namespace quendrile::screens
