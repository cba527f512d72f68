// The standard position protocol of a world object over its global and local records (any pair of
// records with the standard members): the position a local record gives in the reference frame of
// the global one, and a move that keeps the frame while the position stays within its reach.
#pragma once

#include "Dob/DobPosition.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cmath>

// Farther than this from the world centre is a position; nearer is refused.
constexpr double WobMinPlaceRadius = 3000000.0;
// A position this far from the frame's origin on an axis needs a new frame.
constexpr double WobFrameReach = 1024.0;

enum class WobPlaceResult
{
    Ok,
    Unusable,
};

template <class Global>
void WobSetFrame(DobRefFrame* frame, const Global& global)
{
    DobGlobalPos g{};
    g.r = global.globalPos.r;
    g.theta = global.globalPos.theta;
    g.phi = global.globalPos.phi;
    frame->setDobGlobalPos(g);
}

// The position of the local record in the frame; false (nothing written) when its parity is not
// the global record's.
template <class Global, class Local>
bool WobLocalPosition(const DobRefFrame& frame, const Global& global, const Local& local, Triple* out)
{
    const auto& l = local.local;
    if (l.globalParity != global.globalParity)
        return false;
    const auto& p = l.posMode == 1 ? l.hidden.localPos : l.outAndAbout.localPos;
    *out = frame.toGlobal(Triple(p.localX, p.localY, p.localZ));
    return true;
}

// Places the object at position (layer kept even for a refused delete). A position 1,024 or more
// from the frame's origin on an axis, or without a frame, centres a new frame on it, flips the
// parity and rewrites the global record (*newFrame set). The local position is quantised as sent.
template <class Global, class Local>
WobPlaceResult WobPlace(DobRefFrame* frame, Global* global, Local* local, const Triple& position, u32 layer,
                        bool remove, bool* newFrame)
{
    *newFrame = false;
    if (!remove && !(position.length() > WobMinPlaceRadius))
        return WobPlaceResult::Unusable;
    global->globalLayer = layer & 0xFFu;
    if (remove)
        return WobPlaceResult::Unusable;
    const Triple d = frame->toLocal(position);
    if (!frame->isValid() || std::fabs(d.x()) >= WobFrameReach || std::fabs(d.y()) >= WobFrameReach ||
        std::fabs(d.z()) >= WobFrameReach) {
        frame->setFromPos(position);
        global->globalParity ^= 1u;
        const DobGlobalPos g = frame->getDobGlobalPos();
        global->globalPos.r = g.r;
        global->globalPos.theta = g.theta;
        global->globalPos.phi = g.phi;
        *newFrame = true;
    }
    local->local.globalParity = global->globalParity;
    DobLocalPos q{};
    DobGetPosByDobRefFrame(position, *frame, &q);
    auto& out = local->local.posMode == 1 ? local->local.hidden.localPos : local->local.outAndAbout.localPos;
    out.localX = q.localX;
    out.localY = q.localY;
    out.localZ = q.localZ;
    return WobPlaceResult::Ok;
}

// A heading on the record's grid of 0.2 degrees from -181.
inline double WobRoundHeading(double heading)
{
    return std::trunc((heading + 181.0) * 5.0 + 0.5) / 5.0 - 181.0;
}
