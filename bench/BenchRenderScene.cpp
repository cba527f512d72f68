// Whole frames on Mesa's llvmpipe at 1024 x 768 (surfaceless EGL): the reference scene (64 meshes
// of 512 or 8,192 triangles, three lights, fog, a texture, a tenth blended) drawn through the
// render system beside the same meshes drawn by a minimal hand-written compatibility-GL program and
// beside a frame that only clears; and 2,000 overlay quads through the overlay renderer beside an
// immediate-mode loop and one batched buffer object. Every frame ends with glFinish.
#include "Gra/GraImageFile.h"
#include "Gra/Graster.h"
#include "ZamtaCore/StringId.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVertexFormat.h"

#include "RenReferenceRig.h"
#include "RenReferenceScene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The window size used by all benchmarks here. Width also sets the scale of the overlay units, in
// both directions.
constexpr int Width = 1024;
constexpr int Height = 768;
// Number of meshes the scene's triangle list is cut into. The list has to be a multiple of this
// and hold each tile's triangles together.
constexpr int Tiles = 64;
constexpr int OverlayQuads = 2000;

// One tile's triangles as a vertex array: position, normal, colour (0xAABBGGRR), texture coordinates.
struct MeshVertex
{
    // The fields fall at offsets 0, 12, 24 and 28 in a 36-byte vertex. The hand-written GL
    // benchmark passes these offsets as literal numbers, so a change here must be repeated there.
    float position[3];
    float normal[3];
    u32 color;
    float uv[2];
};

// One draw's worth of triangles. The two flags hold for the whole mesh, because texture and
// blending are switched per draw and not per triangle.
struct Mesh
{
    std::vector<MeshVertex> vertices;
    bool textured = false;
    bool blended = false;
};

// Cuts the flat triangle list into one unindexed vertex array per tile. Both ways of drawing the
// scene start from this result, so they get identical geometry.
std::vector<Mesh> SceneMeshes(const RenReferenceScene& scene)
{
    // With 32,768 triangles this is 512: triangle 511 goes to mesh 0 and triangle 512 to mesh 1. A
    // count that is not a multiple of 64 could yield an index past the last mesh. An empty list
    // does no division, as the loop does not run.
    const size_t perTile = scene.triangles.size() / Tiles;
    std::vector<Mesh> meshes(Tiles);
    // Every triangle gets the same three texture coordinates, one per corner.
    const float uv[3][2] = {{0, 0}, {0, 1}, {1, 1}};
    for (size_t i = 0; i < scene.triangles.size(); ++i) {
        const RenRefTriangle& t = scene.triangles[i];
        Mesh& mesh = meshes[i / perTile];
        // Written again for each triangle, so the last one of a tile decides. The triangles of a
        // tile are expected to agree.
        mesh.textured = t.textured;
        mesh.blended = t.blended;
        const Triple& a = t.corners[0];
        const Triple u(t.corners[1].x() - a.x(), t.corners[1].y() - a.y(), t.corners[1].z() - a.z());
        const Triple v(t.corners[2].x() - a.x(), t.corners[2].y() - a.y(), t.corners[2].z() - a.z());
        // The cross product of two edges is the face normal: edges (1, 0, 0) and (0, 1, 0) give
        // (0, 0, 1). Its length is twice the triangle's area and is not reduced to 1 here, so
        // lighting depends on normals being normalised later.
        const float n[3] = {static_cast<float>(u.y() * v.z() - u.z() * v.y()),
                            static_cast<float>(u.z() * v.x() - u.x() * v.z()),
                            static_cast<float>(u.x() * v.y() - u.y() * v.x())};
        // Swaps red and blue and puts alpha on top, turning rgb 0x112233 with alpha 0xFF into
        // 0xFF332211. In little-endian memory that reads 11 22 33 FF, the red-first order GL
        // expects of unsigned bytes.
        const u32 color = static_cast<u32>(t.alpha) << 24 | (t.rgb & 0xFF) << 16 | (t.rgb & 0xFF00) |
                          ((t.rgb >> 16) & 0xFF);
        // Vertices are not shared between triangles, since each carries its own face's normal. 512
        // triangles make 1,536 vertices.
        for (int k = 0; k < 3; ++k) {
            const Triple& p = t.corners[k];
            mesh.vertices.push_back({{static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z())},
                                     {n[0], n[1], n[2]},
                                     color,
                                     {uv[k][0], uv[k][1]}});
        }
    }
    return meshes;
}

