// The feedback sheet offscreen, driven by keys: its states, one send for two presses, the
// field's limit in user-perceived characters against Send's limit in UTF-16 units, Escape while
// sending, with unsent text, blank and after sending, and a send that fails with an error.
#include "interface/screens/settings/feedback_sheet.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPromise>
#include <QTest>
#include <QTextBoundaryFinder>
#include <memory>
#include <stdexcept>
#include <vector>

#include "interface/design/qd_button.h"
#include "interface/design/qd_segment.h"
#include "interface/design/qd_text.h"
#include "interface/native/tests/task_runner.h"
#include "interface/screens/settings/settings_icon_button.h"
#include "interface/screens/settings/tests/settings_test_app.h"

namespace quendrile::screens {
namespace {

using feedback::FeedbackKind;

// Only `failed` and `sent` are compared by the tests; the rest label the controls.
const FeedbackTexts kTexts{"Send feedback", "Problem", "Idea",
                           "Message",       "Send",    "Could not send. Try again in a moment.",
                           "Sent",          "Done"};

// One request as the sheet handed it over, before anything else could change the message.
struct Sent {
  FeedbackKind kind;
  std::string message;
};

// Holds every send until the test answers it.
struct PendingSends {
  // Sends the test left waiting end refused, so no coroutine is left behind.
  ~PendingSends() {
    // Works as the clean-up of an open does in the connections tests: unfinished promises get
    // false, finished ones are left alone.
    for (const auto& promise : waiting) {
      if (!promise->future().isFinished()) {
        promise->addResult(false);
        promise->finish();
      }
    }
    // The condition never holds, so the loop uses up its limit and lets the resumed coroutines run
    // out.
    native::testing::spinUntil([] { return false; }, 20);
  }

  std::vector<Sent> sent;
  std::vector<std::shared_ptr<QPromise<bool>>> waiting;

  // The request is recorded before the first suspension, so `sent` already holds it when the key
  // press returns, while the answer is still open. The function points to this object, which must
  // outlive the sheets using it.
  FeedbackSheet::Send send() {
    return [this](FeedbackKind kind, std::string message) -> QCoro::Task<bool> {
      sent.push_back({kind, std::move(message)});
      auto promise = std::make_shared<QPromise<bool>>();
      promise->start();
      waiting.push_back(promise);
      const bool accepted = co_await promise->future();
      co_return accepted;
    };
  }
  void answer(bool accepted) {
    // The newest send is the one answered: after a refused send and a retry, that is the retry.
    auto promise = waiting.back();
    promise->addResult(accepted);
    promise->finish();
    native::testing::spinUntil([] { return false; }, 20);
  }
};

// Sends the whole text as one key press. QTest::keyClicks would go through the string one UTF-16
// unit at a time and tear an emoji's two units apart.
void type(QWidget* target, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
  QApplication::sendEvent(target, &press);
  QApplication::sendEvent(target, &release);
}

// Types `text` key by key, Return for each line break.
void typeLines(QWidget* target, const QString& text) {
  // A text ending in a line break gives an empty last part, so "  twice \n" becomes the keys of "
  // twice " and one Return, with nothing typed after it.
  const QStringList lines = text.split('\n');
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(target, Qt::Key_Return);
    QTest::keyClicks(target, lines[i]);
  }
}

// Counts user-perceived characters. The finder starts at position 0, which is not counted, and
// moves from boundary to boundary until it returns -1 past the end. One emoji of two UTF-16 units
// counts 1, an empty text 0.
int graphemes(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() >= 0) ++count;
  return count;
}

class FeedbackSheetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing::ensureThemedApp(); }

  // Without an argument the sheet sends into `sends`, where the test answers by hand; a function
  // passed in replaces that.
  std::unique_ptr<FeedbackSheet> open(FeedbackSheet::Send send = {}) {
    auto sheet = std::make_unique<FeedbackSheet>(kTexts, send ? std::move(send) : sends.send());
    sheet->show();
    // A widget has keyboard focus only in the active window, and the tests check the focus and
    // press keys on focused controls.
    QApplication::setActiveWindow(sheet.get());
    QApplication::processEvents();
    return sheet;
  }
  // Focuses the send button and presses Space on it, as the keyboard does.
  static void pressSend(FeedbackSheet& sheet) {
    sheet.sendButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sheet.sendButton(), Qt::Key_Space);
    QApplication::processEvents();
  }
  static void escape(FeedbackSheet& sheet) {
    // Escape goes to the focused control, as from a keyboard, so a control that swallowed the key
    // would be noticed. Without a focused control the sheet gets it directly.
    QTest::keyClick(sheet.focusWidget() ? sheet.focusWidget() : &sheet, Qt::Key_Escape);
    QApplication::processEvents();
  }
  // "editing", "sending", "failed" or "sent", read from what the sheet shows and allows.
  static std::string shown(FeedbackSheet& sheet) {
    // The state is read from the controls and not from the sheet's own flags, so a flag that
    // changes without its controls shows up as a wrong name.
    const bool editing = sheet.messageField()->isVisible() && sheet.kindSwitch()->isVisible();
    if (sheet.doneButton()->isVisible() && sheet.sentText()->isVisible() && !editing) return "sent";
    // Neither the form nor the complete end view is up; no test expects this name.
    if (!editing) return "nothing";
    // All four locks must hold together. If the close button stayed enabled during a send, the
    // answer would be "failed" or "editing" and the comparison would fail.
    if (sheet.sendButton()->busy() && !sheet.closeButton()->isEnabled() &&
        !sheet.kindSwitch()->isEnabled() && sheet.messageField()->isReadOnly()) {
      return "sending";
    }
    if (sheet.failureText()->isVisible()) return "failed";
    return "editing";
  }

  // Destroyed after the sheets local to a test body, and then ends the sends they left waiting.
  PendingSends sends;
};

TEST_F(FeedbackSheetTest, TheSheetMovesFromEditingThroughSendingToFailedOrSent) {
  auto sheet = open();
  EXPECT_EQ(shown(*sheet), "editing");
  EXPECT_EQ(sheet->kind(), FeedbackKind::bug);
  // Nothing is typed yet, and a blank message cannot be sent.
  EXPECT_FALSE(sheet->sendButton()->isEnabled());
  EXPECT_LE(sheet->width(), FeedbackSheet::maxWidth);
  EXPECT_TRUE(sheet->isModal());
  EXPECT_EQ(QApplication::focusWidget(), sheet->messageField());

  QTest::keyClicks(sheet->messageField(), "It froze");
  EXPECT_TRUE(sheet->sendButton()->isEnabled());
  sheet->kindSwitch()->option("idea")->click();
  EXPECT_EQ(sheet->kind(), FeedbackKind::idea);

  pressSend(*sheet);
  EXPECT_EQ(shown(*sheet), "sending");
  // The kind cannot change while sending.
  sheet->kindSwitch()->option("bug")->click();
  EXPECT_EQ(sheet->kind(), FeedbackKind::idea);
  // A refused send must lose nothing: text and kind stay as they were, so the user can simply
  // press Send again.
  sends.answer(false);
  EXPECT_EQ(shown(*sheet), "failed");
  EXPECT_EQ(sheet->failureText()->text(), kTexts.failed);
  EXPECT_EQ(sheet->messageField()->toPlainText(), "It froze");
  EXPECT_EQ(sheet->kind(), FeedbackKind::idea);

  pressSend(*sheet);
  EXPECT_EQ(shown(*sheet), "sending");
  // The old failure line goes when the retry starts, not when it is answered.
  EXPECT_FALSE(sheet->failureText()->isVisible());
  sends.answer(true);
  EXPECT_EQ(shown(*sheet), "sent");
  // One refused and one accepted send. The second is checked because it shows that the retry
  // carried the kind and text again.
  ASSERT_EQ(sends.sent.size(), 2u);
  EXPECT_EQ(sends.sent[1].kind, FeedbackKind::idea);
  EXPECT_EQ(sends.sent[1].message, "It froze");
}

TEST_F(FeedbackSheetTest, PressingSendTwiceSendsOnce) {
  auto sheet = open();
  // Spaces at both ends and a closing line break make any trimming by the sheet visible.
  typeLines(sheet->messageField(), "  twice \n");
  pressSend(*sheet);
  pressSend(*sheet);
  // The third try goes through click() and not the keyboard, so the lock cannot sit in the key
  // handling alone.
  sheet->sendButton()->click();
  ASSERT_EQ(sends.sent.size(), 1u);
  // The message goes as typed; the state trims it.
  EXPECT_EQ(sends.sent[0].message, "  twice \n");
  sends.answer(true);
}

TEST_F(FeedbackSheetTest, TheFieldTakesNo4001stCharacter) {
  auto sheet = open();
  // One short of the limit: of the two keys that follow, "b" becomes the 4,000th character and "c"
  // is refused. With 4,000 single-unit characters Send is still allowed.
  sheet->messageField()->setPlainText(QString(3999, 'a'));
  sheet->messageField()->moveCursor(QTextCursor::End);
  QTest::keyClicks(sheet->messageField(), "bc");
  EXPECT_EQ(sheet->messageField()->toPlainText(), QString(3999, 'a') + "b");
  EXPECT_TRUE(sheet->sendButton()->isEnabled());
}

