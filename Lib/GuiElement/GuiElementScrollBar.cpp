/*
 * Draws and drives a vertical scroll bar made of four widgits: the bar and, as its children, two
 * arrow buttons and a thumb. Arrow presses, auto-repeat, track paging and thumb drags all end in
 * setScrollPosition, which clamps, stores, tells the scrollable and the user, and moves the thumb.
 * pressed_ records what the mouse holds and event_ the one queued repeat. The content's extent is
 * asked of the user each time it is needed, so after a change of extent or parent size the thumb
 * follows with the next refresh or recalculation. Services have to be set before operating starts,
 * because starting loads the pictures and joins the parent.
 */
#include "GuiElement/GuiElementScrollBar.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "GuiElement/GuiElementDesignMode.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "Wig/GraContainerWidgit.h"
#include "Wig/WidgitBorders.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <cstdint>

namespace {

LogFacilityHandle sLog(u"Gui");

constexpr double FirstRepeatDelay = 0.4;
constexpr double RepeatInterval = 0.1;
constexpr int ButtonSize = 15;
constexpr int BarBackground = 0xEDEDED;
constexpr int ThumbColor = 0xD6D3CE;
constexpr int BorderColors[5] = {0xD6D3CE, 0xFFFFFF, 0xD6D3CE, 0x828482, 0x424142};
// Keeps a thumb over very long content big enough to see and hit. A 200-pixel bar with a maximum
// of 99800 would otherwise get 200 / 100000 * 170 = 0.34 of a pixel, which truncates to 0.
constexpr int MinimumThumb = 5;

// What the left button went down on, kept in pressed_ until release or loss of focus. While it is
// not PressedNone a further press is ignored, and mouse moves count as paging or dragging.
enum Pressed
{
    PressedNone = 0,
    PressedUp = 1,
    PressedDown = 2,
    PressedThumb = 3,
    PressedTrack = 4,
};

// State numbers of the part widgits. Besides choosing the picture, the state is a gate: an arrow
// or the thumb takes a press only in LayerNormal. The thumb is built with two states, so
// LayerDisabled is for the arrows alone.
enum Layer
{
    LayerNormal = 0,
    LayerPressed = 1,
    LayerDisabled = 2,
};

// Three pictures for the up button, then three for the down button, each group in the order of
// Layer; startOperating derives button and state from the index.
const WChar* const ArrowFiles[6] = {u"GuiElement/UpArrow.png",   u"GuiElement/UpArrow-down.png",
                                    u"GuiElement/UpArrow-disabled.png", u"GuiElement/DownArrow.png",
                                    u"GuiElement/DownArrow-down.png", u"GuiElement/DownArrow-disabled.png"};

PoRaisedWidgitBorder* NewBarBorder()
{
    PoRaisedWidgitBorder* b = NewRaisedWidgitBorder();
    b->setThickness(2);
    b->setColors(BorderColors[0], BorderColors[1], BorderColors[2], BorderColors[3], BorderColors[4]);
    b->setRunMode(RunModeOperating);
    return b;
}

// The caller owns the widgit and has to call deleteMe on it; the bar does so in releaseResources.
PoGraContainerWidgit* NewPart(const WChar* name, int states, int background, PiUiEventSink* sink)
{
    PoGraContainerWidgit* w = NewGraContainerWidgit();
    w->setName(name);
    w->setNumStates(states);
    for (int s = 0; s < states; ++s)
        w->setBackgroundColor(background, s);
    w->setUiEventSink(sink);
    return w;
}

class GuiElementScrollBar final : public PoGuiElementScrollBar,
                                  public PiEventHandler,
                                  public PiGuiElementScrollBar,
                                  public PiGuiElementScrollPosition,
                                  public PiUiEventSink,
                                  public PiUiFocusHolder,
                                  public PiUiPresence
{
public:
    GuiElementScrollBar()
    {
        PiUiEventSink* sink = this;
        // The borders exist already: their member initialisers ran before this body.
        bar_ = NewPart(u"<GuiElementScrollBar>", 1, BarBackground, sink);
        up_ = NewPart(u"<ScrollBarUpButton>", 3, 0, sink);
        down_ = NewPart(u"<ScrollBarDownButton>", 3, 0, sink);
        thumb_ = NewPart(u"<ScrollBarThumb>", 2, ThumbColor, sink);
        bar_->setWidth(GuiScrollBarWidth);
        barBorder_->setWidth(GuiScrollBarWidth);
        bar_->widgit()->setBorder(barBorder_->widgitBorder());
        for (PoGraContainerWidgit* b : {up_, down_}) {
            b->setWidth(ButtonSize);
            b->setHeight(ButtonSize);
        }
        thumb_->setWidth(ButtonSize);
        thumb_->setHeight(ButtonSize);
        thumbBorder_->setWidth(ButtonSize);
        thumbBorder_->setHeight(ButtonSize);
        thumb_->widgit()->setBorder(thumbBorder_->widgitBorder());
        // The child order is fixed here and relied on by layout and placeThumb: 0 is the up
        // button, 1 the down button, 2 the thumb.
        bar_->setNumChildren(3);
        PoGraContainerWidgit* parts[3] = {up_, down_, thumb_};
        for (int i = 0; i < 3; ++i) {
            bar_->setChild(parts[i]->widgit(), i);
            parts[i]->setContainer(bar_->widgitContainer());
        }
        bar_->setChildPosition(0, 0, 0);
    }

    // --- RunModeMixIn hooks
    void startOperating() override
    {
        FidInnerScope entry(this);
        PoGraContainerWidgit* buttons[2] = {up_, down_};
        for (int i = 0; i < 6; ++i) {
            // Without a manager, or when it returns null, the entry stays null and the arrow
            // simply has no picture in that state.
            PiGraAsset* a = assets_ != nullptr
                                ? assets_->getAsset(GetStringId(ArrowFiles[i]), format_, 0, StringIdNull)
                                : nullptr;
            if (a != nullptr)
                a->setRunMode(RunModeOperating);
            arrows_[i] = a;
            // For i = 4 this is state 4 % 3 = 1, the pressed picture, of buttons[4 / 3], the down
            // button.
            buttons[i / 3]->setBackgroundGraAsset(a, i % 3);
        }
        for (PoGraContainerWidgit* w : {up_, down_, thumb_}) {
            w->setRunMode(RunModeOperating);
            w->widgit()->setState(LayerNormal);
        }
        if (parent_ != nullptr) {
            // The bar is appended behind the parent's present children. A negative count is taken
            // as an empty parent.
            index_ = parent_->numChildren();
            if (index_ < 0)
                index_ = 0;
            parent_->setChild(bar_->widgit(), index_);
            parent_->setNumChildren(index_ + 1);
            bar_->setContainer(parent_->widgitContainer());
        }
        bar_->setBackgroundColor(BarBackground, 0);
        // Comes after index_ is set, since placeBar moves the bar in its parent by that index, and
        // before the bar itself operates.
        refreshScrollBar();
        bar_->setRunMode(RunModeOperating);
        // Tells both sides the starting position directly. setScrollPosition would return early
        // here, because the position has not changed.
        if (scrollable_ != nullptr)
            scrollable_->setScrollPosition(position_, 0, true);
        if (user_ != nullptr)
            user_->onScrollPositionChanged(position_);
    }
    void stopOperating() override
    {
        FidInnerScope entry(this);
        // The repeat goes first, so that no queued event reaches a bar that has stopped.
        cancelRepeat();
        // The buttons drop their pictures before the bar gives up its own references below.
        for (PoGraContainerWidgit* b : {up_, down_})
            for (int s = 0; s < 3; ++s)
                b->setBackgroundGraAsset(nullptr, s);
        // The bar's own references; other bars of this domain keep theirs.
        for (PiGraAsset*& a : arrows_) {
            if (a != nullptr)
                a->releaseRef();
            a = nullptr;
        }
        // The focus is handed back only if this bar holds it; another holder is left alone.
        if (focus_ != nullptr && focus_->mouseFocus() == static_cast<PiUiFocusHolder*>(this))
            focus_->setMouseFocus(nullptr);
        if (parent_ != nullptr && index_ >= 0) {
            // The parent's child count falls back to index_, which takes the bar to be the
            // parent's last child.
            parent_->setChild(nullptr, index_);
            parent_->setNumChildren(index_);
        }
        bar_->setContainer(nullptr);
        // From here on placeBar no longer touches the parent, even while parent_ is still set.
        index_ = -1;
        pressed_ = PressedNone;
        repeating_ = false;
    }
    void clearConfiguredState() override
    {
        // Brings the configuration back to the values of the member initialisers. A queued repeat
        // has to be cancelled before this, because cancelRepeat cannot remove an event once queue_
        // is null.
        parent_ = nullptr;
        scrollable_ = nullptr;
        assets_ = nullptr;
        block_ = nullptr;
        format_ = 0;
        focus_ = nullptr;
        queue_ = nullptr;
        user_ = nullptr;
        position_ = 0;
        lineStep_ = 2;
        hasMinimum_ = false;
        minimum_ = 0;
        shown_ = true;
        side_ = 2;
        barHeight_ = barWidth_ = 0;
        thumbLength_ = thumbTop_ = 0;
        lastY_ = grabOffset_ = 0;
    }
    void releaseResources() override
    {
        cancelRepeat();
        for (PoGraContainerWidgit* w : {up_, down_, thumb_, bar_}) {
            // The bar and the thumb point at the two borders, so each lets go of its border first
            // and the borders are deleted last.
            w->widgit()->setBorder(nullptr);
            w->deleteMe();
        }
        barBorder_->deleteMe();
        thumbBorder_->deleteMe();
    }

    // --- PoGuiElementScrollBar
    void setParentGraContainerWidgit(PoGraContainerWidgit* parent) override { parent_ = parent; }
    void setWidgitScrollable(PiWidgitScrollable* scrollable) override { scrollable_ = scrollable; }
    void setGraAssetManager(PiGraAssetManager* manager) override { assets_ = manager; }
    void setGraAssetBlockId(const GraAssetBlockDesc* block) override { block_ = block; }
    void setUiFocusDistributor(PiUiFocusDistributor* distributor) override { focus_ = distributor; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setGuiElementScrollerUser(PiGuiElementScrollerUser* user) override { user_ = user; }
    void setGrasterFormat(int format) override { format_ = format; }
    void refreshScrollBar() override
    {
        FidInnerScope entry(this);
        layout();
        placeBar();
        updateButtons();
        recalculateThumbLength();
    }
    void recalculateThumbLength() override
    {
        if (!shown_)
            return;
        // The length found here depends on minimum(), which honours an override. The top is
        // provisional: placeThumb works it out again from the new length and the user's own
        // minimum.
        GuiScrollBarThumb(barHeight_, maximum(), minimum(), position_, &thumbLength_, &thumbTop_);
        thumb_->setHeight(thumbLength_);
        thumbBorder_->setHeight(thumbLength_);
        placeThumb();
    }
    int scrollBarWidth() override { return shown_ ? bar_->widgit()->width() : 0; }
    PiUiPresence* uiPresence() override { return this; }
    PiGuiElementScrollBar* guiElementScrollBar() override { return this; }

    // --- PiGuiElementScrollBar
    void setLineStep(int step) override { lineStep_ = step; }
    void setScrollBarRunMode(int mode) override { setRunMode(static_cast<RunMode>(mode)); }
    void setMinimumScrollPosition(int minimum) override
    {
        hasMinimum_ = true;
        minimum_ = minimum;
    }
    void setSide(int side) override
    {
        // Uses the barWidth_ of the last layout, so before a first layout the right-hand place is
        // only provisional.
        side_ = side;
        placeBar();
    }
    int side() override { return side_; }
    PiGuiElementScrollPosition* scrollPositionControl() override { return this; }

    // --- PiGuiElementScrollPosition
    void setScrollBarShown(bool shown) override
    {
        if (shown == shown_)
            return;
        shown_ = shown;
        placeBar();
        updateButtons();
    }
    bool scrollBarShown() override { return shown_; }
    void setScrollPosition(int p) override
    {
        FidInnerScope entry(this);
        // The minimum is applied last and therefore wins if the user reports a minimum above its
        // maximum.
        const int max = maximum();
        const int min = minimum();
        if (p > max)
            p = max;
        if (p < min)
            p = min;
        // Without a change nobody is told. This also ends the recursion when a listener sets the
        // same position again from its callback.
        if (p == position_)
            return;
        // Stored before the callbacks, so a listener that asks for scrollPosition already gets the
        // new value.
        position_ = p;
        if (scrollable_ != nullptr)
            scrollable_->setScrollPosition(p, 0, true);
        if (user_ != nullptr)
            user_->onScrollPositionChanged(p);
        placeThumb();
    }
    int scrollPosition() override { return position_; }

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override;

    // --- PiUiFocusHolder: the pressed button, the thumb and the repeat go back to rest too.
    void onUiFocusLost() override
    {
        FidInnerScope entry(this);
        releasePressed();
    }
    PiUiEventSink* uiEventSink() override { return this; }

    // --- PiUiPresence
    void* getInterface(StringId name, int version) override
    {
        return GuiElementPresenceInterface(name, version, static_cast<PiUiEventSink*>(this), nullptr);
    }

    // --- PiEventHandler
    void onEvent(unsigned) override
    {
        FidInnerScope entry(this);
        // The event has fired and is gone from the bar's books. Were event_ kept, schedule below
        // would take it for a pending one and the repeat would end after a single step.
        event_ = -1;
        if (pressed_ == PressedNone || !repeating_)
            return;
        if (pressed_ == PressedUp)
            setScrollPosition(position_ - lineStep_);
        else if (pressed_ == PressedDown)
            setScrollPosition(position_ + lineStep_);
        // Repeating goes on at the end of the range too, where setScrollPosition changes nothing.
        // It stops with the release, the loss of focus or stopOperating.
        schedule(RepeatInterval);
    }
    Name name() override { return Name(u"GuiElementScrollBar"); }

private:
    int maximum() { return user_ != nullptr ? user_->maximumScrollPosition() : 0; }
    int minimum()
    {
        // An override stays in force until clearConfiguredState, even if the user's minimum
        // changes later.
        if (hasMinimum_)
            return minimum_;
        return user_ != nullptr ? user_->minimumScrollPosition() : 0;
    }
    // The user's own minimum: thumb geometry ignores the override.
    int userMinimum() { return user_ != nullptr ? user_->minimumScrollPosition() : 0; }

    void layout()
    {
        // Without a parent the last known size is kept. A bordered parent counts with its inner
        // area, so the bar does not cover the border.
        if (parent_ != nullptr) {
            PiWidgit* p = parent_->widgit();
            if (PiWidgitBorder* b = p->border()) {
                barHeight_ = b->innerHeight();
                barWidth_ = b->innerWidth();
            } else {
                barHeight_ = p->height();
                barWidth_ = p->width();
            }
        }
        bar_->setHeight(barHeight_);
        bar_->setWidth(GuiScrollBarWidth);
        barBorder_->setHeight(barHeight_);
        barBorder_->setWidth(GuiScrollBarWidth);
        bar_->setChildPosition(0, 0, 0);
        // In a bar 200 pixels high the down button goes to y = 183.
        bar_->setChildPosition(0, barHeight_ - 17, 1);
    }
    void placeBar()
    {
        int x;
        // A hidden bar remains a child but is moved out beyond the edge of its side. In a parent
        // 300 pixels wide, side 2 gives x = 279 when shown and 300 when hidden; side 1 gives 0 and
        // -19.
        if (side_ == 1)
            x = shown_ ? 0 : -GuiScrollBarWidth;
        else
            x = shown_ ? barWidth_ - 21 : barWidth_;
        if (parent_ != nullptr && index_ >= 0)
            parent_->setChildPosition(x, 0, index_);
        barX_ = x;
    }
    void updateButtons()
    {
        for (PoGraContainerWidgit* b : {up_, down_}) {
            // Disabling the arrows of a hidden bar also blocks presses on them. On showing, only a
            // disabled arrow goes back to normal, so a refresh during a press leaves the pressed
            // picture in place.
            if (!shown_)
                b->widgit()->setState(LayerDisabled);
            else if (b->widgit()->state() == LayerDisabled)
                b->widgit()->setState(LayerNormal);
        }
    }
    void placeThumb()
    {
        if (!shown_)
            return;
        thumbTop_ = GuiScrollBarThumbTop(barHeight_, maximum(), userMinimum(), position_, thumbLength_);
        // thumbTop_ counts from the lower edge of the up button, while child positions count from
        // the top of the bar, hence the added ButtonSize.
        bar_->setChildPosition(0, thumbTop_ + ButtonSize, 2);
        repaint();
    }
    void repaint()
    {
        if (PiWidgitContainer* c = bar_->widgit()->container())
            c->invalidateWidgit(bar_->widgit());
    }
    void schedule(double delay)
    {
        // At most one repeat is pending. Without a queue there is no auto-repeat, and a press
        // still scrolls by its first step.
        if (event_ >= 0 || queue_ == nullptr)
            return;
        event_ = queue_->addEvent(this, queue_->timeClock()->time() + delay);
    }
    void cancelRepeat()
    {
        // event_ goes back to -1 even without a queue, which leaves schedule free to add a new
        // event.
        if (event_ >= 0 && queue_ != nullptr)
            queue_->removeEvent(static_cast<unsigned>(event_));
        event_ = -1;
    }
    // The step number tells the four kinds of press apart in the log and has no other effect.
    void takeFocus(int step)
    {
        ZLOG(sLog, 4, u"GuiElementScrollBar::onUiEvent - (%d) setting mouse focus with (%u).\n", step,
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(focus_)));
        if (focus_ != nullptr)
            focus_->setMouseFocus(this);
    }
    // Puts a pressed button or the thumb back to its normal picture and stops the repeat.
    void releasePressed()
    {
        // Can be called with nothing pressed, as when focus is lost at rest: no picture changes
        // and there is no event to cancel.
        if (pressed_ == PressedUp)
            up_->widgit()->setState(LayerNormal);
        else if (pressed_ == PressedDown)
            down_->widgit()->setState(LayerNormal);
        else if (pressed_ == PressedThumb)
            thumb_->widgit()->setState(LayerNormal);
        pressed_ = PressedNone;
        repeating_ = false;
        cancelRepeat();
        repaint();
    }
    // Pages towards the pointer: below the thumb down by the bar height, above it up.
    void page(const UiEvent& event)
    {
        // Any other result means the pointer is level with the thumb and nothing moves. That ends
        // paging while the track is held, once the thumb has reached the pointer.
        const int side = WidgitVerticalSideOfUiEvent(thumb_->widgit(), event);
        if (side > 0)
            setScrollPosition(position_ + barHeight_);
        else if (side < 0)
            setScrollPosition(position_ - barHeight_);
    }
    int barY(int rootX, int rootY)
    {
        // Without a container the root coordinate comes back unchanged.
        int x = rootX, y = rootY;
        if (PiWidgitContainer* c = bar_->widgit()->container())
            c->rootToWidgit(bar_->widgit(), rootX, rootY, &x, &y);
        return y;
    }

    PoGraContainerWidgit* parent_ = nullptr;
    PiWidgitScrollable* scrollable_ = nullptr;
    PiGraAssetManager* assets_ = nullptr;
    // References held by the bar itself, released in stopOperating; null where no picture was
    // obtained.
    PiGraAsset* arrows_[6] = {};
    const GraAssetBlockDesc* block_ = nullptr;
    int format_ = 0;
    PiUiFocusDistributor* focus_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiGuiElementScrollerUser* user_ = nullptr;
    // The bar's child index in the parent, or -1 while it is not attached.
    int index_ = -1;
    int position_ = 0;
    int lineStep_ = 2;
    bool hasMinimum_ = false;
    int minimum_ = 0;
    bool shown_ = true;
    int side_ = 2;
    int barHeight_ = 0, barWidth_ = 0, barX_ = 0;
    int thumbLength_ = 0, thumbTop_ = 0;
    int pressed_ = PressedNone;
    bool repeating_ = false;
    // Id of the queued repeat, or -1 for none. The wide signed type holds any unsigned id and
    // still leaves room for -1.
    long long event_ = -1;
    // lastY_ is the pointer's root y at the last handled drag event. grabOffset_ is the distance
    // from the thumb's top edge to the point where it was gripped.
    int lastY_ = 0, grabOffset_ = 0;
    PoGraContainerWidgit* bar_ = nullptr;
    PoGraContainerWidgit* up_ = nullptr;
    PoGraContainerWidgit* down_ = nullptr;
    PoGraContainerWidgit* thumb_ = nullptr;
    PoRaisedWidgitBorder* barBorder_ = NewBarBorder();
    PoRaisedWidgitBorder* thumbBorder_ = NewBarBorder();
};

void GuiElementScrollBar::onUiEvent(UiEvent& event)
{
    FidInnerScope entry(this);
    int px = 0, py = 0;
    if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDown && pressed_ == PressedNone) {
        // An arrow scrolls at once, then again after FirstRepeatDelay, then at RepeatInterval. The
        // pointer is not checked again, so the repeat continues if it slides off the arrow.
        if (WidgitHitByUiEvent(up_->widgit(), event) && up_->widgit()->state() == LayerNormal) {
            pressed_ = PressedUp;
            repeating_ = true;
            up_->widgit()->setState(LayerPressed);
            setScrollPosition(position_ - lineStep_);
            schedule(FirstRepeatDelay);
            takeFocus(1);
        } else if (WidgitHitByUiEvent(down_->widgit(), event) && down_->widgit()->state() == LayerNormal) {
            pressed_ = PressedDown;
            repeating_ = true;
            down_->widgit()->setState(LayerPressed);
            setScrollPosition(position_ + lineStep_);
            schedule(FirstRepeatDelay);
            takeFocus(2);
        } else if (WidgitHitByUiEvent(thumb_->widgit(), event) && thumb_->widgit()->state() == LayerNormal) {
            pressed_ = PressedThumb;
            thumb_->widgit()->setState(LayerPressed);
            WidgitUiEventPosition(event, &px, &py);
            lastY_ = py;
            // Remembers the grip so that the thumb does not jump to the pointer. With thumbTop_ 51
            // and a press at bar y 70 the offset is 70 - 51 - 15 = 4.
            grabOffset_ = barY(px, py) - thumbTop_ - ButtonSize;
            takeFocus(3);
        } else {
            // Whatever is not an arrow or thumb in its normal state lands here, an arrow in
            // another state included.
            pressed_ = PressedTrack;
            page(event);
            takeFocus(4);
        }
        repaint();
        return;
    }
    if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateUp && pressed_ != PressedNone) {
        // Runs before the focus is given back. If that leads to onUiFocusLost, pressed_ is already
        // PressedNone and nothing is undone twice.
        releasePressed();
        if (focus_ != nullptr)
            focus_->setMouseFocus(nullptr);
        return;
    }
    // A bar without height has no track to convert pointer places with, so moves are ignored.
    if (event.type == UiEventTypeMousePositionChange && pressed_ != PressedNone && barHeight_ != 0) {
        if (pressed_ == PressedTrack) {
            page(event);
        } else if (pressed_ == PressedThumb) {
            WidgitUiEventPosition(event, &px, &py);
            if (py != lastY_) {
                // With a grip of 4 in a 200-pixel bar over 0 to 300, moving to bar y 87 gives top
                // 83 and position (83 - 15) / 170 * 500 = 200. setScrollPosition clamps the result
                // and places the thumb from it.
                const int top = barY(px, py) - grabOffset_;
                setScrollPosition(GuiScrollBarPositionOfThumb(top, barHeight_, maximum(), userMinimum()));
                repaint();
                lastY_ = py;
            }
        }
    }
}

}  // namespace

