// The links the real root gives a product's parts, over two copies: a message the clone sends
// reaches the source of truth as a request, where the framework's sender check and the product
// brain's verdict decide; an allowed one is seen by the simulator on both copies and by the brain
// on the source at the step it was sent for, a refused one never on the source; every copy reads
// the same record, without a sender. A free object
// answers no holder, the free role, nobody near, no chat and no control record; its links show
// the simulator's state of the step.
#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobBrain1.h"
#include "Animob/AnimobFxBank.h"
#include "Animob/AnimobPartLinks.h"
#include "Animob/AnimobSeat.h"
#include "Animob/AnimobSimulatorRoot.h"
#include "Dswob/DswobSeatHelper.h"
#include "Sui/PixSuiGoalOrientationAdvisor.h"
#include "Swob/SwobVehicleUiHelper.h"
#include "Ui/UiEvent.h"
#include "Animob/AnimobRootDasp.h"
#include "Animob/AnimobRootObject.h"
#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "Marshal/FormatStringMarshaller.h"
#include "Marshal/PixMarshaller.h"
#include "Ren/LightManager1.h"
#include "Tbuf/PoTbuf.h"

#include "AnimobCountingProduct.h"
#include "AnimobProductRig.h"
#include "AnimobRootPhysicsCopy.h"
#include "HoverVehicleProductRig.h"
#include "MemoryVbufFactory.h"
#include "RecordingAboutPages.h"
#include "RecordingCameraAdvisable.h"
#include "RecordingCameraAdvisors.h"
#include "RecordingEmotionSink.h"
#include "RecordingViewer.h"
#include "RecordingWobUiEvents.h"
#include "RecordingRenderSystem.h"
#include "RecordingTextureFactory.h"
#include "RecordingSoundManager3.h"
#include "ScriptedAnimobPilotInput.h"
#include "StubDiraMan.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr u64 kObject = 0x42;  // the doid both copies are given
constexpr u64 kStranger = 0x900;

// (step, type, value, sender) of a message a part saw.
using Seen = std::tuple<s64, u32, u32, u64>;

void Note(PixAnimobPartLinks* links, std::set<Seen>* seen)
{
    for (u32 i = 0; i < links->messageCount(); ++i) {
        const AnimobObjectMessage* m = links->message(i);
        u32 value = 0;
        std::memcpy(&value, m->body, sizeof value);
        seen->insert({links->linkStep(), m->type, value, m->sender});
    }
}

// The counting simulator with two message types of one number each; it notes every message its
// links show it (a step computed again notes the same entry).
struct Simulator final : AnimobCountingProduct
{
    explicit Simulator(std::set<Seen>* seen) : seen(seen)
    {
        customFormat = NewFormatStringMarshaller(u"%0,1000000u%0,1000000u");
        privateFormat = NewFormatStringMarshaller(u"%0,1000000u");
        for (PixMarshaller*& m : messageFormats) m = NewFormatStringMarshaller(u"%0,1000000u");
    }
    void setLinks(PixAnimobPartLinks* l) override { links = l; }
    void preinitialize() override
    {
        AnimobCountingProduct::preinitialize();
        for (u32 i = 0; i < 2; ++i) helper->registerRootItem(i, messageFormats[i]);
    }
    void step() override
    {
        AnimobCountingProduct::step();
        Note(links, seen);
    }
    void release() override
    {
        customFormat->deleteMe();
        privateFormat->deleteMe();
        for (PixMarshaller* m : messageFormats) m->deleteMe();
        delete this;
    }
    PixAnimobPartLinks* links = nullptr;
    PixMarshaller* messageFormats[2] = {};
    std::set<Seen>* seen;
};

// A brain that keeps the framework's answer for type 0 and lets type 1 through from anyone.
struct Brain final : PixAnimobProductBrain
{
    explicit Brain(std::set<Seen>* seen) : seen(seen) {}
    void setLinks(PixAnimobPartLinks* l) override { links = l; }
    void preinitialize() override {}
    void initialize() override {}
    void step() override { Note(links, seen); }
    AnimobMessageVerdict validateMessage(const AnimobObjectMessage& message) override
    {
        if (message.type == 1) return AnimobMessageVerdict::Allowed;
        return AnimobFrameworkVerdict(links, message);
    }
    void release() override { delete this; }
    PixAnimobPartLinks* links = nullptr;
    std::set<Seen>* seen;
};

struct Maker final : PixAnimobPartMaker
{
    PixAnimobProductSimulator* newSimulator() override { return new Simulator(simulatorSaw); }
    PixAnimobProductBrain* newBrain() override { return new Brain(brainSaw); }
    PixAnimobProductViewable* newViewable() override { return nullptr; }
    PixAnimobProductInteractable* newInteractable() override { return interactable ? new Interactable : nullptr; }
    void release() override { delete this; }
    // The product's interactable code offers nothing of its own.
    struct Interactable final : PixAnimobProductInteractable
    {
        void initialize() override {}
        void step() override {}
        void release() override { delete this; }
    };
    bool interactable = false;
    std::set<Seen>* simulatorSaw = nullptr;
    std::set<Seen>* brainSaw = nullptr;
};

struct Files final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = text;
        return AnimobAconfRead::Done;
    }
    std::string text = "return { object = { productName = 'Counting' } }";
};

struct LinkedCopy
{
    LinkedCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType, bool interactable = false)
        : interactable(interactable), copy(host, Prepare(environment), MakeObject(), diraType)
    {
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"counting/one.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment)
    {
        hosts.admins[kObject] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    AnimalRootObject* MakeObject()
    {
        AnimalRootObject* object = NewAnimalRoot();
        auto* maker = new Maker;
        maker->simulatorSaw = &simulatorSaw;
        maker->brainSaw = &brainSaw;
        maker->interactable = interactable;
        object->createParts(maker);
        object->setTypeName(StringId(u"Counting"));
        return object;
    }

    bool interactable;
    AnimobHostEntry entry;
    StubDiraMan hosts;
    Files files;
    std::set<Seen> simulatorSaw;
    std::set<Seen> brainSaw;
    AnimobRootPhysicsCopy copy;
};

PixAnimobPartLinks* LinksOf(AnimalRootObject* object)
{
    return static_cast<Brain*>(object->brainPart()->productBrain())->links;
}

bool Has(const std::set<Seen>& seen, u32 type, u32 value)
{
    for (const Seen& s : seen)
        if (std::get<1>(s) == type && std::get<2>(s) == value) return true;
    return false;
}

}  // namespace

