// The lines of one structured output (to-dos or decisions) that the user edits one at a time:
// a bullet or a to-do check mark, then the line; clicking a line opens its editor, Enter or
// leaving the editor saves it, Escape drops the edit. An edit whose line is gone by the time
// it is committed (the lines shrank) is dropped; a save that fails keeps the editor open with
// the typed text.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPlainTextEdit;
class QVBoxLayout;

namespace quendrile::screens::notes {

class EditableLines : public QWidget {
  Q_OBJECT

 public:
  struct Options {
    std::string outputKey;  // "todo" or "decisions"
    // Saves a line (index, text as typed); none: the lines cannot be edited.
    std::function<QCoro::Task<bool>(std::int64_t index, std::string text)> onSave;
    // Whether a line is done; none: no check marks.
    std::function<bool(const std::string& line)> isDone;
    // Ticks or unticks a line; none: the marks cannot be changed.
    std::function<void(const std::string& line, bool done)> onToggle;
    QString doneLabel;
  };

  EditableLines(Options options, std::vector<std::string> lines, QWidget* parent = nullptr);

  // New lines (and done marks); the line being edited stays an index.
  void setLines(std::vector<std::string> lines);
  void setOptions(Options options);
  const std::vector<std::string>& lines() const { return lines_; }
  std::optional<std::int64_t> editing() const { return editing_; }
  // The line editor while a line is edited, else none.
  QPlainTextEdit* editor() const { return editor_; }

  // Opens the editor on the line at `index` (one line at a time).
  void start(std::int64_t index);
  // Saves the line being edited when it changed; completes once the save answered.
  QCoro::Task<> commit();
  // Drops the edit.
  void cancel();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  static QCoro::Task<> runCommit(QPointer<EditableLines> self);
  void rebuild();
  QWidget* rowFor(std::int64_t index);

  Options options_;
  std::vector<std::string> lines_;
  std::optional<std::int64_t> editing_;
  // The editor's text when it reopens after a failed save.
  std::optional<std::string> kept_;
  bool rebuilding_ = false;
  QVBoxLayout* column_;
  QPlainTextEdit* editor_ = nullptr;
};

}  // namespace quendrile::screens::notes
