// Flash movie host doubles: a movie that records what it is told and draws one colour (or two,
// left and right of a column), the
// element factory of a window as far as movies go, and a viewport window that answers with it.
#pragma once

#include "NarrowText.h"
#include "Ui/PiUiWindow.h"
#include "UiWin32/Win32UiElementConstructor.h"
#include "UiWin32/Win32UiFlashMovieControl.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

// A movie host that records what it is told and draws one colour.
struct RecordingMovie final : PixUiFlashMovie
{
    void setUiEventDistributor(PoUiDistributor*) override {}
    void setEnvironment(PixEnvironment* e) override { env = e; }
    void setUiFlashMovieUser(PixUiFlashMovieUser* u) override { user = u; }
    void setFlashEnvironment(PiFlashCommandTarget*, const FlashInitialSource&) override {}
    void loadMovie(const std::u16string& u) override
    {
        url = NarrowText(u.c_str());
        ++loads;
    }
    std::u16string movieUrl() override { return std::u16string(url.begin(), url.end()); }
    void onFsCommand(const std::u16string&, const std::u16string&) override {}
    void setFlashVariable(const std::u16string& k, const std::u16string& v) override
    {
        variables.emplace_back(NarrowText(k.c_str()), NarrowText(v.c_str()));
    }
    void callFunction(const std::u16string&) override {}
    void setOwnerFlag(bool) override {}
    bool ownerFlag() override { return false; }
    void setKeyboardFocus(bool on) override { focus.push_back(on); }
    void setPosition(int px, int py) override { x = px, y = py; }
    void setWidth(int w) override { width = w; }
    void setHeight(int h) override { height = h; }
    bool hitTest(int, int) override { return hits; }
    Win32UiFlashMovie::Input onUiEvent(UiEvent& event) override
    {
        events.push_back(event.nativeMessage);
        return Win32UiFlashMovie::Input::Consumed;
    }
    PiUiEventSink* uiEventSink() override { return nullptr; }
    bool repaint(GrasterDesc& raster, const GraPointRect& rect) override
    {
        ++repaints;
        if (fails)
            return true;
        for (int row = rect.y; row < rect.y + rect.height; ++row)
            for (int col = rect.x; col < rect.x + rect.width; ++col) {
                u8* p = raster.pixel(col, row);
                const u8* c = col >= splitAt ? rightColour : colour;
                p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
            }
        return false;
    }
    void releaseFlashMovie() override { released = true; }

    PixEnvironment* env = nullptr;
    PixUiFlashMovieUser* user = nullptr;
    std::string url;
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<u32> events;
    std::vector<bool> focus;
    int x = -1, y = -1, width = 0, height = 0;
    int repaints = 0;
    bool fails = false;
    bool released = false;
    bool hits = false;  // every point hits the movie
    int loads = 0;
    u8 colour[3] = {0x20, 0x80, 0xE0};
    // Columns from here on are drawn in the other colour.
    int splitAt = 1 << 30;
    u8 rightColour[3] = {0xF0, 0xC0, 0x10};
};

// The viewport's element constructor as far as movies go.
struct RecordingMovies final : PixUiElementConstructor
{
    PixUiTabControl* newUiTabControl() override { return nullptr; }
    PixUiTreeView* newUiTreeView() override { return nullptr; }
    PixUiBrowser* newUiBrowser() override { return nullptr; }
    PixUiButton* newUiButton() override { return nullptr; }
    PixUiEditBox* newUiEditBox() override { return nullptr; }
    PixUiTrackBar* newUiTrackBar() override { return nullptr; }
    PixUiListBox* newUiListBox() override { return nullptr; }
    PixUiListBox* newUiComboBox() override { return nullptr; }
    PixUiListView* newUiListView() override { return nullptr; }
    PixUiFlashMovie* newUiFlashMovie() override
    {
        if (refuse)
            return nullptr;
        made.push_back(std::make_unique<RecordingMovie>());
        return made.back().get();
    }
    PixUiLuaDebugger* newUiLuaDebugger() override { return nullptr; }
    PixUiProgressBar* newUiProgressBar() override { return nullptr; }
    PixUiStatusBar* newUiStatusBar() override { return nullptr; }

    bool refuse = false;
    std::vector<std::unique_ptr<RecordingMovie>> made;
};

// A viewport of a given client size whose element factory makes recording movies.
struct MovieViewport final : PiUiWindow
{
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return width; }
    int clientHeight() override { return height; }
    PixUiElementConstructor* uiElementConstructor() override { return &movies; }

    int width = 800;
    int height = 600;
    RecordingMovies movies;
};
