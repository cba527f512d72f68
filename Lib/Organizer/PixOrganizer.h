// The Organizer: the thirteen built-in root folders of the pilot, loaded from and saved to the
// avatar customisation resource "Folders.conf", and the seams it drives (its window, the GUI
// command client).
#pragma once

#include "Organizer/PixOrganizerFolder.h"
#include "ZamtaCore/RunMode.h"

class PixAvCustResource;
class PixEnvironment;

// The Organizer window as the Organizer drives it.
class PixOrganizerWindow
{
public:
    // Shows the window on the folder of that kind.
    virtual void show(int kind) = 0;
    virtual bool isShown() = 0;
    // The kind of the folder shown.
    virtual int shownKind() = 0;
    // The folder view forgets every root folder.
    virtual void removeAllRootFolders() = 0;
    virtual void release() = 0;

protected:
    ~PixOrganizerWindow() = default;
};

// Makes the Organizer window, given the environment; set by the window's module.
using OrganizerWindowFactory = PixOrganizerWindow* (*)(PixEnvironment* env);
ZAMTA_NETCLIENT_API void SetOrganizerWindowFactory(OrganizerWindowFactory factory);

// A GUI command handler (one operation), registered with the GUI command client.
class PixGuiCommandHandler
{
public:
    virtual void onGuiCommand() = 0;

protected:
    ~PixGuiCommandHandler() = default;
};

// The GUI command client (environment variable named by GuiPuppetClientEnvName).
class PixGuiCommandClient
{
public:
    virtual void addGuiCommandHandler(const StringId& command, PixGuiCommandHandler* handler) = 0;

protected:
    ~PixGuiCommandClient() = default;
};

// The translators that fill built-in roots (favourite places, people, things), made by the
// program's organizer views: connected once when the Organizer enables them, told the pilot after
// every rebuild of the roots and 0 before the roots go.
class PixOrganizerTranslators
{
public:
    virtual void connectServices() = 0;
    // The translator given to the root of that kind, or null.
    virtual PixOrganizerFolderTranslator* folderTranslator(int kind) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    // The Organizer window with the translators' tabs, operating; null leaves the window to the
    // window factory.
    virtual PixOrganizerWindow* newWindow() { return nullptr; }
    virtual void release() = 0;

protected:
    ~PixOrganizerTranslators() = default;
};

using OrganizerTranslatorsFactory = PixOrganizerTranslators* (*)(PixEnvironment* env);
ZAMTA_NETCLIENT_API void SetOrganizerTranslatorsFactory(OrganizerTranslatorsFactory factory);

class PixOrganizerUser
{
public:
    virtual void folderCreated(PixOrganizerFolder* folder) = 0;
    virtual void organizerReady(bool ready, u64 pilotDoid) = 0;

protected:
    ~PixOrganizerUser() = default;
};

class PixOrganizer
{
public:
    virtual PixOrganizerFolder* folder(int kind) = 0;
    virtual PixOrganizerWindow* window() = 0;
    virtual void addUser(PixOrganizerUser* user) = 0;
    virtual void removeUser(PixOrganizerUser* user) = 0;
    virtual void showWindow(int kind) = 0;
    virtual PixOrganizerFolder* createFolder(PixOrganizerFolderTranslator* translator) = 0;
    virtual bool isReadyFor(u64 doid) = 0;
    // 4 when no window shows; else by the kind shown: 0 gives 2; 1, 2 and 12 give 0; 3 gives 1;
    // 4 gives 3; others 4.
    virtual int shownCategory() = 0;
    virtual PixAvCustResource* folderResource() = 0;

protected:
    ~PixOrganizer() = default;
};

class Organizer : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void enableTranslators() = 0;
    virtual PixOrganizer* organizerFace() = 0;
};

ZAMTA_NETCLIENT_API Organizer* NewOrganizer();

// The key prefix of a root folder's entries: "g", "b", "i", "p", "s04" to "s11", "w"; "" for
// another kind.
ZAMTA_NETCLIENT_API const WChar* OrganizerFolderPrefix(int kind);

// The data-driven texts of the delete confirmation and the wardrobe tab, formatted on first use.
ZAMTA_NETCLIENT_API const WChar* OrganizerConfirmDeleteTitle();
ZAMTA_NETCLIENT_API const WChar* OrganizerConfirmDeleteText();
ZAMTA_NETCLIENT_API const WChar* OrganizerWardrobeTabName();
