/*
 * Poses vertices on the processor. A skeleton pose becomes an array of joints, each joint a matrix
 * in a permuted layout, and the skin routines run base vertices through one or two of those
 * matrices per vertex. Runtime morphs are a separate pass that adds weighted deltas in chunks
 * through a static scratch buffer. The scalar and SSE2 routines do the same arithmetic in the same
 * order, so a change to one form has to be made in the other. The static arrays are shared by all
 * callers, without locking.
 */
#include "Skute/SkuteSkinning.h"

#include "Os/OsCpu.h"
#include "Os/OsDialog.h"
#include "Platform/PlatformQuit.h"
#include "Skel/Skeleton.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// The alignment matters: TransformSse2 reads matrix rows with aligned loads, which fault on an
// address that is not a multiple of 16.
alignas(64) Mat4Float sJointMatrices[SkuteMaxSkinJoints];
alignas(128) SkuteBaseVertex sScratch[SkuteMorphChunkVertices];
// One position per morph into its index list, kept from chunk to chunk within a single
// SkuteApplyRuntimeMorphs call.
u32 sCursors[SkuteMaxRuntimeMorphs];

const SkuteSkinRoutineTable sSse2Table = {
    {&SkuteSkinTwoJointsSse2, &SkuteSkinTwoJointsNormal0Sse2, &SkuteSkinOneJointSse2},
    &SkuteApplyRuntimeMorphs,
};

// The matrix in the permuted layout: rows (r.x, u.y, b.z, 1), (u.x, b.y, tz, 0), (b.x, ty, r.z, 0),
// (tx, r.y, u.z, 0). A vector v (w 1 for a point, 0 for a direction) transforms as the lane sums
// of row k times v rotated left by k lanes, added in row order.
struct Lanes
{
    float x, y, z, w;
};

// Written out, the x lane is r.x * x + u.x * y + b.x * z + tx * w, so w 0 drops the translation
// and leaves a pure rotation for normals. Float sums depend on their order, so regrouping these
// lines could make the results differ from TransformSse2 in the last bits.
inline Lanes TransformScalar(const float* m, float x, float y, float z, float w)
{
    Lanes r;
    r.x = m[0] * x;
    r.y = m[1] * y;
    r.z = m[2] * z;
    r.w = m[3] * w;
    r.x = r.x + m[4] * y;
    r.y = r.y + m[5] * z;
    r.z = r.z + m[6] * w;
    r.w = r.w + m[7] * x;
    r.x = r.x + m[8] * z;
    r.y = r.y + m[9] * w;
    r.z = r.z + m[10] * x;
    r.w = r.w + m[11] * y;
    r.x = r.x + m[12] * w;
    r.y = r.y + m[13] * x;
    r.z = r.z + m[14] * y;
    r.w = r.w + m[15] * z;
    return r;
}

inline __m128 TransformSse2(const float* m, __m128 v)
{
    // _MM_SHUFFLE names the highest lane first, so this gives (y, z, w, x), the next two (z, w, x,
    // y) and (w, x, y, z). Each product then lines up with the permuted row it is multiplied by.
    const __m128 v1 = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 3, 2, 1));
    const __m128 v2 = _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
    const __m128 v3 = _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 1, 0, 3));
    __m128 r = _mm_mul_ps(_mm_load_ps(m), v);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_load_ps(m + 4), v1));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_load_ps(m + 8), v2));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_load_ps(m + 12), v3));
    return r;
}

// Lanes x, y, z of v with w 1 (points) or 0 (normals).
inline __m128 XyzOnly(__m128 v)
{
    const __m128 mask = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    return _mm_and_ps(v, mask);
}

// The w lane is cleared first because the OR merges bits: only over a zero lane does it yield
// exactly 1.0.
inline __m128 WithW1(__m128 v)
{
    return _mm_or_ps(XyzOnly(v), _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f));
}

