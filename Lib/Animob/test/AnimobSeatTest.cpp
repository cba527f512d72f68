// Seats and actions of an animated object over real seat and action helpers: who may get on, when
// an action may begin, what getting on and off sets up for the local user (camera, steering notice
// or question), the answers to the tool and paintgun questions.
#include "AnimobSeatRig.h"
#include "AnsweringDoidDiraMap.h"
#include "DataDrivenRow.h"
#include "Roviv/PixRovivPosOriContextSource.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class AnimobSeatTest : public ::testing::Test, public AnimobSeatRig
{
};

TEST_F(AnimobSeatTest, RiderOfAnotherSeatOrHeldObjectMayNotGetOn)
{
    seatRider(1, 7);
    ASSERT_EQ(seats[1]->riderAt(now()), 7u);
    // 7 holds the back seat at the previous step: not the driver's seat, but its own again.
    EXPECT_FALSE(seats[0]->mayGetOn(now() + 1, &first));
    EXPECT_TRUE(seats[1]->mayGetOn(now() + 1, &first));
    EXPECT_TRUE(seats[0]->mayGetOn(now() + 1, &second));
    // An object that is held refuses everybody.
    grabState = 2;
    EXPECT_FALSE(seats[0]->mayGetOn(now() + 1, &second));
    EXPECT_FALSE(seats[1]->mayGetOn(now() + 1, &first));
}

TEST_F(AnimobSeatTest, SeatOfRiderAsksTheSeatsInOrder)
{
    std::vector<AnimobSeat*> all{seats[0].get(), seats[1].get()};
    EXPECT_EQ(AnimobSeatOfRider(all.data(), 2, 7, now()), -1);
    seatRider(1, 7);
    EXPECT_EQ(AnimobSeatOfRider(all.data(), 2, 7, now()), 1);
    EXPECT_EQ(AnimobSeatOfRider(all.data(), 2, 8, now()), -1);
    // A zero step or rider is nobody's.
    EXPECT_EQ(AnimobSeatOfRider(all.data(), 2, 7, 0), -1);
    EXPECT_EQ(AnimobSeatOfRider(all.data(), 2, 0, now()), -1);
}

// The question is the registered text as its row words it.
TEST_F(AnimobSeatTest, GettingOnShowsTheNoticeOrAsksTheQuestion)
{
    _dataDrivenSprintfHandle* question = AnimobSteeringQuestionText();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->shortDescription, StringId(u"System Message: After you click OK, move mouse to steer. Hold the "
                                                   u"Ctrl key to see the cursor. Click Cancel now to get off."));
    EXPECT_EQ(question->sampleQuery, StringId(u""));
    const char16_t* const worded = u"Table: click OK and steer with the mouse, or Cancel to get off.";
    LoadDataDrivenRow(PortableDataDrivenSprintfHandle(question), worded);
    struct Case
    {
        s32 modeChange;
        int cursorMode;
        size_t notices;
        size_t questions;
    };
    const Case cases[] = {
        {0, GuiManCursorModeFree, 0, 0},   {1, GuiManCursorModeFree, 1, 0}, {1, GuiManCursorModeAction, 0, 0},
        {2, GuiManCursorModeFree, 0, 1},   {2, GuiManCursorModeAction, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.modeChange << " in mode " << c.cursorMode);
        AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
        config.getOnActionModeChange = c.modeChange;
        AnimobSeat seat(this, 0);
        seat.read(config);
        messages.clear();
        cursor.requests.clear();
        cursor.removed.clear();
        cursor.mode = c.cursorMode;
        seat.localStateChanged(&first, 3, false);
        EXPECT_EQ(messages.size(), c.notices);
        if (c.notices != 0) {
            EXPECT_EQ(messages[0], AnimobSteeringNotice);
        }
        ASSERT_EQ(cursor.requests.size(), c.questions);
        if (c.questions != 0) {
            EXPECT_EQ(cursor.requests[0].mode, GuiManCursorModeAction);
            EXPECT_EQ(cursor.requests[0].priority, 4);
            EXPECT_EQ(cursor.requests[0].text, worded);
        }
        EXPECT_EQ(uiSource, static_cast<PiWobAvatar*>(&first));
        // Getting off withdraws the question (only a seat that asked one) and the input source.
        seat.localStateChanged(&first, 4, false);
        EXPECT_EQ(cursor.removed.size(), c.questions);
        EXPECT_EQ(uiSource, nullptr);
        // A rider that gets off is still there to be given its input back.
        EXPECT_EQ(uiSourcesGone, 0);
    }
}

