// The root's physics: the physics root, the component manager inside its state log and the
// physical mass made with the parts and wired together; a product's per-step state and its body
// on the root's own log, converging from a source of truth to a clone over a loopback.
#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobFocusComponent.h"
#include "Animob/AnimobLocomotionComponent1.h"
#include "Animob/AnimobRootDasp.h"
#include "Animob/AnimobRootFaces.h"
#include "GameKitApi/PixGameKitVehicleControls.h"
#include "Editor/PixEditableObject.h"
#include "Animob/AnimobRootStateShare.h"
#include "Animob/AnimobSimulator.h"
#include "Roviv/RovivContact.h"
#include "Animob/AnimobAction.h"
#include "Animob/AnimobInteractable1.h"
#include "Animob/AnimobSeat.h"
#include "Din/PixAnimatableSkeleton.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobRider.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Dira/PoxSubthobMan.h"
#include "Fid/Fid.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/WobClock.h"

#include "AnimobCountingProduct.h"
#include "AnimobRootPhysicsCopy.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"
#include "TestLogCapture.h"
#include "DirectDoidDiraMap.h"
#include "HeadAttachPointSkeleton.h"
#include "AnimobSeatRig.h"
#include "TextSysMesgSender.h"
#include "DataDriven/DataDrivenSprintf.h"
#include "HostApi/PixWobHostFaces.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"

#include "NeutralAccChatMates.h"
#include "RecordingXmlServices.h"

#include "AvPrivCommon/AvPrivCommon.h"
#include "NarrowText.h"
#include "ZoneApi/PixActivityZone.h"
#include "ZoneDouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The counting product owning its formats, made and released by the root.
struct CountingProduct final : AnimobCountingProduct
{
    // colliding: the second mode's code (0 or 1) in physics mode code 0; -1 for none.
    CountingProduct(bool uses, int colliding) : colliding(colliding)
    {
        locomotion = uses;
        customFormat = NewFormatStringMarshaller(u"%0,1000000u%0,1000000u");
        privateFormat = NewFormatStringMarshaller(u"%0,1000000u");
    }
    void preinitialize() override
    {
        AnimobCountingProduct::preinitialize();
        if (colliding >= 0)
        {
            helper->setPhysicsMode(0);
            helper->setSecondaryMode(static_cast<u32>(colliding));
        }
    }
    void release() override
    {
        customFormat->deleteMe();
        privateFormat->deleteMe();
        delete this;
    }
    int colliding;
};

// A brain that, at one step of the source of truth, turns the object's focus to a doid through a
// danimand addressed to the focus controller; it counts its steps.
struct FocusingBrain final : PixAnimobProductBrain
{
    void setHelper(AnimobBrainHelper* h) override { helper = h; }
    void preinitialize() override {}
    void initialize() override { ++initialized; }
    void step() override
    {
        ++steps;
        if (helper->currentStep() != at)
            return;
        AnimobDanimand d{};
        d.id = focusIndex;
        d.state = 2;
        d.parameter.type = 4;
        d.parameter.doid = 0x99;
        d.duration = 1800;
        helper->addDanimand(d);
    }
    void release() override { delete this; }
    AnimobBrainHelper* helper = nullptr;
    s64 at = -1;
    u32 focusIndex = 0;
    int initialized = 0;
    int steps = 0;
};

struct CountingMaker final : PixAnimobPartMaker
{
    CountingMaker(bool locomotion, int colliding) : locomotion(locomotion), colliding(colliding) {}
    PixAnimobProductSimulator* newSimulator() override { return new CountingProduct(locomotion, colliding); }
    PixAnimobProductBrain* newBrain() override { return focusing ? new FocusingBrain : nullptr; }
    PixAnimobProductViewable* newViewable() override { return nullptr; }
    PixAnimobProductInteractable* newInteractable() override { return nullptr; }
    void release() override { delete this; }
    bool locomotion;
    int colliding;
    bool focusing = false;
};

AnimalRootObject* MakeCounting(bool locomotion = false, int colliding = -1, bool focusing = false)
{
    AnimalRootObject* object = NewAnimalRoot();
    auto* maker = new CountingMaker(locomotion, colliding);
    maker->focusing = focusing;
    object->createParts(maker);
    object->setTypeName(StringId(u"CountingProduct"));
    return object;
}

// Another object's colliding actor whose ball penetrates any collider it is tested against, its
// contact corrected to a fixed point.
struct Striker final : PixRovivCollidingActor
{
    void* actorQueryInterface(const StringId&, s32) override { return nullptr; }
    s64 actorCurrentStep() override { return step; }
    u32 actorKind() override { return 1; }
    u32 testBall(RovivBallContactState*, s64, RovivContactSlot* slot) override
    {
        slot->kind = RovivContactPenetrating;
        slot->point = at;
        slot->corrected = at;
        slot->normal = Triple(1, 0, 0);
        return 3;
    }
    u64 actorDoid() override { return 0x99; }
    s64 step = 0;
    Triple at{520, 3000, 200};
};

// The object's record in its host: the broadcasts its parts send.
class HostRecord final : public StubDiraAdmin, public PiDobDanimSink
{
public:
    PiDobDanimSink* danimSink() override { return this; }
    bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
    {
        std::vector<u8> bytes(length);
        const u8* data = buffer->getData(offset, bytes.data(), length);
        std::copy(data, data + length, bytes.begin());
        danims.push_back(bytes);
        return false;
    }
    std::vector<std::vector<u8>> danims;
};

// Two copies whose source of truth has its record in the dira manager, where its broadcasts go.
struct RecordedHost
{
    RecordedHost()
    {
        hosts.admins[0x42] = &record;
        envs.sob()->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
    }
    TwoCopyHost host{0};
    TwoCopyEnvironments envs{host};
    StubDiraMan hosts;
    HostRecord record;
};

// FNV-1a, 64 bits.
void Mix(u64* hash, const u8* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        *hash = (*hash ^ bytes[i]) * 0x100000001B3ull;
}

