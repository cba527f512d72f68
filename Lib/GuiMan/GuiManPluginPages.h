// The GUI manager's pages as plug-in windows of the GUI window manager: each page is one plug-in
// window, made when the page is asked for. The movie's commands reach the page's user, its close
// asks the user first (a page whose close the user allowed is freed with its window), and the
// movie's own resizes tell the user. Flash variables given before the movie's name wait for it.
// When the maker goes (before its window manager), the windows close and the pages stay, showing
// nothing, until their users close them.
#pragma once

#include "GuiMan/GuiManPageFaces.h"

#include <vector>

class PiGuiWindowManager;

class GuiManPluginPages final : public PixGuiManPageMaker
{
public:
    explicit GuiManPluginPages(PiGuiWindowManager* manager) : manager_(manager) {}
    ~GuiManPluginPages();
    GuiManPluginPages(const GuiManPluginPages&) = delete;
    GuiManPluginPages& operator=(const GuiManPluginPages&) = delete;

    // Null without a window manager or when it makes no plug-in window.
    PixGuiManPage* createNewGuiWindowPlugin() override;

    // Pages made and not yet closed.
    int pageCount() const { return static_cast<int>(pages_.size()); }

private:
    class Page;
    friend class Page;

    PiGuiWindowManager* manager_;
    std::vector<Page*> pages_;
};
