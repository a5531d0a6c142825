// The modal dialog in which the user presses the key combination of a shortcut: it spells the
// held keys, has every candidate checked, says at once whether it can be used and why not,
// offers preset shortcuts, and answers the accepted text. It stores nothing itself.
#pragma once

#include <QDialog>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

#include "interface/native/copy_records.h"
#include "interface/screens/hotkey/hotkey_check.h"
#include "interface/screens/hotkey/key_reader.h"

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens::hotkey {

class CaptureArea;
class FeedbackRow;

struct HotkeyPickerInputs {
  QString current;               // the shortcut in use, may be empty
  native::SettingsCopy copy;     // the plan's settings copy, or the English one
  QStringList presets;           // the plan's preset shortcuts, in its order
  HotkeyCheckFunction check;     // the core's shortcut check
  KeyReader keys = KeyReader();  // names the pressed keys
};

class HotkeyPicker : public QDialog {
  Q_OBJECT
 public:
  static constexpr int width = 420;

  enum class Feedback { checking, waiting, accepted, refused };

  explicit HotkeyPicker(HotkeyPickerInputs inputs, QWidget* parent = nullptr);
  ~HotkeyPicker() override;

  // The captured text: nothing until the first key or preset.
  const std::optional<QString>& captured() const { return captured_; }
  bool checking() const;
  Feedback feedback() const;
  // The text of the feedback line (empty while checking).
  QString feedbackText() const;
  // The keycaps shown: the captured text, or before that the current shortcut dimmed.
  QStringList keycaps() const;
  bool keycapsDimmed() const { return !captured_.has_value(); }
  // Set when the user accepted: the canonical text of the accepted combination.
  const std::optional<QString>& answer() const { return answer_; }

  QWidget* captureArea() const;
  design::QdButton* acceptButton() const { return accept_; }
  design::QdButton* cancelButton() const { return cancel_; }
  const std::vector<design::QdButton*>& presetButtons() const { return presetButtons_; }

  void done(int result) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  friend class CaptureArea;
  struct Answered {
    QString text;
    std::uint64_t serial = 0;
    HotkeyVerdict verdict;
  };

  // Takes one key event of the capture area; false passes it on (Tab with nothing held).
  bool takeKey(QKeyEvent* event);
  void capture(const QString& text, bool check);
  void verify(const QString& text);
  void receive(std::uint64_t serial, const QString& text, std::optional<HotkeyVerdict> verdict);
  // The last answer when it is for the combination now captured.
  const Answered* currentAnswer() const;
  void refresh();
  void fitHeight();
  QString say(const char* key) const;

  HotkeyPickerInputs inputs_;
  std::optional<QString> captured_;
  std::set<ModifierKey> held_;
  std::map<std::uint64_t, QString> outstanding_;  // checks not answered yet, by serial
  std::uint64_t nextSerial_ = 1;
  std::optional<Answered> last_;
  std::optional<QString> answer_;
  bool closed_ = false;

  CaptureArea* area_;
  FeedbackRow* feedback_;
  design::QdButton* cancel_;
  design::QdButton* accept_;
  std::vector<design::QdButton*> presetButtons_;
};

// Shows the picker modally over `parent`; the accepted text, or nothing when cancelled.
std::optional<QString> showHotkeyPicker(QWidget* parent, HotkeyPickerInputs inputs);

}  // namespace quendrile::screens::hotkey