TEST_F(FeedbackSheetTest, FourThousandEmojiCanBeTypedButNotSent) {
  auto sheet = open();
  const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
  // Pasted, then typed: the field takes the 4,000th and refuses the 4,001st.
  sheet->messageField()->insertPlainText(emoji.repeated(3999));
  for (int i = 0; i < 2; ++i) type(sheet->messageField(), emoji);
  const QString text = sheet->messageField()->toPlainText();
  // 3,999 pasted plus one typed makes 4,000 characters; at two units each the text holds 8,000
  // units. The field counts the former and Send the latter, so the field is full while Send stays
  // off.
  EXPECT_EQ(graphemes(text), 4000);
  EXPECT_EQ(text.size(), 8000);
  EXPECT_FALSE(sheet->sendButton()->isEnabled());
  pressSend(*sheet);
  EXPECT_TRUE(sends.sent.empty());
}

TEST_F(FeedbackSheetTest, EscapeClosesOnlyABlankOrSentSheetAndNeverWhileSending) {
  {
    auto sheet = open();
    // Spaces and line breaks alone count as blank, so Escape has nothing to protect here.
    typeLines(sheet->messageField(), " \n ");
    escape(*sheet);
    EXPECT_FALSE(sheet->isVisible()) << "blank";
  }
  {
    // Each block has its own sheet, destroyed at the closing brace, so two modal sheets are never
    // open together.
    auto sheet = open();
    QTest::keyClicks(sheet->messageField(), "unsent");
    escape(*sheet);
    EXPECT_TRUE(sheet->isVisible()) << "unsent text";
    // The same sheet goes on from unsent text to sending and then to sent, so Escape is tried in
    // each state over the same message.
    pressSend(*sheet);
    escape(*sheet);
    EXPECT_TRUE(sheet->isVisible()) << "sending";
    sheet->closeButton()->click();
    EXPECT_TRUE(sheet->isVisible()) << "the close button while sending";
    sends.answer(true);
    // The message no longer holds the sheet open once it has been accepted.
    escape(*sheet);
    EXPECT_FALSE(sheet->isVisible()) << "sent";
  }
  {
    // The close button discards unsent text at once.
    auto sheet = open();
    QTest::keyClicks(sheet->messageField(), "discard me");
    sheet->closeButton()->click();
    EXPECT_FALSE(sheet->isVisible());
  }
}

TEST_F(FeedbackSheetTest, AThrowingSendUnlocksTheSheetWithTheFailureLine) {
  // The co_return that is not reached makes this a coroutine, so the error arrives where the sheet
  // awaits the task and not at the call.
  auto sheet = open([](FeedbackKind, std::string) -> QCoro::Task<bool> {
    throw std::runtime_error("no channel");
    co_return true;
  });
  QTest::keyClicks(sheet->messageField(), "boom");
  pressSend(*sheet);
  // No promise is involved, so the test waits for the sheet to leave its sending state.
  native::testing::spinUntil([&] { return !sheet->sending(); }, 2000);
  EXPECT_EQ(shown(*sheet), "failed");
  EXPECT_TRUE(sheet->closeButton()->isEnabled());
  // Send is enabled again because the typed text is still there.
  EXPECT_TRUE(sheet->sendButton()->isEnabled());
}

TEST_F(FeedbackSheetTest, AfterSentOnlyDoneAndCloseRemain) {
  // Both ways out are tried, each on a fresh sheet, because the first one closes the sheet it is
  // used on.
  for (const bool viaDone : {true, false}) {
    auto sheet = open();
    QTest::keyClicks(sheet->messageField(), "thanks");
    pressSend(*sheet);
    sends.answer(true);
    EXPECT_FALSE(sheet->kindSwitch()->isVisible());
    EXPECT_FALSE(sheet->messageField()->isVisible());
    EXPECT_FALSE(sheet->sendButton()->isVisible());
    EXPECT_TRUE(sheet->sentText()->isVisible());
    EXPECT_EQ(sheet->sentText()->text(), kTexts.sent);
    EXPECT_TRUE(sheet->doneButton()->isVisible());
    EXPECT_TRUE(sheet->closeButton()->isVisible());
    if (viaDone) {
      QTest::keyClick(sheet->doneButton(), Qt::Key_Space);
    } else {
      sheet->closeButton()->click();
    }
    QApplication::processEvents();
    EXPECT_FALSE(sheet->isVisible()) << (viaDone ? "done" : "close");
  }
}

}  // namespace
}  // namespace quendrile::screens
