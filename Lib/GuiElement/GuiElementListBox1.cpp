#include "GuiElement/GuiElementListBox1.h"

#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "GuiElement/GuiElementBorderConstructor.h"
#include "GuiElement/GuiElementCommon.h"
#include "GuiElement/GuiElementDesignMode.h"
#include "GuiElement/GuiElementScrollWheel.h"
#include "Wig/WidgitContainerUiEventDistributor.h"
#include "Wig/WidgitItemList.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <vector>

namespace {


constexpr double TooltipDelay = 0.75;
constexpr size_t TooltipCapacity = 191;
constexpr int WheelWidth = 16;

enum SelectionMode
{
    SelectNothing = 0,
    SelectSingle = 1,
    SelectFollowingPointer = 2,
    SelectMultiple = 3,
};

// One entry in list order: its top (the extents of the entries before it) and distance to
// bottom (the extents after it), where an extent is the height plus the spacing given with it.
struct SeqListBoxItem
{
    PiGuiElementListBoxEntry* entry;
    int index;
    int spacing;
    int top;
    int below;
    int height;
};

class GuiElementListBox1 final : public GuiElementCommon,
                                 public PiGuiElementListBox,
                                 public PiGuiElementScrollerController,
                                 public PiGuiElementScrollerUser,
                                 public PiWidgitItemSource,
                                 public PoGuiElementListBox1
{
public:
    explicit GuiElementListBox1(PiGuiElementContainer* container) : GuiElementCommon(container)
    {
        widgit_->setNumStates(1);
        widgit_->setName(u"<GuiElementListBoxEntire>");
        widgit_->setBackgroundColor(0, 0);
        widgit_->setUiEventSink(static_cast<PiUiEventSink*>(this));
        widgit_->setOwner(this);
        borders_->setTargetWidgit(widgit_->widgit());
        borders_->setRunMode(RunModeOperating);
        items_->setMaxCells(GuiListBoxMaxCells);
        items_->setItemSource(this);
        items_->setContainer(widgit_->widgitContainer());
        itemsDistributor_->setWidgit(items_->widgit());
        itemsDistributor_->setRunMode(RunModeOperating);
        items_->setUiEventSink(itemsDistributor_->uiEventSink());
        widgit_->setNumChildren(1);
        widgit_->setChild(items_->widgit(), 0);
        widgit_->setChildPosition(0, 0, 0);
        resetFields();
    }

    // --- PoGuiElementListBox1
    void setSessionClient(PoxSessionClient* client) override { session_ = client; }
    void setGraContainerWidgit(PoGraContainerWidgit* parent) override { setParent(parent); }
    void setGraAssetManager(PiGraAssetManager* manager) override { assets_ = manager; }
    void setGraAssetBlockId(const GraAssetBlockDesc* block) override { block_ = block; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setSoundManager3(PixSoundManager3* sounds) override { sounds_ = sounds; }
    void setUiFocusDistributor(PiUiFocusDistributor* distributor) override { focus_ = distributor; }
    PiGuiElementUiWidgitAttributes* guiElementUiWidgitAttributes() override { return this; }
    PiGuiElementListBox* guiElementListBox() override { return this; }

    // --- PiGuiElementListBox
    PoxSessionClient* sessionClient() override { return session_; }
    int grasterFormat() override { return container_ != nullptr ? container_->grasterFormat() : 0; }
    PiGraAssetManager* graAssetManager() override { return assets_; }
    PiGuiElementBasicAttributes* guiElementBasicAttributes() override { return this; }
    PiGuiElementScrollerController* guiElementScrollerControllerVertical() override { return this; }
    PiWidgitScrollable* myWidgitScrollable() override { return items_->widgitScrollable(); }
    PiGuiElementScrollerUser* myGuiElementScrollerUser() override { return this; }
    void setCircularScroller(bool circular) override { items_->setCircular(circular); }
    void setScrollerAlwaysVisible(bool always) override { alwaysVisible_ = always; }
    bool verticalAreaHeightFull() override { return items_->needsScrolling(); }
    int widthForListBoxEntry() override { return items_->widgitScrollable()->viewWidth(); }
    void recalculateLayout() override;
    void setBackgroundColor(int rgb) override
    {
        widgit_->setBackgroundColor(rgb, 0);
        items_->setBackgroundColor(rgb);
    }
    void setBackgroundGrasterDesc(const GrasterDesc* raster) override;
    void setXmlElement(const PoXmlElement*) override {}
    void setAsTopMostEntry(ListBoxElementId id) override
    {
        FidInnerScope entry(this);
        if (SeqListBoxItem* r = find(id))
            scrollTo(r->top + r->height - items_->widgitScrollable()->viewHeight());
    }
    void setToTopOfList() override { scrollTo(0); }
    void setToBottomOfList() override
    {
        if (!records_.empty())
            scrollTo(records_.back()->top + records_.back()->height - innerHeight_);
    }
    void pageDown() override
    {
        PiWidgitScrollable* s = items_->widgitScrollable();
        if (s->extentBelow() > 0)
            s->setScrollPosition(s->scrollPosition(0) + s->viewHeight(), 0, true);
    }
    void pageUp() override
    {
        PiWidgitScrollable* s = items_->widgitScrollable();
        if (s->extentAbove() > 0)
            s->setScrollPosition(s->scrollPosition(0) - s->viewHeight(), 0, true);
    }
    ListBoxElementId addListEntry(PiGuiElementListBoxEntry* entry, int index, int spacing) override;
    void removeAllEntries() override;
    void removeListEntry(ListBoxElementId id) override;
    void setSelectionMode(int mode) override { mode_ = mode; }
    int numSelected() override
    {
        return static_cast<int>(std::count_if(records_.begin(), records_.end(),
                                              [](SeqListBoxItem* r) { return r->entry->selected(); }));
    }
    PiGuiElementListBoxEntry* nthSelected(int n, ListBoxElementId* id) override
    {
        for (SeqListBoxItem* r : records_)
            if (r->entry->selected() && n-- == 0) {
                if (id != nullptr)
                    *id = reinterpret_cast<ListBoxElementId>(r);
                return r->entry;
            }
        if (id != nullptr)
            *id = 0;
        return nullptr;
    }
    void setSelected(ListBoxElementId id, bool selected) override;
    void setInteractable(bool interactable) override { interactable_ = interactable; }
    PiWidgitContainer* myWidgitContainer() override { return items_->widgitContainer(); }
    void onListBoxElementHover(PiGuiElementListBoxEntry* entry) override
    {
        FidInnerScope scope(this);
        if (mode_ != SelectFollowingPointer)
            return;
        if (SeqListBoxItem* r = recordOf(entry))
            setSelected(reinterpret_cast<ListBoxElementId>(r), true);
    }
    void onListBoxElementClick(PiGuiElementListBoxEntry* entry) override;
    int runMode() override { return runMode_; }
    void setRunMode(int mode) override;

    // --- PiGuiElementScrollerController
    PiGuiElementScrollBar* createScrollBar() override;
    PixGuiElementScrollWheel* createScrollWheel() override;
    // The wheel when there is one, else the bar; without a scroller there is nothing to remove.
    void removeScroller() override
    {
        FidInnerScope entry(this);
        if (wheel_ != nullptr)
            releaseWheel();
        else if (bar_ != nullptr)
            releaseBar();
        else
            return;
        items_->setWidth(innerWidth_);
        widgit_->setChildPosition(0, 0, 0);
        updateScrollers();
    }

    // --- PiGuiElementScrollerUser
    void onScrollPositionChanged(int) override {}
    int maximumScrollPosition() override
    {
        if (records_.empty())
            return 0;
        const SeqListBoxItem* f = records_.front();
        return std::max(0, f->height + f->below + f->spacing - innerHeight_);
    }
    int minimumScrollPosition() override { return 0; }

    // --- PiWidgitItemSource
    int itemTop(int i) override { return valid(i) ? records_[i]->top : 0; }
    int itemHeightBelow(int i) override { return valid(i) ? records_[i]->below : 0; }
    int itemHeight(int i) override { return valid(i) ? records_[i]->height + records_[i]->spacing : 0; }
    PiWidgit* itemWidgit(int i) override { return valid(i) ? records_[i]->entry->myWidgit() : nullptr; }
    // The row's widgit holds its entry (the entry face as owner).
    void releaseItemWidgit(PiWidgit* widgit) override
    {
        if (widgit != nullptr && widgit->owner() != nullptr)
            static_cast<PiGuiElementListBoxEntry*>(widgit->owner())->removeWidgit(widgit);
    }
    int numItems() override { return static_cast<int>(records_.size()); }

    // --- PiGuiElementBasicAttributes
    void setHeight(int height) override;
    void setWidth(int width) override;
    void setRotateAngle(double) override {}
    void setTransparentColor(int color) override
    {
        widgit_->setKeyColor(color, 0);
        items_->setKeyColor(color);
    }
    void setTooltipText(const WChar* text) override
    {
        if (text != nullptr && text[0] != 0)
            tooltip_.assign(text, std::min(std::char_traits<WChar>::length(text), TooltipCapacity));
    }
    void redraw() override;
    PixGuiElementBorderConstructor* guiElementBorderConstructor() override
    {
        return borders_->guiElementBorderConstructor();
    }
    void* getInterface(StringId name, int version) override
    {
        return GuiElementPresenceInterface(name, version, nullptr, static_cast<PixTooltipGenerator*>(this));
    }

    // --- PiGuiElementUiWidgitAttributes
    PiUiPresence* nearestUiPresence(int x, int y) override;
    void setResizable(bool) override {}
    void deleteGuiElement() override
    {
        {
            FidInnerScope entry(this);
            stop();
            itemsDistributor_->setRunMode(RunModeReboot);
            itemsDistributor_->deleteMe();
            items_->deleteMe();
            borders_->setRunMode(RunModeReboot);
            borders_->deleteMe();
        }
        delete this;
    }

    // --- PixGuiElementResizeTarget
    void resizeBy(int, int) override {}

    // --- PiUiFocusHolder
    void onUiFocusLost() override {}

    // --- PixTooltipGenerator
    const WChar* tooltipText(void*, int*, double* delay, int, int) override
    {
        if (delay != nullptr)
            *delay = TooltipDelay;
        return tooltip_.empty() ? nullptr : tooltip_.c_str();
    }

    // --- PiUiEventSink: everything but a left release goes on to the focus distributor's sink.
    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope entry(this);
        itemsDistributor_->setWidgit(items_->widgit());
        if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateUp)
            return;
        GuiElementPassOn(focus_, event);
    }

private:
    bool valid(int i) const { return i >= 0 && i < static_cast<int>(records_.size()); }
    SeqListBoxItem* find(ListBoxElementId id)
    {
        for (SeqListBoxItem* r : records_)
            if (reinterpret_cast<ListBoxElementId>(r) == id)
                return r;
        return nullptr;
    }
    SeqListBoxItem* recordOf(PiGuiElementListBoxEntry* entry)
    {
        for (SeqListBoxItem* r : records_)
            if (r->entry == entry)
                return r;
        return nullptr;
    }
    // Through the active scroller, which clamps and moves its thumb, else on the item list.
    void scrollTo(int p)
    {
        if (wheel_ != nullptr)
            wheel_->guiElementScrollWheel()->scrollPositionControl()->setScrollPosition(p);
        else if (bar_ != nullptr)
            bar_->guiElementScrollBar()->scrollPositionControl()->setScrollPosition(p);
        else
            items_->widgitScrollable()->setScrollPosition(p, 0, true);
    }
    void applyInnerSize()
    {
        innerWidth_ = width_ - borders_->leftThickness() - borders_->rightThickness();
        innerHeight_ = height_ - borders_->topThickness() - borders_->bottomThickness();
    }
    void updateScrollers();
    void releaseBar()
    {
        if (bar_ == nullptr)
            return;
        bar_->setRunMode(RunModeReboot);
        bar_->deleteMe();
        bar_ = nullptr;
        scrollerShown_ = false;
    }
    void releaseWheel()
    {
        if (wheel_ == nullptr)
            return;
        wheel_->setRunMode(RunModeReboot);
        wheel_->deleteMe();
        wheel_ = nullptr;
        wheelShown_ = false;
    }
    void releaseRecords()
    {
        items_->removeAllCells();
        std::vector<SeqListBoxItem*> records;
        records.swap(records_);
        for (SeqListBoxItem* r : records) {
            r->entry->releaseGuiElementListBoxEntry();
            delete r;
        }
    }
    void stop()
    {
        GuiElementGiveUpFocus(focus_, this);
        releaseRecords();
        releaseBar();
        releaseWheel();
        dropBackground();
    }
    // The item list lets go of its reference, then the box of its own.
    void dropBackground()
    {
        items_->setBackgroundGraAsset(nullptr);
        if (background_ != nullptr)
            background_->releaseRef();
        background_ = nullptr;
    }
    void resetFields()
    {
        resetCommon();
        width_ = height_ = 3;
        innerWidth_ = innerHeight_ = 1;
        mode_ = SelectSingle;
        alwaysVisible_ = scrollerShown_ = false;
    }

