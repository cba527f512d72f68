// The headless OpenGL platform on llvmpipe: the capture raster filled by swapBuffers, the context
// records and live-platform table kept for the exit handler, and the wait after releasing pbuffers.
#include "Gra/Graster.h"
#include "Ren/PoWglPlatform.h"
#include "Ren/RenGlEntryPoints.h"

#include "LogApi/SysLog.h"

#include "GlHeadlessFixture.h"
#include "RunInChild.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs the headless OpenGL platform, mostly through a fixture that closes and deletes it after the
// test, and checks swaps by reading pixels, bookkeeping by reading records and counts, and
// failures by their texts. The context records and the table of live platforms have fixed sizes,
// and objects beyond them must work unrecorded. Entry points, the sleep function and the library
// names are shared by the whole process, so they are put back after use or changed in a child
// process.
constexpr int W = 16;
constexpr int H = 8;

class PoWglPlatformTest : public GlHeadlessFixture
{
protected:
    // A test that skipped or already deleted its platform leaves null here. The entry points are
    // cleared last, so closing and deleting still have them.
    void TearDown() override
    {
        if (!platform) return;
        platform->closePlatform();
        delete platform;
        RenClearEntryPoints();
    }

    // Clears the window to `rgb`, its top `topRows` rows to red.
    void paint(float r, float g, float b, int topRows)
    {
        platform->makeCurrent();
        RenGl.glClearColor(r, g, b, 1.0f);
        RenGl.glClear(GL_COLOR_BUFFER_BIT);
        if (topRows > 0) {
            RenGl.glEnable(GL_SCISSOR_TEST);
            // OpenGL counts rows from the bottom, so the top 2 of 8 rows start at y = 6.
            RenGl.glScissor(0, H - topRows, W, topRows);
            RenGl.glClearColor(1, 0, 0, 1);
            RenGl.glClear(GL_COLOR_BUFFER_BIT);
            // Left on, it would confine the full clear of the next paint to these rows.
            RenGl.glDisable(GL_SCISSOR_TEST);
        }
    }
};

TEST_F(PoWglPlatformTest, SwapBuffersCopiesTheWindowIntoTheCaptureRasterRowZeroAtTheTop)
{
    if (!openHeadlessPlatform(W, H)) return;
    struct Case
    {
        int format;
        std::vector<u8> red, background;
    };
    // The background 0x336699; BGRA stores blue first.
    const Case cases[] = {{GraFormatRgba, {255, 0, 0, 255}, {0x33, 0x66, 0x99, 255}},
                          {GraFormatBgrx, {0, 0, 255, 255}, {0x99, 0x66, 0x33, 255}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        GrasterDesc capture;
        capture.width = W;
        capture.height = H;
        capture.setFormat(c.format);
        capture.stride = W * 4 + 8;  // padding the copy must leave alone
        std::vector<u8> data(capture.stride * H, 0xAB);
        capture.data = data.data();
        ASSERT_TRUE(platform->setCaptureRaster(&capture));
        paint(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 2);
        platform->swapBuffers();
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const u8* p = capture.pixel(x, y);
                ASSERT_EQ(std::vector<u8>(p, p + 4), y < 2 ? c.red : c.background) << x << "," << y;
            }
            for (int i = W * 4; i < capture.stride; ++i) ASSERT_EQ(data[y * capture.stride + i], 0xAB);
        }
        // Without a capture raster nothing is copied any more.
        ASSERT_TRUE(platform->setCaptureRaster(nullptr));
        // Black differs from the background kept in the raster, so a further copy would show at
        // row 5, which lies below the two red rows.
        paint(0, 0, 0, 0);
        platform->swapBuffers();
        EXPECT_EQ(std::vector<u8>(capture.pixel(0, 5), capture.pixel(0, 5) + 4), c.background);
    }
}

TEST_F(PoWglPlatformTest, CaptureRasterOfAnotherSizeOrFormatIsRefused)
{
    if (!openHeadlessPlatform(W, H)) return;
    struct Case
    {
        int width, height, format, stride;
    };
    // Each row breaks one rule: 17 pixels wide, 7 high, a 16-bit format, and a stride of 60 bytes
    // where a row needs 64.
    const Case cases[] = {{W + 1, H, GraFormatRgba, (W + 1) * 4},
                          {W, H - 1, GraFormatRgba, W * 4},
                          {W, H, GraFormat5551, W * 2},
                          {W, H, GraFormatRgba, W * 4 - 4}};
    std::vector<u8> data(W * H * 8);
    for (const Case& c : cases) {
        GrasterDesc capture;
        capture.width = c.width;
        capture.height = c.height;
        capture.setFormat(c.format);
        capture.stride = c.stride;
        capture.data = data.data();
        EXPECT_FALSE(platform->setCaptureRaster(&capture)) << c.width << "x" << c.height << " format " << c.format;
    }
}

