// The skinning routines: the SSE2 forms against the plain C++ reference and against the same
// products computed by Eigen on random poses, the joint matrices against Eigen's quaternion
// rotation, runtime morphs in chunks, the pose taken from a skeleton, the processor check, and
// the floating-point control word left as it was.
#include "Skute/SkuteSkinning.h"

#include "Os/OsDialog.h"
#include "Platform/PlatformQuit.h"
#include "Skel/Skeleton.h"

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// A random pose and mesh to skin. The rig owns the two raw aligned arrays and frees them in its
// destructor, so it can't be copied: a copy would free them a second time.
struct Rig
{
    explicit Rig(u32 seed, u32 numVertices = 1000, u32 numJoints = 32)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), angle(-180.0f, 180.0f), share(0.0f, 1.0f);
        // Both bounds of this distribution are included, hence the minus one: 32 joints give
        // indices 0 to 31.
        std::uniform_int_distribution<s32> joint(0, static_cast<s32>(numJoints) - 1);
        joints.resize(numJoints);
        for (SkuteSkinningJoint& j : joints) {
            // The second angle is halved, so it stays within 90 degrees either way while the other
            // two cover the full turn.
            j.orientation.setHpr(angle(rng), angle(rng) / 2, angle(rng));
            j.position = Triple(unit(rng), unit(rng) + 1.0, unit(rng));
            j.restPosition = Triple(unit(rng), unit(rng) + 1.0, unit(rng));
        }
        // The arrays start on 64-byte boundaries, which also meets the 16 bytes that aligned SSE
        // loads and stores need. A plain vector would not promise 64.
        matrices = static_cast<Mat4Float*>(::operator new(numJoints * sizeof(Mat4Float), std::align_val_t(64)));
        for (u32 i = 0; i < numJoints; ++i)
            SkuteJointMatrix(joints[i], &matrices[i]);
        base = static_cast<SkuteBaseVertex*>(::operator new(numVertices * sizeof(SkuteBaseVertex), std::align_val_t(64)));
        influences.resize(numVertices);
        for (u32 i = 0; i < numVertices; ++i) {
            float nx = unit(rng), ny = unit(rng), nz = unit(rng);
            // The small addend keeps the division below defined even for a zero vector. It leaves
            // the normals slightly shorter than one, which doesn't matter here because the
            // routines and Eigen get the same input.
            const float l = std::sqrt(nx * nx + ny * ny + nz * nz) + 1e-3f;
            // The fourth lane is 1 for the position and 0 for the normal, so a joint's translation
            // moves points but not directions.
            base[i] = {unit(rng), unit(rng) + 1.0f, unit(rng), 1.0f, nx / l, ny / l, nz / l, 0.0f};
            // The two weights add up to one within rounding. The joints are drawn independently,
            // so both influences may name the same joint.
            const float w = share(rng);
            influences[i] = {w, joint(rng), 1.0f - w, joint(rng)};
        }
        count = numVertices;
    }
    // Memory from the aligned operator new must go back through the aligned operator delete with
    // the same alignment.
    ~Rig()
    {
        ::operator delete(matrices, std::align_val_t(64));
        ::operator delete(base, std::align_val_t(64));
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    std::vector<SkuteSkinningJoint> joints;
    Mat4Float* matrices;
    SkuteBaseVertex* base;
    std::vector<SkuteInfluence> influences;
    u32 count;
};

// The joint matrix as a column-vector Eigen matrix (out = M v) with the same float elements.
Eigen::Matrix4f EigenOf(const Mat4Float& m);

Eigen::Matrix4f EigenOf(const Mat4Float& m)
{
    const float* e = m.elements();
    Eigen::Matrix4f r;
    // Each group of four floats holds a wrapped diagonal, not a row or column: the element at row
    // r, column c is e[4 * ((c - r) mod 4) + r]. For example row 1, column 0 gives 4 * 3 + 1 = 13.
    // The translation is therefore e[12], e[9] and e[6]. Elements 3, 7, 11 and 15 are not read,
    // and the last row is filled in as 0, 0, 0, 1.
    r << e[0], e[4], e[8], e[12],  //
        e[13], e[1], e[5], e[9],   //
        e[10], e[14], e[2], e[6],  //
        0, 0, 0, 1;
    return r;
}

