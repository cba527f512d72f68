// The activity-flag client manager: the service's answers, the one "Sorry" text for every failure,
// the question for a pilot who already lists a flag, and the configuration page.
#include "ActivityFlag/ActivityFlagClientManager.h"

#include "ActivityFlag/ActivityFlagTexts.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "HostApi/PiWobAvatar.h"
#include "World/PixWorld.h"
#include "ActivityFlagMessageBar.h"
#include "ActivityFlagTextRows.h"
#include "RecordingAvPrivDenials.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bar shows the registered messages as the table words them.
[[maybe_unused]] const ::testing::Environment* const sRows = AddActivityFlagTextRows();
const std::u16string kSorry = kTableSorry;
const std::u16string kWait = kTableVerifying;

// Notes the requests and never answers by itself; a test plays the service by calling
// onServiceAnswer or onServiceError on the manager.
struct Service final : PixActivityFlagService
{
    void requestCreateCheck(u64 pilot) override { asked.push_back(pilot); }
    void cancelCreateCheck() override { ++cancelled; }
    std::vector<u64> asked;
    int cancelled = 0;
};

struct Opener final : PixActivityFlagPageOpener
{
    void openPage(const WChar* window, const std::u16string& url) override { opened.push_back({window, url}); }
    std::vector<std::pair<std::u16string, std::u16string>> opened;
};

// Builds an answer with a result. A null url leaves the key absent, while an empty one sets the
// key with no text, two cases the failure table tells apart.
ActivityFlagServiceAnswer Answer(s64 result, const char16_t* url)
{
    ActivityFlagServiceAnswer a;
    a.hasResult = true;
    a.result = result;
    if (url) {
        a.hasUrlKey = true;
        a.urlKey = url;
    }
    return a;
}

// A manager ready to ask: a pilot is set and the listing is loaded with no flag in it. The listing
// must be given after the pilot, because a new pilot makes the manager wait for a listing again.
// The manager is declared last, since it is built from the addresses of the other three.
class ClientManagerFixture : public ::testing::Test
{
protected:
    ClientManagerFixture() : manager(&bar, &service, &opener)
    {
        manager.setPilot(7000010);
        manager.setListing(true, 0);
    }
    Bar bar;
    Service service;
    Opener opener;
    ActivityFlagClientManager manager;
};

TEST_F(ClientManagerFixture, APilotWithoutAListedFlagGoesStraightToTheConfigurationPage)
{
    manager.onPilotRequestsActivityFlag();
    EXPECT_EQ(service.asked, std::vector<u64>{7000010});
    EXPECT_EQ(manager.state(), ActivityFlagClientManager::Checking);
    // The wait text stays up while the service is asked and must be gone once the answer is in.
    EXPECT_EQ(bar.showing(), std::vector<std::u16string>{kWait});
    // The url arrives escaped as in XML; the page has to be opened with the plain characters.
    manager.onServiceAnswer(Answer(1, u"https://flags.example/config?a=1&amp;b=&lt;2&gt;"));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].first, u"Zamta_ActivityFlagConfig");
    EXPECT_EQ(opener.opened[0].second, u"https://flags.example/config?a=1&b=<2>");
    EXPECT_TRUE(bar.showing().empty());
    EXPECT_EQ(manager.state(), ActivityFlagClientManager::Idle);
    // An answered request is finished, so there is nothing left to cancel.
    EXPECT_EQ(service.cancelled, 0);
}

