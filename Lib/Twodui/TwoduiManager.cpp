/*
 * Decides which registered hot spot lies under the pointer and turns raw UI events into enter,
 * leave and event calls on that hot spot's user. A position query runs pick(), which tries the
 * pixel shapes first and then casts a ray at the 3-D shapes and backgrounds, leaving its result in
 * lastPick_ and lastPickHit_. An event addressed to the presence then makes that result the hover,
 * so the query has to come before the event. A left press on a hot spot takes the mouse focus, and
 * from then on events are routed by hover_ and pressed_ until the release. Tooltips and overlay
 * priority are answered from the same last pick.
 */
#include "Twodui/TwoduiManager.h"

#include "Fid/Fid.h"
#include "GuiElement/GuiElementFaces.h"
#include "LogApi/Log.h"
#include "Math/MathFunc.h"
#include "Math/MathGeometry.h"
#include "Tooltip/NativeWindowTooltipManager.h"
#include "Ui/PiUiFocusDistributor.h"
#include "Ui/PiUiWindow.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include <cstdint>

static LogFacilityHandle sLog(u"Twodui");

namespace {

// Serves both as the far limit and as the mark for "nothing solid hit yet": pick3d compares best
// with it exactly before it accepts a background.
constexpr double NoHitDistance = 1e12;
// Quads closer to the eye than this, and spheres or boxes whose centre is closer, are not hit. The
// limit also rejects quads behind the camera, whose distance comes out negative.
constexpr double NearestDistance = 0.1;

// Corner indices of the six box faces, in the order the quad test takes them.
constexpr int BoxFaces[6][4] = {{0, 1, 2, 3}, {1, 4, 7, 2}, {4, 5, 6, 7}, {5, 0, 3, 6}, {5, 4, 1, 0}, {3, 2, 7, 6}};

Triple Difference(const Triple& a, const Triple& b)
{
    Triple d;
    d.setToDifference(a, b);
    return d;
}

Triple Cross(const Triple& a, const Triple& b)
{
    Triple c;
    c.setToCrossProduct(a, b);
    return c;
}

// Twice the signed area of the triangle (a, b, c), in 32-bit arithmetic.
s32 DoubleArea(s32 ax, s32 ay, s32 bx, s32 by, s32 cx, s32 cy)
{
    // The products are formed unsigned, so they wrap modulo 2^32 instead of overflowing a signed
    // type. The sign of the result tells the winding: (0,0), (10,0), (0,10) gives 100, and
    // swapping the last two corners gives -100.
    return static_cast<s32>(static_cast<u32>(bx - ax) * static_cast<u32>(cy - ay) -
                            static_cast<u32>(cx - ax) * static_cast<u32>(by - ay));
}

s32 Abs32(s32 v)
{
    // Negating through unsigned keeps the most negative value defined: it comes back unchanged,
    // where a plain -v would overflow.
    return v < 0 ? static_cast<s32>(0u - static_cast<u32>(v)) : v;
}

StringId NameOf(const std::type_info& type)
{
    return InterfaceStringIdFromTypeInfo(type);
}

}  // namespace

class TwoduiManagerImpl;

// One registered region, linked into one of its manager's two lists. It watches its user, so that
// it goes away by itself when the user's domain ends.
class TwodHotSpot final : public FidTerminationWatch::Context
{
public:
    TwodHotSpot(TwoduiManagerImpl* manager, s32 kind, PixTwodHotSpotUser* user)
        : manager_(manager), kind_(kind), user_(user)
    {
        watch_.setContext(this);
        watch_.watch(user);
    }
    // Ends the watch first, so that no termination call can arrive for a deleted hot spot.
    ~TwodHotSpot() { watch_.watch(nullptr); }

    void onWatchedFidTerminated() override;

    TwoduiManagerImpl* manager_;
    s32 kind_;
    // Not owned. With a null user the hot spot can still be picked and can cover others, but
    // nothing is called for it.
    PixTwodHotSpotUser* user_;
    FidTerminationWatch watch_;
    // Neighbours in the manager's list, written by HotSpotList. Both are null when the hot spot is
    // alone in its list or not linked at all.
    TwodHotSpot* older_ = nullptr;
    TwodHotSpot* newer_ = nullptr;

    // Shape: quad corners or box corners, sphere centre and radius, box centre and bounding radius,
    // rectangle edges or triangle corners in p, and a priority for the pixel kinds and backgrounds.
    Triple corners_[8] = {};
    Triple centre_{0.0, 0.0, 0.0};
    double radius_ = 0.0;
    s32 p_[6] = {};
    float priority_ = 0.0f;
};

s32 TwodHotSpotKindOf(const TwodHotSpot* hotSpot)
{
    // Accepts null and answers the "none" kind for it, so callers need no check of their own.
    return hotSpot != nullptr ? hotSpot->kind_ : TwodHotSpotKindNone;
}

