// The pilot input tunnel of an animated object on a virtual clock: the driver's client sends its
// control records, which reach the source of truth and, relayed, a clone at the same steps, read
// through the object's own records of the tunnel's code; senders other than the driver and records
// the channel cannot hold are refused. The program's pilot input service reads the local keys and
// the tunnels the objects attach.
#include "Animob/AnimobPilotTunnel.h"
#include "Animob/AnimobTunnelPilotInput.h"

#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Sui/PoxSuiTunnel.h"

#include "AnimobProductRig.h"
#include "FixedPilotSources.h"
#include "RowStateMan.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"
#include "TunnelHostEnvironment.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

constexpr u32 Sob = 1;
constexpr u32 Clob = 2;
constexpr u64 Doid = 0x1234505;
constexpr u64 Driver = 99;
constexpr u64 DriverHost = 0x0100007f;
constexpr u64 OtherHost = 0x0200007f;

// One host's copy of the object: its environment, clock, entry and tunnel; the driver sits on the
// host DriverHost.
struct Host : TunnelHostEnvironment
{
    Host(u32 diraType, u64 localAddr, bool withStateMan, s64 now) : TunnelHostEnvironment(now, localAddr, Driver)
    {
        man.admins[Doid] = &entry;
        hosts.addr = DriverHost;
        pilots.doid = Driver;
        tunnel.configure(withStateMan ? &stateMan : nullptr, &hosts, &pilots, now);
        PixSubthob* part = tunnel.subthob();
        part->setEnvironment(env);
        part->setDoid(Doid);
        part->setDiraType(diraType);
        EXPECT_TRUE(part->readyToGoOperating());
        part->setRunMode(RunModeOperating);
    }
    ~Host()
    {
        tunnel.subthob()->setRunMode(RunModeReboot);
    }

    AnimobHostEntry entry;
    RowStateMan stateMan;
    FixedPilotHostAddrSource hosts;
    FixedPilotDoidSource pilots;
    AnimobPilotTunnel tunnel;
};

// The change requests sent so far, read as the object's records, to the source of truth from the
// sender the host names.
void deliverDeves(Host& from, Host& to, size_t* done, u64 sender = Driver)
{
    for (; *done < from.entry.deves.size(); ++*done) {
        const auto& d = from.entry.deves[*done];
        AnimalRootDeve record{};
        unsigned consumed = 0;
        ASSERT_EQ(AnimalRootDeveDemarshal(d.data(), static_cast<unsigned>(d.size()), &record, &consumed), Ok);
        ASSERT_EQ(record.code, 6u);
        to.tunnel.receiveDeve(sender, record.suiTunnel);
    }
}

void deliverDanims(Host& from, Host& to, size_t* done)
{
    for (; *done < from.entry.danims.size(); ++*done) {
        const auto& d = from.entry.danims[*done];
        AnimalRootDanim record{};
        unsigned consumed = 0;
        ASSERT_EQ(AnimalRootDanimDemarshal(d.data(), static_cast<unsigned>(d.size()), &record, &consumed), Ok);
        ASSERT_EQ(record.code, 6u);
        to.tunnel.receiveDanim(record.suiTunnel);
    }
}

// A 20-bit record whose bits follow the step.
std::vector<u8> recordFor(u64 step) { return {static_cast<u8>(step), static_cast<u8>(step >> 8), 0x0A}; }

struct ThreeCopies
{
    Host driver{Clob, DriverHost, true, 7000};
    Host sob{Sob, OtherHost, false, 7000};
    Host clone{Clob, OtherHost, true, 7000};
    size_t deves = 0, danims = 0;
    u64 first = 0;

    void steps(u32 count, u64 sender = Driver)
    {
        for (u32 i = 0; i < count; ++i) {
            for (Host* h : {&driver, &sob, &clone}) h->clock.advance();
            const u64 s = static_cast<u64>(driver.clock.currentStepNumber) + 6;  // the driver's input runs ahead
            if (first == 0) first = s;
            const std::vector<u8> bits = recordFor(s);
            EXPECT_TRUE(driver.tunnel.submit(static_cast<s64>(s), bits.data(), 20));
            for (Host* h : {&driver, &sob, &clone}) h->tunnel.subthob()->step();
            deliverDeves(driver, sob, &deves, sender);
            deliverDanims(sob, clone, &danims);
        }
    }
};

