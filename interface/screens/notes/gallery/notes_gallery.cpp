// Renders the note sheet and the to-dos view in the light and the dark theme to PNG files for
// review, over a real store in a temporary folder: a typed note; a meeting note with its
// outputs and the follow-up beside the body (wide) and below it (narrow, the whole column);
// the same note read-only; an expired sheet; a failed load; the to-dos with done lines, and
// without any; the summary share sheet over scripted operations while composing, working,
// unconfirmed, published with deliveries, removed, after an account change, loading and
// signed out.
//
//   quendrile_notes_gallery [output-folder] [--scale N]
//
// Writes sheet-<theme>-<typed|meeting-wide|meeting-narrow|read-only|expired|load-failed>.png,
// todos-<theme>-<lines|empty>.png and
// share-<theme>-<composing|working|unconfirmed|published|removed|stale|loading|signed-out>.png.

#include <qcoro/qcorofuture.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/native/dictation_channel.h"
#include "interface/native/store_facade.h"
#include "interface/screens/knowledge/knowledge_inputs.h"
#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/notes/summary_share_sheet.h"
#include "interface/screens/notes/tests/note_samples.h"
#include "interface/screens/notes/tests/share_script.h"
#include "interface/screens/notes/todos_view.h"
#include "interface/state/account/account_flows.h"
#include "interface/state/app_state.h"
#include "interface/state/local_marks.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/tests/scripted_native.h"
#include "platform/channel/messenger.h"
#include "platform/dispatch/clock.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/qt_main_queue.h"

using namespace quendrile;
using namespace quendrile::design;
using namespace quendrile::screens::notes;
using channel::Value;

