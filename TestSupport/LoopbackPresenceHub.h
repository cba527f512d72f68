// A presence server for tests: control id WhosOnline on the server half of a real channel
// connection per signed-on avatar (the connection's point doid). It keeps each avatar's
// availability, answers a registration with the subject's availability at once and on every
// later change, and tells of log-ins and log-outs (a connection attached or detached): types 3/4
// to every avatar whose buddy set holds the avatar, 8/9 to those registered for it; an avatar
// that logs in hears type 3 of each buddy already there. Buddy sets
// come from the test or from the host-mode group manager's "Buddy<doid>" groups.
//
//     LoopbackPresenceHub hub;
//     hub.attach(serverHalf);                     // the avatar logs in
//     hub.detach(serverHalf);                     // ... and out, before the connection goes
#pragma once

#include "EtpConnection/PixEtpConnection.h"
#include "Group/PoxGroupManager.h"
#include "Http/HttpText.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"
#include "WhosOnlineMessage/WhosOnlineMessage.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class LoopbackPresenceHub
{
public:
    LoopbackPresenceHub() = default;
    ~LoopbackPresenceHub()
    {
        for (auto& s : sessions_)
            s->release();
    }
    LoopbackPresenceHub(const LoopbackPresenceHub&) = delete;
    LoopbackPresenceHub& operator=(const LoopbackPresenceHub&) = delete;

    // --- Test controls ------------------------------------------------------------------------

    // Buddy sets given by the test; an avatar without one reads its "Buddy<doid>" group of the
    // group manager when one is set.
    std::map<u64, std::set<u64>> buddies;
    PoxGroupManager* groups = nullptr;
    // Sent to an avatar when its connection is attached.
    std::optional<std::pair<bool, u8>> idleSettings;
    // Availability given to an avatar that logs in.
    u8 availabilityAtLogIn = 0;
    // The client type sent with log-ins.
    u8 clientType = 2;
    // Records received, as "type first second byte".
    std::vector<std::string> received;

    u8 availability(u64 doid) const
    {
        auto it = availability_.find(doid);
        return online(doid) && it != availability_.end() ? it->second : 4;
    }
    bool online(u64 doid) const
    {
        return std::any_of(sessions_.begin(), sessions_.end(), [&](auto& s) { return s->doid == doid; });
    }

    // Sends a record, or raw bytes, to the signed-on avatar.
    void sendRecord(u64 to, const WhosOnlineMessage& m)
    {
        for (auto& s : sessions_)
            if (s->doid == to)
                s->send(m);
    }
    void sendRaw(u64 to, const std::string& bytes)
    {
        for (auto& s : sessions_)
            if (s->doid == to)
                s->sendChain(bytes);
    }

    // Tells the avatar the availability of each of its buddies signed on (a program that heard
    // of them before its buddy list was in takes them from this).
    void tellBuddiesOnline(u64 doid)
    {
        for (u64 buddy : buddySet(doid))
            if (buddy != doid && online(buddy))
                for (auto& s : sessions_)
                    if (s->doid == doid)
                        notify(s.get(), buddy);
    }

    // --- Channel ------------------------------------------------------------------------------

    // The avatar of the connection logs in.
    void attach(PixEtpConnection* connection)
    {
        const u64 doid = connection->connectionPointDoid();
        sessions_.push_back(std::make_unique<Session>(this, connection, doid));
        Session* s = sessions_.back().get();
        availability_[doid] = availabilityAtLogIn;
        if (idleSettings) {
            WhosOnlineMessage m{};
            m.type = WhosOnlineMessageTypeAvailabilityIdleSettings;
            m.idle.idleEnabled = idleSettings->first;
            m.idle.idleMinutes = idleSettings->second;
            s->send(m);
        }
        tellLogIn(doid, true);
        // The avatar hears of its buddies already signed on.
        WhosOnlineMessage in{};
        in.type = WhosOnlineMessageTypeLogIn;
        in.availability = clientType;
        for (u64 buddy : buddySet(doid))
            if (buddy != doid && online(buddy)) {
                in.subjectDoid = buddy;
                s->send(in);
            }
    }
    // The connection goes: the avatar logs out.
    void detach(PixEtpConnection* connection)
    {
        auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](auto& s) { return s->connection == connection; });
        if (it == sessions_.end())
            return;
        const u64 doid = (*it)->doid;
        (*it)->release();
        sessions_.erase(it);
        std::erase_if(watchers_, [&](const auto& w) { return w.first == doid; });
        if (!online(doid))
            tellLogIn(doid, false);
    }

