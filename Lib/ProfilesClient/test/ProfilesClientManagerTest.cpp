// The profile-match client over a channel joined in memory to a profiles service on control id 14,
// on a virtual clock.
#include "ProfilesClient/PixProfilesRelations.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "EtpConnection/EtpControlId.h"
#include "EtpConnection/PoxEtpConnection1.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PixObjectHighlighter.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "ProfilesCommon/ProfilesMessage.h"
#include "Tbuf/PoTbufChain.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"
#include "Zamta/InterfaceStringId.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The fixture joins the manager to fakes of the tracker, highlighter, message sender and action
// facilitator, and to a fake service at the far end of a memory channel. A test makes avatars come
// and go, moves the virtual clock with wait, answers with reply, then reads what the fakes
// recorded. Connecting, waiting and replying each settle the channel, so results can be checked
// straight afterwards. Request times are exact, because the manager's timer and the service's log
// use the same clock.
constexpr u64 kPilot = 42;

// The avatars near the user, by doid; the test reports them coming and going.
struct NearbyAvatars final : PixAccAvatarTracker
{
    void addAvatarTrackerUser(PixAccAvatarTrackerUser* u) override { users.push_back(u); }
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser* u) override { std::erase(users, u); }
    void addAvatar(PiWobInteractable*) override {}
    void setAvatarBodyInfo(u64, const Triple&, const FastOri&) override {}
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    const AccAvatarInfo& avatarInfoByName(const WChar*) override { return none; }
    const AccAvatarInfo& avatarInfo(u64 doid) override
    {
        auto it = infos.find(doid);
        // An unknown doid gives the shared empty record, so callers get a reference in either
        // case.
        return it != infos.end() ? *it->second : none;
    }
    int numAvatars() override { return static_cast<int>(infos.size()); }
    const AccAvatarInfo& nthAvatarInfo(int) override { return none; }
    PiWobInteractable* avatarDefaultInteractions(u64) override { return nullptr; }

    // name empty: the tracker does not know it yet.
    void comes(u64 doid, const std::u16string& name)
    {
        auto info = std::make_unique<AccAvatarInfo>();
        info->valid = 1;
        info->doid = doid;
        for (size_t i = 0; i < name.size() && i + 1 < AccAvatarNameUnits; ++i)
            info->accNameOrUnknown[i] = name[i];
        // A null accName is how the manager sees that the name is still unknown.
        info->accName = name.empty() ? nullptr : info->accNameOrUnknown;
        info->pos = Triple(1, 2, 3);
        info->headPos = Triple(1, 4, 3);
        infos[doid] = std::move(info);
        // Walks a copy of the list, so a user that removes itself during the callback does not
        // disturb the loop. The record is stored first because the callback may read it.
        for (auto* u : std::vector<PixAccAvatarTrackerUser*>(users))
            u->onAvatarNewlyAvailable(doid);
    }
    void goes(u64 doid)
    {
        for (auto* u : std::vector<PixAccAvatarTrackerUser*>(users))
            u->onAvatarNoLongerAvailable(doid);
        // Erased after the callbacks, so the record can still be read while the users are told.
        infos.erase(doid);
    }

    AccAvatarInfo none;
    std::map<u64, std::unique_ptr<AccAvatarInfo>> infos;
    std::vector<PixAccAvatarTrackerUser*> users;
};

struct Highlights final : PixObjectHighlighter
{
    // The cast back from void* is right only because the manager passes a PiWobInteractable
    // pointer, not one to the relation itself.
    void registerInteractable(void* i, u64) override { shown.push_back(static_cast<PiWobInteractable*>(i)); }
    void unregisterInteractable(void* i) override { std::erase(shown, static_cast<PiWobInteractable*>(i)); }
    // The subject doid of each icon shown.
    std::vector<u64> subjects()
    {
        // Asks each icon for its relation face by type, the way a highlighter would get from an
        // interactable to the match behind it.
        static const StringId face = InterfaceStringIdFromTypeInfo(typeid(PixProfilesClientRelation));
        std::vector<u64> out;
        for (PiWobInteractable* i : shown)
            out.push_back(static_cast<PixProfilesClientRelation*>(i->interactableQueryInterface(face, -1))->subjectDoid());
        return out;
    }
    std::vector<PiWobInteractable*> shown;
};