TEST(AnimobPartLinksTest, TheSourceOfTruthTakesWhatTheSenderCheckAndTheBrainAllow)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    LinkedCopy sob(&host, envs.sob(), 1);
    LinkedCopy clone(&host, envs.clone(), 2);
    sob.copy.operate();
    clone.copy.operate();
    AnimobRelay relay;
    relay.join(host, sob.copy, sob.entry, clone.copy);
    for (int i = 0; i < 4; ++i) host.step();
    ASSERT_TRUE(sob.copy.object->root()->settingsApplied());
    ASSERT_TRUE(clone.copy.object->root()->settingsApplied());

    // The clone sends; each request reaches the source of truth from the sender the test names.
    const auto send = [&](u32 type, u32 value, u64 sender) -> s64 {
        const size_t before = clone.entry.deves.size();
        // Records are laid out in whole 8-byte words.
        const u32 body[2] = {value, 0};
        EXPECT_TRUE(LinksOf(clone.copy.object)->sendMessage(type, body));
        if (clone.entry.deves.size() != before + 1) {
            ADD_FAILURE() << "no request for " << value;
            return -1;
        }
        relay.requests.push_back({sender, clone.entry.deves.back()});
        const s64 sentAt = host.clock().currentStepNumber;
        for (int i = 0; i < 3; ++i) host.step();
        return sentAt;
    };
    const s64 strangerStep = send(0, 5, kStranger);
    const s64 objectStep = send(0, 6, kObject);
    const s64 anyoneStep = send(1, 7, kStranger);
    for (int i = 0; i < 25; ++i) host.step();

    // Refused by the sender check: never broadcast, never seen on the source of truth.
    EXPECT_FALSE(Has(sob.simulatorSaw, 0, 5));
    EXPECT_FALSE(Has(sob.brainSaw, 0, 5));
    // The clone logged it when it sent it, for the step it named; the source of truth's records
    // correct the clone's state.
    EXPECT_EQ(clone.simulatorSaw.count(Seen{strangerStep + 1, 0, 5, 0}), 1u);
    // Allowed by the sender check, and by the brain whatever the sender: each seen at the step after
    // the clone sent it by the simulator on both copies and by the brain on the source of truth.
    // The broadcast carries no sender, so every copy reads the same record.
    const Seen fromObject{objectStep + 1, 0, 6, 0};
    const Seen fromAnyone{anyoneStep + 1, 1, 7, 0};
    for (const Seen& s : {fromObject, fromAnyone}) {
        EXPECT_EQ(sob.simulatorSaw.count(s), 1u) << std::get<2>(s);
        EXPECT_EQ(sob.brainSaw.count(s), 1u) << std::get<2>(s);
        EXPECT_EQ(clone.simulatorSaw.count(s), 1u) << std::get<2>(s);
    }
    EXPECT_EQ(sob.entry.danims.size(), 2u);
    // A clone's brain does not step.
    EXPECT_TRUE(clone.brainSaw.empty());
    // At most one message per step, and none at a step nobody sent one for.
    for (const Seen& s : sob.simulatorSaw)
        EXPECT_TRUE(std::get<0>(s) == objectStep + 1 || std::get<0>(s) == anyoneStep + 1) << std::get<0>(s);
}

TEST(AnimobPartLinksTest, AFreeObjectHasNoHolderNobodyNearNoChatAndNoControlRecord)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    LinkedCopy sob(&host, envs.sob(), 1);
    sob.copy.operate();
    host.setSob([&](s64) { sob.copy.object->dira()->step(); });
    for (int i = 0; i < 3; ++i) host.step();
    PixAnimobPartLinks* links = LinksOf(sob.copy.object);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->objectDoid(), kObject);
    EXPECT_EQ(links->holderDoid(), 0u);
    EXPECT_EQ(links->role(), 1u);
    // Without a grab helper the root's attachment status is the free one (1), attached to nobody.
    PixAnimalSimRoot* root = sob.copy.object->simulatorRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->attachmentStatus(links->linkStep()), 1u);
    EXPECT_EQ(root->attachedDoid(links->linkStep()), 0u);
    EXPECT_EQ(links->seatCount(), 0u);
    EXPECT_EQ(links->seatRider(0), 0u);
    EXPECT_EQ(links->actionUser(3), 0u);
    u64 nearby[AnimobLinksNearbyMax] = {};
    EXPECT_EQ(links->nearbyHumanoids(nearby, AnimobLinksNearbyMax), 0u);
    std::u16string text;
    u64 speaker = 0;
    EXPECT_FALSE(links->heardChat(&text, &speaker));
    EXPECT_EQ(links->controlRecord(), nullptr);
    EXPECT_EQ(links->environment(), envs.sob());
    // The simulator's state of the current step: the counting product's counter has run.
    ASSERT_NE(links->simulatorState(), nullptr);
    EXPECT_GT(static_cast<const u32*>(links->simulatorState())[0], 0u);
    EXPECT_EQ(links->messageCount(), 0u);
    EXPECT_EQ(links->message(0), nullptr);
    // The sender check: the object itself, never the null doid or a stranger.
    AnimobObjectMessage m;
    for (const auto& [sender, allowed] : std::vector<std::pair<u64, bool>>{{kObject, true}, {0, false}, {kStranger, false}}) {
        m.sender = sender;
        EXPECT_EQ(links->isAuthorizedSender(m), allowed) << sender;
        EXPECT_EQ(AnimobFrameworkVerdict(links, m), allowed ? AnimobMessageVerdict::Allowed : AnimobMessageVerdict::Refused);
    }
    EXPECT_EQ(AnimobFrameworkVerdict(nullptr, m), AnimobMessageVerdict::Refused);
}

// The lock a part reads is the replicated state's, set and cleared by the lock record; the body's
// pose is the mass's.
TEST(AnimobPartLinksTest, TheObjectIsLockedWhileItsStateSaysSoAndItsPoseIsTheMasss)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    LinkedCopy sob(&host, envs.sob(), 1);
    sob.copy.operate();
    host.setSob([&](s64) { sob.copy.object->dira()->step(); });
    for (int i = 0; i < 3; ++i) host.step();
    PixAnimobPartLinks* links = LinksOf(sob.copy.object);
    ASSERT_NE(links, nullptr);
    EXPECT_FALSE(links->objectLocked());
    // The body's pose: the mass's at the step of the call.
    Triple at;
    FastOri pose;
    ASSERT_TRUE(links->bodyPose(&at, &pose));
    const AnimobBodyState& body = sob.copy.object->mass()->bodyState(links->linkStep());
    EXPECT_EQ(at.x_, body.position.x_);
    EXPECT_EQ(at.y_, body.position.y_);
    EXPECT_EQ(at.z_, body.position.z_);
    EXPECT_EQ(pose.w, body.orientation.w);
    EXPECT_EQ(pose.y, body.orientation.y);
    for (u32 locked : {1u, 0u}) {
        auto record = std::make_unique<AnimalRootDasp>();
        record->code = 33;
        record->lock.isLocked = locked;
        sob.copy.object->root()->receiveState(*record);
        EXPECT_EQ(links->objectLocked(), locked == 1u);
    }
}

