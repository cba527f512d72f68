// The controls on the real framework: its cameras taking the user's view while the user sits,
// the camera-change fact, points off the prop's turned model, smileys sent as chat text, the
// hotspots and what the seated avatars' controls are asked.
#include "AvatarTrackerRecords.h"
#include "ExperienceRig.h"
#include "ExperienceTestEnvironment.h"
#include "RecordingAccExperienceControls.h"
#include "RecordingCameraAdvisors.h"
#include "TestLogCapture.h"

#include "Acc/PixAccChatBalloons.h"
#include "Acc/PixAccManager.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Experience/ExperienceTexts.h"
#include "GuiMan/PixGuiManMainMenu.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "HostApi/PiWobAvatar.h"
#include "Label/PixLabelManager.h"
#include "ZoneApi/PixSatCam.h"

#include <gtest/gtest.h>

namespace {

// Turns what the framework reports into plain text lines, in the order of the calls, so a test
// compares one list and sees missing, extra and misplaced facts at once. Positions and times are
// dropped.
class RecordingFacts final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32 code, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        lines.push_back("fact " + std::to_string(code) + " " + std::to_string(doid) + " " + Text(query));
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override { lines.push_back("event"); }
    // The prefix "registered" keeps this route apart from "fact", so a fact sent through the wrong
    // call fails the comparison even when its code and query agree.
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        lines.push_back("registered " + std::to_string(type->factCode) + " " + std::to_string(doid) + " " + Text(query));
    }
    // Narrows the query's UTF-16 units to chars, which keeps ASCII text as it is. A null query
    // gives an empty string, so its line ends in a blank.
    static std::string Text(PoxHttpQuery* q)
    {
        std::string out;
        // The empty literal stands in for a null query, so the loop has a terminator to stop at
        // and the body never runs.
        for (const WChar* t = q ? q->queryString() : u""; *t; ++t)
            out += static_cast<char>(*t);
        return out;
    }
    std::vector<std::string> lines;
};

// Keeps sent text and its trigger and ignores the other calls, so an empty list means that no text
// went out, not that nothing at all was asked.
class RecordingChat final : public PixAccMessageSender
{
public:
    void addMessageListener(PixAccMessageListener*) override {}
    void removeMessageListener(PixAccMessageListener*) override {}
    // The pair holds its own copy of the text, so a later check does not depend on the caller's
    // buffer.
    void sendText(const WChar* text, AccMessageTrigger trigger) override { sent.push_back({text, trigger}); }
    void sendBackspace() override {}
    void sendNewline(const WChar*, u8, bool) override {}
    void sendGesture(u8, bool, u64) override {}
    void sendEmotionTarget(u64) override {}
    void sendBalloonReference(u64, u8) override {}
    void sendChatDisplay(AccChatDisplayAttribute) override {}
    std::vector<std::pair<std::u16string, AccMessageTrigger>> sent;
};

// Members are destroyed in reverse order, so `two`, declared last, goes before the environment and
// the recorders whose addresses SetUp hands out. A new recorder belongs above it.
class ExperienceFrameworkControlsTest : public ::testing::Test
{
protected:
    // Puts the recorders in place first, then names the script and runs 5 steps, so whatever the
    // script asks for at its start already meets them.
    void SetUp() override
    {
        SetDataWarehouseFactSender(environment.env, &facts);
        environment.env->setVariable(StringId(u"accMessageSender"), static_cast<PixAccMessageSender*>(&chat));
        // Has to be set before setServices on the next line, so that the call carries the
        // recording advisors.
        two.sob.services.cameraAdvisors = &advisors;
        two.sob.framework->setServices(two.sob.services);
        two.sob.framework->subthob()->setEnvironment(environment.env);
        // Pilot B alone gets recorded controls here. Requests that concern pilot A therefore leave
        // no line in bobControls, and the tests use this to tell the two seats apart.
        two.world.rider(ExperiencePilotB)->controls = &bobControls;
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
    }
    // Seats an avatar the way a warehouse record would: the slot names the avatar and a step
    // slightly ahead of the present, and 40 steps let the join run to its end. Tests empty a seat
    // by writing avatar 0 in the same way.
    void seat(int slot, u64 who)
    {
        two.sob.framework->setWarehouseSlot(slot, who, static_cast<u64>(two.now() + 2));
        two.steps(40);
    }
    // Goes through the framework pointer at each call, so it must not be used once a test has
    // released the framework and cleared that pointer.
    PixExperienceControls* controls() { return two.sob.framework->experienceControls(); }

