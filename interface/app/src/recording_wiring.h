// Connects the recording screens and the note sheet, which know nothing of each other: the
// recording view's summary refresh from the application's recording summaries, and the note
// sheet's openers (recordings page, summary consent, speaker sheet) from the recording screens.
#pragma once

#include <functional>

#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/recordings/recording_view.h"

namespace quendrile::ui::state {
class AppState;
}
namespace quendrile::templates {
class RecordingSummaries;
}

namespace quendrile::app {

// The application's recording summaries at the moment of the call; none without them.
using SummariesSource = std::function<templates::RecordingSummaries*()>;

// The recording view's hooks: the summary refresh only when summaries exist now (it answers
// false once they are gone).
screens::recordings::RecordingViewHooks recordingHooks(const SummariesSource& summaries);

// Fills the sheet's recordings, summary-consent and speaker openers from the recording screens
// when the state holds a recording controller; the share opener is left as it is.
void fillRecordingOpeners(ui::state::AppState& state, screens::notes::NoteSheetServices& services,
                          const SummariesSource& summaries);

}  // namespace quendrile::app
