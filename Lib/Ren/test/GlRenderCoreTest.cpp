// The OpenGL core as call logs on the recording GL, without a display: capabilities and their log
// lines, the software check, the policy choice, the state cache, blending and fog rows, lights,
// viewports and projections, and the texture memory counts.
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Os/OsDialog.h"
#include "Os/OsEnvironment.h"
#include "Gra/Graster.h"
#include "Ren/GlRenTexture.h"
#include "Ren/GlRenderCore.h"
#include "Ren/PixRenPlatform.h"
#include "Ren/VbufAllocationPolicyVAR.h"
#include "Ren/VbufAllocationPolicyVBO.h"

#include "RecordingGl.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Stands in for the window system so that a core can run with no display. The answers that matter
// to a test sit in public fields, which a test sets before attach() because the core asks for them
// there. Pbuffers, render cores and Direct3D devices are refused with null.
class FakePlatform final : public PixRenPlatform
{
public:
    void makeCurrent() override { ++makeCurrentCalls; }
    void swapBuffers() override {}
    int colorBits() override { return 24; }
    int depthBits() override { return 24; }
    bool allowVertexBufferObjects() override { return allowBufferObjects; }
    bool allowPbuffers() override { return false; }
    // The S3TC extension's RGBA DXT1 format. MipmappedStorageAndDxt1Format expects to find this
    // same value as the internal format of a DXT1 texture.
    int dxt1Format() override { return 0x83F1; }
    // Gives the same function for whatever name is asked, so the result can be called only as an
    // int(int), which suits the swap interval. Clearing swapInterval makes the lookup fail while
    // the extension string still lists the extension.
    void* getProcAddress(const char* name) override
    {
        asked.push_back(name);
        return swapInterval ? reinterpret_cast<void*>(&SwapInterval) : nullptr;
    }
    // An empty string becomes null, which stands for a platform that has no window extensions to
    // report.
    const char* extensionsString() override { return wgl.empty() ? nullptr : wgl.c_str(); }
    PixRenPbuffer* makePbuffer(int, int) override { return nullptr; }
    PixRenderCore* makeRenderCore(PixRenderSystem*) override { return nullptr; }
    void releasePbuffers() override {}
    void clearCurrentContext() override {}
    void appendName(WChar*, int) override {}
    void* direct3DDevice() override { return nullptr; }

    // Has to be static, since it is handed out as a plain function pointer with no object behind
    // it. That is why the intervals it records are static too.
    static int SwapInterval(int interval)
    {
        intervals.push_back(interval);
        return 1;
    }
    // Shared by all instances and kept from one test to the next, so a test that checks it must
    // clear it first.
    static inline std::vector<int> intervals;
    bool allowBufferObjects = true;
    bool swapInterval = true;
    std::string wgl;
    std::vector<std::string> asked;
    int makeCurrentCalls = 0;
};

class GlRenderCoreTest : public ::testing::Test
{
protected:
    // Sets the baseline of a 1.1 driver without extensions. Capabilities seen after attach()
    // therefore come from the extensions, the version or the platform fields that a test chose
    // itself.
    GlRenderCoreTest()
    {
        FidEnableFidsInThread();
        gl.strings[GL_VENDOR] = "Test Vendor";
        gl.strings[GL_RENDERER] = "Test Renderer";
        gl.strings[GL_VERSION] = "1.1.0";
        gl.strings[GL_EXTENSIONS] = "";
        gl.integers[GL_MAX_TEXTURE_UNITS_ARB] = 4;
    }
    // Replaces both strings before attaching, since the core reads them during attach(). It may be
    // called again on the same core: the capabilities are then worked out afresh, as the
    // NOCOMPRESSION test relies on. Vendor and renderer keep the values they had.
    void attach(const std::string& extensions, const std::string& version = "1.1.0")
    {
        gl.strings[GL_EXTENSIONS] = extensions;
        gl.strings[GL_VERSION] = version;
        core.attach();
    }
    std::vector<std::u16string> lines() const
    {
        std::vector<std::u16string> out;
        for (const auto& line : log.lines) out.push_back(line.message);
        return out;
    }

    // The order of these members matters. The core is built last and destroyed first, so the
    // recorder, the log capture and the platform it points to are all still there while its
    // destructor runs.
    RecordingGl gl;
    TestLogCapture log{u"Graphics"};
    FakePlatform platform;
    GlRenderCore core{&platform};
};

TEST_F(GlRenderCoreTest, CapabilitiesInTableOrderWithTheirLines)
{
    // The extensions are listed in a different order from the expected lines: S3TC comes first
    // here but fourth in the log. This shows that the core walks its own table and not the
    // driver's string.
    attach("GL_EXT_texture_compression_s3tc GL_ARB_multitexture GL_SGI_compiled_vertex_array "
           "GL_ARB_vertex_buffer_object GL_EXT_texture_env_combine GL_NV_fence GL_NV_vertex_array_range");
    // Compared for equality rather than bit by bit, so a capability that was not asked for fails
    // the test as well.
    EXPECT_EQ(core.capabilities(), GlCapMultitexture | GlCapEnvCombine | GlCapCompiledVertexArray | GlCapS3tc |
                                       GlCapFence | GlCapVertexArrayRange | GlCapBufferObjects);
    EXPECT_EQ(core.maxTextureUnits(), 4);
    // One byte for each part of the version, from the top: 1.1.0 gives 01 01 00 and a zero low
    // byte.
    EXPECT_EQ(core.glVersion(), 0x01010000u);
    std::vector<std::u16string> extensionLines;
    // attach() also logs the vendor, renderer and version, so the extension lines are picked out
    // first. Comparing the whole list then checks their order and that there are no others.
    for (const std::u16string& line : lines())
        if (line.find(u"Extension") != std::u16string::npos) extensionLines.push_back(line);
    EXPECT_EQ(extensionLines, (std::vector<std::u16string>{
                                  u"  Extension ARB_multitexture is available\n",
                                  u"  Extension EXT_texture_env_combine is available\n",
                                  u"  Extension SGI_compiled_vertex_array is available\n",
                                  u"  Extension GL_EXT_texture_compression_s3tc is available\n",
                                  u"  Extension GL_NV_fence is available\n",
                                  u"  Extension GL_NV_vertex_array_range is available\n",
                                  u"  Extension GL_ARB_vertex_buffer_object is available\n",
                              }));
    EXPECT_TRUE(log.has(u"  OpenGL vendor string: Test Vendor\n"));
    EXPECT_TRUE(log.has(u"  Hardware rendering mode: Test Renderer\n"));
    EXPECT_TRUE(log.has(u"  Version = 1.1.0 (0x01010000)\n"));
}

