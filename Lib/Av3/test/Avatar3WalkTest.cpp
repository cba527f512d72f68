// The avatar's physics body walked by its brain: the pilot's avatar on a flat floor walks where it
// faces while the forward key is held and stands still without keys; a clone takes no keys.
#include "Av3/Av3Brain.h"
#include "Av3/Avatar3.h"
#include "Av3/AvatarUi1.h"
#include "Av3/PixHumanoid.h"
#include "Av3/PixSuiGoalOrientationSource.h"
#include "Av3/PixRovivLocomotionAdvisor.h"
#include "Av3/Avatar3Orientation.h"
#include "Av3/Avatar3Dasp.h"
#include "Sui/SuiAction.h"
#include "Sui/SuiInputBlock.h"
#include "Ui/UiEvent.h"
#include "Tbuf/PoTbuf.h"

#include "Acc/AccAvatarTracker1.h"
#include "AppApi/PixGuiManCursorPreferences.h"

#include "Dira/DiraFactoryRegistrant.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Roviv/RovivBall.h"
#include "Roviv/RovivRoot.h"
#include "Roviv/RovivSimpleObject.h"
#include "Script/FidSafeScriptFactory.h"

#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/PixRovivPosOriContextSource.h"
#include "Zamta/InterfaceStringId.h"
#include "PhysEnv/PhysEnv1.h"
#include "ZoneApi/PiZoneEnvironmentProvider.h"
#include "ZoneApi/PiZoneWeatherProvider.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneApi/PixThisPlaceManager.h"
#include "ZoneApi/PixZoneMan.h"
#include "OneThisPlace.h"
#include "ZoneDouble.h"
#include "TestLogCapture.h"
#include "NarrowText.h"

#include "Avatar3FloorWorld.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "RecordingVeilManager.h"
#include "Url/PoxUrlGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <typeinfo>
#include <vector>
#include <utility>

namespace {

constexpr u64 Doid = 0x5005;

class HeldKeys final : public PixAv3MovementKeys
{
public:
    bool keyDown(Av3MovementKey key) override { return keys.count(key) != 0; }
    std::set<Av3MovementKey> keys;
};

class Avatar3Walk : public ::testing::Test, protected Avatar3FloorWorld
{
protected:
    Avatar3Walk()
    {
        avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        avatar->setEnvironment(env);
        avatar->setDoid(Doid);
        avatar->setDiraType(1);
        tune();
    }
    void tune()
    {
        Av3BrainTuning tuning;
        tuning.runSpeedMax = 6.0;
        tuning.turningScale = 2.5;
        avatar->brain()->setUiTuning(AvatarUi1Tuning{}, tuning);
        avatar->brain()->avatarUi()->setKeyController(&keys);
    }
    ~Avatar3Walk() override
    {
        delete avatar;
    }

    // Standing on the floor (the ball's centre at the standing height 1.02) at (10, 20).
    void start(u64 pilotHost)
    {
        avatar->setPilotMode(pilotHost, nullptr);
        avatar->body()->setPosVel(clock.currentStepNumber, Triple(10, 1.02, 20), Triple(0, 0, 0));
        avatar->setRunMode(RunModeOperating);
    }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.advance();
            avatar->step();
        }
    }
    Triple velocity() { return bodyNow().second; }
    Triple position() { return bodyNow().first; }
    std::pair<Triple, Triple> bodyNow()
    {
        Triple p(0, 0, 0), v(0, 0, 0);
        EXPECT_TRUE(avatar->bodyAt(clock.currentStepNumber, &p, &v));
        return {p, v};
    }
    // Where it was placed (the ball's stored position is quantised), on its feet.
    static void expectWherePlaced(const Triple& p)
    {
        EXPECT_NEAR(p.x(), 10.0, 1e-4);
        EXPECT_NEAR(p.z(), 20.0, 1e-4);
        EXPECT_NEAR(p.y(), 1.02, 0.05);
    }

    // The avatar as a source of truth of another host's pilot, standing at place on the planet's
    // surface for 40 steps, its records written into admin.
    template <typename Admin>
    void runSourceOnThePlanet(StubDiraMan& host, Admin& admin, const Triple& place)
    {
        host.admins[Doid] = &admin;
        env->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&host));
        // On the planet's surface (its records' global position is the frame's place on the planet).
        floor.offset = 6000000.0;
        avatar->setPilotMode(0x0200007Full | (7777ull << 32), nullptr);
        avatar->body()->setPosVel(clock.currentStepNumber, place, Triple(0, 0, 0));
        avatar->setRunMode(RunModeOperating);
        steps(40);
    }

    HeldKeys keys;
    Avatar3* avatar = nullptr;
};

TEST_F(Avatar3Walk, ThePilotsAvatarWalksWhereItFacesWhileForwardIsHeld)
{
    start(LocalHost);
    steps(5);
    const Triple before = position();
    expectWherePlaced(before);
    keys.keys = {Av3KeyForward};
    steps(60);
    const Triple after = position();
    // Facing -z: forward goes down z, no sideways drift, feet kept on the floor.
    EXPECT_LT(after.z(), before.z() - 1.0);
    EXPECT_NEAR(after.x(), before.x(), 1e-6);
    EXPECT_NEAR(after.y(), 1.02, 0.05);
    // Two seconds at most at the tuned top speed.
    EXPECT_GT(after.z(), before.z() - 2.0 * 6.0 - 1e-4);
    EXPECT_LT(velocity().z(), -0.5);
    EXPECT_LE(velocity().length(), 6.0 + 1e-9);
    // The brain's state is kept in the body's log for every step.
    EXPECT_NE(avatar->brain()->stateAt(clock.currentStepNumber), nullptr);

    // Released: it comes to a stop and stays there.
    keys.keys = {};
    steps(60);
    const Triple stopped = position();
    steps(10);
    EXPECT_NEAR(position().z(), stopped.z(), 1e-6);
}

