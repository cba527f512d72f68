/*
 * Turns vertical drags into a scroll position and shows it as frames of a wheel picture that spins
 * on and comes to rest on evenly spaced detents. A press starts Dragging; release or loss of focus
 * goes to endOfStep, which picks Spinning or Settling, and queued events then run the steps until
 * Idle. Position changes reach the scroll target and the user through tell. The wheel is hosted
 * either as a child widgit of a parent or as a textured quad over a view, where overlayState_
 * decides whether it is hidden, sliding, partly revealed or shown. In that mode repaints just mark
 * the picture outdated, and drawOverlay brings picture and quad up to date.
 */
#include "GuiElement/GuiElementScrollWheel.h"

#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gra/GraPixels.h"
#include "GuiElement/GuiElementDesignMode.h"
#include "LogApi/Log.h"
#include "Ren/TwodRenderer.h"
#include "Tex/PixTexAsset.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "TwodAni/TwodAniPositionProviderRubberBand.h"
#include "TimeApi/PiTimeClock.h"
#include "Wig/GraContainerWidgit.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

LogFacilityHandle sLog(u"Gui");

// Motion of the wheel, separate from overlayState_, which says where the overlay is. Spinning and
// Settling advance by queued steps, Dragging by mouse events.
enum WheelState
{
    Idle = 1,
    Dragging = 2,
    Spinning = 3,
    Settling = 4,
};

// Number of steps a settle takes. settleStep also builds its wobble on this count.
constexpr int SettleSteps = 12;
constexpr int MaxSamples = 4;
// Longest time in seconds between the last clear movement and the release for the wheel to be
// flung.
constexpr double FlingWindow = 0.11;
// A move has to exceed this many pixels to refresh lastMoveTime_, so creeping along just before
// the release does not count as a fling.
constexpr int MoveStamp = 2;
// The pointer has to get further than this from the press point at some time in the drag, or the
// release gives no spin.
constexpr int MoveThreshold = 5;
constexpr size_t NameCapacity = 191;
constexpr double Pi = 3.14159265358979323846;
// The overlay texture's raster format (BGRX bytes).
constexpr int OverlayFormat = 6;

// A pixel place of the overlay; -1 until set.
struct OverlayPoint
{
    int x = -1, y = -1;
};

