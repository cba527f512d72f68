// The buggy object with its own riders: an avatar gets on the driver's seat through the seat
// helper, the seat helpers' decisions reach a clone as the buggy's broadcasts, the driver's keys
// drive both copies with the same controls, and getting off ends the drive.
#include "Buggy/Buggy.h"
#include "Buggy/test/BuggyTestControls.h"
#include "Buggy/test/BuggyTestFacts.h"
#include "Buggy/test/BuggyTestForceFeedback.h"
#include "Buggy/test/BuggyTestMember.h"
#include "ControlPanel/test/SpeedGaugeScene.h"
#include "Env/EnvAccessors.h"
#include "Viewer/PixViewer.h"

#include "Fid/Fid.h"
#include "TestLogCapture.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"

#include "AnsweringDoidDiraMap.h"
#include "KeepingTbufSink.h"
#include "RecordingRenderer.h"
#include "RegisteringViewer.h"
#include "RecordingAboutProductAssistant.h"
#include "RecordingDataDrivenSysMesgs.h"
#include "RecordingWobUiEvents.h"
#include "RecordingXmlServices.h"
#include "RidingAvatar.h"
#include "RovivRecordLink.h"
#include "StepMapSuiTunnel.h"
#include "VehicleRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr u64 kBuggy = 0x7a13;
constexpr u64 kDriver = 0x51;
constexpr u64 kPassenger = 0x52;

// The avatar as one copy sees it: the local user's (pilot mode 2) on the source, another's on the
// clone.
struct Avatar final : RidingAvatar
{
    explicit Avatar(u64 d = kDriver) : RidingAvatar(d, VehicleRig::StartStep)
    {
        position = Triple(0, VehicleRig::GroundY, 0);
    }
};

// Keeps the broadcasts the buggy sends, to be handed to the copies.
struct Broadcasts final : PiTbufSink
{
    bool doTbuf(PoTbuf* tbuf) override
    {
        BuggyDanim r{};
        unsigned used = 0;
        EXPECT_EQ(BuggyDanimDemarshal(tbuf, 0, tbuf->length(), &r, &used), Ok);
        tbuf->deleteMe(TBUF_HERE);
        pending.push_back(r);
        ++sent;
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(); }
    std::vector<BuggyDanim> pending;
    int sent = 0;
};

BuggyDasp Member(u32 code)
{
    return BuggyTestMember(code, u"bg/m001bg.model");
}

// ownLookup: riders are found as the buggy finds them itself, through the environment's doid map.
struct Copy final : PixDswobPresenceLookup
{
    Copy(VehicleRig& rig, u32 diraType, PixEnvironment* env, bool ownLookup = false)
    {
        avatar.mode = diraType == 1 ? 2 : 0;
        link.host = &rig.host();
        link.root = buggy.physics().root();
        buggy.setEnvironment(env);
        buggy.setDoid(kBuggy);
        buggy.setDiraType(diraType);
        buggy.setPresenceDirectory(rig.directory());
        if (!ownLookup)
            buggy.riders().setPresences(this);
        buggy.riders().setRecordSinks(&events, &broadcasts);
        buggy.riders().setInputTunnel(&tunnel);
        buggy.riders().setUiEvents(&ui);
        for (u32 code : {32u, 33u, 34u, 35u, 36u, 37u, 38u}) {
            PoTbuf* t = BuggyDaspMarshal(Member(code));
            EXPECT_TRUE(buggy.daspSink()->takeDasp(t, 0, t->length()));
        }
        if (diraType == 1)
            buggy.physics().root()->setRecordSink(&link);
        buggy.setRunMode(BuggyOperating);
        buggy.physics().resetAt(rig.now(), Triple(0, VehicleRig::GroundY + 0.62, 0), BuggyFrame());
    }
    ~Copy() { buggy.setRunMode(BuggyFrozen); }
    PiWobPresence* findPresence(u64 doid) override
    {
        return doid == kDriver ? &avatar : doid == kPassenger ? &passenger : nullptr;
    }
    void key(bool down, s32 code)
    {
        UiEvent e;
        e.type = down ? UiEventTypeKeyDown : UiEventTypeKeyUp;
        e.value0 = code;
        buggy.riders().driverControl()->uiHelper().eventSink()->onUiEvent(e);
    }

    Avatar avatar;
    Avatar passenger{kPassenger};
    Broadcasts events;
    Broadcasts broadcasts;
    StepMapSuiTunnel tunnel;
    RecordingWobUiEventManager ui;
    RovivRecordLink link;
    Buggy buggy;
};

