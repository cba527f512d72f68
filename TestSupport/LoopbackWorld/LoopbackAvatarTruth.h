// The sources of truth of the pilots' avatars on the world's host: each a real avatar (dira type 1)
// in a small world of the host's own (a world clock at the host's step, the generated terrain as
// its compass, the ground's tangent plane at the start place as its floor, a presence directory
// holding the floor and the avatars), stepped with the host. Its position records, the global
// record (1) and the physics-state record (2) in the avatar's own layout, and its broadcasts (among
// them the input blocks of its pilot that it relays) go into the avatar's host record, from which
// the sessions send them to the clients; the input blocks its pilot sends walk it. The world lets
// every avatar switch its forcefield on anywhere (one zone everywhere, whose "ForcefieldAllowed"
// answers 1), and its forcefield member goes out with the position records; the world's services
// teleport an avatar through its source of truth, next to another one when asked.
//
//     LoopbackAvatarTruths truths(planetRadius, startGround);
//     truths.add(doid, place, records, broadcasts);  // each handed a buffer, the receiver's to keep
//     truths.takeEvent(doid, sender, bytes);         // an event for the avatar
//     truths.stepTo(hostStep);
//     truths.destinationNextTo(target, requester, flags, &at, &layer, &heading);
//     truths.tryTeleport(doid, at, layer, heading);
#pragma once

#include "Av3/Avatar3.h"
#include "Av3/Avatar3Dasp.h"
#include "Dira/DiraFactoryRegistrant.h"
#include "Dira/PiDira.h"
#include "Dira/PiDobDaspSink.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobPresence.h"
#include "Perm/PermMan.h"
#include "Roviv/RovivSimpleObject.h"
#include "Script/FidSafeScriptFactory.h"
#include "Tbuf/PoTbuf.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainDb/BwTerrainDb.h"
#include "TerrainDb/TerrainPhysContext.h"
#include "World/PixWobPresenceDirectory.h"

#include "RovivTestTesters.h"
#include "ScriptedZsAvInfoManager.h"
#include "StubDiraAdmin.h"
#include "StubDiraMan.h"
#include "TestWobClock.h"
#include "VirtualClock.h"
#include "ZoneDouble.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

class LoopbackAvatarTruths
{
public:
    // What a source of truth's position record is handed to: the record's bytes in a buffer of
    // their own.
    using RecordSink = std::function<void(PoTbuf*)>;
    // The ball's centre over the ground of an avatar standing.
    static constexpr double kStandingHeight = 1.02;