struct SysMesgs final : TextSysMesgSender
{
    void sendSysMesg(u64, int, const WChar* text) override { texts.push_back(NarrowText(text)); }
    void sendSysMesgWithDelay(u64, int, const WChar* text, double) override { texts.push_back(NarrowText(text)); }
    Strings texts;
};

struct Actions final : PixGuiManActionFacilitator
{
    void performQuery(const PoxHttpQuery* q) override
    {
        // Recorded as action and avatar, for example "profile 7".
        queries.push_back(NarrowText(q->value(u"action")) + " " + NarrowText(q->value(u"av")));
    }
    void performQueryFrom(const PoxHttpQuery* q, const WChar*) override { performQuery(q); }
    Strings queries;
};

// The profiles service's end of the channel: the requests it heard, with the time of each.
struct ProfilesService final : PixEtpSession
{
    struct Request
    {
        double time;
        u64 pilot;
        u64 subject;
    };
    void receiveTbufChain(PoTbufChain* chain) override
    {
        ProfilesMessage m;
        m.unpackTbufChain(chain);
        TbufChainDelete(chain, TBUF_HERE);
        // Stamped with the virtual clock on arrival, which is what lets the tests compare request
        // times exactly.
        if (m.discriminant_ == ProfilesMessageZamtaMatchRequest)
            requests.push_back({clock->time(), m.pilotDoid_, m.matchDoid_});
        else
            ++others;
    }
    void onEtpConnectionClosed() override {}
    std::vector<u64> subjects() const
    {
        std::vector<u64> out;
        for (const Request& r : requests)
            out.push_back(r.subject);
        return out;
    }
    // Set by the fixture before a request can arrive; it is read without a null check.
    PiTimeClock* clock = nullptr;
    std::vector<Request> requests;
    int others = 0;
};

// The manager wired as the full client wires it, and the channel to the service once connected.
class ProfilesClientTest : public ::testing::Test
{
protected:
    ProfilesClientTest()
    {
        FidEnableFidsInThread();
        service.clock = &local.vq.clock;
        env = NewHashingEnvironment();
        SetSysMesgSender(env->environment(), &sysMesgs);
        SetGuiManActionFacilitator(env->environment(), &actions);
        env->environment()->setVariable(StringId(ObjectHighlighterEnvName), &highlights, true);
        manager = NewProfilesClientManager();
        manager->setAvatarTracker(&avatars);
        manager->setEtpServiceManager(&services);
        manager->setEventQueue(local.vq.queue());
        manager->setEnvironment(env->environment());
        // Comes after the setters, because going into operation joins only the tracker and service
        // manager already set.
        manager->setRunMode(RunModeOperating);
        relations = manager->profilesRelations();
        relations->setPilotDoid(kPilot);
    }
    ~ProfilesClientTest() override
    {
        // The manager goes first: its destructor releases its endpoint and looks up the
        // highlighter through the environment, so the channel and env have to be there still.
        manager->deleteMe();
        ReleaseMemoryChannel(serviceEndpoint, client, server, pair);
        env->deleteMe();
    }
    void connect(u64 doid = kPilot)
    {
        pair = NewEtpMemoryTransportPair();
        client = NewMemoryChannelEnd(local, pair->end(0));
        client->setConnectionPointDoid(doid);
        server = NewMemoryChannelEnd(local, pair->end(1));
        // The service's endpoint exists before the client side opens, so a request sent during the
        // opening would have someone to receive it.
        serviceEndpoint = server->castToPixEtpConnection()->newEtpEndpoint(EtpControlIdZamtaMatch, &service);
        services.open(client->castToPixEtpConnection());
        local.settle();
    }
    // Sends an answer whether or not a request was made; some tests use that to set a score
    // without waiting for a batch.
    void reply(u64 subject, u8 score, u8 threshold, u64 pilot = kPilot)
    {
        ProfilesMessage m;
        m.makeZamtaMatchReply(pilot, subject, score, threshold);
        serviceEndpoint->sendTbufChain(MakeTbufChain(m.buildTbuf()));
        local.settle();
    }
    // The virtual clock moves a second at a time.
    void wait(double seconds)
    {
        // Settles after each second, so a request is delivered at the time it was sent and not at
        // the end of the wait. wait(15) makes 15 steps.
        for (double t = 0; t < seconds; t += 1.0) {
            local.vq.advance(1.0);
            local.settle();
        }
    }
    double now() { return local.vq.clock.time(); }

