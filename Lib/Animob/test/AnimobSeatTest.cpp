// Seats and actions of an animated object over real seat and action helpers: who may get on, when
// an action may begin, what getting on and off sets up for the local user (camera, steering notice
// or question), the answers to the tool and paintgun questions.
#include "Animob/AnimobAconf.h"
#include "Animob/AnimobAction.h"
#include "Animob/AnimobSeat.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dswob/DswobStateMachineDasp.h"

#include "RecordingCameraAdvisors.h"
#include "RecordingCursorPreferences.h"
#include "TestWobClock.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobPresence.h"
#include "HostApi/PiWobRider.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr s64 Start = 3000;

// A skeleton with no channels of its own: nothing is borrowed from it.
struct NoChannels final : PixAnimatableSkeleton
{
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
};

// An avatar that rides: presence, rider, avatar and skeleton faces, the move privilege, a settable
// pilot mode.
struct Rider final : PiWobPresence, PiWobRider, PiWobAvatar
{
    explicit Rider(u64 d) : id(d) {}
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (index != -1)
            return nullptr;
        if (name == InterfaceStringId<PiWobRider>())
            return static_cast<PiWobRider*>(this);
        if (name == InterfaceStringId<PiWobAvatar>())
            return static_cast<PiWobAvatar*>(this);
        if (name == InterfaceStringId<PixAnimatableSkeleton>())
            return static_cast<PixAnimatableSkeleton*>(&skeleton);
        return nullptr;
    }
    u64 presenceDoid() override { return id; }
    u64 presenceStep() override { return Start; }
    int presencePositionAt(u64, Triple* p, double* radius) override
    {
        *p = Triple(1, 0, 1);
        *radius = 0.0;
        return 0;
    }
    Triple presencePosition() override { return Triple(1, 0, 1); }
    u64 riderDoid() override { return id; }
    PiWobPresence* riderPresence() override { return this; }
    u64 doid() override { return id; }
    PiWobPresence* avatarMainPresence() override { return this; }
    int pilotMode() override { return mode; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = 0x4;
        words[1] = 0;
    }
    u64 id;
    int mode = 2;
    NoChannels skeleton;
};

// Decided records come straight back to the helper that sent them (a source of truth alone).
class Loopback final : public PixDswobStateMachineSender
{
public:
    void sendDeve(const u8*, u32) override {}
    void sendDanim(const u8* bytes, u32 length) override
    {
        DswobStateMachineDanim d{};
        unsigned used = 0;
        ASSERT_EQ(DswobStateMachineDanimDemarshal(bytes + 1, length - 1, &d, &used), Ok);
        if (seat != nullptr)
            seat->receiveDanim(d);
        else
            action->receiveDanim(d);
    }
    DswobSeatHelper* seat = nullptr;
    DswobActionHelper* action = nullptr;
};

AnimobAconfSeat SeatConfig(const char16_t* name, bool driver)
{
    AnimobAconfSeat c;
    c.name = name;
    c.driver = driver;
    c.offset = Triple(0.0, 1.0, 0.0);
    return c;
}