// Sum of the magnitudes of the terms of M v, per component: the scale the rounding works on.
Eigen::Vector4f TermScale(const Eigen::Matrix4f& m, const Eigen::Vector4f& v)
{
    // With terms 5 and -5 the sum is 0 but the scale is 10, and the rounding error left in the sum
    // belongs to the 10.
    return m.cwiseAbs() * v.cwiseAbs();
}

// Counts the representable floats between a and b. For floats of one sign the bit patterns, read
// as integers, are in order of magnitude, so their difference is the number of steps.
int64_t UlpDistance(float a, float b)
{
    s32 ia, ib;
    std::memcpy(&ia, &a, 4);
    std::memcpy(&ib, &b, 4);
    // Negative floats have the sign bit set and grow more negative as their bits increase. The
    // subtraction mirrors them below zero: -0.0 has the bits INT32_MIN and becomes 0, the same as
    // +0.0, and the negative number nearest zero becomes -1.
    if (ia < 0)
        ia = INT32_MIN - ia;
    if (ib < 0)
        ib = INT32_MIN - ib;
    // The subtraction is done in 64 bits because two values of opposite sign can lie further apart
    // than an s32 holds.
    return std::llabs(static_cast<int64_t>(ia) - ib);
}

// a and b within 2 units in the last place, or within 4 units in the last place of scale (the
// size of the summed terms): Eigen adds the same rounded products in another order, and the
// roundings of the four products and the blend add up to that much where terms cancel.
bool WithinEigenRounding(float a, float b, float scale)
{
    if (UlpDistance(a, b) <= 2)
        return true;
    // The gap from scale to the next larger float. For a scale of 1 it is 2^-23, about 1.2e-7, so
    // the allowance below is about 4.8e-7.
    const float ulp = std::nextafter(scale, INFINITY) - scale;
    return std::fabs(a - b) <= 4 * ulp;
}

using Routine = void (*)(SkuteBaseVertex*, const SkuteBaseVertex*, const SkuteInfluence*, const Mat4Float*, u32);

// One routine in its two forms. The kind tells the test which formula to compute with Eigen, so it
// must match what both functions do.
struct RoutineCase
{
    const char* what;
    Routine sse2;
    Routine scalar;
    int kind;  // 0 two joints, 1 normal from joint 0, 2 one joint
};

const RoutineCase kRoutines[] = {
    {"two joints", &SkuteSkinTwoJointsSse2, &SkuteSkinTwoJointsScalar, 0},
    {"two joints, normal from joint 0", &SkuteSkinTwoJointsNormal0Sse2, &SkuteSkinTwoJointsNormal0Scalar, 1},
    {"one joint", &SkuteSkinOneJointSse2, &SkuteSkinOneJointScalar, 2},
};

