// The general pane's content: the flat list of rows grouped into captioned section groups
// under category tabs. A tab's page is built the first time it is shown and kept; the tabs
// sit in a side column from 620 pixels of width and wrap above the content below that.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "interface/screens/settings/focus_ring_button.h"
#include "interface/screens/settings/settings_category.h"
#include "interface/screens/settings/settings_list_rows.h"

class QBoxLayout;
class QScrollArea;
class QStackedWidget;

namespace quendrile::screens {

// One tab of the category list; the shown tab is filled, semibold and in the main text colour.
class CategoryTab : public FocusRingButton {
 public:
  static constexpr int minimumHeight = 30;
  static constexpr int paddingX = 10;
  static constexpr double radius = 8;

  CategoryTab(SettingsCategory category, const QString& label, bool startAligned,
              QWidget* parent = nullptr);

  SettingsCategory category() const { return category_; }
  QColor labelColor() const;
  int labelWeight() const;
  QColor backgroundColor() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void nextCheckState() override {}

 private:
  SettingsCategory category_;
  bool startAligned_;
};

class SettingsList : public QWidget {
 public:
  static constexpr int wideFrom = 620;
  static constexpr int tabColumnWidth = 168;
  static constexpr int contentMaxWidth = 680;
  static constexpr int topRowsMaxHeight = 160;
  static constexpr int rowMinHeight = 40;
  static constexpr int columnGap = 20;
  static constexpr int rowGap = 12;

  explicit SettingsList(SettingsCategoryLabels labels, QWidget* parent = nullptr);

  // Keys of control and hint rows must be unique within one list.
  void setRows(std::vector<SettingsListRow> rows);
  void setLabels(SettingsCategoryLabels labels);

  // Pressing a tab: selects it, and builds its page the first time.
  void select(SettingsCategory category);
  SettingsCategory selected() const { return selected_; }
  SettingsCategory shown() const { return plan_.shown(selected_); }
  std::vector<SettingsCategory> tabs() const { return plan_.tabs(); }
  bool opened(SettingsCategory category) const { return opened_.count(category) != 0; }
  bool isWide() const { return wide_; }
  const SettingsListPlan& plan() const { return plan_; }

  CategoryTab* tab(SettingsCategory category) const;
  QWidget* tabBar() const { return tabBar_; }
  QWidget* contentColumn() const { return column_; }
  QScrollArea* topRowsArea() const;
  QWidget* page(SettingsCategory category) const;
  // The built widget of a control or hint row, or null while it is not built.
  QWidget* rowWidget(const QString& key) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  class TopRows;

  QWidget* widgetFor(std::size_t row);
  QWidget* cellWidget(const SettingsCell& cell);
  QString digestOf(const std::vector<SettingsCell>& cells) const;
  QString digestOf(const std::vector<SettingsGroupPlan>& groups) const;
  // Builds the page (or top rows) again when its structure changed; old contents go into
  // `retired` so that kept row widgets can move before the old holders are deleted.
  void rebuildPage(SettingsCategory category, std::vector<QWidget*>& retired);
  void rebuildTopRows(std::vector<QWidget*>& retired);
  void showCurrent();
  void refreshTabs(bool force);
  void applyMode();

  SettingsCategoryLabels labels_;
  std::vector<SettingsListRow> rows_;
  SettingsListPlan plan_;
  SettingsCategory selected_ = SettingsCategory::dictation;
  std::set<SettingsCategory> opened_{SettingsCategory::dictation};
  bool wide_ = false;

  std::map<QString, QPointer<QWidget>> widgets_;
  QBoxLayout* root_ = nullptr;
  QWidget* tabBar_ = nullptr;
  std::vector<SettingsCategory> tabBarCategories_;
  std::map<SettingsCategory, CategoryTab*> tabs_;
  QWidget* column_ = nullptr;
  TopRows* top_ = nullptr;
  QString topDigest_;
  QStackedWidget* stack_ = nullptr;
  std::array<QScrollArea*, 6> pages_{};
  std::array<QString, 6> pageDigests_;
  std::array<bool, 6> pageBuilt_{};
};

}  // namespace quendrile::screens