    PoxSessionClient* session_ = nullptr;
    PiGraAssetManager* assets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixSoundManager3* sounds_ = nullptr;
    PoGuiElementBorderConstructor* borders_ = NewGuiElementBorderConstructor();
    PiWidgitItemList* items_ = NewWidgitItemList();
    PiWidgitContainerUiEventDistributor* itemsDistributor_ = NewWidgitContainerUiEventDistributor();
    PoGuiElementScrollBar* bar_ = nullptr;
    PoGuiElementScrollWheel* wheel_ = nullptr;
    bool wheelShown_ = false;
    PiGraAsset* background_ = nullptr;
    std::vector<SeqListBoxItem*> records_;
    int innerWidth_ = 1, innerHeight_ = 1;
    int mode_ = SelectSingle;
    bool alwaysVisible_ = false;
    bool scrollerShown_ = false;
};

void GuiElementListBox1::setRunMode(int mode)
{
    FidInnerScope entry(this);
    switch (GuiElementRunModeStep(runMode_, mode)) {
    case GuiRunModeStep::Start:
        widgit_->setHeight(height_);
        widgit_->setWidth(width_);
        borders_->setSize(width_, height_);
        applyInnerSize();
        items_->setHeight(innerHeight_);
        items_->setWidth(innerWidth_);
        items_->setRunMode(RunModeOperating);
        widgit_->setRunMode(RunModeOperating);
        runMode_ = RunModeOperating;
        return;
    case GuiRunModeStep::StopAndReset:
        stop();
        items_->setRunMode(RunModeReboot);
        items_->setItemSource(this);
        items_->setMaxCells(GuiListBoxMaxCells);
        [[fallthrough]];
    case GuiRunModeStep::Reset:
        resetFields();
        return;
    case GuiRunModeStep::None:
        return;
    }
}

