// Flash windows for conversation windows under test: each made window is a movie that records
// the movie loaded and the variables set ("url", "Zamta_Mode=Im", ...); the test plays the
// movie's side by sending commands to the window's user.
#pragma once

#include "CommClient/CommUiFlashDisplay.h"
#include "NarrowText.h"
#include "UiWin32/Win32UiFlashMovieControl.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordingFlashWindows final : public PixCommUiFlashWindows
{
public:
    struct Movie final : PixUiFlashMovie
    {
        void setUiEventDistributor(PoUiDistributor*) override {}
        void setEnvironment(PixEnvironment*) override {}
        void setUiFlashMovieUser(PixUiFlashMovieUser* u) override { user = u; }
        void setFlashEnvironment(PiFlashCommandTarget*, const FlashInitialSource&) override {}
        void loadMovie(const std::u16string& u) override { url = NarrowText(u.c_str()); }
        std::u16string movieUrl() override { return std::u16string(url.begin(), url.end()); }
        void onFsCommand(const std::u16string&, const std::u16string&) override {}
        void setFlashVariable(const std::u16string& key, const std::u16string& value) override
        {
            variables[NarrowText(key.c_str())] = NarrowText(value.c_str());
            sets.push_back(NarrowText(key.c_str()) + "=" + NarrowText(value.c_str()));
        }
        void callFunction(const std::u16string&) override {}
        void setOwnerFlag(bool) override {}
        bool ownerFlag() override { return false; }
        void setKeyboardFocus(bool) override {}
        void setPosition(int, int) override {}
        void setWidth(int) override {}
        void setHeight(int) override {}
        bool hitTest(int, int) override { return false; }
        Win32UiFlashMovie::Input onUiEvent(UiEvent&) override { return Win32UiFlashMovie::Input{}; }
        PiUiEventSink* uiEventSink() override { return nullptr; }
        bool repaint(GrasterDesc&, const GraPointRect&) override { return true; }
        void releaseFlashMovie() override {}

        // The movie sends a command.
        void command(const std::u16string& name, const std::u16string& args) { user->onFlashMessage(name, args); }

        std::string name;
        std::string url;
        PixUiFlashMovieUser* user = nullptr;
        std::map<std::string, std::string> variables;
        std::vector<std::string> sets;
        bool released = false;
    };

    PixUiFlashMovie* newFlashWindow(const WChar* windowName, PixUiFlashMovieUser* user) override
    {
        if (!makes)
            return nullptr;
        movies.push_back(std::make_unique<Movie>());
        movies.back()->name = NarrowText(windowName);
        movies.back()->user = user;
        return movies.back().get();
    }
    void releaseFlashWindow(PixUiFlashMovie* movie) override
    {
        for (auto& m : movies)
            if (m.get() == movie)
                m->released = true;
    }

    bool makes = true;
    std::vector<std::unique_ptr<Movie>> movies;
};