// The configured 3-D sounds are sources of the environment's sound manager, set up from the file,
// which the parts find by name, set, start and stop; the root releases them with the object.
TEST(AnimobPartLinksTest, TheConfiguredSoundsComeFromTheEnvironmentsSoundManager)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    RecordingSoundManager3 sounds;
    SetSoundManager3(envs.sob(), &sounds);
    {
        LinkedCopy sob(&host, envs.sob(), 1);
        sob.files.text = "return { object = { productName = 'Counting' }, Sounds3d = {"
                         " hum = { soundName = 'hum.wav', volume = 0.5, pitchBend = 0.25, radius = 12, looping = 1 },"
                         " ping = { soundName = 'ping.wav' } } }";
        sob.copy.operate();
        host.setSob([&](s64) { sob.copy.object->dira()->step(); });
        for (int i = 0; i < 3; ++i) host.step();
        PixAnimobPartLinks* links = LinksOf(sob.copy.object);
        ASSERT_NE(links, nullptr);
        ASSERT_EQ(sounds.sources.size(), 2u);
        AnimobSound* hum = links->findSound(u"hum");
        ASSERT_NE(hum, nullptr);
        EXPECT_NE(links->findSound(u"ping"), nullptr);
        EXPECT_EQ(links->findSound(u"buzz"), nullptr);
        RecordingSoundManager3::Source* humSource = nullptr;
        for (auto& source : sounds.sources)
            if (source->name == u"counting/hum.wav") humSource = source.get();
        ASSERT_NE(humSource, nullptr);
        EXPECT_EQ(humSource->mode, SoundMode3d);
        EXPECT_DOUBLE_EQ(humSource->vol, 0.5);
        EXPECT_DOUBLE_EQ(humSource->bend, 0.25);
        EXPECT_TRUE(humSource->loops);
        EXPECT_TRUE(humSource->stopped);

        EXPECT_DOUBLE_EQ(links->soundVolume(hum), 0.5);
        links->setSoundVolume(hum, 0.8);
        EXPECT_DOUBLE_EQ(links->soundVolume(hum), 0.8);
        links->setSoundPitchBend(hum, -0.5);
        EXPECT_DOUBLE_EQ(humSource->bend, -0.5);
        // Started with the configured radius, then the range set last; started once while playing.
        links->setSoundPlaying(hum, true);
        ASSERT_EQ(sounds.played.size(), 1u);
        EXPECT_DOUBLE_EQ(sounds.played[0].range, 12.0);
        EXPECT_TRUE(links->isSoundPlaying(hum));
        links->setSoundPlaying(hum, true);
        EXPECT_EQ(humSource->plays, 1);
        links->setSoundRange(hum, 7.0);
        EXPECT_DOUBLE_EQ(humSource->range, 7.0);
        links->setSoundPlaying(hum, false);
        EXPECT_FALSE(links->isSoundPlaying(hum));
        links->setSoundPlaying(hum, true);
        ASSERT_EQ(sounds.played.size(), 2u);
        EXPECT_DOUBLE_EQ(sounds.played[1].range, 7.0);
        EXPECT_DOUBLE_EQ(sounds.played[1].volume, 0.8);

        // A missing sound is ignored.
        links->setSoundPlaying(nullptr, true);
        links->setSoundVolume(nullptr, 1.0);
        EXPECT_FALSE(links->isSoundPlaying(nullptr));
        EXPECT_EQ(links->soundVolume(nullptr), 0.0);
        EXPECT_EQ(sounds.played.size(), 2u);
    }
    for (auto& source : sounds.sources) {
        EXPECT_TRUE(source->released) << std::string(source->name.begin(), source->name.end());
        EXPECT_TRUE(source->stopped);
    }
    SetSoundManager3(envs.sob(), nullptr);

    // Without a sound manager the object has no sounds.
    LinkedCopy plain(&host, envs.sob(), 1);
    plain.files.text = "return { Sounds3d = { hum = { soundName = 'hum.wav' } } }";
    plain.copy.operate();
    host.setSob([&](s64) { plain.copy.object->dira()->step(); });
    for (int i = 0; i < 3; ++i) host.step();
    EXPECT_EQ(LinksOf(plain.copy.object)->findSound(u"hum"), nullptr);
}

// The local user's keys, mouse and hidden cursor come from the pilot input service while one is
// published.
TEST(AnimobPartLinksTest, TheUsersKeysAndMouseComeFromThePilotInputService)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    LinkedCopy sob(&host, envs.sob(), 1);
    PixAnimobPartLinks* links = LinksOf(sob.copy.object);
    s32 dx = 1, dy = 1;
    links->mouseDelta(&dx, &dy);
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    EXPECT_FALSE(links->isInputDown(64));
    EXPECT_FALSE(links->cursorHidden());
    ScriptedAnimobPilotInput input;
    SetAnimobPilotInput(envs.sob(), &input);
    EXPECT_FALSE(links->cursorHidden());
    input.hidden = true;
    EXPECT_TRUE(links->cursorHidden());
    input.keys = 64 | 2;
    input.mouseX = -30;
    input.mouseY = 12;
    for (const auto& [mask, down] : std::vector<std::pair<u32, bool>>{{64, true}, {2, true}, {1, false}, {128, false}})
        EXPECT_EQ(links->isInputDown(mask), down) << mask;
    links->mouseDelta(&dx, &dy);
    EXPECT_EQ(dx, -30);
    EXPECT_EQ(dy, 12);
    SetAnimobPilotInput(envs.sob(), nullptr);
}

// A pose in the seat's frame reaches the world through the body's pose at the step and the seat's
// offset; an entry that is no seat of the object turns nothing.
TEST(AnimobPartLinksTest, APoseTurnsThroughTheSeatIntoTheWorld)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    LinkedCopy sob(&host, envs.sob(), 1);
    sob.files.text = "return { object = { productName = 'Counting' }, balls = { root = { mass = 1.0, radius = 0.25 } },"
                     " seats = { driver = { driver = 1, offset = { 0.5, 1, -2 } } } }";
    sob.copy.operate();
    sob.copy.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    host.setSob([&](s64) { sob.copy.object->dira()->step(); });
    for (int i = 0; i < 6; ++i) host.step();
    PixAnimalSimRoot* root = sob.copy.object->simulatorRoot();
    void* seat = root->findSeatEntry(u"driver");
    ASSERT_NE(seat, nullptr);
    const s64 step = host.clock().currentStepNumber;
    const AnimobBodyState body = sob.copy.object->mass()->bodyState(step);
    ASSERT_TRUE(body.active);
    Triple right, up, back;
    body.orientation.rightUpBackward(&right, &up, &back);
    // The seat sits at the offset along the body's axes; the pose (0, 0, 1) one unit behind it.
    Triple expected = body.position;
    expected.addScaled(right, 0.5);
    expected.addScaled(up, 1.0);
    expected.addScaled(back, -2.0 + 1.0);
    FastOri local;
    local.setRightUpBackward(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
    Triple at;
    FastOri turned;
    ASSERT_FALSE(root->transformThroughEntry(seat, step, Triple(0, 0, 1), local, &at, &turned));
    EXPECT_NEAR(at.x(), expected.x(), 1e-9);
    EXPECT_NEAR(at.y(), expected.y(), 1e-9);
    EXPECT_NEAR(at.z(), expected.z(), 1e-9);
    // The local turn first, then the body's: the local back (+x) along the body's right.
    const Triple turnedBack = turned.back();
    EXPECT_NEAR(turnedBack.x(), right.x(), 1e-6);
    EXPECT_NEAR(turnedBack.y(), right.y(), 1e-6);
    EXPECT_NEAR(turnedBack.z(), right.z(), 1e-6);
    EXPECT_TRUE(root->transformThroughEntry(nullptr, step, Triple(0, 0, 1), local, &at, &turned));
    // An entry that is not one of the configuration's seats has no frame, even under a seat's name.
    AnimobAconfSeat stranger = *static_cast<const AnimobAconfSeat*>(seat);
    EXPECT_TRUE(root->transformThroughEntry(&stranger, step, Triple(0, 0, 1), local, &at, &turned));
}

