#include "GuiElement/GuiElementScriptDrivenContainer.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Gra/GraPixels.h"
#include "LogApi/Log.h"
#include "Script/PixScriptEngine.h"
#include "Script/ScriptValue.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "Wig/GraContainerWidgit.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr int SurfaceFormat = 6;
constexpr int Format32 = 5;
constexpr int FormatOther = 7;

int Rgba8FromRgb(u32 rgb)
{
    return static_cast<int>(0xFF000000u | ((rgb & 0xFFu) << 16) | (rgb & 0xFF00u) | ((rgb >> 16) & 0xFFu));
}

class GuiElementScriptDrivenContainer final : public PoGuiElementScriptDrivenContainer,
                                              public PiWidgitContainer,
                                              public PixScriptEngineUser,
                                              public PiGuiElementUser
{
public:
    GuiElementScriptDrivenContainer() = default;

    // --- RunModeMixIn hooks: a reset releases what is held.
    void clearConfiguredState() override
    {
        tearDown();
        cancelRequest();
        environment_ = nullptr;
        user_ = nullptr;
        engine_ = nullptr;
        height_ = width_ = 0;
        background_ = static_cast<int>(0xFFFFFFFFu);
        bits_ = 32;
    }
    void releaseResources() override
    {
        tearDown();
        cancelRequest();
    }

    // --- PoGuiElementScriptDrivenContainer
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setGuiElementScriptDrivenContainerUser(PixGuiElementScriptDrivenContainerUser* user) override
    {
        user_ = user;
    }
    void setScriptEngine(PixScriptEngine* engine) override { engine_ = engine; }
    void loadContainerScript(StringId name) override
    {
        FidInnerScope entry(this);
        cancelRequest();
        if (engine_ == nullptr)
            return;
        request_ = engine_->newGetAndExecuteScriptRequest(name, this, nullptr);
        if (request_ != nullptr)
            request_->startRequest();
    }
    void reloadContainerConfiguration() override;
    int notifyElementNeedsUpdate(PiGuiElementUiWidgitAttributes* element, int value) override
    {
        FidInnerScope entry(this);
        if (painter_ != nullptr) {
            PixGuiElementContainerPainter* painter = painter_;
            FidGuardedCall(painter, [&] { painter->notifyElementNeedsUpdate(element); });
        }
        return value;
    }
    void playIndexedSound(int index) override
    {
        FidInnerScope entry(this);
        if (engine_ != nullptr)
            engine_->callFunctionIfDefined("playIndexedSound", ScriptValue(static_cast<double>(index)));
    }
    int containerWidth() override { return helper_ != nullptr ? surface()->widgit()->width() : 0; }
    int containerHeight() override { return helper_ != nullptr ? surface()->widgit()->height() : 0; }
    int containerBackgroundColor() override
    {
        const u32 c = static_cast<u32>(background_);
        return static_cast<int>(((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
    }
    GrasterDesc* containerGraster() override { return texture_ != nullptr ? texture_->view() : nullptr; }
    PixTexAsset* containerTexAsset() override { return texture_ != nullptr ? texture_->texAsset() : nullptr; }
    void updateContainer() override;

    // --- PiWidgitContainer: the helper's surface asks here.
    void invalidateRect(PiWidgit*, WidgitRect*) override { needsRender_ = true; }
    void invalidateWidgit(PiWidgit*) override { needsRender_ = true; }
    int widthOf(PiWidgit*) override { return width_; }
    int heightOf(PiWidgit*) override { return height_; }
    void widgitToRoot(PiWidgit*, int, int, int*, int*) override {}
    void rootToWidgit(PiWidgit*, int, int, int*, int*) override {}
    void onWidgitChanged(PiWidgit*) override {}

    // --- PixScriptEngineUser
    void onGetAndExecuteScriptComplete(StringId, void*, ScriptValue) override { reloadContainerConfiguration(); }
    void onGetAndExecuteScriptError(StringId, void*, int, const WChar*) override
    {
        FidInnerScope entry(this);
        request_ = nullptr;
        tearDown();
    }
    void onScriptReload(StringId, void*, ScriptValue) override { reloadContainerConfiguration(); }

    // --- PiGuiElementUser: the elements' notifications are not used.
    void onElementStringEntered(const WChar*, const WChar*, PiGuiElementContainer*) override {}
    void onElementTextChanged(const WChar*) override {}
    void onElementTab(const WChar*, PiGuiElementContainer*) override {}
    void onElementLeftClick(const WChar*, PiGuiElementContainer*) override {}
    void onElementRightClick(const WChar*, PiGuiElementContainer*) override {}
    void onElementDoubleClick(const WChar*, PiGuiElementContainer*) override {}

private:
    PoGraContainerWidgit* surface()
    {
        return helper_->guiElementContainerHelper()->guiElementContainer()->graContainerWidgit();
    }
    void cancelRequest()
    {
        if (request_ == nullptr)
            return;
        PixTaskRequest* r = request_;
        request_ = nullptr;
        r->cancelRequest();
    }
    void tearDown()
    {
        if (helper_ != nullptr) {
            helper_->deleteMe();
            helper_ = nullptr;
        }
        releaseTexture();
        painter_ = nullptr;
        configured_ = needsRender_ = false;
    }
    void releaseTexture() { GuiElementReleaseTexAssetHelper(texture_); }
    void setUp();
    void makeHelper();
    void makeTexture();

    PixEnvironment* environment_ = nullptr;
    PixGuiElementScriptDrivenContainerUser* user_ = nullptr;
    PixScriptEngine* engine_ = nullptr;
    PixTaskRequest* request_ = nullptr;
    PixGuiElementContainerPainter* painter_ = nullptr;
    PoGuiElementContainerHelper1* helper_ = nullptr;
    PoxPurgibleTexAssetHelper* texture_ = nullptr;
    int height_ = 0, width_ = 0;
    int background_ = static_cast<int>(0xFFFFFFFFu);
    unsigned bits_ = 32;
    // What the helper's surface and the texture were made with.
    int helperHeight_ = 0, helperWidth_ = 0;
    int helperBackground_ = 0;
    int textureHeight_ = 0, textureWidth_ = 0;
    unsigned textureBits_ = 0;
    bool configured_ = false;
    bool needsRender_ = false;
};

// A side from the script: a number from 1 to the largest side, else nothing.
bool ReadSide(const ScriptValue& v, int* side)
{
    if (!v.isNumber())
        return false;
    const double d = static_cast<double>(v);
    if (!(d >= 1 && d <= GuiScriptContainerMaxSide))
        return false;
    *side = static_cast<int>(d);
    return true;
}

void GuiElementScriptDrivenContainer::reloadContainerConfiguration()
{
    FidInnerScope entry(this);
    request_ = nullptr;
    if (engine_ == nullptr) {
        tearDown();
        return;
    }
    const ScriptValue width = engine_->getGlobal("containerWidth");
    const ScriptValue height = engine_->getGlobal("containerHeight");
    const ScriptValue background = engine_->getGlobal("containerBackgroundColor");
    const ScriptValue transparent = engine_->getGlobal("containerTransparentColor");
    const ScriptValue painter = engine_->getGlobal("containerPainter");
    const ScriptValue bits = engine_->getGlobal("containerBitsPerPixel");
    const WChar* missing = nullptr;
    if (!ReadSide(height, &height_))
        missing = u"containerHeight";
    if (!ReadSide(width, &width_))
        missing = u"containerWidth";
    if (!background.isNumber())
        missing = u"containerBackgroundColor";
    else
        background_ = Rgba8FromRgb(static_cast<u32>(background.toUint64()));
    if (!transparent.isNumber())
        background_ = static_cast<int>(static_cast<u32>(background_) | 0xFF000000u);
    else if (Rgba8FromRgb(static_cast<u32>(transparent.toUint64())) == background_)
        background_ = static_cast<int>(static_cast<u32>(background_) & 0x00FFFFFFu);
    else
        background_ = static_cast<int>(static_cast<u32>(background_) | 0xFF000000u);
    // Only a painter: any other object of the script would be called through the wrong interface.
    if (!engine_->isUserType(painter, "PixGuiElementContainerPainter"))
        missing = u"containerPainter";
    else
        painter_ = static_cast<PixGuiElementContainerPainter*>(static_cast<void*>(painter));
    if (user_ != nullptr)
        engine_->setGlobalUserType("containerUser", user_, "PixGuiElementScriptDrivenContainerUser");
    else
        missing = u"containerUser";
    if (!bits.isNil()) {
        if (bits.isNumber() && GuiScriptContainerBitsAllowed(static_cast<unsigned>(bits.toUint64())))
            bits_ = static_cast<unsigned>(bits.toUint64());
        else
            missing = u"containerBitsPerPixel";
    }
    if (missing != nullptr) {
        ZLOG(sLog, 3, u"GuiElementScriptDrivenContainer: configuration incomplete (%s)\n", missing);
        tearDown();
        return;
    }
    configured_ = true;
}

void GuiElementScriptDrivenContainer::setUp()
{
    // A surface of the same size and background is emptied rather than made again: the script's
    // elements go as they would with the old helper, and the painter builds them anew.
    if (helper_ != nullptr && helperHeight_ == height_ && helperWidth_ == width_ && helperBackground_ == background_)
        helper_->guiElementContainerHelper()->guiElementConstructor()->deleteAllElements();
    else
        makeHelper();
    if (engine_ != nullptr) {
        PiGuiElementContainerHelper* h = helper_->guiElementContainerHelper();
        engine_->setGlobalUserType("containerConstructor", h->guiElementConstructor(), "PiGuiElementConstructor");
        engine_->setGlobalUserType("container", h->guiElementContainer(), "PiGuiElementContainer");
    }
    if (painter_ != nullptr) {
        PixGuiElementContainerPainter* painter = painter_;
        FidGuardedCall(painter, [&] { painter->notifyContainerNeedsUpdate(); });
    }
    // A texture of the same size and depth is painted over at the next render.
    if (texture_ == nullptr || textureHeight_ != height_ || textureWidth_ != width_ || textureBits_ != bits_)
        makeTexture();
}

void GuiElementScriptDrivenContainer::makeHelper()
{
    if (helper_ != nullptr)
        helper_->deleteMe();
    helper_ = NewGuiElementContainerHelper1();
    if (environment_ != nullptr) {
        helper_->setGraAssetManager(GetGraAssetManager(environment_));
        helper_->setGraAssetBlockId(
            static_cast<const GraAssetBlockDesc*>(environment_->variable(GetStringId(u"contentGraAssetBlockId"))));
        helper_->setUiFocusDistributor(
            static_cast<PiUiFocusDistributor*>(environment_->variable(GetStringId(u"uiFocusDistributor"))));
        helper_->setSessionClient(static_cast<PoxSessionClient*>(environment_->variable(GetStringId(u"sessionClient"))));
        helper_->setEventQueue(static_cast<PiEventQueue*>(environment_->variable(EventQueueEnvName)));
        helper_->setSoundManager3(GetSoundManager3(environment_));
    }
    helper_->setGuiElementUser(this);
    helper_->setParentWidgitListener(this);
    helper_->setGrasterFormat(SurfaceFormat);
    PoGraContainerWidgit* s = surface();
    s->setHeight(height_);
    s->setWidth(width_);
    if ((static_cast<u32>(background_) >> 24) != 0) {
        s->setBackgroundPixel(background_, 0);
    } else {
        s->setBackgroundPixel(0, 0);
        s->setKeyColor(0, 0);
    }
    s->setBackgroundStyle(1, 0);
    s->setNumStates(1);  // one layer, shown
    helper_->setRunMode(RunModeOperating);
    s->widgit()->setState(0);
    helperHeight_ = height_;
    helperWidth_ = width_;
    helperBackground_ = background_;
}

void GuiElementScriptDrivenContainer::makeTexture()
{
    releaseTexture();
    texture_ = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
    texture_->setTexAssetManager(
        environment_ != nullptr ? static_cast<PixTexAssetManager*>(environment_->variable(GetStringId(u"contentTexAssetManager")))
                                : nullptr);
    texture_->setHeight(height_);
    texture_->setWidth(width_);
    texture_->setFormat(bits_ == 32 ? Format32 : FormatOther);
    texture_->setFlagByte(1);
    texture_->setMipmaps(false);
    texture_->setRunMode(RunModeOperating);
    textureHeight_ = height_;
    textureWidth_ = width_;
    textureBits_ = bits_;
}

void GuiElementScriptDrivenContainer::updateContainer()
{
    FidInnerScope entry(this);
    if (configured_) {
        setUp();
        configured_ = false;
        needsRender_ = true;
    }
    if (!needsRender_ || texture_ == nullptr || helper_ == nullptr)
        return;
    GrasterDesc* view = texture_->view();
    if (view == nullptr)
        return;
    GraFillRectRaw(*view, 0, 0, view->width, view->height, static_cast<u32>(background_));
    WidgitRect clip{0, 0, width_, height_};
    surface()->widgit()->render(view, &clip, 0);
    texture_->refresh();
    needsRender_ = false;
}

}  // namespace

PoGuiElementScriptDrivenContainer* NewGuiElementScriptDrivenContainer()
{
    return ZAMTA_NEW(GuiElementScriptDrivenContainer)();
}

bool GuiScriptContainerBitsAllowed(unsigned bits)
{
    return bits == 16 || bits == 32;
}
