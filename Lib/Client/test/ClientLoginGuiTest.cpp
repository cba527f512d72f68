// The login front end over the login manager with scripted service requests: the "loginPilot"
// and "pilotInfo" commands, login-data files, notifies, version errors and the exit dialog.
#include "Client/ClientLoginGui.h"
#include "ListPobBriefcase.h"

#include "AvMan/PixAvManSession.h"
#include "Client/ClientLoginGuiPeers.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Http/HttpText.h"
#include "LoginManager/LoginManager1.h"
#include "LoginTestDoubles.h"
#include "Platform/PlatformQuit.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

namespace {

// Runs the login front end on a virtual queue and clock, with doubles for the service, the
// browser, the dialogs and the fact sender. A test starts a command or hands over a login file,
// answers the scripted service request with XML such as this function builds, and then lets the
// queue run. The outcome is read from the page, the recorded notifies, the login doid and the
// posted quit. The default event queue, the quit message, sLaunched and sDomainNotifyCalls outlive
// a single test, so they are reset or restored around the tests that use them.
std::u16string Answer(const std::u16string& name, u64 doid)
{
    // Decimal digits are plain ASCII, so widening them one by one gives the same number in UTF-16:
    // 42 becomes u"42".
    const std::string d = std::to_string(doid);
    return u"<Answer><success>1</success><avname>" + name +
           u"</avname><sessionkey>AAECAwQFBgcICQoLDA0ODw==</sessionkey><dobhome>10.0.0.5:7000</dobhome>"
           u"<ticket>t</ticket><sslticket>s</sslticket><domain>d</domain><sessionnumber>3</sessionnumber><avdoid>" +
           std::u16string(d.begin(), d.end()) + u"</avdoid></Answer>";
}

// Receives the answer of one command. Both result callbacks end in onAvManResult, the shorter one
// as AvManResultText, so results counts either kind. It must outlive the request, as the session
// is given its bare address.
struct PageAnswer final : PixAvManRequester
{
    void onAvManRequestResult(PoTbufChain* answer, int) override { onAvManResult(answer, AvManResultText); }
    void onAvManRequestError(const WChar* text, int, int) override
    {
        ++errors;
        error = text;
    }
    void onAvManResult(PoTbufChain* answer, int t) override
    {
        ++results;
        type = t;
        // The bytes are copied out before the chain is deleted; this receiver disposes of the
        // chain it is handed.
        const std::string bytes = HttpChainBytes(answer);
        TbufChainDelete(answer, TBUF_HERE);
        text.clear();
        // The text arrives as UTF-16 with the low byte first: 0x41 0x00 gives 'A'. The casts to u8
        // keep a byte such as 0xE9 from being sign-extended into the high half. An empty answer
        // leaves the text empty, and an odd last byte is left out.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(static_cast<char16_t>(static_cast<u8>(bytes[i]) | (static_cast<u8>(bytes[i + 1]) << 8)));
    }
    int results = 0;
    int errors = 0;
    int type = 0;
    std::u16string text;
    std::u16string error;
};

struct RecordingNotify final : PiClientLoginNotify
{
    // The name is copied into the record, so the tests can compare it after the call has returned.
    void onLoginDoidChange(u64 doid, const WChar* name, u64 home) override { calls.push_back({doid, name, home}); }
    struct Call
    {
        u64 doid;
        std::u16string name;
        u64 home;
    };
    std::vector<Call> calls;
};

// Kept outside the notify, whose memory belongs to a domain the test ends, so that the count can
// still be read afterwards.
int sDomainNotifyCalls = 0;

// A notify living in a fault-isolation domain of its own.
struct DomainNotify
{
    struct Notify final : PiClientLoginNotify
    {
        void onLoginDoidChange(u64, const WChar*, u64) override { ++sDomainNotifyCalls; }
    };
    DomainNotify()
    {
        StdFidImpl* m = FidProcessManager();
        FidSystemScope system;
        id = m->newFid(0x100);
        // Built in place in memory allocated for the new domain, so the object is tied to that
        // domain and there is no matching delete here.
        notify = new (m->allocateIn(id, sizeof(Notify))) Notify();
    }
    unsigned id = 0;
    Notify* notify = nullptr;
};

// Static because the launcher is a plain function with no object to record into; SetUp empties it
// for the next test.
std::vector<std::u16string> sLaunched;
void RecordLaunch(const WChar* url)
{
    sLaunched.push_back(url);
}

// Stands in for the window manager and remembers whom to tell the answer. The test plays the user
// by calling onTwoChoiceDialogAnswer itself.
struct RecordingDialogs final : PixGuiWindowManager
{
    struct Dialog final : PixTwoChoiceDialog
    {
        void closeDialog() override { closed = true; }
        bool closed = false;
    };
    PixEnvironment* environment() override { return env; }
    PixTwoChoiceDialog* newTwoChoiceDialog(const WChar* title, const WChar*, PixTwoChoiceDialogUser* u) override
    {
        titles.push_back(title);
        user = u;
        // Held by pointer so that a dialog keeps its address when a later one makes the vector
        // grow, and so that closed can still be read after closeDialog().
        dialogs.push_back(std::make_unique<Dialog>());
        return dialogs.back().get();
    }
    PixEnvironment* env = nullptr;
    PixTwoChoiceDialogUser* user = nullptr;
    std::vector<std::u16string> titles;
    std::vector<std::unique_ptr<Dialog>> dialogs;
};

struct RecordingWarehouse final : PixDataWarehouseFactSender
{
    void sendDataWarehouseFact(u32, u64, const float*, double, PoxHttpQuery*) override {}
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        codes.push_back(type->factCode);
        doids.push_back(doid);
        // A fact without a query or without a machine_id is recorded with an empty string, which
        // keeps the three vectors the same length and index.
        const WChar* id = query != nullptr ? query->value(u"machine_id") : nullptr;
        machineIds.push_back(id != nullptr ? id : u"");
    }
    std::vector<u32> codes;
    std::vector<u64> doids;
    std::vector<std::u16string> machineIds;
};

class ClientLoginGuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The default queue is shared by the whole process; the earlier one is remembered here and
        // put back in TearDown, before vq is destroyed.
        previousQueue_ = DefaultEventQueue();
        SetDefaultEventQueue(vq.queue());
        // A quit posted by an earlier test would otherwise be taken for one posted by this test.
        PlatformClearQuitMessage();
        sLaunched.clear();
        store = NewHashingEnvironment();
        env = store->environment();
        SetDataWarehouseFactSender(env, &warehouse);
        manager = NewScriptedLoginManager(env, &requests, vq.queue());
        // The scheduler reads the virtual clock, so fibers see time pass just when a test advances
        // vq.
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        gui = NewClientLoginGui();
        gui->setLoginManager(manager->loginManager());
        gui->setEnvironment(env);
        gui->setFiberScheduler(fibers);
        gui->setBrowserLauncher(RecordLaunch);
        gui->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // Deleted before the scheduler, the login manager and the environment it was given
        // pointers to.
        gui->deleteMe();
        fibers->deleteMe();
        manager->deleteMe();
        store->deleteMe();
        PlatformClearQuitMessage();
        SetDefaultEventQueue(previousQueue_);
    }
    // Handles what is due now without moving the clock. Several rounds are needed because work
    // done in one round may queue more work for the next; delays such as the three seconds before
    // a quit do not run out here.
    void run()
    {
        for (int i = 0; i < 5; ++i)
            vq.advance(0);
    }
    // Starts the command; the answer arrives in page.
    void command(const WChar* name, const WChar* query, PageAnswer& page)
    {
        PixAvManSession* s = gui->avManSessionFactory()->newAvManSession();
        // The session gets a raw pointer, and a login may still be waiting when this method
        // returns, so the fixture keeps the query until the end of the test.
        queries.push_back(std::make_unique<PoxHttpQuery>());
        queries.back()->setQueryString(query);
        s->setCommand(name);
        s->setQuery(queries.back().get());
        s->setRequester(&page);
        // Started last, once the command, its query and the receiver of the answer are in place.
        s->startRequest();
        run();
    }
    // Hands the XML over as if a login-data file had just arrived. Unlike command() it does not
    // run the queue, so a test can look at the state right after the call.
    void loginFile(const std::u16string& xml)
    {
        PoPrintableTbufChain chain(__FILE__, __LINE__);
        chain.appendString(xml.c_str());
        gui->onDynamicDataFileAvailable(chain.getTbufChain());
    }

    VirtualQueue vq;
    ScriptedRequests requests;
    RecordingWarehouse warehouse;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    PoxLoginManager1* manager = nullptr;
    PixScheduler* fibers = nullptr;
    PoxClientLoginGui* gui = nullptr;
    std::vector<std::unique_ptr<PoxHttpQuery>> queries;