ListBoxElementId GuiElementListBox1::addListEntry(PiGuiElementListBoxEntry* entry, int index, int spacing)
{
    FidInnerScope scope(this);
    if (entry == nullptr)
        return 0;
    const int n = static_cast<int>(records_.size());
    if (index < 0 || index > n)
        index = n;
    entry->addRef();
    auto* r = new SeqListBoxItem{entry, index, spacing, 0, 0, entry->height()};
    if (index >= 1) {
        const SeqListBoxItem* p = records_[index - 1];
        r->top = p->top + p->height + p->spacing;
    }
    const int extent = spacing + r->height;
    for (SeqListBoxItem* o : records_) {
        if (o->index < index) {
            o->below += extent;
        } else {
            o->top += extent;
            o->index += 1;
            r->below += o->height + o->spacing;
        }
    }
    records_.insert(records_.begin() + index, r);
    items_->itemsChanged(index);
    updateScrollers();
    return reinterpret_cast<ListBoxElementId>(r);
}

void GuiElementListBox1::removeListEntry(ListBoxElementId id)
{
    FidInnerScope scope(this);
    SeqListBoxItem* r = find(id);
    if (r == nullptr)
        return;
    const int h = r->height + r->spacing;
    for (SeqListBoxItem* o : records_) {
        if (o->index < r->index) {
            o->below -= h;
        } else if (o != r) {
            o->top -= h;
            o->index -= 1;
        }
    }
    records_.erase(records_.begin() + r->index);
    items_->itemsChanged(r->index);
    r->entry->releaseGuiElementListBoxEntry();
    delete r;
    updateScrollers();
}

