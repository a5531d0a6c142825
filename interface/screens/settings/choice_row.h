// A drop-down row of the settings list: a label (with an optional information button) and a
// drop-down of ordered options, with an optional description of the current value under it.
// At 460 pixels and wider the drop-down column sits on the right, else under the label; a
// chosen label too long for the column widens it into the label's spare room, or moves the
// drop-down under the label when that is not enough, so that it reads whole.
#pragma once

#include <QComboBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace quendrile::design {
class QdSelectFrame;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {
class InfoDialog;
class SettingsIconButton;
}  // namespace quendrile::screens

namespace quendrile::screens::settings_rows {

using ChoiceOptions = std::vector<std::pair<QString, QString>>;  // value, label, in order
using ChoiceDescriptions = std::map<QString, QString>;           // value, description

// A drop-down that elides the shown label to one line; its list opens wide enough for its
// longest label (within the window), so a long choice reads whole there.
class ChoiceSelector : public QComboBox {
 public:
  explicit ChoiceSelector(QWidget* parent = nullptr);
  void showPopup() override;
  // The list's width for the current labels: the widest label with the item's margins, at
  // least the field's width and at most the window's.
  int popupWidth() const;
  // The width the field needs to show the chosen label whole.
  int naturalWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class Choice : public QWidget {
 public:
  static constexpr int wideFrom = 460;
  static constexpr int gap = 16;
  static constexpr int minControlWidth = 180;
  static constexpr int maxControlWidth = 260;
  static constexpr int paddingY = 6;
  static constexpr int labelGap = 6;
  static constexpr int descriptionGap = 4;

  // Half the row width, clamped to 180..260.
  static int controlWidth(int rowWidth);
  static bool wideAt(int rowWidth) { return rowWidth >= wideFrom; }

  Choice(const QString& label, const QString& value, ChoiceOptions options,
         std::function<void(const QString&)> onChanged,
         const std::optional<QString>& info = std::nullopt, ChoiceDescriptions descriptions = {},
         QWidget* parent = nullptr);

  void setLabel(const QString& label);
  void setOptions(ChoiceOptions options);
  void setValue(const QString& value);
  const QString& value() const { return value_; }
  void setOnChanged(std::function<void(const QString&)> onChanged);
  void setInfo(const std::optional<QString>& info);
  void setDescriptions(ChoiceDescriptions descriptions);

  ChoiceSelector* selector() const { return selector_; }
  design::QdSelectFrame* frame() const { return frame_; }
  design::QdText* labelText() const { return label_; }
  design::QdText* descriptionText() const { return description_; }
  SettingsIconButton* infoButton() const { return info_; }
  // The dialog the information button opened last, while it is open.
  InfoDialog* infoDialog() const;
  // The drop-down stands beside the label at the current width.
  bool isWide() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places the children for a row `width` wide (when `apply`) and answers the height.
  int arrange(int width, bool apply) const;
  // Where the drop-down goes in a row `width` wide: beside the label or under it, and its width.
  struct Column {
    bool wide;
    int width;
  };
  Column column(int width) const;
  void showInfo();
  void refreshSelection();
  void refreshDescription();

  QString labelValue_;
  QString value_;
  ChoiceOptions options_;
  ChoiceDescriptions descriptions_;
  std::optional<QString> infoText_;
  std::function<void(const QString&)> onChanged_;
  design::QdText* label_;
  SettingsIconButton* info_ = nullptr;
  ChoiceSelector* selector_;
  design::QdSelectFrame* frame_;
  design::QdText* description_;
  QPointer<InfoDialog> dialog_;
};

}  // namespace quendrile::screens::settings_rows
