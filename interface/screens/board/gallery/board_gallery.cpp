// Renders the notes board in the light and the dark theme to PNG files for review: cards (title
// and second line, badges with "+N", a conflict, a dimmed card, pending and device-only), the
// empty and the filtered-empty board, loading, a failed load with Retry, the composer open and
// saving, and the board narrower than 700 pixels.
//
//   quendrile_board_gallery [output-folder] [--scale N]
//
// Writes board-<theme>-<cards|account|empty|no-match|loading|failed|composer|saving|narrow>.png.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "core/knowledge/classification.h"
#include "core/knowledge/entity.h"
#include "core/knowledge/knowledge.h"
#include "core/storage/store.h"
#include "interface/design/qd_font_faces.h"
#include "interface/design/qd_still_render.h"
#include "interface/design/qd_theme.h"
#include "interface/native/store_facade.h"
#include "interface/screens/board/board_view.h"
#include "interface/state/app_state.h"
#include "interface/state/detached_task.h"
#include "interface/state/knowledge/knowledge_controller.h"
#include "interface/state/local_marks.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/tests/event_loop.h"
#include "interface/state/tests/scripted_native.h"

using namespace quendrile;
using namespace quendrile::design;
using channel::Value;
using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

namespace {

// Seconds since the epoch. The fake clock stands at this time and the notes' times are offsets
// from it, so the pictures don't depend on the day they are made; fields in milliseconds take it
// times 1000.
constexpr std::int64_t kNow = 1'772'704'800;

// A few notes through the core's store: titled, classified with four labels, in conflict,
// saved for an account (pending) and plain.
void fill(const std::string& path) {
  storage::Store store = storage::Store::open(path);
  const knowledge::Scope device = knowledge::Scope::device();
  knowledge::Entity sales;
  sales.kind = knowledge::EntityKind::Department;
  sales.name = "Sales";
  const std::string salesId = store.knowledge_entity_upsert(device, sales, 0).record.id;
  knowledge::Entity mina;
  mina.kind = knowledge::EntityKind::Person;
  mina.name = "Mina Park";
  const std::string minaId = store.knowledge_entity_upsert(device, mina, 0).record.id;
  // With no account the note is saved as local only; with one, the flag is false and the account
  // goes along, so the two arguments can't contradict each other.
  const auto save = [&](const std::string& id, std::optional<std::string> title,
                        const std::string& text, std::int64_t at,
                        std::optional<std::string> account = std::nullopt) {
    note::Note made;
    made.id = id;
    made.origin = note::Origin::Quicknote;
    made.created_at = at;
    made.updated_at = at;
    made.title = std::move(title);
    made.text = text;
    store.save_note_with_local_only(made, !account.has_value(), account);
  };
  save("renewal", "Renewal call with Acme",
       "Agreed on the pilot scope and the dates for the next review; legal sends the revised "
       "terms by Friday.",
       kNow - 60);
  // Classifies the note just saved. A card lists entity names before tags and shows two labels, so
  // Sales and Mina Park are visible while "client" and "renewal" go behind "+2".
  knowledge::ClassificationPatch patch;
  patch.event_at_ms = (kNow - 60) * 1000;
  patch.timezone = "UTC";
  patch.utc_offset_minutes = 0;
  patch.department_ids = {salesId};
  patch.people = {knowledge::PersonRef{minaId, "internal", std::nullopt, std::nullopt}};
  patch.tags = std::vector<std::string>{"client", "renewal"};
  // The note has no tags yet, so the expected set is empty.
  patch.expected_tags = std::vector<std::string>{};
  store.knowledge_patch(device, "renewal", patch, 0, kNow * 1000);
  save("groceries", std::nullopt, "Oat milk, coffee beans, lemons and the good bread", kNow - 600);
  save("draft", "Roadmap draft", "Three themes for the second half: search, sharing, speed.",
       kNow - 3600);
  store.mark_note_conflict("draft", R"({"text":"their copy"})", 2);
  // The same id must be used for the scope and the context in main, or this note drops out of the
  // account picture and loses its pending badge.
  save("pending", "Interview notes", "Strong on systems design; follow up on the take-home.",
       kNow - 7200, std::string("user-1"));
  save("old", "Parking spot", "Level 3, row F, near the lifts.", kNow - 86400 * 40);
}

// One database in a temporary folder with the facade, state and board on top of it. Each instance
// starts afresh, so nothing done in one scene block reaches another.
struct World {
  explicit World(bool filled) {
    ui::state::testing::ensureEventLoop();
    // `fill` closes its own store when it returns, before the facade opens the same path.
    const std::string path = folder.filePath(QStringLiteral("quendrile.db")).toStdString();
    if (filled) fill(path);
    auto opened = run(native::NativeQuendrileApi::open(path, std::nullopt));
    facade = std::move(*opened.value);
    // The state takes the companions in its constructor, so the note actions must exist first;
    // they get the state through `attach` afterwards, before it loads.
    notes = std::make_unique<notes::NoteActions>(*facade, channel, clock);
    ui::state::AppStateCompanions companions;
    notes->fillCompanions(companions);
    state = std::make_unique<ui::state::AppState>(*facade, channel, qdGalleryLocale(), marks, clock,
                                                  std::move(companions));
    notes->attach(*state);
    run(state->load());
  }
  // Takes things down in reverse order of use: the board reads the state, the state holds
  // companions filled by the note actions, and these all work on the facade, which closes last.
  // The lambda wraps the facade's future in a task that `run` can wait for.
  ~World() {
    board.reset();
    state->dispose();
    state.reset();
    notes.reset();
    run([](QFuture<void> closed) -> QCoro::Task<> { co_await closed; }(facade->dispose()));
  }