    TestEnvironment environment;
    RecordingFacts facts;
    RecordingChat chat;
    RecordingCameraAdvisors advisors;
    RecordingAccExperienceControls bobControls;
    ExperienceTwoCopies two;
};

// The cut comes before anyone sits and is not repeated afterwards, so the framework has to
// remember it and bring in its advisor when the pilot takes the seat.
TEST_F(ExperienceFrameworkControlsTest, TheCamerasTakeTheViewWhileTheUserSitsAndGiveItBack)
{
    const u64 camera = controls()->newFixedCamera();
    controls()->cutTo(camera);
    // Gives the framework the chance to register too early; without these steps the check below
    // would prove little.
    two.steps(2);
    EXPECT_TRUE(advisors.advisors.empty()) << "the user sits nowhere";
    seat(1, ExperiencePilotB);
    // An assertion that ends the test, because the lines below index the first entry.
    ASSERT_EQ(advisors.advisors.size(), 1u);
    EXPECT_EQ(advisors.advisors[0].advisor, two.sob.framework->cameraAdvisor());
    EXPECT_EQ(std::u16string(advisors.advisors[0].advisor->cameraViewName(0)), u"Experience Framework Camera");
    two.sob.framework->setWarehouseSlot(1, 0, static_cast<u64>(two.now() + 2));
    two.steps(60);
    EXPECT_TRUE(advisors.advisors.empty());
    // One removal for the whole stay: the advisor was not taken out and put back along the way.
    EXPECT_EQ(advisors.removals, 1);
}

// Covers the way out that does not pass through an emptied seat: the pilot still sits when the
// framework is released.
TEST_F(ExperienceFrameworkControlsTest, AFrameworkThatGoesWhileItHoldsTheViewGivesItBack)
{
    seat(1, ExperiencePilotB);
    controls()->cutTo(controls()->newFixedCamera());
    two.steps(2);
    ASSERT_EQ(advisors.advisors.size(), 1u);
    // No step runs between the release and the check, so the advisor has to be withdrawn during
    // the release itself and not at some later step.
    two.sob.framework->releaseSubthob();
    two.sob.framework = nullptr;
    EXPECT_TRUE(advisors.advisors.empty());
}

// Runs the same sequence twice, first with no pilot and then with one. The closing comparison
// covers the whole list, so the first sequence must not be reported late, and seating the pilot
// must add no line of its own.
TEST_F(ExperienceFrameworkControlsTest, EndingASequenceSendsTheCameraChangeFactForTheSeatedPilot)
{
    const u64 camera = controls()->newFixedCamera();
    controls()->setCameraName(camera, u"Close");
    controls()->cutTo(camera);
    controls()->endCameraSequence();
    EXPECT_TRUE(facts.lines.empty()) << "no pilot seated";
    seat(2, ExperiencePilotB);
    // Drops the cut made before the pilot sat, so the second sequence is built afresh.
    controls()->clearCameraSequence();
    controls()->cutTo(camera);
    controls()->endCameraSequence();
    const std::string expected = "registered 259 " + std::to_string(ExperiencePilotB) + " experienceDoid=" +
                                 std::to_string(ExperienceTestDoid) + "&camera=Close&cameraType=1";
    EXPECT_EQ(facts.lines, std::vector<std::string>{expected});
}

