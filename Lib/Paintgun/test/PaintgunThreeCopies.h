// Three copies of one paintgun in one process, on one world clock: the pilot's (whose user holds
// the gun), the source of truth and a viewer's. Each copy has its own environment, host entry,
// holder, victim, fact recorder and host address. Records travel as a host carries them, after the
// latency of the link between the source of truth and the other copy: events from a copy reach
// the source of truth stamped with the doid of that host's own avatar (the authenticated sender);
// the source of truth's state records and broadcasts go to the other two, its broadcasts to itself
// at once.
#pragma once

#include "Paintgun/Paintgun4.h"
#include "Paintgun/PaintgunAmmoHelper.h"
#include "Paintgun/PixPaintgun4Holding.h"

#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/RunMode.h"

#include "DirectDoidDiraMap.h"
#include "PaintgunAmmoRecords.h"
#include "RecordingDiraEntry.h"
#include "RecordingPaintVictim.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace paintgun_test {

constexpr u64 kGunDoid = 0x4242;
constexpr u64 kVictimDoid = 0x77;
// The copies, in the order the host steps them.
enum CopyIndex
{
    Pilot = 0,
    Sob = 1,
    Viewer = 2,
};
// Each host's address and its own avatar; the pilot's avatar holds the gun.
constexpr std::array<u64, 3> kHostAddr{0xA1, 0xA2, 0xA3};
constexpr std::array<u64, 3> kAvatar{7, 9, 8};