namespace {

// Both the fake clock and the sample notes start from this instant, so dates in the pictures do
// not depend on the day the program runs.
constexpr std::int64_t kNow = 1772704800;  // 2026-03-05 10:00:00 UTC

// Pumps the event loop on the calling thread until the condition holds or the time is up, and does
// not report which of the two ended it. A condition that is constantly false turns it into a fixed
// pause: with 50, events run for about 50 ms.
void spin(const std::function<bool()>& done, int milliseconds = 10000) {
  QElapsedTimer timer;
  timer.start();
  // WaitForMoreEvents sleeps until an event arrives. This timer wakes the loop about every 10 ms,
  // so the condition and the time limit are still checked when nothing else happens.
  QTimer tick;
  tick.start(10);
  while (!done() && timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  // Work queued by the last event, such as a deferred rebuild or layout, gets its turn here before
  // the caller goes on.
  for (int round = 0; round < 20; ++round) QCoreApplication::processEvents();
}

// Adapts a task to the polling in spin: the result goes to out and done is set on both paths. A
// task that throws leaves out empty instead of keeping the caller waiting until the time limit.
template <class T>
QCoro::Task<> into(QCoro::Task<T> task, std::optional<T>* out, bool* done) {
  try {
    *out = co_await std::move(task);
  } catch (...) {
  }
  *done = true;
}

// Runs a task to its end from ordinary code while the event loop keeps turning. The result is
// empty when the task threw or did not finish within spin's ten seconds, so callers that need the
// value must check it.
template <class T>
std::optional<T> wait(QCoro::Task<T> task) {
  std::optional<T> out;
  bool done = false;
  QCoro::Task<> running = into(std::move(task), &out, &done);
  spin([&] { return done; });
  return out;
}

// Overload for tasks without a result, which have nothing to put into an optional; an exception
// simply ends the wait.
void wait(QCoro::Task<> task) {
  bool done = false;
  // The lambda captures nothing and takes its state as parameters. Parameters are copied into the
  // coroutine frame, while captures would live in the temporary lambda object, which is gone after
  // this statement although the coroutine may still be suspended.
  QCoro::Task<> running = [](QCoro::Task<> inner, bool* finished) -> QCoro::Task<> {
    try {
      co_await std::move(inner);
    } catch (...) {
    }
    *finished = true;
  }(std::move(task), &done);
  spin([&] { return done; });
}

// One state over a real store file, with its note actions.
struct Library {
  // The steps build on each other: the note actions need the open store, the state takes the
  // companions that the actions fill, and the actions can be attached only once the state exists.
  // The load comes last, so a finished constructor leaves a state ready for screens.
  Library() {
    auto opened = wait(native::NativeQuendrileApi::open(
        folder.filePath(QStringLiteral("quendrile.db")).toStdString()));
    // The wait above swallows the exception of a failed open, so an empty result is the only sign
    // of it.
    if (!opened) throw std::runtime_error("the store did not open");
    facade = std::move(*opened);
    notes = std::make_unique<quendrile::notes::NoteActions>(*facade, channel, clock);
    ui::state::AppStateCompanions companions;
    notes->fillCompanions(companions);
    state = std::make_unique<ui::state::AppState>(*facade, channel, design::qdGalleryLocale(),
                                                  marks, clock, std::move(companions));
    notes->attach(*state);
    wait(state->load());
  }
  // Takes things down in reverse: the state first, then the note actions it was built with, then
  // the store both used. The event loop runs until the store's dispose has answered; only after
  // that do the members go, the temporary folder after the store object and the marks file kept in
  // it.
  ~Library() {
    state->dispose();
    state.reset();
    notes.reset();
    bool closed = false;
    QCoro::Task<> closing = [](QFuture<void> future, bool* done) -> QCoro::Task<> {
      co_await future;
      *done = true;
    }(facade->dispose(), &closed);
    spin([&] { return closed; });
  }
  void save(const std::string& id, Value::Map extra) {
    wait(facade->saveNote(screens::notes::testing::sampleNote(id, kNow, std::move(extra)),
                          std::nullopt));
  }

  std::shared_ptr<ui::state::testing::CallLog> log =
      std::make_shared<ui::state::testing::CallLog>();
  // Declaration order matters from here on: the scripted native side and the dictation channel are
  // both built over this messenger, and the marks need the folder's path.
  std::shared_ptr<channel::Messenger> messenger = channel::Messenger::make();
  ui::state::testing::ScriptedNative native{messenger, log};
  native::DictationChannel channel{messenger->interface(), "https://relay.example"};
  QTemporaryDir folder;
  ui::state::FileLocalMarks marks{folder.filePath(QStringLiteral("marks.json"))};
  dispatch::FakeClock clock{dispatch::Duration::zero(),
                            dispatch::WallTime(std::chrono::seconds(kNow))};
  std::unique_ptr<native::NativeQuendrileApi> facade;
  std::unique_ptr<quendrile::notes::NoteActions> notes;
  std::unique_ptr<ui::state::AppState> state;
};

// Stores the notes that the scenes ask for by id. Their to-dos add up to seven lines, two of them
// done, for the filled to-dos view.
void fill(Library& library) {
  library.save("typed", {{"title", "Product launch checklist"},
                         {"text",
                          "Confirm the launch date with marketing.\nDraft the release notes and "
                          "the help centre article.\nAsk support for the three most common "
                          "questions from the beta."},
                         {"fields", Value::map({{"todo", Value::list({"Draft release notes",
                                                                      "Book the demo room"})}})}});
  library.save(
      "meeting",
      {{"origin", "meeting"},
       {"title", "Pricing review with Acme"},
       {"text", "We went through the new price list and the rollout."},
       {"fields",
        Value::map(
            {{"summary",
              "Acme accepts the new price list from May. Rollout starts with the two pilot "
              "teams; the contract update follows once legal has signed off."},
             {"todo", Value::list({"Send the signed price list to Acme",
                                   "Ask legal for the contract update", "Plan the pilot rollout"})},
             {"decisions",
              Value::list({"New prices apply from 1 May", "Two pilot teams start first"})},
             {"outline", Value::list({"Price list", "Rollout", "Contract"})}})}});
  // The recording account named here is not the signed-in one, which is what makes the sheet of
  // this note show as expired.
  library.save("foreign",
               {{"origin", "meeting"},
                {"title", "Someone else's meeting"},
                {"text", "Kept for another account"},
                {"meta", Value::map({{"extra", Value::map({{"recording_account", "other"}})}})}});
  // Dated three days before the others: 86400 * 3 is 259200 seconds, which gives 2 March, 10:00
  // UTC. One to-do has blanks around it, while its done mark below is set without them.
  library.save(
      "weekly",
      {{"title", "Weekly sync"},
       {"created_at", kNow - 86400 * 3},
       {"fields",
        Value::map({{"todo", Value::list({"Update the roadmap", "  Share the agenda  "})}})}});
  // A done mark is addressed by note id and line text, not by position, so this text has to follow
  // the wording of the line stored above.
  library.notes->setTodoDone("meeting", "Ask legal for the contract update", true);
  library.notes->setTodoDone("weekly", "Share the agenda", true);
  // The notes were saved directly through the store facade, so the note actions are told to read
  // them again before a screen is drawn.
  wait(library.notes->refreshNotes());
}

// Shows one note sheet at the given size and saves its picture. An id that was never stored, such
// as "missing", is a valid input and gives the failed-load scene. The library must outlive the
// call, as the sheet works on its state.
bool renderSheet(Library& library, const std::string& id, bool readOnly, QSize size,
                 const QString& path) {
  NoteSheetServices services = noteSheetServices(*library.state);
  NoteSheet sheet(*library.state, id, ui::state::KnowledgeScope::device(), readOnly, services);
  sheet.resize(size);
  sheet.show();
  spin([&] { return !sheet.loading(); });
  // The source section is opened only after the load, so that the read-only picture includes the
  // source text.
  if (readOnly) sheet.setSourceOpen(true);
  spin([] { return false; }, 50);
  return qdSaveGrab(sheet, path);
}

bool renderTodos(Library& library, const QString& path) {
  TodosView view(*library.state, [](QWidget*, const std::string&) {});
  view.resize(760, 520);
  view.show();
  // Waits for the list to be known, not for it to have lines; the scene without to-dos has none to
  // wait for.
  spin([&] { return view.todos().has_value(); });
  spin([] { return false; }, 50);
  return qdSaveGrab(view, path);
}

const std::string kMeetingSummary =
    "Acme accepts the new price list from May. Rollout starts with the two pilot teams; the "
    "contract update follows once legal has signed off.\n\nOpen questions: who signs for "
    "Acme's subsidiaries, and whether the pilot teams keep their old rates until June.";

// One share sheet over scripted operations, staged by `scene`, saved to `path`.
bool renderShare(Library& library, const std::string& scene, const QString& path) {
  using namespace screens::notes::testing;
  // The script is declared before the sheet and staged before the sheet is built, because the
  // sheet starts loading from these answers.
  ShareScript script;
  std::map<std::string, std::string> copy;
  if (library.state->readinessPart().plan())
    copy = library.state->readinessPart().plan()->recording;
  script.workspaces.answerWith({workspace("org-a", "Acme Sales", {{"dept-1", "Enterprise"}}),
                                workspace("org-b", "Acme Support")});
  script.destinations.answerWith({destination("d-slack", "slack_webhook", "#pricing-updates"),
                                  destination("d-notion", "notion", "Customer wiki")});
  // Three deliveries in three different states. The third, d-other, is not among the destinations
  // answered above, so the picture also covers a delivery to an unlisted destination.
  const publication::Json published = view("published", "published",
                                           {{"d-slack", "slack_webhook", "sent"},
                                            {"d-notion", "notion", "queued"},
                                            {"d-other", "slack_webhook", "uncertain"}},
                                           "Pricing review with Acme", kMeetingSummary, "dept-1");
  const publication::Json revoked =
      view("revoked", "revoked",
           {{"d-slack", "slack_webhook", "sent"}, {"d-notion", "notion", "cancelled"}},
           "Pricing review with Acme", kMeetingSummary);
  // The stored record and its refresh give the same answer, so a refresh while the sheet is open
  // does not change the scene.
  if (scene == "published") {
    script.record.answerWith(published);
    script.refresh.answerWith(published);
  } else if (scene == "removed") {
    script.record.answerWith(revoked);
    script.refresh.answerWith(revoked);
  }
  if (scene == "working") script.publish.hold();
  if (scene == "loading") script.workspaces.hold();
  if (scene == "unconfirmed") {
    script.publish.failWith("network");
    script.failure = "network";
  }
  auto sheet = std::make_unique<SummaryShareSheet>(
      script.inputs(copy, "Pricing review with Acme", kMeetingSummary, scene != "signed-out",
                    library.state.get()));
  sheet->resize(SummaryShareSheet::maxWidth, SummaryShareSheet::maxHeight);
  sheet->show();
  // In the loading scene the workspaces are held back, so waiting for the load to end would only
  // use up the whole time limit.
  spin([&] { return scene == "loading" || !sheet->loading(); });
  const bool composes =
      scene == "composing" || scene == "working" || scene == "unconfirmed" || scene == "stale";
  if (composes) {
    spin([] { return false; }, 20);
    if (auto* workspaces = sheet->findChild<screens::knowledge::KnowledgeSelect*>(
            QStringLiteral("share-workspace"))) {
      workspaces->choose("org-a");
    }
    // Choosing the workspace starts the load of its destinations; the check box looked up next can
    // be found only once they are there.
    spin([&] { return !sheet->destinationsLoading(); });
    if (auto* box = sheet->findChild<QCheckBox*>(QStringLiteral("share-destination-d-slack"))) {
      box->click();
    }
    sheet->reviewBox()->click();
  }
  if (scene == "working" || scene == "unconfirmed") sheet->publish();
  // The script stops counting as current before the signal goes out, so whoever reacts to the
  // signal already finds the account changed.
  if (scene == "stale") {
    // The account changed while the sheet was open.
    script.current = false;
    library.state->accountChanges().call(std::nullopt);
  }
  spin([] { return false; }, 80);
  const bool saved = qdSaveGrab(*sheet, path);
  // The sheet goes before the held operations are drained, so late answers arrive with no sheet
  // left to change; the short pause lets them finish while the script still exists.
  sheet.reset();
  script.drain();
  spin([] { return false; }, 20);
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the application and any date formatting, so times are shown in UTC on every
  // machine.
  qputenv("TZ", "UTC");
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("notes-gallery"));
  QApplication app(argc, argv);
  dispatch::setMainQueue(new dispatch::QtMainQueue());
  QdFontFaces::registerAll();
  const QDir out(folder);

  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    applyQdTheme(app, buildQdTheme(brightness));
    // Builds the output path: kind "sheet" and scene "typed" in the light theme give
    // sheet-light-typed.png in the output folder.
    auto name = [&](const char* kind, const char* scene) {
      return out.filePath(QString("%1-%2-%3.png").arg(kind, theme, scene));
    };
    // Each theme gets a fresh store, so the to-dos view can be drawn empty before fill, and
    // nothing from the light round carries over into the dark one.
    Library library;
    // The render call stands left of the && so that it runs even after an earlier picture failed;
    // the other way round, one failure would skip the rest.
    ok = renderTodos(library, name("todos", "empty")) && ok;
    fill(library);
    ok = renderSheet(library, "typed", false, {680, 680}, name("sheet", "typed")) && ok;
    // The sheet puts the follow-up beside the body from a width of 840: 1040 gives the wide scene,
    // 680 the narrow one, whose extra height makes room for the whole column.
    ok = renderSheet(library, "meeting", false, {1040, 680}, name("sheet", "meeting-wide")) && ok;
    ok = renderSheet(library, "meeting", false, {680, 1280}, name("sheet", "meeting-narrow")) && ok;
    ok = renderSheet(library, "meeting", true, {680, 900}, name("sheet", "read-only")) && ok;
    ok = renderSheet(library, "foreign", false, {680, 420}, name("sheet", "expired")) && ok;
    ok = renderSheet(library, "missing", false, {680, 420}, name("sheet", "load-failed")) && ok;
    ok = renderTodos(library, name("todos", "lines")) && ok;
    for (const char* scene : {"composing", "working", "unconfirmed", "published", "removed",
                              "stale", "loading", "signed-out"}) {
      ok = renderShare(library, scene, name("share", scene)) && ok;
    }
  }
  // A single picture that could not be saved makes the exit code 1, though the others were still
  // written.
  return ok ? 0 : 1;
}