class GuiElementScrollWheel final : public PoGuiElementScrollWheel,
                                    public PiEventHandler,
                                    public PiGuiElementScrollPosition,
                                    public PixGuiElementScrollWheel,
                                    public PiUiEventSink,
                                    public PiUiFocusHolder,
                                    public PiUiPresence
{
public:
    GuiElementScrollWheel()
    {
        widgit_->setName(u"<GuiElementScrollWheel>");
        widgit_->setNumStates(GuiScrollWheelFrames);
        widgit_->setUiEventSink(static_cast<PiUiEventSink*>(this));
        widgit_->setOwner(this);
        for (int i = 0; i < GuiScrollWheelFrames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Wheel/wheel_%02d.png", i + 1);
            // The characters are widened one by one, which is enough because the default names are
            // plain ASCII. setSettings may replace the first four.
            names_[i] = std::u16string(name, name + std::char_traits<char>::length(name));
        }
        slideIn_ = NewTwodAniPositionProviderRubberBand();
        slideOut_ = NewTwodAniPositionProviderRubberBand();
        // The container forwards invalidations to this wheel, so it needs the pointer before the
        // widgit is attached to it.
        container_.wheel = this;
    }

    // --- RunModeMixIn hooks
    void startOperating() override
    {
        FidInnerScope entry(this);
        loadImages();
        widgit_->setWidth(width_);
        widgit_->setHeight(height_);
        widgit_->setRunMode(RunModeOperating);
        showFrame();
        if (mode_ == GuiScrollWheelHostWidgit && parent_ != nullptr) {
            // The wheel is appended behind the parent's children. relayout below needs the index,
            // as it returns early while index_ is negative.
            index_ = parent_->numChildren() < 0 ? 0 : parent_->numChildren();
            parent_->setChild(widgit_->widgit(), index_);
            parent_->setNumChildren(index_ + 1);
            widgit_->setContainer(parent_->widgitContainer());
            relayout();
        }
        if (mode_ == GuiScrollWheelHostOverlay) {
            // With this container a repaint of the widgit marks the picture outdated instead of
            // reaching a window. The slides get their end points before they start operating.
            widgit_->setContainer(&container_);
            makeTexture();
            aimSlides();
            slideIn_->setRunMode(RunModeOperating);
            slideOut_->setRunMode(RunModeOperating);
            layout();
        }
    }
    void stopOperating() override
    {
        FidInnerScope entry(this);
        // Comes before cancelStep: if giving up the focus in mid-drag leads to onUiFocusLost,
        // endOfStep queues a step, and cancelStep then removes it.
        GuiElementGiveUpFocus(focus_, this);
        releaseImages();
        cancelStep();
        if (parent_ != nullptr && index_ >= 0) {
            // Cuts the parent's child count back to index_, so the wheel is expected to be the
            // last child.
            parent_->setChild(nullptr, index_);
            parent_->setNumChildren(index_);
        }
        widgit_->setContainer(nullptr);
        index_ = -1;
        state_ = Idle;
        velocity_ = 0;
        cancelDelayed();
        releaseTexture();
    }
    void releaseResources() override
    {
        // Repeats the clean-up of stopOperating without harm to ids and images: cancelled ids are
        // -1 and released images null, so nothing is removed or released twice.
        cancelStep();
        cancelDelayed();
        releaseImages();
        releaseTexture();
        widgit_->deleteMe();
        slideIn_->deleteMe();
        slideOut_->deleteMe();
    }

    // --- PoGuiElementScrollWheel
    void setScrollTarget(PiWidgitScrollable* target) override { target_ = target; }
    void setGraAssetManager(PiGraAssetManager* manager) override { assets_ = manager; }
    void setGraAssetBlockId(const GraAssetBlockDesc* block) override { block_ = block; }
    void setUiFocusDistributor(PiUiFocusDistributor* distributor) override { focus_ = distributor; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setGuiElementScrollerUser(PiGuiElementScrollerUser* user) override { user_ = user; }
    void setSettings(PixGuiScrollWheelSettings* settings) override;
    void setGrasterFormat(int format) override { format_ = format; }
    void setHostingMode(int mode) override { mode_ = mode; }
    void setTexAssetManager(PixTexAssetManager* manager) override { textures_ = manager; }
    void setTwodRenderer(PixGuiScrollWheelOverlay* overlay) override { overlay_ = overlay; }
    void setOverlayScale(double scale) override { scale_ = scale; }
    void setOverlayPosition(int x, int y) override
    {
        FidInnerScope entry(this);
        // The order matters: the hidden place is derived from the shown one, and the slides take
        // both as end points.
        shownAt_ = {x, y};
        placeHidden();
        aimSlides();
        layout();
    }
    // Stored only. A hidden place beyond the right edge follows with the next relayout or
    // setOverlayPosition.
    void setViewClientWidth(int width) override { viewWidth_ = width; }
    void hideOrShow(bool hide, double delay) override;
    bool hiddenOrHiding() override
    {
        return overlayState_ == GuiScrollWheelSlidingOut || overlayState_ == GuiScrollWheelHidden;
    }
    void drawOverlay() override;
    void setRevealCoordinate(int x) override;
    int overlayState() override { return overlayState_; }
    void setParentGraContainerWidgit(PoGraContainerWidgit* parent) override { parent_ = parent; }
    void setWidth(int width) override
    {
        width_ = width;
        widgit_->setWidth(width);
    }
    void setHeight(int height) override
    {
        height_ = height;
        widgit_->setHeight(height);
    }
    void relayout() override
    {
        if (mode_ == GuiScrollWheelHostOverlay) {
            FidInnerScope entry(this);
            // The texture has the size of the wheel, so it is built anew here. A wheel that is not
            // operating gets its texture in startOperating.
            if (runMode() == RunModeOperating)
                makeTexture();
            placeHidden();
            aimSlides();
            layout();
            return;
        }
        if (mode_ != GuiScrollWheelHostWidgit || parent_ == nullptr || index_ < 0)
            return;
        PiWidgit* p = parent_->widgit();
        const int ph = p->border() != nullptr ? p->border()->innerHeight() : p->height();
        const int pw = p->border() != nullptr ? p->border()->innerWidth() : p->width();
        setHeight(ph);
        // The wheel fills the parent's inner height and sits at its right edge: with an inner
        // width of 300 and a wheel 40 wide, x_ is 260.
        x_ = pw - width_;
        parent_->setChildPosition(x_, 0, index_);
    }
    int width() override { return width_; }
    PiUiPresence* nearestUiPresence(int x, int y) override
    {
        // The left and top edges belong to the wheel, the right and bottom ones do not. A wheel 40
        // wide at x_ 260 covers x from 260 to 299.
        if (!shown_ || x < x_ || y < 0 || x >= x_ + width_ || y >= height_)
            return nullptr;
        return this;
    }
    PiUiPresence* uiPresence() override { return this; }
    PixGuiElementScrollWheel* guiElementScrollWheel() override { return this; }
    int wheelState() override { return state_; }
    double exactPosition() override { return position_; }
    double velocity() override { return velocity_; }

    // --- PiGuiElementScrollPosition
    void setScrollBarShown(bool shown) override
    {
        FidInnerScope entry(this);
        shown_ = shown;
        if (mode_ != GuiScrollWheelHostOverlay) {
            widgit_->widgit()->setVisible(shown);
            return;
        }
        // The overlay comes back only if no hide request stands. A partial reveal noted by
        // setRevealCoordinate takes precedence over sliding in.
        if (shown) {
            if (partlyRevealed_)
                apply(GuiScrollWheelPartlyRevealed);
            else if (hiddenOrHiding() && !hideRequested_)
                apply(GuiScrollWheelSlidingIn);
        } else if (!hiddenOrHiding()) {
            apply(GuiScrollWheelSlidingOut);
        }
    }
    bool scrollBarShown() override { return shown_; }
    // Not clamped.
    void setScrollPosition(int p) override
    {
        FidInnerScope entry(this);
        // Target and user are told even if the position is the same, so a listener must not call
        // this from onScrollPositionChanged. A spin or settle in progress continues from the new
        // position.
        position_ = p;
        tell();
        showFrame();
    }
    int scrollPosition() override { return static_cast<int>(position_); }

    // --- PixGuiElementScrollWheel
    PiGuiElementScrollPosition* scrollPositionControl() override { return this; }
    void setRevealReversed(bool reversed) override { revealReversed_ = reversed; }
    void setCircular(bool circular) override { circular_ = circular; }
    bool circular() override { return circular_; }
    // A spacing of zero or less is ignored, because spinStep and the search for the nearest detent
    // divide by it.
    void setDetentSpacing(int spacing) override { spacing_ = spacing > 0 ? spacing : spacing_; }

    // --- PiUiEventSink
    void onUiEvent(UiEvent& event) override;

    // --- PiUiFocusHolder: losing the focus while dragging settles the wheel.
    void onUiFocusLost() override
    {
        FidInnerScope entry(this);
        if (state_ != Dragging)
            return;
        // No fling after a lost focus: zero velocity makes endOfStep choose settling.
        velocity_ = 0;
        endOfStep();
    }
    PiUiEventSink* uiEventSink() override { return this; }

    // --- PiUiPresence
    void* getInterface(StringId name, int version) override
    {
        return GuiElementPresenceInterface(name, version, static_cast<PiUiEventSink*>(this), nullptr);
    }

    // --- PiEventHandler
    void onEvent(unsigned id) override
    {
        FidInnerScope entry(this);
        // Two kinds of event arrive here: the delayed hide or show, known by its id, and the
        // motion step, which is anything else. Both ids are cleared before their work runs, so
        // that this work can queue a new event.
        if (delayed_ >= 0 && id == static_cast<unsigned>(delayed_)) {
            delayed_ = -1;
            apply(pending_);
            return;
        }
        step_ = -1;
        if (state_ == Spinning)
            spinStep();
        else if (state_ == Settling)
            settleStep();
    }
    Name name() override { return Name(u"GuiElementScrollWheel"); }

private:
    double now() { return queue_ != nullptr ? queue_->timeClock()->time() : 0; }
    int upper() { return user_ != nullptr ? user_->maximumScrollPosition() : 0; }
    int lower() { return user_ != nullptr ? user_->minimumScrollPosition() : 0; }
    void tell()
    {
        // Truncates towards zero, so listeners see 12 for an exact position of 12.7. The fraction
        // stays in position_ for the next step.
        const int p = static_cast<int>(position_);
        if (target_ != nullptr)
            target_->setScrollPosition(p, 0, true);
        if (user_ != nullptr)
            user_->onScrollPositionChanged(p);
    }
    void moved(double before)
    {
        // Compares exact positions, so a change in the fraction alone still tells the listeners,
        // with the same whole number as before.
        if (position_ == before)
            return;
        tell();
        showFrame();
    }
    void showFrame()
    {
        widgit_->widgit()->setState(GuiScrollWheelFrame(position_));
        pictureOutdated_ = true;
    }
    void schedule()
    {
        // One step at most is pending; a further request while it waits is dropped.
        if (step_ >= 0 || queue_ == nullptr)
            return;
        step_ = queue_->addEvent(this, now() + period_);
    }
    void cancelStep()
    {
        if (step_ >= 0 && queue_ != nullptr)
            queue_->removeEvent(static_cast<unsigned>(step_));
        step_ = -1;
    }
    void loadImages()
    {
        FidInnerScope entry(this);
        // On a reload after changed settings this gives up the old references first, so none is
        // lost when images_ is overwritten.
        releaseImages();
        if (assets_ == nullptr)
            return;
        for (int i = 0; i < GuiScrollWheelFrames; ++i) {
            PiGraAsset* a = assets_->getAsset(GetStringId(names_[i].c_str()), format_, 0, StringIdNull);
            if (a != nullptr)
                a->setRunMode(RunModeOperating);
            images_[i] = a;
            widgit_->setBackgroundGraAsset(a, i);
        }
    }
    // The widgit lets go of its references, then the wheel of its own; other wheels of this
    // domain keep theirs.
    void releaseImages()
    {
        FidInnerScope entry(this);
        for (int i = 0; i < GuiScrollWheelFrames; ++i) {
            widgit_->setBackgroundGraAsset(nullptr, i);
            if (images_[i] != nullptr)
                images_[i]->releaseRef();
            images_[i] = nullptr;
        }
    }
    void endOfStep();
    void spinStep();
    void settleStep();

    // --- Over the view
    // Repaints of the widgit only mark the overlay's picture outdated.
    struct OverlayContainer final : PiWidgitContainer
    {
        void invalidateRect(PiWidgit*, WidgitRect*) override { wheel->pictureOutdated_ = true; }
        void invalidateWidgit(PiWidgit*) override { wheel->pictureOutdated_ = true; }
        int widthOf(PiWidgit* child) override { return child->width(); }
        int heightOf(PiWidgit* child) override { return child->height(); }
        void widgitToRoot(PiWidgit*, int x, int y, int* rootX, int* rootY) override
        {
            *rootX = x;
            *rootY = y;
        }
        // The widgit is rendered from the texture's origin, so its own and the root coordinates
        // are the same.
        void rootToWidgit(PiWidgit*, int rootX, int rootY, int* x, int* y) override
        {
            *x = rootX;
            *y = rootY;
        }
        void onWidgitChanged(PiWidgit*) override { wheel->pictureOutdated_ = true; }
        GuiElementScrollWheel* wheel = nullptr;
    };
    // The quad at a pixel place, in the renderer's units.
    void quadAt(OverlayPoint p, float* out) const
    {
        // Corners run top left, bottom left, bottom right, top right. A wheel of 40 by 20 at (100,
        // 50) with scale 2 gives 50,25 50,35 70,35 70,25. Without a usable scale the pixels are
        // taken as they are.
        const double s = scale_ > 0 ? scale_ : 1;
        const float l = static_cast<float>(p.x / s), t = static_cast<float>(p.y / s);
        const float r = static_cast<float>((p.x + width_) / s), b = static_cast<float>((p.y + height_) / s);
        const float corners[8] = {l, t, l, b, r, b, r, t};
        std::copy(corners, corners + 8, out);
    }
    // Hidden means just outside the view on the wheel's own side. Shown at x = 0, a wheel 40 wide
    // hides at -40; shown anywhere else, it hides at the view's right edge.
    void placeHidden() { hiddenAt_ = {shownAt_.x == 0 ? -width_ : viewWidth_, shownAt_.y}; }
    void aimSlides()
    {
        // Has to run again whenever a place, the size or the scale changes, since the slides hold
        // finished quads. apply later replaces the start of a slide but not its end.
        float shown[8], hidden[8];
        quadAt(shownAt_, shown);
        quadAt(hiddenAt_, hidden);
        slideIn_->setStart(hidden);
        slideIn_->setEnd(shown);
        slideOut_->setStart(shown);
        slideOut_->setEnd(hidden);
    }
    void layout();
    // The pending state becomes the overlay's; its slide starts from where the quad is.
    void apply(int state);
    void makeTexture();
    void releaseTexture() { GuiElementReleaseTexAssetHelper(texture_); }
    void cancelDelayed()
    {
        if (delayed_ >= 0 && queue_ != nullptr)
            queue_->removeEvent(static_cast<unsigned>(delayed_));
        delayed_ = -1;
    }

    PoGraContainerWidgit* widgit_ = NewGraContainerWidgit();
    PiWidgitScrollable* target_ = nullptr;
    PiGraAssetManager* assets_ = nullptr;
    const GraAssetBlockDesc* block_ = nullptr;
    PiUiFocusDistributor* focus_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiGuiElementScrollerUser* user_ = nullptr;
    PoGraContainerWidgit* parent_ = nullptr;
    std::u16string names_[GuiScrollWheelFrames];
    PiGraAsset* images_[GuiScrollWheelFrames] = {};
    int format_ = 0;
    int mode_ = GuiScrollWheelHostWidgit;
    // Child index in the parent, or -1 while the wheel is not attached to one.
    int index_ = -1;
    int x_ = 0;
    int width_ = 0, height_ = 0;
    // Kept as a double so that slow spins and settling can move by less than one unit.
    double position_ = 0;
    // Units per step, not per second: a changed period_ also changes how fast the wheel appears to
    // run.
    double velocity_ = 0;
    int state_ = Idle;
    int spacing_ = 50;
    double friction_ = 0.01;
    // Seconds between two motion steps.
    double period_ = 1.0 / 30;
    // Below this speed endOfStep stops spinning and settles on a detent.
    double threshold_ = 1.5;
    double bounce_ = 0.25;
    bool circular_ = true;
    bool revealReversed_ = true;
    bool shown_ = true;
    double settleTarget_ = 0, settleStart_ = 0;
    int settleSteps_ = 0;
    // Latest drag distances, newest first; the first numSamples_ entries are valid and point the
    // same way or are zero.
    int samples_[MaxSamples] = {};
    int numSamples_ = 0;
    int pressY_ = 0, lastY_ = 0;
    bool moved_ = false;
    double lastMoveTime_ = 0;
    // Id of the queued motion step, or -1 for none; delayed_ follows the same rule for the delayed
    // hide or show.
    long long step_ = -1;

    PixTexAssetManager* textures_ = nullptr;
    PixGuiScrollWheelOverlay* overlay_ = nullptr;
    PoxPurgibleTexAssetHelper* texture_ = nullptr;
    PixTwodAniPositionProviderRubberBand* slideIn_ = nullptr;
    PixTwodAniPositionProviderRubberBand* slideOut_ = nullptr;
    OverlayContainer container_;
    int overlayState_ = GuiScrollWheelHidden;
    int pending_ = GuiScrollWheelHidden;
    // Wishes that are remembered even when they cannot take effect at once; setScrollBarShown
    // consults them when the wheel may appear again.
    bool hideRequested_ = false, partlyRevealed_ = false;
    OverlayPoint shownAt_, hiddenAt_, currentAt_;
    int revealX_ = 0;
    double scale_ = 0;
    int viewWidth_ = 0;
    // The quad last laid out, in the renderer's units. It is both what drawOverlay draws and where
    // the next slide begins.
    float quad_[8] = {};
    bool pictureOutdated_ = true, layoutOutdated_ = false;
    long long delayed_ = -1;
};

void GuiElementScrollWheel::makeTexture()
{
    releaseTexture();
    texture_ = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
    texture_->setTexAssetManager(textures_);
    texture_->setHeight(height_);
    texture_->setWidth(width_);
    texture_->setFormat(OverlayFormat);
    texture_->setFlagByte(1);
    texture_->setMipmaps(false);
    texture_->setRunMode(RunModeOperating);
    // The new raster is cleared, so that nothing undefined can show before the first render.
    // Without a view there is nothing to clear.
    if (GrasterDesc* view = texture_->view()) {
        GraFillRectRaw(*view, 0, 0, view->width, view->height, 0);
        texture_->refresh();
    }
    pictureOutdated_ = true;
}

void GuiElementScrollWheel::layout()
{
    switch (overlayState_) {
    case GuiScrollWheelSlidingIn:
        // A slide writes its next quad itself and returns false at its end, when the overlay takes
        // the resting state. The return skips quadAt below, which would overwrite the slide's
        // quad.
        if (!slideIn_->positionProvider()->next(quad_)) {
            currentAt_ = shownAt_;
            overlayState_ = GuiScrollWheelShown;
        }
        return;
    case GuiScrollWheelShown:
        currentAt_ = shownAt_;
        break;
    case GuiScrollWheelPartlyRevealed:
        currentAt_ = {revealX_, shownAt_.y};
        break;
    case GuiScrollWheelSlidingOut:
        if (!slideOut_->positionProvider()->next(quad_)) {
            currentAt_ = hiddenAt_;
            overlayState_ = GuiScrollWheelHidden;
        }
        return;
    default:
        currentAt_ = hiddenAt_;
        break;
    }
    quadAt(currentAt_, quad_);
}

void GuiElementScrollWheel::apply(int state)
{
    overlayState_ = state;
    PixTwodAniPositionProviderRubberBand* slide = state == GuiScrollWheelSlidingOut ? slideOut_ : slideIn_;
    // Starting from the present quad lets a slide that reverses halfway turn round without a jump.
    slide->setStart(quad_);
    slide->positionProvider()->begin();
    // A wheel leaving the view does not keep spinning: with zero velocity endOfStep sends it to
    // the nearest detent.
    if (state == GuiScrollWheelSlidingOut && state_ == Spinning) {
        velocity_ = 0;
        endOfStep();
    }
}

void GuiElementScrollWheel::hideOrShow(bool hide, double delay)
{
    FidInnerScope entry(this);
    // Noted before the check below, so a request made in mid-slide still counts for a later
    // setScrollBarShown.
    hideRequested_ = hide;
    // A hide acts only on a fully shown overlay, a show only on a hidden one that is allowed to
    // appear.
    if (hide ? overlayState_ != GuiScrollWheelShown : (overlayState_ != GuiScrollWheelHidden || !shown_))
        return;
    pending_ = hide ? GuiScrollWheelSlidingOut : GuiScrollWheelSlidingIn;
    // A new request replaces a waiting one, so that just one delayed change can be pending.
    cancelDelayed();
    if (delay == 0 || queue_ == nullptr) {
        apply(pending_);
        return;
    }
    delayed_ = queue_->addEvent(this, now() + delay);
}

void GuiElementScrollWheel::setRevealCoordinate(int a)
{
    FidInnerScope entry(this);
    int target = GuiScrollWheelPartlyRevealed;
    // With a wheel 40 wide shown at x = 0 and hidden at -40, the reversed case applies: 5 means
    // shown, -50 hidden and -15 partly revealed. At x = 760 in a view 800 wide the other case
    // fits: 750 shown, 810 hidden, 780 between.
    if (revealReversed_ ? a > shownAt_.x : a < shownAt_.x)
        target = GuiScrollWheelShown;
    else if (revealReversed_ ? a < hiddenAt_.x : a > hiddenAt_.x)
        target = GuiScrollWheelHidden;
    // While the wheel is not to be shown, only which way it would go is kept.
    const bool same = overlayState_ == target && (target != GuiScrollWheelPartlyRevealed || revealX_ == a);
    // Worked out after same, which still needs the old revealX_, and stored even if nothing is
    // moved now.
    hideRequested_ = target == GuiScrollWheelHidden;
    partlyRevealed_ = target == GuiScrollWheelPartlyRevealed;
    if (target == GuiScrollWheelPartlyRevealed)
        revealX_ = a;
    if (!shown_ || same)
        return;
    // Set directly and without a slide, as the wheel follows the coordinate. A partial reveal
    // waits for drawOverlay to lay it out, so several changes between two draws cost one layout.
    overlayState_ = target;
    if (target == GuiScrollWheelPartlyRevealed)
        layoutOutdated_ = true;
    else
        layout();
}

void GuiElementScrollWheel::drawOverlay()
{
    FidInnerScope entry(this);
    // Without a scale there are no quads to draw (the corners divide by it).
    if (mode_ != GuiScrollWheelHostOverlay || overlayState_ == GuiScrollWheelHidden || overlay_ == nullptr ||
        texture_ == nullptr || scale_ <= 0)
        return;
    // The widgit is rendered again only after a change. The raster is cleared first, so nothing of
    // the old picture shows through.
    if (pictureOutdated_) {
        if (GrasterDesc* view = texture_->view()) {
            GraFillRectRaw(*view, 0, 0, view->width, view->height, 0);
            WidgitRect clip{0, 0, width_, height_};
            widgit_->widgit()->render(view, &clip, 0);
            texture_->refresh();
        }
        pictureOutdated_ = false;
    }
    // During a slide each draw asks for one more quad. If the slide out ends here, its last quad
    // is still drawn, and the next call returns at the top.
    if (overlayState_ == GuiScrollWheelSlidingIn || overlayState_ == GuiScrollWheelSlidingOut ||
        (overlayState_ == GuiScrollWheelPartlyRevealed && layoutOutdated_)) {
        layout();
        layoutOutdated_ = false;
    }
    // The raster may be larger than the wheel, so only the used share of the texture is mapped: a
    // width of 40 in a raster of 64 gives 0.625.
    const int rw = texture_->rasterWidth(), rh = texture_->rasterHeight();
    const u8 alpha = overlay_->alpha();
    overlay_->setColor(0xFFFFFF);
    overlay_->setAlpha(255);
    overlay_->drawTexturedQuad(texture_->texAsset(), quad_, rw > 0 ? static_cast<float>(width_) / rw : 1,
                               rh > 0 ? static_cast<float>(height_) / rh : 1, GuiScrollWheelOverlayDepth);
    // The caller's alpha is put back; the colour stays at the white set above.
    overlay_->setAlpha(alpha);
}

// Passes overlay drawing on to a renderer it does not own: deleteMe deletes the adapter and leaves
// the renderer alone. The renderer has to outlive it.
class GuiScrollWheelTwodOverlay final : public PoGuiScrollWheelTwodOverlay
{
public:
    explicit GuiScrollWheelTwodOverlay(TwodRenderer* renderer) : renderer_(renderer) {}
    void setColor(u32 rgb) override { renderer_->setColor(rgb); }
    u8 alpha() override { return renderer_->alpha(); }
    void setAlpha(u8 alpha) override { renderer_->setAlpha(alpha); }
    void drawTexturedQuad(PixTexAsset* texture, const float* c, float uExtent, float vExtent, float depth) override
    {
        // A texture without a render texture is skipped, so nothing is drawn in that call.
        PixRenTexture* ren = texture != nullptr ? texture->renTexture() : nullptr;
        if (ren != nullptr)
            renderer_->drawTexturedQuadPart(ren, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], uExtent, vExtent,
                                            depth);
    }
    void deleteMe() override { delete this; }

private:
    TwodRenderer* renderer_;
};