TEST_F(GlRenderCoreTest, OpenGl12BringsItsBitsAndTheVersionPacks)
{
    // With no extension listed, the bits below can come only from the version number. The text
    // after 1.2.1 must not disturb the packing: the parts 1, 2 and 1 give 0x01020100.
    attach("", "1.2.1 Vendor 300.7");
    EXPECT_EQ(core.glVersion(), 0x01020100u);
    EXPECT_EQ(core.capabilities(), GlCapMultitexture | GlCapPackedPixels | GlCapPalettedTexture);
    EXPECT_TRUE(log.has(u"  Extension EXT_packed_pixels is available\n"));
    EXPECT_TRUE(log.has(u"  Extension EXT_paletted_texture is available\n"));
}

TEST_F(GlRenderCoreTest, BufferObjectsAvailableButDisabled)
{
    // Must be set before attach(), which decides the capability bits. The extension is still
    // reported in the log, but its bit stays clear, so code that tests the bit will not use buffer
    // objects.
    platform.allowBufferObjects = false;
    attach("GL_ARB_vertex_buffer_object");
    EXPECT_EQ(core.capabilities() & GlCapBufferObjects, 0u);
    EXPECT_TRUE(log.has(u"  Extension GL_ARB_vertex_buffer_object is available but disabled\n"));
}

TEST_F(GlRenderCoreTest, NoCompressionNamesAVendor)
{
    struct Case
    {
        const char* value;
        bool s3tc;
    };
    // The fixture's vendor is "Test Vendor", so the value "Test" matches it and S3TC is withheld,
    // while "Other" does not match and leaves S3TC on.
    const Case cases[] = {{"Test", false}, {"Other", true}};
    for (const Case& c : cases) {
        OsSetenv("NOCOMPRESSION", c.value);
        // Without this, the second pass would find the line logged by the first and the check for
        // its absence would fail.
        log.lines.clear();
        attach("GL_EXT_texture_compression_s3tc");
        EXPECT_EQ((core.capabilities() & GlCapS3tc) != 0, c.s3tc) << c.value;
        EXPECT_EQ(log.has(u"GL_EXT_texture_compression_s3tc is available, but vendor is Test\n"), !c.s3tc);
    }
    // The environment belongs to the whole process, so a value left behind would change the
    // capabilities in later tests.
    OsUnsetenv("NOCOMPRESSION");
}

TEST_F(GlRenderCoreTest, WindowExtensionsSetTheSwapIntervalAndPbuffers)
{
    platform.wgl = "WGL_EXT_swap_control WGL_ARB_pbuffer";
    FakePlatform::intervals.clear();
    attach("");
    EXPECT_TRUE(log.has(u"WGL extensions string: WGL_EXT_swap_control WGL_ARB_pbuffer\n"));
    EXPECT_TRUE(log.has(u"  Extension WGL_EXT_swap_control is available -- applying\n"));
    EXPECT_TRUE(log.has(u"  Extension WGL_ARB_pbuffer is available -- applying\n"));
    // One call with interval 0, which means that buffer swaps do not wait for the vertical
    // retrace.
    EXPECT_EQ(FakePlatform::intervals, std::vector<int>{0});
    // The bit follows the listed extension alone: this platform answers false to allowPbuffers()
    // and makes no pbuffer, yet the bit is set.
    EXPECT_TRUE(core.capabilities() & GlCapPbuffer);

    // The extension is still listed but its function can no longer be found. attach() has to log
    // this and go on without calling through the null pointer.
    platform.swapInterval = false;
    attach("");
    EXPECT_TRUE(log.has(u"WGL_EXT_swap_interval is available, but procAddress returns 0!\n"));
}

// Answers a dialog at once, so that the child process in the test below does not wait for someone
// to press a button.
struct NoDialog final : PixOsDialogProvider
{
    OsDialogAnswer show(const char*, const char*, OsDialogButtons) override { return OsDialogAnswer::Ok; }
    bool controlKeyDown() override { return false; }
};

TEST_F(GlRenderCoreTest, SoftwareRendererEndsTheProgram)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    NoDialog dialogs;
    for (const char* renderer : {"GDI Generic", "Mesa X11"}) {
        gl.strings[GL_RENDERER] = renderer;
        gl.strings[GL_VENDOR] = std::string(renderer) == "Mesa X11" ? "Brian Paul" : "Microsoft Corporation";
        // The block runs in a child process, so neither the exit nor the dialog provider set there
        // touches this one. The exit code must be 1; the empty pattern accepts whatever was
        // printed.
        EXPECT_EXIT(
            {
                OsSetDialogProvider(&dialogs);
                core.attach();
            },
            ::testing::ExitedWithCode(1), "")
            << renderer;
    }
    // Today's Mesa names no author: llvmpipe runs as hardware.
    gl.strings[GL_RENDERER] = "llvmpipe (LLVM 15.0.6, 256 bits)";
    gl.strings[GL_VENDOR] = "Mesa/X.org";
    // Runs in the test process itself, so taking this renderer for software would end the whole
    // test run here rather than fail one check.
    core.attach();
    EXPECT_FALSE(core.software());
}

