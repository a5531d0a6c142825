// The header of the home pane: what the current dictation is doing, the shortcut that starts
// one, the fn-key notice, what can still be done about the last dictation and the last error.
// It keeps nothing: it redraws from the application state whenever what it shows changes.
#pragma once

#include <QPointer>
#include <QWidget>

#include "interface/screens/home/capture_source.h"
#include "interface/screens/home/home_model.h"

class QVBoxLayout;

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::screens::home {

class HomeScreen : public QWidget {
 public:
  // The state (and the capture source, when given) must outlive the screen.
  explicit HomeScreen(ui::state::AppState& state, CaptureSource* capture = nullptr,
                      QWidget* parent = nullptr);
  ~HomeScreen() override;

  const HomeModel& model() const { return model_; }
  // How many times the rows were built, the first time included.
  int rebuilds() const { return rebuilds_; }

 private:
  void refresh();
  void rebuild();
  void run(HomeAction action);
  QWidget* noticeOf(const HomeNotice& notice, const char* name);

  ui::state::AppState& state_;
  QPointer<CaptureSource> capture_;
  HomeModel model_;
  bool built_ = false;
  int rebuilds_ = 0;
  QWidget* content_ = nullptr;
  QVBoxLayout* column_ = nullptr;
};

}  // namespace quendrile::screens::home