// The source's decisions reach the source at once and the clone a step later (through toClone);
// the clone's tunnel sees the source's actions.
void RelaySourceAndClone(VehicleRig& rig, Copy& sob, Copy& clone, std::vector<BuggyDanim>& toClone)
{
    auto deliver = [](Copy& c, const BuggyDanim& r) {
        PoTbuf* t = BuggyDanimMarshal(r);
        EXPECT_TRUE(c.buggy.danimSink()->takeDanim(t, 0, t->length()));
    };
    rig.host().setSob([&sob, &toClone, deliver](s64 now) {
        sob.tunnel.now = static_cast<u64>(now);
        sob.buggy.step();
        for (const auto& b : sob.broadcasts.pending) {
            deliver(sob, b);
            toClone.push_back(b);
        }
        sob.broadcasts.pending.clear();
    });
    rig.host().setClone(
        [&sob, &clone, &toClone, deliver](s64 now) {
            for (const auto& b : toClone)
                deliver(clone, b);
            toClone.clear();
            clone.tunnel.now = static_cast<u64>(now);
            clone.tunnel.actions = sob.tunnel.actions;
            clone.buggy.step();
        },
        [&clone](const TwoCopyRecord& r) { clone.link.receive(r); });
}

TEST(BuggyRidersTest, AnAvatarGetsOnDrivesByKeysAndBothCopiesAgree)
{
    VehicleRig rig(2);
    const s64 t0 = rig.now();
    Copy sob(rig, 1, rig.sobEnvironment());
    Copy clone(rig, 2, rig.cloneEnvironment());
    ASSERT_EQ(sob.buggy.runMode(), BuggyOperating);
    ASSERT_EQ(clone.buggy.runMode(), BuggyOperating);
    std::vector<BuggyDanim> toClone;
    RelaySourceAndClone(rig, sob, clone, toClone);
    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i)
            rig.host().step();
    };
    run(5);
    EXPECT_EQ(sob.buggy.vehicleDriver(static_cast<u64>(rig.now())), 0u);

    PiWobSeat* driverSeat =
        static_cast<PiWobSeat*>(sob.buggy.getInterface(InterfaceStringId<PiWobSeat>(), 0));
    ASSERT_NE(driverSeat, nullptr);
    driverSeat->getOn(&sob.avatar, rig.now() + 1);
    run(40);
    const s64 seated = rig.now();
    EXPECT_EQ(sob.buggy.vehicleDriver(static_cast<u64>(seated)), kDriver);
    EXPECT_EQ(clone.buggy.vehicleDriver(static_cast<u64>(seated - 2)), kDriver);
    EXPECT_EQ(sob.buggy.driverSeatStateAt(seated), 3u);
    EXPECT_EQ(clone.buggy.driverSeatStateAt(seated - 2), 3u);
    EXPECT_EQ(sob.buggy.riders().localSeatAt(seated), 0);
    EXPECT_EQ(clone.buggy.riders().localSeatAt(seated), -1);
    EXPECT_GT(sob.broadcasts.sent, 0);
    // The local driver's keys are read once seated.
    ASSERT_FALSE(sob.ui.registered.empty());
    EXPECT_TRUE(clone.ui.registered.empty());
    sob.ui.grantAll();

    run(20);  // the engine starts for the seated driver
    for (int press = 0; press < 3; ++press) {
        sob.key(true, SwobKeyForward);
        run(2);
        sob.key(false, SwobKeyForward);
        run(1);
    }
    sob.key(true, SwobKeyForward);
    run(90);
    const s64 t1 = rig.now();
    EXPECT_NEAR(sob.buggy.controlsAt(t1 - 1).gasPedal, BuggyDefaultTuning().ui.pedalAtLevel3, 1e-9);
    const BuggyPose moving = sob.buggy.physics().poseAt(t1 - 1);
    EXPECT_LT(moving.presence.z(), -3.0);
    EXPECT_LT(moving.forwardSpeed, -2.0);
    sob.key(false, SwobKeyForward);
    sob.key(true, SwobKeyBack);
    run(150);
    sob.key(false, SwobKeyBack);
    run(4);
    const s64 t2 = rig.now() - 4;
    EXPECT_EQ(BuggyStepsWithOtherControls(sob.buggy, clone.buggy, t0 + 1, t2 - 1), 0);
    const BuggyPose p = sob.buggy.physics().poseAt(t2);
    const BuggyPose c = clone.buggy.physics().poseAt(t2);
    EXPECT_NEAR(c.presence.x(), p.presence.x(), 1e-9);
    EXPECT_NEAR(c.presence.z(), p.presence.z(), 1e-9);

    // Stopped: the action key lets the driver off; the seat is empty on both copies.
    ASSERT_LE(std::abs(sob.buggy.physics().forwardSpeedAt(rig.now())), 1.0);
    sob.key(true, SwobKeyAction);
    run(10);
    EXPECT_EQ(sob.buggy.vehicleDriver(static_cast<u64>(rig.now())), 0u);
    EXPECT_EQ(clone.buggy.vehicleDriver(static_cast<u64>(rig.now() - 2)), 0u);
    EXPECT_EQ(sob.buggy.riders().localSeatAt(rig.now()), -1);
}

