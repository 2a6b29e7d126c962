// Key code words, the event queue and the rectangle test.
#include "services/uievent.h"

#include <gtest/gtest.h>

#include <map>

#include "testnames.h"

namespace {

using namespace services;

// One virtual key and the words KeyToScanCode must give with no modifier, with ssCtrl alone and
// with ssAlt alone.
struct KeyCase {
    uint16_t vk;
    uint16_t plain;
    uint16_t ctrl;
    uint16_t alt;
};

// The word for "no key code", used wherever a key and modifier have no code.
constexpr uint16_t X = 0xFFFF;

// Every virtual key that has a key code, as the catalog's bindings and the hot keys expect.
const KeyCase kTable[] = {
    {13, 0x1C0D, 0x1C0A, X},
    {27, 0x011B, X, X},
    {32, 0x3920, X, X},
    {33, 0x4900, 0x8400, X},
    {34, 0x5100, X, X},
    {35, 0x4F00, 0x7500, X},
    {36, 0x4700, 0x7700, X},
    {37, 0x4B00, 0x7300, X},
    {38, 0x4800, X, X},
    {39, 0x4D00, 0x7400, X},
    {40, 0x5000, X, X},
    {45, 0x5200, 0x0400, X},
    {46, 0x5300, 0x0600, X},
    {48, 0x0B30, X, X},
    {49, 0x0231, X, X},
    {50, 0x0332, X, X},
    {51, 0x0433, X, X},
    {52, 0x0534, X, X},
    {53, 0x0635, X, X},
    {54, 0x0736, X, X},
    {55, 0x0837, X, X},
    {56, 0x0938, X, X},
    {57, 0x0A39, X, X},
    {65, 0x1E61, 0x1E01, X},
    {66, 0x3062, 0x3002, X},
    {67, 0x2E63, 0x2E03, 0x2E00},
    {68, 0x2064, 0x2004, X},
    {69, 0x1265, 0x1205, X},
    {70, 0x2166, 0x2106, X},
    {71, 0x2267, 0x2207, X},
    {72, 0x2368, 0x2308, X},
    {73, 0x1769, 0x1709, X},
    {74, 0x246A, 0x240A, X},
    {75, 0x256B, 0x250B, X},
    {76, 0x266C, 0x260C, X},
    {77, 0x326D, 0x320D, X},
    {78, 0x316E, 0x310E, X},
    {79, 0x186F, 0x180F, X},
    {80, 0x1970, 0x1910, X},
    {81, 0x1071, 0x1011, X},
    {82, 0x1372, 0x1312, X},
    {83, 0x1F73, 0x1F13, X},
    {84, 0x1474, 0x1414, X},
    {85, 0x1675, 0x1615, X},
    {86, 0x2F76, 0x2F16, X},
    {87, 0x1177, 0x1117, 0x1100},
    {88, 0x2D78, 0x2D18, 0x2D00},
    {89, 0x1579, 0x1519, X},
    {90, 0x2C7A, 0x2C1A, X},
    {96, 0x5230, X, X},
    {97, 0x4F31, X, X},
    {98, 0x5032, X, X},
    {99, 0x5133, X, X},
    {100, 0x4B34, X, X},
    {101, 0x4C35, X, X},
    {102, 0x4D36, X, X},
    {103, 0x4737, X, X},
    {104, 0x4838, X, X},
    {105, 0x4939, X, X},
    {107, 0x4E2B, X, X},
    {109, 0x4A2D, X, X},
    {110, 0x532E, X, X},
    {112, 0x3B00, 0x5E00, 0x6800},
    {113, 0x3C00, 0x5F00, 0x6900},
    {114, 0x3D00, 0x6000, 0x6A00},
    {115, 0x3E00, 0x6100, X},
    {116, 0x3F00, 0x6200, X},
    {117, 0x4000, 0x6300, X},
    {118, 0x4100, 0x6400, X},
    {119, 0x4200, 0x6500, X},
    {120, 0x4300, 0x6600, X},
    {121, 0x4400, 0x6700, X},
    {122, 0x4500, 0x6701, X},
    {123, 0x8600, 0x6702, X},
    {192, 0x3921, X, X},
};

TEST(KeyToScanCode, EveryVirtualKeyGivesTheTableWordInEachColumn) {
    std::map<uint16_t, KeyCase> byKey;
    for (const KeyCase& c : kTable) byKey[c.vk] = c;
    // A duplicate virtual key would collapse in the map, so the count guards the table against
    // duplicates.
    ASSERT_EQ(byKey.size(), 75u);
    // Every key from 0 to 511 that is not in the table must give X in all three columns.
    for (uint16_t vk = 0; vk < 512; ++vk) {
        const auto it = byKey.find(vk);
        const KeyCase expected = it != byKey.end() ? it->second : KeyCase{vk, X, X, X};
        EXPECT_EQ(KeyToScanCode(vk, 0), expected.plain) << "vk " << vk;
        EXPECT_EQ(KeyToScanCode(vk, ssCtrl), expected.ctrl) << "vk " << vk << " Ctrl";
        EXPECT_EQ(KeyToScanCode(vk, ssAlt), expected.alt) << "vk " << vk << " Alt";
    }
    // The largest 16-bit key value must also give no code.
    EXPECT_EQ(KeyToScanCode(0xFFFF, 0), X);
}

// Shift in any combination, and Ctrl with Alt together, give no code even for keys that have
// codes.
TEST(KeyToScanCode, ShiftAndEveryCombinationOfModifiersHaveNoCode) {
    const TShiftState combos[] = {ssShift, ssCtrl | ssShift, ssAlt | ssShift, ssCtrl | ssAlt,
                                  ssCtrl | ssAlt | ssShift};
    for (const KeyCase& c : kTable) {
        for (TShiftState shift : combos) {
            EXPECT_EQ(KeyToScanCode(c.vk, shift), X) << "vk " << c.vk << " shift " << int(shift);
        }
    }
}

struct ShiftCase {
    const char* what;
    uint16_t vk;
    TShiftState shift;
    uint16_t expected;
};

class KeyToScanCodeEdges : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(KeyToScanCodeEdges, GivesTheExpectedWord) {
    const ShiftCase& c = GetParam();
    EXPECT_EQ(KeyToScanCode(c.vk, c.shift), c.expected) << c.what;
}

// "Right Alt" is given as ssCtrl | ssAlt and must have no code, even for X, which has an Alt code.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyToScanCodeEdges,
    ::testing::Values(
        ShiftCase{"Shift+A", 65, ssShift, X}, ShiftCase{"Ctrl+A", 65, ssCtrl, 0x1E01},
        ShiftCase{"A", 65, 0, 0x1E61}, ShiftCase{"Ctrl+Shift+A", 65, ssCtrl | ssShift, X},
        ShiftCase{"Right Alt+A", 65, ssCtrl | ssAlt, X},
        ShiftCase{"Right Alt+X", 88, ssCtrl | ssAlt, X}, ShiftCase{"Alt+X", 88, ssAlt, 0x2D00},
        ShiftCase{"Alt+A", 65, ssAlt, X}, ShiftCase{"Ctrl+Enter", 13, ssCtrl, 0x1C0A},
        ShiftCase{"Ctrl+Space", 32, ssCtrl, X}, ShiftCase{"Backspace", 8, 0, X},
        ShiftCase{"Tab", 9, 0, X}, ShiftCase{"pad *", 106, 0, X}, ShiftCase{"pad /", 111, 0, X},
        ShiftCase{"Ctrl+Page Down", 34, ssCtrl, X}, ShiftCase{"Ctrl+Up", 38, ssCtrl, X},
        ShiftCase{"Ctrl+F11", 122, ssCtrl, 0x6701}, ShiftCase{"Ctrl+F12", 123, ssCtrl, 0x6702},
        ShiftCase{"key left of 1", 192, 0, 0x3921}, ShiftCase{"Shift+F1", 112, ssShift, X}),
    testsupport::NameBy<&ShiftCase::what>{});