TEST_F(GlRenderCoreTest, PolicyChoice)
{
    struct Case
    {
        const char* extensions;
        const char16_t* line;
    };
    // The rows go from the most to the least preferred policy. Buffer objects win even when the
    // vertex array range is present too. The range needs fences beside it: alone, as in the third
    // row, it falls back to system memory.
    const Case cases[] = {
        {"GL_ARB_vertex_buffer_object GL_NV_fence GL_NV_vertex_array_range", u"Choosing VbufAllocationPolicyVBO\n"},
        {"GL_NV_fence GL_NV_vertex_array_range", u"Choosing VbufAllocationPolicyVAR\n"},
        {"GL_NV_vertex_array_range", u"Choosing VbufAllocationPolicySysMem\n"},
        {"", u"Choosing VbufAllocationPolicySysMem\n"},
    };
    for (const Case& c : cases) {
        // A new core for each row, so that no policy is carried over from the row before.
        GlRenderCore fresh(&platform);
        gl.strings[GL_EXTENSIONS] = c.extensions;
        fresh.attach();
        // The policy is chosen on entering the operating mode, not in attach(), so clearing the
        // log here loses nothing that the checks need.
        log.lines.clear();
        gl.clear();
        fresh.setRunMode(RunModeOperating);
        EXPECT_TRUE(log.has(c.line));
        // The log line is only text, so the real type is checked as well. For the system memory
        // rows both casts must give null.
        const bool vbo = dynamic_cast<VbufAllocationPolicyVBO*>(fresh.vbufAllocationPolicy()) != nullptr;
        EXPECT_EQ(vbo, std::u16string(c.line).find(u"VBO") != std::u16string::npos);
        const bool var = dynamic_cast<VbufAllocationPolicyVAR*>(fresh.vbufAllocationPolicy()) != nullptr;
        EXPECT_EQ(var, std::u16string(c.line).find(u"VAR") != std::u16string::npos);
        // The white colour buffer: 30,000 values of all bits.
        EXPECT_EQ(gl.has("glBufferDataARB(34962, 120000, ptr, 35044)"), vbo);
        fresh.setRunMode(RunModeFrozen);
    }
}

TEST_F(GlRenderCoreTest, ClearedStateAndTheStateCache)
{
    // Read before attach(), so these are the values the constructor leaves.
    EXPECT_EQ(core.fogStart(), std::sqrt(0.5));
    EXPECT_EQ(core.fogEnd(), std::sqrt(0.5));
    EXPECT_EQ(core.requestedState().flags, 0x343u);
    attach("");
    core.setRunMode(RunModeOperating);
    core.setViewport(0, 0, 64, 64);
    ASSERT_TRUE(core.beginFrame());
    // Drops the calls of the frame set-up, so that the counts below cover only the blend calls and
    // the draws.
    gl.clear();
    core.setBlendMode(2, false);
    // The same mode again must be recognised as unchanged and send nothing, which keeps the count
    // at one.
    core.setBlendMode(2, false);
    EXPECT_EQ(gl.count("glBlendFunc"), 1);
    core.setColor(0x80FF0000);
    const Triple a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    core.drawQuad(&a, &b, &c, &d);
    core.drawQuad(&a, &b, &c, &d);
    // The second draw sends nothing.
    EXPECT_EQ(gl.count("glColor4ubv"), 1);
    EXPECT_EQ(gl.count("glDepthFunc"), 1);
    EXPECT_TRUE(gl.has("glDepthFunc(515)"));  // GL_LEQUAL: compare and write
    // A changed depth mode must get past the cache: the next draw sends a new depth function
    // although the quad is the same.
    core.setDepthMode(1);
    core.drawQuad(&a, &b, &c, &d);
    EXPECT_TRUE(gl.has("glDepthFunc(519)"));  // GL_ALWAYS: write only
    core.setRunMode(RunModeFrozen);
}

TEST_F(GlRenderCoreTest, BlendAndFogRowsPerMode)
{
    struct Case
    {
        int mode;
        std::vector<std::string> calls;
    };
    // Each byte is divided by 255: 0x10, 0x20 and 0x30 give 0.0627451, 0.12549 and 0.188235, the
    // colour expected again in the row for mode 1.
    core.setFogColorRgb(0x102030);
    // Mode 3 multiplies by what is on the screen, so its fog is white, which leaves the screen
    // unchanged; mode 4 adds to it, so its fog is black, which adds nothing. Mode 1 brings the set
    // fog colour back. The order of the rows counts: they share one core, and mode 1 comes last so
    // that the preset below starts with blending off.
    const Case cases[] = {
        {2, {"glBlendFunc(770, 771)", "glEnable(3042)", "glAlphaFunc(516, 0)", "glEnable(3008)"}},
        {3, {"glBlendFunc(774, 0)", "glEnable(3042)", "glFogfv(2918, 0, 1, 1, 1, 1)", "glAlphaFunc(516, 0)",
             "glEnable(3008)"}},
        {4, {"glBlendFunc(770, 1)", "glEnable(3042)", "glFogfv(2918, 0, 0, 0, 0, 1)", "glAlphaFunc(516, 0)",
             "glEnable(3008)"}},
        {5, {"glBlendFunc(1, 771)", "glEnable(3042)", "glAlphaFunc(516, 0)", "glEnable(3008)"}},
        {1, {"glDisable(3042)", "glFogfv(2918, 0, 0.0627451, 0.12549, 0.188235, 1)", "glDisable(3008)"}},
    };
    for (const Case& c : cases) {
        gl.clear();
        core.setBlendMode(c.mode, false);
        EXPECT_EQ(gl.calls, c.calls) << "mode " << c.mode;
    }
    gl.clear();
    // Blending is already off after mode 1, so only the alpha test is sent. GL_GEQUAL lets an
    // alpha of exactly 0.5 pass.
    core.setBlendPreset(4);  // cut-out: alpha test at one half, no blending
    EXPECT_EQ(gl.calls, (std::vector<std::string>{"glAlphaFunc(518, 0.5)", "glEnable(3008)"}));
}

