/*
 * Runs OpenGL for the renderer: it probes the driver, opens and closes frames on the window or on
 * a raster target, and draws lines, triangles, quads and vertex bundles. attach fills
 * capabilities_, which startOperating needs to choose the buffer policy, so it must come first.
 * Texture, depth, fog switch and texture transform settings wait in requested_ until applyState
 * sends what differs from applied_ before a draw, while blend, culling, lighting and line width go
 * out at once unless a cached value matches. When the GL context changes, reapplyState marks those
 * caches unknown. Model matrices are also held back until a draw needs them.
 */
#include "Ren/GlRenderCore.h"

#include "Fid/Fid.h"
#include "Gra/Graster.h"
#include "LogApi/Log.h"
#include "Os/OsDialog.h"
#include "Ren/GlRenTexture.h"
#include "Ren/PixMaterial.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGamma.h"
#include "Ren/RenBuiltInMesh.h"
#include "Ren/RenVbufFactory.h"
#include "Ren/PixRenPlatform.h"
#include "Gra/RenDecompressDxt.h"
#include "Ren/RenGlEntryPoints.h"
#include "Ren/RenVbuf.h"
#include "Ren/RenVertexFormat.h"
#include "Ren/VbufAllocationPolicyVAR.h"
#include "Ren/VbufAllocationPolicyVBO.h"
#include "ZamtaCore/Heap.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"Graphics");

const char kSoftwareText[] =
    "Zamta has detected a configuration problem with the installed OpenGL drivers (Software emulation mode). \n"
    "You can try to re-boot your machine to see if the problem disappears. \n"
    "If it persists, you can try re-installing your graphics drivers, and then re-installing Zamta. \n"
    "If this problem still persists, please verify that your system meets minimum requirements for using Zamta, "
    "and contact Zamta customer service.";

// The old Mesa software drivers named their author in the vendor string.
const char kMesaSoftwareVendor[] = "Brian Paul";

// A missing entry point or a null answer becomes an empty string, so attach can search and log the
// result without testing for null.
std::string GlString(GLenum name)
{
    const GLubyte* text = RenGl.glGetString ? RenGl.glGetString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : std::string();
}

bool Has(const std::string& haystack, const char* needle)
{
    return haystack.find(needle) != std::string::npos;
}

// Takes colours with red in the lowest byte: 0x800000FF gives red 1.0, green and blue 0, and alpha
// 0.502. RgbFloats below reads the opposite order, so the two cannot be swapped.
void ColorBytes(u32 color, GLfloat out[4])
{
    for (int i = 0; i < 4; ++i) out[i] = static_cast<GLfloat>((color >> (8 * i)) & 0xFF) / 255.0f;
}