void GuiElementListBox1::removeAllEntries()
{
    FidInnerScope scope(this);
    releaseRecords();
    updateScrollers();
    if (bar_ != nullptr) {
        bar_->recalculateThumbLength();
        widgit_->setChildPosition(bar_->guiElementScrollBar()->side() == 1 ? bar_->scrollBarWidth() : 0, 0, 0);
    }
}

// Tops and distances from the heights and the spacings given with the entries, as adding and
// removing count them.
void GuiElementListBox1::recalculateLayout()
{
    FidInnerScope scope(this);
    for (SeqListBoxItem* r : records_)
        r->entry->notifyListBoxSizeChanged();
    int top = 0;
    for (SeqListBoxItem* r : records_) {
        r->top = top;
        r->height = r->entry->height();
        top += r->height + r->spacing;
    }
    int below = 0;
    for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
        (*it)->below = below;
        below += (*it)->height + (*it)->spacing;
    }
    PiWidgitScrollable* s = items_->widgitScrollable();
    s->setScrollPosition(s->scrollPosition(0), 0, true);
}

void GuiElementListBox1::setSelected(ListBoxElementId id, bool selected)
{
    FidInnerScope scope(this);
    if (id == ListBoxAllEntries) {
        for (SeqListBoxItem* r : std::vector<SeqListBoxItem*>(records_))
            r->entry->setSelected(selected);
        return;
    }
    SeqListBoxItem* r = find(id);
    if (r == nullptr)
        return;
    if (selected) {
        if (mode_ != SelectMultiple)
            setSelected(ListBoxAllEntries, false);
        if (mode_ == SelectNothing)
            return;
    }
    r->entry->setSelected(selected);
}

