// The Direct3D 8 platform on a recording Direct3D: formats, devices, swap chains, presenting with
// a lost device, locks, pbuffers, resets and the adapter log.
#include "Ren/PoDx8Platform.h"

#include "NarrowText.h"
#include "RecordingDx8Device.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Runs the platform against a Direct3D that keeps the calls it receives as text, then checks that
// text, the log lines and the error buffer. A test first sets what dx reports (display format,
// caps, adapter, scripted results per call name), then opens the platform, acts on it and
// compares. dx, source and log belong to the fixture, so within one test they carry over from open
// to open, and a test clears the parts it must compare exactly. The destructor body deletes the
// platform while these members still live, because members are destroyed after it.
class Dx8PlatformTest : public ::testing::Test
{
protected:
    ~Dx8PlatformTest() override { delete platform; }

    int open(u32 flags)
    {
        // The buffer starts as "x" before each open, so other text found there afterwards was
        // written by this open and not left by an earlier one in the same test.
        error[0] = 'x';
        error[1] = 0;
        return platform->openPlatform(&window, error, sizeof error, flags);
    }

    RecordingDx8 dx;
    RecordingDx8Source source{&dx};
    TestLogCapture log{u"Graphics"};
    int window = 0;
    char error[128] = {};
    PoDx8Platform* platform = NewDx8Platform();
};

// The supported set decides which check succeeds, and the recorded checks must stop there, so a
// row pins both the order of the candidates and the end of the search.
TEST_F(Dx8PlatformTest, DepthFormatCandidatesFollowTheDisplayDepthAndFlag8)
{
    struct Case
    {
        u32 display;
        u32 flags;
        std::set<u32> supported;
        std::vector<u32> checked;  // in order, up to the first match
        // Bits of the whole depth pixel, stencil and unused bits included: D24S8 gives 32 and
        // D15S1 gives 16.
        int depthBits;
    };
    const Case cases[] = {
        // 16-bit desktop: D15S1 first.
        {Dx8FormatR5G6B5, 0, {Dx8FormatD24S8, Dx8FormatD15S1}, {Dx8FormatD15S1}, 16},
        // 16-bit desktop with 0x008: 24-bit depth first.
        {Dx8FormatR5G6B5, RenPlatformDepth24, {Dx8FormatD24S8, Dx8FormatD15S1}, {Dx8FormatD24S8}, 32},
        // 32-bit desktop: D24S8, D24X4S4, D15S1, D32, D24X8, D16.
        {Dx8FormatX8R8G8B8, 0, {Dx8FormatD16},
         {Dx8FormatD24S8, Dx8FormatD24X4S4, Dx8FormatD15S1, Dx8FormatD32, Dx8FormatD24X8, Dx8FormatD16}, 16},
        // 16-bit desktop, only the lockable one: the whole shallow list.
        {Dx8FormatR5G6B5, 0, {Dx8FormatD16Lockable},
         {Dx8FormatD15S1, Dx8FormatD24S8, Dx8FormatD24X4S4, Dx8FormatD32, Dx8FormatD24X8, Dx8FormatD16,
          Dx8FormatD16Lockable},
         16},
    };
    for (const Case& c : cases) {
        dx.calls.clear();
        dx.displayMode.format = c.display;
        dx.depthFormats = c.supported;
        ASSERT_EQ(open(c.flags | RenPlatformDx8DevicePresent), 0) << error;
        std::vector<std::string> expected;
        for (u32 f : c.checked)
            expected.push_back("CheckDepthStencilMatch(" + std::to_string(c.display) + ", " +
                               std::to_string(c.display) + ", " + std::to_string(f) + ")");
        EXPECT_EQ(dx.starting("CheckDepthStencilMatch"), expected);
        EXPECT_EQ(platform->depthFormat(), c.checked.back());
        EXPECT_EQ(platform->depthBits(), c.depthBits);
        EXPECT_EQ(platform->colorBits(), c.display == Dx8FormatR5G6B5 ? 16 : 32);
        EXPECT_EQ(platform->closePlatform(), 0);
    }
}