TEST_F(GlRenderCoreTest, LightsAreSentInCameraSpaceWithAnIdentityModelView)
{
    attach("");
    core.setRunMode(RunModeOperating);
    core.setViewport(0, 0, 64, 64);
    // A camera away from the origin makes the subtraction visible: the point light at (11, 2, 3)
    // must arrive as (1, 2, 3).
    const Triple eye(10, 0, 0);
    FastOri facing;
    facing.setIdentity();
    core.setCamera(&eye, &facing);
    LightDesc point;
    point.enabled = true;
    point.positional = true;
    point.position = Triple(11, 2, 3);
    point.diffuse = 0xFF0000FF;  // red, alpha 255
    core.setLight(0, &point, 0);
    LightDesc sun;
    sun.enabled = true;
    // Not of unit length on purpose. Negated it is (0, 2, 0), and normalised (0, 1, 0), pointing
    // towards the light as OpenGL wants it for w 0.
    sun.direction = Triple(0, -2, 0);
    core.setLight(1, &sun, 0);
    // Cleared after the setLight() calls, so the light calls found below must have been made by
    // beginFrame().
    gl.clear();
    ASSERT_TRUE(core.beginFrame());
    EXPECT_TRUE(gl.has("glLightfv(16384, 4609, 1, 0, 0, 1)"));  // diffuse
    EXPECT_TRUE(gl.has("glLightfv(16384, 4611, 1, 2, 3, 1)"));  // position - camera, w 1
    // A spot cutoff of 180 degrees means no cone: the light shines in all directions.
    EXPECT_TRUE(gl.has("glLightf(16384, 4614, 180)"));
    EXPECT_TRUE(gl.has("glLightfv(16385, 4611, 0, 1, 0, 0)"));  // -direction normalised, w 0
    // Light 2 was never set, so it must be switched off explicitly.
    EXPECT_TRUE(gl.has("glDisable(16386)"));
    // The lights go after the identity model-view of the frame set-up.
    const auto& calls = gl.calls;
    // OpenGL transforms a light's position by the model-view matrix current at the time of the
    // call. The positions are already relative to the camera, so another matrix would move them
    // twice. The loop keeps the last glLoadIdentity, so the check also fails if one follows the
    // light.
    size_t identity = 0, light = 0;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i] == "glLoadIdentity()") identity = i;
        if (calls[i].rfind("glLightfv(16384, 4611", 0) == 0) light = i;
    }
    EXPECT_LT(identity, light);
    core.setRunMode(RunModeFrozen);
}

TEST_F(GlRenderCoreTest, ViewportsPushRestoreAndShift)
{
    attach("");
    core.setViewport(0, 0, 640, 480);
    gl.clear();
    // Takes 80 rows off the bottom: y goes from 0 to 80 and the height from 480 to 400.
    core.pushViewport(80);
    EXPECT_EQ(gl.calls, std::vector<std::string>{"glViewport(0, 80, 640, 400)"});
    EXPECT_EQ(core.viewportHeight(), 400);
    gl.clear();
    core.setPerspective(45.0, 1.6f, 1.0f, 100.0f);
    // The shift is 80 / 400. In clip units, where 2 spans the 400 rows, it comes to 40 pixels, the
    // distance from the pushed viewport's centre at 280 down to the full one's at 240. The picture
    // so stays centred as before the push.
    EXPECT_TRUE(gl.has("glTranslatef(0, -0.2, 0)"));
    EXPECT_EQ(gl.count("gluPerspective"), 1);
    gl.clear();
    core.restoreViewPort();
    EXPECT_EQ(gl.calls, std::vector<std::string>{"glViewport(0, 0, 640, 480)"});
    EXPECT_EQ(core.viewportHeight(), 480);
    log.lines.clear();
    gl.clear();
    // Nothing is pushed any more, so this must leave OpenGL alone and only log a warning.
    core.restoreViewPort();
    EXPECT_TRUE(gl.calls.empty());
    EXPECT_TRUE(log.has(u"Warning: restoreViewPort() without a pushed viewport\n", 2));
}

TEST_F(GlRenderCoreTest, TextureBytesWithAndWithoutS3tc)
{
    struct Case
    {
        int format;
        bool mipmapped;
        int plain;
        int s3tc;
    };
    // Uncompressed, the formats take 4, 4, 2, 2, 1 and 3 bytes a pixel. With S3TC, formats 7 and 8
    // shrink to a half and the others to a quarter. A mipmap chain adds a third: format 6 goes
    // from 262,144 to 349,525 bytes, and compressed to 87,381, both rounded down.
    const Case cases[] = {
        {5, false, 256 * 256 * 4, 256 * 256},
        {6, true, 256 * 256 * 4 * 4 / 3, 256 * 256 * 4 * 4 / 3 / 4},
        {7, false, 256 * 256 * 2, 256 * 256},
        {8, false, 256 * 256 * 2, 256 * 256},
        {1, false, 256 * 256, 256 * 256 / 4},
        {3, false, 256 * 256 * 3, 256 * 256 * 3 / 4},
    };
    // Runs before attach(), while the core has no S3TC capability. The same calls after attach()
    // must give the smaller sizes.
    for (const Case& c : cases) EXPECT_EQ(core.textureBytes(256, 256, c.format, c.mipmapped), c.plain) << c.format;
    attach("GL_EXT_texture_compression_s3tc");
    for (const Case& c : cases) EXPECT_EQ(core.textureBytes(256, 256, c.format, c.mipmapped), c.s3tc) << c.format;
}

