// Copies of a ball for tests: each with its own environment, host entry, ground and sounds, on the
// clock of a two-copy host. The source of truth's entry puts its state records and animation events
// on the loopback for the clone and hands its own animation events back to it, as the host does;
// the clone's entry sends its requests to the source of truth. Two avatars (doids 7 and 8) are
// found by doid, the first with a hand that the throw reads.
#pragma once

#include "Store/ZamtaBall.h"

#include "Din/PixAnimatableSkeleton.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Roviv/PixRovivOrientedPointSource.h"
#include "Roviv/RovivSimpleObject.h"
#include "Tbuf/PoTbuf.h"

#include "DirectDoidDiraMap.h"
#include "DswobGrabOwner.h"
#include "RecordingDiraEntry.h"
#include "RecordingSoundManager3.h"
#include "RovivTestTesters.h"
#include "StubDiraMan.h"
#include "TwoCopyHost.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace zamta_ball_test {

constexpr u64 kDoid = 0x91;
// The ground lies far from the world's centre, as a zone does: a reference frame at the centre
// does not travel.
constexpr double kGround = 2990.0;
inline const Triple kPlace(500, kGround + 2, 200);

inline PoTbuf* Buffer(const std::vector<u8>& bytes)
{
    PoTbuf* buffer = NewTbuf();
    std::memcpy(buffer->extend(u32(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
    return buffer;
}

// An avatar's hand: where it is and how it is turned at every step.
struct Hand final : PixAnimatableSkeleton, PixRovivOrientedPointSource
{
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return this; }
    void pointAt(s64 step, u32, RovivOrientedPoint* out) override
    {
        asked.push_back(step);
        out->valid = true;
        out->position = position;
        out->orientation = orientation;
        out->flags = RovivPointPosition | RovivPointOrientation;
    }
    Triple position{500, kGround + 1.5, 200};
    FastOri orientation = FastOri::identity();
    std::vector<s64> asked;
};

// An avatar as the world finds it by doid: the grab owner's avatar, with a hand when given one.
struct Thrower final : PiWobPresence
{
    void* presenceQueryInterface(const StringId& name, s32 index) override
    {
        if (hand && index == -1 && name == InterfaceStringId<PixAnimatableSkeleton>())
            return static_cast<PixAnimatableSkeleton*>(hand);
        return avatar->presenceQueryInterface(name, index);
    }
    u64 presenceDoid() override { return avatar->id; }
    u64 presenceStep() override { return avatar->presenceStep(); }
    int presencePositionAt(u64 step, Triple* p, double* radius) override
    {
        return avatar->presencePositionAt(step, p, radius);
    }
    Triple presencePosition() override { return avatar->presencePosition(); }

    DswobGrabOwner::Avatar* avatar = nullptr;
    Hand* hand = nullptr;
};

struct Avatars final : DirectDoidDiraMap
{
    Avatars()
    {
        for (DswobGrabOwner::Avatar* a : {&owner.first, &owner.second}) {
            a->position = kPlace;
            a->dropTarget = Triple(503, kGround + 0.5, 200);
            a->physicsPeerShown = false;
        }
        first.avatar = &owner.first;
        first.hand = &hand;
        second.avatar = &owner.second;
    }
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        Thrower* t = doid == 7 ? &first : doid == 8 ? &second : nullptr;
        if (t == nullptr || !(name == InterfaceStringId<PiWobPresence>()))
            return nullptr;
        return static_cast<PiWobPresence*>(t);
    }

    DswobGrabOwner owner;
    Hand hand;
    Thrower first;
    Thrower second;
};

// What a copy's host entry does with the records the ball sends.
class LoopbackEntry final : public StubDiraAdmin, public PiDobDaspSink, public PiDobDeveSink, public PiDobDanimSink
{
public:
    LoopbackEntry(TwoCopyHost* host, bool sourceOfTruth) : host_(host), sob_(sourceOfTruth) {}
    bool takeDasp(PoTbuf* buffer, u32, u32) override
    {
        const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
        dasps.push_back(bytes);
        if (sob_)
            host_->send(TwoCopyRecordKind::Dasp, now(), bytes);
        return true;
    }
    bool takeDeve(u64 sender, PoTbuf* buffer, u32, u32) override
    {
        const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
        deves.push_back(bytes);
        if (!sob_)
            host_->sendToSob(TwoCopyRecordKind::Deve, sender, now(), bytes);
        return true;
    }
    bool takeDanim(PoTbuf* buffer, u32, u32) override
    {
        const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
        danims.push_back(bytes);
        if (!sob_)
            return true;
        host_->send(TwoCopyRecordKind::Danim, now(), bytes);
        if (self != nullptr)
            self->danimSink()->takeDanim(Buffer(bytes), 0, u32(bytes.size()));
        return true;
    }
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }

    PiDira* self = nullptr;
    std::vector<std::vector<u8>> dasps;
    std::vector<std::vector<u8>> deves;
    std::vector<std::vector<u8>> danims;

private:
    s64 now() const { return host_->clock().currentStepNumber; }
    TwoCopyHost* host_;
    bool sob_;
};

