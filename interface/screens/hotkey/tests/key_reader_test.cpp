/*
 * Checks how KeyReader turns a Qt key event into a ReadKey, which carries either a key name or one
 * side of a modifier. One table reads events through keyboard maps that layout() builds from
 * layout names, the other through a default-constructed reader that has just Qt's key codes to go
 * by. In both tables a modifier row expects an empty name, and a row with a name expects no
 * modifier. The application object has to exist before any key event is made, so both tests ensure
 * it first.
 */
#include "interface/screens/hotkey/key_reader.h"

#include <gtest/gtest.h>

#include "interface/design/tests/test_app.h"
#include "interface/screens/hotkey/tests/key_events.h"

namespace quendrile::screens::hotkey {
namespace {

using namespace testing;
using M = ModifierKey;

KeyReader layout(const char* name, const char* variant = "") {
  // Key events take the application's keyboard device.
  design::testing::ensureApp();
  auto reader = KeyReader::fromLayout(name, variant);
  // A missing layout is recorded as a failure and gives a reader without a map, which the
  // hasKeymap() check in the test then stops at.
  EXPECT_TRUE(reader.has_value()) << "no keyboard data for layout " << name;
  return reader ? *reader : KeyReader();
}

// The key symbol Qt reports is the shifted one; the name must come from level one.
TEST(KeyReader, NamesKeysFromLevelOneWhateverIsHeld) {
  const KeyReader us = layout("us");
  const KeyReader de = layout("de", "nodeadkeys");
  const KeyReader fr = layout("fr");
  const KeyReader usde = layout("us,de");
  // The state column carries held modifiers and the layout group. With "us,de", group(1) is 1 <<
  // 13 and selects the German half, so keycode 29 reads as "Z", while group(0) gives "Y". Level
  // one is the unshifted symbol, hence "&" for the first French digit key.
  const struct {
    const char* what;
    const KeyReader* reader;
    quint32 keycode;
    quint32 state;
    std::optional<ModifierKey> modifier;
    const char* name;
  } cases[] = {
      {"us a", &us, kA, 0, std::nullopt, "A"},
      {"us Shift+1 is not !", &us, kDigit1, kShiftMask, std::nullopt, "1"},
      {"us Shift+2 is not @", &us, kDigit2, kShiftMask, std::nullopt, "2"},
      {"us Shift+[ is not {", &us, kBracketLeft, kShiftMask, std::nullopt, "["},
      {"de AltGr+q is not @", &de, kQ, kLevel3Mask, std::nullopt, "Q"},
      {"de AltGr+2 is not \u00b2", &de, kDigit2, kLevel3Mask, std::nullopt, "2"},
      {"de Shift+\u00fc", &de, kBracketLeft, kShiftMask, std::nullopt, "\u00dc"},
      {"de z and y swapped", &de, kY, 0, std::nullopt, "Z"},
      {"fr first letter key", &fr, kQ, 0, std::nullopt, "A"},
      {"fr digit row without Shift", &fr, kDigit1, 0, std::nullopt, "&"},
      {"second layout group", &usde, kY, group(1), std::nullopt, "Z"},
      {"first layout group", &usde, kY, group(0), std::nullopt, "Y"},
      {"Shift+Tab stays Tab", &us, kTab, kShiftMask, std::nullopt, "Tab"},
      {"Escape", &us, kEscape, kControlMask, std::nullopt, "Escape"},
      {"Return", &us, kReturn, 0, std::nullopt, "Enter"},
      {"keypad Enter", &us, kKeypadEnter, 0, std::nullopt, "Enter"},
      {"Space", &us, kSpace, kShiftMask, std::nullopt, "Space"},
      {"F5", &us, kF5, 0, std::nullopt, "F5"},
      {"Page Up", &us, kPageUp, 0, std::nullopt, "PageUp"},
      {"us right Alt", &us, kAltRight, 0, M::altRight, ""},
      {"de AltGr", &de, kAltRight, 0, M::altRight, ""},
      {"left Alt, Shift held", &us, kAltLeft, kShiftMask, M::altLeft, ""},
      {"left Super", &us, kSuperLeft, 0, M::metaLeft, ""},
      {"right Super", &us, kSuperRight, 0, M::metaRight, ""},
      {"left Control", &us, kControlLeft, 0, M::controlLeft, ""},
      {"right Control", &us, kControlRight, 0, M::controlRight, ""},
      {"left Shift", &us, kShiftLeft, 0, M::shiftLeft, ""},
      {"right Shift", &us, kShiftRight, 0, M::shiftRight, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a map the reader would fall back to Qt's codes, and the rows would no longer test
    // the layouts.
    ASSERT_TRUE(c.reader->hasKeymap());
    // The Qt key is passed as 0, so the answer has to come from the keycode and the state.
    const ReadKey key = c.reader->read(xKey(QEvent::KeyPress, c.keycode, 0, c.state));
    EXPECT_EQ(key.modifier, c.modifier);
    EXPECT_EQ(key.name, QString::fromUtf8(c.name));
  }
}

// Without a keyboard map (no X server) the names come from Qt's key codes.
TEST(KeyReader, FallsBackToQtKeyCodes) {
  design::testing::ensureApp();
  const KeyReader plain;
  // Qt's codes for Shift, Control, Alt and Meta do not tell the sides apart, so these read as the
  // left key; AltGr alone gives a right one. Shift+Tab arrives as Key_Backtab and still reads as
  // "Tab", and Key_Print, which has no name here, gives "?".
  const struct {
    int qtKey;
    QString text;
    std::optional<ModifierKey> modifier;
    const char* name;
  } cases[] = {
      {Qt::Key_A, "a", std::nullopt, "A"},
      {Qt::Key_5, "5", std::nullopt, "5"},
      {Qt::Key_F12, "", std::nullopt, "F12"},
      {Qt::Key_Return, "\r", std::nullopt, "Enter"},
      {Qt::Key_Backtab, "", std::nullopt, "Tab"},
      {Qt::Key_PageDown, "", std::nullopt, "PageDown"},
      {Qt::Key_Udiaeresis, "\u00fc", std::nullopt, "\u00dc"},
      {Qt::Key_Print, "", std::nullopt, "?"},
      {Qt::Key_AltGr, "", M::altRight, ""},
      {Qt::Key_Alt, "", M::altLeft, ""},
      {Qt::Key_Meta, "", M::metaLeft, ""},
      {Qt::Key_Control, "", M::controlLeft, ""},
      {Qt::Key_Shift, "", M::shiftLeft, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qtKey);
    // This constructor leaves the native scan code and key symbol at 0, so the Qt key and the text
    // are all the reader gets.
    const QKeyEvent event(QEvent::KeyPress, c.qtKey, Qt::NoModifier, c.text);
    const ReadKey key = plain.read(event);
    EXPECT_EQ(key.modifier, c.modifier);
    EXPECT_EQ(key.name, QString::fromUtf8(c.name));
  }
}

TEST(KeyReader, UnknownLayoutGivesNoReader) {
  EXPECT_FALSE(KeyReader::fromLayout("no-such-layout-here").has_value());
}

}  // namespace
}  // namespace quendrile::screens::hotkey
