// The embedded form of the recording view: the desktop meetings page with its header actions,
// messages, the capture section of the unfinished recording, the rows of the recordings and
// the detail of one recording. The page and each row rebuild only when a small digest of what
// they show changed; only the capture section follows the levels and the clock.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "interface/screens/recordings/recording_view.h"

class QScrollArea;
class QVBoxLayout;

namespace quendrile::design {
class QdButton;
class QdDesktopPage;
class QdStatusBadge;
class QdText;
}  // namespace quendrile::design

namespace quendrile::screens::recordings {

class CaptureSection;
class DesktopRecordingRow;
class LevelBar;
class RowsCard;

class DesktopRecordingBody : public QWidget {
 public:
  DesktopRecordingBody(RecordingView& view, QWidget* parent = nullptr);
  ~DesktopRecordingBody() override;

  design::QdDesktopPage* page() const { return page_; }
  // The header's Start button, present while nothing unfinished exists.
  design::QdButton* startButton() const { return start_; }
  CaptureSection* captureSection() const { return capture_; }
  // The rows shown, top to bottom.
  std::vector<DesktopRecordingRow*> rows() const;
  // How many times the page's content was built.
  int builds() const { return builds_; }

 private:
  struct Stamp {
    bool ready = false, supported = false, busy = false;
    std::optional<std::string> problem, notice, playingId, account;
    std::size_t items = 0;
    std::string currentId;
    int currentPhase = -1;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stamp() const;
  void controllerChanged();
  void rebuild();
  void showInfo();

  RecordingView& view_;
  ui::state::RecordingController& controller_;
  std::optional<Stamp> controllerStamp_;
  design::QdDesktopPage* page_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* blocks_ = nullptr;
  QVBoxLayout* blocksColumn_ = nullptr;
  RowsCard* card_ = nullptr;
  design::QdButton* start_ = nullptr;
  QWidget* actions_ = nullptr;
  CaptureSection* capture_ = nullptr;
  std::map<const ui::state::LocalRecording*, DesktopRecordingRow*> rows_;
  int builds_ = 0;
};

// The unfinished current recording: state badge and clock, the hint and meters while
// capturing, the processing panel, then pause or resume, save and (paused) delete.
class CaptureSection : public QWidget {
 public:
  CaptureSection(RecordingView& view, Recording recording, QWidget* parent = nullptr);

  design::QdStatusBadge* badge() const { return badge_; }
  design::QdText* clock() const { return clock_; }
  LevelBar* micMeter() const { return mic_; }
  LevelBar* systemMeter() const { return system_; }
  // How many times the section followed a controller change, and rebuilt its rows.
  int updates() const { return updates_; }
  int builds() const { return builds_; }

 private:
  struct Shape {
    bool capturing = false, busy = false;
    std::string processing;
    bool operator==(const Shape&) const = default;
  };
  Shape shape() const;
  void follow();
  void rebuild();

  RecordingView& view_;
  ui::state::RecordingController& controller_;
  Recording recording_;
  std::optional<Shape> shape_;
  QVBoxLayout* column_ = nullptr;
  QWidget* content_ = nullptr;
  design::QdStatusBadge* badge_ = nullptr;
  design::QdText* clock_ = nullptr;
  LevelBar* mic_ = nullptr;
  LevelBar* system_ = nullptr;
  int updates_ = 0;
  int builds_ = 0;
};

// One recording of the list: a clickable row that opens the detail.
class DesktopRecordingRow : public QWidget {
 public:
  DesktopRecordingRow(RecordingView& view, Recording recording, QWidget* parent = nullptr);

  const Recording& recording() const { return recording_; }
  design::QdText* titleText() const { return title_; }
  design::QdText* statusText() const { return status_; }
  bool attention() const { return attention_; }
  int builds() const { return builds_; }
  void activate();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  struct Stamp {
    QString title, status;
    int phase = 0;
    double seconds = 0;
    std::int64_t skipped = 0;
    bool noteSaved = false;
    bool attention = false;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stamp() const;
  void changed();
  void rebuild();

  RecordingView& view_;
  Recording recording_;
  std::optional<Stamp> stamp_;
  QWidget* content_ = nullptr;
  design::QdText* title_ = nullptr;
  design::QdText* status_ = nullptr;
  bool attention_ = false;
  bool hovered_ = false;
  int builds_ = 0;
};

// The detail of one recording: a 580-pixel dialog from a 600-pixel window width, else a panel
// over the bottom nine tenths of the window. Closes itself when the account changes or the
// recording leaves the list.
class RecordingDetail : public QDialog {
 public:
  static constexpr int dialogWidth = 580;
  static constexpr int dialogFrom = 600;

  RecordingDetail(RecordingView& view, Recording recording, QWidget* window);
  bool bottomPanel() const { return bottomPanel_; }
  const Recording& recording() const { return recording_; }
  bool closing() const { return closing_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void changed();
  void rebuild();

  RecordingView& view_;
  Recording recording_;
  std::optional<std::string> account_;
  bool bottomPanel_ = false;
  bool closing_ = false;
  QVBoxLayout* column_ = nullptr;
  QWidget* content_ = nullptr;
};

// The rows' texts of a recording.
QString recordingTitle(const RecordingView& view, const ui::state::LocalRecording& recording);
QString recordingStatus(const RecordingView& view, const ui::state::LocalRecording& recording);

}  // namespace quendrile::screens::recordings