    // start: the ground at the start place, where the floor touches it.
    LoopbackAvatarTruths(double planetRadius, const Triple& start)
        : store_(NewHashingEnvironment()), env_(store_->environment())
    {
        clock_.stateWindowLow = -20;
        clock_.stateWindowHigh = 19;
        env_->setVariable(WobClockEnvName, static_cast<WobClock*>(&clock_));
        SetWobPresenceDirectory(env_, &directory_);
        env_->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&admins_));
        // The event clock follows the host's steps.
        events_.setTime(0.0);
        SetEventTimeClock(env_, &events_);
        everywhere_.containsFn = [](const Triple&) { return true; };
        zones_.zones.push_back(&everywhere_);
        SetZoneMan(&zones_, env_);
        env_->setVariable(PermManEnvName, static_cast<PixPermMan*>(&rules_), true);
        env_->setVariable(ZsAvInfoManEnvName, static_cast<PixZsAvInfoManager*>(&avatarInfos_), true);
        earth_ = NewEarthCoordSystem();
        earth_->setRunMode(RunModeOperating);
        terrain_ = NewTerrainDb(planetRadius);
        terrain_->setCoordSystem(earth_->coordinateSystem());
        terrain_->setRunMode(RunModeOperating);
        env_->setVariable(RovivCompassEnvName, static_cast<PixRovivCompass*>(terrain_->physContext()));
        floor_.doid = 1;
        floor_.fillsMedia = true;
        floor_.bounce = 0.0;
        floor_.normal = start;
        floor_.normal.normalize();
        floor_.offset = start.length();
        directory_.presences.push_back(&floor_);
    }
    ~LoopbackAvatarTruths()
    {
        for (auto& [doid, t] : truths_)
            delete t->avatar;
        truths_.clear();
        env_->setVariable(ZsAvInfoManEnvName, nullptr, true);
        env_->setVariable(PermManEnvName, nullptr, true);
        SetZoneMan(nullptr, env_);
        SetEventTimeClock(env_, nullptr);
        env_->setVariable(RovivCompassEnvName, nullptr);
        terrain_->setRunMode(RunModeFrozen);
        terrain_->deleteMe();
        earth_->deleteMe();
        if (MyFidScriptEngineIfExists(env_) != nullptr)
            DeleteMyFidScriptEngine(env_);
        DeleteDefaultScriptFactory(env_);
        store_->deleteMe();
    }
    LoopbackAvatarTruths(const LoopbackAvatarTruths&) = delete;
    LoopbackAvatarTruths& operator=(const LoopbackAvatarTruths&) = delete;

    // The avatar's source of truth, standing on the ground at place (a point of the surface) from
    // the current step (stepTo first); its position records go to records from its first step on,
    // its broadcasts to broadcasts.
    void add(u64 doid, const Triple& place, RecordSink records, RecordSink broadcasts)
    {
        if (truths_.count(doid) != 0)
            return;
        auto t = std::make_unique<Truth>();
        t->admin.sink = std::move(records);
        t->admin.broadcasts = std::move(broadcasts);
        t->admin.clock = &clock_;
        admins_.admins[doid] = &t->admin;
        auto* avatar = static_cast<Avatar3*>(Avatar3Factory()->createDira());
        t->avatar = avatar;
        avatar->setEnvironment(env_);
        avatar->setDoid(doid);
        avatar->setDiraType(1);
        // Its pilot is on another host, whose address is not known here.
        avatar->setPilotMode(0, nullptr);
        Triple up = place;
        up.normalize();
        Triple centre = place;
        centre.addScaled(up, kStandingHeight);
        avatar->body()->setPosVel(clock_.currentStepNumber, centre, Triple(0, 0, 0));
        avatar->setRunMode(RunModeOperating);
        truths_[doid] = std::move(t);
    }
    bool has(u64 doid) const { return truths_.count(doid) != 0; }

    // An event for the avatar (its bytes), sent by sender: the avatar's event record, to its
    // source of truth, which takes the input blocks of its own pilot.
    void takeEvent(u64 doid, u64 sender, const std::vector<u8>& bytes)
    {
        auto it = truths_.find(doid);
        if (it == truths_.end() || bytes.empty())
            return;
        PoTbuf* tbuf = NewTbuf();
        std::memcpy(tbuf->extend(static_cast<u32>(bytes.size()), TBUF_HERE), bytes.data(), bytes.size());
        if (!it->second->avatar->deveSink()->takeDeve(sender, tbuf, 0, tbuf->length()))
            tbuf->deleteMe(TBUF_HERE);
    }

    // Every source of truth steps once for each step of the world up to step.
    void stepTo(u64 step)
    {
        // A long pause (a busy machine) skips ahead rather than stepping through it.
        if (static_cast<s64>(step) - clock_.currentStepNumber > 60)
            clock_.currentStepNumber = static_cast<s64>(step) - 60;
        while (clock_.currentStepNumber < static_cast<s64>(step)) {
            clock_.advance();
            events_.setTime(static_cast<double>(clock_.currentStepNumber) / kStepsPerSecond);
            for (auto& [doid, t] : truths_)
                t->avatar->step();
        }
        // The doubles' records of what was asked are not read here.
        zones_.asked.clear();
        avatarInfos_.asked.clear();
    }
    // Where the avatar's body is at the current step (false when it has no state there).
    bool position(u64 doid, Triple* at)
    {
        auto it = truths_.find(doid);
        Triple velocity;
        return it != truths_.end() && it->second->avatar->bodyAt(clock_.currentStepNumber, at, &velocity);
    }
    s64 currentStep() const { return clock_.currentStepNumber; }

    // Where an avatar teleporting to the target's avatar lands, as the target's source of truth
    // gives it to the requester with the request's flags (0 given, 1 refused or no such avatar).
    int destinationNextTo(u64 target, u64 requester, u32 flags, Triple* at, s32* layer, double* heading)
    {
        auto it = truths_.find(target);
        return it != truths_.end() ? it->second->avatar->teleportDestination(requester, flags, at, layer, heading) : 1;
    }
    // The avatar's source of truth asked to teleport (0 accepted, 1 refused or no such avatar).
    int tryTeleport(u64 doid, const Triple& at, s32 layer, double heading)
    {
        auto it = truths_.find(doid);
        return it != truths_.end() ? it->second->avatar->tryTeleport(at, layer, heading) : 1;
    }