constexpr u32 MeshFormat = RenVertexPosition | RenVertexNormal | RenVertexColor | RenVertexTexCoord0;

// The scene's meshes as bundles of our vertex buffer factory.
std::vector<PixRenBbuf*> SceneBundles(const std::vector<Mesh>& meshes, PixRenVbufFactory* factory)
{
    std::vector<PixRenBbuf*> bundles;
    // Vertex size and offsets are asked of the format, so the copy below does not assume that the
    // factory lays out a vertex as MeshVertex does.
    const int size = RenVertexSize(MeshFormat);
    const int offsets[4] = {RenVertexComponentOffset(RenVertexPosition, MeshFormat),
                            RenVertexComponentOffset(RenVertexNormal, MeshFormat),
                            RenVertexComponentOffset(RenVertexColor, MeshFormat),
                            RenVertexComponentOffset(RenVertexTexCoord0, MeshFormat)};
    for (const Mesh& mesh : meshes) {
        const int count = static_cast<int>(mesh.vertices.size());
        PixRenUpdatableVbuf* vbuf = factory->newVbuf(count, MeshFormat, __FILE__, __LINE__);
        auto* out = static_cast<u8*>(vbuf->beginUpdate());
        for (int i = 0; i < count; ++i) {
            const MeshVertex& v = mesh.vertices[i];
            // Components are copied one at a time to the format's own offsets: 12 bytes of
            // position, 12 of normal, 4 of colour and 8 of texture coordinates.
            std::memcpy(out + i * size + offsets[0], v.position, 12);
            std::memcpy(out + i * size + offsets[1], v.normal, 12);
            std::memcpy(out + i * size + offsets[2], &v.color, 4);
            std::memcpy(out + i * size + offsets[3], v.uv, 8);
        }
        vbuf->setNumVertices(count);
        vbuf->endUpdate();
        PixRenUpdatableIbuf* ibuf = factory->newIbuf(count, __FILE__, __LINE__);
        auto* indexes = static_cast<RenVertexIndex*>(ibuf->beginUpdate());
        // The indexes just count upwards because no vertex is reused. The largest mesh has 8,192
        // triangles and so 24,576 vertices, which 16-bit indexes can still address.
        for (int i = 0; i < count; ++i) indexes[i] = static_cast<RenVertexIndex>(i);
        ibuf->setNumIndexes(count);
        ibuf->setPrimitiveType(RenPrimitiveTriangleList);
        ibuf->endUpdate();
        // Bundles are stored in mesh order, so bundle i goes with the flags of mesh i. The caller
        // has to release them.
        bundles.push_back(factory->newBbufCopy(vbuf, ibuf, __FILE__, __LINE__));
        vbuf->release();
        ibuf->release();
    }
    return bundles;
}

// Opens the headless window; false (the benchmark skipped with the reason) when it cannot.
bool OpenRig(RenReferenceRig& rig, benchmark::State& state)
{
    // The rig reports failure as text; a result with no characters counts as success.
    const std::string why = rig.open(Width, Height);
    if (!why.empty())
        state.SkipWithError(why.c_str());
    return why.empty();
}