TEST(AnimobRootPhysicsTest, ThePartsAreMadeAndWiredOnTheSimulatorsReport)
{
    FidEnableFidsInThread();
    struct Case
    {
        bool locomotion;
        u32 focus, custom, privateState, count;
    };
    // The focus controller follows the locomotion controller and precedes the simulator's state.
    for (const Case& c : {Case{false, 0, 1, 2, 3}, Case{true, 1, 2, 3, 4}})
    {
        AnimalRootObject* object = MakeCounting(c.locomotion);
        ASSERT_NE(object->physicsRoot(), nullptr);
        AnimobComponentManager* manager = object->componentManager();
        ASSERT_NE(manager, nullptr);
        // The manager's block is a user of the physics root's own state log, and so is the root's
        // own share.
        EXPECT_NE(manager->stateHandle(), RovivStateManNoUser);
        ASSERT_NE(object->stateShare(), nullptr);
        EXPECT_NE(object->stateShare()->handle(), RovivStateManNoUser);
        EXPECT_NE(object->stateShare()->handle(), manager->stateHandle());
        EXPECT_EQ(manager->componentCount(), c.count);
        EXPECT_EQ(manager->indexOfComponent(u"focus"), c.focus);
        ASSERT_NE(manager->focusController(), nullptr);
        EXPECT_EQ(manager->focusController()->componentIndex(), c.focus);
        EXPECT_EQ(manager->indexOfComponent(u"custom"), c.custom);
        EXPECT_EQ(manager->indexOfComponent(u"privateState"), c.privateState);
        // The root answers paint hits and edits.
        EXPECT_EQ(object->dira()->getInterface(InterfaceStringId<PixPaintgunTarget>(), 0),
                  static_cast<PixPaintgunTarget*>(object->faces()));
        EXPECT_EQ(object->dira()->getInterface(InterfaceStringId<PixEditableObject>(), 0), object->editable());
        // The object host asks for the automatic return by the face's plain name.
        EXPECT_EQ(object->dira()->getInterface(StringId(u"PixWobAutoRepossessable"), -1),
                  static_cast<PixWobAutoRepossessable*>(object->faces()));
        // The mass stands on the physics root: its main ball is the root's first component.
        ASSERT_NE(object->mass(), nullptr);
        EXPECT_EQ(object->mass()->ballCount(), 1u);
        EXPECT_NE(object->physicsRoot()->componentAt(0), nullptr);
        // The mass's ball user: the locomotion controller when the simulator reports it uses one,
        // else the simulator part itself.
        if (c.locomotion)
        {
            ASSERT_NE(manager->locomotionController(), nullptr);
            EXPECT_EQ(manager->indexOfComponent(u"locomotion"), 0u);
            EXPECT_EQ(object->mass()->ballUser(),
                      static_cast<PixAnimalPhysAdvisor*>(manager->locomotionController()));
        }
        else
        {
            EXPECT_EQ(manager->locomotionController(), nullptr);
            EXPECT_NE(dynamic_cast<AnimobSimulator*>(object->mass()->ballUser()), nullptr);
        }
        object->deleteMe();
    }
}

// The root's share of the physics state: one byte whose top bit says the configuration was in use.
// A clone that loaded its configuration and reads a state written without one starts it again; the
// source of truth, or a clone that has not loaded its own, does not.
TEST(AnimobRootStateShare, WritesTheConfigurationBitAndAClonesReadMayRestart)
{
    struct Root final : PixAnimobStateShareRoot
    {
        bool aconfInUse() override { return loaded; }
        bool shareSourceOfTruth() override { return source; }
        u64 shareDoid() override { return 0x42; }
        void restartConfiguration() override { ++restarts; }
        void shareStepNotice(s64) override {}
        bool loaded = false;
        bool source = false;
        int restarts = 0;
    };
    for (const bool loaded : {false, true})
    {
        Root root;
        root.loaded = loaded;
        AnimobRootStateShare share(&root);
        u8 bytes[4] = {0x55, 0x55, 0x55, 0x55};
        u32 length = 0;
        EXPECT_EQ(share.marshalState(100, nullptr, bytes, sizeof bytes, &length), 0);
        ASSERT_EQ(length, 1u);
        EXPECT_EQ(bytes[0], loaded ? 0x80 : 0x00);
    }
    struct Case
    {
        bool source, loaded;
        u8 received;
        int restarts;
    };
    for (const Case& c : {Case{false, true, 0x00, 1}, Case{false, true, 0x80, 0}, Case{true, true, 0x00, 0},
                          Case{false, false, 0x00, 0}})
    {
        Root root;
        root.source = c.source;
        root.loaded = c.loaded;
        AnimobRootStateShare share(&root);
        TestLogCapture log(u"Animal");
        u32 used = 0;
        EXPECT_EQ(share.demarshalState(100, nullptr, &c.received, 1, &used), 0);
        EXPECT_EQ(used, 1u);
        EXPECT_EQ(root.restarts, c.restarts) << c.source << c.loaded << int(c.received);
        EXPECT_EQ(log.lines.size(), static_cast<size_t>(c.restarts));
        // Nothing to read is a failure of the read.
        EXPECT_NE(share.demarshalState(100, nullptr, &c.received, 0, &used), 0);
    }
}

// In the colliding mode (physics mode code 0 with a second mode) the root answers the mass as its
// colliding actor, the main ball has its helper slot, and a collision outcome broadcast under the
// mass's code reaches the helper: the ball starts the named step from the outcome's position.
TEST(AnimobRootPhysicsTest, InTheCollidingModeTheMassCollidesAndItsRecordsReachItsHelper)
{
    FidEnableFidsInThread();
    struct Case
    {
        int code;
        u32 mode;
    };
    for (const Case c : {Case{-1, 0}, Case{0, 4}, Case{1, 2}})
    {
        TwoCopyHost host(0);
        TwoCopyEnvironments envs(host);
        AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(false, c.code), 1);
        // Collisions stay enabled: a ball that takes no contacts takes no collision outcome either.
        sob.object->dira()->setRunMode(RunModeOperating);
        AnimalRootObject* object = sob.object;
        EXPECT_EQ(object->mass()->collidingMode(), c.mode) << c.code;
        void* face = object->dira()->getInterface(InterfaceStringId<PixRovivCollidingActor>(), -1);
        if (c.mode == 0)
        {
            EXPECT_EQ(face, nullptr);
            EXPECT_EQ(object->massPhysics()->collidingActorHelper(), nullptr);
            EXPECT_EQ(object->mass()->collisionSlot(0), AnimobNoCollisionSlot);
        }
        else
        {
            ASSERT_NE(object->massPhysics()->collidingActor(), nullptr);
            EXPECT_EQ(face, static_cast<PixRovivCollidingActor*>(object->massPhysics()->collidingActor()));
            EXPECT_EQ(object->mass()->collisionSlot(0), 0u);
        }

        object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
        host.setSob([&](s64) { object->dira()->step(); });
        host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
        for (int i = 0; i < 3; ++i)
            host.step();
        const s64 at = host.clock().currentStepNumber + 5;
        AnimalRootDanim d{};
        d.code = 131;
        d.physMass.code = 128;
        auto& applied = d.physMass.collidingActorHelper;
        applied.code = 32;
        applied.collision.actionStep = static_cast<u32>(at & 0xFFF);
        applied.collision.numCollisions = 1;
        applied.collision.collisions[0].response = 3;
        applied.collision.collisions[0].detector = 0;
        applied.collision.collisions[0].posResult = {520.0, 3000.0, 200.0};
        PoTbuf* record = AnimalRootDanimMarshal(d);
        ASSERT_NE(record, nullptr);
        if (!object->dira()->danimSink()->takeDanim(record, 0, record->length()))
            record->deleteMe(TBUF_HERE);
        for (int i = 0; i < 8; ++i)
            host.step();
        Triple p, v;
        ASSERT_TRUE(object->massPhysics()->ballPosVel(0, at, &p, &v)) << c.code;
        Triple apart;
        apart.setToDifference(p, Triple(520.0, 3000.0, 200.0));
        const double fromOutcome = apart.length();
        if (c.mode == 0)
            EXPECT_GT(fromOutcome, 10.0) << "no helper, no outcome";
        else
            EXPECT_LT(fromOutcome, 1.0) << c.code;
    }
}

