// The manager: its sections list what is not archived, actions run one at a time and end with
// a catalogue refresh, failures show their texts, a view tap switches the board, and closing
// or a scope change leave nothing behind.
#include "interface/screens/knowledge/knowledge_manager.h"

#include <QProgressBar>

#include "interface/design/qd_segment.h"
#include "interface/screens/knowledge/knowledge_scope_guard.h"
#include "interface/screens/knowledge/tests/dialog_fixture.h"
#include "interface/screens/settings/settings_icon_button.h"

namespace quendrile::screens::knowledge::testing {
namespace {

using channel::Value;
using ui::state::KnowledgeScope;

// The catalogue holds an archived person and an archived field beside the live ones, so the
// section lists can go wrong in a visible way. Gone and Old must not turn up in any of them.
class ManagerTest : public DialogFixture {
 protected:
  // The refresh stands at the end, because the manager lists what the controller has read and not
  // what was last written to the store.
  ManagerTest() {
    ann = entity("person", "Ann");
    const std::string gone = entity("person", "Gone");
    archive("entity", gone);
    entity("company", "Acme");
    upsert("field", Value::map({{"id", ""},
                                {"name", "Stage"},
                                {"kind", "single_select"},
                                {"options", Value::List{}}}));
    const std::string oldField = upsert(
        "field",
        Value::map({{"id", ""}, {"name", "Old"}, {"kind", "text"}, {"options", Value::List{}}}));
    archive("field", oldField);
    weekly = view("Weekly", {{"query", Value("plan")}});
    run(controller.refresh());
  }
  // Managers and editors still open are closed here, before the base class with the controller
  // they were opened on is destroyed.
  ~ManagerTest() override { closeDialogs(); }

  KnowledgeManager* open() {
    outcome = start(showKnowledgeManager(&host, controller, copy));
    return shown<KnowledgeManager>();
  }

  // Row names in the order shown. The rows are fetched anew on each call, so the result reflects
  // the section and catalogue of that moment.
  static QStringList names(const KnowledgeManager* manager) {
    QStringList found;
    for (const auto* row : manager->rows()) found << row->name();
    return found;
  }

  std::string ann;
  std::string weekly;
  std::shared_ptr<native::testing::Outcome<native::testing::Unit>> outcome;
};

TEST_F(ManagerTest, SectionsListWhatIsNotArchivedAndViewsHaveNoAdd) {
  KnowledgeManager* manager = open();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->windowTitle().toStdString(), say("knowledge_manage"));
  // Views must stay last: the tooltip check after the loop reads the first row of whichever
  // section was selected at the end. Departments are empty, which covers a section without rows.
  const std::pair<const char*, QStringList> sections[] = {
      {"person", {"Ann"}},   {"company", {"Acme"}}, {"department", {}},
      {"fields", {"Stage"}}, {"views", {"Weekly"}},
  };
  EXPECT_EQ(manager->section(), "person") << "it opens on people";
  for (const auto& [section, expected] : sections) {
    manager->sections()->option(section)->click();
    EXPECT_EQ(manager->section(), section);
    EXPECT_EQ(names(manager), expected) << section;
    EXPECT_EQ(manager->addButton()->isVisibleTo(manager), QString(section) != "views") << section;
  }
  // The last section of the loop is still open, so this row is the Weekly view. A view is deleted,
  // whereas an entity is archived, and the tooltip has to tell the two apart.
  EXPECT_EQ(manager->rows()[0]->trailing()->toolTip().toStdString(), say("history_delete"));
  manager->sections()->option("person")->click();
  EXPECT_EQ(manager->rows()[0]->trailing()->toolTip().toStdString(), say("knowledge_archive"));
  escape(manager);
  EXPECT_TRUE(outcome->settled) << "Escape is Cancel";
}

TEST_F(ManagerTest, ArchivingRunsAsOneActionAndEndsWithARefresh) {
  KnowledgeManager* manager = open();
  // From here the store withholds its answers, so the busy state can be examined while the archive
  // is still running.
  store.holdKnowledge = true;
  // Empties the record of sent requests, so the list compared below starts with the archive.
  sent();
  manager->rows()[0]->trailing()->click();
  EXPECT_TRUE(manager->busy());
  EXPECT_TRUE(manager->progress()->isVisibleTo(manager));
  EXPECT_FALSE(manager->addButton()->isEnabled());
  EXPECT_FALSE(manager->cancelButton()->isEnabled());
  EXPECT_FALSE(manager->sections()->isEnabled());
  EXPECT_FALSE(manager->rows()[0]->isEnabled());
  escape(manager);
  EXPECT_TRUE(manager->isVisible()) << "Escape does nothing while busy";
  // Two releases are needed. The first answers the archive, whereupon the manager starts the
  // refresh, and those requests are held in turn until the second.
  store.releaseAll();
  store.releaseAll();  // the refresh after it
  EXPECT_FALSE(manager->busy());
  // The order shows that the archive was sent first and the catalogue read again after it. Reading
  // earlier could have brought back the state with Ann still in it.
  EXPECT_EQ(sent(), (std::vector<std::string>{"knowledge_entity_archive", "knowledge_query",
                                              "knowledge_entity_list", "knowledge_field_list",
                                              "knowledge_view_list"}));
  EXPECT_EQ(store.knowledgeRequestsOf("knowledge_entity_archive").back().at("id"), Value(ann));
  // Ann was the one live person, so the section is now empty.
  EXPECT_TRUE(names(manager).isEmpty());
  EXPECT_FALSE(manager->error().has_value());
}

TEST_F(ManagerTest, FailuresShowTheConflictOrTheInvalidText) {
  KnowledgeManager* manager = open();
  // The request itself succeeds but the answer says it was not applied. That is a conflict, which
  // has its own text, unlike a request that fails outright.
  store.adjustKnowledge = [](const std::string& op, Value::Map& answer) {
    if (op == "knowledge_entity_archive") answer.insert_or_assign("applied", Value(false));
  };
  manager->rows()[0]->trailing()->click();
  EXPECT_EQ(manager->error().value_or(QString()).toStdString(), say("knowledge_conflict"));
  // The hook is removed first, so the next failure comes from the core error alone. Its raw
  // message is not shown to the user; the general text for invalid input takes its place.
  store.adjustKnowledge = nullptr;
  store.failWithCore("knowledge_entity_archive", 1, "disk I/O error");
  manager->rows()[0]->trailing()->click();
  EXPECT_EQ(manager->error().value_or(QString()).toStdString(), say("knowledge_invalid"));
  EXPECT_FALSE(manager->busy());
  // Switching the section does not count as an action, so it leaves the message standing.
  manager->sections()->option("company")->click();
  EXPECT_TRUE(manager->error().has_value()) << "the error stays until the next action";
}

TEST_F(ManagerTest, AddAndRowTapsOpenTheEditorsAndKeepTheManagerBusyUntilTheyClose) {
  KnowledgeManager* manager = open();
  manager->sections()->option("company")->click();
  press(manager->addButton());
  auto* editor = shown<KnowledgeMutationDialog>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->windowTitle().toStdString(), say("knowledge_companies"));
  // The action lasts as long as its editor is open, so the manager stays busy until the dialog is
  // saved or cancelled.
  EXPECT_TRUE(manager->busy());
  type(editor, "knowledge-entity-name", "Beta");
  press(editor->saveButton());
  EXPECT_FALSE(manager->busy());
  // Beta appears without the test asking for a refresh, because a saved editor ends in one just as
  // archiving does.
  EXPECT_EQ(names(manager), (QStringList{"Acme", "Beta"}));

