// The dictionary in its desktop form: terms with their readings and replaced forms in a card
// (searchable from nine terms), the add form on demand (wide from 560 pixels, stacked below),
// and the suggested terms from meeting titles as chips behind a toggle.
#pragma once

#include <QPointer>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/native/store_records.h"
#include "interface/screens/words/words_page.h"

class QLineEdit;
class QPlainTextEdit;

namespace quendrile::notes {
class NoteActions;
}

namespace quendrile::screens::words {

class DictionaryView : public WordsPage {
  Q_OBJECT

 public:
  // From this width on the form lays its fields out in one row.
  static constexpr int wideFrom = 560;

  // The terms and suggestions come from `vocabulary`, the texts from the plan of `readiness`;
  // `noteActions` (none without notes) refreshes the meeting notes the suggestions come from.
  // The parts must outlive the view.
  DictionaryView(ui::state::VocabularyState& vocabulary, const ui::state::ReadinessState& readiness,
                 quendrile::notes::NoteActions* noteActions, QWidget* parent = nullptr);
  ~DictionaryView() override;

  QLineEdit* termField() const { return term_; }
  QLineEdit* readingField() const { return reading_; }
  QPlainTextEdit* replacesField() const { return replaces_; }
  design::QdButton* addButton() const { return add_; }
  bool wideForm() const { return wide_; }
  bool saving() const { return saving_; }
  bool suggestionsOpen() const { return suggestionsOpen_; }
  QWidget* suggestionsToggle() const { return toggle_; }

  // Runs the add with what the fields hold (the add button and Enter do the same).
  void add();
  void setSuggestionsOpen(bool open);

 protected:
  void queryChanged() override { refresh(); }
  void focusFirstField() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Shown {
    std::vector<std::tuple<std::int64_t, std::string, std::optional<std::string>,
                           std::optional<std::string>>>
        terms;
    std::vector<std::string> candidates;
    QString query;
    native::SettingsCopy copy;
    bool operator==(const Shown&) const = default;
  };
  Shown shown() const;
  void refresh();
  void rebuildList();
  void rebuildSuggestions();
  void arrangeForm(bool wide);
  void finishAdd(const std::string& term, const std::string& reading, const std::string& replaces,
                 bool failed);

  QLineEdit* term_;
  QLineEdit* reading_;
  QPlainTextEdit* replaces_;
  design::QdButton* add_;
  design::QdText* hint_;
  QWidget* form_ = nullptr;
  QWidget* suggestions_;
  QWidget* toggle_ = nullptr;
  QPointer<quendrile::notes::NoteActions> notes_;
  bool wide_ = false;
  bool arranged_ = false;
  bool saving_ = false;
  bool suggestionsOpen_ = false;
  Shown last_;
  bool built_ = false;

  friend struct DictionaryAdd;
};

}  // namespace quendrile::screens::words
