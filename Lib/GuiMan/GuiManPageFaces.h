// The faces the GUI manager uses of parts beside it: the plug-in windows that show its pages, the
// main menu bar, the emotions bar and the remote HUD manager.
#pragma once

#include "AppApi/PixGuiManEmotionsGui.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoxHttpQuery;
class PixGuiManPage;

// The owner of a page: receives the page's commands and decides whether it may close.
class PixGuiManPageUser
{
public:
    virtual void onPageCommand(PixGuiManPage* page, const StringId& command, PoxHttpQuery* query) = 0;
    // True lets the page close.
    virtual bool requestPageClose(PixGuiManPage* page) = 0;
    // The page's window changed its size.
    virtual void onPageResized(PixGuiManPage*) {}

protected:
    ~PixGuiManPageUser() = default;
};

// A plug-in window showing a page, made by the page maker and closed by its owner.
class PixGuiManPage
{
public:
    virtual void setPageUser(PixGuiManPageUser* user) = 0;
    virtual void setPluginName(const WChar* name) = 0;
    // All Flash variables at once, as a query string.
    virtual void setFlashVariables(const WChar* query) = 0;
    virtual void setFlashVariable(const WChar* key, const WChar* value) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setRenderedDepthRank(int rank) = 0;
    // The window's height in pixels (0 while unknown).
    virtual int pageHeight() = 0;
    // A window shows when made.
    virtual void setVisible(bool visible) = 0;
    virtual void setSize(int width, int height) = 0;
    // The name scripts and pages find the window by.
    virtual void setWindowName(const WChar* name) = 0;
    // The window is moved back onto the screen when it leaves it.
    virtual void setKeepOnScreen(bool keep) = 0;
    // How the movie fills its window (4: stretched to the window, keeping nothing of the stage).
    virtual void setDisplayMode(int mode) = 0;
    // Closes the window and frees it.
    virtual void close() = 0;

protected:
    ~PixGuiManPage() = default;
};

class PixGuiManPageMaker
{
public:
    // Null when no window could be made.
    virtual PixGuiManPage* createNewGuiWindowPlugin() = 0;

protected:
    ~PixGuiManPageMaker() = default;
};

// The environment variable under which the client window publishes the page maker of its
// plug-in windows (a PixGuiManPageMaker) while it has them.
inline constexpr const WChar* GuiManPageMakerEnvName = u"GuiManPageMaker";

class PixEnvironment;

// The page maker the environment publishes at the time a page is asked for: the GUI manager's
// parts hold this one from the start, before the client window exists.
class GuiManEnvPageMaker final : public PixGuiManPageMaker
{
public:
    explicit GuiManEnvPageMaker(PixEnvironment* env) : env_(env) {}
    // Null while none is published.
    PixGuiManPage* createNewGuiWindowPlugin() override;

private:
    PixEnvironment* env_;
};

class PixGuiManMenuBarListener
{
public:
    virtual void onMenuBarStateChanged(bool shown) = 0;
    virtual void onMenuBarResized() = 0;

protected:
    ~PixGuiManMenuBarListener() = default;
};

// The main menu bar along the bottom of the view.
class PixGuiManMenuBar
{
public:
    virtual int barHeight() = 0;
    virtual bool barShown() = 0;
    virtual void showBar(bool shown) = 0;
    virtual void addBarListener(PixGuiManMenuBarListener* listener) = 0;
    virtual void removeBarListener(PixGuiManMenuBarListener* listener) = 0;

protected:
    ~PixGuiManMenuBar() = default;
};

// Published with SetGuiManRemoteHudMan.
class PixGuiManRemoteHudMan
{
public:
    virtual bool remoteHudShown() = 0;
    virtual int remoteHudHeight() = 0;

protected:
    ~PixGuiManRemoteHudMan() = default;
};
