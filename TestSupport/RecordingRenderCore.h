// A render core that draws nothing and records every state and draw call as one line of text,
// with a real GlRenderSorter and a settable viewport, platform colour depth and frame answers.
#pragma once

#include "Ren/GlRenderSorter.h"
#include "Ren/PixRenPlatform.h"
#include "Ren/PixRenderCore.h"

#include <cstdio>
#include <string>
#include <vector>

// Most state and draw calls become one short text line in calls, so a test can compare the order
// and arguments of what was asked. Getters answer from public fields that a test presets, and some
// of these are also updated by setters, such as fog, lighting mode, viewport size and camera
// position. The single sorter is a member, so it lives exactly as long as the core. A small
// platform class at the end hands such a core to a render system.
class RecordingRenderCore : public PixRenderCore
{
public:
    std::vector<std::string> calls;
    // The bundle of the latest drawBbuf.
    PixRenBbuf* lastBbuf = nullptr;
    GlRenderSorter sorter;
    int width = 640;
    int height = 480;
    // Returned after the call is logged, so a refused frame still leaves its beginFrame line.
    bool beginAnswer = true;
    int targetAnswer = 0;
    bool fog = false;
    int lighting = 0;
    Triple cameraPosition = Triple(0, 0, 0);
    double lastVerticalFov = 0.0;
    float lastAspect = 0.0f;
    // Holds left, right, top, bottom, near, far, in the order setOrthographicRect receives them.
    float orthoRect[6] = {};
    PixRenVbufFactory* vbufFactory = nullptr;
    PixRenPlatform* platformAnswer = nullptr;

