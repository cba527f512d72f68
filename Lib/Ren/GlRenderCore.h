// The OpenGL render core: capabilities found at attach, a cache of the state the driver has so that
// unchanged state is never sent again, frames into the window or into an off-screen target, and
// bundles drawn through vertex arrays. Every GL call goes through the entry-point table.
#pragma once

#include "Math/Mat4Float.h"
#include "Ren/GlRenderSorter.h"
#include "Ren/PixRenderCore.h"

#include <memory>
#include <string>
#include <vector>

class GlRenTexture;
class PixRenPbuffer;
class PixRenPlatform;
class PixRenVbufFactory;
class VbufAllocationPolicy;

// Sets every operating core (at most 4 are registered) to run mode 1 and puts the display gamma
// back; runs at process exit (installed with the first core that starts operating).
void RenRunGlExitHandler();

// Capability bits.
constexpr u32 GlCapCompiledVertexArray = 0x0001;
constexpr u32 GlCapEdgeClamp = 0x0002;
constexpr u32 GlCapPackedPixels = 0x0004;
constexpr u32 GlCapPalettedTexture = 0x0008;
constexpr u32 GlCapMultitexture = 0x0020;
constexpr u32 GlCapEnvCombine = 0x0040;
constexpr u32 GlCapTextureCompression = 0x0200;
constexpr u32 GlCapS3tc = 0x0400;
constexpr u32 GlCapVertexArrayRange = 0x0800;
constexpr u32 GlCapFence = 0x1000;
constexpr u32 GlCapGenerateMipmap = 0x2000;
constexpr u32 GlCapPbuffer = 0x4000;
constexpr u32 GlCapBufferObjects = 0x8000;

class GlRenderCore final : public PixRenderCore, public PixRenTextureFactory
{
public:
    explicit GlRenderCore(PixRenPlatform* platform);
    ~GlRenderCore() override;

    // Reads the driver's strings and capabilities; a software renderer ends the process (code 1)
    // after a message box.
    void attach();
    u32 capabilities() const { return capabilities_; }
    // Stands in for a driver without some extensions (benchmarks).
    void setCapabilities(u32 bits) { capabilities_ = bits; }
    u32 glVersion() const { return glVersion_; }
    bool software() const { return software_; }
    int maxTextureUnits() const { return maxTextureUnits_; }

    // RunModeMixIn
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    PixRenderSorter* createRenderSorter() override { return &sorter_; }
    void deleteRenderSorter() override {}
    VbufAllocationPolicy* vbufAllocationPolicy() override { return policy_.get(); }
    PixRenTextureFactory* textureFactory() override { return this; }
    void setVbufFactory(PixRenVbufFactory* factory) override { vbufFactory_ = factory; }
    PixRenderSorter* renderSorter() override { return &sorter_; }
    bool beginFrame() override;
    int beginFrameToTarget(GrasterDesc* target, int readbackMode, bool allowFallback) override;
    void endFrame() override;
    void abortFrame() override;
    void swapBuffers() override;
    PixRenPlatform* platform() override { return platform_; }
    void getCameraPosition(Triple* out) override { *out = cameraPosition_; }
    void getCameraOrientation(FastOri* out) override { *out = cameraOrientation_; }
    void getProjection(double* fieldOfView, float* aspect, float* nearPlane, float* farPlane) override;
    void setPerspective(double verticalFieldOfView, float aspect, float nearPlane, float farPlane) override;
    void setOrthographic(double width, float aspect, double nearPlane, double farPlane) override;
    void setCamera(const Triple* position, const FastOri* orientation) override;
    void setViewport(int x, int y, int width, int height) override;
    void pushViewport(int offset) override;
    void restoreViewPort() override;
    int viewportWidth() override;
    int viewportHeight() override;
    void enableFog(bool on) override;
    bool fogEnabled() override { return (requested_.flags & RenStateLinearFog) != 0; }
    void setFogColor(u8 red, u8 green, u8 blue) override { setFogColorRgb(red << 16 | green << 8 | blue); }
    void setFogColorRgb(u32 rgb) override;
    void setFogStart(double distance) override;
    double fogStart() override { return fogStart_; }
    void setFogEnd(double distance) override;
    double fogEnd() override { return fogEnd_; }
    int maxLights() override { return 8; }
    void getLight(int index, LightDesc* out) override;
    void setLight(int index, const LightDesc* light, int reserved) override;
    void clearColorAndDepth(u32 rgb) override;
    void clearColor(u32 rgb) override;
    void clearDepth() override;
    void setLineWidth(float width) override;
    void setColor(u32 color) override { requested_.color = color; }
    void setTexture(int stage, PixRenTexture* texture) override;
    void setBlendPreset(int preset) override;
    void setDepthMode(int mode) override;
    void setCullBackFaces(bool cull) override;
    void setTextureTransform(const float transform[4]) override;
    void clearTextureTransform() override;
    void setLightingMode(int mode) override;
    int lightingMode() override { return lightingMode_; }
    void setFillMode(int mode) override;
    void setBlendMode(int mode, bool alphaTest) override;
    void setTextureEnvMode(int stage, u8 mode) override;
    void loadModelMatrix(const Mat4Float* matrix) override;
    void setModelTransform(const RenTransform* transform) override;
    void loadIdentityModelView() override;
    void setOrthographicRect(float left, float right, float top, float bottom, float nearPlane,
                             float farPlane) override;
    void drawLine(const Triple* a, const Triple* b) override;
    void drawTriangle(const Triple* a, const Triple* b, const Triple* c) override;
    void drawQuad(const Triple* a, const Triple* b, const Triple* c, const Triple* d) override;
    void drawSphere(const Triple* position, double radius, int reserved1, int reserved2) override;
    void drawDisk(double radius, int reserved) override;
    int drawBbuf(PixRenBbuf* bbuf, PixMaterial* passes) override;