TEST_F(ExperienceFrameworkControlsTest, PointsOffTheModelTurnWithTheNodeAndTheRoot)
{
    // The node lies on the x axis alone, so after the turn its whole offset shows up on another
    // axis and a forgotten rotation cannot go unnoticed.
    two.sob.model.place(u"Rail", 40, Triple(1, 0, 0));
    two.sob.framework->setRootPosition(Triple(10, 0, 0));
    FastOri turned;
    // A quarter turn about y: the root's right becomes -z and its back becomes +x, while up stays
    // up.
    turned.setRightUpBackward(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
    two.sob.framework->setRootOrientation(turned);
    const u64 camera = controls()->newFixedCamera();
    // The node at (1, 0, 0) of the model lies at (0, 0, -1) from the root; the offset of 2 along
    // the node's back is 2 along the root's back, (1, 0, 0).
    controls()->setCameraPosOffModel(camera, u"Rail", 0, 0, 2);
    // Root (10, 0, 0) plus turned node (0, 0, -1) plus turned offset (2, 0, 0) gives (12, 0, -1).
    // Without the turn it would be (11, 0, 2).
    const Triple& p = two.sob.framework->cameras().fixed(camera).position;
    EXPECT_NEAR(p.x(), 12.0, 1e-6);
    EXPECT_NEAR(p.y(), 0.0, 1e-6);
    EXPECT_NEAR(p.z(), -1.0, 1e-6);
    // Checks z, the component the turn moves the node's 1 into: -1 here, where an unturned node
    // would give 0.
    Triple* origin = controls()->nodeOffsetFromOrigin(u"Rail", 1);
    ASSERT_NE(origin, nullptr);
    EXPECT_NEAR(origin->z(), -1.0, 1e-6);
    TestLogCapture log(u"Experience");
    // An unknown node name gives a null pointer and a log line, not a point at the origin, so
    // callers have to test the result.
    EXPECT_EQ(controls()->nodeOffsetFromOrigin(u"Gone", 2), nullptr);
    EXPECT_TRUE(Logged(log, u"tag=437c116c computeSkelJointOffsetPos attempted to use nonexistent Joint: Gone"));
}

// Playing a smiley goes out through the chat sender and for the pilot's own seat, while stopping
// one goes to the seated avatar's controls. The test watches both recorders to keep the two routes
// apart.
TEST_F(ExperienceFrameworkControlsTest, ASmileyIsChatTextOfThePilotsSeatCutToSixteenUnits)
{
    seat(0, ExperiencePilotB);
    seat(1, ExperiencePilotA);
    bobControls.calls.clear();  // what the join itself asked
    // Slot 1 holds pilot A, but this copy's user is pilot B, so nothing may be said in A's name.
    controls()->playSmiley(1, u":-)");
    EXPECT_TRUE(chat.sent.empty()) << "not the pilot's seat";
    // The percent signs must arrive unchanged, which shows that the text is passed on as data and
    // not used as a format string.
    controls()->playSmiley(0, u"%s%n:-) and a long tail");
    ASSERT_EQ(chat.sent.size(), 1u);
    // Fifteen characters are left: "%s%n:-)" is 7 and " and a l" is 8. Sixteen units is the length
    // with a closing zero counted.
    EXPECT_EQ(chat.sent[0].first, u"%s%n:-) and a l");
    EXPECT_EQ(chat.sent[0].second, AccMessageTriggerExperienceFramework);
    controls()->stopSmiley(0, u"grin");
    // Pilot A has no recorder, so this call must add nothing to B's list; the comparison below
    // expects the one line from slot 0.
    controls()->stopSmiley(1, u"grin");
    EXPECT_EQ(bobControls.calls, std::vector<std::string>{"stopSmiley grin"});
}

// Takes the failures first and then the good case: ids outside the range, an id in range that was
// not configured, and at last a configured hotspot that is cleared again.
TEST_F(ExperienceFrameworkControlsTest, HotspotsAreCheckedAndPlacedOffTheModel)
{
    two.sob.model.place(u"Bar", 41, Triple(0, 1, 0));
    TestLogCapture log(u"Experience");
    controls()->configureHotspot(8, 2, 1.5, u"Bar", 0, 0, 0);
    EXPECT_TRUE(Logged(log, u"tag=845640be Script used invalid hotspot id (8)."));
    controls()->clearHotspot(9);
    EXPECT_TRUE(Logged(log, u"tag=c91008c1 Script tried to clear invalid hotspot id (9)."));
    // Id 3 is a valid one, so the complaint is about the missing configuration and not about the
    // number.
    controls()->setHotspotBalloonVisibility(3, 1);
    EXPECT_TRUE(Logged(log, u"tag=dcdd4a6e Script used hotspot id 3 without configuring it first."));
    // The centre is the node plus the offset: y = 1 + 0.5 = 1.5. The radius 1.5 is kept squared as
    // 2.25, which lets a distance check compare squares without a root. Both numbers are exact in
    // binary, so the radius can be compared for equality.
    controls()->configureHotspot(3, 2, 1.5, u"Bar", 0, 0.5, 0);
    const auto& h = two.sob.framework->hotspot(3);
    EXPECT_TRUE(h.configured);
    EXPECT_NEAR(h.centre.y(), 1.5, 1e-9);
    EXPECT_EQ(h.radiusSquared, 2.25);
    EXPECT_EQ(h.visibility, 2);
    controls()->clearHotspot(3);
    EXPECT_FALSE(two.sob.framework->hotspot(3).configured);
}

// Chat balloons that keep the advice they are given and count the refreshes.
class AdvisedBalloons final : public PixAccChatBalloons
{
public:
    bool selectedBalloon(u64*, float*) override { return false; }
    void selectNextBalloon(int) override {}
    void selectBalloonAt(u64, float, float) override {}
    void clearSelection() override {}
    void referenceSelectedBalloon() override {}
    void setFrozen(bool) override {}
    void setPilotTextColor(u32) override {}
    u32 pilotTextColor() override { return 0; }
    // Null takes the advice back, so `source` also tells whether the balloons are being advised at
    // the moment.
    void setVisibilitySource(PixAccChatBalloonVisibility* s) override { source = s; }
    void refreshVisibility() override { ++refreshes; }
    PixAccChatBalloonVisibility* visibility() override { return source; }
    void takeFocus() override {}
    bool canType() override { return false; }
    const AccBalloonAvatarInfo* avatarInfo(u64) override { return nullptr; }
    void setTypingSuppressed(bool) override {}

    PixAccChatBalloonVisibility* source = nullptr;
    int refreshes = 0;
};

// The pilot's seat gives the balloons the experience's advice while the pilot sits: the seat's own
// visibility for its rider, a hotspot's for an avatar inside it, the non-member value otherwise;
// the balloons ask again at the step after a change and every 16 steps while hotspots are set.
TEST_F(ExperienceFrameworkControlsTest, ThePilotsSeatAdvisesTheChatBalloonsWhileThePilotSits)
{
    AdvisedBalloons balloons;
    AvatarTrackerRecords tracker;
    environment.env->setVariable(AccChatBalloonsEnvName, static_cast<PixAccChatBalloons*>(&balloons));
    environment.env->setVariable(StringId(AccAvatarTrackerEnvName), static_cast<PixAccAvatarTracker*>(&tracker));
    // A change made before anyone sits. It must not count as a refresh, yet the value has to last,
    // since it is what the stranger 0x777 gets later on.
    controls()->setNonmemberBalloonVisibility(-1);
    two.steps(2);
    EXPECT_EQ(balloons.source, nullptr);
    EXPECT_EQ(balloons.refreshes, 0);  // nobody advised: nothing to refresh

    seat(1, ExperiencePilotB);
    ASSERT_NE(balloons.source, nullptr);
    EXPECT_EQ(balloons.source, two.sob.framework->balloonAdvisor());
    EXPECT_EQ(balloons.refreshes, 1);  // the join finished
    // Asks for visibility 2 for slot 1. The refresh is not expected at once but at the next step,
    // which takes the count from 1 to 2.
    controls()->setSlotBalloonVisibility(1, 2);
    two.steps(1);
    EXPECT_EQ(balloons.refreshes, 2);
    EXPECT_EQ(balloons.source->balloonVisibility(ExperiencePilotB), 2);
    EXPECT_EQ(balloons.source->balloonVisibility(0x777), -1);

    // A hotspot of radius 1.5 at "Bar" (0, 1, 0): (0, 0, 1) lies 2 squared away, inside; (0, 0, 2)
    // lies 5 squared away, outside.
    two.sob.model.place(u"Bar", 41, Triple(0, 1, 0));
    // Visibility 1 within radius 1.5, so the limit is 2.25 squared: the distance 2 is within it
    // and 5 is not.
    controls()->configureHotspot(0, 1, 1.5, u"Bar", 0, 0, 0);
    tracker.place(0x777, 1.0, 0.5f);
    // No step runs between moving the avatar and asking, so the answer is worked out from the
    // tracker's position at the time of the question.
    EXPECT_EQ(balloons.source->balloonVisibility(0x777), 1);
    tracker.place(0x777, 2.0, 0.5f);
    EXPECT_EQ(balloons.source->balloonVisibility(0x777), -1);
    EXPECT_EQ(balloons.source->balloonVisibility(ExperiencePilotB), 2);  // the rider keeps its seat's
    // Configuring the hotspot counts as a change and gives refresh 3. From that step the count of
    // 16 starts: 15 more steps add nothing and the next one gives refresh 4.
    two.steps(1);
    EXPECT_EQ(balloons.refreshes, 3);
    two.steps(15);
    EXPECT_EQ(balloons.refreshes, 3);
    two.steps(1);
    EXPECT_EQ(balloons.refreshes, 4);  // 16 steps on

    // Leaving, the seat takes its advice back.
    two.sob.framework->setWarehouseSlot(1, 0, static_cast<u64>(two.now() + 2));
    two.steps(40);
    EXPECT_EQ(balloons.source, nullptr);
}

// First asks with empty seats, then with both pilots seated, and compares what reaches pilot B's
// controls as one ordered list.
TEST_F(ExperienceFrameworkControlsTest, TheSeatedAvatarsControlsAreAskedAndWithoutThemTheAnswersAreNeutral)
{
    // With nobody to ask, the answer is -1 as an unsigned number, 0xFFFFFFFF. Zero would not do
    // for lookAtSlot, since slot 0 is a real seat.
    EXPECT_EQ(controls()->avMood(0), static_cast<u32>(-1));
    EXPECT_EQ(controls()->lookAtSlot(0), static_cast<u32>(-1));
    EXPECT_FALSE(controls()->mouseIdle());
    seat(0, ExperiencePilotB);
    seat(1, ExperiencePilotA);
    bobControls.calls.clear();  // what the join itself asked
    // These are the answers the recorder will give. They are set after the join, so the values
    // read below come from the controls and are not the neutral ones.
    bobControls.moodValue = 3;
    bobControls.target = ExperiencePilotA;
    bobControls.idle = true;
    EXPECT_EQ(controls()->avMood(0), 3u);
    EXPECT_EQ(controls()->lookAtAv(0), ExperiencePilotA);
    // The controls name an avatar, not a seat. The framework looks up where that avatar sits:
    // pilot A is in slot 1.
    EXPECT_EQ(controls()->lookAtSlot(0), 1u);
    EXPECT_TRUE(controls()->mouseIdle());

    controls()->setMouseIdleTime(-5);
    controls()->setMouseIdleTime(90);
    EXPECT_EQ(bobControls.mouseIdleTime, 90);
    // The low byte of 257 is 1, which is why the recorded line begins with "play 1". The floats
    // print with six decimals and the flag prints as 1.
    controls()->playEmotion(0, static_cast<char>(257 & 0xff), u"wave", 1, 4, 2, 3, 5, 0.5f, 0.25f, true);
    controls()->stopEmotion(0, 7);
    // Chat text for a seat is recorded by the avatar's controls as "say", unlike playSmiley, which
    // uses the chat sender.
    controls()->sendChatText(0, u"hello");
    controls()->setBaseEmotion(0, u"calm", 2, 1, 2, 0.5f, 1.0f);
    EXPECT_EQ(bobControls.calls, (std::vector<std::string>{"play 1 wave 1 4 2 3 5 0.500000 0.250000 1", "stop 7",
                                                           "say hello", "base calm 2 1 2 0.500000 1.000000"}));

    // The point at heading 90 and distance 2 from the pilot's seat, in the seat's frame.
    controls()->requestPilotLookAtAngle(90.0, 2.0);
    ASSERT_EQ(bobControls.lookAtPoints.size(), 1u);
    // Heading 90 at distance 2 lies 2 along x from the seat, while y and z stay those of the seat.
    // The seat's own position is read back, so the check does not depend on where the rig puts it.
    const Triple seatAt = two.sob.framework->slot(0)->worldPosition();
    EXPECT_NEAR(bobControls.lookAtPoints[0].x(), seatAt.x() + 2.0, 1e-6);
    EXPECT_NEAR(bobControls.lookAtPoints[0].y(), seatAt.y(), 1e-6);
    EXPECT_NEAR(bobControls.lookAtPoints[0].z(), seatAt.z(), 1e-6);
    EXPECT_EQ(controls()->addEmotionsBank(u"bank", true), ExperienceEmotionsBankNone);
}

// Stands in for the spa's leave controller. Setting a user and clearing it both count as
// registrations, so one complete stay adds up to 2.
class RecordingSpaLeave final : public PixExperienceSpaLeaveController
{
public:
    void setSpaLeaveControllerUser(PixExperienceSpaLeaveControllerUser* u) override
    {
        user = u;
        ++registrations;
    }
    void leaveSpa() override { ++leaves; }
    PixExperienceSpaLeaveControllerUser* user = nullptr;
    int registrations = 0;
    int leaves = 0;
};

// The avatar that works the seat's menu. It supplies its id and nothing else of its own, so a test
// can act as any pilot by choosing the number.
class MenuUser final : public PiWobAvatar
{
public:
    explicit MenuUser(u64 doid) : doid_(doid) {}
    u64 doid() override { return doid_; }

private:
    u64 doid_;
};

TEST_F(ExperienceFrameworkControlsTest, WithTheSpaOnThePilotLeavesThroughTheSpaLeaveController)
{
    RecordingSpaLeave spa;
    // Placed in the environment before the seats are filled and the treatments switched on, so the
    // framework can find it when it registers.
    environment.env->setVariable(ExperienceSpaLeaveControllerEnvName, static_cast<PixExperienceSpaLeaveController*>(&spa));
    seat(0, ExperiencePilotB);
    seat(1, ExperiencePilotA);
    controls()->setSpaTreatmentsEnabled(1, true);
    EXPECT_EQ(spa.user, nullptr) << "not the pilot's seat";
    controls()->setSpaTreatmentsEnabled(0, true);
    ASSERT_EQ(spa.user, two.sob.framework->spaLeaveControllerUser());

    // "Leave" asks the controller instead of leaving.
    MenuUser bob(ExperiencePilotB);
    // The event count is taken before the menu is used, because "Leave" must report success
    // without sending a leave event while the controller is in charge.
    const size_t before = two.sob.link.events.size();
    EXPECT_TRUE(two.sob.framework->slot(0)->menu()->executeNthInteraction(ExperienceSlotMenu::Leave, &bob));
    EXPECT_EQ(spa.leaves, 1);
    EXPECT_EQ(two.sob.link.events.size(), before);
    // Its callbacks leave the pilot's seat and pass a camera cut to the controller.
    spa.user->spaLooksChangeCameraCut(4);
    EXPECT_EQ(two.sob.controller.only("cameraCut").size(), 1u);
    // The controller's answer is what really leaves: exactly one event goes out here, and the
    // steps that follow let the seat empty.
    spa.user->spaLeave();
    EXPECT_EQ(two.sob.link.events.size(), before + 1);
    two.steps(60);
    EXPECT_EQ(spa.user, nullptr) << "the pilot's seat went: the registration ends";
    // One call set the user and one cleared it; a higher count would mean that the framework
    // registered again on the way.
    EXPECT_EQ(spa.registrations, 2);
    // The controller is a local and dies before the fixture's framework does, so the environment
    // must not go on pointing at it.
    environment.env->setVariable(ExperienceSpaLeaveControllerEnvName, nullptr);
}

// The pilot information of an avatar: only its spa is kept.
class SpaLooks final : public PixAvatarLooks, public PixZsPilotAvatarInfo
{
public:
    // One object plays both parts, the pilot information and the looks, so the framework reaches
    // the same `spa` by either way.
    PixAvatarLooks* avatarLooks() override { return this; }
    StringId skeletonName() override { return StringId(); }
    double siblingWeight(const WChar*) override { return 0.0; }
    int nearestSkinShade(u32) override { return 0; }
    double phenomorphWeight(const WChar*) override { return 0.0; }
    PoXmlDocument* looksAsXml() override { return nullptr; }
    void addAvatarLooksListener(PixAvatarLooksListener*) override {}
    void removeAvatarLooksListener(PixAvatarLooksListener*) override {}
    PixRequest* newAvatarLooksChangeRequest() override { return nullptr; }
    void setSkeletonName(PixRequest*, const WChar*) override {}
    void setSiblingWeight(PixRequest*, const WChar*, double) override {}
    void setPhenomorphWeight(PixRequest*, const WChar*, double) override {}
    void setSkinShade(PixRequest*, int) override {}
    void setFactCode(PixRequest*, int) override {}
    u64 spaDoid() override { return spa; }
    void setSpaDoid(u64 doid) override { spa = doid; }
    void setBodyFocus(u32) override {}
    // Zero means no spa, and it is also what switching the treatments off has to restore.
    u64 spa = 0;
};

// The setting belongs to the seat and can be switched while it is empty, but the facts need a
// rider and a real change of state.
TEST_F(ExperienceFrameworkControlsTest, TheSpaTreatmentSendsItsFactsOnChangesOnly)
{
    SpaLooks bobsLooks;
    two.world.rider(ExperiencePilotB)->pilotInfo = &bobsLooks;
    controls()->setSpaTreatmentsEnabled(0, true);
    EXPECT_TRUE(facts.lines.empty()) << "no one seated";
    // Back to off before the pilot sits, so that the first switch on afterwards is a change and
    // sends its fact.
    controls()->setSpaTreatmentsEnabled(0, false);
    seat(0, ExperiencePilotB);
    controls()->setSpaTreatmentsEnabled(0, true);
    // Already on: this call must add no line, so the list below holds one 53 for switching on and
    // one 54 for switching off.
    controls()->setSpaTreatmentsEnabled(0, true);
    controls()->setSpaTreatmentsEnabled(0, false);
    const std::string tail = " " + std::to_string(ExperiencePilotB) + " experienceDoid=" + std::to_string(ExperienceTestDoid);
    EXPECT_EQ(facts.lines, (std::vector<std::string>{"fact 53" + tail, "fact 54" + tail}));
    EXPECT_FALSE(two.sob.framework->slot(0)->spaEnabled());
    EXPECT_EQ(bobsLooks.spa, 0u);
    // Switched on once more after the facts were compared, since the call before it had set the
    // spa back to zero.
    controls()->setSpaTreatmentsEnabled(0, true);
    EXPECT_EQ(bobsLooks.spa, ExperienceTestDoid) << "the pilot information names the spa";
    two.world.rider(ExperiencePilotB)->pilotInfo = nullptr;  // the looks go before the framework
}

}  // namespace