// The host learns its address after the avatar got its environment: made the pilot's avatar at
// that address, the avatar's controls take the keys of this host's pilot.
TEST_F(Avatar3Walk, ThePilotsAvatarWalksWhenTheHostsAddressCameAfterItsEnvironment)
{
    delete avatar;
    env->setIntegerVariable(GetStringId(u"localHostAddr"), 0);
    avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
    avatar->setEnvironment(env);
    avatar->setDoid(Doid);
    avatar->setDiraType(1);
    tune();
    env->setIntegerVariable(GetStringId(u"localHostAddr"), LocalHost);
    start(LocalHost);
    steps(5);
    const Triple before = position();
    keys.keys = {Av3KeyForward};
    steps(40);
    EXPECT_LT(position().z(), before.z() - 0.5);
}

TEST_F(Avatar3Walk, AnAvatarWithoutKeysStandsOnTheFloor)
{
    start(LocalHost);
    steps(40);
    expectWherePlaced(position());
}

TEST_F(Avatar3Walk, ACloneTakesNoKeys)
{
    start(0x0200007Full | (7777ull << 32));
    keys.keys = {Av3KeyForward};
    steps(40);
    EXPECT_NEAR(position().z(), 20.0, 1e-4);
}

TEST_F(Avatar3Walk, TheVisibleStepIsTheStepTheVersionCalculatorPresentsTheAvatarAt)
{
    // Not operating: unknown.
    EXPECT_EQ(avatar->visibleStepV(), 0);
    // The source of truth is seen at the world's step.
    start(LocalHost);
    steps(3);
    EXPECT_EQ(avatar->visibleStepV(), clock.currentStepNumber);
    // A clone is presented ahead (no peer asks for less), at the step the world clock gives for
    // where its body stands, within the window of kept steps.
    avatar->setRunMode(RunModeFrozen);
    avatar->setEnvironment(env);
    avatar->setDoid(Doid);
    avatar->setDiraType(2);
    tune();
    start(0x0200007Full | (7777ull << 32));
    steps(3);
    clock.stepForPosition = clock.currentStepNumber + 3;
    EXPECT_EQ(avatar->visibleStepV(), clock.currentStepNumber + 3);
    EXPECT_NEAR(clock.lastPosition.x(), 10.0, 1e-4);
    EXPECT_NEAR(clock.lastPosition.z(), 20.0, 1e-4);
    // A step far behind does not pull it back at once: on an odd step it stays where it was.
    const s64 shown = avatar->visibleStepV();
    steps(1);
    ASSERT_EQ(clock.currentStepNumber % 2, 1);
    clock.stepForPosition = 1;
    EXPECT_EQ(avatar->visibleStepV(), shown);
}

// The records an avatar writes into its host record.
class RecordingDasps final : public PiDobDaspSink
{
public:
    bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
    {
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        records.push_back(bytes);
        buffer->deleteMe(TBUF_HERE);
        return true;
    }
    // The records of one member code.
    std::vector<std::vector<u8>> withCode(u32 code) const
    {
        std::vector<std::vector<u8>> out;
        for (const std::vector<u8>& r : records) {
            Avatar3Dasp d{};
            unsigned used = 0;
            if (Avatar3DaspDemarshal(r.data(), static_cast<unsigned>(r.size()), &d, &used) == Ok && d.code == code)
                out.push_back(r);
        }
        return out;
    }
    std::vector<std::vector<u8>> records;
};
struct RecordingAdmin final : StubDiraAdmin
{
    PiDobDaspSink* daspSink() override { return &dasps; }
    RecordingDasps dasps;
};

