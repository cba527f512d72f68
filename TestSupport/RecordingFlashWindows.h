// Flash windows for conversation windows under test: each made window records the movie's address
// and the variables set ("Zamta_Mode=Im", ...); the test plays the movie's side by sending
// commands to the window's user.
#pragma once

#include "CommClient/CommUiFlashDisplay.h"
#include "NarrowText.h"
#include "UiWin32/Win32UiFlashMovie.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class RecordingFlashWindows final : public PixCommUiFlashWindows
{
public:
    struct Movie final : PixCommUiFlashWindow
    {
        void setFlashVariable(const WChar* key, const WChar* value) override
        {
            variables[NarrowText(key)] = NarrowText(value);
            sets.push_back(NarrowText(key) + "=" + NarrowText(value));
        }
        void setWindowVisible(bool visible) override { shown = visible; }
        void showHelperTag(const WChar* text) override
        {
            helperTags.push_back(text != nullptr ? NarrowText(text) : std::string("(none)"));
        }
        void release() override { released = true; }

        // The movie sends a command.
        void command(const std::u16string& name, const std::u16string& args) { user->onFlashMessage(name, args); }

        std::string name;
        std::string url;
        PixUiFlashMovieUser* user = nullptr;
        std::map<std::string, std::string> variables;
        std::vector<std::string> sets;
        std::vector<std::string> helperTags;
        bool shown = true;
        bool released = false;
    };

    PixCommUiFlashWindow* newFlashWindow(const WChar* windowName, const WChar* url, PixUiFlashMovieUser* user) override
    {
        if (!makes)
            return nullptr;
        movies.push_back(std::make_unique<Movie>());
        movies.back()->name = NarrowText(windowName);
        movies.back()->url = NarrowText(url);
        movies.back()->user = user;
        return movies.back().get();
    }

    bool makes = true;
    std::vector<std::unique_ptr<Movie>> movies;
};