namespace {

// One end-linked list of hot spots, oldest to newest.
struct HotSpotList
{
    TwodHotSpot* oldest = nullptr;
    TwodHotSpot* newest = nullptr;

    // Adds at the newest end. The order matters to picking, because it settles which of two equal
    // candidates wins.
    void append(TwodHotSpot* h)
    {
        h->older_ = newest;
        h->newer_ = nullptr;
        if (newest != nullptr)
            newest->newer_ = h;
        else
            oldest = h;
        newest = h;
    }
    // The hot spot must be in this very list. A null neighbour is taken to mean the end of the
    // list, so unlinking one that is not linked here would reset oldest and newest and lose the
    // other entries.
    void unlink(TwodHotSpot* h)
    {
        if (h->older_ != nullptr)
            h->older_->newer_ = h->newer_;
        else
            oldest = h->newer_;
        if (h->newer_ != nullptr)
            h->newer_->older_ = h->older_;
        else
            newest = h->older_;
        h->older_ = h->newer_ = nullptr;
    }
};

}  // namespace

// The manager is handed out under several base classes, whose addresses within the object may
// differ. Casts to a particular base below are therefore part of the contract and not decoration.
class TwoduiManagerImpl final : public PixTwoduiManager,
                                public PiUiFocusHolder,
                                public PiUiEventSink,
                                public PiUiPresence,
                                public PixTooltipGenerator,
                                public PixTwodHotSpotManager,
                                public PixRenTwodPrioritizedElement,
                                public FidTerminationWatch::Context
{
public:
    TwoduiManagerImpl() { overrideWatch_.setContext(this); }
    ~TwoduiManagerImpl()
    {
        // Hot spots still registered are deleted without any call to their users.
        overrideWatch_.watch(nullptr);
        for (HotSpotList* list : {&list3d_, &list2d_})
            while (list->oldest != nullptr) {
                TwodHotSpot* h = list->oldest;
                list->unlink(h);
                delete h;
            }
    }

    // PixTwoduiManager
    PixTwodHotSpotManager* twodHotSpotManager() override { return this; }
    void setHostContext(void* context) override { hostContext_ = context; }
    void* hostContext() override { return hostContext_; }
    PiUiEventSink* uiEventSink() override { return this; }
    // Besides answering, this records the pick that onPresenceEvent, tooltipText and twodPriority
    // rely on afterwards.
    PiUiPresence* nearestUiPresence(int x, int y, double* distance) override { return pick(x, y, distance); }
    void setUiFocusDistributor(PiUiFocusDistributor* distributor) override { focus_ = distributor; }
    void setTooltipService(PixNativeWindowTooltips* service) override { tooltips_ = service; }
    void setUiWindow(PiUiWindow* window) override { window_ = window; }
    PiUiWindow* uiWindow() override { return window_; }
    void setCameraPos(const Triple& position) override
    {
        cameraPos_ = position;
        // Until a position has been given, pick3d finds nothing. Starting to operate clears the
        // flag, so the position has to be sent again after each start.
        cameraKnown_ = true;
    }
    void cameraPos(Triple* position) override { *position = cameraPos_; }
    void setCameraOri(const FastOri& orientation) override { cameraOri_ = orientation; }
    void cameraOri(FastOri* orientation) override { *orientation = cameraOri_; }
    void setCameraFov(double fov) override { fov_ = fov; }
    double cameraFov() override { return fov_; }
    void clearHover() override
    {
        FidInnerScope domain(this);
        clearHoverIf(true);
    }
    void clearHoverIf(bool clear) override
    {
        if (!clear || hover_ == nullptr)
            return;
        TwodHotSpot* h = hover_;
        // The hover is cleared before the user is told, so a handler that removes the hot spot or
        // clears the hover again finds nothing left to leave.
        hover_ = nullptr;
        hoverHit_ = TwodHotSpotHit();
        tellLeave(h);
    }

    TwodHotSpot* addSphereHotSpot(PixTwodHotSpotUser* user, const Triple& centre, double radius) override
    {
        FidInnerScope domain(this);
        TwodHotSpot* h = make(TwodHotSpotKindSphere, user);
        setSphere(h, centre, radius);
        return h;
    }
    TwodHotSpot* addBoxHotSpot(PixTwodHotSpotUser* user, const Triple* corners) override
    {
        FidInnerScope domain(this);
        TwodHotSpot* h = make(TwodHotSpotKindBox, user);
        setBox(h, corners);
        return h;
    }
    TwodHotSpot* addBackgroundHotSpot(PixTwodHotSpotUser* user, float priority) override
    {
        FidInnerScope domain(this);
        TwodHotSpot* h = make(TwodHotSpotKindBackground, user);
        h->priority_ = priority;
        return h;
    }
    TwodHotSpot* addTwoSidedQuadHotSpot(PixTwodHotSpotUser* user, const Triple& p0, const Triple& p1, const Triple& p2,
                                        const Triple& p3) override
    {
        FidInnerScope domain(this);
        TwodHotSpot* h = make(TwodHotSpotKindTwoSidedQuad, user);
        setQuad(h, p0, p1, p2, p3);
        return h;
    }
    TwodHotSpot* addTwodRectangleHotSpot(PixTwodHotSpotUser* user, int left, int top, int right, int bottom,
                                         float priority) override
    {
        FidInnerScope domain(this);
        TwodHotSpot* h = make(TwodHotSpotKindTwodRectangle, user);
        setPixels(h, {left, top, right, bottom, 0, 0}, priority);
        return h;
    }
    TwodHotSpot* addTwodTriangleHotSpot(PixTwodHotSpotUser* user, int x0, int y0, int x1, int y1, int x2, int y2,
                                        float priority) override
    {
        FidInnerScope domain(this);
        TwodHotSpot* h = make(TwodHotSpotKindTwodTriangle, user);
        setPixels(h, {x0, y0, x1, y1, x2, y2}, priority);
        return h;
    }

    void updateSphereHotSpot(TwodHotSpot* h, const Triple& centre, double radius) override
    {
        // A null handle, one of another manager or one of another kind is ignored without notice;
        // the other update methods do the same.
        if (!isKind(h, TwodHotSpotKindSphere))
            return;
        setSphere(h, centre, radius);
        changed(h);
    }
    void updateBoxHotSpot(TwodHotSpot* h, const Triple* corners) override
    {
        if (!isKind(h, TwodHotSpotKindBox) || corners == nullptr)
            return;
        setBox(h, corners);
        changed(h);
    }
    void updateTwoSidedQuadHotSpot(TwodHotSpot* h, const Triple& p0, const Triple& p1, const Triple& p2,
                                   const Triple& p3) override
    {
        if (!isKind(h, TwodHotSpotKindTwoSidedQuad))
            return;
        setQuad(h, p0, p1, p2, p3);
        changed(h);
    }
    void updateTwodRectangleHotSpot(TwodHotSpot* h, int left, int top, int right, int bottom, float priority) override
    {
        if (!isKind(h, TwodHotSpotKindTwodRectangle))
            return;
        setPixels(h, {left, top, right, bottom, 0, 0}, priority);
        changed(h);
    }
    void updateTwodTriangleHotSpot(TwodHotSpot* h, int x0, int y0, int x1, int y1, int x2, int y2,
                                   float priority) override
    {
        if (!isKind(h, TwodHotSpotKindTwodTriangle))
            return;
        setPixels(h, {x0, y0, x1, y1, x2, y2}, priority);
        changed(h);
    }

    void removeHotSpot(TwodHotSpot* h) override
    {
        // Reading manager_ needs a live handle: null is accepted, but one that has already been
        // removed is not.
        if (h == nullptr || h->manager_ != this)
            return;
        // Each pointer the manager may hold to this hot spot is cleared before the delete. A new
        // field that refers to hot spots needs the same treatment here. The user gets no leave
        // call and no release.
        if (hover_ == h) {
            hover_ = nullptr;
            hoverHit_.kind = TwodHotSpotKindNone;
        }
        if (pressed_ == h)
            pressed_ = nullptr;
        if (lastPick_ == h) {
            lastPick_ = nullptr;
            lastPickHit_ = TwodHotSpotHit();
        }
        if (tooltip_ == h)
            tooltip_ = nullptr;
        // listOf reads the kind from the hot spot, so the unlinking must come before the delete.
        listOf(h).unlink(h);
        delete h;
    }

    void deleteMe() override
    {
        // Hot spots still registered hear nothing, not even the release the focus loss would give.
        pressed_ = nullptr;
        hover_ = nullptr;
        // Runs after pressed_ is cleared, so that onUiFocusLost, if it is called from here,
        // returns at once.
        releaseMouseFocus();
        delete this;
    }

    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        // Only two states are kept. A differing mode starts the manager if it was not operating
        // and stops it if it was.
        if (runMode_ != RunModeOperating) {
            cameraKnown_ = false;
            runMode_ = RunModeOperating;
            return;
        }
        // Comes before pressed_ is cleared, unlike in deleteMe, so a pressed hot spot can still
        // get its release through onUiFocusLost.
        releaseMouseFocus();
        hover_ = nullptr;
        pressed_ = nullptr;
        hoverHit_ = TwodHotSpotHit();
        forwarding_ = false;
        setUiEventOverride(nullptr);
        lastPickX_ = lastPickY_ = 0;
        runMode_ = RunModeReboot;
    }
    int runMode() override { return runMode_; }

    void setUiEventOverride(PiUiEventSink* sink) override
    {
        override_ = sink;
        // The watch follows the pointer, null included, so that override_ is reset when the domain
        // of the current sink ends.
        overrideWatch_.watch(sink);
    }
    PiUiEventSink* uiEventOverride() override { return override_; }
    PiUiEventSink* myUiEventSink() override { return this; }
    PiUiFocusDistributor* uiFocusDistributor() override { return focus_; }


    // PiUiFocusHolder
    void onUiFocusLost() override
    {
        if (pressed_ == nullptr)
            return;
        TwodHotSpot* h = pressed_;
        // Cleared before the delivery, so a handler that causes another loss of focus does not
        // produce a second release.
        pressed_ = nullptr;
        // A made-up release, so that the user does not stay in the pressed state. It carries no
        // pointer position, and the hit passed with it is empty.
        UiEvent release;
        release.type = UiEventTypeLeftMouseButton;
        release.value0 = UiButtonStateUp;
        TwodHotSpotHit none;
        deliver(h, release, true, none);
    }

    // PiUiEventSink
    void onUiEvent(UiEvent& event) override
    {
        FidInnerScope domain(this);
        // While the override handles an event, forwarding_ is set. An event it hands back to this
        // sink is then processed below instead of going round to the override again.
        if (override_ != nullptr && !forwarding_) {
            forwarding_ = true;
            PiUiEventSink* sink = override_;
            FidGuardedCall(sink, [sink, &event] { sink->onUiEvent(event); });
            forwarding_ = false;
            return;
        }
        // Only pointer moves and the left and right buttons concern hot spots; other events go on
        // down the chain.
        if (event.type != UiEventTypeMousePositionChange && event.type != UiEventTypeLeftMouseButton &&
            event.type != UiEventTypeRightMouseButton) {
            passOn(event);
            return;
        }
        // The target is compared with the PiUiPresence base address, the same pointer that pick()
        // returns. Without the cast to that base the addresses might not match. Other targets mean
        // that the event came through the mouse focus.
        if (event.target == reinterpret_cast<PiUiEventTarget*>(static_cast<PiUiPresence*>(this)))
            onPresenceEvent(event);
        else
            onCapturedEvent(event);
    }

    // PiUiPresence
    void* getInterface(StringId name, int version) override
    {
        if (version > 0 || name.isNull())
            return nullptr;
        // The result travels as void*, so each branch casts to the exact base asked for. The
        // caller has to cast it back to that same type.
        if (name == NameOf(typeid(PiUiEventSink)))
            return static_cast<PiUiEventSink*>(this);
        if (name == NameOf(typeid(PixTooltipGenerator)))
            return static_cast<PixTooltipGenerator*>(this);
        if (name == NameOf(typeid(PixRenTwodPrioritizedElement)))
            return static_cast<PixRenTwodPrioritizedElement*>(this);
        return nullptr;
    }

    // PixTooltipGenerator
    const WChar* tooltipText(void* service, int* top, double*, int, int y) override
    {
        // The pointer has moved to another hot spot, or off them all, since the last call. The old
        // tooltip is hidden before the new text is fetched.
        if (lastPick_ != tooltip_) {
            if (tooltips_ != nullptr)
                tooltips_->hideTooltips();
            tooltip_ = lastPick_;
        }
        if (lastPick_ == nullptr || lastPick_->user_ == nullptr)
            return nullptr;
        return lastPick_->user_->twodHotSpotTooltipText(lastPick_, service, top, y);
    }

    // PixRenTwodPrioritizedElement
    float twodPriority() override
    {
        // Solid 3-D shapes and an empty pick have no overlay priority and answer 0; pixel shapes
        // and backgrounds answer the one they were registered with.
        if (lastPick_ == nullptr)
            return 0.0f;
        switch (lastPick_->kind_) {
        case TwodHotSpotKindBackground:
        case TwodHotSpotKindTwodRectangle:
        case TwodHotSpotKindTwodTriangle:
            return lastPick_->priority_;
        default:
            return 0.0f;
        }
    }

    // The override's domain ended.
    void onWatchedFidTerminated() override { override_ = nullptr; }