TEST_F(GlRenderCoreTest, UploadsByRasterFormat)
{
    attach("");
    struct Case
    {
        int format;
        int alignment;
        const char* formatAndType;
    };
    const Case cases[] = {
        {GraFormatRgba, 4, "6408, 5121"},    // GL_RGBA, GL_UNSIGNED_BYTE
        {GraFormatBgrx, 4, "32993, 5121"},   // GL_BGRA
        {GraFormat5551, 2, "6408, 32820"},   // GL_UNSIGNED_SHORT_5_5_5_1
        {GraFormat1555, 2, "32993, 33638"},  // GL_UNSIGNED_SHORT_1_5_5_5_REV
    };
    for (const Case& c : cases) {
        PixRenTexture* texture = core.createTexture(16, 8, c.format, 0, false);
        // Sized for 4 bytes a pixel; the two 16-bit formats use only half of it.
        std::vector<u8> data(64 * 8 * 4);
        GrasterDesc source;
        source.width = 64;
        source.height = 8;
        source.setFormat(c.format);
        source.stride = 64 * source.bytesPerPixel;
        source.data = data.data();
        gl.clear();
        // Copies 16 x 4 pixels from (2, 1) in the raster to (0, 0) in the texture. The raster is
        // wider than the copied part, so the driver needs its row length of 64 pixels to find each
        // next row.
        texture->upload(&source, 2, 1, 16, 4, 0, 0);
        // Alignment and row length are set for the upload, then put back to OpenGL's defaults of 4
        // and 0. Left as they were, they would make later uploads read their rows from the wrong
        // places.
        EXPECT_EQ(gl.named("glPixelStorei"),
                  (std::vector<std::string>{"glPixelStorei(3317, " + std::to_string(c.alignment) + ")",
                                            "glPixelStorei(3314, 64)", "glPixelStorei(3314, 0)",
                                            "glPixelStorei(3317, 4)"}))
            << c.format;
        EXPECT_TRUE(gl.has(std::string("glTexSubImage2D(3553, 0, 0, 0, 16, 4, ") + c.formatAndType + ", ptr)"))
            << c.format;
        texture->releaseRenTexture();
    }
    // Other raster formats are logged and read as RGBA bytes.
    PixRenTexture* texture = core.createTexture(4, 4, GraFormatRgba, 0, false);
    std::vector<u8> data(4 * 4 * 4);
    GrasterDesc odd;
    odd.width = 4;
    odd.height = 4;
    // Format and pixel size are set by hand instead of through setFormat(), to give the upload a
    // format it does not know. The stride of 16 fits the fallback, which reads 4 pixels of 4 bytes
    // a row.
    odd.format = 3;
    odd.bytesPerPixel = 3;
    odd.stride = 16;
    odd.data = data.data();
    texture->upload(&odd, 0, 0, 4, 4, 0, 0);
    EXPECT_TRUE(log.has(u"unknown graster format 3 while uploading texture\n"));
    texture->releaseRenTexture();
}

TEST_F(GlRenderCoreTest, MipmappedStorageAndDxt1Format)
{
    attach("GL_EXT_texture_compression_s3tc");
    gl.clear();
    PixRenTexture* texture = core.createTexture(300, 200, GraFormatRgba, 1, true);
    // Level 6 is 300 / 64 by 200 / 64, rounded down to 4 x 3, and the chain ends there. The levels
    // 2 x 1 and 1 x 1 are not made, so GL_TEXTURE_MAX_LEVEL must be 6; otherwise OpenGL would
    // treat the texture as incomplete.
    EXPECT_EQ(texture->levelCount(), 7);
    EXPECT_EQ(gl.count("glTexImage2D"), 7);  // every level, no automatic generation
    EXPECT_TRUE(gl.has("glTexImage2D(3553, 6, 32856, 4, 3, 0, 6408, 5121, null)"));
    EXPECT_TRUE(gl.has("glTexParameteri(3553, 33085, 6)"));  // GL_TEXTURE_MAX_LEVEL
    EXPECT_EQ(static_cast<GlRenTexture*>(texture)->samplerMode(), 0x13);
    texture->releaseRenTexture();
    PixRenTexture* dxt1 = core.createCompressedTexture(64, 64, 1, 0, false);
    EXPECT_TRUE(dxt1->isCompressed());
    EXPECT_EQ(static_cast<GlRenTexture*>(dxt1)->internalFormat(), 0x83F1);
    // DXT1 stores each block of 4 x 4 pixels in 8 bytes: 256 blocks give 2,048 bytes, half a byte
    // a pixel.
    EXPECT_EQ(dxt1->byteSize(), 64 * 64 / 2);
    dxt1->releaseRenTexture();
    // A format that cannot be made gives null, so there is nothing to release.
    EXPECT_EQ(core.createCompressedTexture(64, 64, 4, 0, false), nullptr);
}

