// The buggy's own pilot input tunnel: a part of the buggy with its environment, doid and dira type,
// its rows in the physics log beside the driver's controls (both given the log once), a peer of
// the physics root while operating, its pilot the driver seat's rider on that rider's host. Over
// the vehicle rig's loopback the driver's keys on the driver's client reach the source of truth as
// the tunnel's updates and drive it there while the client computes the same controls and follows
// the source's records, also after the source stopped and started again; a driver on the source's
// own host has the source pass the keys on to the clone; updates from anyone other than the driver
// are dropped; a placement starts the buggy with fresh controls.
#include "Buggy/Buggy.h"
#include "Buggy/test/BuggyTestControls.h"
#include "Buggy/test/BuggyTestLogUsers.h"
#include "Buggy/test/BuggyTestMember.h"

#include "Env/EnvAccessors.h"
#include "HostApi/PixWobUiSource.h"
#include "HostApi/PiWobSeat.h"
#include "Roviv/RovivRoot.h"
#include "Sui/PoxSuiTunnel.h"
#include "Tbuf/PoTbuf.h"

#include "RecordingWobUiEvents.h"
#include "RidingAvatar.h"
#include "RovivRecordLink.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestLogCapture.h"
#include "VehicleRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr u64 kBuggy = 0x7a15;
constexpr u64 kDriver = 0x61;
constexpr u64 kDriverHost = 0x0100007f;
constexpr u64 kServerHost = 0x0200007f;
constexpr u64 kOtherUser = 0x70;

std::vector<u8> Bytes(PoTbuf* buffer)
{
    std::vector<u8> b(buffer->length());
    buffer->copyData(0, b.data(), static_cast<u32>(b.size()));
    buffer->deleteMe(TBUF_HERE);
    return b;
}

