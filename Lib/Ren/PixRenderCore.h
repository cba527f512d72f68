// The render core interfaces: one graphics interface behind PixRenderCore, with its render sorter
// (the per-frame queue of draw operations), its texture factory and its textures, and the records
// that pass through them.
//
// Colours handed to clears and fog are 0xRRGGBB numbers; the vertex colour and the colours of a
// LightDesc are four bytes red, green, blue, alpha in memory order. Texture stages are 0 and 1.
// Angles are degrees; the camera looks along -z with y up.
#pragma once

#include "Math/Triple.h"
#include "Math/FastOri.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

class GrasterDesc;
class Mat4Float;
class PixMaterial;
class PixRenBbuf;
class PixRenPlatform;
class PixRenTexture;
class PixRenVbufFactory;
class PixRenderCore;
class PixRenderSystem;
class VbufAllocationPolicy;

// RenOp flags.
constexpr u8 RenOpCullBackFaces = 0x01;
constexpr u8 RenOpAlphaTest = 0x02;
constexpr u8 RenOpMultiplyBlend = 0x04;
constexpr u8 RenOpAlphaBlend = 0x08;
constexpr u8 RenOpLighting = 0x10;
constexpr u8 RenOpAdditiveBlend = 0x20;  // with RenOpAlphaBlend: premultiplied
constexpr u8 RenOpOwnState = 0x40;       // texture holds the PixMaterial handed to drawBbuf
constexpr u8 RenOpTextureTransform = 0x80;

// One queued draw operation, made by a renderer in the sorter's frame arena (placement new; the
// renderer may place its own data after these fields). Never destroyed: the arena is rewound.
class RenOp
{
public:
    virtual void draw(PixRenderCore* core) = 0;

    // Stage-0 texture, or the material when flags has RenOpOwnState.
    void* texture = nullptr;
    float textureTransform[4] = {1.0f, 1.0f, 0.0f, 0.0f};  // scaleU, scaleV, offsetU, offsetV
    PixRenBbuf* bbuf = nullptr;
    u32 color = 0xFFFFFFFF;
    u8 flags = 0;
    const Mat4Float* modelMatrix = nullptr;
    float sortKey = 0.0f;
    RenOp* next = nullptr;  // owned by the sorter

protected:
    RenOp() = default;
};

// RenRenderState flags.
constexpr u32 RenStateDepthCompare = 0x1;
constexpr u32 RenStateDepthWrite = 0x2;
constexpr u32 RenStateAlphaTest = 0x4;
constexpr u32 RenStateAlphaBlend = 0x8;
constexpr u32 RenStateMultiplyBlend = 0x10;
constexpr u32 RenStateAdditiveBlend = 0x20;
constexpr u32 RenStateLighting = 0x40;
constexpr u32 RenStateCullOtherWinding = 0x80;
constexpr u32 RenStateCullBackFaces = 0x100;
constexpr u32 RenStateLinearFog = 0x200;
constexpr u32 RenStateWireframe = 0x400;
constexpr u32 RenStateStencil = 0x1000;
constexpr u32 RenStatePremultipliedBlend = 0x2000;
constexpr u32 RenStateUseCombine = 0x4000;
constexpr u32 RenStateTextureTransform = 0x8000;
constexpr u32 RenStateUnknown = 0x10000;

// A complete render state, as kept by a core and as filled in by a multi-pass source per pass.
struct RenRenderState
{
    u32 flags = 0;
    // Per stage: 0xFF none; else the low nibble replaces the filter mode unless 0xF, the high
    // nibble the wrap mode unless 0xF.
    u8 samplerOverride[2] = {0xFF, 0xFF};
    u32 color = 0xFFFFFFFF;
    PixRenTexture* texture[2] = {nullptr, nullptr};
    // Stage 0 then stage 1: environment mode, source 0, source 1, source 2.
    u8 combine[2][4] = {};
    float textureTransform[4] = {1.0f, 1.0f, 0.0f, 0.0f};
};

struct LightDesc
{
    bool enabled = false;
    u32 ambient = 0;
    u32 diffuse = 0;
    u32 specular = 0;
    double constantAttenuation = 1.0;
    double linearAttenuation = 0.0;
    double quadraticAttenuation = 0.0;
    bool positional = false;
    Triple position = Triple(0, 0, 0);
    Triple direction = Triple(0, 0, -1);
    double spotCutoff = 180.0;  // half-angle in degrees; 180 means not a spot light
};