// The search runs before any device is made, so a failed one leaves no CreateDevice call and
// nothing open. The error buffer gets just a general text; the reason stands in the log.
TEST_F(Dx8PlatformTest, NoDepthFormatGivesUp)
{
    dx.depthFormats.clear();
    EXPECT_EQ(open(0), 1);
    EXPECT_TRUE(log.has(u"Could not find a suitable stencil format (32 bits)\n"));
    EXPECT_TRUE(log.contains(u"DxPlatform gives up; hr = 0x"));
    EXPECT_STREQ(error, "Unknown DirectX error");
    EXPECT_FALSE(platform->isOpen());
    EXPECT_EQ(dx.count("CreateDevice"), 0);
}

// Without the flag the window is presented through an additional swap chain with its own depth
// surface; with it the device's back buffer takes the window size and is presented directly.
TEST_F(Dx8PlatformTest, SwapChainForTheWindowUnlessTheDevicePresents)
{
    ASSERT_EQ(open(0), 0) << error;
    // The device's own back buffer is 32 x 32; the window gets a swap chain at its client size.
    EXPECT_EQ(dx.calls[dx.find("CreateDevice")], "CreateDevice(0x56, 32, 32, 75)");
    EXPECT_TRUE(dx.has("CreateAdditionalSwapChain(640, 480)"));
    EXPECT_TRUE(dx.has("CreateDepthStencilSurface(640, 480, 75) -> surf4"));
    EXPECT_TRUE(platform->hasSwapChain());
    dx.calls.clear();
    platform->swapBuffers();
    EXPECT_EQ(dx.calls, std::vector<std::string>{"Present(chain1)"});

    // Resizing makes a new swap chain; the same size keeps it.
    dx.calls.clear();
    platform->resize(640, 480);
    EXPECT_TRUE(dx.calls.empty());
    platform->resize(800, 600);
    // Index 0 fixes the order: surf1 and surf2 are bound before chain1 is released, so the
    // surfaces of the old chain are no longer the render target when it goes.
    EXPECT_EQ(dx.find("SetRenderTarget(surf1, surf2)"), 0);  // the device's own surfaces first
    EXPECT_TRUE(dx.has("Release(chain1)"));
    EXPECT_TRUE(dx.has("CreateAdditionalSwapChain(800, 600)"));
    EXPECT_EQ(platform->closePlatform(), 0);

    dx.calls.clear();
    ASSERT_EQ(open(RenPlatformDx8DevicePresent), 0) << error;
    EXPECT_EQ(dx.calls[dx.find("CreateDevice")], "CreateDevice(0x56, 640, 480, 75)");
    EXPECT_EQ(dx.count("CreateAdditionalSwapChain"), 0);
    dx.calls.clear();
    platform->swapBuffers();
    EXPECT_EQ(dx.calls, std::vector<std::string>{"Present()"});
}

TEST_F(Dx8PlatformTest, HardwareDeviceWithoutShadersFallsBackToSoftware)
{
    Dx8Caps noPixelShaders = RecordingDx8::DefaultCaps();
    // The version sits in the low 16 bits, major above minor; here they are zero, which the log
    // prints as ps=0.0.
    noPixelShaders.pixelShaderVersion = 0xFFFF0000;
    // Caps are handed out in the order devices are made: the hardware device gets the first entry,
    // the software one the second.
    dx.deviceCaps = {noPixelShaders, RecordingDx8::DefaultCaps()};
    ASSERT_EQ(open(RenPlatformDx8DevicePresent), 0) << error;
    EXPECT_TRUE(log.has(u"Hardware device has ps=0.0 and vs=1.1; trying software\n"));
    EXPECT_EQ(dx.starting("CreateDevice"), (std::vector<std::string>{"CreateDevice(0x56, 640, 480, 75)",
                                                                      "CreateDevice(0x22, 640, 480, 75)"}));
    EXPECT_TRUE(dx.has("Release(dev1)"));
    EXPECT_TRUE(platform->softwareVertexProcessing());
    EXPECT_TRUE(log.has(u"Dx8Platform is happy; colorBits_=32 depthBits_=32 numBlendStages_=8 software vertex "
                        u"processing\n"));
}