TEST_F(GlRenderCoreTest, CombineModesThreeAndFour)
{
    attach("");
    core.setViewport(0, 0, 64, 64);
    ASSERT_TRUE(core.beginFrame());
    const Triple a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    // A first draw brings the state up to date, so that what the draws below send comes from the
    // changed pass alone.
    core.drawQuad(&a, &b, &c, &d);
    struct Case
    {
        u8 mode;
        std::vector<std::string> calls;
    };
    // Texture environment 8960, mode 8704; combine 34160, interpolate 34165, modulate 8448;
    // sources 34176.. (previous 34168, primary 34167, unit 0 33984, unit 1 33985); operands 34192..
    const Case cases[] = {
        {3, {"glTexEnvi(8960, 8704, 34160)", "glTexEnvi(8960, 34161, 34165)", "glTexEnvi(8960, 34176, 33984)",
             "glTexEnvi(8960, 34177, 34167)", "glTexEnvi(8960, 34178, 33985)", "glTexEnvi(8960, 34192, 768)",
             "glTexEnvi(8960, 34193, 768)", "glTexEnvi(8960, 34194, 771)", "glTexEnvi(8960, 34162, 7681)",
             "glTexEnvi(8960, 34184, 34167)"}},
        {4, {"glTexEnvi(8960, 8704, 34160)", "glTexEnvi(8960, 34161, 8448)", "glTexEnvi(8960, 34176, 33984)",
             "glTexEnvi(8960, 34177, 34167)", "glTexEnvi(8960, 34178, 33985)", "glTexEnvi(8960, 34192, 768)",
             "glTexEnvi(8960, 34193, 768)", "glTexEnvi(8960, 34194, 771)", "glTexEnvi(8960, 34162, 7681)",
             "glTexEnvi(8960, 34184, 34167)"}},
        {1, {"glTexEnvi(8960, 8704, 7681)"}},
    };
    for (const Case& k : cases) {
        // A pass whose stage 0 combines texture unit 0 and the primary colour by unit 1's alpha.
        RenRenderState pass;
        pass.flags = RenStateDepthCompare | RenStateDepthWrite;
        pass.combine[0][0] = k.mode;
        // The values 2, 1 and 3 come out, in the order of the sources, as texture unit 0, the
        // primary colour and unit 1.
        pass.combine[0][1] = 2;
        pass.combine[0][2] = 1;
        pass.combine[0][3] = 3;
        core.applyPassState(pass);
        gl.clear();
        core.drawQuad(&a, &b, &c, &d);
        EXPECT_EQ(gl.named("glTexEnvi"), k.calls) << int(k.mode);
        gl.clear();
        core.drawQuad(&a, &b, &c, &d);
        EXPECT_TRUE(gl.named("glTexEnvi").empty());  // unchanged: nothing sent
    }
    // The mode alone, as setTextureEnvMode gives it.
    core.setTextureEnvMode(0, 0);
    gl.clear();
    core.drawQuad(&a, &b, &c, &d);
    // Mode 0 is a plain modulate: one call, and none of the combine sources of the pass before.
    EXPECT_EQ(gl.named("glTexEnvi"), std::vector<std::string>{"glTexEnvi(8960, 8704, 8448)"});
}

TEST_F(GlRenderCoreTest, ProjectionIsFlippedUnderATarget)
{
    attach("");
    core.setViewport(0, 0, 64, 64);
    GrasterDesc target;
    target.width = 32;
    target.height = 16;
    target.setFormat(GraFormatRgba);
    target.stride = 128;
    std::vector<u8> data(128 * 16);
    target.data = data.data();
    // No pbuffers on this platform: without fallback the frame cannot start, with it it goes on.
    EXPECT_EQ(core.beginFrameToTarget(&target, RenReadbackColor, false), 1);
    gl.clear();
    EXPECT_EQ(core.beginFrameToTarget(&target, RenReadbackColor, true), 1);
    EXPECT_TRUE(core.renderingToTarget());
    // OpenGL reads pixels from the bottom row up, so the picture is drawn upside down to land in
    // the target with its top row first. The flip reverses the winding of the triangles, so the
    // front face must change with it or the wrong sides would be culled.
    EXPECT_TRUE(gl.has("glScalef(1, -1, 1)"));
    EXPECT_TRUE(gl.has("glFrontFace(2304)"));  // GL_CW
    EXPECT_TRUE(gl.has("glViewport(0, 0, 32, 16)"));
    gl.clear();
    // The pixels reach the target only here. The winding goes back to counter-clockwise for frames
    // that are not flipped.
    core.endFrame();
    EXPECT_FALSE(core.renderingToTarget());
    EXPECT_TRUE(gl.has("glReadPixels(0, 0, 32, 16, 6408, 5121, ptr)"));
    EXPECT_TRUE(gl.has("glPixelStorei(3330, 32)"));  // GL_PACK_ROW_LENGTH: stride / bytes per pixel
    EXPECT_TRUE(gl.has("glFrontFace(2305)"));         // GL_CCW
}

