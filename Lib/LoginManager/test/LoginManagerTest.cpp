// The login manager over scripted service requests: answers, entries, keys, keep-alive, cookies,
// sounds and what reaches the log.
#include "LoginManager/LoginManager1.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Html/PoDobCluster.h"
#include "Env/PoxHashingEnvironment.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Inet/InetAddr.h"
#include "Platform/Platform.h"
#include "LoginTestDoubles.h"
#include "MemFileSystem.h"
#include "Http/HttpText.h"
#include "Tfs/PoStdioTfsFileSystem.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include "Tbuf/PoPrintableTbufChain.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

namespace {

// Drives a real login manager whose service requests, facts, cookies, sounds and clock are test
// doubles, handed over through the environment. A test starts a session, answers the newest
// scripted request with XML text and looks at what the session's user, the key directory and the
// recorders got. Requests are answered and timers fire when the test says so, which makes order
// and time exact. The later fixtures reuse the set-up with other file systems to follow how the
// login cache is read, merged and written.
const std::u16string Key16 = u"AAECAwQFBgcICQoLDA0ODw==";
const u64 DobHome = MakeHostAddr(MakeInetAddr(10, 0, 0, 5), InetPortToNet(7000));

std::u16string Field(const std::u16string& tag, const std::u16string& value)
{
    return u"<" + tag + u">" + value + u"</" + tag + u">";
}

// A success answer; skip leaves that field out, replace changes one.
std::u16string SuccessAnswer(const std::u16string& skip = u"", const std::u16string& tag = u"",
                             const std::u16string& value = u"", u64 doid = 4242)
{
    const std::vector<std::pair<std::u16string, std::u16string>> fields = {
        {u"success", u"1"},           {u"avname", u"ann"},         {u"sessionkey", Key16},
        {u"dobhome", u"10.0.0.5:7000"}, {u"clusterid", u"c1"},      {u"ticket", u"TICKETSECRET"},
        {u"sslticket", u"SSLSECRET"}, {u"domain", u"zamta.test"}, {u"sessionnumber", u"77"},
        {u"avdoid", std::u16string(u"") + [&] {
             // Decimal digits are ASCII, so widening the characters one by one gives the right
             // UTF-16 text.
             std::string s = std::to_string(doid);
             return std::u16string(s.begin(), s.end());
         }()}};
    std::u16string out = u"<Answer>";
    for (const auto& [k, v] : fields) {
        // Leaving out comes before replacing: a field named by both skip and tag does not appear.
        if (k == skip)
            continue;
        // With tag dobhome and value 0 the answer is complete except that it holds
        // <dobhome>0</dobhome>.
        out += Field(k, k == tag ? value : v);
    }
    return out + u"</Answer>";
}

// Without a root the text is just blanks, in which the XML parser finds no element. With one it is
// a success answer less its success field, since that verdict has to come from the version check.
std::u16string LoginFile(bool root)
{
    if (!root)
        return u"   ";
    return SuccessAnswer(u"success");
}

class LoginManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store = NewHashingEnvironment();
        env = store->environment();
        // The environment is filled before the manager is given it and starts to operate.
        env->setVariable(GetStringId(u"avManClientFactory"), static_cast<PoxAvManClientFactory*>(&requests));
        env->setVariable(GetStringId(u"eventQueue"), vq.queue());
        env->setVariable(GetStringId(u"factSenderExplicit"), static_cast<PixFactSender*>(&facts));
        env->setVariable(GetStringId(UiCookieSetterEnvName), static_cast<PixUiCookieSetter*>(&cookies));
        env->setVariable(GetStringId(SoundManagerEnvName), static_cast<PixLoginSoundManager*>(&sounds));
        manager = NewLoginManager1();
        manager->setEnvironment(env);
        // A derived fixture that wants another file system must set the pointer before it calls
        // this SetUp.
        manager->setTfsFileSystem(fileSystem != nullptr ? fileSystem : &fs);
        manager->setLoginHostAddr(MakeHostAddr(InetAddrLoopback, InetPortToNet(16979)));
        manager->setUseSsl(true);
        // Comes last, because the login cache is read when Operating starts and needs the file
        // system by then.
        manager->setRunMode(RunModeOperating);
    }
    void TearDown() override
    {
        // The manager uses the store's environment, so it is deleted before the store.
        manager->deleteMe();
        store->deleteMe();
    }

    // Returns with the login request still unanswered. The default password contains an ampersand,
    // so its plain and its encoded form differ and a log check can look for both.
    PixLoginManagerSession* start(const WChar* name = u"ann", const WChar* password = u"pw&secret")
    {
        PixLoginManagerSession* s = manager->loginManager()->newLoginManagerSession();
        s->setLoginManagerSessionType(LoginManagerSessionTypeAvatarLogin);
        s->setAvName(name);
        s->setPassword(password);
        // Set before the start, as a session without a login entry reports its failure from within
        // startRequest.
        s->setLoginManagerSessionUser(&user);
        s->request()->startRequest();
        return s;
    }
    // A logged-in session of the doid.
    PixLoginManagerSession* login(u64 doid = 4242)
    {
        PixLoginManagerSession* s = start();
        // The answer is handled before this call returns, so a test can look at the results at
        // once. The session stays logged in until it is cancelled.
        requests.last()->answer(SuccessAnswer(u"", u"", u"", doid));
        return s;
    }
    PixLoginServiceSessionKeyDirectory* keys() { return manager->loginServiceSessionKeyDirectory(); }
    // A started session of a login-data file holding xml.
    PixLoginManagerSession* startLoginFile(const std::u16string& xml)
    {
        // The type has to be LoginData here; the session then takes its avatar, host and key from
        // the XML and not from the setters.
        PixLoginManagerSession* s = manager->loginManager()->newLoginManagerSession();
        s->setLoginManagerSessionType(LoginManagerSessionTypeLoginData);
        PoPrintableTbufChain chain(__FILE__, __LINE__);
        chain.appendString(xml.c_str());
        s->setLoginFileData(chain.getTbufChain());
        s->setLoginManagerSessionUser(&user);
        s->request()->startRequest();
        return s;
    }
    // No captured line shows the password (plain or encoded), a ticket or the session key's text.
    static void ExpectNoSecret(const TestLogCapture& log)
    {
        // With no captured lines the loop below would pass without having checked a thing.
        ASSERT_FALSE(log.lines.empty());
        // The key is searched by its first 20 characters, which also finds the shortened key used
        // for the "invalid session key format" answer.
        for (const auto& line : log.lines)
            for (const std::u16string secret : {u"pw&secret", u"pw%26secret", u"TICKETSECRET", u"SSLSECRET",
                                                u"AAECAwQFBgcICQoLDA0O"})
                EXPECT_EQ(line.message.find(secret), std::u16string::npos)
                    << std::string(line.message.begin(), line.message.end());
    }

    VirtualQueue vq;
    MemFileSystem fs;
    // Another file system for the manager, set before SetUp.
    PiTfsFileSystem* fileSystem = nullptr;
    ScriptedRequests requests;
    RecordingFacts facts;
    RecordingCookies cookies;
    RecordingSounds sounds;
    RecordingSessionUser user;
    PoxHashingEnvironment* store = nullptr;
    PixEnvironment* env = nullptr;
    PoxLoginManager1* manager = nullptr;
};