// Another object's helper strikes the main collider of a clone's mass: the mass's helper logs the
// outcome for the next step, and the ball starts that step from the contact's corrected position.
TEST(AnimobRootPhysicsTest, AStruckCloneAnswersThroughItsHelper)
{
    FidEnableFidsInThread();
    Striker striker;
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    AnimobRootPhysicsCopy clone(&host, envs.clone(), MakeCounting(false, 0), 2);
    AnimalRootObject* object = clone.object;
    object->dira()->setRunMode(RunModeOperating);
    object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    host.setSob([](s64) {});
    host.setClone([&](s64) { object->dira()->step(); }, [&](const TwoCopyRecord& r) { clone.receive(r); });
    for (int i = 0; i < 3; ++i)
        host.step();
    AnimobCollidingActor* actor = object->massPhysics()->collidingActor();
    ASSERT_NE(actor, nullptr);
    const s64 now = host.clock().currentStepNumber;
    striker.step = now;
    actor->struckBy(&striker, now, now, 0);
    for (int i = 0; i < 4; ++i)
        host.step();
    Triple p, v, apart;
    ASSERT_TRUE(object->massPhysics()->ballPosVel(0, now + 1, &p, &v));
    apart.setToDifference(p, striker.at);
    EXPECT_LT(apart.length(), 1.0);
    ASSERT_TRUE(object->massPhysics()->ballPosVel(0, now, &p, &v));
    apart.setToDifference(p, striker.at);
    EXPECT_GT(apart.length(), 10.0);
}

// Struck on the source of truth, the mass's helper broadcasts the outcome as the mass's case 128
// under the root's code 131: three code bytes 0x83 0x80 0x20 that the root's broadcast decodes.
TEST(AnimobRootPhysicsTest, AStruckSourceOfTruthBroadcastsTheOutcomeUnderTheMassCode)
{
    FidEnableFidsInThread();
    Striker striker;
    RecordedHost recorded;
    TwoCopyHost& host = recorded.host;
    TwoCopyEnvironments& envs = recorded.envs;
    HostRecord& record = recorded.record;
    AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(false, 0), 1);
    AnimalRootObject* object = sob.object;
    object->dira()->setRunMode(RunModeOperating);
    object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    host.setSob([&](s64) { object->dira()->step(); });
    host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
    for (int i = 0; i < 3; ++i)
        host.step();
    const s64 now = host.clock().currentStepNumber;
    striker.step = now;
    object->massPhysics()->collidingActor()->struckBy(&striker, now, now, 0);
    ASSERT_EQ(record.danims.size(), 1u);
    const std::vector<u8>& bytes = record.danims[0];
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], 0x83);
    EXPECT_EQ(bytes[1], 0x80);
    EXPECT_EQ(bytes[2], 0x20);
    AnimalRootDanim d{};
    unsigned used = 0;
    ASSERT_EQ(AnimalRootDanimDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), &d, &used), Ok);
    EXPECT_EQ(d.physMass.collidingActorHelper.collision.actionStep, static_cast<u32>((now + 1) & 0xFFF));
    EXPECT_EQ(d.physMass.collidingActorHelper.collision.numCollisions, 1u);
}

// The brain part of the real root: its product brain steps on the source of truth only; a
// danimand it leaves for the focus controller reaches the clone as the root's broadcast (code 129)
// and both copies' focus slices take the doid from the step the record was made for.
TEST(AnimobRootPhysicsTest, ADanimandOfTheSourcesBrainTurnsTheFocusOfEveryCopy)
{
    FidEnableFidsInThread();
    RecordedHost recorded;
    TwoCopyHost& host = recorded.host;
    TwoCopyEnvironments& envs = recorded.envs;
    HostRecord& record = recorded.record;
    AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(true, -1, true), 1);
    AnimobRootPhysicsCopy clone(&host, envs.clone(), MakeCounting(true, -1, true), 2);
    auto* sobBrain = dynamic_cast<FocusingBrain*>(sob.object->brainPart()->productBrain());
    auto* cloneBrain = dynamic_cast<FocusingBrain*>(clone.object->brainPart()->productBrain());
    ASSERT_NE(sobBrain, nullptr);
    ASSERT_NE(cloneBrain, nullptr);
    AnimobComponentManager* manager = sob.object->componentManager();
    const u32 focusIndex = manager->indexOfComponent(u"focus");
    ASSERT_EQ(focusIndex, 1u); // after the locomotion controller
    sobBrain->focusIndex = focusIndex;
    sobBrain->at = 110;
    sob.operate();
    clone.operate();
    sob.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    size_t delivered = 0;
    host.setSob([&](s64) {
        sob.object->dira()->step();
        // The source's broadcasts reach the clone at once.
        for (; delivered < record.danims.size(); ++delivered)
        {
            const std::vector<u8>& bytes = record.danims[delivered];
            auto r = std::make_unique<AnimalRootDanim>();
            unsigned n = 0;
            ASSERT_EQ(AnimalRootDanimDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), r.get(), &n), Ok);
            PoTbuf* tbuf = AnimalRootDanimMarshal(*r);
            ASSERT_NE(tbuf, nullptr);
            if (!clone.object->dira()->danimSink()->takeDanim(tbuf, 0, tbuf->length()))
                tbuf->deleteMe(TBUF_HERE);
        }
    });
    host.setClone([&](s64) { clone.object->dira()->step(); }, [&](const TwoCopyRecord& r) { clone.receive(r); });
    while (host.clock().currentStepNumber < 130)
        host.step();
    EXPECT_GT(sobBrain->steps, 20);
    EXPECT_EQ(cloneBrain->initialized, 1);
    EXPECT_EQ(cloneBrain->steps, 0);
    // The brain's record under the root's code 129, for step 111; then the focus controller's
    // measurements (code 132) of a target this world does not hold: out of range.
    ASSERT_GE(record.danims.size(), 2u);
    for (size_t i = 0; i < record.danims.size(); ++i)
    {
        auto d = std::make_unique<AnimalRootDanim>();
        unsigned used = 0;
        ASSERT_EQ(AnimalRootDanimDemarshal(record.danims[i].data(), static_cast<unsigned>(record.danims[i].size()),
                                           d.get(), &used),
                  Ok);
        if (i == 0)
        {
            EXPECT_EQ(d->code, 129u);
            EXPECT_EQ(d->brain.danimand.step, 111u);
            ASSERT_EQ(d->brain.danimand.numDanimands, 1u);
            continue;
        }
        EXPECT_EQ(d->code, 132u);
        EXPECT_EQ(d->controlManager.focusController.focusUpdate.focusInfoOrOutOfRange.inRange, 0u);
    }
    const u32 offset = manager->sliceOffset(focusIndex);
    for (AnimobRootPhysicsCopy* c : {&sob, &clone})
    {
        for (s64 t = 105; t <= 125; ++t)
        {
            const u8* b = c->block(t);
            ASSERT_NE(b, nullptr) << t;
            AnimobFocusState f;
            std::memcpy(&f, b + offset, sizeof f);
            EXPECT_EQ(f.doid, t >= 111 ? 0x99u : 0u) << t;
            if (t >= 111)
            {
                EXPECT_EQ(f.kind, 2u);
                EXPECT_EQ(f.duration, 1800u);
                EXPECT_EQ(f.age, static_cast<u32>(t - 111)) << t;
            }
        }
    }
}