// Two seats (the first the driver's) and one action of an object at the origin.
class AnimobSeatTest : public ::testing::Test, public PixAnimobSeatRoot, public PixDswobPresenceLookup
{
protected:
    AnimobSeatTest()
    {
        clock.currentStepNumber = Start;
        store = NewHashingEnvironment();
        SetGuiManCursorPreferenceManager(store->environment(), &cursor);
        for (int i = 0; i < 2; ++i) {
            seats.push_back(std::make_unique<AnimobSeat>(this, i));
            helpers.push_back(std::make_unique<DswobSeatHelper>(seats[i].get(), &clock, this));
            seats[i]->read(SeatConfig(i == 0 ? u"driver" : u"back", i == 0));
            seats[i]->setSeatHelper(helpers[i].get());
            seatWires[i].seat = helpers[i].get();
            helpers[i]->setCodeBase(0x46 + 2 * i);
            helpers[i]->setDiraType(1);
            helpers[i]->action().stateMachine().setSender(&seatWires[i]);
            helpers[i]->setOperating(true);
        }
        actionHelper.setCodeBase(0x50);
        actionHelper.setDiraType(1);
        actionWire.action = &actionHelper;
        actionHelper.stateMachine().setSender(&actionWire);
        actionHelper.setOperating(true);
        action.setActionHelper(&actionHelper);
    }
    ~AnimobSeatTest() override { store->deleteMe(); }

    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            clock.advance();
            const s64 now = clock.currentStepNumber;
            for (auto& h : helpers) {
                h->action().stateMachine().stepState(now, nullptr, nullptr);
                h->step(now);
            }
            actionHelper.stateMachine().stepState(now, nullptr, nullptr);
            actionHelper.step(now);
        }
    }
    // The rider sits in the seat from the next step on.
    void seatRider(int seat, u64 doid)
    {
        helpers[seat]->forceRider(clock.currentStepNumber + 1, doid);
        run(3);
    }
    s64 now() const { return clock.currentStepNumber; }

    // PixAnimobSeatRoot
    u64 seatRootDoid() override { return 0x900; }
    char* seatRootName(char* buffer, u32 length) override
    {
        std::snprintf(buffer, length, "boat");
        return buffer;
    }
    void* seatRootInterface(const StringId&, s32) override { return nullptr; }
    s64 seatRootStep() override { return clock.currentStepNumber; }
    s64 seatPhysicsStep() override { return clock.currentStepNumber; }
    u32 seatGrabState(s64) override { return grabState; }
    s32 seatOfRider(u64 doid, s64 step) override
    {
        std::vector<AnimobSeat*> all;
        for (auto& s : seats)
            all.push_back(s.get());
        return AnimobSeatOfRider(all.data(), static_cast<u32>(all.size()), doid, step);
    }
    bool seatAnyOccupied(s64 step) override
    {
        for (auto& s : seats)
            if (s->riderAt(step) != 0)
                return true;
        return false;
    }
    bool seatRootPose(s64, Triple* position, FastOri* orientation) override
    {
        *position = Triple(0, 0, 0);
        *orientation = FastOri::identity();
        return true;
    }
    void seatDriverCarried(s64, u64) override {}
    PixEnvironment* seatEnvironment() override { return store->environment(); }
    PixCameraAdvisorManager* seatCameraAdvisors() override { return &cameras; }
    void seatCameraTaken(s32 seatIndex, PixCameraAdvisable*, int) override { cameraSeat = seatIndex; }
    void seatCameraReleased() override { cameraSeat = -1; }
    void seatChatMate(u64 doid, bool add) override { chatMates.push_back(add ? doid : ~doid); }
    void seatUiSource(PiWobAvatar* rider) override { uiSource = rider; }
    void seatPaintHit(s32, const PaintgunHitRecord&) override { ++paintHits; }
    void seatPaintHitAtStep(s32, u64, const PaintgunHitRecord&) override { ++paintHits; }
    void seatSystemMessage(const WChar* text) override { messages.emplace_back(text); }

    // PixDswobPresenceLookup
    PiWobPresence* findPresence(u64 doid) override
    {
        for (Rider* r : {&first, &second})
            if (r->id == doid)
                return r;
        return nullptr;
    }

    TestWobClock clock;
    PoxHashingEnvironment* store = nullptr;
    RecordingCursorPreferences cursor;
    RecordingCameraAdvisors cameras;
    std::vector<std::unique_ptr<AnimobSeat>> seats;
    std::vector<std::unique_ptr<DswobSeatHelper>> helpers;
    Loopback seatWires[2];
    AnimobAction action{this, 0};
    DswobActionHelper actionHelper{&action, &clock, this};
    Loopback actionWire;
    Rider first{7};
    Rider second{8};
    u32 grabState = 0;
    s32 cameraSeat = -1;
    std::vector<u64> chatMates;
    PiWobAvatar* uiSource = nullptr;
    int paintHits = 0;
    std::vector<std::u16string> messages;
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

TEST_F(AnimobSeatTest, GettingOnShowsTheNoticeOrAsksTheQuestion)
{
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
        AnimobAconfSeat config = SeatConfig(u"driver", true);
        config.getOnActionModeChange = c.modeChange;
        AnimobSeat seat(this, 0);
        seat.read(config);
        messages.clear();
        cursor.requests.clear();
        cursor.removed.clear();
        cursor.mode = c.cursorMode;
        seat.localStateChanged(&first, 3, false);
        EXPECT_EQ(messages.size(), c.notices);
        if (c.notices != 0)
            EXPECT_EQ(messages[0], AnimobSteeringNotice);
        ASSERT_EQ(cursor.requests.size(), c.questions);
        if (c.questions != 0) {
            EXPECT_EQ(cursor.requests[0].mode, GuiManCursorModeAction);
            EXPECT_EQ(cursor.requests[0].priority, 4);
            EXPECT_EQ(cursor.requests[0].text, AnimobSteeringQuestion);
        }
        EXPECT_EQ(uiSource, static_cast<PiWobAvatar*>(&first));
        // Getting off withdraws the question (only a seat that asked one) and the input source.
        seat.localStateChanged(&first, 4, false);
        EXPECT_EQ(cursor.removed.size(), c.questions);
        EXPECT_EQ(uiSource, nullptr);
    }
}

TEST_F(AnimobSeatTest, OnlyTheLocalPilotIsAskedOrShownAnything)
{
    AnimobAconfSeat config = SeatConfig(u"driver", true);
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
        AnimobAconfSeat config = SeatConfig(u"driver", true);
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
    seats[1]->localStateChanged(&first, 4, false);

    AnimobAconfSeat config = SeatConfig(u"driver", true);
    config.hasCamera = true;
    seats[0]->read(config);
    seats[0]->localStateChanged(&first, 3, false);
    ASSERT_EQ(cameras.advisors.size(), 1u);
    EXPECT_EQ(cameras.advisors[0].priority, 4);
    EXPECT_EQ(cameras.advisors[0].views, 1);
    PixCameraAdvisor* advisor = cameras.advisors[0].advisor;
    EXPECT_EQ(std::u16string(advisor->cameraViewName(0)), u"Default");
    advisor->startControllingCamera(nullptr, 0);
    EXPECT_EQ(cameraSeat, 0);
    advisor->stopControllingCamera(nullptr, 0);
    EXPECT_EQ(cameraSeat, -1);
    seats[0]->localStateChanged(&first, 4, false);
    EXPECT_TRUE(cameras.advisors.empty());
}

TEST_F(AnimobSeatTest, ToolAdvisorAnswersFromTheFirstToolGroupBit)
{
    const std::pair<u32, bool> cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {0xFFFFFFFEu, false}};
    for (const auto& [mask, allowed] : cases) {
        AnimobAconfSeat config = SeatConfig(u"driver", true);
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
        AnimobAconfSeat config = SeatConfig(u"driver", true);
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

}  // namespace