// w0 M(a) v + w1 M(b) v.
inline __m128 BlendSse2(const float* a, const float* b, __m128 w0, __m128 w1, __m128 v)
{
    return _mm_add_ps(_mm_mul_ps(w0, TransformSse2(a, v)), _mm_mul_ps(w1, TransformSse2(b, v)));
}

inline void Store(SkuteBaseVertex& out, Lanes p, Lanes n)
{
    out = {p.x, p.y, p.z, 1.0f, n.x, n.y, n.z, 0.0f};
}

// The weights are used as given and are not normalised. With weights 0.25 and 0.75 and x values 4
// and 8 the result is 1 + 6 = 7. The w lane is left at 0 because Store writes its own.
inline Lanes Blend(float w0, Lanes a, float w1, Lanes b)
{
    return {w0 * a.x + w1 * b.x, w0 * a.y + w1 * b.y, w0 * a.z + w1 * b.z, 0.0f};
}

}  // namespace

Mat4Float* SkuteJointMatrices()
{
    return sJointMatrices;
}

namespace {

// position - rotation x rest position.
Triple JointTranslation(const SkuteSkinningJoint& joint)
{
    FastTriple r, u, b;
    joint.orientation.rightUpBackward(&r, &u, &b);
    const Triple& rest = joint.restPosition;
    // With this translation a point at the joint's rest position lands exactly on the joint's
    // posed position, since the rotated rest position cancels out. Without rotation, position x 5
    // and rest x 2 give a translation of 3, and a vertex at x 2 moves to 5.
    return Triple(joint.position.x_ - (rest.x_ * r.x + rest.y_ * u.x + rest.z_ * b.x),
                  joint.position.y_ - (rest.x_ * r.y + rest.y_ * u.y + rest.z_ * b.y),
                  joint.position.z_ - (rest.x_ * r.z + rest.y_ * u.z + rest.z_ * b.z));
}

}  // namespace

void SkuteJointMatrix(const SkuteSkinningJoint& joint, Mat4Float* out)
{
    joint.orientation.mat4FloatP3(out, JointTranslation(joint), 1.0f, 1.0f, 1.0f);
}

void SkuteJointTransform(const SkuteSkinningJoint& joint, Mat4Float* out)
{
    joint.orientation.mat4Float(out, JointTranslation(joint), 1.0f, 1.0f, 1.0f);
}

void SkuteSkinningPoseFromSkeleton(const SkeletonPoseResult& result, SkuteSkinningJoint* joints,
                                   SkuteSkinningPose* pose)
{
    for (u32 i = 0; i < result.count; ++i) {
        const SkeletonJointTemplate& t = result.templates[i];
        Triple rest = t.localPosition;
        // The parent's rest position must already be computed, so parents have to precede their
        // children in the templates. A joint whose parent is negative or not earlier keeps its own
        // offset as its rest position. A chain with x offsets 1, 2 and 3 gets rest positions 1, 3
        // and 6.
        if (t.parent >= 0 && static_cast<u32>(t.parent) < i)
            rest = Triple(rest.x_ + joints[t.parent].restPosition.x_, rest.y_ + joints[t.parent].restPosition.y_,
                          rest.z_ + joints[t.parent].restPosition.z_);
        joints[i].position = result.positions[i];
        joints[i].orientation = result.orientations[i];
        joints[i].restPosition = rest;
    }
    pose->numJoints = result.count;
    // The pose only points at the caller's array, which must outlive it.
    pose->joints = joints;
}

// Both results are computed before Store writes, so out may be the same array as in. The joint
// indices are used unchecked: joints must hold a matrix for each index in influences.
void SkuteSkinTwoJointsScalar(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                              const Mat4Float* joints, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        const SkuteBaseVertex& v = in[i];
        const SkuteInfluence& f = influences[i];
        const float* a = joints[f.joint0].elements();
        const float* b = joints[f.joint1].elements();
        const Lanes p = Blend(f.weight0, TransformScalar(a, v.px, v.py, v.pz, 1.0f), f.weight1,
                              TransformScalar(b, v.px, v.py, v.pz, 1.0f));
        const Lanes n = Blend(f.weight0, TransformScalar(a, v.nx, v.ny, v.nz, 0.0f), f.weight1,
                              TransformScalar(b, v.nx, v.ny, v.nz, 0.0f));
        Store(out[i], p, n);
    }
}