// Takes 0x00RRGGBB and sets alpha to 1: 0xFF8000 gives 1.0, 0.502, 0.0, 1.0. Fog and clear colours
// use this form, light colours the one above.
void RgbFloats(u32 rgb, GLfloat out[4])
{
    out[0] = static_cast<GLfloat>((rgb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<GLfloat>((rgb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<GLfloat>(rgb & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

GLenum Primitive(int type)
{
    switch (type) {
    case RenPrimitivePoints: return GL_POINTS;
    case RenPrimitiveLines: return GL_LINES;
    case RenPrimitiveLineStrip: return GL_LINE_STRIP;
    case RenPrimitiveTriangleStrip: return GL_TRIANGLE_STRIP;
    case RenPrimitiveTriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

// Up to four components of a version string, each capped at 255, from the most significant byte.
u32 ParseVersion(const std::string& text)
{
    u32 packed = 0;
    int component = 0;
    size_t i = 0;
    // Parsing stops at the first component that is not followed by a dot, so trailing driver text
    // is ignored: "1.5.0 build 7" gives 0x01050000. Text that does not start with a digit gives 0.
    while (component < 4 && i < text.size() && text[i] >= '0' && text[i] <= '9') {
        u32 value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<u32>(text[i] - '0');
            // Capped inside the digit loop, so even a very long run of digits cannot overflow
            // value or spill into the neighbouring byte.
            if (value > 255) value = 255;
            ++i;
        }
        packed |= value << (24 - 8 * component);
        ++component;
        if (i < text.size() && text[i] == '.') ++i;
        else break;
    }
    return packed;
}

// Read-back pixel format and type by target format.
bool ReadbackFormat(int format, GLenum* pixelFormat, GLenum* type)
{
    // On false the two outputs are left unset, so the caller must test the result before it uses
    // them.
    switch (format) {
    case GraFormatRgba: *pixelFormat = GL_RGBA; *type = GL_UNSIGNED_BYTE; return true;
    case GraFormatBgrx: *pixelFormat = GL_BGRA; *type = GL_UNSIGNED_BYTE; return true;
    case GraFormat5551: *pixelFormat = GL_RGBA; *type = GL_UNSIGNED_SHORT_5_5_5_1; return true;
    case GraFormat1555: *pixelFormat = GL_BGRA; *type = GL_UNSIGNED_SHORT_1_5_5_5_REV; return true;
    default: return false;
    }
}

// The operating cores, for the exit handler.
constexpr int MaxRegisteredCores = 4;
GlRenderCore* gCores[MaxRegisteredCores] = {};
bool gExitHandlerInstalled = false;

void ExitHandler()
{
    RenRunGlExitHandler();
}

// Registering twice has no effect, and the process exit hook is installed once, with the first
// core. A core that finds all the slots taken is not listed, and the exit handler then does not
// visit it.
void RegisterCore(GlRenderCore* core)
{
    if (!gExitHandlerInstalled) {
        gExitHandlerInstalled = true;
        std::atexit(&ExitHandler);
    }
    for (GlRenderCore*& slot : gCores)
        if (slot == core) return;
    for (GlRenderCore*& slot : gCores) {
        if (!slot) {
            slot = core;
            return;
        }
    }
}

// Called from both stopOperating and the destructor; a core that is no longer listed is simply not
// found.
void UnregisterCore(GlRenderCore* core)
{
    for (GlRenderCore*& slot : gCores)
        if (slot == core) slot = nullptr;
}

}  // namespace

// Every listed core is switched to the reboot run mode first, and the platforms are released after
// that, since the cores still refer to them while they change mode.
void RenRunGlExitHandler()
{
    for (GlRenderCore*& slot : gCores) {
        GlRenderCore* core = slot;
        if (core) core->setRunMode(RunModeReboot);
        slot = nullptr;
    }
    RenReleaseWglPlatformsAtExit();
}

GlRenderCore::GlRenderCore(PixRenPlatform* platform) : platform_(platform)
{
    sorter_.attach(nullptr, this);
    cameraOrientation_.setIdentity();
    inverseOrientation_.setIdentity();
    clearConfiguredState();
    platform_ = platform;
}

GlRenderCore::~GlRenderCore()
{
    UnregisterCore(this);
    // Textures still held (by their asset managers, released later) outlive the core.
    while (GlRenTexture* texture = liveTextures_) {
        // The list head moves on before the texture's links are cleared. With core_ null, a
        // texture released later makes no GL calls and does not look for its list again; it only
        // deletes itself.
        liveTextures_ = texture->nextLive_;
        texture->core_ = nullptr;
        texture->previousLive_ = texture->nextLive_ = nullptr;
    }
}

// Reads the driver's strings with the context current and turns them into capability bits, logging
// each decision. The rest of the class tests those bits rather than the strings. With a software
// driver the process ends here.
void GlRenderCore::attach()
{
    platform_->makeCurrent();
    capabilities_ = 0;
    // Assumed until the driver has passed both software tests below.
    software_ = true;
    const std::string vendor = GlString(GL_VENDOR);
    const std::string renderer = GlString(GL_RENDERER);
    const std::string version = GlString(GL_VERSION);
    const std::string extensions = GlString(GL_EXTENSIONS);
    ZLOG(sLog, 3, u"Zamta(TM) OpenGL Renderer:\n");
    if (vendor.empty()) {
        ZLOG(sLog, 3, u"  OpenGL initialization failed\n");
    } else {
        ZLOG(sLog, 3, u"  OpenGL vendor string: %a\n", vendor.c_str());
        ZLOG(sLog, 3, u"  OpenGL renderer string: %a\n", renderer.c_str());
        ZLOG(sLog, 3, u"  OpenGL version string: %a\n", version.c_str());
        ZLOG(sLog, 3, u"  OpenGL extensions (GL_): \n");
        std::string line;
        size_t start = 0;
        // Splits the extension list at spaces and packs the names into log lines of at most 80
        // characters, apart from the indent; a single longer name gets a line of its own. Doubled
        // spaces give empty names, which are skipped.
        while (start < extensions.size()) {
            size_t end = extensions.find(' ', start);
            if (end == std::string::npos) end = extensions.size();
            const std::string name = extensions.substr(start, end - start);
            start = end + 1;
            if (name.empty()) continue;
            if (!line.empty() && line.size() + 1 + name.size() > 80) {
                ZLOG(sLog, 3, u"    %a\n", line.c_str());
                line.clear();
            }
            line += line.empty() ? name : " " + name;
        }
        ZLOG(sLog, 3, u"    %a.\n", line.c_str());
    }

    ZLOG(sLog, 3, u"  Renderer = %a\n", renderer.c_str());
    ZLOG(sLog, 3, u"  Vendor = %a\n", vendor.c_str());
    // The software renderer that comes with Windows calls itself "GDI Generic", so this word means
    // that no graphics driver is in use.
    if (Has(renderer, "Generic")) {
        ZLOG(sLog, 3, u"  Software rendering mode\n");
    } else if (Has(vendor, kMesaSoftwareVendor)) {
        ZLOG(sLog, 3, u"  Software (Mesa) rendering mode\n");
    } else {
        ZLOG(sLog, 3, u"  Hardware rendering mode: %a\n", renderer.c_str());
        software_ = false;
    }
    if (software_) {
        OsDialogProvider()->show("OpenGL Driver Problem", kSoftwareText, OsDialogButtons::Ok);
        std::exit(1);
    }

    glVersion_ = ParseVersion(version);
    ZLOG(sLog, 3, u"  Version = %a (0x%08x)\n", version.c_str(), glVersion_);
    // The packed version compares as a number: 1.1 with any minor parts is at most 0x0101FFFF,
    // while 1.2 is 0x01020000.
    const bool gl12 = glVersion_ > 0x0101FFFF;

    struct Row
    {
        u32 bit;
        const char* extension;
        const char16_t* line;
        // When set, GL 1.2 or later is enough to turn the bit on, even if the extension is not
        // named.
        bool fromVersion;
    };
    const Row rows[] = {
        {GlCapMultitexture, "GL_ARB_multitexture", u"  Extension ARB_multitexture is available\n", true},
        {GlCapEnvCombine, "GL_EXT_texture_env_combine", u"  Extension EXT_texture_env_combine is available\n", false},
    };
    for (const Row& row : rows) {
        if (Has(extensions, row.extension) || (row.fromVersion && gl12)) {
            capabilities_ |= row.bit;
            ZLOG(sLog, 3, row.line);
        }
    }
    // The unit count is asked for only with multitexturing present, because the query belongs to
    // that extension.
    if (capabilities_ & GlCapMultitexture) {
        GLint units = 1;
        RenGl.glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        maxTextureUnits_ = units;
    }
    if (Has(extensions, "GL_EXT_compiled_vertex_array")) {
        capabilities_ |= GlCapCompiledVertexArray;
        ZLOG(sLog, 3, u"  Extension EXT_compiled_vertex_array is available\n");
    } else if (Has(extensions, "GL_SGI_compiled_vertex_array")) {
        capabilities_ |= GlCapCompiledVertexArray;
        ZLOG(sLog, 3, u"  Extension SGI_compiled_vertex_array is available\n");
    }
    const Row more[] = {
        {GlCapPackedPixels, "GL_EXT_packed_pixels", u"  Extension EXT_packed_pixels is available\n", true},
        {GlCapPalettedTexture, "GL_EXT_paletted_texture", u"  Extension EXT_paletted_texture is available\n", true},
        {GlCapEdgeClamp, "GL_EXT_texture_edge_clamp", u"  Extension EXT_texture_edge_clamp is available\n", false},
        {GlCapTextureCompression, "GL_ARB_texture_compression",
         u"  Extension GL_ARB_texture_compression is available\n", false},
    };
    for (const Row& row : more) {
        if (Has(extensions, row.extension) || (row.fromVersion && gl12)) {
            capabilities_ |= row.bit;
            ZLOG(sLog, 3, row.line);
        }
    }
    if (Has(extensions, "GL_EXT_texture_compression_s3tc")) {
        // The variable holds a piece of a vendor string; a driver whose vendor contains it is
        // treated as having no S3TC, and textures are then decoded on the CPU. An empty value is
        // ignored, since an empty text would be found in every vendor string.
        const char* refused = std::getenv("NOCOMPRESSION");
        if (refused && *refused && Has(vendor, refused)) {
            ZLOG(sLog, 3, u"GL_EXT_texture_compression_s3tc is available, but vendor is %a\n", refused);
        } else {
            capabilities_ |= GlCapS3tc;
            ZLOG(sLog, 3, u"  Extension GL_EXT_texture_compression_s3tc is available\n");
        }
    }
    const Row last[] = {
        {GlCapFence, "GL_NV_fence", u"  Extension GL_NV_fence is available\n", false},
        {GlCapVertexArrayRange, "GL_NV_vertex_array_range", u"  Extension GL_NV_vertex_array_range is available\n",
         false},
        {GlCapGenerateMipmap, "GL_SGIS_generate_mipmap", u"  Extension GL_SGIS_generate_mipmap is available\n", false},
    };
    for (const Row& row : last) {
        if (Has(extensions, row.extension)) {
            capabilities_ |= row.bit;
            ZLOG(sLog, 3, row.line);
        }
    }
    if (Has(extensions, "GL_ARB_vertex_buffer_object")) {
        // The platform can veto buffer objects even when the driver offers them; startOperating
        // then falls back to another policy.
        if (platform_->allowVertexBufferObjects()) {
            capabilities_ |= GlCapBufferObjects;
            ZLOG(sLog, 3, u"  Extension GL_ARB_vertex_buffer_object is available\n");
        } else {
            ZLOG(sLog, 3, u"  Extension GL_ARB_vertex_buffer_object is available but disabled\n");
        }
    }

    const char* wgl = platform_->extensionsString();
    // If the platform gives no separate list of window-system extensions, the names are looked for
    // in the GL list instead.
    std::string windowExtensions = extensions;
    if (wgl) {
        ZLOG(sLog, 3, u"WGL extensions string: %a\n", wgl);
        windowExtensions = wgl;
    }
    if (Has(windowExtensions, "WGL_EXT_swap_control")) {
        ZLOG(sLog, 3, u"  Extension WGL_EXT_swap_control is available -- applying\n");
        // The entry point is looked up at run time and tested, since the driver may name the
        // extension and still return no address. Interval 0 makes buffer swaps stop waiting for
        // the vertical retrace.
        auto swapInterval = reinterpret_cast<int (*)(int)>(platform_->getProcAddress("wglSwapIntervalEXT"));
        if (swapInterval)
            swapInterval(0);
        else
            ZLOG(sLog, 3, u"WGL_EXT_swap_interval is available, but procAddress returns 0!\n");
    }
    if (Has(windowExtensions, "WGL_ARB_pbuffer")) {
        ZLOG(sLog, 3, u"  Extension WGL_ARB_pbuffer is available -- applying\n");
        capabilities_ |= GlCapPbuffer;
    }
}

// Puts a current context into the state that the caches describe, then attaches the buffer policy.
// It depends on the capabilities found by attach.
void GlRenderCore::startOperating()
{
    RegisterCore(this);
    platform_->makeCurrent();
    RenGl.glEnable(GL_NORMALIZE);
    // The cached mode is spoiled first so that the call below cannot be skipped as a repeat;
    // cullKnown_ serves the same purpose for culling.
    lightingMode_ = -1;
    setLightingMode(1);
    cullKnown_ = false;
    setCullBackFaces(true);
    RenGl.glMatrixMode(GL_TEXTURE);
    // Runs from unit 1 down to 0 so that unit 0 is the active one afterwards, which applyTextures
    // takes for granted. Without multitexturing, unit 1 is skipped and unit 0 is set up directly.
    for (int unit = 1; unit >= 0; --unit) {
        if (RenGl.glActiveTextureARB) {
            RenGl.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
            RenGl.glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
        } else if (unit == 1) {
            continue;
        }
        RenGl.glDisable(GL_TEXTURE_2D);
        RenGl.glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        RenGl.glLoadIdentity();
    }
    RenGl.glMatrixMode(GL_MODELVIEW);
    glModelViewIdentity_ = false;
    requested_.texture[0] = requested_.texture[1] = nullptr;
    // While colour material is on, the current colour acts as the ambient and diffuse material, so
    // a lit draw takes its colour from the same call as an unlit one.
    RenGl.glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    const GLfloat black[4] = {0, 0, 0, 0};
    // GL's default global ambient light is not zero; with it cleared, light comes from the eight
    // light slots alone.
    RenGl.glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    requested_.flags |= RenStateDepthCompare | RenStateDepthWrite;
    renderToTarget_ = false;
    target_ = nullptr;
    usingPbuffer_ = false;
    RenGl.glDisableClientState(GL_COLOR_ARRAY);
    RenGl.glDisableClientState(GL_NORMAL_ARRAY);
    RenGl.glEnableClientState(GL_VERTEX_ARRAY);
    // Zero matches the colour, normal and texture coordinate arrays just switched off, so
    // setClientArray can tell a change from a repeat.
    clientArrays_ = 0;
    // The policy is chosen once and kept across a stop and a new start; only the attach below is
    // repeated. Buffer objects come first, then vertex array range, which also needs fences, and
    // plain system memory is the last resort.
    if (!policy_) {
        if (capabilities_ & GlCapBufferObjects) {
            ZLOG(sLog, 3, u"Choosing VbufAllocationPolicyVBO\n");
            policy_.reset(new VbufAllocationPolicyVBO);
        } else if ((capabilities_ & GlCapVertexArrayRange) && (capabilities_ & GlCapFence)) {
            ZLOG(sLog, 3, u"Choosing VbufAllocationPolicyVAR\n");
            policy_.reset(new VbufAllocationPolicyVAR);
        } else {
            ZLOG(sLog, 3, u"Choosing VbufAllocationPolicySysMem\n");
            policy_.reset(new VbufAllocationPolicySysMem);
        }
    }
    policy_->attach(this);
}

// Undoes startOperating in an order that matters: whatever holds buffers goes first, then the
// released buffers are flushed, and the policy is detached last.
void GlRenderCore::stopOperating()
{
    UnregisterCore(this);
    if (pbuffer_) {
        pbuffer_->release();
        pbuffer_ = nullptr;
    }
    // The meshes' buffers go back to the policy before it lets go of the device.
    for (PixRenBbuf** mesh : {&diskMesh_, &sphereMesh_}) {
        if (*mesh) (*mesh)->release();
        *mesh = nullptr;
    }
    RenFlushReleasedBuffers();
    if (policy_) policy_->detach();
}

// Sets fields only and makes no GL call, so the constructor can use it before any context is
// current.
void GlRenderCore::clearConfiguredState()
{
    capabilities_ = 0;
    vbufFactory_ = nullptr;
    target_ = nullptr;
    requestedWidth_ = requestedHeight_ = 0;
    viewports_.clear();
    lineWidth_ = -1.0f;
    fogColor_ = 0;
    for (LightDesc& light : lights_) light.enabled = false;
    fogStart_ = fogEnd_ = 0.7071067811865476;
    requested_ = RenRenderState{};
    requested_.flags = 0x343;
    applied_ = RenRenderState{};
    // Makes the next applyState send everything instead of comparing with values that GL never
    // received.
    applied_.flags = RenStateUnknown;
    blendKnown_ = false;
    cullKnown_ = false;
    // Fog colours are kept to 24 bits, so this value matches none of them and the first colour is
    // sent.
    appliedFogColor_ = 0xFFFFFFFF;
    appliedFogStartEnd_ = 0;
    clientArrays_ = -1;
}

// Each GL context has its own state. After a switch between the window and the pixel buffer the
// caches describe the wrong one, so they are marked unknown here; the requested values are kept
// and go out again later.
void GlRenderCore::reapplyState()
{
    applied_.flags = RenStateUnknown;
    blendKnown_ = false;
    cullKnown_ = false;
    appliedFogColor_ = 0xFFFFFFFF;
    appliedFogStartEnd_ = 0;
    lightingMode_ = -1;
    clientArrays_ = -1;
    lineWidth_ = -1.0f;
    glModelViewIdentity_ = false;
    if (policy_) policy_->reactivate();
}

// --- Frames ---------------------------------------------------------------------------------

bool GlRenderCore::beginFrame()
{
    FidSystemScope system;
    target_ = nullptr;
    platform_->makeCurrent();
    if (!viewports_.empty()) {
        const ViewportNode& node = viewports_.back();
        // Projection and viewport are sent again only when the size last applied differs from the
        // window's, as it can after a frame drawn to a target of another size.
        if (appliedWidth_ != node.width || appliedHeight_ != node.height) {
            renderToTarget_ = false;
            applyProjection();
            RenGl.glFrontFace(GL_CCW);
            RenGl.glViewport(node.x, node.y, node.width, node.height);
            appliedWidth_ = node.width;
            appliedHeight_ = node.height;
        }
    }
    frameSetup();
    return true;
}

// Gives a frame its starting state, whether it goes to the window or to a target. What the
// previous frame left behind must not matter, so the settings are made again here. The context
// must already be current.
void GlRenderCore::frameSetup()
{
    RenGl.glHint(GL_FOG_HINT, GL_FASTEST);
    lineWidth_ = -1.0f;
    setCullBackFaces(true);
    setTexture(0, nullptr);
    setBlendMode(1, false);
    requested_.flags |= RenStateDepthCompare | RenStateDepthWrite;
    setColor(0xFFFFFFFF);
    enableFog(false);
    setFogColorRgb(0xFFFFFF);
    setFogStart(1.0);
    setFogEnd(1000.0);
    RenGl.glMatrixMode(GL_TEXTURE);
    // Ends on unit 0 for the same reason as in startOperating.
    for (int unit = 1; unit >= 0; --unit) {
        if (RenGl.glActiveTextureARB)
            RenGl.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        else if (unit == 1)
            continue;
        requested_.texture[unit] = nullptr;
        RenGl.glLoadIdentity();
    }
    RenGl.glMatrixMode(GL_MODELVIEW);
    clearTextureTransform();
    RenGl.glLoadIdentity();
    // Records that GL holds the identity, so the first line or triangle with a pending model
    // matrix need not load it again.
    modelViewLoaded(true);
    setLineWidth(1.0f);
    setColor(0x00FFFFFF);
    const GLfloat white[4] = {1, 1, 1, 1};
    RenGl.glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    RenGl.glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    RenGl.glEnable(GL_AUTO_NORMAL);
    RenGl.glEnable(GL_NORMALIZE);
    clientArrays_ = -1;
    setClientArray(1, false);
    setClientArray(2, false);
    setClientArray(4, false);
    setClientArray(8, false);
    RenGl.glEnableClientState(GL_VERTEX_ARRAY);
    // Lights go last because GL passes positions through the model-view matrix in force at the
    // time. It is the identity here, so the eye-space values from applyLights arrive unchanged.
    applyLights();
}

// Moves each enabled light into eye space with the camera held at this moment, so the camera
// should be set before the frame begins. A light changed later takes effect at the next frame
// setup.
void GlRenderCore::applyLights()
{
    for (int i = 0; i < 8; ++i) {
        const LightDesc& light = lights_[i];
        const GLenum id = GL_LIGHT0 + i;
        if (!light.enabled) {
            // Sent for every unused slot, so a light from an earlier frame does not stay on.
            RenGl.glDisable(id);
            continue;
        }
        RenGl.glEnable(id);
        GLfloat color[4];
        ColorBytes(light.ambient, color);
        RenGl.glLightfv(id, GL_AMBIENT, color);
        ColorBytes(light.diffuse, color);
        RenGl.glLightfv(id, GL_DIFFUSE, color);
        ColorBytes(light.specular, color);
        RenGl.glLightfv(id, GL_SPECULAR, color);
        RenGl.glLightf(id, GL_CONSTANT_ATTENUATION, static_cast<GLfloat>(light.constantAttenuation));
        RenGl.glLightf(id, GL_LINEAR_ATTENUATION, static_cast<GLfloat>(light.linearAttenuation));
        RenGl.glLightf(id, GL_QUADRATIC_ATTENUATION, static_cast<GLfloat>(light.quadraticAttenuation));
        if (light.positional) {
            // The camera position is subtracted before the turn and before anything is narrowed to
            // GLfloat. The fourth coordinate of 1 below tells GL that this is a point, so
            // attenuation applies.
            const Triple relative(light.position.x() - cameraPosition_.x(), light.position.y() - cameraPosition_.y(),
                                  light.position.z() - cameraPosition_.z());
            Triple eye;
            FastOri::applyInverse(relative, cameraOrientation_, &eye);
            const GLfloat position[4] = {static_cast<GLfloat>(eye.x()), static_cast<GLfloat>(eye.y()),
                                         static_cast<GLfloat>(eye.z()), 1.0f};
            RenGl.glLightfv(id, GL_POSITION, position);
            if (light.spotCutoff != 180.0) {
                RenGl.glLightf(id, GL_SPOT_CUTOFF, static_cast<GLfloat>(light.spotCutoff));
                Triple direction;
                FastOri::applyInverse(Triple(-light.direction.x(), -light.direction.y(), -light.direction.z()),
                                      cameraOrientation_, &direction);
                const GLfloat spot[3] = {static_cast<GLfloat>(direction.x()), static_cast<GLfloat>(direction.y()),
                                         static_cast<GLfloat>(direction.z())};
                RenGl.glLightfv(id, GL_SPOT_DIRECTION, spot);
            } else {
                // 180 is GL's value for no cone. It must be sent, or a slot that last held a
                // spotlight would keep its old cutoff.
                RenGl.glLightf(id, GL_SPOT_CUTOFF, 180.0f);
            }
        } else {
            Triple direction;
            FastOri::applyInverse(Triple(-light.direction.x(), -light.direction.y(), -light.direction.z()),
                                  cameraOrientation_, &direction);
            const double length = std::sqrt(direction.x() * direction.x() + direction.y() * direction.y() +
                                            direction.z() * direction.z());
            // A zero direction gives a zero vector instead of a division by zero.
            const double scale = length > 0 ? 1.0 / length : 0.0;
            // The last coordinate of 0 makes the light directional: GL reads the first three as a
            // direction, and distance plays no part.
            const GLfloat position[4] = {static_cast<GLfloat>(direction.x() * scale),
                                         static_cast<GLfloat>(direction.y() * scale),
                                         static_cast<GLfloat>(direction.z() * scale), 0.0f};
            RenGl.glLightfv(id, GL_POSITION, position);
        }
    }
}

// Begins a frame that ends in the caller's raster. It returns 0 when an off-screen pixel buffer is
// used and 1 when none is available; in that case the window's own buffer is drawn to if
// allowFallback is set, and otherwise no frame is begun. The target must stay valid until endFrame
// or abortFrame.
int GlRenderCore::beginFrameToTarget(GrasterDesc* target, int readbackMode, bool allowFallback)
{
    FidSystemScope system;
    target_ = target;
    readbackMode_ = readbackMode;
    const int w = target->width;
    const int h = target->height;
    targetWidth_ = w;
    targetHeight_ = h;
    int result = 0;
    if (platform_->allowPbuffers()) {
        // A buffer that is large enough is reused: one of 512 x 512 also serves a 256 x 256
        // target. A smaller or invalid one is released before its replacement is made.
        if (!pbuffer_ || pbuffer_->width() < w || pbuffer_->height() < h || !pbuffer_->isValid()) {
            if (pbuffer_) pbuffer_->release();
            pbuffer_ = platform_->makePbuffer(w, h);
        }
        if (pbuffer_ && pbuffer_->width() >= w && pbuffer_->height() >= h && pbuffer_->isValid()) {
            usingPbuffer_ = true;
        } else {
            ZLOG(sLog, 1, u"pBuffer is not valid after re-establishing it -- please reboot computer!\n");
            result = 1;
            if (!allowFallback) {
                target_ = nullptr;
                return 1;
            }
        }
    } else {
        result = 1;
        if (!allowFallback) {
            target_ = nullptr;
            return 1;
        }
    }
    if (usingPbuffer_) {
        pbuffer_->makeCurrent();
        // The pixel buffer's context does not share the state cached for the window.
        reapplyState();
    } else {
        platform_->makeCurrent();
    }
    RenGl.glViewport(0, 0, w, h);
    appliedWidth_ = w;
    appliedHeight_ = h;
    // The surface may be larger than the target. glClear ignores the viewport but obeys the
    // scissor box, so the box keeps clears inside the w x h area that is read back.
    if (!scissorOn_) {
        RenGl.glScissor(0, 0, w, h);
        RenGl.glEnable(GL_SCISSOR_TEST);
        scissorOn_ = true;
    }
    // The projection for a target is flipped top to bottom, which reverses the winding of every
    // face. Swapping the front side keeps back-face culling right.
    RenGl.glFrontFace(GL_CW);
    // Must be set before applyProjection, which reads it to decide on the flip.
    renderToTarget_ = true;
    applyProjection();
    frameSetup();
    return result;
}

void GlRenderCore::readBack()
{
    GrasterDesc* target = target_;
    if (!target->data || target->bytesPerPixel <= 0) return;
    // GL counts row length in pixels, so the stride is divided by the pixel size. With an
    // alignment of 1, GL adds no padding of its own. Both settings are put back at the end because
    // they belong to the context.
    RenGl.glPixelStorei(GL_PACK_ROW_LENGTH, target->stride / target->bytesPerPixel);
    RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (readbackMode_ == RenReadbackColor) {
        GLenum format = 0, type = 0;
        if (!ReadbackFormat(target->format, &format, &type)) {
            ZLOG(sLog, 2, u"unknown graster format %d while reading back a target\n", target->format);
        } else {
            RenGl.glReadPixels(0, 0, targetWidth_, targetHeight_, format, type, target->data);
        }
    } else if (readbackMode_ == RenReadbackDepth) {
        // Depth values are 16 bits wide, so the rows follow the target's stride when its pixels
        // are two bytes.
        RenGl.glReadPixels(0, 0, targetWidth_, targetHeight_, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, target->data);
    }
    RenGl.glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    RenGl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Shared end of both frame kinds; an aborted frame differs only in not copying pixels to the
// target. For a window frame, target_ is null and the first block is skipped.
void GlRenderCore::finishFrame(bool readBackTarget)
{
    if (target_) {
        // Cleared first so that applyProjection builds the unflipped window projection; the front
        // face goes back to counterclockwise with it.
        renderToTarget_ = false;
        applyProjection();
        RenGl.glFrontFace(GL_CCW);
        // Waits for the drawing to complete before the pixels are read. The read must also come
        // before the switch below, while the context that was drawn to is still current.
        RenGl.glFinish();
        if (readBackTarget) readBack();
        if (!viewports_.empty()) {
            const ViewportNode& node = viewports_.back();
            RenGl.glViewport(node.x, node.y, node.width, node.height);
            appliedWidth_ = node.width;
            appliedHeight_ = node.height;
        }
        RenGl.glDisable(GL_SCISSOR_TEST);
        scissorOn_ = false;
        target_ = nullptr;
    }
    if (usingPbuffer_) {
        platform_->makeCurrent();
        // Back in the window's context, the cached state describes the pixel buffer's, so it is
        // all marked unknown.
        reapplyState();
        usingPbuffer_ = false;
    }
    RenFlushReleasedBuffers();
    requested_.texture[0] = requested_.texture[1] = nullptr;
}

void GlRenderCore::endFrame()
{
    FidSystemScope system;
    finishFrame(true);
}

void GlRenderCore::abortFrame()
{
    FidSystemScope system;
    finishFrame(false);
}

void GlRenderCore::swapBuffers()
{
    FidSystemScope system;
    platform_->swapBuffers();
}

// --- Projection, camera, viewports ----------------------------------------------------------

void GlRenderCore::getProjection(double* fieldOfView, float* aspect, float* nearPlane, float* farPlane)
{
    *fieldOfView = orthoWidth_ != 0.0 || orthoRect_ ? 0.0 : fieldOfView_;
    *aspect = aspect_;
    *nearPlane = near_;
    *farPlane = far_;
}

// Rebuilds the projection from the stored fields and from whether a target is being drawn. It
// leaves GL in model-view mode. Matrix calls multiply on the right, so the call made last acts on
// a vertex first.
void GlRenderCore::applyProjection()
{
    RenGl.glMatrixMode(GL_PROJECTION);
    RenGl.glLoadIdentity();
    if (orthoRect_) {
        // y 0 at the top of the window and of a target read back (row 0 first).
        if (renderToTarget_)
            RenGl.glOrtho(orthoRect[0], orthoRect[1], orthoRect[3], orthoRect[2], orthoRect[4], orthoRect[5]);
        else
            RenGl.glOrtho(orthoRect[0], orthoRect[1], orthoRect[2], orthoRect[3], orthoRect[4], orthoRect[5]);
    } else {
        // Issued before the projection, this shift acts after it, on clip coordinates. It moves
        // the picture down by half the covered strip, so its centre stays at the centre of the
        // full window even though the viewport is shorter. pushViewport computes the amount.
        if (!renderToTarget_ && !viewports_.empty() && viewports_.back().isSub)
            RenGl.glTranslatef(0.0f, -viewportShift_, 0.0f);
        if (orthoWidth_ != 0.0) {
            // The width is given and the height follows: a width of 8 at an aspect of 2 shows 4
            // units, from -2 to 2.
            const double height = orthoWidth_ / aspect_;
            RenGl.glOrtho(-orthoWidth_ / 2, orthoWidth_ / 2, -height / 2, height / 2, near_, far_);
        } else {
            RenGl.gluPerspective(fieldOfView_, aspect_, near_, far_);
        }
        // Issued last, so eye-space y is negated before projection. glReadPixels returns the
        // bottom row first, and with the flip that row is the top of the picture.
        if (renderToTarget_) RenGl.glScalef(1.0f, -1.0f, 1.0f);
    }
    RenGl.glMatrixMode(GL_MODELVIEW);
}

// Also leaves both orthographic modes; otherwise applyProjection would keep testing their fields
// first.
void GlRenderCore::setPerspective(double verticalFieldOfView, float aspect, float nearPlane, float farPlane)
{
    FidSystemScope system;
    fieldOfView_ = verticalFieldOfView;
    aspect_ = aspect;
    near_ = nearPlane;
    far_ = farPlane;
    orthoWidth_ = 0.0;
    orthoRect_ = false;
    applyProjection();
}

void GlRenderCore::setOrthographic(double width, float aspect, double nearPlane, double farPlane)
{
    FidSystemScope system;
    orthoWidth_ = width;
    aspect_ = aspect;
    near_ = static_cast<float>(nearPlane);
    far_ = static_cast<float>(farPlane);
    orthoRect_ = false;
    applyProjection();
}

void GlRenderCore::setOrthographicRect(float left, float right, float top, float bottom, float nearPlane,
                                       float farPlane)
{
    FidSystemScope system;
    orthoRect_ = true;
    orthoWidth_ = right - left;
    // A rectangle without height gives an aspect of 1 instead of a division by zero.
    aspect_ = bottom != top ? (right - left) / (bottom - top) : 1.0f;
    near_ = nearPlane;
    far_ = farPlane;
    orthoRect[0] = left;
    orthoRect[1] = right;
    orthoRect[2] = top;
    orthoRect[3] = bottom;
    orthoRect[4] = nearPlane;
    orthoRect[5] = farPlane;
    applyProjection();
}

// Stores the camera and loads the world-to-eye matrix. Until a model transform replaces it,
// vertices are taken as world coordinates. setModelTransform and applyLights use the stored
// position and orientation, so this has to come before them.
void GlRenderCore::setCamera(const Triple* position, const FastOri* orientation)
{
    FidSystemScope system;
    cameraPosition_ = *position;
    cameraOrientation_ = *orientation;
    inverseOrientation_ = *orientation;
    inverseOrientation_.x = -orientation->x;
    inverseOrientation_.y = -orientation->y;
    inverseOrientation_.z = -orientation->z;
    Triple translation;
    // The view is the inverse of the camera's placement: its translation is the negated position
    // turned by the inverse orientation, not the negated position itself.
    FastOri::applyInverse(Triple(-position->x(), -position->y(), -position->z()), *orientation, &translation);
    Mat4Float view;
    inverseOrientation_.mat4Float(&view, translation, 1.0f, 1.0f, 1.0f);
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glLoadMatrixf(view.elements());
    modelViewLoaded(false);
}

// Composes model and view into one matrix. The camera position is subtracted from the model's
// before the turn, so the matrix holds distances from the camera rather than large world
// coordinates. The camera must have been set already.
void GlRenderCore::setModelTransform(const RenTransform* transform)
{
    FidSystemScope system;
    FastOri orientation;
    FastOri::apply(transform->orientation, inverseOrientation_, &orientation);
    Triple translation;
    FastOri::applyInverse(Triple(transform->position.x() - cameraPosition_.x(),
                                 transform->position.y() - cameraPosition_.y(),
                                 transform->position.z() - cameraPosition_.z()),
                          cameraOrientation_, &translation);
    Mat4Float model;
    orientation.mat4Float(&model, translation, static_cast<float>(transform->scaleX),
                          static_cast<float>(transform->scaleY), static_cast<float>(transform->scaleZ));
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glLoadMatrixf(model.elements());
    modelViewLoaded(false);
}

// A model matrix is held here until a draw needs it in GL. Lines, triangles and quads are moved
// into eye space on the CPU under an identity model-view instead: a software driver (llvmpipe)
// stores its whole shader state again for every draw after a change of model-view matrix, which
// costs far more than transforming a few corners.
void GlRenderCore::loadModelMatrix(const Mat4Float* matrix)
{
    // Copied, so the caller's matrix may change or go away before the draw.
    modelMatrix_ = *matrix;
    modelPending_ = true;
    const float* m = modelMatrix_.elements();
    // Elements are stored by column, so 3, 7, 11 and 15 form the bottom row. When it is 0, 0, 0, 1
    // the fourth coordinate stays 1, and vertexOnCpu can leave it out.
    modelAffine_ = m[3] == 0.0f && m[7] == 0.0f && m[11] == 0.0f && m[15] == 1.0f;
    // Determinant of the upper 3 x 3 part. Below zero the matrix mirrors: a scale of -1, 1, 1
    // gives -1. normalOnCpu then turns its result round.
    const double det = static_cast<double>(m[0]) * (static_cast<double>(m[5]) * m[10] - static_cast<double>(m[9]) * m[6]) -
                       static_cast<double>(m[4]) * (static_cast<double>(m[1]) * m[10] - static_cast<double>(m[9]) * m[2]) +
                       static_cast<double>(m[8]) * (static_cast<double>(m[1]) * m[6] - static_cast<double>(m[5]) * m[2]);
    modelMirrors_ = det < 0.0;
}

// Must follow every direct load of GL's model-view matrix. It drops a pending model matrix, which
// the load has replaced, and records whether GL now holds the identity.
void GlRenderCore::modelViewLoaded(bool identity)
{
    modelPending_ = false;
    glModelViewIdentity_ = identity;
}

// Puts a held matrix into GL for draws whose vertices the driver transforms itself. With nothing
// pending, GL already has the right matrix.
void GlRenderCore::applyModelMatrix()
{
    if (!modelPending_) return;
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glLoadMatrixf(modelMatrix_.elements());
    modelViewLoaded(false);
}

// Tells the caller how to send its vertices: true means transformed here, with GL on the identity,
// and false means raw, because GL holds the matrix. The matrix stays pending after true, so a run
// of lines or triangles makes no further matrix calls. Call it before glBegin, where matrix calls
// are not allowed.
bool GlRenderCore::transformOnCpu()
{
    if (!modelPending_) return false;
    if (!glModelViewIdentity_) {
        RenGl.glMatrixMode(GL_MODELVIEW);
        RenGl.glLoadIdentity();
        glModelViewIdentity_ = true;
    }
    return true;
}

// Multiplies the point by the held matrix, with the translation in elements 12 to 14. The fourth
// coordinate is worked out only for a matrix that can change it.
void GlRenderCore::vertexOnCpu(const Triple* p)
{
    const float* m = modelMatrix_.elements();
    const double x = p->x(), y = p->y(), z = p->z();
    const double ex = m[0] * x + m[4] * y + m[8] * z + m[12];
    const double ey = m[1] * x + m[5] * y + m[9] * z + m[13];
    const double ez = m[2] * x + m[6] * y + m[10] * z + m[14];
    if (modelAffine_)
        RenGl.glVertex3d(ex, ey, ez);
    else
        RenGl.glVertex4d(ex, ey, ez, m[3] * x + m[7] * y + m[11] * z + m[15]);
}

// The face normal in eye space: the cross product of the moved edges points as the inverse
// transpose would carry the model normal, but backwards under a mirroring matrix.
void GlRenderCore::normalOnCpu(const Triple* a, const Triple* b, const Triple* c)
{
    const float* m = modelMatrix_.elements();
    // Edges are differences between points, so the translation drops out and the 3 x 3 part is
    // enough.
    auto linear = [m](double x, double y, double z) {
        return Triple(m[0] * x + m[4] * y + m[8] * z, m[1] * x + m[5] * y + m[9] * z, m[2] * x + m[6] * y + m[10] * z);
    };
    const Triple u = linear(b->x() - a->x(), b->y() - a->y(), b->z() - a->z());
    const Triple v = linear(c->x() - a->x(), c->y() - a->y(), c->z() - a->z());
    const double sign = modelMirrors_ ? -1.0 : 1.0;
    // The length is left as it comes, since GL_NORMALIZE is enabled and rescales it. A triangle
    // without area gives a zero normal.
    RenGl.glNormal3d(sign * (u.y() * v.z() - u.z() * v.y()), sign * (u.z() * v.x() - u.x() * v.z()),
                     sign * (u.x() * v.y() - u.y() * v.x()));
}

void GlRenderCore::loadIdentityModelView()
{
    FidSystemScope system;
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glLoadIdentity();
    modelViewLoaded(true);
}

// Writes to the top entry, so the stack must not be empty. The applied size is noted for
// beginFrame's comparison.
void GlRenderCore::applyViewport(int x, int y, int width, int height)
{
    ViewportNode& node = viewports_.back();
    node.x = x;
    node.y = y;
    node.width = width;
    node.height = height;
    RenGl.glViewport(x, y, width, height);
    node.forceApply = false;
    appliedWidth_ = width;
    appliedHeight_ = height;
}

void GlRenderCore::setViewport(int x, int y, int width, int height)
{
    FidSystemScope system;
    if (viewports_.empty()) viewports_.push_back({x, y, width, height, 0, false, true});
    requestedWidth_ = width;
    requestedHeight_ = height;
    // Taken after the push above, because growing the vector may move its entries.
    ViewportNode& node = viewports_.back();
    // With a sub-viewport on top, the full rectangle goes to the entry below, ready for
    // restoreViewPort, and the top gets what remains past the offset. For 800 x 600 at 0, 0 and an
    // offset of 100, the top becomes 800 x 500 at y 100.
    if (node.isSub && viewports_.size() > 1) {
        ViewportNode& below = viewports_[viewports_.size() - 2];
        below.x = x;
        below.y = y;
        below.width = width;
        below.height = height;
        applyViewport(x, y + node.offset, width, height - node.offset);
        return;
    }
    applyViewport(x, y, width, height);
}

void GlRenderCore::pushViewport(int offset)
{
    FidSystemScope system;
    if (viewports_.empty()) viewports_.push_back({0, 0, requestedWidth_, requestedHeight_, 0, false, true});
    // A copy, not a reference, because the push below may move the entries.
    const ViewportNode current = viewports_.back();
    const int height = requestedHeight_ - offset;
    // The shift is measured in half-heights of the new viewport. With 600 requested and an offset
    // of 100, the height is 500 and the shift 0.2, or 50 pixels: the centre moves from 350 back to
    // 300, the middle of the full window. A height of 0 gives no shift.
    viewportShift_ = height != 0 ? static_cast<float>(offset) / static_cast<float>(height) : 0.0f;
    viewports_.push_back({current.x, current.y + offset, current.width, height, offset, true, true});
    applyViewport(current.x, current.y + offset, current.width, height);
}

void GlRenderCore::restoreViewPort()
{
    FidSystemScope system;
    // The bottom entry is the window's own and must stay, so an unmatched call is logged and
    // ignored.
    if (viewports_.size() < 2 || !viewports_.back().isSub) {
        ZLOG(sLog, 2, u"Warning: restoreViewPort() without a pushed viewport\n");
        return;
    }
    viewports_.pop_back();
    ViewportNode& node = viewports_.back();
    node.isSub = false;
    node.offset = 0;
    // The full height last requested is used, which also covers a resize made while the
    // sub-viewport was on top.
    applyViewport(node.x, node.y, node.width, requestedHeight_);
}

int GlRenderCore::viewportWidth()
{
    // Zero until a viewport has been set or pushed.
    return viewports_.empty() ? 0 : viewports_.back().width;
}

int GlRenderCore::viewportHeight()
{
    return viewports_.empty() ? 0 : viewports_.back().height;
}

// --- State ----------------------------------------------------------------------------------

void GlRenderCore::enableFog(bool on)
{
    if (on)
        requested_.flags |= RenStateLinearFog;
    else
        requested_.flags &= ~RenStateLinearFog;
}

void GlRenderCore::setFogColorRgb(u32 rgb)
{
    FidSystemScope system;
    fogColor_ = rgb & 0xFFFFFF;
    // Blend modes 3 to 5 fog towards a colour of their own. While one of them is active the new
    // colour is only remembered, and setBlendMode sends it on the return to mode 1 or 2.
    if (blendMode_ == 1 || blendMode_ == 2 || !blendKnown_) {
        if (appliedFogColor_ != fogColor_) {
            GLfloat color[4];
            RgbFloats(fogColor_, color);
            RenGl.glFogfv(GL_FOG_COLOR, color);
            appliedFogColor_ = fogColor_;
        }
    }
}

void GlRenderCore::setFogStart(double distance)
{
    // An equal distance is not enough to skip the call: bit 1 must also show that this context has
    // received it. Bit 2 does the same for the fog end.
    if (distance == fogStart_ && (appliedFogStartEnd_ & 1)) return;
    FidSystemScope system;
    fogStart_ = distance;
    RenGl.glFogf(GL_FOG_START, static_cast<GLfloat>(distance));
    appliedFogStartEnd_ |= 1;
}

void GlRenderCore::setFogEnd(double distance)
{
    if (distance == fogEnd_ && (appliedFogStartEnd_ & 2)) return;
    FidSystemScope system;
    fogEnd_ = distance;
    RenGl.glFogf(GL_FOG_END, static_cast<GLfloat>(distance));
    appliedFogStartEnd_ |= 2;
}

void GlRenderCore::getLight(int index, LightDesc* out)
{
    if (index >= 0 && index < 8) *out = lights_[index];
}

// Only stored here; GL receives it when the next frame is set up. An index outside 0 to 7 is
// ignored, as in getLight, which then leaves the output untouched.
void GlRenderCore::setLight(int index, const LightDesc* light, int)
{
    if (index >= 0 && index < 8) lights_[index] = *light;
}

void GlRenderCore::clearColorAndDepth(u32 rgb)
{
    FidSystemScope system;
    GLfloat color[4];
    RgbFloats(rgb, color);
    RenGl.glClearColor(color[0], color[1], color[2], color[3]);
    // glClear obeys the depth mask, so depth would survive the clear if the last draw had switched
    // writing off.
    RenGl.glDepthMask(GL_TRUE);
    // The mask was changed without going through requested_, so the next applyState must send the
    // depth state again.
    applied_.flags |= RenStateUnknown;
    RenGl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlRenderCore::clearColor(u32 rgb)
{
    FidSystemScope system;
    GLfloat color[4];
    RgbFloats(rgb, color);
    RenGl.glClearColor(color[0], color[1], color[2], color[3]);
    RenGl.glClear(GL_COLOR_BUFFER_BIT);
}

void GlRenderCore::clearDepth()
{
    FidSystemScope system;
    RenGl.glDepthMask(GL_TRUE);
    // Needed for the same reason as in clearColorAndDepth: the mask no longer matches applied_.
    applied_.flags |= RenStateUnknown;
    RenGl.glClear(GL_DEPTH_BUFFER_BIT);
}

void GlRenderCore::setLineWidth(float width)
{
    if (width == lineWidth_) return;
    FidSystemScope system;
    lineWidth_ = width;
    RenGl.glLineWidth(width);
}

void GlRenderCore::setTexture(int stage, PixRenTexture* texture)
{
    // The pointer is held until the frame ends or the texture is released, when forgetTexture
    // clears it. Other stages are ignored.
    if (stage == 0 || stage == 1) requested_.texture[stage] = texture;
}

// Presets differ from blend modes by number: 2 blends by alpha, 3 multiplies, 4 is opaque with the
// alpha test, 5 adds and 6 is premultiplied. Any other preset is plain opaque.
void GlRenderCore::setBlendPreset(int preset)
{
    switch (preset) {
    case 2: setBlendMode(2, false); break;
    case 3: setBlendMode(3, false); break;
    case 4: setBlendMode(1, true); break;
    case 5: setBlendMode(4, false); break;
    case 6: setBlendMode(5, false); break;
    default: setBlendMode(1, false); break;
    }
}

// Mode 0 neither compares nor writes depth, 1 only writes, 2 only compares and 3 does both. It
// takes effect at the next applyState.
void GlRenderCore::setDepthMode(int mode)
{
    requested_.flags &= ~(RenStateDepthCompare | RenStateDepthWrite);
    if (mode == 2 || mode == 3) requested_.flags |= RenStateDepthCompare;
    if (mode == 1 || mode == 3) requested_.flags |= RenStateDepthWrite;
}

void GlRenderCore::setCullBackFaces(bool cull)
{
    if (cullKnown_ && cull == cullBackFaces_) return;
    FidSystemScope system;
    cullBackFaces_ = cull;
    cullKnown_ = true;
    if (cull) {
        RenGl.glCullFace(GL_BACK);
        RenGl.glEnable(GL_CULL_FACE);
    } else {
        RenGl.glDisable(GL_CULL_FACE);
    }
}

void GlRenderCore::setTextureTransform(const float transform[4])
{
    // Holds the scale in the first two values and the offset in the last two.
    std::memcpy(requested_.textureTransform, transform, sizeof requested_.textureTransform);
    requested_.flags |= RenStateTextureTransform;
}

void GlRenderCore::clearTextureTransform()
{
    requested_.flags &= ~RenStateTextureTransform;
}

// Modes other than 0 and 1 are remembered but send nothing. Colour material is switched together
// with lighting, so the current colour also tints lit surfaces.
void GlRenderCore::setLightingMode(int mode)
{
    if (mode == lightingMode_) return;
    FidSystemScope system;
    lightingMode_ = mode;
    if (mode == 1) {
        RenGl.glEnable(GL_LIGHTING);
        RenGl.glEnable(GL_COLOR_MATERIAL);
    } else if (mode == 0) {
        RenGl.glDisable(GL_LIGHTING);
        RenGl.glDisable(GL_COLOR_MATERIAL);
    }
}

// Mode 1 draws outlines, 2 fills with smooth shading, and any other fills with one colour per
// face.
void GlRenderCore::setFillMode(int mode)
{
    if (mode == fillMode_) return;
    FidSystemScope system;
    fillMode_ = mode;
    if (mode == 1) {
        RenGl.glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else {
        RenGl.glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        RenGl.glShadeModel(mode == 2 ? GL_SMOOTH : GL_FLAT);
    }
}

// Sets blending, the matching fog colour and the alpha test together, since each depends on the
// mode. A mode outside 1 to 5 counts as opaque.
void GlRenderCore::setBlendMode(int mode, bool alphaTest)
{
    if (mode < 1 || mode > 5) mode = 1;
    if (blendKnown_ && mode == blendMode_ && alphaTest == alphaTest_) return;
    FidSystemScope system;
    const bool modeChanged = !blendKnown_ || mode != blendMode_;
    blendMode_ = mode;
    alphaTest_ = alphaTest;
    blendKnown_ = true;
    if (modeChanged) {
        // Fog must fade a surface to something that leaves the background alone. Multiplying by
        // white changes nothing and adding black adds nothing, so mode 3 fogs to white and modes 4
        // and 5 to black; the rest use the scene's colour.
        u32 fog = fogColor_;
        switch (mode) {
        case 2: RenGl.glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        case 3: RenGl.glBlendFunc(GL_DST_COLOR, GL_ZERO); fog = 0xFFFFFF; break;
        case 4: RenGl.glBlendFunc(GL_SRC_ALPHA, GL_ONE); fog = 0; break;
        case 5: RenGl.glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA); fog = 0; break;
        default: break;
        }
        if (mode == 1)
            RenGl.glDisable(GL_BLEND);
        else
            RenGl.glEnable(GL_BLEND);
        if (appliedFogColor_ != fog) {
            GLfloat color[4];
            RgbFloats(fog, color);
            RenGl.glFogfv(GL_FOG_COLOR, color);
            appliedFogColor_ = fog;
        }
    }
    if (alphaTest) {
        RenGl.glAlphaFunc(GL_GEQUAL, 0.5f);
        RenGl.glEnable(GL_ALPHA_TEST);
    } else if (mode != 1) {
        // Blended draws drop pixels with zero alpha, so these do not write depth either. The
        // explicit alpha test above is stricter and keeps alpha from 0.5 up.
        RenGl.glAlphaFunc(GL_GREATER, 0.0f);
        RenGl.glEnable(GL_ALPHA_TEST);
    } else {
        RenGl.glDisable(GL_ALPHA_TEST);
    }
}

void GlRenderCore::setTextureEnvMode(int stage, u8 mode)
{
    if (stage == 0 || stage == 1) requested_.combine[stage][0] = mode;
}

// Sends the difference between requested_ and applied_, or everything when applied_ is marked
// unknown. Every draw calls it before glBegin, because state changes are not allowed inside a
// begin/end pair.
void GlRenderCore::applyState()
{
    const bool unknown = (applied_.flags & RenStateUnknown) != 0;
    if (unknown || requested_.color != applied_.color) {
        // Red is the lowest byte of the packed colour. Shifting gives the same order whatever the
        // machine's byte order.
        const GLubyte color[4] = {static_cast<GLubyte>(requested_.color), static_cast<GLubyte>(requested_.color >> 8),
                                  static_cast<GLubyte>(requested_.color >> 16),
                                  static_cast<GLubyte>(requested_.color >> 24)};
        RenGl.glColor4ubv(color);
        applied_.color = requested_.color;
    }
    applyTextures(unknown);
    const u32 depthBits = RenStateDepthCompare | RenStateDepthWrite;
    const u32 changed = unknown ? 0xFFFFFFFF : (requested_.flags ^ applied_.flags);
    if (changed & depthBits) {
        // GL writes no depth while the depth test is off. Writing without comparing therefore
        // keeps the test on, with a function that always passes.
        if (requested_.flags & depthBits)
            RenGl.glEnable(GL_DEPTH_TEST);
        else
            RenGl.glDisable(GL_DEPTH_TEST);
        RenGl.glDepthFunc((requested_.flags & RenStateDepthCompare) ? GL_LEQUAL : GL_ALWAYS);
        RenGl.glDepthMask((requested_.flags & RenStateDepthWrite) ? GL_TRUE : GL_FALSE);
    }
    // While a transform is requested it is sent on every call, as its numbers are not compared
    // with earlier ones. Once the flag is dropped, the identity is loaded a single time.
    if ((changed & RenStateTextureTransform) || (requested_.flags & RenStateTextureTransform)) {
        if (RenGl.glActiveTextureARB) RenGl.glActiveTextureARB(GL_TEXTURE0_ARB);
        RenGl.glMatrixMode(GL_TEXTURE);
        RenGl.glLoadIdentity();
        if (requested_.flags & RenStateTextureTransform) {
            const float* t = requested_.textureTransform;
            // The translation is issued first, so the scale acts first: u becomes u * t[0] + t[2].
            // With 2 and 0.5, a u of 0.25 becomes 1.0.
            RenGl.glTranslatef(t[2], t[3], 0.0f);
            RenGl.glScalef(t[0], t[1], 1.0f);
        }
        RenGl.glMatrixMode(GL_MODELVIEW);
    }
    if (changed & RenStateLinearFog) {
        if (requested_.flags & RenStateLinearFog) {
            RenGl.glFogi(GL_FOG_MODE, GL_LINEAR);
            RenGl.glEnable(GL_FOG);
        } else {
            RenGl.glDisable(GL_FOG);
        }
    }
    // Done last, because the steps above compare with the old flags. This also clears the unknown
    // mark.
    applied_.flags = requested_.flags & ~RenStateUnknown;
}

// Replaces the whole requested state, textures and colour included, and leaves it in place after
// the draw. Culling, blending and lighting are sent from here, because applyState does not look at
// their flags. If several blend flags are set, alpha wins, then multiply, additive and
// premultiplied.
void GlRenderCore::applyPassState(const RenRenderState& pass)
{
    requested_ = pass;
    requested_.flags &= ~RenStateUnknown;
    setCullBackFaces((pass.flags & RenStateCullBackFaces) != 0);
    int mode = 1;
    if (pass.flags & RenStateAlphaBlend) mode = 2;
    else if (pass.flags & RenStateMultiplyBlend) mode = 3;
    else if (pass.flags & RenStateAdditiveBlend) mode = 4;
    else if (pass.flags & RenStatePremultipliedBlend) mode = 5;
    setBlendMode(mode, (pass.flags & RenStateAlphaTest) != 0);
    setLightingMode((pass.flags & RenStateLighting) ? 1 : 0);
}

void GlRenderCore::applyEnvironment(int stage, bool unknown)
{
    const u8* bytes = requested_.combine[stage];
    // The four bytes are the mode followed by three source choices; an unchanged set needs no
    // calls. The caller must have selected the right texture unit.
    if (!unknown && std::memcmp(bytes, stageEnvApplied_[stage], 4) == 0) return;
    std::memcpy(stageEnvApplied_[stage], bytes, 4);
    static const GLint modes[5] = {GL_MODULATE, GL_REPLACE, GL_BLEND, GL_COMBINE_EXT, GL_COMBINE_EXT};
    // A mode byte above 4 falls back to modulate and stays inside the table. Modes 0 to 2 are
    // complete in one call, while 3 and 4 also need the combiner set up below.
    const int mode = bytes[0] <= 4 ? bytes[0] : 0;
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, modes[mode]);
    if (mode < 3) return;
    // Sources: 0 previous, 1 primary colour, 2 texture unit 0, 3 texture unit 1.
    static const GLint sources[4] = {GL_PREVIOUS_EXT, GL_PRIMARY_COLOR_EXT, GL_TEXTURE0_ARB, GL_TEXTURE1_ARB};
    auto source = [&](int i) { return sources[bytes[1 + i] & 3]; };
    // Mode 3 mixes source 0 and source 1, weighted by the alpha of source 2; mode 4 multiplies
    // sources 0 and 1.
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_EXT, mode == 3 ? GL_INTERPOLATE_EXT : GL_MODULATE);
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_EXT, source(0));
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_EXT, source(1));
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_EXT, source(2));
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_EXT, GL_SRC_COLOR);
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_EXT, GL_SRC_COLOR);
    // When source 2 is texture unit 1, its alpha is inverted, which swaps the weights of the other
    // two sources.
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_EXT,
                    (bytes[3] & 3) == 3 ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA);
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_EXT, GL_REPLACE);
    // Alpha is not combined: it is copied from source 1.
    RenGl.glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_EXT, source(1));
}

