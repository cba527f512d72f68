// A window spawner that opens nothing: it keeps the creator of the last request (with copies of
// its texts) and, one line per call, what it was asked. Scripts see it as "MockOutZamtaWindowSpawner".
#pragma once

#include "UiWin32/PixOutZamtaWindowSpawner.h"

#include <string>
#include <vector>

class MockOutZamtaWindowSpawner : public PixOutZamtaWindowSpawner
{
public:
    using PixOutZamtaWindowSpawner::createOrReuseOutZamtaWindowWithId;
    using PixOutZamtaWindowSpawner::spawnBrowser;

    void spawnWindow(const WChar* url, const WChar* windowName, bool raise) override;
    void spawnPlugin(const WChar* pluginName, const WChar* query, StringId positionRecordName) override;
    void spawnBrowser(const WChar* url) override;
    PixOutZamtaWindow* newOutZamtaWindow(const OutZamtaWindowCreator& creator) override;
    void newOrReuseOutZamtaWindow(const OutZamtaWindowCreator& creator) override;
    void createOrReuseOutZamtaWindow(const WChar* target, const WChar* url, bool navigationBar) override;
    void createOrReuseOutZamtaWindowWithId(const WChar* id, const WChar* name, const WChar* url,
                                           bool navigationBar) override;
    bool hasNonMinimizedOutZamtaWindows() override;
    bool outZamtaWindowsObscureArea(const GraPointRect& rect) override;

    // The last request as a creator; its texts point into this object.
    OutZamtaWindowCreator lastCreator_;
    // "operation(argument, ...)" per call, texts quoted, null as nil.
    std::vector<std::string> calls;
    // What newOutZamtaWindow, hasNonMinimizedOutZamtaWindows and outZamtaWindowsObscureArea answer.
    PixOutZamtaWindow* windowToReturn = nullptr;
    bool nonMinimized = false;
    bool obscured = false;

private:
    void keep(const OutZamtaWindowCreator& creator);
    void keep(const WChar* id, const WChar* name, const WChar* url, u32 flags);

    std::u16string idName_;
    std::u16string url_;
};
