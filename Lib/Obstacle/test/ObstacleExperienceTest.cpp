// An obstacle whose configuration asks for an experience hosts one on every copy: the framework is
// a part of the obstacle, seats on the nodes of model type 0, waits for its state before the
// obstacle's parts are ready, and its records travel under the obstacle's experience code, so
// that an avatar joining on the clone sits in the same slot on both copies.
#include "Obstacle/Obstacle.h"

#include "Camera/CameraUserAdvisableManager.h"
#include "ContentVp/ContentVp1.h"
#include "Editor/PixEditableObject.h"
#include "Env/EnvAccessors.h"
#include "Experience/ExperienceFramework1.h"
#include "Som/SomAssetManager.h"
#include "Zamta/InterfaceStringId.h"

#include "DirectDoidDiraMap.h"
#include "ExperienceTestRider.h"
#include "ObstacleEdpropsDocument.h"
#include "ObstacleRecordFixtures.h"
#include "ObstacleRig.h"
#include "RecordingViewer.h"
#include "SomLoadRig.h"
#include "SomWrittenModel.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr u64 kDoid = 8123;
constexpr u64 kOwner = 6001;
constexpr u64 kAvatar = 6002;

// A prop with two seats, "slot00" and "slot01", beside its root.
std::string TwoSeatModel()
{
    return SomWrittenJointModel({u"slot00", u"slot01"}, {Triple(1, 0, 0), Triple(-1, 0, 0)});
}

// The avatar as a chat-group member: its doid, and the group that seated it.
struct Participant final : PixChatgroupParticipant
{
    u64 participantDoid() override { return kAvatar; }
    bool participantPose(Triple*, FastOri*) override { return false; }
    bool participantHeight(double*) override { return false; }
    PixAnimatableSkeleton* participantSkeleton() override { return nullptr; }
    bool participantMayJoin() override { return true; }
    void chatgroupFull(PixChatgroupProvider*) override {}
    double participantMotion() override { return 0.0; }
    void setChatgroupProvider(PixChatgroupProvider* group) override { provider = group; }
    PixChatgroupProvider* provider = nullptr;
};

// Each copy's avatar object, found by doid.
class Riders final : public DirectDoidDiraMap
{
public:
    explicit Riders(const s64* now) : rider(kAvatar, now) {}
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (doid == kAvatar && name == InterfaceStringId<PiWobRider>())
            return static_cast<PiWobRider*>(&rider);
        if (doid == kAvatar && name == InterfaceStringId<PixChatgroupParticipant>())
            return static_cast<PixChatgroupParticipant*>(&participant);
        return nullptr;
    }
    ExperienceTestRider rider;
    Participant participant;
};

ObstacleDasp ExperienceConfig(bool on)
{
    ObstacleDasp c = ConfigEmpty();
    c.config.useExperienceFramework = on ? 1 : 0;
    return c;
}

ObstacleDasp SeatModel()
{
    ObstacleDasp r{};
    r.code = ObstacleArtHelperCode;
    r.artHelper.code = 32;
    r.artHelper.header.model.filename = Leaky(u"seats.model");
    return r;
}

struct ExperiencePair
{
    // cloneViewer: the view of the avatar's own machine, none by default; without operate the
    // copies wait, not stepped, until operate() is called.
    explicit ExperiencePair(bool useExperience, PixViewer* cloneViewer = nullptr, bool operating = true)
        : host(2), sobRiders(&host.clock().currentStepNumber), cloneRiders(&host.clock().currentStepNumber),
          sob(&host, kDoid, ObstacleSob), clone(&host, kDoid, ObstacleClob)
    {
        models.files.putFile(u"/Resources/seats.model", TwoSeatModel());
        host.clock().currentStepNumber = 1000;
        host.clock().stateWindowHigh = 19;
        host.clock().uiLead = 3;
        sob.env->environment()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&sobRiders));
        clone.env->environment()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&cloneRiders));
        // The clone is the avatar's own machine.
        clone.env->environment()->setIntegerVariable(StringId(u"pilotDoid"), kAvatar);
        clone.admin.user = kAvatar;
        if (cloneViewer != nullptr)
            SetViewer(clone.env->environment(), cloneViewer);
        for (ObstacleRig* r : {&sob, &clone}) {
            SetSomAssetManager(models.manager->somFactory(), r->env->environment());
            r->connect();
        }
        if (operating)
            operate();
        ObstacleDasp owner = Arm(0);
        owner.dStatic.ownerDoid = kOwner;
        for (ObstacleRig* r : {&sob, &clone}) {
            EXPECT_TRUE(r->receive(owner));
            EXPECT_TRUE(r->receive(ExperienceConfig(useExperience)));
            EXPECT_TRUE(r->receive(SeatModel()));
            r->obstacle->setPositionAndCarrier(Triple(0, 6000000, 0), 0);
        }
    }
    void operate() { ObstacleJoinCopies(&host, &sob, &clone); }
    void steps(int n)
    {
        for (int i = 0; i < n; ++i)
            host.step();
    }
    // Records in, the model loaded, the skeleton handed over.
    void settle()
    {
        steps(2);
        models.settle();
        steps(3);
    }

    SomLoadRig models;
    TwoCopyHost host;
    Riders sobRiders;
    Riders cloneRiders;
    ObstacleRig sob;
    ObstacleRig clone;
};

