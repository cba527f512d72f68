#include "Obstacle/ObstacleGroup.h"

#include "Math/MathFunc.h"
#include "Rnd/RndIsaac.h"

#include <algorithm>

namespace {

void TakeStock(const ObstacleDaspStockGroup& s, ObstacleGroupValues* g)
{
    g->numTypes = s.numTypes;
    g->numInstances = s.numObstacles;
    g->seed = s.rndSeed;
    g->widthX = s.groupWidthX;
    g->widthZ = s.groupWidthZ;
    g->killMode = s.inKillMode == 1;
    g->showIdMode = s.inShowIdMode == 1;
    g->resetKillListFlag = s.resetKillListFlag == 1;
    const u32 n = std::min<u32>(s.killList.count, ObstacleKillListBytes);
    g->killListCount = n;
    for (u32 i = 0; i < n; ++i)
        g->killList[i] = s.killList.bytes[i];
    g->aggregateMesh = s.useAggregateMesh == 1;
}

// A value in [a, b] from the generator's next output.
double Between(PoRndIsaac* r, double a, double b)
{
    return a + (b - a) * (static_cast<double>(r->random32()) / 4294967295.0);
}

struct Generators
{
    PoRndIsaac* first = NewRndIsaac();
    PoRndIsaac* second = NewRndIsaac();
    Generators() = default;
    Generators(const Generators&) = delete;
    Generators& operator=(const Generators&) = delete;
    ~Generators()
    {
        first->deleteMe();
        second->deleteMe();
    }
};

} // namespace

u32 ObstacleGroupValues::instanceCount() const
{
    if (!isGroup())
        return 1;
    return std::min(numInstances, ObstacleMaxInstances);
}

u32 ObstacleGroupValues::typeCount() const
{
    return std::clamp<u32>(numTypes, 1, ObstacleMaxModelTypes);
}

ObstacleGroupValues ObstacleDigestGroup(const ObstacleDaspConfig& c)
{
    ObstacleGroupValues g;
    g.status = c.groupStatus;
    switch (c.groupStatus) {
    case 1: {
        const ObstacleDaspSingleCustom& s = c.singleCustom;
        g.scale = s.scale;
        g.megaphoneMode = s.inMegaphoneMode != 0;
        g.torchMode = s.inTorchMode != 0;
        g.lightSourceMode = s.inLightSourceMode != 0;
        g.dispersionMode = s.isDispersionPoint != 0;
        g.tiltX = s.tiltDegreesX;
        g.tiltZ = s.tiltDegreesZ;
        g.megaphoneGroupId = s.megaphoneGroupId;
        break;
    }
    case 2:
        TakeStock(c.groupStock, &g);
        break;
    case 3: {
        const ObstacleDaspGroupCustom& s = c.groupCustom;
        TakeStock(s.stockGroup, &g);
        g.minSpace = s.minSpace;
        g.scaleMin = s.scaleMin;
        g.scaleMax = s.scaleMax;
        g.minSinkPercent = s.minSinkPercent;
        g.maxSinkPercent = s.maxSinkPercent;
        g.maxSpinDegrees = s.maxSpinDegrees;
        g.maxTiltDegrees = s.maxTiltDegrees;
        g.tiltIterations = s.numTiltIterations;
        break;
    }
    default:
        break;
    }
    return g;
}

bool ObstacleIsKilled(const ObstacleGroupValues& g, u32 index)
{
    if (!g.isGroup() || g.killListCount == 0 || index / 8 >= g.killListCount)
        return false;
    return (g.killList[index / 8] & (1u << (index % 8))) != 0;
}

u32 ObstacleLiveInstanceCount(const ObstacleGroupValues& g)
{
    if (!g.isGroup())
        return 1;
    u32 live = 0;
    for (u32 i = 0; i < g.instanceCount(); ++i)
        live += ObstacleIsKilled(g, i) ? 0 : 1;
    return live;
}

u32 ObstacleFirstInstanceOfType(u32 type, u32 count, u32 types)
{
    return types == 0 ? 0 : type * count / types;
}

ObstacleDaspStockGroup* ObstacleStockGroupOf(ObstacleDaspConfig* c)
{
    if (c->groupStatus == 2)
        return &c->groupStock;
    if (c->groupStatus == 3)
        return &c->groupCustom.stockGroup;
    return nullptr;
}

bool ObstacleSetKillBit(ObstacleDaspConfig* c, u32 index, bool killed)
{
    ObstacleDaspStockGroup* s = ObstacleStockGroupOf(c);
    if (s == nullptr || index >= ObstacleMaxInstances)
        return false;
    // A shorter list reads as zero bytes past its end.
    for (u32 i = std::min<u32>(s->killList.count, ObstacleKillListBytes); i < ObstacleKillListBytes; ++i)
        s->killList.bytes[i] = 0;
    const u8 bit = static_cast<u8>(1u << (index % 8));
    if (killed)
        s->killList.bytes[index / 8] |= bit;
    else
        s->killList.bytes[index / 8] &= static_cast<u8>(~bit);
    s->killList.count = ObstacleKillListBytes;
    return true;
}

