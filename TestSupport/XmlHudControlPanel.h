// A control panel for tests whose HUD windows are real XML HUD windows of a window scene: what a
// kit builds is drawn by the window manager and composed with the scene. Translucency is the
// window's; switching it off makes the window opaque. The guide arrow is only remembered.
#pragma once

#include "GameKitApi/PixGameKitControlPanel.h"
#include "GuiWindow/GuiWindowXmlHud.h"
#include "WindowScene.h"

#include <memory>
#include <vector>

// Passes a kit's window calls on to XML HUDs and enters a HUD into the scene's composition when it
// is first shown. The panel owns its window wrappers until it is destroyed, and a wrapper owns its
// HUD until dropped. Dropping goes through the scene, so the scene must outlive the panel. Guide
// arrow calls touch nothing but the public fields, which tests read.
class XmlHudControlPanel final : public PixGameKitControlPanel
{
public:
    explicit XmlHudControlPanel(WindowScene* scene) : scene_(scene) {}
    ~XmlHudControlPanel()
    {
        // The wrapper has no destructor that frees its HUD, so it is dropped here. Windows already
        // released are skipped inside drop.
        for (auto& w : windows_)
            w->drop();
    }
    XmlHudControlPanel(const XmlHudControlPanel&) = delete;
    XmlHudControlPanel& operator=(const XmlHudControlPanel&) = delete;

    class Window final : public PixGameKitHudWindow
    {
    public:
        explicit Window(WindowScene* scene) : scene_(scene), hud_(NewGuiWindowXmlHud())
        {
            hud_->setEnvironment(scene->environment());  // the client's windows, not the kit's
        }
        void setEnvironment(PixEnvironment*) override {}
        void setGrid(int rows, const int* heights, int columns, const int* widths) override
        {
            hud_->setLayout(rows, heights, columns, widths);
        }
        void setPositionAndName(int x, int y, const WChar* name) override { hud_->setPosition(x, y, name); }
        void setNextTextFont(PoXmlElement* font) override { hud_->setTextXmlElement(font); }
        int addTextCell(int row, int column, const WChar* text) override
        {
            return Index(hud_->addTextCell(row, column, text));
        }
        int addTextRect(int l, int t, int r, int b, const WChar* text) override
        {
            return Index(hud_->addText(l, t, r, b, text));
        }
        int addPictureCell(int row, int column, const WChar* file) override
        {
            return Index(hud_->addPictureCell(row, column, file));
        }
        int addPictureRect(int l, int t, int r, int b, const WChar* file) override
        {
            return Index(hud_->addPicture(l, t, r, b, file));
        }
        void setElementText(int element, const WChar* text) override { hud_->setText(element, text); }
        void setVisible(bool visible) override
        {
            // Joins the composition once; later hiding and showing changes visibility alone.
            // Without a window yet, shown_ stays false and the next call with true tries again,
            // because showHud needs the window.
            if (visible && !shown_ && hud_->window()) {
                scene_->showHud(hud_);
                shown_ = true;
            }
            hud_->setVisible(visible);
        }
        void setTranslucency(int t) override
        {
            // No effect before the window exists, and the value is not kept for later. The cast
            // keeps the low 8 bits, so 256 becomes 0.
            if (PiGuiWindowStandard* w = hud_->window())
                w->guiWindowBasicAttributes()->setGuiWindowTranslucency(static_cast<u8>(t));
        }
        void enableTranslucency(bool on) override
        {
            if (PiGuiWindowStandard* w = hud_->window())
                w->guiWindowBasicAttributes()->setGuiWindowStyle(on ? 1 : 0);
        }
        // Frees the HUD but leaves this wrapper in the panel's list, so the kit's pointer does not
        // dangle. After that, the calls that use the HUD must not be made.
        void release() override { drop(); }
        void drop()
        {
            // Makes a second drop harmless, as when the kit releases a window and the panel is
            // destroyed later.
            if (!hud_)
                return;
            // Forgotten before deletion, since the scene asks its listed HUDs for their windows
            // when composing.
            scene_->forgetHud(hud_);
            hud_->deleteMe();
            hud_ = nullptr;
        }
        PixGuiWindowXmlHud* hud() { return hud_; }

    private:
        // Handles above 0 pass unchanged, so setElementText can hand them straight back to the
        // HUD; 0 and below become -1.
        static int Index(int handle) { return handle > 0 ? handle : -1; }
        WindowScene* scene_;
        PixGuiWindowXmlHud* hud_;
        bool shown_ = false;
    };

    PixGameKitHudWindow* newHudWindow() override
    {
        windows_.push_back(std::make_unique<Window>(scene_));
        return windows_.back().get();
    }
    // The latest claim wins, even over a current holder.
    void claimGuideArrow(const void* user) override { holder = user; }
    void releaseGuideArrow(const void* user) override
    {
        // A former holder's late release is ignored: if A claims, then B, a release by A leaves B
        // in place.
        if (user == holder)
            holder = nullptr;
    }
    void setGuideArrowTarget(const Triple& p) override { target = p; }
    void setGuideArrowSubject(u64 doid) override { subject = doid; }
    void showGuideArrow(bool v) override { shown = v; }

    const void* holder = nullptr;
    Triple target{0, 0, 0};
    u64 subject = 0;
    bool shown = false;

private:
    WindowScene* scene_;
    std::vector<std::unique_ptr<Window>> windows_;
};
