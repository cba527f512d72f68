// The root's answers about riders, carrying and reach: the grab and drop rules with
// "carriableOnlyByOwner" and the carry privilege, grab events under their call context, the pilot
// sources, the pilot input decoded once per step, whether the object is in use and its control
// state, paint hits, and the near and contact tests at their limits.
#include "Animob/AnimobRootFaces.h"

#include "Dira/PoxSubthobMan.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarrier.h"
#include "HostApi/PiWobPresence.h"
#include "Marshal/FormatStringMarshaller.h"
#include "ZoneApi/PixActivityZone.h"
#include "Marshal/PixMarshaller.h"
#include "TimeApi/WobClock.h"

#include "RecordingAnimalRoot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// Asks AnimobRootFaces about riding, carrying, hits and reach while Side plays the root behind it.
// A test sets Side's fields, calls a face and compares the answer, or the order of the notes that
// Side's callbacks add to events; RecordingAnimalRoot keeps the call contexts that were pushed.
// Most of Side's answers depend on the step asked for, so a question put at the wrong step comes
// back as 0. Riders, users, carriers and pilots have different doids, which shows from which
// source an answer was taken.
struct Side final : PixAnimobRootFacesSide
{
    u64 rootDoid() override { return 0x42; }
    u64 ownerDoid() override { return owner; }
    bool carriableOnlyByOwner() override { return ownerOnly; }
    StringId vehicleClass() override { return StringId(u"Kart"); }
    bool aconfLoaded() override { return loaded; }
    PixActivityZone* activityZoneHere() override { return zone; }
    StringId objectName() override { return StringId(u"Blue orb"); }
    // Knows a single name and answers with its own address, so a test can see that the question
    // was passed on to the root.
    void* rootInterface(const StringId& name, s32) override { return name == StringId(u"Asked") ? this : nullptr; }
    StringId grabDropPermission() override { return StringId(u"orbs"); }
    int massPositionAndSize(s64 step, Triple* p, double* size) override
    {
        *p = Triple(double(step), 0, 0);
        *size = 1.5;
        return 0;
    }
    void grabStateChanged(u8 state, PiWobCarrier*) override { events.push_back("state " + std::to_string(state)); }
    void grabStepNotice(s64 step) override { events.push_back("grab notice " + std::to_string(step)); }
    void actionStepNotice(u32 a, s64 step) override
    {
        events.push_back("action " + std::to_string(a) + " notice " + std::to_string(step));
    }
    void seatPutOff(u32 seat, s64 step) override
    {
        events.push_back("seat " + std::to_string(seat) + " off " + std::to_string(step));
    }
    void repossessedMessage(u64 doid) override { told.push_back(doid); }
    s64 physicsStep() override { return physics; }
    s64 stepOfCall() override { return callStep; }
    u32 seatCount() override { return seats; }
    s32 driverSeat() override { return driver; }
    // The rider sits in one seat at exactly one step; the defaults, seat 99 and step -1, mean that
    // nobody rides.
    u64 seatRider(u32 seat, s64 step) override { return seat == riderSeat && step == riderStep ? 0x501 : 0; }
    // A driver of -1 becomes the largest u32, which matches no seat that is asked for. The count
    // comes first because operator[] would add an entry for a missing step.
    u64 seatPilotDoid(u32 seat, s64 step) override
    {
        return seat == static_cast<u32>(driver) && pilots.count(step) ? pilots[step] : 0;
    }
    // Follows seatPilotDoid, so there is an address exactly when there is a pilot.
    u64 seatPilotHostAddr(u32 seat, s64 step) override { return seatPilotDoid(seat, step) ? 0x7F000001 : 0; }
    bool seatBusy(u32) override { return busy; }
    u32 actionCount() override { return actions; }
    u64 actionUser(u32, s64 step) override { return step == userStep ? 0x601 : 0; }
    bool hasGrabHelper() override { return true; }
    u32 carryCode(s64 step) override { return codes.count(step) ? codes[step] : 0; }
    // Names a carrier for any code but 0; telling the codes apart is left to the faces.
    u64 carrierDoid(s64 step) override { return carryCode(step) ? 0x701 : 0; }
    // Answers whatever the step or code, so where a test gets 0 for the pilot, it was the faces
    // that held this answer back.
    u64 grabPilotDoid(s64) override { return 0x702; }
    u64 grabPilotHostAddr(s64) override { return 0x0A000001; }
    bool carriedPose(s64, Triple* p, FastOri* o) override
    {
        *p = Triple(4, 5, 6);
        *o = FastOri::identity();
        return true;
    }
    void massLetGo(s64 step) override { events.push_back("let go " + std::to_string(step)); }
    void massSetState(s64 step, const Triple& p, const Triple& v) override
    {
        // Notes the x of the position and the speed. std::to_string prints a double with six
        // decimals, hence "set 50 4.000000 0.000000" for the carried pose (4, 5, 6) at rest.
        events.push_back("set " + std::to_string(step) + " " + std::to_string(p.x()) + " " + std::to_string(v.length()));
    }
    void massFollowCarrier(s64 step) override { events.push_back("follow " + std::to_string(step)); }
    Triple massPosition() override { return Triple(0, 0, 0); }
    void controlManagerGrabbed(s64 step) override { events.push_back("grabbed " + std::to_string(step)); }
    u32 simulatorInnerState(u64* doid) override
    {
        *doid = innerDoid;
        return innerState;
    }
    u64 localPilotDoid() override { return 0x900; }
    PiWobPresence* presenceOf(u64 doid) override { return presences.count(doid) ? presences[doid] : nullptr; }
    bool contactWith(u64 doid, Triple* point, double* distance) override
    {
        if (doid != tester)
            return false;
        *point = Triple(1, 2, 3);
        *distance = contactDistance;
        return true;
    }
    bool pilotTunnelEntry(s64 step, const u8** bits, u32* count) override
    {
        ++tunnelAsks;
        // A missing entry and an empty one look alike: null bits and a count of 0. Whether there
        // is a tunnel at all is told by the return value. The count is in bits, so 2 bytes give
        // 16.
        auto it = tunnel.find(step);
        *bits = it != tunnel.end() && !it->second.empty() ? it->second.data() : nullptr;
        *count = it != tunnel.end() ? static_cast<u32>(it->second.size() * 8) : 0;
        return hasTunnel;
    }

