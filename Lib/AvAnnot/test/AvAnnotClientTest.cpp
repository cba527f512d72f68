// The annotations client against the loopback property server over a memory channel.
#include "AvAnnot/AvAnnotClient.h"

#include "AvatarTrackerRecords.h"
#include "NarrowText.h"
#include "OidpropOverMemoryChannel.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/RunMode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr u64 kPilot = 42;
constexpr u64 kOtherPilot = 44;

// Keeps the calls as text in the order they came, such as "123 yes", so a test also notices a
// repeated or surplus notification.
struct Flags final : PixAvAnnotListener
{
    std::vector<std::string> heard;
    void onAvAnnotFlag(u64 doid, bool annotated) override
    {
        heard.push_back(std::to_string(doid) + (annotated ? " yes" : " no"));
    }
};

struct Windows final : PixOutZamtaWindowSpawner
{
    std::vector<std::string> calls;
    void spawnWindow(const WChar*, const WChar*, bool) override {}
    void spawnBrowser(const WChar*) override {}
    void createOrReuseOutZamtaWindow(const WChar*, const WChar*, bool) override {}
    // The one way of opening a window that is recorded; the last digit shows the bar flag, as in
    // "... 1" for true.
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
        urls = NewUrlGenerator();
        doc = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain text(__FILE__, __LINE__);
        // The doid fills %llu and the Base variable is replaced by the test host, so doid 9 on the
        // create page ends in /annot/new?av=9.
        text.appendString(u"<UrlConfig><UrlMappings>"
                          u"<AvAnnotCreate>Base/annot/new?av=%llu</AvAnnotCreate>"
                          u"<AvAnnotEditView>Base/annot/view?av=%llu</AvAnnotEditView>"
                          u"</UrlMappings><UrlVars><Base>http://annot.test</Base></UrlVars></UrlConfig>");
        EXPECT_TRUE(doc->readFromTbufChain(text.getTbufChain()));
        EXPECT_EQ(urls->configure(doc->rootElement()), Ok);

        // The tracker goes in before setRunMode(), which registers with it at once. The pilot is
        // left to the tests, so they can fill the server first.
        annots->setAvatarTracker(&tracker);
        annots->setEventQueue(props.local.vq.queue());
        annots->setAvAnnotListener(&flags);
        annots->setOidpropManager(props.manager());
        annots->setUrlGenerator(urls->urlGenerate());
        annots->setWindowSpawner(&windows);
        annots->setTransitionManager(&transitions);
        annots->setRunMode(RunModeOperating);
    }
    ~AvAnnotTest() override
    {
        // A test may have deleted the client itself and set the pointer to null. Otherwise the
        // client goes first, while the URL generator, tracker and listener it points to still
        // exist.
        if (annots != nullptr)
            annots->deleteMe();
        urls->deleteMe();
        doc->release();
    }
    void settle(double seconds = 2.0)
    {
        // Small steps let replies and timers that are set up along the way run within the same
        // wait; 2.0 s is about twenty steps.
        for (double t = 0; t < seconds; t += 0.1)
            props.local.vq.advance(0.1);
    }
    int requests(const TestLogCapture& log)
    {
        int n = 0;
        // rfind() with position 0 tests for a prefix. The line is logged at the top of
        // requestSubtree(), so retries are counted too.
        for (const auto& line : log.lines)
            n += line.message.rfind(u"AvAnnotClient::requestAvatarAvAnnotSubtree", 0) == 0 ? 1 : 0;
        return n;
    }
    PixAvAnnotClient* face() { return annots->avAnnotClient(); }

    // Declared first and therefore destroyed last, after the members that are used together with
    // its queue and manager.
    OidpropOverMemoryChannel props{{kPilot, kOtherPilot}, kPilot};
    LoopbackOidpropServer& server = props.server;
    PoxUrlGenerator* urls = nullptr;
    PoXmlDocument* doc = nullptr;
    AvatarTrackerRecords tracker;
    Flags flags;
    Windows windows;
    Transitions transitions;
    AvAnnotClient* annots = NewAvAnnotClient();
};

TEST_F(AvAnnotTest, ValidNodesMarkAvatarsAndOtherValuesRemoveThem)
{
    // Three cases: a node that counts, one with the right name but the value "0", and one with the
    // value "1" but another prefix.
    server.fill(kPilot, u"/p_annots", u"valid_123", u"1");
    server.fill(kPilot, u"/p_annots", u"valid_124", u"0");
    server.fill(kPilot, u"/p_annots", u"note_125", u"1");
    ASSERT_EQ(tracker.users.size(), 1u);
    // The avatar arrives before the pilot is set, so it is told "no" at once from the empty set.
    // setPilotDoid() then clears tracked_, which leaves "124 no" as the single entry after the
    // load.
    tracker.comes(124);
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
    // Avatar 123 was not reported by the tracker, yet "123 no" is expected, because a value change
    // is passed on for untracked avatars too.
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
    // With the load finished, the answer comes straight from the set: 123 is in it, 7 is not.
    tracker.comes(123);
    tracker.comes(7);
    EXPECT_EQ(flags.heard, (std::vector<std::string>{"123 yes", "7 no"}));
}

TEST_F(AvAnnotTest, CreateOpensTheEditViewForAnAnnotatedAvatar)
{
    server.fill(kPilot, u"/p_annots", u"valid_123", u"1");
    annots->setPilotDoid(kPilot);
    settle();
    // addAnnotation() picks the page from the set, view for 123 and create for 9.
    // editOrViewAnnotation() does not look at the set, so 9 gets the view page there.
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
    // The second call returns on the equal doid, before any request.
    annots->setPilotDoid(kPilot);
    settle();
    EXPECT_EQ(requests(log), 1);
}

TEST_F(AvAnnotTest, AFailedLoadIsRetriedAfterTenSeconds)
{
    TestLogCapture log(u"AvAnnotClient");
    // The load fails while the node is unreadable, although valid_5 is already on the server.
    server.oids[kPilot][u"/p_annots"].readable = false;
    server.fill(kPilot, u"/p_annots", u"valid_5", u"1");
    annots->setPilotDoid(kPilot);
    settle(2.0);
    EXPECT_FALSE(face()->hasValidAvAnnot(5));
    server.oids[kPilot][u"/p_annots"].readable = true;
    // The failure falls within the first 2 s and the retry comes 10 s after it. At about 9 s
    // nothing has been asked again; at about 12 s the second load is done.
    settle(7.0);
    EXPECT_FALSE(face()->hasValidAvAnnot(5));
    settle(3.0);
    EXPECT_TRUE(face()->hasValidAvAnnot(5));
}

TEST_F(AvAnnotTest, AnAnswerForAnEarlierPilotIsNotApplied)
{
    server.fill(kPilot, u"/p_annots", u"valid_1", u"1");
    server.fill(kOtherPilot, u"/p_annots", u"valid_2", u"1");
    // With answers held back, the first pilot's load is still open when the second begins, so both
    // answers arrive after the release.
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

// The client going while its load is held: the load's answer arrives later and is given back.
TEST_F(AvAnnotTest, AClientDeletedDuringItsLoadLeavesNothingBehind)
{
    server.fill(kPilot, u"/p_annots", u"valid_1", u"1");
    server.holdSyncs = true;
    annots->setPilotDoid(kPilot);
    settle(1.0);
    annots->deleteMe();
    // Keeps the fixture's destructor from deleting the client a second time.
    annots = nullptr;
    server.holdSyncs = false;
    server.releaseSyncs();
    // Gives the late answer time to arrive while its client no longer exists.
    settle();
    EXPECT_TRUE(flags.heard.empty());
}

}  // namespace
