// A client user host on loopback: the host in client role with a real connection maker
// (UhostSectorConnector) over the vis client's loopback set-up, whose view server is A, and a
// second view server B; the set-up's own vis client is not used. A server host's replication
// session may stand behind a view server (SessionIntake hands it the acknowledgements).
#pragma once

#include "Uhost/UhostSectorConnector.h"

#include "Dob/DobDupSinkNull.h"
#include "Dob/DobFunctions.h"
#include "Host/HostMan.h"
#include "Host/HostManDira.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Vis/PoxVis.h"

#include "VisLoopbackFixture.h"

#include <functional>
#include <memory>
#include <string>

namespace uhosttest {

using vistest::Bytes;
using vistest::kPilot;
using vistest::kSessionId;
using vistest::RouterKind;
using vistest::ViewServer;
using vistest::VisLoopback;

// The cluster's answer to where the pilot is: the ihost of host index 3, layer 0.
struct PilotLookup final : PixHostSectorLookup
{
    struct Request final : PixRequest
    {
        PixDobClusterSectorUser* user;
        explicit Request(PixDobClusterSectorUser* u) : user(u) {}
        void startRequest() override
        {
            PixDobClusterSectorUser* u = user;
            delete this;
            u->onDobClusterSectorFound(ZivozHostId(3), 0);
        }
        void cancelRequest() override { delete this; }
    };
    PixRequest* lookUpSectorOfDoid(u64, PixDobClusterSectorUser* user) override { return new Request(user); }
};

// The server side of the view server: acknowledgements go to the session.
struct SessionIntake final : PiUdpDatagramSink
{
    PoxVis* vis = nullptr;
    Name name() override { return Name(u"SessionIntake"); }
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        if (vis != nullptr && tbuf->length() >= 3)
            vis->doUdpDatagram(tbuf, address, port);
        else
            tbuf->deleteMe(TBUF_HERE);
    }
};

// An object's own record: its code, the step, then the payload.
inline Bytes ObjectRecord(u32 code, u64 step, Bytes payload)
{
    Bytes out{static_cast<u8>(code), 0, 0};
    out.insert(out.end(), payload.begin(), payload.end());
    DobSetStepNumber(out.data(), static_cast<u32>(out.size()), step);
    return out;
}

// The vis client's loopback set-up (its view server is A) with a second view server B; the
// set-up's own vis client is not used.
class UhostLoopback : public VisLoopback
{
protected:
    void SetUp() override
    {
        VisLoopback::SetUp();
        client->deleteMe();
        client = nullptr;
        visMan.hold = true;
        serverB = new ViewServer(stack);
        cache.putVisMgmtAddr(ViewServerHostId(3), local.address);
        cache.putVisMgmtAddr(ViewServerHostId(5), local.address);

        distributor = NewDobDupSinkNull();
        host = NewHostMan();
        connector = std::make_unique<UhostSectorConnector>(host);
        host->setName(u"uhost");
        host->setEnvironment(env);
        host->setEventQueue(local.vq.queue());
        host->setDistributor(distributor);
        host->setServerRole(false);
        host->setSessionKeyDirectory(&keys);
        host->setVisClientRouterSource(routerFactory());
        connector->setVisMgmtAddrCache(&cache);
        host->setSectorConnector(connector.get());
        host->setSectorLookup(&lookup);
        host->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // The connections go before the routers and servers they use.
        host->setSectorConnector(nullptr);
        delete host;
        connector.reset();
        distributor->deleteMe();
        delete serverB;
        VisLoopback::TearDown();
    }

    // Three hosts with their vis clients and sessions keep more events than a queue's default
    // room: the services' queue is made anew with more, before anything is scheduled on it.
    void enlargeServicesQueue()
    {
        local.vq.scheduler->deleteMe();
        local.vq.scheduler = NewEventScheduler();
        local.vq.scheduler->setTimeClock(&local.vq.clock);
        local.vq.scheduler->setCapacity(256);
        local.factory->setEventQueue(local.vq.queue());
    }

    // An operating server host at address, serving sectorHost's sector of map, on the services'
    // queue and request factory.
    HostMan* newServerHost(const WChar* name, u64 address, PixHostWorld* world, u32 sectorHost, PiSectorMap* map,
                           PixDobDupSink* distributor)
    {
        HostMan* h = NewHostMan();
        h->setName(name);
        h->setEventQueue(local.vq.queue());
        h->setWorld(world);
        h->setDistributor(distributor);
        h->setOwnHostAddress(HostAddrInetAddr(address), HostAddrNetPort(address));
        h->setServerRole(true);
        h->setNoStartSpacing(true);
        h->setRequestFactory(local.factory);
        h->setSectorMap(map);
        h->setSectorHost(sectorHost);
        h->setRunMode(RunModeOperating);
        return h;
    }

