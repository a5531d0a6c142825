// The setup screen of a fresh installation: the readiness plan's permissions, speech model and
// blocking step, with notices for a locked step, a needed restart and a failure. It shows what
// the application state holds and never leaves by itself: its host follows the plan.
#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "interface/native/onboarding_plan.h"
#include "interface/screens/onboarding/download_display.h"
#include "interface/state/listening.h"

class QScrollArea;
class QVBoxLayout;

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::design {
class QdProgress;
}

namespace quendrile::screens::onboarding {

class KeyboardProbe;

class OnboardingScreen : public QWidget {
 public:
  // Opens the system settings pane of a permission, by its identifier.
  using OpenSystemSettings = std::function<void(const std::string& pane)>;
  // Carries out one step's action (the host's job), then re-checks the plan.
  using StepAction = std::function<void(const native::OnboardingStep& step)>;

  // The state must outlive the screen.
  OnboardingScreen(ui::state::AppState& state, OpenSystemSettings openSystemSettings,
                   StepAction stepAction, QWidget* parent = nullptr);
  ~OnboardingScreen() override;

  // Off by default: this desktop has no settings panes for the permissions, so a step that
  // names one shows its why and settings path and its button re-checks the plan. On, such a
  // step opens its pane through the callback instead.
  void setOpensSystemSettings(bool opens);

  // Places `entry` below the steps (above the failure notice) and owns it from now on. The
  // same widget stays across the page's rebuilds, so what it holds (its own checks, whether it
  // shows itself) is kept; it decides its own visibility and its gaps. Null removes it.
  void setLibraryEntry(QWidget* entry);
  QWidget* libraryEntry() const { return libraryEntry_; }

  // Runs the step as its button does: a settings step re-checks (or opens its pane), every
  // other step goes to the step action.
  void run(const native::OnboardingStep& step);

  // The object names of the blocks of the column, top to bottom ("onboarding-spinner" alone
  // without a plan).
  QStringList blocks() const;
  // The block with that object name, or null.
  QWidget* block(const QString& name) const;
  // The keyboard probe of the active card, or null.
  KeyboardProbe* keyboardProbe() const;

 private:
  // What the screen is drawn from; the download's fraction is kept apart because it only moves
  // the bars.
  struct Inputs {
    std::optional<native::OnboardingPlan> plan;
    std::optional<std::string> failure;
    bool relaunch = false;
    bool downloading = false;
    std::optional<std::string> downloadError;
    std::string modelFolder;
    std::string modelFile;
    std::optional<std::string> damagedModel;
    bool opensSystemSettings = false;
    // A re-check runs: its buttons show that they are checking.
    bool checking = false;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };

  void onStateChanged();
  Inputs read() const;
  RunningDownload runningDownload() const;
  void rebuild();
  void build(QWidget* page);
  void moveBars();
  void recheck();
  QCoro::Task<> recheckSteps();
  void parkLibraryEntry();
  void placeLibraryEntry(QVBoxLayout* blocks);

  ui::state::AppState& state_;
  ui::state::Listening listening_;
  OpenSystemSettings openSystemSettings_;
  StepAction stepAction_;
  bool opensSystemSettings_ = false;
  bool checking_ = false;
  Inputs shown_;
  RunningDownload shownDownload_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  // The library entry, and where it waits, hidden, while no page holds it.
  QPointer<QWidget> libraryEntry_;
  QWidget* parking_ = nullptr;
  std::vector<std::pair<QPointer<design::QdProgress>, native::OnboardingStep>> bars_;
};

}  // namespace quendrile::screens::onboarding