    LocalServices local;
    PoxHashingEnvironment* env = nullptr;
    NearbyAvatars avatars;
    Highlights highlights;
    SysMesgs sysMesgs;
    Actions actions;
    MemoryChannelServices services;
    ProfilesService service;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* server = nullptr;
    PixEtpEndpoint* serviceEndpoint = nullptr;
    PoxProfilesClientManager* manager = nullptr;
    PixProfilesRelations* relations = nullptr;
};

TEST_F(ProfilesClientTest, AnAvatarNearbyIsAskedAndAScoreAtTheThresholdShowsTheMatchOnce)
{
    connect();
    avatars.comes(7, u"Annabel");
    // The opening batch leaves its mark 3 seconds ahead, and 3 + 12 puts the first request at 15
    // seconds.
    wait(15);
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].pilot, kPilot);
    EXPECT_EQ(service.requests[0].subject, 7u);
    // Still the starting value, as no reply has come yet.
    EXPECT_EQ(relations->threshold(), 75);

    reply(7, 75, 75);
    EXPECT_EQ(highlights.subjects(), std::vector<u64>{7});
    // No data row reworded the message: the registered description stands.
    EXPECT_EQ(sysMesgs.texts, Strings{"*NO DATA*: System Message: You Have a ZamtaMatch."});
    PixProfilesClientRelation* relation = relations->relationFor(kPilot, 7);
    ASSERT_NE(relation, nullptr);
    EXPECT_EQ(relation->score(), 75);
    // Another pilot gets null even for an avatar that is near.
    EXPECT_EQ(relations->relationFor(kPilot + 1, 7), nullptr);
    EXPECT_EQ(relations->relationFor(kPilot, 8), nullptr);

    // The icon: its name, its place midway between feet and head, its three interactions.
    EXPECT_EQ(NarrowText(relation->iconName()), "ZamtaMatch");
    Triple at;
    ASSERT_TRUE(relation->position(&at));
    EXPECT_EQ(at.x(), 1.0);
    // Feet at height 2 and head at 4 give 3; the other two coordinates are the same at both ends.
    EXPECT_EQ(at.y(), 3.0);
    EXPECT_EQ(at.z(), 3.0);
    PiWobInteractable* face = relation->interactable();
    ASSERT_EQ(face->numInteractions(nullptr), 3);
    Strings names;
    for (int i = 0; i < 3; ++i) {
        bool shown = false;
        names.push_back(NarrowText(face->interaction(i, nullptr, &shown).chars()));
        EXPECT_TRUE(shown);
    }
    EXPECT_EQ(names, (Strings{"View Profile", "IM", "Hide Match"}));
    EXPECT_EQ(NarrowText(face->objectName(false).chars()), "ProfilesClientRelation::name");
    EXPECT_TRUE(face->executeNthInteraction(0, nullptr));
    EXPECT_TRUE(face->executeNamedInteraction(StringId(u"IM"), nullptr));
    EXPECT_FALSE(face->executeNamedInteraction(StringId(u"Kiss"), nullptr));
    EXPECT_EQ(actions.queries, (Strings{"profile 7", "im 7"}));

    // The same answer again: still one icon, no second message.
    wait(600);
    reply(7, 90, 75);
    EXPECT_EQ(highlights.subjects(), std::vector<u64>{7});
    EXPECT_EQ(sysMesgs.texts.size(), 1u);

    // The avatar goes: its icon goes with it.
    avatars.goes(7);
    // Checked through the highlighter's own list: a pointer left there would refer to a deleted
    // relation.
    EXPECT_TRUE(highlights.shown.empty());
    EXPECT_EQ(relations->relationFor(kPilot, 7), nullptr);
}

