// The full client's test program against the local test world, each a process of its own, the
// client on a display of its own with Mesa's llvmpipe: the pilot signs on, the client window draws
// the sky and the ground, and both end with status 0 on SIGTERM, the client through the program's
// quit path.
#include "GoldenImage.h"
#include "StationChild.h"
#include "StationDesktop.h"

#include "Os/OsQuitSignals.h"

#include <gtest/gtest.h>

#include <QImage>

#include <regex>

namespace {

using namespace station_test;

void Sleep(double seconds)
{
    OsSleepMilliseconds(static_cast<int>(seconds * 1000));
}

// A column down the middle of the viewport: the sky, the horizon and the ground.
constexpr int kColumnX = 396;
constexpr int kColumnWidth = 8;
constexpr int kViewportHeight = 600;
// The crop of the ground near the viewport's foot (the horizon lies higher, at a height that
// differs from run to run with the camera's first place).
constexpr int kHorizonTop = 460;
// Above the GUI's bar at the viewport's foot.
constexpr int kHorizonHeight = 100;

std::vector<u8> Rgba(const QImage& image)
{
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<u8> bytes(static_cast<size_t>(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::memcpy(bytes.data() + static_cast<size_t>(y) * rgba.width() * 4, rgba.constScanLine(y),
                    static_cast<size_t>(rgba.width()) * 4);
    return bytes;
}

// The installation root of the test: the checkout's installation files and content.
void FillRoot(const TempRoot& root)
{
    const fs::path checkout = fs::path(ZAMTA_TEST_DATA_DIR) / ".." / ".." / ".." / "..";
    const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
    fs::copy(checkout / "resources", root.path() / "resources", options);
    fs::copy(checkout / "Resources", root.path() / "Resources", options);
}

class LocalWorldChild
{
public:
    explicit LocalWorldChild(const TempRoot& root) : child(root, "", {}, true, ZAMTA_LOCAL_WORLD_PATH) {}
    // The value of the world's line "key value" ("" until it came).
    std::string value(const std::string& key)
    {
        child.ended();
        std::smatch m;
        const std::string& out = child.out();
        if (std::regex_search(out, m, std::regex("(^|\n)" + key + " ([^\n]*)\n")))
            return m[2];
        return "";
    }
    Station child;
};

TEST(FullClient, SignsOnToTheLocalWorldDrawsTheSkyAndTheGroundAndQuitsCleanly)
{
    ZAMTA_START_XVFB(xvfb, "1280x1024x24");
    TempRoot root;
    FillRoot(root);
    // The client finds the content in its current folder.
    const fs::path previous = fs::current_path();
    fs::current_path(root.path());
    LocalWorldChild world(root);
    // The children's output is collected while the test waits, so that they never block on it.
    Station* client = nullptr;
    Desktop desktop(xvfb.display(), [&](double seconds) {
        world.child.ended();
        if (client != nullptr)
            client->ended();
        Sleep(seconds);
    });
    ASSERT_TRUE(desktop.until([&] { return !world.value("ca").empty() || world.child.ended(); }, kWaitSeconds))
        << world.child.err();
    const std::string address = world.value("address");
    ASSERT_TRUE(std::regex_match(address, std::regex("127\\.0\\.0\\.1:[0-9]+"))) << world.child.out();
    OsSetenv("GALLIUM_DRIVER", "llvmpipe");
    OsSetenv("LIBGL_ALWAYS_SOFTWARE", "1");
    // The exit's leak check is off: the quit path ends the process with the heap's freeing off.
    // The display is named through env (which runs the client in its own process), so that the
    // sanitizer keeps its fast unwinding: the full unwinding a display brings for the leak
    // suppressions would slow every drawn frame's allocations many times.
    Station child(root, "",
                  {"DISPLAY=" + xvfb.display(), ZAMTA_FULL_CLIENT_PATH, "-a", address, "tlsCaFile=" + world.value("ca"),
                   "-pilot", "ann", "-pilotPassword", "secret77"},
                  false, "/usr/bin/env");
    fs::current_path(previous);
    ASSERT_TRUE(child.started());
    client = &child;

    std::string window;
    ASSERT_TRUE(desktop.until(
        [&] {
            const std::string ids = desktop.xdotool({"search", "--onlyvisible", "--name", "Client Title Bar"});
            window = ids.substr(0, ids.find('\n'));
            return !window.empty() || client->ended();
        },
        kWaitSeconds))
        << client->err();
    ASSERT_FALSE(window.empty()) << client->err();
    // Ann signs on to the world through the client's login front end.
    const std::regex signedOn("onLoginDoidChange: loginDoid [0-9]+, name ann, dobHome 127\\.0\\.0\\.1:");
    EXPECT_TRUE(desktop.until([&] { return std::regex_search(root.log(), signedOn); }, kWaitSeconds)) << root.log();

    // Frames come with the steps. The haze high in the sky changes with the weather's time and the
    // horizon's height with the camera's first place; the ground at the foot is the golden's.
    const fs::path shot = root.path() / "full-client.png";
    const bool updating = std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr;
    QImage column;
    std::string failure = "no frame";
    desktop.until(
        [&] {
            std::string err;
            ::RunTool({"import", "-display", xvfb.display(), "-window", window, shot.string()}, &err);
            const QImage image(QString::fromStdString(shot.string()));
            if (const char* keep = std::getenv("ZAMTA_KEEP_CAPTURES"))
                fs::copy_file(shot, fs::path(keep) / "full-client.png", fs::copy_options::overwrite_existing);
            if (image.height() < kViewportHeight || image.width() < kColumnX + kColumnWidth)
                return false;
            column = image.copy(kColumnX, 0, kColumnWidth, kViewportHeight);
            // The ground is in once the crop's foot is no longer the sky's blue.
            const QRgb foot = column.pixel(0, kHorizonTop + kHorizonHeight - 1);
            if (qGray(foot) == 0 || qBlue(foot) >= qRed(foot))
                return false;
            if (updating)
                Sleep(2.0);
            failure = CompareWithGolden(Rgba(column.copy(0, kHorizonTop, kColumnWidth, kHorizonHeight)), kColumnWidth,
                                        kHorizonHeight, "full_client_ground");
            return failure.empty();
        },
        kWaitSeconds);
    EXPECT_EQ(failure, "");
    // The sky is above it: the top of the viewport is blue.
    ASSERT_FALSE(column.isNull());
    EXPECT_GT(qBlue(column.pixel(0, 0)), qRed(column.pixel(0, 0)));
    // A frame with sky at the foot, whose horizon lies 200 pixels lower, is not that picture.
    if (!updating) {
        const QImage lower = column.copy(0, kHorizonTop - 200, kColumnWidth, kHorizonHeight);
        EXPECT_NE(CompareWithGolden(Rgba(lower), kColumnWidth, kHorizonHeight, "full_client_ground"), "");
    }

    // Quit: the client and the world end with status 0.
    ASSERT_TRUE(OsSendTerminate(client->pid()));
    ASSERT_TRUE(client->waitExit()) << client->err();
    EXPECT_EQ(client->status(), 0) << client->err();
    EXPECT_TRUE(Contains(root.startupLog(), "QUIT=normal\n")) << root.startupLog();
    ASSERT_TRUE(OsSendTerminate(world.child.pid()));
    ASSERT_TRUE(world.child.waitExit());
    EXPECT_EQ(world.child.status(), 0) << world.child.err();
}

}  // namespace