// A clone shown 10 steps behind the world (the clock's step for its position): its seats and its
// driver control go by the step it is shown at, so the driver seated on the source becomes the
// clone's seat's rider when that step reaches the seating, not when the world's step does.
TEST(BuggyRidersTest, AClonesSeatsGoByTheStepItIsShownAt)
{
    VehicleRig rig(2);
    Copy sob(rig, 1, rig.sobEnvironment());
    Copy clone(rig, 2, rig.cloneEnvironment());
    std::vector<BuggyDanim> toClone;
    RelaySourceAndClone(rig, sob, clone, toClone);
    auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            rig.clock().stepForPosition = rig.now() + 1 - 10;
            rig.host().step();
        }
    };
    run(40);
    EXPECT_EQ(clone.buggy.viewStep(), rig.now() - 10);
    // The driver control reads the same step.
    EXPECT_EQ(static_cast<PixBuggyUiOwner&>(clone.buggy.riders()).currentStep(), rig.now() - 10);
    sob.buggy.riders().seatHelper(0)->seat()->getOn(&sob.avatar, rig.now() + 1);
    BuggySeat& seat = clone.buggy.riders().seat(0);
    std::vector<s64> wrong;
    int lagged = 0;
    for (int i = 0; i < 60; ++i) {
        run(1);
        const s64 shown = clone.buggy.viewStep();
        if (seat.lastRider() != seat.riderAt(shown))
            wrong.push_back(rig.now());
        if (seat.riderAt(shown) != seat.riderAt(rig.now()))
            ++lagged;
    }
    EXPECT_EQ(wrong, std::vector<s64>{});
    EXPECT_GT(lagged, 0);
    EXPECT_EQ(seat.lastRider(), kDriver);
}

// A source of truth alone: its decisions come straight back to it.
struct Alone
{
    // prepare: what the source's environment holds before its buggy starts.
    explicit Alone(const std::function<void(PixEnvironment*)>& prepare = nullptr, bool ownLookup = false)
        : sob(rig, 1, Prepared(rig, prepare), ownLookup)
    {
        rig.host().setSob([&](s64 now) {
            sob.tunnel.now = static_cast<u64>(now);
            sob.buggy.step();
            std::vector<BuggyDanim> decided;
            decided.swap(sob.broadcasts.pending);
            for (const BuggyDanim& r : decided) {
                PoTbuf* t = BuggyDanimMarshal(r);
                EXPECT_TRUE(sob.buggy.danimSink()->takeDanim(t, 0, t->length()));
            }
        });
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            rig.host().step();
    }
    u64 riderOf(int seat) { return sob.buggy.riders().seat(seat).riderAt(rig.now()); }
    static PixEnvironment* Prepared(VehicleRig& rig, const std::function<void(PixEnvironment*)>& prepare)
    {
        if (prepare)
            prepare(rig.sobEnvironment());
        return rig.sobEnvironment();
    }

    VehicleRig rig{0};
    Copy sob;
};

TEST(BuggyRidersTest, NobodyGetsOnInsideTheNoBoardingWindow)
{
    Alone a;
    a.run(3);
    const u64 now = static_cast<u64>(a.rig.now());
    a.sob.buggy.setVehicleStepRange(now, now + 30);
    a.sob.buggy.riders().seatHelper(0)->seat()->getOn(&a.sob.avatar, a.rig.now() + 1);
    a.run(10);
    EXPECT_EQ(a.riderOf(0), 0u);
    // After the window the same request seats the driver.
    a.run(25);
    a.sob.buggy.riders().seatHelper(0)->seat()->getOn(&a.sob.avatar, a.rig.now() + 1);
    a.run(10);
    EXPECT_EQ(a.riderOf(0), kDriver);
}

// Riders found through the doid map, as the buggy finds them: the local driver's object ends
// while seated. Nothing calls it again: the seat shows nobody, the driver's keys are let go, and
// the source of truth lets the seat go once the rider stays missing.
TEST(BuggyRidersTest, ARiderWhoseObjectEndsWhileSeatedIsNeverCalledAgain)
{
    AnsweringDoidDiraMap map;
    auto driver = std::make_unique<Avatar>(kDriver);
    map.offer<PiWobPresence>(kDriver, static_cast<PiWobPresence*>(driver.get()));
    Alone a(
        [&](PixEnvironment* env) {
            env->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map), true);
        },
        true);
    a.run(3);
    a.sob.buggy.riders().seatHelper(0)->seat()->getOn(driver.get(), a.rig.now() + 1);
    a.run(40);
    DswobSeatHelper* seat = a.sob.buggy.riders().seatHelper(0);
    ASSERT_EQ(a.riderOf(0), kDriver);
    ASSERT_EQ(seat->localState(), 3);
    ASSERT_EQ(a.sob.buggy.riders().localSeatAt(a.rig.now()), 0);
    ASSERT_FALSE(a.sob.ui.registered.empty());

    map.end(kDriver);
    driver.reset();
    a.run(40);
    EXPECT_EQ(seat->localState(), 0);
    EXPECT_EQ(seat->localRider(), nullptr);
    EXPECT_EQ(seat->riderAt(a.rig.now()), nullptr);
    EXPECT_EQ(a.sob.ui.unregistered.size(), a.sob.ui.registered.size());

    a.run(static_cast<int>(DswobActionHelper::MissingPresenceLimit));
    EXPECT_EQ(a.riderOf(0), 0u);
    EXPECT_EQ(a.sob.buggy.vehicleDriver(static_cast<u64>(a.rig.now())), 0u);
}