TEST_F(PoWglPlatformTest, ContextRecordsFollowTheWindowAndTheFirstPbuffers)
{
    if (!openHeadlessPlatform(W, H)) return;
    // Lists the pbuffer values of the records in use; a null owner marks a free record, and the
    // window is recorded as 0.
    auto recorded = [&] {
        std::vector<unsigned> pbuffers;
        for (int i = 0; i < WglContextRecordCount; ++i) {
            const WglContextRecord& r = platform->contextRecords()[i];
            if (r.owner) {
                EXPECT_EQ(r.owner, platform);
                EXPECT_NE(r.renderingContext, nullptr);
                pbuffers.push_back(r.pbuffer);
            }
        }
        return pbuffers;
    };
    EXPECT_EQ(recorded(), std::vector<unsigned>{0u});  // the window
    std::vector<PixRenPbuffer*> pbuffers;
    for (int i = 0; i < 4; ++i) pbuffers.push_back(platform->makePbuffer(8, 8));
    for (PixRenPbuffer* p : pbuffers) ASSERT_NE(p, nullptr);
    // Three more records, the fourth pbuffer works unrecorded.
    EXPECT_EQ(recorded().size(), 4u);
    EXPECT_TRUE(pbuffers[3]->isValid());
    // Its record becomes free, but the fourth pbuffer does not move into it: the window and
    // pbuffers 0 and 2 remain.
    pbuffers[1]->release();
    EXPECT_EQ(recorded().size(), 3u);

    TestLogCapture log(u"Graphics");
    RenReleaseWglPlatformsAtExit();
    EXPECT_FALSE(platform->isOpen());
    EXPECT_TRUE(recorded().empty());
    ASSERT_GE(log.lines.size(), 4u);
    EXPECT_EQ(log.lines.front().message, u"@@@ exitWglContextHandler\n");
    EXPECT_EQ(log.lines.back().message, u"@@@ end exitWglContextHandler\n");
    int invalidated = 0;
    for (const auto& line : log.lines) invalidated += line.message == u"pbuffer::invalidate()\n";
    EXPECT_EQ(invalidated, 2);  // the two recorded pbuffers still live
    // Afterwards the pbuffers are dead and can still be released; closing does nothing.
    for (int i : {0, 2, 3}) {
        EXPECT_FALSE(pbuffers[i]->isValid());
        pbuffers[i]->release();
    }
    EXPECT_EQ(platform->closePlatform(), 1);
}

TEST(PoWglPlatformTable, FourLivePlatformsAtOnceAFifthWorksUnlisted)
{
    // Other platforms may be listed already, so the test fills just the free places and measures
    // against this number.
    const int before = RenLiveWglPlatformCount();
    ASSERT_LE(before, WglLivePlatformCount);
    std::vector<std::unique_ptr<PoWglPlatform>> made;
    for (int i = before; i < WglLivePlatformCount; ++i) {
        made.push_back(std::make_unique<PoWglPlatform>());
        EXPECT_EQ(RenLiveWglPlatformCount(), i + 1);
    }
    made.push_back(std::make_unique<PoWglPlatform>());
    EXPECT_EQ(RenLiveWglPlatformCount(), WglLivePlatformCount);
    // Removes the first one made. If it was listed, the count drops by one and the unlisted
    // platform does not take the free place. If the table was full from the start, the only one
    // made was unlisted and the count stays.
    made.erase(made.begin() + 0, made.begin() + 1);
    EXPECT_EQ(RenLiveWglPlatformCount(), before == WglLivePlatformCount ? WglLivePlatformCount : WglLivePlatformCount - 1);
    made.clear();
    EXPECT_EQ(RenLiveWglPlatformCount(), before);
}

// Global because the sleep function below captures nothing.
std::vector<unsigned> gSleeps;

