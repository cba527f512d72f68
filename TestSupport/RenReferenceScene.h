// The reference scene: 64 tiles (8 x 8) on a slightly turned wall, lit by a directional, a
// positional and a spot light, in linear fog, some tiles textured and about a tenth blended in front
// of the wall, with 200 overlay quads over the lower part. Each tile is split into
// subdivisions² cells of two triangles, so the same scene serves small test pictures and large
// benchmark frames. The camera sits at the origin looking down −z, so world and eye coordinates
// are the same.
#pragma once

#include "Ren/PixRenderCore.h"
#include "Ren/PixRenderSystem.h"
#include "Ren/PixRenderer.h"
#include "Ren/RenderSystem.h"
#include "Ren/TwodRenderer.h"

#include <cstdint>
#include <vector>

struct RenRefTriangle
{
    Triple corners[3];
    u32 rgb;
    u8 alpha;
    bool textured;
    bool blended;
};

// An overlay quad in whole pixels, rows from the top; the last row and column are excluded.
struct RenRefOverlayQuad
{
    int x0, row0, x1, row1;
    u32 rgb;
};

struct RenReferenceScene
{
    int width = 0, height = 0;
    double horizontalFov = 60;
    double nearPlane = 0.5, farPlane = 100;
    u32 clearRgb = 0x203040;
    u32 fogRgb = 0x8890A0;
    double fogStart = 3, fogEnd = 24;
    LightDesc lights[3];
    int textureSize = 2;
    std::vector<u8> texels;  // RGBA, row 0 first
    std::vector<RenRefTriangle> triangles;
    std::vector<RenRefOverlayQuad> quads;
};

// A light colour as the core takes it: 0xAABBGGRR.
constexpr u32 RenRefLightColor(u8 red, u8 green, u8 blue)
{
    return 0xFF000000u | static_cast<u32>(blue) << 16 | static_cast<u32>(green) << 8 | red;
}

inline RenReferenceScene MakeRenReferenceScene(int width, int height, int subdivisions = 1, int overlayQuads = 200)
{
    RenReferenceScene scene;
    scene.width = width;
    scene.height = height;
    // A directional light travelling down and into the scene, a positional light with all three
    // attenuation terms, and a spot light of 30 degrees.
    LightDesc& sun = scene.lights[0];
    sun.enabled = true;
    sun.ambient = RenRefLightColor(0x20, 0x20, 0x20);
    sun.diffuse = RenRefLightColor(0x80, 0x80, 0x80);
    sun.direction = Triple(0.3, -0.4, -1.0);
    LightDesc& lamp = scene.lights[1];
    lamp.enabled = true;
    lamp.diffuse = RenRefLightColor(0xC0, 0x80, 0x40);
    lamp.ambient = RenRefLightColor(0x10, 0x08, 0x08);
    lamp.positional = true;
    lamp.position = Triple(-2.0, 1.5, -5.0);
    lamp.constantAttenuation = 0.8;
    lamp.linearAttenuation = 0.1;
    lamp.quadraticAttenuation = 0.02;
    LightDesc& spot = scene.lights[2];
    spot.enabled = true;
    spot.diffuse = RenRefLightColor(0x40, 0x80, 0xFF);
    spot.positional = true;
    spot.position = Triple(2.0, 2.0, -4.0);
    spot.spotCutoff = 30.0;
    // Sent to the driver negated: the cone points from the lamp towards (2, -1, -8).
    spot.direction = Triple(0.0, 3.0, 4.0);
    scene.texels = {255, 255, 255, 255, 255, 128, 64, 255, 128, 255, 128, 255, 64, 64, 255, 255};

    const int tiles = 8;
    const double tileWidth = 0.9, tileHeight = 0.7, pitchX = 1.0, pitchY = 0.8;
    auto wallZ = [](double x, double y) { return -8.0 - 0.25 * x + 0.1 * y; };
    for (int j = 0; j < tiles; ++j) {
        for (int i = 0; i < tiles; ++i) {
            const int index = j * tiles + i;
            const bool blended = index % 10 == 4;
            const bool textured = !blended && (i + j) % 7 == 0;
            const u32 rgb = static_cast<u32>(60 + 24 * i) << 16 | static_cast<u32>(220 - 20 * j) << 8 |
                            static_cast<u32>(100 + (i * j) % 5 * 30);
            // Blended tiles float 1.5 in front of the wall, half a pitch to the right and up.
            const double x0 = -4.0 + i * pitchX + (blended ? 0.5 : 0.0);
            const double y0 = -3.0 + j * pitchY + (blended ? 0.4 : 0.0);
            const double lift = blended ? 1.5 : 0.0;
            const double cw = tileWidth / subdivisions, ch = tileHeight / subdivisions;
            for (int v = 0; v < subdivisions; ++v) {
                for (int u = 0; u < subdivisions; ++u) {
                    auto at = [&](int du, int dv) {
                        const double x = x0 + (u + du) * cw, y = y0 + (v + dv) * ch;
                        return Triple(x, y, wallZ(x, y) + lift);
                    };
                    const Triple p00 = at(0, 0), p10 = at(1, 0), p11 = at(1, 1), p01 = at(0, 1);
                    const u8 alpha = blended ? 128 : 255;
                    scene.triangles.push_back({{p00, p10, p11}, rgb, alpha, textured, blended});
                    scene.triangles.push_back({{p00, p11, p01}, rgb, alpha, textured, blended});
                }
            }
        }
    }
    // Quads of 4 x 4 pixels on a pitch of 6, 25 to a row, from row height − 52 down.
    for (int k = 0; k < overlayQuads; ++k) {
        const int x0 = 5 + (k % 25) * 6 * width / 160;
        const int row0 = height - 52 + (k / 25) * 6;
        const u32 rgb = ((k * 37u) & 0xFF) << 16 | ((k * 91u + 40) & 0xFF) << 8 | ((k * 53u + 90) & 0xFF);
        scene.quads.push_back({x0, row0, x0 + 4, row0 + 4, rgb});
    }
    return scene;
}

