// The field, entity and save-view editors and the mutation dialog they share: what they send,
// what they refuse before sending, the failure texts, Escape during a save, and the scope guard.
#include "interface/screens/knowledge/knowledge_editors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>

#include "interface/design/qd_style.h"
#include "interface/screens/knowledge/knowledge_kind.h"
#include "interface/screens/knowledge/knowledge_scope_guard.h"
#include "interface/screens/knowledge/tests/dialog_fixture.h"

namespace quendrile::screens::knowledge::testing {
namespace {

using channel::Value;
using ui::state::KnowledgeScope;
using ui::state::testing::kKnowledgeNowMs;

class EditorsTest : public DialogFixture {
 protected:
  void chooseKind(KnowledgeMutationDialog* dialog, const char* kind) {
    auto* combo = dialog->findChild<QComboBox*>("knowledge-field-kind");
    combo->setCurrentIndex(combo->findData(QString::fromLatin1(kind)));
  }
  QWidget* optionsArea(KnowledgeMutationDialog* dialog) {
    return dialog->findChild<QWidget*>("knowledge-field-options-area");
  }
};

TEST(KnowledgeKindLabel, NamesEveryKindAndShowsOthersAsThemselves) {
  const native::SettingsCopy copy;
  const std::pair<const char*, const char*> cases[] = {
      {"person", "knowledge_people"},
      {"company", "knowledge_companies"},
      {"department", "knowledge_departments"},
      {"text", "knowledge_text"},
      {"number", "knowledge_number"},
      {"date", "knowledge_date"},
      {"single_select", "knowledge_single_select"},
      {"multi_select", "knowledge_multi_select"},
  };
  for (const auto& [kind, key] : cases) {
    EXPECT_EQ(knowledgeKindLabel(copy, kind).toStdString(), copy.text(key)) << kind;
  }
  EXPECT_EQ(knowledgeKindLabel(copy, "person").toStdString(), "People");
  EXPECT_EQ(knowledgeKindLabel(copy, "rating").toStdString(), "rating");
}

TEST_F(EditorsTest, BlankNamesAreRefusedBeforeSendingAndTheDialogStays) {
  const ui::state::KnowledgeRepository repository = controller.repository();
  struct Case {
    const char* name;
    std::function<QCoro::Task<>()> open;
    const char* field;
  };
  const Case cases[] = {
      {"field", [&] { return showKnowledgeFieldEditor(&host, repository, copy); },
       "knowledge-field-name"},
      {"entity", [&] { return showKnowledgeEntityEditor(&host, repository, copy, "person"); },
       "knowledge-entity-name"},
      {"view", [&] { return showKnowledgeSaveView(&host, controller, copy); },
       "knowledge-view-name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto outcome = start(c.open());
    auto* dialog = shown<KnowledgeMutationDialog>();
    ASSERT_NE(dialog, nullptr);
    type(dialog, c.field, "  \t ");
    press(dialog->saveButton());
    EXPECT_EQ(errorOf(dialog), say("knowledge_invalid"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->busy());
    EXPECT_EQ(dialog->findChild<QLineEdit*>(c.field)->text(), "  \t ") << "the typed text stays";
    EXPECT_TRUE(dialog->findChild<QLineEdit*>(c.field)->property(design::kQdErrorProperty).toBool())
        << "the refused field is marked";
    EXPECT_TRUE(store.knowledgeRequests.empty());
    press(dialog->cancelButton());
    EXPECT_TRUE(outcome->settled);
  }
}

TEST_F(EditorsTest, NewOptionsAreTrimmedKeptInOrderAndSentOnceAcrossARetry) {
  run(controller.refresh());
  auto outcome = start(showKnowledgeFieldEditor(&host, controller.repository(), copy));
  auto* dialog = shown<KnowledgeMutationDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(optionsArea(dialog)->isVisible()) << "a text field has no options";
  type(dialog, "knowledge-field-name", "  Colour ");
  chooseKind(dialog, "multi_select");
  EXPECT_TRUE(optionsArea(dialog)->isVisible()) << "shown at once for a select kind";
  dialog->findChild<QPlainTextEdit*>("knowledge-field-options")
      ->setPlainText(QStringLiteral("  Red  \n\nBlue\nRed"));

  store.failWithCore("knowledge_field_upsert", 1, "disk I/O error");
  press(dialog->saveButton());
  EXPECT_EQ(errorOf(dialog), say("content_save_failed"));
  EXPECT_TRUE(dialog->isVisible());
  press(dialog->saveButton());
  EXPECT_FALSE(dialog->isVisible()) << "closed on success";
  settle();
  EXPECT_TRUE(outcome->settled);

  const auto sent = store.knowledgeRequestsOf("knowledge_field_upsert");
  ASSERT_EQ(sent.size(), 2u);
  const std::string stamp = std::to_string(kKnowledgeNowMs * 1000);
  const Value expectedOptions = Value::list({
      Value::map({{"id", "option-" + stamp + "-0"}, {"label", "Red"}}),
      Value::map({{"id", "option-" + stamp + "-1"}, {"label", "Blue"}}),
      Value::map({{"id", "option-" + stamp + "-2"}, {"label", "Red"}}),
  });
  for (const auto& request : sent) {
    EXPECT_EQ(request.at("field"), Value::map({{"id", ""},
                                               {"name", "Colour"},
                                               {"kind", "multi_select"},
                                               {"options", expectedOptions}}));
    EXPECT_EQ(request.at("expected_revision"), Value(0));
  }
  run(controller.refresh());
  ASSERT_EQ(controller.fields().size(), 1u);
  EXPECT_EQ(controller.fields()[0].options.size(), 3u) << "the store holds three options";
}

TEST_F(EditorsTest, SwitchingBackToTextSendsNoOptions) {
  auto outcome = start(showKnowledgeFieldEditor(&host, controller.repository(), copy));
  auto* dialog = shown<KnowledgeMutationDialog>();
  type(dialog, "knowledge-field-name", "Notes");
  chooseKind(dialog, "single_select");
  dialog->findChild<QPlainTextEdit*>("knowledge-field-options")->setPlainText("A\nB");
  chooseKind(dialog, "text");
  EXPECT_FALSE(optionsArea(dialog)->isVisible());
  press(dialog->saveButton());
  EXPECT_TRUE(outcome->settled);
  const auto field = store.knowledgeRequestsOf("knowledge_field_upsert").back().at("field");
  EXPECT_EQ(field.asMap().at("kind"), Value("text"));
  EXPECT_EQ(field.asMap().at("options"), Value(Value::List{}));
}

TEST_F(EditorsTest, AnExistingFieldKeepsItsKindAndArchivesAnOptionOnItsCopy) {
  upsert("field",
         Value::map({{"id", ""},
                     {"name", "Stage"},
                     {"kind", "single_select"},
                     {"options", Value::list({Value::map({{"id", "o1"}, {"label", "Lead"}}),
                                              Value::map({{"id", "o2"}, {"label", "Won"}})})}}));
  run(controller.refresh());
  const ui::state::KnowledgeField field = controller.fields().at(0);

  auto outcome = start(showKnowledgeFieldEditor(&host, controller.repository(), copy, field));
  auto* dialog = shown<KnowledgeMutationDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->findChild<QComboBox*>("knowledge-field-kind")->isEnabled());
  EXPECT_TRUE(optionsArea(dialog)->isVisible());
  auto* box = dialog->findChild<QCheckBox*>("knowledge-option-archived-1");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->toolTip().toStdString(), say("knowledge_archive"));
  box->setChecked(true);
  dialog->findChild<QLineEdit*>("knowledge-option-label-0")->setText(" Lead in ");
  const Value::Map& stored = controller.fields().at(0).options.at(1);
  EXPECT_NE(stored.contains("archived") ? stored.at("archived") : Value(), Value(true))
      << "the controller's record is untouched";
  EXPECT_EQ(controller.fields().at(0).options.at(0).at("label"), Value("Lead"));

  press(dialog->saveButton());
  EXPECT_TRUE(outcome->settled);
  const auto request = store.knowledgeRequestsOf("knowledge_field_upsert").back();
  EXPECT_EQ(request.at("expected_revision"), Value(field.revision));
  const Value::Map& sent = request.at("field").asMap();
  EXPECT_EQ(sent.at("id"), Value(field.id));
  EXPECT_EQ(sent.at("kind"), Value("single_select"));
  const Value::List& options = sent.at("options").asList();
  ASSERT_EQ(options.size(), 2u);
  EXPECT_EQ(options[0].asMap().at("label"), Value(" Lead in ")) << "edited labels go untrimmed";
  EXPECT_EQ(options[1].asMap().at("archived"), Value(true));
}

TEST_F(EditorsTest, TheEntityEditorCreatesRenamesAndShowsAConflict) {
  auto outcome = start(showKnowledgeEntityEditor(&host, controller.repository(), copy, "company"));
  auto* dialog = shown<KnowledgeMutationDialog>();
  EXPECT_EQ(dialog->windowTitle().toStdString(), say("knowledge_companies"));
  type(dialog, "knowledge-entity-name", "  Acme ");
  press(dialog->saveButton());
  EXPECT_TRUE(outcome->settled);
  run(controller.refresh());
  ASSERT_EQ(controller.entities().size(), 1u);
  const ui::state::KnowledgeEntity acme = controller.entities()[0];
  EXPECT_EQ(acme.name, "Acme");

  // Renamed elsewhere meanwhile: this rename carries the old revision.
  store.storeRequest(Value::map(
      {{"op", "knowledge_entity_upsert"},
       {"scope", KnowledgeScope::device().toJson()},
       {"entity", Value::map({{"id", acme.id}, {"kind", "company"}, {"name", "Acme Inc"}})},
       {"expected_revision", acme.revision}}));
  outcome = start(showKnowledgeEntityEditor(&host, controller.repository(), copy, "company", acme));
  dialog = shown<KnowledgeMutationDialog>();
  EXPECT_EQ(dialog->findChild<QLineEdit*>("knowledge-entity-name")->text(), "Acme");
  type(dialog, "knowledge-entity-name", "Acme Ltd");
  press(dialog->saveButton());
  EXPECT_EQ(errorOf(dialog), say("knowledge_conflict"));
  EXPECT_EQ(dialog->findChild<QLineEdit*>("knowledge-entity-name")->text(), "Acme Ltd");
  const auto request = store.knowledgeRequestsOf("knowledge_entity_upsert").back();
  EXPECT_EQ(request.at("entity"),
            Value::map({{"id", acme.id}, {"kind", "company"}, {"name", "Acme Ltd"}}));
  EXPECT_EQ(request.at("expected_revision"), Value(acme.revision));
  escape(dialog);
  EXPECT_TRUE(outcome->settled) << "Escape is Cancel";
}

TEST_F(EditorsTest, EscapeAndCancelDoNothingWhileASaveRuns) {
  auto outcome = start(showKnowledgeEntityEditor(&host, controller.repository(), copy, "person"));
  auto* dialog = shown<KnowledgeMutationDialog>();
  type(dialog, "knowledge-entity-name", "Ann");
  store.holdKnowledge = true;
  press(dialog->saveButton());
  ASSERT_TRUE(dialog->busy());
  EXPECT_FALSE(dialog->cancelButton()->isEnabled());
  EXPECT_FALSE(dialog->saveButton()->isEnabled());
  escape(dialog);
  dialog->reject();
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(outcome->settled);
  store.releaseAll();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(outcome->settled);
}

TEST_F(EditorsTest, ADialogClosedWhileItsRequestRunsIsLeftAlone) {
  auto outcome = start(showKnowledgeEntityEditor(&host, controller.repository(), copy, "person"));
  QPointer<KnowledgeMutationDialog> dialog = shown<KnowledgeMutationDialog>();
  type(dialog, "knowledge-entity-name", "Ann");
  store.holdKnowledge = true;
  store.failWithCore("knowledge_entity_upsert", 1, "disk I/O error");
  press(dialog->saveButton());
  dialog->done(QDialog::Rejected);  // as the expired notice's Cancel closes it
  EXPECT_TRUE(outcome->settled);
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(dialog.isNull()) << "released once closed";
  store.releaseAll();  // AddressSanitizer: nothing of the dialog is touched
}

TEST_F(EditorsTest, ASavedViewHoldsTheFilterOfTheMomentItOpenedAndTheBoardSwitches) {
  saveNote("n1");
  run(controller.refresh());
  const ui::state::KnowledgeFilter opened(Value::Map{{"query", Value("text")}});
  run(controller.setFilter(opened, std::nullopt));

  auto outcome = start(showKnowledgeSaveView(&host, controller, copy));
  auto* dialog = shown<KnowledgeMutationDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle().toStdString(), say("knowledge_save_view"));
  run(controller.setFilter(opened.withQuery("later"), std::nullopt));
  type(dialog, "knowledge-view-name", " Weekly ");
  press(dialog->saveButton());
  ASSERT_TRUE(spinUntil([&] { return outcome->settled; }));

