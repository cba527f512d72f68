// The renderer interface every drawing client uses, and the scene face through which the owner of
// a renderer begins and ends scenes. The deferred renderer queues what it is given for the end of
// the frame.
#pragma once

#include "Math/FastOri.h"
#include "Math/Mat4Float.h"
#include "Math/Triple.h"
#include "Ren/PixRenderCore.h"
#include "ZamtaBase/ZamtaBase.h"

class PixMaterial;

// Draw modes.
constexpr int RenDrawModeNull = 0;
constexpr int RenDrawModeOpaque = 1;
constexpr int RenDrawModeBlended = 2;
constexpr int RenDrawModeFilter = 3;
constexpr int RenDrawModeChromakey = 4;
constexpr int RenDrawModeAdditive = 5;
constexpr int RenDrawModePremultiplied = 6;

// pushState keep-mask bits.
constexpr int RenKeepDrawMode = 0x01;
constexpr int RenKeepCull = 0x02;
constexpr int RenKeepLineWidth = 0x04;
constexpr int RenKeepColor = 0x08;
constexpr int RenKeepTexture = 0x10;
constexpr int RenKeepLighting = 0x40;
constexpr int RenKeepTransform = 0x80;

// A renderer's saved settings, taken from the render system's per-frame stack.
struct RenStateSlot
{
    int drawMode;
    int depthMode;
    bool cull;
    float lineWidth;
    u32 color;
    u8 alpha;
    int lightingMode;
    PixRenTexture* texture;
    float textureTransform[4];
    bool textureTransformPresent;
    Mat4Float matrix;
    const Mat4Float* matrixCopy;
};

// Two words the renderer leaves alone, then the matrix.
struct RenMatrixHolder
{
    u32 words[2];
    Mat4Float matrix;
};

class PixRenderer
{
public:
    virtual void cameraPosition(Triple* out) = 0;
    virtual void cameraOrientation(FastOri* out) = 0;
    virtual void clipDistances(double* nearDistance, double* farDistance) = 0;
    virtual double horizontalFov() = 0;
    virtual int viewportWidth() = 0;
    virtual int viewportHeight() = 0;
    virtual double distanceFromCamera(const Triple& point) = 0;
    virtual double distanceSquaredFromCamera(const Triple& point) = 0;
    // Saves the settings, then resets all but the kept parts. Null (nothing changed) when the
    // frame's state stack is full.
    virtual RenStateSlot* pushState(int keepMask) = 0;
    virtual void popState(RenStateSlot* slot) = 0;
    virtual void resetState() = 0;
    virtual void setDrawMode(int mode) = 0;
    virtual int drawMode() = 0;
    virtual void setDepthMode(int mode) = 0;
    virtual int depthMode() = 0;
    virtual void setCullBackFaces(bool cull) = 0;
    virtual bool cullBackFaces() = 0;
    virtual void setLineWidth(float width) = 0;
    virtual float lineWidth() = 0;
    virtual u32 tintColor() = 0;
    virtual void setColorRgb(u8 red, u8 green, u8 blue) = 0;
    // 0xRRGGBB.
    virtual void setColor(u32 rgb) = 0;
    virtual u32 color() = 0;
    virtual void setAlpha(u8 alpha) = 0;
    virtual u8 alpha() = 0;
    // 0xAABBGGRR.
    virtual void setPackedColor(u32 packed) = 0;
    virtual u32 packedColor() = 0;
    virtual void setStageTexture(int stage, PixRenTexture* texture) = 0;
    virtual void setTexture(PixRenTexture* texture) = 0;
    virtual PixRenTexture* texture() = 0;
    // Null removes the transform.
    virtual void setTextureTransform(const float* transform) = 0;
    virtual bool textureTransform(float out[4]) = 0;
    virtual void setLightingMode(int mode) = 0;
    virtual int lightingMode() = 0;
    virtual void* nativeDevice() = 0;
    virtual void drawTriangle(const Triple& a, const Triple& b, const Triple& c) = 0;
    virtual void drawLine(const Triple& a, const Triple& b) = 0;
    virtual void drawQuad(const Triple& a, const Triple& b, const Triple& c, const Triple& d) = 0;
    virtual void drawBbuf(PixRenBbuf* bbuf, PixMaterial* material) = 0;
    virtual void drawBbuf(PixRenBbuf* bbuf) = 0;
    virtual void drawSphere(const Triple& centre, double radius, int reserved1, int reserved2) = 0;
    virtual void drawDisk(const Triple& centre, const Triple& normal, double radius, int reserved) = 0;
    virtual void drawAxes(double length) = 0;
    virtual bool sphereVisible(double x, double y, double z, double radius) = 0;
    virtual bool sphereVisible(const Triple& centre, double radius) = 0;
    virtual void setTransform(const RenTransform& transform) = 0;
    virtual void setTransform(const Triple& position, const FastOri& orientation, double sx, double sy,
                              double sz) = 0;
    virtual void setTransform(const Triple& position, const FastOri& orientation, double scale) = 0;
    virtual void getMatrix(RenMatrixHolder* holder) = 0;
    virtual void setMatrix(const RenMatrixHolder* holder) = 0;
    virtual void translate(const Triple& v) = 0;
    virtual void translate(double x, double y, double z) = 0;
    virtual void rotate(const FastOri& orientation) = 0;
    virtual void rotateHpr(double heading, double pitch, double roll) = 0;
    virtual void scale(double sx, double sy, double sz) = 0;
    virtual void scale(double s) = 0;
    virtual void multiplyMatrix(const Mat4Float& m) = 0;
    virtual void translateRotate(const Triple& v, const FastOri& orientation) = 0;

protected:
    ~PixRenderer() = default;
};

class PixRenSceneContext
{
public:
    virtual PixRenderer* renderer() = 0;
    // Ends a running scene, then destroys the renderer.
    virtual void deleteMe() = 0;
    virtual void setTintRgb(u8 red, u8 green, u8 blue) = 0;
    virtual void setTint(u32 rgb) = 0;
    virtual u32 tint() = 0;
    virtual void beginScene() = 0;
    virtual void endScene() = 0;
    virtual bool inScene() = 0;
    // Added to every position given to setTransform.
    virtual void setOriginOffset(const Triple& offset) = 0;

protected:
    ~PixRenSceneContext() = default;
};
