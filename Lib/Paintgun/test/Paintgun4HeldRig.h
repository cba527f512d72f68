// The rig of a paintgun held by an avatar: the gun made by its dira factory and operating as its own
// source of truth on the host of its holder (events come back to it from the holder, broadcasts at
// once), the holder's body with its hand and goal orientation, and a world with one target.
#pragma once

#include "Paintgun/Paintgun4.h"
#include "Paintgun/Paintgun4AimHelper.h"
#include "Paintgun/Paintgun4Dasp.h"
#include "Paintgun/PaintgunAmmoHelper.h"

#include "ControlPanel/ControlPanelCounter.h"
#include "Din/PixAnimatableSkeleton.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dswob/DswobGrabHelper.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PixWobHostFaces.h"
#include "HostApi/PixWobHumanoidAim.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZoneApi/PixActivityZone.h"
#include "Skel/Skeleton.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/RunMode.h"

#include "DirectDoidDiraMap.h"
#include "ZoneDouble.h"
#include "RecordingCameraAdvisable.h"
#include "RecordingSoundManager3.h"
#include "RecordingUiSounds.h"
#include "RecordingCameraAdvisors.h"
#include "DswobGrabOwner.h"
#include "RecordingViewer.h"
#include "PaintgunAmmoRecords.h"
#include "RecordingDiraEntry.h"
#include "RovivTestTesters.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr u64 kGun = 0x4242;
constexpr u64 kHolder = 7;
constexpr u64 kTarget = 0x77;
// DswobGrabOwner's avatars are piloted from 0x1000 + their doid.
constexpr u64 kHolderHost = 0x1000 + kHolder;

PoTbuf* Buffer(const std::vector<u8>& bytes)
{
    PoTbuf* buffer = NewTbuf();
    std::memcpy(buffer->extend(u32(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
    return buffer;
}

// The holder's body: its hand joint (65) and the joint the aim is taken against (64), where they
// are and how they are turned at every step, and its pilot's goal orientation.
struct Hand final : PixAnimatableSkeleton, PixWobHumanoidAim
{
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }

    u64 poseStepNumber() override { return poseStep; }
    bool jointAtStep(s64 step, u32 joint, Triple* p, FastOri* o) override
    {
        jointSteps.push_back({joint, step});
        if (joint == 65) {
            *p = position;
            *o = orientation;
            return true;
        }
        if (joint == 1) {
            *p = root;
            *o = FastOri::identity();
            return true;
        }
        if (joint == 64 && spine) {
            *p = position;
            *o = spineOrientation;
            return true;
        }
        return false;
    }
    bool goalOrientationAtStep(FastOri* o, s64 step, s64 seenFrom) override
    {
        goalAsked = {step, seenFrom};
        *o = shooterGoal;
        return hasGoal;
    }
    bool currentGoalOrientation(FastOri* o) override
    {
        *o = goal;
        return hasGoal;
    }
    void solveArmChain(int chain, const Triple& p, const FastOri&, double stiffness, double weight,
                       SkeletonPose*) override
    {
        arms.push_back({chain, p, stiffness, weight});
    }
    struct Arm
    {
        int chain;
        Triple target;
        double stiffness;
        double weight;
    };
    std::vector<Arm> arms;

    Triple position{500, 1.5, 200};
    FastOri orientation = FastOri::identity();
    Triple root{500, 0, 200};
    bool spine = true;
    FastOri spineOrientation = FastOri::identity();
    bool hasGoal = true;
    FastOri goal = FastOri::identity();
    FastOri shooterGoal = FastOri::identity();
    u64 poseStep = 0;
    std::vector<std::pair<u32, s64>> jointSteps;
    std::pair<s64, s64> goalAsked{0, 0};
};

// The avatar as the world finds it by doid: the grab owner's avatar with a hand.
struct Holder final : PiWobPresence
{
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (index == -1 && name == InterfaceStringId<PixAnimatableSkeleton>())
            return static_cast<PixAnimatableSkeleton*>(&hand);
        if (index == -1 && name == InterfaceStringId<PixWobHumanoidAim>())
            return static_cast<PixWobHumanoidAim*>(&hand);
        return avatar->presenceQueryInterface(name, index);
    }
    u64 presenceDoid() override { return avatar->id; }
    u64 presenceStep() override { return 0; }
    int presencePositionAt(u64 step, Triple* p, double* radius) override
    {
        return avatar->presencePositionAt(step, p, radius);
    }
    Triple presencePosition() override { return avatar->presencePosition(); }
    DswobGrabOwner::Avatar* avatar = nullptr;
    Hand hand;
};

// A target in the world that names itself in its hits.
struct Target final : RovivTestSphere
{
    bool hitAtStep(const Triple& position, const Triple& to, double radius, s64 step, RovivHitRecord* hit) override
    {
        if (!RovivTestSphere::hitAtStep(position, to, radius, step, hit))
            return false;
        hit->other = this;
        return true;
    }
};

struct World final : DirectDoidDiraMap
{
    World()
    {
        holder.avatar = &owner.first;
        owner.first.position = Triple(500, 0, 200);
        target.at = Triple(500.17, 2.2, 190);
        target.radius = 0.5;
        target.doid = kTarget;
        target.id = kTarget;
        // Met by the ball's sweep through targets alone, not as a surface it bounces on.
        target.offersColl = false;
        directory.shapes = {&target};
    }
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (!(name == InterfaceStringId<PiWobPresence>()))
            return nullptr;
        if (doid == kHolder)
            return static_cast<PiWobPresence*>(&holder);
        if (doid == kTarget && targetKnown)
            return static_cast<PiWobPresence*>(&target);
        return nullptr;
    }
    DswobGrabOwner owner;
    Holder holder;
    Target target;
    RovivTestDirectory directory;
    bool targetKnown = true;
};

