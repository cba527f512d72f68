// Two avatars, A and B, each with its own channel connection, property database, groups,
// customisation stores and presence client, against the loopback property server, a host-mode
// group manager with "PersonalGroups", and the presence hub.
#include "AvCust/PixAvCustManager.h"
#include "AvCustResource/PixAvCustResource1.h"
#include "Group/test/GroupTestSupport.h"
#include "LoopbackOidpropServer.h"
#include "LoopbackPersonalGroups.h"
#include "Oidprop/PoxOVPClient.h"
#include "Oidprop/PoxOidpropDb.h"
#include "WhosOnlineClient/test/WhosOnlineTestSupport.h"

namespace {

constexpr u64 kA = 42, kB = 43;

std::string Text(const WChar* s)
{
    return s == nullptr ? "<null>" : NarrowText(s);
}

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

GroupRow PersonalRow(u64 id, const std::string& name, u64 owner)
{
    GroupRow row;
    row.id = id;
    row.name = name;
    row.owner = owner;
    return row;
}

class AvCustWholeStackTest : public PresenceFixture
{
protected:
    AvCustWholeStackTest()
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
    ~AvCustWholeStackTest() override
    {
        dropAll();
        programs.clear();
        host->deleteMe();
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

TEST_F(AvCustWholeStackTest, BuddiesPresenceAndStoredFolders)
{
    AvatarProgram& a = program(kA);
    connect(a.side);
    ASSERT_TRUE(pollUntil([&] { return a.avCustGroups()->ready(); }));

    // A adds B as a buddy: B appears in A's buddy group through the host's event.
    a.avCustGroups()->addMember(AvCustGroupTypeBuddy, kB);
    ASSERT_TRUE(pollUntil([&] { return a.avCustGroups()->isMember(AvCustGroupTypeBuddy, kB); }));
    a.side.presence->registerForAvailabilityInfo(kB);
    ASSERT_TRUE(pollUntil([&] {
        return std::find(a.presence.heard.begin(), a.presence.heard.end(), "avail 43 4") != a.presence.heard.end();
    }));
    a.presence.take();

    // B connects: A hears the buddy log-in and B's availability.
    AvatarProgram& b = program(kB);
    connect(b.side);
    ASSERT_TRUE(pollUntil([&] { return a.presence.heard.size() >= 3; }));
    EXPECT_EQ(a.presence.take(), (Strings{"buddy in 43 2", "in 43 2", "avail 43 0"}));
    ASSERT_TRUE(pollUntil([&] { return b.avCustGroups()->ready(); }));

    // B sets Away.
    b.side.presence->setPilotAvailability(WhosOnlineAvailabilityAway);
    ASSERT_TRUE(pollUntil([&] { return !a.presence.heard.empty(); }));
    EXPECT_EQ(a.presence.take(), Strings{"avail 43 1"});

    // B's connection drops.
    drop(b.side, 0);
    ASSERT_TRUE(pollUntil([&] { return a.presence.heard.size() >= 3; }));
    EXPECT_EQ(a.presence.take(), (Strings{"buddy out 43", "out 43", "avail 43 4"}));

    // A keeps two folder keys and a second store; a fresh client of A loads both.
    ReadyUser foldersUser, labelsUser;
    PixAvCustResource1* folders = a.store(u"Folders.conf", &foldersUser);
    PixAvCustResource1* labels = a.store(u"Labels", &labelsUser);
    ASSERT_TRUE(pollUntil([&] { return foldersUser.ready == 1 && labelsUser.ready == 1; }));
    folders->avCustResourceValues()->setValue(u"Friends", u"43");
    folders->avCustResourceValues()->setValue(u"Work", u"");
    labels->avCustResourceValues()->setIntValue(u"Size", 12);
    folders->save()->startRequest();
    labels->save()->startRequest();
    ASSERT_TRUE(pollUntil([&] { return foldersUser.saved == 1 && labelsUser.saved == 1; }));

    AvatarProgram& fresh = program(kA);
    connect(fresh.side);
    ReadyUser freshFolders, freshLabels;
    PixAvCustResource1* folders2 = fresh.store(u"Folders.conf", &freshFolders);
    PixAvCustResource1* labels2 = fresh.store(u"Labels", &freshLabels);
    ASSERT_TRUE(pollUntil([&] { return freshFolders.ready == 1 && freshLabels.ready == 1; }));
    EXPECT_EQ(folders2->avCustResourceValues()->numValues(), 2);
    EXPECT_EQ(Text(folders2->avCustResourceValues()->value(u"friends")), "43");
    EXPECT_EQ(Text(folders2->avCustResourceValues()->value(u"work")), "");
    s64 size = 0;
    EXPECT_TRUE(labels2->avCustResourceValues()->intValue(u"size", &size));
    EXPECT_EQ(size, 12);
}

} // namespace
