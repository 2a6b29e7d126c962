// Qt key events -> the Windows virtual-key codes and shift state the key code table is
// written against, and from there to the 16-bit key code words.
#pragma once

#include <cstdint>

#include "services/uievent.h"

class QKeyEvent;

namespace drawkit {

struct VirtualKey {
    uint16_t Key = 0;  // Windows virtual-key code; 0 for a key without one
    services::TShiftState Shift = 0;
};

// Letters, digits, F1-F12, arrows, Home/End/Page Up/Page Down, Insert/Delete, both Enters,
// Esc, Space, Backspace, Tab, the numeric pad (digits, + - * / and the decimal key) and the
// key left of 1 (192). AltGr is reported as Ctrl+Alt, as Windows does.
VirtualKey VirtualKeyOf(int qtKey, unsigned int qtModifiers, uint32_t nativeScanCode = 0);
VirtualKey VirtualKeyOf(const QKeyEvent& event);

// The key code word of a key press (kbNoKey when it has none).
uint16_t KeyCodeOf(const QKeyEvent& event);

}  // namespace drawkit