// The same framework driving the viewer's own camera and its advisor manager.
#include "Camera/CameraUserAdvisableManager.h"
#include "RovivTestTesters.h"
#include "StandingCameraAdvisor.h"

namespace {

// Uses the real advisor manager in place of the recorder, so the test follows a cut all the way to
// the viewer's camera and back to the default advisor.
TEST(ExperienceViewerCamera, ACutPlacesTheViewersCameraAndTheDefaultViewComesBack)
{
    FidEnableFidsInThread();
    VirtualClock clock(1000.0);
    PixCameraUserAdvisableManager* viewer = NewCameraUserAdvisableManager(&clock);
    TestEnvironment environment;
    viewer->setEnvironment(environment.env);
    viewer->setRunMode(RunModeOperating);
    StandingAdvisor standing;
    viewer->setDefaultCameraAdvisor(&standing);
    {
        // The rig lives in its own block so that the framework goes before the viewer whose
        // advisor manager it uses.
        ExperienceTwoCopies two;
        two.sob.services.cameraAdvisors = viewer->advisorManager();
        two.sob.framework->setServices(two.sob.services);
        two.sob.framework->setScriptFileName(u"exp/chat.lua");
        two.steps(5);
        two.sob.framework->setWarehouseSlot(0, ExperiencePilotB, static_cast<u64>(two.now() + 2));
        two.steps(40);
        PixExperienceControls* c = two.sob.framework->experienceControls();
        const u64 camera = c->newFixedCamera();
        // Moves the camera away from where a new one starts, so the match below reflects this
        // camera's own position.
        c->addCameraOffset(camera, 3, 0, 0);
        c->cutTo(camera);
        two.steps(2);
        EXPECT_EQ(standing.stops, 1) << "the experience took the view";
        const Triple at = viewer->cameraAdvisable()->pos();
        // Read from the framework's own cameras: the test is about the position reaching the
        // viewer, not about how it is worked out.
        const Triple want = two.sob.framework->cameras().fixed(camera).position;
        EXPECT_NEAR(at.x(), want.x(), 1e-6);
        EXPECT_NEAR(at.y(), want.y(), 1e-6);
        EXPECT_NEAR(at.z(), want.z(), 1e-6);
        two.sob.framework->setWarehouseSlot(0, 0, static_cast<u64>(two.now() + 2));
        two.steps(60);
        // The first start came when the standing advisor took the view as the default, the second
        // when the experience gave it back.
        EXPECT_EQ(standing.starts, 2) << "the pilot left: the default view is back";
    }
    viewer->deleteMe();
}

// Ensuring visibility casts from the look-at point toward the camera through the experience's
// space: a wall at x = 2 between the look-at point (0, 0, 0) and the camera (6, 0, 0) brings the
// viewer's camera to the wall and widens the view to 2 atan(tan(22.5 degrees) x 6 / 2); without
// ensuring visibility, the same wall changes nothing.
TEST(ExperienceViewerCamera, EnsuringVisibilityCastsThroughTheExperiencesSpace)
{
    FidEnableFidsInThread();
    VirtualClock clock(1000.0);
    struct Case
    {
        bool ensure;
        Triple at;
        double fov;
    };
    // tan(22.5 degrees) is 0.41421; times 6 / 2 it is 1.24264, whose arctangent is 51.175 degrees,
    // doubled 102.35. The second case keeps the camera at 6 and the view at 45 degrees.
    for (const Case& c : {Case{true, Triple(2, 0, 0), 102.35010012620953}, Case{false, Triple(6, 0, 0), 45.0}}) {
        PixCameraUserAdvisableManager* viewer = NewCameraUserAdvisableManager(&clock);
        TestEnvironment environment;
        viewer->setEnvironment(environment.env);
        viewer->setRunMode(RunModeOperating);
        StandingAdvisor standing;
        viewer->setDefaultCameraAdvisor(&standing);
        RovivTestPlane wall;
        // The plane holds the points whose product with the normal equals the offset: -x = -2, so
        // x = 2. The normal faces the look-at point, from where the cast comes.
        wall.normal = Triple(-1, 0, 0);
        wall.offset = -2.0;
        RovivTestDirectory space;
        // The directory keeps the wall's address, so the wall is declared first and both stay
        // outside the block that holds the framework.
        space.shapes.push_back(&wall);
        {
            ExperienceTwoCopies two;
            two.sob.services.cameraAdvisors = viewer->advisorManager();
            two.sob.services.presences = &space;
            ExperienceFramework1* f = two.sob.framework;
            f->setServices(two.sob.services);
            // With the root at the origin and unturned, the offsets from the root given below are
            // world coordinates as they stand.
            f->setRootPosition(Triple(0, 0, 0));
            f->setRootOrientation(FastOri::identity());
            f->setScriptFileName(u"exp/chat.lua");
            two.steps(5);
            f->setWarehouseSlot(0, ExperiencePilotB, static_cast<u64>(two.now() + 2));
            two.steps(40);
            PixExperienceControls* controls = f->experienceControls();
            controls->setCameraEnsureVisibility(c.ensure);
            const u64 camera = controls->newFixedCamera();
            controls->setCameraPosOffRoot(camera, 6, 0, 0);
            controls->setCameraLookAtPosOffRoot(camera, 0, 0, 0);
            controls->cutTo(camera);
            two.steps(2);
            ASSERT_EQ(standing.stops, 1) << c.ensure;
            const Triple at = viewer->cameraAdvisable()->pos();
            EXPECT_NEAR(at.x(), c.at.x(), 1e-9) << c.ensure;
            EXPECT_NEAR(at.y(), c.at.y(), 1e-9) << c.ensure;
            EXPECT_NEAR(at.z(), c.at.z(), 1e-9) << c.ensure;
            EXPECT_NEAR(viewer->cameraAdvisable()->fov(), c.fov, 1e-9) << c.ensure;
        }
        viewer->deleteMe();
    }
}

}  // namespace

