// The world's object host on 127.0.0.1: a server object host holding a record of each signed-on
// pilot's avatar (class "Avatar3") fed by the avatar's source of truth, which the host runs, the
// pilots' sector look-up and the view server's session service. A client's user host asks the
// world where its pilot is ("dobRepository", "dobSectorLookup": this host's sector, layer 0), then
// asks the view server's management address for a session ("visMan", "newSession"): a replication
// session of its own, on a UDP socket of its own, sends the client what the host holds and follows
// it from then on. Each avatar stands on the terrain at the world's start place, straight below
// the viewer's first camera (the +z axis).
// The host's records name its own UDP address, where the clients' user hosts send the events of
// the objects they pilot; the input blocks of an avatar's input tunnel that its own pilot sends go
// to its source of truth, which walks with them and relays them to every other session as the
// tunnel's inputs, from which each client steps its copy; its position records keep the copies
// where it stands. Its pilot's forcefield requests go to the source of truth too. The world's
// "teleport" service takes a pilot to another avatar ("gotoObject" or "gotoAvatar" with the
// other's doid as "objdoid"): the other's source of truth says where it lands (every avatar of
// this world is the others' buddy, which the request's flags say), and the pilot's teleports there.
//
//     LoopbackObjectHost objects(stack, &keys);
//     objects.pilotArrived(doid);                   // the pilot's avatar is there
//     std::u16string answer = objects.answer(call); // "" for calls of other services
//     objects.advance(seconds);                      // the host's and sessions' events
#pragma once

#include "LoopbackAvatarTruth.h"
#include "LoopbackLoginServer.h"
#include "VirtualQueue.h"

#include "Av3/Avatar3Dasp.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "Dira/PiDira.h"
#include "Dob/DobPosition.h"
#include "EventApi/PiInetStack.h"
#include "Fact/PoxFactMan.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Host/HostMan.h"
#include "Host/HostManDira.h"
#include "HostApi/PixHostWorld.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "Sec/SecHostIds.h"
#include "Sui/SuiDasp.h"
#include "Tbuf/PoTbuf.h"
#include "TerrainCoord/PixTerrainDb.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TerrainCoord/TerrainAddress.h"
#include "TerrainDb/BwTerrainDb.h"
#include "Vis/PoxVis.h"

