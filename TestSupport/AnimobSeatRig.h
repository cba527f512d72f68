// Two seats (the first the driver's) and one action of an animated object at the origin, over real
// seat and action helpers on a test clock: the object's side of them, riders 7 and 8 with the move
// privilege and a skeleton, and a record of what the seats ask of the object.
#pragma once

#include "Animob/AnimobAconf.h"
#include "Animob/AnimobAction.h"
#include "Animob/AnimobSeat.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dswob/DswobStateMachineDasp.h"
#include "Emotion/EmotionInstance.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"

#include "RecordingCameraAdvisors.h"
#include "RecordingCursorPreferences.h"
#include "RidingAvatar.h"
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

constexpr s64 AnimobRigStart = 3000;

// An avatar that rides, the local user's at first; it names its skeleton's animations and offers
// an emotion sink when given them.
struct AnimobRigRider final : RidingAvatar
{
    explicit AnimobRigRider(u64 d) : RidingAvatar(d, AnimobRigStart) {}
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (assetNames != nullptr && index == -1 && name == InterfaceStringId<PixSkuteAssetNameInfo>())
            return assetNames;
        if (emotionSink != nullptr && index == -1 && name == InterfaceStringId<PixEmotionSink>())
            return emotionSink;
        return RidingAvatar::presenceQueryInterface(name, index);
    }
    PixSkuteAssetNameInfo* assetNames = nullptr;
    PixEmotionSink* emotionSink = nullptr;
};

// Decided records come straight back to the helper that sent them (a source of truth alone).
class AnimobRigLoopback final : public PixDswobStateMachineSender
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

inline AnimobAconfSeat AnimobRigSeatConfig(const char16_t* name, bool driver)
{
    AnimobAconfSeat c;
    c.name = name;
    c.driver = driver;
    c.offset = Triple(0.0, 1.0, 0.0);
    return c;
}

// Two seats (the first the driver's) and one action of an object at the origin.
class AnimobSeatRig : public PixAnimobSeatRoot, public PixDswobPresenceLookup
{
public:
    AnimobSeatRig()
    {
        clock.currentStepNumber = AnimobRigStart;
        store = NewHashingEnvironment();
        SetGuiManCursorPreferenceManager(store->environment(), &cursor);
        for (int i = 0; i < 2; ++i) {
            seats.push_back(std::make_unique<AnimobSeat>(this, i));
            helpers.push_back(std::make_unique<DswobSeatHelper>(seats[i].get(), &clock, this));
            seats[i]->read(AnimobRigSeatConfig(i == 0 ? u"driver" : u"back", i == 0));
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
    virtual ~AnimobSeatRig() { store->deleteMe(); }
    AnimobSeatRig(const AnimobSeatRig&) = delete;
    AnimobSeatRig& operator=(const AnimobSeatRig&) = delete;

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
        *position = rootPosition;
        *orientation = rootOrientation;
        return true;
    }
    // The object's pose at every step.
    Triple rootPosition{0, 0, 0};
    FastOri rootOrientation = FastOri::identity();
    void seatDriverCarried(s64, u64) override {}
    PixEnvironment* seatEnvironment() override { return store->environment(); }
    PixCameraAdvisorManager* seatCameraAdvisors() override { return &cameras; }
    void seatCameraTaken(s32 seatIndex, PixCameraAdvisable*, int) override { cameraSeat = seatIndex; }
    void seatCameraReleased() override { cameraSeat = -1; }
    void seatChatMate(u64 doid, bool add) override { chatMates.push_back(add ? doid : ~doid); }
    void seatUiSource(PiWobAvatar* rider) override { uiSource = rider; }
    void seatUiSourceGone() override
    {
        uiSource = nullptr;
        ++uiSourcesGone;
    }
    void seatPaintHit(s32, const PaintgunHitRecord&) override { ++paintHits; }
    void seatPaintHitAtStep(s32, u64, const PaintgunHitRecord&) override { ++paintHits; }
    void seatSystemMessage(const WChar* text) override { messages.emplace_back(text); }
    void seatInDomain(void (*call)(void* context), void* context) override
    {
        ++domainEntries;
        call(context);
    }

    // PixDswobPresenceLookup: the riders map when given (its presences are watched there), else
    // the two riders.
    PiWobPresence* findPresence(u64 doid) override
    {
        if (riderMap != nullptr)
            return static_cast<PiWobPresence*>(riderMap->interfaceOfDoid(doid, InterfaceStringId<PiWobPresence>(), -1));
        for (AnimobRigRider* r : {&first, &second})
            if (r->id == doid)
                return r;
        return nullptr;
    }
    PixDoidDiraMap* presenceDoidMap() override { return riderMap; }
    PixCameraVisibilityAdvisor* seatDoidTest() override { return &doidTest; }
    AnimobDoidTest doidTest{this};
    PiWobPresence* seatPresenceOfDoid(u64 doid) override
    {
        presencesAsked.push_back(doid);
        return findPresence(doid);
    }
    std::vector<u64> presencesAsked;
    // Where riders are found instead of the two (must outlive the helpers).
    PixDoidDiraMap* riderMap = nullptr;

    TestWobClock clock;
    PoxHashingEnvironment* store = nullptr;
    RecordingCursorPreferences cursor;
    RecordingCameraAdvisors cameras;
    std::vector<std::unique_ptr<AnimobSeat>> seats;
    std::vector<std::unique_ptr<DswobSeatHelper>> helpers;
    AnimobRigLoopback seatWires[2];
    AnimobAction action{this, 0};
    DswobActionHelper actionHelper{&action, &clock, this};
    AnimobRigLoopback actionWire;
    AnimobRigRider first{7};
    AnimobRigRider second{8};
    u32 grabState = 0;
    s32 cameraSeat = -1;
    std::vector<u64> chatMates;
    PiWobAvatar* uiSource = nullptr;
    // Times the local rider's input went with its ended object.
    int uiSourcesGone = 0;
    int paintHits = 0;
    std::vector<std::u16string> messages;
    int domainEntries = 0;
};