TEST(BuggyRidersTest, SeatFacesByIndex)
{
    Alone a;
    const StringId seatFace = InterfaceStringId<PiWobSeat>();
    for (int seat = 0; seat < BuggySeatCount; ++seat)
        EXPECT_EQ(a.sob.buggy.getInterface(seatFace, seat), a.sob.buggy.riders().seatHelper(seat)->seat()) << seat;
    EXPECT_EQ(a.sob.buggy.getInterface(seatFace, -1), a.sob.buggy.riders().seatHelper(0)->seat());
    EXPECT_EQ(a.sob.buggy.getInterface(seatFace, 4), nullptr);
}

TEST(BuggyRidersTest, TheDriverCannotAlsoTakeAPassengerSeat)
{
    Alone a;
    a.run(3);
    a.sob.buggy.riders().seatHelper(0)->seat()->getOn(&a.sob.avatar, a.rig.now() + 1);
    a.run(10);
    ASSERT_EQ(a.riderOf(0), kDriver);
    for (int seat = 1; seat < BuggySeatCount; ++seat) {
        a.sob.buggy.riders().seatHelper(seat)->seat()->getOn(&a.sob.avatar, a.rig.now() + 1);
        a.run(5);
        EXPECT_EQ(a.riderOf(seat), 0u) << seat;
        EXPECT_EQ(a.riderOf(0), kDriver);
    }
    EXPECT_EQ(a.sob.buggy.riders().localSeatAt(a.rig.now()), 0);
}

// The operating buggy answers "onRepossession" for its doid: each rider (here the driver and the
// passenger of the back left seat) is sent the repossession message with the buggy's name, from
// the buggy, and the request is answered as done. An empty buggy only answers. Leaving operation
// withdraws the registration.
TEST(BuggyRidersTest, RepossessionTellsEachRiderAndAnswers)
{
    RecordingXmlServices xml;
    RecordingDataDrivenSysMesgs messages;
    Alone a([&](PixEnvironment* env) {
        SetVersionedXmlServiceMan(env, &xml);
        SetSysMesgSender(env, &messages);
    });
    ASSERT_NE(xml.provider, nullptr);
    EXPECT_EQ(xml.name, "onRepossession");
    EXPECT_FALSE(xml.versioned);
    EXPECT_EQ(xml.doid, kBuggy);
    PoTbuf* named = nullptr;
    const std::string text = "BuggyDasp={code=5 name={name=\"Dune\"}}\n";
    ASSERT_GT(a.sob.buggy.daspPrettyParse(named, text.c_str(), static_cast<int>(text.size())), 0u);
    ASSERT_TRUE(a.sob.buggy.daspSink()->takeDasp(named, 0, named->length()));
    a.run(3);

    // Nobody aboard: no message, the request is still answered.
    EXPECT_EQ(xml.fetch(), "");
    EXPECT_TRUE(messages.sent.empty());

    a.sob.buggy.riders().seatHelper(0)->seat()->getOn(&a.sob.avatar, a.rig.now() + 1);
    a.run(10);
    a.sob.passenger.mode = 0;
    a.sob.buggy.riders().seatHelper(2)->seat()->getOn(&a.sob.passenger, a.rig.now() + 1);
    a.run(10);
    ASSERT_EQ(a.riderOf(0), kDriver);
    ASSERT_EQ(a.riderOf(2), kPassenger);
    EXPECT_EQ(xml.fetch(), "");
    const std::u16string message = u"System Message: The $buggyName has been repossessed by its owner.";
    const std::vector<RecordingDataDrivenSysMesgs::Sent> told = {{message, kDriver, kBuggy},
                                                                 {message, kPassenger, kBuggy}};
    EXPECT_EQ(messages.sent, told);
    EXPECT_EQ(messages.argument(0, u"buggyName"), u"Dune");
    EXPECT_EQ(messages.argument(1, u"buggyName"), u"Dune");
    EXPECT_EQ(xml.answers.size(), 2u);

    a.sob.buggy.setRunMode(BuggyFrozen);
    EXPECT_EQ(xml.provider, nullptr);
    SetSysMesgSender(a.rig.sobEnvironment(), nullptr);
    SetVersionedXmlServiceMan(a.rig.sobEnvironment(), nullptr);
}

// The interactions an avatar is offered, by index, as (name, shown).
std::vector<std::pair<std::u16string, bool>> Offered(PiWobInteractable* face, PiWobAvatar* avatar)
{
    std::vector<std::pair<std::u16string, bool>> out;
    for (int n = 0; n < face->numInteractions(avatar); ++n) {
        bool shown = true;
        const StringId name = face->interaction(n, avatar, &shown);
        out.emplace_back(name.chars() ? std::u16string(name.chars()) : u"", shown);
    }
    return out;
}