TEST_F(AnimobSeatTest, OnlyTheLocalPilotIsAskedOrShownAnything)
{
    AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
    config.getOnActionModeChange = 2;
    config.hasCamera = true;
    seats[0]->read(config);
    first.mode = 0;
    seats[0]->localStateChanged(&first, 3, false);
    EXPECT_TRUE(cursor.requests.empty());
    EXPECT_TRUE(cameras.advisors.empty());
    EXPECT_EQ(uiSource, nullptr);
    // The rider still joins and leaves the chat mates.
    seats[0]->localStateChanged(&first, 4, false);
    EXPECT_EQ(chatMates, (std::vector<u64>{7, ~u64(7)}));
}

TEST_F(AnimobSeatTest, CancellingTheQuestionPutsTheRiderOffAndOkKeepsIt)
{
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
        config.getOnActionModeChange = 2;
        seats[0]->read(config);
        cursor.mode = GuiManCursorModeFree;
        seatRider(0, 7);
        ASSERT_EQ(seats[0]->riderAt(now()), 7u);
        ASSERT_EQ(cursor.requests.size(), 1u);
        cursor.answer(ok);
        run(10);
        EXPECT_EQ(seats[0]->riderAt(now()), ok ? 7u : 0u);
        // Off again for the next case.
        helpers[0]->forceRider(now() + 1, 0);
        run(3);
        ASSERT_EQ(seats[0]->riderAt(now()), 0u);
        cursor.requests.clear();
    }
}

TEST_F(AnimobSeatTest, OnlyASeatWithACameraTakesTheViewOver)
{
    seats[1]->localStateChanged(&first, 3, false);
    EXPECT_TRUE(cameras.advisors.empty());
    EXPECT_TRUE(cameras.visibility.empty());
    seats[1]->localStateChanged(&first, 4, false);

    AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
    config.hasCamera = true;
    seats[0]->read(config);
    seats[0]->localStateChanged(&first, 3, false);
    ASSERT_EQ(cameras.advisors.size(), 1u);
    EXPECT_EQ(cameras.advisors[0].priority, 4);
    EXPECT_EQ(cameras.advisors[0].views, 1);
    PixCameraAdvisor* advisor = cameras.advisors[0].advisor;
    EXPECT_EQ(std::u16string(advisor->cameraViewName(0)), u"Default");
    // The camera leaves the object itself (doid 0x900), and only it, out of its view tests.
    ASSERT_EQ(cameras.visibility.size(), 1u);
    EXPECT_TRUE(cameras.visibility[0]->ignoreForCameraVisibility(0x900, false));
    EXPECT_FALSE(cameras.visibility[0]->ignoreForCameraVisibility(0x901, false));
    EXPECT_FALSE(cameras.visibility[0]->ignoreForCameraVisibility(7, false));
    advisor->startControllingCamera(nullptr, 0);
    EXPECT_EQ(cameraSeat, 0);
    advisor->stopControllingCamera(nullptr, 0);
    EXPECT_EQ(cameraSeat, -1);
    // Both notifications come from outside the object's step: inside its domain.
    EXPECT_EQ(domainEntries, 2);
    seats[0]->localStateChanged(&first, 4, false);
    EXPECT_TRUE(cameras.advisors.empty());
    EXPECT_TRUE(cameras.visibility.empty());
}

TEST_F(AnimobSeatTest, ToolAdvisorAnswersFromTheFirstToolGroupBit)
{
    const std::pair<u32, bool> cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {0xFFFFFFFEu, false}};
    for (const auto& [mask, allowed] : cases) {
        AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
        config.allowedToolsGroups = mask;
        seats[0]->read(config);
        auto* advisor = static_cast<PixWobToolAdvisor*>(
            seats[0]->queryInterface(InterfaceStringId<PixWobToolAdvisor>(), -1));
        ASSERT_NE(advisor, nullptr);
        EXPECT_EQ(advisor->toolAllowed(nullptr), allowed) << mask;
    }
}

