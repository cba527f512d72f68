// Skinning on the processor: 10,000 vertices over 32 joints with two joints each, beside the
// same loop written with Eigen and with glm; runtime morphs (100 morphs of 500 deltas over 4,000
// vertices) beside a plain axpy loop and an Eigen Map<> axpy over the same deltas; one skinned
// figure's drawPosed frame on llvmpipe beside drawing the same pre-skinned vertices from a static
// buffer.
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteDecoder.h"
#include "Skute/SkuteSkinning.h"
#include "Skute/SkuteStaticSkin1.h"

#include "Ren/PixRenderer.h"
#include "RenReferenceRig.h"
#include "SkuteTestMesh.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <algorithm>
#include <new>
#include <random>
#include <vector>

namespace {

constexpr u32 kVertices = 10000;
constexpr u32 kJoints = 32;

template <class T>
struct Aligned
{
    // This is raw storage on a 64-byte boundary and no constructor runs, so the elements must be
    // written before they are read. T has to be a type that can do without construction and
    // destruction.
    explicit Aligned(size_t n) : p(static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(64)))) {}
    // Memory from the aligned operator new must go back through the aligned delete with the same
    // alignment.
    ~Aligned() { ::operator delete(p, std::align_val_t(64)); }
    // A copy would hold the same pointer and free it a second time.
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    T* p;
};

struct SkinData
{
    SkinData() : base(kVertices), out(kVertices), matrices(kJoints)
    {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f), angle(-180.0f, 180.0f), share(0.0f, 1.0f);
        std::uniform_int_distribution<s32> joint(0, kJoints - 1);
        for (u32 j = 0; j < kJoints; ++j) {
            SkuteSkinningJoint sj;
            // The middle angle is halved to stay within -90 to 90 degrees, while the others cover
            // the full turn.
            sj.orientation.setHpr(angle(rng), angle(rng) / 2, angle(rng));
            sj.position = Triple(unit(rng), unit(rng), unit(rng));
            sj.restPosition = Triple(unit(rng), unit(rng), unit(rng));
            SkuteJointMatrix(sj, &matrices.p[j]);
            const float* e = matrices.p[j].elements();
            Eigen::Matrix4f m;
            // The engine's matrix stores its rows on wrapped diagonals: row r, column c is e[4 *
            // ((c - r) mod 4) + r]. Row 1, column 0 is thus e[13], and the translation column is
            // e[12], e[9], e[6]. The last row is written out as 0, 0, 0, 1. Eigen's comma form
            // fills row by row whatever its storage order, so the lines read as the matrix does.
            m << e[0], e[4], e[8], e[12], e[13], e[1], e[5], e[9], e[10], e[14], e[2], e[6], 0, 0, 0, 1;
            eigen.push_back(m);
            glm::mat4 g;
            // glm takes the column first and Eigen's m(r, c) the row first, so the indices swap to
            // give the same matrix.
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r)
                    g[c][r] = m(r, c);
            glms.push_back(g);
        }
        for (u32 i = 0; i < kVertices; ++i) {
            // The fourth value is 1 for the position and 0 for the normal, so that a joint's
            // translation moves points but leaves directions alone.
            base.p[i] = {unit(rng), unit(rng), unit(rng), 1.0f, unit(rng), unit(rng), unit(rng), 0.0f};
            const float w = share(rng);
            // The two weights add up to 1: a share of 0.3 for the first joint leaves 0.7 for the
            // second. Both may name the same joint, which is harmless.
            influences.push_back({w, joint(rng), 1.0f - w, joint(rng)});
        }
    }
    Aligned<SkuteBaseVertex> base, out;
    Aligned<Mat4Float> matrices;
    std::vector<SkuteInfluence> influences;
    // Eigen's fixed-size matrices need more alignment than a plain std::vector allocator is sure
    // to give before C++17.
    std::vector<Eigen::Matrix4f, Eigen::aligned_allocator<Eigen::Matrix4f>> eigen;
    std::vector<glm::mat4> glms;
};

// The three skinning benchmarks share this data and also the output buffer, which each of them
// rewrites in full on every pass.
SkinData& Data()
{
    static SkinData data;
    return data;
}