void GlRenderCore::applyTextures(bool unknown)
{
    // Unit 0 is selected outside this function. A unit is selected only when it has something to
    // change: selecting another unit between two draws makes the driver flush its vertices.
    int active = 0;
    auto select = [&](int stage) {
        if (RenGl.glActiveTextureARB && (unknown || active != stage))
            RenGl.glActiveTextureARB(GL_TEXTURE0_ARB + stage);
        active = stage;
    };
    for (int stage = 1; stage >= 0; --stage) {
        if ((RenGl.glActiveTextureARB || stage == 0) &&
            (unknown || std::memcmp(requested_.combine[stage], stageEnvApplied_[stage], 4) != 0)) {
            select(stage);
            applyEnvironment(stage, unknown);
        }
        PixRenTexture* texture = requested_.texture[stage];
        // Compared by pointer, which is why forgetTexture has to clear the entry of a texture that
        // goes away.
        if (!unknown && texture == applied_.texture[stage] &&
            requested_.samplerOverride[stage] == applied_.samplerOverride[stage])
            continue;
        if (!RenGl.glActiveTextureARB && stage == 1)
            continue;
        select(stage);
        if (texture) {
            GlRenTexture* gl = static_cast<GlRenTexture*>(texture);
            u8 sampler = gl->samplerMode();
            const u8 override = requested_.samplerOverride[stage];
            // Each half of the override replaces the texture's own setting unless it is all ones.
            // Override 0xF1 on sampler 0x13 gives 0x11: a linear filter with the texture's wrap
            // kept.
            if (override != 0xFF) {
                if ((override & 0x0F) != 0x0F) sampler = static_cast<u8>((sampler & 0xF0) | (override & 0x0F));
                if ((override & 0xF0) != 0xF0) sampler = static_cast<u8>((sampler & 0x0F) | (override & 0xF0));
            }
            gl->bind(sampler);
            RenGl.glEnable(GL_TEXTURE_2D);
        } else {
            RenGl.glDisable(GL_TEXTURE_2D);
        }
        applied_.texture[stage] = texture;
        applied_.samplerOverride[stage] = requested_.samplerOverride[stage];
    }
    // Restores the assumption at the top for the next call.
    select(0);
}