TEST_F(LoginManagerTest, SuccessfulLoginKeepsKeyAndSessionNumber)
{
    start();
    ScriptedRequest* r = requests.last();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->service, u"login");
    EXPECT_EQ(r->command, u"avatarlogin");
    EXPECT_TRUE(r->ssl);
    EXPECT_EQ(r->value(u"avname"), u"ann");
    EXPECT_EQ(r->value(u"password"), u"pw&secret");
    EXPECT_EQ(r->value(u"loginOverride"), u"0");
    // No client name was set on the session, and the request says so with this text.
    EXPECT_EQ(r->value(u"clientname"), u"(none)");
    // Pins the order of the first six query keys as well as their presence.
    const std::u16string keysInOrder = r->query.nthKey(0) + std::u16string(u",") + r->query.nthKey(1) + u"," +
                                       r->query.nthKey(2) + u"," + r->query.nthKey(3) + u"," + r->query.nthKey(4) +
                                       u"," + r->query.nthKey(5);
    EXPECT_EQ(keysInOrder, u"avdoid,avname,password,loginOverride,noinstantiate,clientversion");
    // The session holds an entry already, but the directory knows no key for the doid until the
    // login succeeds.
    EXPECT_EQ(keys()->sessionKeyAndNumber(4242, nullptr, 0, nullptr), 1);

    r->answer(SuccessAnswer());
    ASSERT_EQ(user.successes.size(), 1u);
    EXPECT_EQ(user.successes[0].doid, 4242u);
    EXPECT_EQ(user.successes[0].name, u"ann");
    EXPECT_EQ(user.successes[0].dobHome, DobHome);
    EXPECT_EQ(user.successes[0].domain, u"zamta.test");
    // The array starts as zeros, so the expected bytes 1 to 15 prove that the key was really
    // written.
    u8 key[16] = {};
    u32 number = 0;
    ASSERT_EQ(keys()->sessionKeyAndNumber(4242, key, 16, &number), 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(key[i], i);
    EXPECT_EQ(number, 77u);
    EXPECT_EQ(manager->loginManager()->numLoggedInAvatars(), 1);
    // Success is silent; the sounds belong to failure, cancel and logout.
    EXPECT_TRUE(sounds.played.empty());
}

