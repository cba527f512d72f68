// A platform UI manager that only remembers where the pointer was put; everything else answers
// nothing.
#pragma once

#include "UiWin32/PiUiManager.h"

#include <utility>
#include <vector>

// Pointer placements are appended to a list, and a position query answers with its last entry, so
// code that moves the pointer reads back its own move while a test sees the whole sequence. The
// run mode is kept and returned in the same way. The screen has a fixed size, and no window or
// resource is ever handed out.
struct RecordingUiManager final : PiUiManager
{
    void setRunMode(RunMode m) override { mode = m; }
    RunMode runMode() const override { return mode; }
    PiUiWindow* newUiPlatformWindow() override { return nullptr; }
    bool canCreateUiWindow() const override { return false; }
    PixUiMenuResource* menuResource() override { return nullptr; }
    PixUiImageList* imageListResource() override { return nullptr; }
    void forwardUiEventToFocus(UiEvent&, PiUiWindow*) override {}
    PiUiWindow* uiWindowAtEventPoint(const UiEvent&, int*, int*) override { return nullptr; }
    void noteTextPair(const WChar*, const WChar*) override {}
    void resetInputIdleTime() override {}
    void setApplicationFlag(int) override {}
    int applicationFlag() override { return 0; }
    void setTimeClock(PiTimeClock*) override {}
    void setApplicationValueA(int) override {}
    void setApplicationValueB(int) override {}
    bool isMouseButtonDown(bool) override { return false; }
    PiUiWindow* captureUiWindow() override { return nullptr; }
    void pollKeyboard() override {}
    void addMouseCaptureListener(PiUiMouseCaptureListener*) override {}
    void removeMouseCaptureListener(PiUiMouseCaptureListener*) override {}
    // Positions are kept as given, not clamped to the screen, and putting the pointer twice in the
    // same place adds two entries.
    void setCursorPos(int x, int y) override { cursorMoves.emplace_back(x, y); }
    // Both pointers are written unconditionally, so neither may be null. Before the first move the
    // answer is 0,0; after moves to 10,20 and 30,40 it is 30,40.
    void getCursorPos(int* x, int* y) override
    {
        *x = cursorMoves.empty() ? 0 : cursorMoves.back().first;
        *y = cursorMoves.empty() ? 0 : cursorMoves.back().second;
    }
    int screenWidth() override { return 1024; }
    int screenHeight() override { return 768; }
    bool setInternetCookie(const WChar*, const WChar*) override { return false; }
    void playDesktopSound(s32) override {}
    void setDynamicDataSink(PiUiDynamicDataSink*, const WChar*) override {}
    PiUiWindow* activeUiWindow() override { return nullptr; }
    int captionHeightAdjustment() override { return 0; }
    // Reported by runMode until setRunMode is first called.
    RunMode mode = RunModeFrozen;
    std::vector<std::pair<int, int>> cursorMoves;
};