// A driver that hands out buffer name 0: logged, and the buffer is drawn from client memory.
TEST_F(GlRenderCoreTest, ZeroBufferNameLeavesTheBufferInClientMemory)
{
    // Replaces the driver function in the table the policy calls through. The lambda captures
    // nothing, so that it converts to a function pointer, and it reaches the recorder through
    // active().
    RenGl.glGenBuffersARB = [](GLsizei n, GLuint* out) {
        RecordingGl::active()->calls.push_back("glGenBuffersARB(" + std::to_string(n) + ")");
        for (GLsizei i = 0; i < n; ++i) out[i] = 0;
    };
    VbufAllocationPolicyVBO policy;
    VbufAllocationRecord record{};
    policy.allocRewritable(nullptr, 64, &record);
    EXPECT_TRUE(log.has(u"glGenBuffersARB() returned a 0 buffer id!\n", 1));
    // The allocation must still supply memory, though no buffer object stands behind it. The test
    // stops here otherwise, since the next line writes through the pointer.
    ASSERT_NE(record.data, nullptr);
    std::memset(record.data, 7, 64);
    gl.clear();
    EXPECT_TRUE(policy.bindVbuf(4, 16, &record));
    EXPECT_EQ(record.draw, record.data);  // client memory
    EXPECT_EQ(gl.count("glBufferDataARB"), 0);
    // With a buffer bound, OpenGL takes vertex pointers as offsets into it. Binding 0 makes it
    // read record.draw as an address in memory.
    EXPECT_TRUE(gl.has("glBindBufferARB(34962, 0)"));
    // Name 0 was never a buffer, so nothing is deleted in OpenGL; the memory is given up and the
    // pointer cleared.
    policy.freeVbuf(&record);
    EXPECT_EQ(gl.count("glDeleteBuffersARB"), 0);
    EXPECT_EQ(record.data, nullptr);
}

TEST_F(GlRenderCoreTest, AtExitEveryRegisteredCoreGoesToRunModeOne)
{
    attach("");
    std::vector<std::unique_ptr<GlRenderCore>> cores;
    for (int i = 0; i < 5; ++i) {
        cores.push_back(std::make_unique<GlRenderCore>(&platform));
        // Entering the operating mode is what registers a core. The table has four places, so
        // cores 0 to 3 are in it and the last one of this loop is already left out.
        cores.back()->setRunMode(RunModeOperating);
    }
    core.setRunMode(RunModeOperating);  // a sixth: the table is full
    // Called directly in place of a real exit, so that its effect can be looked at afterwards.
    RenRunGlExitHandler();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cores[i]->runMode(), RunModeFrozen) << i;
    EXPECT_EQ(cores[4]->runMode(), RunModeOperating);
    EXPECT_EQ(core.runMode(), RunModeOperating);
    EXPECT_EQ(cores[0]->capabilities(), 0u);  // its configuration cleared too
    // Cores the handler did not reach are still operating and must be stopped by hand before they
    // are destroyed; for those already frozen this repeats their mode.
    for (auto& c : cores) c->setRunMode(RunModeFrozen);
    core.setRunMode(RunModeFrozen);
}