  // Replaces any earlier board, so a reference returned before is no longer valid.
  screens::board::BoardView& show(int width = 900, int height = 640) {
    board = std::make_unique<screens::board::BoardView>(*state);
    board->resize(width, height);
    board->show();
    idle();
    return *board;
  }
  // The first settle lets a load that is only queued begin, as it would otherwise pass for a
  // finished one; the last lets the board take up the result.
  void idle() {
    settle();
    spinUntil([this] { return !state->knowledge().loading(); });
    settle();
  }

  // Members are initialised in this order: `marks` needs the folder, and `native` and `channel`
  // need the messenger. The folder is destroyed after all of them.
  QTemporaryDir folder;
  std::shared_ptr<ui::state::testing::CallLog> log =
      std::make_shared<ui::state::testing::CallLog>();
  std::shared_ptr<channel::Messenger> messenger = channel::Messenger::make();
  ui::state::testing::ScriptedNative native{messenger, log};
  ui::state::FileLocalMarks marks{folder.filePath(QStringLiteral("marks.json"))};
  dispatch::FakeClock clock{dispatch::Duration::zero(),
                            dispatch::WallTime(std::chrono::seconds(kNow))};
  native::DictationChannel channel{messenger->interface(), "https://relay.example"};
  std::unique_ptr<native::NativeQuendrileApi> facade;
  std::unique_ptr<notes::NoteActions> notes;
  std::unique_ptr<ui::state::AppState> state;
  std::unique_ptr<screens::board::BoardView> board;
};

}  // namespace

int main(int argc, char** argv) {
  // Set before any local date is worked out, so the dates on the cards are the same on every
  // machine.
  qputenv("TZ", "UTC");
  const QString folder = qdPrepareStillRendering(argc, argv, QStringLiteral("board-gallery"));
  QApplication app(argc, argv);
  QdFontFaces::registerAll();
  const QDir out(folder);
  bool ok = true;
  for (const auto brightness : {QdBrightness::light, QdBrightness::dark}) {
    const QString theme = brightness == QdBrightness::light ? "light" : "dark";
    applyQdTheme(app, buildQdTheme(brightness));
    const auto path = [&](const char* scene) {
      return out.filePath(QString("board-%1-%2.png").arg(theme, QString::fromLatin1(scene)));
    };
    {
      World world(true);
      screens::board::BoardView& board = world.show();
      // The parking note faded on the notes list; the interview note is this account's and
      // waits for its upload.
      screens::board::BoardContext context = board.model().context();
      // Goes to the model alone; the application state isn't told. The copy is passed back
      // unchanged, so only cards touched by these three fields are announced as changed.
      context.dimmedIds = {"old"};
      context.userId = "user-1";
      context.canSync = true;
      board.model().setContext(context, board.model().copy());
      settle();
      // The grab stands left of `&& ok`, so after one failure the remaining pictures are still
      // written.
      ok = qdSaveGrab(board, path("cards")) && ok;
      // The account's own notes: the interview note waits for its upload.
      run(world.state->knowledge().setScope(ui::state::KnowledgeScope::of("user-1")));
      settle();
      ok = qdSaveGrab(board, path("account")) && ok;
      run(world.state->knowledge().setScope(ui::state::KnowledgeScope::device()));
      settle();

      // 600 is below `kWideToolbar` (700), so the search field leaves the menu row.
      board.resize(600, 640);
      settle();
      ok = qdSaveGrab(board, path("narrow")) && ok;
      board.resize(900, 640);

      board.openComposer();
      board.composerField()->setPlainText("Call the venue about the projector");
      settle();
      ok = qdSaveGrab(board, path("composer")) && ok;
      // Started without waiting, because `run` would return only after the save and there would be
      // no saving state left to grab.
      ui::state::runDetached(board.commitComposer(), "gallery save");
      // Delivers only the pending layout requests. A full turn of the event loop could finish the
      // save before the grab.
      QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
      ok = qdSaveGrab(board, path("saving")) && ok;
      spinUntil([&] { return !board.saving(); });
      world.idle();

      board.searchField()->setText("nothing like this");
      // Applies the text at once instead of waiting out the 170 ms search delay.
      board.submitSearch();
      world.idle();
      ok = qdSaveGrab(board, path("no-match")) && ok;

      // Text where a number belongs makes the query fail, which brings up the failure row with
      // Retry.
      run(world.state->knowledge().setFilter(
          ui::state::KnowledgeFilter(Value::Map{{"from_ms", "not a number"}}), std::nullopt));
      world.idle();
      ok = qdSaveGrab(board, path("failed")) && ok;
    }
    {
      World world(false);
      screens::board::BoardView& board = world.show();
      ok = qdSaveGrab(board, path("empty")) && ok;
      // Also detached: the grab follows with no wait between, while the refresh is still under
      // way.
      ui::state::runDetached(world.state->knowledge().refresh(), "gallery refresh");
      ok = qdSaveGrab(board, path("loading")) && ok;
      // Lets the refresh end before the world is torn down.
      world.idle();
    }
  }
  return ok ? 0 : 1;
}