// An empty buggy offers driving and the three passenger seats; the driver who got on through
// "Drive" is offered "Get out" and no seat, and leaves through it.
TEST(BuggyRidersTest, InteractionsOfferTheSeatsAndGettingOut)
{
    Alone a;
    a.run(3);
    auto* face = static_cast<PiWobInteractable*>(a.sob.buggy.getInterface(InterfaceStringId<PiWobInteractable>(), 0));
    ASSERT_NE(face, nullptr);
    using Offer = std::vector<std::pair<std::u16string, bool>>;
    EXPECT_EQ(Offered(face, &a.sob.avatar), (Offer{{u"Get out", false},
                                                   {u"Drive", true},
                                                   {u"Lock", false},
                                                   {u"Ride shotgun", true},
                                                   {u"Ride back left", true},
                                                   {u"Ride back right", true},
                                                   {u"Unknown", false},
                                                   {u"Unknown", false},
                                                   {u"About", false}}));
    EXPECT_EQ(face->defaultInteraction(&a.sob.avatar), 1);

    ASSERT_TRUE(face->executeNthInteraction(1, &a.sob.avatar));
    a.run(10);
    ASSERT_EQ(a.riderOf(0), kDriver);
    const Offer seated = Offered(face, &a.sob.avatar);
    EXPECT_EQ(seated[0], (std::pair<std::u16string, bool>{u"Get out", true}));
    for (int n : {1, 3, 4, 5})
        EXPECT_FALSE(seated[n].second) << n;
    EXPECT_EQ(face->defaultInteraction(&a.sob.avatar), 0);
    // Another avatar may still take a passenger seat but not the driver's.
    a.sob.passenger.mode = 0;
    const Offer other = Offered(face, &a.sob.passenger);
    EXPECT_FALSE(other[0].second);
    EXPECT_FALSE(other[1].second);
    EXPECT_TRUE(other[3].second);

    ASSERT_TRUE(face->executeNthInteraction(0, &a.sob.avatar));
    a.run(30);
    EXPECT_EQ(a.riderOf(0), 0u);
    EXPECT_FALSE(face->executeNthInteraction(0, &a.sob.avatar));  // riding nothing: nothing to leave
}

// Locking: in its owner's zone a locked buggy reads "Locked" to others, who cannot get on through
// it, and "Drive" to the owner; only the owner is offered "Unlock", and only when the buggy's
// doesUnlock is set. The lock interaction asks the source of truth for the other lock state.
TEST(BuggyRidersTest, LockInteractionsFollowTheOwnerTheZoneAndDoesUnlock)
{
    Alone a;
    KeepingTbufSink events;
    a.sob.buggy.riders().setRecordSinks(&events, &a.sob.broadcasts);
    auto give = [&](const BuggyDasp& r) {
        PoTbuf* t = BuggyDaspMarshal(r);
        ASSERT_TRUE(a.sob.buggy.daspSink()->takeDasp(t, 0, t->length()));
    };
    BuggyDasp owner{};
    owner.code = 0;
    owner.dStatic.ownerDoid = kDriver;
    give(owner);
    BuggyDasp props = Member(32);
    props.physProps.isLocked = 1;
    give(props);
    a.run(3);
    auto* face = static_cast<PiWobInteractable*>(a.sob.buggy.getInterface(InterfaceStringId<PiWobInteractable>(), 0));
    a.sob.passenger.mode = 0;
    bool shown = false;

    struct Case
    {
        bool zone;
        u32 doesUnlock;
        const char16_t* othersSee;
        bool ownerOfferedUnlock;
    };
    const Case cases[] = {
        {false, 1, u"Drive", false},
        {true, 0, u"Locked", false},
        {true, 1, u"Locked", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.doesUnlock);
        a.sob.buggy.setInOwnerZone(c.zone);
        BuggyDasp ui = Member(37);
        ui.ui.doesUnlock = c.doesUnlock;
        give(ui);
        EXPECT_EQ(std::u16string(face->interaction(1, &a.sob.passenger, &shown).chars()), c.othersSee);
        EXPECT_EQ(std::u16string(face->interaction(1, &a.sob.avatar, &shown).chars()), u"Drive");
        EXPECT_EQ(std::u16string(face->interaction(2, &a.sob.avatar, &shown).chars()), u"Unlock");
        EXPECT_EQ(shown, c.ownerOfferedUnlock);
        face->interaction(2, &a.sob.passenger, &shown);
        EXPECT_FALSE(shown);
    }
    // Locked against the passenger: "Drive" does not seat it.
    EXPECT_FALSE(face->executeNthInteraction(1, &a.sob.passenger));
    a.run(10);
    EXPECT_EQ(a.riderOf(0), 0u);

    // Only the owner may ask for it.
    EXPECT_FALSE(face->executeNthInteraction(2, &a.sob.passenger));
    EXPECT_TRUE(events.records.empty());
    ASSERT_TRUE(face->executeNthInteraction(2, &a.sob.avatar));
    ASSERT_EQ(events.records.size(), 1u);
    BuggyDeve asked{};
    unsigned used = 0;
    ASSERT_EQ(BuggyDeveDemarshal(events.records[0].data(), static_cast<unsigned>(events.records[0].size()), &asked,
                                 &used),
              Ok);
    EXPECT_EQ(asked.code, 33u);
    EXPECT_EQ(asked.isLocked.isLocked, 0u);
    a.sob.buggy.riders().setRecordSinks(&a.sob.events, &a.sob.broadcasts);
}