// The arrays are bits: 1 colour, 2 normal, 4 and 8 the texture coordinates of units 0 and 1. A
// call that changes nothing returns before touching GL. Without multitexturing, array 8 has no
// unit to act on.
void GlRenderCore::setClientArray(int array, bool on)
{
    if (clientArrays_ >= 0 && ((clientArrays_ & array) != 0) == on) return;
    if (clientArrays_ < 0) clientArrays_ = 0;
    GLenum which = GL_COLOR_ARRAY;
    if (array == 2) which = GL_NORMAL_ARRAY;
    if (array == 4 || array == 8) {
        which = GL_TEXTURE_COORD_ARRAY;
        if (RenGl.glClientActiveTextureARB) RenGl.glClientActiveTextureARB(array == 4 ? GL_TEXTURE0_ARB : GL_TEXTURE1_ARB);
        else if (array == 8) return;
    }
    if (on) {
        RenGl.glEnableClientState(which);
        clientArrays_ |= array;
    } else {
        RenGl.glDisableClientState(which);
        clientArrays_ &= ~array;
    }
}

// --- Drawing --------------------------------------------------------------------------------

void GlRenderCore::drawLine(const Triple* a, const Triple* b)
{
    FidSystemScope system;
    // State and matrix are settled before glBegin, as GL accepts neither between glBegin and
    // glEnd.
    applyState();
    const bool cpu = transformOnCpu();
    // A line's vertices carry a position only: lit, they take the zero normal (ambient and
    // emissive light alone), not whatever normal the last drawing left current.
    RenGl.glNormal3f(0, 0, 0);
    RenGl.glBegin(GL_LINES);
    if (cpu) {
        vertexOnCpu(a);
        vertexOnCpu(b);
    } else {
        RenGl.glVertex3d(a->x(), a->y(), a->z());
        RenGl.glVertex3d(b->x(), b->y(), b->z());
    }
    RenGl.glEnd();
}