TEST_F(LoginManagerTest, AnswerTableGivesCodesAndMessages)
{
    struct Case
    {
        std::u16string answer;
        int code;
        std::u16string message;
    };
    // The user's code is a translation of the service's: 13 becomes 12, 6 becomes 7 and 7 becomes
    // 8, while 4 stays 4. 4294967298 is 2 to the 32nd plus 2, so cutting it to 32 bits would
    // wrongly give 2, the code for already logged in. In the last case "<Answer>" is 8 characters
    // long, so the patch field lands just inside the root, and it turns an otherwise complete
    // success into a failure.
    const std::vector<Case> cases = {
        {SuccessAnswer(u"domain"), 4, u"can't find all of the expected fields in the response"},
        {SuccessAnswer(u"", u"sessionkey", u"AAECAwQFBgcICQoLDA0O"), 4, u"invalid session key format"},
        {SuccessAnswer(u"", u"dobhome", u"0"), 4, u"the returned hostaddr was null"},
        {u"", 4, u"not data in response"},
        {u"<Answer><errorCode>13</errorCode><error>banned</error></Answer>", 12, u"banned"},
        {u"<Answer><errorCode>4</errorCode></Answer>", 4, u"login failed"},
        {u"<Answer><errorCode>4294967298</errorCode><error>x</error></Answer>", 4, u"x"},
        {u"<Answer><errorCode>6</errorCode><suspensionTmLeft>12.5</suspensionTmLeft></Answer>", 7, u"login failed"},
        {u"<Answer><errorCode>7</errorCode><versionerrorurl>http://v/e</versionerrorurl></Answer>", 8, u"login failed"},
        {SuccessAnswer(u"", u"", u"") .substr(0, 8) + u"<patch>1</patch>" + SuccessAnswer().substr(8), 4, u"login failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message.begin(), c.message.end()));
        // A fresh user for each case lets the checks below expect exactly one failure and no
        // success.
        user = RecordingSessionUser();
        cookies.set.clear();
        start();
        requests.last()->answer(c.answer);
        ASSERT_EQ(user.failures.size(), 1u);
        EXPECT_EQ(user.failures[0].code, c.code);
        EXPECT_EQ(user.failures[0].message, c.message);
        EXPECT_TRUE(user.successes.empty());
        // The cookies were cleared: empty tickets at localhost.
        ASSERT_GE(cookies.set.size(), 2u);
        EXPECT_EQ(cookies.set[0].first, u"http://localhost/");
        EXPECT_EQ(cookies.set[0].second, u"ticket=; path=/; domain=;");
        EXPECT_EQ(cookies.set[1].second, u"ticketssl=; path=/; domain=; secure;");
        EXPECT_EQ(manager->loginManager()->numLoggedInAvatars(), 0);
    }
    // Suspension time and version error URL came with their codes; the patch names the patcher.
    start();
    // The table compares code and message alone, so the extra values of three answers are checked
    // here, on the last failure in the list.
    requests.last()->answer(u"<Answer><errorCode>6</errorCode><suspensionTmLeft>12.5</suspensionTmLeft></Answer>");
    EXPECT_EQ(user.failures.back().suspension, 12.5);
    start();
    requests.last()->answer(u"<Answer><errorCode>7</errorCode><versionerrorurl>http://v/e</versionerrorurl></Answer>");
    EXPECT_EQ(user.failures.back().errorUrl, u"http://v/e");
    start();
    requests.last()->answer(u"<Answer><success>1</success><patch>1</patch></Answer>");
    EXPECT_EQ(user.failures.back().errorUrl, u"http://www./patcher/backdoor.html");
}

TEST_F(LoginManagerTest, TlsLowersTheLoginPort)
{
    struct Case
    {
        bool tls;
        u16 port;
        u16 expected;
    };
    // Over TLS 16979 becomes 1443, which is 15536 lower. 443 cannot be lowered that far, so it is
    // kept and a line with "too low" is logged. Without TLS the port stays as it was set.
    for (const Case& c : {Case{true, 16979, 1443}, Case{false, 16979, 16979}, Case{true, 443, 443}}) {
        // Both settings are changed while the manager operates and hold for the session started
        // next.
        manager->setUseSsl(c.tls);
        manager->setLoginHostAddr(MakeHostAddr(MakeInetAddr(10, 1, 2, 3), InetPortToNet(c.port)));
        // A new capture for each case, or the "too low" line of one case could count for another.
        TestLogCapture log(u"LoginManager");
        PixLoginManagerSession* s = start();
        EXPECT_EQ(requests.last()->host, MakeHostAddr(MakeInetAddr(10, 1, 2, 3), InetPortToNet(c.expected)));
        EXPECT_EQ(requests.last()->ssl, c.tls);
        bool lowLine = false;
        for (const auto& line : log.lines)
            lowLine = lowLine || line.message.find(u"too low") != std::u16string::npos;
        EXPECT_EQ(lowLine, c.tls && c.port == 443);
        s->request()->cancelRequest();
    }
    // A session's own host is kept.
    manager->setUseSsl(false);
    PixLoginManagerSession* s = manager->loginManager()->newLoginManagerSession();
    s->setLoginManagerSessionType(LoginManagerSessionTypeAvatarLogin);
    s->setHostAddr(DobHome);
    s->request()->startRequest();
    EXPECT_EQ(requests.last()->host, DobHome);
    s->request()->cancelRequest();
}

TEST_F(LoginManagerTest, ThreeHundredFirstSessionRunsOutOfEntries)
{
    std::vector<PixLoginManagerSession*> sessions;
    // None of these logins is answered: a session occupies its entry from its creation, not from
    // its success.
    for (int i = 0; i < LoginManagerEntryCount; ++i)
        sessions.push_back(start());
    EXPECT_TRUE(user.failures.empty());
    start();
    // The failure is there right after the start, with no answer from the service.
    ASSERT_EQ(user.failures.size(), 1u);
    EXPECT_EQ(user.failures[0].code, 5);
    EXPECT_EQ(user.failures[0].message, u"out of available login sessions");
    // Cancelling gives the entry back. The next start takes it, so the number of failures stays at
    // 1.
    sessions.back()->request()->cancelRequest();
    start();
    EXPECT_EQ(user.failures.size(), 1u);
}

TEST_F(LoginManagerTest, FourHundredLoginsOfOneDoidAllSucceed)
{
    // 400 logins are more than the 300 entries, so this passes only if each cancel frees its
    // entry, even when the doid is the same throughout.
    for (int i = 0; i < 400; ++i) {
        PixLoginManagerSession* s = login();
        ASSERT_EQ(user.successes.size(), static_cast<size_t>(i + 1)) << "login " << i;
        s->request()->cancelRequest();
    }
    EXPECT_TRUE(user.failures.empty());
    EXPECT_EQ(requests.count(u"avatarlogout"), 400);
    // Only the newest login answers key lookups.
    u32 number = 0;
    // By now each session has been cancelled, but the logout requests are unanswered, and the key
    // can still be looked up.
    EXPECT_EQ(keys()->sessionKeyAndNumber(4242, nullptr, 0, &number), 0);
}

TEST_F(LoginManagerTest, NthLoggedInAvatarWalksTableOrder)
{
    std::vector<PixLoginManagerSession*> sessions;
    for (int i = 0; i < 8; ++i)
        sessions.push_back(start());
    // Entry i belongs to request i; log in index 7 (doid 700) before index 3 (doid 300).
    requests.clients[7]->answer(SuccessAnswer(u"", u"avname", u"seven", 700));
    requests.clients[3]->answer(SuccessAnswer(u"", u"avname", u"three", 300));
    u64 doid = 0;
    const WChar* name = nullptr;
    // Doid 300 comes first although it logged in second, because the walk follows the entries'
    // places. The six sessions that are still waiting are passed over and not counted.
    ASSERT_EQ(manager->loginManager()->nthLoggedInAvatar(0, &doid, &name), 0);
    EXPECT_EQ(doid, 300u);
    EXPECT_EQ(std::u16string(name), u"three");
    ASSERT_EQ(manager->loginManager()->nthLoggedInAvatar(1, &doid, &name), 0);
    EXPECT_EQ(doid, 700u);
    EXPECT_EQ(manager->loginManager()->nthLoggedInAvatar(2, &doid, &name), 1);
}

TEST_F(LoginManagerTest, KeepAliveEvery29SecondsWithCookie)
{
    login();
    // The steps add up to 28.9, 29.1 and 58.1 seconds, one just before the first beat at 29, one
    // just after it and one just after the second beat at 58.
    vq.advance(28.9);
    EXPECT_TRUE(facts.facts.empty());
    // Drops the cookies set by the login itself, so that the one counted below is the
    // keep-alive's.
    cookies.set.clear();
    vq.advance(0.2);
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].host, DobHome);
    EXPECT_EQ(facts.facts[0].service, u"login");
    EXPECT_EQ(facts.facts[0].handler, u"keepAlive");
    EXPECT_EQ(facts.facts[0].query, u"doid=4242&authDoid=4242");
    ASSERT_EQ(cookies.set.size(), 1u);
    EXPECT_EQ(cookies.set[0].first, u"http://www.zamta.test/");
    // The virtual clock stands at 1029.1 s after the epoch: expiry 1149 s, Thu 01 Jan 1970 00:19:09.
    EXPECT_EQ(cookies.set[0].second, u"it=4242; path=/; domain=.zamta.test; expires=Thu 01 Jan 1970 00:19:09 GMT;");
    vq.advance(29.0);
    EXPECT_EQ(facts.facts.size(), 2u);
}