    // The owner that the tests of the owner rule and of the activity zone compare with: 0x100 is
    // the owner and 0x200 a stranger.
    u64 owner = 0x100;
    bool ownerOnly = false;
    bool loaded = true;
    PixActivityZone* zone = nullptr;
    s64 physics = 50;
    s64 callStep = 50;
    u32 seats = 0;
    s32 driver = -1;
    u32 riderSeat = 99;
    s64 riderStep = -1;
    std::map<s64, u64> pilots;
    bool busy = false;
    u32 actions = 0;
    s64 userStep = -1;
    std::map<s64, u32> codes;
    u32 innerState = 0;
    u64 innerDoid = 0;
    std::map<u64, PiWobPresence*> presences;
    u64 tester = 0;
    double contactDistance = 0;
    bool hasTunnel = true;
    std::map<s64, std::vector<u8>> tunnel;
    int tunnelAsks = 0;
    std::vector<std::string> events;
    std::vector<u64> told;
};

// A grabber: an avatar with privilege words, or a carrier that is no avatar.
struct Grabber final : PiWobCarrier, PiWobAvatar
{
    Grabber(u64 d, bool avatar, u32 word) : id(d), isAvatar(avatar), privilegeWord(word) {}
    u64 doid() override { return id; }
    void* queryInterface(const StringId& name, s32 index) override
    {
        // The conversion to PiWobAvatar has to come before the pointer turns into void*: with two
        // bases, the avatar part has an address of its own, and the asker casts back to exactly
        // that type.
        return isAvatar && InterfaceQueryMatches<PiWobAvatar>(name, index) ? static_cast<PiWobAvatar*>(this) : nullptr;
    }
    void* physicsPeer() override { return nullptr; }
    PiWobPresence* presence() override { return nullptr; }
    bool carries(PiWobCarriable*) override { return false; }
    void stepNotice(PiWobCarriable*, s64) override {}
    void beginCarrying(PiWobCarriable*) override {}
    void endCarrying(PiWobCarriable*) override {}
    void hideCarriable(PiWobCarriable*, bool) override {}
    bool carryingForDrop(PiWobCarriable*) override { return false; }
    bool reserved10() override { return false; }
    bool proposeDropPose(PiWobCarriable*, s64, Triple*, FastOri*, u32) override { return false; }
    void* holdingObject(PiWobCarriable*) override { return nullptr; }
    bool reaches(PiWobCarriable*, s64, double, double, double, double, double, u32) override { return false; }
    bool agreesToTake(PiWobCarriable*, s64) override { return false; }
    bool agreesToRelease(PiWobCarriable*, s64) override { return false; }
    void privileges(u32 (&words)[2]) override
    {
        // The first word comes from the test and the second is always 0, so a privilege found must
        // lie among bits 0 to 31.
        words[0] = privilegeWord;
        words[1] = 0;
    }
    u64 id;
    bool isAvatar;
    u32 privilegeWord;
};

