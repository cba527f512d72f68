// The client's activity flags over recorded neighbours: the service check it sends, how the
// answers end (the configuration page, the one "Sorry" text, silence), and what it publishes.
#include "Client/ClientActivityFlags.h"

#include "AvPrivCommon/AvPrivCommon.h"
#include "HostApi/PiWobAvatar.h"
#include "World/PixWorld.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "TxmlSources/PoXmlElement.h"

#include "ActivityFlagTextRows.h"
#include "NarrowText.h"
#include "RecordingAvPrivDenials.h"
#include "RecordingAvManClient.h"
#include "RecordingAvManClientFactory.h"
#include "RecordingMessageBar.h"
#include "RecordingWindowSpawner.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The bar shows the registered messages as the table words them.
[[maybe_unused]] const ::testing::Environment* const sRows = AddActivityFlagTextRows();
// The entries the recording bar is expected to hold: the waiting text posted when a check starts,
// and the text for a failed one. Both are built from the message table's wording, so the tests
// don't repeat it.
const std::string kWait = "0 " + NarrowText(kTableVerifying);
const std::string kSorry = "0 " + NarrowText(kTableSorry);

// Records the requested states; a check that opens no page should leave the list empty.
class RecordingTransitions final : public PixOutZamtaTransitionManager
{
public:
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 state) override { states.push_back(state); }
    bool clientIdle() override { return false; }
    std::vector<u32> states;
};

class ClientActivityFlagsTest : public ::testing::Test
{
protected:
    ClientActivityFlagsTest()
    {
        // The message bar has to be in the environment before ask runs, because
        // MakeClientActivityFlags returns null without one.
        SetGuiManMessageManager(env, &bar);
        env->setVariable(StringId(OutZamtaWindowSpawnerEnvName), static_cast<PixOutZamtaWindowSpawner*>(&spawner));
        env->setVariable(StringId(OutZamtaTransitionManagerEnvName),
                         static_cast<PixOutZamtaTransitionManager*>(&transitions));
    }
    ~ClientActivityFlagsTest() override
    {
        // The flags go before the environment, since their destruction withdraws the manager from
        // it.
        flags.reset();
        henv->deleteMe();
    }
    // The pilot 1234, with no listed flag, asks for a flag.
    RecordingClient& ask()
    {
        // Replaces the flags of an earlier call, so a test that loops over cases begins each one
        // with a new manager.
        flags = MakeClientActivityFlags(env, &clients);
        flags->setPilotDoid(1234);
        flags->manager().setListing(true, 0);
        // Goes through the environment instead of using flags directly, which also proves that the
        // manager was registered there.
        GetActivityFlagClientManager(env)->onPilotRequestsActivityFlag();
        // The client made last belongs to this request. The factory holds clients by pointer, so
        // the reference stays good when more are added.
        return *clients.clients.back();
    }
    // An answer element with the given children and texts.
    static PoXmlElement* Answer(const std::vector<std::pair<const WChar*, const WChar*>>& children)
    {
        // The caller owns the element and calls deleteMe on it once the callback has returned.
        PoXmlElement* root = NewXmlElement_(__FILE__, __LINE__);
        root->setTag(u"answer");
        for (const auto& [tag, text] : children) {
            PoXmlElement* child = NewXmlElement_(__FILE__, __LINE__);
            child->setTag(tag);
            child->createValue()->setStringValue(text);
            root->appendChild(child);
        }
        return root;
    }

    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    RecordingMessageBar bar;
    RecordingWindowSpawner spawner;
    RecordingTransitions transitions;
    RecordingAvManClientFactory<RecordingClient> clients;
    std::unique_ptr<ClientActivityFlags> flags;
};

// Plays a successful check from start to end: the request and its waiting text first, then the
// answer, which opens the page, requests the state change and leaves the manager idle.
TEST_F(ClientActivityFlagsTest, TheCheckGoesToTheActivityServiceAndItsUrlOpensTheConfigurationPage)
{
    RecordingClient& check = ask();
    ASSERT_EQ(clients.clients.size(), 1u);
    EXPECT_EQ(check.service, u"ActivityFlag");
    EXPECT_EQ(check.command, u"create");
    EXPECT_EQ(check.auth, 1234u);
    EXPECT_TRUE(check.started);
    // The pilot's doid 1234 fills both id parameters, and the same number is used as the
    // authorisation above.
    EXPECT_EQ(std::u16string(check.query.queryString()), u"ihostdoid=1234&host=1234&checking=1");
    EXPECT_EQ(bar.posted, std::vector<std::string>{kWait});

    // The address still holds "&amp;" as text after parsing; the opened address below has a plain
    // "&", so the code under test must decode it.
    PoXmlElement* answer = Answer({{u"Result", u"1"}, {u"UrlKey", u"http://flags/config?a=1&amp;b=2"}});
    check.user->onAvManClientXmlUserResult(&check, answer);
    answer->deleteMe();
    EXPECT_EQ(spawner.calls, std::vector<std::string>{"reuse Zamta_ActivityFlagConfig http://flags/config?a=1&b=2 bar"});
    EXPECT_EQ(transitions.states, std::vector<u32>{OutZamtaClientStateOutZamta});
    // Still just the waiting text: success adds no message of its own.
    EXPECT_EQ(bar.posted, std::vector<std::string>{kWait});
    EXPECT_EQ(flags->manager().state(), ActivityFlagClientManager::Idle);
}