// "About" is offered once the buggy has a product and shows that product's page; by name, "About"
// and "use" are taken and any other name is refused.
TEST(BuggyRidersTest, AboutAndNamedInteractions)
{
    RecordingAboutProductAssistant about;
    Alone a([&](PixEnvironment* env) { SetClientAboutProductAssistant(env, &about); });
    a.run(3);
    auto* face = static_cast<PiWobInteractable*>(a.sob.buggy.getInterface(InterfaceStringId<PiWobInteractable>(), 0));
    bool shown = true;
    face->interaction(8, &a.sob.avatar, &shown);
    EXPECT_FALSE(shown);
    BuggyDasp product{};
    product.code = 0;
    product.dStatic.productId = 0x5151;
    PoTbuf* t = BuggyDaspMarshal(product);
    ASSERT_TRUE(a.sob.buggy.daspSink()->takeDasp(t, 0, t->length()));
    EXPECT_EQ(std::u16string(face->interaction(8, &a.sob.avatar, &shown).chars()), u"About");
    EXPECT_TRUE(shown);
    ASSERT_TRUE(face->executeNthInteraction(8, &a.sob.avatar));
    EXPECT_TRUE(face->executeNamedInteraction(GetStringId(u"About"), &a.sob.avatar));
    const std::vector<RecordingAboutProductAssistant::Page> pages = {{"product", 0x5151}, {"product", 0x5151}};
    EXPECT_EQ(about.pages, pages);
    EXPECT_TRUE(face->executeNamedInteraction(GetStringId(u"use"), &a.sob.avatar));
    TestLogCapture log(u"Buggy");
    EXPECT_FALSE(face->executeNamedInteraction(GetStringId(u"Honk"), &a.sob.avatar));
    EXPECT_TRUE(log.has(u"Buggy::executeNamedInteraction does not take interaction Honk\n", 3));
    SetClientAboutProductAssistant(a.rig.sobEnvironment(), nullptr);
}

TEST(BuggyRidersTest, WidenedStepIsTheNearestWithTheLowBits)
{
    struct Case
    {
        u32 low;
        s64 near;
        s64 step;
    };
    const Case cases[] = {
        {0x010, 0x5000, 0x5010}, {0x010, 0x5FF0, 0x6010}, {0xFF0, 0x5010, 0x4FF0}, {0x123, 0x7123, 0x7123},
        {0x7FF, 0x5000, 0x57FF}, {0x801, 0x5000, 0x4801},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuggyWidenStep(c.low, c.near), c.step) << std::hex << c.low << " near " << c.near;
}

TEST(BuggyRidersTest, AThrownGetOffIsDecidedByTheSourceAndReleasesTheSeatAtItsStep)
{
    Alone a;
    a.run(3);
    a.sob.buggy.riders().seatHelper(0)->seat()->getOn(&a.sob.avatar, a.rig.now() + 1);
    a.run(10);
    ASSERT_EQ(a.riderOf(0), kDriver);
    const s64 at = a.rig.now() + 3;
    BuggyDeve request{};
    request.code = 16;
    request.getOff.seat = 0;
    request.getOff.thrown = 1;
    request.getOff.thrownStep = static_cast<u32>(at) & 0xFFF;
    PoTbuf* t = BuggyDeveMarshal(request);
    ASSERT_TRUE(a.sob.buggy.deveSink()->takeDeve(kDriver, t, 0, t->length()));
    ASSERT_EQ(a.sob.broadcasts.pending.size(), 1u);
    EXPECT_EQ(a.sob.broadcasts.pending[0].code, 32u);
    EXPECT_EQ(a.sob.broadcasts.pending[0].getOff.thrownStep, static_cast<u32>(at) & 0xFFF);
    a.run(6);
    DswobSeatHelper* driver = a.sob.buggy.riders().seatHelper(0);
    EXPECT_EQ(driver->riderDoidAt(at - 1), kDriver);
    EXPECT_EQ(driver->riderDoidAt(at), 0u);
    EXPECT_EQ(a.riderOf(0), 0u);
}

// The source of truth takes a lock request from the owner only.
TEST(BuggyRidersTest, OnlyTheOwnersLockRequestLocksTheBuggy)
{
    Alone a;
    BuggyDasp owner{};
    owner.code = 0;
    owner.dStatic.ownerDoid = kDriver;
    PoTbuf* ownerRecord = BuggyDaspMarshal(owner);
    ASSERT_TRUE(a.sob.buggy.daspSink()->takeDasp(ownerRecord, 0, ownerRecord->length()));
    a.run(3);
    auto request = [&](u64 sender, u32 lock) {
        BuggyDeve r{};
        r.code = 33;
        r.isLocked.isLocked = lock;
        PoTbuf* t = BuggyDeveMarshal(r);
        ASSERT_TRUE(a.sob.buggy.deveSink()->takeDeve(sender, t, 0, t->length()));
    };
    request(kPassenger, 1);
    EXPECT_FALSE(a.sob.buggy.locked());
    request(0, 1);
    EXPECT_FALSE(a.sob.buggy.locked());
    request(kDriver, 1);
    EXPECT_TRUE(a.sob.buggy.locked());
    request(kPassenger, 0);
    EXPECT_TRUE(a.sob.buggy.locked());
    request(kDriver, 0);
    EXPECT_FALSE(a.sob.buggy.locked());
}

