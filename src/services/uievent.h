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