  const auto request = store.knowledgeRequestsOf("knowledge_view_upsert").back();
  EXPECT_EQ(
      request.at("view"),
      Value::map({{"id", ""}, {"name", "Weekly"}, {"filter", Value::map({{"query", "text"}})}}));
  ASSERT_EQ(controller.views().size(), 1u) << "the catalogues were reloaded";
  EXPECT_EQ(controller.viewId(), controller.views()[0].id);
  EXPECT_EQ(controller.filter(), opened);
}

TEST_F(EditorsTest, TheGuardIsExpiredOverAStaleRepositoryAndExpiresForGoodOnAScopeSwitch) {
  const ui::state::KnowledgeRepository stale = controller.repository();
  run(controller.setScope(KnowledgeScope::of("acct")));
  auto early = start(showKnowledgeEntityEditor(&host, stale, copy, "person"));
  auto* dialog = shown<KnowledgeMutationDialog>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->guard()->expired());
  EXPECT_FALSE(dialog->guard()->child()->isVisible());
  press(dialog->guard()->expiredCancel());
  EXPECT_TRUE(early->settled) << "the notice's Cancel closes the dialog";

  auto outcome = start(showKnowledgeFieldEditor(&host, controller.repository(), copy));
  dialog = shown<KnowledgeMutationDialog>();
  EXPECT_FALSE(dialog->guard()->expired());
  run(controller.setScope(KnowledgeScope::device()));
  EXPECT_TRUE(dialog->guard()->expired());
  EXPECT_TRUE(dialog->guard()->expiredCancel()->isVisible());
  run(controller.setScope(KnowledgeScope::of("acct")));
  EXPECT_TRUE(dialog->guard()->expired()) << "it stays expired";
  press(dialog->guard()->expiredCancel());
  EXPECT_TRUE(outcome->settled);
  EXPECT_TRUE(store.knowledgeRequestsOf("knowledge_field_upsert").empty());
}

TEST_F(EditorsTest, AScopeThatExpiresDuringTheSaveShowsTheNoticeAndTheBoardStays) {
  run(controller.refresh());
  auto outcome = start(showKnowledgeSaveView(&host, controller, copy));
  auto* dialog = shown<KnowledgeMutationDialog>();
  type(dialog, "knowledge-view-name", "Mine");
  store.holdKnowledge = true;
  press(dialog->saveButton());
  controller.invalidateOwnership();
  EXPECT_TRUE(dialog->guard()->expired());
  store.releaseAll();
  EXPECT_EQ(errorOf(dialog), say("content_save_failed"))
      << "a scope that expired during the request";
  store.holdKnowledge = false;
  press(dialog->guard()->expiredCancel());
  ASSERT_TRUE(spinUntil([&] { return outcome->settled; }));
  EXPECT_FALSE(controller.viewId().has_value()) << "the board does not switch";
}

}  // namespace
}  // namespace quendrile::screens::knowledge::testing