// With ZAMTA_SAVE_SCREENSHOTS set, the last frame as a PNG file.
void SaveScreenshot(RenReferenceRig& rig, const char* path)
{
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS") == nullptr)
        return;
    // The view only points into this vector, so it must stay alive until the copy has been made.
    std::vector<u8> pixels = rig.readWindow();
    GrasterDesc view;
    view.width = Width;
    view.height = Height;
    view.setFormat(GraFormatRgba);
    view.stride = Width * 4;
    view.data = pixels.data();
    PoGraster* copy = NewGrasterCopy(view, GetStringId(u"screenshot"));
    // The path is widened character by character, which is right for plain ASCII only.
    const std::string name(path);
    GraSaveGraster(copy, std::u16string(name.begin(), name.end()).c_str(), false, 0);
    copy->deleteMe();
}

// Call it after the timed loop, with the number of triangles in one frame.
void SetTriangleCounters(benchmark::State& state, size_t triangles)
{
    state.counters["triangles"] = static_cast<double>(triangles);
    // This flag multiplies the value by the iteration count and divides by the elapsed time.
    // 32,768 triangles at 10 ms a frame come out at about 3.3 million per second.
    state.counters["triangles/s"] =
        benchmark::Counter(static_cast<double>(triangles), benchmark::Counter::kIsIterationInvariantRate);
}

// The reference scene through the render system: bundles queued by a deferred renderer.
void BM_SceneThroughRenderSystem(benchmark::State& state)
{
    // Declared first and therefore destroyed last, after the cleanup at the end of the function
    // has used its render system.
    RenReferenceRig rig;
    if (!OpenRig(rig, state))
        return;
    // The benchmark's argument is the number of subdivisions per tile side: 16 gives 16 x 16 x 2 =
    // 512 triangles per mesh and 64 gives 8,192.
    const RenReferenceScene scene = MakeRenReferenceScene(Width, Height, static_cast<int>(state.range(0)), 0);
    const std::vector<Mesh> meshes = SceneMeshes(scene);
    RenderSystem* system = rig.system();
    std::vector<PixRenBbuf*> bundles = SceneBundles(meshes, system->vbufFactory());
    SetUpRenReferenceScene(scene, system);
    PixRenSceneContext* context = system->newDeferredRenderer();
    PixRenTexture* texture = rig.uploadTexture(scene);
    // The scene's settings without its triangles. Each frame still goes through
    // DrawRenReferenceScene with this copy, while the geometry itself comes from the bundles.
    RenReferenceScene empty = scene;
    empty.triangles.clear();
    // The first frame copies the meshes into the driver: one frame before the measured ones.
    for (bool first = true; first || state.KeepRunning(); first = false) {
        system->beginFrame();
        DrawRenReferenceScene(empty, system, context, texture);
        context->beginScene();
        PixRenderer* r = context->renderer();
        r->setLightingMode(1);
        r->setCullBackFaces(true);
        for (size_t i = 0; i < bundles.size(); ++i) {
            // Meshes are queued in tile order whatever their blending, and the draw mode tells the
            // render system which kind each is. The hand-written version does that separation
            // itself in two passes.
            r->setDrawMode(meshes[i].blended ? RenDrawModeBlended : RenDrawModeOpaque);
            r->setTexture(meshes[i].textured ? texture : nullptr);
            r->drawBbuf(bundles[i]);
        }
        context->endScene();
        system->endFrame();
        system->present();
    }
    SetTriangleCounters(state, scene.triangles.size());
    // Reads the window after the last frame, while the rig is still open and outside the timing.
    SaveScreenshot(rig, "/tmp/bench-scene-ours.png");
    context->deleteMe();
    // Gives back the bundles made by SceneBundles while the render system they came from still
    // exists.
    for (PixRenBbuf* b : bundles) b->release();
}

