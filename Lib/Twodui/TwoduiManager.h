// The 2-D UI manager of a 3-D view: users register hot spots (spheres, boxes, two-sided quads and
// backgrounds in world space; rectangles and triangles in window pixels); the manager picks the hot
// spot under the pointer, tells users when the pointer enters and leaves theirs, hands them mouse
// events with the place hit, keeps the mouse while a hot spot is pressed and answers tooltips.
#pragma once

#include "Math/FastOri.h"
#include "Math/Triple.h"
#include "Ui/UiEvent.h"
#include "ZamtaBase/ZamtaBase.h"

class PiUiFocusDistributor;
class PiUiPresence;
class PiUiWindow;
class PixNativeWindowTooltips;
class TwodHotSpot;

// The full client publishes its manager under TwoduiManagerEnvName (Env/EnvAccessors.h).

enum TwodHotSpotKind : s32
{
    TwodHotSpotKindNone = 0,
    TwodHotSpotKindTwoSidedQuad = 1,
    TwodHotSpotKindSphere = 2,
    TwodHotSpotKindBox = 3,
    TwodHotSpotKindBackground = 4,
    TwodHotSpotKindTwodRectangle = 5,
    TwodHotSpotKindTwodTriangle = 6,
};

// Where on its shape the pointer hit a hot spot. Which fields hold depends on the kind:
// quad u, v (hit = P0 + u (P1 - P0) + v (P3 - P0)); sphere u = 0.5, v = 0 for a radius of 0 or
// less; box point and face; background x, y in pixels; rectangle u, v in [0, 1]; triangle x, y
// relative to its first corner. Kind 0 holds no position.
struct TwodHotSpotHit
{
    s32 kind = TwodHotSpotKindNone;
    double u = 0.0;
    double v = 0.0;
    Triple point{0.0, 0.0, 0.0};
    s32 face = 0;
    s32 x = 0;
    s32 y = 0;
};

// Implemented by hot-spot owners. The first three are called inside a fault guard and the user's
// domain: a fault there ends the user's domain, not the manager.
class PixTwodHotSpotUser
{
public:
    virtual void onTwodHotSpotUiEvent(UiEvent& event, TwodHotSpot* hotSpot, bool captured, TwodHotSpotHit& hit) = 0;
    virtual void onTwodHotSpotEnter(TwodHotSpot* hotSpot) = 0;
    virtual void onTwodHotSpotLeave(TwodHotSpot* hotSpot) = 0;
    // The tooltip of the hot spot (null for none); the other arguments are those of the request.
    virtual const WChar* twodHotSpotTooltipText(TwodHotSpot* hotSpot, void* service, int* top, int y) = 0;

protected:
    ~PixTwodHotSpotUser() = default;
};

// The face hot-spot owners use. Box corners are eight points; faces 0 to 5 are the corner quads
// (0 1 2 3), (1 4 7 2), (4 5 6 7), (5 0 3 6), (5 4 1 0), (3 2 7 6).
class PixTwodHotSpotManager
{
public:
    virtual PiUiPresence* nearestUiPresence(int x, int y, double* distance) = 0;
    virtual PiUiWindow* uiWindow() = 0;
    virtual void cameraPos(Triple* position) = 0;
    virtual void cameraOri(FastOri* orientation) = 0;
    virtual double cameraFov() = 0;
    virtual TwodHotSpot* addSphereHotSpot(PixTwodHotSpotUser* user, const Triple& centre, double radius) = 0;
    virtual TwodHotSpot* addBoxHotSpot(PixTwodHotSpotUser* user, const Triple* corners) = 0;
    virtual TwodHotSpot* addBackgroundHotSpot(PixTwodHotSpotUser* user, float priority) = 0;
    virtual TwodHotSpot* addTwoSidedQuadHotSpot(PixTwodHotSpotUser* user, const Triple& p0, const Triple& p1,
                                                const Triple& p2, const Triple& p3) = 0;
    virtual TwodHotSpot* addTwodRectangleHotSpot(PixTwodHotSpotUser* user, int left, int top, int right, int bottom,
                                                 float priority) = 0;
    virtual TwodHotSpot* addTwodTriangleHotSpot(PixTwodHotSpotUser* user, int x0, int y0, int x1, int y1, int x2,
                                                int y2, float priority) = 0;
    virtual void updateSphereHotSpot(TwodHotSpot* hotSpot, const Triple& centre, double radius) = 0;
    virtual void updateBoxHotSpot(TwodHotSpot* hotSpot, const Triple* corners) = 0;
    virtual void updateTwoSidedQuadHotSpot(TwodHotSpot* hotSpot, const Triple& p0, const Triple& p1, const Triple& p2,
                                           const Triple& p3) = 0;
    virtual void updateTwodRectangleHotSpot(TwodHotSpot* hotSpot, int left, int top, int right, int bottom,
                                            float priority) = 0;
    virtual void updateTwodTriangleHotSpot(TwodHotSpot* hotSpot, int x0, int y0, int x1, int y1, int x2, int y2,
                                           float priority) = 0;
    virtual void removeHotSpot(TwodHotSpot* hotSpot) = 0;

protected:
    ~PixTwodHotSpotManager() = default;
};