// One record of the source of truth handed to a copy as its host hands it.
void GiveDasp(Avatar3* copy, const std::vector<u8>& bytes)
{
    PoTbuf* tbuf = NewTbuf();
    std::memcpy(tbuf->extend(static_cast<u32>(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
    if (!copy->daspSink()->takeDasp(tbuf, 0, tbuf->length()))
        tbuf->deleteMe(TBUF_HERE);
}

// A source of truth on the planet writes its global and local records; a clone made as its host makes one (the
// records first, then operation) hands both to its physics body, which is then ready to go
// operating with a position; the local record alone is not enough (the global record is its frame).
TEST_F(Avatar3Walk, ACloneHandsItsSourcesGlobalAndLocalRecordsToItsBody)
{
    StubDiraMan host;
    RecordingAdmin admin;
    runSourceOnThePlanet(host, admin, Triple(10, 6000001.02, 20));
    const std::vector<std::vector<u8>> globals = admin.dasps.withCode(1), locals = admin.dasps.withCode(2);
    ASSERT_FALSE(globals.empty());
    ASSERT_FALSE(locals.empty());

    for (bool withGlobal : {true, false}) {
        SCOPED_TRACE(withGlobal);
        Avatar3FloorWorld other;
        other.clock.currentStepNumber = clock.currentStepNumber;
        auto* clone = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        clone->setEnvironment(other.env);
        clone->setDoid(Doid);
        clone->setDiraType(2);
        if (withGlobal)
            GiveDasp(clone, globals.back());
        GiveDasp(clone, locals.back());
        EXPECT_EQ(clone->body()->root()->readyToGoOperating(), withGlobal);
        delete clone;
    }
    // The source stops while its host record is there.
    delete avatar;
    avatar = nullptr;
    env->setVariable(DiraManEnvName, nullptr);
}

// A copy's body works its states out behind the world's step (18 steps behind in a client), and
// its records come some steps after their own. Its place at the world's step is computed from its
// history when asked, there at once after a record came; the avatar tracker, told where the avatar
// is at each step, has the copy where its source of truth stands.
TEST_F(Avatar3Walk, ACopysPlaceAtTheWorldsStepIsComputedWhenAskedAndTheAvatarTrackerHasIt)
{
    StubDiraMan host;
    RecordingAdmin admin;
    const Triple place(10, 6000001.02, 20);
    runSourceOnThePlanet(host, admin, place);
    const std::vector<std::vector<u8>> globals = admin.dasps.withCode(1), locals = admin.dasps.withCode(2);
    ASSERT_FALSE(globals.empty());
    ASSERT_FALSE(locals.empty());

    Avatar3FloorWorld other;
    other.floor.offset = 6000000.0;
    // The records come a few steps after their step, as over the network.
    other.clock.currentStepNumber = clock.currentStepNumber + 6;
    PoxAccAvatarTracker1* tracker = NewAccAvatarTracker1();
    tracker->setEnvironment(other.env);
    tracker->setRunMode(RunModeOperating);
    auto* copy = static_cast<Avatar3*>(Avatar3Factory()->createDira());
    copy->setEnvironment(other.env);
    copy->setDoid(Doid);
    copy->setDiraType(2);
    GiveDasp(copy, globals.back());
    GiveDasp(copy, locals.back());
    ASSERT_TRUE(copy->body()->root()->readyToGoOperating());
    copy->setRunMode(RunModeOperating);
    // Operating, it takes the records that keep coming.
    GiveDasp(copy, locals.back());
    // To the local record's lattice (2048 m over 2^21 steps); standing, it has not moved.
    Triple at(0, 0, 0), velocity(0, 0, 0);
    EXPECT_TRUE(copy->bodyAt(other.clock.currentStepNumber, &at, &velocity));
    EXPECT_LT(Triple::distance(at, place), 0.01) << at.x() << " " << at.y() << " " << at.z();
    // A step beyond the body's own step is not made up.
    EXPECT_FALSE(copy->bodyAt(other.clock.currentStepNumber + 1, &at, &velocity));

    other.clock.advance();
    copy->step();
    PixAccAvatarTracker* tracked = tracker->accAvatarTracker();
    ASSERT_EQ(tracked->numAvatars(), 1);
    const AccAvatarInfo& info = tracked->avatarInfo(Doid);
    EXPECT_EQ(info.valid, 1);
    EXPECT_LT(Triple::distance(info.pos, place), 0.01) << info.pos.x() << " " << info.pos.y() << " " << info.pos.z();
    delete copy;
    tracker->deleteMe();
    delete avatar;
    avatar = nullptr;
    env->setVariable(DiraManEnvName, nullptr);
}

// The pilot's input blocks reach another user's copy of the avatar as the source of truth relays
// them (animation records of the tunnel's code) and go into the copy's input tunnel, from which its
// controls read the walk flag at the block's step.
TEST_F(Avatar3Walk, ACopyTakesThePilotsInputBlocksIntoItsTunnel)
{
    avatar->setDiraType(2);
    start(0x0200007Full | (7777ull << 32));
    steps(3);
    const u64 at = clock.currentStepNumber + 2;
    ASSERT_EQ(avatar->brain()->avatarUi()->inputFlagsAt(static_cast<s64>(at)), 0u);

    SuiInputBlock block{};
    block.step = static_cast<u32>(at & 0xfff);
    block.entryCount = 1;
    block.entries[0].channelCount = 1;
    block.entries[0].values[0].type = SuiActionTypeLargeInt;
    block.entries[0].values[0].largeInt = Av3InputWalk;
    Avatar3Danim relayed{};
    relayed.code = 6;
    relayed.suiTunnel.type = 0;
    relayed.suiTunnel.raw.raw.count = SuiInputBlockEncode(block, relayed.suiTunnel.raw.raw.bytes);
    PoTbuf* tbuf = Avatar3DanimMarshal(relayed);
    ASSERT_NE(tbuf, nullptr);
    if (!avatar->danimSink()->takeDanim(tbuf, 0, tbuf->length()))
        tbuf->deleteMe(TBUF_HERE);
    EXPECT_EQ(avatar->brain()->avatarUi()->inputFlagsAt(static_cast<s64>(at)), static_cast<u32>(Av3InputWalk));
    EXPECT_EQ(avatar->brain()->avatarUi()->inputFlagsAt(static_cast<s64>(at + 1)) & Av3InputWalk, 0u);
}

TEST_F(Avatar3Walk, TheBodyStopsWithTheAvatar)
{
    start(LocalHost);
    keys.keys = {Av3KeyForward};
    steps(10);
    avatar->setRunMode(RunModeReboot);
    EXPECT_NE(avatar->body()->runMode(), RunModeOperating);
    EXPECT_EQ(avatar->brain()->runMode(), 2);
    // Stepping a stopped avatar leaves the body alone.
    avatar->step();
    EXPECT_NE(avatar->body()->runMode(), RunModeOperating);
}

TEST_F(Avatar3Walk, WalksAgainAfterAStopAndARestart)
{
    for (int period = 0; period < 3; ++period) {
        SCOPED_TRACE(period);
        keys.keys = {};
        start(LocalHost);
        steps(5);
        const Triple before = position();
        expectWherePlaced(before);
        keys.keys = {Av3KeyForward};
        steps(30);
        EXPECT_LT(position().z(), before.z() - 0.5);
        EXPECT_NEAR(position().y(), 1.02, 0.05);
        EXPECT_NE(avatar->brain()->stateAt(clock.currentStepNumber), nullptr);
        // The host stops the avatar and hands it its identity again before the next start; the
        // pilot's keys and tuning go to the brain of the next period.
        avatar->setRunMode(RunModeReboot);
        avatar->setDoid(Doid);
        avatar->setDiraType(1);
        tune();
    }
}

// The environment's avatar tracker: an operating avatar adds itself once, found by its doid through
// its interactions' presence, and tells the tracker where its body is at each step.
TEST_F(Avatar3Walk, TheAvatarTrackerKnowsTheAvatarAndFollowsItsBody)
{
    PoxAccAvatarTracker1* tracker = NewAccAvatarTracker1();
    tracker->setEnvironment(env);
    tracker->setRunMode(RunModeOperating);
    PixAccAvatarTracker* tracked = tracker->accAvatarTracker();
    EXPECT_EQ(tracked->numAvatars(), 0);

    start(LocalHost);
    ASSERT_EQ(tracked->numAvatars(), 1);
    EXPECT_EQ(tracked->nthAvatarInfo(0).doid, Doid);
    EXPECT_EQ(tracked->avatarDefaultInteractions(Doid), avatar->avatarDefaultInteractions());
    // Nothing is known of the body before its first step.
    EXPECT_EQ(tracked->avatarInfo(Doid).valid, 0);
    steps(5);
    EXPECT_EQ(tracked->avatarInfo(Doid).valid, 1);
    expectWherePlaced(tracked->avatarInfo(Doid).pos);

    keys.keys = {Av3KeyForward};
    steps(30);
    const AccAvatarInfo& walking = tracked->avatarInfo(Doid);
    Triple p(0, 0, 0), v(0, 0, 0);
    ASSERT_TRUE(avatar->bodyAt(avatar->physicsStep(), &p, &v));
    EXPECT_LT(walking.pos.z(), 19.0);
    EXPECT_NEAR(walking.pos.x(), p.x(), 1e-9);
    EXPECT_NEAR(walking.pos.y(), p.y(), 1e-9);
    EXPECT_NEAR(walking.pos.z(), p.z(), 1e-9);
    // The tracker's displacement since the last step is a step's walk along -z.
    EXPECT_LT(walking.vel.z(), 0.0);
    EXPECT_NEAR(walking.vel.z(), v.z() / 30.0, 0.05);

    // A stop and a new start (the host hands the avatar its identity again) add it again: still
    // one record, under its doid.
    avatar->setRunMode(RunModeReboot);
    avatar->setDoid(Doid);
    avatar->setDiraType(1);
    start(LocalHost);
    ASSERT_EQ(tracked->numAvatars(), 1);
    EXPECT_EQ(tracked->nthAvatarInfo(0).doid, Doid);
    tracker->deleteMe();
    steps(2);
}

// A seat or vehicle: it controls the whole avatar and places its ball along a line, 0.1 along x
// per step from where it took over.
class Carrier final : public PixDinDetailsLookup, public PixDinDetails, public PixRovivOrientedPointSource
{
public:
    PixDinDetails* detailsAt(s64 step) override { return step >= from ? this : nullptr; }
    void* detailsQueryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PixRovivOrientedPointSource>(name, index)
                   ? static_cast<PixRovivOrientedPointSource*>(this)
                   : nullptr;
    }
    void pointAt(s64 step, u32, RovivOrientedPoint* out) override
    {
        out->valid = true;
        out->flags = RovivPointPosition;
        out->position = Where(step - from);
    }
    static Triple Where(s64 n) { return Triple(10 + 0.1 * static_cast<double>(n), 1.02, 20); }
    s64 from = 0;
};

TEST_F(Avatar3Walk, AWholeAvatarControllerPlacesTheBallWhateverTheKeys)
{
    start(LocalHost);
    steps(3);
    Carrier carrier;
    carrier.from = clock.currentStepNumber + 1;
    avatar->setControllerDetails(&carrier);
    keys.keys = {Av3KeyForward};  // the keys would walk it along -z
    steps(20);
    for (s64 n = 10; n <= 19; ++n) {
        SCOPED_TRACE(n);
        Triple p, v;
        ASSERT_TRUE(avatar->bodyAt(carrier.from + n, &p, &v));
        const Triple want = Carrier::Where(n);
        EXPECT_NEAR(p.x(), want.x(), 1e-3);
        EXPECT_NEAR(p.z(), want.z(), 1e-3);
        // Only a position is given: the ball starts the step at rest (only the step's forces move it).
        EXPECT_LT(v.length(), 0.01);
    }
    // Let go, the brain walks the ball again.
    avatar->setControllerDetails(nullptr);
    const Triple before = position();
    steps(30);
    EXPECT_LT(position().z(), before.z() - 0.5);
}

// A seat that gives only its position and orientation context.
class Seat final : public PixDinDetailsLookup, public PixDinDetails, public PixRovivPosOriContextSource
{
public:
    PixDinDetails* detailsAt(s64) override { return this; }
    void* detailsQueryInterface(const StringId& name, s32 index) override { return queryInterface(name, index); }
    void* queryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PixRovivPosOriContextSource>(name, index)
                   ? static_cast<PixRovivPosOriContextSource*>(this)
                   : nullptr;
    }
    void positionAt(Triple* out, s64) override { *out = Triple(12, 1.5, 18); }
    void orientationAt(FastOri* out, s64) override { *out = FastOri::identity(); }
    s32 motionKindAt(s64) override { return 0; }
    bool flagAt(s64) override { return false; }
};

// The zone where the pilot stands: an activity zone, its environment script and its weather.
class PilotZoneParts final : public PixActivityZone, public PiZoneEnvironmentProvider, public PiZoneWeatherProvider
{
public:
    u64 doid() override { return 5100007; }
    u64 ownerDoid() override { return 0; }
    bool canManipulate(u64) override { return false; }
    int name(WChar* buffer, u32 size) override
    {
        if (size > 0)
            buffer[0] = 0;
        return 0;
    }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple&) override { return true; }
    StringId envControlScriptName() override { return GetStringId(u"Beach.zs"); }
    StringId weatherName() override { return GetStringId(u"Drizzle"); }
};

