// The annotations client against the loopback property server over a memory channel.
#include "AvAnnot/AvAnnotClient.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "LocalServices.h"
#include "LoopbackOidpropServer.h"
#include "MemoryChannelEnd.h"
#include "NarrowText.h"
#include "Oidprop/PoxOVPClient.h"
#include "Oidprop/PoxOidpropDb.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "VirtualQueue.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kPilot = 42;
constexpr u64 kOtherPilot = 44;

struct Flags final : PixAvAnnotListener
{
    std::vector<std::string> heard;
    void onAvAnnotFlag(u64 doid, bool annotated) override
    {
        heard.push_back(std::to_string(doid) + (annotated ? " yes" : " no"));
    }
};

// An avatar tracker that only keeps its users.
struct TrackerUsers final : PixAccAvatarTracker
{
    std::vector<PixAccAvatarTrackerUser*> users;
    void addAvatarTrackerUser(PixAccAvatarTrackerUser* user) override { users.push_back(user); }
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser* user) override { std::erase(users, user); }
    void addAvatar(PiWobInteractable*) override {}
    void setAvatarBodyInfo(u64, const Triple&, const FastOri&) override {}
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    const AccAvatarInfo& avatarInfoByName(const WChar*) override { return none; }
    const AccAvatarInfo& avatarInfo(u64) override { return none; }
    int numAvatars() override { return 0; }
    const AccAvatarInfo& nthAvatarInfo(int) override { return none; }
    PiWobInteractable* avatarDefaultInteractions(u64) override { return nullptr; }
    AccAvatarInfo none;
};

struct Windows final : PixOutZamtaWindowSpawner
{
    std::vector<std::string> calls;
    void spawnWindow(const WChar*, const WChar*, bool) override {}
    void spawnBrowser(const WChar*) override {}
    void createOrReuseOutZamtaWindow(const WChar*, const WChar*, bool) override {}
    void createOrReuseOutZamtaWindowWithId(const WChar* id, const WChar* name, const WChar* url, bool bar) override
    {
        calls.push_back(NarrowText(id) + " " + NarrowText(name) + " " + NarrowText(url) + (bar ? " 1" : " 0"));
    }
};

struct Transitions final : PixOutZamtaTransitionManager
{
    std::vector<u32> requests;
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 state) override { requests.push_back(state); }
    bool clientIdle() override { return false; }
};

class AvAnnotTest : public ::testing::Test
{
protected:
    AvAnnotTest()
    {
        FidEnableFidsInThread();
        local.homeHere({kPilot, kOtherPilot});
        local.avMan.setAvManSessionFactory(u"oidpropUpdate", server.updateService());
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        env = hashing->environment();
        db = NewOidpropDb();
        db->setName(u"db");
        db->setEventQueue(local.vq.queue());
        db->setAvManClientFactory(local.factory);
        db->setFiberTaskFactory(local.fibers);
        db->setHomeDoidInQuery(true);
        ovp = NewOVPClient();
        ovp->setName(u"ovp");
        ovp->setEtpServiceManager(&channels);
        ovp->setSingleChannel(true);
        ovp->setEventQueue(local.vq.queue());
        ovp->setOidpropSink(db->asOidpropSink());
        db->setOidpropSource(ovp->asOidpropSource());
        db->setRunMode(RunModeOperating);
        ovp->setRunMode(RunModeOperating);
        pair = NewEtpMemoryTransportPair();
        client = NewMemoryChannelEnd(local, pair->end(0));
        far = NewMemoryChannelEnd(local, pair->end(1));
        far->setConnectionPointDoid(kPilot);
        server.attach(far->castToPixEtpConnection());
        channels.open(client->castToPixEtpConnection());
        local.settle();

        urls = NewUrlGenerator();
        doc = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain text(__FILE__, __LINE__);
        text.appendString(u"<UrlConfig><UrlMappings>"
                          u"<AvAnnotCreate>Base/annot/new?av=%llu</AvAnnotCreate>"
                          u"<AvAnnotEditView>Base/annot/view?av=%llu</AvAnnotEditView>"
                          u"</UrlMappings><UrlVars><Base>http://annot.test</Base></UrlVars></UrlConfig>");
        EXPECT_TRUE(doc->readFromTbufChain(text.getTbufChain()));
        EXPECT_EQ(urls->configure(doc->rootElement()), Ok);

        annots->setAvatarTracker(&tracker);
        annots->setEventQueue(local.vq.queue());
        annots->setAvAnnotListener(&flags);
        annots->setOidpropManager(db->asOidpropManager());
        annots->setUrlGenerator(urls->urlGenerate());
        annots->setWindowSpawner(&windows);
        annots->setTransitionManager(&transitions);
        annots->setRunMode(RunModeOperating);
    }
    ~AvAnnotTest() override
    {
        annots->deleteMe();
        urls->deleteMe();
        doc->release();
        server.detach(far->castToPixEtpConnection());
        ovp->setRunMode(RunModeFrozen);
        db->setRunMode(RunModeFrozen);
        ovp->deleteMe();
        db->deleteMe();
        ReleaseMemoryChannel(nullptr, client, far, pair);
        hashing->setRunMode(RunModeFrozen);
        hashing->deleteMe();
    }
    void settle(double seconds = 2.0)
    {
        for (double t = 0; t < seconds; t += 0.1)
            local.vq.advance(0.1);
    }
    int requests(const TestLogCapture& log)
    {
        int n = 0;
        for (const auto& line : log.lines)
            n += line.message.rfind(u"AvAnnotClient::requestAvatarAvAnnotSubtree", 0) == 0 ? 1 : 0;
        return n;
    }
    PixAvAnnotClient* face() { return annots->avAnnotClient(); }