TEST(SkuteSkinning, Sse2MatchesTheScalarReferenceAndEigen)
{
    for (u32 seed = 1; seed <= 4; ++seed) {
        Rig rig(seed);
        // Each form writes to its own output and reads the untouched base, so neither works on the
        // other's result.
        std::vector<SkuteBaseVertex> sse(rig.count), scalar(rig.count);
        for (const RoutineCase& r : kRoutines) {
            r.sse2(sse.data(), rig.base, rig.influences.data(), rig.matrices, rig.count);
            r.scalar(scalar.data(), rig.base, rig.influences.data(), rig.matrices, rig.count);
            int failures = 0;
            // The limit is tested between vertices: after five or more wrong components the
            // routine is left, but the vertex being checked still reports all eight.
            for (u32 i = 0; i < rig.count && failures < 5; ++i) {
                const SkuteBaseVertex& v = rig.base[i];
                const SkuteInfluence& f = rig.influences[i];
                const Eigen::Matrix4f a = EigenOf(rig.matrices[f.joint0]);
                const Eigen::Matrix4f b = EigenOf(rig.matrices[f.joint1]);
                const Eigen::Vector4f p(v.px, v.py, v.pz, 1.0f), n(v.nx, v.ny, v.nz, 0.0f);
                const float w0 = f.weight0, w1 = f.weight1;
                Eigen::Vector4f po, no, ps, ns;
                // The one-joint form takes joint 0 at full strength and leaves the weights out,
                // whatever share the influence gives it.
                if (r.kind == 2) {
                    po = a * p;
                    ps = TermScale(a, p);
                } else {
                    po = w0 * (a * p) + w1 * (b * p);
                    ps = w0 * TermScale(a, p) + w1 * TermScale(b, p);
                }
                // Only kind 0 blends the normal. The other two kinds turn it by joint 0 alone,
                // unweighted, even where kind 1 blends the position.
                if (r.kind == 0) {
                    no = w0 * (a * n) + w1 * (b * n);
                    ns = w0 * TermScale(a, n) + w1 * TermScale(b, n);
                } else {
                    no = a * n;
                    ns = TermScale(a, n);
                }
                const float got[8] = {sse[i].px, sse[i].py, sse[i].pz, sse[i].pw,
                                      sse[i].nx, sse[i].ny, sse[i].nz, sse[i].nw};
                const float ref[8] = {scalar[i].px, scalar[i].py, scalar[i].pz, scalar[i].pw,
                                      scalar[i].nx, scalar[i].ny, scalar[i].nz, scalar[i].nw};
                const float oracle[8] = {po.x(), po.y(), po.z(), 1.0f, no.x(), no.y(), no.z(), 0.0f};
                // The fourth lanes come from no sum, so they get a scale of 1.
                const float scale[8] = {ps.x(), ps.y(), ps.z(), 1.0f, ns.x(), ns.y(), ns.z(), 1.0f};
                for (int k = 0; k < 8; ++k) {
                    // The two forms must agree within 2 steps regardless of cancellation; the
                    // wider allowance applies only against Eigen.
                    const bool ok = UlpDistance(got[k], ref[k]) <= 2 && WithinEigenRounding(got[k], oracle[k], scale[k]);
                    EXPECT_TRUE(ok) << r.what << " seed " << seed << " vertex " << i << " component " << k << ": "
                                    << got[k] << " scalar " << ref[k] << " eigen " << oracle[k] << " scale " << scale[k];
                    failures += ok ? 0 : 1;
                }
            }
        }
    }
}

TEST(SkuteSkinning, JointMatrixTurnsTheRestPositionIntoThePosition)
{
    // Only the joints matter here, so the mesh is a single vertex.
    Rig rig(7, 1, 8);
    for (const SkuteSkinningJoint& j : rig.joints) {
        Mat4Float m;
        SkuteJointMatrix(j, &m);
        // Eigen's constructor takes w first. The quaternion is normalized because toRotationMatrix
        // expects unit length.
        const Eigen::Quaterniond q(j.orientation.w, j.orientation.x, j.orientation.y, j.orientation.z);
        const Eigen::Matrix3d rotation = q.normalized().toRotationMatrix();
        const Eigen::Matrix4f e = EigenOf(m);
        // The rotation part is the quaternion's (the object's axes as columns).
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(e(r, c), rotation(r, c), 1e-5) << r << "," << c;
        const Eigen::Vector4f rest(static_cast<float>(j.restPosition.x_), static_cast<float>(j.restPosition.y_),
                                   static_cast<float>(j.restPosition.z_), 1.0f);
        // With w at 1 the translation takes part, so this holds only if the translation is the
        // position minus the rotated rest position.
        const Eigen::Vector4f moved = e * rest;
        EXPECT_NEAR(moved.x(), j.position.x_, 1e-5);
        EXPECT_NEAR(moved.y(), j.position.y_, 1e-5);
        EXPECT_NEAR(moved.z(), j.position.z_, 1e-5);
    }
}