TEST_F(ProfilesClientTest, AScoreIsAMatchOnlyWhenAboveZeroAndAtLeastTheThreshold)
{
    connect();
    struct Case
    {
        u8 score;
        u8 threshold;
        bool match;
    } cases[] = {
        {75, 75, true}, {74, 75, false}, {255, 75, true}, {0, 75, false},
        {0, 0, false},  {1, 0, true},    {0, 1, false},   {100, 255, false},
    };
    u64 subject = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.score) << " at " << int(c.threshold));
        avatars.comes(++subject, u"Bob");
        // Each round takes one batch interval: the last request went out 15 seconds ago, so the
        // new avatar is asked exactly at the end of this wait.
        wait(15);
        ASSERT_FALSE(service.requests.empty());
        ASSERT_EQ(service.requests.back().subject, subject);
        highlights.shown.clear();
        reply(subject, c.score, c.threshold);
        EXPECT_EQ(relations->threshold(), c.threshold);
        const std::vector<u64> shown = highlights.subjects();
        EXPECT_EQ(std::find(shown.begin(), shown.end(), subject) != shown.end(), c.match);
        // The relation goes with the avatar, so the next threshold change has no older score to
        // show.
        avatars.goes(subject);
    }
}

TEST_F(ProfilesClientTest, AChangedThresholdChecksEveryRelationAgain)
{
    connect();
    avatars.comes(7, u"Ann");
    avatars.comes(8, u"Bob");
    // Two batches, at 15 and 30 seconds, with one avatar each.
    wait(30);
    ASSERT_EQ(service.subjects(), (std::vector<u64>{7, 8}));
    reply(7, 60, 75);
    reply(8, 80, 75);
    EXPECT_EQ(highlights.subjects(), std::vector<u64>{8});
    // The threshold of one answer about 8 lowers the bar for 7 at once.
    reply(8, 80, 50);
    EXPECT_EQ(relations->threshold(), 50);
    // 8 was registered already and stays in front; 7 is added behind it.
    EXPECT_EQ(highlights.subjects(), (std::vector<u64>{8, 7}));
    EXPECT_EQ(sysMesgs.texts.size(), 2u);
    // Raised above both: both icons go.
    reply(7, 60, 90);
    EXPECT_TRUE(highlights.shown.empty());
    // A threshold set from this side while the channel is open does the same.
    relations->setThreshold(60);
    // 60 at 60 is a match again, and so is 80. The scores were kept while the icons were hidden.
    EXPECT_EQ(highlights.subjects().size(), 2u);
}

TEST_F(ProfilesClientTest, HideMatchRemovesTheIconAndTheAvatarIsNeverAskedAgain)
{
    connect();
    avatars.comes(7, u"Ann");
    wait(15);
    reply(7, 90, 75);
    ASSERT_EQ(highlights.subjects(), std::vector<u64>{7});
    PiWobInteractable* face = relations->relationFor(kPilot, 7)->interactable();
    EXPECT_TRUE(face->executeNamedInteraction(StringId(u"Hide Match"), nullptr));
    EXPECT_TRUE(highlights.shown.empty());
    // Far longer than both the three and the ten minutes, so a relation still in the list would
    // have been asked several times.
    wait(3600);
    EXPECT_EQ(service.requests.size(), 1u);
    // An answer that still arrives shows nothing.
    reply(7, 200, 75);
    EXPECT_TRUE(highlights.shown.empty());
    EXPECT_EQ(sysMesgs.texts.size(), 1u);
    // Past the ten minutes that the late answer would otherwise have started.
    wait(700);
    EXPECT_EQ(service.requests.size(), 1u);
}