// Expects red in the high byte and always makes the colour opaque: 0x336699 becomes 0.2, 0.4, 0.6,
// 1.
void ColorFloats(u32 rgb, float out[4])
{
    out[0] = ((rgb >> 16) & 0xFF) / 255.0f;
    out[1] = ((rgb >> 8) & 0xFF) / 255.0f;
    out[2] = (rgb & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

// Light colours have the opposite byte order from the one above, red lowest and alpha highest.
// 0xFF0080FF becomes 1, about 0.5, 0, 1.
void LightFloats(u32 abgr, float out[4])
{
    for (int i = 0; i < 4; ++i) out[i] = ((abgr >> (8 * i)) & 0xFF) / 255.0f;
}

// The fixed-function state of the scene set directly: projection, lights, fog, depth and culling.
void HandWrittenSceneState(const RenReferenceScene& scene)
{
    RenGl.glViewport(0, 0, Width, Height);
    RenGl.glMatrixMode(GL_PROJECTION);
    RenGl.glLoadIdentity();
    const double aspect = static_cast<double>(Width) / Height;
    // Half the horizontal angle in radians, hence 360 and not 180. At 90 degrees the tangent is 1,
    // so the near plane reaches one near distance to each side and 0.75 of it up and down at this
    // 4:3 window size.
    const double tanX = std::tan(scene.horizontalFov * M_PI / 360.0);
    RenGl.glFrustum(-tanX * scene.nearPlane, tanX * scene.nearPlane, -tanX / aspect * scene.nearPlane,
                    tanX / aspect * scene.nearPlane, scene.nearPlane, scene.farPlane);
    RenGl.glMatrixMode(GL_MODELVIEW);
    // GL transforms a light's position by the modelview matrix current at the call. The identity
    // has to be loaded before the lights are set, or they would move with whatever matrix was left
    // there.
    RenGl.glLoadIdentity();
    for (int i = 0; i < 3; ++i) {
        const LightDesc& d = scene.lights[i];
        const GLenum id = GL_LIGHT0 + i;
        float c[4];
        LightFloats(d.ambient, c);
        RenGl.glLightfv(id, GL_AMBIENT, c);
        LightFloats(d.diffuse, c);
        RenGl.glLightfv(id, GL_DIFFUSE, c);
        RenGl.glLightf(id, GL_CONSTANT_ATTENUATION, static_cast<float>(d.constantAttenuation));
        RenGl.glLightf(id, GL_LINEAR_ATTENUATION, static_cast<float>(d.linearAttenuation));
        RenGl.glLightf(id, GL_QUADRATIC_ATTENUATION, static_cast<float>(d.quadraticAttenuation));
        // A w of 1 makes the position a point in space; a w of 0 makes it a direction towards a
        // light at infinity. That is why the light's own direction is negated for the second case.
        const float w = d.positional ? 1.0f : 0.0f;
        const Triple p = d.positional ? d.position : Triple(-d.direction.x(), -d.direction.y(), -d.direction.z());
        const float position[4] = {static_cast<float>(p.x()), static_cast<float>(p.y()), static_cast<float>(p.z()), w};
        RenGl.glLightfv(id, GL_POSITION, position);
        // 180 degrees is GL's default cutoff and means no cone, so such a light needs no spot
        // settings.
        if (d.spotCutoff != 180.0) {
            const float spot[3] = {static_cast<float>(-d.direction.x()), static_cast<float>(-d.direction.y()),
                                   static_cast<float>(-d.direction.z())};
            RenGl.glLightfv(id, GL_SPOT_DIRECTION, spot);
            RenGl.glLightf(id, GL_SPOT_CUTOFF, static_cast<float>(d.spotCutoff));
        }
        RenGl.glEnable(id);
    }
    // GL's default ambient light is 0.2 grey, which would brighten the whole scene beyond what the
    // three lights give.
    const float black[4] = {0, 0, 0, 1};
    RenGl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    // The tracked material is chosen before tracking is enabled, since enabling it copies the
    // current colour into the material at once. From then on vertex colours act as the ambient and
    // diffuse material.
    RenGl.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    RenGl.glEnable(GL_COLOR_MATERIAL);
    RenGl.glEnable(GL_LIGHTING);
    // Needed because the mesh normals have the length of the raw cross product.
    RenGl.glEnable(GL_NORMALIZE);
    RenGl.glEnable(GL_FOG);
    RenGl.glFogi(GL_FOG_MODE, GL_LINEAR);
    float fog[4];
    ColorFloats(scene.fogRgb, fog);
    RenGl.glFogfv(GL_FOG_COLOR, fog);
    RenGl.glFogf(GL_FOG_START, static_cast<float>(scene.fogStart));
    RenGl.glFogf(GL_FOG_END, static_cast<float>(scene.fogEnd));
    RenGl.glEnable(GL_DEPTH_TEST);
    RenGl.glDepthFunc(GL_LEQUAL);
    RenGl.glEnable(GL_CULL_FACE);
    RenGl.glCullFace(GL_BACK);
    // Set once for the whole run. The draw loop only switches GL_BLEND on and off.
    RenGl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    float clear[4];
    ColorFloats(scene.clearRgb, clear);
    RenGl.glClearColor(clear[0], clear[1], clear[2], 1.0f);
}

// The same meshes drawn by a minimal program: one static buffer object per mesh, glDrawArrays,
// opaque meshes first, then the blended ones without depth writes.
void BM_SceneHandWrittenGl(benchmark::State& state)
{
    RenReferenceRig rig;
    if (!OpenRig(rig, state))
        return;
    const RenReferenceScene scene = MakeRenReferenceScene(Width, Height, static_cast<int>(state.range(0)), 0);
    const std::vector<Mesh> meshes = SceneMeshes(scene);
    PixRenTexture* texture = rig.uploadTexture(scene);
    // The texture upload went through the rig, so the context is made current before the direct GL
    // calls that follow.
    rig.platform()->makeCurrent();
    std::vector<GLuint> buffers(meshes.size());
    RenGl.glGenBuffersARB(static_cast<GLsizei>(buffers.size()), buffers.data());
    for (size_t i = 0; i < meshes.size(); ++i) {
        RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[i]);
        RenGl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, meshes[i].vertices.size() * sizeof(MeshVertex),
                              meshes[i].vertices.data(), GL_STATIC_DRAW_ARB);
    }
    HandWrittenSceneState(scene);
    // Bound once for all meshes; untextured ones only switch GL_TEXTURE_2D off.
    texture->bind(0);
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    RenGl.glEnableClientState(GL_VERTEX_ARRAY);
    RenGl.glEnableClientState(GL_NORMAL_ARRAY);
    RenGl.glEnableClientState(GL_COLOR_ARRAY);
    RenGl.glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // Draws only the meshes whose blending matches the argument, so calling it with false and then
    // true covers each mesh once, with the opaque ones first.
    auto draw = [&](bool blended) {
        for (size_t i = 0; i < meshes.size(); ++i) {
            if (meshes[i].blended != blended) continue;
            if (meshes[i].textured) RenGl.glEnable(GL_TEXTURE_2D);
            else RenGl.glDisable(GL_TEXTURE_2D);
            RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffers[i]);
            // With a buffer bound these pointers are byte offsets into it. Each gl*Pointer call
            // captures the buffer bound at that moment, so all four must be repeated after every
            // bind.
            RenGl.glVertexPointer(3, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<void*>(0));
            RenGl.glNormalPointer(GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<void*>(12));
            RenGl.glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(MeshVertex), reinterpret_cast<void*>(24));
            RenGl.glTexCoordPointer(2, GL_FLOAT, sizeof(MeshVertex), reinterpret_cast<void*>(28));
            RenGl.glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(meshes[i].vertices.size()));
        }
    };
    // Same scheme as the render system's loop: one untimed frame, then the measured ones.
    for (bool first = true; first || state.KeepRunning(); first = false) {
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenGl.glDepthMask(GL_TRUE);
        RenGl.glDisable(GL_BLEND);
        draw(false);
        RenGl.glDepthMask(GL_FALSE);
        RenGl.glEnable(GL_BLEND);
        draw(true);
        RenGl.glFinish();
    }
    SetTriangleCounters(state, scene.triangles.size());
    SaveScreenshot(rig, "/tmp/bench-scene-hand.png");
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    RenGl.glDeleteBuffersARB(static_cast<GLsizei>(buffers.size()), buffers.data());
}

