// The summary share sheet over scripted operations and the real application state (for its
// change notifications and the Linux plan's texts): the states it shows with their actions,
// the account changing while it is open, the choice of workspace and department, the title's
// limit in code points, the review cleared by every change of what would be published, the
// snapshot that every Retry repeats, the codes that say the summary changed, reopening on an
// existing publication, deliveries, removal, a sheet that cannot be closed while it works, and
// the keyboard focus of a locked sheet.
#include "interface/screens/notes/summary_share_sheet.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "interface/design/qd_button.h"
#include "interface/screens/knowledge/knowledge_inputs.h"
#include "interface/screens/notes/tests/notes_fixture.h"
#include "interface/screens/notes/tests/share_script.h"
#include "interface/screens/settings/modal_question.h"

namespace quendrile::screens::notes::testing {
namespace {

using publication::Json;

// actions() walks this array, so every expected list in the tests follows the order here, and the
// array's order is never compared with the real layout. An action button left out of it would not
// be seen by the tests that compare whole lists.
const char* const kActions[] = {"share-context-retry", "share-remove", "share-open",
                                "share-refresh",       "share-retry",  "share-resume",
                                "share-confirm",       "share-dismiss"};

// A text of `count` copies of one character outside the Basic Multilingual Plane (two UTF-16
// units each).
std::string faces(int count) {
  // The result is UTF-8 with four bytes per character: faces(200) is 200 code points, 400 UTF-16
  // units and 800 bytes, so a limit of 200 counted in either of the other two units would refuse
  // it.
  QString text;
  for (int at = 0; at < count; ++at) text += QString::fromUcs4(U"\U0001F600", 1);
  return text.toStdString();
}

// Each test stages `script`, calls open(), and then reads the sheet by object name. The script
// stands in for the operations of the sheet, while account notifications and texts come from the
// real state in `device`.
class ShareSheetTest : public NotesDevice {
 public:
  ShareSheetTest() {
    // A constructor cannot use the ASSERT macros, which return from the function, so a missing
    // plan is recorded as a failure here and the dereference below needs its own check.
    EXPECT_TRUE(device.state->readinessPart().plan().has_value());
    if (device.state->readinessPart().plan()) {
      EXPECT_EQ(device.state->readinessPart().plan()->platform, "linux");
      copy = device.state->readinessPart().plan()->recording;
    }
  }
  ~ShareSheetTest() override {
    // The sheet goes first, so calls the script still holds end without a sheet to show their
    // result. It was also given a plain pointer to the device's state, which belongs to the base
    // class and outlives this destructor.
    sheet.reset();
    script.drain();
    settle();
  }
  // A fresh script for the next case; the calls of the last one end first.
  void restart() {
    script.drain();
    settle();
    // Assigning a new script clears the counts, staged answers and recorded requests, but leaves
    // the old sheet in place until open() replaces it. Answers for the next case therefore have to
    // be staged between restart() and open().
    script = ShareScript();
  }

  SummaryShareSheet& open(const std::string& title = "Weekly sync", bool signedIn = true) {
    // The first load runs before this function returns, with whatever the script holds at that
    // moment, so staging an answer afterwards only affects later calls. The returned reference is
    // good until the next open() replaces the sheet.
    sheet = std::make_unique<SummaryShareSheet>(script.inputs(
        copy, title, "# Weekly sync\n- ship on Friday", signedIn, device.state.get()));
    sheet->show();
    settle();
    return *sheet;
  }

  // The visible actions, left to right.
  std::vector<std::string> actions() const {
    std::vector<std::string> out;
    for (const char* name : kActions) {
      if (shown(sheet.get(), name)) out.emplace_back(name);
    }
    return out;
  }
  design::QdButton* button(const char* name) const {
    return child<design::QdButton>(sheet.get(), name);
  }
  bool enabled(const char* name) const {
    design::QdButton* found = button(name);
    // A button that does not exist reads as disabled. EXPECT_FALSE(enabled(...)) alone therefore
    // does not prove that the button is there.
    return found != nullptr && found->isEnabled();
  }
  std::string shownText(const char* name) const {
    QWidget* found = shown(sheet.get(), name);
    // The marker keeps a widget that is not shown apart from one shown with an empty text.
    return found ? textOf(found) : std::string("(hidden)");
  }
  std::string text(const std::string& key) const {
    const auto found = copy.find(key);
    // A key missing from the plan gives a text that names the key, so a comparison fails with a
    // readable reason instead of matching an empty label.
    return found != copy.end() ? found->second : "(no " + key + ")";
  }
  QCheckBox* destinationBox(const std::string& id) const {
    // Null when the sheet has no box for this id. Unlike select(), this search does not ask
    // whether the widget is visible, so tests that need that use shown().
    return sheet->findChild<QCheckBox*>(QString::fromStdString("share-destination-" + id));
  }
  knowledge::KnowledgeSelect* select(const char* name) const {
    return shown<knowledge::KnowledgeSelect>(sheet.get(), name);
  }
  // Ticks the review box as a click would.
  void review() {
    // The click toggles, so calling this on a box that is already ticked would untick it; tests
    // call it again only once a change has cleared the review. A failed ASSERT leaves this helper,
    // not the test that called it.
    QCheckBox* box = shown<QCheckBox>(sheet.get(), "share-review");
    ASSERT_NE(box, nullptr);
    box->click();
    settle();
  }
  // One workspace with two destinations, composed up to the review.
  void composeOneWorkspace() {
    // The answers must be staged before open(). With a single workspace the sheet chooses it by
    // itself, which is why orgId() can be required below without any action. The review box is
    // left unticked for the caller.
    script.workspaces.answerWith({workspace("org-a", "Acme")});
    script.destinations.answerWith({destination("dest-b", "slack_webhook", "#team"),
                                    destination("dest-a", "notion", "Team wiki")});
    open();
    ASSERT_TRUE(sheet->orgId().has_value());
  }

