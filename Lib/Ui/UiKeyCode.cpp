/*
 * Translates keys between X keysyms, evdev positions, Win32 virtual keys, the program's own key
 * codes and display names. UiTranslateKey combines the keysym lookup with the position lookup. Its
 * result can go to UiMakeKeyMessage for a Win32-style message, or its virtual key and extended
 * flag to UiKeyCodeFromVirtualKey for a code that UiKeyCodeToString can name. The lookups are
 * linear scans over constant tables; the only state that changes is the small buffer for unnamed
 * keys.
 */
#include "Ui/UiKeyCode.h"

namespace {

struct KeyName
{
    u32 code;
    const WChar* text;
};

// Codes from 128 upward are a virtual key with the extended bit added: 37 is the keypad's left
// arrow and 165 (37 + 128) the dedicated one. Enter is the other way round, with 13 for the main
// key and 141 for the keypad's.
const KeyName kKeyNames[] = {
    {8, u"Backspace"},
    {9, u"Tab"},
    {13, u"Enter"},
    {16, u"Shift"},
    {17, u"Control"},
    {27, u"Escape"},
    {32, u"Space"},
    {33, u"Page Up (Keypad)"},
    {34, u"Page Down (Keypad)"},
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
    {162, u"Page Down"},
    {163, u"End"},
    {164, u"Home"},
    {165, u"Left Arrow"},
    {166, u"Up Arrow"},
    {167, u"Right Arrow"},
    {168, u"Down Arrow"},
    {173, u"Insert"},
    {174, u"Delete"},
    {255, u"Caps Lock"},
};

// Holds one character and its terminator for UiKeyCodeToString; all unnamed keys share it.
WChar sUnnamedKey[2];

// X keysyms (the public constants of the X protocol's keysym table) and their virtual keys.
struct KeysymEntry
{
    u32 keysym;
    u32 virtualKey;
    // Tells apart two keys with the same virtual key, as the Win32 extended-key flag does.
    bool extended;
};

// Several keysyms may give one virtual key, since a virtual key names the key and not the
// character: semicolon and colon both give Oem1. The dedicated navigation keys are extended and
// their keypad twins are not, whereas keypad Enter and Divide are extended. Letters, plain digits,
// F1 to F24 and the keypad digits are absent because UiVirtualKeyFromKeysym computes them.
const KeysymEntry kKeysyms[] = {
    {0xFF08, Vk::Back, false},       // BackSpace
    {0xFF09, Vk::Tab, false},        // Tab
    {0xFE20, Vk::Tab, false},        // ISO_Left_Tab (Shift+Tab)
    {0xFF0B, Vk::Clear, false},      // Clear
    {0xFF0D, Vk::Return, false},     // Return
    {0xFF13, Vk::Pause, false},      // Pause
    {0xFF14, Vk::Scroll, false},     // Scroll_Lock
    {0xFF15, Vk::Snapshot, true},    // Sys_Req
    {0xFF1B, Vk::Escape, false},     // Escape
    {0xFF50, Vk::Home, true},        // Home
    {0xFF51, Vk::Left, true},        // Left
    {0xFF52, Vk::Up, true},          // Up
    {0xFF53, Vk::Right, true},       // Right
    {0xFF54, Vk::Down, true},        // Down
    {0xFF55, Vk::Prior, true},       // Prior (Page_Up)
    {0xFF56, Vk::Next, true},        // Next (Page_Down)
    {0xFF57, Vk::End, true},         // End
    {0xFF61, Vk::Snapshot, true},    // Print
    {0xFF63, Vk::Insert, true},      // Insert
    {0xFF67, Vk::Apps, true},        // Menu
    {0xFF6B, Vk::Pause, false},      // Break
    {0xFF7F, Vk::NumLock, true},     // Num_Lock
    {0xFF8D, Vk::Return, true},      // KP_Enter
    {0xFF95, Vk::Home, false},       // KP_Home
    {0xFF96, Vk::Left, false},       // KP_Left
    {0xFF97, Vk::Up, false},         // KP_Up
    {0xFF98, Vk::Right, false},      // KP_Right
    {0xFF99, Vk::Down, false},       // KP_Down
    {0xFF9A, Vk::Prior, false},      // KP_Prior
    {0xFF9B, Vk::Next, false},       // KP_Next
    {0xFF9C, Vk::End, false},        // KP_End
    {0xFF9D, Vk::Clear, false},      // KP_Begin
    {0xFF9E, Vk::Insert, false},     // KP_Insert
    {0xFF9F, Vk::Delete, false},     // KP_Delete
    {0xFFAA, Vk::Multiply, false},   // KP_Multiply
    {0xFFAB, Vk::Add, false},        // KP_Add
    {0xFFAC, Vk::Separator, false},  // KP_Separator
    {0xFFAD, Vk::Subtract, false},   // KP_Subtract
    {0xFFAE, Vk::Decimal, false},    // KP_Decimal
    {0xFFAF, Vk::Divide, true},      // KP_Divide
    {0xFFE1, Vk::Shift, false},      // Shift_L
    {0xFFE2, Vk::Shift, false},      // Shift_R
    {0xFFE3, Vk::Control, false},    // Control_L
    {0xFFE4, Vk::Control, true},     // Control_R
    {0xFFE5, Vk::Capital, false},    // Caps_Lock
    {0xFFE7, Vk::Menu, false},       // Meta_L
    {0xFFE8, Vk::Menu, true},        // Meta_R
    {0xFFE9, Vk::Menu, false},       // Alt_L
    {0xFFEA, Vk::Menu, true},        // Alt_R
    {0xFE03, Vk::Menu, true},        // ISO_Level3_Shift (AltGr)
    {0xFFEB, Vk::LWin, true},        // Super_L
    {0xFFEC, Vk::RWin, true},        // Super_R
    {0xFFFF, Vk::Delete, true},      // Delete
    {0x0020, Vk::Space, false},      // space
    // The OEM keys of the US layout, both levels.
    {0x003B, Vk::Oem1, false},       // semicolon
    {0x003A, Vk::Oem1, false},       // colon
    {0x003D, Vk::OemPlus, false},    // equal
    {0x002B, Vk::OemPlus, false},    // plus
    {0x002C, Vk::OemComma, false},   // comma
    {0x003C, Vk::OemComma, false},   // less
    {0x002D, Vk::OemMinus, false},   // minus
    {0x005F, Vk::OemMinus, false},   // underscore
    {0x002E, Vk::OemPeriod, false},  // period
    {0x003E, Vk::OemPeriod, false},  // greater
    {0x002F, Vk::Oem2, false},       // slash
    {0x003F, Vk::Oem2, false},       // question
    {0x0060, Vk::Oem3, false},       // grave
    {0x007E, Vk::Oem3, false},       // asciitilde
    {0x005B, Vk::Oem4, false},       // bracketleft
    {0x007B, Vk::Oem4, false},       // braceleft
    {0x005C, Vk::Oem5, false},       // backslash
    {0x007C, Vk::Oem5, false},       // bar
    {0x005D, Vk::Oem6, false},       // bracketright
    {0x007D, Vk::Oem6, false},       // braceright
    {0x0027, Vk::Oem7, false},       // apostrophe
    {0x0022, Vk::Oem7, false},       // quotedbl
    // The shifted digits of the US layout.
    {0x0021, '1', false},  // exclam
    {0x0040, '2', false},  // at
    {0x0023, '3', false},  // numbersign
    {0x0024, '4', false},  // dollar
    {0x0025, '5', false},  // percent
    {0x005E, '6', false},  // asciicircum
    {0x0026, '7', false},  // ampersand
    {0x002A, '8', false},  // asterisk
    {0x0028, '9', false},  // parenleft
    {0x0029, '0', false},  // parenright
};

// Both ranges are contiguous in the keysym table, so a key's offset from the first entry is also
// its offset from Vk::F1 or Vk::Numpad0.
constexpr u32 kKeysymF1 = 0xFFBE;
constexpr u32 kKeysymF24 = 0xFFD5;
constexpr u32 kKeysymKp0 = 0xFFB0;
constexpr u32 kKeysymKp9 = 0xFFB9;

// Evdev key positions of the US layout: virtual key, extended flag and set-1 scan code.
struct EvdevEntry
{
    u16 evdev;
    u8 virtualKey;
    bool extended;
    // The code without its E0 prefix; extended stands for the prefix.
    u8 scanCode;
};

// A scan code alone is not unique: 0x1C is the main Enter at position 28 and the keypad Enter at
// 96, told apart by the extended flag. The keypad's digit positions carry their navigation
// meaning, such as Home at 71, because a position says nothing of Num Lock. The literals 0x70 to
// 0x87 are the virtual keys F1 to F24.
const EvdevEntry kEvdev[] = {
    {1, Vk::Escape, false, 0x01},     {2, '1', false, 0x02},           {3, '2', false, 0x03},
    {4, '3', false, 0x04},            {5, '4', false, 0x05},           {6, '5', false, 0x06},
    {7, '6', false, 0x07},            {8, '7', false, 0x08},           {9, '8', false, 0x09},
    {10, '9', false, 0x0A},           {11, '0', false, 0x0B},          {12, Vk::OemMinus, false, 0x0C},
    {13, Vk::OemPlus, false, 0x0D},   {14, Vk::Back, false, 0x0E},     {15, Vk::Tab, false, 0x0F},
    {16, 'Q', false, 0x10},           {17, 'W', false, 0x11},          {18, 'E', false, 0x12},
    {19, 'R', false, 0x13},           {20, 'T', false, 0x14},          {21, 'Y', false, 0x15},
    {22, 'U', false, 0x16},           {23, 'I', false, 0x17},          {24, 'O', false, 0x18},
    {25, 'P', false, 0x19},           {26, Vk::Oem4, false, 0x1A},     {27, Vk::Oem6, false, 0x1B},
    {28, Vk::Return, false, 0x1C},    {29, Vk::Control, false, 0x1D},  {30, 'A', false, 0x1E},
    {31, 'S', false, 0x1F},           {32, 'D', false, 0x20},          {33, 'F', false, 0x21},
    {34, 'G', false, 0x22},           {35, 'H', false, 0x23},          {36, 'J', false, 0x24},
    {37, 'K', false, 0x25},           {38, 'L', false, 0x26},          {39, Vk::Oem1, false, 0x27},
    {40, Vk::Oem7, false, 0x28},      {41, Vk::Oem3, false, 0x29},     {42, Vk::Shift, false, 0x2A},
    {43, Vk::Oem5, false, 0x2B},      {44, 'Z', false, 0x2C},          {45, 'X', false, 0x2D},
    {46, 'C', false, 0x2E},           {47, 'V', false, 0x2F},          {48, 'B', false, 0x30},
    {49, 'N', false, 0x31},           {50, 'M', false, 0x32},          {51, Vk::OemComma, false, 0x33},
    {52, Vk::OemPeriod, false, 0x34}, {53, Vk::Oem2, false, 0x35},     {54, Vk::Shift, false, 0x36},
    {55, Vk::Multiply, false, 0x37},  {56, Vk::Menu, false, 0x38},     {57, Vk::Space, false, 0x39},
    {58, Vk::Capital, false, 0x3A},   {59, 0x70, false, 0x3B},         {60, 0x71, false, 0x3C},
    {61, 0x72, false, 0x3D},          {62, 0x73, false, 0x3E},         {63, 0x74, false, 0x3F},
    {64, 0x75, false, 0x40},          {65, 0x76, false, 0x41},         {66, 0x77, false, 0x42},
    {67, 0x78, false, 0x43},          {68, 0x79, false, 0x44},         {69, Vk::NumLock, true, 0x45},
    {70, Vk::Scroll, false, 0x46},    {71, Vk::Home, false, 0x47},     {72, Vk::Up, false, 0x48},
    {73, Vk::Prior, false, 0x49},     {74, Vk::Subtract, false, 0x4A}, {75, Vk::Left, false, 0x4B},
    {76, Vk::Clear, false, 0x4C},     {77, Vk::Right, false, 0x4D},    {78, Vk::Add, false, 0x4E},
    {79, Vk::End, false, 0x4F},       {80, Vk::Down, false, 0x50},     {81, Vk::Next, false, 0x51},
    {82, Vk::Insert, false, 0x52},    {83, Vk::Delete, false, 0x53},   {86, Vk::Oem102, false, 0x56},
    {87, 0x7A, false, 0x57},          {88, 0x7B, false, 0x58},         {96, Vk::Return, true, 0x1C},
    {97, Vk::Control, true, 0x1D},    {98, Vk::Divide, true, 0x35},    {99, Vk::Snapshot, true, 0x37},
    {100, Vk::Menu, true, 0x38},      {102, Vk::Home, true, 0x47},     {103, Vk::Up, true, 0x48},
    {104, Vk::Prior, true, 0x49},     {105, Vk::Left, true, 0x4B},     {106, Vk::Right, true, 0x4D},
    {107, Vk::End, true, 0x4F},       {108, Vk::Down, true, 0x50},     {109, Vk::Next, true, 0x51},
    {110, Vk::Insert, true, 0x52},    {111, Vk::Delete, true, 0x53},   {119, Vk::Pause, false, 0x45},
    {125, Vk::LWin, true, 0x5B},      {126, Vk::RWin, true, 0x5C},     {127, Vk::Apps, true, 0x5D},
    {183, 0x7C, false, 0x64},         {184, 0x7D, false, 0x65},        {185, 0x7E, false, 0x66},
    {186, 0x7F, false, 0x67},         {187, 0x80, false, 0x68},        {188, 0x81, false, 0x69},
    {189, 0x82, false, 0x6A},         {190, 0x83, false, 0x6B},        {191, 0x84, false, 0x6C},
    {192, 0x85, false, 0x6D},         {193, 0x86, false, 0x6E},        {194, 0x87, false, 0x76},
};

// X servers using evdev number their key codes 8 above the kernel's: X key code 38 is evdev 30,
// the A key.
constexpr u32 kXKeyCodeOffset = 8;

}  // namespace