// A frame that only clears colour and depth.
void BM_ClearOnlyFrame(benchmark::State& state)
{
    RenReferenceRig rig;
    if (!OpenRig(rig, state))
        return;
    rig.platform()->makeCurrent();
    RenGl.glViewport(0, 0, Width, Height);
    RenGl.glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    // The floor under the scene figures: what a frame of this size costs before anything is drawn.
    for (auto _ : state) {
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        RenGl.glFinish();
    }
}

struct OverlayQuad
{
    // Corners in overlay units, where both axes are divided by the width. One unit is 1,024 pixels
    // in either direction, and the bottom of the window is at 0.75.
    float x0, y0, x1, y1;
    u32 rgb;
};

// 2,000 quads of 16 x 14 pixels on a 50 x 40 grid, in overlay units (the width is 1).
std::vector<OverlayQuad> OverlayQuadList()
{
    std::vector<OverlayQuad> quads;
    for (int k = 0; k < OverlayQuads; ++k) {
        // The grid steps by 20 and 19 pixels, which leaves gaps of 4 and 5 between quads. Quad 51
        // is in column 1 of row 1, at (24, 23); the last one ends at (1000, 759), still inside the
        // window.
        const float x = (k % 50) * 20.0f + 4.0f, y = (k / 50) * 19.0f + 4.0f;
        quads.push_back({x / Width, y / Width, (x + 16.0f) / Width, (y + 14.0f) / Width,
                         ((k * 37u) & 0xFF) << 16 | ((k * 91u) & 0xFF) << 8 | ((k * 53u) & 0xFF)});
    }
    return quads;
}