TEST(ObstacleExperience, AnAvatarJoiningOnTheCloneSitsInTheSameSlotOnBothCopies)
{
    ExperiencePair p(true);
    // Made when the configuration is digested.
    EXPECT_EQ(p.sob.obstacle->experienceFramework(), nullptr);
    p.settle();
    ExperienceFramework1* sob = p.sob.obstacle->experienceFramework();
    ExperienceFramework1* clone = p.clone.obstacle->experienceFramework();
    ASSERT_NE(sob, nullptr);
    ASSERT_NE(clone, nullptr);
    EXPECT_TRUE(sob->isServer());
    EXPECT_FALSE(clone->isServer());
    EXPECT_EQ(sob->doid(), kDoid);
    // The prop stands where the obstacle stands, not carried.
    for (ObstacleRig* r : {&p.sob, &p.clone}) {
        ExperienceFramework1* f = r->obstacle->experienceFramework();
        const Triple at = r->obstacle->position();
        EXPECT_NEAR(at.y(), 6000000.0, 1e-2);
        EXPECT_NEAR(f->rootPosition().x(), at.x(), 1e-6);
        EXPECT_NEAR(f->rootPosition().y(), at.y(), 1e-6);
        EXPECT_NEAR(f->rootPosition().z(), at.z(), 1e-6);
        EXPECT_EQ(f->carriedState(), 0);
    }
    // The seats are the model's nodes "slot00" and "slot01".
    ASSERT_EQ(sob->numSlots(), 2);
    ASSERT_EQ(clone->numSlots(), 2);

    clone->slot(1)->requestJoin(&p.cloneRiders.rider);
    // The request left as an obstacle event under the experience's code, sent by the avatar.
    ASSERT_EQ(p.clone.admin.devesSent.size(), 1u);
    ObstacleDeve sent{};
    unsigned used = 0;
    ASSERT_EQ(ObstacleDeveDemarshal(p.clone.admin.devesSent[0].data(),
                                    static_cast<unsigned>(p.clone.admin.devesSent[0].size()), &sent, &used),
              Ok);
    EXPECT_EQ(sent.code, ObstacleExperienceCode);
    EXPECT_EQ(sent.experience.code & 0xFF, ExperienceFrameworkDeveCodeJoin);
    EXPECT_EQ(sent.experience.join.who, kAvatar);

    p.steps(40);
    EXPECT_EQ(sob->warehouse().slot[1].who, kAvatar);
    EXPECT_EQ(clone->warehouse().slot[1].who, kAvatar);
    EXPECT_EQ(clone->warehouse().slot[1].step, sob->warehouse().slot[1].step);
    EXPECT_EQ(sob->avInSlot(1), kAvatar);
    EXPECT_EQ(clone->avInSlot(1), kAvatar);
    EXPECT_EQ(sob->avInSlot(0), 0u);
    EXPECT_EQ(clone->pilotSlot(), 1);
    EXPECT_EQ(sob->pilotSlot(), -1);
    // The membership reached the clone as an obstacle state record under the experience's code.
    bool slotRecord = false;
    for (const std::vector<u8>& bytes : p.sob.admin.sent)
        slotRecord = slotRecord || (!bytes.empty() && bytes[0] == ObstacleExperienceCode);
    EXPECT_TRUE(slotRecord);
}

// On a copy with a view, the experience takes the user's camera through the viewer's advisors;
// without one, it has none.
TEST(ObstacleExperience, WithAViewTheExperienceTakesTheViewersCameraAdvisors)
{
    FidEnableFidsInThread();
    VirtualClock clock(1000.0);
    PixCameraUserAdvisableManager* camera = NewCameraUserAdvisableManager(&clock);
    RecordingViewer viewer;
    viewer.advisable = camera->cameraAdvisable();
    {
        ExperiencePair p(true, &viewer);
        p.settle();
        ExperienceFramework1* clone = p.clone.obstacle->experienceFramework();
        ExperienceFramework1* sob = p.sob.obstacle->experienceFramework();
        ASSERT_NE(clone, nullptr);
        ASSERT_NE(sob, nullptr);
        EXPECT_EQ(clone->cameraAdvisorManager(), camera->advisorManager());
        EXPECT_EQ(clone->services().presences, p.clone.obstacle->contentVp()->wobPresenceDirectory());
        EXPECT_EQ(sob->cameraAdvisorManager(), nullptr);
    }
    camera->deleteMe();
}