TEST_F(AnimobSeatTest, AutoKickOffPutsTheRiderOffOnAPaintHit)
{
    for (bool kick : {false, true}) {
        SCOPED_TRACE(kick);
        AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
        config.autoKickOff = kick;
        seats[0]->read(config);
        paintHits = 0;
        seatRider(0, 7);
        ASSERT_EQ(seats[0]->riderAt(now()), 7u);
        seats[0]->paintgunTarget()->onPaintHitAtStep(static_cast<u64>(now() + 1), PaintgunHitRecord{});
        run(3);
        EXPECT_EQ(seats[0]->riderAt(now()), kick ? 0u : 7u);
        EXPECT_EQ(paintHits, kick ? 0 : 1);
        helpers[0]->forceRider(now() + 1, 0);
        run(3);
    }
}

TEST_F(AnimobSeatTest, RiderSitsAtTheSeatOffsetAndMayNotEmoteWhileSeated)
{
    Triple p;
    FastOri o;
    ASSERT_TRUE(seats[0]->seatPose(now(), &p, &o));
    EXPECT_EQ(p.y_, 1.0);
    EXPECT_TRUE(seats[0]->mayEmote(now()));
    seatRider(0, 7);
    EXPECT_FALSE(seats[0]->mayEmote(now()));
}

// The seat's frame as a context source: the object's pose with the seat's offset along the object's
// axes, the object's orientation, no motion of its own.
TEST_F(AnimobSeatTest, TheSeatIsAContextSourceAtTheOffsetInTheObjectsFrame)
{
    AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
    config.offset = Triple(0.5, 1.0, -2.0);
    seats[0]->read(config);
    auto* source = static_cast<PixRovivPosOriContextSource*>(
        seats[0]->queryInterface(InterfaceStringId<PixRovivPosOriContextSource>(), 0));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(seats[0]->queryInterface(InterfaceStringId<PixRovivPosOriContextSource>(), 1), nullptr);
    rootPosition = Triple(10.0, 2.0, 5.0);
    // Unturned: the offset adds as it stands.
    Triple at;
    source->positionAt(&at, now());
    EXPECT_EQ(at.x(), 10.5);
    EXPECT_EQ(at.y(), 3.0);
    EXPECT_EQ(at.z(), 3.0);
    // Turned so that the object's right is -z, its up y and its back +x: the offset's x goes along
    // -z, its z (back) along +x.
    rootOrientation.setRightUpBackward(Triple(0, 0, -1), Triple(0, 1, 0), Triple(1, 0, 0));
    source->positionAt(&at, now());
    EXPECT_NEAR(at.x(), 10.0 - 2.0, 1e-6);
    EXPECT_NEAR(at.y(), 3.0, 1e-6);
    EXPECT_NEAR(at.z(), 5.0 - 0.5, 1e-6);
    FastOri turned;
    source->orientationAt(&turned, now());
    EXPECT_NEAR(turned.back().x(), 1.0, 1e-6);
    EXPECT_NEAR(turned.right().z(), -1.0, 1e-6);
    EXPECT_EQ(source->motionKindAt(now()), 0);
    EXPECT_FALSE(source->flagAt(now()));
}

TEST_F(AnimobSeatTest, ActionMayNotBeginWhileASeatIsOccupiedOrTheObjectHeld)
{
    EXPECT_TRUE(action.mayStart(now() + 1, &second));
    seatRider(1, 7);
    EXPECT_FALSE(action.mayStart(now() + 1, &second));
    // The previous step decides: at the step the rider got on the action was still free.
    const s64 seatedFrom = now() - 2;
    EXPECT_TRUE(action.mayStart(seatedFrom, &second));
    helpers[1]->forceRider(now() + 1, 0);
    run(3);
    EXPECT_TRUE(action.mayStart(now() + 1, &second));
    grabState = 1;
    EXPECT_FALSE(action.mayStart(now() + 1, &second));
}

