// The full client's pilot avatar against the local test world, under Xvfb with Mesa's llvmpipe:
// once signed on, the avatar's record on the user host leaves "Loading" for "Ok" (its skeleton and
// skin loaded through the client's asset managers from the installed body) and the client window
// draws it in its skin.
#include "ZamtaBase/ZamtaBase.h"

#include "FullClientHarness.h"
#include "GoldenImage.h"
#include "StationChild.h"
#include "StationDesktop.h"

#include "Os/OsQuitSignals.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>
#include <regex>

namespace {

using namespace station_test;
using namespace full_client_test;

// The avatar's garments, each a patch well inside its part of the body, placed by the shirt's box
// (its left edge and its top; the body bobs a few pixels as it stands): the hair, the face, the
// shirt, the trousers and the shoes, stacked into one picture in that order.
struct Patch
{
    int top;     // from the shirt's top
    int height;
};
constexpr int kPatchLeft = 45;  // from the shirt's left edge
constexpr int kPatchWidth = 24;
constexpr Patch kPatches[] = {{-72, 12}, {-40, 24}, {40, 24}, {180, 24}, {334, 12}};
constexpr int kPatchesHeight = 12 + 24 + 24 + 24 + 12;

// The states the client reported for the avatar ("avatarState DOID STATE" lines), in order.
std::vector<std::string> ReportedStates(Station& client, const std::string& doid)
{
    client.ended();
    std::vector<std::string> states;
    const std::string& out = client.out();
    const std::regex line("(^|\n)avatarState " + doid + " ([^\n]*)\n");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it)
        states.push_back((*it)[2]);
    return states;
}

// The garments' patches of a frame, empty when the frame holds no shirt to place them by. With
// plain, each patch row is instead the colour the view has at its left edge on that row: what
// the view shows there without the avatar (the sky above the horizon, the sea below).
QImage Garments(const QImage& frame, bool plain = false)
{
    const ShirtPixels shirt = Shirt(frame);
    if (shirt.box.width() < 60 || shirt.box.height() < 80)
        return QImage();
    QImage out(kPatchWidth, kPatchesHeight, QImage::Format_RGB32);
    int row = 0;
    for (const Patch& patch : kPatches) {
        const QRect from(shirt.box.left() + kPatchLeft, shirt.box.top() + patch.top, kPatchWidth, patch.height);
        if (!frame.rect().contains(from))
            return QImage();
        for (int y = 0; y < patch.height; ++y, ++row)
            for (int x = 0; x < kPatchWidth; ++x)
                out.setPixel(x, row, plain ? frame.pixel(10, from.top() + y) : frame.pixel(from.left() + x, from.top() + y));
    }
    return out;
}

TEST(FullClientAvatar, TheSignedOnPilotsAvatarFinishesLoadingAndIsDrawnInItsSkin)
{
    ZAMTA_START_XVFB(xvfb, "1280x1024x24");
    TempRoot worldRoot, root;
    FillRoot(root);
    LocalWorldChild world(worldRoot);
    Station* client = nullptr;
    Desktop desktop(xvfb.display(), [&](double seconds) {
        world.child.ended();
        if (client != nullptr)
            client->ended();
        Sleep(seconds);
    });
    ASSERT_TRUE(desktop.until([&] { return !world.value("ca").empty() || world.child.ended(); }, kWaitSeconds))
        << world.child.err();
    JoinCluster(root, world.value("visman"));
    SeedSettings(root);
    std::unique_ptr<Station> child =
        StartClient(root, xvfb.display(), world.value("address"), world.value("ca"), "ann", {"-reportAvatars"});
    ASSERT_TRUE(child->started());
    client = child.get();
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
    desktop.xdotool({"windowfocus", "--sync", window});
    ASSERT_TRUE(desktop.until([&] { return !SignedOnDoid(root, "ann").empty(); }, kWaitSeconds)) << root.log();
    const std::string doid = SignedOnDoid(root, "ann");

    // The user host's record of the pilot's avatar shows "Loading" until its skeleton and its skin
    // are loaded, then "Ok", and stays so.
    ASSERT_TRUE(desktop.until(
        [&] {
            const std::vector<std::string> states = ReportedStates(*client, doid);
            return !states.empty() && states.back() == "Ok";
        },
        2 * kWaitSeconds))
        << client->out() << root.log();
    desktop.until([] { return false; }, 1.5);
    const std::vector<std::string> states = ReportedStates(*client, doid);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), "Ok");
    for (const std::string& state : states)
        EXPECT_TRUE(state == "Loading" || state == "Ok") << state;

    // The avatar in its skin before the pilot's camera: its garments match the golden once two
    // captures two seconds apart show the same garments (the light has settled). Updating the golden
    // takes the first garments at rest: look at it.
    EXPECT_TRUE(desktop.until([&] { return Contains(root.log(), "StartControlling for: Default Avatar Cam\n"); },
                              kWaitSeconds))
        << root.log();
    const bool updating = std::getenv("ZAMTA_UPDATE_GOLDENS") != nullptr;
    QImage frame, body, previous;
    auto since = std::chrono::steady_clock::now();
    std::string failure = "no frame";
    desktop.until(
        [&] {
            frame = Capture(root, xvfb.display(), window, "full-client-avatar");
            body = Garments(frame);
            if (body.isNull()) {
                failure = "no body in the frame";
                previous = QImage();
                return false;
            }
            if (previous.isNull() || body != previous) {
                previous = body;
                since = std::chrono::steady_clock::now();
            }
            if (std::chrono::steady_clock::now() - since < std::chrono::seconds(2)) {
                failure = "the view has not come to rest";
                return false;
            }
            failure = CompareWithGolden(Rgba(body), kPatchWidth, kPatchesHeight, "full_client_avatar");
            return failure.empty();
        },
        2 * kWaitSeconds);
    if (!failure.empty() && !frame.isNull()) {
        std::error_code ignored;
        fs::create_directories("golden-out", ignored);
        frame.save("golden-out/full-client-avatar-last.png");
    }
    EXPECT_EQ(failure, "") << root.log();
    ASSERT_FALSE(body.isNull());
    if (!updating) {
        // The stand-in the avatar shows until its skin is made (nothing drawn over the sky and the
        // sea, as no cover-up material is installed) is not that picture.
        const QImage plain = Garments(frame, true);
        ASSERT_FALSE(plain.isNull());
        EXPECT_NE(CompareWithGolden(Rgba(plain), kPatchWidth, kPatchesHeight, "full_client_avatar"), "");
        // Nor is the avatar with one garment of another colour: the shirt in the trousers' colour.
        QImage otherShirt = body.copy();
        const QRgb trousers = body.pixel(0, 12 + 24 + 24);
        for (int y = 12 + 24; y < 12 + 24 + 24; ++y)
            for (int x = 0; x < kPatchWidth; ++x)
                otherShirt.setPixel(x, y, trousers);
        EXPECT_NE(CompareWithGolden(Rgba(otherShirt), kPatchWidth, kPatchesHeight, "full_client_avatar"), "");
    }

    QuitClients(desktop, {{client, &root}});
    ASSERT_TRUE(OsSendTerminate(world.child.pid()));
    ASSERT_TRUE(world.child.waitExit());
    EXPECT_EQ(world.child.status(), 0) << world.child.err();
}

}  // namespace