PoTbuf* Tbuf(const std::vector<u8>& bytes)
{
    PoTbuf* t = NewTbuf();
    std::memcpy(t->extend(static_cast<u32>(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
    return t;
}

// The driver, whose client is on kDriverHost: the local user there (pilot mode 2), another's on the
// source of truth's host. It answers its own UI event manager, as the program's avatar does.
struct Driver final : RidingAvatar
{
    explicit Driver(int pilotMode) : RidingAvatar(kDriver, VehicleRig::StartStep)
    {
        mode = pilotMode;
        position = Triple(0, VehicleRig::GroundY, 0);
    }
    u64 pilotHostAddr() override { return kDriverHost; }
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (name == InterfaceStringId<PixWobUiEventManager>())
            return mode == 2 ? static_cast<PixWobUiEventManager*>(&ui) : nullptr;
        return RidingAvatar::presenceQueryInterface(name, index);
    }
    RecordingWobUiEventManager ui;
};

// One host's copy of the buggy over the rig's loopback, on the host of that address whose user
// (pilotDoid) is the local pilot there. Its host entry takes what the buggy sends: on the clone,
// updates go to the source of truth with their sender; on the source, broadcasts go to the clone
// and, with its own updates, back to the source after its step.
struct Copy final : PixDswobPresenceLookup, StubDiraAdmin, PiDobDeveSink, PiDobDanimSink
{
    Copy(VehicleRig& rig, bool sob, u64 hostAddr, u64 pilotDoid)
        : rig(rig), sob(sob), driver(hostAddr == kDriverHost ? 2 : 0)
    {
        PixEnvironment* env = sob ? rig.sobEnvironment() : rig.cloneEnvironment();
        man.admins[kBuggy] = this;
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&man));
        env->setIntegerVariable(StringId(u"localHostAddr"), hostAddr);
        env->setIntegerVariable(StringId(u"pilotDoid"), pilotDoid);
        link.host = &rig.host();
        link.root = buggy.physics().root();
        buggy.setEnvironment(env);
        buggy.setDoid(kBuggy);
        buggy.setDiraType(sob ? 1 : 2);
        buggy.setPresenceDirectory(rig.directory());
        buggy.riders().setPresences(this);
        giveMembers();
        if (sob)
            buggy.physics().root()->setRecordSink(&link);
        buggy.setRunMode(BuggyOperating);
        buggy.physics().resetAt(rig.now(), Triple(0, VehicleRig::GroundY + 0.62, 0), BuggyFrame());
    }
    ~Copy() { buggy.setRunMode(BuggyFrozen); }

    // The state record's tuning members, as the host hands them to a buggy before it starts.
    void giveMembers()
    {
        for (u32 code : {32u, 33u, 34u, 35u, 36u, 37u, 38u}) {
            PoTbuf* t = BuggyDaspMarshal(BuggyTestMember(code, u"bg/m001bg.model"));
            EXPECT_TRUE(buggy.daspSink()->takeDasp(t, 0, t->length()));
        }
    }
    // Leaves operation and starts again, configured anew as a host configures a buggy (which
    // forgets its dira type and members when it stops), put down at rest where it stands.
    void restart()
    {
        const Triple at = buggy.physics().poseAt(rig.now()).presence;
        buggy.setRunMode(BuggyFrozen);
        buggy.setDiraType(sob ? 1 : 2);
        giveMembers();
        buggy.setRunMode(BuggyOperating);
        ASSERT_EQ(buggy.runMode(), BuggyOperating);
        buggy.physics().resetAt(rig.now(), Triple(at.x(), VehicleRig::GroundY + 0.62, at.z()), BuggyFrame());
    }

    PiWobPresence* findPresence(u64 doid) override { return doid == kDriver ? &driver : nullptr; }
    PixDoidDiraMap* presenceDoidMap() override { return nullptr; }

    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32, u32) override
    {
        if (sob)
            ownDeves.push_back(Bytes(buffer));
        else
            rig.host().sendToSob(TwoCopyRecordKind::Deve, sender, rig.now(), Bytes(buffer));
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32, u32) override
    {
        std::vector<u8> bytes = Bytes(buffer);
        if (sob) {
            ownDanims.push_back(bytes);
            rig.host().send(TwoCopyRecordKind::Danim, rig.now(), std::move(bytes));
        }
        return true;
    }
    // Hands the buggy a record the loopback delivers: a broadcast, an update with its sender, or
    // the physics root's own records.
    void receive(const TwoCopyRecord& r)
    {
        if (r.kind == TwoCopyRecordKind::Danim) {
            PoTbuf* t = Tbuf(r.bytes);
            EXPECT_TRUE(buggy.danimSink()->takeDanim(t, 0, t->length()));
        } else if (r.toSob) {
            PoTbuf* t = Tbuf(r.bytes);
            EXPECT_TRUE(buggy.deveSink()->takeDeve(r.requester, t, 0, t->length()));
        } else {
            link.receive(r);
        }
    }
    // The source's step: then what it sent itself.
    void step()
    {
        buggy.step();
        std::vector<std::vector<u8>> deves, danims;
        deves.swap(ownDeves);
        danims.swap(ownDanims);
        for (const std::vector<u8>& d : deves) {
            PoTbuf* t = Tbuf(d);
            EXPECT_TRUE(buggy.deveSink()->takeDeve(kBuggy, t, 0, t->length()));
        }
        for (const std::vector<u8>& d : danims) {
            PoTbuf* t = Tbuf(d);
            EXPECT_TRUE(buggy.danimSink()->takeDanim(t, 0, t->length()));
        }
    }
    void key(bool down, s32 code)
    {
        UiEvent e;
        e.type = down ? UiEventTypeKeyDown : UiEventTypeKeyUp;
        e.value0 = code;
        buggy.riders().driverControl()->uiHelper().eventSink()->onUiEvent(e);
    }
    PoxSuiTunnel* tunnel() { return buggy.riders().inputTunnel(); }

    VehicleRig& rig;
    bool sob;
    Driver driver;
    StubDiraMan man;
    RovivRecordLink link;
    std::vector<std::vector<u8>> ownDeves, ownDanims;
    Buggy buggy;
};