TEST(SkuteSkinning, ControlWordStaysTheDefault)
{
    const unsigned before = _mm_getcsr();
    // The mask drops the low six bits, which are the sticky exception flags that earlier
    // arithmetic may have set. What remains must be the processor's default: all exceptions
    // masked, rounding to nearest, and no flushing of denormals to zero.
    EXPECT_EQ(before & 0xFFC0u, 0x1F80u);
    Rig rig(3);
    std::vector<SkuteBaseVertex> out(rig.count);
    const SkuteSkinRoutineTable& table = SkuteSkinRoutines();
    for (SkuteSkinRoutine r : table.skin)
        r(out.data(), rig.base, rig.influences.data(), rig.matrices, rig.count);
    // The morph routine is run as well, with a null list and a count of zero.
    table.morph(out.data(), rig.base, rig.count, nullptr, 0);
    EXPECT_EQ(_mm_getcsr(), before);
}

TEST(SkuteSkinning, RuntimeMorphsApplyInChunksAndStopAtOneHundred)
{
    const u32 count = 300;
    std::vector<SkuteBaseVertex> in(count), out(count);
    // Each vertex has its own index as x, so a result written to the wrong vertex is visible.
    for (u32 i = 0; i < count; ++i)
        in[i] = {static_cast<float>(i), 0, 0, 1, 0, 0, 1, 0};
    // Morph a moves vertices 5, 127, 128 and 299 (across chunks); 149 more move vertex 0.
    std::vector<u16> indicesA = {5, 127, 128, 299};
    // At weight 0.5 this delta adds 0.5 to x, 1 to y and 0.25 to the normal's z, so vertex 5 ends
    // at x 5.5, y 1 and normal z 1.25. These values are exact in binary, which allows the equality
    // checks below.
    std::vector<RenFlexibleVertexPn4> deltasA(4, RenFlexibleVertexPn4{1, 2, 0, 0, 0, 0, 0.5f, 0});
    SkuteDeltaData a;
    a.numVertices = 4;
    a.vertexIndices = indicesA.data();
    a.deltas = deltasA.data();
    u16 zero = 0;
    // One unit of z at full weight, so the z of vertex 0 counts how many of these morphs were
    // applied.
    RenFlexibleVertexPn4 one{0, 0, 1, 0, 0, 0, 0, 0};
    SkuteDeltaData b;
    b.numVertices = 1;
    b.vertexIndices = &zero;
    b.deltas = &one;
    // Morph a comes first in a list of 150, so it falls within the limit and uses up one of the
    // hundred places.
    std::vector<SkuteAggregateSkinMorphInfo> morphs = {{&a, 0.5f}};
    for (int i = 0; i < 149; ++i)
        morphs.push_back({&b, 1.0f});
    SkuteApplyRuntimeMorphs(out.data(), in.data(), count, morphs.data(), static_cast<u32>(morphs.size()));
    for (u32 v : {5u, 127u, 128u, 299u}) {
        EXPECT_EQ(out[v].px, static_cast<float>(v) + 0.5f) << v;
        EXPECT_EQ(out[v].py, 1.0f) << v;
        EXPECT_EQ(out[v].nz, 1.25f) << v;
    }
    // Vertex 6 lies next to a morphed one but is in no index list, so it must come out as a plain
    // copy.
    EXPECT_EQ(out[6].px, 6.0f);
    EXPECT_EQ(out[6].py, 0.0f);
    // The first 100 morphs only: a and 99 of the others.
    EXPECT_EQ(out[0].pz, 99.0f);
}

