// The entry and the library page over a loaded application state with its account side and a
// real recording controller: notes and recording folders written straight to the store and
// disk, the page and entry shown in a window, their parts found by name.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "interface/design/qd_button.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_text.h"
#include "interface/screens/library/local_library.h"
#include "interface/screens/recordings/recording_widgets.h"
#include "interface/state/detached_task.h"
#include "interface/state/tests/event_loop.h"

// The recording screens' fixture finds the event-loop helpers through its namespace.
namespace quendrile::screens::recordings::testing {
using ui::state::testing::run;
using ui::state::testing::settle;
}  // namespace quendrile::screens::recordings::testing

#include "interface/screens/recordings/tests/screen_fixture.h"

namespace quendrile::screens::library::testing {

using channel::Value;
using ui::state::KnowledgeScope;
using ui::state::testing::settle;

class LibraryFixture : public recordings::testing::ScreenFixture {
 protected:
  // A device note straight into the store.
  void saveNote(const std::string& id, std::int64_t seconds, const std::string& text = {}) {
    store.storeRequest(
        Value::map({{"op", "note_save"},
                    {"note", Value::map({{"id", id},
                                         {"schema", 1},
                                         {"origin", "quicknote"},
                                         {"created_at", seconds},
                                         {"updated_at", seconds},
                                         {"text", text.empty() ? "text of " + id : text}})}}));
  }
  // A recording folder on disk, owned by `owner` (none: the device), in `phase`.
  void writeRecording(const std::string& id, std::optional<std::string> owner,
                      const std::string& phase = "saved") {
    Value::Map members = session(id);
    members.insert_or_assign("phase", phase);
    if (owner) members.insert_or_assign("ownerAccount", *owner);
    if (owner) members.insert_or_assign("processingAccount", *owner);
    writeSession(id, members);
    if (phase == "saved") writeText(folderOf(id) + "/recording.m4a", "audio");
  }
  // "knowledge_exists" answers true only for the given scopes.
  void notesIn(std::vector<KnowledgeScope> scopes) {
    store.adjustKnowledge = [this, scopes](const std::string& op, Value::Map& answer) {
      if (op != "knowledge_exists") return;
      const Value scope = store.knowledgeRequests.back().at("scope");
      bool found = false;
      for (const KnowledgeScope& each : scopes) found = found || each.toJson() == scope;
      answer.insert_or_assign("exists", found);
    };
  }
  // Closes the window and the state, so that a table's next case starts afresh.
  void closeState() {
    window.reset();
    settle();
    state->dispose();
    settle();
    state.reset();
    flows.reset();
  }
  std::size_t sent(const std::string& op) const { return store.knowledgeRequestsOf(op).size(); }

  LocalLibraryEntry& entry() {
    entryWidget = new LocalLibraryEntry(*state, [this] { ++opened; });
    show(entryWidget, 400, 120);
    return *entryWidget;
  }
  // The page; with `onBack` its header has the back button.
  LocalLibraryScreen& page(std::function<void()> onBack = {}) {
    screen = new LocalLibraryScreen(*state, std::move(onBack));
    show(screen);
    return *screen;
  }
  template <class T = QWidget>
  T* named(const QString& name) const {
    for (T* found : window->findChildren<T*>(name)) {
      if (found->isVisibleTo(window.get())) return found;
    }
    return nullptr;
  }
  QString textOf(const QString& name) const {
    auto* text = named<design::QdText>(name);
    return text ? text->text() : QString();
  }
  std::vector<std::string> itemIds() const {
    std::vector<std::string> ids;
    for (const auto& item : screen->items()) ids.push_back(item.summary.id);
    return ids;
  }

  LocalLibraryEntry* entryWidget = nullptr;
  LocalLibraryScreen* screen = nullptr;
  int opened = 0;
};

}  // namespace quendrile::screens::library::testing