private:
    // The host record of one source of truth as the avatar sees it: its position records and its
    // broadcasts go on to the sinks, its other members stay (the world's host sends its looks).
    struct Admin final : StubDiraAdmin, PiDobDaspSink, PiDobDanimSink
    {
        PiDobDaspSink* daspSink() override { return this; }
        PiDobDanimSink* danimSink() override { return this; }
        bool isServerHost() override { return true; }
        bool isOperating() override { return true; }
        bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) override
        {
            FidSystemScope system;
            Avatar3Dasp r{};
            unsigned used = 0;
            if (Avatar3DaspDemarshal(buffer, offset, length, &r, &used) == Ok &&
                (r.code == 1 || r.code == 2 || r.code == kForcefieldMember) && sink &&
                (r.code != 2 || localDue(r.local)))
                sink(Copy(buffer, offset, length));
            buffer->deleteMe(TBUF_HERE);
            return true;
        }
        bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) override
        {
            FidSystemScope system;
            if (broadcasts && length > 0)
                broadcasts(Copy(buffer, offset, length));
            buffer->deleteMe(TBUF_HERE);
            return true;
        }
        // The source of truth writes its local record every step. A record whose placement and
        // physics state are those of the last one passed on waits for a second; a changed one
        // for kLocalSpacing steps since the last: a session sends the clients an object's records
        // one at a time, and the client's first share of bandwidth does not carry a record a step
        // (the others would wait behind it).
        bool localDue(const Avatar3DaspLocal& local)
        {
            const s64 now = clock->currentStepNumber;
            const bool same = local.posMode == last.posMode && local.globalParity == last.globalParity &&
                              local.rovivState.count == last.rovivState.count &&
                              std::memcmp(local.rovivState.bytes, last.rovivState.bytes, local.rovivState.count) == 0;
            if (passed && now - lastStep < (same ? kLocalPeriod : kLocalSpacing))
                return false;
            passed = true;
            lastStep = now;
            last = local;
            return true;
        }
        RecordSink sink;
        RecordSink broadcasts;
        const WobClock* clock = nullptr;
        Avatar3DaspLocal last{};
        s64 lastStep = 0;
        bool passed = false;
    };
    static constexpr s64 kLocalSpacing = 10;
    static constexpr s64 kLocalPeriod = 30;
    // The state record's forcefield member, which the avatar's host record takes from it too.
    static constexpr u32 kForcefieldMember = 34;
    static constexpr double kStepsPerSecond = 30.0;
    static PoTbuf* Copy(PoTbuf* buffer, u32 offset, u32 length)
    {
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        PoTbuf* copy = NewTbuf();
        std::memcpy(copy->extend(length, TBUF_HERE), bytes.data(), length);
        return copy;
    }
    struct Truth
    {
        Admin admin;
        Avatar3* avatar = nullptr;
    };

    // The presences of the host's world: the terrain and the avatars, each found wherever asked.
    struct Directory final : PixWobPresenceDirectory
    {
        bool addDirectoryUser(PixWobPresenceDirectoryUser*) override { return false; }
        void removeDirectoryUser(PixWobPresenceDirectoryUser*) override {}
        WobPresenceNode* addPresence(PiWobPresence* presence) override
        {
            presences.push_back(presence);
            return reinterpret_cast<WobPresenceNode*>(presence);
        }
        void updatePresence(WobPresenceNode*, const Triple&, double) override {}
        void removePresence(WobPresenceNode* node) override
        {
            std::erase(presences, reinterpret_cast<PiWobPresence*>(node));
        }
        void setNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
        void clearNodeWatcher(WobPresenceNode*, PixWobPresenceNodeWatcher*) override {}
        PixWobPresenceIterator* presencesInSphere(const Triple&, double) override { return new Iterator(presences); }
        PixWobPresenceIterator* presencesOnLine(const Triple&, const Triple&) override { return new Iterator(presences); }

        struct Iterator final : PixWobPresenceIterator
        {
            explicit Iterator(std::vector<PiWobPresence*> list) : list(std::move(list)) {}
            PiWobPresence* nextPresence() override { return next < list.size() ? list[next++] : nullptr; }
            PiWobPresence* nextPresenceWithPosition(Triple*, double*) override { return nextPresence(); }
            void releaseIterator() override { delete this; }
            std::vector<PiWobPresence*> list;
            size_t next = 0;
        };
        std::vector<PiWobPresence*> presences;
    };

    // The world's rules: a forcefield is allowed everywhere; other checks get their fallback.
    struct Rules final : PixPermMan
    {
        ScriptValue checkPerm(const WChar* action, const Triple&, int, const PermissionBinding*,
                              const ScriptValue& fallback, bool) override
        {
            return std::u16string_view(action) == u"ForcefieldAllowed" ? ScriptValue(1) : fallback;
        }
    };

    PoxHashingEnvironment* store_;
    PixEnvironment* env_;
    TestWobClock clock_;
    VirtualClock events_;
    ZoneDouble everywhere_;
    ZoneManDouble zones_;
    Rules rules_;
    ScriptedZsAvInfoManager avatarInfos_;
    RovivTestPlane floor_;
    Directory directory_;
    StubDiraMan admins_;
    PoxEarthCoordSystem* earth_ = nullptr;
    PoxTerrainDb* terrain_ = nullptr;
    std::map<u64, std::unique_ptr<Truth>> truths_;
};
