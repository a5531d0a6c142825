// The two dialogs of the history: the detail of one dictation (its time, mode and text or
// diff, with copy actions), which closes itself once the entry is gone, changed or belongs to
// another user; and the question before the whole history is deleted. Both are modal: a click
// outside does nothing, Escape closes the detail and answers Keep to the question.
#pragma once

#include <QDialog>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "interface/screens/history/history_parts.h"
#include "interface/state/listening.h"

namespace quendrile::design {
class QdButton;
class QdText;
}  // namespace quendrile::design

class QTextEdit;
class QLabel;
class QVBoxLayout;

namespace quendrile::screens::history {

class HistoryDetailDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int contentWidth = 560;

  // Shows the entry `id` with the final text `text` from the dictation part of `parts`, for
  // the user signed in now; reads the plan's texts, the account side and the clock of `parts`.
  HistoryDetailDialog(const HistoryParts& parts, std::int64_t id, const std::string& text,
                      QWidget* parent = nullptr);
  ~HistoryDetailDialog() override;

  // The entry is still the one opened (same user, same id and final text).
  bool available() const;
  design::QdText* titleText() const { return title_; }
  design::QdText* modeText() const { return mode_; }
  QTextEdit* diffText() const { return diff_; }
  QLabel* plainText() const { return plain_; }
  design::QdButton* copyButton() const { return copy_; }
  design::QdButton* copyOriginalButton() const { return copyOriginal_; }
  design::QdButton* closeButton() const { return close_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void copyFinal();
  void copyRaw();

  const ui::state::LiveDictationState& dictation_;
  const ui::state::ReadinessState& readiness_;
  QPointer<account::AccountFlows> account_;
  const dispatch::Clock& clock_;
  ui::state::Listening listening_;
  std::int64_t id_;
  std::string text_;
  std::optional<std::string> openedFor_;
  bool dismissed_ = false;
  QVBoxLayout* column_;
  QWidget* body_ = nullptr;
  design::QdText* title_ = nullptr;
  design::QdText* mode_ = nullptr;
  QTextEdit* diff_ = nullptr;
  QLabel* plain_ = nullptr;
  design::QdButton* close_ = nullptr;
  design::QdButton* copy_ = nullptr;
  design::QdButton* copyOriginal_ = nullptr;
};

class HistoryConfirmDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int dialogWidth = 380;

  // `count`: how many entries the store holds; the texts come from the plan of `readiness`.
  HistoryConfirmDialog(const ui::state::ReadinessState& readiness, std::int64_t count,
                       QWidget* parent = nullptr);

  design::QdText* bodyText() const { return body_; }
  design::QdButton* keepButton() const { return keep_; }
  design::QdButton* deleteButton() const { return delete_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  design::QdText* body_;
  design::QdButton* keep_;
  design::QdButton* delete_;
};

}  // namespace quendrile::screens::history