void GlRenderCore::drawTriangle(const Triple* a, const Triple* b, const Triple* c)
{
    FidSystemScope system;
    applyState();
    const bool cpu = transformOnCpu();
    RenGl.glBegin(GL_TRIANGLES);
    if (cpu) {
        normalOnCpu(a, b, c);
    } else {
        // The face normal is the cross product of two edges, so the order of the corners decides
        // its side: 0,0,0 then 1,0,0 then 0,1,0 gives 0,0,1.
        const Triple u(b->x() - a->x(), b->y() - a->y(), b->z() - a->z());
        const Triple v(c->x() - a->x(), c->y() - a->y(), c->z() - a->z());
        RenGl.glNormal3d(u.y() * v.z() - u.z() * v.y(), u.z() * v.x() - u.x() * v.z(), u.x() * v.y() - u.y() * v.x());
    }
    const bool textured = requested_.texture[0] != nullptr;
    const Triple* corners[3] = {a, b, c};
    // The corners have no coordinates of their own, so they get fixed ones covering half of the
    // texture, the same as the first three corners of a quad.
    const float uv[3][2] = {{0, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 3; ++i) {
        if (textured) RenGl.glTexCoord2f(uv[i][0], uv[i][1]);
        if (cpu)
            vertexOnCpu(corners[i]);
        else
            RenGl.glVertex3d(corners[i]->x(), corners[i]->y(), corners[i]->z());
    }
    RenGl.glEnd();
}

void GlRenderCore::drawQuad(const Triple* a, const Triple* b, const Triple* c, const Triple* d)
{
    FidSystemScope system;
    applyState();
    const bool cpu = transformOnCpu();
    RenGl.glBegin(GL_QUADS);
    // The normal is worked out only when lighting will use it, and from the first three corners,
    // so the quad should be flat.
    if (cpu && lightingMode_ == 1) {
        normalOnCpu(a, b, c);
    } else if (lightingMode_ == 1) {
        const Triple u(b->x() - a->x(), b->y() - a->y(), b->z() - a->z());
        const Triple v(c->x() - a->x(), c->y() - a->y(), c->z() - a->z());
        RenGl.glNormal3d(u.y() * v.z() - u.z() * v.y(), u.z() * v.x() - u.x() * v.z(),
                         u.x() * v.y() - u.y() * v.x());
    }
    const bool textured = requested_.texture[0] != nullptr;
    const Triple* corners[4] = {a, b, c, d};
    // Stretches the whole texture over the quad, with a at 0, 0 and c opposite at 1, 1.
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        if (textured) RenGl.glTexCoord2f(uv[i][0], uv[i][1]);
        if (cpu)
            vertexOnCpu(corners[i]);
        else
            RenGl.glVertex3d(corners[i]->x(), corners[i]->y(), corners[i]->z());
    }
    RenGl.glEnd();
}

