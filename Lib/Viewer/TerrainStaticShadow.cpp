/*
 * Makes the shadow that one object throws on the terrain and keeps it registered with the terrain
 * database. recompute books a delayed event, whose handler runs computeShadow. That measures the
 * object's pieces along the light, picks a square of terrain cells, draws the object into a depth
 * raster with this class as the camera, and passes the depth to install, which turns it into a
 * mask. A result of Retry books another event; the other outcomes wait for the next recompute.
 * eventId_ allows one pending event at a time, and stopOperating cancels it and removes the
 * shadow.
 */
#include "Viewer/TerrainStaticShadow.h"

#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Perf/PerfKnobManager.h"
#include "Perf/PixPerfKnobManager.h"
#include "Ren/PixRenderer.h"
#include "Rnd/LxRandom.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainDb/TerrainDbStaticShadow.h"
#include "Viewer/PixViewer.h"

#include <algorithm>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Viewer");

// The minimum starts high and the maximum low, so the first value added, say 3, becomes both. This
// works for values between -12000000 and 12000000.
constexpr double ExtentStart = 12000000.0;

// The smallest power of two not below v (v at least 1).
int NextPowerOfTwo(int64_t v)
{
    // For v = 5 this goes 1, 2, 4, 8 and answers 8; for v = 1 it answers 1 at once.
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}

struct Extent
{
    double min = ExtentStart;
    double max = -ExtentStart;
    void add(double v)
    {
        min = std::min(min, v);
        max = std::max(max, v);
    }
    double centre() const { return (min + max) * 0.5; }
    double size() const { return max - min; }
};

// p projected onto the plane through origin perpendicular to the unit normal.
Triple OntoPlane(const Triple& p, const Triple& origin, const Triple& normal)
{
    Triple out = p;
    // Takes away the part of p that lies along the normal: with the origin at 0 and the normal (0,
    // 0, 1), the point (2, 3, 5) becomes (2, 3, 0). A normal that is not of unit length would move
    // the point by the wrong amount.
    out.addScaled(normal, -Triple::dotProduct(TripleDifference(p, origin), normal));
    return out;
}

}  // namespace