// A buggy that only passengers ride is in use: it is not returned to its owner under them.
TEST(BuggyRidersTest, APassengerAloneKeepsTheBuggyInUse)
{
    Alone a;
    a.run(3);
    auto* face = static_cast<PixWobAutoRepossessable*>(
        a.sob.buggy.getInterface(InterfaceStringId<PixWobAutoRepossessable>(), 0));
    ASSERT_NE(face, nullptr);
    a.run(100);
    EXPECT_FALSE(face->inUse());
    a.sob.passenger.mode = 0;
    a.sob.buggy.riders().seatHelper(2)->seat()->getOn(&a.sob.passenger, a.rig.now() + 1);
    a.run(10);
    ASSERT_EQ(a.riderOf(2), kPassenger);
    ASSERT_EQ(a.riderOf(0), 0u);
    a.run(100);
    EXPECT_TRUE(face->inUse());
}

TEST(BuggyRidersTest, AClonePassesNoGetOffOn)
{
    VehicleRig rig;
    Copy clone(rig, 2, rig.cloneEnvironment());
    BuggyDeve request{};
    request.code = 16;
    request.getOff.thrown = 1;
    PoTbuf* t = BuggyDeveMarshal(request);
    ASSERT_TRUE(clone.buggy.deveSink()->takeDeve(kDriver, t, 0, t->length()));
    EXPECT_TRUE(clone.broadcasts.pending.empty());
}

TEST(BuggyRidersTest, APassengerWithADriverAndTheEndedDriveAreFacts)
{
    Alone a;
    BuggyTestFacts facts;
    SetDataWarehouseFactSender(a.rig.sobEnvironment(), &facts);
    a.sob.passenger.mode = 0;
    a.run(3);
    PiWobSeat* driverSeat = a.sob.buggy.riders().seatHelper(0)->seat();
    driverSeat->getOn(&a.sob.avatar, a.rig.now() + 1);
    a.run(5);
    a.sob.buggy.riders().seatHelper(2)->seat()->getOn(&a.sob.passenger, a.rig.now() + 1);
    a.run(30);  // seated once it has come up to the seat
    ASSERT_EQ(a.riderOf(2), kPassenger);
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].code, 132u);
    EXPECT_EQ(facts.facts[0].doid, kDriver);
    EXPECT_EQ(BuggyFactNumber(facts.facts[0].query, u"passengerId"), kPassenger);
    EXPECT_EQ(BuggyFactNumber(facts.facts[0].query, u"vehicleObjectId"), kBuggy);

    driverSeat->getOff(&a.sob.avatar, a.rig.now() + 1);
    a.run(5);
    ASSERT_EQ(a.riderOf(0), 0u);
    ASSERT_EQ(facts.facts.size(), 2u);
    EXPECT_EQ(facts.facts[1].code, 213u);
    EXPECT_EQ(facts.facts[1].doid, kDriver);
    EXPECT_EQ(BuggyFactNumber(facts.facts[1].query, u"driverDoid"), kDriver);
    EXPECT_EQ(BuggyFactNumber(facts.facts[1].query, u"numNonDriverPassengers"), 1u);
    SetDataWarehouseFactSender(a.rig.sobEnvironment(), nullptr);
}

TEST(BuggyRidersTest, TheLocalDriversForceFeedbackIsMadeWhileSeatedOnly)
{
    Alone a;
    BuggyTestForceFeedback device;
    a.sob.buggy.riders().setForceFeedbackDevice(&device);
    a.sob.passenger.mode = 0;  // another user's avatar
    a.run(3);
    PiWobSeat* driverSeat = a.sob.buggy.riders().seatHelper(0)->seat();
    driverSeat->getOn(&a.sob.passenger, a.rig.now() + 1);
    a.run(30);
    ASSERT_EQ(a.riderOf(0), kPassenger);
    EXPECT_TRUE(device.periodics.empty());
    EXPECT_FALSE(a.sob.buggy.riders().forceFeedback().on());
    driverSeat->getOff(&a.sob.passenger, a.rig.now() + 1);
    a.run(5);
    ASSERT_EQ(a.riderOf(0), 0u);

    driverSeat->getOn(&a.sob.avatar, a.rig.now() + 1);
    a.run(30);
    ASSERT_EQ(a.riderOf(0), kDriver);
    EXPECT_TRUE(a.sob.buggy.riders().forceFeedback().on());
    ASSERT_EQ(device.periodics.size(), 3u);
    ASSERT_EQ(device.constants.constants.size(), 2u);
    EXPECT_FALSE(device.engine().deleted);
    driverSeat->getOff(&a.sob.avatar, a.rig.now() + 1);
    a.run(5);
    EXPECT_TRUE(device.engine().deleted);
    EXPECT_TRUE(device.constants.constants[0]->deleted);
    EXPECT_FALSE(a.sob.buggy.riders().forceFeedback().on());
}