PixRenBbuf* GlRenderCore::mesh(bool sphere)
{
    PixRenBbuf*& made = sphere ? sphereMesh_ : diskMesh_;
    // Made at the first draw that needs it and kept until stopOperating releases it. Without a
    // factory the result is null, which drawScaled reports.
    if (made || !vbufFactory_) return made;
    made = RenNewBuiltInMeshBbuf(vbufFactory_, sphere, true);
    return made;
}

void GlRenderCore::drawScaled(PixRenBbuf* mesh, double radius)
{
    if (!mesh) {
        ZLOG(sLog, 2, u"GlRenderCore: no vertex buffer factory for the built-in meshes\n");
        return;
    }
    // The held matrix must be in GL before the scale is multiplied onto it. It also leaves nothing
    // pending, so drawBbufOnce does not load a matrix over the scaled one.
    applyModelMatrix();
    RenGl.glMatrixMode(GL_MODELVIEW);
    RenGl.glPushMatrix();
    RenGl.glScaled(radius, radius, radius);
    drawBbuf(mesh, nullptr);
    // applyState returns to model-view mode after working on the texture matrix, so this pops the
    // stack that was pushed.
    RenGl.glPopMatrix();
}

void GlRenderCore::drawSphere(const Triple*, double radius, int, int)
{
    FidSystemScope system;
    // The centre argument is not read: the position comes from the model matrix. Scaling also
    // stretches normals, which GL_NORMALIZE corrects.
    drawScaled(mesh(true), radius);
}