TEST(SkuteSkinning, RuntimeMorphsAddWeightedDeltasToPositionsAndNormalsOnly)
{
    // Random sorted deltas over 1,000 vertices (eight chunks), with w lanes set in the deltas: the
    // result is, per vertex, the input plus every morph's weight times its x, y, z deltas, added
    // in morph order (Eigen sums the same products in the same order).
    const u32 count = 1000;
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<SkuteBaseVertex> in(count), out(count);
    for (SkuteBaseVertex& v : in)
        v = {unit(rng), unit(rng), unit(rng), 1.0f, unit(rng), unit(rng), unit(rng), 0.0f};
    const u32 numMorphs = 7;
    std::vector<std::vector<u16>> indices(numMorphs);
    std::vector<std::vector<RenFlexibleVertexPn4>> deltas(numMorphs);
    // Sized once, before any address is taken: the morph list keeps pointers to these elements,
    // and growing the vector would move them.
    std::vector<SkuteDeltaData> data(numMorphs);
    std::vector<SkuteAggregateSkinMorphInfo> morphs;
    for (u32 m = 0; m < numMorphs; ++m) {
        // Walking the vertices upwards gives each morph ascending indices without duplicates.
        // About a third of the vertices are picked.
        for (u32 v = 0; v < count; ++v)
            if (rng() % 3 == 0) {
                indices[m].push_back(static_cast<u16>(v));
                // The 7 and -7 sit in the fourth lanes. If they were added along with the rest,
                // the checks for exactly 1 and 0 at the end would fail.
                deltas[m].push_back({unit(rng), unit(rng), unit(rng), 7.0f, unit(rng), unit(rng), unit(rng), -7.0f});
            }
        // The pointers are taken only after the last push_back for this morph, since a later one
        // could reallocate the storage.
        data[m].numVertices = static_cast<u32>(indices[m].size());
        data[m].vertexIndices = indices[m].data();
        data[m].deltas = deltas[m].data();
        morphs.push_back({&data[m], unit(rng)});
    }
    std::vector<Eigen::Vector3f> positions(count), normals(count);
    for (u32 v = 0; v < count; ++v) {
        positions[v] = {in[v].px, in[v].py, in[v].pz};
        normals[v] = {in[v].nx, in[v].ny, in[v].nz};
    }
    // Morphs outside, vertices inside: each vertex then receives its deltas in list order. Float
    // addition depends on order, and the final checks ask for exact equality.
    for (u32 m = 0; m < numMorphs; ++m)
        for (size_t k = 0; k < indices[m].size(); ++k) {
            const RenFlexibleVertexPn4& d = deltas[m][k];
            positions[indices[m][k]] += morphs[m].weight * Eigen::Vector3f(d.x, d.y, d.z);
            normals[indices[m][k]] += morphs[m].weight * Eigen::Vector3f(d.nx, d.ny, d.nz);
        }
    SkuteApplyRuntimeMorphs(out.data(), in.data(), count, morphs.data(), numMorphs);
    for (u32 v = 0; v < count; ++v) {
        ASSERT_EQ(out[v].px, positions[v].x()) << v;
        ASSERT_EQ(out[v].py, positions[v].y()) << v;
        ASSERT_EQ(out[v].pz, positions[v].z()) << v;
        ASSERT_EQ(out[v].pw, 1.0f) << v;
        ASSERT_EQ(out[v].nx, normals[v].x()) << v;
        ASSERT_EQ(out[v].ny, normals[v].y()) << v;
        ASSERT_EQ(out[v].nz, normals[v].z()) << v;
        ASSERT_EQ(out[v].nw, 0.0f) << v;
    }
}