private:
    bool isKind(TwodHotSpot* h, s32 kind) const { return h != nullptr && h->manager_ == this && h->kind_ == kind; }

    HotSpotList& listOf(TwodHotSpot* h)
    {
        // Relies on the order of the kind values: the pixel kinds must be numbered from the
        // rectangle upwards and the others below it. Backgrounds belong in list3d_, because pick3d
        // is what looks for them.
        return h->kind_ >= TwodHotSpotKindTwodRectangle ? list2d_ : list3d_;
    }

    TwodHotSpot* make(s32 kind, PixTwodHotSpotUser* user)
    {
        TwodHotSpot* h = ZAMTA_NEW(TwodHotSpot)(this, kind, user);
        // Linked before its shape is set; the add method that called fills the shape in before it
        // returns.
        listOf(h).append(h);
        return h;
    }

    static void setSphere(TwodHotSpot* h, const Triple& centre, double radius)
    {
        h->centre_ = centre;
        h->radius_ = radius;
    }
    static void setQuad(TwodHotSpot* h, const Triple& p0, const Triple& p1, const Triple& p2, const Triple& p3)
    {
        h->corners_[0] = p0;
        h->corners_[1] = p1;
        h->corners_[2] = p2;
        h->corners_[3] = p3;
    }
    static void setBox(TwodHotSpot* h, const Triple* corners)
    {
        // corners must point to eight points. The centre is their average and the radius reaches
        // the farthest one: a cube from (0,0,0) to (1,1,1) gives centre (0.5,0.5,0.5) and radius
        // about 0.866. Picking uses this sphere as a quick test before the faces.
        Triple sum(0.0, 0.0, 0.0);
        for (int i = 0; i < 8; ++i) {
            h->corners_[i] = corners[i];
            sum.add(corners[i]);
        }
        sum.scale(1.0 / 8.0);
        h->centre_ = sum;
        double radius = 0.0;
        for (int i = 0; i < 8; ++i) {
            const double d = Triple::distance(sum, corners[i]);
            if (d > radius)
                radius = d;
        }
        h->radius_ = radius;
    }
    // Takes at most six values, the size of p_. Rectangles pass two zeros to fill it up.
    static void setPixels(TwodHotSpot* h, std::initializer_list<int> values, float priority)
    {
        int i = 0;
        for (int v : values)
            h->p_[i++] = v;
        h->priority_ = priority;
    }

    // After an update: a hovered hot spot that is not pressed and no longer under the pointer is
    // left at once.
    void changed(TwodHotSpot* h)
    {
        // A pressed hot spot keeps its hover even when it moves away from the pointer, since
        // captured events are still routed to it.
        if (h != hover_ || h == pressed_)
            return;
        // Tests again at the last known pointer position, because an update comes without a mouse
        // event.
        pick(lastPickX_, lastPickY_, nullptr);
        if (lastPick_ != h) {
            // Whatever now lies under the pointer is not entered here; that happens with the next
            // event delivered through the pick.
            hover_ = nullptr;
            tellLeave(h);
        }
    }

    PiUiPresence* pick(int x, int y, double* distance)
    {
        // Without a window there is no client size to test against, and the previous pick stays as
        // it was.
        if (window_ == nullptr)
            return nullptr;
        // Must be empty before the search: pick2d takes a non-null lastPick_ as the best candidate
        // so far.
        lastPick_ = nullptr;
        lastPickHit_ = TwodHotSpotHit();
        const int width = window_->clientWidth();
        const int height = window_->clientHeight();
        lastPickX_ = x;
        lastPickY_ = y;
        double best = NoHitDistance;
        // A pixel shape beats everything in 3-D and reports distance 0. Outside the client area,
        // as can happen during a captured drag, only the ray test is made.
        if (0 <= x && x < width && 0 <= y && y < height && pick2d(x, y)) {
            best = 0.0;
        } else {
            lastPick_ = pick3d(x, y, width, height, &best);
        }
        if (lastPick_ == nullptr)
            return nullptr;
        // For a background this is NoHitDistance, so it ranks behind anything solid. The output is
        // left untouched when nothing is picked.
        if (distance != nullptr)
            *distance = best;
        return this;
    }

    bool pick2d(int x, int y)
    {
        for (TwodHotSpot* h = list2d_.oldest; h != nullptr; h = h->newer_) {
            // Only a strictly higher priority replaces the candidate, so of two overlapping shapes
            // at 0.51 the older one stays.
            if (lastPick_ != nullptr && !(lastPick_->priority_ < h->priority_))
                continue;
            const s32* p = h->p_;
            if (h->kind_ == TwodHotSpotKindTwodRectangle) {
                // All four edges belong to the rectangle: with left 10 and right 20, both x = 10
                // and x = 20 hit.
                if (!(p[0] <= x && x <= p[2] && p[1] <= y && y <= p[3]))
                    continue;
                lastPick_ = h;
                lastPickHit_ = TwodHotSpotHit();
                lastPickHit_.kind = TwodHotSpotKindTwodRectangle;
                const double w = static_cast<double>(p[2]) - p[0];
                const double hgt = static_cast<double>(p[3]) - p[1];
                // Runs from 0 at the left edge to 1 at the right one: x = 15 between 10 and 20
                // gives 0.5. A rectangle without width gives 0.5 instead of dividing by zero.
                lastPickHit_.u = w <= 1e-12 ? 0.5 : (x - p[0]) / w;
                lastPickHit_.v = hgt <= 1e-12 ? 0.5 : (y - p[1]) / hgt;
            } else {
                // A point inside splits the triangle into three parts that add up to the whole;
                // outside, the parts add up to more. For (0,0), (10,0), (0,10) the whole is 100:
                // the point (2,2) gives 20 + 20 + 60 = 100 and hits, while (10,10) gives 300 and
                // misses. Absolute values make the winding irrelevant.
                const s32 whole = Abs32(DoubleArea(p[0], p[1], p[2], p[3], p[4], p[5]));
                const s32 parts = Abs32(DoubleArea(p[0], p[1], p[2], p[3], x, y)) +
                                  Abs32(DoubleArea(p[0], p[1], p[4], p[5], x, y)) +
                                  Abs32(DoubleArea(p[2], p[3], p[4], p[5], x, y));
                if (whole < parts)
                    continue;
                lastPick_ = h;
                lastPickHit_ = TwodHotSpotHit();
                lastPickHit_.kind = TwodHotSpotKindTwodTriangle;
                lastPickHit_.x = x - p[0];
                lastPickHit_.y = y - p[1];
            }
        }
        return lastPick_ != nullptr;
    }

    // Returns the winner but writes its details straight into lastPickHit_, so each branch that
    // takes a new candidate must replace the hit as well.
    TwodHotSpot* pick3d(int x, int y, int width, int height, double* bestOut)
    {
        if (!cameraKnown_)
            return nullptr;
        // The distance in pixels from the eye to the screen plane. fov_ is the horizontal angle in
        // degrees, and dividing by 360 instead of 180 halves it: 90 degrees and a width of 640
        // give 320.
        const double focal = width / (2.0 * MathTan(fov_ * 3.14159265358979323846 / 360.0));
        // Offsets of the pixel's centre from the middle of the view, right and up being positive.
        // In a view of 640 by 480, pixel (0,0) gives a = -319.5 and b = 239.5.
        const double a = (x + 0.5) - width / 2.0;
        const double b = height / 2.0 - (y + 0.5);
        Triple d(0.0, 0.0, 0.0);
        d.addScaled(cameraOri_.front(), focal);
        d.addScaled(cameraOri_.right(), a);
        d.addScaled(cameraOri_.up(), b);
        if (d.length() < 1e-12)
            return nullptr;
        // With unit length, the ray parameter t below is a true distance and can be compared with
        // the distances to sphere centres.
        d.normalize();

        double best = NoHitDistance;
        float bestBackground = 0.0f;
        TwodHotSpot* bestSpot = nullptr;
        for (TwodHotSpot* h = list3d_.oldest; h != nullptr; h = h->newer_) {
            switch (h->kind_) {
            case TwodHotSpotKindTwoSidedQuad: {
                const Triple* P = h->corners_;
                double signs[4];
                for (int i = 0; i < 4; ++i) {
                    const Triple e = Difference(P[(i + 1) % 4], P[i]);
                    // The cross product is the normal of the plane through the eye and one edge;
                    // its product with the ray tells on which side of that plane the ray runs.
                    // Equal signs for all four edges mean that it passes through the quad, and
                    // accepting either sign makes the quad two-sided.
                    signs[i] = Triple::dotProduct(Cross(e, Difference(P[i], cameraPos_)), d);
                }
                const bool allPositive = signs[0] >= 0 && signs[1] >= 0 && signs[2] >= 0 && signs[3] >= 0;
                const bool allNegative = signs[0] <= 0 && signs[1] <= 0 && signs[2] <= 0 && signs[3] <= 0;
                if (!allPositive && !allNegative)
                    break;
                const Triple n = Cross(Difference(P[0], P[3]), Difference(P[1], P[0]));
                // Distance along the ray to the quad's plane. The length and direction of n cancel
                // out. A ray parallel to the plane gives infinity or not-a-number, and the negated
                // test below rejects both.
                const double t = Triple::dotProduct(n, Difference(P[0], cameraPos_)) / Triple::dotProduct(n, d);
                if (!(t < best && t >= NearestDistance && t < NoHitDistance))
                    break;
                best = t;
                bestSpot = h;
                Triple hitPoint = cameraPos_;
                hitPoint.addScaled(d, t);
                lastPickHit_ = TwodHotSpotHit();
                lastPickHit_.kind = TwodHotSpotKindTwoSidedQuad;
                // Expresses the hit point along the edges from corner 0 to corner 1 and from
                // corner 0 to corner 3.
                Triple::parameterizePointInPlane(Difference(P[1], P[0]), Difference(P[3], P[0]), P[0], hitPoint,
                                                 &lastPickHit_.u, &lastPickHit_.v);
                break;
            }
            case TwodHotSpotKindSphere: {
                double s = 0.0;
                if (!sphereHit(h, d, best, &s))
                    break;
                best = s;
                bestSpot = h;
                lastPickHit_ = TwodHotSpotHit();
                lastPickHit_.kind = TwodHotSpotKindSphere;
                if (h->radius_ <= 0.0) {
                    lastPickHit_.u = 0.5;
                    lastPickHit_.v = 0.0;
                }
                break;
            }
            case TwodHotSpotKindBox: {
                double s = 0.0;
                // The enclosing sphere rules out most misses cheaply and also supplies the
                // distance by which the box is ranked.
                if (!sphereHit(h, d, best, &s))
                    break;
                for (int face = 0; face < 6; ++face) {
                    const int* c = BoxFaces[face];
                    Triple hitPoint;
                    if (!MathRayCastQuad(cameraPos_, cameraOri_, fov_, x, y, width, height, h->corners_[c[0]],
                                         h->corners_[c[1]], h->corners_[c[2]], h->corners_[c[3]], &hitPoint))
                        continue;
                    // The box competes with its centre distance, not with that of the face point.
                    // The first face hit in table order ends the search and is the one reported.
                    best = s;
                    bestSpot = h;
                    lastPickHit_ = TwodHotSpotHit();
                    lastPickHit_.kind = TwodHotSpotKindBox;
                    lastPickHit_.point = hitPoint;
                    lastPickHit_.face = face;
                    break;
                }
                break;
            }
            case TwodHotSpotKindBackground:
                // A background counts only while nothing solid has been hit. As best stays at
                // NoHitDistance, a solid shape later in the list still replaces it. On equal
                // priority the newer background wins, the reverse of pick2d, and negative
                // priorities are not picked.
                if (best != NoHitDistance || !(h->priority_ >= bestBackground))
                    break;
                bestBackground = h->priority_;
                bestSpot = h;
                lastPickHit_ = TwodHotSpotHit();
                lastPickHit_.kind = TwodHotSpotKindBackground;
                lastPickHit_.x = x;
                lastPickHit_.y = y;
                break;
            default:
                break;
            }
        }
        *bestOut = best;
        return bestSpot;
    }

    // The ray passes within the radius of the centre, which lies at least 0.1 and less than best
    // away; *s receives that distance.
    bool sphereHit(const TwodHotSpot* h, const Triple& d, double best, double* s) const
    {
        const Triple v = Difference(h->centre_, cameraPos_);
        const double distance = v.length();
        Triple along;
        // Goes as far along the ray as the centre is from the eye and compares that point with the
        // centre. For a centre 10 units straight ahead the difference is zero, and the distance
        // reported is 10, not that of the sphere's surface.
        along.setToScaled(d, distance);
        along.subtract(v);
        if (!(along.lengthSquared() <= h->radius_ * h->radius_ && distance < best && distance >= NearestDistance))
            return false;
        *s = distance;
        return true;
    }

    // An event delivered through the pick.
    void onPresenceEvent(UiEvent& event)
    {
        TwodHotSpot* previous = hover_;
        TwodHotSpot* next = lastPick_;
        // The new hover is stored before the leave and enter calls, so a handler that asks for
        // something or removes a hot spot acts on the current state.
        hover_ = next;
        hoverHit_ = lastPickHit_;
        if (previous != nullptr && previous != next)
            tellLeave(previous);
        if (next != nullptr && next != previous)
            tellEnter(next);

        if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateDown) {
            // A press is still open although a new one arrives, so its release went missing. The
            // old hot spot gets a made-up one with the new event's position before the new press
            // begins.
            if (pressed_ != nullptr) {
                TwodHotSpot* old = pressed_;
                pressed_ = nullptr;
                UiEvent release;
                release.type = UiEventTypeLeftMouseButton;
                release.modifierFlags = event.modifierFlags;
                release.value0 = UiButtonStateUp;
                release.value1 = event.value1;
                release.value2 = event.value2;
                TwodHotSpotHit none;
                deliver(old, release, true, none);
                if (focus_ != nullptr)
                    focus_->setMouseFocus(nullptr);
            }
            // Reads the field again instead of next: a handler called above may have removed the
            // hot spot, and removeHotSpot then has cleared hover_.
            pressed_ = hover_;
            if (hover_ != nullptr) {
                if (focus_ != nullptr) {
                    ZLOG(sLog, 4, u"TwoduiManager::onUiEvent - setting mouse focus with (%u).\n",
                         static_cast<unsigned>(reinterpret_cast<uintptr_t>(focus_)));
                    focus_->setMouseFocus(this);
                }
            } else {
                releaseMouseFocus();
            }
        }
        if (hover_ != nullptr) {
            // The handler receives the hit by a reference it can write to; the copy keeps its
            // changes out of hoverHit_.
            TwodHotSpotHit hit = hoverHit_;
            deliver(hover_, event, false, hit);
        } else {
            passOn(event);
        }
    }

    // An event that reached the manager as the mouse-focus holder.
    void onCapturedEvent(UiEvent& event)
    {
        // The focus is held but nothing is pressed, for example because the pressed hot spot was
        // removed. The focus is given back and the event goes on.
        if (pressed_ == nullptr) {
            if (focus_ != nullptr)
                focus_->setMouseFocus(nullptr);
            passOn(event);
            return;
        }
        int x = 0, y = 0;
        // A move carries its position in value0 and value1. For buttons value0 is the button
        // state, so the position sits one place further on.
        if (event.type == UiEventTypeMousePositionChange) {
            x = event.value0;
            y = event.value1;
        } else {
            x = event.value1;
            y = event.value2;
        }
        pick(x, y, nullptr);
        TwodHotSpotHit hit;
        // Details are passed only while the pointer is over the hovered hot spot; anywhere else
        // the user gets an empty hit and can tell that the pointer has left. No enter or leave
        // calls are made during capture.
        if (lastPick_ != nullptr && lastPick_ == hover_)
            hit = lastPickHit_;
        hoverHit_ = hit;
        // hover_ may have been cleared since the press, for instance by clearHover; the pressed
        // hot spot then takes the event.
        TwodHotSpot* target = hover_ != nullptr ? hover_ : pressed_;
        if (event.type == UiEventTypeLeftMouseButton && event.value0 == UiButtonStateUp) {
            deliver(target, event, true, hit);
            // Cleared after the delivery but before the focus is given up, so that losing the
            // focus does not send a second release.
            pressed_ = nullptr;
            if (focus_ != nullptr)
                focus_->setMouseFocus(nullptr);
            return;
        }
        deliver(target, event, true, hit);
    }

    void deliver(TwodHotSpot* h, UiEvent& event, bool captured, TwodHotSpotHit& hit)
    {
        PixTwodHotSpotUser* user = h->user_;
        // User code is called from here and from the two methods below, and it may remove h.
        // Callers have to read their fields again afterwards and not rely on a hot spot they held
        // before.
        if (user != nullptr)
            FidGuardedCall(user, [&] { user->onTwodHotSpotUiEvent(event, h, captured, hit); });
    }
    void tellEnter(TwodHotSpot* h)
    {
        PixTwodHotSpotUser* user = h->user_;
        if (user != nullptr)
            FidGuardedCall(user, [user, h] { user->onTwodHotSpotEnter(h); });
    }
    void tellLeave(TwodHotSpot* h)
    {
        PixTwodHotSpotUser* user = h->user_;
        if (user != nullptr)
            FidGuardedCall(user, [user, h] { user->onTwodHotSpotLeave(h); });
    }

    void passOn(UiEvent& event)
    {
        // With no distributor or no further sink the event is dropped.
        PiUiEventSink* sink = focus_ != nullptr ? focus_->passOnUiEventSink() : nullptr;
        if (sink != nullptr)
            sink->onUiEvent(event);
    }

    void releaseMouseFocus()
    {
        // Gives the focus up only if this manager holds it, so another holder's capture is left
        // alone.
        if (focus_ != nullptr && focus_->mouseFocus() == static_cast<PiUiFocusHolder*>(this))
            focus_->setMouseFocus(nullptr);
    }

    void* hostContext_ = nullptr;
    PiUiFocusDistributor* focus_ = nullptr;
    PixNativeWindowTooltips* tooltips_ = nullptr;
    PiUiWindow* window_ = nullptr;
    PiUiEventSink* override_ = nullptr;
    FidTerminationWatch overrideWatch_;
    int runMode_ = RunModeReboot;
    bool cameraKnown_ = false;
    bool forwarding_ = false;
    Triple cameraPos_{0.0, 0.0, 0.0};
    FastOri cameraOri_{0.0f, 0.0f, 0.0f, 1.0f};
    double fov_ = 0.0;
    HotSpotList list3d_;
    HotSpotList list2d_;
    // The hot spot last entered and not yet left. It lags behind lastPick_, which changes with
    // each query, until the next event delivered through the pick.
    TwodHotSpot* hover_ = nullptr;
    // Set from a left press until its release. It may differ from hover_ in between.
    TwodHotSpot* pressed_ = nullptr;
    TwodHotSpotHit hoverHit_;
    TwodHotSpot* lastPick_ = nullptr;
    TwodHotSpotHit lastPickHit_;
    int lastPickX_ = 0;
    int lastPickY_ = 0;
    // The hot spot the tooltip was last asked for. It is compared with lastPick_ and not
    // dereferenced.
    TwodHotSpot* tooltip_ = nullptr;
};

void TwodHotSpot::onWatchedFidTerminated()
{
    // Deletes this object, so nothing here may touch a member after the call. The user is not
    // called, its domain having ended.
    manager_->removeHotSpot(this);
}

PixTwoduiManager* NewTwoduiManager()
{
    // The caller owns the manager and ends it with deleteMe(). It starts out not operating, with
    // no window, focus distributor or camera position.
    return ZAMTA_NEW(TwoduiManagerImpl)();
}