TEST_F(PoWglPlatformTest, ReleasingPbuffersWaitsEightHundredMillisecondsOnlyWithFlag0x40)
{
    RenSetPlatformSleep([](unsigned ms) { gSleeps.push_back(ms); });
    for (u32 flags : {0u, RenPlatformSleepAfterPbuffers}) {
        SCOPED_TRACE(flags);
        gSleeps.clear();
        FidEnableFidsInThread();
        platform = NewWglPlatform();
        RenHeadlessWindow window{W, H};
        if (platform->openPlatform(&window, false, nullptr, 0, flags) != 0) {
            delete platform;
            // Without this TearDown would close and delete the platform a second time. The sleep
            // function is also restored before the test ends here. With CI set, a missing OpenGL
            // is a failure and not a skip.
            platform = nullptr;
            RenSetPlatformSleep(nullptr);
            if (std::getenv("CI")) FAIL() << "no headless OpenGL";
            GTEST_SKIP() << "no headless OpenGL";
        }
        PixRenPbuffer* pbuffer = platform->makePbuffer(8, 8);
        ASSERT_NE(pbuffer, nullptr);
        // Invalidates the pbuffers but does not destroy them: the test still holds the object and
        // releases it itself.
        platform->releasePbuffers();
        EXPECT_FALSE(pbuffer->isValid());
        EXPECT_EQ(gSleeps, flags ? std::vector<unsigned>{800u} : std::vector<unsigned>{});
        pbuffer->release();
        platform->closePlatform();
        delete platform;
        platform = nullptr;
    }
    RenSetPlatformSleep(nullptr);
}

// A driver or GLU library that cannot be loaded fails the open with "OpenGL is not installed",
// names the missing part in the log and writes "OPENGL=failed" to the start-up log; the driver is
// not marked loaded, so a later load with the right names works.
std::string OpenWithMissingLibrary(const char* headless, const char* glu, const char16_t* missingLine,
                                   bool glLoaded)
{
    // The process id keeps test runs going on at the same time from sharing the file.
    const std::string startUpLog =
        (std::filesystem::temp_directory_path() / ("zamta-opengl-failed-" + std::to_string(getpid()) + ".txt"))
            .string();
    std::filesystem::remove(startUpLog);
    SysLogSetPath(startUpLog.c_str());
    TestLogCapture log(u"Graphics");
    // Null stands for a default name, so a caller that passes one name makes just that library
    // missing.
    RenSetOpenGlLibraryNames(nullptr, headless, glu);
    PoWglPlatform platform;
    RenHeadlessWindow window{16, 8};
    char errorText[64] = "stale";
    // A failed check returns its text rather than asserting, since this runs in a child process.
    if (platform.openPlatform(&window, false, errorText, sizeof errorText, 0) != 1) return "opened";
    if (std::string(errorText) != "OpenGL is not installed") return std::string("error text ") + errorText;
    if (!log.has(missingLine)) return "no line for the missing library";
    // The driver is loaded before GLU, so with only GLU missing its line must still appear.
    if (log.has(u"Dynamically loaded Microsoft OpenGL driver\n") != glLoaded) return "driver line";
    if (log.has(u"Dynamically loaded Microsoft GLU driver\n")) return "GLU reported loaded";
    // Closed first so that the file is complete when it is read.
    SysLogClose();
    std::ifstream in(startUpLog);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(startUpLog);
    if (written.find(";AGP\nOPENGL=failed\n") == std::string::npos) return "start-up log: " + written;
    RenSetOpenGlLibraryNames(nullptr, nullptr, nullptr);
    if (!RenLoadOpenGlDriver(false)) return "the default names do not load";
    // The GLU line was absent above, so finding it now proves that it comes from the load after
    // the failure.
    if (!log.has(u"Dynamically loaded Microsoft GLU driver\n")) return "no load after the failure";
    return "";
}

TEST(PoWglPlatformDriver, AMissingOpenGlLibraryWritesOpenGlFailed)
{
    // A child process keeps the changed names and the loaded libraries out of the other tests.
    ZAMTA_RUN_IN_CHILD([] {
        return OpenWithMissingLibrary("libZamtaNoSuchOpenGL.so.0", nullptr,
                                      u"Failed to dynamically load the Microsoft OpenGL driver\n", false);
    });
}

TEST(PoWglPlatformDriver, AMissingGluLibraryWritesOpenGlFailed)
{
    ZAMTA_RUN_IN_CHILD([] {
        return OpenWithMissingLibrary(nullptr, "libZamtaNoSuchGLU.so.1",
                                      u"Failed to dynamically load the Microsoft GLU driver\n", true);
    });
}

}  // namespace
