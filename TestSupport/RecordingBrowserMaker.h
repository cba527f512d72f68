// The browser windows' maker under test: every window made, navigated, raised, shown or closed
// is a line of the log ("new <name> <url> <x>,<y> <w>x<h> flags <f>", "front <name>", ...).
#pragma once

#include "NarrowText.h"
#include "OutZamta/OutZamtaManager.h"
#include "OutZamta/OutZamtaWindow.h"

#include <memory>
#include <string>
#include <vector>

struct RecordingBrowserLog
{
    std::vector<std::string> events;
};

class RecordedBrowserWindow final : public PixOutZamtaBrowserWindow, public PixOutZamtaWindow
{
public:
    RecordedBrowserWindow(RecordingBrowserLog* log, std::string name) : log_(log), name_(std::move(name)) {}
    void navigateTo(const WChar* url) override { log_->events.push_back("navigate " + name_ + " " + NarrowText(url)); }
    void bringToFront() override { log_->events.push_back("front " + name_); }
    void closeBrowserWindow() override { log_->events.push_back("close " + name_); }
    PixOutZamtaWindow* outZamtaWindow() override { return this; }
    void setOutZamtaWindowUser(PixOutZamtaWindowUser* user) override
    {
        if (user != nullptr)
            log_->events.push_back("user " + name_);
    }
    bool shownNotMinimized() override { return shown; }
    void makeTopMost() override { log_->events.push_back("top " + name_); }
    void setWindowVisible(bool visible) override
    {
        log_->events.push_back((visible ? "show " : "hide ") + name_);
    }
    int parentType() override { return parent; }
    PixUiBrowser* browserElement() override { return element; }
    bool adoptBrowserElement(PixUiBrowser* browser) override
    {
        log_->events.push_back("adopt " + name_ + (browser == element ? " (own)" : ""));
        element = browser;
        return true;
    }
    PixUiBrowser* giveUpBrowserElement() override
    {
        log_->events.push_back("give up " + name_);
        PixUiBrowser* given = element;
        element = nullptr;
        return given;
    }

    // PixOutZamtaWindow
    void setUrl(const WChar* url) override { navigateTo(url); }
    void setTitle(const StringId&) override {}
    void setMinimized(bool) override {}
    void releaseOutZamtaWindow() override { closeBrowserWindow(); }

    bool shown = false;
    int parent = OutZamtaWindowParentTypeDesktop;
    PixUiBrowser* element = nullptr;

private:
    RecordingBrowserLog* log_;
    std::string name_;
};

class RecordingBrowserMaker final : public PixOutZamtaBrowserMaker
{
public:
    explicit RecordingBrowserMaker(RecordingBrowserLog* log) : log_(log) {}
    PixOutZamtaBrowserWindow* newOutZamtaBrowserWindow(const WChar* id, const WChar* name, const WChar* url,
                                                       const OutZamtaPositionAdvice& advice, u32 flags) override
    {
        // The place's name is shown only where it differs from the window's.
        const std::string place = NarrowText(id) != NarrowText(name) ? "[" + NarrowText(id) + "] " : "";
        log_->events.push_back("new " + place + NarrowText(name) + " " + (url != nullptr ? NarrowText(url) : "-") + " " +
                               std::to_string(advice.x) + "," + std::to_string(advice.y) + " " +
                               std::to_string(advice.width) + "x" + std::to_string(advice.height) + " flags " +
                               std::to_string(flags));
        windows_.push_back(std::make_unique<RecordedBrowserWindow>(log_, NarrowText(name)));
        return windows_.back().get();
    }
    void setInsideViewport(bool inside) override { insideViewport.push_back(inside); }
    void setViewportSize(int width, int height) override
    {
        sizes.push_back(std::to_string(width) + "x" + std::to_string(height));
    }

private:
    RecordingBrowserLog* log_;
public:
    std::vector<std::unique_ptr<RecordedBrowserWindow>> windows_;
    // Each parent type the maker was told, in order.
    std::vector<bool> insideViewport;
    // Each view size the maker was told, in order.
    std::vector<std::string> sizes;
};