// The keep-alive runs on its own: a login made inside a causality does not hand it to the facts.
TEST_F(LoginManagerTest, KeepAliveCarriesNoCausality)
{
    PlatformSetMainThread();
    // The scheduler is global to the process, so the earlier one is kept and put back at the end
    // for the tests that follow.
    PixCausalityScheduler* previous = GetGlobalCausalityScheduler();
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* factory = NewCausalityFactory(u"client", CausalityCompleteModePermissive, &scheduler, &report);
    SetGlobalCausalityScheduler(scheduler);
    // Taken outside any scope, this is the value that the facts are expected to carry.
    PixCausalityRef* none = GetCurrentCausality();
    PixCausalityRef* click = nullptr;
    {
        AutoCausality scope(factory, u"loginClick");
        click = GetCurrentCausality();
        login();
    }
    // If the scope had not changed the causality, the comparisons below would hold even for a
    // keep-alive that inherits it.
    ASSERT_NE(click, none);
    // The first beat was set up inside the click's scope and the second follows from the first, so
    // both ways of passing a causality on are covered.
    vq.advance(29.1);
    vq.advance(29.0);
    ASSERT_EQ(facts.facts.size(), 2u);
    EXPECT_EQ(facts.causalities[0], none);
    EXPECT_EQ(facts.causalities[1], none);
    // The manager goes while the test's scheduler is still in place, before the factory is
    // deleted. A new one takes its place because TearDown deletes whatever manager points to.
    manager->deleteMe();
    manager = NewLoginManager1();
    SetGlobalCausalityScheduler(previous);
    factory->deleteMe();
}

// A cluster that records the ids it is given.
struct RecordingCluster final : PoDobCluster
{
    const WChar* clusterDomain() override { return u"zamta.test"; }
    const WChar* clusterColor() override { return u""; }
    void setClusterId(const WChar* id) override { ids.push_back(id); }
    std::vector<std::u16string> ids;
};

TEST_F(LoginManagerTest, ClusterIdOfTheAnswerGoesToTheCluster)
{
    RecordingCluster cluster;
    // Set when the manager is already operating, so the cluster has to be looked up when an answer
    // arrives.
    SetDobCluster(env, &cluster);
    login();
    ASSERT_EQ(cluster.ids.size(), 1u);
    EXPECT_EQ(cluster.ids[0], u"c1");
    // Handed over before the fields are checked: a failing answer still names it.
    start();
    requests.last()->answer(SuccessAnswer(u"domain", u"clusterid", u"c2"));
    ASSERT_EQ(user.failures.size(), 1u);
    ASSERT_EQ(cluster.ids.size(), 2u);
    EXPECT_EQ(cluster.ids[1], u"c2");
    // An answer without one changes nothing.
    start();
    // This login has another doid and succeeds, which shows that the cluster id is an optional
    // field.
    requests.last()->answer(SuccessAnswer(u"clusterid", u"", u"", 4343));
    EXPECT_EQ(user.successes.size(), 2u);
    EXPECT_EQ(cluster.ids.size(), 2u);
    // A passed version check of a login-data file names one too.
    startLoginFile(LoginFile(true));
    // The login file itself holds the clusterid c1, yet the list grows by c3 alone: the id is
    // taken from the version answer.
    requests.latest(u"versionverify")->answer(u"<Answer><success>1</success><clusterid>c3</clusterid></Answer>");
    EXPECT_EQ(user.successes.size(), 3u);
    ASSERT_EQ(cluster.ids.size(), 3u);
    EXPECT_EQ(cluster.ids[2], u"c3");
    // The cluster is a local variable, so it must leave the environment before the test ends and
    // TearDown deletes the manager.
    SetDobCluster(env, nullptr);
}

