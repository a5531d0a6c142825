// The knowledge dialogs offscreen over a real controller and the scripted store (the core's
// real store over a temporary database), themed, with a shown host window.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include "interface/design/qd_button.h"
#include "interface/screens/knowledge/knowledge_mutation_dialog.h"
#include "interface/screens/settings/tests/settings_test_app.h"
#include "interface/state/knowledge/tests/knowledge_fixture.h"

namespace quendrile::screens::knowledge::testing {

using ui::state::testing::run;
using ui::state::testing::settle;
using ui::state::testing::spinUntil;
using ui::state::testing::start;

// Made first, so that the application object is a QApplication.
struct ThemedApp {
  ThemedApp() { screens::testing::ensureThemedApp(); }
};

class DialogFixture : public ThemedApp, public ui::state::testing::KnowledgeFixture {
 protected:
  DialogFixture() {
    host.resize(800, 600);
    host.show();
    QApplication::processEvents();
  }
  ~DialogFixture() override { closeDialogs(); }

  // Closes what is still open and lets the closed dialogs go.
  void closeDialogs() {
    for (QDialog* dialog : host.findChildren<QDialog*>()) dialog->done(QDialog::Rejected);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Archives an entity or a field straight in the store (its first revision).
  void archive(const std::string& what, const std::string& id) {
    store.storeRequest(channel::Value::map({{"op", "knowledge_" + what + "_archive"},
                                            {"scope", ui::state::KnowledgeScope::device().toJson()},
                                            {"id", id},
                                            {"expected_revision", 1}}));
  }

  // The copy's text of a key, as the dialogs show it.
  std::string say(const char* key) const { return copy.text(key); }

  // The shown dialog of type D under the host, or nullptr.
  template <class D>
  D* shown() const {
    for (D* dialog : host.findChildren<D*>()) {
      if (dialog->isVisible()) return dialog;
    }
    return nullptr;
  }

  static void type(QWidget* dialog, const char* field, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(QString::fromLatin1(field));
    ASSERT_NE(edit, nullptr) << field;
    edit->setText(text);
  }

  static void escape(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
  }

  static void press(design::QdButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->label().toStdString();
    button->click();
  }

  std::string errorOf(const KnowledgeMutationDialog* dialog) const {
    return dialog->error().value_or(QString()).toStdString();
  }

  native::SettingsCopy copy;
  QWidget host;
};

}  // namespace quendrile::screens::knowledge::testing
