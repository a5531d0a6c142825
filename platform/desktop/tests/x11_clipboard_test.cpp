// GoogleTest comes before the X headers, whose macros (None, Bool) clash with its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/keysym.h>
#include "platform/desktop/linux/x11_clipboard.h"
#include "platform/desktop/linux/x11_key_synth.h"
// clang-format on

#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/linux/x11_connection.h"
#include "platform/desktop/testing/xtest_keyboard.h"
#include "platform/desktop/testing/xvfb_test.h"

namespace quendrile::platform {
namespace {

using testing::readFile;
using testing::waitUntil;

class X11ClipboardTest : public testing::XvfbTest<X11ClipboardTest> {
 public:
  static constexpr const char* displayName = "clipboard";

 protected:
  X11Clipboard::Options options() { return {xvfb->name(), std::chrono::milliseconds(500), {}}; }
};

// Two clipboards on one server act as separate X clients, so what one reads has really passed
// through the other's selection answers.
TEST_F(X11ClipboardTest, AnotherClientReadsEveryFormatAndOwnershipChangesAreCounted) {
  X11Clipboard ours(options());
  X11Clipboard theirs(options());
  ASSERT_TRUE(ours.ready()) << ours.why();
  EXPECT_EQ(ours.snapshot(), PasteboardSnapshot{});  // nobody owns it yet

  const std::int64_t start = ours.changeCount();
  ASSERT_TRUE(ours.setString("grüße"));
  // Taking ownership here is counted inside the call. The server's later notice of the same change
  // must be recognised as our own, or one write would raise the count by two.
  EXPECT_EQ(ours.changeCount(), start + 1);  // counted at once, not when the notice comes
  const PasteboardSnapshot seen = theirs.snapshot();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].data.at("UTF8_STRING"), "grüße");
  EXPECT_EQ(seen[0].data.at("text/plain;charset=utf-8"), "grüße");
  EXPECT_EQ(seen[0].data.count("STRING"), 0u);  // not Latin-1 text
  // Our own notice never counts twice.
  EXPECT_FALSE(
      waitUntil([&] { return ours.changeCount() != start + 1; }, std::chrono::milliseconds(200)));

  // Another client takes the clipboard: our count rises, and we read its formats.
  PasteboardSnapshot rich{PasteboardItem{{{"text/html", "<b>x</b>"}, {"UTF8_STRING", "x"}}}};
  ASSERT_TRUE(theirs.write(rich));
  // A takeover by another client is learned from an event, so this count needs a wait where our
  // own writes did not.
  EXPECT_TRUE(waitUntil([&] { return ours.changeCount() == start + 2; }));
  // Equality covers the set of formats too: nothing may be added to or lost from the two that were
  // written.
  EXPECT_EQ(ours.snapshot(), rich);

  // Putting a snapshot back and clearing it.
  ASSERT_TRUE(ours.write(rich));
  EXPECT_EQ(theirs.snapshot(), rich);
  const std::int64_t beforeClear = ours.changeCount();
  ours.clear();
  EXPECT_EQ(ours.changeCount(), beforeClear + 1);
  EXPECT_EQ(theirs.snapshot(), PasteboardSnapshot{});
  // Giving the clipboard up also causes a notice, which must not be counted on top of the clear
  // itself.
  EXPECT_FALSE(waitUntil([&] { return ours.changeCount() != beforeClear + 1; },
                         std::chrono::milliseconds(200)));
}

// ASCII bytes are the same in UTF-8 and Latin-1, so such text can also be offered under the older
// STRING and text/plain targets.
TEST_F(X11ClipboardTest, AsciiTextIsAlsoOfferedAsString) {
  X11Clipboard ours(options());
  X11Clipboard theirs(options());
  ASSERT_TRUE(ours.setString("plain"));
  const PasteboardSnapshot seen = theirs.snapshot();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].data.at("STRING"), "plain");
  EXPECT_EQ(seen[0].data.at("text/plain"), "plain");
}

// What a pasting application reads of the CLIPBOARD as UTF-8 text, following increments.
struct Pasted {
  std::string text;
  bool incremental = false;
  // Counts the non-empty increments, so it stays 0 when the text arrives in one property.
  int pieces = 0;
};

