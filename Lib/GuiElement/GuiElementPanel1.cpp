#include "GuiElement/GuiElementPanel1.h"

#include "Fid/Fid.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementCommon.h"
#include "GuiElement/GuiElementDesignMode.h"
#include "Wig/WidgitContainerUiEventDistributor.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <climits>

namespace {

constexpr double TooltipDelay = 0.75;
constexpr int DefaultSide = 10;
constexpr int ResizeBoxSize = 8;
constexpr int ScrollBarFormat = 8;

class GuiElementPanel1 final : public GuiElementCommon,
                               public PiGuiElementPanel,
                               public PiGuiElementScrollerController,
                               public PiGuiElementScrollerUser,
                               public PoGuiElementPanel1
{
public:
    explicit GuiElementPanel1(PiGuiElementContainer* container) : GuiElementCommon(container)
    {
        widgit_->setNumStates(1);
        widgit_->setName(u"<GuiElementPanelEntire>");
        widgit_->setBackgroundColor(0xFFFFFF, 0);
        widgit_->setBackgroundPixel(0x00FFFFFF, 0);
        widgit_->setNumChildren(1);
        distributor_->setWidgit(widgit_->widgit());
        distributor_->setRunMode(RunModeOperating);
        widgit_->setUiEventSink(distributor_->uiEventSink());
        widgit_->setOwner(this);
        borders_->setTargetWidgit(widgit_->widgit());
        borders_->setRunMode(RunModeOperating);
        resetFields();
    }

    // --- PoGuiElementPanel1
    void setGraContainerWidgit(PoGraContainerWidgit* parent) override { setParent(parent); }
    void setGraAssetManager(PiGraAssetManager* m) override { assets_ = m; }
    void setGraAssetBlockId(const GraAssetBlockDesc* b) override { block_ = b; }
    void setSessionClient(PoxSessionClient* c) override { session_ = c; }
    void setEventQueue(PiEventQueue* q) override { queue_ = q; }
    void setSoundManager3(PixSoundManager3* s) override { sounds_ = s; }
    void setUiFocusDistributor(PiUiFocusDistributor* d) override { focus_ = d; }
    void setNativeParentWindow(void* w) override { nativeWindow_ = w; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    PiGuiElementPanel* guiElementPanel() override { return this; }

    // --- PiGuiElementPanel
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementConstructor* guiElementConstructor() override
    {
        return inner_->guiElementContainerHelper()->guiElementConstructor();
    }
    PiGuiElementScrollerController* guiElementScrollerControllerVertical() override { return this; }
    PiGuiElementScrollerController* guiElementScrollerControllerHorizontal() override { return nullptr; }
    // Null without a scroll bar, so scripts asking too early get nothing rather than a crash.
    PiGuiElementScrollPosition* verticalScrollPosition() override
    {
        return bar_ != nullptr ? bar_->guiElementScrollBar()->scrollPositionControl() : nullptr;
    }
    PiGuiElementScrollPosition* horizontalScrollPosition() override { return nullptr; }
    void updateScrollBar() override
    {
        FidInnerScope entry(this);
        if (bar_ == nullptr)
            return;
        PiGuiElementScrollPosition* p = bar_->guiElementScrollBar()->scrollPositionControl();
        if (maximumScrollPosition() > 0) {
            if (!p->scrollBarShown())
                p->setScrollBarShown(true);
            bar_->recalculateThumbLength();
        } else if (p->scrollBarShown()) {
            p->setScrollBarShown(false);
        }
    }
    void unusedOperation(int) override {}
    void setBackgroundColor(int rgb) override
    {
        background_ = rgb;
        widgit_->setBackgroundColor(rgb, 0);
        innerSurface()->setBackgroundColor(rgb, 0);
        redraw();
    }
    int runMode() override { return runMode_; }
    void setRunMode(int mode) override;

    // --- PiGuiElementScrollerController
    PiGuiElementScrollBar* createScrollBar() override;
    PixGuiElementScrollWheel* createScrollWheel() override { return nullptr; }
    void removeScroller() override
    {
        FidInnerScope entry(this);
        releaseBar();
    }

    // --- PiGuiElementScrollerUser
    void onScrollPositionChanged(int) override { redraw(); }
    int maximumScrollPosition() override
    {
        int bottom = INT_MIN;
        forEachChild([&](int, int y, PiWidgit* c) { bottom = std::max(bottom, y + c->height()); });
        return bottom == INT_MIN ? 0 : bottom - widgit_->widgit()->height();
    }
    int minimumScrollPosition() override
    {
        int top = INT_MAX;
        forEachChild([&](int, int y, PiWidgit*) { top = std::min(top, y); });
        return top == INT_MAX ? 0 : top;
    }

    // --- PiGuiElementBasicAttributes
    void setHeight(int height) override
    {
        FidInnerScope entry(this);
        height_ = height;
        widgit_->setHeight(height);
        innerSurface()->setHeight(height);
        borders_->setSize(width_, height_);
        if (bar_ != nullptr) {
            bar_->refreshScrollBar();
            updateScrollBar();
            PiGuiElementScrollPosition* p = bar_->guiElementScrollBar()->scrollPositionControl();
            p->setScrollPosition(p->scrollPosition());
        }
    }
    void setWidth(int width) override
    {
        FidInnerScope entry(this);
        width_ = width;
        widgit_->setWidth(width);
        borders_->setSize(width_, height_);
        if (bar_ != nullptr) {
            bar_->refreshScrollBar();
            innerSurface()->setWidth(width - bar_->scrollBarWidth());
        } else {
            innerSurface()->setWidth(width);
        }
    }
    void setRotateAngle(double angle) override { innerSurface()->setRotateAngle(angle); }
    void setTransparentColor(int color) override { innerSurface()->setKeyColor(color, 0); }
    void redraw() override { invalidate(); }
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override
    {
        return borders_->guiElementBorderConstructor();
    }

    // --- PiGuiElementUiWidgitAttributes
    void setGuiElementUser(PiGuiElementUser* user) override
    {
        user_ = user;
        inner_->setGuiElementUser(user);
    }
    PiUiPresence* nearestUiPresence(int x, int y) override;
    void setResizable(bool resizable) override
    {
        FidInnerScope entry(this);
        if (resizable && resizeBox_ == nullptr) {
            resizeBox_ = NewGuiElementResizeBox();
            resizeBox_->setParentGraContainerWidgit(innerSurface());
            resizeBox_->setBoxSize(ResizeBoxSize);
            resizeBox_->setAnchoredBottomRight(true);
            resizeBox_->setResizeTarget(this);
        } else if (!resizable && pressed_) {
            GuiElementGiveUpFocus(focus_, this);
        }
        resizable_ = resizable;
    }
    void deleteGuiElement() override
    {
        {
            FidInnerScope entry(this);
            setRunMode(RunModeReboot);
            inner_->deleteMe();
            inner_ = nullptr;
            distributor_->setRunMode(RunModeReboot);
            distributor_->deleteMe();
            borders_->setRunMode(RunModeReboot);
            borders_->deleteMe();
        }
        delete this;
    }

    // --- PixGuiElementResizeTarget
    void resizeBy(int dx, int dy) override
    {
        FidInnerScope entry(this);
        height_ = GuiElementGrownSide(height_, dy);
        width_ = GuiElementGrownSide(width_, dx);
        innerSurface()->setHeight(height_);
        innerSurface()->setWidth(width_);
        borders_->setSize(width_, height_);
        if (container_ != nullptr)
            container_->redrawGuiContainer();
        if (bar_ != nullptr)
            bar_->refreshScrollBar();
    }

    // --- PiUiFocusHolder
    void onUiFocusLost() override
    {
        if (!pressed_)
            return;
        pressed_ = false;
        if (resizeBox_ != nullptr)
            resizeBox_->setRunMode(RunModeReboot);
        redraw();
    }

    // --- PixTooltipGenerator: the stored delay once, then back to the default.
    const WChar* tooltipText(void*, int*, double* delay, int, int) override
    {
        if (delay != nullptr)
            *delay = tooltipDelay_;
        tooltipDelay_ = TooltipDelay;
        return tooltip_.empty() ? nullptr : tooltip_.c_str();
    }

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope entry(this);
        if (PiUiEventSink* s = widgit_->widgit()->uiEventSink())
            s->onUiEvent(event);
    }

    // The inner surface's scroll position, for tests and scripts.
    int innerScroll() { return innerSurface()->widgitScrollable()->scrollPosition(0); }

private:
    PoGraContainerWidgit* innerSurface()
    {
        return inner_->guiElementContainerHelper()->guiElementContainer()->graContainerWidgit();
    }
    // Each child of the inner surface with its position.
    template <typename F>
    void forEachChild(F f)
    {
        PiWidgit* inner = innerSurface()->widgit();
        for (int i = 0; i < inner->numChildren(); ++i) {
            PiWidgit* c = inner->child(i);
            if (c == nullptr)
                continue;
            int cx = 0, cy = 0;
            inner->childPosition(i, &cx, &cy);
            f(cx, cy, c);
        }
    }
    void releaseBar()
    {
        if (bar_ == nullptr)
            return;
        bar_->setRunMode(RunModeReboot);
        bar_->deleteMe();
        bar_ = nullptr;
    }
    void stop()
    {
        borders_->removeInstalledBorder();
        GuiElementGiveUpFocus(focus_, this);
        if (resizeBox_ != nullptr) {
            resizeBox_->setRunMode(RunModeReboot);
            resizeBox_->deleteMe();
            resizeBox_ = nullptr;
        }
        releaseBar();
        tooltip_.clear();
    }
    void resetFields()
    {
        const bool interactable = interactable_;
        resetCommon();
        interactable_ = interactable;
        width_ = height_ = DefaultSide;
        tooltipDelay_ = TooltipDelay;
        resizable_ = pressed_ = false;
    }

    PiGraAssetManager* assets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PoxSessionClient* session_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixSoundManager3* sounds_ = nullptr;
    void* nativeWindow_ = nullptr;
    PoGuiElementBorderConstructor* borders_ = NewGuiElementBorderConstructor();
    PiWidgitContainerUiEventDistributor* distributor_ = NewWidgitContainerUiEventDistributor();
    PoGuiElementContainerHelper1* inner_ = NewGuiElementContainerHelper1();
    PoGuiElementScrollBar* bar_ = nullptr;
    PoGuiElementResizeBox* resizeBox_ = nullptr;
    double tooltipDelay_ = TooltipDelay;
    int background_ = 0;
    bool resizable_ = false;
    bool pressed_ = false;
};

void GuiElementPanel1::setRunMode(int mode)
{
    FidInnerScope entry(this);
    switch (GuiContainerRunModeStep(runMode_, mode)) {
    case GuiRunModeStep::Start: {
        inner_->setGraAssetManager(assets_);
        inner_->setGraAssetBlockId(block_);
        inner_->setUiFocusDistributor(focus_);
        inner_->setEventQueue(queue_);
        inner_->setSessionClient(session_);
        inner_->setSoundManager3(sounds_);
        inner_->setNativeParentWindow(nativeWindow_);
        inner_->setParentWidgitListener(widgit_->widgitContainer());
        inner_->setGuiElementContainerController(nullptr);
        inner_->setGrasterFormat(container_ != nullptr ? container_->grasterFormat() : 0);
        inner_->setRunMode(RunModeOperating);
        PoGraContainerWidgit* inner = innerSurface();
        inner->setNumStates(1);  // one layer, shown
        inner->widgit()->setState(0);
        inner->setName(u"<Gui Panel element>");
        inner->setWidth(width_);
        inner->setHeight(height_);
        widgit_->setContainer(parent_ != nullptr ? parent_->widgitContainer() : nullptr);
        widgit_->setChild(inner->widgit(), 0);
        widgit_->setChildPosition(0, 0, 0);
        widgit_->setHeight(height_);
        widgit_->setWidth(width_);
        widgit_->setRunMode(RunModeOperating);
        runMode_ = RunModeOperating;
        return;
    }
    case GuiRunModeStep::StopAndReset:
        stop();
        [[fallthrough]];
    case GuiRunModeStep::Reset:
        resetFields();
        return;
    case GuiRunModeStep::None:
        return;
    }
}

PiGuiElementScrollBar* GuiElementPanel1::createScrollBar()
{
    FidInnerScope entry(this);
    releaseBar();
    bar_ = NewOperatingGuiElementScrollBar({widgit_, innerSurface()->widgitScrollable(), assets_, block_, focus_,
                                            queue_, this, ScrollBarFormat});
    return bar_->guiElementScrollBar();
}

// Elements are asked without an interactability check.
PiUiPresence* GuiElementPanel1::nearestUiPresence(int px, int py)
{
    if (!visible_ || px < x_ || py < y_ || px >= x_ + width_ || py >= y_ + height_)
        return nullptr;
    if (bar_ != nullptr && px - x_ > width_ - bar_->scrollBarWidth() - borders_->rightThickness())
        return bar_->uiPresence();
    PiGuiElementContainer* c = inner_->guiElementContainerHelper()->guiElementContainer();
    const int ix = px - x_ - borders_->leftThickness();
    const int iy = py - y_ - borders_->topThickness() + innerScroll();
    c->resetReverseScan();
    while (PiGuiElementUiWidgitAttributes* e = c->getPrevious()) {
        if (!e->guiElementBasicAttributes()->visible())
            continue;
        PiWidgit* w = e->myWidgit();
        int ex = 0, ey = 0;
        innerSurface()->widgit()->childPosition(e->widgitIndex(), &ex, &ey);
        if (ix < ex || iy < ey || ix >= ex + w->width() || iy >= ey + w->height())
            continue;
        if (PiUiPresence* p = e->nearestUiPresence(ix, iy))
            return p;
    }
    return this;
}

bool MakePanel(const GuiElementServices& services, GuiElementMade& made)
{
    PoGuiElementPanel1* setup = NewGuiElementPanel1(services.container);
    setup->setGraContainerWidgit(services.parent);
    setup->setGraAssetManager(services.assetManager);
    setup->setGraAssetBlockId(services.assetBlock);
    setup->setSessionClient(services.sessionClient);
    setup->setEventQueue(services.eventQueue);
    setup->setSoundManager3(services.soundManager);
    setup->setUiFocusDistributor(services.focus);
    setup->setNativeParentWindow(services.nativeParentWindow);
    return GuiElementMadeFrom(setup, setup->guiElementPanel(), made);
}

const bool sPanelMaker = (GuiElementSetMaker(GuiElementMakerSlot::Panel, MakePanel), true);

}  // namespace

PoGuiElementPanel1* NewGuiElementPanel1(PiGuiElementContainer* container)
{
    return ZAMTA_NEW(GuiElementPanel1)(container);
}
