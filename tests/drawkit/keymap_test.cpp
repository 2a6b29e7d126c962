// Qt key events to virtual keys and key code words.
#include "drawkit/keymap.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include "testnames.h"

namespace {

using namespace drawkit;

// One Qt key with its modifiers, plus the virtual key and key code word it must translate to. The
// field what names the test instance.
struct KeyCase {
    const char* what;
    int qtKey;
    Qt::KeyboardModifiers mods;
    uint16_t virtualKey;
    uint16_t code;
};

class KeyMapTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyMapTest, TranslatesToTheVirtualKeyAndTheKeyCodeWord) {
    const KeyCase& c = GetParam();
    // The event carries no text, so the result depends on the key and modifiers alone.
    QKeyEvent event(QEvent::KeyPress, c.qtKey, c.mods);
    EXPECT_EQ(VirtualKeyOf(event).Key, c.virtualKey) << c.what;
    EXPECT_EQ(KeyCodeOf(event), c.code) << c.what;
}

// Short names keep each table row on one line.
const Qt::KeyboardModifiers kNone = Qt::NoModifier;
const Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
const Qt::KeyboardModifiers kAlt = Qt::AltModifier;
const Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
const Qt::KeyboardModifiers kPad = Qt::KeypadModifier;

// 0xFFFF is the word for combinations that have none: Shift, AltGr or Ctrl+Alt with a letter,
// Alt+A, Ctrl+Space, Ctrl+Down, Backspace, Tab, pad * and /, main minus, and a Polish letter,
// which also gets virtual key 0. Different Qt keys for one physical key give the same pair: Enter
// and pad Enter, pad period and pad comma, pad 7 without Num Lock and Home, quote-left and tilde.
// Pad digits get virtual keys 96..105 and words distinct from the main digits.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapTest,
    ::testing::Values(KeyCase{"A", Qt::Key_A, kNone, 65, 0x1E61},
                      KeyCase{"Ctrl+A", Qt::Key_A, kCtrl, 65, 0x1E01},
                      KeyCase{"Shift+A", Qt::Key_A, kShift, 65, 0xFFFF},
                      KeyCase{"Ctrl+Shift+A", Qt::Key_A, kCtrl | kShift, 65, 0xFFFF},
                      KeyCase{"AltGr+A", Qt::Key_A, Qt::GroupSwitchModifier, 65, 0xFFFF},
                      KeyCase{"Right Alt as Ctrl+Alt", Qt::Key_A, kCtrl | kAlt, 65, 0xFFFF},
                      KeyCase{"Alt+X", Qt::Key_X, kAlt, 88, 0x2D00},
                      KeyCase{"Alt+A", Qt::Key_A, kAlt, 65, 0xFFFF},
                      KeyCase{"Ctrl+K", Qt::Key_K, kCtrl, 75, 0x250B},
                      KeyCase{"Z", Qt::Key_Z, kNone, 90, 0x2C7A},
                      KeyCase{"digit 0", Qt::Key_0, kNone, 48, 0x0B30},
                      KeyCase{"digit 9", Qt::Key_9, kNone, 57, 0x0A39},
                      KeyCase{"F1", Qt::Key_F1, kNone, 112, 0x3B00},
                      KeyCase{"Alt+F3", Qt::Key_F3, kAlt, 114, 0x6A00},
                      KeyCase{"Ctrl+F11", Qt::Key_F11, kCtrl, 122, 0x6701},
                      KeyCase{"F12", Qt::Key_F12, kNone, 123, 0x8600},
                      KeyCase{"Enter", Qt::Key_Return, kNone, 13, 0x1C0D},
                      KeyCase{"pad Enter", Qt::Key_Enter, kPad, 13, 0x1C0D},
                      KeyCase{"Ctrl+Enter", Qt::Key_Return, kCtrl, 13, 0x1C0A},
                      KeyCase{"Esc", Qt::Key_Escape, kNone, 27, 0x011B},
                      KeyCase{"Space", Qt::Key_Space, kNone, 32, 0x3920},
                      KeyCase{"Ctrl+Space", Qt::Key_Space, kCtrl, 32, 0xFFFF},
                      KeyCase{"Page Up", Qt::Key_PageUp, kNone, 33, 0x4900},
                      KeyCase{"Ctrl+Page Up", Qt::Key_PageUp, kCtrl, 33, 0x8400},
                      KeyCase{"Page Down", Qt::Key_PageDown, kNone, 34, 0x5100},
                      KeyCase{"End", Qt::Key_End, kNone, 35, 0x4F00},
                      KeyCase{"Home", Qt::Key_Home, kNone, 36, 0x4700},
                      KeyCase{"Left", Qt::Key_Left, kNone, 37, 0x4B00},
                      KeyCase{"Ctrl+Right", Qt::Key_Right, kCtrl, 39, 0x7400},
                      KeyCase{"Up", Qt::Key_Up, kNone, 38, 0x4800},
                      KeyCase{"Ctrl+Down", Qt::Key_Down, kCtrl, 40, 0xFFFF},
                      KeyCase{"Insert", Qt::Key_Insert, kNone, 45, 0x5200},
                      KeyCase{"Ctrl+Insert", Qt::Key_Insert, kCtrl, 45, 0x0400},
                      KeyCase{"Delete", Qt::Key_Delete, kNone, 46, 0x5300},
                      KeyCase{"Ctrl+Delete", Qt::Key_Delete, kCtrl, 46, 0x0600},
                      KeyCase{"pad 0", Qt::Key_0, kPad, 96, 0x5230},
                      KeyCase{"pad 5", Qt::Key_5, kPad, 101, 0x4C35},
                      KeyCase{"pad 9", Qt::Key_9, kPad, 105, 0x4939},
                      KeyCase{"pad +", Qt::Key_Plus, kPad, 107, 0x4E2B},
                      KeyCase{"pad -", Qt::Key_Minus, kPad, 109, 0x4A2D},
                      KeyCase{"pad .", Qt::Key_Period, kPad, 110, 0x532E},
                      KeyCase{"pad , (Polish decimal key)", Qt::Key_Comma, kPad, 110, 0x532E},
                      KeyCase{"pad *", Qt::Key_Asterisk, kPad, 106, 0xFFFF},
                      KeyCase{"pad /", Qt::Key_Slash, kPad, 111, 0xFFFF},
                      KeyCase{"pad 7 with Num Lock off", Qt::Key_Home, kPad, 36, 0x4700},
                      KeyCase{"main -", Qt::Key_Minus, kNone, 189, 0xFFFF},
                      KeyCase{"key left of 1", Qt::Key_QuoteLeft, kNone, 192, 0x3921},
                      KeyCase{"key left of 1 as tilde", Qt::Key_AsciiTilde, kNone, 192, 0x3921},
                      KeyCase{"Backspace", Qt::Key_Backspace, kNone, 8, 0xFFFF},
                      KeyCase{"Tab", Qt::Key_Tab, kNone, 9, 0xFFFF},
                      KeyCase{"Polish letter (A ogonek)", 0x0104, kNone, 0, 0xFFFF}),
    testsupport::NameBy<&KeyCase::what>{});

TEST(KeyMap, ShiftStateCarriesEveryModifier) {
    // The Shift field ORs together every modifier present. The keypad flag alone is not a shift
    // state and gives 0.
    EXPECT_EQ(VirtualKeyOf(Qt::Key_A, (kCtrl | kAlt | kShift).toInt()).Shift,
              services::ssCtrl | services::ssAlt | services::ssShift);
    EXPECT_EQ(VirtualKeyOf(Qt::Key_A, kPad.toInt()).Shift, 0);
}

}  // namespace
