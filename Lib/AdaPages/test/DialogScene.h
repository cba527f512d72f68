// The dialogs' scene: a window manager making drawn standard windows on an 800 x 600 viewport,
// published in an environment with the viewport window, a virtual event queue and a grid font
// (every character 4 pixels wide, a line as high as the point size); it keeps every window the
// manager makes and reads their geometry, elements and page pictures.
#pragma once

#include "Client/ClientViewportSize.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "FakeXmlSource.h"
#include "Gra/Graster.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Gui/FakeFocusDistributor.h"
#include "Gui/GridFontModule.h"
#include "Gui/RecordingGuiWindowScreen.h"
#include "GoldenImage.h"
#include "../../GuiElement/test/GuiElementTestAssets.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "GuiWindow/GuiWindowStandard1.h"
#include "RecordingTextureFactory.h"
#include "Tex/TexAssetManager.h"
#include "Ui/PiUiWindow.h"
#include "VirtualQueue.h"
#include "Wig/GraContainerWidgit.h"
#include "Zamta/InterfaceStringId.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

struct ViewportWindow final : PiUiWindow
{
    PiUiWindow* parentUiWindow() override { return nullptr; }
    int windowX() override { return 0; }
    int windowY() override { return 0; }
    int clientWidth() override { return width; }
    int clientHeight() override { return height; }
    int width = 800;
    int height = 600;
};

class DialogScene final : public PixGuiWindowExistenceListener
{
public:
    DialogScene()
    {
        FidEnableFidsInThread();
        textures_ = NewTexAssetManager();
        textures_->setEventQueue(vq.queue());
        textures_->setTextureFactory(&factory_);
        textures_->setRunMode(RunModeOperating);
        store_ = NewHashingEnvironment();
        SetViewportClientAreaWidth(800);
        SetViewportClientAreaHeight(600);
        setup_ = NewGuiWindowManager1();
        setup_->setUiFocusDistributor(&focus);
        setup_->setTexAssetManager(textures_->manager());
        setup_->set2dRenderer(&renderer_);
        setup_->setGraAssetManager(assets.assets());
        setup_->setWindowScreen(&screen_);
        setup_->setEventQueue(vq.queue());
        setup_->setRunMode(3);
        manager()->addWindowExistenceListener(this);
        SetGuiWindowManager(env(), manager());
        SetViewportWindow(env(), &viewport);
        env()->setVariable(EventQueueEnvName, vq.queue(), true);
        static const bool wordsLoaded = LoadWords();
        (void)wordsLoaded;
    }
    ~DialogScene()
    {
        // Edit boxes closed while their caret blinked go when its event runs.
        vq.advance(1);
        setup_->deleteMe();
        store_->deleteMe();
        textures_->checkPurge();
        textures_->deleteMe();
    }
    DialogScene(const DialogScene&) = delete;
    DialogScene& operator=(const DialogScene&) = delete;

    PixEnvironment* env() { return store_->environment(); }
    void setChatSource(PiWobPresence* source) { setup_->setChatSource(source); }
    PiGuiWindowManager* manager() { return setup_->guiWindowManager(); }
    // For scenes that give the manager the platform's windows.
    PoxGuiWindowManager* managerSetup() { return setup_; }

    // PixGuiWindowExistenceListener
    void onGuiWindowAdded(PiGuiWindow* window) override
    {
        windows.push_back(window);
        history_.emplace_back(window, true);
    }
    void onGuiWindowRemoved(PiGuiWindow* window) override
    {
        removed.push_back(window);
        history_.emplace_back(window, false);
    }

    // The last window made, and whether it is still listed. A new window may take the address of
    // one that went, so the latest event at that address decides.
    PiGuiWindow* last() { return windows.empty() ? nullptr : windows.back(); }
    bool open(PiGuiWindow* window)
    {
        for (auto it = history_.rbegin(); it != history_.rend(); ++it)
            if (it->first == window)
                return it->second;
        return true;
    }