    LocalServices local;
    MemoryChannelServices channels;
    LoopbackOidpropServer server;
    PoxHashingEnvironment* hashing = nullptr;
    PixEnvironment* env = nullptr;
    PoxOidpropDb* db = nullptr;
    PoxOVPClient* ovp = nullptr;
    PoxEtpMemoryTransportPair* pair = nullptr;
    PoxEtpConnection1* client = nullptr;
    PoxEtpConnection1* far = nullptr;
    PoxUrlGenerator* urls = nullptr;
    PoXmlDocument* doc = nullptr;
    TrackerUsers tracker;
    Flags flags;
    Windows windows;
    Transitions transitions;
    AvAnnotClient* annots = NewAvAnnotClient();
};

TEST_F(AvAnnotTest, ValidNodesMarkAvatarsAndOtherValuesRemoveThem)
{
    server.fill(kPilot, u"/p_annots", u"valid_123", u"1");
    server.fill(kPilot, u"/p_annots", u"valid_124", u"0");
    server.fill(kPilot, u"/p_annots", u"note_125", u"1");
    ASSERT_EQ(tracker.users.size(), 1u);
    tracker.users[0]->onAvatarNewlyAvailable(124);
    annots->setPilotDoid(kPilot);
    settle();
    EXPECT_TRUE(face()->hasValidAvAnnot(123));
    EXPECT_FALSE(face()->hasValidAvAnnot(124));
    EXPECT_FALSE(face()->hasValidAvAnnot(125));
    // The refresh tells every tracked avatar.
    EXPECT_EQ(flags.heard, (std::vector<std::string>{"124 no"}));

    server.change(kPilot, u"/p_annots", u"valid_124", u"1");
    settle();
    EXPECT_TRUE(face()->hasValidAvAnnot(124));
    server.change(kPilot, u"/p_annots", u"valid_123", u"0");
    settle();
    EXPECT_FALSE(face()->hasValidAvAnnot(123));
    EXPECT_EQ(flags.heard, (std::vector<std::string>{"124 no", "124 yes", "123 no"}));
}

TEST_F(AvAnnotTest, AnAvatarReportedAfterTheRefreshIsToldAtOnce)
{
    server.fill(kPilot, u"/p_annots", u"valid_123", u"1");
    annots->setPilotDoid(kPilot);
    settle();
    tracker.users[0]->onAvatarNewlyAvailable(123);
    tracker.users[0]->onAvatarNewlyAvailable(7);
    EXPECT_EQ(flags.heard, (std::vector<std::string>{"123 yes", "7 no"}));
}

TEST_F(AvAnnotTest, CreateOpensTheEditViewForAnAnnotatedAvatar)
{
    server.fill(kPilot, u"/p_annots", u"valid_123", u"1");
    annots->setPilotDoid(kPilot);
    settle();
    face()->addAnnotation(123);
    face()->addAnnotation(9);
    face()->editOrViewAnnotation(9);
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"123 Zamta_AvAnnot http://annot.test/annot/view?av=123 1",
                                                      "9 Zamta_AvAnnot http://annot.test/annot/new?av=9 1",
                                                      "9 Zamta_AvAnnot http://annot.test/annot/view?av=9 1"}));
    EXPECT_EQ(transitions.requests, (std::vector<u32>{1, 1, 1}));
}

TEST_F(AvAnnotTest, TheSamePilotTwiceRequestsOnce)
{
    TestLogCapture log(u"AvAnnotClient");
    annots->setPilotDoid(kPilot);
    annots->setPilotDoid(kPilot);
    settle();
    EXPECT_EQ(requests(log), 1);
}

TEST_F(AvAnnotTest, AFailedLoadIsRetriedAfterTenSeconds)
{
    TestLogCapture log(u"AvAnnotClient");
    server.oids[kPilot][u"/p_annots"].readable = false;
    server.fill(kPilot, u"/p_annots", u"valid_5", u"1");
    annots->setPilotDoid(kPilot);
    settle(2.0);
    EXPECT_FALSE(face()->hasValidAvAnnot(5));
    server.oids[kPilot][u"/p_annots"].readable = true;
    settle(7.0);
    EXPECT_FALSE(face()->hasValidAvAnnot(5));
    settle(3.0);
    EXPECT_TRUE(face()->hasValidAvAnnot(5));
}

TEST_F(AvAnnotTest, AnAnswerForAnEarlierPilotIsNotApplied)
{
    server.fill(kPilot, u"/p_annots", u"valid_1", u"1");
    server.fill(kOtherPilot, u"/p_annots", u"valid_2", u"1");
    server.holdSyncs = true;
    annots->setPilotDoid(kPilot);
    settle(1.0);
    annots->setPilotDoid(kOtherPilot);
    settle(1.0);
    server.holdSyncs = false;
    server.releaseSyncs();
    settle();
    EXPECT_FALSE(face()->hasValidAvAnnot(1));
    EXPECT_TRUE(face()->hasValidAvAnnot(2));
}

}  // namespace