void GlRenderCore::drawDisk(double radius, int)
{
    FidSystemScope system;
    drawScaled(mesh(false), radius);
}

int GlRenderCore::drawBbuf(PixRenBbuf* handle, PixMaterial* passes)
{
    // Without a material, the bundle is drawn once with the state requested so far. The result
    // counts indexes, summed over the passes, so two passes of 300 give 600.
    if (passes == nullptr) return drawBbufOnce(handle);
    // Once per pass of the material, each with the complete state the material fills in.
    int drawn = 0;
    const int count = passes->numPasses();
    for (int pass = 0; pass < count; ++pass) {
        RenRenderState state;
        applyPassState(*passes->fillRenderState(&state, pass));
        drawn += drawBbufOnce(handle);
    }
    return drawn;
}

const GlRenderCore::VertexLayout& GlRenderCore::layoutOf(u32 format)
{
    // Remembers the offsets of the last format only, since neighbouring draws often share one. The
    // returned reference shows the new format after the next call with a different one, so use it
    // before then.
    if (!layout_.known || layout_.format != format) {
        layout_.format = format;
        layout_.known = true;
        layout_.position = RenVertexComponentOffset(RenVertexPosition, format);
        layout_.color = RenVertexComponentOffset(RenVertexColor, format);
        layout_.normal = RenVertexComponentOffset(RenVertexNormal, format);
        layout_.texCoord0 = RenVertexComponentOffset(RenVertexTexCoord0, format);
        layout_.texCoord1 = RenVertexComponentOffset(RenVertexTexCoord1, format);
    }
    return layout_;
}

