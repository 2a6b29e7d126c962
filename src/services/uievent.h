// The program-wide current input event, the one-slot event queue, the last mouse press and
// the translation of key presses into 16-bit key code words (scan code high, character low).
#pragma once

#include <cstdint>

namespace services {

// One input event or command. What: 0 none, evMouse, evKey or evCommand.
struct TEvent {
    uint16_t What = 0;
    uint16_t Code = 0;  // evKey: key code word; evCommand: command number; evMouse: 1
    int32_t X = 0;      // evMouse: client x of the press; otherwise left as it was
    int32_t Y = 0;      // evMouse: client y of the press; otherwise left as it was
};

// Client rectangle in pixels; every bound is inclusive where the program tests points.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
};

constexpr uint16_t evMouse = 1;
constexpr uint16_t evKey = 16;
constexpr uint16_t evCommand = 256;

// Command numbers shared by the catalog, the buttons and the dialogs.
constexpr uint16_t cmdYes = 6;
constexpr uint16_t cmdNo = 7;
constexpr uint16_t cmdYesAll = 8;
constexpr uint16_t cmdCancel = 10;
constexpr uint16_t cmdAccept = 20;

// The key code word meaning "no key".
constexpr uint16_t kbNoKey = 0xFFFF;
// Key code words (scan code in the high byte, character in the low byte) that the program's
// key tables bind; the buttons' hot keys come from their titles.
constexpr uint16_t kbEsc = 0x011B;
constexpr uint16_t kbEnter = 0x1C0D;
constexpr uint16_t kbSpace = 0x3920;
constexpr uint16_t kbKeyLeftOf1 = 0x3921;  // the key left of 1 (` on a US keyboard)
constexpr uint16_t kbF1 = 0x3B00;
constexpr uint16_t kbF2 = 0x3C00;
constexpr uint16_t kbF3 = 0x3D00;
constexpr uint16_t kbF4 = 0x3E00;
constexpr uint16_t kbF5 = 0x3F00;
constexpr uint16_t kbF6 = 0x4000;
constexpr uint16_t kbF7 = 0x4100;
constexpr uint16_t kbCtrlF5 = 0x6200;
constexpr uint16_t kbCtrlF = 0x2106;
constexpr uint16_t kbHome = 0x4700;
constexpr uint16_t kbUp = 0x4800;
constexpr uint16_t kbPgUp = 0x4900;
constexpr uint16_t kbPadMinus = 0x4A2D;
constexpr uint16_t kbLeft = 0x4B00;
constexpr uint16_t kbRight = 0x4D00;
constexpr uint16_t kbPadPlus = 0x4E2B;
constexpr uint16_t kbEnd = 0x4F00;
constexpr uint16_t kbDown = 0x5000;
constexpr uint16_t kbPgDn = 0x5100;
constexpr uint16_t kbIns = 0x5200;
constexpr uint16_t kbDel = 0x5300;

// LastMouseButton: which button made the last press (0 before any).
constexpr uint8_t mbLeft = 1;

// The current event: written by key and mouse handlers, rewritten into commands by buttons,
// the dispatcher and the dialogs. User-interface thread only.
extern TEvent UiEvent;
// A queued event (What != 0); it replaces UiEvent at the start of the next dispatch pass.
// Code that queues writes only What and Code, so X and Y stay 0.
extern TEvent PendingEvent;

// The last mouse press on the catalog form (written only by its mouse handler).
extern int32_t LastMouseX;
extern int32_t LastMouseY;
extern uint8_t LastMouseButton;

// Modifier flags reported with a key press. Only "none", "Ctrl alone" and "Alt alone" have
// key codes; any combination (Right Alt reports Ctrl+Alt) gives kbNoKey.
using TShiftState = uint8_t;
constexpr TShiftState ssShift = 0x01;
constexpr TShiftState ssCtrl = 0x02;
constexpr TShiftState ssAlt = 0x04;

// Windows virtual-key code and shift state -> key code word, kbNoKey when there is none.
uint16_t KeyToScanCode(uint16_t virtualKey, TShiftState shift);

// UiEvent.What and UiEvent.Code := 0; X and Y keep their values.
void ClearEvent();

// When an event is queued, copies all four fields into UiEvent and empties the queue.
void DeliverPendingEvent();

// Left <= UiEvent.X <= Right and Top <= UiEvent.Y <= Bottom. Does not look at What.
bool EventInRect(const TRect& rect);

// Puts UiEvent, PendingEvent and the last mouse press back to their start-up zeros (tests).
void resetEventState();

}  // namespace services
