#include "UiWin32/Win32WindowClasses.h"

#include "LogApi/Log.h"
#include "UiWin32/Win32EventLoop.h"
#include "UiWin32/Win32QtHooks.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <atomic>
#include <cstring>
#include <string>

static LogFacilityHandle sLog(u"UiWin32");

namespace {

constexpr Win32WindowClass kClasses[Win32WindowClassCount] = {
    {"ZamtaTopLevelWindowClass", Win32WindowProcKind::TopLevel, 0, true},
    {"ZamtaTopLevelNewThreadWindowClass", Win32WindowProcKind::DefaultOnly, 0, true},
    {"ZamtaTopLevelMdiWindowClass", Win32WindowProcKind::MdiFrame, 0, true},
    {"ZamtaSubWindowClass", Win32WindowProcKind::TopLevel, 2, false},
    {"ZamtaMdiSubWindowClass", Win32WindowProcKind::MdiChild, 2, true},
    {"ZamtaNullSubWindowClass", Win32WindowProcKind::DefaultOnly, 0, false},
};

std::atomic<int> gBrandFlag{0};

struct Icons
{
    Win32Icon app16 = nullptr;
    Win32Icon app32 = nullptr;
    Win32Icon brand16 = nullptr;
    Win32Icon brand32 = nullptr;
    Win32Icon classIcon = nullptr;
};
Icons gIcons;

// The icon file below the installation root at size x size, or null.
Win32Icon LoadIconFile(const char* relative, int size)
{
    const Win32QtHooks* qt = Win32QtHooksInstalled();
    if (qt == nullptr || qt->loadIcon == nullptr)
        return nullptr;
    char root[LocalPathMax];
    char path[LocalPathMax];
    if (!LocalPathToUtf8(ZamtaRootPath(), std::char_traits<WChar>::length(ZamtaRootPath()), root, sizeof root) ||
        !LocalPathResolveBelow(root, relative, path, sizeof path))
        return nullptr;
    if (LocalPathKindOf(path) != LocalPathKind::File)
        return nullptr;
    Win32Icon icon = qt->loadIcon(path, size);
    if (icon == nullptr)
        ZLOG(sLog, 4, u"Icon %a could not be read\n", path);
    return icon;
}

bool EqualsNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a;
        char y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *a == *b;
}

Win32Icon Pick(Win32Icon brand, Win32Icon app)
{
    return gBrandFlag.load() == 1 && brand != nullptr ? brand : app;
}

}  // namespace

const Win32WindowClass* Win32WindowClasses()
{
    return kClasses;
}

const Win32WindowClass* Win32FindWindowClass(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const Win32WindowClass& c : kClasses)
        if (std::strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

int ClientBrandFlag()
{
    return gBrandFlag.load();
}

void SetClientBrandFlag(int flag)
{
    gBrandFlag.store(flag);
}

int ClientBrandFlagForPromoCode(const char* promoCode)
{
    return promoCode != nullptr && EqualsNoCase(promoCode, "qorv7") ? 1 : 0;
}

void Win32RegisterWindowClasses()
{
    gIcons.app16 = LoadIconFile(Win32AppIconFile, 16);
    gIcons.app32 = LoadIconFile(Win32AppIconFile, 32);
    gIcons.brand16 = LoadIconFile(Win32BrandIconFile, 16);
    gIcons.brand32 = LoadIconFile(Win32BrandIconFile, 32);
    gIcons.classIcon = Pick(gIcons.brand16, gIcons.app16);
}

Win32Icon Win32ClassIcon()
{
    return gIcons.classIcon;
}

Win32Icon Win32AppSmallIcon()
{
    return Pick(gIcons.brand16, gIcons.app16);
}

Win32Icon Win32AppLargeIcon()
{
    return Pick(gIcons.brand32, gIcons.app32);
}

bool Win32TranslateAccelerator(void*, u32, u64, s64)
{
    return false;
}

s64 HandleWin32WindowMessage(void* window, u32 message, u64 wParam, s64 lParam, int, void* object)
{
    s64 result = 0;
    if (Win32HandleLoopMessage(message, wParam, lParam, &result))
        return result;
    return DefaultWin32WindowProc(window, message, wParam, lParam, object);
}

s64 DefaultWin32WindowProc(void*, u32, u64, s64, void*)
{
    return 0;
}
