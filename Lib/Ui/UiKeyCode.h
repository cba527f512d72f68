// The program's key codes, how virtual keys map to them, their display names, and the keyboard
// translation of X keysyms (with the evdev position as fallback) into virtual keys and the key
// messages made from them.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

enum UiKeyCode : u32
{
    UiKeyCodeNull = 0,
    UiKeyCodeBackspace = 8,
    UiKeyCodeTab = 9,
    UiKeyCodeEnter = 13,
    UiKeyCodeShift = 16,
    UiKeyCodeControl = 17,
    UiKeyCodeEscape = 27,
    UiKeyCodeSpace = 32,
    UiActionTool1 = 32,
    UiKeyCodePageUpOnKeyPad = 33,
    UiKeyCodePageDownOnKeyPad = 34,
    UiKeyCodeEndOnKeyPad = 35,
    UiKeyCodeHomeOnKeyPad = 36,
    UiKeyCodeLeftArrowOnKeyPad = 37,
    UiKeyCodeUpArrowOnKeyPad = 38,
    UiKeyCodeRightArrowOnKeyPad = 39,
    UiKeyCodeDownArrowOnKeyPad = 40,
    UiKeyCodeInsertOnKeyPad = 45,
    UiKeyCodeDeleteOnKeyPad = 46,
    UiKeyCode0 = 48,
    UiKeyCode1,
    UiKeyCode2,
    UiKeyCode3,
    UiKeyCode4,
    UiKeyCode5,
    UiKeyCode6,
    UiKeyCode7,
    UiKeyCode8,
    UiKeyCode9,
    UiKeyCodeLessThan = 60,
    UiKeyCodeGreaterThan = 62,
    UiKeyCodeA = 65,
    UiKeyCodeB,
    UiKeyCodeC,
    UiKeyCodeD,
    UiKeyCodeE,
    UiKeyCodeF,
    UiKeyCodeG,
    UiKeyCodeH,
    UiKeyCodeI,
    UiKeyCodeJ,
    UiKeyCodeK,
    UiKeyCodeL,
    UiKeyCodeM,
    UiKeyCodeN,
    UiKeyCodeO,
    UiKeyCodeP,
    UiKeyCodeQ,
    UiKeyCodeR,
    UiKeyCodeS,
    UiKeyCodeT,
    UiKeyCodeU,
    UiKeyCodeV,
    UiKeyCodeW,
    UiKeyCodeX,
    UiKeyCodeY,
    UiKeyCodeZ,
    UiKeyCodeNumPad0 = 96,
    UiKeyCodeNumPad1,
    UiKeyCodeNumPad2,
    UiKeyCodeNumPad3,
    UiKeyCodeNumPad4,
    UiKeyCodeNumPad5,
    UiKeyCodeNumPad6,
    UiKeyCodeNumPad7,
    UiKeyCodeNumPad8,
    UiKeyCodeNumPad9,
    UiKeyCodeNumPadAsterisk = 106,
    UiKeyCodeNumPadPlus = 107,
    UiKeyCodeNumPadMinus = 109,
    UiKeyCodeNumPadDot = 110,
    UiKeyCodeF1 = 112,
    UiKeyCodeF2,
    UiKeyCodeF3,
    UiKeyCodeF4,
    UiKeyCodeF5,
    UiKeyCodeF6,
    UiKeyCodeF7,
    UiKeyCodeF8,
    UiKeyCodeF9,
    UiKeyCodeF10,
    UiKeyCodeF11,
    UiKeyCodeF12,
    UiKeyCodeEnterOnKeyPad = 141,
    UiKeyCodeNumPadEnter = 141,
    UiKeyCodeRControl = 145,
    UiKeyCodePageUp = 161,
    UiKeyCodePageDown = 162,
    UiKeyCodeEnd = 163,
    UiActionVehicle2 = 163,
    UiKeyCodeHome = 164,
    UiKeyCodeLeftArrow = 165,
    UiKeyCodeUpArrow = 166,
    UiKeyCodeRightArrow = 167,
    UiKeyCodeDownArrow = 168,
    UiKeyCodeInsert = 173,
    UiActionTool2 = 173,
    UiKeyCodeDelete = 174,
    UiActionVehicle1 = 174,
    UiKeyCodeNumPadSlash = 239,
    UiKeyCodeCapsLock = 255,
    UiKeyCodeMax = 256,
};