    // PixRenTextureFactory
    PixRenTexture* createTexture(int width, int height, int format, u8 wrap, bool mipmapped) override;
    PixRenTexture* createCompressedTexture(int width, int height, int dxtKind, u8 wrap, bool mipmapped) override;
    int textureBytes(int width, int height, int format, bool mipmapped) override;

    const RenRenderState& requestedState() const { return requested_; }
    // Takes one pass's complete state (a multi-pass source's): it is sent lazily at the next draw,
    // the combine settings of both stages included; culling, blending and lighting follow its flags.
    void applyPassState(const RenRenderState& pass);
    // A released texture is no longer current anywhere, nor one of the core's live textures.
    void forgetTexture(GlRenTexture* texture);
    bool renderingToTarget() const { return renderToTarget_; }

private:
    friend class GlRenTexture;
    // A new texture joins the live ones; they are told when the core goes.
    void adoptTexture(GlRenTexture* texture);
    GlRenTexture* liveTextures_ = nullptr;

    // One draw of the bundle with the current state.
    int drawBbufOnce(PixRenBbuf* bbuf);

    struct ViewportNode
    {
        int x, y, width, height;
        int offset;
        bool isSub;
        bool forceApply;
    };

    void frameSetup();
    void applyLights();
    void applyState();
    void applyTextures(bool unknown);
    // The stage's texture environment when its four combine bytes changed.
    void applyEnvironment(int stage, bool unknown);
    void applyProjection();
    void finishFrame(bool readBack);
    void applyViewport(int x, int y, int width, int height);
    void readBack();
    void setClientArray(int array, bool on);
    // Re-sends the whole cached state to a context that may not have it.
    void reapplyState();
    // The disk or sphere bundle, made on first use through the vertex buffer factory.
    PixRenBbuf* mesh(bool sphere);
    void drawScaled(PixRenBbuf* mesh, double radius);
    void applyModelMatrix();
    void modelViewLoaded(bool identity);
    bool transformOnCpu();
    void vertexOnCpu(const Triple* p);
    void normalOnCpu(const Triple* a, const Triple* b, const Triple* c);

    PixRenPlatform* platform_;
    GlRenderSorter sorter_;
    u32 capabilities_ = 0;
    bool software_ = true;
    u32 glVersion_ = 0;
    int maxTextureUnits_ = 1;

    double fieldOfView_ = 45.0;
    double orthoWidth_ = 0.0;
    float aspect_ = 1.0f;
    float near_ = 1.0f;
    float far_ = 1000.0f;
    bool orthoRect_ = false;
    float orthoRect[6] = {};
    bool renderToTarget_ = false;
    float viewportShift_ = 0.0f;
    int requestedWidth_ = 0;
    int requestedHeight_ = 0;
    int appliedWidth_ = -1;
    int appliedHeight_ = -1;
    std::vector<ViewportNode> viewports_;

    Triple cameraPosition_ = Triple(0, 0, 0);
    FastOri cameraOrientation_;
    FastOri inverseOrientation_;

    // The model matrix of the last loadModelMatrix while it is not yet GL's model-view matrix.
    Mat4Float modelMatrix_;
    bool modelPending_ = false;
    bool modelAffine_ = true;
    bool modelMirrors_ = false;
    bool glModelViewIdentity_ = false;

    LightDesc lights_[8];
    u32 fogColor_ = 0;
    double fogStart_ = 0.7071067811865476;
    double fogEnd_ = 0.7071067811865476;
    int blendMode_ = 0;
    bool alphaTest_ = false;
    bool blendKnown_ = false;
    int lightingMode_ = -1;
    int fillMode_ = -1;
    float lineWidth_ = -1.0f;
    bool cullBackFaces_ = false;
    bool cullKnown_ = false;
    u32 appliedFogColor_ = 0xFFFFFFFF;
    int appliedFogStartEnd_ = 0;

    RenRenderState requested_;
    RenRenderState applied_;
    u8 stageEnvApplied_[2][4] = {};
    int clientArrays_ = -1;  // bits: 1 colour, 2 normal, 4 texture coordinates 0, 8 texture coordinates 1

    // Component offsets of the last vertex format drawn; bundles in a row mostly share one.
    struct VertexLayout
    {
        u32 format = 0;
        bool known = false;
        int position = 0, color = 0, normal = 0, texCoord0 = 0, texCoord1 = 0;
    };
    const VertexLayout& layoutOf(u32 format);
    VertexLayout layout_;

    PixRenVbufFactory* vbufFactory_ = nullptr;
    std::unique_ptr<VbufAllocationPolicy> policy_;

    GrasterDesc* target_ = nullptr;
    int readbackMode_ = RenReadbackNone;
    PixRenPbuffer* pbuffer_ = nullptr;
    bool usingPbuffer_ = false;
    bool scissorOn_ = false;
    int targetWidth_ = 0;
    int targetHeight_ = 0;
    PixRenBbuf* diskMesh_ = nullptr;
    PixRenBbuf* sphereMesh_ = nullptr;
};