void BM_OverlayQuadsThroughRenderSystem(benchmark::State& state)
{
    RenReferenceRig rig;
    if (!OpenRig(rig, state))
        return;
    const std::vector<OverlayQuad> quads = OverlayQuadList();
    RenderSystem* system = rig.system();
    for (auto _ : state) {
        system->beginFrame();
        system->view()->clearColorAndDepth(0x203040);
        TwodRenderer* twod = system->twodRenderer();
        for (const OverlayQuad& q : quads) {
            // Colour is set for every quad, so this path handles as many colour changes as the two
            // GL versions.
            twod->setColor(q.rgb);
            twod->drawRect(q.x0, q.y0, q.x1, q.y1, 1.0f);
        }
        system->endFrame();
        system->present();
    }
    state.counters["quads"] = OverlayQuads;
}

void OverlayProjection(RenReferenceRig& rig)
{
    rig.platform()->makeCurrent();
    RenGl.glViewport(0, 0, Width, Height);
    RenGl.glMatrixMode(GL_PROJECTION);
    RenGl.glLoadIdentity();
    // Puts the origin at the top left with y pointing down and the bottom at 768 / 1024 = 0.75, to
    // match the quads' units.
    RenGl.glOrtho(0, 1, static_cast<double>(Height) / Width, 0, -1, 1);
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glLoadIdentity();
    RenGl.glDisable(GL_DEPTH_TEST);
    RenGl.glDisable(GL_LIGHTING);
    RenGl.glDisable(GL_FOG);
    // Flipping y makes the quads run clockwise on the screen, which GL takes as back-facing by
    // default, so back-face culling would drop them.
    RenGl.glDisable(GL_CULL_FACE);
    // 32, 48 and 64 divided by 256. In an 8-bit window these round to 0x203040, the colour the
    // render system version clears to.
    RenGl.glClearColor(0.125f, 0.1875f, 0.25f, 1.0f);
}