// Stands at the origin, which makes the expected distance simply the length of the tested
// position.
struct Presence final : PiWobPresence
{
    u64 presenceCurrentStep() override { return step; }
    int presencePositionAt(u64, Triple* p, double* r) override
    {
        *p = Triple(0, 0, 0);
        *r = 1.0;
        return 0;
    }
    Triple presencePosition() override { return Triple(0, 0, 0); }
    u64 step = 50;
};

// The order of the members counts: faces takes the addresses of side and context, so it is built
// after them and destroyed before them.
struct Rig
{
    Side side;
    RecordingAnimalRoot context;
    AnimobRootFaces faces{&side, &context};
};

// Privilege 20 is bit 20 of the first word, 0x100000, and 0x80000 is bit 19. The privilege lets a
// stranger grab but not drop, and neither it nor ownership helps while somebody rides or uses the
// object.
TEST(AnimobRootFacesTest, GrabAndDropFollowTheOwnerRuleThePrivilegeAndTheRiders)
{
    struct Case
    {
        const char* what;
        bool ownerOnly;
        u64 grabber; // 0: none
        bool avatar;
        u32 privileges;
        bool ridden;
        bool used;
        bool grab, drop;
    };
    // The carrier that is no avatar has the right bit set and is still refused, since its
    // privileges can be asked only through the avatar interface. With no grabber named, the answer
    // is yes unless the object is for its owner only.
    const Case cases[] = {
        {"anyone may carry", false, 0x200, true, 0, false, false, true, true},
        {"nobody named", false, 0, false, 0, false, false, true, true},
        {"the owner", true, 0x100, true, 0, false, false, true, true},
        {"a stranger", true, 0x200, true, 0, false, false, false, false},
        {"a stranger with privilege 20", true, 0x200, true, 0x100000, false, false, true, false},
        {"a stranger with privilege 19", true, 0x200, true, 0x80000, false, false, false, false},
        {"a carrier that is no avatar", true, 0x200, false, 0x100000, false, false, false, false},
        {"nobody named, owner only", true, 0, false, 0, false, false, false, false},
        {"the owner while a seat has a rider", true, 0x100, true, 0, true, false, false, false},
        {"privileged while an action has a user", true, 0x200, true, 0x100000, false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig r;
        r.side.ownerOnly = c.ownerOnly;
        r.side.seats = 2;
        r.side.actions = 1;
        if (c.ridden)
        {
            // The rider takes the second of the two seats, so looking at the first alone would
            // miss it.
            r.side.riderSeat = 1;
            r.side.riderStep = 70;
        }
        if (c.used)
            r.side.userStep = 70;
        Grabber g(c.grabber, c.avatar, c.privileges);
        // Nobody is passed as a null pointer, which both questions must accept.
        PiWobCarrier* who = c.grabber ? &g : nullptr;
        EXPECT_EQ(r.faces.mayBeGrabbed(70, who), c.grab);
        EXPECT_EQ(r.faces.mayBeDropped(70, who), c.drop);
        // The riders and users count at their own step only.
        if (c.ridden || c.used)
        {
            // One step later the seat and the action are empty, so the object is free again.
            EXPECT_TRUE(r.faces.freeAt(71));
        }
    }
}

// For an event at step 50 the context carries 50 - 1 = 49.
TEST(AnimobRootFacesTest, AGrabEventRunsUnderAContextOfKindFourAtTheStepBefore)
{
    Rig r;
    r.faces.grabEvent(50, 1);
    ASSERT_EQ(r.context.pushed.size(), 1u);
    EXPECT_EQ(r.context.pushed[0].kind, 4u);
    EXPECT_EQ(r.context.pushed[0].step, 49);
    EXPECT_EQ(r.context.pushed[0].name, "nomethod");
    EXPECT_TRUE(r.context.phases.empty());
    // Event 0 lets the mass go. Event 3 does nothing to it, yet its context is pushed all the
    // same, which makes three contexts for two events with an effect.
    r.faces.grabEvent(60, 0);
    r.faces.grabEvent(70, 3);
    EXPECT_EQ(r.context.pushed.size(), 3u);
    // Event 1 first sets the mass to the carried pose at the event's own step, with no velocity,
    // then has it follow the carrier from step 51 and tells the control manager about step 50.
    EXPECT_EQ(r.side.events, (std::vector<std::string>{"set 50 4.000000 0.000000", "follow 51", "grabbed 50", "let go 60"}));
}

// The offset is turned by the hand's orientation and the carrier's together, then added to the
// carrier's position: (1, 0, 0) after 90 + 90 degrees is (-1, 0, 0), and with the carrier at x =
// 10 the object ends at x = 9.
TEST(AnimobRootFacesTest, TheCarryTransformTurnsTheHandOffsetWithTheCarrier)
{
    Rig r;
    FastOri hand;
    hand.setHpr(90, 0, 0);
    r.faces.setHandOffset(Triple(1, 0, 0), hand);
    FastOri carrier;
    carrier.setHpr(90, 0, 0);
    Triple p;
    FastOri o;
    r.faces.carryTransform(Triple(10, 0, 0), carrier, &p, &o);
    // Two quarter turns about up: a half turn; the offset's right axis ends reversed.
    FastOri half;
    half.setHpr(180, 0, 0);
    Triple expected;
    // The expected offset is computed with FastOri itself, so the test does not depend on which
    // way a heading turns; a half turn ends at the same place either way.
    FastOri::apply(Triple(1, 0, 0), half, &expected);
    EXPECT_NEAR(p.x(), 10 + expected.x(), 1e-6);
    EXPECT_NEAR(p.y(), expected.y(), 1e-6);
    EXPECT_NEAR(p.z(), expected.z(), 1e-6);
    EXPECT_NEAR(expected.x(), -1.0, 1e-6);
    // The orientation is the product of both quarter turns, not the carrier's alone.
    EXPECT_LT(FastOri::compare(o, half), 1e-6);
}

TEST(AnimobRootFacesTest, PilotSourcesAndThePossessor)
{
    Rig r;
    // No driver seat: the grab helper's pilot only while carried with code 2.
    r.side.codes[10] = 2;
    // Step 11 has a carrier, but code 1 gives the grab helper's pilot no say; step 12 has no code
    // at all.
    r.side.codes[11] = 1;
    EXPECT_EQ(r.faces.pilotDoid(10), 0x702u);
    EXPECT_EQ(r.faces.pilotHostAddr(10), 0x0A000001u);
    EXPECT_EQ(r.faces.pilotDoid(11), 0u);
    EXPECT_EQ(r.faces.pilotDoid(12), 0u);
    // A driver seat's pilot first.
    r.side.seats = 2;
    r.side.driver = 1;
    r.side.pilots[10] = 0x801;
    // Step 10 still has code 2, so both sources could answer; the seat's pilot wins, and the
    // address comes from the same source as the doid.
    EXPECT_EQ(r.faces.pilotDoid(10), 0x801u);
    EXPECT_EQ(r.faces.pilotHostAddr(10), 0x7F000001u);
    // The possessor at the physics step: the carrier, else the driver seat's rider.
    r.side.physics = 11;
    // At step 11 the code is 1: enough to make the carrier the possessor, although it was not
    // enough for a pilot above.
    EXPECT_EQ(r.faces.possessorDoid(), 0x701u);
    // Step 70 has no carry code, so the question falls through to the rider of the driver seat.
    r.side.physics = 70;
    r.side.riderSeat = 1;
    r.side.riderStep = 70;
    EXPECT_EQ(r.faces.possessorDoid(), 0x501u);
}

// Being in use and the control state are separate answers: code 4 gives control state 0 without
// use, and a rider gives use while the control state stays 3.
TEST(AnimobRootFacesTest, InUseAndControlState)
{
    struct Case
    {
        const char* what;
        u32 code;
        bool ridden;
        bool busy;
        u32 inner;
        u64 innerDoid;
        u32 selector;
        bool inUse;
        u32 control;
    };
    // With selector 3 the simulator's inner state decides. Inner state 2 counts as in use whoever
    // controls it, and the control state is 1 if that is the local pilot 0x900 and 4 otherwise.
    const Case cases[] = {
        {"idle", 0, false, false, 0, 0, 0, false, 3},
        {"carried (1)", 1, false, false, 0, 0, 0, true, 0},
        {"carried (2)", 2, false, false, 0, 0, 0, true, 0},
        {"held (4)", 4, false, false, 0, 0, 0, false, 0},
        {"free again (3)", 3, false, false, 0, 0, 0, false, 3},
        {"ridden", 0, true, false, 0, 0, 0, true, 3},
        {"driver busy", 0, false, true, 0, 0, 0, false, 0},
        {"selector 3, controlled by this pilot", 0, false, false, 2, 0x900, 3, true, 1},
        {"selector 3, controlled by another", 0, false, false, 2, 0x901, 3, true, 4},
        {"selector 3, nobody", 0, false, false, 0, 0, 3, false, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig r;
        r.side.seats = 1;
        r.side.driver = 0;
        // Both the physics step and the step of the call are 50 in a new Side, so the code is
        // found by either.
        r.side.codes[50] = c.code;
        if (c.ridden)
        {
            r.side.riderSeat = 0;
            r.side.riderStep = 50;
        }
        r.side.busy = c.busy;
        r.side.innerState = c.inner;
        r.side.innerDoid = c.innerDoid;
        r.faces.setControlSelector(c.selector);
        EXPECT_EQ(r.faces.inUse(), c.inUse);
        EXPECT_EQ(r.faces.controlState(), c.control);
    }
}

TEST(AnimobRootFacesTest, PilotInputIsDecodedOncePerStepAndOnlyWhileDrivenOrCarried)
{
    Rig r;
    PixMarshaller* format = NewFormatStringMarshaller(u"%0,255u%0,255u");
    const u32 defaults[2] = {7, 9};
    // The result is the size of the decoded record in bytes: two u32 fields make 8.
    ASSERT_EQ(r.faces.registerPilotInput(format, defaults), 8u);
    EXPECT_EQ(r.faces.pilotInputMarshaller(), format);
    // The tunnel's bits for step 10: the record {3, 200} as the format writes it.
    u32 input[2] = {3, 200};
    u8 packed[16];
    u32 written = 0;
    ASSERT_EQ(MarshallerMarshal(format, packed, sizeof packed, input, Triple::zero(), &written), 0);
    // written is a number of bytes; pilotTunnelEntry multiplies it by 8, as the faces expect bits.
    r.side.tunnel[10] = std::vector<u8>(packed, packed + written);
    // An entry that exists but is empty: the step is known, only without input.
    r.side.tunnel[11] = {};
    r.side.codes[10] = 1;
    r.side.codes[11] = 2;

    const u32* at10 = static_cast<const u32*>(r.faces.pilotInputAt(10));
    ASSERT_NE(at10, nullptr);
    EXPECT_EQ(at10[0], 3u);
    EXPECT_EQ(at10[1], 200u);
    // The second question gets the same pointer without a new decode, and the tunnel is not even
    // asked again.
    EXPECT_EQ(r.faces.pilotInputAt(10), at10);
    EXPECT_EQ(r.faces.pilotInputDecodes(), 1u);
    EXPECT_EQ(r.side.tunnelAsks, 1);
    // An entry without input: the default record.
    const u32* at11 = static_cast<const u32*>(r.faces.pilotInputAt(11));
    ASSERT_NE(at11, nullptr);
    EXPECT_EQ(at11[0], 7u);
    EXPECT_EQ(at11[1], 9u);
    // Nobody drives or carries it at 12; without a tunnel nothing either.
    EXPECT_EQ(r.faces.pilotInputAt(12), nullptr);
    r.side.hasTunnel = false;
    // Step 11 had the default record a moment ago; without a tunnel it has nothing, so the earlier
    // answer is not reused.
    EXPECT_EQ(r.faces.pilotInputAt(11), nullptr);
    // Back to 10, the last step decoded: served without decoding again.
    r.side.hasTunnel = true;
    // The defaults given for step 11 neither replaced the record decoded for step 10 nor counted
    // as a decode.
    EXPECT_EQ(r.faces.pilotInputAt(10), at10);
    EXPECT_EQ(r.faces.pilotInputDecodes(), 1u);
    // The test still owns the marshaller after registering it, so it may delete it only after the
    // last question that could need decoding.
    format->deleteMe();

    // A marshaller of no size keeps nothing.
    Rig empty;
    PixMarshaller* none = NewFormatStringMarshaller(u"");
    EXPECT_EQ(empty.faces.registerPilotInput(none, nullptr), 0u);
    // Carried at step 10, so the null that follows comes from the missing record and not from the
    // missing carrier.
    empty.side.codes[10] = 1;
    EXPECT_EQ(empty.faces.pilotInputAt(10), nullptr);
    none->deleteMe();
}

TEST(AnimobRootFacesTest, PaintHitsAreDoubleBufferedAndKeptByStepWhileEnabled)
{
    struct Clock final : WobClock
    {
        // Gives the current step for every position, so the place of a hit has no influence on its
        // step.
        s64 stepNumberForPosition(const Triple&, double) override { return currentStepNumber; }
    } clock;
    clock.currentStepNumber = 50;
    Rig r;
    r.faces.hitsByStep().setClock(&clock);
    // The shooter, the position and the velocity, in this order; one field of each is checked when
    // the hit is read back.
    PaintgunHitRecord hit{0x33, Triple(1, 2, 3), Triple(0, -9, 0)};
    PaintgunHitRecord out;
    // Disabled: ignored.
    r.faces.onPaintHit(hit);
    r.faces.onPaintHitAtStep(52, hit);
    r.faces.swapHitRecords();
    // The first argument picks the store: false reads the swapped record, true the hits kept by
    // step, at the step of the call.
    EXPECT_FALSE(r.faces.paintHit(false, &out));
    r.side.callStep = 52;
    EXPECT_FALSE(r.faces.paintHit(true, &out));

    r.faces.setPaintgunEnabled(true);
    r.faces.onPaintHit(hit);
    EXPECT_FALSE(r.faces.paintHit(false, &out)); // read after the step's swap
    r.faces.swapHitRecords();
    ASSERT_TRUE(r.faces.paintHit(false, &out));
    EXPECT_EQ(out.shooter, 0x33u);
    EXPECT_EQ(out.velocity.y(), -9.0);
    // A swap with no new hit in between brings up an empty record, so a hit can be read for one
    // step only.
    r.faces.swapHitRecords();
    EXPECT_FALSE(r.faces.paintHit(false, &out));

    r.faces.onPaintHitAtStep(52, hit);
    // The step of the call is still 52 from above, the same step the hit was filed under. No swap
    // is needed on this way.
    ASSERT_TRUE(r.faces.paintHit(true, &out));
    EXPECT_EQ(out.position.z(), 3.0);
    r.side.callStep = 53;
    // One step later there is nothing: the step has to match, and the last hit is not carried
    // forward.
    EXPECT_FALSE(r.faces.paintHit(true, &out));
}

// Both questions return 0 for within reach and 1 for refused. An object that is held at the step
// of the call is refused, however near it is.
TEST(AnimobRootFacesTest, NearAndContactAtTheirLimits)
{
    Rig r;
    Presence presence;
    r.side.presences[0x77] = &presence;
    struct Near
    {
        Triple at;
        int result;
    };
    // Squared distances 128.0 and just above.
    for (const Near c : {Near{Triple(8, 8, 0), 0}, Near{Triple(8, 8, 0.001), 1}, Near{Triple(0, 0, 11), 0}})
    {
        // 8 * 8 + 8 * 8 = 128 is still near, while z = 0.001 adds 0.000001 and is too far; 11 * 11
        // = 121 is inside. The distance is compared for the near cases alone.
        double d = -1;
        EXPECT_EQ(r.faces.near(0x77, c.at, &d), c.result) << c.at.z();
        if (c.result == 0)
        {
            EXPECT_DOUBLE_EQ(d, std::sqrt(c.at.x() * c.at.x() + c.at.y() * c.at.y() + c.at.z() * c.at.z()));
        }
    }
    double d = -1;
    EXPECT_EQ(r.faces.near(0x78, Triple(0, 0, 1), &d), 1); // no presence
    presence.step = 0;
    EXPECT_EQ(r.faces.near(0x77, Triple(0, 0, 1), &d), 1); // its step 0
    presence.step = 50;
    r.side.codes[50] = 5; // the object itself is held at the step of the call
    EXPECT_EQ(r.faces.near(0x77, Triple(0, 0, 1), &d), 1);
    // Lets go of the object again, or the contact cases below would all be refused.
    r.side.codes[50] = 0;

    r.side.tester = 0x77;
    struct Contact
    {
        double distance;
        int result;
    };
    // The two distances enclose the limit: 127.75 is taken and 127.8 is not.
    for (const Contact c : {Contact{127.75, 0}, Contact{127.8, 1}, Contact{0.0, 0}})
    {
        r.side.contactDistance = c.distance;
        Triple p;
        double got = -1;
        EXPECT_EQ(r.faces.withinContact(0x77, &p, &got), c.result) << c.distance;
        if (c.result == 0)
        {
            EXPECT_EQ(got, c.distance);
            EXPECT_EQ(p.y(), 2.0);
        }
    }
    // The outputs may be null here, as the question is refused before there is a point or distance
    // to store.
    EXPECT_EQ(r.faces.withinContact(0x78, nullptr, nullptr), 1); // no tester
    r.side.codes[50] = 4;
    r.side.contactDistance = 1.0;
    // The distance 1.0 would be fine, so the refusal is due to code 4.
    EXPECT_EQ(r.faces.withinContact(0x77, nullptr, nullptr), 1);
}

TEST(AnimobRootFacesTest, VehicleControlsNameTheDriverAndOwnerAndKeepOnePlacementForTheRootsStep)
{
    Rig r;
    // The calls go through the base pointer, the way a holder of this interface makes them.
    PixGameKitVehicleControls* v = &r.faces;
    EXPECT_EQ(v->doid(), 0x42u);
    EXPECT_EQ(v->vehicleOwner(70), 0x100u);
    EXPECT_TRUE(v->getVehicleClassIndex() == StringId(u"Kart"));
    EXPECT_EQ(v->vehicleDriver(70), 0u); // no driver seat
    r.side.seats = 2;
    r.side.driver = 1;
    r.side.riderSeat = 1;
    r.side.riderStep = 70;
    EXPECT_EQ(v->vehicleDriver(70), 0x501u);
    // The driver is looked up at the step asked for: at 71 seat 1 is empty.
    EXPECT_EQ(v->vehicleDriver(71), 0u);

    AnimobPendingPlacement p;
    // With nothing set, there is nothing to take.
    EXPECT_FALSE(r.faces.takePendingPlacement(&p));
    FastOri o;
    o.setHpr(30, 0, 0);
    v->setVehiclePosOri(80, Triple(1, 2, 3), o);
    v->setVehiclePosOri(81, Triple(4, 5, 6), o); // the later one stands
    // A placement that is merely waiting does not count as a teleport; the step is recorded when
    // the placement is taken.
    EXPECT_EQ(v->lastVehicleTeleportStep(), 0u);
    ASSERT_TRUE(r.faces.takePendingPlacement(&p));
    EXPECT_EQ(p.step, 81u);
    EXPECT_EQ(p.position.z(), 6.0);
    EXPECT_TRUE(FastOri::equal(p.orientation, o));
    // Taking it empties the slot, so the root cannot apply the same placement twice.
    EXPECT_FALSE(r.faces.takePendingPlacement(&p));
    EXPECT_EQ(v->lastVehicleTeleportStep(), 81u);
    // The last step stays until the watch is reset, and 0 stands for none since then.
    v->resetVehicleTeleportWatch();
    EXPECT_EQ(v->lastVehicleTeleportStep(), 0u);
    // Twelve different numbers, so the first and last words show that the order is kept.
    v->setVehicleTuning(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
    EXPECT_EQ(r.faces.controlWords()[0], 1u);
    EXPECT_EQ(r.faces.controlWords()[11], 12u);
}

// An activity zone that lets one doid manipulate what stands in it.
struct Zone final : PixActivityZone
{
    u64 doid() override { return 0xA0; }
    u64 ownerDoid() override { return lets; }
    // A yes for exactly one doid. The faces must ask with the owner's, 0x100 in Side, so letting
    // 0x200 in does not postpone the return.
    bool canManipulate(u64 doid) override { return doid == lets; }
    int name(WChar*, u32) override { return 0; }
    void registerParticipantUser(PixActivityParticipantUser*) override {}
    void unregisterParticipantUser(PixActivityParticipantUser*) override {}
    bool containsPoint(const Triple&) override { return true; }
    u64 lets = 0;
};

// Each of three things is enough to wait: no configuration, a physics step of 0, or a zone where
// the owner may manipulate.
TEST(AnimobRootFacesTest, TheAutomaticReturnWaitsWhileTheObjectIsUnloadedOrInItsOwnersZone)
{
    struct Case
    {
        const char* what;
        bool loaded;
        s64 physics;
        bool zone;
        u64 zoneLets;
        bool postpone;
    };
    const Case cases[] = {
        {"configuration not loaded", false, 50, false, 0, true},
        {"no physics step", true, 0, false, 0, true},
        {"no activity zone", true, 50, false, 0, false},
        {"the owner's zone", true, 50, true, 0x100, true},
        {"another's zone", true, 50, true, 0x200, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig r;
        Zone zone;
        zone.lets = c.zoneLets;
        r.side.loaded = c.loaded;
        r.side.physics = c.physics;
        r.side.zone = c.zone ? &zone : nullptr;
        PixWobAutoRepossessable* face = &r.faces;
        StringId name;
        s64 delay = 99;
        EXPECT_EQ(face->postpone(&delay, &name), c.postpone);
        EXPECT_TRUE(name == StringId(u"Blue orb"));
        // The name is filled in whether or not the return waits, but the delay stays as the caller
        // set it.
        EXPECT_EQ(delay, 99);
    }
    Rig r;
    PixWobAutoRepossessable* face = &r.faces;
    int reward = -1, multiplier = -1;
    face->retrieveParameters(&reward, &multiplier);
    EXPECT_EQ(multiplier, 1800);
    // Starts from another value than reward did, so the two can be equal only if the call really
    // wrote them.
    int again = -2;
    face->retrieveParameters(&again, &multiplier);
    EXPECT_EQ(again, reward); // declared once
    EXPECT_TRUE(face->flag());
    EXPECT_TRUE(face->autoReturnEnabled());
    s64 offset = 4321;
    face->negotiatedOffset(100, &offset);
    // The face has no wish of its own here and leaves the host's offset alone.
    EXPECT_EQ(offset, 4321);
    // In use while carried: the host's question.
    r.side.codes[50] = 2;
    EXPECT_TRUE(face->inUse());
}

TEST(AnimobRootFacesTest, TheGrabHelpersQuestionsAndNotices)
{
    Rig r;
    PixDswobGrabHelperUser* u = &r.faces;
    // Room for four characters and the terminator, so "Blue orb" is cut to "Blue" and still ends
    // properly.
    char name[5];
    EXPECT_STREQ(u->name(name, sizeof name), "Blue");
    EXPECT_EQ(u->doid(), 0x42u);
    EXPECT_EQ(u->queryInterface(StringId(u"Asked"), 0), static_cast<void*>(&r.side));
    EXPECT_TRUE(u->carryPrivilegeName() == StringId(u"orbs"));
    EXPECT_TRUE(u->dropPrivilegeName() == StringId(u"orbs"));
    // Judged at the physics step only once the configuration is loaded.
    EXPECT_EQ(u->actionStep(), 50);
    r.side.loaded = false;
    EXPECT_EQ(u->actionStep(), 0);
    // Unlike the action step, the presentation step does not wait for the configuration.
    EXPECT_EQ(u->presentationStep(), 50);
    // The rules of grabbing and dropping, and the free state for putting away and taking out.
    r.side.ownerOnly = true;
    Grabber stranger(0x200, true, 0);
    EXPECT_FALSE(u->mayPickUp(70, &stranger));
    EXPECT_FALSE(u->mayDrop(70, &stranger));
    // The same stranger may put it away, because here only the free state counts and not the owner
    // rule.
    EXPECT_TRUE(u->mayPutAway(70, &stranger));
    r.side.seats = 1;
    r.side.riderSeat = 0;
    r.side.riderStep = 70;
    // A rider at step 70 ends the free state, which is what refuses this, not the stranger's lack
    // of rights.
    EXPECT_FALSE(u->mayTakeToHand(70, &stranger));
    EXPECT_FALSE(u->dropPositionKnown(70));
    // Taken from the world (0), back in the world (1), hidden (2): grab events 1 and 0, nothing.
    u->transitionEvent(60, 0, 0x200);
    u->transitionEvent(61, 1, 0x200);
    u->transitionEvent(62, 2, 0x200);
    u->localStateChanged(5, &stranger, false);
    // The grab at 60 sets the pose at 60, follows from 61 and reports 60. The return at 61 lets
    // go, and 62 leaves no entry.
    EXPECT_EQ(r.side.events,
              (std::vector<std::string>{"set 60 4.000000 0.000000", "follow 61", "grabbed 60", "let go 61", "state 5"}));
    // Hiding pushes no context either, so there are two; the second belongs to the return at 61
    // and carries 61 - 1 = 60.
    ASSERT_EQ(r.context.pushed.size(), 2u);
    EXPECT_EQ(r.context.pushed[1].step, 60);
    Triple p;
    double size = 0;
    EXPECT_EQ(u->positionAndSize(77, &p, &size), 0);
    // Side uses the step as x, so 77 shows that the step was passed through unchanged.
    EXPECT_EQ(p.x(), 77.0);
    EXPECT_EQ(size, 1.5);
}

// The notice for step 70 looks for the violator among the riders of step 69 but puts it off at
// step 70. The grab helper is told first, then seats are cleared, then the actions are told.
TEST(AnimobRootFacesTest, AStepNoticePutsAViolatorOffTheSeatItRodeTheStepBefore)
{
    struct Case
    {
        const char* what;
        u64 violator;
        std::vector<std::string> events;
    };
    // Seat 1 has the rider 0x501 at step 69 only.
    const Case cases[] = {
        {"no entry", 0, {"grab notice 70", "action 0 notice 70"}},
        {"the rider of seat 1", 0x501, {"grab notice 70", "seat 1 off 70", "action 0 notice 70"}},
        {"someone who rides nothing", 0x999, {"grab notice 70", "action 0 notice 70"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Rig r;
        r.side.seats = 2;
        r.side.actions = 1;
        r.side.riderSeat = 1;
        r.side.riderStep = 69;
        // The flag starts false and is set by the notice whether or not there was a violator.
        EXPECT_FALSE(r.faces.stepNotified());
        r.faces.stepNotice(70, c.violator);
        EXPECT_EQ(r.side.events, c.events);
        EXPECT_TRUE(r.faces.stepNotified());
    }
}

} // namespace

namespace {

// The riders of every seat and the users of every action at the physics step are told.
TEST(AnimobRootFacesTest, RepossessionTellsEveryRiderAndUserAtThePhysicsStep)
{
    for (const bool now : {true, false})
    {
        SCOPED_TRACE(now);
        Rig r;
        r.side.seats = 2;
        r.side.actions = 1;
        r.side.riderSeat = 1;
        // In the second round the rider sat there one step too early, 49, and the user comes one
        // step too late, 51, so neither is told at physics step 50.
        r.side.riderStep = now ? r.side.physics : r.side.physics - 1;
        r.side.userStep = now ? r.side.physics : r.side.physics + 1;
        static_cast<PixWobAutoRepossessable*>(&r.faces)->repossessedNotice();
        // Riders are told before users, and the comparison holds that order.
        const std::vector<u64> expected = now ? std::vector<u64>{0x501, 0x601} : std::vector<u64>{};
        EXPECT_EQ(r.side.told, expected);
    }
}

} // namespace