// The target's presence and, when given, its skeleton.
struct TargetMap final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (doid != 0x99)
            return nullptr;
        if (name == InterfaceStringId<PiWobPresence>())
            return static_cast<PiWobPresence*>(&target);
        if (name == InterfaceStringId<PixAnimatableSkeleton>())
            return skeleton != nullptr ? static_cast<PixAnimatableSkeleton*>(skeleton) : nullptr;
        return nullptr;
    }
    AnimobRigRider target{0x99};
    HeadAttachPointSkeleton* skeleton = nullptr;
};

// The focus controller of the real root finds its target's head through the target's skeleton,
// which the content provider's doid map gives.
TEST(AnimobRootPhysicsTest, TheFocusFindsItsTargetsHeadThroughTheTargetsSkeleton)
{
    FidEnableFidsInThread();
    RecordedHost recorded;
    TwoCopyHost& host = recorded.host;
    TwoCopyEnvironments& envs = recorded.envs;
    HeadAttachPointSkeleton skeleton;
    skeleton.index = 4;
    skeleton.head = Triple(503, 3001.5, 200);
    TargetMap map;
    map.target.position = Triple(505, 3000, 200);
    envs.sob()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(true, -1, true), 1);
    auto* brain = dynamic_cast<FocusingBrain*>(sob.object->brainPart()->productBrain());
    ASSERT_NE(brain, nullptr);
    AnimobComponentManager* manager = sob.object->componentManager();
    brain->focusIndex = manager->indexOfComponent(u"focus");
    brain->at = 110;
    sob.operate();
    sob.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    host.setSob([&](s64) { sob.object->dira()->step(); });
    host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
    while (host.clock().currentStepNumber < 130)
        host.step();
    AnimalFocusController* focus = manager->focusController();
    ASSERT_NE(focus, nullptr);
    u64 target = 0;
    auto head = [&](Triple* p) {
        FastOri o;
        AnimobCallContext query;
        query.kind = 1;
        query.stepValue = host.clock().currentStepNumber;
        AnimobCallContext* previous = sob.object->root()->pushCallContext(&query);
        target = focus->focusTarget(nullptr, nullptr);
        const int answer = focus->focusJointPosition(u"Head", p, &o);
        sob.object->root()->popCallContext(previous);
        return answer;
    };
    Triple p(0, 0, 0);
    // Without a skeleton the target has no head.
    EXPECT_EQ(head(&p), 1);
    EXPECT_EQ(target, 0x99u);
    map.skeleton = &skeleton;
    EXPECT_EQ(head(&p), 0);
    EXPECT_EQ(p.x(), 503.0);
    EXPECT_EQ(p.y(), 3001.5);
    EXPECT_EQ(skeleton.lookups, 1);
    ASSERT_EQ(skeleton.asked.size(), 1u);
    EXPECT_EQ(skeleton.asked[0], std::make_pair(4, true));
}

// The mass's balls and springs come from the configuration file: read when the object starts
// operating with its file at hand, else once its settings are applied.
TEST(AnimobRootPhysicsTest, TheMassTakesItsBallsFromTheConfigurationFile)
{
    FidEnableFidsInThread();
    struct Files final : PixAnimalAconfFiles
    {
        AnimobAconfRead readAconf(const std::u16string&, std::string* text, std::string*) override
        {
            ++reads;
            if (pending)
                return AnimobAconfRead::Pending;
            *text = "return { balls = { root = { radius = 0.5 }, head = { offset = { 0, 1, 0 }, radius = 0.25 } },"
                    " springs = { { ball1 = 'root', ball2 = 'head' } } }";
            return AnimobAconfRead::Done;
        }
        bool pending = false;
        int reads = 0;
    };
    for (const bool late : {false, true})
    {
        SCOPED_TRACE(late ? "read after the start" : "read at the start");
        TwoCopyHost host(0);
        TwoCopyEnvironments envs(host);
        AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(), 1);
        Files files;
        files.pending = late;
        sob.engine->setEnvironment(envs.sob());
        sob.engine->setName(StringId(u"MassFile"));
        sob.engine->setRunMode(RunModeOperating);
        sob.object->setConfigurationSource(sob.engine, &files);
        ASSERT_TRUE(sob.object->root()->setAconfFileName(u"orb/two.aconf"));
        sob.operate();
        EXPECT_EQ(sob.object->mass()->ballCount(), late ? 1u : 2u);
        files.pending = false;
        host.setSob([&](s64) { sob.object->dira()->step(); });
        host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
        for (int i = 0; i < 4; ++i)
            host.step();
        EXPECT_TRUE(sob.object->root()->settingsApplied());
        ASSERT_EQ(sob.object->mass()->ballCount(), 2u);
        EXPECT_EQ(sob.object->mass()->ballByName(u"head"), 1u);
    }
}

// A game logic finds the vehicle controls only on an object whose file asks for them; a placement
// it asks for moves the mass at the root's next step.
TEST(AnimobRootPhysicsTest, VehicleControlsOnlyWhenConfiguredAndTheirPlacementMovesTheMass)
{
    FidEnableFidsInThread();
    struct Files final : PixAnimalAconfFiles
    {
        AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
        {
            *out = text;
            return AnimobAconfRead::Done;
        }
        std::string text;
    };
    for (const bool vehicle : {false, true})
    {
        TwoCopyHost host(0);
        TwoCopyEnvironments envs(host);
        AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(), 1);
        Files files;
        files.text = vehicle ? "return { object = { gameKitVehicleControls = { class = 'Kart' } } }" : "return {}";
        sob.engine->setEnvironment(envs.sob());
        sob.engine->setName(StringId(u"VehicleFile"));
        sob.engine->setRunMode(RunModeOperating);
        sob.object->setConfigurationSource(sob.engine, &files);
        ASSERT_TRUE(sob.object->root()->setAconfFileName(u"kart/kart.aconf"));
        sob.operate();
        sob.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
        host.setSob([&](s64) { sob.object->dira()->step(); });
        host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
        for (int i = 0; i < 3; ++i)
            host.step();
        auto* controls = static_cast<PixGameKitVehicleControls*>(
            sob.object->dira()->getInterface(InterfaceStringId<PixGameKitVehicleControls>(), 0));
        if (!vehicle)
        {
            EXPECT_EQ(controls, nullptr);
            continue;
        }
        ASSERT_NE(controls, nullptr);
        EXPECT_TRUE(controls->getVehicleClassIndex() == StringId(u"Kart"));
        EXPECT_EQ(controls->doid(), 0x42u);
        const s64 at = host.clock().currentStepNumber + 1;
        controls->setVehiclePosOri(static_cast<u64>(at), Triple(520, 3000, 200), FastOri::identity());
        host.step();
        host.step();
        Triple p, v;
        ASSERT_TRUE(sob.object->massPhysics()->ballPosVel(0, at, &p, &v));
        // Placed 20 m from where it stood (the step's own motion moves it by well under a centimetre).
        EXPECT_NEAR(p.x(), 520.0, 0.01);
        EXPECT_EQ(controls->lastVehicleTeleportStep(), static_cast<u64>(at));
        // A placement for a step beyond the clock's window waits, tried again each step, until the
        // window reaches it.
        const s64 later = host.clock().currentStepNumber + host.clock().stateWindowHigh + 5;
        controls->setVehiclePosOri(static_cast<u64>(later), Triple(540, 3000, 200), FastOri::identity());
        host.step();
        EXPECT_EQ(controls->lastVehicleTeleportStep(), static_cast<u64>(at));
        for (int i = 0; i < 40 && host.clock().currentStepNumber < later + 1; ++i)
            host.step();
        EXPECT_EQ(controls->lastVehicleTeleportStep(), static_cast<u64>(later));
        ASSERT_TRUE(sob.object->massPhysics()->ballPosVel(0, later, &p, &v));
        EXPECT_NEAR(p.x(), 540.0, 0.01);
    }
}