// The goal orientation of a seat's rider is the one its avatar offers at the step; identity for an
// avatar without one, an unknown avatar, or an empty seat, whose rider is 0.
TEST(AnimobPartLinksTest, ASeatsRiderGoalIsTheOrientationItsAvatarOffers)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    constexpr u64 kRider = 0x700;
    RidingAvatar avatar(kRider, 1);
    avatar.goal.setRightUpBackward(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
    HoverVehicleLocalRider::RiderMap map;
    map.rider = &avatar;
    envs.sob()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    {
        LinkedCopy sob(&host, envs.sob(), 1);
        sob.files.text = "return { object = { productName = 'Counting' }, seats = { driver = { driver = 1 } } }";
        sob.copy.operate();
        host.setSob([&](s64) { sob.copy.object->dira()->step(); });
        for (int i = 0; i < 3; ++i) host.step();
        PixAnimobPartLinks* links = LinksOf(sob.copy.object);
        FastOri goal;
        goal.setRightUpBackward(Triple(1, 0, 0), Triple(0, 0, 1), Triple(0, -1, 0));
        EXPECT_EQ(links->seatRiderGoal(0, &goal), 0u);
        EXPECT_EQ(goal.back().z(), 1.0);
        sob.copy.object->seatAt(0)->seatHelper()->forceRider(host.clock().currentStepNumber + 1, kRider);
        for (int i = 0; i < 3; ++i) host.step();
        for (const bool offers : {true, false}) {
            avatar.offersGoal = offers;
            EXPECT_EQ(links->seatRiderGoal(0, &goal), kRider);
            EXPECT_NEAR(goal.back().x(), offers ? 1.0 : 0.0, 1e-6) << offers;
            EXPECT_NEAR(goal.back().z(), offers ? 0.0 : 1.0, 1e-6) << offers;
        }
        // Any avatar by its doid: false without a goal, and the output left as it was.
        avatar.offersGoal = true;
        FastOri asked = FastOri::identity();
        EXPECT_TRUE(links->avatarGoal(kRider, &asked));
        EXPECT_NEAR(asked.back().x(), 1.0, 1e-6);
        avatar.offersGoal = false;
        EXPECT_FALSE(links->avatarGoal(kRider, &asked));
        EXPECT_NEAR(asked.back().x(), 1.0, 1e-6);
        EXPECT_FALSE(links->avatarGoal(0, &asked));
        // A rider the host does not know.
        RidingAvatar stranger(0x999, 1);
        map.rider = &stranger;
        avatar.offersGoal = true;
        EXPECT_FALSE(links->avatarGoal(kRider, &asked));
        EXPECT_EQ(links->seatRiderGoal(0, &goal), kRider);
        EXPECT_NEAR(goal.back().z(), 1.0, 1e-6);
        EXPECT_EQ(links->seatRiderGoal(5, &goal), 0u);
    }
    envs.sob()->setVariable(DoidDiraMapEnvName, nullptr, true);
}

namespace {

// A light registrar that notes what it is handed.
struct RecordingLights final : PixLightRegistrar
{
    void registerLight(u64 doid, const void* owner, const LightDesc* light, int lightId) override
    {
        registered.push_back({doid, owner, light != nullptr ? light->diffuse : 0u, lightId});
    }
    void unregisterLight(u64 doid, int lightId) override { unregistered.push_back({doid, lightId}); }
    struct Entry
    {
        u64 doid;
        const void* owner;
        u32 color;
        int lightId;
    };
    std::vector<Entry> registered;
    std::vector<std::pair<u64, int>> unregistered;
};

}  // namespace

// A viewable part builds and lights its drawing with what the environment offers: the world-object
// clock's step, the light registrar, the buffer factory (the published one, else the render
// system's) and the render system's texture factory; without them it gets nothing.
TEST(AnimobPartLinksTest, AViewablePartGetsTheClockLightsAndFactoriesOfTheEnvironment)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    LinkedCopy sob(&host, envs.sob(), 1);
    sob.copy.operate();
    PixAnimobPartLinks* links = LinksOf(sob.copy.object);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->lightRegistrar(), nullptr);
    EXPECT_EQ(links->vbufFactory(), nullptr);
    EXPECT_EQ(links->textureFactory(), nullptr);

    host.clock().currentStepNumber = 1234;
    EXPECT_EQ(links->worldClock(), 1234u);
    host.clock().currentStepNumber = 1235;
    EXPECT_EQ(links->worldClock(), 1235u);

    RecordingLights lights;
    SetLightRegistrar(envs.sob(), &lights);
    ASSERT_EQ(links->lightRegistrar(), &lights);
    LightDesc light;
    light.diffuse = 0xFF102030u;
    links->lightRegistrar()->registerLight(kObject, links, &light, 0);
    ASSERT_EQ(lights.registered.size(), 1u);
    EXPECT_EQ(lights.registered[0].doid, kObject);
    EXPECT_EQ(lights.registered[0].color, 0xFF102030u);

    RecordingRenderSystem render;
    RecordingTextureFactory textures;
    render.core.textures = &textures;
    envs.sob()->setVariable(GetStringId(u"renderSystem"), static_cast<PixRenderSystem*>(render.system));
    EXPECT_EQ(links->vbufFactory(), render.system->vbufFactory());
    ASSERT_EQ(links->textureFactory(), &textures);
    PixRenTexture* texture = links->textureFactory()->createTexture(256, 512, 3, 1, false);
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(textures.calls.size(), 1u);
    EXPECT_EQ(textures.calls[0].rfind("createTexture 256x512", 0), 0u) << textures.calls[0];
    texture->releaseRenTexture();
    // A published buffer factory comes first.
    MemoryVbufFactory buffers;
    envs.sob()->setVariable(GetStringId(u"renVbufFactory"), buffers.owner->asFactory());
    EXPECT_EQ(links->vbufFactory(), buffers.owner->asFactory());

    envs.sob()->setVariable(GetStringId(u"renVbufFactory"), nullptr, true);
    envs.sob()->setVariable(GetStringId(u"renderSystem"), nullptr, true);
    SetLightRegistrar(envs.sob(), nullptr);
}

