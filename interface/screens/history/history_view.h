// The dictation history below the home screen: a card with the count and, from nine entries,
// a search field, then one row per listed dictation (text, language, relative time, copy)
// that opens the entry's detail dialog; notices while history is off or empty. Rows are
// rebuilt only when what they show changed, not on every change of the state.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "interface/native/copy_records.h"
#include "interface/screens/history/history_dialogs.h"
#include "interface/screens/history/history_parts.h"
#include "interface/state/listening.h"

class QLineEdit;
class QVBoxLayout;

namespace quendrile::screens::history {

class HistoryRow;

class HistoryView : public QWidget {
  Q_OBJECT

 public:
  // Rows from this many entries in the whole history on offer a search field.
  static constexpr std::size_t searchFrom = 9;

  // Follows the dictation, settings and readiness parts of `parts`; its rows open the detail
  // dialog with the same parts.
  explicit HistoryView(const HistoryParts& parts, QWidget* parent = nullptr);
  ~HistoryView() override;

  QLineEdit* searchField() const { return search_; }
  // How many times the rows were built (for tests of the rebuild rule).
  int builds() const { return builds_; }
  // The detail dialog opened last, while it is open.
  HistoryDetailDialog* openDialog() const { return dialog_; }
  // Opens the detail dialog of the entry with `id` (as a tap on its row does).
  void openEntry(std::int64_t id);

 private:
  // What the rows show; they are rebuilt only when it differs.
  struct Shown {
    bool off = false;
    QString query;
    std::vector<std::pair<std::int64_t, std::string>> entries;
    native::SettingsCopy copy;
    bool operator==(const Shown&) const = default;
  };
  Shown shown() const;
  // Whether the state still holds what the rows were built from.
  bool stillShown() const;
  void refresh();
  void rebuild(bool copyChanged);
  // What the card's head (count, search field, notices) shows.
  struct Head {
    bool off = false;
    bool any = false;
    bool searchable = false;
    bool none = false;
    bool asked = false;
    QString count;
    bool operator==(const Head&) const = default;
  };
  void rebuildHead(const native::SettingsCopy& copy);

  HistoryParts parts_;
  // The account side, read through here: it may go before the view.
  QPointer<account::AccountFlows> account_;
  ui::state::Listening listening_;
  QLineEdit* search_;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_;
  // The rows shown, by entry id, with what each was built from.
  struct CachedRow {
    std::string text;
    std::string lang;
    bool last = false;
    QString copy;
    QWidget* slice = nullptr;
    HistoryRow* row = nullptr;
  };
  QWidget* rows_area_ = nullptr;
  QVBoxLayout* rowsColumn_ = nullptr;
  std::map<std::int64_t, CachedRow> rows_;
  Shown last_;
  Head head_;
  bool built_ = false;
  int builds_ = 0;
  QPointer<HistoryDetailDialog> dialog_;
};

// Asks whether to delete the whole history, naming how many entries the store holds, and
// clears it on Delete. When the store cannot count, nothing opens (one log line) and nothing
// is deleted. `answered` (for tests) is called with the dialog once it shows.
void confirmClear(const HistoryParts& parts, QWidget* context);

}  // namespace quendrile::screens::history
