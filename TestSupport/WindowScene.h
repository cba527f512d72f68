// A scene of standard windows and HUDs made by a window manager over a given texture factory
// and 2-D drawing face, on a viewport of a given size; its pages feed a CPU composition. HUDs made
// elsewhere (a control panel's) join the composition with showHud.
#pragma once

#include "Client/ClientViewportSize.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Gui/CpuCompositor.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowStandard1.h"
#include "GuiWindow/GuiWindowXmlHud.h"
#include "TestTextures.h"
#include "Zamta/InterfaceStringId.h"

#include <typeinfo>
#include <vector>

inline PoxGuiWindowStandard* SetupOf(PiGuiWindow* window)
{
    static const StringId name(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowStandard)));
    return static_cast<PoxGuiWindowStandard*>(window->getInterface(name, 0));
}

class WindowScene
{
public:
    WindowScene(int width, int height, PixRenTextureFactory* textureFactory, PiGuiWindow2dRenderer* renderer)
        : width_(width), height_(height), textures_((FidEnableFidsInThread(), textureFactory))
    {
        store_ = NewHashingEnvironment();
        SetViewportClientAreaWidth(static_cast<unsigned>(width));
        SetViewportClientAreaHeight(static_cast<unsigned>(height));
        setup_ = NewGuiWindowManager1();
        setup_->setUiFocusDistributor(&focus_);
        setup_->setTexAssetManager(textures_.manager());
        setup_->set2dRenderer(renderer);
        screen_.viewportWidth = width;
        screen_.viewportHeight = height;
        setup_->setWindowScreen(&screen_);
        setup_->setRunMode(3);
        SetGuiWindowManager(store_->environment(), setup_->guiWindowManager());
    }
    ~WindowScene()
    {
        if (hud_ != nullptr)
            hud_->deleteMe();
        for (PiGuiWindowStandard* w : windows_)
            w->releaseGuiWindowStandard();
        setup_->deleteMe();
        store_->deleteMe();
    }
    WindowScene(const WindowScene&) = delete;
    WindowScene& operator=(const WindowScene&) = delete;

    PiGuiWindowManager* manager() { return setup_->guiWindowManager(); }
    PoxGuiWindowManager* managerSetup() { return setup_; }
    PixEnvironment* environment() { return store_->environment(); }
    // Where windows load their pictures from.
    void setGraAssetManager(PiGraAssetManager* assets) { setup_->setGraAssetManager(assets); }
    TestTextures& textures() { return textures_; }

    // A HUD made elsewhere, fitted to the viewport, out of the browser state and composed with the
    // rest until forgotten.
    void showHud(PixGuiWindowXmlHud* hud)
    {
        SetupOf(hud->window()->myGuiWindow())->viewportResized(width_, height_);
        hud->onOutZamtaTransition(2);
        others_.push_back(hud);
    }
    void forgetHud(PixGuiWindowXmlHud* hud) { std::erase(others_, hud); }

    // A borderless standard window titled "AB", opened.
    PiGuiWindowStandard* window(int x, int y, int w, int h, u32 background, bool title)
    {
        PiGuiWindowStandard* s = manager()->createNewGuiWindowStandard();
        SetupOf(s->myGuiWindow())->viewportResized(width_, height_);
        PiGuiWindowBasicAttributes* b = s->guiWindowBasicAttributes();
        b->setBorder(false);
        b->setTitleBar(title);
        b->setTitleBarText(u"AB");
        b->setWidth(w);
        b->setHeight(h);
        b->setGuiWindowBackgroundColor(background);
        s->setWindowPositionWrtParent(x, y);
        s->setGuiWindowStandardRunMode(3);
        windows_.push_back(s);
        return s;
    }

    // A shown one-cell HUD with the text "Hi", at (x, y) counted from the far edges when negative.
    PixGuiWindowXmlHud* hud(int x, int y, int w, int h)
    {
        hud_ = NewGuiWindowXmlHud();
        hud_->setEnvironment(store_->environment());
        hud_->setLayout(1, &h, 1, &w);
        hud_->setPosition(x, y, u"hud");
        hud_->addTextCell(0, 0, u"Hi");
        SetupOf(hud_->window()->myGuiWindow())->viewportResized(width_, height_);
        hud_->onOutZamtaTransition(2);
        hud_->setVisible(true);
        return hud_;
    }

    // The CPU composition of quads over black, from the scene's page rasters.
    CpuCompositor compose(const std::vector<RecordingGui2dRenderer::Quad>& quads)
    {
        CpuCompositor picture(width_, height_, 0x000000);
        std::vector<PiGuiWindowStandard*> all = windows_;
        if (hud_ != nullptr)
            all.push_back(hud_->window());
        for (PixGuiWindowXmlHud* h : others_)
            if (h->hasWindow())
                all.push_back(h->window());
        for (PiGuiWindowStandard* s : all) {
            PoxGuiWindowStandard* w = SetupOf(s->myGuiWindow());
            picture.addTexture(w->pageTexture(), w->pageRaster());
            if (w->overlayTexture() != nullptr)
                picture.addTexture(w->overlayTexture(), w->overlayRaster());
        }
        picture.compose(quads);
        return picture;
    }

private:
    int width_;
    int height_;
    GridFontModule grid_;
    TestTextures textures_;
    PoxHashingEnvironment* store_ = nullptr;
    FakeFocusDistributor focus_;
    RecordingGuiWindowScreen screen_;
    PoxGuiWindowManager* setup_ = nullptr;
    std::vector<PiGuiWindowStandard*> windows_;
    PixGuiWindowXmlHud* hud_ = nullptr;
    std::vector<PixGuiWindowXmlHud*> others_;
};