void BM_SkuteSkinTwoJoints10k(benchmark::State& state)
{
    SkinData& d = Data();
    // The routine is picked once before the loop, so choosing it is not timed.
    const SkuteSkinRoutine skin = SkuteSkinRoutines().skin[0];
    for (auto _ : state) {
        skin(d.out.p, d.base.p, d.influences.data(), d.matrices.p, kVertices);
        benchmark::DoNotOptimize(d.out.p);
        // Together with the escaped pointer above, this makes the compiler treat the output as
        // read, so it cannot drop the stores.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkuteSkinTwoJoints10k)->Unit(benchmark::kMicrosecond);

void BM_EigenSkinTwoJoints10k(benchmark::State& state)
{
    SkinData& d = Data();
    for (auto _ : state) {
        for (u32 i = 0; i < kVertices; ++i) {
            const SkuteBaseVertex& v = d.base.p[i];
            const SkuteInfluence& f = d.influences[i];
            const Eigen::Vector4f p(v.px, v.py, v.pz, 1.0f), n(v.nx, v.ny, v.nz, 0.0f);
            const Eigen::Matrix4f& a = d.eigen[f.joint0];
            const Eigen::Matrix4f& b = d.eigen[f.joint1];
            // The point is moved by both joints and the results are blended: x values of 2 and 4
            // with weights 0.25 and 0.75 give 3.5. No blended matrix is formed.
            Eigen::Vector4f po = f.weight0 * (a * p) + f.weight1 * (b * p);
            Eigen::Vector4f no = f.weight0 * (a * n) + f.weight1 * (b * n);
            // Rounding can leave the sum of the weights slightly off 1, so w is set exactly
            // instead of being taken from the blend.
            po.w() = 1.0f;
            no.w() = 0.0f;
            // Each Map writes four floats in a row, px to the position's w and nx to the normal's
            // w, so the vertex must keep its eight floats in this order without gaps.
            Eigen::Map<Eigen::Vector4f>(&d.out.p[i].px) = po;
            Eigen::Map<Eigen::Vector4f>(&d.out.p[i].nx) = no;
        }
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EigenSkinTwoJoints10k)->Unit(benchmark::kMicrosecond);

void BM_GlmSkinTwoJoints10k(benchmark::State& state)
{
    SkinData& d = Data();
    for (auto _ : state) {
        for (u32 i = 0; i < kVertices; ++i) {
            const SkuteBaseVertex& v = d.base.p[i];
            const SkuteInfluence& f = d.influences[i];
            const glm::vec4 p(v.px, v.py, v.pz, 1.0f), n(v.nx, v.ny, v.nz, 0.0f);
            const glm::mat4& a = d.glms[f.joint0];
            const glm::mat4& b = d.glms[f.joint1];
            glm::vec4 po = f.weight0 * (a * p) + f.weight1 * (b * p);
            glm::vec4 no = f.weight0 * (a * n) + f.weight1 * (b * n);
            // Writes the same eight floats as the Eigen loop. As there, the blended normal is not
            // brought back to unit length.
            d.out.p[i] = {po.x, po.y, po.z, 1.0f, no.x, no.y, no.z, 0.0f};
        }
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlmSkinTwoJoints10k)->Unit(benchmark::kMicrosecond);

// Must stay within the range of u16, because the morphs store their vertex indices in that type.
constexpr u32 kMorphVertices = 4000;
constexpr u32 kMorphs = 100;
constexpr u32 kDeltas = 500;

struct MorphData
{
    MorphData() : base(kMorphVertices), out(kMorphVertices)
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (u32 i = 0; i < kMorphVertices; ++i)
            base.p[i] = {unit(rng), unit(rng), unit(rng), 1.0f, unit(rng), unit(rng), unit(rng), 0.0f};
        // All three vectors get their final size before the loop takes pointers into them; growing
        // one later would leave those pointers dangling.
        indices.resize(kMorphs * kDeltas);
        deltas.resize(kMorphs * kDeltas);
        data.resize(kMorphs);
        for (u32 m = 0; m < kMorphs; ++m) {
            std::vector<u16> chosen(kMorphVertices);
            for (u32 i = 0; i < kMorphVertices; ++i)
                chosen[i] = static_cast<u16>(i);
            // Shuffling the full list and keeping its first 500 entries gives 500 different
            // vertices, so one morph does not touch a vertex twice. Sorting them afterwards makes
            // each morph walk through memory in ascending order.
            std::shuffle(chosen.begin(), chosen.end(), rng);
            std::sort(chosen.begin(), chosen.begin() + kDeltas);
            for (u32 k = 0; k < kDeltas; ++k) {
                // The morphs lie one after another in shared arrays: delta 10 of morph 2 is at 2 *
                // 500 + 10 = 1010, out of 50,000 in all.
                indices[m * kDeltas + k] = chosen[k];
                deltas[m * kDeltas + k] = {unit(rng), unit(rng), unit(rng), 0.0f, unit(rng), unit(rng), unit(rng), 0.0f};
            }
            data[m].numVertices = kDeltas;
            data[m].vertexIndices = &indices[m * kDeltas];
            data[m].deltas = &deltas[m * kDeltas];
            // The weights run from 0.01 for the first morph to 1.0 for the last. None is zero, so
            // no morph can be passed over as having no effect.
            infos.push_back({&data[m], 0.01f * static_cast<float>(m + 1)});
        }
    }
    Aligned<SkuteBaseVertex> base, out;
    std::vector<u16> indices;
    std::vector<RenFlexibleVertexPn4> deltas;
    std::vector<SkuteDeltaData> data;
    std::vector<SkuteAggregateSkinMorphInfo> infos;
};

MorphData& Morphs()
{
    static MorphData data;
    return data;
}

void BM_SkuteRuntimeMorphs100x500(benchmark::State& state)
{
    MorphData& d = Morphs();
    for (auto _ : state) {
        // Takes the base and the output separately, like the loops below, so a pass does not build
        // on the result of the one before.
        SkuteApplyRuntimeMorphs(d.out.p, d.base.p, kMorphVertices, d.infos.data(), kMorphs);
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SkuteRuntimeMorphs100x500)->Unit(benchmark::kMicrosecond);

void BM_PlainAxpyMorphs100x500(benchmark::State& state)
{
    MorphData& d = Morphs();
    for (auto _ : state) {
        // Starts again from the base vertices; without the copy the deltas would pile up from one
        // iteration to the next. It is timed as part of the work.
        std::copy(d.base.p, d.base.p + kMorphVertices, d.out.p);
        for (u32 m = 0; m < kMorphs; ++m) {
            const float w = d.infos[m].weight;
            const SkuteDeltaData& dd = d.data[m];
            for (u32 k = 0; k < kDeltas; ++k) {
                // Different morphs can hit the same vertex, so the contributions are added up in
                // place.
                SkuteBaseVertex& v = d.out.p[dd.vertexIndices[k]];
                const RenFlexibleVertexPn4& delta = dd.deltas[k];
                v.px += w * delta.x;
                v.py += w * delta.y;
                v.pz += w * delta.z;
                v.nx += w * delta.nx;
                v.ny += w * delta.ny;
                v.nz += w * delta.nz;
            }
        }
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainAxpyMorphs100x500)->Unit(benchmark::kMicrosecond);

void BM_EigenMapAxpyMorphs100x500(benchmark::State& state)
{
    MorphData& d = Morphs();
    for (auto _ : state) {
        std::copy(d.base.p, d.base.p + kMorphVertices, d.out.p);
        for (u32 m = 0; m < kMorphs; ++m) {
            const float w = d.infos[m].weight;
            const SkuteDeltaData& dd = d.data[m];
            for (u32 k = 0; k < kDeltas; ++k) {
                // The Map covers all eight floats, including the two fourth values that the plain
                // loop leaves out. Their deltas are 0, so they stay 1 and 0 and both loops give
                // the same result.
                Eigen::Map<Eigen::Matrix<float, 8, 1>> v(&d.out.p[dd.vertexIndices[k]].px);
                v += w * Eigen::Map<const Eigen::Matrix<float, 8, 1>>(&dd.deltas[k].x);
            }
        }
        benchmark::DoNotOptimize(d.out.p);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EigenMapAxpyMorphs100x500)->Unit(benchmark::kMicrosecond);

// One skinned figure on llvmpipe: the 4,096-vertex sheet over 20 joints (two a vertex) in a
// 256 x 256 window, turned towards the camera; drawn white and lit without materials.
struct Figure
{
    static constexpr int Side = 256;
    // Declared before the other members, and the destructor's body deletes skin and scene first,
    // so the rig they came from outlasts them.
    RenReferenceRig gl;
    PixRenSceneContext* scene = nullptr;
    ImpSkuteAggregateSkin* skin = nullptr;
    // desc and config are members because the skin is configured through pointers to them, and
    // these must not end with the constructor.
    SkuteAggregateSkinComponentDesc desc;
    SkuteAggregateSkinConfig config;
    std::vector<SkuteSkinningJoint> joints;
    SkuteSkinningPose pose;
    std::string error;

    Figure()
    {
        // open returns an empty string on success. On failure scene and skin stay null, which the
        // destructor allows for, and the benchmarks test error before they use the figure.
        error = gl.open(Side, Side);
        if (!error.empty())
            return;
        scene = gl.system()->newImmediateRenderer();
        LightDesc sun;
        sun.enabled = true;
        sun.ambient = RenRefLightColor(0x40, 0x40, 0x40);
        sun.diffuse = RenRefLightColor(0xC0, 0xC0, 0xC0);
        sun.direction = Triple(-0.5, -0.3, -1.0);
        gl.system()->view()->setLight(0, &sun);
        skin = NewImpSkuteAggregateSkin();
        skin->setVbufFactory(gl.system()->vbufFactory());
        skin->setUseMaterials(false);
        desc.renderMode = SkuteAggregateSkinRenderModeSkinned;
        config.numComponents = 1;
        config.components = &desc;
        // config points to desc, so both are filled in before they are handed over. The component
        // must exist before a skin can be set for it.
        skin->setAggregateSkinConfig(&config);
        SkuteDecoder decoder;
        const std::vector<u8> bytes = SkuteTestWriter::write(SkuteTestMeshFile());
        skin->setComponentSkin(
            0, decoder.decodeSkuteBytes(bytes.data(), static_cast<u32>(bytes.size()), GetStringId(u"sheet.skute")));
        // Comes after the factory, the configuration and the component's skin are in place; the
        // check at the end then asks for the assembled vertices.
        skin->setRunMode(RunModeOperating);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> turn(-20.0f, 20.0f), shift(-0.1f, 0.1f);
        joints.resize(SkuteTestMeshJoints);
        for (SkuteSkinningJoint& j : joints) {
            j.orientation.setHpr(turn(rng), turn(rng), turn(rng));
            j.restPosition = Triple(shift(rng), shift(rng), shift(rng));
            j.position = Triple(shift(rng), shift(rng), shift(rng));
        }
        pose.numJoints = static_cast<u32>(joints.size());
        // Points into the vector, so joints must not be resized after this.
        pose.joints = joints.data();
        // The sheet is a square grid, so 64 vertices a side make the 4,096. This catches a skin
        // that failed to decode or assemble before an empty frame is timed.
        if (skin->numVertices(0, 0) != SkuteTestMeshSide * SkuteTestMeshSide || !skin->influences(0, 0))
            error = "sheet not assembled";
    }
    ~Figure()
    {
        if (skin)
            skin->deleteMe();
        if (scene)
            scene->deleteMe();
    }

    // Begins a frame with the sheet's transform set; null when it could not.
    PixRenderer* begin()
    {
        PixRenderer* r = BeginRenReferenceFrame(gl.system(), scene, 0x000000);
        if (!r)
            return nullptr;
        FastOri tilt;
        tilt.setAxisAngle(Triple(1, 0, 0), 60.0);
        r->setTransform(Triple(0, 0, -2.5), tilt, 1.0);
        return r;
    }
    // The pixels the last frame lit (the figure covers part of the window).
    double litPixels()
    {
        const std::vector<u8> rgba = gl.readWindow();
        size_t lit = 0;
        // Four bytes make a pixel, so the 256 x 256 window is 262,144 bytes. The frame was cleared
        // to black, so a pixel with any colour in it belongs to the figure; alpha is ignored.
        for (size_t i = 0; i < rgba.size(); i += 4)
            lit += (rgba[i] | rgba[i + 1] | rgba[i + 2]) != 0;
        return static_cast<double>(lit);
    }
    // Ends the frame and waits for llvmpipe to finish it.
    void end()
    {
        scene->endScene();
        gl.system()->endFrame();
        // glFinish acts on the current context, so the rig's own is made current first. Without
        // the wait, the loop would time the handing over of commands and not the drawing.
        gl.platform()->makeCurrent();
        RenGl.glFinish();
    }
};

void BM_SkuteDrawPosedFrame(benchmark::State& state)
{
    Figure figure;
    if (!figure.error.empty()) {
        state.SkipWithError(figure.error.c_str());
        return;
    }
    // The number goes on rising from the warm-up into the timed loop, so no two draws are given
    // the same frame.
    u32 frame = 1;
    for (int warm = 0; warm < 3; ++warm) {  // llvmpipe compiles its shaders on the first frames
        if (PixRenderer* r = figure.begin())
            figure.skin->drawPosed(frame++, 0, r, &figure.pose, nullptr, 1.0, nullptr);
        figure.end();
    }
    for (auto _ : state) {
        PixRenderer* r = figure.begin();
        if (!r) {
            state.SkipWithError("no frame");
            break;
        }
        figure.skin->drawPosed(frame++, 0, r, &figure.pose, nullptr, 1.0, nullptr);
        figure.end();
    }
    // Read after the loop, so the slow read-back is not timed. The static benchmark reports the
    // same counter, which shows whether both drew a like picture.
    state.counters["lit"] = figure.litPixels();
}
// llvmpipe rasterises on threads of its own, which the processor time of this thread would miss,
// so wall time is used.
BENCHMARK(BM_SkuteDrawPosedFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The floor: the same vertices skinned once into a buffer written once, and the same index lists,
// drawn white and lit the same way.
void BM_StaticSkinnedVerticesFrame(benchmark::State& state)
{
    Figure figure;
    if (!figure.error.empty()) {
        state.SkipWithError(figure.error.c_str());
        return;
    }
    ImpSkuteAggregateSkin* skin = figure.skin;
    const u32 n = skin->numVertices(0, 0);
    Aligned<Mat4Float> matrices(figure.joints.size());
    // These are the joints that the figure's pose points to, so the static vertices take the same
    // shape as drawPosed gives them.
    for (size_t j = 0; j < figure.joints.size(); ++j)
        SkuteJointMatrix(figure.joints[j], &matrices.p[j]);
    Aligned<SkuteBaseVertex> skinned(n);
    // Runs once before the timing, which leaves only drawing in the loop.
    SkuteSkinTwoJointsScalar(skinned.p, skin->baseVertices(0, 0), skin->influences(0, 0), matrices.p, n);
    PixRenVbufFactory* factory = figure.gl.system()->vbufFactory();
    PixRenUpdatableVbuf* vbuf = factory->newVbuf(static_cast<int>(n), RenFlexibleVertexPn4Format, __FILE__, __LINE__);
    vbuf->setNumVertices(static_cast<int>(n));
    // The vertices are copied in as they stand, so SkuteBaseVertex must match the layout of
    // RenFlexibleVertexPn4Format.
    std::copy(skinned.p, skinned.p + n, static_cast<SkuteBaseVertex*>(vbuf->beginUpdate()));
    vbuf->endUpdate();
    std::vector<PixRenUpdatableIbuf*> ibufs;
    std::vector<PixRenMutableBbuf*> bundles;
    for (u32 i = 0; i < skin->numIndexLists(0, 0); ++i) {
        const ImpSkuteFileIndexBuf& list = skin->indexList(0, 0, i);
        PixRenUpdatableIbuf* ibuf = factory->newIbuf(static_cast<int>(list.numIndices), __FILE__, __LINE__);
        ibuf->setPrimitiveType(RenPrimitiveTriangleList);
        ibuf->setNumIndexes(static_cast<int>(list.numIndices));
        std::copy(list.indices.get(), list.indices.get() + list.numIndices, ibuf->beginUpdate());
        ibuf->endUpdate();
        PixRenMutableBbuf* bundle = factory->newBbuf();
        // All the bundles share one vertex buffer; only the index buffer differs from one to the
        // next.
        bundle->addVbuf(vbuf->asVbuf());
        bundle->addIbuf(ibuf->asIbuf());
        ibufs.push_back(ibuf);
        bundles.push_back(bundle);
    }
    // The colour, alpha and lighting are set again in each frame, so the draw does not rely on
    // state left over from the last one.
    auto draw = [&](PixRenderer* r) {
        r->setAlpha(255);
        r->setColorRgb(255, 255, 255);
        r->setLightingMode(1);
        for (PixRenMutableBbuf* bundle : bundles)
            r->drawBbuf(bundle->asBbuf());
    };
    // This Figure opened its own rig, so the warm-up is needed again and cannot be taken over from
    // the other benchmark.
    for (int warm = 0; warm < 3; ++warm) {
        if (PixRenderer* r = figure.begin())
            draw(r);
        figure.end();
    }
    for (auto _ : state) {
        PixRenderer* r = figure.begin();
        if (!r) {
            state.SkipWithError("no frame");
            break;
        }
        draw(r);
        figure.end();
    }
    state.counters["lit"] = figure.litPixels();
    // The bundles go first, as they refer to the buffers, then the index buffers and the shared
    // vertex buffer. All of this happens while figure, and with it the renderer, is still alive.
    for (PixRenMutableBbuf* bundle : bundles)
        bundle->release();
    for (PixRenUpdatableIbuf* ibuf : ibufs)
        ibuf->release();
    vbuf->release();
}
BENCHMARK(BM_StaticSkinnedVerticesFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