// A row scripts the results of successive CreateDevice calls; the platform tries hardware first
// and software second, then judges the caps of the device it got. A failed open has already closed
// everything when it returns, so the extra closePlatform gives 1.
TEST_F(Dx8PlatformTest, DeviceCreationOutcomes)
{
    Dx8Caps noVertexShaders = RecordingDx8::DefaultCaps();
    noVertexShaders.vertexShaderVersion = 0xFFFE0000;
    struct Case
    {
        std::deque<Dx8Result> results;
        std::vector<Dx8Caps> caps;
        int opened;
        const char* error;
        const char16_t* line;
        bool software;
    };
    // In the third row both attempts fail, and the software line carries the hr of the second,
    // 0x8876086c. In the last the hardware attempt makes no device, so the single caps entry goes
    // to the software device, whose vs=0.0 ends the open.
    const Case cases[] = {
        {{}, {}, 0, "", u"Dx8Platform is happy; colorBits_=32 depthBits_=32 numBlendStages_=8 hardware vertex "
                        u"processing\n",
         false},
        {{Dx8OutOfVideoMemory}, {}, 0, "", u"Can't create hardware device (hr = 0x8876017c) -- trying software\n", true},
        {{Dx8OutOfVideoMemory, Dx8InvalidCall}, {}, 1, "Unknown DirectX error",
         u"Can't create software device (hr = 0x8876086c)\n", false},
        {{Dx8OutOfVideoMemory}, {noVertexShaders}, 1, "vertex shader 1.0 is not sufficient",
         u"Software device has vs=0.0; this ain't gonna work no more\n", false},
    };
    for (const Case& c : cases) {
        log.lines.clear();
        dx.script["CreateDevice"] = c.results;
        dx.deviceCaps = c.caps;
        dx.devicesMade = 0;
        EXPECT_EQ(open(RenPlatformDx8DevicePresent), c.opened);
        EXPECT_STREQ(error, c.error);
        EXPECT_TRUE(log.has(c.line)) << NarrowText(c.line);
        if (c.opened == 0) {
            EXPECT_EQ(platform->softwareVertexProcessing(), c.software);
            EXPECT_NE(platform->direct3DDevice(), nullptr);
            platform->closePlatform();
        } else {
            EXPECT_TRUE(log.contains(u"DxPlatform gives up; hr = 0x"));
            EXPECT_EQ(platform->direct3DDevice(), nullptr);
            EXPECT_EQ(platform->closePlatform(), 1);
        }
    }
}

// A row lets a number of calls succeed and fails the next. A failed open closes itself, so the
// next row can open the same platform without closePlatform in between.
TEST_F(Dx8PlatformTest, SurfaceFailuresCloseWithTheirTexts)
{
    struct Case
    {
        const char* operation;
        // GetDesc is called twice, for the back buffer and then for the depth surface: 0 fails the
        // first, while 1 scripts {Dx8Ok, Dx8Fail} and fails the second.
        int skip;  // successful calls before the failing one
        const char* error;
        const char16_t* line;
    };
    const Case cases[] = {
        {"GetBackBuffer", 0, "Getting device backbuffer", u"Can't get DirectX device backbuffer, error = 0x80004005\n"},
        {"GetDesc", 0, "Getting backbuffer desc", u"Can't retrieve DirectX backbuffer format, error = 0x80004005\n"},
        {"GetDepthStencilSurface", 0, "Getting device depth stencil surface",
         u"Can't get DirectX device depth stencil surface, error = 0x80004005\n"},
        {"GetDesc", 1, "Getting DepthStencil desc", u"Can't retrieve DirectX depth/stencil format, error = 0x80004005\n"},
    };
    for (const Case& c : cases) {
        dx.script.clear();
        std::deque<Dx8Result> results(static_cast<size_t>(c.skip), Dx8Ok);
        results.push_back(Dx8Fail);
        dx.script[c.operation] = results;
        EXPECT_EQ(open(RenPlatformDx8DevicePresent), 1);
        EXPECT_STREQ(error, c.error);
        EXPECT_TRUE(log.has(c.line)) << NarrowText(c.line);
        EXPECT_FALSE(platform->isOpen());
    }
}

