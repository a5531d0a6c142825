// The inputs the knowledge dialogs share: the date button with its picker and clear button,
// filter chips over entities or options, the drop-down, and the editor of one custom field
// value in the form of its kind. They show what they are given and report changes; the
// owner stores a change and shows it again (drop-downs, chips and dates re-take a value from
// outside; a text field is filled once, when the input is made).
#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interface/design/qd_icons.h"
#include "interface/native/copy_records.h"
#include "interface/screens/settings/focus_ring_button.h"
#include "interface/state/knowledge/knowledge_records.h"
#include "platform/channel/value.h"

class QCalendarWidget;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace quendrile::design {
class QdButton;
class QdSelectFrame;
class QdText;
class QdWrapLayout;
}  // namespace quendrile::design

namespace quendrile::screens {
class SettingsIconButton;
}

namespace quendrile::screens::knowledge {

// Keeps a plain text editor between `minLines` and `maxLines` lines high, scrolling beyond.
void fitPlainTextHeight(QPlainTextEdit* edit, int minLines, int maxLines);
// Puts a plain text editor on the kit's filled field (the look of a line edit, with its
// focused border); answers the field, which owns the editor.
QWidget* knowledgeFilledText(QPlainTextEdit* edit, QWidget* parent = nullptr);

// An icon and a label: outlined (the date button) or bare in the accent colour (Add).
class KnowledgeIconTextButton : public FocusRingButton {
  Q_OBJECT

 public:
  enum class Look { outlined, bare };
  static constexpr int height = 32;
  static constexpr int iconSide = 14;
  static constexpr double radius = 8;

  KnowledgeIconTextButton(design::QdIcon icon, const QString& label, Look look,
                          std::function<void()> onPressed, QWidget* parent = nullptr);
  void setLabel(const QString& label);
  QString label() const { return text(); }
  void setOnPressed(std::function<void()> onPressed);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::QdIcon icon_;
  Look look_;
  std::function<void()> onPressed_;
};

// A filter chip: a name that is chosen or not; a chosen chip shows a check mark. Pressing it
// reports the opposite state and leaves showing it to the owner.
class KnowledgeChip : public FocusRingButton {
  Q_OBJECT

 public:
  static constexpr int height = 28;
  static constexpr int maxLabelWidth = 220;
  static constexpr double radius = 8;

  KnowledgeChip(const QString& label, bool selected, std::function<void(bool)> onToggled,
                QWidget* parent = nullptr);
  const QString& label() const { return label_; }
  bool selected() const { return selected_; }
  void setSelected(bool selected);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  // The owner moves the state; a press only reports.
  void nextCheckState() override {}

 private:
  QString label_;
  bool selected_;
};

// Multiple choice over items by id: one chip per item that is not archived, or is archived
// but chosen, in item order, wrapping over lines. Choosing appends the id to the chosen
// list, unchoosing removes every occurrence.
class KnowledgeChips : public QWidget {
  Q_OBJECT

 public:
  struct Item {
    std::string id;
    QString label;
    bool archived = false;
  };

  KnowledgeChips(std::vector<Item> items, std::vector<std::string> selected,
                 std::function<void(std::vector<std::string>)> onChanged,
                 QWidget* parent = nullptr);
  void setSelected(std::vector<std::string> selected);
  void setItems(std::vector<Item> items);
  void setOnChanged(std::function<void(std::vector<std::string>)> onChanged) {
    onChanged_ = std::move(onChanged);
  }
  const std::vector<std::string>& selectedIds() const { return selected_; }

  // The shown chips in order, and the chip of an id (nullptr when it is not shown).
  const std::vector<KnowledgeChip*>& chips() const { return chips_; }
  KnowledgeChip* chip(const std::string& id) const;

 private:
  void render();
  void toggle(const std::string& id, bool selected);

  std::vector<Item> items_;
  std::vector<std::string> selected_;
  std::function<void(std::vector<std::string>)> onChanged_;
  design::QdWrapLayout* flow_;
  std::vector<std::string> shownIds_;
  std::vector<KnowledgeChip*> chips_;
};

// Chips over people, companies or departments, by entity id.
class KnowledgeEntityChips : public KnowledgeChips {
  Q_OBJECT

 public:
  KnowledgeEntityChips(const std::vector<ui::state::KnowledgeEntity>& entities,
                       std::vector<std::string> selected,
                       std::function<void(std::vector<std::string>)> onChanged,
                       QWidget* parent = nullptr);
  static std::vector<Item> itemsOf(const std::vector<ui::state::KnowledgeEntity>& entities);
};

// A drop-down whose items carry a value (none for the "Unspecified" item); without a current
// item it shows `placeholder`. Reports the item the user chose.
class KnowledgeSelect : public QWidget {
  Q_OBJECT