// The physical environment as the pilot's avatar tells it.
class PilotEnvironment final : public PixPhysEnvController
{
public:
    void setScriptFileName(const WChar* name, const StringId& secondName) override
    {
        scripts.push_back({name != nullptr ? name : u"(null)", secondName.chars() != nullptr ? secondName.chars() : u""});
    }
    void applyScriptValue(u32, u32) override {}
    void notifyListeners() override {}
    void setFogColor(PhysEnvRgb) override {}
    void setFogStart(double) override {}
    void setFogEnd(double) override {}
    void setWorldAmbient(PhysEnvLight) override {}
    void setWorldDiffuse(PhysEnvLight) override {}
    void setSunIntensity(PhysEnvLight) override {}
    void setSunPos(double, double, double) override {}
    void setCustomLighting(u8) override {}
    void setSkyDomeFileName(const StringId&) override {}
    void setSunLightFileName(const StringId&) override {}
    void setWaterFileName(const StringId&) override {}
    void setNumBlendSteps(u32) override {}
    void setTimeForSkyDomeRotation(double) override {}
    void setAvatarStyle(u32) override {}

    std::vector<std::pair<std::u16string, std::u16string>> scripts;
};

class Avatar3PilotZone : public Avatar3Walk
{
protected:
    Avatar3PilotZone()
    {
        // The zone covers x below 50.
        zone.containsFn = [](const Triple& p) { return p.x() < 50.0; };
        zone.interfaces["PixActivityZone"] = static_cast<PixActivityZone*>(&parts);
        zone.interfaces["PiZoneEnvironmentProvider"] = static_cast<PiZoneEnvironmentProvider*>(&parts);
        zone.interfaces["PiZoneWeatherProvider"] = static_cast<PiZoneWeatherProvider*>(&parts);
        zones.zones = {&zone};
        SetZoneMan(&zones, env);
        SetThisPlaceManager(env, &places);
        env->setVariable(PhysEnvControllerEnvName, static_cast<PixPhysEnvController*>(&physEnv));
    }
    ~Avatar3PilotZone() override
    {
        // The avatar goes first: it may still be asked where it stands.
        delete avatar;
        avatar = nullptr;
    }
    PilotZoneParts parts;
    ZoneDouble zone;
    ZoneManDouble zones;
    OneThisPlace places;
    PilotEnvironment physEnv;
};