// The source's state hash over steps 101 to 700 and the clone compared with the source inside the
// window, blocks and ball.
TEST(AnimobRootPhysicsTest, TheClonesStateLogFollowsTheSourcesAndTheStateHashIsTheModels)
{
    FidEnableFidsInThread();
    for (s64 latency = 0; latency <= 6; ++latency)
    {
        TwoCopyHost host(latency);
        TwoCopyEnvironments envs(host);
        u64 hash = 0xCBF29CE484222325ull;
        int compared = 0;
        {
            AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(), 1);
            AnimobRootPhysicsCopy clone(&host, envs.clone(), MakeCounting(), 2);
            sob.operate();
            clone.operate();
            sob.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0.5, 1, 0.25), -1);
            AnimobComponentManager* manager = sob.object->componentManager();
            const u32 privateIndex = manager->indexOfComponent(u"privateState");
            const u32 customOffset = manager->sliceOffset(manager->indexOfComponent(u"custom"));
            const u32 privateOffset = manager->sliceOffset(privateIndex);
            host.setSob([&](s64 now) {
                if (now == 400)
                {
                    // A late change on the source: its private counter jumps at this step.
                    const u32 jump[2] = {777, 0};
                    EXPECT_TRUE(manager->writeComponentState(privateIndex, now, jump));
                }
                sob.object->dira()->step();
                const u8* b = sob.block(now);
                ASSERT_NE(b, nullptr);
                Mix(&hash, b + customOffset, 8);
                Mix(&hash, b + privateOffset, 4);
            });
            host.setClone([&](s64) { clone.object->dira()->step(); },
                          [&](const TwoCopyRecord& r) { clone.receive(r); });
            bool failed = false;
            for (int i = 0; i < 600 && !failed; ++i)
            {
                host.step();
                const s64 now = host.clock().currentStepNumber;
                // Steps whose records have reached the clone, inside its window.
                for (s64 t = now - 19; t <= now - (latency > 1 ? latency : 1) && !failed; ++t)
                {
                    if (t <= 120)
                        continue;
                    const u8* a = sob.block(t);
                    const u8* b = clone.block(t);
                    Triple p, v, q, w;
                    const bool balls = sob.object->massPhysics()->ballPosVel(0, t, &p, &v) &&
                                       clone.object->massPhysics()->ballPosVel(0, t, &q, &w);
                    if (!a || !b || !balls ||
                        std::memcmp(a + customOffset, b + customOffset, manager->blockSize() - customOffset) != 0 ||
                        std::memcmp(&p, &q, sizeof p) != 0 || std::memcmp(&v, &w, sizeof v) != 0)
                    {
                        ADD_FAILURE() << "latency " << latency << " step " << t;
                        failed = true;
                    }
                    ++compared;
                }
            }
            EXPECT_GT(compared, 500 * 10) << latency;
            // The ball moved from where it was placed.
            Triple p, v;
            ASSERT_TRUE(sob.object->massPhysics()->ballPosVel(0, host.clock().currentStepNumber - 1, &p, &v));
            EXPECT_GT(p.x(), 501.0) << latency;
        }
        // From the independent model (animob_state_hash.py --root in the test's folder).
        EXPECT_EQ(hash, 0x8111206464a8c91bull) << std::hex << hash << " latency " << std::dec << latency;
    }
}


// The source of truth leaves operation and starts again: its mass moves on from where it was, and
// the clone's ball stays with the source's within a local record's quantum.
TEST(AnimobRootPhysicsTest, ASourceStoppedAndStartedAgainMovesOnAndTheCloneFollows)
{
    FidEnableFidsInThread();
    constexpr double kQuantum = 2048.0 / 2097151.0;
    TwoCopyHost host(2);
    TwoCopyEnvironments envs(host);
    AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(), 1);
    AnimobRootPhysicsCopy clone(&host, envs.clone(), MakeCounting(), 2);
    sob.operate();
    clone.operate();
    sob.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0.5, 1, 0.25), -1);
    host.setSob([&](s64) { sob.object->dira()->step(); });
    host.setClone([&](s64) { clone.object->dira()->step(); }, [&](const TwoCopyRecord& r) { clone.receive(r); });
    for (int i = 0; i < 60; ++i)
        host.step();

    sob.object->dira()->setRunMode(RunModeFrozen);
    for (int i = 0; i < 3; ++i)
        host.step();
    sob.operate();
    ASSERT_EQ(sob.object->dira()->runMode(), RunModeOperating);
    const s64 restarted = host.clock().currentStepNumber;
    Triple p0, v0;
    ASSERT_TRUE(sob.object->massPhysics()->ballPosVel(0, restarted, &p0, &v0));
    int compared = 0;
    for (int i = 0; i < 120; ++i) {
        host.step();
        const s64 now = host.clock().currentStepNumber;
        const s64 t = now - 4;  // its records have reached the clone
        if (t <= restarted)
            continue;
        Triple p, v, q, w;
        ASSERT_TRUE(sob.object->massPhysics()->ballPosVel(0, t, &p, &v)) << t;
        ASSERT_TRUE(clone.object->massPhysics()->ballPosVel(0, t, &q, &w)) << t;
        ASSERT_LT(Triple::distance(p, q), kQuantum) << t;
        ++compared;
    }
    EXPECT_GT(compared, 100);
    // Four seconds at half a metre a second along x.
    Triple p, v;
    ASSERT_TRUE(sob.object->massPhysics()->ballPosVel(0, host.clock().currentStepNumber - 1, &p, &v));
    EXPECT_GT(p.x() - p0.x(), 1.5);
}

// Keeps the data-driven messages sent: handle, target and initiator.
struct SentMessages final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* formatter, u64 target,
                               u64 initiator, int) override
    {
        sent.push_back({handle != nullptr ? std::u16string(handle->shortName.chars()) : u"", target, initiator});
        delete formatter;
    }
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle*) override { return new DataDrivenFormatter(); }
    struct Sent
    {
        std::u16string name;
        u64 target;
        u64 initiator;
        bool operator==(const Sent&) const = default;
    };
    std::vector<Sent> sent;
};