private:
    PiEventQueue* previousQueue_ = nullptr;
};

TEST_F(ClientLoginGuiTest, LoginPilotFormAndExactNameMatch)
{
    PageAnswer form;
    command(u"loginPilot", u"", form);
    EXPECT_EQ(form.text, u"<HTML>\n  <H2>Login Pilot</H2>\n  <FORM METHOD=GET ACTION=/ClientLoginGui/loginPilot>\n"
                         u"    Avatar name <INPUT NAME=avatar><BR>\n    Password <INPUT TYPE=password NAME=password><BR>\n"
                         u"    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n");

    struct Case
    {
        const WChar* asked;
        const WChar* loggedIn;
        const WChar* expected;
    };
    // The two names must match in case too. Asking for "ann" when the service logs in "Ann" gives
    // Result 0, yet the avatar is logged in and the page still reports doid 42.
    for (const Case& c : {Case{u"Ann", u"Ann", u"<Answer>\n<Result>1</Result>\n<PilotDoid>42</PilotDoid>\n<PilotName>Ann</PilotName>\n</Answer>\n"},
                          Case{u"ann", u"Ann", u"<Answer>\n<Result>0</Result>\n<PilotDoid>42</PilotDoid>\n<PilotName>Ann</PilotName>\n</Answer>\n"}}) {
        PageAnswer page;
        command(u"loginPilot", (std::u16string(u"avatar=") + c.asked + u"&password=pw").c_str(), page);
        // In the second round an avatarlogout is sent as well; the checks below hold only if the
        // newest request is the login.
        ScriptedRequest* r = requests.last();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->value(u"avname"), c.asked);
        EXPECT_EQ(r->value(u"loginOverride"), u"1");
        EXPECT_EQ(r->value(u"clientname"), u"ZamtaClient");
        // The page is held back while the login is outstanding; it comes after the answer below.
        EXPECT_EQ(page.results, 0);
        r->answer(Answer(c.loggedIn, 42));
        run();
        EXPECT_EQ(page.text, c.expected);
    }
    PageAnswer info;
    command(u"pilotInfo", u"", info);
    EXPECT_EQ(info.text, u"<Answer>\n<PilotDoid>42</PilotDoid>\n<PilotName>Ann</PilotName>\n</Answer>\n");
    // The second loginPilot logged the first avatar out.
    EXPECT_EQ(requests.count(u"avatarlogout"), 1);
}

TEST_F(ClientLoginGuiTest, LoginPilotWithoutManagerOrAvatar)
{
    PageAnswer missing;
    command(u"loginPilot", u"password=x", missing);
    // A password without an avatar name is not a login attempt, so nothing goes to the service and
    // the page carries no Result.
    EXPECT_TRUE(requests.clients.empty());
    EXPECT_EQ(missing.text.find(u"<Result>"), std::u16string::npos);
    // With no manager the command is answered at once with an error page, not left waiting.
    gui->setLoginManager(nullptr);
    PageAnswer page;
    command(u"loginPilot", u"avatar=ann", page);
    EXPECT_EQ(page.text, u"<Answer>\n<Result>0</Result>\n<ErrorMessage>No LoginManager available</ErrorMessage>\n</Answer>\n");
}