// UiEvent and PendingEvent are shared global state, so each test resets them before and after it
// runs.
class EventState : public ::testing::Test {
protected:
    void SetUp() override { resetEventState(); }
    void TearDown() override { resetEventState(); }
};

TEST_F(EventState, ClearEventKeepsThePosition) {
    UiEvent = TEvent{evMouse, 1, 120, 45};
    // Only What and Code are zeroed; the mouse position stays for later rectangle tests.
    ClearEvent();
    EXPECT_EQ(UiEvent.What, 0);
    EXPECT_EQ(UiEvent.Code, 0);
    EXPECT_EQ(UiEvent.X, 120);
    EXPECT_EQ(UiEvent.Y, 45);
}

TEST_F(EventState, DeliverPendingEventWithNothingQueuedLeavesUiEventAlone) {
    UiEvent = TEvent{evKey, 0x1C0D, 7, 9};
    PendingEvent.Code = 1511;  // a code without What is not a queued event
    // Only What marks a queued event, so the stray Code is ignored.
    DeliverPendingEvent();
    EXPECT_EQ(UiEvent.What, evKey);
    EXPECT_EQ(UiEvent.Code, 0x1C0D);
    EXPECT_EQ(UiEvent.X, 7);
    EXPECT_EQ(UiEvent.Y, 9);
}

// Delivery copies the whole pending event, including its zero position, and then clears
// PendingEvent.What; a second call finds nothing queued and leaves UiEvent as it is.
TEST_F(EventState, DeliverPendingEventReplacesTheWholeEventOnce) {
    UiEvent = TEvent{evMouse, 1, 300, 200};
    PendingEvent.What = evCommand;
    PendingEvent.Code = cmdAccept;
    DeliverPendingEvent();
    EXPECT_EQ(UiEvent.What, evCommand);
    EXPECT_EQ(UiEvent.Code, cmdAccept);
    EXPECT_EQ(UiEvent.X, 0);
    EXPECT_EQ(UiEvent.Y, 0);
    EXPECT_EQ(PendingEvent.What, 0);

    UiEvent = TEvent{evKey, 0x011B, 5, 6};
    DeliverPendingEvent();
    EXPECT_EQ(UiEvent.What, evKey);
    EXPECT_EQ(UiEvent.Code, 0x011B);
    EXPECT_EQ(UiEvent.X, 5);
}

// All four edges count as inside: x from 10 to 30 and y from 20 to 40 pass, while 9, 31, 19 and 41
// fall just outside.
TEST_F(EventState, EventInRectIncludesAllFourEdges) {
    const TRect r{10, 20, 30, 40};
    struct {
        int32_t x, y;
        bool inside;
    } cases[] = {{10, 20, true},  {30, 40, true}, {30, 20, true},  {10, 40, true},
                 {20, 30, true},  {9, 30, false}, {31, 30, false}, {20, 19, false},
                 {20, 41, false}, {-5, -5, false}};
    for (const auto& c : cases) {
        UiEvent.X = c.x;
        UiEvent.Y = c.y;
        EXPECT_EQ(EventInRect(r), c.inside) << c.x << "," << c.y;
    }
}

// An empty event is still tested on its position alone.
TEST_F(EventState, EventInRectDoesNotLookAtWhat) {
    UiEvent = TEvent{0, 0, 15, 25};
    EXPECT_TRUE(EventInRect(TRect{10, 20, 30, 40}));
}

}  // namespace