// The source of truth and its clone, one of them on the driver's client (whose user is
// clientPilot), the other on a host of its own; the input runs four steps ahead of the clock, the
// loopback is two steps long; the driver is seated by the source.
struct Drive
{
    explicit Drive(bool driverOnSob, u64 clientPilot = kDriver)
        : sob(rig, true, driverOnSob ? kDriverHost : kServerHost, driverOnSob ? clientPilot : 0),
          clone(rig, false, driverOnSob ? kServerHost : kDriverHost, driverOnSob ? kOtherUser : clientPilot),
          local(driverOnSob ? sob : clone)
    {
        rig.clock().uiLead = 4;
        rig.host().setSob([this](s64) { sob.step(); });
        rig.host().setSobReceiver([this](const TwoCopyRecord& r) { sob.receive(r); });
        rig.host().setClone([this](s64) { clone.buggy.step(); }, [this](const TwoCopyRecord& r) { clone.receive(r); });
        run(5);
        seatTheDriver();
    }
    void seatTheDriver()
    {
        auto* seat = static_cast<PiWobSeat*>(sob.buggy.getInterface(InterfaceStringId<PiWobSeat>(), 0));
        EXPECT_NE(seat, nullptr);
        if (seat != nullptr)
            seat->getOn(&sob.driver, rig.now() + 1);
        run(40);
        seated = rig.now();
        local.driver.ui.grantAll();
        run(20);  // the engine starts for the seated driver
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            rig.host().step();
            const s64 step = rig.now() - 6;
            samples.push_back({step, SeenBy(sob, step), SeenBy(clone, step)});
        }
    }
    // Three presses up to the top level, then forward held.
    void pressForward()
    {
        for (int press = 0; press < 3; ++press) {
            local.key(true, SwobKeyForward);
            run(2);
            local.key(false, SwobKeyForward);
            run(1);
        }
        local.key(true, SwobKeyForward);
        run(90);
    }

    // Reverse while rolling forward brakes it to a stop.
    void brake()
    {
        local.key(false, SwobKeyForward);
        local.key(true, SwobKeyBack);
        run(150);
        local.key(false, SwobKeyBack);
        run(6);
    }
    // Both machines computed the same controls for every step of the drive, and the clone's buggy
    // was where the source's was, each step read six steps after it (once its records have
    // reached the clone, while both logs still hold it).
    void expectTheSameDrive()
    {
        int differing = 0, apart = 0;
        for (const Sample& m : samples) {
            if (m.step < seated)
                continue;
            differing += BuggyStepsWithOtherControls(m.sob, m.clone, 0, 0);
            apart += Triple::distance(m.sob.presence, m.clone.presence) < 1e-6 ? 0 : 1;
        }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(apart, 0);
    }

    // What each copy had for a step.
    struct Seen
    {
        BuggyUiDasp controls;
        Triple presence;
        BuggyUiDasp controlsAt(s64) const { return controls; }
    };
    struct Sample
    {
        s64 step;
        Seen sob, clone;
    };
    static Seen SeenBy(Copy& c, s64 step)
    {
        return {c.buggy.controlsAt(step), c.buggy.physics().poseAt(step).presence};
    }
    std::vector<Sample> samples;

    VehicleRig rig{2};
    Copy sob;
    Copy clone;
    Copy& local;
    s64 seated = 0;
};

TEST(BuggyTunnelTest, TheDriversKeysOnItsClientDriveTheSourceOfTruthAndTheClientFollows)
{
    Drive d(false);
    // The tunnel's pilot is the driver, on the client's host: the client pilots, the source does not.
    EXPECT_EQ(d.clone.buggy.riders().localSeatAt(d.rig.now()), 0);
    EXPECT_EQ(d.clone.tunnel()->pilotMode(), 2u);
    EXPECT_EQ(d.sob.tunnel()->pilotMode(), 1u);
    EXPECT_FALSE(d.clone.driver.ui.registered.empty());

    d.pressForward();
    const s64 t1 = d.rig.now();
    // Driven on the source of truth, by the keys pressed on the client only.
    EXPECT_NEAR(d.sob.buggy.controlsAt(t1 - 1).gasPedal, BuggyDefaultTuning().ui.pedalAtLevel3, 1e-9);
    const BuggyPose moving = d.sob.buggy.physics().poseAt(t1 - 1);
    EXPECT_LT(moving.presence.z(), -3.0);
    EXPECT_LT(moving.forwardSpeed, -2.0);
    d.brake();
    const s64 t2 = d.rig.now() - 6;
    EXPECT_NEAR(d.sob.buggy.controlsAt(t2).brake, 1.0, 1e-9);
    d.expectTheSameDrive();
}

// The source of truth leaves operation after a drive and starts again: its balls are in its
// physics again, the driver, seated anew, drives it off, and the client follows it as before.
TEST(BuggyTunnelTest, ASourceStoppedAndStartedAgainDrivesAgainAndTheClientFollows)
{
    Drive d(false);
    d.pressForward();
    d.brake();
    PoxRovivRoot* root = d.sob.buggy.physics().root();
    const int balls = BuggyLogUsersNamed(root, "RovivBall");
    EXPECT_EQ(balls, 5);
    const Triple stood = d.sob.buggy.physics().poseAt(d.rig.now()).presence;

    d.sob.restart();
    EXPECT_EQ(BuggyLogUsersNamed(root, "RovivBall"), balls);
    d.run(5);
    // Standing on the ground where it was put down.
    const Triple start = d.sob.buggy.physics().poseAt(d.rig.now()).presence;
    EXPECT_NEAR(start.y(), VehicleRig::GroundY + 0.62, 0.5);
    EXPECT_NEAR(start.z(), stood.z(), 0.1);
    d.seatTheDriver();
    d.pressForward();
    const BuggyPose moving = d.sob.buggy.physics().poseAt(d.rig.now() - 1);
    EXPECT_LT(moving.presence.z() - start.z(), -3.0);
    EXPECT_LT(moving.forwardSpeed, -2.0);
    d.brake();
    d.expectTheSameDrive();
}