TEST_F(Avatar3PilotZone, EverySixtyFourStepsThePilotTellsThisPlaceAndTheEnvironmentWhereItStands)
{
    start(LocalHost);
    steps(64);
    // Once in 64 steps, inside the zone.
    ASSERT_EQ(places.zonesTold.size(), 1u);
    EXPECT_EQ(places.zonesTold[0], static_cast<PixActivityZone*>(&parts));
    using Told = std::pair<std::u16string, std::u16string>;
    EXPECT_EQ(physEnv.scripts, (std::vector<Told>{{u"Beach.zs", u"Drizzle"}}));
    steps(64);
    EXPECT_EQ(places.zonesTold.size(), 2u);
    // Out of the zone: no zone, the default environment (no name) and no weather.
    avatar->body()->setPosVel(clock.currentStepNumber, Triple(80, 1.02, 20), Triple(0, 0, 0));
    places.zonesTold.clear();
    physEnv.scripts.clear();
    steps(64);
    EXPECT_EQ(places.zonesTold, (std::vector<PixActivityZone*>{nullptr}));
    EXPECT_EQ(physEnv.scripts, (std::vector<Told>{{u"", u""}}));
}

TEST_F(Avatar3Walk, EveryHundredAndTwentyEightStepsThePilotLogsWhereItStands)
{
    TestLogCapture log(u"Avatar3");
    start(LocalHost);
    steps(128);
    std::vector<std::u16string> lines;
    for (const auto& l : log.lines)
        if (l.message.rfind(u"Pilot avatar 20485 pos at step ", 0) == 0)
            lines.push_back(l.message);
    ASSERT_EQ(lines.size(), 1u);
    // Standing where it was placed (x 10, z 20, as the ball's stored form keeps them).
    EXPECT_EQ(lines[0].rfind(u"Pilot avatar 20485 pos at step 128 is (10.0000", 0), 0u) << NarrowText(lines[0].c_str());
    EXPECT_NE(lines[0].find(u",20.0000"), std::u16string::npos) << NarrowText(lines[0].c_str());
}

TEST_F(Avatar3PilotZone, OnlyThePilotsAvatarTellsAndNothingIsNeededOfTheServices)
{
    start(0x0200007Full | (7777ull << 32));
    steps(128);
    EXPECT_TRUE(places.zonesTold.empty());
    EXPECT_TRUE(physEnv.scripts.empty());
    // The pilot's avatar without a This Place manager or an environment controller.
    delete avatar;
    avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
    SetThisPlaceManager(env, nullptr);
    env->setVariable(PhysEnvControllerEnvName, nullptr);
    avatar->setEnvironment(env);
    avatar->setDoid(Doid);
    avatar->setDiraType(1);
    tune();
    start(LocalHost);
    steps(128);
    EXPECT_TRUE(places.zonesTold.empty());
}

TEST_F(Avatar3Walk, ASeatHoldsTheBallAtItsPlace)
{
    start(LocalHost);
    steps(3);
    Seat seat;
    avatar->setControllerDetails(&seat);
    keys.keys = {Av3KeyForward};
    steps(20);
    const Triple p = position();
    EXPECT_NEAR(p.x(), 12.0, 1e-3);
    EXPECT_NEAR(p.z(), 18.0, 1e-3);
    EXPECT_LT(velocity().length(), 0.01);
}

// The pilot's avatar turning: the goal orientation it offers its brain, the orientation advice of
// each advice step, and its orientation by step.
class Avatar3Turning : public Avatar3Walk
{
protected:
    PixSuiGoalOrientationSource* goalSource()
    {
        return static_cast<PixSuiGoalOrientationSource*>(
            avatar->getInterface(InterfaceStringIdFromTypeInfo(typeid(PixSuiGoalOrientationSource)), -1));
    }
    // The user interface has delivered its events of a frame: the avatar gives its advice.
    void adviceEvent()
    {
        UiEvent all;
        all.type = UiEventTypeAllUiProcessed;
        avatar->input().onUiEvent(all);
    }
    s64 adviceStep() const { return clock.currentStepNumber + clock.uiLead + 1; }
    // Steers to the heading, advises and steps, n times.
    void steerAndStep(double heading, int n)
    {
        for (int i = 0; i < n; ++i) {
            avatar->orientation().steer(heading, 0.0);
            adviceEvent();
            steps(1);
        }
    }
    double headingNow() { return avatar->orientation().headingAt(clock.currentStepNumber); }
    static Triple Front(double headingDegrees, double pitchDegrees)
    {
        const double h = headingDegrees * 3.14159265358979323846 / 180.0;
        const double p = pitchDegrees * 3.14159265358979323846 / 180.0;
        return Triple(-std::sin(h) * std::cos(p), std::sin(p), -std::cos(h) * std::cos(p));
    }
    static void expectFront(const FastOri& o, const Triple& want, double tolerance)
    {
        const Triple f = o.front();
        EXPECT_NEAR(f.x(), want.x(), tolerance);
        EXPECT_NEAR(f.y(), want.y(), tolerance);
        EXPECT_NEAR(f.z(), want.z(), tolerance);
    }
};