// The opening of the channel runs a batch (with nothing to ask) and marks it 3 s ahead; a batch
// runs only 12 s after the last one's mark, and the timer is set for that moment: 15 s apart.
TEST_F(ProfilesClientTest, AvatarsDueTogetherAreAskedInQueueOrderTwelveSecondsApart)
{
    connect();
    const double start = now();
    // Out of numeric order on purpose of the check below: all three are due at the same moment, so
    // they have to come out in the order they arrived.
    for (u64 d : {9, 7, 8})
        avatars.comes(d, u"Someone");
    wait(60);
    ASSERT_EQ(service.requests.size(), 3u);
    EXPECT_EQ(service.subjects(), (std::vector<u64>{9, 7, 8}));
    // The opening marks start + 3 and the timer adds 12. The batch at start + 15 marks start + 18,
    // which puts the next at start + 30.
    EXPECT_EQ(service.requests[0].time, start + 15);
    EXPECT_EQ(service.requests[1].time, start + 30);
    EXPECT_EQ(service.requests[2].time, start + 45);
}

TEST_F(ProfilesClientTest, AnUnansweredAvatarIsAskedAfterThreeMinutesAndAnAnsweredOneAfterTen)
{
    connect();
    avatars.comes(7, u"Ann");
    wait(15);
    ASSERT_EQ(service.requests.size(), 1u);
    const double first = service.requests[0].time;
    // One second short of the 180, to pin the moment from both sides. Nothing else starts a batch
    // meanwhile, so the 3 second lead does not bring the request forward.
    wait(179);
    EXPECT_EQ(service.requests.size(), 1u);
    wait(1);
    ASSERT_EQ(service.requests.size(), 2u);
    EXPECT_EQ(service.requests[1].time, first + 180);
    wait(5);
    // The reply comes 5 seconds after the second request, so counting from the request would give
    // a different time from counting from the answer.
    reply(7, 10, 75);
    const double answered = now();
    wait(599);
    EXPECT_EQ(service.requests.size(), 2u);
    wait(1);
    ASSERT_EQ(service.requests.size(), 3u);
    EXPECT_EQ(service.requests[2].time, answered + 600);
}

TEST_F(ProfilesClientTest, OnlyThePilotsOwnConnectionCarriesRequestsAndBadRepliesAreDropped)
{
    TestLogCapture log(u"ProfilesClient");
    // Both arrive before a connection exists, so they get relations but are not queued. The
    // pilot's own avatar gets one as well, due only a year later.
    avatars.comes(kPilot, u"Me");
    avatars.comes(7, u"Ann");
    // Another avatar's connection: nothing is asked.
    connect(99);
    wait(30);
    EXPECT_TRUE(service.requests.empty());
    ReleaseMemoryChannel(serviceEndpoint, client, server, pair);
    // Cleared so that connect can build a second channel and the fixture's destructor does not
    // release the first one again.
    serviceEndpoint = nullptr;
    client = server = nullptr;
    pair = nullptr;

    // The pilot's own: 7 is asked, never the pilot itself.
    connect();
    wait(60);
    // One request for 7 in 60 seconds, as the unanswered wait is 180. Doid 42 would show up here
    // if the pilot were asked about itself.
    EXPECT_EQ(service.subjects(), std::vector<u64>{7});

    // A reply about the wrong pilot, one about an avatar not near, and a request echoed back.
    reply(7, 90, 75, kPilot + 1);
    reply(12, 90, 75);
    // The service's side sends a request, a kind of message the client accepts from nobody; it is
    // dropped on its discriminant before the threshold or a relation is touched.
    ProfilesMessage request;
    request.makeZamtaMatchRequest(kPilot, 7);
    serviceEndpoint->sendTbufChain(MakeTbufChain(request.buildTbuf()));
    local.settle();
    EXPECT_TRUE(highlights.shown.empty());
    EXPECT_TRUE(log.contains(u"ProfilesClientManager - received bad ProfilesRelations for 7 wrt pilot 43\n"));
    EXPECT_TRUE(log.contains(u"ProfilesClientManager - received bad ProfilesRelations for 12 wrt pilot 42\n"));
    EXPECT_TRUE(log.contains(u"ProfilesClientManager - invalid incoming ETP message, discriminant 1\n"));

    // Closed: no more requests.
    client->deleteMe();
    client = nullptr;
    local.settle();
    const size_t before = service.requests.size();
    // Longer than both waits, so a request for 7 would have come if the relation were still
    // queued.
    wait(700);
    EXPECT_EQ(service.requests.size(), before);
}

