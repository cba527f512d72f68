// What opening a page beside the world uses, for tests: a window spawner that records the windows
// opened by id ("<id> <name> <url> bar|nobar"), a transition manager that records the client
// states asked for, and a URL generator that names each page by its key and the doid
// ("http://pages.test/<key>/<doid>").
#pragma once

#include "NarrowText.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UnicodeApi/StdlibU.h"
#include "Url/PoxUrlGenerator.h"

#include <iterator>
#include <string>
#include <vector>

struct RecordingPageSpawner final : PixOutZamtaWindowSpawner
{
    void spawnWindow(const WChar*, const WChar*, bool) override {}
    void spawnBrowser(const WChar*) override {}
    void createOrReuseOutZamtaWindow(const WChar*, const WChar*, bool) override {}
    void createOrReuseOutZamtaWindowWithId(const WChar* id, const WChar* name, const WChar* url, bool bar) override
    {
        calls.push_back(NarrowText(id) + " " + NarrowText(name) + " " + NarrowText(url) + (bar ? " bar" : " nobar"));
    }
    std::vector<std::string> calls;
};

struct RecordingTransitions final : PixOutZamtaTransitionManager
{
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 s) override { states.push_back(s); }
    bool clientIdle() override { return false; }
    std::vector<u32> states;
};

struct DoidPageUrls final : PixUrlGenerate
{
    Result getUrlArgs(StringId* out, const WChar* key, PrintfArgList args) override
    {
        WChar doid[32];
        VsnprintfU(doid, std::size(doid), u"%llu", args);
        *out = StringId((u"http://pages.test/" + std::u16string(key) + u"/" + doid).c_str());
        return Ok;
    }
    Result getUrlVar(StringId*, const WChar*) override { return Error; }
};