// An obstacle made before the viewer finds the viewer's advisors once it is published, and none
// once it is gone.
TEST(ObstacleExperience, AViewerPublishedAfterTheObstacleLendsItsCameraAdvisors)
{
    FidEnableFidsInThread();
    VirtualClock clock(1000.0);
    PixCameraUserAdvisableManager* camera = NewCameraUserAdvisableManager(&clock);
    RecordingViewer viewer;
    viewer.advisable = camera->cameraAdvisable();
    {
        ExperiencePair p(true);
        p.settle();
        ExperienceFramework1* clone = p.clone.obstacle->experienceFramework();
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->cameraAdvisorManager(), nullptr);
        SetViewer(p.clone.env->environment(), &viewer);
        EXPECT_EQ(clone->cameraAdvisorManager(), camera->advisorManager());
        SetViewer(p.clone.env->environment(), nullptr);
        EXPECT_EQ(clone->cameraAdvisorManager(), nullptr);
    }
    camera->deleteMe();
}

TEST(ObstacleExperience, TheCloneIsReadyOnlyOnceTheExperienceStateArrived)
{
    ExperiencePair p(true);
    p.host.setLatency(6);
    PoxSubthobMan* cloneParts = p.clone.obstacle->contentVp()->subthobMan();
    p.steps(1);
    // The source of truth made the state itself; the clone waits for it.
    EXPECT_TRUE(p.sob.obstacle->contentVp()->subthobMan()->readyToGoOperating());
    EXPECT_FALSE(cloneParts->readyToGoOperating());
    EXPECT_FALSE(p.clone.obstacle->readyToGoOperating());
    p.steps(6);
    EXPECT_TRUE(p.clone.obstacle->experienceFramework()->warehouse().isSet(ExperienceCodeAutoChat));
    EXPECT_TRUE(cloneParts->readyToGoOperating());
}

TEST(ObstacleExperience, OnlyAnObstacleThatAsksForOneHostsAnExperience)
{
    ExperiencePair without(false);
    without.settle();
    EXPECT_EQ(without.sob.obstacle->experienceFramework(), nullptr);
    EXPECT_TRUE(without.clone.obstacle->contentVp()->subthobMan()->readyToGoOperating());

    ExperiencePair with(true);
    with.settle();
    ExperienceFramework1* f = with.sob.obstacle->experienceFramework();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->enabled());
    EXPECT_EQ(f->numSlots(), 2);
    // In use, it is the editable child after the six fixed ones.
    PixEditableObject* e = with.sob.obstacle->editableObject();
    ASSERT_EQ(e->numChildren(), 7u);
    EXPECT_EQ(e->child(6), f->editableObject());
    EXPECT_EQ(std::u16string(e->childEditableName(6)), u"experience");
    EXPECT_EQ(std::u16string(e->childDescription(6)), u"Experience");
    // Switched off, it is kept but holds no slots and is not listed.
    ASSERT_TRUE(with.sob.receive(ExperienceConfig(false)));
    with.steps(1);
    EXPECT_EQ(with.sob.obstacle->experienceFramework(), f);
    EXPECT_EQ(f->numSlots(), 0);
    EXPECT_FALSE(f->enabled());
    EXPECT_EQ(e->numChildren(), 6u);
}

// An obstacle whose experience is an automatic chat group answers the group at its own query; a
// participant that the doid map finds joins through it and sits at the two-member layout's first
// place, "slot2p00" at (1.5, 0, -0.5) beside the root, on both copies.
// The experience's obstacle reaches at least 35 m for physics, whatever its model, and its first
// instance's collision is not waited for.
TEST(ObstacleExperience, AnExperienceReachesAtLeast35Metres)
{
    ExperiencePair with(true);
    with.settle();
    ASSERT_NE(with.sob.obstacle->experienceFramework(), nullptr);
    double physics = -1.0;
    ASSERT_EQ(with.sob.obstacle->calculatePhysicsAndViewRadius(nullptr, &physics, nullptr, nullptr), 0);
    EXPECT_GE(physics, 35.0);

    ExperiencePair without(false);
    without.settle();
    double plain = -1.0;
    const int failed = without.sob.obstacle->calculatePhysicsAndViewRadius(nullptr, &plain, nullptr, nullptr);
    EXPECT_TRUE(failed != 0 || plain < 35.0) << plain;
}