// Packs the virtual key into the low seven bits and the extended flag into bit 7. Return (13)
// stays 13 and becomes 141 when extended. F1 gives its constant whatever the flag.
u32 UiKeyCodeFromVirtualKey(u32 virtualKey, bool extended)
{
    if (virtualKey == Vk::F1)
        return UiKeyCodeF1;
    return (virtualKey & 0x7F) | (extended ? 0x80u : 0u);
}

// Named codes return constant text. Any other code is returned as a one-character string, so 65
// gives "A" and 0 gives an empty string.
const WChar* UiKeyCodeToString(u32 keyCode)
{
    for (const KeyName& k : kKeyNames)
        if (k.code == keyCode)
            return k.text;
    // Overwrites the text returned for the previous unnamed code, so a caller that keeps such a
    // result must copy it before asking again.
    sUnnamedKey[0] = static_cast<WChar>(keyCode);
    sUnnamedKey[1] = 0;
    return sUnnamedKey;
}

// Resets the output first, so a failed lookup leaves a default translation and not stale values.
// The scan code is never set here, since a keysym says nothing of the key's position.
bool UiVirtualKeyFromKeysym(u32 keysym, UiKeyTranslation* out)
{
    *out = UiKeyTranslation{};
    // Win32 letter keys are the uppercase ASCII codes, so 'a' (0x61) and 'A' both give 0x41.
    if (keysym >= 'a' && keysym <= 'z') {
        out->virtualKey = keysym - 'a' + 'A';
        return true;
    }
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) {
        out->virtualKey = keysym;
        return true;
    }
    // F10 is keysym 0xFFC7, nine above F1, and gives virtual key 0x79.
    if (keysym >= kKeysymF1 && keysym <= kKeysymF24) {
        out->virtualKey = Vk::F1 + (keysym - kKeysymF1);
        return true;
    }
    // These keysyms arrive when the keypad yields digits; with navigation active the KP_ entries
    // of the table apply instead.
    if (keysym >= kKeysymKp0 && keysym <= kKeysymKp9) {
        out->virtualKey = Vk::Numpad0 + (keysym - kKeysymKp0);
        return true;
    }
    for (const KeysymEntry& e : kKeysyms) {
        if (e.keysym == keysym) {
            out->virtualKey = e.virtualKey;
            out->extended = e.extended;
            return true;
        }
    }
    return false;
}

