// Opens addresses in the client's browser windows (published as "outZamtaWindowSpawner").
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixOutZamtaWindowSpawner
{
public:
    // The address in the browser window of that name, raised when raise.
    virtual void spawnWindow(const WChar* url, const WChar* windowName, bool raise) = 0;
    // A browser on the address.
    virtual void spawnBrowser(const WChar* url) = 0;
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

protected:
    ~PixOutZamtaWindowSpawner() = default;
};