void GuiElementListBox1::onListBoxElementClick(PiGuiElementListBoxEntry* entry)
{
    FidInnerScope scope(this);
    SeqListBoxItem* r = recordOf(entry);
    if (r == nullptr)
        return;
    const ListBoxElementId id = reinterpret_cast<ListBoxElementId>(r);
    if (mode_ == SelectFollowingPointer)
        setSelected(id, true);
    else
        setSelected(id, !entry->selected());
    if (user_ != nullptr) {
        PiGuiElementUser* user = user_;
        FidGuardedCall(user, [&] { user->onElementLeftClick(id_, container_); });
    }
}

PiGuiElementScrollBar* GuiElementListBox1::createScrollBar()
{
    FidInnerScope scope(this);
    releaseBar();
    bar_ = NewOperatingGuiElementScrollBar({widgit_, items_->widgitScrollable(), assets_, block_, focus_, queue_, this,
                                            grasterFormat()});
    PiGuiElementScrollPosition* position = bar_->guiElementScrollBar()->scrollPositionControl();
    scrollerShown_ = alwaysVisible_;
    position->setScrollBarShown(alwaysVisible_);
    items_->setWidth(alwaysVisible_ ? innerWidth_ - bar_->scrollBarWidth() : innerWidth_);
    return bar_->guiElementScrollBar();
}

PixGuiElementScrollWheel* GuiElementListBox1::createScrollWheel()
{
    FidInnerScope scope(this);
    releaseWheel();
    wheel_ = NewGuiElementScrollWheel();
    wheel_->setScrollTarget(items_->widgitScrollable());
    wheel_->setParentGraContainerWidgit(widgit_);
    wheel_->setGraAssetManager(assets_);
    wheel_->setUiFocusDistributor(focus_);
    wheel_->setEventQueue(queue_);
    wheel_->setGuiElementScrollerUser(this);
    wheel_->setGrasterFormat(grasterFormat());
    wheel_->setHostingMode(GuiScrollWheelHostWidgit);
    wheel_->setWidth(WheelWidth);
    wheel_->setHeight(innerHeight_);
    wheel_->setRunMode(RunModeOperating);
    wheel_->guiElementScrollWheel()->scrollPositionControl()->setScrollBarShown(false);
    wheelShown_ = false;
    items_->setWidth(innerWidth_);
    return wheel_->guiElementScrollWheel();
}

void GuiElementListBox1::updateScrollers()
{
    if (wheel_ != nullptr) {
        const bool show = alwaysVisible_ || verticalAreaHeightFull();
        PiGuiElementScrollPosition* position = wheel_->guiElementScrollWheel()->scrollPositionControl();
        if (show && !wheelShown_) {
            wheelShown_ = true;
            position->setScrollBarShown(true);
            items_->setWidth(innerWidth_ - wheel_->width());
        } else if (!show && wheelShown_) {
            wheelShown_ = false;
            items_->setWidth(innerWidth_);
            position->setScrollBarShown(false);
        }
    }
    if (bar_ != nullptr) {
        const bool show = alwaysVisible_ || verticalAreaHeightFull();
        PiGuiElementScrollPosition* position = bar_->guiElementScrollBar()->scrollPositionControl();
        if (show && !scrollerShown_) {
            scrollerShown_ = true;
            position->setScrollBarShown(true);
            items_->setWidth(innerWidth_ - bar_->scrollBarWidth());
        } else if (!show && scrollerShown_) {
            scrollerShown_ = false;
            items_->setWidth(innerWidth_);
            position->setScrollBarShown(false);
        }
    }
    recalculateLayout();
    if (bar_ != nullptr) {
        bar_->recalculateThumbLength();
        widgit_->setChildPosition(bar_->guiElementScrollBar()->side() == 1 ? bar_->scrollBarWidth() : 0, 0, 0);
    }
}