TEST_F(LoginManagerTest, SoundsFollowHowTheSessionEnds)
{
    // The three sounds are made when the manager starts, before one of them is needed, and are
    // then played again from there.
    ASSERT_EQ(sounds.sounds.size(), 3u);
    EXPECT_EQ(sounds.sounds[0]->volume, 0.75);
    PixLoginManagerSession* s = start();
    s->request()->cancelRequest();
    // No login had succeeded yet, so ending the session cancels the request that is still out and
    // plays the cancel sound.
    EXPECT_TRUE(requests.clients[0]->cancelled);
    s = login();
    s->request()->cancelRequest();
    ASSERT_NE(requests.latest(u"avatarlogout"), nullptr);
    // The logout names the session number that the login answer gave and is sent under the
    // avatar's own doid.
    EXPECT_EQ(requests.latest(u"avatarlogout")->value(u"sessionNumber"), u"77");
    EXPECT_EQ(requests.latest(u"avatarlogout")->authDoid, 4242u);
    start();
    requests.last()->answer(u"<Answer><errorCode>4</errorCode></Answer>");
    const std::vector<std::u16string> expected = {u"Login/login_cancel.ogg", u"Login/login_logout.ogg",
                                                  u"Login/login_failure.ogg"};
    EXPECT_EQ(sounds.played, expected);
}

TEST_F(LoginManagerTest, SessionKeyFailureVerifiesOnlyTheCurrentNumber)
{
    login();
    const int before = static_cast<int>(requests.clients.size());
    // 77 is the current number. A failure reported for 76 belongs to an older login and must not
    // put the present one in doubt.
    keys()->onSessionKeyFailure(4242, 76);
    EXPECT_EQ(static_cast<int>(requests.clients.size()), before);
    keys()->onSessionKeyFailure(4242, 77);
    ScriptedRequest* verify = requests.latest(u"loginverify");
    ASSERT_NE(verify, nullptr);
    // The check goes to the avatar's home host under its doid and without TLS, whereas the login
    // used the login host with TLS.
    EXPECT_EQ(verify->host, DobHome);
    EXPECT_EQ(verify->authDoid, 4242u);
    EXPECT_FALSE(verify->ssl);
    // A second failure while the verify is out sends nothing more.
    keys()->onSessionKeyFailure(4242, 77);
    EXPECT_EQ(requests.count(u"loginverify"), 1);
    // A timeout says nothing about the login, so the avatar stays logged in, and the next key
    // failure may send a new check.
    verify->fail(u"timeout");
    EXPECT_EQ(manager->loginManager()->numLoggedInAvatars(), 1);
    keys()->onSessionKeyFailure(4242, 77);
    // Status 0 is the service's word that the login is gone: the user hears onLoggedOut once, the
    // avatar leaves the list and a logout is sent.
    requests.latest(u"loginverify")->answer(u"<Answer><status>0</status></Answer>");
    EXPECT_EQ(user.loggedOut, 1);
    EXPECT_EQ(manager->loginManager()->numLoggedInAvatars(), 0);
    EXPECT_EQ(requests.count(u"avatarlogout"), 1);
}

TEST_F(LoginManagerTest, AlreadyLoggedInAnswerReportsCodeTwo)
{
    start();
    // The user gets just the code and the message. The name, home and doid in the answer are still
    // of use, as the login cache takes an entry from them.
    requests.last()->answer(
        u"<Answer><errorCode>2</errorCode><avname>ann</avname><dobhome>10.0.0.5:7000</dobhome><avdoid>4242</avdoid>"
        u"<error>already logged in</error></Answer>");
    ASSERT_EQ(user.failures.size(), 1u);
    EXPECT_EQ(user.failures[0].code, 2);
    EXPECT_EQ(user.failures[0].message, u"already logged in");
}

TEST_F(LoginManagerTest, LoginDataFileChecksVersionThenLogsIn)
{
    auto session = [&](bool root) { return startLoginFile(LoginFile(root)); };
    session(false);
    ASSERT_EQ(user.failures.size(), 1u);
    EXPECT_EQ(user.failures[0].message, u"unable to read login file data, not root was found when xml parsing the login file");
    // The file is parsed before a request is made, so an unreadable one fails without asking the
    // service.
    EXPECT_EQ(requests.clients.size(), 0u);

    session(true);
    ScriptedRequest* version = requests.latest(u"versionverify");
    ASSERT_NE(version, nullptr);
    // The check goes to the home host named in the file and not to the manager's login host.
    EXPECT_EQ(version->host, DobHome);
    version->answer(u"<Answer><success>1</success><versionwarningurl>http://w</versionwarningurl></Answer>");
    ASSERT_EQ(user.successes.size(), 1u);
    EXPECT_EQ(user.successes[0].doid, 4242u);
    // The warning URL comes from the version answer, while the doid above came from the file.
    EXPECT_EQ(user.successes[0].warningUrl, u"http://w");
    // The key read from the file answers lookups once the version has passed.
    EXPECT_EQ(keys()->sessionKeyAndNumber(4242, nullptr, 0, nullptr), 0);

    // A mismatch fails the login.
    session(true);
    requests.latest(u"versionverify")->answer(u"<Answer><errorCode>7</errorCode></Answer>");
    // Code 7 of the version check is translated as in a login answer, to 8.
    EXPECT_EQ(user.failures.back().code, 8);
    EXPECT_EQ(user.failures.back().message, u"login failed");
}