inline PoTbuf* Buffer(const std::vector<u8>& bytes)
{
    PoTbuf* buffer = NewTbuf();
    std::memcpy(buffer->extend(u32(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
    return buffer;
}

struct Fact
{
    u32 code;
    u64 subject;
    std::u16string query;
};

struct RecordingFacts final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32 code, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        facts.push_back({code, doid, query != nullptr ? std::u16string(query->queryString()) : u""});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double time,
                            PoxHttpQuery* query) override
    {
        sendDataWarehouseFact(type->factCode, doid, position, time, query);
    }
    std::vector<Fact> facts;
};

// The avatar holding the gun, as every copy sees it: who, from which host, aiming from a step.
struct Holding final : PixPaintgun4Holding
{
    u64 holderDoidAtStep(s64 step) override { return step >= heldFrom ? holder : 0; }
    u64 pilotHostAddrAtStep(s64 step) override { return step >= heldFrom ? pilotHost : 0; }
    int aimStateAtStep(s64 step) override { return step >= heldFrom ? aimState : 0; }
    bool holderPoseStepAt(s64 step, s64* poseStep) override
    {
        if (step < heldFrom || !hasSkeleton)
            return false;
        *poseStep = step - poseLag;
        return true;
    }
    bool holderForcefieldOnAt(s64) override { return forcefield; }
    bool holderIsOwnAvatarAt(s64) override { return ownAvatar; }
    bool barrelBlockedAt(s64) override { return blocked; }
    bool shotStartAt(s64 step, s64 shooterStep, double speed, Triple* position, Triple* velocity) override
    {
        lastShooterStep = shooterStep;
        if (step < heldFrom)
            return false;
        *position = muzzle;
        *velocity = Triple(0, 0, -speed);
        return true;
    }
    bool gunPositionAt(s64 step, Triple* position) override
    {
        *position = muzzle;
        return step >= heldFrom;
    }

    s64 heldFrom = 1;
    u64 holder = kAvatar[Pilot];
    u64 pilotHost = kHostAddr[Pilot];
    int aimState = 3;
    bool hasSkeleton = true;
    s64 poseLag = 0;
    bool forcefield = false;
    bool ownAvatar = false;
    bool blocked = false;
    Triple muzzle{10, 1.5, 10};
    // The shooter's step the last shot was aimed at.
    s64 lastShooterStep = -1;
};

// An avatar as the world finds it by doid.
struct Avatar final : PiWobPresence
{
    u64 presenceDoid() override { return doid; }
    Triple presencePosition() override { return position; }
    u64 doid = 0;
    Triple position{10, 0, 13};
};

struct Presences final : DirectDoidDiraMap
{
    Presences()
    {
        for (size_t i = 0; i < avatars.size(); ++i)
            avatars[i].doid = kAvatar[i];
        victim.doidValue = kVictimDoid;
        victim.position = Triple(10, 1, -20);
    }
    void* interfaceOfDoid(u64 doid, const StringId& name, int) override
    {
        if (!(name == InterfaceStringId<PiWobPresence>()))
            return nullptr;
        if (doid == kVictimDoid && victimKnown)
            return static_cast<PiWobPresence*>(&victim);
        for (Avatar& a : avatars)
            if (a.doid == doid)
                return static_cast<PiWobPresence*>(&a);
        return nullptr;
    }
    std::array<Avatar, 3> avatars;
    RecordingPaintVictim victim;
    bool victimKnown = true;
};

class ThreeCopyHost;

// A copy's host entry: what the gun sends goes to the host.
class Entry final : public StubDiraAdmin, public PiDobDaspSink, public PiDobDeveSink, public PiDobDanimSink
{
public:
    Entry(ThreeCopyHost* host, int copy) : host_(host), copy_(copy) {}
    bool takeDasp(PoTbuf* buffer, u32, u32) override;
    bool takeDeve(u64 sender, PoTbuf* buffer, u32, u32) override;
    bool takeDanim(PoTbuf* buffer, u32, u32) override;
    PiDobDaspSink* daspSink() override { return this; }
    PiDobDeveSink* deveSink() override { return this; }
    PiDobDanimSink* danimSink() override { return this; }

    // Every event and broadcast the gun sent, as bytes.
    std::vector<std::vector<u8>> deves;
    std::vector<std::vector<u8>> danims;

private:
    ThreeCopyHost* host_;
    int copy_;
};

struct Copy
{
    Copy(ThreeCopyHost* host, int index);
    ~Copy()
    {
        gun->release();
        env->deleteMe();
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // Counted ammunition: maximum, least steps between shots, muzzle speed, exploding balls.
    void load(u32 maximum, u32 minDelay = 1)
    {
        PaintgunAmmoHelper& a = *gun->ammoHelper();
        ApplyAmmoRecord(a, 32, [&](PaintgunAmmoHelperDasp& r) { r.maxAmmo = maximum; });
        ApplyAmmoRecord(a, 33, [&](PaintgunAmmoHelperDasp& r) { r.minDelay = minDelay; });
        ApplyAmmoRecord(a, 34, [](PaintgunAmmoHelperDasp& r) { r.initVel = 50; });
        ApplyAmmoRecord(a, 35, [](PaintgunAmmoHelperDasp& r) { r.explodes = 1; });
        ApplyAmmoRecord(a, 37, [](PaintgunAmmoHelperDasp& r) { r.forceMultiplier = 0.5; });
        ApplyAmmoRecord(a, 38, [](PaintgunAmmoHelperDasp& r) {
            r.effectName.effect = StringIdToStringIdLeaky(GetStringId(u"Paint"));
        });
        ApplyAmmoRecord(a, 39, [](PaintgunAmmoHelperDasp& r) { r.effectMagnitude = 0.5; });
        ApplyAmmoRecord(a, 40, [](PaintgunAmmoHelperDasp& r) { r.dropsMultiplier = 1; });
    }
    // The slot of the shot at step, or -1.
    int slotOf(u64 step)
    {
        const int i = gun->shots()->findShotSlot(step, false);
        return i == Paintgun4ShotTable::NoSlot ? -1 : i;
    }
    Paintgun4Bullet* bulletOf(u64 step)
    {
        const int i = slotOf(step);
        return i < 0 ? nullptr : gun->shots()->slot(i).bullet.get();
    }
    // The ball of the shot at shotStep meets this copy's victim at step.
    void ballMeetsVictim(u64 shotStep, u64 step, bool authoritative)
    {
        Paintgun4BallHit hit;
        hit.target = &presences.victim;
        hit.targetDoid = kVictimDoid;
        hit.presenceId = 0;
        hit.pos = Triple(10.01, 1.02, -19.5);
        hit.normal = Triple(0, 0, 1);
        gun->onBallHit(slotOf(shotStep), step, step - 1, authoritative, hit);
    }
    void receive(int kind, u64 requester, const std::vector<u8>& bytes);

    int index;
    PoxHashingEnvironment* env = NewHashingEnvironment();
    StubDiraMan diraMan;
    Entry entry;
    Presences presences;
    Holding holding;
    RecordingFacts facts;
    PoxPaintgun4* gun = nullptr;
};

enum RecordKind
{
    DaspKind,
    DeveKind,
    DanimKind,
};

class ThreeCopyHost
{
public:
    // latency[i]: steps a record takes between copy i and the source of truth.
    explicit ThreeCopyHost(std::array<s64, 3> latency = {0, 0, 0}) : latency_(latency)
    {
        FidEnableFidsInThread();
        clock_.currentStepNumber = 100;
        clock_.stateWindowLow = -20;
        clock_.stateWindowHigh = 19;
        for (int i = 0; i < 3; ++i)
            copies_[static_cast<size_t>(i)] = std::make_unique<Copy>(this, i);
        copy(Pilot).holding.ownAvatar = true;
    }

    TestWobClock& clock() { return clock_; }
    Copy& copy(int i) { return *copies_[static_cast<size_t>(i)]; }
    s64 now() const { return clock_.currentStepNumber; }

    // From copy from to the source of truth: stamped with that host's avatar.
    void toSob(int from, const std::vector<u8>& bytes)
    {
        queue_.push_back({Sob, DeveKind, now() + latency_[static_cast<size_t>(from)], bytes, kAvatar[from]});
    }
    // From the source of truth to the two other copies.
    void fromSob(int kind, const std::vector<u8>& bytes)
    {
        for (int to : {Pilot, Viewer})
            queue_.push_back({to, kind, now() + latency_[static_cast<size_t>(to)], bytes, 0});
    }

    // One world step: the clock advances, records due reach their copies (those sent on the way
    // too, when due), then every copy steps.
    void step()
    {
        clock_.advance();
        deliverDue();
        for (auto& c : copies_)
            c->gun->dira()->step();
    }
    void run(int steps)
    {
        for (int i = 0; i < steps; ++i)
            step();
    }
    // Records due now, without stepping.
    void deliverDue()
    {
        for (bool any = true; any;) {
            any = false;
            for (size_t i = 0; i < queue_.size(); ++i) {
                if (queue_[i].at > now())
                    continue;
                const Item item = queue_[i];
                queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(i));
                copy(item.to).receive(item.kind, item.requester, item.bytes);
                any = true;
                break;
            }
        }
    }

private:
    struct Item
    {
        int to;
        int kind;
        s64 at;
        std::vector<u8> bytes;
        u64 requester;
    };
    TestWobClock clock_;
    std::array<s64, 3> latency_;
    std::array<std::unique_ptr<Copy>, 3> copies_;
    std::vector<Item> queue_;
};

inline bool Entry::takeDasp(PoTbuf* buffer, u32, u32)
{
    const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
    if (copy_ == Sob)
        host_->fromSob(DaspKind, bytes);
    return true;
}

inline bool Entry::takeDeve(u64, PoTbuf* buffer, u32, u32)
{
    const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
    deves.push_back(bytes);
    host_->toSob(copy_, bytes);
    return true;
}

inline bool Entry::takeDanim(PoTbuf* buffer, u32, u32)
{
    const std::vector<u8> bytes = RecordingDiraEntry::Take(buffer);
    danims.push_back(bytes);
    if (copy_ != Sob)
        return true;
    host_->fromSob(DanimKind, bytes);
    host_->copy(Sob).receive(DanimKind, 0, bytes);
    return true;
}

inline Copy::Copy(ThreeCopyHost* host, int i) : index(i), entry(host, i)
{
    PixEnvironment* e = env->environment();
    e->setVariable(WobClockEnvName, static_cast<WobClock*>(&host->clock()));
    e->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&diraMan));
    e->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&presences), true);
    e->setIntegerVariable(GetStringId(u"localHostAddr"), kHostAddr[static_cast<size_t>(i)], true);
    SetDataWarehouseFactSender(e, &facts);
    diraMan.admins[kGunDoid] = &entry;
    gun = NewPaintgun4();
    gun->setHolding(&holding);
    PiDira* d = gun->dira();
    d->setEnvironment(e);
    d->setDoid(kGunDoid);
    d->setDiraType(i == Sob ? 1 : 2);
    d->setRunMode(RunModeOperating);
}

inline void Copy::receive(int kind, u64 requester, const std::vector<u8>& bytes)
{
    PiDira* d = gun->dira();
    const u32 n = u32(bytes.size());
    PoTbuf* b = Buffer(bytes);
    bool taken = false;
    if (kind == DaspKind)
        taken = d->daspSink()->takeDasp(b, 0, n);
    else if (kind == DeveKind)
        taken = d->deveSink()->takeDeve(requester, b, 0, n);
    else
        taken = d->danimSink()->takeDanim(b, 0, n);
    // A record the gun cannot read stays the host's.
    if (!taken)
        b->deleteMe(TBUF_HERE);
}

}  // namespace paintgun_test