void ObstacleLayoutGroup(const ObstacleGroupValues& g, const ObstacleLayoutInput& in, ObstacleLayout* out)
{
    const u32 count = g.instanceCount();
    const u32 types = g.typeCount();
    out->count = count;
    const double hx = static_cast<double>(g.widthX / 2);
    const double hz = static_cast<double>(g.widthZ / 2);
    for (u32 t = 0; t < ObstacleMaxModelTypes; ++t)
        out->firstOfType[t] = t < types ? ObstacleFirstInstanceOfType(t, count, types) : count;

    Generators rnd;
    rnd.first->seed(g.seed);
    rnd.second->seed(g.seed);
    const double s2 = static_cast<double>(g.minSpace) * static_cast<double>(g.minSpace);
    const double maxTilt = static_cast<double>(g.maxTiltDegrees);
    const double maxSpin = static_cast<double>(g.maxSpinDegrees);
    const bool offsets = in.floorOffsets != nullptr && in.floorOffsets->valid != 0;
    const Triple objectUp = in.orientation.up();

    for (u32 j = 0; j < count; ++j) {
        ObstacleInstancePose& pose = out->poses[j];
        pose = ObstacleInstancePose{};
        Triple position = in.position;
        if (count > 1) {
            Triple best = in.position;
            double bestCloseness = -1.0;
            bool placed = false;
            for (int t = 0; t < ObstacleLayoutTries && !placed; ++t) {
                const double x = Between(rnd.first, -hx, hx);
                const double z = Between(rnd.first, -hz, hz);
                Triple offset;
                FastOri::apply(Triple(x, 0.0, z), in.orientation, &offset);
                Triple candidate;
                candidate.setToSum(in.position, offset);
                bool tooClose = false;
                double closeness = hx * hz;
                for (u32 k = 0; k < j; ++k) {
                    const double d2 = Triple::distanceSquared(candidate, out->poses[k].position);
                    if (d2 < s2) {
                        tooClose = true;
                        closeness = std::min(closeness, d2);
                    }
                }
                if (!tooClose) {
                    position = candidate;
                    placed = true;
                } else if (closeness >= bestCloseness) {
                    bestCloseness = closeness;
                    best = candidate;
                }
            }
            if (!placed)
                position = best;
        }

        FastOri base = in.orientation;
        if (in.floorNormal != nullptr) {
            const Triple n = in.floorNormal->floorNormalAt(position);
            Triple backward;
            backward.setToCrossProduct(in.reference, n);
            backward.normalize();
            Triple right;
            right.setToCrossProduct(n, backward);
            right.normalize();
            base.setRightUpBackward(right, n, backward);
        }

        if (count > 1) {
            pose.tiltX = Between(rnd.first, -maxTilt, maxTilt);
            pose.tiltZ = Between(rnd.first, -maxTilt, maxTilt);
            pose.spin = Between(rnd.first, -maxSpin, maxSpin);
            for (u32 i = 0; i < g.tiltIterations; ++i) {
                const double x = Between(rnd.second, -maxTilt, maxTilt);
                if (MathFabs(x) < MathFabs(pose.tiltX))
                    pose.tiltX = x;
                const double z = Between(rnd.second, -maxTilt, maxTilt);
                if (MathFabs(z) < MathFabs(pose.tiltZ))
                    pose.tiltZ = z;
            }
        } else {
            pose.tiltX = g.tiltX;
            pose.tiltZ = g.tiltZ;
        }
        FastOri turn;
        turn.setHpr(pose.spin, pose.tiltX, pose.tiltZ);
        pose.orientation = base;
        pose.orientation.preApply(turn);

        for (u32 t = 0; t < types; ++t)
            if (out->firstOfType[t] <= j)
                pose.modelType = t;

        if (offsets && j < in.floorOffsets->yes.numObstacles) {
            const ObstacleDaspYes& y = in.floorOffsets->yes;
            const double down = y.relativeOffset[j] * (y.maxYOffset - y.minYOffset) + y.minYOffset;
            position.subtractScaled(objectUp, down);
        }
        pose.position = position;
    }
}

void ObstacleGroupCentre(const ObstacleGroupValues& g, const ObstacleLayout& layout, const bool* hasHandle,
                         Triple* centre, double* radius)
{
    Triple sum(0, 0, 0);
    for (u32 i = 0; i < layout.count; ++i)
        if (hasHandle[i])
            sum.add(layout.poses[i].position);
    const u32 live = ObstacleLiveInstanceCount(g);
    sum.scale(1.0 / static_cast<double>(live == 0 ? 1 : live));
    *centre = sum;
    double r = 0.0;
    for (u32 i = 0; i < layout.count; ++i)
        if (hasHandle[i])
            r = std::max(r, Triple::distance(*centre, layout.poses[i].position));
    *radius = r;
}