TEST_F(Avatar3Turning, TheAvatarAnswersItsGoalOrientationAndHumanoidFaces)
{
    start(LocalHost);
    steps(3);
    PixSuiGoalOrientationSource* source = goalSource();
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source, static_cast<PixSuiGoalOrientationSource*>(&avatar->orientation()));
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixSuiGoalOrientationSource>(), 0), source);
    // A face the avatar answers itself is not answered for version 1 (there is no controller).
    EXPECT_EQ(avatar->getInterface(InterfaceStringId<PixSuiGoalOrientationSource>(), 1), nullptr);
    // Its step is the physics step P.
    EXPECT_EQ(source->stepNumber(), static_cast<s64>(avatar->physicsStep()));
    EXPECT_EQ(source->stepNumber(), clock.currentStepNumber);
    // The humanoid the brain is given: no skeleton description before a skeleton has loaded, and
    // the avatar's other faces.
    auto* humanoid = static_cast<PixHumanoid*>(avatar->getInterface(InterfaceStringId<PixHumanoid>(), -1));
    ASSERT_NE(humanoid, nullptr);
    EXPECT_EQ(humanoid->skeletonDescription(), nullptr);
    EXPECT_EQ(humanoid->humanoidQueryInterface(InterfaceStringId<PixSuiGoalOrientationSource>(), -1), source);
}

TEST_F(Avatar3Turning, TheGoalFollowsTheAdvice)
{
    start(LocalHost);
    steps(3);
    PixSuiGoalOrientationSource* source = goalSource();
    ASSERT_NE(source, nullptr);
    const s64 a = adviceStep();
    FastOri goal;
    // Nothing advised yet: the goal is the local frame (level floor: -z ahead).
    ASSERT_TRUE(source->goalOrientationAt(a, &goal));
    expectFront(goal, Front(0, 0), 1e-6);
    // Heading 90 turns -z to -x; pitch -20 looks down. The controls keep the look on the input's
    // fine grid (steps of 2/8191 over [-1, 1] of heading/180 and pitch/90): 89.989012, -20.008546.
    avatar->orientation().steer(90.0, -20.0);
    adviceEvent();
    EXPECT_EQ(avatar->orientation().lastAdviceStep(), a);
    double heading = 0, pitch = 0;
    avatar->brain()->avatarUi()->lookAtStep(a, &heading, &pitch);
    EXPECT_NEAR(heading, 89.989012, 1e-5);
    EXPECT_NEAR(pitch, -20.008546, 1e-5);
    ASSERT_TRUE(source->goalOrientationAt(a, &goal));
    expectFront(goal, Front(89.989012, -20.008546), 1e-5);
}

TEST_F(Avatar3Turning, TheGoalNowAndTheGoalRecordOfTheNewestStep)
{
    PixSuiGoalOrientationSource* source = goalSource();
    ASSERT_NE(source, nullptr);
    FastOri goal;
    // Not operating: no step, no goal now.
    EXPECT_FALSE(source->currentGoalOrientation(&goal));
    start(LocalHost);
    steps(3);
    // Heading 90 with the look still turning (velocities 1.5 and -0.5), advised for two steps so
    // that the newest step of the window (world step + lead) has it too.
    for (int i = 0; i < 2; ++i) {
        avatar->orientation().steer(90.0, 0.0, 1.5, -0.5);
        adviceEvent();
        steps(1);
    }
    avatar->orientation().steer(90.0, 0.0, 1.5, -0.5);
    adviceEvent();
    const s64 a = adviceStep();
    ASSERT_TRUE(source->currentGoalOrientation(&goal));
    FastOri atP;
    ASSERT_TRUE(source->goalOrientationAt(static_cast<s64>(avatar->physicsStep()), &atP));
    // On the input's fine grid pitch 0 is not a value: its nearest is 90 / 8191 = 0.010988.
    expectFront(goal, Front(89.989012, 0.010988), 1e-5);
    expectFront(goal, atP.front(), 1e-12);
    const SuiGoalRecord* record = source->goalRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->lastAdviceStep, a);
    EXPECT_EQ(record->yawVelocity, 1.5);
    EXPECT_EQ(record->pitchVelocity, -0.5);
    // No tool is active: the avatar's own.
    ASSERT_NE(record->tool, nullptr);
    EXPECT_TRUE(avatar->input().isDefaultTool(record->tool));
    expectFront(record->goal, Front(89.989012, 0.010988), 1e-5);
    // The visible step, when known, is the step of the goal now.
    avatar->setVisibleStep(clock.currentStepNumber - 5);  // before any advice: ahead (-z)
    ASSERT_TRUE(source->currentGoalOrientation(&goal));
    expectFront(goal, Front(0.0, 0.0), 1e-5);
    avatar->setVisibleStep(0);
}

TEST_F(Avatar3Turning, TwoAdviceEventsForOneStepAdviseOnce)
{
    start(LocalHost);
    steps(3);
    const s64 a = adviceStep();
    avatar->orientation().steer(30.0, 0.0);
    EXPECT_TRUE(avatar->orientation().advise());
    avatar->orientation().steer(60.0, 0.0);
    EXPECT_FALSE(avatar->orientation().advise());
    adviceEvent();
    FastOri goal;
    ASSERT_TRUE(goalSource()->goalOrientationAt(a, &goal));
    expectFront(goal, Front(30, 0), 1e-3);
    // The next step's advice takes the new steering.
    clock.advance();
    adviceEvent();
    EXPECT_EQ(avatar->orientation().lastAdviceStep(), a + 1);
    ASSERT_TRUE(goalSource()->goalOrientationAt(a + 1, &goal));
    expectFront(goal, Front(60, 0), 1e-3);
}