// The normal takes joint 0's rotation at full strength, not scaled by weight0, which saves one of
// the four transforms per vertex.
void SkuteSkinTwoJointsNormal0Scalar(SkuteBaseVertex* out, const SkuteBaseVertex* in,
                                     const SkuteInfluence* influences, const Mat4Float* joints, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        const SkuteBaseVertex& v = in[i];
        const SkuteInfluence& f = influences[i];
        const float* a = joints[f.joint0].elements();
        const float* b = joints[f.joint1].elements();
        const Lanes p = Blend(f.weight0, TransformScalar(a, v.px, v.py, v.pz, 1.0f), f.weight1,
                              TransformScalar(b, v.px, v.py, v.pz, 1.0f));
        Store(out[i], p, TransformScalar(a, v.nx, v.ny, v.nz, 0.0f));
    }
}

// Neither the weights nor joint1 are read, so the vertex follows joint0 completely.
void SkuteSkinOneJointScalar(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                             const Mat4Float* joints, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        const SkuteBaseVertex& v = in[i];
        const float* a = joints[influences[i].joint0].elements();
        Store(out[i], TransformScalar(a, v.px, v.py, v.pz, 1.0f), TransformScalar(a, v.nx, v.ny, v.nz, 0.0f));
    }
}

// Input vertices and matrices must lie on 16-byte boundaries for the aligned loads, while out may
// have any alignment. Position and normal are both loaded before the first store, so skinning in
// place works.
void SkuteSkinTwoJointsSse2(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                            const Mat4Float* joints, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        const SkuteInfluence& f = influences[i];
        const float* a = joints[f.joint0].elements();
        const float* b = joints[f.joint1].elements();
        const __m128 w0 = _mm_set1_ps(f.weight0), w1 = _mm_set1_ps(f.weight1);
        const __m128 p = WithW1(_mm_load_ps(&in[i].px));
        const __m128 n = XyzOnly(_mm_load_ps(&in[i].nx));
        // Blending scales w as well: weights 0.5 and 0.25 would leave 0.75 there, so w is set back
        // to 1.
        _mm_storeu_ps(&out[i].px, WithW1(BlendSse2(a, b, w0, w1, p)));
        _mm_storeu_ps(&out[i].nx, XyzOnly(BlendSse2(a, b, w0, w1, n)));
    }
}

void SkuteSkinTwoJointsNormal0Sse2(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                                   const Mat4Float* joints, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        const SkuteInfluence& f = influences[i];
        const float* a = joints[f.joint0].elements();
        const float* b = joints[f.joint1].elements();
        const __m128 w0 = _mm_set1_ps(f.weight0), w1 = _mm_set1_ps(f.weight1);
        const __m128 p = WithW1(_mm_load_ps(&in[i].px));
        const __m128 n = XyzOnly(_mm_load_ps(&in[i].nx));
        _mm_storeu_ps(&out[i].px, WithW1(BlendSse2(a, b, w0, w1, p)));
        _mm_storeu_ps(&out[i].nx, XyzOnly(TransformSse2(a, n)));
    }
}

void SkuteSkinOneJointSse2(SkuteBaseVertex* out, const SkuteBaseVertex* in, const SkuteInfluence* influences,
                           const Mat4Float* joints, u32 count)
{
    for (u32 i = 0; i < count; ++i) {
        const float* a = joints[influences[i].joint0].elements();
        const __m128 p = WithW1(_mm_load_ps(&in[i].px));
        const __m128 n = XyzOnly(_mm_load_ps(&in[i].nx));
        _mm_storeu_ps(&out[i].px, WithW1(TransformSse2(a, p)));
        _mm_storeu_ps(&out[i].nx, XyzOnly(TransformSse2(a, n)));
    }
}