namespace {

// A maker that notes the hosts it is asked for and answers its one bank.
struct RecordingFxBankMaker final : PixAnimobFxBankMaker
{
    PixAnimobFxBank* newFxBank(ViewableHelper* host) override
    {
        hosts.push_back(host);
        return answer;
    }
    std::vector<ViewableHelper*> hosts;
    PixAnimobFxBank* answer = nullptr;
};

}  // namespace

// A viewable part's effects bank comes from the maker found through the environment; without a
// host nothing is asked.
TEST(AnimobPartLinksTest, AViewablePartsEffectsBankComesFromTheEnvironmentsMaker)
{
    FidEnableFidsInThread();
    TwoCopyHost host(0);
    TwoCopyEnvironments envs(host);
    LinkedCopy sob(&host, envs.sob(), 1);
    PixAnimobPartLinks* links = LinksOf(sob.copy.object);
    ASSERT_NE(links, nullptr);
    RecordingFxBankMaker maker;
    auto* bank = reinterpret_cast<PixAnimobFxBank*>(&maker.hosts);  // only compared
    maker.answer = bank;
    SetAnimobFxBankMaker(envs.sob(), &maker);
    ASSERT_EQ(FindAnimobFxBankMaker(envs.sob()), &maker);
    auto* facade = reinterpret_cast<ViewableHelper*>(&host);  // only passed on
    EXPECT_EQ(links->newFxBank(facade), bank);
    EXPECT_EQ(links->newFxBank(nullptr), nullptr);
    ASSERT_EQ(maker.hosts.size(), 1u);
    EXPECT_EQ(maker.hosts[0], facade);
    SetAnimobFxBankMaker(envs.sob(), nullptr);
}

namespace {

// An object with a driver seat on two hosts, joined as the object host joins them; the clone's host
// is the rider's client, and the source of truth's host knows the rider's avatar too.
struct RiddenPair
{
    static constexpr u64 kRider = 0x700;
    // cloneViewer: the viewer of the rider's client, published before the copies are made.
    explicit RiddenPair(PixViewer* cloneViewer = nullptr) : viewer(envs, cloneViewer)
    {
        FidEnableFidsInThread();
        rider.knownToSource();
        // Standing next to the object, within reach of its seat.
        rider.avatar.position = Triple(1, 6000000, 0);
        const char* text = "return { object = { productName = 'Counting' }, balls = { root = { mass = 1.0, radius = 0.25 } },"
                           " seats = { driver = { driver = 1, getOnTitle = 'Drive', getOffTitle = 'Stop driving' } } }";
        sob.files.text = text;
        clone.files.text = text;
    }
    bool start()
    {
        sob.copy.operate();
        clone.copy.operate();
        sob.copy.object->mass()->placeOnTerrain(100, Triple(0, 6000000, 0), Triple(0, 0, 0), -1);
        relay.join(host, sob.copy, sob.entry, clone.copy);
        for (int i = 0; i < 6; ++i) host.step();
        return clone.copy.object->root()->settingsApplied();
    }

    struct Viewer
    {
        Viewer(TwoCopyEnvironments& e, PixViewer* v) : envs(e), set(v != nullptr)
        {
            if (set) SetViewer(envs.clone(), v);
        }
        ~Viewer()
        {
            if (set) SetViewer(envs.clone(), nullptr);
        }
        TwoCopyEnvironments& envs;
        bool set;
    };

    TwoCopyHost host{2};
    TwoCopyEnvironments envs{host};
    Viewer viewer;
    HoverVehicleLocalRider rider{envs, kRider};
    LinkedCopy sob{&host, envs.sob(), 1, true};
    LinkedCopy clone{&host, envs.clone(), 2, true};
    AnimobRelay relay;
};

}  // namespace

// A scripted session over two copies: the clone's local user picks the driver seat from the clone's
// menu, drives (its pilot input holds forward) for 60 steps and gets off through the menu again.
// At every step the clone shows the rider the source of truth shows, in the seat and to the parts.
TEST(AnimobPartLinksTest, ADriverGetsOnDrivesAndGetsOffAndTheCloneShowsTheSameRider)
{
    RiddenPair pair;
    ASSERT_TRUE(pair.start());
    TwoCopyHost& host = pair.host;
    LinkedCopy& sob = pair.sob;
    LinkedCopy& clone = pair.clone;
    AnimobRelay& relay = pair.relay;
    HoverVehicleLocalRider& rider = pair.rider;
    constexpr u64 kRider = RiddenPair::kRider;

    // (step, rider on the source of truth, rider on the clone). A clone predicts what its own user
    // asks for until the source of truth's answer arrives, two steps of latency each way; a step is
    // compared once that answer has had time to settle it.
    constexpr s64 kSettled = 8;
    struct RiderSeen
    {
        s64 step;
        u64 sob, clone;
    };
    std::vector<RiderSeen> seen;
    const auto run = [&](int steps) {
        for (int i = 0; i < steps; ++i) {
            host.step();
            const s64 t = host.clock().currentStepNumber;
            // The parts see the seat's rider of the current step.
            EXPECT_EQ(LinksOf(sob.copy.object)->seatRider(0), sob.copy.object->seatAt(0)->riderAt(t)) << t;
            EXPECT_EQ(LinksOf(clone.copy.object)->seatRider(0), clone.copy.object->seatAt(0)->riderAt(t)) << t;
            const s64 settled = t - kSettled;
            seen.push_back({settled, sob.copy.object->seatAt(0)->riderAt(settled),
                            clone.copy.object->seatAt(0)->riderAt(settled)});
        }
    };
    // The clone's menu; what the clone sends for a pick reaches the source of truth from the rider.
    const auto pick = [&](const std::u16string& entry) {
        const size_t before = clone.entry.deves.size();
        if (!AnimobPick(clone.copy.object, &rider.avatar, entry)) return false;
        if (clone.entry.deves.size() == before) run(1);
        for (size_t i = before; i < clone.entry.deves.size(); ++i) relay.requests.push_back({kRider, clone.entry.deves[i]});
        return clone.entry.deves.size() > before;
    };

    EXPECT_EQ(AnimobMenu(clone.copy.object, &rider.avatar), (std::vector<std::u16string>{u"Drive"}));
    ASSERT_TRUE(pick(u"Drive"));
    run(20);
    ASSERT_EQ(seen.back().sob, kRider);
    ASSERT_EQ(seen.back().clone, kRider);
    // Driving: the rider pilots the seat and holds forward.
    const s64 drivingFrom = host.clock().currentStepNumber + 1;
    rider.pilots(drivingFrom, 60);
    rider.tunnel.keys = 1;
    run(60);
    // The parts of the clone read the local driver's keys.
    EXPECT_EQ(LinksOf(clone.copy.object)->userDoid(), kRider);
    EXPECT_TRUE(LinksOf(clone.copy.object)->isInputDown(1));
    rider.tunnel.keys = 0;
    for (const RiderSeen& s : seen)
        if (s.step >= drivingFrom) {
            EXPECT_EQ(s.sob, kRider) << s.step;
        }
    EXPECT_EQ(sob.copy.object->seatAt(0)->riderAt(host.clock().currentStepNumber), kRider);
    EXPECT_EQ(AnimobMenu(clone.copy.object, &rider.avatar), (std::vector<std::u16string>{u"Stop driving"}));
    const s64 offAsked = host.clock().currentStepNumber;
    ASSERT_TRUE(pick(u"Stop driving"));
    run(20);
    EXPECT_EQ(seen.back().sob, 0u);
    EXPECT_EQ(seen.back().clone, 0u);
    EXPECT_EQ(AnimobMenu(clone.copy.object, &rider.avatar), (std::vector<std::u16string>{u"Drive"}));

    // Per step, once the source of truth's answer had arrived, the clone showed the source of
    // truth's rider; the rider was seen on, then off. The clone predicts its own user's getting off
    // for the step after the request; the source of truth takes the request a step later, and its
    // answer takes the clone's prediction back.
    size_t ridden = 0;
    s64 sobOff = 0;
    for (const RiderSeen& s : seen)
        if (s.step > offAsked && s.sob == 0 && sobOff == 0) sobOff = s.step;
    ASSERT_GT(sobOff, offAsked);
    EXPECT_LE(sobOff - offAsked, 3);
    for (const RiderSeen& s : seen) {
        EXPECT_EQ(s.clone, s.sob) << s.step;
        ridden += s.sob == kRider ? 1 : 0;
    }
    EXPECT_EQ(seen.front().sob, 0u);
    EXPECT_GE(ridden, 70u);
    EXPECT_LT(ridden, seen.size() - 10);
}

