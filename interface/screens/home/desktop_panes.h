// The content panes of the desktop shell: home (the home screen above the dictation history),
// library (meetings, notes, to-dos) and words (dictionary, snippets). The views are handed in
// by the parts that own them; a pane holds the views it is given.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

#include "interface/screens/home/capture_source.h"
#include "interface/screens/home/segmented_pane.h"

class QScrollArea;

namespace quendrile::ui::state {
class AppState;
}

namespace quendrile::design {
class QdButton;
class QdDesktopPage;
}  // namespace quendrile::design

namespace quendrile::native {
class OnboardingPlan;
}

namespace quendrile::screens::home {

class HomeScreen;

struct HomePaneViews {
  // The dictation history in its desktop form, below the home screen in the same scroll view.
  PaneViewBuilder history = {};
  // Asks whether to clear the history and clears it; the pane offers Clear only with it.
  std::function<void(ui::state::AppState& state, QWidget* context)> confirmClearHistory = {};
  // Whether a meeting capture runs; none without a recording controller.
  CaptureSource* capture = nullptr;
};

// Pane "overview": the home screen, then the history, in one scroll view.
class HomePane : public QWidget {
 public:
  explicit HomePane(ui::state::AppState& state, HomePaneViews views = {},
                    QWidget* parent = nullptr);
  ~HomePane() override;

  design::QdDesktopPage* page() const { return page_; }
  HomeScreen* homeScreen() const { return home_; }
  QWidget* historyView() const { return history_; }
  QScrollArea* scroll() const { return scroll_; }
  // The header's Clear button, when offered.
  design::QdButton* clearButton() const { return clear_; }

 private:
  void refresh();

  ui::state::AppState& state_;
  HomePaneViews views_;
  QScrollArea* scroll_ = nullptr;
  HomeScreen* home_ = nullptr;
  QWidget* history_ = nullptr;
  design::QdDesktopPage* page_ = nullptr;
  design::QdButton* clear_ = nullptr;
  QString title_;
  bool offersClear_ = false;
};

// A pane of several views whose title and views follow the readiness plan: rebuilt from the
// plan on every change of the application state, keeping the views already built.
class PlanPane : public QWidget {
 public:
  using ViewsOf = std::function<std::vector<PaneView>(const native::OnboardingPlan* plan)>;
  PlanPane(ui::state::AppState& state, const QString& paneId, const char* titleKey, ViewsOf views,
           QWidget* parent = nullptr);
  ~PlanPane() override;
  SegmentedPane* pane() const { return pane_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();

  ui::state::AppState& state_;
  const char* titleKey_;
  ViewsOf views_;
  SegmentedPane* pane_;
};

struct LibraryViews {
  // The embedded recording view; given only where a recording controller exists.
  PaneViewBuilder meetings = {};
  // The notes board in its pane form, and the to-dos.
  PaneViewBuilder notes = {};
  PaneViewBuilder todos = {};
};

// The library's views in order: "meetings" (with a builder, a plan and recording texts),
// "notes" and "todos" (each with a builder), labelled with the plan's shell texts.
std::vector<PaneView> libraryPaneViews(const native::OnboardingPlan* plan,
                                       const LibraryViews& views);

// Pane "library".
class LibraryPane : public PlanPane {
 public:
  explicit LibraryPane(ui::state::AppState& state, LibraryViews views = {},
                       QWidget* parent = nullptr);
};

struct WordsViews {
  PaneViewBuilder dictionary = {};  // the dictionary in its desktop form
  PaneViewBuilder snippets = {};    // the snippets in their desktop form
};

// The words views in order, "dictionary" then "snippets", each with a builder, labelled with
// the settings texts (English without a plan).
std::vector<PaneView> wordsPaneViews(const native::OnboardingPlan* plan, const WordsViews& views);

// Pane "words".
class WordsPane : public PlanPane {
 public:
  explicit WordsPane(ui::state::AppState& state, WordsViews views = {}, QWidget* parent = nullptr);
};

}  // namespace quendrile::screens::home