TEST_F(ClientManagerFixture, APilotWithAListedFlagIsAskedFirst)
{
    // Any doid but 0 means the pilot already lists a flag.
    manager.setListing(true, 900);
    // The two button numbers follow the order of the buttons, 0 for Ok and 1 for Cancel; -1 makes
    // the question time out instead.
    for (int button : {0, 1, -1}) {
        bar.shown.clear();
        manager.onPilotRequestsActivityFlag();
        // A good answer alone opens no page here; the manager holds the url and puts the question
        // first.
        manager.onServiceAnswer(Answer(1, u"https://flags.example/c"));
        ASSERT_EQ(manager.state(), ActivityFlagClientManager::Asking);
        const Bar::Shown& q = bar.shown.back();
        EXPECT_EQ(q.text, kTableReplaceListed);
        EXPECT_EQ(q.buttons, (std::vector<std::u16string>{GuiConstantsCommonWordOk.text(),
                                                          GuiConstantsCommonWordCancel.text()}));
        EXPECT_EQ(q.timeout, 15.0);
        // Asserted rather than expected, because the response below is called through this
        // pointer.
        ASSERT_EQ(q.user, &manager);
        if (button >= 0)
            q.user->onMessageResponse(q.id, button);
        else
            q.user->onMessageTimedOut(q.id);
        EXPECT_EQ(manager.state(), ActivityFlagClientManager::Idle);
    }
    // Only Ok opened the page.
    EXPECT_EQ(opener.opened.size(), 1u);
}

// Sends each kind of bad answer through a fresh request, then a failed request, then requests made
// too early. Each must leave the manager idle and open no page.
TEST_F(ClientManagerFixture, EveryFailureShowsTheOneSorryText)
{
    struct Row
    {
        const char* name;
        ActivityFlagServiceAnswer answer;
        bool sorry;
    };
    // A refusal that carries an error is the one row without the Sorry text; the bar must be
    // empty, so the wait text is gone too.
    ActivityFlagServiceAnswer refusedWithError = Answer(0, nullptr);
    refusedWithError.hasError = true;
    // hasResult keeps its default, so this is an answer that says neither yes nor no.
    ActivityFlagServiceAnswer noResult;
    noResult.xml = u"<Answer/>";
    const Row rows[] = {
        {"result without url", Answer(1, nullptr), true},
        {"result with empty url", Answer(1, u""), true},
        {"refused without error text", Answer(0, u"https://x"), true},
        {"no result at all", noResult, true},
        {"refused with an error text", refusedWithError, false},
    };
    for (const Row& row : rows) {
        bar.shown.clear();
        manager.onPilotRequestsActivityFlag();
        manager.onServiceAnswer(row.answer);
        // Compares the whole bar, so a wait text left standing would fail the row as well.
        EXPECT_EQ(bar.showing(), row.sorry ? std::vector<std::u16string>{kSorry} : std::vector<std::u16string>{})
            << row.name;
        EXPECT_EQ(manager.state(), ActivityFlagClientManager::Idle) << row.name;
    }
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_EQ(std::u16string(ActivityFlagSorryText()), kSorry);

    bar.shown.clear();
    manager.onPilotRequestsActivityFlag();
    manager.onServiceError(u"connection refused");
    EXPECT_EQ(bar.showing(), std::vector<std::u16string>{kSorry});
    // Without a pilot or before the listing is loaded nothing is asked.
    const size_t asked = service.asked.size();
    // The first request is made with no pilot, the second with the pilot back but no setListing
    // since; both show Sorry.
    manager.setPilot(0);
    bar.shown.clear();
    manager.onPilotRequestsActivityFlag();
    manager.setPilot(7000010);
    manager.onPilotRequestsActivityFlag();
    EXPECT_EQ(bar.showing(), (std::vector<std::u16string>{kSorry, kSorry}));
    // The count has not moved, so the refusals came from the manager before the service was
    // reached.
    EXPECT_EQ(service.asked.size(), asked);
}

// The newer request replaces the older: one cancel, two questions to the service, and the first
// wait text taken down before the second is shown.
TEST_F(ClientManagerFixture, ASecondRequestCancelsThePendingOne)
{
    manager.onPilotRequestsActivityFlag();
    manager.onPilotRequestsActivityFlag();
    EXPECT_EQ(service.asked.size(), 2u);
    EXPECT_EQ(service.cancelled, 1);
    EXPECT_EQ(bar.showing(), std::vector<std::u16string>{kWait});
    EXPECT_EQ(bar.shown.size(), 2u);
}