TEST(AnimobPilotTunnelTest, TheDriversRecordsReachTheSourceOfTruthAndTheCloneAtTheirSteps)
{
    ThreeCopies run;
    run.driver.clock.uiLead = 5;
    run.steps(12);
    const s64 now = run.driver.clock.currentStepNumber;
    ASSERT_GT(run.first, 0u);
    EXPECT_EQ(run.driver.tunnel.pilot(now), Driver);
    for (s64 s = static_cast<s64>(run.first); s <= now + 4; ++s) {
        SCOPED_TRACE(s);
        const std::vector<u8> sent = recordFor(static_cast<u64>(s));
        for (Host* h : {&run.sob, &run.clone}) {
            const u8* bits = nullptr;
            u32 count = 0;
            ASSERT_TRUE(h->tunnel.entry(s, &bits, &count));
            ASSERT_EQ(count, 24u);
            EXPECT_EQ(std::vector<u8>(bits, bits + 3), sent);
        }
    }
}

TEST(AnimobPilotTunnelTest, RecordsFromAnotherSenderThanTheDriverAreDropped)
{
    ThreeCopies run;
    run.driver.clock.uiLead = 5;
    run.steps(12, 0x777);
    EXPECT_FALSE(run.driver.entry.deves.empty());
    const s64 now = run.sob.clock.currentStepNumber;
    for (s64 s = static_cast<s64>(run.first); s <= now + 4; ++s) {
        const u8* bits = nullptr;
        u32 count = 0;
        EXPECT_FALSE(run.sob.tunnel.entry(s, &bits, &count)) << s;
    }
}