    // Answers the held session request with the server's address; true once the client is on it.
    bool connectTo(PoxVisClient* c, ViewServer* s, u16 zivozPort)
    {
        return connectTo(c, s, "127.0.0.1:" + std::to_string(zivozPort));
    }
    // The same, naming the ihost behind the view server by its address text.
    bool connectTo(PoxVisClient* c, ViewServer* s, const std::string& zivozHostAddr)
    {
        local.settle();
        if (!pump([&] { return !visMan.held.empty(); }))
            return false;
        const std::string text = "<Answer><visAddr>127.0.0.1:" + std::to_string(InetPortFromNet(s->port())) +
                                 "</visAddr><sessionId>" + std::to_string(kSessionId) +
                                 "</sessionId><zivozHostAddr>" + zivozHostAddr + "</zivozHostAddr></Answer>";
        visMan.answer.assign(text.begin(), text.end());
        visMan.answerHeld();
        local.settle();
        return pump([&] { return c->isConnected() && c->visAddr() == s->address(); });
    }

    // The client's port, from its first acknowledgement to the server.
    u16 clientPortOn(ViewServer* s)
    {
        local.vq.advance(0.2);
        pump([&] { return !s->received.empty(); });
        return s->received.empty() ? 0 : HostAddrNetPort(s->received.front().source);
    }

    void send(ViewServer* s, u16 port, PoxVisClient* c, const Bytes& vdu)
    {
        const u32 before = c->connectionStats().packets;
        s->sendRaw(vdu, port);
        pump([&] { return c->connectionStats().packets != before; });
        local.settle();
    }

    // Lets virtual time pass in small steps.
    void runFor(double seconds)
    {
        for (double t = 0; t < seconds - 1e-9; t += 0.25) {
            stack->poll(0);
            local.vq.advance(0.25);
        }
    }

    HostSectorRecord* record(u32 hostId) { return host->sectors().find(hostId); }

    // Runs the sessions' and hosts' events in steps of a world step, polling the sockets, until
    // pred holds; at most the seconds of virtual time.
    bool stepUntil(const std::function<bool()>& pred, double seconds = 3.0)
    {
        for (double t = 0; t < seconds; t += 1.0 / 30) {
            if (pred())
                return true;
            local.vq.advance(1.0 / 30);
            for (int k = 0; k < 3; ++k)
                stack->poll(0.001);
        }
        return pred();
    }

    // The view server's management service asks the server host for a session for the pilot
    // (once the client's request is held), or with pilot 0 for the asking host viewHost (an
    // adjacent host's connection, which asks with no login doid): the session sends the host's
    // dups through the view server's socket and takes its acknowledgements through intake; the
    // host sends it what it holds and distributes to it from then on. A request that asks for
    // the server secrets gets them. Null when no such request came or no key was found.
    PoxVis* openSession(HostMan* serverHost, ViewServer* through, SessionIntake* intake, u64 pilot = kPilot,
                        u32 viewHost = 0, PiSectorMap* map = nullptr)
    {
        local.settle();
        if (!pump([&] { return !visMan.held.empty(); }) || visMan.calls.back().authDoid != (pilot != 0 ? pilot : 1))
            return nullptr;
        PoxVis* session = NewVis();
        const std::u16string name = std::u16string(serverHost->hostName()) + u".vis";
        session->setName(name.c_str());
        session->setEventQueue(local.vq.queue());
        session->setSender(through->sender());
        session->setSessionKeyDirectory(&keys);
        session->setPilot(pilot, pilot != 0);
        session->setViewHost(viewHost);
        session->setHostId(serverHost->sectorHost());
        session->setSectorMap(map);
        session->setDupSource(serverHost);
        PoxHttpQuery asked;
        asked.setQueryString(visMan.calls.back().query.c_str());
        u64 secrets = 0;
        if (asked.numericValue(u"sendServerSecret", &secrets) && secrets != 0)
            session->setOption(2, true);
        intake->vis = session;
        through->forward = intake;
        if (session->setRunState(3) != Ok) {
            session->deleteMe();
            return nullptr;
        }
        serverHost->setDistributor(session->dupSink());
        serverHost->sendAllDaspsToSink(session->dupSink(), false);
        return session;
    }

    ViewServer* serverB = nullptr;
    PilotLookup lookup;
    DobDupSinkNull* distributor = nullptr;
    HostMan* host = nullptr;
    std::unique_ptr<UhostSectorConnector> connector;
};

}  // namespace uhosttest