void GuiElementScrollWheel::setSettings(PixGuiScrollWheelSettings* settings)
{
    FidInnerScope entry(this);
    if (settings == nullptr)
        return;
    static const char* const keys[4] = {"G1", "G2", "G3", "G4"};
    bool changed = false;
    for (int i = 0; i < 4; ++i) {
        std::u16string value;
        // A name that is missing, too long or unchanged leaves the present one in place, and
        // without any new name the images are not reloaded.
        if (settings->readString(keys[i], value) && value.size() <= NameCapacity && value != names_[i]) {
            names_[i] = value;
            changed = true;
        }
    }
    double number = 0;
    if (settings->readNumber("Friction", number))
        friction_ = number;
    // Despite its key this number is the time between steps, so a larger value makes the wheel
    // turn more slowly. Zero and negative values are refused.
    if (settings->readNumber("SpinSpeed", number) && number > 0)
        period_ = number;
    // The values in force are written back, so settings that lacked an entry now hold the wheel's
    // own.
    for (int i = 0; i < 4; ++i)
        settings->writeString(keys[i], names_[i]);
    settings->writeNumber("Friction", friction_);
    settings->writeNumber("SpinSpeed", period_);
    settings->writeNumber("SpinThreshold", threshold_);
    // A wheel that is not operating keeps the new names and loads them when it starts.
    if (changed && runMode() == RunModeOperating)
        loadImages();
}