PoGuiElementScrollBar* NewGuiElementScrollBar()
{
    return ZAMTA_NEW(GuiElementScrollBar)();
}

// All services are handed over before the run mode changes, because startOperating reads most of
// them. The caller receives the bar and is responsible for it.
PoGuiElementScrollBar* NewOperatingGuiElementScrollBar(const GuiScrollBarServices& s)
{
    PoGuiElementScrollBar* bar = NewGuiElementScrollBar();
    bar->setGraAssetBlockId(s.block);
    bar->setParentGraContainerWidgit(s.parent);
    bar->setWidgitScrollable(s.scrollable);
    bar->setGraAssetManager(s.assets);
    bar->setUiFocusDistributor(s.focus);
    bar->setEventQueue(s.queue);
    bar->setGuiElementScrollerUser(s.user);
    bar->setGrasterFormat(s.format);
    bar->setRunMode(RunModeOperating);
    return bar;
}

void GuiScrollBarThumb(int barHeight, int maximum, int minimum, int position, int* length, int* top)
{
    // The track is the bar without its two 15-pixel arrows. Content is the scroll range plus one
    // visible bar height: for bar 200 and range 0 to 300, track 170, content 500 and length 200 /
    // 500 * 170 = 68.
    const int track = barHeight - 30;
    const double content = static_cast<double>(maximum) + barHeight - minimum;
    const double divisor = content != 0 ? content : track;
    int l = divisor != 0 ? static_cast<int>(barHeight / divisor * track) : track;
    // Content shorter than the bar would give a thumb longer than the track. With maximum equal to
    // minimum the thumb fills it exactly.
    if (l > track)
        l = track;
    if (l < MinimumThumb)
        l = MinimumThumb;
    *length = l;
    *top = GuiScrollBarThumbTop(barHeight, maximum, minimum, position, l);
}