TEST_F(Dx8PlatformTest, TheVersionHackAndAMissingCreateEntry)
{
    // Only 120 is accepted, so the first request with 220 fails and the platform asks again with
    // 120; the log marks this success as a version hack.
    dx.createVersions = {120};
    ASSERT_EQ(open(RenPlatformDx8DevicePresent), 0);
    EXPECT_EQ(dx.starting("Direct3DCreate8"),
              (std::vector<std::string>{"Direct3DCreate8(220)", "Direct3DCreate8(120)"}));
    EXPECT_TRUE(log.hasPrefix(u"Create Direct3D API object 0x"));
    EXPECT_TRUE(log.contains(u" (using version hack)\n"));
    platform->closePlatform();

    dx.createEntry = false;
    EXPECT_EQ(open(0), 1);
    EXPECT_STREQ(error, "DirectX 8 or higher is required");
    EXPECT_TRUE(log.has(u"Did not find Direct3DCreate8() in d3d8.dll (mysterious lack of function)\n"));

    dx.createEntry = true;
    dx.createVersions.clear();
    EXPECT_EQ(open(0), 1);
    EXPECT_TRUE(log.has(u"Failed creating Direct3D API object\n"));
}

TEST_F(Dx8PlatformTest, ALostDeviceIsReportedEveryThirtyFrames)
{
    ASSERT_EQ(open(RenPlatformDx8DevicePresent), 0);
    // One more than the 60 frames played below, so the script does not run out and no successful
    // present disturbs the count.
    dx.script["Present"] = std::deque<Dx8Result>(61, Dx8DeviceLost);
    const std::u16string lost = u"Direct3D device lost and not available for 30 frames, waiting\n";
    for (int frame = 1; frame <= 29; ++frame) platform->swapBuffers();
    EXPECT_EQ(log.count(lost), 0);
    // The counter runs down from 30: after 29 lost frames 1 is left, the 30th uses it up, logs and
    // sets it back to 30.
    EXPECT_EQ(platform->lostFrameCounter(), 1);
    platform->swapBuffers();  // the 30th
    EXPECT_EQ(log.count(lost), 1);
    EXPECT_EQ(platform->lostFrameCounter(), 30);
    for (int frame = 31; frame <= 60; ++frame) platform->swapBuffers();
    EXPECT_EQ(log.count(lost), 2);
}

TEST_F(Dx8PlatformTest, ASecondLockFailsUntilUnlocked)
{
    dx.displayMode.format = Dx8FormatR5G6B5;
    ASSERT_EQ(open(RenPlatformDx8DevicePresent), 0);
    u8* pixels = nullptr;
    int pitch = 0;
    int bits = 0;
    ASSERT_EQ(platform->lock(nullptr, &pixels, &pitch, &bits), 0);
    EXPECT_EQ(pixels, dx.device->back->pixels.data());
    EXPECT_EQ(pitch, 640 * 2);
    EXPECT_EQ(bits, 16);
    EXPECT_TRUE(dx.has("LockRect(surf1, all, 0x10)"));
    // One lock at a time: the refused one must leave the first in force, so a single unlock is
    // enough to lock again.
    EXPECT_EQ(platform->lock(nullptr, &pixels, &pitch, &bits), 1);
    platform->unlock();
    EXPECT_TRUE(dx.has("UnlockRect(surf1)"));
    EXPECT_EQ(platform->lock(nullptr, &pixels, &pitch, &bits), 0);
    platform->unlock();

    dx.script["LockRect"] = {Dx8InvalidCall};
    EXPECT_EQ(platform->lock(nullptr, &pixels, &pitch, &bits), 1);
    EXPECT_TRUE(log.has(u"Dx8Platform::lock( pbuf 0x0 ) failed hr=0x8876086c\n"));
    EXPECT_EQ(platform->lock(nullptr, &pixels, &pitch, &bits), 0);  // the failure held nothing
    platform->unlock();
}