TEST(ActivityFlagClientManagerTest, WithoutBrowserWindowsThePageRequestLogsOneLine)
{
    Bar bar;
    Service service;
    // A null opener is allowed; the url then goes to the log instead of a window.
    ActivityFlagClientManager manager(&bar, &service, nullptr);
    manager.setPilot(7000010);
    manager.setListing(true, 0);
    manager.onPilotRequestsActivityFlag();
    // Begins just before the answer, so the single line expected belongs to the page request and
    // not to the set-up.
    TestLogCapture log(u"ActivityFlag");
    manager.onServiceAnswer(Answer(1, u"https://flags.example/c"));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_NE(log.lines[0].message.find(u"https://flags.example/c"), std::u16string::npos);
    EXPECT_EQ(manager.state(), ActivityFlagClientManager::Idle);
}

TEST(ActivityFlagXmlUnescapeTest, TheFiveEntitiesAndNothingElse)
{
    EXPECT_EQ(ActivityFlagXmlUnescape(u"&amp;&lt;&gt;&quot;&apos;"), u"&<>\"'");
    // The text is read once: "&amp;amp;" becomes "&amp;" and is not unescaped again. Numeric
    // references, unknown names and a lone ampersand stay as they are.
    EXPECT_EQ(ActivityFlagXmlUnescape(u"&amp;amp; &#38; &bogus; &"), u"&amp; &#38; &bogus; &");
}

// A pilot whose chat privilege is suspended is told so by the privilege assistant, with the
// suspension's end and the privilege's name, and nothing is asked of the service.
TEST_F(ClientManagerFixture, APilotWhoseChatIsSuspendedIsToldAndNotChecked)
{
    // Answers the suspension question as the test sets it and notes which privilege bit was asked
    // about.
    struct Pilot final : PiWobAvatar
    {
        u64 doid() override { return 7000010; }
        bool privilegeSuspended(int bit, double* end) override
        {
            asked.push_back(bit);
            *end = 5000.0;
            return suspended;
        }
        bool suspended = false;
        std::vector<int> asked;
    } pilot;
    struct Locatars final : PixWobLocatarDirectory
    {
        void addLocatarUser(PixWobLocatarUser*) override {}
        void removeLocatarUser(PixWobLocatarUser*) override {}
        PiWobAvatar* locatar() override { return avatar; }
        u64 pilotDoid() override { return 7000010; }
        PiWobAvatar* avatar = nullptr;
    } locatars;
    RecordingAvPrivDenials denials;
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    // The manager finds the pilot's avatar and the privilege assistant through the environment, so
    // both are put there before it is handed over.
    SetWobLocatarDirectory(env, &locatars);
    env->setVariable(StringId(AvPrivClientAssistantEnvName), static_cast<PoxAvPrivClientAssistant1*>(&denials));
    manager.setEnvironment(env);

    manager.onPilotRequestsActivityFlag();
    EXPECT_EQ(service.asked.size(), 1u) << "no locatar: nothing to check";
    // Ends the pending request, so the next one starts from Idle and cancels nothing.
    manager.onServiceError(u"gone");
    locatars.avatar = &pilot;
    manager.onPilotRequestsActivityFlag();
    EXPECT_EQ(service.asked.size(), 2u) << "not suspended";
    // One question so far: without a locatar the avatar was not asked at all.
    EXPECT_EQ(pilot.asked, std::vector<int>{3});
    manager.onServiceError(u"gone");
    pilot.suspended = true;
    bar.shown.clear();
    manager.onPilotRequestsActivityFlag();
    EXPECT_EQ(service.asked.size(), 2u);
    // The recorded denial reads as bit, end of the suspension and privilege name; the 5000 is what
    // the pilot above answered.
    EXPECT_EQ(denials.denied, std::vector<std::string>{"3/5000/canChat"});
    EXPECT_TRUE(bar.showing().empty()) << "no Sorry, no wait";
    EXPECT_EQ(manager.state(), ActivityFlagClientManager::Idle);
    // The manager belongs to the fixture and outlives this body, so it must let go of the
    // environment before the store and the local objects disappear.
    manager.setEnvironment(nullptr);
    store->deleteMe();
}

}  // namespace
