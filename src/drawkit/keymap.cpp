// Translation of Qt keys into Windows virtual keys.
#include "drawkit/keymap.h"

#include <QGuiApplication>
#include <QKeyEvent>

namespace drawkit {

namespace {

// XKB key code of the key left of 1 (evdev 41 + 8), reported by X11 and Wayland whatever the
// layout puts on that key (a dead circumflex on German keyboards, for example).
constexpr uint32_t kXkbTildeKey = 49;

// Keypad digits map to 96..105 and the pad operators to their own codes; any other key gives 0 so
// the caller falls back to mainKey.
uint16_t keypadKey(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>(96 + key - Qt::Key_0);
    switch (key) {
        case Qt::Key_Asterisk:
            return 106;
        case Qt::Key_Plus:
            return 107;
        case Qt::Key_Minus:
            return 109;
        case Qt::Key_Period:
        case Qt::Key_Comma:  // the decimal key gives a comma under Polish locales
            return 110;
        case Qt::Key_Slash:
            return 111;
        default:
            return 0;
    }
}

uint16_t mainKey(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>('A' + key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>('0' + key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<uint16_t>(112 + key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Tab:
        // Shift+Tab arrives as Backtab but is still the Tab key, the shift being carried in the
        // modifiers.
        case Qt::Key_Backtab:
            return 9;
        case Qt::Key_Clear:
            return 12;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 13;
        case Qt::Key_Shift:
            return 16;
        case Qt::Key_Control:
            return 17;
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return 18;
        case Qt::Key_Pause:
            return 19;
        case Qt::Key_CapsLock:
            return 20;
        case Qt::Key_Escape:
            return 27;
        case Qt::Key_Space:
            return 32;
        case Qt::Key_PageUp:
            return 33;
        case Qt::Key_PageDown:
            return 34;
        case Qt::Key_End:
            return 35;
        case Qt::Key_Home:
            return 36;
        case Qt::Key_Left:
            return 37;
        case Qt::Key_Up:
            return 38;
        case Qt::Key_Right:
            return 39;
        case Qt::Key_Down:
            return 40;
        case Qt::Key_Insert:
            return 45;
        case Qt::Key_Delete:
            return 46;
        case Qt::Key_Semicolon:
            return 186;
        case Qt::Key_Equal:
        // Plus is the shifted Equal key on US layouts, so both give that key's code; Minus and
        // Period likewise give their main-keyboard codes when no keypad modifier is set.
        case Qt::Key_Plus:
            return 187;
        case Qt::Key_Comma:
            return 188;
        case Qt::Key_Minus:
            return 189;
        case Qt::Key_Period:
            return 190;
        case Qt::Key_Slash:
            return 191;
        case Qt::Key_QuoteLeft:
        case Qt::Key_AsciiTilde:
            return 192;
        case Qt::Key_BracketLeft:
            return 219;
        case Qt::Key_Backslash:
            return 220;
        case Qt::Key_BracketRight:
            return 221;
        case Qt::Key_Apostrophe:
            return 222;
        default:
            return 0;
    }
}

// Native scan codes are XKB key codes only on the xcb and Wayland platforms, so the tilde-key
// fallback is limited to them.
bool xkbKeyCodes() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

}  // namespace

VirtualKey VirtualKeyOf(int qtKey, unsigned int qtModifiers, uint32_t nativeScanCode) {
    VirtualKey result;
    const Qt::KeyboardModifiers mods(static_cast<int>(qtModifiers));
    if (mods & Qt::ShiftModifier) result.Shift |= services::ssShift;
    if (mods & Qt::ControlModifier) result.Shift |= services::ssCtrl;
    if (mods & Qt::AltModifier) result.Shift |= services::ssAlt;
    // AltGr reported as the group switch is given as Ctrl and Alt together, the way Windows
    // reports that key.
    if (mods & Qt::GroupSwitchModifier) result.Shift |= services::ssCtrl | services::ssAlt;

    // With Num Lock off the pad's keys arrive as Home, Left and so on, which is also what
    // Windows reports for them; only the pad's characters have keys of their own.
    if (mods & Qt::KeypadModifier) result.Key = keypadKey(qtKey);
    // Runs when the keypad modifier is absent or keypadKey had no code for the key; keypad Enter,
    // for example, lands here as Key_Enter and gives 13.
    if (result.Key == 0) result.Key = mainKey(qtKey);
    // A last resort only when no mapping matched, so a layout's dead or unusual character on that
    // physical key still reaches the program as the tilde key.
    if (result.Key == 0 && nativeScanCode == kXkbTildeKey && xkbKeyCodes()) result.Key = 192;
    return result;
}

VirtualKey VirtualKeyOf(const QKeyEvent& event) {
    // The modifiers travel as a plain int and are rebuilt into flags by the overload above.
    return VirtualKeyOf(event.key(), event.modifiers().toInt(), event.nativeScanCode());
}

uint16_t KeyCodeOf(const QKeyEvent& event) {
    const VirtualKey vk = VirtualKeyOf(event);
    // Unmapped keys give kbNoKey rather than passing a zero key to services::KeyToScanCode.
    if (vk.Key == 0) return services::kbNoKey;
    return services::KeyToScanCode(vk.Key, vk.Shift);
}

}  // namespace drawkit