struct RiderMap final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == 0x77 && name == InterfaceStringId<PiWobPresence>() ? static_cast<PiWobPresence*>(rider) : nullptr;
    }
    AnimobRigRider* rider = nullptr;
};

// A configuration file given as text.
struct TextAconf final : PixAnimalAconfFiles
{
    explicit TextAconf(std::string t) : text(std::move(t)) {}
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = text;
        return AnimobAconfRead::Done;
    }
    std::string text;
};

// Rider 0x77 standing next to an object at (500, 3000, 200), found by its doid.
struct StandingRider
{
    explicit StandingRider(PixEnvironment* environment)
    {
        avatar.mode = 0;
        avatar.position = Triple(501, 3000, 200);
        map.rider = &avatar;
        environment->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    }
    AnimobRigRider avatar{0x77};
    RiderMap map;
};

// The root makes its seats and actions from its file; an avatar gets on the driver seat of the
// source of truth, rides for 60 steps and gets off; the seat's records reach the clone as the
// root's broadcasts, and the clone shows the same rider at every step.
// The chat-mate grouping: which object each doid is attached to (attach and clear, in order).
struct RecordingChatMates final : NeutralAccChatMates
{
    void setAttachedObject(u64 doid, const void* object, bool exclusive) override
    {
        calls.push_back({doid, object, exclusive ? "attach exclusive" : "attach"});
    }
    void clearAttachedObject(u64 doid, const void* object) override { calls.push_back({doid, object, "clear"}); }
    struct Call
    {
        u64 doid;
        const void* object;
        std::string what;
        bool operator==(const Call& o) const { return doid == o.doid && object == o.object && what == o.what; }
        friend std::ostream& operator<<(std::ostream& out, const Call& c)
        {
            return out << c.what << " " << c.doid << " to " << c.object;
        }
    };
    std::vector<Call> calls;
};