// Gives the US-layout meaning of a physical key, whatever layout is active. Like the keysym
// lookup, it resets the output and returns false for a code not in the table.
bool UiVirtualKeyFromEvdev(u32 evdevCode, UiKeyTranslation* out)
{
    *out = UiKeyTranslation{};
    for (const EvdevEntry& e : kEvdev) {
        if (e.evdev == evdevCode) {
            out->virtualKey = e.virtualKey;
            out->extended = e.extended;
            out->scanCode = e.scanCode;
            return true;
        }
    }
    return false;
}

// The keysym decides the virtual key and extended flag because it follows the active layout; the
// position supplies the scan code. On a French layout, key code 24 with keysym 'a' gives virtual
// key 'A' with scan code 0x10, where the US table alone would say 'Q'.
UiKeyTranslation UiTranslateKey(u32 keysym, u32 xKeyCode)
{
    UiKeyTranslation byPosition;
    // The range test comes first because the subtraction is unsigned: a key code below 8 would
    // wrap to a huge number.
    const bool known = xKeyCode >= kXKeyCodeOffset && UiVirtualKeyFromEvdev(xKeyCode - kXKeyCodeOffset, &byPosition);
    UiKeyTranslation bySym;
    if (UiVirtualKeyFromKeysym(keysym, &bySym)) {
        bySym.scanCode = known ? byPosition.scanCode : 0;
        return bySym;
    }
    // A keysym without a virtual key falls back to the position: e-acute (0xE9) on key code 11
    // becomes '2' with scan code 0x03. With neither known the result is a default translation.
    return known ? byPosition : UiKeyTranslation{};
}