void GuiElementScrollWheel::onUiEvent(UiEvent& event)
{
    FidInnerScope entry(this);
    int x = 0, y = 0;
    // A press also catches a wheel that is spinning or settling. A step still queued then finds
    // the state Dragging and moves nothing.
    if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDown && state_ != Dragging) {
        WidgitUiEventPosition(event, &x, &y);
        ZLOG(sLog, 4, u"GuiElementScrollWheel::onUiEvent - setting mouse focus with (%u).\n",
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(focus_)));
        if (focus_ != nullptr)
            focus_->setMouseFocus(this);
        numSamples_ = 0;
        pressY_ = lastY_ = y;
        velocity_ = 0;
        moved_ = false;
        lastMoveTime_ = 0;
        state_ = Dragging;
        return;
    }
    if (state_ != Dragging)
        return;
    if (event.type == UiEventTypeMousePositionChange) {
        WidgitUiEventPosition(event, &x, &y);
        // Dragging upwards increases the position, one unit for each pixel.
        const int dy = lastY_ - y;
        // When the direction turns, the older samples are dropped, so the fling follows the last
        // movement and not an average of both. A distance of zero does not count as a turn.
        if (numSamples_ > 0 && (dy < 0) != (samples_[0] < 0) && dy != 0 && samples_[0] != 0) {
            numSamples_ = 1;
        } else {
            if (numSamples_ < MaxSamples)
                ++numSamples_;
            for (int i = numSamples_ - 1; i > 0; --i)
                samples_[i] = samples_[i - 1];
        }
        samples_[0] = dy;
        const double before = position_;
        position_ += dy;
        if (!circular_) {
            if (position_ > upper())
                position_ = upper();
            if (position_ < lower())
                position_ = lower();
        }
        moved(before);
        // Measured from the previous event, hence before lastY_ is replaced.
        if (std::abs(lastY_ - y) > MoveStamp)
            lastMoveTime_ = now();
        lastY_ = y;
        if (std::abs(y - pressY_) > MoveThreshold)
            moved_ = true;
        return;
    }
    if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateUp) {
        velocity_ = 0;
        // A wheel held still before the release gets no velocity. Otherwise it is the mean sample:
        // distances of 10 and then 6 give 8 units per step.
        if (moved_ && numSamples_ > 0 && now() - lastMoveTime_ < FlingWindow) {
            double sum = 0;
            for (int i = 0; i < numSamples_; ++i)
                sum += samples_[i];
            velocity_ = sum / numSamples_;
        }
        // Leaves Dragging before the focus goes, so an onUiFocusLost that may follow returns at
        // once and does not cancel the fling.
        endOfStep();
        numSamples_ = 0;
        GuiElementGiveUpFocus(focus_, this);
    }
}