namespace {

// The main menu and the name tags as the hidden menu switches them, and a satellite camera.
class HidingMenu final : public PixGuiManMainMenu
{
public:
    void addMainMenuUser(PixGuiManMainMenuUser*) override {}
    void removeMainMenuUser(PixGuiManMainMenuUser*) override {}
    void notifyMainMenuUsers() override {}
    int bottomGuiHeight() override { return 0; }
    int mainMenuHeight() override { return 0; }
    int colorFromName(const WChar*) override { return 0; }
    // Appends a word and does not set a flag, so the log shows repeated calls and their order.
    void suppressMainMenu() override { log += "hide "; }
    void unsuppressMainMenu() override { log += "show "; }
    void relayoutMainMenu() override {}
    bool mainMenuOpen() override { return false; }
    std::string log;
};

class NameTags final : public PixLabelManager
{
public:
    u32 addLabelModification(u64, int, double) override { return 1; }
    void removeLabelModification(u32) override {}
    int nameTagMode() override { return mode; }
    void setNameTagMode(int m) override { mode = m; }
    // Starts at a value other than the 3 expected while the menu is hidden, so that changing and
    // restoring can both be seen.
    int mode = 1;
};

class Satellite final : public PixSatCam
{
public:
    bool active() override { return on; }
    void setActive(bool a) override { on = a; }
    double zoom() override { return 0.0; }
    void setZoom(double) override {}
    void addSatCamNotify(PixSatCamNotify*) override {}
    void removeSatCamNotify(PixSatCamNotify*) override {}
    bool on = false;
};

}  // namespace