// Each morph's index list is walked once over the whole call, its cursor stopping at the first
// index beyond the current chunk. With 300 vertices the chunks are 0-127, 128-255 and 256-299. A
// morph with indices 5, 130 and 131 applies 5 in the first chunk and stops at 130, which the
// second chunk then adds to scratch slot 2. An index listed twice gets both deltas.
void SkuteApplyRuntimeMorphs(SkuteBaseVertex* out, const SkuteBaseVertex* in, u32 count,
                             const SkuteAggregateSkinMorphInfo* morphs, u32 numMorphs)
{
    // The clamp keeps the cursors inside sCursors; morphs past the limit are ignored.
    numMorphs = std::min(numMorphs, SkuteMaxRuntimeMorphs);
    for (u32 m = 0; m < numMorphs; ++m)
        sCursors[m] = 0;
    // The deltas' w lanes are not added: position and normal keep their own w.
    const __m128 xyz = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
    for (u32 first = 0; first < count; first += SkuteMorphChunkVertices) {
        const u32 n = std::min(SkuteMorphChunkVertices, count - first);
        const u32 end = first + n;
        // Working on a copy allows out to equal in, and gives the aligned loads and stores below a
        // known alignment whatever the caller's buffers have.
        std::memcpy(sScratch, in + first, n * sizeof(SkuteBaseVertex));
        for (u32 m = 0; m < numMorphs; ++m) {
            const SkuteDeltaData* d = morphs[m].morph;
            if (!d)
                continue;
            const __m128 w = _mm_set1_ps(morphs[m].weight);
            const u32 total = d->numVertices;
            const u16* indices = d->vertexIndices;
            const RenFlexibleVertexPn4* deltas = d->deltas;
            u32 k = sCursors[m];
            for (; k < total && indices[k] < end; ++k) {
                const u32 v = indices[k];
                // The cursor still moves past such an entry, and its chunk has already been
                // written out, so the delta is not applied.
                if (v < first)
                    continue;  // out of order: behind this chunk
                float* s = &sScratch[v - first].px;
                const float* delta = &deltas[k].x;
                const __m128 p = _mm_and_ps(_mm_mul_ps(w, _mm_loadu_ps(delta)), xyz);
                const __m128 q = _mm_and_ps(_mm_mul_ps(w, _mm_loadu_ps(delta + 4)), xyz);
                _mm_store_ps(s, _mm_add_ps(_mm_load_ps(s), p));
                _mm_store_ps(s + 4, _mm_add_ps(_mm_load_ps(s + 4), q));
            }
            // Saving the position lets the next chunk resume here instead of scanning from the
            // start.
            sCursors[m] = k;
        }
        // Normals are written as summed, without being brought back to unit length.
        std::memcpy(out + first, sScratch, n * sizeof(SkuteBaseVertex));
    }
}

// The table is a constant, so the reference stays valid for the whole run and does not depend on
// SkuteChooseSkinRoutines having been called.
const SkuteSkinRoutineTable& SkuteSkinRoutines()
{
    return sSse2Table;
}

bool SkuteCheckProcessor(u32 edx)
{
    // In EDX of CPUID leaf 1, bit 4 reports the time-stamp counter and bit 23 MMX. Both must be
    // set.
    if ((edx & (1u << 4)) && (edx & (1u << 23)))
        return true;
    OsDialogProvider()->show("Stop and Quit!", "This program requires a processor capable of MMX and the RDTSC instruction.",
                             OsDialogButtons::Ok);
    PlatformPostQuitMessage(0);
    return false;
}

bool SkuteChooseSkinRoutines()
{
    // The SSE2 forms are the baseline of x86-64; the control word stays as it is.
    return SkuteCheckProcessor(OsCpuid(1).edx);
}