// Binds each vertex buffer of the bundle, points GL at its components, draws the index buffers and
// unbinds. It returns the number of indexes drawn, 0 when there is no bundle, policy or vertex
// buffer.
int GlRenderCore::drawBbufOnce(PixRenBbuf* handle)
{
    if (!handle || !policy_) return 0;
    FidSystemScope system;
    Bbuf* bbuf = Bbuf::from(handle);
    if (bbuf->vbufCount() == 0) return 0;
    applyState();
    applyModelMatrix();
    const int vertexCount = bbuf->vbuf(0)->numVertices();
    // Notes which buffers were bound, so that after a failure partway the loop at the end releases
    // exactly those.
    bool bound[RenBbufListEntries] = {};
    bool drawable = true;
    for (int i = 0; i < bbuf->vbufCount(); ++i) {
        Vbuf* vbuf = bbuf->vbuf(i);
        VbufAllocationRecord* record = vbuf->record();
        if (!policy_->bindVbuf(vbuf->numVertices(), vbuf->vertexSize(), record)) {
            drawable = false;
            break;
        }
        bound[i] = true;
        const u32 format = vbuf->format();
        const GLsizei stride = vbuf->vertexSize();
        // Offsets into a bound buffer when draw is null: added as integers, never to a null pointer.
        const uintptr_t base = reinterpret_cast<uintptr_t>(record->draw);
        auto at = [base](size_t offset) { return reinterpret_cast<const void*>(base + offset); };
        const VertexLayout& layout = layoutOf(format);
        if (format & RenVertexPosition)
            RenGl.glVertexPointer(3, GL_FLOAT, stride, at(layout.position));
        if (format & RenVertexColor) {
            setClientArray(1, true);
            RenGl.glColorPointer(4, GL_UNSIGNED_BYTE, stride, at(layout.color));
        } else if (i == 0) {
            // Only the first buffer may switch an array off. A later one without colours must not
            // disable those an earlier buffer supplied; the same holds for coordinates and
            // normals.
            setClientArray(1, false);
        }
        if (format & RenVertexTexCoord0) {
            setClientArray(4, true);
            // Selected explicitly, because setClientArray returns before choosing a unit when the
            // array is already on.
            if (RenGl.glClientActiveTextureARB) RenGl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
            RenGl.glTexCoordPointer(2, GL_FLOAT, stride, at(layout.texCoord0));
            // A second texture without coordinates of its own uses the first set.
            if (requested_.texture[1] && (RenGl.glClientActiveTextureARB != nullptr)) {
                const int set = (format & RenVertexTexCoord1) ? layout.texCoord1 : layout.texCoord0;
                setClientArray(8, true);
                RenGl.glClientActiveTextureARB(GL_TEXTURE1_ARB);
                RenGl.glTexCoordPointer(2, GL_FLOAT, stride, at(set));
                // Unit 0 is made current again, so that later coordinate calls do not land on unit
                // 1.
                RenGl.glClientActiveTextureARB(GL_TEXTURE0_ARB);
            }
        } else if (i == 0) {
            setClientArray(4, false);
            setClientArray(8, false);
        }
        if (format & RenVertexNormal) {
            setClientArray(2, true);
            RenGl.glNormalPointer(GL_FLOAT, stride, at(layout.normal));
        } else if (i == 0) {
            setClientArray(2, false);
        }
    }
    int drawn = 0;
    if (drawable) {
        for (int i = 0; i < bbuf->ibufCount(); ++i) {
            Ibuf* ibuf = bbuf->ibuf(i);
            if (ibuf->numIndexes_ == 0) continue;
            // Indexes come from model files: one past the vertices would read outside the arrays.
            if (ibuf->highestIndex_ >= vertexCount) {
                if (!bbuf->skipLogged) {
                    ZLOG(sLog, 2, u"drawBbuf: index %d reaches past the %d vertices; bundle skipped\n",
                         static_cast<int>(ibuf->highestIndex_), vertexCount);
                    bbuf->skipLogged = true;
                }
                continue;
            }
            policy_->bindIbuf(ibuf);
            // The lowest and highest index tell the driver which vertices it has to prepare.
            // Indexes are 16 bits wide.
            RenGl.glDrawRangeElements(Primitive(ibuf->primitiveType_), ibuf->lowestIndex_, ibuf->highestIndex_,
                                      static_cast<GLsizei>(ibuf->numIndexes_), GL_UNSIGNED_SHORT, ibuf->indexes_);
            drawn += static_cast<int>(ibuf->numIndexes_);
        }
    }
    // Runs whether or not anything was drawn, so every successful bind is matched.
    for (int i = 0; i < bbuf->vbufCount(); ++i)
        if (bound[i]) policy_->unbindVbuf(bbuf->vbuf(i)->record());
    bbuf->drawnVertices = static_cast<u32>(vertexCount);
    bbuf->drawnIndexes = static_cast<u32>(drawn);
    if (!(clientArrays_ & 1)) policy_->endFrame();
    return drawn;
}

// --- Textures -------------------------------------------------------------------------------

PixRenTexture* GlRenderCore::createTexture(int width, int height, int format, u8 wrap, bool mipmapped)
{
    FidSystemScope system;
    // Large sizes are only reported. A size of zero or less makes no texture and returns null.
    if (width > 512 || height > 512) ZLOG(sLog, 2, u"Warning: large texture created (%dx%d pixels)\n", width, height);
    if (width <= 0 || height <= 0) return nullptr;
    FidInnerScope scope(this);
    // The texture's constructor calls GL at once, so the context must be current before it runs.
    // The caller gives the result back with releaseRenTexture.
    platform_->makeCurrent();
    return ZAMTA_NEW_TAG("GlRenTexture", SystemNew, false)
        GlRenTexture(this, width, height, format, wrap, mipmapped, false, 0);
}

PixRenTexture* GlRenderCore::createCompressedTexture(int width, int height, int dxtKind, u8 wrap, bool mipmapped)
{
    FidSystemScope system;
    if (width > 512 || height > 512) ZLOG(sLog, 2, u"Warning: large texture loaded (%dx%d pixels)\n", width, height);
    // DXT3 carries alpha like DXT5.
    int format = 0;
    // Format 6 is stored without alpha and format 5 with it; 0 marks an unknown kind, which is
    // refused below.
    if (dxtKind == RenDxt1) format = 6;
    else if (dxtKind == RenDxt3 || dxtKind == RenDxt5) format = 5;
    if (format == 0 || width <= 0 || height <= 0) {
        ZLOG(sLog, 2, u"createCompressedTexture(): no texture format for kind %d\n", dxtKind);
        return nullptr;
    }
    FidInnerScope scope(this);
    platform_->makeCurrent();
    // Asking for compression is only a wish: without the S3TC capability the texture gets plain
    // storage, and uploadCompressed decodes the blocks.
    return ZAMTA_NEW_TAG("GlRenTexture", SystemNew, false)
        GlRenTexture(this, width, height, format, wrap, mipmapped, true, dxtKind);
}

// Links the texture in at the head of the list, in constant time. A new texture's own previous
// link is already null, as the head's must be.
void GlRenderCore::adoptTexture(GlRenTexture* texture)
{
    texture->nextLive_ = liveTextures_;
    if (liveTextures_ != nullptr)
        liveTextures_->previousLive_ = texture;
    liveTextures_ = texture;
}

void GlRenderCore::forgetTexture(GlRenTexture* texture)
{
    // A texture with no predecessor is the head or is not listed; the head moves on only in the
    // first case.
    if (texture->previousLive_ != nullptr)
        texture->previousLive_->nextLive_ = texture->nextLive_;
    else if (liveTextures_ == texture)
        liveTextures_ = texture->nextLive_;
    if (texture->nextLive_ != nullptr)
        texture->nextLive_->previousLive_ = texture->previousLive_;
    texture->previousLive_ = texture->nextLive_ = nullptr;
    // A new texture may be given the same address. If the old pointer stayed in applied_,
    // applyTextures would take the new one for already bound, so the entry is cleared and the
    // state marked unknown.
    for (int stage = 0; stage < 2; ++stage) {
        if (requested_.texture[stage] == texture) requested_.texture[stage] = nullptr;
        if (applied_.texture[stage] == texture) {
            applied_.texture[stage] = nullptr;
            applied_.flags |= RenStateUnknown;
        }
    }
}

// Estimates the memory for a texture without creating it. For 256 x 128 in format 5 with mipmaps
// and S3TC: 131072 bytes, a third more makes 174762, and a quarter of that is 43690. The product
// is taken in 64 bits before it is narrowed.
int GlRenderCore::textureBytes(int width, int height, int format, bool mipmapped)
{
    int bytesPerPixel = 4;
    if (format == 1) bytesPerPixel = 1;
    else if (format == 2 || format == 7 || format == 8) bytesPerPixel = 2;
    else if (format == 3) bytesPerPixel = 3;
    const bool s3tc = (capabilities_ & GlCapS3tc) != 0;
    if (s3tc && (format == 7 || format == 8)) bytesPerPixel = 4;
    long long bytes = static_cast<long long>(bytesPerPixel) * width * height;
    if (mipmapped) bytes = bytes * 4 / 3;
    if (s3tc) bytes /= 4;
    return static_cast<int>(bytes);
}
