// The stand-alone form of the recording view: one scrolling list with the boundary text,
// progress, messages, the capture block of the unfinished recording and one card per
// recording, rebuilt whenever the state or the controller notifies.
#pragma once

#include <QWidget>

#include "interface/screens/recordings/recording_view.h"

class QVBoxLayout;

namespace quendrile::design {
class QdButton;
}

namespace quendrile::screens::recordings {

class LevelBar;

class RecordingList : public QWidget {
 public:
  RecordingList(RecordingView& view, QWidget* parent = nullptr);
  int builds() const { return builds_; }
  design::QdButton* startButton() const { return start_; }

 private:
  void rebuild();
  QWidget* card(const Recording& recording, QWidget* parent);

  RecordingView& view_;
  QVBoxLayout* column_ = nullptr;
  QWidget* content_ = nullptr;
  design::QdButton* start_ = nullptr;
  int builds_ = 0;
};

}  // namespace quendrile::screens::recordings