TEST_F(Avatar3Turning, AWalkingAvatarTurnsTowardTheGoalHeading)
{
    start(LocalHost);
    steps(5);
    // Level ahead, within the grain of the fine packed form (its identity's x and y travel as 3.05e-5).
    EXPECT_NEAR(headingNow(), 0.0, 0.01);
    keys.keys = {Av3KeyForward};
    // Each step the brain turns by 2.5 (the turning scale) times the sine of what is left to the
    // advised 89.989012, quantised to 8 bits over [-10, 10] (nothing at 0.1 or less), and the new
    // orientation is packed into the fine form and unpacked: worked step by step in Python, 2.532186
    // after one step, 4.984912, 24.300107 after 10, 60.209411 after 30, 82.018373 after 60 and
    // 88.233681 after 120 (without the packing: 2.470588, 4.941176, ... 88.274510).
    const std::vector<std::pair<int, double>> expected = {
        {1, 2.532186}, {2, 4.984912}, {10, 24.300107}, {30, 60.209411}, {60, 82.018373}, {120, 88.233681}};
    const Triple before = position();
    int done = 0;
    for (const auto& [n, heading] : expected) {
        SCOPED_TRACE(n);
        steerAndStep(90.0, n - done);
        done = n;
        EXPECT_NEAR(headingNow(), heading, 1e-3);
        // The orientation stays level.
        expectFront(avatar->orientation().orientationAt(clock.currentStepNumber), Front(headingNow(), 0), 1e-3);
    }
    // Walking forward while it turned toward -x.
    const Triple after = position();
    EXPECT_LT(after.x(), before.x() - 3.0);
    EXPECT_NEAR(after.y(), 1.02, 0.05);
    const Triple v = velocity();
    EXPECT_LT(v.x(), -0.5);
    EXPECT_LT(std::fabs(v.z()), std::fabs(v.x()) * 0.1);
}

// A locomotion controller: from a step on, its advisor asks the avatar to turn toward a facing;
// the steps it was asked for are kept.
class Steerer final : public PixDinDetailsLookup, public PixDinDetails, public PixRovivLocomotionAdvisor
{
public:
    PixDinDetails* detailsAt(s64 step) override { return step >= from ? this : nullptr; }
    void* detailsQueryInterface(const StringId& name, s32 index) override
    {
        return InterfaceQueryMatches<PixRovivLocomotionAdvisor>(name, index)
                   ? static_cast<PixRovivLocomotionAdvisor*>(this)
                   : nullptr;
    }
    void locomotionStep(s64) override {}
    void locomotionRequestAt(s64 step, RovivLocomotionRequest* request) override
    {
        asked.push_back(step);
        request->flags = RovivLocomotionTurn;
        request->turnStrength = 3;
        request->facing = facing;
    }
    s64 from = 0;
    FastOri facing = FastOri::identity();
    std::vector<s64> asked;
};

TEST_F(Avatar3Turning, TheLocomotionControllersAdvisorReachesTheBrainWhileItsRequestHolds)
{
    start(LocalHost);
    steps(5);
    AvatarUi1* controls = avatar->brain()->avatarUi();
    Steerer steerer;
    steerer.facing = Avatar3TurnedFrame(FastOri::identity(), 90.0, 0.0);
    steerer.from = clock.currentStepNumber + 4;
    avatar->setChannelDetails(4, &steerer);
    steps(2);
    // Not in force yet: the brain keeps its own advice.
    EXPECT_TRUE(steerer.asked.empty());
    EXPECT_EQ(controls->locomotionAdvisorOverride(), nullptr);
    steps(10);
    ASSERT_FALSE(steerer.asked.empty());
    EXPECT_GE(steerer.asked.front(), steerer.from);
    // Its request to turn puts the brain's interpreter of the request in place of the controls.
    EXPECT_NE(controls->locomotionAdvisorOverride(), nullptr);
    // Let go: asked no more, the controls advise again.
    avatar->setChannelDetails(4, nullptr);
    steerer.asked.clear();
    steps(5);
    EXPECT_TRUE(steerer.asked.empty());
    EXPECT_EQ(controls->locomotionAdvisorOverride(), nullptr);
}

TEST_F(Avatar3Turning, ASetHeadingTurnsTheAvatarAndIsAdvised)
{
    start(LocalHost);
    steps(3);
    const s64 s = clock.currentStepNumber;
    avatar->orientation().setHeading(s, -45.0);
    // Packed and unpacked: -44.997456 (headings run from -180 to 180).
    EXPECT_NEAR(avatar->orientation().headingAt(s), -44.997456, 1e-4);
    // Advised with the orientation's pitch (level) plus 10, on the input's fine grid.
    double heading = 0, pitch = 0;
    avatar->brain()->avatarUi()->lookAtStep(s, &heading, &pitch);
    EXPECT_NEAR(heading, -44.983518, 1e-5);
    EXPECT_NEAR(pitch, 10.009767, 1e-4);
}

// A departure record on the pilot's avatar: the step the pilot's copy reaches the destination (the
// world step + the clock's lead of the user's input, 4 here, + 61) takes the record's heading,
// whatever the brain turned toward, and the brain is advised that heading for that step.
TEST_F(Avatar3Turning, ADeparturesHeadingIsHeldAtItsStepOnThePilotsAvatar)
{
    clock.uiLead = 4;
    start(LocalHost);
    keys.keys = {Av3KeyForward};
    steerAndStep(-60.0, 3);
    Avatar3Danim out{};
    out.code = 33;
    out.teleportOut.pos.xPos = 10.0;
    out.teleportOut.pos.yPos = 1.02;
    out.teleportOut.pos.zPos = 20.0;
    out.teleportOut.heading = 135.0;
    PoTbuf* t = Avatar3DanimMarshal(out);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(avatar->danimSink()->takeDanim(t, 0, t->length()));
    const s64 hold = clock.currentStepNumber + 4 + 61;
    EXPECT_EQ(avatar->teleportOutHoldStep(), static_cast<u64>(hold));
    // Walking and steering toward -60 up to the step before.
    while (clock.currentStepNumber < hold - 1)
        steerAndStep(-60.0, 1);
    EXPECT_LT(headingNow(), -10.0);
    EXPECT_GT(headingNow(), -61.0);
    steps(1);
    ASSERT_EQ(clock.currentStepNumber, hold);
    // The record's heading in the packed form's grain.
    EXPECT_NEAR(headingNow(), 135.0, 0.01);
    expectFront(avatar->orientation().orientationAt(hold), Front(135.0, 0), 1e-3);
    // The advice of that step is the held orientation, on the input's fine grid.
    double heading = 0, pitch = 0;
    avatar->brain()->avatarUi()->lookAtStep(hold, &heading, &pitch);
    EXPECT_NEAR(heading, 135.0, 0.05);
    EXPECT_NEAR(pitch, 0.0, 0.05);
    // After it the avatar turns on from there (toward the later advice), no longer from where it was
    // heading.
    steps(1);
    EXPECT_NEAR(headingNow(), 135.0, 10.0);
}

