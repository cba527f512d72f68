// The dummies' billboards drawn on Mesa's llvmpipe through the render system: three people of both
// body types, each a camera-facing quad striped with its palette colours, compared with golden
// pictures cropped to each; other colours fail the goldens.
#include "DummyDira/DummyDiraManager.h"

#include "DummyDiraGlScene.h"
#include "GoldenImage.h"
#include "PeerSkip.h"
#include "RenReferenceRig.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr u32 Clear = 0x203040;

struct Person
{
    u32 type;
    Triple position;
    std::vector<u32> colors;
};

struct Crop
{
    const char* name;
    int x, y, width, height;
};

std::vector<u8> Cut(const std::vector<u8>& window, const Crop& c)
{
    std::vector<u8> out;
    for (int y = c.y; y < c.y + c.height; ++y)
        out.insert(out.end(), window.begin() + (static_cast<long>(y) * W + c.x) * 4,
                   window.begin() + (static_cast<long>(y) * W + c.x + c.width) * 4);
    return out;
}

// The people as the dummy server sends them, base (0, 0, 0), drawn in one frame.
std::vector<u8> Draw(const std::vector<Person>& people, std::string* why)
{
    RenReferenceRig gl;
    *why = gl.open(W, H);
    if (!why->empty())
        return {};
    VirtualClock clock;
    std::vector<u8> picture;
    {
        DummyDiraGlScene scene(gl.system(), &clock);
        DummyDiraDanim batch{};
        batch.code = DummyDiraPositionsCode;
        batch.posUpdate.numChunks = 1;
        batch.posUpdate.chunkArray[0].numUpdates = static_cast<u32>(people.size());
        for (size_t i = 0; i < people.size(); ++i) {
            scene.look(static_cast<int>(i), people[i].type, people[i].colors);
            const Triple& p = people[i].position;
            batch.posUpdate.chunkArray[0].updateArray[i] = {{p.x(), p.y(), p.z()}, 0, 0};
        }
        scene.positions(batch);
        if (scene.frame(Clear))
            picture = gl.readWindow();
    }
    return picture;
}

const std::vector<Person> Scene = {
    {0, Triple(-2.0, 0.0, -8.0), {1, 2, 3}},
    {1, Triple(1.5, 0.5, -6.0), {4}},
    {0, Triple(6.5, -3.0, -14.0), {5, 6}},
};

const Crop Crops[] = {
    {"dummy-billboard-three-colours", 60, 60, 60, 110},
    {"dummy-billboard-one-colour", 200, 40, 70, 120},
    {"dummy-billboard-far", 270, 150, 40, 60},
};

TEST(DummyDiraBillboardGl, BillboardsShowEachPersonsColours)
{
    std::string why;
    const std::vector<u8> window = Draw(Scene, &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    if (std::getenv("ZAMTA_SAVE_SCREENSHOTS"))
        SavePng(window, W, H, "/tmp/dummy-billboards.png");
    for (const Crop& c : Crops) {
        const std::string golden = CompareWithGolden(Cut(window, c), c.width, c.height, c.name);
        EXPECT_TRUE(golden.empty()) << c.name << ": " << golden;
    }
}

TEST(DummyDiraBillboardGl, OtherColoursOrPlacesFailTheGoldens)
{
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        GTEST_SKIP() << "rewriting goldens";
    // One colour swapped in each person, and the far one a unit to the left.
    std::vector<Person> swapped = Scene;
    swapped[0].colors = {1, 3, 2};
    swapped[1].colors = {5};
    swapped[2].position = Triple(5.5, -3.0, -14.0);
    std::string why;
    const std::vector<u8> window = Draw(swapped, &why);
    if (!why.empty())
        ZAMTA_SKIP_WITHOUT_PEER(why);
    ASSERT_EQ(window.size(), static_cast<size_t>(W * H * 4));
    for (const Crop& c : Crops)
        EXPECT_FALSE(CompareWithGolden(Cut(window, c), c.width, c.height, c.name).empty()) << c.name;
}

}  // namespace
