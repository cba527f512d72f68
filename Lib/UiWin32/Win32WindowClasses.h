// The six window classes of the program, their icons and the message shim's entry. No class
// registration exists on Linux: the classes are a table of names with the kind of their window
// procedure and whether they carry the class icon; native windows carry their class name as a
// property.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

// The procedure a class hands its messages to.
enum class Win32WindowProcKind : int
{
    TopLevel = 0,   // top-level procedure (kind 0)
    MdiChild = 1,   // MDI child procedure (kind 1)
    MdiFrame = 2,   // MDI frame procedure (kind 2)
    DefaultOnly,    // the default procedure only
};

struct Win32WindowClass
{
    const char* name;
    Win32WindowProcKind kind;
    int windowExtraBytes;
    bool classIcon;
};

constexpr int Win32WindowClassCount = 6;
// The table, in registration order.
const Win32WindowClass* Win32WindowClasses();
// The entry of a class name (exact), or null.
const Win32WindowClass* Win32FindWindowClass(const char* name);

// Icons are opaque handles (null: none) from the Qt layer's icon loader.
using Win32Icon = void*;

// The installation-relative icon files: the program's own icon and the brand icon.
constexpr const char* Win32AppIconFile = "resources\\ui\\zamta_app_icon.ico";
constexpr const char* Win32BrandIconFile = "resources\\ui\\qorv7_logo_icon_multi.ico";

// The process-wide brand flag of the viewport-size reader: 1 when the local setting
// "InstallerPromoCode" equals "qorv7" without regard to case.
int ClientBrandFlag();
void SetClientBrandFlag(int flag);
// The flag's value for a promo code (null counts as none).
int ClientBrandFlagForPromoCode(const char* promoCode);

// Loads the four icons (program and brand, 16 x 16 and 32 x 32) below the installation root and
// fixes the class icon from the brand flag as it is now. Called by the entry before the
// application reads its settings; later calls reload.
void Win32RegisterWindowClasses();
// The class icon fixed at registration (null before it or without icons).
Win32Icon Win32ClassIcon();
// The brand icon when the brand flag is exactly 1 and that icon loaded, else the program's icon.
Win32Icon Win32AppSmallIcon();
Win32Icon Win32AppLargeIcon();

// The accelerator table "MAINRES": empty, so nothing is translated as an accelerator.
bool Win32TranslateAccelerator(void* window, u32 message, u64 wParam, s64 lParam);

// The message shim's entry: the program's message handler for a window of the given kind (0
// top-level or sub-window, 1 MDI child, 2 MDI frame) and its window object, and the default
// procedure. The loop's own messages (step timer, activation, power) are handled here; the
// per-message table of the windows comes with the UI manager.
s64 HandleWin32WindowMessage(void* window, u32 message, u64 wParam, s64 lParam, int kind, void* object);
s64 DefaultWin32WindowProc(void* window, u32 message, u64 wParam, s64 lParam, void* object);