namespace {

// The table the copy's vehicle helper registered with the manager, or null.
WobUiKeyTable* VehicleTableOf(RecordingWobUiEventManager& events, AnimalRootObject* object, u32* id)
{
    SwobVehicleUiHelper* helper = object->interactable()->vehicleUi();
    for (auto& [key, table] : events.tables)
        if (helper != nullptr && table->source == helper->uiSource()) {
            *id = key;
            return table;
        }
    return nullptr;
}

// The clone's local user picks a menu entry; the request reaches the source of truth, and both
// copies step until the rider has walked to the seat and the answer has settled.
void PickAndSettle(RiddenPair& pair, const std::u16string& entry)
{
    const size_t before = pair.clone.entry.deves.size();
    ASSERT_TRUE(AnimobPick(pair.clone.copy.object, &pair.rider.avatar, entry));
    if (pair.clone.entry.deves.size() == before) pair.host.step();
    for (size_t i = before; i < pair.clone.entry.deves.size(); ++i)
        pair.relay.requests.push_back({RiddenPair::kRider, pair.clone.entry.deves[i]});
    for (int i = 0; i < 200; ++i) pair.host.step();
}

void SendKey(WobUiKeyTable* table, bool down, s32 code)
{
    UiEvent e;
    e.type = down ? UiEventTypeKeyDown : UiEventTypeKeyUp;
    e.value0 = code;
    table->source->uiEventSink()->onUiEvent(e);
}

// A pair whose clone's local rider offers its UI event manager.
struct KeyedRiddenPair
{
    KeyedRiddenPair() { pair.rider.avatar.uiEvents = &events; }
    // Gets on through the clone's menu; the vehicle helper's table, all its bindings granted.
    WobUiKeyTable* seatAndGrant()
    {
        PickAndSettle(pair, u"Drive");
        WobUiKeyTable* table = VehicleTableOf(events, pair.clone.copy.object, &id);
        if (table == nullptr) return nullptr;
        for (s32 i = 0; i < table->count; ++i) table->bindings[i].granted = 1;
        table->source->uiBindingsChanged();
        return table;
    }
    // The manager outlives the copies, which let go of it when they end.
    RecordingWobUiEventManager events;
    RiddenPair pair;
    u32 id = 0;
};

}  // namespace

// Seated in the driver seat, the clone's local user steers with the arrow keys: the object's vehicle
// helper registers its key table with the rider's UI event manager, the product reads the held keys
// through the interactable's input, and getting off gives the keyboard back.
TEST(AnimobPartLinksTest, TheSeatedLocalDriversKeysReachTheProductUntilItGetsOff)
{
    KeyedRiddenPair keyed;
    ASSERT_TRUE(keyed.pair.start());
    AnimalRootObject* clone = keyed.pair.clone.copy.object;
    ASSERT_NE(clone->interactable()->vehicleUi(), nullptr);
    EXPECT_EQ(VehicleTableOf(keyed.events, clone, &keyed.id), nullptr);
    EXPECT_EQ(clone->interactable()->uiInput(1), 0u);

    WobUiKeyTable* table = keyed.seatAndGrant();
    ASSERT_EQ(clone->seatAt(0)->riderAt(keyed.pair.host.clock().currentStepNumber), RiddenPair::kRider);
    ASSERT_NE(table, nullptr);
    // The eight direction keys and the two pointer events.
    ASSERT_GE(table->count, 18);
    SendKey(table, true, 38);
    SendKey(table, true, 37);
    EXPECT_EQ(clone->interactable()->uiInput(1), 1u);
    EXPECT_EQ(clone->interactable()->uiInput(4), 1u);
    EXPECT_EQ(clone->interactable()->uiInput(2), 0u);
    EXPECT_EQ(clone->interactable()->uiInput(8), 0u);
    SendKey(table, false, 37);
    EXPECT_EQ(clone->interactable()->uiInput(4), 0u);

    PickAndSettle(keyed.pair, u"Stop driving");
    EXPECT_EQ(clone->seatAt(0)->riderAt(keyed.pair.host.clock().currentStepNumber), 0u);
    EXPECT_EQ(VehicleTableOf(keyed.events, clone, &keyed.id), nullptr);
    EXPECT_EQ(clone->interactable()->uiInput(1), 0u);
}

// A vehicle helper that loses one of its driving keys to another source lets go of the keyboard.
TEST(AnimobPartLinksTest, ADriverSeatsHelperThatLosesAKeyLetsGoOfTheKeyboard)
{
    KeyedRiddenPair keyed;
    ASSERT_TRUE(keyed.pair.start());
    AnimalRootObject* clone = keyed.pair.clone.copy.object;
    WobUiKeyTable* table = keyed.seatAndGrant();
    ASSERT_NE(table, nullptr);
    const u32 id = keyed.id;
    SendKey(table, true, 38);
    ASSERT_EQ(clone->interactable()->uiInput(1), 1u);
    // The back key goes to another source.
    table->bindings[2].granted = 0;
    table->source->uiBindingsChanged();
    const std::vector<u32>& gone = keyed.events.unregistered;
    EXPECT_NE(std::find(gone.begin(), gone.end(), id), gone.end());
    EXPECT_EQ(VehicleTableOf(keyed.events, clone, &keyed.id), nullptr);
    EXPECT_EQ(clone->interactable()->uiInput(1), 0u);
}