// The login doid may come after the pilot's connection opened: the relations take it then.
TEST_F(ProfilesClientTest, APilotDoidGivenAfterTheConnectionOpenedStartsTheRequests)
{
    // Undoes the pilot set by the fixture, so the connection opens for 42 while the manager's
    // pilot is 0.
    relations->setPilotDoid(0);
    connect();
    avatars.comes(7, u"Ann");
    wait(30);
    // 7 is queued and its batches run, but sendRequest holds back because the relation's pilot is
    // 0 and the connection's is 42.
    EXPECT_TRUE(service.requests.empty());
    EXPECT_EQ(relations->relationFor(kPilot, 7), nullptr);
    // The pilot now equals the doid of the open connection, so the relations take it and are
    // queued at once, without a new opening.
    relations->setPilotDoid(kPilot);
    wait(15);
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].pilot, kPilot);
    EXPECT_EQ(service.requests[0].subject, 7u);
    ASSERT_NE(relations->relationFor(kPilot, 7), nullptr);
    EXPECT_EQ(relations->relationFor(kPilot, 7)->pilotDoid(), kPilot);
}

TEST_F(ProfilesClientTest, AMatchWaitsForTheAvatarsName)
{
    connect();
    avatars.comes(7, u"");
    reply(7, 90, 75);
    // The score is kept although the match can't be shown, which is what lets a later check
    // succeed without another reply.
    EXPECT_EQ(relations->relationFor(kPilot, 7)->score(), 90);
    EXPECT_TRUE(highlights.shown.empty());
    EXPECT_TRUE(sysMesgs.texts.empty());
    // Named now: the next check shows it.
    AccAvatarInfo& info = *avatars.infos[7];
    std::u16string name = u"Annabel Lee-Smithson";
    std::copy(name.begin(), name.end(), info.accNameOrUnknown);
    info.accName = info.accNameOrUnknown;
    // Has to differ from the current 75, or setThreshold returns without checking; 90 still passes
    // at 80.
    relations->setThreshold(80);
    EXPECT_EQ(highlights.subjects(), std::vector<u64>{7});
    EXPECT_EQ(sysMesgs.texts.size(), 1u);
}

TEST_F(ProfilesClientTest, AMatchIsKeptWithoutHighlightsOrSenderAndShownOnceTheyCome)
{
    // Done before the first match, because the manager keeps a highlighter once it has found one.
    env->environment()->setVariable(StringId(ObjectHighlighterEnvName), nullptr, true);
    env->environment()->setVariable(StringId(u"SysMesgSender"), nullptr, true);
    connect();
    avatars.comes(7, u"Ann");
    reply(7, 90, 75);
    EXPECT_EQ(relations->relationFor(kPilot, 7)->score(), 90);
    EXPECT_TRUE(highlights.shown.empty());
    env->environment()->setVariable(StringId(ObjectHighlighterEnvName), &highlights, true);
    // The failed lookup was not cached, so this check finds the highlighter and registers the
    // icon.
    relations->setThreshold(80);
    EXPECT_EQ(highlights.subjects(), std::vector<u64>{7});
    // The message counted as sent while no sender was there.
    EXPECT_TRUE(sysMesgs.texts.empty());
}

} // namespace