TEST(ObstacleExperience, AChatPropsGroupSeatsAParticipantThatJoinsThroughIt)
{
    ExperiencePair p(true);
    p.models.files.putFile(u"/Resources/seats.model",
                           SomWrittenJointModel({u"slot1p00", u"slot2p00", u"slot2p01"},
                                                {Triple(1, 0, 0), Triple(1.5, 0, -0.5), Triple(-1.5, 0, 0.5)}));
    p.settle();
    ExperienceFramework1* sob = p.sob.obstacle->experienceFramework();
    ExperienceFramework1* clone = p.clone.obstacle->experienceFramework();
    ASSERT_NE(sob, nullptr);
    const auto groupOf = [](ObstacleRig& r) {
        return static_cast<PixChatgroupProvider*>(r.obstacle->getInterface(InterfaceStringId<PixChatgroupProvider>(), -1));
    };
    EXPECT_EQ(groupOf(p.sob), nullptr);
    sob->setAutoChatGroup(true);
    p.steps(10);
    PixChatgroupProvider* group = groupOf(p.sob);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->chatgroupDoid(), kDoid);
    EXPECT_EQ(group->slotCount(), 2u);

    group->requestJoin(&p.sobRiders.participant, 1);
    p.steps(40);
    EXPECT_EQ(sob->warehouse().slot[0].who, kAvatar);
    EXPECT_EQ(clone->avInSlot(0), kAvatar);
    ASSERT_EQ(group->participantCount(), 1u);
    EXPECT_EQ(group->nthParticipant(0), &p.sobRiders.participant);
    EXPECT_EQ(p.sobRiders.participant.provider, group);
    for (ExperienceFramework1* f : {sob, clone}) {
        const Triple seat = f->slot(0)->worldPosition();
        EXPECT_NEAR(seat.x(), f->rootPosition().x() + 1.5, 1e-3);
        EXPECT_NEAR(seat.z(), f->rootPosition().z() - 0.5, 1e-3);
    }
}

// A prop made from an edprops document that asks for an experience and configures it in the same
// document, applied as the host applies one before the object operates (every pair in order, then
// the parts take their edprops): the experience exists by the time its own pairs are applied, and
// every copy gets its script and flag.
TEST(ObstacleExperience, AnEdpropsDocumentMakesTheExperienceBeforeItsOwnEdpropsApply)
{
    ExperiencePair p(false, nullptr, false);
    EdpropValue on;
    on.type = EdpropTypeIntegerRange;
    on.integerRange = 1;
    EdpropValue script;
    script.type = EdpropTypeFilename;
    script.filename = Leaky(u"experience/imautoprop.zs");
    EdpropValue model = script;
    model.filename = Leaky(u"seats.model");
    const ObstacleEdpropsApplied done = ApplyObstacleEdprops(p.sob.obstacle->editableObject(),
                                                             {{u"/artHelper0/modelName", model},
                                                              {u"/obstacleUsesExperienceFramework", on},
                                                              {u"/experience/ExperienceScript", script},
                                                              {u"/experience/isAutoChatGroup", on}});
    EXPECT_EQ(done.seen, 4u);
    EXPECT_EQ(done.applied, 4u);
    ExperienceFramework1* sob = p.sob.obstacle->experienceFramework();
    ASSERT_NE(sob, nullptr);
    EXPECT_EQ(sob->warehouse().script, u"experience/imautoprop.zs");
    EXPECT_TRUE(sob->warehouse().isAutoChatGroup);
    EXPECT_EQ(p.sob.obstacle->warehouse().config.useExperienceFramework, 1u);

    p.operate();
    p.settle();
    ExperienceFramework1* clone = p.clone.obstacle->experienceFramework();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->warehouse().script, u"experience/imautoprop.zs");
    EXPECT_TRUE(clone->warehouse().isAutoChatGroup);
    EXPECT_TRUE(sob->enabled());
    EXPECT_NE(p.sob.obstacle->getInterface(InterfaceStringId<PixChatgroupProvider>(), -1), nullptr);
}

// A copy told of another model for the prop lets go of the old one: its experience drops the old
// model's seats before the art frees it, and takes the new model's once it loads.
TEST(ObstacleExperience, AnotherModelReplacesTheSeatsOfTheOld)
{
    ExperiencePair p(true);
    p.models.files.putFile(u"/Resources/three.model",
                           SomWrittenJointModel({u"slot00", u"slot01", u"slot02"},
                                                {Triple(1, 0, 0), Triple(-1, 0, 0), Triple(0, 0, 1)}));
    p.settle();
    ExperienceFramework1* clone = p.clone.obstacle->experienceFramework();
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->numSlots(), 2);
    ObstacleDasp other = SeatModel();
    other.artHelper.header.model.filename = Leaky(u"three.model");
    ASSERT_TRUE(p.clone.receive(other));
    p.settle();
    EXPECT_EQ(clone->numSlots(), 3);
}

}  // namespace