namespace {

// A rider whose body plays emotions.
struct FeelingRider final : RidingAvatar
{
    explicit FeelingRider(u64 doid) : RidingAvatar(doid, 1) {}
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (index == -1 && name == InterfaceStringId<PixEmotionSink>())
            return static_cast<PixEmotionSink*>(&sink);
        return RidingAvatar::presenceQueryInterface(name, index);
    }
    RecordingEmotionSink sink;
};

}  // namespace

// The product's triggers, axes and stops reach the seated rider's body through the seat's
// animation helper, before the object's own; getting off stops everything on the rider's body.
// On the rider's client, whose viewer shows the object.
TEST(AnimobPartLinksTest, TheProductsTriggersReachTheSeatedRidersBody)
{
    RecordingViewer viewer;
    RiddenPair pair(&viewer);
    const char* text = "function AnnotateTableWithName(t) if t == nil then return nil end local r = {} local i = 1"
                       " while t[i] do local d = t[i][2]"
                       " d.name = t[i][1] r[i] = d i = i + 1 end return r end"
                       " return { object = { productName = 'Counting' }, balls = { root = { mass = 1.0, radius = 0.25 } },"
                       " seats = { driver = { driver = 1, getOnTitle = 'Drive', animationTriggers = {"
                       "   { 'lean', { emotionName = 'leanIn', axes = { { axisName = 'tilt' } } } } } } } }";
    pair.sob.files.text = text;
    pair.clone.files.text = text;
    FeelingRider rider(RiddenPair::kRider);
    rider.position = pair.rider.avatar.position;
    pair.rider.map.rider = &rider;
    ASSERT_TRUE(pair.start());
    TwoCopyHost& host = pair.host;
    const auto seatRider = [&](u64 doid) {
        const s64 at = host.clock().currentStepNumber + 1;
        for (LinkedCopy* c : {&pair.sob, &pair.clone}) c->copy.object->seatAt(0)->seatHelper()->forceRider(at, doid);
        for (int i = 0; i < 10; ++i) host.step();
    };
    AnimalRootObject* clone = pair.clone.copy.object;
    AnimobSeat* seat = clone->seatAt(0);
    ASSERT_NE(seat, nullptr);
    seatRider(RiddenPair::kRider);
    ASSERT_EQ(seat->riderAt(host.clock().currentStepNumber), RiddenPair::kRider);
    ASSERT_EQ(seat->animation().emotionSink(), static_cast<PixEmotionSink*>(&rider.sink));

    ViewableHelper* facade = clone->viewable()->productHelper();
    ASSERT_NE(facade, nullptr);
    const StringId lean = GetStringId(u"lean");
    EXPECT_FALSE(facade->isTriggerActive(lean));
    facade->playTrigger(lean);
    ASSERT_EQ(rider.sink.lines.size(), 1u);
    // A trigger naming no library plays from the configuration's folder.
    EXPECT_EQ(rider.sink.lines[0].rfind("command 2 leanIn counting lean @", 0), 0u) << rider.sink.lines[0];
    rider.sink.playing.insert("lean");
    EXPECT_TRUE(facade->isTriggerActive(lean));
    facade->setAnimationParameter(GetStringId(u"tilt"), 0.5);
    host.step();
    EXPECT_NE(std::find(rider.sink.axes.begin(), rider.sink.axes.end(), "leanIn 0 0.750000"), rider.sink.axes.end());
    facade->stopTrigger(lean, 0);
    EXPECT_EQ(rider.sink.lines.back(), "command 4 - - lean @0 listener");

    seatRider(0);
    EXPECT_EQ(seat->animation().emotionSink(), nullptr);
    EXPECT_EQ(rider.sink.lines.back(), "all 4 2 1");
}

// The object's advice about its rider's goal orientation: the product advises nothing, so the
// advisor answers false; while the product steps (its rider sits) it hands out that step's cleared
// advice, and once the product's last step has left the step window, nothing at all.
TEST(AnimobPartLinksTest, TheGoalOrientationAdvisorHandsOutOnlyTheWindowsAdvice)
{
    RiddenPair pair;
    ASSERT_TRUE(pair.start());
    TwoCopyHost& host = pair.host;
    AnimalRootObject* clone = pair.clone.copy.object;
    auto* advisor = static_cast<PixSuiGoalOrientationAdvisor*>(
        clone->dira()->getInterface(InterfaceStringId<PixSuiGoalOrientationAdvisor>(), 0));
    ASSERT_NE(advisor, nullptr);
    EXPECT_EQ(clone->dira()->getInterface(InterfaceStringId<PixSuiGoalOrientationAdvisor>(), 1), nullptr);
    const auto seatRider = [&](u64 doid) {
        const s64 at = host.clock().currentStepNumber + 1;
        for (LinkedCopy* c : {&pair.sob, &pair.clone}) c->copy.object->seatAt(0)->seatHelper()->forceRider(at, doid);
        for (int i = 0; i < 10; ++i) host.step();
    };
    const auto scribbled = [] {
        SuiGoalOrientationOutput out{};
        out.type_ = 7;
        out.momentumMultiplier = 9.0;
        out.newPitchVel = 3.0;
        return out;
    };
    seatRider(RiddenPair::kRider);
    ASSERT_EQ(clone->seatAt(0)->riderAt(host.clock().currentStepNumber), RiddenPair::kRider);
    SuiGoalOrientationOutput out = scribbled();
    EXPECT_FALSE(advisor->goalOrientationAdvice(&out));
    EXPECT_EQ(out.type_, SuiGoalOrientationAdviceTypeNull);
    EXPECT_EQ(out.momentumMultiplier, 1.0);
    EXPECT_EQ(out.newPitchVel, 0.0);

    // Off the seat the product stops stepping; 31 steps later its last advice lies before the
    // window, which reaches 20 steps back.
    seatRider(0);
    for (int i = 0; i < 21; ++i) host.step();
    out = scribbled();
    EXPECT_FALSE(advisor->goalOrientationAdvice(&out));
    EXPECT_EQ(out.type_, 7);
    EXPECT_EQ(out.momentumMultiplier, 9.0);
}