TEST(AnimobPilotTunnelTest, ARecordTheChannelCannotHoldIsRefused)
{
    Host driver(Clob, DriverHost, true, 7000);
    driver.tunnel.subthob()->step();
    const u8 bits[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const struct
    {
        u32 bitCount;
        bool taken;
    } cases[] = {{0, false}, {1, true}, {56, true}, {57, false}, {64, false}};
    for (const auto& c : cases) EXPECT_EQ(driver.tunnel.submit(7003, bits, c.bitCount), c.taken) << c.bitCount;
    const u8* out = nullptr;
    u32 count = 0;
    ASSERT_TRUE(driver.tunnel.entry(7003, &out, &count));
    EXPECT_EQ(count, 56u);
    EXPECT_EQ(std::vector<u8>(out, out + 7), std::vector<u8>(bits, bits + 7));
}

struct Controls final : PixAnimobLocalControls
{
    bool keyDown(u32 keyCode) override { return keys.count(keyCode) != 0; }
    bool mouseButtonDown(bool right) override { return right ? rightButton : leftButton; }
    bool pointerPosition(s32* x, s32* y) override
    {
        *x = pointerX;
        *y = pointerY;
        return pointerKnown;
    }
    bool cursorHidden() override { return hidden; }
    bool controlDown() override { return control; }
    std::set<u32> keys;
    bool hidden = false;
    bool control = false;
    bool pointerKnown = true;
    s32 pointerX = 0;
    s32 pointerY = 0;
    bool leftButton = false;
    bool rightButton = false;
};

TEST(AnimobTunnelPilotInputTest, KeysAndButtonsAnswerTheirMasks)
{
    const struct
    {
        u32 key;
        u32 mask;
    } rows[] = {{38, 1}, {'W', 1}, {40, 2}, {'S', 2}, {37, 4}, {'A', 4}, {39, 8}, {'D', 8}, {' ', 16}, {'E', 32}};
    for (const auto& row : rows) {
        Controls controls;
        AnimobTunnelPilotInput input(&controls);
        controls.keys.insert(row.key);
        for (u32 bit = 1; bit <= AnimobInputControlKey; bit <<= 1)
            EXPECT_EQ(input.isInputDown(bit), bit == row.mask) << row.key << " " << bit;
    }
    // Ctrl answers its own mask alone.
    {
        Controls controls;
        AnimobTunnelPilotInput input(&controls);
        controls.control = true;
        for (u32 bit = 1; bit <= AnimobInputControlKey; bit <<= 1)
            EXPECT_EQ(input.isInputDown(bit), bit == AnimobInputControlKey) << bit;
    }
    Controls controls;
    AnimobTunnelPilotInput input(&controls);
    controls.rightButton = true;
    EXPECT_FALSE(input.isInputDown(0x40));
    EXPECT_TRUE(input.isInputDown(0x80));
    EXPECT_TRUE(input.isInputDown(0x41 | 0x80));
    AnimobTunnelPilotInput none;
    EXPECT_FALSE(none.isInputDown(0xFF));
}

TEST(AnimobTunnelPilotInputTest, TheCursorIsHiddenWhileThePlatformHidesIt)
{
    Controls controls;
    AnimobTunnelPilotInput input(&controls);
    EXPECT_FALSE(input.cursorHidden());
    controls.hidden = true;
    EXPECT_TRUE(input.cursorHidden());
    AnimobTunnelPilotInput none;
    EXPECT_FALSE(none.cursorHidden());
}

// Each read gives the pointer's movement since the previous one; nothing on the first read, while
// the position is unknown and on the read after it comes back.
TEST(AnimobTunnelPilotInputTest, TheMouseMovementIsThePointersMoveSinceThePreviousRead)
{
    Controls controls;
    AnimobTunnelPilotInput input(&controls);
    const struct
    {
        bool known;
        s32 x, y;
        s32 dx, dy;
    } reads[] = {{true, 400, 300, 0, 0},   {true, 430, 288, 30, -12}, {true, 430, 288, 0, 0},
                 {true, 100, 900, -330, 612}, {false, 5, 5, 0, 0},    {true, 10, 20, 0, 0},
                 {true, 7, 21, -3, 1}};
    for (const auto& r : reads) {
        controls.pointerKnown = r.known;
        controls.pointerX = r.x;
        controls.pointerY = r.y;
        s32 dx = 99, dy = 99;
        input.mouseDelta(&dx, &dy);
        EXPECT_EQ(dx, r.dx) << r.x << "," << r.y;
        EXPECT_EQ(dy, r.dy) << r.x << "," << r.y;
    }
    s32 dx = 99, dy = 99;
    AnimobTunnelPilotInput none;
    none.mouseDelta(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
}

TEST(AnimobTunnelPilotInputTest, AnAttachedTunnelNamesTheSeatsPilotAndCarriesTheObjectsRecords)
{
    Host driver(Clob, DriverHost, true, 7000);
    driver.tunnel.subthob()->step();
    AnimobTunnelPilotInput input;
    const u8 bits[2] = {0x5A, 0x03};
    const u8* out = nullptr;
    u32 count = 0;
    EXPECT_EQ(input.seatPilot(Doid, 1, 7000), 0u);
    input.submitControlRecord(Doid, 7002, bits, 10);
    EXPECT_FALSE(driver.tunnel.entry(7002, &out, &count));

    EXPECT_TRUE(input.attachTunnel(Doid, 1, &driver.tunnel));
    EXPECT_EQ(input.seatPilot(Doid, 1, 7000), Driver);
    EXPECT_EQ(input.seatPilot(Doid, 0, 7000), 0u);
    EXPECT_EQ(input.seatPilot(Doid + 1, 1, 7000), 0u);
    input.submitControlRecord(Doid, 7002, bits, 10);
    ASSERT_TRUE(input.tunnelEntry(Doid, 7002, &out, &count));
    EXPECT_EQ(count, 16u);
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(out[1], 0x03);
    EXPECT_FALSE(input.tunnelEntry(Doid + 1, 7002, &out, &count));

    // Only the tunnel attached is detached.
    Host other(Clob, DriverHost, true, 7000);
    input.detachTunnel(Doid, &other.tunnel);
    EXPECT_EQ(input.seatPilot(Doid, 1, 7000), Driver);
    input.detachTunnel(Doid, &driver.tunnel);
    EXPECT_EQ(input.seatPilot(Doid, 1, 7000), 0u);
    EXPECT_FALSE(input.tunnelEntry(Doid, 7002, &out, &count));
}

}  // namespace
