// The Organizer window as its tabs see it, and a tab as the window drives it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixOrganizerFolderView;
class PixOrganizerViewController;
class PixUiButton;

// Tool button codes: 0 to 3 the top row, OrganizerBottomButton + 0 to 2 the bottom row.
constexpr u32 OrganizerBottomButton = 0x10000;

class PixOrganizerWindowTab;

class PixOrganizerWindowHost
{
public:
    virtual void addTab(PixOrganizerWindowTab* tab, int kind, const WChar* title) = 0;
    virtual void removeTab(PixOrganizerWindowTab* tab) = 0;
    virtual void layoutButtons() = 0;
    // The tool button of a command code.
    virtual PixUiButton* tabButton(u32 code) = 0;
    // 0 new folder, 1 delete folder, 2 rename, 3 help; null for another index.
    virtual PixUiButton* windowButton(int index) = 0;
    virtual PixOrganizerFolderView* folderView() = 0;

protected:
    ~PixOrganizerWindowHost() = default;
};

class PixOrganizerWindowTab
{
public:
    // Null when the tab leaves its window.
    virtual void attachView(PixOrganizerWindowHost* host) = 0;
    virtual void activate() = 0;
    virtual void deactivate() = 0;
    virtual void command(u32 code) = 0;
    virtual PixOrganizerViewController* controller() = 0;
    virtual void windowShown(bool shown) = 0;

protected:
    ~PixOrganizerWindowTab() = default;
};