// The host of a gun that is its own source of truth, whose user holds it: events come back to
// it from the holder, broadcasts at once.
class Host final : public StubDiraAdmin, public PiDobDaspSink, public PiDobDeveSink, public PiDobDanimSink
{
public:
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        RecordingDiraEntry::Take(buffer);
        return true;
    }
    bool takeDeve(u64, PoTbuf* buffer, u32, u32) override
    {
        const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
        deves.push_back(bytes);
        pending.push_back(bytes);
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32, u32) override
    {
        const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
        danims.push_back(bytes);
        if (gun != nullptr)
            gun->danimSink()->takeDanim(Buffer(bytes), 0, u32(bytes.size()));
        return true;
    }
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }
    // The values the object's record keeps, each taken while accepting is on.
    bool setProductId(u64 v) override { return take(&productId, v); }
    bool setOwnerDoid(u64 v) override { return take(&ownerDoid, v); }
    bool setVisClass(u32 v) override { return take(&visClass, v); }
    bool setRetrieveStep(u64 v) override { return take(&retrieveStep, v); }
    bool setRetain(bool v) override { return take(&retain, v); }
    bool setDroppedStep(u64 v) override { return take(&droppedStep, v); }
    template <typename T>
    bool take(T* field, T v)
    {
        if (accepting)
            *field = v;
        return accepting;
    }
    bool accepting = true;
    u64 productId = 0, ownerDoid = 0, retrieveStep = 0, droppedStep = 0;
    u32 visClass = 0;
    bool retain = false;
    // Events reach the source of truth at the next step, from the holder.
    void deliver()
    {
        std::vector<std::vector<u8>> due;
        due.swap(pending);
        for (const std::vector<u8>& bytes : due) {
            PoTbuf* b = Buffer(bytes);
            if (!gun->deveSink()->takeDeve(kHolder, b, 0, u32(bytes.size())))
                b->deleteMe(TBUF_HERE);
        }
    }
    // The codes of the records of that kind sent so far.
    static std::vector<u32> codes(const std::vector<std::vector<u8>>& records)
    {
        std::vector<u32> out;
        for (const std::vector<u8>& r : records)
            out.push_back(r.empty() ? 0u : r[0]);
        return out;
    }

    PiDira* gun = nullptr;
    std::vector<std::vector<u8>> deves;
    std::vector<std::vector<u8>> danims;
    std::vector<std::vector<u8>> pending;
};

// The gun's sounds, and the sound manager's own interface sounds.
struct GunSounds final : RecordingSoundManager3
{
    PixUISoundPlayer* uiSoundPlayer() override { return &ui; }
    RecordingUiSounds ui;
};

