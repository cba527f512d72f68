// Two avatars' programs (channel connection, property database, groups, customisation stores and
// presence client each) against the loopback property server, a host-mode group manager with
// "PersonalGroups" and its personal groups "Ignore<doid>"/"Buddy<doid>", and the presence hub.
//
//     class MyTest : public AvCustWholeStackFixture {};
//     AvatarProgram& a = program(kA);
//     connect(a.side);
//     pollUntil([&] { return a.avCustGroups()->ready(); });
#pragma once

#include "AvCust/PixAvCustManager.h"
#include "AvCustResource/PixAvCustResource1.h"
#include "Group/test/GroupTestSupport.h"
#include "LoopbackOidpropServer.h"
#include "LoopbackPersonalGroups.h"
#include "Oidprop/PoxOVPClient.h"
#include "Oidprop/PoxOidpropDb.h"
#include "WhosOnlineClient/test/WhosOnlineTestSupport.h"

constexpr u64 kA = 42, kB = 43;

// Offers the host's group manager every server half.
struct HostServices final : PixEtpServiceManager
{
    void addEtpService(PixEtpService* s) override { services.push_back(s); }
    void removeEtpService(PixEtpService* s) override { std::erase(services, s); }
    std::vector<PixEtpService*> services;
};

// The parts of one avatar's program beside its presence client.
struct AvatarProgram
{
    AvatarProgram(PresenceSide& side, LocalServices& local) : side(side)
    {
        groups = NewGroupManager();
        groups->setAvManClientFactory(local.factory);
        groups->setEventQueue(local.vq.queue());
        groups->setEtpServiceManager(&side.services);
        groups->setMode(GroupManagerModeClient);
        groups->setRunMode(RunModeOperating);
        db = NewOidpropDb();
        db->setName(u"db");
        db->setEventQueue(local.vq.queue());
        db->setAvManClientFactory(local.factory);
        db->setFiberTaskFactory(local.fibers);
        db->setHomeDoidInQuery(true);
        ovp = NewOVPClient();
        ovp->setName(u"ovp");
        ovp->setEtpServiceManager(&side.services);
        ovp->setEtpConnectionManager(&side.services);
        ovp->setSingleChannel(true);
        ovp->setEventQueue(local.vq.queue());
        ovp->setOidpropSink(db->asOidpropSink());
        db->setOidpropSource(ovp->asOidpropSource());
        db->startOperating();
        ovp->startOperating();
        SetOidpropManager(side.env->environment(), db->asOidpropManager());
        avCust = NewAvCust1();
        avCust->setGroupManager(groups->groupManager());
        avCust->setAvManClientFactory(local.factory);
        avCust->setEventQueue(local.vq.queue());
        avCust->setEnvironment(side.env->environment());
        avCust->setRunMode(RunModeOperating);
        avCust->setPilotDoid(side.doid);
        side.presence->addWhosOnlineEtpClientUser(&presence);
    }
    ~AvatarProgram()
    {
        for (PixAvCustResource1* s : stores)
            s->deleteMe();
        avCust->deleteMe();
        db->deleteMe();
        ovp->deleteMe();
        groups->deleteMe();
    }
    PixAvCustResource1* store(const WChar* name, PixAvCustResource1User* user)
    {
        PixAvCustResource1* s = avCust->avCustInterfaces()->newAvCustResource();
        s->setResourceName(name);
        s->setAvCustResourceUser(user);
        s->setRunMode(RunModeOperating);
        stores.push_back(s);
        return s;
    }
    PixAvCustGroups* avCustGroups() { return avCust->avCustInterfaces()->avCustGroups(); }

    PresenceSide& side;
    PoxGroupManager* groups;
    PoxOidpropDb* db;
    PoxOVPClient* ovp;
    PixAvCustManager* avCust;
    RecordingPresenceUser presence;
    std::vector<PixAvCustResource1*> stores;
};

struct ReadyUser final : PixAvCustResource1User
{
    void onAvCustResourceReady(PixAvCustResource1*) override { ++ready; }
    void onAvCustResourceSaveSuccess(PixRequest*, PixAvCustResource1*) override { ++saved; }
    void onAvCustResourceSaveFailure(PixRequest*, PixAvCustResource1*) override { ++failed; }
    int ready = 0, saved = 0, failed = 0;
};

inline GroupRow PersonalRow(u64 id, const std::string& name, u64 owner)
{
    GroupRow row;
    row.id = id;
    row.name = name;
    row.owner = owner;
    return row;
}

class AvCustWholeStackFixture : public PresenceFixture
{
protected:
    AvCustWholeStackFixture()
    {
        addressTest.local = local.address;
        host = NewGroupManager();
        host->setAvManClientFactory(local.factory);
        host->setEventQueue(local.vq.queue());
        host->setEtpServiceManager(&hostServices);
        host->setDobHomeService(&local.home);
        host->setLocalHostTest(&addressTest);
        host->setGroupServiceGetter(&getter);
        host->setName(u"host");
        host->setMode(GroupManagerModeHost);
        host->setRunMode(RunModeOperating);
        getter.rows = {PersonalRow(901, "Ignore42", kA), PersonalRow(902, "Buddy42", kA),
                       PersonalRow(911, "Ignore43", kB), PersonalRow(912, "Buddy43", kB)};
        local.homeHere({kA, kB, 901, 902, 911, 912});
        personal = std::make_unique<LoopbackPersonalGroups>(host);
        local.avMan.setAvManSessionFactory(u"PersonalGroups", personal.get());
        local.avMan.setAvManSessionFactory(u"oidpropUpdate", properties.updateService());
        hub.groups = host;
        attachServerHalf = [this](PixEtpConnection* c) {
            properties.attach(c);
            for (PixEtpService* s : std::vector<PixEtpService*>(hostServices.services))
                s->onEtpConnectionOpened(c);
        };
        detachServerHalf = [this](PixEtpConnection* c) { properties.detach(c); };
    }
    ~AvCustWholeStackFixture() override
    {
        dropAll();
        programs.clear();
        host->deleteMe();
    }
    // Polls the sockets and lets the virtual clock run on in steps of 0.1 s (batched lookups,
    // saves and retries wait on it) until done, for at most 30 virtual seconds.
    bool settle(const std::function<bool()>& done)
    {
        for (int i = 0; i < 300; ++i) {
            if (pollUntil(done, 0.01))
                return true;
            local.vq.advance(0.1);
        }
        return done();
    }
    AvatarProgram& program(u64 doid)
    {
        PresenceSide& side = newSide(doid);
        programs.push_back(std::make_unique<AvatarProgram>(side, local));
        return *programs.back();
    }

    LoopbackOidpropServer properties;
    FixtureGroupService getter;
    AddressTest addressTest;
    HostServices hostServices;
    PoxGroupManager* host = nullptr;
    std::unique_ptr<LoopbackPersonalGroups> personal;
    std::vector<std::unique_ptr<AvatarProgram>> programs;
};