// The driver's client also holds the source of truth: the keys drive it there, and the source
// passes them on to the clone, which drives the same.
TEST(BuggyTunnelTest, TheSourcePassesItsLocalDriversKeysOnToTheClone)
{
    Drive d(true);
    EXPECT_EQ(d.sob.buggy.riders().localSeatAt(d.rig.now()), 0);
    EXPECT_EQ(d.sob.tunnel()->pilotMode(), 2u);
    EXPECT_EQ(d.clone.tunnel()->pilotMode(), 1u);
    EXPECT_TRUE(d.clone.driver.ui.registered.empty());

    d.pressForward();
    const s64 t1 = d.rig.now();
    EXPECT_NEAR(d.clone.buggy.controlsAt(t1 - 6).gasPedal, BuggyDefaultTuning().ui.pedalAtLevel3, 1e-9);
    EXPECT_LT(d.sob.buggy.physics().poseAt(t1 - 1).presence.z(), -3.0);
    d.brake();
    EXPECT_NEAR(d.clone.buggy.controlsAt(d.rig.now() - 6).brake, 1.0, 1e-9);
    d.expectTheSameDrive();

    // Put down elsewhere, the buggy starts there with fresh controls.
    EdpropPosOrDel placed{};
    placed.posMode = 0;
    placed.position = Triple(8, VehicleRig::GroundY + 0.62, 0);
    ASSERT_NE(d.sob.buggy.controlsAt(d.rig.now()).brake, 0.0);
    ASSERT_TRUE(d.sob.buggy.setEdpropPosOrDel(placed));
    const BuggyUiDasp fresh = d.sob.buggy.controlsAt(d.rig.now());
    EXPECT_EQ(fresh.brake, 0.0);
    EXPECT_EQ(fresh.bits, 0u);
    EXPECT_EQ(fresh.elapsedTimeSinceGasPedalEvent, 0u);
}

// The client's updates carry its user's doid; one that is not the driver's is dropped as forged,
// and the source of truth stays where it stood.
TEST(BuggyTunnelTest, UpdatesFromAnotherThanTheDriverAreDropped)
{
    TestLogCapture log;
    Drive d(false, 0x66);
    const Triple start = d.sob.buggy.physics().poseAt(d.rig.now()).presence;
    d.pressForward();
    const BuggyPose p = d.sob.buggy.physics().poseAt(d.rig.now() - 1);
    EXPECT_LT(Triple::distance(p.presence, start), 0.05);
    EXPECT_EQ(d.sob.buggy.controlsAt(d.rig.now() - 1).gasPedal, 0.0);
    EXPECT_TRUE(log.contains("from wrong authDoid 102 (expecting 97), was this forged?"));
    // The client follows the source: its buggy stands too.
    EXPECT_LT(Triple::distance(d.clone.buggy.physics().poseAt(d.rig.now() - 6).presence, start), 0.05);
}

// The tunnel's set-up: made with the buggy, started with its physics, a user of the physics log
// once however often the buggy starts (as is the engine), a peer of the root only while operating.
TEST(BuggyTunnelTest, TheTunnelIsAPartOfTheBuggyAndOfItsPhysics)
{
    VehicleRig rig;
    Copy one(rig, true, kServerHost, 0);
    PoxSuiTunnel* tunnel = one.tunnel();
    ASSERT_NE(tunnel, nullptr);
    PoxRovivRoot* root = one.buggy.physics().root();
    auto isPeer = [&] {
        PixRovivVsnPeer* peers[32] = {};
        const u32 n = root->vsnPeers(peers, 32);
        for (u32 i = 0; i < n && i < 32; ++i)
            if (peers[i] == tunnel->vsnPeer())
                return true;
        return false;
    };
    auto tunnelUsers = [&] { return BuggyLogUsersNamed(root, "SuiTunnel"); };
    EXPECT_EQ(tunnel->subthob()->runMode(), RunModeOperating);
    EXPECT_EQ(tunnelUsers(), 1);
    EXPECT_TRUE(isPeer());
    // Nobody drives: the buggy's host is not the pilot's.
    EXPECT_EQ(tunnel->pilotMode(), 1u);
    for (int i = 0; i < 3; ++i)
        rig.host().step();

    one.buggy.setRunMode(BuggyFrozen);
    EXPECT_FALSE(isPeer());
    one.giveMembers();
    one.buggy.setRunMode(BuggyOperating);
    ASSERT_EQ(one.buggy.runMode(), BuggyOperating);
    EXPECT_TRUE(isPeer());
    EXPECT_EQ(tunnelUsers(), 1);
    EXPECT_EQ(one.tunnel(), tunnel);
    // So are the engine and the driver control's controls (both named "Buggy").
    EXPECT_EQ(BuggyLogUsersNamed(root, "Buggy"), 2);

    // A tunnel a test gives instead is not the buggy's part.
    one.buggy.riders().setInputTunnel(nullptr);
    EXPECT_EQ(one.buggy.riders().inputTunnelPart(), nullptr);
    EXPECT_EQ(one.buggy.riders().driverControl(), nullptr);
}

}  // namespace