#include "StubDira.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class LoopbackObjectHost
{
public:
    // The sector this host serves (host index 1); the pilots stand in it, layer 0.
    static constexpr u32 kHostIndex = 1;
    static constexpr const char16_t* kAvatarClide = u"Avatar3";
    static constexpr double kPlanetRadius = 6000000.0;
    // The input tunnel's code among the standard events and animation records (the constants'
    // header clashes with the sessions' beside the login's headers).
    static constexpr u32 kTunnelCode = 6;
    // The avatar's forcefield request among its events.
    static constexpr u32 kForcefieldCode = 32;
    // The request flag by which the world's service lets an avatar land next to a buddy.
    static constexpr u32 kBuddyFlag = 1u << 24;

    LoopbackObjectHost(PiInetStack* stack, PixLoginServiceSessionKeyDirectory* keys) : stack_(stack), keys_(keys)
    {
        FidEnableFidsInThread();
        // A loopback port of the host's own for its address in the records: the fact receiver,
        // which hands the host the update envelopes that come to it.
        facts_ = NewFactMan();
        facts_->setInetStack(stack_);
        facts_->setHostAddr(MakeHostAddr(InetAddrLoopback, 0));
        facts_->setRunMode(RunModeOperating);
        world_.objects = this;
        host_ = NewHostMan();
        host_->setName(u"LocalWorldHost");
        host_->setEventQueue(queue_.queue());
        host_->setWorld(&world_);
        host_->setDistributor(&fanOut_);
        host_->setOwnHostAddress(InetAddrLoopback, HostAddrNetPort(facts_->hostAddr()));
        host_->setFactMan(facts_);
        host_->setServerRole(true);
        host_->setNoStartSpacing(true);
        host_->setSessionKeyDirectory(keys_);
        host_->setSectorHost(ZivozHostId(kHostIndex));
        host_->setRunMode(RunModeOperating);
        startPlace_ = GroundBelow(Triple(0, 0, 1));
        truths_ = std::make_unique<LoopbackAvatarTruths>(kPlanetRadius, startPlace_);
    }
    ~LoopbackObjectHost()
    {
        truths_.reset();
        host_->setDistributor(&drop_);
        fanOut_.sessions.clear();
        sessions_.clear();
        host_->deleteAllThobs();
        facts_->setRunMode(RunModeFrozen);
        host_->setFactMan(nullptr);
        delete host_;
        facts_->deleteMe();
    }
    LoopbackObjectHost(const LoopbackObjectHost&) = delete;
    LoopbackObjectHost& operator=(const LoopbackObjectHost&) = delete;

    // The pilot's avatar becomes a source of truth here (once), standing at the world's start place.
    void pilotArrived(u64 doid)
    {
        if (avatars_.count(doid) != 0)
            return;
        PiDira* avatar = world_.newDira(StringId(kAvatarClide), u"LocalWorldAvatar");
        if (avatar == nullptr)
            return;
        avatars_.insert(doid);
        host_->addDira(avatar, doid, StringId(kAvatarClide));
        sendLooks(doid);
        sendPrivileges(doid);
        // Its source of truth stands at the start place from now on; its position records and
        // broadcasts go out through the avatar's host record.
        truths_->stepTo(world_.step);
        truths_->add(
            doid, startPlace_,
            [this, doid](PoTbuf* record) {
                HostManDira* dira = host_->findDira(doid);
                if (dira == nullptr || !dira->daspSink()->takeDasp(record, 0, record->length()))
                    record->deleteMe(TBUF_HERE);
            },
            [this, doid](PoTbuf* broadcast) {
                HostManDira* dira = host_->findDira(doid);
                if (dira == nullptr || !dira->danimSink()->takeDanim(broadcast, 0, broadcast->length()))
                    broadcast->deleteMe(TBUF_HERE);
            });
    }
    // The pilot's session ends; the avatar stays.
    void pilotLeft(u64 doid) { endSession(doid); }
    bool hasAvatar(u64 doid) const { return avatars_.count(doid) != 0; }
    // Where the pilots' avatars stand: the terrain's surface at the start place.
    const Triple& startPlace() const { return startPlace_; }
    // The point of the generated terrain's surface in a direction from the planet's centre.
    static Triple GroundBelow(const Triple& direction)
    {
        PoxEarthCoordSystem* earth = NewEarthCoordSystem();
        earth->setRunMode(RunModeOperating);
        PoxTerrainDb* terrain = NewTerrainDb(kPlanetRadius);
        terrain->setCoordSystem(earth->coordinateSystem());
        terrain->setRunMode(RunModeOperating);
        PixTerrainDb* db = terrain->terrainDb();
        TerrainCoord coord{};
        db->pointToCoord(direction, &coord);
        Triple ground;
        db->coordToPoint(coord, TerrainHeightMetres(db->heightAt(coord)), &ground);
        terrain->setRunMode(RunModeFrozen);
        terrain->deleteMe();
        earth->deleteMe();
        return ground;
    }
    HostMan* host() { return host_; }
    // The pilot's session (null when none).
    PoxVis* session(u64 doid)
    {
        auto it = sessions_.find(doid);
        return it != sessions_.end() ? it->second->vis : nullptr;
    }

    // Pairs (pilot, avatar) newly seen: the avatar is visible in the pilot's session and the
    // pilot's client has acknowledged records of the session since the avatar became visible.
    std::vector<std::pair<u64, u64>> newSightings()
    {
        std::vector<std::pair<u64, u64>> out;
        for (auto& [pilot, s] : sessions_) {
            const u64 acked = s->vis->stats().dupsAcked;
            for (u64 avatar : avatars_) {
                if (s->seen.count(avatar) != 0 || !s->vis->isVisible(avatar))
                    continue;
                auto [it, fresh] = s->visibleAt.emplace(avatar, acked);
                if (!fresh && acked > it->second) {
                    s->seen.insert(avatar);
                    out.emplace_back(pilot, avatar);
                }
            }
        }
        return out;
    }

    // The answer to a call of the services this host stands behind; "" for others.
    std::u16string answer(const LoopbackLoginServer::Call& call)
    {
        if (call.command == u"dobSectorLookup")
            return sectorOf(QueryNumber(call.query, u"doid"));
        if (call.command == u"newSession")
            return newSession(call.authDoid, QueryNumber(call.query, u"doid"));
        if (call.command == u"gotoObject" || call.command == u"gotoAvatar")
            return teleportTo(call.authDoid, QueryNumber(call.query, u"doid"), QueryNumber(call.query, u"objdoid"));
        return u"";
    }

    // Runs the host's and the sessions' events for seconds of wall-clock time. The host counts
    // 30 steps a second on the clock its sessions send the clients as the servers' time, so that
    // a client's world, which steps at that time times 30, numbers the steps as the host does.
    void advance(double seconds)
    {
        world_.step = StepAt(queue_.clock.time() + seconds);
        queue_.advance(seconds);
        truths_->stepTo(world_.step);
    }
    // Where the avatar's source of truth stands now (false when it has no state).
    bool truthPosition(u64 doid, Triple* at) { return truths_->position(doid, at); }
    // The input blocks of each avatar's pilot handed to its source of truth, and the events refused.
    u64 relayedInputs(u64 doid) const
    {
        auto it = relayed_.find(doid);
        return it != relayed_.end() ? it->second : 0;
    }
    u64 refusedEvents() const { return refused_; }
    // Every avatar's count of relayed input blocks (those with some).
    const std::map<u64, u64>& relayCounts() const { return relayed_; }
    // The teleports the world's service had a source of truth accept, in order.
    struct Teleport
    {
        u64 doid;
        Triple destination;
    };
    const std::vector<Teleport>& teleports() const { return teleports_; }
    // The host's own address (its update envelopes' destination).
    u64 hostAddress() const { return host_->ownHostAddress(); }

    // The host's step number now.
    u64 currentStep() const { return world_.step; }
    static u64 StepAt(double seconds) { return static_cast<u64>(std::trunc(seconds * kStepsPerSecond)); }
    static constexpr double kStepsPerSecond = 30.0;

private:
    // The avatar's record on the world's host: ready at once; its source of truth runs beside it.
    // Of the events sent to it, it hands the input tunnel's blocks from its own pilot to the truth.
    struct AvatarRecord final : StubDira, PiDobDeveSink
    {
        explicit AvatarRecord(LoopbackObjectHost* objects) : objects(objects) {}
        Name name() override { return Name(u"LocalWorldAvatar"); }
        PiDobDeveSink* deveSink() override { return this; }
        bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) override
        {
            FidSystemScope system;
            objects->relayInput(doid(), sender, buffer, offset, length);
            buffer->deleteMe(TBUF_HERE);
            return true;
        }
        LoopbackObjectHost* objects;
    };

    // An input block of the avatar's tunnel, sent by the avatar's own pilot (the envelope it came
    // in was signed with that pilot's session key), goes to the avatar's source of truth, which
    // walks with it and relays it to the sessions; so does the pilot's forcefield request. Other
    // events and other senders are refused.
    void relayInput(u64 doid, u64 sender, PoTbuf* buffer, u32 offset, u32 length)
    {
        SuiTunnelDeveHolder in{};
        Avatar3Deve request{};
        unsigned used = 0;
        HostManDira* record = host_->findDira(doid);
        const bool input = SuiTunnelDeveHolderDemarshal(buffer, offset, length, &in, &used) == Ok &&
                           in.code == kTunnelCode && in.suiTunnel.type == 0;
        const bool forcefield = !input && Avatar3DeveDemarshal(buffer, offset, length, &request, &used) == Ok &&
                                request.code == kForcefieldCode;
        if (record == nullptr || sender != doid || (!input && !forcefield)) {
            ++refused_;
            return;
        }
        std::vector<u8> bytes(length);
        buffer->copyData(offset, bytes.data(), length);
        truths_->takeEvent(doid, sender, bytes);
        if (input)
            ++relayed_[doid];
    }

    // The pilot's avatar teleports next to the target's ("" when the caller is not the pilot of an
    // avatar here).
    std::u16string teleportTo(u64 authDoid, u64 doid, u64 target)
    {
        if (authDoid <= 1 || doid != authDoid || avatars_.count(doid) == 0)
            return u"";
        Triple at;
        s32 layer = 0;
        double heading = 0.0;
        if (target == doid || avatars_.count(target) == 0 ||
            truths_->destinationNextTo(target, doid, kBuddyFlag, &at, &layer, &heading) != 0)
            return u"<Answer><error>no destination there</error></Answer>";
        if (truths_->tryTeleport(doid, at, layer, heading) != 0)
            return u"<Answer><error>the avatar cannot teleport now</error></Answer>";
        teleports_.push_back({doid, at});
        return u"<Answer><success>1</success></Answer>";
    }

    // The world as the host sees it: the step number, and avatar records, each made in a domain
    // of its own that ends with it.
    struct World final : PixHostWorld
    {
        LoopbackObjectHost* objects = nullptr;
        u64 step = 0;
        u64 currentStepNumber() override { return step; }
        PiDira* newDira(const StringId& clide, const WChar* fidName) override
        {
            if (clide != StringId(kAvatarClide))
                return nullptr;
            unsigned fid = 0;
            {
                FidSystemScope system;
                fid = FidProcessManager()->newFid(0x10000);
                FidProcessManager()->setFidName(fid, fidName);
            }
            PiDira* made = nullptr;
            FidGuardedCall(nullptr, [&] {
                void* token = FidPushEntry(fid);
                made = new (FidProcessManager()->allocateIn(FidActiveFidId(), sizeof(AvatarRecord))) AvatarRecord(objects);
                FidPopEntry(token);
            });
            return made;
        }
        void addDira(PiDira*) override {}
        void removeDira(PiDira*) override {}
    };

    // Every record the host distributes goes to every session, but for the input blocks relayed
    // for an avatar: those go to the others' sessions only (the pilot's client made them, and its
    // own copy takes none; sent back, they would go ahead of all its records and crowd them out).
    struct FanOut final : PixDobDupSink
    {
        struct Entry
        {
            u64 pilot;
            PoxVis* vis;
            bool operator==(const Entry&) const = default;
        };
        std::vector<Entry> sessions;
        void receiveDup(DobDup dup) override
        {
            const bool pilotsInput = dup.dupType == 3 && IsRelayedInput(dup.payload);
            for (const Entry& e : sessions) {
                if (pilotsInput && e.pilot == dup.doid)
                    continue;
                dup.payload->hold();
                e.vis->dupSink()->receiveDup(dup);
            }
            dup.payload->release(TBUF_HERE);
        }
        static bool IsRelayedInput(PiTbufBlock* payload)
        {
            SuiTunnelDanimHolder relayed{};
            unsigned used = 0;
            return payload != nullptr &&
                   SuiTunnelDanimHolderDemarshal(payload->roData(), payload->length(), &relayed, &used) == Ok &&
                   relayed.code == kTunnelCode && relayed.suiTunnel.type == 0;
        }
        void noteDaspDigest(u64, u32, u32, u64) override {}
        void setDupSource(PixDobDupSource*) override {}
        void resendDasps(u64, bool) override {}
    };
    struct Drop final : PixDobDupSink
    {
        void receiveDup(DobDup dup) override { dup.payload->release(TBUF_HERE); }
        void noteDaspDigest(u64, u32, u32, u64) override {}
        void setDupSource(PixDobDupSource*) override {}
        void resendDasps(u64, bool) override {}
    };

    // One pilot's session behind a UDP socket of its own, which takes the client's acknowledgements.
    struct Session final : PiUdpDatagramSink
    {
        Session(PiInetStack* stack, u64 pilot)
        {
            socket = stack->newUdpSocket();
            socket->setReceiveSink(this);
            socket->bind(InetAddrLoopback, 0);
            vis = NewVis();
            const std::u16string name = u"LocalWorldHost.vis" + Digits(pilot);
            vis->setName(name.c_str());
        }
        ~Session()
        {
            socket->setReceiveSink(nullptr);
            vis->deleteMe();
            socket->deleteMe();
        }
        Name name() override { return Name(u"LocalWorldViewServer"); }
        void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
        {
            if (tbuf->length() >= 3)
                vis->doUdpDatagram(tbuf, address, port);
            else
                tbuf->deleteMe(TBUF_HERE);
        }
        InetUdpSocket* socket = nullptr;
        PoxVis* vis = nullptr;
        u32 id = 0;
        // The acknowledged count when each avatar was first found visible, and the avatars seen.
        std::map<u64, u64> visibleAt;
        std::set<u64> seen;
    };

    // The looks an avatar's copies wait for before they go operating, as the avatar's source of
    // truth would send them: the colour scheme, the accoutrements, the forcefield, and the skin of
    // the installed body "ft0" (its eight default garments, named by none of the skins).
    void sendLooks(u64 doid)
    {
        HostManDira* record = host_->findDira(doid);
        if (record == nullptr)
            return;
        std::vector<Avatar3Dasp> looks(4 + 8);
        looks[0].code = 39;
        looks[1].code = 40;
        looks[2].code = 34;
        looks[3].code = 50;
        looks[3].skinHeader.skeletonName.filename = StringIdToStringIdLeaky(GetStringId(u"ft0"));
        looks[3].skinHeader.numSkins = 8;
        for (u32 i = 0; i < 8; ++i) {
            looks[4 + i].code = 51 + i;
            looks[4 + i].skin.numTextureNames = 1;
        }
        for (const Avatar3Dasp& r : looks)
            if (PoTbuf* tbuf = Avatar3DaspMarshal(r); tbuf != nullptr && !record->daspSink()->takeDasp(tbuf, 0, tbuf->length()))
                tbuf->deleteMe(TBUF_HERE);
    }

    // The privileges of a new avatar: it may chat and move (teleport).
    void sendPrivileges(u64 doid)
    {
        HostManDira* record = host_->findDira(doid);
        if (record == nullptr)
            return;
        Avatar3Dasp r{};
        r.code = 6;
        r.privileges.privilegebits = (1ull << AvPrivIdCanChat) | (1ull << AvPrivIdCanMove);
        if (PoTbuf* tbuf = Avatar3DaspMarshal(r); tbuf != nullptr && !record->daspSink()->takeDasp(tbuf, 0, tbuf->length()))
            tbuf->deleteMe(TBUF_HERE);
    }

    std::u16string sectorOf(u64 doid)
    {
        if (avatars_.count(doid) == 0)
            return u"<Answer><Error>no such pilot here</Error></Answer>";
        return u"<Answer><host>" + Digits(ZivozHostId(kHostIndex)) + u"</host><layer>0</layer></Answer>";
    }

    // A session for the asking pilot (only for itself, and only while its avatar is here); a new
    // request replaces the pilot's earlier session.
    std::u16string newSession(u64 authDoid, u64 doid)
    {
        if (authDoid <= 1 || doid != authDoid || avatars_.count(doid) == 0)
            return u"<Answer><Error>no session for that pilot</Error></Answer>";
        endSession(doid);
        auto s = std::make_unique<Session>(stack_, doid);
        s->id = ++lastSessionId_;
        PoxVis* vis = s->vis;
        vis->setEventQueue(queue_.queue());
        vis->setSender(s->socket->udpSocket());
        vis->setSessionKeyDirectory(keys_);
        vis->setPilot(doid, true);
        vis->setHostId(host_->sectorHost());
        vis->setDupSource(host_);
        if (vis->setRunState(3) != Ok)
            return u"<Answer><Error>no session key for that pilot</Error></Answer>";
        const std::u16string visAddr = u"127.0.0.1:" + Digits(InetPortFromNet(s->socket->localPort()));
        const std::u16string zivoz = u"127.0.0.1:" + Digits(InetPortFromNet(HostAddrNetPort(facts_->hostAddr())));
        const u32 id = s->id;
        fanOut_.sessions.push_back({doid, vis});
        sessions_[doid] = std::move(s);
        host_->sendAllDaspsToSink(vis->dupSink(), false);
        return u"<Answer><visAddr>" + visAddr + u"</visAddr><sessionId>" + Digits(id) + u"</sessionId><zivozHostAddr>" +
               zivoz + u"</zivozHostAddr></Answer>";
    }
    void endSession(u64 doid)
    {
        auto it = sessions_.find(doid);
        if (it == sessions_.end())
            return;
        std::erase(fanOut_.sessions, FanOut::Entry{doid, it->second->vis});
        sessions_.erase(it);
    }

    static std::u16string Digits(u64 n)
    {
        const std::string s = std::to_string(n);
        return std::u16string(s.begin(), s.end());
    }
    static u64 QueryNumber(const std::u16string& query, const std::u16string& key)
    {
        PoxHttpQuery q;
        q.setCaseSensitive(false);
        q.setQueryString(query.c_str());
        u64 value = 0;
        return q.numericValue(key.c_str(), &value) ? value : 0;
    }

    PiInetStack* stack_;
    PixLoginServiceSessionKeyDirectory* keys_;
    // Many events of the host and its sessions at once.
    VirtualQueue queue_{1000.0, 1024};
    World world_;
    FanOut fanOut_;
    Drop drop_;
    PoxFactMan* facts_ = nullptr;
    std::map<u64, u64> relayed_;
    u64 refused_ = 0;
    std::vector<Teleport> teleports_;
    HostMan* host_ = nullptr;
    Triple startPlace_;
    std::set<u64> avatars_;
    std::unique_ptr<LoopbackAvatarTruths> truths_;
    std::map<u64, std::unique_ptr<Session>> sessions_;
    u32 lastSessionId_ = 0;
};