TEST_F(LoginManagerTest, NoSecretReachesTheLog)
{
    // The capture names no facility, so lines from other parts that handle the requests are
    // searched too.
    TestLogCapture log;
    PixLoginManagerSession* s = login();
    start();
    requests.last()->answer(u"<Answer><errorCode>13</errorCode><sessionkey>" + Key16 +
                            u"</sessionkey><ticket>TICKETSECRET</ticket><sslticket>SSLSECRET</sslticket></Answer>");
    // This line and the next two add the key check, the keep-alive and the logout to the steps
    // whose log lines are searched.
    keys()->onSessionKeyFailure(4242, 77);
    vq.advance(30);
    s->request()->cancelRequest();
    ExpectNoSecret(log);
    // Not finding a secret would also be true if answers were not logged. The masked ticket proves
    // that they are, with the value replaced.
    bool sawRedactedAnswer = false;
    for (const auto& line : log.lines)
        sawRedactedAnswer = sawRedactedAnswer || line.message.find(u"<ticket>******</ticket>") != std::u16string::npos;
    EXPECT_TRUE(sawRedactedAnswer);
}

// Every kind of answer, the login-data file and the version check, each carrying secrets: no line
// of any facility shows the password, a key text or a ticket.
TEST_F(LoginManagerTest, NoSecretReachesTheLogOverEveryAnswer)
{
    // The password is put into the answers too, although a success answer has no such field, so
    // masking has to cover it there as well.
    const std::u16string secrets = Field(u"sessionkey", Key16) + Field(u"ticket", u"TICKETSECRET") +
                                   Field(u"sslticket", u"SSLSECRET") + Field(u"password", u"pw&secret");
    const std::vector<std::u16string> answers = {
        SuccessAnswer(),
        SuccessAnswer(u"domain"),
        SuccessAnswer(u"", u"sessionkey", u"AAECAwQFBgcICQoLDA0O"),
        SuccessAnswer(u"", u"dobhome", u"0"),
        u"",
        u"<Answer>" + secrets + u"<errorCode>13</errorCode><error>banned</error></Answer>",
        u"<Answer>" + secrets + u"<errorCode>4</errorCode></Answer>",
        u"<Answer>" + secrets + u"<errorCode>4294967298</errorCode><error>x</error></Answer>",
        u"<Answer>" + secrets + u"<errorCode>6</errorCode><suspensionTmLeft>12.5</suspensionTmLeft></Answer>",
        u"<Answer>" + secrets + u"<errorCode>7</errorCode><versionerrorurl>http://v/e</versionerrorurl></Answer>",
        u"<Answer>" + secrets + u"<errorCode>2</errorCode><avname>ann</avname><dobhome>10.0.0.5:7000</dobhome>"
                                u"<avdoid>4242</avdoid></Answer>",
        u"<Answer>" + secrets + u"<success>1</success><patch>1</patch></Answer>",
    };
    TestLogCapture log;
    for (const std::u16string& answer : answers) {
        start();
        requests.last()->answer(answer);
    }
    // A login-data file, then its version check failing and passing.
    for (const WChar* version : {u"<Answer><errorCode>7</errorCode></Answer>", u"<Answer><success>1</success></Answer>"}) {
        // A version answer finishes its session, so each of the two verdicts gets a session of its
        // own.
        startLoginFile(LoginFile(true));
        ScriptedRequest* check = requests.latest(u"versionverify");
        ASSERT_NE(check, nullptr);
        check->answer(version);
    }
    // Passes the 29 seconds, so the keep-alive of the logged-in avatars is logged within the
    // capture.
    vq.advance(30);
    // Of the 12 answers only the first is a success, so at least 11 failures show that the others
    // were really handled.
    EXPECT_GE(user.failures.size(), answers.size() - 1);
    ExpectNoSecret(log);
}

TEST_F(LoginManagerTest, WithoutCookieSetterCookiesAreSkipped)
{
    // The setter is taken away after the manager has started, so the test passes only if it is
    // looked up when a cookie is due.
    env->setVariable(GetStringId(UiCookieSetterEnvName), nullptr, true);
    TestLogCapture log(u"LoginManager");
    login();
    EXPECT_TRUE(cookies.set.empty());
    EXPECT_TRUE(log.has(u"LoginManagerSession::setOrClearAuthenticationCookie: no ui manager, skipping cookie\n"));
    EXPECT_TRUE(log.has(u"LoginManagerSession::setInWorldCookie: no ui manager, skipping inworld cookie\n"));
}

TEST_F(LoginManagerTest, AuthenticationCookiesAfterLogin)
{
    login();
    std::vector<std::u16string> texts;
    for (const auto& c : cookies.set) {
        EXPECT_EQ(c.first, u"http://www.zamta.test/");
        texts.push_back(c.second);
    }
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0], u"ticket=TICKETSECRET; path=/; domain=.zamta.test;");
    EXPECT_EQ(texts[1], u"ticketssl=SSLSECRET; path=/; domain=.zamta.test; secure;");
    EXPECT_EQ(texts[2], u"tv=1; path=/; domain=.zamta.test;");
    EXPECT_EQ(texts[3], u"doid=4242; path=/; domain=.zamta.test;");
    EXPECT_EQ(texts[4], u"av=ann; path=/; domain=.zamta.test;");
    // The comparison stops after 36 characters, just past the domain, because the expiry time that
    // follows depends on the clock.
    EXPECT_EQ(texts[5].substr(0, 36), u"it=4242; path=/; domain=.zamta.test;");
}

}  // namespace