// Runs each way a check can fail. An answer that carries an Error text is the one silent case; the
// others add the "Sorry" text after the waiting text.
TEST_F(ClientActivityFlagsTest, EveryFailureButAnErrorAnswerShowsTheSorryText)
{
    // One failing check: answer lists the children of the reply and is unused when transportError
    // is set, and sorry tells whether the text is expected.
    struct Case
    {
        const char* what;
        std::vector<std::pair<const WChar*, const WChar*>> answer;
        bool transportError;
        bool sorry;
    };
    const Case cases[] = {
        {"not allowed, no reason", {{u"Result", u"0"}}, false, true},
        {"not allowed, with an error", {{u"Result", u"0"}, {u"Error", u"no privilege"}}, false, false},
        {"no result at all", {}, false, true},
        {"allowed without an address", {{u"Result", u"1"}}, false, true},
        {"allowed with an empty address", {{u"Result", u"1"}, {u"UrlKey", u""}}, false, true},
        {"the request failed", {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bar belongs to the fixture and would otherwise still hold the messages of the case
        // before.
        bar.posted.clear();
        RecordingClient& check = ask();
        if (c.transportError) {
            // A failed request reaches the flags through the error callback, with no answer
            // element at all.
            check.user->onAvManClientXmlUserError(&check, u"timed out");
        } else {
            PoXmlElement* answer = Answer(c.answer);
            check.user->onAvManClientXmlUserResult(&check, answer);
            answer->deleteMe();
        }
        std::vector<std::string> expected{kWait};
        if (c.sorry)
            expected.push_back(kSorry);
        EXPECT_EQ(bar.posted, expected);
        // The spawner isn't cleared between cases, so this also covers the cases already run.
        EXPECT_TRUE(spawner.calls.empty());
        EXPECT_EQ(flags->manager().state(), ActivityFlagClientManager::Idle);
    }
}

// Covers both ways a pending check is cancelled: by a newer request and by the destruction of the
// flags.
TEST_F(ClientActivityFlagsTest, ANewRequestCancelsThePendingCheckAndTheManagerIsWithdrawnWhenItGoes)
{
    RecordingClient& first = ask();
    GetActivityFlagClientManager(env)->onPilotRequestsActivityFlag();
    ASSERT_EQ(clients.clients.size(), 2u);
    EXPECT_TRUE(first.cancelled);
    RecordingClient& second = *clients.clients.back();
    EXPECT_FALSE(second.cancelled);
    // The factory keeps its clients, so second can still be read after the flags are gone.
    flags.reset();
    EXPECT_EQ(GetActivityFlagClientManager(env), nullptr);
    EXPECT_TRUE(second.cancelled);
}

// The client's manager finds the pilot's avatar and the privilege assistant in the environment:
// a pilot whose chat privilege is suspended is told so, and the activity service is not asked.
TEST_F(ClientActivityFlagsTest, APilotWhoseChatIsSuspendedIsToldAndTheServiceIsNotAsked)
{
    // An avatar with the pilot's doid whose privileges are all reported as suspended until 5000,
    // the time that returns in the expected denial.
    struct Pilot final : PiWobAvatar
    {
        u64 doid() override { return 1234; }
        bool privilegeSuspended(int, double* end) override
        {
            *end = 5000.0;
            return true;
        }
    } pilot;
    // Leads the manager to the pilot's avatar; the user list isn't needed here, so adding and
    // removing do nothing.
    struct Locatars final : PixWobLocatarDirectory
    {
        void addLocatarUser(PixWobLocatarUser*) override {}
        void removeLocatarUser(PixWobLocatarUser*) override {}
        PiWobAvatar* locatar() override { return avatar; }
        u64 pilotDoid() override { return 1234; }
        PiWobAvatar* avatar = nullptr;
    } locatars;
    locatars.avatar = &pilot;
    RecordingAvPrivDenials denials;
    // The directory and the privilege assistant are in place before the flags are made and the
    // request is sent.
    SetWobLocatarDirectory(env, &locatars);
    env->setVariable(StringId(AvPrivClientAssistantEnvName), static_cast<PoxAvPrivClientAssistant1*>(&denials));
    flags = MakeClientActivityFlags(env, &clients);
    ASSERT_NE(flags, nullptr);
    flags->setPilotDoid(1234);
    flags->manager().setListing(true, 0);
    GetActivityFlagClientManager(env)->onPilotRequestsActivityFlag();
    // The request stops before any client is made, so there is no check to cancel or answer.
    EXPECT_TRUE(clients.clients.empty());
    EXPECT_EQ(denials.denied, std::vector<std::string>{"3/5000/canChat"});
    // The avatar, the directory and the denials are locals and die before the fixture's destructor
    // runs. The flags and both environment entries are therefore cleared here, so nothing points
    // to them afterwards.
    flags.reset();
    SetWobLocatarDirectory(env, nullptr);
    env->setVariable(StringId(AvPrivClientAssistantEnvName), nullptr);
}

// Does without the fixture, whose constructor would already put a message bar into the
// environment.
TEST(ClientActivityFlagsMaking, WithoutAMessageBarOrClientsNothingIsMade)
{
    PoxHashingEnvironment* henv = NewHashingEnvironment();
    PixEnvironment* env = henv->environment();
    RecordingAvManClientFactory<RecordingClient> clients;
    // Clients are given but no bar is registered yet; the second attempt below has the bar but no
    // clients.
    EXPECT_EQ(MakeClientActivityFlags(env, &clients), nullptr);
    RecordingMessageBar bar;
    SetGuiManMessageManager(env, &bar);
    EXPECT_EQ(MakeClientActivityFlags(env, nullptr), nullptr);
    // A refused attempt must leave no manager behind in the environment.
    EXPECT_EQ(GetActivityFlagClientManager(env), nullptr);
    henv->deleteMe();
}

}  // namespace