// surf1 and surf2 belong to the device, surf3 and surf4 to the swap chain. A pbuffer brings just a
// colour surface and borrows surf4 for depth, so switching targets replaces the first argument of
// SetRenderTarget and keeps the second.
TEST_F(Dx8PlatformTest, PbuffersRenderOffScreenAndMakeCurrentRestoresTheWindow)
{
    ASSERT_EQ(open(0), 0);
    platform->makeCurrent();
    PixRenPbuffer* pbuffer = platform->makePbuffer(128, 64);
    ASSERT_NE(pbuffer, nullptr);
    const int made = dx.find("CreateRenderTarget(128, 64, 22, lockable)");
    ASSERT_GE(made, 0);
    // A recorded creation ends in the name of the new surface, so the text after the last space is
    // the name the later SetRenderTarget must use.
    const std::string target = dx.calls[static_cast<size_t>(made)].substr(dx.calls[static_cast<size_t>(made)].rfind(' ') + 1);
    EXPECT_TRUE(pbuffer->isValid());

    dx.calls.clear();
    pbuffer->makeCurrent();
    // The window's surface (the swap chain's back buffer) is saved; depth is the swap chain's.
    EXPECT_EQ(dx.calls, (std::vector<std::string>{"GetBackBuffer(chain1)", "SetRenderTarget(" + target + ", surf4)"}));

    dx.calls.clear();
    platform->makeCurrent();
    // surf3 was obtained by GetBackBuffer when the pbuffer took over, and that reference is given
    // back once the surface is bound again.
    EXPECT_EQ(dx.calls, (std::vector<std::string>{"SetRenderTarget(surf3, surf4)", "Release(surf3)"}));
    dx.calls.clear();
    platform->makeCurrent();  // current already: nothing
    EXPECT_TRUE(dx.calls.empty());

    // A reset drops the colour surfaces; the next makeCurrent makes them again.
    dx.script["TestCooperativeLevel"] = {Dx8DeviceNotReset};
    // The scripted result says the device is ready to be reset, which lets this call reach Reset.
    // Direct3D 8 refuses a Reset while render targets like the pbuffer's exist, so the pbuffer has
    // to let go of its surface first.
    platform->resetDevice();
    EXPECT_FALSE(pbuffer->isValid());
    EXPECT_TRUE(dx.has("Reset(32, 32, 75)"));
    EXPECT_TRUE(dx.has("Clear(7, 0xff000000, 0, 0)"));
    dx.calls.clear();
    pbuffer->makeCurrent();
    EXPECT_EQ(dx.count("CreateRenderTarget(128, 64, 22, lockable)"), 1);
    EXPECT_TRUE(pbuffer->isValid());

    dx.script["CreateRenderTarget"] = {Dx8OutOfVideoMemory};
    // A failed creation returns null and must not stay on the platform's list: the count remains
    // 1, for the first pbuffer.
    EXPECT_EQ(platform->makePbuffer(16, 16), nullptr);
    EXPECT_TRUE(log.has(u"Dx8Pbuffer::create( 16, 16 ): failed color buffer with hr=0x8876017c\n"));
    EXPECT_TRUE(log.has(u"PoDx8Platform::makePbuffer( 16, 16 ) failed\n"));
    EXPECT_EQ(platform->pbufferCount(), 1u);
    pbuffer->release();
    EXPECT_EQ(platform->pbufferCount(), 0u);
    // Deleting one takes it off the platform as well.
    PixRenPbuffer* other = platform->makePbuffer(8, 8);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(platform->pbufferCount(), 1u);
    delete other;
    EXPECT_EQ(platform->pbufferCount(), 0u);
}