void GuiElementListBox1::setHeight(int height)
{
    FidInnerScope scope(this);
    height_ = height;
    widgit_->setHeight(height);
    borders_->setSize(width_, height_);
    applyInnerSize();
    items_->setHeight(innerHeight_);
    if (bar_ != nullptr)
        bar_->refreshScrollBar();
    if (wheel_ != nullptr) {
        wheel_->setHeight(innerHeight_);
        wheel_->relayout();
    }
    updateScrollers();
}

void GuiElementListBox1::setWidth(int width)
{
    FidInnerScope scope(this);
    width_ = width;
    widgit_->setWidth(width);
    borders_->setSize(width_, height_);
    applyInnerSize();
    if (bar_ != nullptr) {
        bar_->refreshScrollBar();
        items_->setWidth(innerWidth_ - bar_->scrollBarWidth());
    } else if (wheel_ != nullptr) {
        wheel_->relayout();
        items_->setWidth(innerWidth_ - wheel_->width());
    } else {
        items_->setWidth(innerWidth_);
    }
    updateScrollers();
}

void GuiElementListBox1::setBackgroundGrasterDesc(const GrasterDesc* raster)
{
    FidInnerScope scope(this);
    if (raster != nullptr) {
        if (background_ == nullptr && assets_ != nullptr) {
            background_ = assets_->newAsset(0, StringIdNull);
            if (background_ != nullptr) {
                background_->setName(GetStringId(u"ListBoxBackground"));
                background_->setTargetFormat(raster->format);
                background_->setSourceKind(GraAssetFromPixels);
                background_->setGraster(raster);
                background_->setRunMode(RunModeOperating);
            }
        } else if (background_ != nullptr) {
            background_->setGraster(raster);
        }
        items_->setBackgroundGraAsset(background_);
    } else {
        dropBackground();
    }
    widgit_->setChildPosition(bar_ != nullptr && bar_->guiElementScrollBar()->side() == 1 ? bar_->scrollBarWidth() : 0,
                              0, 0);
    redraw();
}

void GuiElementListBox1::redraw()
{
    FidInnerScope scope(this);
    if (runMode_ != RunModeOperating)
        return;
    if (borders_->needsRedraw()) {
        borders_->setNeedsRedraw(false);
        setHeight(height_);
        setWidth(width_);
    }
    PiWidgitScrollable* s = items_->widgitScrollable();
    s->setScrollPosition(s->scrollPosition(0), 0, true);
    invalidate();
}

PiUiPresence* GuiElementListBox1::nearestUiPresence(int px, int py)
{
    const int x = px - x_;
    const int y = py - y_;
    if (bar_ != nullptr) {
        const int barWidth = bar_->scrollBarWidth();
        if (bar_->guiElementScrollBar()->side() == 1) {
            if (x < barWidth - borders_->leftThickness())
                return bar_->uiPresence();
        } else if (x > width_ - barWidth - borders_->rightThickness()) {
            return bar_->uiPresence();
        }
    }
    if (wheel_ != nullptr && wheelShown_ && x > width_ - wheel_->width() - borders_->rightThickness())
        return wheel_->uiPresence();
    const int row = items_->itemAt(x - borders_->leftThickness(), y - borders_->topThickness());
    if (valid(row))
        return records_[row]->entry->nearestUiPresence(x, y);
    return this;
}

bool MakeListBox(const GuiElementServices& services, GuiElementMade& made)
{
    PoGuiElementListBox1* setup = NewGuiElementListBox1(services.container);
    setup->setSessionClient(services.sessionClient);
    setup->setGraContainerWidgit(services.parent);
    setup->setGraAssetManager(services.assetManager);
    setup->setGraAssetBlockId(services.assetBlock);
    setup->setEventQueue(services.eventQueue);
    setup->setSoundManager3(services.soundManager);
    setup->setUiFocusDistributor(services.focus);
    return GuiElementMadeFrom(setup, setup->guiElementListBox(), made);
}

const bool sListBoxMaker = (GuiElementSetMaker(GuiElementMakerSlot::ListBox, MakeListBox), true);

}  // namespace

PoGuiElementListBox1* NewGuiElementListBox1(PiGuiElementContainer* container)
{
    return ZAMTA_NEW(GuiElementListBox1)(container);
}