TEST_F(ClientLoginGuiTest, NotifyWhoseDomainEndsIsDropped)
{
    // The test makes and ends a domain on this thread, so domains are enabled here first.
    FidEnableFidsInThread();
    sDomainNotifyCalls = 0;
    DomainNotify doomed;
    gui->clientLoginManager()->addClientLoginNotify(doomed.notify);
    // Registering calls the notify straight away with the current login, so the count is 1 before
    // any login happens.
    EXPECT_EQ(sDomainNotifyCalls, 1);
    gui->quicklinkLogin(5);
    EXPECT_EQ(sDomainNotifyCalls, 2);
    FidProcessManager()->terminateFid(doomed.id);
    RecordingNotify alive;
    gui->clientLoginManager()->addClientLoginNotify(&alive);
    {
        // No call reaches the dead domain: nothing faults.
        TestLogCapture fidLog(u"Fid");
        gui->quicklinkLogin(6);
        EXPECT_TRUE(fidLog.lines.empty());
    }
    EXPECT_EQ(sDomainNotifyCalls, 2);
    // One call for registering and one for doid 6: the ended domain ahead of it does not keep a
    // later notify from being called.
    ASSERT_EQ(alive.calls.size(), 2u);
    EXPECT_EQ(alive.calls[1].doid, 6u);
}

TEST_F(ClientLoginGuiTest, NotifiesOncePerRegistration)
{
    RecordingNotify notify;
    const unsigned first = gui->clientLoginManager()->addClientLoginNotify(&notify);
    // Adding the same notify again gives back the first registration and makes no further call, so
    // one removal is enough to end it.
    EXPECT_EQ(gui->clientLoginManager()->addClientLoginNotify(&notify), first);
    ASSERT_EQ(notify.calls.size(), 1u);
    EXPECT_EQ(notify.calls[0].doid, 0u);
    gui->quicklinkLogin(77);
    ASSERT_EQ(notify.calls.size(), 2u);
    EXPECT_EQ(notify.calls[1].doid, 77u);
    gui->clientLoginManager()->removeClientLoginNotify(first);
    gui->quicklinkLogin(78);
    // Still two: the login of 78 came after the removal.
    EXPECT_EQ(notify.calls.size(), 2u);
}

TEST_F(ClientLoginGuiTest, LoginFileWhileLoggedInLogsOutFirstAndSendsTheLoginFact)
{
    RecordingNotify notify;
    gui->clientLoginManager()->addClientLoginNotify(&notify);
    PageAnswer page;
    command(u"loginPilot", u"avatar=ann", page);
    requests.last()->answer(Answer(u"ann", 42));
    run();
    ASSERT_EQ(gui->loginDoid(), 42u);
    // The address from the answer's dobhome is published in the environment as a string id, not as
    // text.
    EXPECT_EQ(env->stringVariable(GetStringId(u"avManAddrStringId")), GetStringId(u"10.0.0.5:7000"));
    ASSERT_EQ(warehouse.codes.size(), 1u);
    EXPECT_EQ(warehouse.codes[0], 269u);
    EXPECT_EQ(warehouse.doids[0], 42u);
    EXPECT_FALSE(warehouse.machineIds[0].empty());

    std::u16string file = Answer(u"bob", 43);
    // The login file is the service answer without its success element; the 20 is the length of
    // that element's text.
    file.replace(file.find(u"<success>1</success>"), 20, u"");
    loginFile(file);
    // Checked without running the queue: the old avatar is logged out within the call, and nobody
    // is logged in until the version check is answered.
    EXPECT_EQ(requests.count(u"avatarlogout"), 1);
    EXPECT_EQ(gui->loginDoid(), 0u);
    // Picked by name, since the logout has sent a request of its own. The login of bob completes
    // on this answer.
    requests.latest(u"versionverify")->answer(u"<Answer><success>1</success></Answer>");
    EXPECT_EQ(gui->loginDoid(), 43u);
    // ann, nobody, bob after the first call.
    ASSERT_EQ(notify.calls.size(), 4u);
    EXPECT_EQ(notify.calls[1].doid, 42u);
    EXPECT_EQ(notify.calls[2].doid, 0u);
    EXPECT_EQ(notify.calls[3].name, u"bob");
}

