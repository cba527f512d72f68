// The render core over a Direct3D 8 device: a cache of the device's render and texture-stage
// states so that an unchanged value is never sent again, whole groups skipped when their state bits
// did not change, every vertex drawn through the vertex shaders with per-vertex lighting from one
// directional and up to three point or spot lights, immediate geometry streamed through three
// small dynamic buffers, bundles drawn through the Direct3D 8 buffer policy, a sorter that groups
// draws by vertex layout, read-back of targets and screenshots, and lost devices survived by giving
// back every device resource before the platform resets it.
#pragma once

#include "Ren/PixRenderCore.h"
#include "Ren/PoDx8Platform.h"
#include "RenDx8/Dx8RenTexture.h"
#include "RenDx8/Dx8RenderSorter.h"
#include "RenDx8/Dx8VertexShaders.h"
#include "RenDx8/VbufAllocationPolicyDx8.h"

#include "Math/Mat4Float.h"

#include <list>
#include <memory>
#include <string>

class PoGraster;

// Saves a screenshot raster (the JPEG writer by default); tests record the call.
using Dx8ScreenshotSaver = bool (*)(const PoGraster* raster, const WChar* fileName, bool withAlpha, int quality);
void Dx8SetScreenshotSaver(Dx8ScreenshotSaver saver);
// The vertex shader assembler the cores use (none on Linux: every shader fails to assemble).
void Dx8SetShaderAssembler(PiRenDx8ShaderAssembler* assembler);

// The state value the cache holds before a value is known.
constexpr u32 Dx8UnknownState = 0xFFEFEFFE;

class Dx8RenderCore final : public PixRenderCore
{
public:
    Dx8RenderCore();
    ~Dx8RenderCore() override;

    // Stores the device, reads its capabilities and stores the platform.
    void setDirect3DDevice(PiRenDx8Device* device, PoDx8Platform* platform);
    // Stores the platform and makes it current.
    void attachPlatform(PoDx8Platform* platform);
    // Stores the file name: the window is saved at the end of the next frame (JPEG, quality 70).
    void requestScreenshot(const WChar* fileName) { screenshot_ = fileName ? fileName : u""; }

    // RunModeMixIn
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;

    PixRenderSorter* createRenderSorter() override { return &sorter_; }
    void deleteRenderSorter() override {}
    VbufAllocationPolicy* vbufAllocationPolicy() override { return policy_.get(); }
    PixRenTextureFactory* textureFactory() override { return &textures_; }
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
    // Kept as this core's choice: a sub-viewport is not offered, so both do nothing.
    void pushViewport(int) override {}
    void restoreViewPort() override {}
    int viewportWidth() override { return currentViewport_ ? currentViewport_->width : 0; }
    int viewportHeight() override { return currentViewport_ ? currentViewport_->height : 0; }
    void enableFog(bool on) override;
    bool fogEnabled() override { return (pending_.flags & RenStateLinearFog) != 0; }
    void setFogColor(u8 red, u8 green, u8 blue) override { setFogColorRgb(static_cast<u32>(red << 16 | green << 8 | blue)); }
    void setFogColorRgb(u32 rgb) override { fogColor_ = 0xFF000000u | rgb; }
    void setFogStart(double distance) override { fogStart_ = static_cast<float>(distance); }
    double fogStart() override { return fogStart_; }
    void setFogEnd(double distance) override { fogEnd_ = static_cast<float>(distance); }
    double fogEnd() override { return fogEnd_; }
    int maxLights() override { return 4; }
    void getLight(int index, LightDesc* out) override;
    void setLight(int index, const LightDesc* light, int reserved) override;
    void clearColorAndDepth(u32 rgb) override;
    void clearColor(u32 rgb) override;
    void clearDepth() override;
    void setLineWidth(float) override {}
    void setColor(u32 color) override { pending_.color = color; }
    void setTexture(int stage, PixRenTexture* texture) override;
    void setBlendPreset(int preset) override;
    void setDepthMode(int mode) override;
    void setCullBackFaces(bool cull) override;
    void setTextureTransform(const float transform[4]) override;
    void clearTextureTransform() override { pending_.flags &= ~RenStateTextureTransform; }
    void setLightingMode(int mode) override;
    int lightingMode() override { return (pending_.flags & RenStateLighting) ? 1 : 0; }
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
    // The built-in meshes, made on first use, scaled about the model-view origin.
    void drawSphere(const Triple* position, double radius, int reserved1, int reserved2) override;
    void drawDisk(double radius, int reserved) override;
    int drawBbuf(PixRenBbuf* bbuf, PixMaterial* passes) override;

