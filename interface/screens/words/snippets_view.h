// The snippets in their desktop form: each trigger with its body on one line and how often it
// fired, in a card (searchable from nine snippets), and the add form on demand, whose refusals
// show why the store said no.
#pragma once

#include <QPointer>
#include <string>
#include <tuple>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/screens/words/words_page.h"

class QLineEdit;
class QPlainTextEdit;

namespace quendrile::screens::words {

class SnippetsView : public WordsPage {
  Q_OBJECT

 public:
  // The snippets come from `vocabulary`, the texts from the plan of `readiness`; both must
  // outlive the view.
  SnippetsView(ui::state::VocabularyState& vocabulary, const ui::state::ReadinessState& readiness,
               QWidget* parent = nullptr);
  ~SnippetsView() override;

  QLineEdit* triggerField() const { return trigger_; }
  QPlainTextEdit* bodyField() const { return body_; }
  design::QdButton* addButton() const { return add_; }
  bool busy() const { return busy_; }

  // Runs the add with what the fields hold (the add button and Return in the trigger do the
  // same).
  void add();

 protected:
  void queryChanged() override { refresh(); }
  void focusFirstField() override;

 private:
  struct Shown {
    std::vector<std::tuple<std::int64_t, std::string, std::string, std::int64_t>> snippets;
    QString query;
    native::SettingsCopy copy;
    bool operator==(const Shown&) const = default;
  };
  Shown shown() const;
  void refresh();
  void rebuildList();
  void finishAdd(const std::string& trigger, const std::string& body,
                 std::optional<std::string> refusal);

  QLineEdit* trigger_;
  QPlainTextEdit* body_;
  design::QdButton* add_;
  bool busy_ = false;
  Shown last_;
  bool built_ = false;

  friend struct SnippetAdd;
};

}  // namespace quendrile::screens::words