namespace {

// A file system whose reads wait until the test completes them; writes finish at once.
class HoldingFileSystem final : public PiTfsFileSystem
{
public:
    // One object serves as the file and as its request, so it can carry one operation at a time,
    // and writing tells startRequest which kind it is.
    struct File final : PiTfsFile, PixRequest
    {
        explicit File(HoldingFileSystem* fs) : fs(fs) {}
        void setFileUser(PiTfsFileUser* value) override { user = value; }
        void setName(const WChar* value) override { name = value; }
        const WChar* fileName() override { return name.c_str(); }
        void setAuthDoid(u64) override {}
        void setCacheTimeout(double) override {}
        void useDownloadManager() override {}
        void setAnticipatoryFlag() override {}
        void setTbufSink(PiTbufSink*) override {}
        u32 size() override { return 0; }
        PixRequest* newReadRequest(TfsReadMode, u32, u32) override
        {
            writing = false;
            return this;
        }
        PixRequest* newWriteRequest(TfsWriteMode, PoTbufChain* data) override
        {
            writing = true;
            // The bytes are copied first, because the chain now belongs to the file and is deleted
            // on the next line. A write is recorded when its request is made, not when it is
            // started.
            fs->writes.push_back(HttpChainBytes(data));
            TbufChainDelete(data, TBUF_HERE);
            return this;
        }
        PixRequest* newCacheInvalidateRequest() override { return this; }
        // Just a mark: the object stays alive in files, so a test can still look at it after the
        // manager has let go of it.
        void releaseTfsFile() override { released = true; }
        void startRequest() override
        {
            // A write reports its end before startRequest returns. A read is put aside until the
            // test calls onReadComplete itself.
            if (writing)
                user->onWriteComplete(this);
            else
                fs->heldReads.push_back(this);
        }
        void cancelRequest() override {}
        HoldingFileSystem* fs;
        PiTfsFileUser* user = nullptr;
        std::u16string name;
        bool writing = false;
        bool released = false;
    };
    void setEventQueue(PiEventQueue*) override {}
    PiTfsFile* newFile(const char*, int) override
    {
        // The vector holds pointers, so its growth does not move a File that the manager or
        // heldReads points to.
        files.push_back(std::make_unique<File>(this));
        return files.back().get();
    }
    PixTfsStatRequest* newTfsStatRequest(const char*, int) override { return nullptr; }
    PixTfsDirListRequest* newTfsDirListRequest(const char*, int) override { return nullptr; }
    PixTfsDirOpRequest* newTfsDirOpRequest(const char*, int) override { return nullptr; }
    void cacheInvalidate(const WChar*) override {}
    bool removeFile(const WChar*) override { return false; }
    TfsResult mkdir(const WChar*) override { return TfsResultOk; }
    void setRoot(const WChar*) override {}
    const WChar* getRoot() override { return u""; }