TEST_F(Dx8PlatformTest, TheAdapterInformationIsLogged)
{
    std::strcpy(dx.adapter.driver, "rec.dll");
    std::strcpy(dx.adapter.description, "Recording Adapter");
    // Four 16-bit fields from the top down; the last, 0x0C2B, is 12 * 256 + 43 = 3115.
    dx.adapter.driverVersion = 0x0006000E000A0C2Bull;  // product 6, version 14, subversion 10, build 3115
    dx.adapter.vendorId = 0x10DE;
    dx.adapter.deviceId = 0x0110;
    dx.adapter.subSysId = 0x12345678;
    dx.adapter.revision = 0xA1;
    // Gives the bytes 0x00, 0x11 and so on up to 0xff, all different, so the logged GUID shows
    // that they are printed in memory order.
    for (int i = 0; i < 16; ++i) dx.adapter.deviceIdentifier[i] = static_cast<u8>(i * 17);
    dx.adapter.whqlLevel = 1;
    ASSERT_EQ(open(RenPlatformDx8DevicePresent), 0);
    const int first = log.find(u"DirectX Adapter Info\n");
    ASSERT_GE(first, 0);
    const std::vector<std::u16string> expected = {
        u"DirectX Adapter Info\n",
        u"  Driver: rec.dll\n",
        u"  Description: Recording Adapter\n",
        u"  Version (64-bit): 0x0006000e000a0c2b\n",
        u"  Product: 6\n",
        u"  Version: 14\n",
        u"  SubVersion: 10\n",
        u"  Build: 3115\n",
        u"  VendorId: 0x000010de\n",
        u"  DeviceId: 0x00000110\n",
        u"  SubSysId: 0x12345678\n",
        u"  Revision: 0x000000a1\n",
        u"  GUID: 0x00112233445566778899aabbccddeeff\n",
        u"  WHQLLevel: 0x00000001\n",
    };
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(log.lines[static_cast<size_t>(first) + i].message, expected[i]);
    EXPECT_TRUE(log.hasPrefix(u"DeviceCaps: DeviceType=1 "));
    EXPECT_TRUE(log.contains(u" MaxTextureBlendStages=8 "));
}

TEST_F(Dx8PlatformTest, CloseReleasesEverythingAndLeavesTheLiveTable)
{
    ASSERT_EQ(open(0), 0);
    EXPECT_EQ(platform->closePlatform(), 0);
    EXPECT_EQ(platform->closePlatform(), 1);
    for (const char* name : {"d3d1", "dev1", "chain1", "surf1", "surf2", "surf3", "surf4"})
        EXPECT_TRUE(dx.has(std::string("Release(") + name + ")")) << name;
    EXPECT_TRUE(log.has(u"DX8 closePlatform()\n"));

    // The exit handler closes what is still open.
    ASSERT_EQ(open(0), 0);
    log.lines.clear();
    // Closes the platform but does not delete it, so the fixture still owns the object and deletes
    // it.
    RenRunDx8ExitHandler();
    EXPECT_FALSE(platform->isOpen());
    EXPECT_EQ(log.find(u"DX8 exitDx8ContextHandler\n"), 0);
    EXPECT_TRUE(log.has(u"DX8 closePlatform()\n"));
    EXPECT_TRUE(log.has(u"DX8 end exitDx8ContextHandler\n"));
}

TEST_F(Dx8PlatformTest, ALostFormatOnResetEndsTheProcess)
{
    ASSERT_EQ(open(RenPlatformDx8DevicePresent), 0);
    // The format was found at open and vanishes before the reset, which searches again. Where open
    // would return 1, the reset ends the process, so EXPECT_EXIT runs the call in a child process
    // and the platform in this one stays open.
    dx.depthFormats.clear();
    EXPECT_EXIT(platform->resetDevice(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
