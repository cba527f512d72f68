#include "GuiElement/GuiElementPicture1.h"

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "GuiElement/GuiElementCommon.h"
#include "GuiElement/GuiElementDesignMode.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr double TooltipDelay = 0.75;
constexpr int DefaultBackground = 0xFFFFFF;

class GuiElementPicture1 final : public GuiElementCommon, public PiGuiElementPicture, public PoGuiElementPicture1
{
public:
    explicit GuiElementPicture1(PiGuiElementContainer* container) : GuiElementCommon(container)
    {
        widgit_->setNumStates(1);  // one layer, shown from the start
        widgit_->setContainer(nullptr);
        widgit_->setBackgroundGraAsset(nullptr, 0);
        widgit_->setName(u"<Gui Picture El>");
        widgit_->setUiEventSink(static_cast<PiUiEventSink*>(this));
        widgit_->setOwner(this);
    }

    // --- PoGuiElementPicture1
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { focus_ = d; }
    void setParentWidgitListener(PoGraContainerWidgit* parent) override { setParent(parent); }
    void setGraAssetManager(PiGraAssetManager* m) override { assets_ = m; }
    void setGraAssetBlockId(const GraAssetBlockDesc* b) override { block_ = b; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    PiGuiElementPicture* guiElementPicture() override { return this; }

    // --- PiGuiElementPicture
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    void setInteractable(bool interactable) override { interactable_ = interactable; }
    void setBackgroundColor(int rgb) override
    {
        background_ = rgb;
        widgit_->setBackgroundColor(rgb, 0);
    }
    void setPictureFile(const WChar* fileName) override
    {
        FidInnerScope entry(this);
        dropPicture();
        std::u16string name;
        if (!GuiElementResourceName(fileName, name)) {
            ZLOG(sLog, 3, u"GuiElementPicture1::setPictureFile - file name refused\n");
            return;
        }
        fileName_ = name;
        if (assets_ == nullptr)
            return;
        const int format = container_ != nullptr ? container_->grasterFormat() : 0;
        picture_ = assets_->getAsset(GetStringId(fileName_.c_str()), format, 0, StringIdNull);
        widgit_->setBackgroundGraAsset(picture_, 0);
    }
    void setPictureGraster(const GrasterDesc* raster) override
    {
        FidInnerScope entry(this);
        dropPicture();
        if (raster != nullptr && assets_ != nullptr) {
            picture_ = assets_->newAsset(0, StringIdNull);
            if (picture_ != nullptr) {
                picture_->setName(GetStringId(u"GuiElementPictureProvided"));
                picture_->setTargetFormat(raster->format);
                picture_->setSourceKind(GraAssetFromPixels);
                picture_->setGraster(raster);
                picture_->setRunMode(RunModeOperating);
            }
        }
        widgit_->setBackgroundGraAsset(picture_, 0);
    }
    void setPictureGraAsset(PiGraAsset* asset) override
    {
        FidInnerScope entry(this);
        dropPicture();
        picture_ = asset != nullptr ? asset->addRef(StringIdNull) : nullptr;
        widgit_->setBackgroundGraAsset(picture_, 0);
    }
    void setBorderThickness(int thickness) override { borderThickness_ = thickness; }
    int runMode() override { return runMode_; }
    void setRunMode(int mode) override
    {
        FidInnerScope entry(this);
        switch (GuiElementRunModeStep(runMode_, mode)) {
        case GuiRunModeStep::Start:
            widgit_->setWidth(width_);
            widgit_->setHeight(height_);
            widgit_->setBackgroundColor(0, 0);
            widgit_->setRunMode(RunModeOperating);
            runMode_ = RunModeOperating;
            return;
        case GuiRunModeStep::StopAndReset:
        case GuiRunModeStep::Reset:
            stop();
            return;
        case GuiRunModeStep::None:
            return;
        }
    }

    // --- PiGuiElementBasicAttributes
    void setHeight(int height) override
    {
        height_ = height;
        widgit_->setHeight(height);
    }
    void setWidth(int width) override
    {
        width_ = width;
        widgit_->setWidth(width);
    }
    void setRotateAngle(double angle) override
    {
        angle_ = angle;
        widgit_->setRotateAngle(angle);
    }
    void setTransparentColor(int rgb) override
    {
        transparent_ = rgb;
        widgit_->setKeyColor(rgb, 0);
    }
    void redraw() override
    {
        FidInnerScope entry(this);
        invalidate();
    }
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override { return nullptr; }

    // --- PiGuiElementUiWidgitAttributes
    void setResizable(bool resizable) override { design_.setResizable(resizable, true, focus_); }
    void deleteGuiElement() override
    {
        {
            FidInnerScope entry(this);
            GuiElementGiveUpFocus(focus_, this);
            releaseOwned();
        }
        delete this;
    }

    // --- PiUiFocusHolder
    void onUiFocusLost() override { design_.onFocusLost(); }

    // --- PixGuiElementResizeTarget
    void resizeBy(int dx, int dy) override
    {
        width_ = GuiElementGrownSide(width_, dx);
        height_ = GuiElementGrownSide(height_, dy);
        widgit_->setWidth(width_);
        widgit_->setHeight(height_);
        if (container_ != nullptr)
            container_->redrawGuiContainer();
    }

    // --- PixTooltipGenerator
    const WChar* tooltipText(void*, int*, double* delay, int, int) override
    {
        if (delay != nullptr)
            *delay = TooltipDelay;
        return tooltip_.empty() ? nullptr : tooltip_.c_str();
    }

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope entry(this);
        const s32 t = event.type;
        const bool button = t == UiEventTypeLeftMouseButton || t == UiEventTypeRightMouseButton;
        if (t != UiEventTypeMousePositionChange && !button && t != UiEventTypeMouseDelta) {
            GuiElementPassOn(focus_, event);
            return;
        }
        if (button && !WidgitHitByUiEvent(widgit_->widgit(), event)) {
            GuiElementPassOn(focus_, event);
            return;
        }
        if (design_.handle(event, focus_, container_, x_, y_) == GuiDesignResult::NotHandled)
            GuiElementNotifyClicks(event, user_, id_, container_, false);
    }

private:
    // The widgit lets go of its reference, then the element of its own.
    void dropPicture()
    {
        widgit_->setBackgroundGraAsset(nullptr, 0);
        if (picture_ != nullptr)
            picture_->releaseRef();
        picture_ = nullptr;
        fileName_.clear();
    }
    void releaseOwned()
    {
        dropPicture();
        design_.reset();
        tooltip_.clear();
    }
    void stop()
    {
        releaseOwned();
        resetCommon();
        angle_ = 0;
        background_ = DefaultBackground;
        transparent_ = -1;
        borderThickness_ = 0;
    }