// Gives nullopt when the display cannot be opened, when the owner refuses or does not answer in
// time, and when a transfer stalls halfway; a partial text is not returned.
std::optional<Pasted> paste(const std::string& displayName) {
  const x11::DisplayPtr display = x11::openDisplay(displayName);
  if (!display) return std::nullopt;
  Display* d = display.get();
  const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  // Selected before the conversion is requested, since each increment is announced by a property
  // change on this window and would otherwise go unseen.
  XSelectInput(d, window, PropertyChangeMask);
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom incr = XInternAtom(d, "INCR", False);
  const Atom into = XInternAtom(d, "PASTED", False);
  XConvertSelection(d, clipboard, utf8, into, window, CurrentTime);
  XEvent event;
  // SelectionNotify arrives without being selected for. A property of None in it means that the
  // owner could not supply this format.
  if (!waitUntil([&] { return XCheckTypedWindowEvent(d, window, SelectionNotify, &event); }) ||
      event.xselection.property == None) {
    return std::nullopt;
  }
  // Reads and deletes the property; its type and bytes.
  const auto take = [&](Atom& type) {
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // The True argument deletes the property once it is read, which in an incremental transfer
    // tells the owner to write the next piece. The length is large enough to fetch the whole value
    // in one call.
    XGetWindowProperty(d, window, into, 0, 0x7fffffff, True, AnyPropertyType, &type, &format,
                       &count, &after, &data);
    // Xlib hands back 32-bit items as an array of long, so their size in memory is sizeof(long), 8
    // bytes on 64-bit Linux, and not 4.
    std::string bytes(reinterpret_cast<const char*>(data),
                      count * (format == 32 ? sizeof(long) : 1));
    if (data) XFree(data);
    return bytes;
  };
  // The notices of the owner writing the first answer came before its SelectionNotify.
  while (XCheckTypedWindowEvent(d, window, PropertyNotify, &event)) {
  }
  Pasted pasted;
  Atom type = None;
  // If the type is INCR, this read deletes the announcement and so starts the transfer. The old
  // notices had to be drained before it, because draining afterwards could throw away the notice
  // of the first piece.
  std::string first = take(type);
  if (type != incr) {
    pasted.text = std::move(first);
    return pasted;
  }
  pasted.incremental = true;
  for (;;) {
    // Deleting the property in take() raises a notice as well, with the state PropertyDelete. Just
    // a new value on this property means that a piece is ready.
    const bool arrived = waitUntil([&] {
      while (XCheckTypedWindowEvent(d, window, PropertyNotify, &event)) {
        if (event.xproperty.atom == into && event.xproperty.state == PropertyNewValue) return true;
      }
      return false;
    });
    if (!arrived) return std::nullopt;
    const std::string piece = take(type);
    // A property of length zero marks the end of the transfer; take() has already deleted it,
    // which completes the exchange.
    if (piece.empty()) return pasted;
    ++pasted.pieces;
    pasted.text += piece;
  }
}

TEST_F(X11ClipboardTest, ALongDictationIsHandedOverInIncrements) {
  X11Clipboard ours(options());
  ASSERT_TRUE(ours.ready()) << ours.why();
  std::string dictation;
  // The running number makes the sentences differ, so a lost, repeated or swapped piece changes
  // the text even where the length would match.
  for (int i = 0; dictation.size() < 1'000'000; ++i) {
    dictation += "Satz " + std::to_string(i) + " mit Grüßen, ";
  }
  ASSERT_TRUE(ours.setString(dictation));
  const auto pasted = paste(xvfb->name());
  ASSERT_TRUE(pasted);
  EXPECT_TRUE(pasted->incremental);
  EXPECT_GT(pasted->pieces, 1);
  EXPECT_EQ(pasted->text.size(), dictation.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of a million bytes.
  EXPECT_TRUE(pasted->text == dictation);

  // Another owner's increments are read whole into a snapshot.
  X11Clipboard theirs(options());
  const PasteboardSnapshot seen = theirs.snapshot();
  ASSERT_EQ(seen.size(), 1u);
  ASSERT_EQ(seen[0].data.count("UTF8_STRING"), 1u);
  EXPECT_TRUE(seen[0].data.at("UTF8_STRING") == dictation);
  EXPECT_TRUE(seen[0].data.at("text/plain;charset=utf-8") == dictation);

  // Twice in a row, and a short text still in one piece.
  const auto again = paste(xvfb->name());
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->text == dictation);
  ASSERT_TRUE(ours.setString("kurz"));
  const auto small = paste(xvfb->name());
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->incremental);
  EXPECT_EQ(small->text, "kurz");
}