// While the local user's avatar drives, each drawn frame shows the gas pedal's level on the
// buggy's own panel of five levels (reverse, standing and the three speeds), switching the gauge
// on; another user's driving shows nothing, and nor does the buggy once its driver has left.
TEST(BuggyRidersTest, TheLocalDriverSeesThePedalOnTheBuggysSpeedGauge)
{
    SpeedGaugeScene speedometer;
    speedometer.scene.assets.vq.advance(0);
    RegisteringViewer viewer;
    RecordingRenderer renderer;
    viewer.renderer = &renderer;
    Alone a([&](PixEnvironment* env) {
        SetViewer(env, &viewer);
        env->setVariable(SpeedControlPanelManagerEnvName,
                         static_cast<PixSpeedControlPanelManager*>(speedometer.gauge.speedControlPanelManager()));
    });
    auto* face = static_cast<PixViewable*>(a.sob.buggy.getInterface(InterfaceStringId<PixViewable>(), 0));
    ASSERT_NE(face, nullptr);
    // Drawn frames, each followed by the gauge's step; enough for the arrow to reach its level.
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) {
            face->render(nullptr);
            speedometer.gauge.stepSpeedGauge();
        }
    };
    PiWobSeat* driverSeat = a.sob.buggy.riders().seatHelper(0)->seat();

    a.sob.passenger.mode = 0;  // another user's avatar
    a.run(3);
    driverSeat->getOn(&a.sob.passenger, a.rig.now() + 1);
    a.run(50);
    ASSERT_EQ(a.riderOf(0), kPassenger);
    frames(3);
    EXPECT_EQ(nullptr, speedometer.gauge.currentSpeedControlPanel());
    EXPECT_FALSE(speedometer.gauge.speedGaugeEnabled());
    driverSeat->getOff(&a.sob.passenger, a.rig.now() + 1);
    a.run(5);

    driverSeat->getOn(&a.sob.avatar, a.rig.now() + 1);
    a.run(30);
    ASSERT_EQ(a.riderOf(0), kDriver);
    a.sob.ui.grantAll();
    a.run(25);
    frames(1);
    SpeedControlPanel* panel = speedometer.gauge.currentSpeedControlPanel();
    ASSERT_NE(nullptr, panel);
    EXPECT_TRUE(speedometer.gauge.speedGaugeEnabled());
    EXPECT_EQ(5, panel->scale.count);
    const char16_t* labels[] = {u"R", u"N", u"1", u"2", u"3"};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(std::u16string(labels[k]), panel->labels[k]) << k;
    // Standing: level 1 (ceil(0 x 3) + 1).
    EXPECT_EQ(1, panel->level);
    // Three speeds at pedals 0.3, 0.6 and 0.9: ceil(0.9) + 1, ceil(1.8) + 1 and ceil(2.7) + 1.
    // Held down (the drawn step is 20 behind the latest).
    a.sob.key(true, SwobKeyForward);
    a.run(25);
    frames(1);
    EXPECT_EQ(2, panel->level);
    frames(20);
    // Five levels at height 100 lie 20 apart from y 83: level 2 at 43, level 4 at 3.
    ASSERT_EQ(43, panel->arrowY);
    const std::vector<u8> second = speedometer.page();
    // Two more presses before the release times out, the last one held.
    for (int press = 0; press < 2; ++press) {
        a.sob.key(false, SwobKeyForward);
        a.run(1);
        a.sob.key(true, SwobKeyForward);
        a.run(2);
    }
    a.run(25);
    frames(20);
    EXPECT_EQ(4, panel->level);
    ASSERT_EQ(3, panel->arrowY);
    EXPECT_EQ("", CompareWithGolden(speedometer.page(), 128, 100, "buggy_speed_gauge"));
    // The arrow one level lower must not match.
    EXPECT_NE("", DialogScene::DiffersFromGolden(second, 128, 100, "buggy_speed_gauge"));
    // The same panel however often it is asked for.
    EXPECT_EQ(panel, speedometer.gauge.speedControlPanelOfKind(BuggySpeedPanelKind, 3, nullptr));

    // Gone: the gauge, switched off as the avatar does, stays off and the level stays.
    a.sob.key(false, SwobKeyForward);
    driverSeat->getOff(&a.sob.avatar, a.rig.now() + 1);
    a.run(30);
    ASSERT_EQ(a.riderOf(0), 0u);
    speedometer.gauge.setSpeedGaugeEnabled(false);
    frames(3);
    EXPECT_FALSE(speedometer.gauge.speedGaugeEnabled());
    EXPECT_EQ(4, panel->level);
    SetViewer(a.rig.sobEnvironment(), nullptr);
}

}  // namespace