void GuiElementScrollWheel::endOfStep()
{
    if (std::fabs(velocity_) < threshold_) {
        velocity_ = 0;
        settleStart_ = position_;
        state_ = Settling;
        settleSteps_ = SettleSteps;
        double target = GuiScrollWheelNearestDetent(position_, spacing_);
        if (!circular_) {
            // Turns back a detent too far outside the range. With spacing 50 and an upper limit of
            // 120, a position of 130 rounds to 150; that exceeds 145, so the target becomes 100.
            if (target > upper() + spacing_ / 2.0)
                target -= spacing_;
            else if (target < lower() - spacing_ / 2.0)
                target += spacing_;
        }
        settleTarget_ = target;
    } else {
        state_ = Spinning;
    }
    schedule();
}

void GuiElementScrollWheel::spinStep()
{
    const double before = position_;
    const int p = static_cast<int>(position_);
    int v = static_cast<int>(velocity_);
    const int S = spacing_;
    // r is the signed room before the next detent, one unit short of it in the direction away from
    // zero: 29 for p = 120 and -29 for p = -120. The branches below shift it by S when the wheel
    // turns the other way.
    int r = p > 0 ? S - (p % S) - 1 : 1 - (p % S) - S;
    position_ += v;
    if (velocity_ > 0) {
        if (r < 0)
            r += S;
        // A slow wheel cannot pass a detent but bounces off it. From p = 148 with v = 3 the room
        // is 1, so position 151 is reflected to 147 and the velocity becomes -2.25.
        if (v < 4) {
            if (v > r) {
                velocity_ = (bounce_ - 1) * velocity_;
                position_ -= 2 * (v - r);
            }
        } else {
            // A fast wheel passes and loses 2 of its velocity for each detent. From p = 140 with v
            // = 60 the room is 9, then 50, so two are counted and 56 remains. v is used up only
            // for counting; the position has already moved.
            while (v > r) {
                velocity_ -= 2;
                v -= r;
                r = S;
            }
        }
    } else {
        // The mirror image for turning back, with r and v both negative.
        if (r > 0)
            r -= S;
        if (v > -4) {
            if (v < r) {
                velocity_ = (bounce_ - 1) * velocity_;
                position_ -= 2 * (v - r);
            }
        } else {
            while (v < r) {
                velocity_ += 2;
                v -= r;
                r = -S;
            }
        }
    }
    if (!circular_) {
        const int half = S / 2 - 1;
        const int hi = upper(), lo = lower();
        if (position_ > hi) {
            // Running out of the range overshoots a little and stops; the settle that follows
            // brings it back. With spacing 50, half is 24, so a velocity of 5 ends 12 units past
            // the limit and one above 10 ends 24 past it. A wheel already bounced back is just
            // held at the limit.
            if (velocity_ > 0) {
                position_ = hi + (velocity_ <= 10 ? half * velocity_ * 0.1 : half);
                velocity_ = 0;
            } else {
                position_ = hi;
            }
        } else if (position_ < lo) {
            if (velocity_ < 0) {
                position_ = lo - (velocity_ >= -10 ? half * -velocity_ * 0.1 : half);
                velocity_ = 0;
            } else {
                position_ = lo;
            }
        }
    }
    moved(before);
    // Friction is applied after the move. endOfStep then decides with the reduced velocity whether
    // to spin on or settle.
    velocity_ *= 1 - friction_;
    endOfStep();
}