// A rider is its seat's chat mate on both copies while seated: attached to the object on getting
// on, cleared on getting off.
TEST(AnimobRootPhysicsTest, ARiderGetsOnTheDriverSeatRidesAndGetsOffOnBothCopies)
{
    FidEnableFidsInThread();
    struct Files final : PixAnimalAconfFiles
    {
        AnimobAconfRead readAconf(const std::u16string&, std::string* text, std::string*) override
        {
            *text = "return { seats = { pilot = { driver = 1 }, cargo = {} }, actions = { wave = {} } }";
            return AnimobAconfRead::Done;
        }
    };
    RecordedHost recorded;
    TwoCopyHost& host = recorded.host;
    TwoCopyEnvironments& envs = recorded.envs;
    HostRecord& record = recorded.record;
    // An avatar both copies' worlds hold, standing next to the object.
    AnimobRigRider avatar{0x77};
    avatar.mode = 0;
    avatar.position = Triple(501, 3000, 200);
    RiderMap map;
    map.rider = &avatar;
    for (PixEnvironment* e : {envs.sob(), envs.clone()})
        e->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    RecordingXmlServices xml;
    SetVersionedXmlServiceMan(envs.sob(), &xml);
    RecordingChatMates sobMates, cloneMates;
    envs.sob()->setVariable(StringId(AccChatMatesEnvName), static_cast<PixAccChatMates*>(&sobMates), true);
    envs.clone()->setVariable(StringId(AccChatMatesEnvName), static_cast<PixAccChatMates*>(&cloneMates), true);
    AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(), 1);
    AnimobRootPhysicsCopy clone(&host, envs.clone(), MakeCounting(), 2);
    Files files;
    for (AnimobRootPhysicsCopy* copy : {&sob, &clone}) {
        copy->engine->setEnvironment(copy == &sob ? envs.sob() : envs.clone());
        copy->engine->setName(StringId(u"SeatFile"));
        copy->engine->setRunMode(RunModeOperating);
        copy->object->setConfigurationSource(copy->engine, &files);
        ASSERT_TRUE(copy->object->root()->setAconfFileName(u"boat/boat.aconf"));
        copy->operate();
        copy->object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    }
    size_t delivered = 0;
    host.setSob([&](s64) {
        sob.object->dira()->step();
        for (; delivered < record.danims.size(); ++delivered) {
            const std::vector<u8>& bytes = record.danims[delivered];
            PoTbuf* tbuf = NewTbuf();
            std::memcpy(tbuf->extend(static_cast<u32>(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
            if (!clone.object->dira()->danimSink()->takeDanim(tbuf, 0, tbuf->length()))
                tbuf->deleteMe(TBUF_HERE);
        }
    });
    host.setClone([&](s64) { clone.object->dira()->step(); }, [&](const TwoCopyRecord& r) { clone.receive(r); });
    for (int i = 0; i < 3; ++i)
        host.step();
    for (AnimobRootPhysicsCopy* copy : {&sob, &clone}) {
        ASSERT_NE(copy->object->seatAt(1), nullptr);
        EXPECT_EQ(copy->object->seatAt(2), nullptr);
        ASSERT_NE(copy->object->actionAt(0), nullptr);
        EXPECT_EQ(copy->object->actionAt(0)->name(), u"wave");
    }
    // The object's interaction face is its interactable component.
    EXPECT_EQ(sob.object->dira()->getInterface(InterfaceStringId<PiWobInteractable>(), 0),
              static_cast<void*>(static_cast<PiWobInteractable*>(sob.object->interactable())));
    const u32 driver = sob.object->seatAt(0)->driver() ? 0 : 1;
    ASSERT_TRUE(sob.object->seatAt(driver)->driver());
    AnimobSeat* sobSeat = sob.object->seatAt(driver);
    AnimobSeat* cloneSeat = clone.object->seatAt(driver);
    ASSERT_TRUE(sobSeat->seatHelper()->interactable()->executeNthInteraction(0, &avatar));
    const s64 asked = host.clock().currentStepNumber;
    while (sobSeat->riderAt(host.clock().currentStepNumber) == 0 && host.clock().currentStepNumber < asked + 60)
        host.step();
    const s64 seated = host.clock().currentStepNumber;
    ASSERT_EQ(sobSeat->riderAt(seated), 0x77u);
    // Repossessed now, the rider is told.
    SentMessages messages;
    SetSysMesgSender(envs.sob(), &messages);
    auto* repossessable = static_cast<PixWobAutoRepossessable*>(
        sob.object->dira()->getInterface(InterfaceStringId<PixWobAutoRepossessable>(), 0));
    ASSERT_NE(repossessable, nullptr);
    repossessable->repossessedNotice();
    const std::vector<SentMessages::Sent> told = {
        {u"System Message: The $animobName has been repossessed by its owner.", 0x77, 0x42}};
    EXPECT_EQ(messages.sent, told);
    // The same through the "onRepossession" message the repossessing service sends: the rider is
    // told again and the request is answered as done.
    ASSERT_NE(xml.provider, nullptr);
    EXPECT_EQ(xml.name, "onRepossession");
    EXPECT_FALSE(xml.versioned);
    EXPECT_EQ(xml.doid, sob.object->root()->doid());
    messages.sent.clear();
    EXPECT_EQ(xml.fetch(), "");
    EXPECT_EQ(messages.sent, told);
    SetSysMesgSender(envs.sob(), nullptr);
    // The other seat and the action refuse the rider while it rides.
    EXPECT_FALSE(sob.object->seatAt(1 - driver)->mayGetOn(seated + 1, &avatar));
    EXPECT_FALSE(sob.object->actionAt(0)->mayStart(seated + 1, &avatar));
    for (int i = 0; i < 60; ++i)
        host.step();
    EXPECT_EQ(sobSeat->riderAt(host.clock().currentStepNumber), 0x77u);
    ASSERT_TRUE(sobSeat->seatHelper()->interactable()->executeNthInteraction(1, &avatar));
    for (int i = 0; i < 20; ++i)
        host.step();
    const s64 now = host.clock().currentStepNumber;
    EXPECT_EQ(sobSeat->riderAt(now), 0u);
    // The clone showed the same rider at every step.
    int riding = 0;
    for (s64 s = 101; s <= now; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(cloneSeat->riderAt(s), sobSeat->riderAt(s));
        riding += sobSeat->riderAt(s) == 0x77u ? 1 : 0;
    }
    EXPECT_GE(riding, 60);
    for (auto [mates, object] : {std::pair{&sobMates, static_cast<const void*>(sob.object)},
                                 std::pair{&cloneMates, static_cast<const void*>(clone.object)}}) {
        const std::vector<RecordingChatMates::Call> expected{{0x77, object, "attach"}, {0x77, object, "clear"}};
        EXPECT_EQ(mates->calls, expected) << (mates == &sobMates ? "source" : "clone");
    }

    // On again; placing the object through its editable face puts the rider off first.
    ASSERT_TRUE(sobSeat->seatHelper()->interactable()->executeNthInteraction(0, &avatar));
    const s64 again = host.clock().currentStepNumber;
    while (sobSeat->riderAt(host.clock().currentStepNumber) == 0 && host.clock().currentStepNumber < again + 60)
        host.step();
    ASSERT_EQ(sobSeat->riderAt(host.clock().currentStepNumber), 0x77u);
    EdpropValue placement;
    placement.type = EdpropTypePosOrDel;
    placement.posOrDel.posMode = 0;
    placement.posOrDel.position = Triple(510, 3000, 200);
    ASSERT_EQ(sob.object->editable()->setEdpropValue(3, placement), EdpropSetResultOk);
    const s64 placed = host.clock().currentStepNumber;
    for (int i = 0; i < 5; ++i)
        host.step();
    // This copy at once; every copy once the source of truth's decision has reached it.
    EXPECT_EQ(sobSeat->riderAt(placed + 1), 0u);
    EXPECT_EQ(sobSeat->riderAt(host.clock().currentStepNumber), 0u);
    for (int i = 0; i < 30; ++i)
        host.step();
    EXPECT_EQ(sobSeat->riderAt(host.clock().currentStepNumber), 0u);
    EXPECT_EQ(cloneSeat->riderAt(host.clock().currentStepNumber), 0u);
    // Stopping removes the registration.
    sob.object->dira()->setRunMode(RunModeFrozen);
    EXPECT_EQ(xml.provider, nullptr);
    SetVersionedXmlServiceMan(envs.sob(), nullptr);
}

} // namespace

namespace {

// Another object's collision tester that reports one contact at a set distance.
struct OneContact final : PixRovivCollTester
{
    const void* collTesterObject() override { return this; }
    u64 collTesterId() override { return 0x88; }
    s64 knownThroughStep() override { return 1000000; }
    u32 collisionClass() override { return 1; }
    void addContacts(RovivBallContactState* state, RovivContactSlot* slots, int count) override
    {
        asked = state->positionBefore;
        RovivAddContact(state, slots, count, Triple(510, 3000, 200), distance);
    }
    void addMedia(RovivBallContactState*, RovivMediumSlot*, int) override {}
    PixRovivCollResponder* collResponder() override { return nullptr; }
    double distance = 0.0;
    Triple asked{0, 0, 0};
};

struct TesterMap final : DirectDoidDiraMap
{
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        return doid == 0x88 && name == InterfaceStringId<PixRovivCollTester>() ? static_cast<PixRovivCollTester*>(tester)
                                                                                : nullptr;
    }
    OneContact* tester = nullptr;
};

// The source of truth tells every copy of a rider without the move privilege: its doid, stamped
// with the next world step's 12 bits; a privileged rider is not reported.
TEST(AnimobRootPhysicsTest, TheSourceReportsARiderWithoutTheMovePrivilege)
{
    FidEnableFidsInThread();
    RecordedHost recorded;
    TwoCopyHost& host = recorded.host;
    StandingRider rider(recorded.envs.sob());
    AnimobRigRider& avatar = rider.avatar;
    AnimobRootPhysicsCopy sob(&host, recorded.envs.sob(), MakeCounting(), 1);
    TextAconf files("return { seats = { pilot = { driver = 1 } } }");
    ASSERT_TRUE(sob.readConfiguration(recorded.envs.sob(), &files));
    sob.operate();
    sob.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    s64 stepped = 0;
    host.setSob([&](s64) {
        stepped = host.clock().currentStepNumber;
        sob.object->dira()->step();
    });
    auto violations = [&](size_t from) {
        std::vector<AnimalRootDanim> found;
        for (size_t i = from; i < recorded.record.danims.size(); ++i) {
            auto d = std::make_unique<AnimalRootDanim>();
            unsigned used = 0;
            const std::vector<u8>& bytes = recorded.record.danims[i];
            EXPECT_EQ(AnimalRootDanimDemarshal(bytes.data(), static_cast<unsigned>(bytes.size()), d.get(), &used), Ok);
            if (d->code == 33) found.push_back(*d);
        }
        return found;
    };
    for (int i = 0; i < 3; ++i)
        host.step();
    AnimobSeat* seat = sob.object->seatAt(0);
    ASSERT_NE(seat, nullptr);
    ASSERT_TRUE(seat->seatHelper()->interactable()->executeNthInteraction(0, &avatar));
    const s64 asked = host.clock().currentStepNumber;
    while (seat->riderAt(host.clock().currentStepNumber) == 0 && host.clock().currentStepNumber < asked + 60)
        host.step();
    ASSERT_EQ(seat->riderAt(host.clock().currentStepNumber), 0x77u);
    for (int i = 0; i < 3; ++i)
        host.step();
    EXPECT_TRUE(violations(0).empty());
    // Without the privilege: reported at the next step.
    avatar.privilegeWord = 0;
    const size_t before = recorded.record.danims.size();
    host.step();
    const std::vector<AnimalRootDanim> found = violations(before);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].privViolation.privViolation.doid, 0x77u);
    EXPECT_EQ(found[0].privViolation.step, static_cast<u32>((stepped + 1) % 4096));

    // A copy whose local user is that rider has the privilege assistant tell the user until when its
    // moving is suspended; a copy whose user is somebody else tells nobody.
    struct SuspendedMover final : PiWobAvatar
    {
        u64 doid() override { return 0x77; }
        bool privilegeSuspended(int id, double* end) override
        {
            asked = id;
            *end = 5000.0;
            return true;
        }
        int asked = -1;
    } mover;
    struct MoverMap final : DirectDoidDiraMap
    {
        void* interfaceOfDoid(u64 doid, const StringId& name, int) override
        {
            return doid == 0x77 && name == InterfaceStringId<PiWobAvatar>() ? static_cast<PiWobAvatar*>(mover) : nullptr;
        }
        PiWobAvatar* mover = nullptr;
    } moverMap;
    moverMap.mover = &mover;
    struct Denials final : PoxAvPrivClientAssistant1
    {
        void setSysMesgSender(PixSysMesgSender*) override {}
        void setEnvironment(PixEnvironment*) override {}
        void setDenialObserver(PixAvPrivDenialObserver*) override {}
        void setAvatarHelper(PixAvPrivAvatarHelper*) override {}
        void avPrivDenied(u32 id, double end, u64 value) override
        {
            denied.push_back(std::to_string(id) + "/" + std::to_string(static_cast<int>(end)) + "/" +
                             NarrowText(reinterpret_cast<const WChar*>(static_cast<uintptr_t>(value))));
        }
        std::vector<std::string> denied;
    } denials;
    PixEnvironment* c = recorded.envs.clone();
    c->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&moverMap));
    c->setVariable(AvPrivClientAssistantEnvName, static_cast<PoxAvPrivClientAssistant1*>(&denials));
    AnimobRootPhysicsCopy clone(&host, c, MakeCounting(), 2);
    clone.operate();
    auto deliver = [&](const AnimalRootDanim& record) {
        PoTbuf* tbuf = AnimalRootDanimMarshal(record);
        if (!clone.object->dira()->danimSink()->takeDanim(tbuf, 0, tbuf->length())) tbuf->deleteMe(TBUF_HERE);
    };
    c->setIntegerVariable(StringId(u"pilotDoid"), 0x78);
    deliver(found[0]);
    EXPECT_TRUE(denials.denied.empty());
    c->setIntegerVariable(StringId(u"pilotDoid"), 0x77);
    deliver(found[0]);
    EXPECT_EQ(mover.asked, 2);
    EXPECT_EQ(denials.denied, (std::vector<std::string>{"2/5000/canMove"}));
}

