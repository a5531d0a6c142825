// What the dictionary and snippets views share: their page with the explanation button and the
// button that opens or closes the add form, the form area (at most 52 % of the window high)
// with its error and explanation lines, and the list area below, rebuilt only when what it
// shows changed, whose search field keeps its text and focus across rebuilds.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/state/listening.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace quendrile::ui::state {
class ReadinessState;
class VocabularyState;
}  // namespace quendrile::ui::state
namespace quendrile::design {
class QdButton;
class QdDesktopPage;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens {
class SettingsIconButton;
}

namespace quendrile::screens::words {

class WordsPage : public QWidget {
  Q_OBJECT

 public:
  // Lists from this many entries on offer a search field.
  static constexpr std::size_t searchFrom = 9;
  // The part of the window's height the open form may take.
  static constexpr double formShare = 0.52;

  // Object names start with `name` ("dictionary", "snippets").
  struct Texts {
    QString title;
    QString explain;
    QString add;
    QString search;
  };

  design::QdDesktopPage* page() const { return page_; }
  design::QdButton* openButton() const { return open_; }
  SettingsIconButton* closeButton() const { return close_; }
  SettingsIconButton* infoButton() const { return info_; }
  QLineEdit* searchField() const { return search_; }
  design::QdText* errorText() const { return error_; }
  bool editorOpen() const { return editorOpen_; }
  // How many times the list was built (for tests of the rebuild rule).
  int listBuilds() const { return listBuilds_; }

  // Opens the form and, after this frame, puts the focus into its first field.
  void openEditor();
  void closeEditor();

 protected:
  WordsPage(ui::state::VocabularyState& vocabulary, const ui::state::ReadinessState& readiness,
            const char* name, const Texts& texts, QWidget* parent = nullptr);

  // The form's own widget (placed once, by the subclass's constructor) and the widget between
  // the explanation and the list (the dictionary's suggestions).
  void setForm(QWidget* form);
  QVBoxLayout* aboveList() const { return aboveList_; }

  // Shows `message` under the form, or nothing.
  void setError(std::optional<QString> message);
  // A running add disables the close button.
  void setBusy(bool busy);

  // The copy keys of the list area's texts.
  struct ListKeys {
    const char* emptyTitle;
    const char* emptyBody;
    const char* noMatchTitle;
    const char* noMatchBody;
    const char* countOne;
    const char* countMany;
  };
  // The list area: the empty state while there are no entries at all (no card); else a card
  // with the count of all `total` entries and, from nine, the search field, then `rows` (one
  // per listed entry) or the no-match notice when no row is listed.
  void showEntries(const ListKeys& keys, const native::SettingsCopy& copy, std::size_t total,
                   std::vector<QWidget*> rows);
  QString query() const;
  // Called when the search text changes; the subclass rebuilds its list.
  virtual void queryChanged() = 0;
  virtual void focusFirstField() = 0;
  void countListBuild() { ++listBuilds_; }

  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

  // The entries and the texts' plan; both outlive the page.
  ui::state::VocabularyState& vocabulary_;
  const ui::state::ReadinessState& readiness_;
  ui::state::Listening listening_;

 private:
  void fitForm();
  void replaceList(QWidget* list);
  void showEmpty(QWidget* empty);
  void showCard(const QString& count, bool offerSearch, std::vector<QWidget*> rows,
                QWidget* noMatch);

  QString name_;
  design::QdDesktopPage* page_;
  design::QdButton* open_;
  SettingsIconButton* close_;
  SettingsIconButton* info_;
  QScrollArea* formScroll_;
  QWidget* formArea_;
  QVBoxLayout* formColumn_;
  design::QdText* error_;
  design::QdText* explain_;
  QWidget* explainRow_;
  QVBoxLayout* aboveList_;
  QVBoxLayout* listColumn_;
  QWidget* list_ = nullptr;
  QLineEdit* search_;
  bool editorOpen_ = false;
  int listBuilds_ = 0;
};

}  // namespace quendrile::screens::words