// Windows virtual-key codes the keyboard translation gives (the VK_* numbers).
namespace Vk {
constexpr u32 Back = 0x08, Tab = 0x09, Clear = 0x0C, Return = 0x0D, Shift = 0x10, Control = 0x11, Menu = 0x12,
              Pause = 0x13, Capital = 0x14, Escape = 0x1B, Space = 0x20, Prior = 0x21, Next = 0x22, End = 0x23,
              Home = 0x24, Left = 0x25, Up = 0x26, Right = 0x27, Down = 0x28, Snapshot = 0x2C, Insert = 0x2D,
              Delete = 0x2E, LWin = 0x5B, RWin = 0x5C, Apps = 0x5D, Numpad0 = 0x60, Multiply = 0x6A, Add = 0x6B,
              Separator = 0x6C, Subtract = 0x6D, Decimal = 0x6E, Divide = 0x6F, F1 = 0x70, F10 = 0x79, F24 = 0x87,
              NumLock = 0x90, Scroll = 0x91, Oem1 = 0xBA, OemPlus = 0xBB, OemComma = 0xBC, OemMinus = 0xBD,
              OemPeriod = 0xBE, Oem2 = 0xBF, Oem3 = 0xC0, Oem4 = 0xDB, Oem5 = 0xDC, Oem6 = 0xDD, Oem7 = 0xDE,
              Oem102 = 0xE2;
}  // namespace Vk

// Key messages and the bits of their lParam.
constexpr u32 Win32WmKeyDown = 0x0100;
constexpr u32 Win32WmKeyUp = 0x0101;
constexpr u32 Win32WmChar = 0x0102;
constexpr u32 Win32WmSysKeyDown = 0x0104;
constexpr u32 Win32WmSysKeyUp = 0x0105;
constexpr u32 Win32KeyExtendedBit = 1u << 24;
constexpr u32 Win32KeyContextBit = 1u << 29;
constexpr u32 Win32KeyPreviousStateBit = 1u << 30;
constexpr u32 Win32KeyTransitionBit = 1u << 31;

// The key code of a key message: the virtual key's low seven bits, with 0x80 for an extended key;
// F1 always gives 112.
u32 UiKeyCodeFromVirtualKey(u32 virtualKey, bool extended);

// The display name of a key code. A code without a name gives the one-character text of the code
// itself, held in one static buffer until the next such call (0 gives an empty text).
const WChar* UiKeyCodeToString(u32 keyCode);

// One physical key as the keyboard translation sees it.
struct UiKeyTranslation
{
    u32 virtualKey = 0;  // 0: unknown key
    bool extended = false;
    u32 scanCode = 0;  // the key's set-1 scan code (without the 0xE0 prefix); 0 when unknown
};

// The virtual key of an X keysym (keypad keysyms as Num Lock gives them, letters by their upper
// case, the OEM keys by the US rule); false for a keysym the table does not hold.
bool UiVirtualKeyFromKeysym(u32 keysym, UiKeyTranslation* out);
// The virtual key at an evdev key position on the US layout, with its scan code; false when the
// position is unknown.
bool UiVirtualKeyFromEvdev(u32 evdevCode, UiKeyTranslation* out);
// A key event's translation from the keysym and the X key code (evdev position + 8): the keysym
// table first, then the position; the scan code always comes from the position.
UiKeyTranslation UiTranslateKey(u32 keysym, u32 xKeyCode);

// The message, wParam and lParam of a key event: repeat count 1, the scan code, the extended bit,
// the context bit when Alt is held, the previous-state bit for a repeat or a release, and the
// transition bit for a release. Alt (or F10) makes the system form of the message.
struct UiNativeKeyMessage
{
    u32 message = 0;
    u32 wParam = 0;
    u32 lParam = 0;
};
UiNativeKeyMessage UiMakeKeyMessage(const UiKeyTranslation& key, bool down, bool autoRepeat, bool altDown);
