// What an obstacle opens in browser windows, for its tests: the window spawner and the transition
// manager record "state <n>", "page <id> <window> <url> bar|nobar" and "reuse <window> <url>"; the URL
// generator knows the mappings it is given and writes "<mapping>(<arg>,<arg>...)" for them.
#pragma once

#include "Organizer/PixOutZamtaTransitionManager.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"

#include "NarrowText.h"

#include <string>
#include <vector>

// Record the pages, window reuses and client states an obstacle asks for as plain text lines, and
// build readable URLs, so a test can compare whole strings. ObstaclePages keeps its lines in call
// order in one vector, which lets a test check a state change against the page opened around it.
// ObstacleUrls answers from the list of names it was built with, and a URL it builds can then turn
// up inside a recorded page line.
class ObstaclePages final : public PixOutZamtaWindowSpawner, public PixOutZamtaTransitionManager
{
public:
    // These two leave no line behind, so an empty list of calls does not rule them out.
    void spawnWindow(const WChar*, const WChar*, bool) override {}
    void spawnBrowser(const WChar*) override {}
    void createOrReuseOutZamtaWindow(const WChar* target, const WChar* url, bool) override
    {
        calls.push_back("reuse " + NarrowText(target) + " " + NarrowText(url));
    }
    void createOrReuseOutZamtaWindowWithId(const WChar* id, const WChar* name, const WChar* url, bool bar) override
    {
        calls.push_back("page " + NarrowText(id) + " " + NarrowText(name) + " " + NarrowText(url) +
                        (bar ? " bar" : " nobar"));
    }
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 state) override { calls.push_back("state " + std::to_string(state)); }
    bool clientIdle() override { return false; }
    std::vector<std::string> calls;
};

class ObstacleUrls final : public PixUrlGenerate
{
public:
    explicit ObstacleUrls(std::vector<std::string> known) : known_(std::move(known)) {}
    Result getUrlArgs(StringId* out, const WChar* templateName, PrintfArgList args) override
    {
        const std::string name = NarrowText(templateName);
        // Noted before the lookup, so a mapping that turns out to be unknown still shows up here.
        asked.push_back(name);
        bool found = false;
        for (const std::string& k : known_)
            found = found || name == k;
        if (!found) {
            *out = StringId();
            return Error;
        }
        std::string text = name + "(";
        for (int i = 0; i < args.count; ++i) {
            const PrintfArg& a = args.args[i];
            text += i > 0 ? "," : "";
            // A known mapping "shop" with the text x and the number 7 gives shop(x,7); an argument
            // of another kind becomes a question mark.
            text += a.kind == PrintfArg::Kind::Text16   ? NarrowText(a.text16)
                    : a.kind == PrintfArg::Kind::UInt64 ? std::to_string(a.u64v)
                                                        : "?";
        }
        text += ")";
        *out = StringId(std::u16string(text.begin(), text.end()).c_str());
        return Ok;
    }
    Result getUrlVar(StringId* out, const WChar*) override
    {
        *out = StringId();
        return Error;
    }
    std::vector<std::string> asked;

private:
    std::vector<std::string> known_;
};