    // Applies a state before a draw; false when the draw is skipped.
    bool applyState(const RenRenderState& state);
    const RenRenderState& pendingState() const { return pending_; }
    Dx8VertexShaders& shaders() { return shaders_; }
    int immediateCursor(int buffer) const { return immediate_[buffer].cursor; }
    bool inScene() const { return inScene_; }
    u32 cachedRenderState(u32 state) const { return renderStates_[state & 0xFF]; }

private:
    struct Immediate
    {
        PiRenDx8VertexBuffer* buffer = nullptr;
        int stride = 0;
        int cursor = 0;
    };
    struct ViewportNode
    {
        int x = 0, y = 0, width = 0, height = 0;
        int heightOffset = 0;
        bool offsetInUse = false;
        bool isNew = true;
        bool needsReset = false;
    };

    bool frameStart();
    void applyLights();
    void restoreDeviceObjects();
    void purgeForReset();
    void forgetStreams();
    void setRenderState(u32 state, u32 value);
    void setStageState(u32 stage, u32 type, u32 value);
    void setStreams(PiRenDx8VertexBuffer* stream0, u32 stride0, PiRenDx8VertexBuffer* stream1, u32 stride1,
                    PiRenDx8IndexBuffer* indices);
    void applyTextures(const RenRenderState& state, bool unknown);
    void bindStageTexture(int stage, PixRenTexture* texture, u8 samplerOverride);
    void writeProjection();
    void loadModelView(const Mat4Float& matrix);
    void drawImmediate(int buffer, u32 format, const void* vertices, int count, u32 primitive, int primitives);
    // A triangle or a quad (fan) with the face normal of its first three corners when lit.
    void drawCorners(const Triple* const* corners, const float (*texture)[2], int count, u32 primitive, int primitives);
    int drawBbufOnce(PixRenBbuf* bbuf);
    void drawScaled(PixRenBbuf*& mesh, bool sphere, double radius);
    void readBack(GrasterDesc* target, Dx8Pbuffer* pbuffer, int width, int height);
    void saveScreenshot();

    PiRenDx8Device* device_ = nullptr;
    PoDx8Platform* platform_ = nullptr;
    PixRenVbufFactory* vbufFactory_ = nullptr;
    Dx8VertexShaders shaders_;
    std::list<ViewportNode> viewports_;
    ViewportNode* currentViewport_ = nullptr;
    int platformWidth_ = 0;
    int platformHeight_ = 0;
    LightDesc lights_[4];
    Triple cameraPosition_ = Triple(0, 0, 0);
    FastOri cameraOrientation_ = FastOri::identity();
    Mat4Float modelView_;
    double fieldOfView_ = 45.0;
    double orthoWidth_ = 0.0;
    float aspect_ = 1.0f;
    float near_ = 1.0f;
    float far_ = 1000.0f;
    bool orthoRect_ = false;
    float orthoBox_[6] = {};
    u32 fogColor_ = 0xFF000000;
    float fogStart_ = 0.0f;
    float fogEnd_ = 0.0f;
    RenRenderState pending_;
    RenRenderState applied_;
    u32 renderStates_[256];
    u32 stageStates_[3][32];
    PixRenTexture* stageTexture_[2] = {};
    bool stageTextureKnown_[2] = {};
    u8 stageSampler_[2] = {0xFF, 0xFF};
    PiRenDx8VertexBuffer* stream_[2] = {};
    u32 streamStride_[2] = {};
    PiRenDx8IndexBuffer* indices_ = nullptr;
    bool streamsKnown_ = false;
    bool lightingOff_ = false;
    Immediate immediate_[3];
    Dx8TextureFactory textures_;
    std::unique_ptr<VbufAllocationPolicyDx8> policy_;
    GrasterDesc* target_ = nullptr;
    int readbackMode_ = RenReadbackNone;
    Dx8Pbuffer* pbuffer_ = nullptr;
    int targetWidth_ = 0;
    int targetHeight_ = 0;
    bool offscreen_ = false;
    bool depthReadback_ = false;
    bool inScene_ = false;
    bool litDetailChecked_ = false;
    bool litDetailWorks_ = false;
    Dx8RenderSorter sorter_;
    PixRenBbuf* diskMesh_ = nullptr;
    PixRenBbuf* sphereMesh_ = nullptr;
    std::u16string screenshot_;
};

// At process end (installed with the first core that starts operating): deletes every texture
// still listed by each operating core (at most 10 are registered) and sets it to run mode 1.
void Dx8RunCoreExitHook();

// The maker the platform's source uses.
PixRenderCore* Dx8MakeRenderCore(PoDx8Platform* platform, PiRenDx8Device* device, PixRenderSystem* system);