// One copy: dira type 1 is the source of truth. prepare (when given) furnishes the environment
// before the ball starts operating.
struct Copy
{
    Copy(TwoCopyHost* host, u32 diraType, const std::function<void(PixEnvironment*)>& prepare = {})
        : entry(host, diraType == 1)
    {
        PixEnvironment* e = env->environment();
        e->setVariable(WobClockEnvName, static_cast<WobClock*>(&host->clock()));
        e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan));
        e->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&avatars), true);
        SetSoundManager3(e, &sounds);
        diraMan.admins[kDoid] = &entry;
        ground.offset = kGround;
        ground.fillsMedia = true;
        ground.doid = 4;
        directory.shapes = {&ground};
        avatars.owner.clock = &host->clock();
        ball = NewZamtaBall();
        entry.self = ball->dira();
        ball->body()->setPresenceDirectory(&directory);
        ball->body()->setCollisionClass(1);
        ball->dira()->setEnvironment(e);
        ball->dira()->setDoid(kDoid);
        ball->dira()->setDiraType(diraType);
        if (prepare)
            prepare(e);
        ball->dira()->setRunMode(RunModeOperating);
    }
    ~Copy()
    {
        ball->release();
        env->deleteMe();
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    void step()
    {
        ball->dira()->step();
        ball->frameUpdate();
    }
    const RovivBallState* stateAt(s64 step) { return ball->body()->ball()->stateAt(step); }
    // Records from the loopback.
    void receive(const TwoCopyRecord& r)
    {
        PiDira* d = ball->dira();
        const u32 n = u32(r.bytes.size());
        switch (r.kind) {
        case TwoCopyRecordKind::Dasp:
            d->daspSink()->takeDasp(Buffer(r.bytes), 0, n);
            break;
        case TwoCopyRecordKind::Deve:
            d->deveSink()->takeDeve(r.requester, Buffer(r.bytes), 0, n);
            break;
        case TwoCopyRecordKind::Danim:
            d->danimSink()->takeDanim(Buffer(r.bytes), 0, n);
            break;
        }
    }

    LoopbackEntry entry;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    StubDiraMan diraMan;
    Avatars avatars;
    RecordingSoundManager3 sounds;
    RovivTestPlane ground;
    RovivTestDirectory directory;
    PoxZamtaBall* ball = nullptr;
};

// A source of truth and a clone on one host, the host's clock at step 100 with the usual window.
struct Pair
{
    // prepareSob (when given) furnishes the source of truth's environment before it operates.
    explicit Pair(s64 latency = 0, const std::function<void(PixEnvironment*)>& prepareSob = {}) : host(latency)
    {
        FidEnableFidsInThread();
        host.clock().currentStepNumber = 100;
        host.clock().stateWindowLow = -20;
        host.clock().stateWindowHigh = 19;
        sob = std::make_unique<Copy>(&host, 1, prepareSob);
        clone = std::make_unique<Copy>(&host, 2);
        host.setSob([this](s64) { sob->step(); });
        host.setSobReceiver([this](const TwoCopyRecord& r) { sob->receive(r); });
        host.setClone([this](s64) { clone->step(); }, [this](const TwoCopyRecord& r) { clone->receive(r); });
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            host.step();
    }
    s64 now() { return host.clock().currentStepNumber; }

    TwoCopyHost host;
    std::unique_ptr<Copy> sob;
    std::unique_ptr<Copy> clone;
};

}  // namespace zamta_ball_test
