// Key translation from X keysyms and key positions to virtual keys and key codes, the key
// messages made from them, the key display names, the mouse-event test and window coordinates.
#include "Ui/PiUiWindow.h"
#include "Ui/UiEvent.h"
#include "Ui/UiKeyCode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct KeysymCase
{
    const char* name;
    u32 keysym;
    u32 keyCode;
};

// The keysym of each key (Num Lock on and off on the keypad) and the key code it must give.
const KeysymCase kKeysymCases[] = {
    // The navigation cluster.
    {"Home", 0xFF50, 164},
    {"End", 0xFF57, 163},
    {"Prior", 0xFF55, 161},
    {"Next", 0xFF56, 162},
    {"Left", 0xFF51, 165},
    {"Up", 0xFF52, 166},
    {"Right", 0xFF53, 167},
    {"Down", 0xFF54, 168},
    {"Insert", 0xFF63, 173},
    {"Delete", 0xFFFF, 174},
    // The keypad with Num Lock off.
    {"KP_Home", 0xFF95, 36},
    {"KP_End", 0xFF9C, 35},
    {"KP_Prior", 0xFF9A, 33},
    {"KP_Next", 0xFF9B, 34},
    {"KP_Left", 0xFF96, 37},
    {"KP_Up", 0xFF97, 38},
    {"KP_Right", 0xFF98, 39},
    {"KP_Down", 0xFF99, 40},
    {"KP_Insert", 0xFF9E, 45},
    {"KP_Delete", 0xFF9F, 46},
    // The keypad with Num Lock on.
    {"KP_0", 0xFFB0, 96},
    {"KP_5", 0xFFB5, 101},
    {"KP_9", 0xFFB9, 105},
    {"KP_Decimal", 0xFFAE, 110},
    {"KP_Multiply", 0xFFAA, 106},
    {"KP_Add", 0xFFAB, 107},
    {"KP_Subtract", 0xFFAD, 109},
    {"KP_Divide", 0xFFAF, 239},
    // Enter, keypad Enter, both Controls.
    {"Return", 0xFF0D, 13},
    {"KP_Enter", 0xFF8D, 141},
    {"Control_L", 0xFFE3, 17},
    {"Control_R", 0xFFE4, 145},
    {"Shift_L", 0xFFE1, 16},
    {"Shift_R", 0xFFE2, 16},
    {"Caps_Lock", 0xFFE5, 20},
    {"Escape", 0xFF1B, 27},
    {"BackSpace", 0xFF08, 8},
    {"Tab", 0xFF09, 9},
    {"space", 0x20, 32},
    // Letters and digits by their upper-case character; shifted digits by their key.
    {"a", 0x61, 65},
    {"A", 0x41, 65},
    {"z", 0x7A, 90},
    {"0", 0x30, 48},
    {"9", 0x39, 57},
    {"exclam", 0x21, 49},
    // The OEM keys: the US virtual key (0xBA and up) without its top bit.
    {"semicolon", 0x3B, 0xBA & 0x7F},
    {"equal", 0x3D, 0xBB & 0x7F},
    {"comma", 0x2C, 60},
    {"less", 0x3C, 60},
    {"minus", 0x2D, 0xBD & 0x7F},
    {"period", 0x2E, 62},
    {"greater", 0x3E, 62},
    {"slash", 0x2F, 0xBF & 0x7F},
    {"grave", 0x60, 0xC0 & 0x7F},
    {"bracketleft", 0x5B, 0xDB & 0x7F},
    {"backslash", 0x5C, 0xDC & 0x7F},
    {"bracketright", 0x5D, 0xDD & 0x7F},
    {"apostrophe", 0x27, 0xDE & 0x7F},
    // Function keys.
    {"F1", 0xFFBE, 112},
    {"F10", 0xFFC7, 121},
    {"F12", 0xFFC9, 123},
};

TEST(UiKeyCode, KeysymsGiveTheirKeyCodes)
{
    for (const KeysymCase& c : kKeysymCases) {
        UiKeyTranslation t;
        ASSERT_TRUE(UiVirtualKeyFromKeysym(c.keysym, &t)) << c.name;
        EXPECT_EQ(UiKeyCodeFromVirtualKey(t.virtualKey, t.extended), c.keyCode) << c.name;
    }
}

