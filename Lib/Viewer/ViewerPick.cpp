/*
 * Turns a viewport pixel into a line segment in the world and uses such segments to find the
 * nearest clickable presence under that pixel. Picking first asks the directory for presences
 * along one long segment, then tests each candidate with a segment of its own, first against its
 * bounding sphere and then through its click test.
 */
#include "Viewer/ViewerPick.h"

#include "Camera/PixAnimoCam.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Math/MathGeometry.h"
#include "Som/SomViewable.h"
#include "World/PixWobPresenceDirectory.h"
#include "Dira/PoxSubthobMan.h"

void ViewRayForPixel(const CameraView& view, int x, int y, int width, int height, double length, Triple* end,
                     Triple* start)
{
    // Leaves both outputs untouched, as does a projection type other than 0 or 1, so callers must
    // check these first.
    if (width <= 0 || height <= 0)
        return;
    if (view.projectionType == 0) {
        if (start != nullptr)
            *start = view.position;
        MathRayCast(view.position, view.orientation, view.fieldOfView, x, y, width, height, length, end);
    } else if (view.projectionType == 1) {
        Triple right, up, backward;
        view.orientation.rightUpBackward(&right, &up, &backward);
        const double s = view.orthographicWidth / width;
        // Orthographic rays are parallel, so the pixel shifts the start instead of the direction.
        // With width 800 and orthographicWidth 40, s is 0.05 and x = 0 gives a = -19.975.
        const double a = ((x + 0.5) - width * 0.5) * s;
        const double b = (height * 0.5 - (y + 0.5)) * s;
        Triple from = view.position;
        from.addScaled(right, a);
        from.addScaled(up, b);
        if (start != nullptr)
            *start = from;
        from.subtractScaled(backward, length);
        *end = from;
    }
}

PiWobPresence* PickNearestClickableWob(int x, int y, int width, int height, const CameraView& view,
                                       PixWobPresenceDirectory* directory, PixViewerPickFilter* filter,
                                       double* distance, double length)
{
    PiWobPresence* best = nullptr;
    // Also the limit for hits and the distance reported when nothing is hit: length 100 gives 1000
    // with a null result.
    double bestDistance = length * 10.0;
    const bool hasRay = width > 0 && height > 0 && (view.projectionType == 0 || view.projectionType == 1);
    PixWobPresenceIterator* it = nullptr;
    Triple rayStart(0, 0, 0);
    if (hasRay && directory != nullptr) {
        Triple end;
        ViewRayForPixel(view, x, y, width, height, length, &end, &rayStart);
        FidGuardedCall(nullptr, [&] { it = directory->presencesOnLine(rayStart, end); });
    }
    if (it != nullptr) {
        for (;;) {
            // Reset on each pass, so a call that delivers nothing ends the loop.
            PiWobPresence* presence = nullptr;
            FidGuardedCall(nullptr, [&] { presence = it->nextPresence(); });
            if (presence == nullptr)
                break;
            if (filter != nullptr && filter->excludes(presence))
                continue;
            Triple centre(0, 0, 0);
            double radius = 0.0;
            PixWobClickable* clickable = nullptr;
            FidGuardedCall(presence, [&] {
                if (presence->presenceDoid() == 0)
                    return;
                if (presence->presencePositionAt(presence->presenceStep(), &centre, &radius) != 0)
                    return;
                clickable = static_cast<PixWobClickable*>(
                    presence->presenceQueryInterface(InterfaceStringId<PixWobClickable>(), -1));
            });
            if (clickable == nullptr)
                continue;
            Triple start, end;
            const double d = Triple::distance(rayStart, centre);
            // Long enough to pass the sphere's far side: distance 10 and radius 2 give 24, while
            // the far side is at 12.
            ViewRayForPixel(view, x, y, width, height, 2.0 * (d + radius), &end, &start);
            Triple touch;
            if (!MathLineIntersectsOrContainedBySphere(start, end, centre, radius, &touch))
                continue;
            Triple point;
            bool hit = false;
            FidGuardedCall(clickable, [&] { hit = clickable->clickTest(start, end, &point); });
            if (!hit)
                continue;
            const double along = Triple::distance(start, point);
            // Strict comparison: of two equally near hits the first one found stays.
            if (along < bestDistance) {
                bestDistance = along;
                best = presence;
            }
        }
        FidGuardedCall(nullptr, [&] { it->releaseIterator(); });
    }
    if (distance != nullptr)
        *distance = bestDistance;
    return best;
}