TEST_F(AnimobSeatTest, ActionPlacementWithoutObjectAnimationPassesThrough)
{
    const Triple in(3.0, -2.0, 5.5);
    FastOri turned;
    turned.setHpr(30.0, 10.0, 0.0);
    Triple out;
    FastOri outOri;
    EXPECT_TRUE(action.placeObject(in, turned, &out, &outOri));
    EXPECT_EQ(out.x_, in.x_);
    EXPECT_EQ(out.y_, in.y_);
    EXPECT_EQ(out.z_, in.z_);
    EXPECT_EQ(outOri.x, turned.x);
    EXPECT_EQ(outOri.w, turned.w);
}

TEST_F(AnimobSeatTest, ActionEndsAndSeatsRelease)
{
    actionHelper.forceAction(now() + 1, 8, false);
    run(3);
    ASSERT_EQ(action.actorAt(now()), 8u);
    action.end(now() + 1);
    run(3);
    EXPECT_EQ(action.actorAt(now()), 0u);
}

// The riders map outlives the rig's helpers.
struct RiderMapFirst
{
    AnsweringDoidDiraMap map;
};

class AnimobSeatLostRiderTest : public ::testing::Test, public RiderMapFirst, public AnimobSeatRig
{
protected:
    AnimobSeatLostRiderTest() { riderMap = &map; }
};

// The local rider's object ends while seated: the seat lets go of what it set up for it (the
// camera, the steering question, the input source, the chat mate) as if it had got off, and the
// seat helper calls it no more.
TEST_F(AnimobSeatLostRiderTest, ARiderWhoseObjectEndsWhileSeatedIsLetGo)
{
    AnimobAconfSeat config = AnimobRigSeatConfig(u"driver", true);
    config.getOnActionModeChange = 2;
    config.hasCamera = true;
    seats[0]->read(config);
    cursor.mode = GuiManCursorModeFree;
    auto rider = std::make_unique<AnimobRigRider>(7);
    map.offer<PiWobPresence>(7, static_cast<PiWobPresence*>(rider.get()));
    seatRider(0, 7);
    ASSERT_EQ(helpers[0]->localState(), 3);
    ASSERT_EQ(uiSource, static_cast<PiWobAvatar*>(rider.get()));
    ASSERT_EQ(cameras.advisors.size(), 1u);
    ASSERT_EQ(cursor.requests.size(), 1u);
    ASSERT_EQ(chatMates, (std::vector<u64>{7}));

    map.end(7);
    rider.reset();
    run(40);
    EXPECT_EQ(helpers[0]->localState(), 0);
    EXPECT_EQ(helpers[0]->localRider(), nullptr);
    EXPECT_EQ(uiSource, nullptr);
    // Its input went with it: nothing is given back to it.
    EXPECT_EQ(uiSourcesGone, 1);
    EXPECT_TRUE(cameras.advisors.empty());
    EXPECT_TRUE(cursor.requests.empty());
    EXPECT_EQ(chatMates, (std::vector<u64>{7, ~u64(7)}));
}

// An actor whose object ends while acting: the action helper forgets it at once.
TEST_F(AnimobSeatLostRiderTest, AnActorWhoseObjectEndsWhileActingIsForgotten)
{
    auto actor = std::make_unique<AnimobRigRider>(8);
    map.offer<PiWobPresence>(8, static_cast<PiWobPresence*>(actor.get()));
    actionHelper.forceAction(now() + 1, 8, false);
    run(5);
    ASSERT_EQ(actionHelper.localActor(), static_cast<PiWobPresence*>(actor.get()));
    ASSERT_EQ(actionHelper.localState(), 3);
    map.end(8);
    actor.reset();
    EXPECT_EQ(actionHelper.localActor(), nullptr);
    run(40);
    EXPECT_EQ(actionHelper.localState(), 0);
    EXPECT_EQ(actionHelper.localActor(), nullptr);
    EXPECT_EQ(action.actorAt(now()), 8u);  // the source of truth waits for it a while
}

}  // namespace
