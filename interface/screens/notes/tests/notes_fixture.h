// A device for the note screens: the application state over a real store file through the
// facade, with its note actions, account side and relay (the synchronisation tests' device) and
// the cloud templates of such a build, and a few notes written straight into the store.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>

#include "interface/design/qd_text.h"
#include "interface/screens/notes/note_sheet.h"
#include "interface/screens/notes/tests/note_samples.h"
#include "interface/state/notes/note_actions.h"
#include "interface/state/sync/tests/sync_fixture.h"
#include "interface/state/templates/cloud_templates.h"

namespace quendrile::screens::notes::testing {

using channel::Value;
using sync::testing::Device;
using sync::testing::kNow;
using sync::testing::LoopbackRelay;
using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;

// A transcript segment as the store keeps it.
inline Value segment(const std::string& text) {
  return Value::map({{"t0_ms", 0}, {"t1_ms", 1000}, {"text", text}, {"lang", "en"}});
}

class NotesDevice : public ::testing::Test {
 protected:
  // A note saved plainly; `extra` members are added or replace the defaults.
  void save(const std::string& id, Value::Map extra) {
    const Value::Map note = sampleNote(id, kNow, std::move(extra));
    const auto saved = run(device.facade->saveNote(note, std::nullopt));
    ASSERT_TRUE(saved.ok()) << id << ": " << saved.failure();
  }
  std::optional<Value::Map> stored(const std::string& id) {
    return run(device.facade->getNote(id)).value.value_or(std::nullopt);
  }
  std::string storedText(const std::string& id) {
    auto note = stored(id);
    return note && note->contains("text") ? note->at("text").asText() : "(none)";
  }

  LoopbackRelay relay;
  Device device{relay};
  // A build with the relay and a sign-in offers the templates.
  std::unique_ptr<templates::CloudTemplates> cloud = [this] {
    auto made = std::make_unique<templates::CloudTemplates>(*device.facade, relay.base());
    made->attach(*device.state, *device.flows, device.notes.get());
    return made;
  }();
};

// The sheet's services over the device, with the clipboard and the discard question recorded.
struct RecordedServices {
  explicit RecordedServices(ui::state::AppState& state) : services(noteSheetServices(state)) {
    services.copyText = [this](const QString& text) { copied.push_back(text.toStdString()); };
    services.confirmDiscard = [this](QWidget*) -> QCoro::Task<bool> {
      ++discardQuestions;
      co_return discardAnswer;
    };
  }
  NoteSheetServices services;
  std::vector<std::string> copied;
  int discardQuestions = 0;
  bool discardAnswer = true;
};

template <class T = QWidget>
T* child(const QWidget* root, const char* name) {
  return root->findChild<T*>(QString::fromLatin1(name));
}

// The visible widget of that name, or none
// (Widgets a layout takes in show on the next turn of the event loop.)
template <class T = QWidget>
T* shown(const QWidget* root, const char* name) {
  QCoreApplication::processEvents();
  for (T* found : root->findChildren<T*>(QString::fromLatin1(name))) {
    if (found->isVisibleTo(root->window())) return found;
  }
  return nullptr;
}

inline std::string textOf(const QWidget* widget) {
  if (auto* text = qobject_cast<const QLabel*>(widget)) return text->text().toStdString();
  if (auto* text = dynamic_cast<const design::QdText*>(widget)) return text->text().toStdString();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    return button->text().toStdString();
  }
  return {};
}

}  // namespace quendrile::screens::notes::testing