    PiGraAssetManager* assets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    GuiElementDesignMode design_{widgit_, this, this, this};
    PiGraAsset* picture_ = nullptr;
    std::u16string fileName_;
    double angle_ = 0;
    int background_ = DefaultBackground;
    int transparent_ = -1;
    int borderThickness_ = 0;
};

bool MakePicture(const GuiElementServices& services, GuiElementMade& made)
{
    PoGuiElementPicture1* setup = NewGuiElementPicture1(services.container);
    setup->setUiFocusDistributor(services.focus);
    setup->setParentWidgitListener(services.parent);
    setup->setGraAssetManager(services.assetManager);
    setup->setGraAssetBlockId(services.assetBlock);
    return GuiElementMadeFrom(setup, setup->guiElementPicture(), made);
}

const bool sPictureMaker = (GuiElementSetMaker(GuiElementMakerSlot::Picture, MakePicture), true);

}  // namespace

PoGuiElementPicture1* NewGuiElementPicture1(PiGuiElementContainer* container)
{
    return ZAMTA_NEW(GuiElementPicture1)(container);
}

bool GuiElementResourceName(const WChar* name, std::u16string& out)
{
    out.clear();
    if (name == nullptr || name[0] == 0)
        return false;
    for (const WChar* p = name; *p != 0; ++p)
        out.push_back(*p == u'\\' ? u'/' : *p);
    if (out[0] == u'/' || (out.size() >= 2 && out[1] == u':')) {
        out.clear();
        return false;
    }
    size_t start = 0;
    while (start <= out.size()) {
        size_t end = out.find(u'/', start);
        if (end == std::u16string::npos)
            end = out.size();
        if (out.compare(start, end - start, u"..") == 0) {
            out.clear();
            return false;
        }
        start = end + 1;
    }
    return true;
}