int GuiScrollBarThumbTop(int barHeight, int maximum, int minimum, int position, int length)
{
    const int track = barHeight - 30;
    const double content = static_cast<double>(maximum) + barHeight - minimum;
    // For bar 200, range 0 to 300 and length 68, position 150 gives 150 / 500 * 170 = 51. Zero
    // content would divide by zero and puts the thumb at the top.
    int t = content != 0 ? static_cast<int>((position - minimum) / content * track) : 0;
    if (t < 0)
        t = 0;
    // Keeps the thumb's lower end on the track. At position 300 in the same example the top is
    // 102, which is just this limit: 200 - (68 + 30).
    if (t > barHeight - (length + 30))
        t = barHeight - (length + 30);
    return t;
}

int GuiScrollBarPositionOfThumb(int t, int barHeight, int maximum, int minimum)
{
    const int track = barHeight - 30;
    // A bar of exactly 30 pixels has no track to divide by.
    if (track == 0)
        return minimum;
    const double content = static_cast<double>(barHeight) + maximum - minimum;
    // The inverse of GuiScrollBarThumbTop after taking off the up button: t = 66 in that example
    // gives 51 / 170 * 500 = 150. The result is not clamped here.
    return static_cast<int>(static_cast<double>(t - 15) / track * content) + minimum;
}