// The host's face: the view that owns the manager keeps its window, camera and focus distributor
// up to date and asks it for the presence at the pointer.
class PixTwoduiManager
{
public:
    virtual PixTwodHotSpotManager* twodHotSpotManager() = 0;
    virtual void setHostContext(void* context) = 0;
    virtual void* hostContext() = 0;
    virtual PiUiEventSink* uiEventSink() = 0;
    // The manager's presence when a hot spot lies under (x, y), else null; *distance receives 0 for
    // a pixel hot spot, the distance along the ray for 3-D ones (1e12 for a background).
    virtual PiUiPresence* nearestUiPresence(int x, int y, double* distance) = 0;
    virtual void setUiFocusDistributor(PiUiFocusDistributor* distributor) = 0;
    virtual void setTooltipService(PixNativeWindowTooltips* service) = 0;
    virtual void setUiWindow(PiUiWindow* window) = 0;
    virtual PiUiWindow* uiWindow() = 0;
    virtual void setCameraPos(const Triple& position) = 0;
    virtual void cameraPos(Triple* position) = 0;
    virtual void setCameraOri(const FastOri& orientation) = 0;
    virtual void cameraOri(FastOri* orientation) = 0;
    // Horizontal field of view in degrees.
    virtual void setCameraFov(double fov) = 0;
    virtual double cameraFov() = 0;
    virtual void clearHover() = 0;
    virtual void clearHoverIf(bool clear) = 0;
    virtual TwodHotSpot* addSphereHotSpot(PixTwodHotSpotUser* user, const Triple& centre, double radius) = 0;
    virtual TwodHotSpot* addTwoSidedQuadHotSpot(PixTwodHotSpotUser* user, const Triple& p0, const Triple& p1,
                                                const Triple& p2, const Triple& p3) = 0;
    virtual TwodHotSpot* addTwodRectangleHotSpot(PixTwodHotSpotUser* user, int left, int top, int right, int bottom,
                                                 float priority) = 0;
    virtual TwodHotSpot* addTwodTriangleHotSpot(PixTwodHotSpotUser* user, int x0, int y0, int x1, int y1, int x2,
                                                int y2, float priority) = 0;
    virtual void updateSphereHotSpot(TwodHotSpot* hotSpot, const Triple& centre, double radius) = 0;
    virtual void updateTwoSidedQuadHotSpot(TwodHotSpot* hotSpot, const Triple& p0, const Triple& p1, const Triple& p2,
                                           const Triple& p3) = 0;
    virtual void updateTwodRectangleHotSpot(TwodHotSpot* hotSpot, int left, int top, int right, int bottom,
                                            float priority) = 0;
    virtual void updateTwodTriangleHotSpot(TwodHotSpot* hotSpot, int x0, int y0, int x1, int y1, int x2, int y2,
                                           float priority) = 0;
    virtual void removeHotSpot(TwodHotSpot* hotSpot) = 0;
    virtual void deleteMe() = 0;
    // 1 stopped, 3 operating.
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // While set, every UI event goes to the override instead (null clears it).
    virtual void setUiEventOverride(PiUiEventSink* sink) = 0;
    virtual PiUiEventSink* uiEventOverride() = 0;
    virtual PiUiEventSink* myUiEventSink() = 0;
    virtual PiUiFocusDistributor* uiFocusDistributor() = 0;

protected:
    ~PixTwoduiManager() = default;
};

// The priority by which the 2-D overlay orders the manager among other elements.
class PixRenTwodPrioritizedElement
{
public:
    // The priority of the hot spot last picked (0 for none and for spheres, boxes and quads).
    virtual float twodPriority() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixRenTwodPrioritizedElement() = default;
};

// The shape a hot spot has, for its owner's and the tests' inspection.
s32 TwodHotSpotKindOf(const TwodHotSpot* hotSpot);

PixTwoduiManager* NewTwoduiManager();