// The camera at the origin looking down -z: set every frame, since the overlay pass leaves its
// projection behind when no camera source supplies the camera.
inline void SetRenReferenceCamera(PixRenView* view)
{
    const Triple eye(0, 0, 0);
    view->setCamera(&eye, &FastOri::identity());
}

// Begins a frame of the scene context with the reference camera, near 0.5, far 200, a 60-degree
// field of view, the clear colour and an untinted scene; the caller draws with the renderer it
// answers (null when the frame could not begin), then ends scene and frame.
inline PixRenderer* BeginRenReferenceFrame(RenderSystem* system, PixRenSceneContext* context, u32 clearRgb)
{
    if (!system->beginFrame())
        return nullptr;
    PixRenView* view = system->view();
    SetRenReferenceCamera(view);
    view->setNearFar(0.5, 200);
    view->setFieldOfView(60);
    view->clearColorAndDepth(clearRgb);
    context->beginScene();
    context->setTint(0xFFFFFF);
    return context->renderer();
}

// Draws the scene into a frame already begun: camera, clear, fog, then the triangles
// through a deferred renderer and the quads through the overlay renderer. The caller ends the
// frame. The texture is the caller's (made with textureSize² RGBA texels).
inline void DrawRenReferenceScene(const RenReferenceScene& scene, RenderSystem* system,
                                  PixRenSceneContext* context, PixRenTexture* texture)
{
    PixRenView* view = system->view();
    SetRenReferenceCamera(view);
    view->clearColorAndDepth(scene.clearRgb);
    view->setFogEnabled(true);
    view->setFogColorRgb(scene.fogRgb);
    view->setFogStart(scene.fogStart);
    view->setFogEnd(scene.fogEnd);
    context->beginScene();
    context->setTint(0xFFFFFF);
    PixRenderer* r = context->renderer();
    r->setTransform(Triple(0, 0, 0), FastOri::identity(), 1.0);
    r->setLightingMode(1);
    r->setCullBackFaces(true);
    for (const RenRefTriangle& t : scene.triangles) {
        r->setDrawMode(t.blended ? RenDrawModeBlended : RenDrawModeOpaque);
        r->setColor(t.rgb);
        r->setAlpha(t.alpha);
        r->setTexture(t.textured ? texture : nullptr);
        r->drawTriangle(t.corners[0], t.corners[1], t.corners[2]);
    }
    context->endScene();
    TwodRenderer* twod = system->twodRenderer();
    const float w = static_cast<float>(scene.width);
    for (const RenRefOverlayQuad& q : scene.quads) {
        twod->setColor(q.rgb);
        twod->drawRect(q.x0 / w, q.row0 / w, q.x1 / w, q.row1 / w, 1.0f);
    }
}

// Sets camera, projection and lights for the scene (once, before the first frame).
inline void SetUpRenReferenceScene(const RenReferenceScene& scene, PixRenderSystem* system)
{
    PixRenView* view = system->view();
    SetRenReferenceCamera(view);
    view->setNearFar(scene.nearPlane, scene.farPlane);
    view->setFieldOfView(scene.horizontalFov);
    for (int i = 0; i < 3; ++i) view->setLight(i, &scene.lights[i]);
}