// An object with a product id offers About; picked, the client's assistant shows the object's page.
// Without a product id nothing is offered, and without an assistant the pick does nothing.
TEST(AnimobPartLinksTest, AboutOpensTheClientsPageOfAProduct)
{
    RiddenPair pair;
    ASSERT_TRUE(pair.start());
    AnimalRootObject* clone = pair.clone.copy.object;
    PiWobAvatar* avatar = &pair.rider.avatar;
    EXPECT_EQ(AnimobMenu(clone, avatar), (std::vector<std::u16string>{u"Drive"}));
    auto record = std::make_unique<AnimalRootDasp>();
    record->code = 0;
    record->dStatic.productId = 77;
    clone->root()->receiveState(*record);
    pair.host.step();
    EXPECT_EQ(AnimobMenu(clone, avatar), (std::vector<std::u16string>{u"Drive", u"About"}));
    ASSERT_TRUE(AnimobPick(clone, avatar, u"About"));
    pair.host.step();
    RecordingAboutPages about;
    SetClientAboutProductAssistant(pair.envs.clone(), &about);
    pair.host.step();
    ASSERT_TRUE(AnimobPick(clone, avatar, u"About"));
    pair.host.step();
    EXPECT_EQ(about.doids, (std::vector<u64>{kObject}));
    SetClientAboutProductAssistant(pair.envs.clone(), nullptr);
}

// The rider's client with a viewer whose camera keeps the advisors registered with it, and the
// object's driver seat with that camera table; seat() puts a rider on (0: off) on both copies, as
// the object host does, and lets ten steps pass.
struct SeatCameraPair
{
    explicit SeatCameraPair(const char* cameraTable)
    {
        camera.manager = &advisors;
        viewer.advisable = &camera;
        const std::string text = std::string("return { object = { productName = 'Counting' },"
                                             " balls = { root = { mass = 1.0, radius = 0.25 } },"
                                             " seats = { driver = { driver = 1, cameras = { chase = ") +
                                 cameraTable + " } } } }";
        pair.sob.files.text = text;
        pair.clone.files.text = text;
    }
    void seat(u64 rider)
    {
        const s64 at = pair.host.clock().currentStepNumber + 1;
        for (LinkedCopy* c : {&pair.sob, &pair.clone}) c->copy.object->seatAt(0)->seatHelper()->forceRider(at, rider);
        for (int i = 0; i < 10; ++i) pair.host.step();
    }

    RecordingCameraAdvisors advisors;
    RecordingCameraAdvisable camera;
    RecordingViewer viewer;
    RiddenPair pair{&viewer};
};

// The local rider's view: seated on a seat with a camera, the seat's camera advisor registers with
// the viewer's camera; given the camera, the seat's camera table is written into it; leaving takes
// the advisor back. The source of truth's host, which has no viewer, registers nothing.
TEST(AnimobPartLinksTest, TheDriverSeatsCameraTakesTheLocalRidersViewOver)
{
    SeatCameraPair rig("{ focusPullTightness = 0.5, cameraMode = 2 }");
    RecordingCameraAdvisors& advisors = rig.advisors;
    RecordingCameraAdvisable& camera = rig.camera;
    RiddenPair& pair = rig.pair;
    ASSERT_TRUE(pair.start());
    const auto seat = [&](u64 rider) { rig.seat(rider); };
    seat(RiddenPair::kRider);
    ASSERT_EQ(pair.clone.copy.object->seatAt(0)->riderAt(pair.host.clock().currentStepNumber), RiddenPair::kRider);
    ASSERT_EQ(advisors.advisors.size(), 1u);
    EXPECT_EQ(advisors.advisors[0].priority, 4);
    EXPECT_EQ(advisors.advisors[0].views, 1);
    // The camera leaves the object it rides in out of its view tests, and nothing else.
    const u64 object = pair.clone.copy.object->root()->doid();
    ASSERT_EQ(advisors.visibility.size(), 1u);
    EXPECT_TRUE(advisors.visibility[0]->ignoreForCameraVisibility(object, false));
    EXPECT_FALSE(advisors.visibility[0]->ignoreForCameraVisibility(RiddenPair::kRider, false));
    EXPECT_FALSE(advisors.visibility[0]->ignoreForCameraVisibility(object + 1, true));
    PixCameraAdvisor* advisor = advisors.advisors[0].advisor;
    advisor->startControllingCamera(&camera, 0);
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"setUpBackDistance", "setFocusPullTightness 0.5000", "setCameraMode 5"}));
    for (PixCameraAdvisor* caller : camera.callers) EXPECT_EQ(caller, advisor);
    advisor->stopControllingCamera(&camera, 0);
    seat(0);
    EXPECT_TRUE(advisors.advisors.empty());
    EXPECT_EQ(advisors.removals, 1);
    EXPECT_TRUE(advisors.visibility.empty());
}

// The camera the driver seat holds reaches the products through the links: the seat's name and
// each setting, made as the seat's advisor, while the seat has a rider; once the rider is off, the
// links name no seat and hand nothing on, though the camera was never taken back.
TEST(AnimobPartLinksTest, TheHeldCameraReachesTheProductOnlyWhileItsSeatIsRidden)
{
    SeatCameraPair rig("{ cameraMode = 2 }");
    RecordingCameraAdvisors& advisors = rig.advisors;
    RecordingCameraAdvisable& camera = rig.camera;
    ASSERT_TRUE(rig.pair.start());
    PixAnimobPartLinks* links = LinksOf(rig.pair.clone.copy.object);
    rig.seat(RiddenPair::kRider);
    ASSERT_EQ(advisors.advisors.size(), 1u);
    PixCameraAdvisor* advisor = advisors.advisors[0].advisor;
    // Not yet handed the camera: no seat holds it.
    EXPECT_EQ(links->heldCameraSeat(), u"");
    advisor->startControllingCamera(&camera, 0);
    EXPECT_EQ(links->heldCameraSeat(), u"driver");
    camera.calls.clear();
    camera.callers.clear();
    links->setHeldCameraTarget(Triple(1, 2, 3));
    links->setHeldCameraOrientation(FastOri(0, 0.6f, 0, 0.8f));
    links->setHeldCameraUp(Triple(0, 1, 0));
    links->setHeldCameraUpBackDistance(1.5, 4.0);
    links->setHeldCameraFocusPullTightness(0.25);
    links->setHeldCameraPitchFocusTightness(0.5);
    links->setHeldCameraPositionPullTightness(0.75);
    EXPECT_EQ(camera.calls, (std::vector<std::string>{"setSubjectPos", "setSubjectOri", "setUp", "setUpBackDistance",
                                                      "setFocusPullTightness 0.2500", "setPitchFocusTightness",
                                                      "setPositionPullTightness 0.7500"}));
    for (PixCameraAdvisor* caller : camera.callers) EXPECT_EQ(caller, advisor);
    EXPECT_EQ(camera.subjectPos.y_, 2.0);
    EXPECT_FLOAT_EQ(camera.subjectOri.y, 0.6f);
    rig.seat(0);
    camera.calls.clear();
    EXPECT_EQ(links->heldCameraSeat(), u"");
    links->setHeldCameraTarget(Triple(4, 5, 6));
    links->setHeldCameraFocusPullTightness(0.25);
    EXPECT_TRUE(camera.calls.empty());
}