TEST(SkuteSkinning, PoseFromSkeletonSumsRestOffsets)
{
    SkeletonJointTemplate templates[3] = {};
    // Ten bytes are the four UTF-16 characters and their terminator.
    std::memcpy(templates[0].name, u"root", 10);
    templates[0].parent = -1;
    templates[0].localPosition = Triple(0, 1, 0);
    // Each local position is relative to the parent, so joint 2 rests at (0, 1, 0) + (0, 0.5, 0) +
    // (0.25, 0, 0) = (0.25, 1.5, 0).
    templates[1].parent = 0;
    templates[1].localPosition = Triple(0, 0.5, 0);
    templates[2].parent = 1;
    templates[2].localPosition = Triple(0.25, 0, 0);
    Triple positions[3] = {Triple(0, 1, 0), Triple(0, 1.5, 0), Triple(0, 1.5, 0.25)};
    FastOri orientations[3];
    orientations[1].setAxisAngle(Triple(0, 1, 0), 90.0);
    orientations[2] = orientations[1];
    SkeletonPoseResult result{5, 3, templates, positions, orientations};
    SkuteSkinningJoint joints[3];
    SkuteSkinningPose pose;
    SkuteSkinningPoseFromSkeleton(result, joints, &pose);
    EXPECT_EQ(pose.numJoints, 3u);
    // The pose points at the caller's array and holds no copy, so the array must outlive the use
    // of the pose.
    EXPECT_EQ(pose.joints, joints);
    EXPECT_EQ(joints[2].restPosition.x_, 0.25);
    EXPECT_EQ(joints[2].restPosition.y_, 1.5);
    EXPECT_EQ(joints[1].position.y_, 1.5);
    // The bind-pose point of joint 2 lands on its posed position.
    Mat4Float m;
    SkuteJointMatrix(joints[2], &m);
    const Eigen::Vector4f moved = EigenOf(m) * Eigen::Vector4f(0.25f, 1.5f, 0.0f, 1.0f);
    EXPECT_NEAR(moved.x(), 0.0, 1e-6);
    EXPECT_NEAR(moved.y(), 1.5, 1e-6);
    EXPECT_NEAR(moved.z(), 0.25, 1e-6);
}

// Stands in for the real dialogs: it records caption and text joined by a bar and answers Ok at
// once, so the test never waits for a person. The buttons start as OkCancel, so finding Ok later
// proves that a call set them.
class RecordingDialogs final : public PixOsDialogProvider
{
public:
    OsDialogAnswer show(const char* caption, const char* text, OsDialogButtons buttons) override
    {
        shown.push_back(std::string(caption) + "|" + text);
        this->buttons = buttons;
        return OsDialogAnswer::Ok;
    }
    bool controlKeyDown() override { return false; }
    std::vector<std::string> shown;
    OsDialogButtons buttons = OsDialogButtons::OkCancel;
};

TEST(SkuteSkinning, ProcessorCheckNeedsTheCounterAndMmx)
{
    RecordingDialogs dialogs;
    // The provider is shared by the whole process and dialogs is a local, so the previous one is
    // kept and put back at the end.
    PixOsDialogProvider* previous = OsSetDialogProvider(&dialogs);
    // Clears a quit message that something earlier may have posted, which would otherwise upset
    // the check that none is pending.
    PlatformClearQuitMessage();
    EXPECT_TRUE(SkuteChooseSkinRoutines());  // every x86-64 processor has both
    // In the feature bits that CPUID returns in EDX, bit 4 is the time stamp counter and bit 23 is
    // MMX.
    EXPECT_TRUE(SkuteCheckProcessor((1u << 4) | (1u << 23)));
    EXPECT_TRUE(dialogs.shown.empty());
    int code = -1;
    EXPECT_FALSE(PlatformQuitPosted(&code));
    // Each feature alone, then neither: every case must be refused with exactly one dialog and a
    // quit message.
    for (u32 edx : {1u << 4, 1u << 23, 0u}) {
        dialogs.shown.clear();
        EXPECT_FALSE(SkuteCheckProcessor(edx));
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0],
                  "Stop and Quit!|This program requires a processor capable of MMX and the RDTSC instruction.");
        EXPECT_EQ(dialogs.buttons, OsDialogButtons::Ok);
        EXPECT_TRUE(PlatformQuitPosted(&code));
        EXPECT_EQ(code, 0);
        // Without this, the next round would find this round's message and pass even if its own
        // call posted none.
        PlatformClearQuitMessage();
    }
    OsSetDialogProvider(previous);
}

}  // namespace
