/*
 * Builds callbacks that let the recording view and the note sheet reach recordings, summaries and
 * speakers. recordingHooks supplies the summary refresh, and the openers pass the same hooks on to
 * the recordings page and the consent dialog. The callbacks run long after they are made, so they
 * hold a guarded pointer to the state and a source for the summaries, and look both up again when
 * called. Dialog coroutines are started detached, so the openers return without waiting for them.
 */
#include "interface/app/src/recording_wiring.h"

#include <QPointer>
#include <QResizeEvent>

#include "interface/screens/recordings/speaker_sheet.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/recording/recording_controller.h"
#include "interface/state/templates/recording_summaries.h"

namespace quendrile::app {

namespace {

using screens::recordings::Recording;
using screens::recordings::RecordingScreen;
using screens::recordings::RecordingViewHooks;

// The listed recording with this id, none otherwise.
Recording recordingOf(ui::state::AppState& state, const std::string& id) {
  ui::state::RecordingController* controller = state.recordings();
  if (!controller) return nullptr;
  // Null entries are skipped. A null result means either no controller or no match.
  for (const Recording& item : controller->items()) {
    if (item && item->id == id) return item;
  }
  return nullptr;
}

// Keeps a page covering its host widget as the host resizes.
class CoverHost final : public QObject {
 public:
  // As a child of the page, the filter goes away with it. The geometry is set here because no
  // resize event announces the host's present size.
  CoverHost(QWidget* page, QWidget* host) : QObject(page), page_(page) {
    host->installEventFilter(this);
    page->setGeometry(host->rect());
  }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize && page_) {
      page_->setGeometry(QRect(QPoint(), static_cast<QResizeEvent*>(event)->size()));
    }
    // False passes the event on, so the host still handles its own resize.
    return false;
  }

 private:
  QPointer<QWidget> page_;
};

}  // namespace

RecordingViewHooks recordingHooks(const SummariesSource& summaries) {
  RecordingViewHooks hooks;
  if (!summaries || !summaries()) return hooks;
  hooks.refreshSummary = [summaries](Recording recording, std::optional<std::string> department,
                                     std::string workspace) -> QCoro::Task<bool> {
    // Asked afresh at each refresh, because the summaries that existed when the hook was made may
    // be gone.
    templates::RecordingSummaries* now = summaries();
    if (!now) co_return false;
    co_return co_await now->refreshRecordingSummary(std::move(recording), std::move(department),
                                                    std::move(workspace));
  };
  return hooks;
}

void fillRecordingOpeners(ui::state::AppState& state, screens::notes::NoteSheetServices& services,
                          const SummariesSource& summaries) {
  if (!state.recordings()) return;
  QPointer<ui::state::AppState> shared(&state);
  // The recordings list as a page over the sheet's dialog; its back button shows the sheet again.
  services.openRecordings = [shared, summaries](QWidget* over) {
    if (!shared || !over) return;
    QWidget* host = over->window();
    // The back callback is needed before the page exists, so both share a slot that is filled
    // after construction. It turns null once the page is destroyed, which makes a late call
    // harmless.
    auto self = std::make_shared<QPointer<QWidget>>();
    auto* page = new RecordingScreen(
        *shared,
        [self] {
          // Deferred deletion lets the page finish handling the click that led here.
          if (*self) (*self)->deleteLater();
        },
        recordingHooks(summaries), host);
    *self = page;
    page->setObjectName(QStringLiteral("note-recordings-page"));
    page->setAutoFillBackground(true);
    new CoverHost(page, host);
    page->show();
    page->raise();
  };
  services.summaryConsent = [shared, summaries](QWidget* over, std::string recordingId,
                                                bool useSpeakerLabels) {
    if (!shared) return;
    // Looked up by id at the moment of the call; a recording no longer listed opens no dialog.
    Recording recording = recordingOf(*shared, recordingId);
    if (!recording) return;
    ui::state::runDetached(
        screens::recordings::showRecordingSummaryConsent(
            over, *shared, std::move(recording), useSpeakerLabels, recordingHooks(summaries)),
        "recording summary consent");
  };
  services.openSpeakers = [shared](QWidget* over, std::optional<std::string> recordingId,
                                   ui::state::SpeakerSnapshot snapshot, bool readOnly,
                                   std::function<void()> refreshSummary) {
    if (!shared) return;
    // Unlike the consent dialog, the speaker sheet opens without a recording too and is then given
    // null.
    Recording recording = recordingId ? recordingOf(*shared, *recordingId) : nullptr;
    screens::recordings::SheetAction summarise;
    // Wraps the plain callback in the coroutine type the sheet takes; without a callback,
    // summarise stays empty.
    if (refreshSummary) {
      summarise = [refreshSummary]() -> QCoro::Task<> {
        refreshSummary();
        co_return;
      };
    }
    ui::state::runDetached(screens::recordings::showLocalSpeakerSheet(
                               over, *shared, std::move(recording), std::move(summarise),
                               std::move(snapshot), readOnly),
                           "speaker sheet");
  };
}

}  // namespace quendrile::app
