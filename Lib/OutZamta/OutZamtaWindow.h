// A browser window as a run-mode object: configured while frozen, opened through the environment's
// window spawner when it starts operating (so it meets the spawner's address rule and window
// limit), closed when it stops or is deleted.
//
//     PoxOutZamtaWindow* window = NewOutZamtaWindow();
//     window->setEnvironment(environment);
//     window->setIdNameId(GetStringId(u"Zamta_Help")); window->setUrl(u"https://...");
//     window->setRunMode(RunModeOperating);   // outZamtaWindow() is the open window's face
//     ...
//     window->deleteMe();
#pragma once

#include "UiWin32/OutZamtaWindowCreator.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixOutZamtaBrowserWindow;
class PixOutZamtaWindowRegistry;
class PixUiBrowser;

constexpr int OutZamtaWindowUrlLength = 1024;

class PoxOutZamtaWindow : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The manager's window registry (default: the one the environment publishes).
    virtual void setOutZamtaWindowRegistry(PixOutZamtaWindowRegistry* registry) = 0;
    // The window's place (position record and default placement) and, when set, the name it is
    // found by (cut to 63 units).
    virtual void setIdNameId(StringId id) = 0;
    virtual void setIdName(const WChar* name) = 0;
    virtual void setPositionAdvice(const OutZamtaPositionAdvice& advice) = 0;
    virtual void setFlags(u32 flags) = 0;
    // A null url is ignored; otherwise it is kept (cut to 1023 units) and, while the window is
    // open, shown.
    virtual void setUrl(const WChar* url) = 0;
    virtual void setMinimized(bool minimized) = 0;
    // Shown (the default) or hidden, kept while frozen.
    virtual void setVisible(bool visible) = 0;
    // An element given up by another window (giveUpBrowserElement): the window shows it, with its
    // page, in place of loading its address; taken when the window opens (until then it stays
    // its former window's, freed with it).
    virtual void adoptBrowserElement(PixUiBrowser* browser) = 0;
    // The open window's element, given up for another window to adopt; the window closes.
    virtual PixUiBrowser* giveUpBrowserElement() = 0;
    virtual void makeTopMost() = 0;
    // Asked before each navigation and told when the window closes.
    virtual void setOutZamtaWindowUser(PixOutZamtaWindowUser* user) = 0;
    virtual StringId idNameId() = 0;
    virtual const WChar* idName() = 0;
    virtual const WChar* url() = 0;
    // The open window; null while frozen, after it closed, or when the spawner refused it.
    virtual PixOutZamtaWindow* outZamtaWindow() = 0;
    // The open window as the registry holds it (null when it is not registered).
    virtual PixOutZamtaBrowserWindow* registryHandle() = 0;
    virtual PixUiBrowser* browserElement() = 0;
    // OutZamtaWindowParentTypeViewport while the open window is inside the 3-D view, else
    // OutZamtaWindowParentTypeDesktop.
    virtual int parentType() = 0;
};

// Frozen, with one reference (the creator's, dropped by deleteMe).
PoxOutZamtaWindow* NewOutZamtaWindow();
