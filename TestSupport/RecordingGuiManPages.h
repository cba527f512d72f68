// Plug-in pages that only remember what they were told: the page maker records every page it
// made; a test sends a page's commands through its user.
#pragma once

#include "GuiMan/GuiManPageFaces.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// Calls through the page interface overwrite plain public fields, so a test reads the latest value
// of each after driving the code that holds the page pointer. The maker's vector owns the pages,
// and closing one only raises its flag, so a closed page can still be inspected and open() counts
// by that flag. A page gives one answer back, pageHeight(), which follows the last setSize() or a
// height the test wrote.
class RecordingGuiManPage final : public PixGuiManPage
{
public:
    void setPageUser(PixGuiManPageUser* u) override { user = u; }
    void setPluginName(const WChar* n) override { pluginName = n != nullptr ? n : u""; }
    void setFlashVariables(const WChar* q) override
    {
        flashVariables = q != nullptr ? q : u"";
        // Keeps the history too, since flashVariables holds only the latest string: after "a=1"
        // and then "b=2" there are two entries here and just "b=2" there.
        flashVariableCalls.push_back(flashVariables);
    }
    void setFlashVariable(const WChar* key, const WChar* value) override { flashVariable[key] = value; }
    void setPosition(int px, int py) override
    {
        x = px;
        y = py;
        ++placements;
    }
    void setRenderedDepthRank(int rank) override { depthRank = rank; }
    void close() override { closed = true; }
    int pageHeight() override { return height; }
    void setVisible(bool v) override { visible = v; }
    void setSize(int w, int h) override
    {
        width = w;
        height = h;
    }
    void setWindowName(const WChar* n) override { windowName = n != nullptr ? n : u""; }
    void setKeepOnScreen(bool keep) override { keepOnScreen = keep; }
    void setDisplayMode(int mode) override { displayMode = mode; }

    PixGuiManPageUser* user = nullptr;
    std::u16string pluginName;
    std::u16string flashVariables;
    std::vector<std::u16string> flashVariableCalls;
    std::map<std::u16string, std::u16string> flashVariable;
    int x = -1, y = -1, placements = 0, depthRank = -1, height = 0;
    bool closed = false;
    bool visible = true;
    int width = 0, displayMode = -1;
    bool keepOnScreen = false;
    std::u16string windowName;
};

class RecordingGuiManPageMaker final : public PixGuiManPageMaker
{
public:
    PixGuiManPage* createNewGuiWindowPlugin() override
    {
        // Each page is its own heap object, so the raw pointer handed out stays valid while the
        // vector grows; it ends with the maker or when the entry is removed.
        pages.push_back(std::make_unique<RecordingGuiManPage>());
        return pages.back().get();
    }
    // The last page made, or null.
    RecordingGuiManPage* last() { return pages.empty() ? nullptr : pages.back().get(); }
    // The first page given that plug-in name, or null.
    RecordingGuiManPage* named(const std::u16string& pluginName)
    {
        // Oldest first: of two pages with the same name the earlier one is returned, even when it
        // is closed.
        for (const auto& p : pages)
            if (p->pluginName == pluginName)
                return p.get();
        return nullptr;
    }
    // Pages made and not closed.
    int open() const
    {
        int n = 0;
        for (const auto& p : pages)
            n += p->closed ? 0 : 1;
        return n;
    }

    std::vector<std::unique_ptr<RecordingGuiManPage>> pages;
};
