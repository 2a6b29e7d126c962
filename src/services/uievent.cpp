// The current event, the event queue and the key code table.
#include "services/uievent.h"

namespace services {

TEvent UiEvent;
TEvent PendingEvent;
int32_t LastMouseX = 0;
int32_t LastMouseY = 0;
uint8_t LastMouseButton = 0;

namespace {

// One row per virtual key that has a code in at least one column; 0xFFFF = no code.
struct KeyRow {
    uint16_t virtualKey;
    uint16_t plain;
    uint16_t ctrl;
    uint16_t alt;
};

constexpr uint16_t none = kbNoKey;

// The letters give lower-case characters, Ctrl+F11/F12 are 0x6701/0x6702 and the key left
// of 1 gives 0x3921: the catalog's key bindings and the buttons' hot keys are written
// against exactly these words.
constexpr KeyRow kKeys[] = {
    {13, 0x1C0D, 0x1C0A, none},     // Enter
    {27, 0x011B, none, none},       // Esc
    {32, 0x3920, none, none},       // Space
    {33, 0x4900, 0x8400, none},     // Page Up
    {34, 0x5100, none, none},       // Page Down
    {35, 0x4F00, 0x7500, none},     // End
    {36, 0x4700, 0x7700, none},     // Home
    {37, 0x4B00, 0x7300, none},     // Left
    {38, 0x4800, none, none},       // Up
    {39, 0x4D00, 0x7400, none},     // Right
    {40, 0x5000, none, none},       // Down
    {45, 0x5200, 0x0400, none},     // Insert
    {46, 0x5300, 0x0600, none},     // Delete
    {48, 0x0B30, none, none},       // 0
    {49, 0x0231, none, none},       // 1
    {50, 0x0332, none, none},       // 2
    {51, 0x0433, none, none},       // 3
    {52, 0x0534, none, none},       // 4
    {53, 0x0635, none, none},       // 5
    {54, 0x0736, none, none},       // 6
    {55, 0x0837, none, none},       // 7
    {56, 0x0938, none, none},       // 8
    {57, 0x0A39, none, none},       // 9
    {65, 0x1E61, 0x1E01, none},     // A
    {66, 0x3062, 0x3002, none},     // B
    {67, 0x2E63, 0x2E03, 0x2E00},   // C
    {68, 0x2064, 0x2004, none},     // D
    {69, 0x1265, 0x1205, none},     // E
    {70, 0x2166, 0x2106, none},     // F
    {71, 0x2267, 0x2207, none},     // G
    {72, 0x2368, 0x2308, none},     // H
    {73, 0x1769, 0x1709, none},     // I
    {74, 0x246A, 0x240A, none},     // J
    {75, 0x256B, 0x250B, none},     // K
    {76, 0x266C, 0x260C, none},     // L
    {77, 0x326D, 0x320D, none},     // M
    {78, 0x316E, 0x310E, none},     // N
    {79, 0x186F, 0x180F, none},     // O
    {80, 0x1970, 0x1910, none},     // P
    {81, 0x1071, 0x1011, none},     // Q
    {82, 0x1372, 0x1312, none},     // R
    {83, 0x1F73, 0x1F13, none},     // S
    {84, 0x1474, 0x1414, none},     // T
    {85, 0x1675, 0x1615, none},     // U
    {86, 0x2F76, 0x2F16, none},     // V
    {87, 0x1177, 0x1117, 0x1100},   // W
    {88, 0x2D78, 0x2D18, 0x2D00},   // X
    {89, 0x1579, 0x1519, none},     // Y
    {90, 0x2C7A, 0x2C1A, none},     // Z
    {96, 0x5230, none, none},       // numeric pad 0
    {97, 0x4F31, none, none},       // numeric pad 1
    {98, 0x5032, none, none},       // numeric pad 2
    {99, 0x5133, none, none},       // numeric pad 3
    {100, 0x4B34, none, none},      // numeric pad 4
    {101, 0x4C35, none, none},      // numeric pad 5
    {102, 0x4D36, none, none},      // numeric pad 6
    {103, 0x4737, none, none},      // numeric pad 7
    {104, 0x4838, none, none},      // numeric pad 8
    {105, 0x4939, none, none},      // numeric pad 9
    {107, 0x4E2B, none, none},      // numeric pad +
    {109, 0x4A2D, none, none},      // numeric pad -
    {110, 0x532E, none, none},      // numeric pad decimal point
    {112, 0x3B00, 0x5E00, 0x6800},  // F1
    {113, 0x3C00, 0x5F00, 0x6900},  // F2
    {114, 0x3D00, 0x6000, 0x6A00},  // F3
    {115, 0x3E00, 0x6100, none},    // F4
    {116, 0x3F00, 0x6200, none},    // F5
    {117, 0x4000, 0x6300, none},    // F6
    {118, 0x4100, 0x6400, none},    // F7
    {119, 0x4200, 0x6500, none},    // F8
    {120, 0x4300, 0x6600, none},    // F9
    {121, 0x4400, 0x6700, none},    // F10
    {122, 0x4500, 0x6701, none},    // F11
    {123, 0x8600, 0x6702, none},    // F12
    {192, 0x3921, none, none},      // the key left of 1
};

}  // namespace

uint16_t KeyToScanCode(uint16_t virtualKey, TShiftState shift) {
    for (const KeyRow& row : kKeys) {
        if (row.virtualKey != virtualKey) continue;
        if (shift == 0) return row.plain;
        if (shift == ssCtrl) return row.ctrl;
        if (shift == ssAlt) return row.alt;
        return kbNoKey;
    }
    return kbNoKey;
}

void ClearEvent() {
    UiEvent.What = 0;
    UiEvent.Code = 0;
}

void DeliverPendingEvent() {
    if (PendingEvent.What == 0) return;
    UiEvent = PendingEvent;
    PendingEvent.What = 0;
}

bool EventInRect(const TRect& rect) {
    return rect.Left <= UiEvent.X && UiEvent.X <= rect.Right && rect.Top <= UiEvent.Y &&
           UiEvent.Y <= rect.Bottom;
}

void resetEventState() {
    UiEvent = TEvent{};
    PendingEvent = TEvent{};
    LastMouseX = 0;
    LastMouseY = 0;
    LastMouseButton = 0;
}

}  // namespace services