class Paintgun4Held : public ::testing::Test
{
protected:
    void SetUp() override { start(true); }
    // withViewer: the host draws the world.
    void start(bool withViewer)
    {
        FidEnableFidsInThread();
        clock.currentStepNumber = 100;
        clock.stateWindowLow = -20;
        clock.stateWindowHigh = 19;
        world.owner.clock = &clock;
        PixEnvironment* e = env->environment();
        e->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock));
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan));
        e->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&world), true);
        SetWobPresenceDirectory(e, &world.directory);
        e->setIntegerVariable(GetStringId(u"localHostAddr"), localHost, true);
        diraMan.admins[kGun] = &host;
        if (withViewer)
            SetViewer(e, &viewer);
        if (soundManager != nullptr)
            SetSoundManager3(e, soundManager);
        PiDiraFactory* factory = GetOrMakeDiraFactory(GetStringId(u"Paintgun4"));
        ASSERT_NE(factory, nullptr);
        dira = factory->createDira();
        gun = Paintgun4OfDira(dira);
        ASSERT_NE(gun, nullptr);
        host.gun = dira;
        dira->setEnvironment(e);
        dira->setDoid(kGun);
        dira->setDiraType(diraType);
        dira->setRunMode(RunModeOperating);
        PaintgunAmmoHelper& a = *gun->ammoHelper();
        ApplyAmmoRecord(a, 32, [](PaintgunAmmoHelperDasp& r) { r.maxAmmo = 10; });
        ApplyAmmoRecord(a, 33, [](PaintgunAmmoHelperDasp& r) { r.minDelay = 1; });
        ApplyAmmoRecord(a, 34, [](PaintgunAmmoHelperDasp& r) { r.initVel = 50; });
        ApplyAmmoRecord(a, 35, [](PaintgunAmmoHelperDasp& r) { r.explodes = 1; });
        ApplyAmmoRecord(a, 37, [](PaintgunAmmoHelperDasp& r) { r.forceMultiplier = 0.5; });
        ApplyAmmoRecord(a, 38, [](PaintgunAmmoHelperDasp& r) {
            r.effectName.effect = StringIdToStringIdLeaky(GetStringId(u"Paint"));
        });
        ApplyAmmoRecord(a, 39, [](PaintgunAmmoHelperDasp& r) { r.effectMagnitude = 0.5; });
        ApplyAmmoRecord(a, 40, [](PaintgunAmmoHelperDasp& r) { r.dropsMultiplier = 1; });
        ASSERT_TRUE(a.configurationComplete());
        step();
    }
    void TearDown() override { stop(); }
    void stop()
    {
        if (gun != nullptr)
            gun->release();
        gun = nullptr;
        if (env != nullptr)
            env->deleteMe();
        env = nullptr;
    }
    void step()
    {
        clock.advance();
        host.deliver();
        dira->step();
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            step();
    }
    s64 now() const { return clock.currentStepNumber; }
    // The most shots the ammunition holds, and as many left from the next step.
    void setShots(u32 count)
    {
        PaintgunAmmoHelper& a = *gun->ammoHelper();
        ApplyAmmoRecord(a, 32, [&](PaintgunAmmoHelperDasp& r) { r.maxAmmo = count; });
        ASSERT_TRUE(a.setAmmoAtStep(now() + 1, count));
        run(2);
    }
    bool place(u8 mode, u64 carrier)
    {
        EdpropPosOrDel v{};
        v.posMode = mode;
        v.posDelegate = carrier;
        return gun->setEdpropPosOrDel(v);
    }
    // The first slot holding a bullet, or null.
    Paintgun4Bullet* firstBullet()
    {
        for (int i = 0; i < Paintgun4ShotTable::SlotCount; ++i)
            if (Paintgun4Bullet* b = gun->shots()->slot(i).bullet.get())
                return b;
        return nullptr;
    }

    PiWobAvatar* avatar(u64 doid)
    {
        return doid == kHolder ? static_cast<PiWobAvatar*>(&world.owner.first)
                               : static_cast<PiWobAvatar*>(&world.owner.second);
    }
    PiWobInteractable* menu()
    {
        return static_cast<PiWobInteractable*>(dira->getInterface(InterfaceStringId<PiWobInteractable>(), 0));
    }
    bool offered(int index, u64 doid, std::u16string* name = nullptr)
    {
        bool shown = false;
        const StringId n = menu()->interaction(index, avatar(doid), &shown);
        if (name != nullptr)
            *name = n.chars() != nullptr ? n.chars() : u"";
        return shown;
    }

    // A small sphere on the line from the hand (500, 1.5, 200) to the barrel (500.17, 2.2, 198.99).
    void blockBarrel(bool blocked)
    {
        obstacle.at = Triple(500.085, 1.85, 199.5);
        obstacle.radius = 0.1;
        obstacle.cls = 4;
        obstacle.offersColl = false;
        world.directory.shapes = {&world.target};
        if (blocked)
            world.directory.shapes.push_back(&obstacle);
    }

    u64 localHost = kHolderHost;
    // 1: the source of truth; 2: a clone.
    u32 diraType = 1;
    // The sounds' manager, given to the environment when set.
    PixSoundManager3* soundManager = nullptr;
    GunSounds sounds;
    RovivTestSphere obstacle;
    TestWobClock clock;
    RecordingViewer viewer;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    StubDiraMan diraMan;
    World world;
    Host host;
    PiDira* dira = nullptr;
    PoxPaintgun4* gun = nullptr;
};

}  // namespace
