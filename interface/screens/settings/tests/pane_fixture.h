// The general settings page over a real application state with the scripted native end and
// the scripted store of the state's own tests, themed widgets, and helpers that read the
// page's flat list and reach its built rows.
#pragma once

#include <QAbstractItemView>
#include <QComboBox>
#include <QStringList>
#include <QTest>
#include <memory>
#include <variant>

#include "interface/screens/settings/choice_row.h"
#include "interface/screens/settings/settings_list.h"
#include "interface/screens/settings/settings_screen.h"
#include "interface/screens/settings/tests/settings_test_app.h"
#include "interface/state/tests/dictation_fixture.h"

namespace quendrile::screens::testing {

// The flat list as words: "§Title/category" for a section, "hint:key" for a hint, the key of
// a control row.
inline QStringList describeRows(const std::vector<SettingsListRow>& rows) {
  QStringList words;
  for (const auto& row : rows) {
    if (const auto* title = std::get_if<settings_rows::SectionTitle>(&row)) {
      words << "§" + title->title + "/" +
                   (title->category ? settingsCategoryName(*title->category) : QString("-"));
    } else if (const auto* hint = std::get_if<HintLine>(&row)) {
      words << "hint:" + hint->key;
    } else if (const auto* control = std::get_if<ControlRow>(&row)) {
      words << control->key;
    }
  }
  return words;
}

template <class Base = ui::state::testing::StateFixture>
class PaneFixtureOn : public ui::state::testing::DictationFixtureOn<Base> {
 protected:
  PaneFixtureOn() { ensureThemedApp(); }
  ~PaneFixtureOn() override {
    page.reset();
    ui::state::testing::settle();
  }

  // Shows the general page over the state (loaded first when needed).
  GeneralSettingsPage& open(int width = 900, int height = 700) {
    if (!this->state) this->ready();
    page = std::make_unique<GeneralSettingsPage>(*this->state);
    showSized(*page, width, height);
    return *page;
  }

  QStringList rows() const { return describeRows(page->rows()); }
  bool hasRow(const QString& key) const { return rows().contains(key); }
  // The first row whose key starts with `prefix`, or an empty text.
  QString rowStartingWith(const QString& prefix) const {
    for (const QString& key : rows()) {
      if (key.startsWith(prefix)) return key;
    }
    return {};
  }

  // The built widget of a row, its tab opened first.
  template <class W>
  W* widget(const QString& key, SettingsCategory category) {
    page->list()->select(category);
    QApplication::processEvents();
    return dynamic_cast<W*>(page->list()->rowWidget(key));
  }

  // Picks an option of a drop-down row through its popup, as the user does.
  void pick(settings_rows::Choice* choice, const QString& value) {
    ASSERT_NE(choice, nullptr);
    const int index = choice->selector()->findData(value);
    ASSERT_GE(index, 0) << value.toStdString();
    choice->selector()->showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = choice->selector()->view();
    ASSERT_TRUE(view->isVisible());
    const QRect item = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    settleWrites();
  }

  // Lets the writes the controls started run to their end.
  void settleWrites() {
    ui::state::testing::settle();
    ui::state::testing::settle();
  }

  std::vector<std::pair<std::string, std::string>> writesOf(const std::string& key) const {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& write : this->store.writes) {
      if (write.first == key) found.push_back(write);
    }
    return found;
  }

  std::unique_ptr<GeneralSettingsPage> page;
};

using PaneFixture = PaneFixtureOn<>;

}  // namespace quendrile::screens::testing