void GuiElementScrollWheel::settleStep()
{
    const double before = position_;
    const int n = settleSteps_;
    const double delta = settleTarget_ - settleStart_;
    // The second term spreads the remaining way over the remaining steps; the first adds a wobble
    // that shrinks with n. For a way of 12, the first step adds 0 + 1 and the second 11 * 0.5 * 12
    // * 0.025 + 1 = 2.65. n is at least 1 here, because the state turns Idle when the count
    // reaches 0.
    position_ += n * std::sin((SettleSteps - n) * Pi / 6) * delta * 0.025 + (settleTarget_ - position_) / n;
    settleSteps_ = n - 1;
    if (settleSteps_ == 0) {
        // Sets the exact target, so that rounding errors do not leave the wheel beside its detent.
        position_ = settleTarget_;
        state_ = Idle;
    }
    moved(before);
    if (settleSteps_ > 0)
        schedule();
}

}  // namespace

PoGuiScrollWheelTwodOverlay* NewGuiScrollWheelTwodOverlay(TwodRenderer* renderer)
{
    return ZAMTA_NEW(GuiScrollWheelTwodOverlay)(renderer);
}

PoGuiElementScrollWheel* NewGuiElementScrollWheel()
{
    return ZAMTA_NEW(GuiElementScrollWheel)();
}

int GuiScrollWheelFrame(double position)
{
    // The frame changes every two units. C++ division truncates towards zero, so a negative
    // position gives a negative remainder, which is moved up by one round: -3 yields -1 and so the
    // last frame.
    const int frame = (static_cast<int>(position) / 2) % GuiScrollWheelFrames;
    return frame < 0 ? frame + GuiScrollWheelFrames : frame;
}

double GuiScrollWheelNearestDetent(double position, int spacing)
{
    // Halves round away from zero: with spacing 50, 75 goes to 100 and -75 to -100. The spacing
    // must not be zero.
    return std::round(position / spacing) * spacing;
}