TEST(UiKeyCode, VirtualKeysOfTheSpecialKeys)
{
    struct Case
    {
        u32 keysym;
        u32 virtualKey;
        bool extended;
    };
    const Case cases[] = {
        {0xFF95, 36, false},   // KP_Home
        {0xFF50, 36, true},    // Home
        {0xFF8D, 13, true},    // KP_Enter
        {0xFF0D, 13, false},   // Return
        {0xFFE4, 17, true},    // Control_R
        {0xFFAF, 111, true},   // KP_Divide
        {0xFFE5, 20, false},   // Caps_Lock
        {0xFFBE, 112, false},  // F1
        {0xFFD5, 135, false},  // F24
        {0xFFB3, 99, false},   // KP_3
    };
    for (const Case& c : cases) {
        UiKeyTranslation t;
        ASSERT_TRUE(UiVirtualKeyFromKeysym(c.keysym, &t)) << std::hex << c.keysym;
        EXPECT_EQ(t.virtualKey, c.virtualKey) << std::hex << c.keysym;
        EXPECT_EQ(t.extended, c.extended) << std::hex << c.keysym;
    }
}

TEST(UiKeyCode, UnknownKeysymsFallBackToTheUsKeyPosition)
{
    UiKeyTranslation t;
    EXPECT_FALSE(UiVirtualKeyFromKeysym(0xE4, &t));  // adiaeresis
    // On a German layout the key right of L gives adiaeresis: evdev 40, X key code 48.
    t = UiTranslateKey(0xE4, 48);
    EXPECT_EQ(t.virtualKey, 0xDEu);
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(t.scanCode, 0x28u);
    // The keypad Enter by position: extended.
    t = UiTranslateKey(0x1234567, 96 + 8);
    EXPECT_EQ(UiKeyCodeFromVirtualKey(t.virtualKey, t.extended), 141u);
    // Unknown keysym and unknown position.
    t = UiTranslateKey(0x1234567, 8 + 240);
    EXPECT_EQ(t.virtualKey, 0u);
    // A known keysym keeps its own virtual key and takes the scan code of its position.
    t = UiTranslateKey(0xFF50, 102 + 8);  // Home
    EXPECT_EQ(t.virtualKey, 36u);
    EXPECT_TRUE(t.extended);
    EXPECT_EQ(t.scanCode, 0x47u);
}

TEST(UiKeyCode, VirtualKeyRuleKeepsSevenBitsAndF1)
{
    EXPECT_EQ(UiKeyCodeFromVirtualKey(0x70, false), 112u);
    EXPECT_EQ(UiKeyCodeFromVirtualKey(0x70, true), 112u);
    EXPECT_EQ(UiKeyCodeFromVirtualKey(0x71, true), 0x71u | 0x80u);
    EXPECT_EQ(UiKeyCodeFromVirtualKey(0x90, false), 0x10u);
    EXPECT_EQ(UiKeyCodeFromVirtualKey(0x90, true), 0x90u);
}

TEST(UiKeyCode, KeyMessagesCarryTheWindowsLayout)
{
    UiKeyTranslation home = UiTranslateKey(0xFF50, 102 + 8);
    UiNativeKeyMessage m = UiMakeKeyMessage(home, true, false, false);
    EXPECT_EQ(m.message, 0x0100u);
    EXPECT_EQ(m.wParam, 36u);
    EXPECT_EQ(m.lParam, 0x01470001u);  // repeat 1, scan 0x47, extended

    m = UiMakeKeyMessage(home, true, true, false);  // held down: the key was down before
    EXPECT_EQ(m.lParam, 0x41470001u);
    m = UiMakeKeyMessage(home, false, false, false);
    EXPECT_EQ(m.message, 0x0101u);
    EXPECT_EQ(m.lParam, 0xC1470001u);

    const UiKeyTranslation a = UiTranslateKey('a', 30 + 8);
    m = UiMakeKeyMessage(a, true, false, true);  // with Alt held
    EXPECT_EQ(m.message, 0x0104u);
    EXPECT_EQ(m.wParam, 65u);
    EXPECT_EQ(m.lParam, 0x201E0001u);
    m = UiMakeKeyMessage(a, false, false, true);
    EXPECT_EQ(m.message, 0x0105u);

    const UiKeyTranslation f10 = UiTranslateKey(0xFFC7, 68 + 8);
    m = UiMakeKeyMessage(f10, true, false, false);
    EXPECT_EQ(m.message, 0x0104u);
    EXPECT_EQ(m.lParam, 0x00440001u);
}

