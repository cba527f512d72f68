// Windows message numbers, their wParam/lParam layouts and the virtual keys the window layer
// reads, as the native window shims deliver them.
#pragma once

#include "Ui/UiKeyCode.h"
#include "ZamtaBase/ZamtaBase.h"

namespace Win32Msg {
constexpr u32 Create = 0x0001;
constexpr u32 Destroy = 0x0002;
constexpr u32 Move = 0x0003;
constexpr u32 Size = 0x0005;
constexpr u32 Activate = 0x0006;
constexpr u32 SetFocus = 0x0007;
constexpr u32 KillFocus = 0x0008;
constexpr u32 Paint = 0x000F;
constexpr u32 Close = 0x0010;
constexpr u32 EraseBackground = 0x0014;
constexpr u32 ActivateApp = 0x001C;
constexpr u32 ParentNotify = 0x0210;
constexpr u32 Sizing = 0x0214;
constexpr u32 Moving = 0x0216;
constexpr u32 SetCursor = 0x0020;
constexpr u32 GetMinMaxInfo = 0x0024;
constexpr u32 WindowPosChanging = 0x0046;
constexpr u32 WindowPosChanged = 0x0047;
constexpr u32 Notify = 0x004E;
constexpr u32 KeyDown = 0x0100;
constexpr u32 KeyUp = 0x0101;
constexpr u32 Char = 0x0102;
constexpr u32 SysKeyDown = 0x0104;
constexpr u32 SysKeyUp = 0x0105;
constexpr u32 KeyLast = 0x0108;
constexpr u32 Command = 0x0111;
constexpr u32 DrawItem = 0x002B;
constexpr u32 MeasureItem = 0x002C;
constexpr u32 SysCommand = 0x0112;
constexpr u32 CtlColorMsgBox = 0x0132;
constexpr u32 CtlColorStatic = 0x0138;
constexpr u32 Timer = 0x0113;
constexpr u32 HScroll = 0x0114;
constexpr u32 VScroll = 0x0115;
constexpr u32 MouseMove = 0x0200;
constexpr u32 LButtonDown = 0x0201;
constexpr u32 LButtonUp = 0x0202;
constexpr u32 LButtonDblClk = 0x0203;
constexpr u32 RButtonDown = 0x0204;
constexpr u32 RButtonUp = 0x0205;
constexpr u32 RButtonDblClk = 0x0206;
constexpr u32 MouseWheel = 0x020A;
constexpr u32 EnterMenuLoop = 0x0211;
constexpr u32 ExitMenuLoop = 0x0212;
constexpr u32 CaptureChanged = 0x0215;
constexpr u32 DropFiles = 0x0233;
constexpr u32 ImeChar = 0x0286;
}  // namespace Win32Msg

// WM_WINDOWPOSCHANGING flags: the parts of a placement that do not change.
constexpr u32 Win32SwpNoSize = 0x0001;
constexpr u32 Win32SwpNoMove = 0x0002;
constexpr u32 Win32SwpNoZOrder = 0x0004;

// WM_SYSCOMMAND commands (wParam; the low four bits are the system's own).
constexpr u32 Win32ScSize = 0xF000;
constexpr u32 Win32ScMove = 0xF010;
constexpr u32 Win32ScMinimize = 0xF020;
constexpr u32 Win32ScMaximize = 0xF030;
constexpr u32 Win32ScClose = 0xF060;
constexpr u32 Win32ScRestore = 0xF120;

// WM_SETCURSOR's hit-test code for the client area (low word of lParam).
constexpr u32 Win32HtClient = 1;

// Scroll-bar request codes (low word of WM_HSCROLL and WM_VSCROLL; the thumb position in the high
// word).
constexpr u32 Win32SbLineUp = 0;
constexpr u32 Win32SbLineDown = 1;
constexpr u32 Win32SbPageUp = 2;
constexpr u32 Win32SbPageDown = 3;
constexpr u32 Win32SbThumbTrack = 5;
constexpr u32 Win32SbTop = 6;
constexpr u32 Win32SbBottom = 7;

// MK_ flags of the mouse messages' wParam.
constexpr u32 Win32MkLButton = 0x0001;
constexpr u32 Win32MkRButton = 0x0002;
constexpr u32 Win32MkShift = 0x0004;
constexpr u32 Win32MkControl = 0x0008;

// Virtual keys beyond Vk:: of the key table.
constexpr u32 Win32VkLButton = 0x01;
constexpr u32 Win32VkRButton = 0x02;
constexpr u32 Win32VkLShift = 0xA0;
constexpr u32 Win32VkRShift = 0xA1;
constexpr u32 Win32VkLControl = 0xA2;
constexpr u32 Win32VkRControl = 0xA3;

// A key message's lParam: repeat count 1, the scan code, the extended, previous-state and
// transition bits.
constexpr s64 Win32KeyLParam(bool extended, bool up, bool wasDown, u32 scanCode = 0)
{
    u32 v = 1u | ((scanCode & 0xFF) << 16);
    if (extended)
        v |= Win32KeyExtendedBit;
    if (wasDown || up)
        v |= Win32KeyPreviousStateBit;
    if (up)
        v |= Win32KeyTransitionBit;
    return static_cast<s64>(v);
}

// Mouse messages: client x in the low, y in the high signed 16 bits of lParam.
constexpr s64 Win32PointLParam(int x, int y)
{
    return static_cast<s64>((static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x));
}
constexpr int Win32LParamX(s64 lParam) { return static_cast<s16>(static_cast<u32>(lParam) & 0xFFFF); }
constexpr int Win32LParamY(s64 lParam) { return static_cast<s16>((static_cast<u32>(lParam) >> 16) & 0xFFFF); }
// The wheel: the signed delta (120 per notch) in the high word of wParam, MK_ flags in the low.
constexpr u64 Win32WheelWParam(int delta, u32 mkFlags)
{
    return (static_cast<u64>(static_cast<u16>(delta)) << 16) | (mkFlags & 0xFFFF);
}
constexpr int Win32WheelDelta(u64 wParam) { return static_cast<s16>((wParam >> 16) & 0xFFFF); }
constexpr u32 Win32LowWord(u64 v) { return static_cast<u32>(v & 0xFFFF); }
constexpr u32 Win32HighWord(u64 v) { return static_cast<u32>((v >> 16) & 0xFFFF); }
