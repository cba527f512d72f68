/*
 * Places the instances of a group repeatably from its seed and answers which of them are killed or
 * live. ObstacleLayoutGroup supplies two generators to ObstacleLayoutGroupFrom, which draws
 * positions, spin and first tilts from one and the further tilt tries from the other;
 * ObstacleGroupCentre then condenses the finished poses. The result depends on the exact number
 * and order of draws, so reordering them moves instances in existing groups. The kill list plays
 * no part in the layout: a killed instance still gets its pose, so killing one does not shift the
 * others.
 */
#include "Obstacle/ObstacleGroup.h"

#include "Math/MathFunc.h"
#include "Rnd/Isaac.h"

#include <algorithm>

namespace {

// A value in [a, b] from the generator's next output.
double Between(ObstacleLayoutRandom* r, double a, double b)
{
    // Both ends can occur: a draw of 0 gives a, and the largest 32-bit draw gives b.
    return a + (b - a) * (static_cast<double>(r->next()) / 4294967295.0);
}

// The object generators' ISAAC: 16-word arrays, seeded with a = b = c = value.
class IsaacRandom final : public ObstacleLayoutRandom
{
public:
    void seed(u32 value) override { state_.seedAll(value); }
    u32 next() override { return state_.next(); }

private:
    IsaacState<4> state_;
};

}  // namespace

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

bool ObstacleIsKilled(const ObstacleGroupValues& g, u32 index)
{
    // An index past the end of a short list counts as not killed. Index 19 is byte 2, bit 3 (mask
    // 8), so a list of 2 bytes cannot kill it.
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
    // Multiplying before dividing spreads the remainder: 10 instances of 3 types start at 0, 3 and
    // 6, giving runs of 3, 3 and 4.
    return types == 0 ? 0 : type * count / types;
}

void ObstacleLayoutGroup(const ObstacleGroupValues& g, const ObstacleLayoutInput& in, ObstacleLayout* out)
{
    IsaacRandom first;
    IsaacRandom second;
    ObstacleLayoutGroupFrom(g, in, out, &first, &second);
}

void ObstacleLayoutGroupFrom(const ObstacleGroupValues& g, const ObstacleLayoutInput& in, ObstacleLayout* out,
                             ObstacleLayoutRandom* first, ObstacleLayoutRandom* second)
{
    const u32 count = g.instanceCount();
    const u32 types = g.typeCount();
    out->count = count;
    // The halving is in integers: a width of 51 gives offsets from -25 to 25.
    const double hx = static_cast<double>(g.widthX / 2);
    const double hz = static_cast<double>(g.widthZ / 2);
    // Types not in use start at count, which no instance index reaches.
    for (u32 t = 0; t < ObstacleMaxModelTypes; ++t)
        out->firstOfType[t] = t < types ? ObstacleFirstInstanceOfType(t, count, types) : count;

    first->seed(g.seed);
    second->seed(g.seed);
    const double s2 = static_cast<double>(g.minSpace) * static_cast<double>(g.minSpace);
    const double maxTilt = static_cast<double>(g.maxTiltDegrees);
    const double maxSpin = static_cast<double>(g.maxSpinDegrees);
    const bool offsets = in.floorOffsetsValid && in.relativeFloorOffsets != nullptr;
    const Triple objectUp = in.orientation.up();

    for (u32 j = 0; j < count; ++j) {
        ObstacleInstancePose& pose = out->poses[j];
        pose = ObstacleInstancePose{};
        Triple position = in.position;
        // A lone instance stays at the object's position and draws no random numbers.
        if (count > 1) {
            Triple best = in.position;
            double bestCloseness = -1.0;
            bool placed = false;
            for (int t = 0; t < ObstacleLayoutTries && !placed; ++t) {
                const double x = Between(first, -hx, hx);
                const double z = Between(first, -hz, hz);
                Triple offset;
                FastOri::apply(Triple(x, 0.0, z), in.orientation, &offset);
                Triple candidate;
                candidate.setToSum(in.position, offset);
                bool tooClose = false;
                // For a crowded try this becomes the squared distance to its nearest neighbour
                // inside the minimum spacing, capped at hx * hz. With minSpace 10 (s2 = 100) and
                // neighbours at squared distances 36 and 64 it is 36. The try with the largest
                // value is kept as the fallback, a later one winning a tie; the start of -1 makes
                // sure the first crowded try is taken.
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
            // The order of the cross products gives a right-handed frame: reference x up is
            // backward, and up x backward is right.
            Triple backward;
            backward.setToCrossProduct(in.reference, n);
            backward.normalize();
            Triple right;
            right.setToCrossProduct(n, backward);
            right.normalize();
            base.setRightUpBackward(right, n, backward);
        }

        if (count > 1) {
            pose.tiltX = Between(first, -maxTilt, maxTilt);
            pose.tiltZ = Between(first, -maxTilt, maxTilt);
            pose.spin = Between(first, -maxSpin, maxSpin);
            // Each round keeps whichever angle is nearer to zero, so more rounds give flatter
            // instances: a tilt of 8 followed by draws of -5 and 6 ends at -5. These draws come
            // from the second generator, so that changing tiltIterations does not disturb the
            // positions.
            for (u32 i = 0; i < g.tiltIterations; ++i) {
                const double x = Between(second, -maxTilt, maxTilt);
                if (MathFabs(x) < MathFabs(pose.tiltX))
                    pose.tiltX = x;
                const double z = Between(second, -maxTilt, maxTilt);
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

        // The last type starting at or before j wins. With 2 instances and 4 types the starts are
        // 0, 0, 1, 1, so instance 0 gets type 1 and instance 1 gets type 3.
        for (u32 t = 0; t < types; ++t)
            if (out->firstOfType[t] <= j)
                pose.modelType = t;

        if (offsets && j < in.floorOffsetCount) {
            // A relative offset of 0.25 between 1 and 5 lowers the instance by 2, along the
            // object's up and not along the floor normal.
            const double down =
                in.relativeFloorOffsets[j] * (in.maxFloorOffset - in.minFloorOffset) + in.minFloorOffset;
            position.subtractScaled(objectUp, down);
        }
        pose.position = position;
    }
}

void ObstacleGroupCentre(const ObstacleGroupValues& g, const ObstacleLayout& layout, const bool* hasHandle,
                         Triple* centre, double* radius)
{
    // hasHandle must have an entry for each laid-out instance. With no handles the centre is the
    // zero vector and the radius 0.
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
