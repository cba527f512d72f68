// The performance graph made by a real GUI window manager: its window, the five traces sampled
// every 0.5 s from the network meters, the host statistics and the freezes, the bands drawn into
// its picture, and the visibility kept in "ClientStatsVisible".
#include "ClientScreen/PoxClientStatsGrapher.h"

#include "../../AdaPages/test/DialogScene.h"
#include "Client/ClientLocalSettings.h"
#include "EventApi/PiInetStack.h"
#include "Gra/Graster.h"
#include "Inet/PoxInetStatsHelper.h"
#include "Os/OsRegistry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace grapher_test {

struct Meter final : PiInetStats
{
    double tcpInRate() override { return 100; }
    double udpInRate() override { return 200; }
    double tcpOutRate() override { return 300; }
    double udpOutRate() override { return 400; }
    u64 tcpInTotal() override { return 0; }
    u64 udpInTotal() override { return 0; }
    u64 tcpOutTotal() override { return 0; }
    u64 udpOutTotal() override { return 0; }
};

struct MeteredStack final : PiInetStack
{
    Name hostName() override { return Name(u"test"); }
    u32 hostInetAddr() override { return 0; }
    InetTcpSocket* newTcpSocket() override { return nullptr; }
    InetUdpSocket* newUdpSocket() override { return nullptr; }
    u32 listen(u32, u16, int) override { return 0; }
    void poll() override {}
    void poll(double) override {}
    PiInetStack* newInetStack() override { return nullptr; }
    PiInetStats* stats() override { return &meter; }
    Meter meter;
};

struct Host final : PixClientStatsHostSource
{
    bool hostStatsSnapshot(ClientStatsHostSnapshot* out) override
    {
        if (!present)
            return false;
        *out = snapshot;
        return true;
    }
    bool present = true;
    ClientStatsHostSnapshot snapshot;
};

struct GrapherScene
{
    GrapherScene()
    {
        char pattern[] = "/tmp/zamta-grapher-XXXXXX";
        folder = mkdtemp(pattern);
        OsRegistrySetLocations(folder.c_str(), nullptr);
        settings.open();
        scene.env()->setVariable(StringId(u"inetStack"), static_cast<PiInetStack*>(&stack));
        scene.env()->setVariable(HostStatsEnvName, static_cast<PixClientStatsHostSource*>(&host));
        grapher.setEnvironment(scene.env());
        grapher.setEventQueue(scene.vq.queue());
        grapher.setRunMode(RunModeOperating);
    }
    ~GrapherScene()
    {
        grapher.setRunMode(RunModeFrozen);
        settings.close();
        OsRegistrySetLocations(nullptr, nullptr);
        std::filesystem::remove_all(folder);
    }
    std::string folder;
    ClientLocalSettings settings;
    DialogScene scene;
    MeteredStack stack;
    Host host;
    PoxClientStatsGrapher grapher;
};

TEST(ClientStatsGrapher, TheWindowIsPublishedHiddenBesideItsLabels)
{
    GrapherScene s;
    EXPECT_EQ(&s.grapher, GetClientStatsGrapher(s.scene.env()));
    PiGuiWindow* w = s.grapher.standardWindow()->myGuiWindow();
    EXPECT_EQ(std::u16string(u"Performance Graph"), std::u16string(DialogScene::basic(w)->titleBarText()));
    // 80 x 60 at (109, 6), then 100 wider for the labels and 100 to the left.
    EXPECT_EQ((std::vector<int>{9, 6}), DialogScene::position(w));
    EXPECT_EQ((std::vector<int>{180, 60}), DialogScene::size(w));
    EXPECT_FALSE(s.grapher.isClientStatsVisible());
    s.grapher.setRunMode(RunModeFrozen);
    EXPECT_EQ(nullptr, GetClientStatsGrapher(s.scene.env()));
}

TEST(ClientStatsGrapher, FiveTracesAreSampledEveryHalfSecond)
{
    GrapherScene s;
    s.host.snapshot = {0.25, 40};
    s.grapher.noteFreeze();
    s.grapher.noteFreeze();
    s.scene.vq.advance(0.49);
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 0}), s.grapher.lastSamples());
    s.scene.vq.advance(0.01);
    // No viewer: frame rate 0; two freezes; the four rates of the stack's meter; no loss on the
    // first snapshot; the ping time.
    EXPECT_EQ((std::vector<double>{0, 2, 1000, 0, 0.25}), s.grapher.lastSamples());
    s.host.snapshot = {0.5, 47};
    s.scene.vq.advance(0.5);
    EXPECT_EQ((std::vector<double>{0, 0, 1000, 7, 0.5}), s.grapher.lastSamples());
    // The count did not grow; then no snapshot at all.
    s.scene.vq.advance(0.5);
    EXPECT_EQ(0, s.grapher.lastSamples()[3]);
    s.host.present = false;
    s.scene.vq.advance(0.5);
    EXPECT_EQ((std::vector<double>{0, 0, 1000, 0, 10}), s.grapher.lastSamples());
}

TEST(ClientStatsGrapher, TheBandsAreDrawnIntoThePictureWhileShown)
{
    GrapherScene s;
    s.grapher.setClientStatsVisible(true);
    // Half the ping range: the newest column of the ping band (rows 20 to 39) is lit from the
    // bottom up to its middle in 0xE0E000.
    s.host.snapshot = {0.6, 0};
    s.scene.vq.advance(0.5);
    const GrasterDesc& r = s.grapher.raster()->desc();
    auto rgb = [&](int x, int y) {
        const u8* p = r.pixel(x, y);
        return (static_cast<u32>(p[0]) << 16) | (static_cast<u32>(p[1]) << 8) | p[2];
    };
    EXPECT_EQ(0xE0E000u, rgb(79, 39));
    EXPECT_EQ(0xE0E000u, rgb(79, 31));
    EXPECT_NE(0xE0E000u, rgb(79, 21));
    // Older columns hold the first sample, the minimum.
    EXPECT_NE(0xE0E000u, rgb(40, 38));
}

TEST(ClientStatsGrapher, TheVisibilityIsKeptInTheLocalSettings)
{
    GrapherScene s;
    s.settings.setInt64Value(u"ClientStatsVisible", 1);
    s.grapher.setLocalSettings(&s.settings);
    EXPECT_TRUE(s.grapher.isClientStatsVisible());
    s.grapher.setClientStatsVisible(false);
    EXPECT_FALSE(s.grapher.isClientStatsVisible());
    {
        ClientLocalSettings fresh;
        fresh.open();
        s64 value = -1;
        EXPECT_EQ(0, fresh.getInt64Value(u"ClientStatsVisible", &value, -1));
        EXPECT_EQ(0, value);
    }
    // Without settings the graph is hidden.
    s.grapher.setClientStatsVisible(true);
    s.grapher.setLocalSettings(nullptr);
    EXPECT_FALSE(s.grapher.isClientStatsVisible());
}

}  // namespace grapher_test