struct RenTransform
{
    Triple position = Triple(0, 0, 0);
    FastOri orientation = FastOri::identity();
    double scaleX = 1.0;
    double scaleY = 1.0;
    double scaleZ = 1.0;
};

// The per-frame queue of draw operations. Its frame arena holds RenSorterArenaBytes.
class PixRenderSorter
{
public:
    virtual void attach(PixRenderSystem* system, PixRenderCore* core) = 0;
    // Ascending sortKey; a new op goes before ops with an equal key.
    virtual void addSorted(RenOp* op) = 0;
    // The same for the overlay list, drawn after the sorted list without depth.
    virtual void addOverlay(RenOp* op) = 0;
    // The core's own grouping.
    virtual void addGrouped(RenOp* op) = 0;
    // Bump allocation from the frame arena, or null when the arena cannot hold it (then every
    // later request of the frame fails too). Every request is counted, failed ones included.
    virtual void* allocate(u32 bytes) = 0;
    // Empties the lists and tables, rewinds the arena and zeroes the requested-bytes count.
    virtual void reset() = 0;
    // High-water level := max(high-water level, bytes requested this frame).
    virtual void trackHighWater() = 0;
    virtual RenOp* groupedOps() = 0;
    virtual RenOp* sortedOps() = 0;
    virtual RenOp* overlayOps() = 0;

protected:
    ~PixRenderSorter() = default;
};

constexpr u32 RenSorterArenaBytes = 1048576;

// A texture, made only by a texture factory. Formats are the raster format codes (5 and 6 32-bit,
// 7 and 8 16-bit with and without alpha).
class PixRenTexture
{
public:
    // Frees the graphics resource and deletes the object.
    virtual void releaseRenTexture() = 0;
    // 0 nearest, 1 linear, 2 nearest-mipmap-linear, 3 and 4 trilinear.
    virtual void setFilterMode(u8 mode) = 0;
    // Copies a rectangle into level 0 and regenerates the smaller levels when mipmapped.
    virtual void upload(const GrasterDesc* source, int srcX, int srcY, int width, int height, int dstX,
                        int dstY) = 0;
    virtual void setUserFlag(bool flag) = 0;
    virtual bool userFlag() = 0;
    virtual int levelCount() = 0;
    virtual void setMaxLevel(int level) = 0;
    virtual void uploadLevel(const GrasterDesc* source, int level, int srcX, int srcY, int width, int height,
                             int dstX, int dstY) = 0;
    // S3TC blocks into a level (dxtKind 1 DXT1, 2 DXT3, 3 DXT5); decoded first where needed.
    virtual void uploadCompressed(const void* data, int bytes, int dxtKind, int level, int width, int height) = 0;
    virtual int bitsPerPixel() = 0;
    virtual int byteSize() = 0;
    virtual void prepare(int value) = 0;
    // OpenGL textures: make current and apply filter and wrap (high nibble 1 repeat, else clamp).
    virtual void bind(u8 samplerMode) = 0;
    virtual bool isCompressed() = 0;

protected:
    ~PixRenTexture() = default;
};

class PixRenTextureFactory
{
public:
    // A texture filled later by upload; logs a warning above 512 pixels on a side.
    virtual PixRenTexture* createTexture(int width, int height, int format, u8 wrap, bool mipmapped) = 0;
    virtual PixRenTexture* createCompressedTexture(int width, int height, int dxtKind, u8 wrap,
                                                   bool mipmapped) = 0;
    virtual int textureBytes(int width, int height, int format, bool mipmapped) = 0;

protected:
    ~PixRenTextureFactory() = default;
};

// beginFrameToTarget read-back modes.
constexpr int RenReadbackColor = 0;
constexpr int RenReadbackDepth = 1;
constexpr int RenReadbackNone = 2;

class PixRenderCore : public RunModeMixIn
{
public:
    virtual PixRenderSorter* createRenderSorter() = 0;
    virtual void deleteRenderSorter() = 0;