// Builds the message and parameters that Win32 would send for the key. For the A key (scan code
// 0x1E) without Alt, lParam is 0x001E0001 on the first press, 0x401E0001 on a repeat and
// 0xC01E0001 on release.
UiNativeKeyMessage UiMakeKeyMessage(const UiKeyTranslation& key, bool down, bool autoRepeat, bool altDown)
{
    UiNativeKeyMessage m;
    // Win32 sends F10 as a system key even without Alt; the context bit below still follows Alt
    // alone.
    const bool system = altDown || key.virtualKey == Vk::F10;
    if (down)
        m.message = system ? Win32WmSysKeyDown : Win32WmKeyDown;
    else
        m.message = system ? Win32WmSysKeyUp : Win32WmKeyUp;
    m.wParam = key.virtualKey;
    // The low word is the repeat count, fixed at 1, so each auto-repeat needs a message of its
    // own. The mask keeps the scan code within bits 16 to 23, clear of the flags above.
    m.lParam = 1u | ((key.scanCode & 0xFFu) << 16);
    if (key.extended)
        m.lParam |= Win32KeyExtendedBit;
    if (altDown)
        m.lParam |= Win32KeyContextBit;
    // The key was down before this message both on a release and on a repeated press, so
    // autoRepeat makes no difference to a release.
    if (!down || autoRepeat)
        m.lParam |= Win32KeyPreviousStateBit;
    if (!down)
        m.lParam |= Win32KeyTransitionBit;
    return m;
}
