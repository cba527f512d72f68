// Opens addresses in the client's browser windows (published as "outZamtaWindowSpawner").
#pragma once

#include "UiWin32/OutZamtaWindowCreator.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

struct GraPointRect;

class PixOutZamtaWindowSpawner
{
public:
    // The address in the browser window of that name, raised when raise.
    virtual void spawnWindow(const WChar* url, const WChar* windowName, bool raise) = 0;
    // A plug-in window of that name fed the query's variables, placed by the position record.
    virtual void spawnPlugin(const WChar* pluginName, const WChar* query, StringId positionRecordName)
    {
        (void)pluginName;
        (void)query;
        (void)positionRecordName;
    }
    // A browser on the address (null: the browser's home page).
    virtual void spawnBrowser(const WChar* url) = 0;
    void spawnBrowser() { spawnBrowser(nullptr); }
    void spawnBrowserSid(StringId& url) { spawnBrowser(url.chars()); }
    // A new window as the creator describes it; null when none is made.
    virtual PixOutZamtaWindow* newOutZamtaWindow(const OutZamtaWindowCreator& creator)
    {
        (void)creator;
        return nullptr;
    }
    // The window of the creator's name sent to its address, or a new one.
    virtual void newOrReuseOutZamtaWindow(const OutZamtaWindowCreator& creator) { (void)creator; }
    // The address in the browser window named target, made or reused, with or without its
    // navigation bar.
    virtual void createOrReuseOutZamtaWindow(const WChar* target, const WChar* url, bool navigationBar) = 0;
    // The same for a window found by name whose place is kept under id (a name beginning "Zamta_").
    virtual void createOrReuseOutZamtaWindowWithId(const WChar* id, const WChar* name, const WChar* url,
                                                   bool navigationBar)
    {
        (void)id;
        createOrReuseOutZamtaWindow(name, url, navigationBar);
    }
    void createOrReuseOutZamtaWindowWithId(StringId id, const WChar* name, const WChar* url, bool navigationBar)
    {
        createOrReuseOutZamtaWindowWithId(id.chars(), name, url, navigationBar);
    }
    // Whether a browser window is shown and not minimised.
    virtual bool hasNonMinimizedOutZamtaWindows() { return false; }
    // Whether browser windows cover the rectangle of the 3-D view.
    virtual bool outZamtaWindowsObscureArea(const GraPointRect& rect)
    {
        (void)rect;
        return false;
    }

protected:
    ~PixOutZamtaWindowSpawner() = default;
};