  std::map<std::string, std::string> copy;
  ShareScript script;
  // Null until the first open(). It is declared after `script`, so even without the explicit reset
  // in the destructor it would be destroyed before the script it calls.
  std::unique_ptr<SummaryShareSheet> sheet;
};

TEST_F(ShareSheetTest, EachStateShowsItsBodyAndActions) {
  struct Case {
    const char* name;
    bool signedIn;
    // Runs on a fresh script just before open(), so it decides what the first load and, for an
    // existing publication, the status check will answer.
    std::function<void(ShareScript&)> stage;
    std::vector<std::string> actions;
    // The status text, the message, the knowledge line (each "(hidden)" when not shown).
    std::string status;
    std::string message;
    std::string knowledge;
  };
  const std::string hidden = "(hidden)";
  const Case cases[] = {
      {"signed out",
       false,
       [](ShareScript&) {},
       {"share-dismiss"},
       text("share_signin"),
       hidden,
       hidden},
      {"loading",
       true,
       [](ShareScript& s) { s.workspaces.hold(); },
       {"share-confirm", "share-dismiss"},
       hidden,
       hidden,
       hidden},
      {"context failed",
       true,
       [](ShareScript& s) { s.record.failWith("network"); },
       {"share-context-retry", "share-confirm", "share-dismiss"},
       hidden,
       text("share_context_failed"),
       text("share_knowledge_hint")},
      {"composing",
       true,
       [](ShareScript& s) { s.workspaces.answerWith({workspace("org-a", "Acme")}); },
       {"share-confirm", "share-dismiss"},
       hidden,
       hidden,
       text("share_knowledge_hint")},
      {"unconfirmed",
       true,
       [](ShareScript& s) {
         // Opening on an existing record starts a status check at once. Here that check fails,
         // which is where the expected "share_failed" message comes from, and the record stays
         // unconfirmed, so Retry is offered beside Refresh.
         s.record.answerWith(view("uncertain", std::nullopt));
         s.refresh.failWith("network");
       },
       {"share-refresh", "share-retry", "share-dismiss"},
       hidden,
       text("share_failed"),
       text("share_knowledge_hint")},
      {"published",
       true,
       [](ShareScript& s) {
         // The same view answers the record and the status check, so the check leaves the state as
         // it was. The queued delivery is what brings "share-resume" into the expected actions.
         const Json published = view("published", "published", {{"d1", "notion", "queued"}});
         s.record.answerWith(published);
         s.refresh.answerWith(published);
       },
       {"share-remove", "share-open", "share-refresh", "share-resume", "share-dismiss"},
       hidden,
       hidden,
       text("share_published")},
      {"removed",
       true,
       [](ShareScript& s) {
         // After removal only Refresh and the dismiss button remain: nothing is left to open or
         // remove, and the cancelled delivery gives nothing to resume.
         const Json revoked = view("revoked", "revoked", {{"d1", "notion", "cancelled"}});
         s.record.answerWith(revoked);
         s.refresh.answerWith(revoked);
       },
       {"share-refresh", "share-dismiss"},
       hidden,
       hidden,
       text("share_revoked")},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    restart();
    each.stage(script);
    open("Weekly sync", each.signedIn);
    EXPECT_EQ(actions(), each.actions);
    EXPECT_EQ(shownText("share-status"), each.status);
    EXPECT_EQ(shownText("share-message"), each.message);
    EXPECT_EQ(shownText("share-knowledge-state"), each.knowledge);
    // The expected label is taken from the sheet's own finished(), so this checks that label and
    // state agree, not which of the cases count as finished.
    EXPECT_EQ(shownText("share-dismiss"), text(sheet->finished() ? "share_done" : "cancel"));
    if (shown(sheet.get(), "share-confirm")) {
      // No case ticks the review box, so wherever the publish button is visible it has to be
      // disabled, even in the composing case with its workspace already chosen.
      EXPECT_FALSE(enabled("share-confirm"));
    }
    EXPECT_EQ(shownText("share-heading"), text("share_action"));
    // Signed out, nothing is asked.
    EXPECT_EQ(script.workspaces.count(), each.signedIn ? 1u : 0u);
  }
}

TEST_F(ShareSheetTest, SignedOutAsksNothingAndASignInWhileOpenTurnsItStale) {
  open("Weekly sync", false);
  EXPECT_EQ(script.workspaces.count(), 0u);
  EXPECT_EQ(script.record.count(), 0u);
  EXPECT_EQ(shownText("share-status"), text("share_signin"));
  EXPECT_EQ(shown(sheet.get(), "share-review"), nullptr);

  // Another notification with the same account changes nothing.
  device.state->account()->announce();
  settle();
  EXPECT_FALSE(sheet->stale());

  // Two things together make the sheet stale: the scripted answer that the account is no longer
  // current, and a notification that makes the sheet look. The announce() above had only the
  // second. The flag has to change before signIn() sends the notification.
  script.current = false;
  device.signIn();
  settle();
  EXPECT_TRUE(sheet->stale());
  EXPECT_EQ(shownText("share-status"), text("share_account_changed"));
  EXPECT_EQ(actions(), std::vector<std::string>{"share-dismiss"});
  // Signing in does not start the load that was skipped at opening. The stale sheet offers only
  // its dismiss button and has to be opened again.
  EXPECT_EQ(script.workspaces.count(), 0u);
}

TEST_F(ShareSheetTest, AnAccountChangeDuringAnOperationFreesTheSheetAndDropsTheLateAnswer) {
  composeOneWorkspace();
  review();
  // Holding the answer keeps the publish running, so the account changes while the sheet is busy
  // and the answer can be delivered afterwards.
  script.publish.hold();
  button("share-confirm")->click();
  settle();
  ASSERT_TRUE(sheet->busy());
  script.current = false;
  device.state->account()->announce();
  settle();
  EXPECT_TRUE(sheet->stale());
  // The sheet must not wait for the held publish. If it stayed busy, its dismiss button would stay
  // disabled until an answer for the former account arrived.
  EXPECT_FALSE(sheet->busy());
  // Title, summary and the request snapshot are all emptied, so nothing of the former account's
  // note stays on the sheet or could be sent again by Retry.
  EXPECT_TRUE(sheet->titleField()->text().isEmpty());
  EXPECT_TRUE(sheet->summary().empty());
  EXPECT_FALSE(sheet->request().has_value());
  EXPECT_TRUE(enabled("share-dismiss"));

  // The publish now succeeds for an account that is no longer current. Its view must not become
  // the record, or the sheet would leave the stale state and show a publication again.
  script.publish.last().resolve(view("published", "published"));
  settle();
  EXPECT_FALSE(sheet->record().has_value());
  EXPECT_EQ(shownText("share-status"), text("share_account_changed"));
}

TEST_F(ShareSheetTest, OneWorkspaceIsChosenAndTwoLeaveTheChoiceOpen) {
  // One: chosen, its destinations loaded without any action, the department chooser only for
  // a workspace with departments.
  composeOneWorkspace();
  EXPECT_EQ(sheet->orgId(), std::optional<std::string>("org-a"));
  // Each destination load records its workspace and department as a pair. One entry with no
  // department shows that the automatic choice loaded once, for the whole workspace.
  ASSERT_EQ(script.destinationScopes.size(), 1u);
  EXPECT_EQ(script.destinationScopes[0].first, "org-a");
  EXPECT_EQ(script.destinationScopes[0].second, std::nullopt);
  EXPECT_NE(destinationBox("dest-a"), nullptr);
  EXPECT_NE(destinationBox("dest-b"), nullptr);
  EXPECT_EQ(select("share-department"), nullptr);

  // Two: nothing chosen, nothing loaded, publishing disabled until a workspace is chosen.
  restart();
  script.workspaces.answerWith(
      {workspace("org-a", "Acme", {{"dept-1", "Sales"}}), workspace("org-b", "Beta")});
  open();
  EXPECT_FALSE(sheet->orgId().has_value());
  EXPECT_TRUE(script.destinationScopes.empty());
  // The box can be ticked before a workspace is chosen. With title and review in order, the
  // missing workspace is what keeps the button disabled.
  review();
  EXPECT_FALSE(enabled("share-confirm"));
  knowledge::KnowledgeSelect* workspaces = select("share-workspace");
  ASSERT_NE(workspaces, nullptr);
  // Each item carries a name built from its ids under Qt::UserRole: "org-a" gives
  // "share-workspace-org-a", and a department's name also includes its workspace, as in
  // "share-department-org-a-dept-1".
  EXPECT_EQ(workspaces->selector()->itemData(0, Qt::UserRole).toString(),
            QStringLiteral("share-workspace-org-a"));
  ASSERT_TRUE(workspaces->choose("org-a"));
  settle();
  ASSERT_EQ(script.destinationScopes.size(), 1u);
  knowledge::KnowledgeSelect* departments = select("share-department");
  ASSERT_NE(departments, nullptr);
  // "Workspace default" first, with no value; then the department.
  ASSERT_EQ(departments->choices().size(), 2u);
  EXPECT_EQ(departments->choices()[0].first, std::nullopt);
  EXPECT_EQ(departments->choices()[0].second.toStdString(), text("summary_org_default"));
  EXPECT_EQ(departments->selector()->itemData(1, Qt::UserRole).toString(),
            QStringLiteral("share-department-org-a-dept-1"));
  // Destinations depend on the department too, so this choice causes a second load whose scope
  // carries "dept-1".
  ASSERT_TRUE(departments->choose("dept-1"));
  settle();
  ASSERT_EQ(script.destinationScopes.size(), 2u);
  EXPECT_EQ(script.destinationScopes[1].second, std::optional<std::string>("dept-1"));
  // Choosing the workspace and the department cleared the earlier tick, so this click ticks the
  // box again. The same holds for the review after the return to the default below.
  review();
  EXPECT_TRUE(enabled("share-confirm"));
  // Back to the whole workspace: published without a department.
  ASSERT_TRUE(select("share-department")->choose(std::nullopt));
  settle();
  review();
  button("share-confirm")->click();
  settle();
  ASSERT_EQ(script.published.size(), 1u);
  EXPECT_EQ(script.published[0].orgId, "org-a");
  // The default entry must reach the request as an absent department. A leftover "dept-1" or an
  // empty id would publish to another scope than the one shown.
  EXPECT_EQ(script.published[0].deptId, std::nullopt);
}

TEST_F(ShareSheetTest, NoWorkspaceLeavesAnEmptyChooserAndPublishingDisabled) {
  // Nothing is staged for this test, so the script answers with no workspaces. The chooser is
  // still shown, with no items, and ticking the review cannot make up for the missing workspace.
  open();
  knowledge::KnowledgeSelect* workspaces = select("share-workspace");
  ASSERT_NE(workspaces, nullptr);
  EXPECT_EQ(workspaces->selector()->count(), 0);
  review();
  EXPECT_FALSE(enabled("share-confirm"));
}

TEST_F(ShareSheetTest, TheTitleIsCountedInCodePoints) {
  struct Case {
    const char* name;
    std::string title;
    bool publishes;
  };
  // The limit is 200 and applies to the text before trimming: 2 + 196 + 2 = 200 publishes, while 2
  // + 198 + 2 = 202 does not, although only 198 characters would be sent. A title of spaces alone
  // fails because nothing remains after trimming.
  const Case cases[] = {
      {"200 code points (400 UTF-16 units)", faces(200), true},
      {"201 code points", faces(201), false},
      {"spaces only", "    ", false},
      {"empty", "", false},
      {"200 with spaces around", "  " + faces(196) + "  ", true},
      {"202 with spaces around", "  " + faces(198) + "  ", false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    restart();
    script.workspaces.answerWith({workspace("org-a", "Acme")});
    open(each.title);
    // A title from the note is put in the field uncut even when it is over the limit. Cutting it
    // would let a text be published that differs from the note's title without the user noticing.
    EXPECT_EQ(sheet->titleField()->text().toStdString(), each.title);
    review();
    EXPECT_EQ(enabled("share-confirm"), each.publishes);
    // The button is pressed in the disabled cases too, and the count below shows that nothing was
    // sent. For the accepted titles exactly one request goes out, with the outer spaces removed.
    button("share-confirm")->click();
    settle();
    EXPECT_EQ(script.published.size(), each.publishes ? 1u : 0u);
    if (each.publishes && !script.published.empty()) {
      EXPECT_EQ(script.published[0].title,
                QString::fromStdString(each.title).trimmed().toStdString());
    }
  }

  // A note title over the limit keeps publishing disabled until it is shortened; typing
  // cannot make a title longer than the limit.
  restart();
  script.workspaces.answerWith({workspace("org-a", "Acme")});
  open(faces(201));
  QLineEdit* title = sheet->titleField();
  title->setFocus();
  title->end(false);
  QTest::keyClick(title, Qt::Key_A);
  // The typed letter is refused, so the count stays at 201. toUcs4() is needed to count code
  // points; the size of the QString would be 402.
  EXPECT_EQ(title->text().toUcs4().size(), 201);
  // Each backspace removes a whole character, both halves of its surrogate pair, so 201 becomes
  // 199, one below the limit.
  title->backspace();
  title->backspace();
  settle();
  review();
  EXPECT_TRUE(enabled("share-confirm"));
  // From 199, "b" brings the title to 200 and "c" is refused, so the count ends at exactly 200.
  QTest::keyClicks(title, "bc");
  EXPECT_EQ(title->text().toUcs4().size(), 200);
}

TEST_F(ShareSheetTest, EveryChangeOfWhatWouldBePublishedClearsTheReview) {
  struct Case {
    const char* name;
    std::function<void(ShareSheetTest&)> change;
  };
  const Case cases[] = {
      {"the title", [](ShareSheetTest& t) { QTest::keyClick(t.sheet->titleField(), Qt::Key_X); }},
      {"a destination ticked", [](ShareSheetTest& t) { t.destinationBox("dest-a")->click(); }},
      {"a destination unticked",
       [](ShareSheetTest& t) {
         // Ticking the destination already clears the review. It has to be ticked again before the
         // box is unticked, or the final checks would pass because of the first click and say
         // nothing about the second.
         t.destinationBox("dest-a")->click();
         t.review();
         t.destinationBox("dest-a")->click();
       }},
      {"the workspace", [](ShareSheetTest& t) { t.select("share-workspace")->choose("org-b"); }},
      {"the department", [](ShareSheetTest& t) { t.select("share-department")->choose("dept-1"); }},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    restart();
    script.workspaces.answerWith(
        {workspace("org-a", "Acme", {{"dept-1", "Sales"}}), workspace("org-b", "Beta")});
    script.destinations.answerWith({destination("dest-a", "notion", "Team wiki")});
    open();
    // With two workspaces none is chosen automatically. Starting from "org-a" makes the later
    // choice of "org-b" a real change and provides the department that another case needs.
    ASSERT_TRUE(select("share-workspace")->choose("org-a"));
    settle();
    review();
    ASSERT_TRUE(sheet->reviewed());
    ASSERT_TRUE(enabled("share-confirm"));
    each.change(*this);
    settle();
    // The sheet's own flag, the visible box and the publish button are checked separately, since a
    // change could clear one and leave the others behind.
    EXPECT_FALSE(sheet->reviewed());
    EXPECT_FALSE(shown<QCheckBox>(sheet.get(), "share-review")->isChecked());
    EXPECT_FALSE(enabled("share-confirm"));
  }
}

TEST_F(ShareSheetTest, AFailedPublishLocksTheFormAndRetrySendsTheSameSnapshot) {
  // Two destination ids whose order differs between code points and UTF-16 code units.
  const std::string halfwidth = "\xEF\xBD\xA1";  // U+FF61
  const std::string face = faces(1);             // U+1F600, a surrogate pair
  script.workspaces.answerWith({workspace("org-a", "Acme")});
  script.destinations.answerWith({destination(halfwidth, "slack_webhook", "#team"),
                                  destination(face, "notion", "Wiki"),
                                  destination("dest-c", "notion", "Left out")});
  open("  Weekly sync  ");
  destinationBox(halfwidth)->click();
  destinationBox(face)->click();
  review();
  // The code is given both to the failing call and to script.failure. Tests that fail a publish
  // set the two together, and the failure is reset below before the publish that succeeds.
  script.publish.failWith("network");
  script.failure = "network";
  button("share-confirm")->click();
  settle();

  ASSERT_EQ(script.published.size(), 1u);
  // A copy, kept to be compared with the second request once Retry has sent it.
  const ShareRequest first = script.published[0];
  EXPECT_EQ(first.title, "Weekly sync");
  EXPECT_EQ(first.summary, "# Weekly sync\n- ship on Friday");
  EXPECT_EQ(first.orgId, "org-a");
  EXPECT_EQ(first.deptId, std::nullopt);
  // The ids are sorted by UTF-16 code units: the face starts with the surrogate D83D, which is
  // below FF61, so it comes first. Comparing code points (FF61 < 1F600) or the UTF-8 bytes of
  // std::string (EF < F0) would give the opposite order. The unticked "dest-c" is left out.
  EXPECT_EQ(first.destinationIds, (std::vector<std::string>{face, halfwidth}));
  EXPECT_EQ(shownText("share-message"), text("share_failed"));
  EXPECT_EQ(shown(sheet.get(), "share-message")->property("qdLive").toBool(), true);
  EXPECT_TRUE(sheet->locked());
  EXPECT_TRUE(sheet->titleField()->isReadOnly());
  // The locked form has no chooser and no review box; the workspace appears as plain text instead.
  // Nothing the user could edit is left that might make Retry differ from the first request.
  EXPECT_EQ(shown(sheet.get(), "share-workspace"), nullptr);
  EXPECT_EQ(shown(sheet.get(), "share-review"), nullptr);
  EXPECT_EQ(shownText("share-scope"), "Acme");
  EXPECT_EQ(actions(), (std::vector<std::string>{"share-refresh", "share-retry", "share-dismiss"}));
  EXPECT_TRUE(enabled("share-retry"));

  // Typing into the locked title changes nothing; Retry repeats the snapshot exactly.
  QTest::keyClicks(sheet->titleField(), "changed");
  script.publish.answerWith(view("published", "published", {{face, "notion", "sent"}}));
  script.failure.reset();
  button("share-retry")->click();
  settle();
  ASSERT_EQ(script.published.size(), 2u);
  // Whole requests are compared, so a title read again from the field, or destinations in another
  // order, would fail here.
  EXPECT_EQ(script.published[1], first);
  EXPECT_EQ(sheet->status(), std::optional<std::string>("published"));
  EXPECT_EQ(shownText("share-message"), "(hidden)");
}

TEST_F(ShareSheetTest, TheCodesOfAChangedSummaryDisableRetry) {
  struct Case {
    const char* code;
    const char* message;
    bool retries;
  };
  // Codes are matched exactly, not by their words: "publication_snapshot_conflict" contains both
  // "snapshot" and "conflict" and can still be retried, while "summary_conflict" cannot. For the
  // first four, repeating the old snapshot would not help, so only Refresh stays usable.
  const Case cases[] = {
      {"summary_changed", "share_stale", false},
      {"summary_snapshot_changed", "share_stale", false},
      {"stale_summary", "share_stale", false},
      {"summary_conflict", "share_stale", false},
      {"publication_snapshot_conflict", "share_failed", true},
      {"publication_failed", "share_failed", true},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.code);
    restart();
    // restart() has just emptied the script, so the workspace and its destinations are staged
    // again for each code.
    composeOneWorkspace();
    review();
    script.publish.failWith(each.code);
    script.failure = each.code;
    button("share-confirm")->click();
    settle();
    EXPECT_EQ(shownText("share-message"), text(each.message));
    EXPECT_EQ(enabled("share-retry"), each.retries);
    EXPECT_TRUE(enabled("share-refresh"));
  }
}

TEST_F(ShareSheetTest, ReopeningOnAPublicationFillsTheFormFromItAndChecksTheStatus) {
  script.workspaces.answerWith({workspace("org-a", "Acme", {{"dept-1", "Sales"}})});
  script.record.answerWith(
      view("published", "published",
           {{"d-slack", "slack_webhook", "sent"}, {"d-notion", "notion", "queued"}}, "Stored title",
           "Stored summary", "dept-1"));
  // Holding the status check keeps the sheet busy long enough to look at that state. Answered at
  // once, it would be over before open() returned.
  script.refresh.hold();
  open("The note's title");
  // The status check runs at once, the sheet busy meanwhile.
  ASSERT_EQ(script.refresh.count(), 1u);
  EXPECT_TRUE(sheet->busy());
  EXPECT_NE(shown(sheet.get(), "share-saving"), nullptr);
  EXPECT_EQ(shown(sheet.get(), "share-saving")->accessibleName().toStdString(),
            text("share_saving"));
  for (const char* name : kActions) {
    if (shown(sheet.get(), name)) {
      // While the check runs, each visible action is disabled, the dismiss button included.
      EXPECT_FALSE(enabled(name)) << name;
    }
  }
  // The stored title replaces the one passed to open(), and the preview below shows the stored
  // summary. A locked sheet shows what was published, not what the note says now.
  EXPECT_EQ(sheet->titleField()->text().toStdString(), "Stored title");
  EXPECT_TRUE(sheet->titleField()->isReadOnly());
  EXPECT_EQ(shown<QLabel>(sheet.get(), "share-summary-preview")->text().toStdString(),
            "Stored summary");
  // The workspace and department names are looked up in the loaded workspaces by the record's ids
  // and joined with a middle dot. No destinations are loaded for a locked form, as the next check
  // shows.
  EXPECT_EQ(shownText("share-scope"), "Acme · Sales");
  EXPECT_EQ(script.destinationScopes.size(), 0u);

  script.refresh.last().resolve(
      view("published", "published",
           {{"d-slack", "slack_webhook", "sent"}, {"d-notion", "notion", "sending"}},
           "Stored title", "Stored summary", "dept-1"));
  settle();
  EXPECT_FALSE(sheet->busy());
  // Without loaded destinations the rows name the kind.
  const auto rowText = [this](const std::string& id, const char* part) {
    // The joined name is a temporary that lives until the end of this statement, so the pointer
    // from c_str() is valid during the call but must not be kept.
    QWidget* row = shown(sheet.get(), ("share-delivery-" + id).c_str());
    return row ? textOf(child(row, part)) : std::string("(no row)");
  };
  EXPECT_EQ(rowText("d-slack", "share-delivery-name"), text("share_slack"));
  EXPECT_EQ(rowText("d-slack", "share-delivery-status"), text("share_sent"));
  EXPECT_EQ(rowText("d-notion", "share-delivery-name"), text("share_notion"));
  EXPECT_EQ(rowText("d-notion", "share-delivery-status"), text("share_delivering"));
  EXPECT_EQ(shownText("share-open-hint"), text("share_open_hint"));
  // No queued delivery any more: no Resume.
  EXPECT_EQ(actions(), (std::vector<std::string>{"share-remove", "share-open", "share-refresh",
                                                 "share-dismiss"}));
  // Opening leaves the application for the browser, and its button says so.
  EXPECT_TRUE(button("share-open")->hasLeadingIcon());
}

TEST_F(ShareSheetTest, ALockedSheetStartsTheKeyboardOnItsFirstActionNotTheTitle) {
  const auto focused = [this] {
    // On a window, focusWidget() gives the child that last received the focus even if the window
    // itself is not active, so these checks do not depend on the platform activating it.
    QWidget* at = sheet->focusWidget();
    return at != nullptr ? at->objectName().toStdString() : std::string("(none)");
  };
  // Composing: the title takes the focus.
  composeOneWorkspace();
  EXPECT_EQ(focused(), "share-title");

  // Opened on a publication: the focus waits for the status check, then takes the first action
  // that removes nothing.
  struct Case {
    const char* name;
    Json record;
    const char* first;
  };
  // A published sheet starts on "share-open" although "share-remove" comes before it in the row: a
  // stray press of Enter or Space must not begin a removal.
  const Case cases[] = {
      {"published", view("published", "published", {{"d1", "notion", "sent"}}), "share-open"},
      {"removed", view("revoked", "revoked"), "share-refresh"},
      {"unconfirmed", view("uncertain", std::nullopt), "share-refresh"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    restart();
    script.record.answerWith(each.record);
    script.refresh.hold();
    open();
    EXPECT_TRUE(sheet->titleField()->isReadOnly());
    script.refresh.last().resolve(each.record);
    settle();
    EXPECT_FALSE(sheet->busy());
    EXPECT_EQ(focused(), each.first);
  }

  // Locked by a publish that failed, with the title focused when it was sent.
  restart();
  composeOneWorkspace();
  review();
  // A read-only line edit can keep the focus, so locking the form does not move it by itself. The
  // sheet has to pass it on to its first action, "share-refresh".
  sheet->titleField()->setFocus(Qt::OtherFocusReason);
  script.publish.failWith("network");
  script.failure = "network";
  button("share-confirm")->click();
  settle();
  EXPECT_TRUE(sheet->locked());
  EXPECT_EQ(focused(), "share-refresh");
  // A later change that leaves the sheet locked does not take the focus back from the keyboard.
  button("share-dismiss")->setFocus(Qt::TabFocusReason);
  // The check answers "uncertain" again, so the sheet is locked both before and after it. The
  // focus must end on the dismiss button, not return to "share-refresh", where the lock first put
  // it.
  script.refresh.answerWith(view("uncertain", std::nullopt));
  button("share-refresh")->click();
  settle();
  EXPECT_EQ(focused(), "share-dismiss");
}

TEST_F(ShareSheetTest, DeliveryStatusesAndServerShapesReadAsTheSheetExpects) {
  // The plan's English texts of the statuses.
  EXPECT_EQ(text("share_uncertain"), "Delivery unconfirmed");
  EXPECT_EQ(text("share_queued"), "Waiting to deliver");
  EXPECT_EQ(text("share_sent"), "Delivered");
  struct Case {
    const char* status;
    const char* key;
    bool hint;
  };
  // A status the sheet does not know, such as "bounced", reads as unconfirmed, but the extra hint
  // appears only for the exact status "uncertain".
  const Case cases[] = {
      {"queued", "share_queued", false},       {"sending", "share_delivering", false},
      {"sent", "share_sent", false},           {"uncertain", "share_uncertain", true},
      {"cancelled", "share_cancelled", false}, {"bounced", "share_uncertain", false},
      {"", "share_uncertain", false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.status);
    restart();
    const Json record = view("published", "published", {{"d1", "notion", each.status}});
    script.record.answerWith(record);
    script.refresh.answerWith(record);
    open();
    QWidget* row = shown(sheet.get(), "share-delivery-d1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(textOf(child(row, "share-delivery-status")), text(each.key));
    EXPECT_EQ(shown(sheet.get(), "share-uncertain-hint") != nullptr, each.hint);
  }

  // A receipt that is not a map counts as none: the record's status, no deliveries; missing
  // members read as empty; a name with markup is shown as it is.
  restart();
  // Built by hand instead of with view(), so that the receipt has the wrong type and members such
  // as the workspace and the summary are missing altogether.
  Json odd = Json::object();
  odd["status"] = "uncertain";
  odd["receipt"] = "not a map";
  odd["title"] = "<b>Bold</b> & co";
  script.record.answerWith(odd);
  script.refresh.answerWith(odd);
  open();
  EXPECT_EQ(sheet->status(), std::optional<std::string>("uncertain"));
  EXPECT_TRUE(sheet->deliveries().empty());
  EXPECT_EQ(sheet->titleField()->text().toStdString(), "<b>Bold</b> & co");
  EXPECT_TRUE(sheet->summary().empty());
  EXPECT_FALSE(sheet->orgId().has_value());
  // Without a workspace id there is nothing to name, so the scope line is not shown at all.
  EXPECT_EQ(shown(sheet.get(), "share-scope"), nullptr);
  EXPECT_EQ(shown<QLabel>(sheet.get(), "share-summary-preview")->textFormat(), Qt::PlainText);
  EXPECT_EQ(actions(), (std::vector<std::string>{"share-refresh", "share-retry", "share-dismiss"}));

  // Deliveries that are not maps are left out; the receipt's status wins over the record's.
  restart();
  Json mixed = view("uncertain", "published", {{"d1", "slack_webhook", "sent"}});
  // The list now holds one map, one string and one number. Only the map becomes a delivery, so the
  // size below is 1.
  mixed["receipt"]["deliveries"].push_back("not a delivery");
  mixed["receipt"]["deliveries"].push_back(7);
  script.record.answerWith(mixed);
  script.refresh.answerWith(mixed);
  script.workspaces.answerWith({workspace("org-a", "<i>Acme</i>")});
  open();
  EXPECT_EQ(sheet->status(), std::optional<std::string>("published"));
  EXPECT_EQ(sheet->deliveries().size(), 1u);
  EXPECT_EQ(shownText("share-scope"), "<i>Acme</i>");
}

TEST_F(ShareSheetTest, ResumeIsOfferedOnlyForAPublishedSummaryWithAQueuedDelivery) {
  struct Case {
    const char* name;
    Json record;
    bool offered;
  };
  // Both conditions are needed: the revoked record has a queued delivery and the second one is
  // published, yet neither offers Resume.
  const Case cases[] = {
      {"published, one queued",
       view("published", "published", {{"d1", "notion", "sent"}, {"d2", "notion", "queued"}}),
       true},
      {"published, none queued", view("published", "published", {{"d1", "notion", "sent"}}), false},
      {"published, no deliveries", view("published", "published"), false},
      {"revoked with a queued delivery", view("revoked", "revoked", {{"d1", "notion", "queued"}}),
       false},
      {"unconfirmed", view("uncertain", std::nullopt), false},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.name);
    restart();
    script.record.answerWith(each.record);
    script.refresh.answerWith(each.record);
    open();
    EXPECT_EQ(shown(sheet.get(), "share-resume") != nullptr, each.offered);
  }

  // Resume sends the request and shows the view it answers.
  restart();
  script.record.answerWith(view("published", "published", {{"d1", "notion", "queued"}}));
  // The status check at opening must also answer with the delivery still queued. If it answered
  // "sent", Resume would be gone before the test could press it.
  script.refresh.answerWith(view("published", "published", {{"d1", "notion", "queued"}}));
  script.resume.answerWith(view("published", "published", {{"d1", "notion", "sent"}}));
  open();
  button("share-resume")->click();
  settle();
  EXPECT_EQ(script.resume.count(), 1u);
  EXPECT_EQ(shown(sheet.get(), "share-resume"), nullptr);
  EXPECT_EQ(textOf(child(shown(sheet.get(), "share-delivery-d1"), "share-delivery-status")),
            text("share_sent"));
}

TEST_F(ShareSheetTest, RemovingAsksFirstAndACancelledQuestionLeavesThePublication) {
  const Json published = view("published", "published", {{"d1", "notion", "sent"}});
  script.record.answerWith(published);
  script.refresh.answerWith(published);
  script.revoke.answerWith(view("revoked", "revoked", {{"d1", "notion", "sent"}}));
  open();

  const auto question = [] {
    // The event loop runs first, so a question just asked or just dismissed has settled before the
    // search. The cast is not checked at run time, so the object name must belong to a
    // ModalQuestion and to no other window.
    settle();
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (top->objectName() == QStringLiteral("share-remove-question") && top->isVisible()) {
        return static_cast<ModalQuestion*>(top);
      }
    }
    return static_cast<ModalQuestion*>(nullptr);
  };
  struct Dismissal {
    const char* name;
    std::function<void(ModalQuestion&)> dismiss;
  };
  const Dismissal dismissals[] = {
      {"Cancel", [](ModalQuestion& q) { q.noButton()->click(); }},
      {"Escape", [](ModalQuestion& q) { QTest::keyClick(&q, Qt::Key_Escape); }},
      {"the window's close", [](ModalQuestion& q) { q.close(); }},
  };
  for (const Dismissal& each : dismissals) {
    SCOPED_TRACE(each.name);
    button("share-remove")->click();
    ModalQuestion* asked = question();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(textOf(asked->titleText()), text("share_remove"));
    EXPECT_EQ(textOf(asked->bodyText()), text("share_remove_body"));
    EXPECT_EQ(asked->noButton()->label().toStdString(), text("cancel"));
    EXPECT_EQ(asked->yesButton()->label().toStdString(), text("share_remove"));
    each.dismiss(*asked);
    settle();
    // The question is searched for again instead of read through `asked`, which may no longer
    // exist once it has been dismissed. Each way out counts as No: nothing is revoked and the
    // publication stays.
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(script.revoke.count(), 0u);
    EXPECT_EQ(sheet->status(), std::optional<std::string>("published"));
  }

  button("share-remove")->click();
  ModalQuestion* asked = question();
  ASSERT_NE(asked, nullptr);
  asked->yesButton()->click();
  settle();
  // The count covers the whole test, so 1 means that the three dismissed questions sent nothing
  // and the confirmed one sent a single request.
  EXPECT_EQ(script.revoke.count(), 1u);
  EXPECT_EQ(sheet->status(), std::optional<std::string>("revoked"));
  EXPECT_EQ(shownText("share-knowledge-state"), text("share_revoked"));
  EXPECT_EQ(actions(), (std::vector<std::string>{"share-refresh", "share-dismiss"}));
}

TEST_F(ShareSheetTest, OpeningThePublishedSummaryReportsAPageThatDidNotOpen) {
  const Json published = view("published", "published");
  script.record.answerWith(published);
  script.refresh.answerWith(published);
  open();
  // An answer of false and a failed call both mean that the page did not open and give the same
  // message. The button stays usable after either, and the success below removes the message.
  script.open.answerWith(false);
  button("share-open")->click();
  settle();
  EXPECT_EQ(shownText("share-message"), text("share_open_failed"));
  script.open.failWith("network");
  button("share-open")->click();
  settle();
  EXPECT_EQ(shownText("share-message"), text("share_open_failed"));
  script.open.answerWith(true);
  button("share-open")->click();
  settle();
  EXPECT_EQ(script.open.count(), 3u);
  EXPECT_EQ(shownText("share-message"), "(hidden)");
}

TEST_F(ShareSheetTest, TheSheetCannotBeClosedWhileAnOperationRuns) {
  composeOneWorkspace();
  review();
  script.publish.hold();
  button("share-confirm")->click();
  settle();
  ASSERT_TRUE(sheet->busy());
  EXPECT_FALSE(child<QWidget>(sheet.get(), "share-close")->isEnabled());
  EXPECT_FALSE(enabled("share-dismiss"));
  EXPECT_FALSE(enabled("share-refresh"));
  EXPECT_TRUE(sheet->titleField()->isReadOnly());
  // Escape, close() and reject() are three separate ways to end a dialog. Each has to be refused
  // while the publish runs, since disabling the buttons stops none of them.
  QTest::keyClick(sheet.get(), Qt::Key_Escape);
  sheet->close();
  sheet->reject();
  settle();
  EXPECT_TRUE(sheet->isVisible());
  // A second operation is not started meanwhile.
  sheet->checkStatus();
  EXPECT_EQ(script.refresh.count(), 0u);

  script.publish.last().resolve(view("published", "published"));
  settle();
  EXPECT_FALSE(sheet->busy());
  EXPECT_TRUE(child<QWidget>(sheet.get(), "share-close")->isEnabled());
  QTest::keyClick(sheet.get(), Qt::Key_Escape);
  settle();
  EXPECT_FALSE(sheet->isVisible());
}

TEST_F(ShareSheetTest, ANewerDestinationChoiceWinsOverALateAnswer) {
  script.workspaces.answerWith({workspace("org-a", "Acme"), workspace("org-b", "Beta")});
  script.destinations.hold();
  open();
  ASSERT_TRUE(select("share-workspace")->choose("org-a"));
  // There is no settle() between the two choices, so the second is made while the load for "org-a"
  // is still waiting. That gives two pending loads, index 0 for "org-a" and index 1 for "org-b".
  ASSERT_TRUE(select("share-workspace")->choose("org-b"));
  settle();
  ASSERT_EQ(script.destinations.count(), 2u);
  script.destinations.pending[1]->resolve({destination("dest-b", "notion", "Beta wiki")});
  // The older load answers last. If the sheet took answers simply as they arrive, Acme's
  // destinations would replace Beta's while "org-b" is chosen.
  script.destinations.pending[0]->resolve({destination("dest-a", "notion", "Acme wiki")});
  settle();
  EXPECT_NE(destinationBox("dest-b"), nullptr);
  EXPECT_EQ(shown(sheet.get(), "share-destination-dest-a"), nullptr);

  // A failed load shows its own Retry and keeps publishing disabled until one succeeds.
  ASSERT_TRUE(select("share-workspace")->choose("org-a"));
  settle();
  script.destinations.last().fail("network");
  settle();
  EXPECT_EQ(shownText("share-destinations-failed"), text("share_context_failed"));
  review();
  EXPECT_FALSE(enabled("share-confirm"));
  // An empty list is a success, unlike the failure above: the sheet says there are no
  // destinations, and the summary can be published without one.
  script.destinations.answerWith({});
  button("share-destinations-retry")->click();
  settle();
  EXPECT_EQ(shownText("share-none"), text("share_none"));
  // review() toggles, so publishing is enabled below only because the box is unticked again by
  // this point, after the reload.
  review();
  EXPECT_TRUE(enabled("share-confirm"));
}

TEST_F(ShareSheetTest, RetryAfterAFailedContextLoadRepeatsTheWholeLoad) {
  script.workspaces.failWith("network");
  open();
  EXPECT_EQ(shownText("share-message"), text("share_context_failed"));
  script.workspaces.answerWith({workspace("org-a", "Acme")});
  button("share-context-retry")->click();
  settle();
  EXPECT_EQ(script.workspaces.count(), 2u);
  // The record is asked for again although only the workspaces failed. The repeated load also ends
  // like a first one, with the single workspace chosen and the message gone.
  EXPECT_EQ(script.record.count(), 2u);
  EXPECT_EQ(shownText("share-message"), "(hidden)");
  EXPECT_EQ(sheet->orgId(), std::optional<std::string>("org-a"));
}

}  // namespace
}  // namespace quendrile::screens::notes::testing