 public:
  using Choices = std::vector<std::pair<std::optional<std::string>, QString>>;

  KnowledgeSelect(Choices choices, std::optional<std::string> current,
                  std::function<void(std::optional<std::string>)> onChosen,
                  const QString& placeholder = {}, QWidget* parent = nullptr);
  // Shows other items and a value chosen from outside.
  void setChoices(Choices choices, std::optional<std::string> current);
  // Chooses the item of `value` as the user would (and reports it); false when no item has it.
  bool choose(const std::optional<std::string>& value);

  const Choices& choices() const { return choices_; }
  // The shown item's value; none for the "Unspecified" item or no item.
  std::optional<std::string> current() const;
  bool hasCurrent() const;
  QComboBox* selector() const { return selector_; }

 private:
  Choices choices_;
  std::function<void(std::optional<std::string>)> onChosen_;
  QComboBox* selector_;
  design::QdSelectFrame* frame_;
};

// The toolkit's date picker: a calendar from 1900-01-01 to 2200-01-01 and Cancel. A click on
// a day, or Enter, picks it; Cancel and Escape dismiss it.
class KnowledgeDatePicker : public QDialog {
  Q_OBJECT

 public:
  KnowledgeDatePicker(const QDate& initial, const QString& cancel, QWidget* parent = nullptr);
  QCalendarWidget* calendar() const { return calendar_; }
  const std::optional<QDate>& picked() const { return picked_; }
  // Picks `day` as a click on it would (days outside the range are not offered).
  void pick(const QDate& day);
  design::QdButton* cancelButton() const { return cancel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QCalendarWidget* calendar_;
  design::QdButton* cancel_;
  std::optional<QDate> picked_;
};

// A date button (the label alone, or "label: day") with a calendar icon, and a clear button
// while an instant is given. A picked day reports its local midnight; clearing reports none;
// dismissing the picker reports nothing.
class KnowledgeDateInput : public QWidget {
  Q_OBJECT

 public:
  struct Texts {
    QString label;
    QString clearTooltip;
    QString cancel;  // the picker's Cancel
  };

  KnowledgeDateInput(Texts texts, std::optional<QString> dayText,
                     std::optional<std::int64_t> instantMs,
                     std::function<void(std::optional<std::int64_t>)> onChanged,
                     QWidget* parent = nullptr);
  void setValue(std::optional<QString> dayText, std::optional<std::int64_t> instantMs);

  // The day the picker opens on: the day text when it reads as a day, else the instant's day,
  // else today.
  QDate initialDay() const;
  void openPicker();
  // The open picker, or nullptr.
  KnowledgeDatePicker* picker() const { return picker_; }
  KnowledgeIconTextButton* button() const { return button_; }
  SettingsIconButton* clearButton() const { return clear_; }

 private:
  void render();

  Texts texts_;
  std::optional<QString> dayText_;
  std::optional<std::int64_t> instantMs_;
  std::function<void(std::optional<std::int64_t>)> onChanged_;
  KnowledgeIconTextButton* button_;
  SettingsIconButton* clear_;
  QPointer<KnowledgeDatePicker> picker_;
};

// The editor of one custom field value, in the form of the field's kind: date, chips of a
// multiple choice, drop-down of a single choice or of people or companies, a number line,
// a text of one to four lines, or a line for any other kind.
class KnowledgeValueInput : public QWidget {
  Q_OBJECT

 public:
  KnowledgeValueInput(ui::state::KnowledgeField field, channel::Value value,
                      std::vector<ui::state::KnowledgeEntity> entities,
                      const native::SettingsCopy& copy,
                      std::function<void(channel::Value)> onChanged, QWidget* parent = nullptr);
  // The chips, the drop-down or the date take `value`; a text field keeps what is typed.
  void setValue(channel::Value value);

  const ui::state::KnowledgeField& field() const { return field_; }
  // The control of the field's kind; the others are nullptr.
  KnowledgeDateInput* dateInput() const { return date_; }
  KnowledgeChips* chips() const { return chips_; }
  KnowledgeSelect* select() const { return select_; }
  QLineEdit* line() const { return line_; }
  QPlainTextEdit* text() const { return text_; }

 private:
  KnowledgeSelect::Choices choicesFor(const channel::Value& value) const;

  ui::state::KnowledgeField field_;
  channel::Value value_;
  std::vector<ui::state::KnowledgeEntity> entities_;
  native::SettingsCopy copy_;
  std::function<void(channel::Value)> onChanged_;
  KnowledgeDateInput* date_ = nullptr;
  KnowledgeChips* chips_ = nullptr;
  KnowledgeSelect* select_ = nullptr;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* text_ = nullptr;
};

}  // namespace quendrile::screens::knowledge
