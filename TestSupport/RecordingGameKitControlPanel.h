// The control panel as a kit sees it, for tests: every call on the panel and on the HUD windows it
// made, as text ("hud1 addTextCell 0 1 Score"), with element indexes counted from 1 per window.
#pragma once

#include "GameKitApi/PixGameKitControlPanel.h"
#include "TxmlSources/PoXmlElement.h"

#include "NarrowText.h"

#include <memory>
#include <string>
#include <vector>

class RecordingGameKitControlPanel final : public PixGameKitControlPanel
{
public:
    class Window final : public PixGameKitHudWindow
    {
    public:
        Window(RecordingGameKitControlPanel* panel, int number) : panel_(panel), name_("hud" + std::to_string(number)) {}
        void setEnvironment(PixEnvironment* env) override { note(env ? "setEnvironment" : "setEnvironment null"); }
        void setGrid(int rows, const int* heights, int columns, const int* widths) override
        {
            note("setGrid " + List(rows, heights) + " " + List(columns, widths));
        }
        void setPositionAndName(int x, int y, const WChar* name) override
        {
            note("setPositionAndName " + std::to_string(x) + " " + std::to_string(y) + " " + NarrowText(name));
        }
        void setNextTextFont(PoXmlElement* font) override
        {
            const WChar* face = font->searchTreeForStringValue(u"Face", 1);
            note("setNextTextFont " + NarrowText(face ? face : u"?"));
        }
        int addTextCell(int row, int column, const WChar* text) override
        {
            note("addTextCell " + std::to_string(row) + " " + std::to_string(column) + " " + NarrowText(text));
            return ++elements_;
        }
        int addTextRect(int l, int t, int r, int b, const WChar* text) override
        {
            note("addTextRect " + Rect(l, t, r, b) + " " + NarrowText(text));
            return ++elements_;
        }
        int addPictureCell(int row, int column, const WChar* file) override
        {
            note("addPictureCell " + std::to_string(row) + " " + std::to_string(column) + " " + NarrowText(file));
            return ++elements_;
        }
        int addPictureRect(int l, int t, int r, int b, const WChar* file) override
        {
            note("addPictureRect " + Rect(l, t, r, b) + " " + NarrowText(file));
            return ++elements_;
        }
        void setElementText(int element, const WChar* text) override
        {
            note("setElementText " + std::to_string(element) + " " + NarrowText(text));
        }
        void setVisible(bool visible) override { note(visible ? "setVisible 1" : "setVisible 0"); }
        void setTranslucency(int t) override { note("setTranslucency " + std::to_string(t)); }
        void enableTranslucency(bool on) override { note(on ? "enableTranslucency 1" : "enableTranslucency 0"); }
        void release() override
        {
            note("release");
            released_ = true;
        }
        bool released() const { return released_; }

    private:
        static std::string List(int n, const int* v)
        {
            std::string s = std::to_string(n) + " [";
            for (int i = 0; i < n; ++i)
                s += (i ? "," : "") + std::to_string(v[i]);
            return s + "]";
        }
        static std::string Rect(int l, int t, int r, int b)
        {
            return std::to_string(l) + "," + std::to_string(t) + "," + std::to_string(r) + "," + std::to_string(b);
        }
        void note(const std::string& s) { panel_->calls.push_back(name_ + " " + s); }
        RecordingGameKitControlPanel* panel_;
        std::string name_;
        int elements_ = 0;
        bool released_ = false;
    };

    PixGameKitHudWindow* newHudWindow() override
    {
        windows.push_back(std::make_unique<Window>(this, static_cast<int>(windows.size()) + 1));
        calls.push_back("newHudWindow");
        return windows.back().get();
    }
    // Recorded as newHudWindow; the holder is kept.
    PixGameKitHudWindow* newHudWindowFor(const void* owner) override
    {
        windowHolders.push_back(owner);
        return newHudWindow();
    }
    void claimGuideArrow(const void* user) override
    {
        holder = user;
        calls.push_back("claimGuideArrow");
    }
    void releaseGuideArrow(const void* user) override
    {
        if (user == holder)
            holder = nullptr;
        calls.push_back("releaseGuideArrow");
    }
    void setGuideArrowTarget(const Triple& p) override
    {
        calls.push_back("setGuideArrowTarget " + std::to_string(static_cast<int>(p.x())) + " " +
                        std::to_string(static_cast<int>(p.y())) + " " + std::to_string(static_cast<int>(p.z())));
    }
    void setGuideArrowSubject(u64 doid) override { calls.push_back("setGuideArrowSubject " + std::to_string(doid)); }
    void showGuideArrow(bool visible) override { calls.push_back(visible ? "showGuideArrow 1" : "showGuideArrow 0"); }

    std::vector<std::string> calls;
    std::vector<std::unique_ptr<Window>> windows;  // kept after release, so late calls stay visible
    const void* holder = nullptr;
    std::vector<const void*> windowHolders;  // the holders given with each window made for one
};