    virtual VbufAllocationPolicy* vbufAllocationPolicy() = 0;
    virtual PixRenTextureFactory* textureFactory() = 0;
    virtual void setVbufFactory(PixRenVbufFactory* factory) = 0;
    virtual PixRenderSorter* renderSorter() = 0;
    // True when the frame may be drawn.
    virtual bool beginFrame() = 0;
    // 0 started; 1 the off-screen buffer cannot be made (with allowFallback drawing goes to the
    // window).
    virtual int beginFrameToTarget(GrasterDesc* target, int readbackMode, bool allowFallback) = 0;
    virtual void endFrame() = 0;
    virtual void abortFrame() = 0;
    virtual void swapBuffers() = 0;
    virtual PixRenPlatform* platform() = 0;
    virtual void getCameraPosition(Triple* out) = 0;
    virtual void getCameraOrientation(FastOri* out) = 0;
    // fieldOfView 0 for orthographic.
    virtual void getProjection(double* fieldOfView, float* aspect, float* nearPlane, float* farPlane) = 0;
    virtual void setPerspective(double verticalFieldOfView, float aspect, float nearPlane, float farPlane) = 0;
    // Centred on the view axis, height = width / aspect.
    virtual void setOrthographic(double width, float aspect, double nearPlane, double farPlane) = 0;
    virtual void setCamera(const Triple* position, const FastOri* orientation) = 0;
    // Window pixels, origin at the bottom left.
    virtual void setViewport(int x, int y, int width, int height) = 0;
    // Keeps x, y and width, offset pixels shorter.
    virtual void pushViewport(int offset) = 0;
    virtual void restoreViewPort() = 0;
    virtual int viewportWidth() = 0;
    virtual int viewportHeight() = 0;
    virtual void enableFog(bool on) = 0;
    virtual bool fogEnabled() = 0;
    virtual void setFogColor(u8 red, u8 green, u8 blue) = 0;
    virtual void setFogColorRgb(u32 rgb) = 0;
    virtual void setFogStart(double distance) = 0;
    virtual double fogStart() = 0;
    virtual void setFogEnd(double distance) = 0;
    virtual double fogEnd() = 0;
    virtual int maxLights() = 0;
    virtual void getLight(int index, LightDesc* out) = 0;
    // Applied at the next beginFrame.
    virtual void setLight(int index, const LightDesc* light, int reserved) = 0;
    virtual void clearColorAndDepth(u32 rgb) = 0;
    virtual void clearColor(u32 rgb) = 0;
    virtual void clearDepth() = 0;
    virtual void setLineWidth(float width) = 0;
    virtual void setColor(u32 color) = 0;
    virtual void setTexture(int stage, PixRenTexture* texture) = 0;
    // 1 opaque, 2 alpha blend, 3 multiply, 4 alpha-tested cut-out, 5 additive, 6 premultiplied.
    virtual void setBlendPreset(int preset) = 0;
    // 0 no compare and no write, 1 write only, 2 compare only, 3 compare and write.
    virtual void setDepthMode(int mode) = 0;
    virtual void setCullBackFaces(bool cull) = 0;
    virtual void setTextureTransform(const float transform[4]) = 0;
    virtual void clearTextureTransform() = 0;
    virtual void setLightingMode(int mode) = 0;
    virtual int lightingMode() = 0;
    // 1 wireframe, 2 smooth-shaded, any other flat-shaded.
    virtual void setFillMode(int mode) = 0;
    // 2 alpha blend, 3 multiply, 4 additive, 5 premultiplied, other none.
    virtual void setBlendMode(int mode, bool alphaTest) = 0;
    // 0 modulate, 1 replace, 2 blend, 3 and 4 combine.
    virtual void setTextureEnvMode(int stage, u8 mode) = 0;
    virtual void loadModelMatrix(const Mat4Float* matrix) = 0;
    virtual void setModelTransform(const RenTransform* transform) = 0;
    virtual void loadIdentityModelView() = 0;
    virtual void setOrthographicRect(float left, float right, float top, float bottom, float nearPlane,
                                     float farPlane) = 0;
    virtual void drawLine(const Triple* a, const Triple* b) = 0;
    virtual void drawTriangle(const Triple* a, const Triple* b, const Triple* c) = 0;
    virtual void drawQuad(const Triple* a, const Triple* b, const Triple* c, const Triple* d) = 0;
    // Scaled about the model-view origin; position and the two integers are not used.
    virtual void drawSphere(const Triple* position, double radius, int reserved1, int reserved2) = 0;
    virtual void drawDisk(double radius, int reserved) = 0;
    // Once with the current state, or once per pass of the material; the sum of the draw results.
    virtual int drawBbuf(PixRenBbuf* bbuf, PixMaterial* passes) = 0;
};