std::u16string Name(u32 code)
{
    return UiKeyCodeToString(code);
}

TEST(UiKeyCode, DisplayNamesOfEveryNamedCode)
{
    struct Case
    {
        u32 code;
        const char16_t* text;
    };
    const Case cases[] = {
        {8, u"Backspace"},
        {9, u"Tab"},
        {13, u"Enter"},
        {16, u"Shift"},
        {17, u"Control"},
        {27, u"Escape"},
        {32, u"Space"},
        {33, u"Page Up (Keypad)"},
        {35, u"End (Keypad)"},
        {36, u"Home (Keypad)"},
        {37, u"Left Arrow (Keypad)"},
        {38, u"Up Arrow (Keypad)"},
        {39, u"Right Arrow (Keypad)"},
        {40, u"Down Arrow (Keypad)"},
        {45, u"Insert (Keypad)"},
        {46, u"Delete (Keypad)"},
        {112, u"F1"},
        {113, u"F2"},
        {114, u"F3"},
        {115, u"F4"},
        {116, u"F5"},
        {117, u"F6"},
        {118, u"F7"},
        {119, u"F8"},
        {120, u"F9"},
        {121, u"F10"},
        {122, u"F11"},
        {123, u"F12"},
        {141, u"Enter (Keypad)"},
        {145, u"Right Control"},
        {161, u"Page Up"},
        {163, u"End"},
        {164, u"Home"},
        {165, u"Left Arrow"},
        {166, u"Up Arrow"},
        {167, u"Right Arrow"},
        {168, u"Down Arrow"},
        {173, u"Insert"},
        {174, u"Delete"},
        {255, u"Caps Lock"},
        // Our own names for the two Page Down keys.
        {34, u"Page Down (Keypad)"},
        {162, u"Page Down"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Name(c.code), c.text) << c.code;
}

TEST(UiKeyCode, UnnamedCodesGiveTheirOwnCharacter)
{
    EXPECT_EQ(Name(65), u"A");
    EXPECT_EQ(Name(0), u"");
    EXPECT_EQ(Name(UiKeyCodeNumPad1), std::u16string(1, char16_t(97)));
    // The one buffer is reused by the next call.
    const WChar* first = UiKeyCodeToString(66);
    const WChar* second = UiKeyCodeToString(67);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::u16string(second), u"C");
}

TEST(UiEvent, MouseRelatedTypes)
{
    for (s32 type = 0; type <= 22; ++type) {
        const bool mouse = type == 4 || type == 7 || type == 8 || type == 9 || type == 10;
        EXPECT_EQ(IsMouseRelatedUiEventType(type), mouse) << type;
    }
}

TEST(UiEvent, FreshEventIsCleared)
{
    UiEvent e;
    EXPECT_EQ(e.window, nullptr);
    EXPECT_EQ(e.target, nullptr);
    EXPECT_EQ(e.nativeMessage, 0u);
    EXPECT_EQ(e.character(), 0);
    e.value1 = 0x12340041;
    EXPECT_EQ(e.character(), u'A');
}

class ChainWindow final : public PiUiWindow
{
public:
    ChainWindow(PiUiWindow* parent, int x, int y) : parent_(parent), x_(x), y_(y) {}
    PiUiWindow* parentUiWindow() override { return parent_; }
    int windowX() override { return x_; }
    int windowY() override { return y_; }

private:
    PiUiWindow* parent_;
    int x_;
    int y_;
};

TEST(UiEvent, ScreenCoordinatesSumThePositionsUpTheChain)
{
    ChainWindow top(nullptr, 100, 50);
    ChainWindow middle(&top, 10, -5);
    ChainWindow inner(&middle, 3, 7);
    int x = -1;
    int y = -1;
    UiWindowScreenCoordinates(&inner, &x, &y);
    EXPECT_EQ(x, 113);
    EXPECT_EQ(y, 52);
    UiWindowScreenCoordinates(&top, &x, &y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
}

}  // namespace