    std::vector<std::unique_ptr<File>> files;
    std::vector<File*> heldReads;
    std::vector<std::string> writes;
};

// An entry has a host address, a doid and a quoted name. The comment and the blank line are there
// to be skipped without ending the read.
const std::string CacheFixture = "10.0.0.1:7000 7 \"ann\"\n# a comment line\n\n10.0.0.2:7000 9 \"bob\"\n";

class LoginCacheTest : public LoginManagerTest
{
protected:
    void SetUp() override { LoginManagerTest::SetUp(); }
    // Logs the avatar in (and leaves it logged in).
    void loginAs(u64 doid, const std::u16string& name)
    {
        start(name.c_str());
        requests.last()->answer(SuccessAnswer(u"", u"avname", name, doid));
    }
    std::string cacheFile() { return fs.fileBytes(u"/loginCache.txt"); }
};

TEST_F(LoginCacheTest, ReadFileComesBeforeNewLoginsNewestFirst)
{
    // The manager read the (missing) file at Operating; give it the fixture and read again.
    fs.putFile(u"/loginCache.txt", CacheFixture);
    // The file is read when Operating starts, so leaving that mode and coming back makes the
    // manager read it again.
    manager->setRunMode(RunModeFrozen);
    manager->setRunMode(RunModeOperating);
    loginAs(4242, u"cat");
    // Reading puts each entry in front of the earlier ones, which turns ann, bob into bob, ann.
    // The new login of cat then goes in front of both.
    EXPECT_EQ(cacheFile(), "10.0.0.5:7000 4242 \"cat\"\n10.0.0.2:7000 9 \"bob\"\n10.0.0.1:7000 7 \"ann\"\n");
}

TEST_F(LoginCacheTest, RenamesAndTakenNamesReplaceEntries)
{
    loginAs(7, u"ann");
    // A doid and a name each appear at most once in the list: the new name replaces the entry of
    // doid 7, and doid 8 then takes that name and pushes 7 out.
    loginAs(7, u"ann2");
    EXPECT_EQ(cacheFile(), "10.0.0.5:7000 7 \"ann2\"\n");
    loginAs(8, u"ann2");
    EXPECT_EQ(cacheFile(), "10.0.0.5:7000 8 \"ann2\"\n");
    // A failed login forgets the session's entry; an "already logged in" answer teaches one.
    start(u"ann2");
    requests.last()->answer(u"<Answer><errorCode>4</errorCode></Answer>");
    start(u"dan");
    requests.last()->answer(
        u"<Answer><errorCode>2</errorCode><avname>dan</avname><dobhome>10.0.0.9:7000</dobhome><avdoid>12</avdoid></Answer>");
    loginAs(13, u"eve");
    // The entry of ann2 went with its failed login, and dan was learned from the refusal with the
    // home that the answer gave.
    EXPECT_EQ(cacheFile(), "10.0.0.5:7000 13 \"eve\"\n10.0.0.9:7000 12 \"dan\"\n");
}

TEST_F(LoginCacheTest, MalformedFilesStopAtTheBadLine)
{
    struct Case
    {
        std::string file;
        std::string kept;
        std::u16string line;
    };
    // Entries before the bad line are kept: in the second case ann stays and bob, whose doid is no
    // number, ends the read. The binary case gives its length because it contains a zero byte, at
    // which a string made from the bare literal would stop.
    const std::vector<Case> cases = {
        {"7 10.0.0.1:7000 \"ann\"\n", "", u"Bad token in config file, should be HostAddr, aborting\n"},
        {"10.0.0.1:7000 7 \"ann\"\n10.0.0.2:7000 bob \"bob\"\n", "10.0.0.1:7000 7 \"ann\"\n",
         u"bob: Bad token in config file, should be Integer, aborting\n"},
        {"10.0.0.1:7000 7 ann\n", "", u"ann: Bad token in config file, should be String, aborting\n"},
        {std::string("\xff\x00\x01\"\"\x80 999999999999999999999999", 29), "", u""},
        // An unended quote runs to the end of the file; the name keeps its first 31 characters.
        {"10.0.0.1:7000 7 \"" + std::string(300, 'x'), "10.0.0.1:7000 7 \"" + std::string(31, 'x') + "\"\n", u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs.putFile(u"/loginCache.txt", c.file);
        TestLogCapture log(u"LoginManager");
        manager->setRunMode(RunModeFrozen);
        // Passing through Reboot empties the list, so entries kept by one case do not show up in
        // the next. The environment and the file system are set again after it.
        manager->setRunMode(RunModeReboot);
        manager->setEnvironment(env);
        manager->setTfsFileSystem(&fs);
        manager->setRunMode(RunModeOperating);
        if (!c.line.empty()) {
            EXPECT_TRUE(log.has(c.line));
        }
        // The list is visible only in the file, and a login makes the manager write it.
        loginAs(4242, u"cat");
        EXPECT_EQ(cacheFile(), "10.0.0.5:7000 4242 \"cat\"\n" + c.kept);
        requests.clients.clear();
    }
}

TEST_F(LoginCacheTest, NameWithQuoteRoundTripsAsUnderscore)
{
    // A quote would end the quoted name early and a line break would split the entry, so each is
    // written as an underscore.
    loginAs(7, u"a\"b\nc");
    EXPECT_EQ(cacheFile(), "10.0.0.5:7000 7 \"a_b_c\"\n");
    // The letter U+00E9 is stored as the two UTF-8 bytes C3 A9 and has to come back as one
    // character.
    loginAs(8, u"z\u00e9");
    // Read back by a fresh manager: both lines survive; reading puts each line in front, so the
    // list comes back in the file's reverse order.
    manager->setRunMode(RunModeFrozen);
    manager->setRunMode(RunModeReboot);
    manager->setEnvironment(env);
    manager->setTfsFileSystem(&fs);
    manager->setRunMode(RunModeOperating);
    loginAs(9, u"x");
    // The file held 8 before 7, newest first. Read back it is 7 before 8, and the login of 9 goes
    // in front.
    EXPECT_EQ(cacheFile(), "10.0.0.5:7000 9 \"x\"\n10.0.0.5:7000 7 \"a_b_c\"\n10.0.0.5:7000 8 \"z\xc3\xa9\"\n");
}

class LoginCacheHeldTest : public LoginManagerTest
{
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which hands the file system to the manager and starts the
        // read.
        fileSystem = &held;
        LoginManagerTest::SetUp();
    }
    HoldingFileSystem held;
};

TEST_F(LoginCacheHeldTest, LoginDuringTheReadIsWrittenOnceAfterIt)
{
    ASSERT_EQ(held.heldReads.size(), 1u);
    EXPECT_EQ(held.heldReads[0]->name, u"/loginCache.txt");
    // Both logins use the default name ann, so the second one takes the name over from doid 7.
    login(7);
    login(8);
    // A write now would replace the file while its old entries are still unknown to the manager,
    // and they would be lost.
    EXPECT_TRUE(held.writes.empty());
    HoldingFileSystem::File* read = held.heldReads[0];
    const std::string bytes = "10.0.0.1:7000 5 \"old\"\n";
    read->user->onReadComplete(read, 0, HttpChainFromBytes(bytes.data(), bytes.size()));
    EXPECT_TRUE(read->released);
    // The two logins lead to a single write, made when the read has ended.
    ASSERT_EQ(held.writes.size(), 1u);
    // The file's entry went in behind the logins' entries (the name "ann" moved to doid 8).
    EXPECT_EQ(held.writes[0], "10.0.0.1:7000 5 \"old\"\n10.0.0.5:7000 8 \"ann\"\n");
}

}  // namespace

namespace {

class LoginCacheDiskTest : public LoginManagerTest
{
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal, because mkdtemp writes the chosen name into it.
        char pattern[] = "/tmp/zamta-logincache-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        disk = NewStdioTfsFileSystem();
        // The root must be set before the base SetUp, as the manager starts to read the cache
        // there.
        disk->tfsFileSystem()->setRoot(std::u16string(dir.begin(), dir.end()).c_str());
        fileSystem = disk->tfsFileSystem();
        LoginManagerTest::SetUp();
    }
    void TearDown() override
    {
        // The manager goes first because it uses the disk, then the file system, and last the
        // directory with the cache file.
        LoginManagerTest::TearDown();
        disk->deleteMe();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    PoStdioTfsFileSystem* disk = nullptr;
};

TEST_F(LoginCacheDiskTest, CacheFileIsPrivateToTheUser)
{
    login(7);
    struct stat info{};
    ASSERT_EQ(stat((dir + "/loginCache.txt").c_str(), &info), 0);
    // The mask drops the file type bits of st_mode; what is left must be read and write for the
    // owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(dir + "/loginCache.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "10.0.0.5:7000 7 \"ann\"");
}

}  // namespace