// The framework has to remember two things: whether it has hidden the menu, which keeps the hide
// and show calls in pairs, and the name tag mode from before.
TEST_F(ExperienceFrameworkControlsTest, HidingTheMenuHidesItOnceAndShowingRestoresTheNameTags)
{
    HidingMenu menu;
    NameTags tags;
    Satellite satellite;
    SetGuiManMainMenu(environment.env, &menu);
    SetLabelManager(environment.env, &tags);
    environment.env->setVariable(SatCamEnvName, static_cast<PixSatCam*>(&satellite), true);
    satellite.on = true;
    controls()->setMenuHidden(true);
    EXPECT_EQ(menu.log, "") << "not while the satellite camera is on";
    satellite.on = false;
    controls()->setMenuHidden(true);
    // A second request must change nothing. If it saved the name tag mode again it would store 3,
    // and the original 1 would be lost when the menu is shown.
    controls()->setMenuHidden(true);
    EXPECT_EQ(menu.log, "hide ") << "hidden once";
    EXPECT_EQ(tags.mode, 3);
    tags.mode = 3;
    controls()->setMenuHidden(false);
    EXPECT_EQ(menu.log, "hide show ");
    EXPECT_EQ(tags.mode, 1) << "the name tags as they were";
    controls()->setMenuHidden(false);
    EXPECT_EQ(menu.log, "hide show ") << "shown already";
    // The menu, the tags and the satellite camera are locals that die before the fixture, so the
    // environment has to let go of them here.
    environment.env->setVariable(SatCamEnvName, nullptr, true);
    SetLabelManager(environment.env, nullptr);
    SetGuiManMainMenu(environment.env, nullptr);
}