    static std::string fmt(double v)
    {
        char buffer[32];
        // Six significant digits without trailing zeros: 1.0 gives "1", 0.5 gives "0.5" and
        // 1234567 gives "1.23457e+06". Values that differ only beyond the sixth digit produce the
        // same line.
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
    static std::string hex(unsigned v)
    {
        char buffer[16];
        // There is no prefix or padding, so 0x00FF00 is logged as "FF00".
        std::snprintf(buffer, sizeof buffer, "%X", v);
        return buffer;
    }
    void log(const std::string& line) { calls.push_back(line); }

    PixRenderSorter* createRenderSorter() override { return &sorter; }
    // Nothing to free, because the sorter is a member; renderSorter goes on returning it
    // afterwards.
    void deleteRenderSorter() override {}
    VbufAllocationPolicy* vbufAllocationPolicy() override { return nullptr; }
    // Null unless a test hands one.
    PixRenTextureFactory* textureFactory() override { return textures; }
    PixRenTextureFactory* textures = nullptr;
    void setVbufFactory(PixRenVbufFactory* factory) override { vbufFactory = factory; }
    PixRenderSorter* renderSorter() override { return &sorter; }
    bool beginFrame() override
    {
        log("beginFrame");
        return beginAnswer;
    }
    int beginFrameToTarget(GrasterDesc*, int mode, bool fallback) override
    {
        // The bool is promoted to int here, so mode 2 with fallback on reads "beginFrameToTarget 2
        // 1".
        log("beginFrameToTarget " + std::to_string(mode) + " " + std::to_string(fallback));
        return targetAnswer;
    }
    void endFrame() override { log("endFrame"); }
    void abortFrame() override { log("abortFrame"); }
    void swapBuffers() override { log("swapBuffers"); }
    PixRenPlatform* platform() override { return platformAnswer; }
    void getCameraPosition(Triple* out) override { *out = cameraPosition; }
    // Identity whatever setCamera was given, since that call keeps only the position.
    void getCameraOrientation(FastOri* out) override { *out = FastOri::identity(); }
    // The outputs are left untouched, so a caller sees whatever it had put there.
    void getProjection(double*, float*, float*, float*) override {}
    void setPerspective(double vertical, float aspect, float nearPlane, float farPlane) override
    {
        // The field keeps the full value, while the logged text is rounded.
        lastVerticalFov = vertical;
        lastAspect = aspect;
        log("setPerspective " + fmt(vertical) + " " + fmt(aspect) + " " + fmt(nearPlane) + " " + fmt(farPlane));
    }
    void setOrthographic(double w, float aspect, double nearPlane, double farPlane) override
    {
        // Shared with setPerspective, so it tells the aspect of whichever projection was set last.
        lastAspect = aspect;
        log("setOrthographic " + fmt(w) + " " + fmt(aspect) + " " + fmt(nearPlane) + " " + fmt(farPlane));
    }
    void setCamera(const Triple* position, const FastOri*) override
    {
        cameraPosition = *position;
        log("setCamera " + fmt(position->x()) + " " + fmt(position->y()) + " " + fmt(position->z()));
    }
    void setViewport(int, int, int w, int h) override
    {
        // The size feeds viewportWidth and viewportHeight; the origin is dropped and no line is
        // logged.
        width = w;
        height = h;
    }
    void pushViewport(int offset) override { log("pushViewport " + std::to_string(offset)); }
    void restoreViewPort() override { log("restoreViewPort"); }
    int viewportWidth() override { return width; }
    int viewportHeight() override { return height; }
    void enableFog(bool on) override
    {
        fog = on;
        log(std::string("enableFog ") + (on ? "1" : "0"));
    }
    bool fogEnabled() override { return fog; }
    void setFogColor(u8, u8, u8) override {}
    void setFogColorRgb(u32 rgb) override { log("setFogColorRgb " + hex(rgb)); }
    void setFogStart(double) override {}
    double fogStart() override { return 0; }
    void setFogEnd(double) override {}
    double fogEnd() override { return 0; }
    int maxLights() override { return 8; }
    void getLight(int, LightDesc*) override {}
    LightDesc lights[8];
    void setLight(int index, const LightDesc* light, int reserved) override
    {
        // The bound matches the array and maxLights. An index outside 0 to 7 is still logged but
        // stores nothing; within the range the light must not be null, as it is copied.
        if (index >= 0 && index < 8)
            lights[index] = *light;
        log("setLight " + std::to_string(index) + " " + std::to_string(reserved));
    }
    void clearColorAndDepth(u32 rgb) override { log("clearColorAndDepth " + hex(rgb)); }
    void clearColor(u32 rgb) override { log("clearColor " + hex(rgb)); }
    void clearDepth() override { log("clearDepth"); }
    void setLineWidth(float w) override { log("setLineWidth " + fmt(w)); }
    void setColor(u32 color) override { log("setColor " + hex(color)); }
    void setTexture(int stage, PixRenTexture* texture) override
    {
        // Only the presence of a texture is told, not which one: stage 0 with a texture reads
        // "setTexture 0 tex".
        log("setTexture " + std::to_string(stage) + (texture != nullptr ? " tex" : " none"));
    }
    void setBlendPreset(int preset) override { log("setBlendPreset " + std::to_string(preset)); }
    void setDepthMode(int mode) override { log("setDepthMode " + std::to_string(mode)); }
    void setCullBackFaces(bool cull) override { log(std::string("setCullBackFaces ") + (cull ? "1" : "0")); }
    void setTextureTransform(const float t[4]) override
    {
        log("setTextureTransform " + fmt(t[0]) + " " + fmt(t[1]) + " " + fmt(t[2]) + " " + fmt(t[3]));
    }
    void clearTextureTransform() override { log("clearTextureTransform"); }
    void setLightingMode(int mode) override
    {
        lighting = mode;
        log("setLightingMode " + std::to_string(mode));
    }
    int lightingMode() override { return lighting; }
    void setFillMode(int mode) override { log("setFillMode " + std::to_string(mode)); }
    void setBlendMode(int mode, bool alphaTest) override
    {
        log("setBlendMode " + std::to_string(mode) + " " + (alphaTest ? "1" : "0"));
    }
    void setTextureEnvMode(int stage, u8 mode) override
    {
        log("setTextureEnvMode " + std::to_string(stage) + " " + std::to_string(mode));
    }
    void loadModelMatrix(const Mat4Float*) override { log("loadModelMatrix"); }
    void setModelTransform(const RenTransform*) override { log("setModelTransform"); }
    void loadIdentityModelView() override { log("loadIdentityModelView"); }
    void setOrthographicRect(float l, float r, float t, float b, float n, float f) override
    {
        const float v[] = {l, r, t, b, n, f};
        std::copy(v, v + 6, orthoRect);
        log("setOrthographicRect " + fmt(l) + " " + fmt(r) + " " + fmt(t) + " " + fmt(b) + " " + fmt(n) + " " +
            fmt(f));
    }
    void drawLine(const Triple* a, const Triple* b) override
    {
        // The shapes log x and y only. A line from (1, 2, 3) to (4, 5, 6) reads "drawLine 1 2 4
        // 5", so a change in depth does not show.
        log("drawLine " + fmt(a->x()) + " " + fmt(a->y()) + " " + fmt(b->x()) + " " + fmt(b->y()));
    }
    void drawTriangle(const Triple* a, const Triple* b, const Triple* c) override
    {
        log("drawTriangle " + fmt(a->x()) + " " + fmt(a->y()) + " " + fmt(b->x()) + " " + fmt(b->y()) + " " +
            fmt(c->x()) + " " + fmt(c->y()));
    }
    void drawQuad(const Triple* a, const Triple* b, const Triple* c, const Triple* d) override
    {
        log("drawQuad " + fmt(a->x()) + " " + fmt(a->y()) + " " + fmt(b->x()) + " " + fmt(b->y()) + " " +
            fmt(c->x()) + " " + fmt(c->y()) + " " + fmt(d->x()) + " " + fmt(d->y()));
    }
    void drawSphere(const Triple*, double radius, int a, int b) override
    {
        log("drawSphere " + fmt(radius) + " " + std::to_string(a) + " " + std::to_string(b));
    }
    void drawDisk(double radius, int reserved) override
    {
        log("drawDisk " + fmt(radius) + " " + std::to_string(reserved));
    }
    int drawBbuf(PixRenBbuf* bbuf, PixMaterial* material) override
    {
        // Borrowed, and overwritten by each draw; the bundle must still exist when a test reads it
        // through this pointer.
        lastBbuf = bbuf;
        log(std::string("drawBbuf") + (material != nullptr ? " material" : ""));
        return 1;
    }
};

// A platform that hands out one given core and reports a settable colour depth.
class RecordingPlatform final : public PixRenPlatform
{
public:
    // The core is borrowed and must outlive the platform. Each makeRenderCore call returns this
    // same core, so its log gathers whatever all of its users do.
    explicit RecordingPlatform(PixRenderCore* core) : core_(core) {}
    int bits = 32;
    void makeCurrent() override {}
    void swapBuffers() override {}
    int colorBits() override { return bits; }
    int depthBits() override { return 24; }
    // Buffer objects and pbuffers are declined, in keeping with the null entry points, extension
    // string and pbuffer answered below.
    bool allowVertexBufferObjects() override { return false; }
    bool allowPbuffers() override { return false; }
    int dxt1Format() override { return 0x83F1; }
    void* getProcAddress(const char*) override { return nullptr; }
    const char* extensionsString() override { return nullptr; }
    PixRenPbuffer* makePbuffer(int, int) override { return nullptr; }
    PixRenderCore* makeRenderCore(PixRenderSystem*) override { return core_; }
    void releasePbuffers() override {}
    void clearCurrentContext() override {}
    void appendName(WChar*, int) override {}
    void* direct3DDevice() override { return nullptr; }

private:
    PixRenderCore* core_;
};