  manager->sections()->option("fields")->click();
  manager->rows()[0]->click();
  editor = shown<KnowledgeMutationDialog>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->findChild<QLineEdit*>("knowledge-field-name")->text(), "Stage");
  press(editor->cancelButton());
  EXPECT_FALSE(manager->busy());
  EXPECT_FALSE(manager->error().has_value()) << "a cancelled editor is no failure";
}

TEST_F(ManagerTest, TappingAViewSwitchesTheBoardEvenWhenTheNameDialogIsCancelled) {
  KnowledgeManager* manager = open();
  manager->sections()->option("views")->click();
  manager->rows()[0]->click();
  // The board has already switched when the name dialog appears. The switch does not wait for the
  // dialog's result, so cancelling has nothing to undo.
  EXPECT_EQ(controller.viewId(), weekly);
  EXPECT_EQ(controller.filter().query(), "plan");
  auto* rename = shown<KnowledgeMutationDialog>();
  ASSERT_NE(rename, nullptr);
  EXPECT_EQ(rename->findChild<QLineEdit*>("knowledge-view-name")->text(), "Weekly");
  press(rename->cancelButton());
  EXPECT_FALSE(manager->busy());
  EXPECT_EQ(controller.viewId(), weekly);
  // Cancelling the dialog must not write the view back, not even with its name unchanged.
  EXPECT_TRUE(store.knowledgeRequestsOf("knowledge_view_upsert").empty());

  // Deleting the view.
  manager->rows()[0]->trailing()->click();
  EXPECT_TRUE(names(manager).isEmpty());
}

TEST_F(ManagerTest, ClosingTheManagerWhileAnArchiveRunsLeavesNothingBehind) {
  QPointer<KnowledgeManager> manager = open();
  store.holdKnowledge = true;
  manager->rows()[0]->trailing()->click();
  // Escape and the Cancel button are both blocked while an action runs, so the dialog is ended
  // directly, as a close from outside would do.
  manager->done(QDialog::Rejected);
  EXPECT_TRUE(outcome->settled);
  settle();
  // Deletions requested with deleteLater wait in the event queue. Sending them explicitly makes
  // sure the manager is gone before the held answers arrive.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(manager.isNull());
  // The answers now arrive for an action whose dialog no longer exists. The second call lets go of
  // whatever a refresh may have sent after the first, and neither may touch the deleted manager or
  // open a dialog.
  store.releaseAll();
  store.releaseAll();
  EXPECT_EQ(shown<KnowledgeManager>(), nullptr);
  EXPECT_EQ(shown<KnowledgeMutationDialog>(), nullptr);
}

TEST_F(ManagerTest, AScopeChangeReplacesTheContentByTheNotice) {
  KnowledgeManager* manager = open();
  EXPECT_FALSE(manager->guard()->expired());
  controller.invalidateOwnership();
  EXPECT_TRUE(manager->guard()->expired());
  // The notice's own Cancel is the way out once the content is replaced, and it must settle the
  // outcome like an ordinary close.
  press(manager->guard()->expiredCancel());
  EXPECT_TRUE(outcome->settled);
}

}  // namespace
}  // namespace quendrile::screens::knowledge::testing