TEST_F(Avatar3Turning, ADepartureHoldsNothingOnAnotherUsersAvatar)
{
    start(LocalHost + 1);
    steps(3);
    Avatar3Danim out{};
    out.code = 33;
    out.teleportOut.heading = 135.0;
    PoTbuf* t = Avatar3DanimMarshal(out);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(avatar->danimSink()->takeDanim(t, 0, t->length()));
    EXPECT_EQ(avatar->teleportOutHoldStep(), 0u);
    EXPECT_EQ(avatar->orientation().holdStep(), 0);
    steps(81);
    EXPECT_NEAR(headingNow(), 0.0, 0.01);
}

// The generated pages: "http://pages.test/<name>".
struct NamedPages final : PixUrlGenerate
{
    Result getUrlArgs(StringId* out, const WChar* name, PrintfArgList) override
    {
        *out = StringId((u"http://pages.test/" + std::u16string(name)).c_str());
        return Ok;
    }
    Result getUrlVar(StringId*, const WChar*) override { return Error; }
};

// The pilot's client covers a departure with the loading veil: at the destination, fading in over
// 0.5 s and out over 1 s, lifted once the viewer is ready but not before 7 s and at the latest
// after 30 s, the teleport page over the hints page. Another user's avatar raises none.
TEST_F(Avatar3Turning, ThePilotsDepartureRaisesTheLoadingVeilAtTheDestination)
{
    RecordingVeilManager veils;
    NamedPages pages;
    SetGuiManVeilManager(env, &veils);
    env->setVariable(GetStringId(u"urlGenerator"), static_cast<PixUrlGenerate*>(&pages));
    start(LocalHost);
    steps(2);
    Avatar3Danim out{};
    out.code = 33;
    out.teleportOut.pos.xPos = -40.0;
    out.teleportOut.pos.yPos = 2.0;
    out.teleportOut.pos.zPos = 75.5;
    PoTbuf* t = Avatar3DanimMarshal(out);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(avatar->danimSink()->takeDanim(t, 0, t->length()));
    ASSERT_EQ(veils.veils.size(), 1u);
    const RecordingVeilManager::Veil& veil = *veils.veils[0];
    EXPECT_TRUE(veil.started);
    ASSERT_TRUE(veil.positioned);
    EXPECT_EQ(veil.position.x(), -40.0);
    EXPECT_EQ(veil.position.y(), 2.0);
    EXPECT_EQ(veil.position.z(), 75.5);
    EXPECT_EQ(veil.fadeIn, 0.5);
    EXPECT_EQ(veil.fadeOut, 1.0);
    EXPECT_EQ(veil.minimum, 7.0);
    EXPECT_EQ(veil.maximum, 30.0);
    EXPECT_EQ(veil.url, u"http://pages.test/AvatarTeleportUrl");
    EXPECT_EQ(veil.secondUrl, u"http://pages.test/AvatarHintsUrl");

    avatar->setPilotMode(LocalHost + 1, nullptr);
    t = Avatar3DanimMarshal(out);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(avatar->danimSink()->takeDanim(t, 0, t->length()));
    EXPECT_EQ(veils.veils.size(), 1u) << "not the pilot's avatar";
    avatar->setRunMode(RunModeFrozen);
    env->setVariable(GetStringId(u"urlGenerator"), nullptr);
    SetGuiManVeilManager(env, nullptr);
}

// The GUI's cruise control: what it is told.
struct RecordingCruiseControl final : PixGuiManCruiseControlMan
{
    void setCruiseControl(bool on) override
    {
        told.push_back(on);
        cruising = on;
    }
    bool cruiseControl() override { return cruising; }
    bool cruiseControlAllowed() override { return true; }
    std::vector<bool> told;
    bool cruising = true;
};

// A departure on the pilot's client switches cruise control off, once for each departure record;
// another user's departure leaves it alone.
TEST_F(Avatar3Turning, ThePilotsDepartureStopsCruiseControl)
{
    RecordingCruiseControl cruise;
    SetGuiManCruiseControlMan(env, &cruise);
    start(LocalHost);
    steps(2);
    Avatar3Danim out{};
    out.code = 33;
    out.teleportOut.pos.xPos = 4.0;
    out.teleportOut.pos.zPos = -8.0;
    const auto depart = [&] {
        PoTbuf* t = Avatar3DanimMarshal(out);
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(avatar->danimSink()->takeDanim(t, 0, t->length()));
    };
    depart();
    EXPECT_EQ(cruise.told, std::vector<bool>{false});
    EXPECT_FALSE(cruise.cruising);
    cruise.cruising = true;
    depart();
    EXPECT_EQ(cruise.told, (std::vector<bool>{false, false}));

    avatar->setPilotMode(LocalHost + 1, nullptr);
    cruise.cruising = true;
    depart();
    EXPECT_EQ(cruise.told.size(), 2u) << "not the pilot's avatar";
    EXPECT_TRUE(cruise.cruising);
    avatar->setRunMode(RunModeFrozen);
    SetGuiManCruiseControlMan(env, nullptr);
}

TEST(Avatar3WalkWithoutAWorld, StartsAndStepsWithoutAWorldClock)
{
    Avatar3 avatar;
    avatar.setRunMode(RunModeOperating);
    avatar.step();
    EXPECT_EQ(avatar.runMode(), RunModeOperating);
    Triple p, v;
    EXPECT_FALSE(avatar.bodyAt(0, &p, &v));
}

}  // namespace