private:
    class Session final : public PixEtpSession
    {
    public:
        Session(LoopbackPresenceHub* hub, PixEtpConnection* c, u64 d) : connection(c), doid(d), hub_(hub)
        {
            endpoint_ = connection->newEtpEndpoint(EtpControlIdWhosOnline, this);
        }
        void receiveTbufChain(PoTbufChain* chain) override
        {
            WhosOnlineMessage m{};
            const bool ok = DecodeTbufChainIntoWhosOnlineMessage(chain, &m);
            TbufChainDelete(chain, TBUF_HERE);
            if (ok)
                hub_->receive(this, m);
        }
        void onEtpConnectionClosed() override { endpoint_ = nullptr; }
        void send(const WhosOnlineMessage& m)
        {
            if (endpoint_ != nullptr)
                endpoint_->sendTbufChain(EncodeWhosOnlineMessage(&m));
        }
        void sendChain(const std::string& bytes)
        {
            if (endpoint_ == nullptr)
                return;
            endpoint_->sendTbufChain(HttpChainFromBytes(bytes.data(), bytes.size()));
        }
        void release()
        {
            if (endpoint_ != nullptr) {
                PixEtpEndpoint* e = endpoint_;
                endpoint_ = nullptr;
                e->releaseEtpEndpoint();
            }
        }
        PixEtpConnection* connection;
        u64 doid;

    private:
        LoopbackPresenceHub* hub_;
        PixEtpEndpoint* endpoint_ = nullptr;
    };

    void receive(Session* from, const WhosOnlineMessage& m)
    {
        const bool idle = m.type == WhosOnlineMessageTypeAvailabilityIdleSettings;
        const bool short5 = m.type == WhosOnlineMessageTypeSetAvailability;
        received.push_back(std::to_string(m.type) + " " + std::to_string(idle || short5 ? 0 : m.requesterDoid) + " " +
                           std::to_string(m.subjectDoid) + " " + std::to_string(m.availability));
        switch (m.type) {
        case WhosOnlineMessageTypeRegisterForAvailabilityInfo:
            watchers_.push_back({from->doid, m.subjectDoid});
            notify(from, m.subjectDoid);
            break;
        case WhosOnlineMessageTypeUnregisterForAvailabilityInfo: {
            auto it = std::find(watchers_.begin(), watchers_.end(), std::pair<u64, u64>{from->doid, m.subjectDoid});
            if (it != watchers_.end())
                watchers_.erase(it);
            break;
        }
        case WhosOnlineMessageTypeSetAvailability:
            availability_[from->doid] = m.availability;
            notifyWatchers(from->doid);
            break;
        default:
            break;
        }
    }
    void notify(Session* to, u64 subject)
    {
        WhosOnlineMessage n{};
        n.type = WhosOnlineMessageTypeNotifyAvailability;
        n.subjectDoid = subject;
        n.availability = availability(subject);
        to->send(n);
    }
    void notifyWatchers(u64 subject)
    {
        for (const auto& [watcher, watched] : std::vector<std::pair<u64, u64>>(watchers_)) {
            if (watched != subject)
                continue;
            for (auto& s : sessions_)
                if (s->doid == watcher)
                    notify(s.get(), subject);
        }
    }
    std::set<u64> buddySet(u64 owner)
    {
        auto it = buddies.find(owner);
        if (it != buddies.end())
            return it->second;
        std::set<u64> out;
        if (groups == nullptr)
            return out;
        WChar name[64];
        SnprintfU(name, 64, u"Buddy%lld", static_cast<long long>(owner));
        if (PixGroup* g = groups->groupManager()->findGroupByName(name, owner)) {
            for (u32 i = 0; i < g->memberCount(); ++i)
                out.insert(g->nthMember(i));
        }
        return out;
    }
    void tellLogIn(u64 doid, bool in)
    {
        WhosOnlineMessage m{};
        m.subjectDoid = doid;
        m.availability = in ? clientType : 0;
        for (auto& s : sessions_) {
            if (s->doid == doid)
                continue;
            if (buddySet(s->doid).count(doid) != 0) {
                m.type = in ? WhosOnlineMessageTypeLogIn : WhosOnlineMessageTypeLogOut;
                s->send(m);
            }
            if (std::find(watchers_.begin(), watchers_.end(), std::pair<u64, u64>{s->doid, doid}) != watchers_.end()) {
                m.type = in ? WhosOnlineMessageTypeOtherLogIn : WhosOnlineMessageTypeOtherLogOut;
                s->send(m);
            }
        }
        notifyWatchers(doid);
    }

    std::vector<std::unique_ptr<Session>> sessions_;
    std::map<u64, u8> availability_;
    // (watcher, subject), one per registration.
    std::vector<std::pair<u64, u64>> watchers_;
};