// A texture its asset manager still holds when the core goes (the client window closes before the
// texture managers let go) is released later without the core: no OpenGL call, since its name went
// with the core's context; the textures released before the core deleted their names.
TEST_F(GlRenderCoreTest, ATextureReleasedAfterItsCoreIsDroppedWithoutIt)
{
    // Held by pointer so that it can be destroyed in the middle of the test, while two of its
    // textures are still held.
    auto going = std::make_unique<GlRenderCore>(&platform);
    going->setRunMode(RunModeOperating);
    PixRenTexture* early = going->createTexture(8, 8, GraFormatRgba, 0, false);
    PixRenTexture* kept = going->createTexture(8, 8, GraFormatRgba, 0, false);
    PixRenTexture* late = going->createTexture(4, 4, GraFormatRgba, 0, false);
    ASSERT_NE(early, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(late, nullptr);
    gl.clear();
    early->releaseRenTexture();
    EXPECT_EQ(gl.named("glDeleteTextures").size(), 1u);
    going->setRunMode(RunModeFrozen);
    going.reset();
    // Stopping and destroying the core may call OpenGL itself. Those calls are dropped here, so
    // that only the orphaned textures are judged.
    gl.clear();
    std::vector<u8> data(4 * 4 * 4);
    GrasterDesc source;
    source.width = 4;
    source.height = 4;
    source.setFormat(GraFormatRgba);
    source.stride = 16;
    source.data = data.data();
    // An upload to a texture without its core must do nothing as well, not only the release.
    late->upload(&source, 0, 0, 4, 4, 0, 0);
    late->releaseRenTexture();
    kept->releaseRenTexture();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(gl.calls.empty()) << gl.calls.front();
}

// Between two draws whose textures and environments are unchanged no texture unit is selected
// (selecting one makes the driver flush its vertices): the second quad sends its colour and
// itself only; a new texture on unit 0 selects no other unit.
TEST_F(GlRenderCoreTest, UnchangedTexturesSelectNoTextureUnit)
{
    attach("GL_ARB_multitexture GL_EXT_texture_env_combine");
    core.setRunMode(RunModeOperating);
    core.setViewport(0, 0, 64, 64);
    ASSERT_TRUE(core.beginFrame());
    core.setLightingMode(0);
    const Triple a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    core.setColor(0xFF0000FF);
    core.drawQuad(&a, &b, &c, &d);
    gl.clear();
    // Sets what is already set. This must not mark the unit as changed, or the next draw would
    // select it.
    core.setTexture(0, nullptr);
    core.setColor(0xFF00FF00);
    core.drawQuad(&a, &b, &c, &d);
    EXPECT_EQ(gl.calls, (std::vector<std::string>{"glColor4ubv(ptr)", "glBegin(7)", "glVertex3d(0, 0, 0)",
                                                  "glVertex3d(1, 0, 0)", "glVertex3d(1, 1, 0)",
                                                  "glVertex3d(0, 1, 0)", "glEnd()"}));
    PixRenTexture* texture = core.createTexture(4, 4, 5, 0, false);
    // Creating a texture binds it for its storage, so those calls are dropped before the draw is
    // looked at.
    gl.clear();
    core.setTexture(0, texture);
    core.drawQuad(&a, &b, &c, &d);
    // Unit 0 is already the selected one, so the new texture is bound and enabled with no
    // selection at all.
    EXPECT_EQ(gl.count("glActiveTextureARB"), 0);
    EXPECT_EQ(gl.count("glBindTexture"), 1);
    EXPECT_TRUE(gl.has("glEnable(3553)"));
    // Unit 1 gets a texture: it is selected for it, and unit 0 again afterwards.
    gl.clear();
    core.setTexture(1, texture);
    core.drawQuad(&a, &b, &c, &d);
    // Going back to unit 0 after the draw keeps the rule that the check above depends on: between
    // draws unit 0 is the selected one.
    EXPECT_EQ(gl.named("glActiveTextureARB"),
              (std::vector<std::string>{"glActiveTextureARB(33985)", "glActiveTextureARB(33984)"}));
    // Both units let go of the texture before it is released, so the core's state does not go on
    // naming it.
    core.setTexture(1, nullptr);
    core.setTexture(0, nullptr);
    texture->releaseRenTexture();
    core.setRunMode(RunModeFrozen);
}

// Every OpenGL call the core makes for an object's code runs in the system domain, so that a
// fault inside the driver is fatal rather than ending the calling object.
TEST_F(GlRenderCoreTest, CallsFromAnObjectReachOpenGlInTheSystemDomain)
{
    attach("GL_ARB_multitexture GL_EXT_texture_env_combine");
    core.setRunMode(RunModeOperating);
    core.setViewport(0, 0, 64, 64);
    StdFidImpl* fids = FidProcessManager();
    unsigned id = 0;
    void* object = nullptr;
    {
        // The new domain and its memory are made from the system domain; the scope ends before the
        // calls, so they do not run under it.
        FidSystemScope system;
        id = fids->newFid(0x100);
        // Plain memory in the new domain that plays the calling object. FidObjectScope below
        // enters the domain this address belongs to.
        object = fids->allocateIn(id, 64);
    }
    const Triple a(0, 0, 0), b(1, 0, 0), c(1, 1, 0), d(0, 1, 0);
    std::vector<u8> pixels(16 * 16 * 4, 0x80);
    GrasterDesc raster;
    raster.width = 16;
    raster.height = 16;
    raster.setFormat(GraFormatRgba);
    raster.stride = 16 * 4;
    raster.data = pixels.data();
    PixRenTexture* texture = nullptr;
    PixRenTexture* compressed = nullptr;
    // 16 x 16 pixels are 16 blocks of 8 bytes, the 128 bytes passed to uploadCompressed.
    const std::vector<u8> blocks(16 * 8, 0x55);  // DXT1, 16 x 16
    const struct
    {
        const char* name;
        std::function<void()> call;
    } calls[] = {
        {"beginFrame", [&] { core.beginFrame(); }},
        {"clearColorAndDepth", [&] { core.clearColorAndDepth(0x102030); }},
        {"clearColor", [&] { core.clearColor(0x102030); }},
        {"clearDepth", [&] { core.clearDepth(); }},
        {"drawLine", [&] { core.drawLine(&a, &b); }},
        {"drawTriangle", [&] { core.drawTriangle(&a, &b, &c); }},
        {"drawQuad", [&] { core.drawQuad(&a, &b, &c, &d); }},
        {"setBlendMode", [&] { core.setBlendMode(3, false); }},
        {"setLineWidth", [&] { core.setLineWidth(2.0f); }},
        {"setFillMode", [&] { core.setFillMode(2); }},
        {"setCullBackFaces", [&] { core.setCullBackFaces(false); }},
        {"setOrthographicRect", [&] { core.setOrthographicRect(0, 1, 0.75f, 0, -1, 1); }},
        {"pushViewport", [&] { core.pushViewport(24); }},
        {"restoreViewPort", [&] { core.restoreViewPort(); }},
        {"setViewport", [&] { core.setViewport(0, 0, 32, 32); }},
        {"createTexture", [&] { texture = core.createTexture(16, 16, 5, 0, true); }},
        {"upload", [&] { texture->upload(&raster, 0, 0, 16, 16, 0, 0); }},
        {"uploadLevel", [&] { texture->uploadLevel(&raster, 1, 0, 0, 8, 8, 0, 0); }},
        {"bind", [&] { texture->bind(0x11); }},
        {"releaseRenTexture", [&] { texture->releaseRenTexture(); }},
        {"createCompressedTexture", [&] { compressed = core.createCompressedTexture(16, 16, 1, 0, false); }},
        {"uploadCompressed", [&] { compressed->uploadCompressed(blocks.data(), 128, 1, 0, 16, 16); }},
        {"releaseCompressed", [&] { compressed->releaseRenTexture(); }},
    };
    // The recorder asks this function for the active domain at each call and keeps the answers in
    // domains, in step with calls.
    gl.domainProbe = &FidActiveFidId;
    {
        FidObjectScope inDomain(object);
        ASSERT_EQ(FidActiveFidId(), id);
        for (const auto& entry : calls) {
            gl.clear();
            entry.call();
            // An entry that sent nothing would pass the domain check without having shown
            // anything.
            EXPECT_FALSE(gl.calls.empty()) << entry.name << " made no OpenGL call";
            for (size_t i = 0; i < gl.calls.size(); ++i)
                EXPECT_EQ(gl.domains[i], FidIdSystem) << entry.name << ": " << gl.calls[i];
            // The switch to the system domain must end with the call, or the object's code would
            // go on with the system's rights.
            EXPECT_EQ(FidActiveFidId(), id) << entry.name;
        }
    }
    // Removed before the clean-up, whose calls are not made for an object. The object's scope has
    // ended by now, so its domain can be terminated.
    gl.domainProbe = nullptr;
    fids->terminateFid(id);
    core.setRunMode(RunModeFrozen);
}

}  // namespace