    static PiGuiWindowBasicAttributes* basic(PiGuiWindow* w) { return w->guiWindowBasicAttributes(); }
    static PiGuiWindowUser* user(PiGuiWindow* w) { return w->guiWindowAdvancedAttributes()->guiWindowUser(); }
    static std::vector<int> position(PiGuiWindow* w)
    {
        int x = 0, y = 0;
        basic(w)->windowPositionWrtParent(x, y);
        return {x, y};
    }
    static std::vector<int> size(PiGuiWindow* w) { return {basic(w)->width(), basic(w)->height()}; }
    // An element's x, y, width and height on the page.
    static std::vector<int> rect(PiGuiWindow* w, const WChar* id)
    {
        return rectOf(w, w->guiElementContainer()->getElement(id));
    }
    // The same of the n-th element made (0: the first).
    static std::vector<int> rectAt(PiGuiWindow* w, int n)
    {
        PiGuiElementContainer* c = w->guiElementContainer();
        c->resetForwardScan();
        PiGuiElementUiWidgitAttributes* e = c->getNext();
        while (e != nullptr && n-- > 0)
            e = c->getNext();
        return rectOf(w, e);
    }
    static std::vector<int> rectOf(PiGuiWindow* w, PiGuiElementUiWidgitAttributes* e)
    {
        if (e == nullptr)
            return {};
        PiGuiElementContainer* c = w->guiElementContainer();
        int x = 0, y = 0;
        c->graContainerWidgit()->widgit()->childPosition(e->widgitIndex(), &x, &y);
        PiGuiElementBasicAttributes* b = e->guiElementBasicAttributes();
        return {x, y, b->width(), b->height()};
    }
    // The n-th element made, as a text element (null when it is none).
    static PiGuiElementText* textAt(PiGuiWindow* w, int n)
    {
        static const StringId name(InterfaceStringIdFromTypeInfo(typeid(PiGuiElementText)));
        PiGuiElementContainer* c = w->guiElementContainer();
        c->resetForwardScan();
        PiGuiElementUiWidgitAttributes* e = c->getNext();
        while (e != nullptr && n-- > 0)
            e = c->getNext();
        return e != nullptr ? static_cast<PiGuiElementText*>(e->guiElementBasicAttributes()->getInterface(name, 0))
                            : nullptr;
    }
    static const WChar* text(PiGuiWindow* w, const WChar* id)
    {
        PiGuiElementText* t = w->guiElementContainer()->getTextElement(id);
        return t != nullptr ? t->textValue() : nullptr;
    }
    // The picture compared with a golden it must not match; nothing while goldens are rewritten.
    static std::string DiffersFromGolden(const std::vector<u8>& rgba, int width, int height, const char* name)
    {
        if (const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS"); update && std::string(update) == "1")
            return "rewriting goldens";
        return CompareWithGolden(rgba, width, height, name);
    }
    // The window's page as RGBA, cropped to width x height from its top left; the page's size is
    // written back where it is smaller.
    static std::vector<u8> page(PiGuiWindow* w, int& width, int& height)
    {
        static const StringId name(InterfaceStringIdFromTypeInfo(typeid(PoxGuiWindowStandard)));
        auto* standard = static_cast<PoxGuiWindowStandard*>(w->getInterface(name, 0));
        w->guiWindowUiRenderController()->render();
        const GrasterDesc* r = standard->pageRaster();
        width = std::min({width, r->width, basic(w)->width()});
        height = std::min({height, r->height, basic(w)->height()});
        std::vector<u8> rgba;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const u8* p = r->pixel(x, y);
                rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
            }
        return rgba;
    }

    // The English buttons words, loaded before any is first asked for.
    static bool LoadWords()
    {
        std::u16string rows;
        for (GuiConstantsCommonWord* word : {&GuiConstantsCommonWordOk, &GuiConstantsCommonWordCancel,
                                             &GuiConstantsCommonWordYes, &GuiConstantsCommonWordNo}) {
            std::u16string id;
            for (char c : std::to_string(word->handle()->portableId))
                id.push_back(static_cast<char16_t>(c));
            std::u16string text = word->handle()->shortDescription.chars();
            rows += u"<Row><DDSHASH>" + id + u"</DDSHASH><FORMAT_STRING>" + text.substr(12) + u"</FORMAT_STRING></Row>";
        }
        FakeXmlSource source;
        source.document = u"<Rows>" + rows + u"</Rows>";
        PixStaticDataServiceFactory* service = NewDataDrivenSprintfServiceFactory();
        service->setXmlSource(&source);
        service->loadStaticData();
        service->deleteMe();
        return true;
    }

    GuiElementTestAssets assets;
    FakeFocusDistributor focus;
    VirtualQueue vq;
    ViewportWindow viewport;
    std::vector<PiGuiWindow*> windows;
    std::vector<PiGuiWindow*> removed;

private:
    std::vector<std::pair<PiGuiWindow*, bool>> history_;
    GridFontModule grid_;
    RecordingTextureFactory factory_;
    PoxTexAssetManager* textures_ = nullptr;
    PoxHashingEnvironment* store_ = nullptr;
    RecordingGuiWindowScreen screen_;
    RecordingGui2dRenderer renderer_;
    PoxGuiWindowManager* setup_ = nullptr;
};