TEST_F(ClientLoginGuiTest, VersionErrorWithUrlOpensItAndQuitsAfterThreeSeconds)
{
    PageAnswer page;
    command(u"loginPilot", u"avatar=ann", page);
    requests.last()->answer(u"<Answer><errorCode>7</errorCode></Answer>");
    run();
    // The error code alone neither opens a browser nor ends the program, even after five seconds.
    EXPECT_TRUE(sLaunched.empty());
    vq.advance(5);
    // Starts at -1 so that the 0 at the end shows that a posted quit wrote it.
    int code = -1;
    EXPECT_FALSE(PlatformQuitPosted(&code));

    PageAnswer second;
    command(u"loginPilot", u"avatar=ann", second);
    requests.last()->answer(u"<Answer><errorCode>7</errorCode><versionerrorurl>https://z/err</versionerrorurl></Answer>");
    run();
    ASSERT_EQ(sLaunched.size(), 1u);
    EXPECT_EQ(sLaunched[0], u"https://z/err");
    EXPECT_NE(second.text.find(u"<Result>0</Result>"), std::u16string::npos);
    // The browser opens at once but the quit waits: not yet posted at 2.9 seconds, posted at 3.1.
    vq.advance(2.9);
    EXPECT_FALSE(PlatformQuitPosted(&code));
    vq.advance(0.2);
    EXPECT_TRUE(PlatformQuitPosted(&code));
    EXPECT_EQ(code, 0);
}

TEST_F(ClientLoginGuiTest, ExitDialogYesLogsOutAndQuitsNoKeepsTheLogin)
{
    RecordingDialogs dialogs;
    dialogs.env = env;
    gui->setGuiWindowManager(&dialogs);
    PageAnswer page;
    command(u"loginPilot", u"avatar=ann", page);
    requests.last()->answer(Answer(u"ann", 42));
    run();
    int code = -1;
    gui->clientLoginManager()->showExitDialog();
    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    // Answer 2 is no: the dialog closes while the login stays and no quit is posted.
    dialogs.user->onTwoChoiceDialogAnswer(dialogs.dialogs[0].get(), 2);
    EXPECT_TRUE(dialogs.dialogs[0]->closed);
    EXPECT_EQ(gui->loginDoid(), 42u);
    EXPECT_FALSE(PlatformQuitPosted(&code));

    gui->clientLoginManager()->showExitDialog();
    // Each showExitDialog() makes a new dialog, hence index 1. Answer 1 is yes: the logout and the
    // quit both happen within the call, without waiting for the service to answer the
    // avatarlogout.
    dialogs.user->onTwoChoiceDialogAnswer(dialogs.dialogs[1].get(), 1);
    EXPECT_EQ(gui->loginDoid(), 0u);
    EXPECT_EQ(requests.count(u"avatarlogout"), 1);
    EXPECT_TRUE(PlatformQuitPosted(&code));
    EXPECT_EQ(code, 0);
}

TEST_F(ClientLoginGuiTest, LogoutWritesTheBriefcaseCache)
{
    ListPobBriefcase briefcase;
    SetPobBriefcase(env, &briefcase);
    // A failed login writes nothing.
    PageAnswer failed;
    command(u"loginPilot", u"avatar=ann", failed);
    requests.last()->answer(u"<Answer><errorCode>4</errorCode></Answer>");
    run();
    EXPECT_EQ(briefcase.saves, 0);
    PageAnswer page;
    command(u"loginPilot", u"avatar=ann", page);
    requests.last()->answer(Answer(u"ann", 42));
    run();
    ASSERT_EQ(gui->loginDoid(), 42u);
    // Logging in does not save either; the one save belongs to the logout.
    EXPECT_EQ(briefcase.saves, 0);
    gui->doLogout();
    EXPECT_EQ(gui->loginDoid(), 0u);
    EXPECT_EQ(briefcase.saves, 1);
    // The briefcase is local to this test while the environment lives until TearDown, so it is
    // taken out before it is destroyed.
    SetPobBriefcase(env, nullptr);
    // Without a briefcase a logout still completes.
    PageAnswer again;
    command(u"loginPilot", u"avatar=ann", again);
    requests.last()->answer(Answer(u"ann", 42));
    run();
    gui->doLogout();
    EXPECT_EQ(gui->loginDoid(), 0u);
    EXPECT_EQ(briefcase.saves, 1);
}

TEST_F(ClientLoginGuiTest, ExitDialogThatCannotBeMadeQuitsAtOnce)
{
    // No window manager was set in this test, so there is nobody to ask, and the quit is posted
    // within the call.
    gui->clientLoginManager()->showExitDialog();
    int code = -1;
    EXPECT_TRUE(PlatformQuitPosted(&code));
}

}  // namespace
