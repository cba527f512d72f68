// The Organizer window: a fixed-size native window with a tab control over a "Folders" panel
// (the folder tree) and a "Folder Contents" panel (the list of the selected folder), the folder
// buttons (new, delete, rename, help) and seven tool buttons that belong to the tab shown. What a
// tab shows and does is the tab's; the window forwards the folder view's questions to the
// controller of the tab shown and the tool buttons' clicks to the tab as command codes.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class MyWin32UiManager;
class PixEnvironment;
class PixGuiElementListView;
class PixGuiElementTabControl;
class PixGuiElementTreeView;
class PixOrganizerWindow;
class PixOrganizerWindowHost;
class Win32UiWindow;

// Where the window goes while no stored position is known, and the record it is known under.
constexpr int OrganizerWindowDefaultX = 50;
constexpr int OrganizerWindowDefaultY = 50;
constexpr const char16_t* OrganizerWindowPositionRecord = u"Zamta_Organizer";
// The outer width; the height is the caption adjustment plus OrganizerWindowBaseHeight.
constexpr int OrganizerWindowWidth = 356;
constexpr int OrganizerWindowBaseHeight = 315;
// The tool buttons' rows start here; buttons in a row stand this far apart.
constexpr int OrganizerToolButtonLeft = 180;
constexpr int OrganizerToolButtonGap = 3;
// A new folder may be made only in a folder less deep than this (the root counts one).
constexpr int OrganizerMaxFolderLevels = 7;

class OrganizerWindow : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The platform the window and its controls are made on; before the window operates.
    virtual void setUiManager(MyWin32UiManager* manager) = 0;
    // The platform window; null before start and after stop.
    virtual Win32UiWindow* platformWindow() = 0;
    virtual void show(int kind) = 0;
    virtual PixGuiElementListView* listView() = 0;
    virtual PixGuiElementTreeView* treeView() = 0;
    virtual PixGuiElementTabControl* tabControl() = 0;
    virtual PixOrganizerWindowHost* host() = 0;
    // -1 when no tab is shown.
    virtual int currentKind() = 0;
    virtual bool isVisible() = 0;
    // A click on the element of that id ("newFolder", "deleteFolder", "renameFolder", "help",
    // "t1" to "t4", "b1" to "b3").
    virtual void onLeftClick(const WChar* id) = 0;
    // The user closed the window: it is hidden and every tab told.
    virtual void onCloseRequested() = 0;
    // The user picked the tab of that kind.
    virtual void tabSelected(int kind) = 0;
    // The face the Organizer drives; release() stops and deletes the window.
    virtual PixOrganizerWindow* organizerWindowFace() = 0;
};

// Made Frozen.
OrganizerWindow* NewOrganizerWindow();