void BM_OverlayQuadsImmediateMode(benchmark::State& state)
{
    RenReferenceRig rig;
    if (!OpenRig(rig, state))
        return;
    const std::vector<OverlayQuad> quads = OverlayQuadList();
    OverlayProjection(rig);
    for (auto _ : state) {
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const OverlayQuad& q : quads) {
            // The casts keep the low 8 bits, so shifting alone is enough to pick out red and
            // green.
            RenGl.glColor4ub(static_cast<GLubyte>(q.rgb >> 16), static_cast<GLubyte>(q.rgb >> 8),
                             static_cast<GLubyte>(q.rgb), 255);
            // Each quad has its own glBegin and glEnd, so a frame makes 2,000 such pairs and sends
            // 8,000 vertices one call at a time.
            RenGl.glBegin(GL_QUADS);
            RenGl.glVertex3f(q.x0, q.y0, 0);
            RenGl.glVertex3f(q.x1, q.y0, 0);
            RenGl.glVertex3f(q.x1, q.y1, 0);
            RenGl.glVertex3f(q.x0, q.y1, 0);
            RenGl.glEnd();
        }
        RenGl.glFinish();
    }
    state.counters["quads"] = OverlayQuads;
}

// Twelve bytes with the colour at offset 8, the number passed to glColorPointer below.
struct QuadVertex
{
    float x, y;
    u32 color;
};

void BM_OverlayQuadsOneBufferObject(benchmark::State& state)
{
    RenReferenceRig rig;
    if (!OpenRig(rig, state))
        return;
    const std::vector<OverlayQuad> quads = OverlayQuadList();
    OverlayProjection(rig);
    GLuint buffer = 0;
    RenGl.glGenBuffersARB(1, &buffer);
    // Stays bound throughout the loop, so the upload and both pointer calls refer to this buffer.
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    RenGl.glEnableClientState(GL_VERTEX_ARRAY);
    RenGl.glEnableClientState(GL_COLOR_ARRAY);
    std::vector<QuadVertex> vertices;
    // Space for all 8,000 vertices is reserved before timing starts, and clear keeps it, so the
    // loop never reallocates.
    vertices.reserve(quads.size() * 4);
    for (auto _ : state) {
        RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        vertices.clear();
        for (const OverlayQuad& q : quads) {
            // Opaque alpha and swapped red and blue, as for the meshes: 0x255B35 becomes
            // 0xFF355B25.
            const u32 c = 0xFF000000u | (q.rgb & 0xFF) << 16 | (q.rgb & 0xFF00) | ((q.rgb >> 16) & 0xFF);
            vertices.push_back({q.x0, q.y0, c});
            vertices.push_back({q.x1, q.y0, c});
            vertices.push_back({q.x1, q.y1, c});
            vertices.push_back({q.x0, q.y1, c});
        }
        // Building the vertices and uploading all 96,000 bytes are part of each timed frame.
        // Respecifying the whole store lets the driver supply fresh memory instead of waiting for
        // the previous frame's.
        RenGl.glBufferDataARB(GL_ARRAY_BUFFER_ARB, vertices.size() * sizeof(QuadVertex), vertices.data(),
                              GL_STREAM_DRAW_ARB);
        RenGl.glVertexPointer(2, GL_FLOAT, sizeof(QuadVertex), reinterpret_cast<void*>(0));
        RenGl.glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(QuadVertex), reinterpret_cast<void*>(8));
        RenGl.glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(vertices.size()));
        RenGl.glFinish();
    }
    state.counters["quads"] = OverlayQuads;
    // Unbound before deletion, while the rig still holds the context open.
    RenGl.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    RenGl.glDeleteBuffersARB(1, &buffer);
}

// 16 and 64 subdivisions: 64 meshes of 512 and of 8,192 triangles (32,768 and 524,288).
BENCHMARK(BM_SceneThroughRenderSystem)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall-clock time is used because llvmpipe rasterises on worker threads, whose work the main
// thread's CPU time would leave out.
BENCHMARK(BM_SceneHandWrittenGl)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClearOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlayQuadsThroughRenderSystem)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlayQuadsImmediateMode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlayQuadsOneBufferObject)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