// Every 32 steps, at the steps whose low five bits are the doid's, the root asks the activity zone
// where its body stands whether the owner may manipulate there, and keeps the answer; within 1,000
// of the origin it is in no zone.
TEST(AnimobRootPhysicsTest, TheActivityZoneIsCheckedEveryThirtyTwoStepsForTheOwner)
{
    FidEnableFidsInThread();
    struct OwnersZone final : PixActivityZone
    {
        u64 doid() override { return 900; }
        u64 ownerDoid() override { return 0; }
        bool canManipulate(u64 who) override
        {
            asked.push_back(who);
            return lets;
        }
        int name(WChar*, u32) override { return 0; }
        void registerParticipantUser(PixActivityParticipantUser*) override {}
        void unregisterParticipantUser(PixActivityParticipantUser*) override {}
        bool containsPoint(const Triple&) override { return true; }
        bool canBeLeft() override { return false; }
        void leave() override {}
        std::vector<u64> asked;
        bool lets = true;
    } activity;
    ZoneDouble area;
    area.containsFn = [](const Triple&) { return true; };
    area.interfaceFn = [&](const char* name) -> void* {
        return std::string(name) == "PixActivityZone" ? static_cast<PixActivityZone*>(&activity) : nullptr;
    };
    ZoneManDouble zones;
    zones.zones.push_back(&area);
    RecordedHost recorded;
    TwoCopyHost& host = recorded.host;
    recorded.envs.sob()->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
    AnimobRootPhysicsCopy sob(&host, recorded.envs.sob(), MakeCounting(), 1);
    auto owner = std::make_unique<AnimalRootDasp>();
    owner->code = 0;
    owner->dStatic.ownerDoid = 42;
    sob.object->root()->receiveState(*owner);
    sob.object->dira()->setDoid(5);
    sob.operate();
    sob.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    std::vector<s64> checked;
    host.setSob([&](s64) {
        const size_t before = activity.asked.size();
        sob.object->dira()->step();
        if (activity.asked.size() > before) checked.push_back(host.clock().currentStepNumber);
    });
    EXPECT_FALSE(sob.object->inActivityZone());
    for (int i = 0; i < 40 && checked.empty(); ++i)
        host.step();
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked[0] % 32, 5);
    EXPECT_TRUE(sob.object->inActivityZone());
    EXPECT_EQ(activity.asked, (std::vector<u64>{42}));
    // The zone's answer changes; the flag follows at the next check, 32 steps on.
    activity.lets = false;
    for (int i = 0; i < 31; ++i)
        host.step();
    EXPECT_EQ(checked.size(), 1u);
    EXPECT_TRUE(sob.object->inActivityZone());
    host.step();
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(checked[1], checked[0] + 32);
    EXPECT_FALSE(sob.object->inActivityZone());
    // Near the origin no zone is asked and the flag is clear.
    activity.lets = true;
    sob.object->mass()->placeOnTerrain(host.clock().currentStepNumber + 1, Triple(10, 0, 10), Triple(0, 0, 0), -1);
    for (int i = 0; i < 64; ++i)
        host.step();
    EXPECT_EQ(checked.size(), 2u);
    EXPECT_FALSE(sob.object->inActivityZone());
}

// The contact test asks the other object's collision tester about the mass's main ball: a contact
// up to 127.75 away passes with its point and distance, one further away or no tester refuses.
TEST(AnimobRootPhysicsTest, TheContactTestAsksTheOthersCollisionTesterAboutTheMainBall)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    OneContact tester;
    TesterMap map;
    map.tester = &tester;
    envs.sob()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    AnimobRootPhysicsCopy sob(&host, envs.sob(), MakeCounting(), 1);
    sob.operate();
    sob.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    host.setSob([&](s64) { sob.object->dira()->step(); });
    host.setClone([](s64) {}, [](const TwoCopyRecord&) {});
    host.step();
    host.step();
    struct Case
    {
        u64 doid;
        double distance;
        int answer;
    };
    const Case cases[] = {{0x88, 5.0, 0}, {0x88, 127.75, 0}, {0x88, 127.8, 1}, {0x99, 5.0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        tester.distance = c.distance;
        Triple point(0, 0, 0);
        double distance = -1.0;
        EXPECT_EQ(sob.object->faces()->withinContact(c.doid, &point, &distance), c.answer);
        if (c.answer == 0) {
            EXPECT_EQ(distance, c.distance);
            EXPECT_EQ(point.x(), 510.0);
            EXPECT_NEAR(tester.asked.x(), 500.0, 0.01);
        }
    }
}

}  // namespace