// Finds the finest level at which the cells fit the raster limit, and a square with a power-of-two
// side that starts at their lower corner. The cells thus lie toward one corner of the square, and
// computeShadow shifts its camera to match. The bounds are inclusive, so 10 to 12 is three cells.
// When it returns false, rect and rasterSide are left unwritten.
bool TerrainShadowRectForCells(u16 face, int64_t minX, int64_t minY, int64_t maxX, int64_t maxY, TerrainRect* rect,
                               int* rasterSide)
{
    if (maxX < minX || maxY < minY)
        return false;
    int level = TerrainShadowFinestLevel;
    int64_t x = minX, y = minY, width = maxX - minX + 1, height = maxY - minY + 1;
    while (width > TerrainShadowMaxRaster || height > TerrainShadowMaxRaster) {
        if (level == 0)
            return false;
        // Each coarser level halves everything, rounding toward zero: x 1001 and width 301 become
        // 500 and 150.
        --level;
        x /= 2;
        y /= 2;
        width /= 2;
        height /= 2;
    }
    // A long strip one cell wide ends here, as halving takes its width to 0. The corner must also
    // fit the 32-bit fields of the rectangle.
    if (width < 1 || height < 1 || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return false;
    const int side = std::max(NextPowerOfTwo(width), NextPowerOfTwo(height));
    rect->face = face;
    rect->level = u16(level);
    rect->x = int32_t(x);
    rect->y = int32_t(y);
    rect->width = side;
    rect->height = side;
    *rasterSide = side;
    return true;
}

// Expresses a rectangle in the cells of a finer level, doubling for each level: from level 10 to
// 12, x 5 and width 8 become 20 and 32. The target level must not be coarser than the input's. The
// shift is done unsigned so that negative coordinates keep their bits.
void TerrainRectToLevel(const TerrainRect& in, int level, TerrainRect* out)
{
    const int shift = level - in.level;
    out->face = in.face;
    out->level = u16(level);
    out->x = int32_t(uint32_t(in.x) << shift);
    out->y = int32_t(uint32_t(in.y) << shift);
    out->width = int32_t(uint32_t(in.width) << shift);
    out->height = int32_t(uint32_t(in.height) << shift);
}

int64_t TerrainGridCellIndex(int64_t x, int64_t y, const TerrainGridLevelMap& map)
{
    // Offset and origin count in cells of the caller's level and are applied before scaling, while
    // rowOffset counts in rows of the grid and is added after it. With x 10, origin 4 and
    // levelShift -1, the column is (10 - 4) >> 1 = 3.
    int64_t cx = x + map.xOffset - map.xOrigin;
    int64_t cy = y + map.yOffset - map.yOrigin;
    if (map.levelShift > 0) {
        cx = int64_t(uint64_t(cx) << map.levelShift);
        cy = int64_t(uint64_t(cy) << map.levelShift);
    } else {
        cx >>= -map.levelShift;
        cy >>= -map.levelShift;
    }
    return map.base + cx + (cy + map.rowOffset) * map.rowPitch;
}

u32 GraRgba5551ToRgb(u16 pixel)
{
    const u32 red = (pixel >> 8) & 0xF8u;
    const u32 green = (pixel >> 3) & 0xF8u;
    // The mask leaves two bits of green above blue, and the cast to u8 drops them after the shift.
    // Each channel keeps its five bits at the top of a byte, so 0xFFFF gives 0xF8F8F8; the alpha
    // bit is ignored.
    const u32 blue = u32(u8((pixel & 0xFEu) << 2));
    return red << 16 | green << 8 | blue;
}

PiEventQueue* TerrainStaticShadow::queue()
{
    return queue_ != nullptr ? queue_ : DefaultEventQueue();
}

void TerrainStaticShadow::schedule(double delay)
{
    // Without a queue nothing is booked and eventId_ stays null, so a later recompute can try
    // again.
    PiEventQueue* q = queue();
    if (q != nullptr)
        eventId_ = q->addEventWithDelay(this, delay);
}

// Resets the fields without releasing anything, so an earlier run must have ended with
// stopOperating, which removes the event and the map.
void TerrainStaticShadow::startOperating()
{
    eventId_ = EventIdNull;
    installed_ = false;
    shadowMap_ = nullptr;
    recompute();
}

void TerrainStaticShadow::stopOperating()
{
    if (eventId_ != EventIdNull) {
        if (PiEventQueue* q = queue())
            q->removeEvent(eventId_);
        eventId_ = EventIdNull;
    }
    removeShadowMap();
}

void TerrainStaticShadow::recompute()
{
    PixPerfKnobManager* knobs = environment_ != nullptr ? GetPerfKnobManager(environment_) : nullptr;
    // A pending event already covers this request, so repeated calls lead to one computation.
    if (knobs == nullptr || knobs->shadowsViewable() == 0 || eventId_ != EventIdNull)
        return;
    const double random = std::clamp(LxRandom::getRandomDouble(), 0.0, 1.0);
    // Between 5 and 10 seconds, for example 6.5 for a random value of 0.3, which spreads out
    // objects that ask at the same moment.
    schedule(5.0 * random + 5.0);
}

void TerrainStaticShadow::onEvent(unsigned)
{
    // Cleared before compute, which may book a retry: clearing it afterwards would lose the new
    // event's id, and stopOperating could not remove that event.
    eventId_ = EventIdNull;
    FidGuardedCall(this, [this] { compute(); });
}

void TerrainStaticShadow::compute()
{
    // After Died this object may no longer exist, so nothing here may touch a member for that
    // outcome.
    if (computeShadow() == Outcome::Retry)
        schedule(5.0);
}

// The render system reads the camera here while this object is its camera source; computeShadow
// fills both values before it pushes itself.
void TerrainStaticShadow::getCamera(Triple* position, FastOri* orientation)
{
    *position = cameraPosition_;
    *orientation = cameraOrientation_;
}

TerrainStaticShadow::Outcome TerrainStaticShadow::computeShadow()
{
    if (desc_ == nullptr || object_ == nullptr || renderer_ == nullptr || renderSystem_ == nullptr ||
        terrainDb_ == nullptr || desc_->activeSubviewables == nullptr)
        return Outcome::Refused;
    ViewerSubviewableDescNode* const first = *desc_->activeSubviewables;
    const Triple origin(0, 0, 0);
    // Lets the object place its pieces before they are measured. If the call fails, the shadow is
    // tried again later.
    if (!FidGuardedCall(object_, [this, &origin] { object_->prerender(origin); }))
        return Outcome::Retry;

    // Centroid of the pieces; nothing to shade when every piece is a point.
    Triple centroid(0, 0, 0);
    int count = 0;
    bool anyRadius = false;
    for (ViewerSubviewableDescNode* s = first; s != nullptr; s = s->next) {
        centroid.add(s->centre);
        ++count;
        anyRadius = anyRadius || s->radius != 0.0;
    }
    if (count == 0 || !anyRadius)
        return Outcome::Refused;
    centroid.scale(1.0 / count);

    // The terrain's axes as the light sees them.
    TerrainCoord at;
    terrainDb_->pointToCoord(centroid, &at);
    Triple cell, alongX, alongY;
    terrainDb_->coordToPoint(at, 0.0, &cell);
    TerrainCoord nx = at, ny = at;
    // Takes the neighbour one cell lower, or cell 1 when there is none below 0. The differences
    // further down swap their operands in that case, so the axes keep their direction.
    nx.x = at.x == 0 ? 1 : at.x - 1;
    ny.y = at.y == 0 ? 1 : at.y - 1;
    terrainDb_->coordToPoint(nx, 0.0, &alongX);
    terrainDb_->coordToPoint(ny, 0.0, &alongY);
    cell = OntoPlane(cell, centroid, light_);
    alongX = OntoPlane(alongX, centroid, light_);
    alongY = OntoPlane(alongY, centroid, light_);
    // U toward increasing x, V toward decreasing y.
    Triple u = at.x == 0 ? TripleDifference(alongX, cell) : TripleDifference(cell, alongX);
    Triple v = at.y == 0 ? TripleDifference(cell, alongY) : TripleDifference(alongY, cell);
    // An axis that runs along the light shrinks to a point on the plane and cannot be normalized.
    if (u.lengthSquared() == 0.0 || v.lengthSquared() == 0.0)
        return Outcome::Refused;
    u.normalize();
    v.normalize();

    // Each piece stands on the reference sphere for the pass; its sphere bounds the extents and cells.
    Extent eu, ev, el;
    int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    for (ViewerSubviewableDescNode* s = first; s != nullptr; s = s->next) {
        const Triple& c = s->centre;
        // A coordinate of exactly 0 postpones the whole shadow. The offsets already given to the
        // pieces before this one are taken back first.
        if (c.x() == 0.0 || c.y() == 0.0 || c.z() == 0.0) {
            for (ViewerSubviewableDescNode* t = first; t != s; t = t->next)
                t->hasOffset = 0;
            return Outcome::Retry;
        }
        Triple up = c;
        up.normalize();
        TerrainCoord under;
        terrainDb_->pointToCoord(c, &under);
        const double altitude = TerrainHeightMetres(terrainDb_->heightAt(under));
        s->hasOffset = 1;
        // Over ground 120 metres high the piece is lowered by 120 metres along its own vertical.
        // The extents use this lowered position, while the cells below are found from the true
        // centre.
        s->offset = TripleScaled(up, -altitude);
        const Triple g = TripleSum(c, s->offset);
        const double r = s->radius;
        const Triple* axes[3] = {&u, &v, &light_};
        Extent* extents[3] = {&eu, &ev, &el};
        for (int i = 0; i < 3; ++i) {
            const Triple& axis = *axes[i];
            // Adds both ends of the sphere on each axis: a centre at 4 with radius 3 contributes 7
            // and 1.
            extents[i]->add(Triple::dotProduct(TripleDifference(TripleSum(g, TripleScaled(axis, r)), centroid), axis));
            extents[i]->add(Triple::dotProduct(TripleDifference(TripleSum(g, TripleScaled(axis, -r)), centroid), axis));
        }
        for (double sign : {1.0, -1.0}) {
            TerrainCoord p;
            terrainDb_->pointToCoord(TripleSum(c, TripleScaled(u, sign * r)), &p);
            minX = std::min<int64_t>(minX, p.x);
            maxX = std::max<int64_t>(maxX, p.x);
            terrainDb_->pointToCoord(TripleSum(c, TripleScaled(v, sign * r)), &p);
            minY = std::min<int64_t>(minY, p.y);
            maxY = std::max<int64_t>(maxY, p.y);
        }
    }
    // Moves the camera back against the light, as it is placed at el.min; the far distance grows
    // with it, being taken from el.size().
    el.min -= DepthLowering;

    // For the exits before drawing. Pieces left with an offset would be drawn displaced in the
    // normal view.
    auto clearOffsets = [first] {
        for (ViewerSubviewableDescNode* s = first; s != nullptr; s = s->next) {
            s->hasOffset = 0;
            s->renderPass = 1;
        }
    };
    TerrainRect rect;
    int side = 0;
    if (!TerrainShadowRectForCells(at.face, minX, minY, maxX, maxY, &rect, &side)) {
        ZLOG(sLog, 2, u"A static shadow over %lld x %lld cells is too large; none is made\n",
             static_cast<long long>(maxX - minX + 1), static_cast<long long>(maxY - minY + 1));
        clearOffsets();
        return Outcome::Refused;
    }
    TerrainRect fine;
    TerrainRectToLevel(rect, TerrainShadowFinestLevel, &fine);

    // The light's camera, centred on the cells the raster covers.
    const double cellWidth = double(maxX - minX + 1), cellHeight = double(maxY - minY + 1);
    // Moves the camera from the middle of the object's cells to the middle of the square. With
    // cells 100 to 149 spanning 25 metres and a square of 64 cells from 100, the centres are 132
    // and 125, so du is 7 cells of half a metre, 3.5, and orthoWidth_ is 32. dv is negated because
    // V runs toward decreasing y.
    const double du = ((fine.width / 2.0 + fine.x - minX) - cellWidth / 2.0) / cellWidth * eu.size();
    const double dv = -((fine.height / 2.0 + fine.y - minY) - cellHeight / 2.0) / cellHeight * ev.size();
    cameraOrientation_.setRightUpBackward(u, v, TripleScaled(light_, -1.0));
    cameraPosition_ = centroid;
    cameraPosition_.addScaled(u, eu.centre() + du);
    cameraPosition_.addScaled(v, ev.centre() + dv);
    cameraPosition_.addScaled(light_, el.min);
    orthoWidth_ = fine.width / cellWidth * eu.size();
    orthoHeight_ = fine.height / cellHeight * ev.size();
    rasterSide_ = side;

    // The raster only points at this memory, so it has to live until the frame has ended and
    // install has read it.
    std::vector<u16> depth(size_t(side) * size_t(side), 0);
    GrasterDesc raster;
    raster.width = raster.height = side;
    raster.setFormat(GraFormat2);
    raster.stride = side * 2;
    raster.data = reinterpret_cast<u8*>(depth.data());
    raster.dataSize = int(depth.size() * 2);

    // Every way out from here on must pop the camera source again.
    renderSystem_->pushCameraSource(this);
    if (renderSystem_->beginFrameToTarget(&raster, RenReadbackDepth, false) != 0) {
        renderSystem_->popCameraSource();
        clearOffsets();
        return Outcome::Refused;
    }
    bool complete = true;
    PixRenView* view = renderSystem_->view();
    view->setNearFar(0.1, el.size() + 2.0);
    view->setOrthographic(orthoWidth_, orthoHeight_);
    view->clearColorAndDepth(0xF80000);
    // The object's code may delete this shadow while it draws. The lock keeps it alive until
    // unlockMe, which then reports the deletion.
    lockMe();
    if (!FidGuardedCall(object_, [this] { object_->prerender(cameraPosition_); }))
        complete = false;
    if (complete) {
        renderer_->beginScene();
        renderer_->setTintRgb(255, 255, 255);
        renderer_->renderer()->resetState();
        // Sets by hand what the viewer would write for a piece in view. frameCount starts at 0 so
        // that another value after drawing marks the piece as not fully drawn, which leads to a
        // retry.
        for (ViewerSubviewableDescNode* s = first; s != nullptr; s = s->next) {
            s->renderPass = 2;
            s->distance = 10.0;
            s->inView = 1;
            s->frameFlag = 0;
            s->frameCount = 0;
        }
        u8 visible = 1;
        if (!FidGuardedCall(object_, [this, &visible] { object_->render(&visible); }))
            complete = false;
        renderer_->endScene();
    }
    // The pieces may have gone with the object; the render system must not keep this frame or
    // this camera source.
    PixRenderSystem* const system = renderSystem_;
    // When this is true neither members nor pieces may be read any more, so the clean-up goes
    // through the local copy of the render system.
    if (unlockMe()) {
        ZLOG(sLog, 1, u"   @@@ ERROR @@@   terrain static shadow died and didn't clean up\n");
        system->abortFrame();
        system->popCameraSource();
        return Outcome::Died;
    }
    for (ViewerSubviewableDescNode* s = first; s != nullptr; s = s->next) {
        s->hasOffset = 0;
        s->renderPass = 1;
        if (s->frameCount != 0)
            complete = false;
    }
    if (complete)
        renderSystem_->endFrame();
    else
        renderSystem_->abortFrame();
    renderSystem_->popCameraSource();
    if (!complete)
        return Outcome::Retry;
    // The previous shadow stays on the terrain until this point, so a refused or postponed attempt
    // leaves it as it was.
    install(depth.data(), side, rect);
    return Outcome::Done;
}

void TerrainStaticShadow::install(const u16* depth, int side, const TerrainRect& rect)
{
    removeShadowMap();
    // Darkness where the object was drawn: the depth the clear left (0xFFFF) is open ground.
    std::vector<u32> mask(size_t(side) * size_t(side));
    for (size_t i = 0; i < mask.size(); ++i)
        mask[i] = depth[i] == 0xFFFF ? 0u : 0xFFFFFFFFu;
    GrasterDesc maskRaster;
    maskRaster.width = maskRaster.height = side;
    maskRaster.setFormat(GraFormatRgba);
    maskRaster.stride = side * 4;
    maskRaster.data = reinterpret_cast<u8*>(mask.data());
    maskRaster.dataSize = int(mask.size() * 4);
    rect_ = rect;
    shadowMap_ = NewTerrainDbStaticShadow();
    shadowMap_->setEnvironment(environment_);
    shadowMap_->setOwnerValue(this);
    shadowMap_->setSourceRaster(maskRaster);
    shadowMap_->setExtent(rect.face, rect.level, rect.x, rect.y, rect.width, rect.height);
    // The map has to take what it needs from the raster as it starts operating. The raster is
    // replaced by an empty one right after, because mask ends with this function.
    shadowMap_->setRunMode(RunModeOperating);
    shadowMap_->setSourceRaster(GrasterDesc());
    terrainDb_->registerTwodMod(shadowMap_->shadowFace(), nullptr);
    installed_ = true;
}

void TerrainStaticShadow::removeShadowMap()
{
    if (shadowMap_ == nullptr)
        return;
    // Unregistered before it is frozen and deleted, so that the terrain does not keep a face of a
    // map that is gone. With no map the function does nothing, which lets install and
    // stopOperating call it at any time.
    if (installed_ && terrainDb_ != nullptr)
        terrainDb_->unregisterTwodMod(shadowMap_->shadowFace());
    shadowMap_->setRunMode(RunModeFrozen);
    shadowMap_->deleteMe();
    shadowMap_ = nullptr;
    installed_ = false;
}

TerrainStaticShadow* NewTerrainStaticShadow()
{
    return new TerrainStaticShadow;
}