TEST(X11ClipboardWithoutServer, RefusesWrites) {
  std::vector<std::string> log;
  X11Clipboard none({":9999", std::chrono::milliseconds(100),
                     [&](std::string_view line) { log.emplace_back(line); }});
  EXPECT_FALSE(none.ready());
  EXPECT_FALSE(none.setString("x"));
  EXPECT_EQ(none.snapshot(), PasteboardSnapshot{});
  // One line for the failed connection; the refused write and the empty snapshot add none.
  ASSERT_EQ(log.size(), 1u);
}

class X11KeySynthTest : public testing::XvfbTest<X11KeySynthTest> {
 public:
  static constexpr const char* displayName = "keysynth";

 protected:
  // Starts the key-logging window, with a window class if one is given, and returns after its log
  // says "ready ", so keys posted next have a window to go to. The caller holds the process for
  // the length of the test.
  std::unique_ptr<testing::ChildProcess> target(const std::string& windowClass,
                                                const std::filesystem::path& log) {
    std::vector<std::string> argv{QUENDRILE_X_KEY_TARGET};
    if (!windowClass.empty()) argv.push_back(windowClass);
    auto child =
        std::make_unique<testing::ChildProcess>(argv, xvfb->clientEnvironment(), log.string());
    EXPECT_TRUE(waitUntil([&] { return readFile(log).find("ready ") != std::string::npos; }));
    return child;
  }
};

TEST_F(X11KeySynthTest, PostsThePasteChordAndDeletesAndRecordsEveryKey) {
  const auto log = xvfb->folder() / "synth-target.log";
  auto window = target("", log);
  auto record = std::make_shared<SyntheticKeyRecord>();
  X11KeySynth synth({xvfb->name(), record});
  EXPECT_FALSE(synth.focusIsTerminal());
  ASSERT_TRUE(synth.postPaste());
  ASSERT_TRUE(synth.postDeletes(3));
  // The awaited text ends with the release of the third BackSpace, the last key posted. Once it is
  // in the log the paste chord is there too, so the next check needs no wait.
  EXPECT_TRUE(waitUntil([&] {
    return readFile(log).find(
               "up BackSpace\ndown BackSpace\nup BackSpace\ndown BackSpace\n"
               "up BackSpace\n") != std::string::npos;
  })) << readFile(log);
  EXPECT_NE(readFile(log).find("down Control_L\ndown v\nup v\nup Control_L\n"), std::string::npos)
      << readFile(log);
  // The paste is Control and v, each pressed and released, which makes 4; three deletes of a press
  // and a release make 6.
  EXPECT_EQ(record->pending(), 4u + 6u);  // nobody claimed them here
}

TEST_F(X11KeySynthTest, TerminalsGetControlShiftVAndHeldModifiersAreReleasedAroundIt) {
  const auto log = xvfb->folder() / "terminal-target.log";
  auto window = target("URxvt", log);
  X11KeySynth synth({xvfb->name(), nullptr});
  EXPECT_TRUE(synth.focusIsTerminal());
  testing::XTestKeyboard keyboard(xvfb->name());
  keyboard.press(XK_Alt_L);  // still held by the user
  ASSERT_TRUE(synth.postPaste());
  keyboard.release(XK_Alt_L);
  // The first "down Alt_L" is the user's press. The synthesizer lifts it before the chord, which
  // would otherwise arrive with Alt held, and presses it again afterwards; the last "up Alt_L" is
  // the user's own release.
  EXPECT_TRUE(waitUntil([&] {
    return readFile(log).find(
               "down Alt_L\nup Alt_L\ndown Control_L\ndown Shift_L\ndown v\n"
               "up v\nup Shift_L\nup Control_L\ndown Alt_L\nup Alt_L\n") != std::string::npos;
  })) << readFile(log);
}

// A match on either argument is enough, so an empty one does no harm, but two empty ones are not a
// terminal.
TEST(TerminalClasses, AreKnownByEitherPartInAnyCase) {
  EXPECT_TRUE(isTerminalWindowClass("xterm", "XTerm"));
  EXPECT_TRUE(isTerminalWindowClass("", "Gnome-terminal"));
  EXPECT_TRUE(isTerminalWindowClass("kitty", ""));
  EXPECT_TRUE(isTerminalWindowClass("konsole", "konsole"));
  EXPECT_FALSE(isTerminalWindowClass("gedit", "Gedit"));
  EXPECT_FALSE(isTerminalWindowClass("", ""));
}

}  // namespace
}  // namespace quendrile::platform
