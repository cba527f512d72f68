// The service "reposervice": pages and refusals, forwarding to the object's home, the ownership
// check, the repossession with its system message and fact, and checking or changing possession.
#include "Repo/PoxRepoServiceFactory.h"

#include "AvManAnswerRecorder.h"
#include "DataWarehouse/DataWarehouseFactSender.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LocalServices.h"
#include "TestLogCapture.h"
#include "TextSysMesgSender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs reposervice against fake neighbours and checks both its answer and the calls it sends out.
// A session taken from the factory gets its caller, method, command, query and requester before
// its request is started, and local.settle() then carries the work on. The fixture's default
// answers let a full reposition succeed, so a test changes only the answers it is about. Where one
// service is called twice and needs different answers, the test holds the calls and releases them
// one at a time. Messages and facts go to recorders that the tests read afterwards.
constexpr u64 kObject = 700000123;
constexpr u64 kOwner = 400000042;
constexpr u64 kThird = 400000077;

struct SentSysMesg
{
    u64 target;
    int type;
    std::string text;
};

// Keeps the messages in the order sent. The delay of a delayed message is dropped, so a test
// cannot tell the two kinds apart.
class RecordingSysMesgs final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64 target, int type, const WChar* text) override { sent.push_back({target, type, NarrowText(text)}); }
    void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double) override { sendSysMesg(target, type, text); }
    std::vector<SentSysMesg> sent;
};

struct SentFact
{
    u32 code;
    u64 doid;
    std::u16string query;
};

// Records facts sent with a query; the two other kinds of sending are accepted and ignored, so a
// fact that took either of those ways would show up as missing.
class RecordingFacts final : public PixDataWarehouseFactSender
{
public:
    void sendDataWarehouseFact(u32 code, u64 doid, const float*, double, PoxHttpQuery* query) override
    {
        facts.push_back({code, doid, query != nullptr && query->queryString() != nullptr ? query->queryString() : u""});
    }
    void sendDataWarehouseEvent(const DataWarehouseEvent&, u64, const float*, double) override {}
    void sendRegisteredFact(const RegisteredFactData*, u64, const float*, double, PoxHttpQuery*) override {}
    std::vector<SentFact> facts;
};

std::u16string Wide(const std::string& text)
{
    // Widens one byte at a time, which holds for ASCII text such as the decimal numbers passed
    // here.
    return std::u16string(text.begin(), text.end());
}

// The repository's view of the object: where it is and its name.
std::u16string ObjectAnswer(int posMode, u64 carrier, const char16_t* name = u"Desk lamp")
{
    // In modes 0 and 1 the second value is a place and the carrier is not used; in modes 2 and 3
    // it is the doid of whoever holds the object. ObjectAnswer(3, 400000077) gives WV 3 and WV_0
    // 400000077, ObjectAnswer(0, 0) gives WV 0 and WV_0 1,2,3.
    const std::u16string where = posMode <= 1 ? u"1,2,3" : Wide(std::to_string(carrier));
    return u"<answer><edprops><WAVP><WA>posOrDel</WA><WAT>P</WAT><WV>" + Wide(std::to_string(posMode)) +
           u"</WV><WV_0>" + where + u"</WV_0><WV_1>0</WV_1></WAVP><WAVP><WA>objectName</WA><WAT>S</WAT><WV>" + name +
           u"</WV></WAVP></edprops></answer>";
}

// Reads the value through the query parser, so a test compares the decoded text and not its
// escaped form in the query string.
std::string QueryValue(const std::u16string& query, const WChar* key)
{
    PoxHttpQuery q;
    q.setQueryString(query.c_str());
    return NarrowText(q.value(key));
}

const u64 kHere = MakeHostAddr(MakeInetAddr(10, 0, 0, 9), InetPortToNet(9001));

class RepoServiceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (FakeAvManService* s : {&dobhome, &sql, &repository, &versioned, &forwarded})
            local.serve(s);
        local.homeHere({kObject});
        thisHost.addresses.push_back(kHere);
        dobhome.answer = u"<answer><doid>700000123</doid><home>10.0.0.9:9001</home></answer>";
        sql.answer = u"<answer><r><c>9876</c></r></answer>";
        // The object starts in the hands of a third party, so a reposition by the owner has
        // someone to notify.
        repository.answer = ObjectAnswer(3, kThird);
        versioned.answer = u"<ok>1</ok>";
        factory = NewRepoServiceFactory();
        factory->setClientFactory(local.factory);
        factory->setLocalHost(&thisHost);
        factory->setSysMesgSender(&sysMesgs);
        factory->setFactSender(&facts);
    }
    void TearDown() override { factory->deleteMe(); }

    // Runs one request to its end and returns the recorded answer. The session is given the
    // address of the local answer, so this is only for requests that finish within settle(); where
    // a fake holds its calls, the tests build the session themselves and keep the answer alive.
    // Method 1 is an accepted one; the refusal test passes 2.
    AvManAnswerRecorder ask(const WChar* command, const WChar* query, u64 authDoid, int method = 1)
    {
        AvManAnswerRecorder answer;
        PoxHttpQuery q;
        q.setQueryString(query);
        PixAvManSession* session = factory->sessionFactory()->newAvManSession();
        session->setAuthDoid(authDoid);
        session->setMethod(method);
        session->setCommand(command);
        session->setQuery(&q);
        session->setRequester(&answer);
        session->request()->startRequest();
        local.settle();
        return answer;
    }
    size_t outgoing() const
    {
        return dobhome.calls.size() + sql.calls.size() + repository.calls.size() + versioned.calls.size() +
               forwarded.calls.size();
    }

    LocalServices local;
    FakeAvManService dobhome{u"dobhome"};
    FakeAvManService sql{u"sql"};
    FakeAvManService repository{u"dobRepository"};
    FakeAvManService versioned{u"VersionedXmlSvc"};
    // Stands for the service on another host. The service under test is not attached to local but
    // used through its session factory, so what arrives here has been forwarded.
    FakeAvManService forwarded{u"reposervice"};
    FakeAvMan thisHost;
    RecordingSysMesgs sysMesgs;
    RecordingFacts facts;
    PoxRepoServiceFactory* factory = nullptr;
};

}  // namespace

TEST_F(RepoServiceTest, RegistersUnderItsNameWithItsDescription)
{
    FakeAvMan registry;
    factory->attach(&registry);
    // The count comes first because operator[] would insert an empty entry for a missing name, and
    // the next line would then follow a null pointer.
    ASSERT_EQ(registry.factories.count(u"reposervice"), 1u);
    EXPECT_EQ(NarrowText(registry.factories[u"reposervice"]->description()), "Object repossession/recall service");
}

TEST_F(RepoServiceTest, IndexAndForms)
{
    AvManAnswerRecorder index = ask(u"", u"", 5);
    EXPECT_EQ(index.type, AvManResultText);
    EXPECT_EQ(index.text, "<HTML><ul>\n"
                          "<li><A HREF=/reposervice/repositionobject>repositionobject</A>\n"
                          "<li><A HREF=/reposervice/forcerepositionobject>forcerepositionobject (customer service "
                          "based)</A>\n"
                          "<li><A HREF=/reposervice/checkpossession>Check possession of doid</A>\n"
                          "<li><A HREF=/reposervice/checkandchangepossession>Check and change possession of doid</A>\n"
                          "</ul></HTML>\n");
    // A known command with no query gives its form instead of a complaint about missing values.
    AvManAnswerRecorder form = ask(u"checkpossession", u"", 5);
    EXPECT_EQ(form.text, "<HTML>\n  <FORM METHOD=GET ACTION=/reposervice/checkpossession>\n"
                         "    Doid to check possession of?     <INPUT NAME=objectdoid><BR>\n"
                         "    Possible possessor?     <INPUT NAME=possessordoid><BR>\n"
                         "    <INPUT TYPE=SUBMIT VALUE=Submit>\n  </FORM>\n</HTML>\n");
    AvManAnswerRecorder force = ask(u"forcerepositionobject", u"", 5);
    EXPECT_NE(force.text.find("Move above to the position of what Doid?     <INPUT NAME=requesterDoid><BR>\n"
                              "    Generate DataWarehouse fact (0 is no, 1 is yes, default is yes)?     "
                              "<INPUT NAME=generatedwfact><BR>\n    <INPUT TYPE=SUBMIT"),
              std::string::npos)
        << force.text;
    EXPECT_EQ(outgoing(), 0u);
}

TEST_F(RepoServiceTest, RefusalsBeforeAnyRequest)
{
    // The rows also show the order of the checks: a request with method 2 gets "bad method"
    // although its doid to reposition and position are missing too. A bad value is told apart from
    // a missing one: position=moon is bad, while no position at all gives "no position value".
    const struct {
        const WChar* command;
        const WChar* query;
        u64 auth;
        int method;
        const char* error;
    } cases[] = {
        {u"repositionobject", u"requesterDoid=1", 1, 2, "bad method"},
        {u"recall", u"requesterDoid=1", 1, 1, "bad command"},
        {u"repositionobject", u"requesterDoid=x1&doidtoreposition=5&position=home", 1, 1, "bad requester doid"},
        {u"repositionobject", u"requesterDoid=400000042&position=home", 1, 1, "bad doid to reposition"},
        {u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123&position=moon", 1, 1,
         "bad position value"},
        {u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123", 400000042, 1,
         "no position value"},
        {u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123&position=home", 400000077, 1,
         "requester does not match authdoid"},
        {u"forcerepositionobject", u"requesterDoid=400000042&doidtoreposition=700000123", 400000042, 1,
         "You do not have permission to force the reposition"},
        // No verified identity: refused even where the requester it names is nobody as well.
        {u"repositionobject", u"requesterDoid=0&doidtoreposition=700000123&position=home", DoidNull, 1,
         "requester does not match authdoid"},
        {u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123&position=home", DoidNull, 1,
         "requester does not match authdoid"},
        {u"forcerepositionobject", u"requesterDoid=400000042&doidtoreposition=700000123", DoidNull, 1,
         "You do not have permission to force the reposition"},
        {u"checkandchangepossession", u"objectdoid=700000123&oldpossessordoid=1&newpossessordoid=2", DoidNull, 1,
         "You do not have permission to perform this action"},
        {u"checkpossession", u"possessordoid=5", 1, 1, "bad/no doid to check possession of"},
        {u"checkpossession", u"objectdoid=700000123&possessordoid=abc", 1, 1, "bad/no doid who is possible possessor"},
        {u"checkandchangepossession", u"objectdoid=700000123&oldpossessordoid=1&newpossessordoid=2", 400000042, 1,
         "You do not have permission to perform this action"},
        {u"checkandchangepossession", u"objectdoid=z&oldpossessordoid=1&newpossessordoid=2", 1, 1,
         "bad requester doid"},
        {u"checkandchangepossession", u"objectdoid=700000123&oldpossessordoid=1", 1, 1, "bad doid to reposition"},
    };
    for (const auto& c : cases) {
        AvManAnswerRecorder answer = ask(c.command, c.query, c.auth, c.method);
        EXPECT_EQ(answer.answers, 1) << NarrowText(c.query);
        EXPECT_EQ(answer.error, c.error) << NarrowText(c.query);
    }
    EXPECT_EQ(outgoing(), 0u);
}

TEST_F(RepoServiceTest, AUsersRepositionAtHomeChecksTheDeedAndTakesTheObject)
{
    TestLogCapture log(u"RepoService");
    AvManAnswerRecorder answer =
        ask(u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123&position=home", kOwner);
    EXPECT_EQ(answer.error, "");
    EXPECT_EQ(answer.type, AvManResultText);
    EXPECT_EQ(answer.text, "<Success>1</Success>\n");

    // These inner calls go out as doid 1, not as the user who asked; the user's right to the
    // object is settled by the deed query below.
    ASSERT_EQ(dobhome.calls.size(), 1u);
    EXPECT_EQ(dobhome.calls[0].command, u"lookup");
    EXPECT_EQ(dobhome.calls[0].authDoid, 1u);
    EXPECT_EQ(dobhome.calls[0].query, u"doid=700000123");
    EXPECT_TRUE(log.has(u"RepoService::confirmDobhome - at proper AvMan to repo object.\n"));

    // The statement is made of the two parsed numbers only.
    ASSERT_EQ(sql.calls.size(), 1u);
    EXPECT_EQ(sql.calls[0].authDoid, 1u);
    EXPECT_EQ(QueryValue(sql.calls[0].query, u"query"),
              "select poid from paperobjects where type = 2 and details = 700000123 and owner_avatars_avoid = "
              "400000042");

    // The read has to come before the write: it gives the name and the present holder for the
    // message, and the write replaces that holder.
    ASSERT_EQ(repository.calls.size(), 2u);
    EXPECT_EQ(repository.calls[0].command, u"getEdprops");
    EXPECT_EQ(repository.calls[0].query, u"doid=700000123");
    EXPECT_EQ(repository.calls[1].command, u"setEdprops");
    EXPECT_EQ(repository.calls[1].authDoid, 1u);
    EXPECT_EQ(repository.calls[1].body, "<edprops><WAVP><WA>posOrDel</WA><WAT>P</WAT><WV>3</WV><WV_0>400000042</WV_0>"
                                        "<WV_1>0</WV_1></WAVP></edprops>");

    ASSERT_EQ(versioned.calls.size(), 1u);
    EXPECT_EQ(versioned.calls[0].command, u"onRepossession");
    EXPECT_EQ(versioned.calls[0].query, u"oid=700000123");

    // The object was held by a third avatar, who is told.
    ASSERT_EQ(sysMesgs.sent.size(), 1u);
    EXPECT_EQ(sysMesgs.sent[0].target, kThird);
    EXPECT_EQ(sysMesgs.sent[0].type, 0);
    EXPECT_NE(sysMesgs.sent[0].text.find("A Desk lamp was repossessed by its owner."), std::string::npos)
        << sysMesgs.sent[0].text;
    // The fact is booked on the requester; the object appears only in its query.
    ASSERT_EQ(facts.facts.size(), 1u);
    EXPECT_EQ(facts.facts[0].code, RepossessionFactCode);
    EXPECT_EQ(facts.facts[0].doid, kOwner);
    EXPECT_EQ(facts.facts[0].query, u"repossesdoid=700000123");
}

TEST_F(RepoServiceTest, TheSystemMessageGoesOnlyToAThirdHolder)
{
    // A message goes out when mode 2 or 3 names a holder other than the requester: 400000077 is
    // told, while 400000042 is the requester and is not. Modes 0 and 1 have no holder to tell.
    const struct {
        int posMode;
        u64 carrier;
        size_t messages;
    } cases[] = {{3, kThird, 1}, {2, kThird, 1}, {3, kOwner, 0}, {0, 0, 0}, {1, 0, 0}};
    for (const auto& c : cases) {
        sysMesgs.sent.clear();
        repository.answer = ObjectAnswer(c.posMode, c.carrier);
        AvManAnswerRecorder answer =
            ask(u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123&position=avatar", 1);
        EXPECT_EQ(answer.text, "<Success>1</Success>\n") << c.posMode;
        EXPECT_EQ(sysMesgs.sent.size(), c.messages) << c.posMode << " " << c.carrier;
    }
    // Doid 1 is trusted: no deed check.
    EXPECT_TRUE(sql.calls.empty());
}

TEST_F(RepoServiceTest, TheFactSwitch)
{
    // In this table only 0 turns the fact off. Leaving the parameter out, or giving 1 or an
    // unexpected 7, sends it.
    const struct {
        const WChar* fact;
        size_t facts;
    } cases[] = {{u"", 1}, {u"&generatedwfact=1", 1}, {u"&generatedwfact=0", 0}, {u"&generatedwfact=7", 1}};
    for (const auto& c : cases) {
        facts.facts.clear();
        const std::u16string query =
            std::u16string(u"requesterDoid=400000042&doidtoreposition=700000123&position=home") + c.fact;
        AvManAnswerRecorder answer = ask(u"repositionobject", query.c_str(), 1);
        EXPECT_EQ(answer.text, "<Success>1</Success>\n");
        EXPECT_EQ(facts.facts.size(), c.facts) << NarrowText(c.fact);
    }
}

TEST_F(RepoServiceTest, AForcedRepositionWithoutPositionGoesToTheAvatarAndIsForwardedOnce)
{
    TestLogCapture log(u"RepoService");
    dobhome.answer = u"<answer><doid>700000123</doid><home>10.0.0.7:9000</home></answer>";
    forwarded.answer = u"<Success>1</Success>";
    AvManAnswerRecorder answer = ask(u"forcerepositionobject", u"requesterDoid=400000042&doidtoreposition=700000123", 1);
    EXPECT_TRUE(log.has(u"RepoService::confirmDobhome - must forward request.\n"));
    ASSERT_EQ(forwarded.calls.size(), 1u);
    // The forwarded command is the plain one: the permission to force has been checked here, and
    // the missing position is already filled in as avatar. The home sees an ordinary request from
    // doid 1.
    EXPECT_EQ(forwarded.calls[0].command, u"repositionobject");
    EXPECT_EQ(forwarded.calls[0].authDoid, 1u);
    EXPECT_EQ(forwarded.calls[0].query, u"requesterdoid=400000042&doidtoreposition=700000123&position=avatar");
    EXPECT_EQ(answer.type, AvManResultText);
    // The other host's text is passed on as it came; the service's own success text would end in a
    // newline.
    EXPECT_EQ(answer.text, "<Success>1</Success>");
    // Nothing is done here.
    EXPECT_TRUE(sql.calls.empty());
    EXPECT_TRUE(repository.calls.empty());

    // The home's refusal is relayed as the home's error.
    forwarded.errorText = u"You do not have the deed for that object";
    AvManAnswerRecorder refused =
        ask(u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123&position=home", kOwner);
    EXPECT_EQ(refused.error.rfind("You do not have the deed for that object", 0), 0u) << refused.error;
    ASSERT_EQ(forwarded.calls.size(), 2u);
    // The user's own doid goes along and not 1, so the home can match it with the requester and
    // check the deed.
    EXPECT_EQ(forwarded.calls[1].authDoid, kOwner);
}

TEST_F(RepoServiceTest, FailuresOfTheSteps)
{
    // Each row fails at one step, in the order the steps run: home lookup, deed, properties. A
    // null home or deed and an empty object are replaced by working answers. The last two rows
    // carry both properties but give one the wrong type: posOrDel must be of type P and objectName
    // of type S.
    const struct {
        const char16_t* home;
        const char16_t* deed;
        std::u16string object;
        const char* error;
    } cases[] = {
        {u"<answer><doid>1</doid></answer>", u"", u"", "I cannot find the dobhome for the object to reposition."},
        {u"<answer><home>nowhere</home></answer>", u"", u"", "Dobhome for object to reposition is HostAddrNull."},
        {nullptr, u"<answer></answer>", u"", "You do not have the deed for that object"},
        {nullptr, nullptr, u"<answer><nothing></nothing></answer>",
         "Bad Xml structure returned by Dob Repository service: no 'edprops' clause."},
        {nullptr, nullptr,
         u"<answer><edprops><WAVP><WA>objectName</WA><WAT>S</WAT><WV>x</WV></WAVP></edprops></answer>",
         "Bad Xml structure returned by Dob Repository service."},
        {nullptr, nullptr,
         u"<answer><edprops><WAVP><WA>posOrDel</WA><WAT>S</WAT><WV>3</WV></WAVP>"
         u"<WAVP><WA>objectName</WA><WAT>S</WAT><WV>x</WV></WAVP></edprops></answer>",
         "PosOrDel not returned by Dob Respository service."},
        {nullptr, nullptr,
         u"<answer><edprops><WAVP><WA>posOrDel</WA><WAT>P</WAT><WV>0</WV><WV_0>1,2,3</WV_0></WAVP>"
         u"<WAVP><WA>objectName</WA><WAT>I</WAT><WV>3</WV></WAVP></edprops></answer>",
         "object name not returned by Dob Respository service."},
    };
    for (const auto& c : cases) {
        dobhome.answer = c.home != nullptr ? c.home : u"<answer><home>10.0.0.9:9001</home></answer>";
        sql.answer = c.deed != nullptr ? c.deed : u"<answer><r><c>9876</c></r></answer>";
        repository.answer = !c.object.empty() ? c.object : ObjectAnswer(3, kThird);
        AvManAnswerRecorder answer =
            ask(u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123&position=home", kOwner);
        EXPECT_EQ(answer.error, c.error);
        // A fact is sent only for a completed repossession; the list is not cleared between rows,
        // so one fact sent early would fail the later rows too.
        EXPECT_TRUE(facts.facts.empty());
    }
}

TEST_F(RepoServiceTest, NotingTheRepossessionIsBestEffortOtherFailuresEndTheCall)
{
    // With a failing VersionedXmlSvc the move still counts, and the caller gets the usual success
    // text.
    versioned.errorText = u"no such service";
    AvManAnswerRecorder noted =
        ask(u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123&position=home", 1);
    EXPECT_EQ(noted.text, "<Success>1</Success>\n");

    TestLogCapture log(u"RepoService");
    // Set only now, so the repository fails for the second request alone, already on its read of
    // the properties. The versioned service still fails as well but is not what ends the call.
    repository.errorText = u"repository down";
    AvManAnswerRecorder failed =
        ask(u"repositionobject", u"requesterDoid=400000042&doidtoreposition=700000123&position=home", 1);
    EXPECT_EQ(failed.error.rfind("repository down", 0), 0u) << failed.error;
    EXPECT_TRUE(log.hasPrefix(u"RepoService::onAvManClientXmlUserError, error: repository down"));
}

TEST_F(RepoServiceTest, ASetAnswerWithErrorIsRelayed)
{
    // The repository is called twice and the two answers must differ, so its calls are held: the
    // first release gives the fixture's properties, the second the error set just before it.
    repository.hold = true;
    AvManAnswerRecorder answer;
    {
        // The query leaves scope before any call is answered, so the session must have taken what
        // it needs from it by then.
        PoxHttpQuery q;
        q.setQueryString(u"requesterDoid=400000042&doidtoreposition=700000123&position=home");
        PixAvManSession* session = factory->sessionFactory()->newAvManSession();
        session->setAuthDoid(1);
        session->setMethod(1);
        session->setCommand(u"repositionobject");
        session->setQuery(&q);
        session->setRequester(&answer);
        session->request()->startRequest();
    }
    local.settle();
    // Releases the read. The settle() after it lets the service send its write, which is held in
    // turn; the answer is changed only after that, since a held call gets the answer in force at
    // its release.
    repository.answerHeld();
    local.settle();
    repository.answer = u"<answer><Error>object is locked</Error></answer>";
    repository.answerHeld();
    local.settle();
    EXPECT_EQ(answer.error, "object is locked");
    EXPECT_TRUE(facts.facts.empty());
    EXPECT_TRUE(sysMesgs.sent.empty());
}

TEST_F(RepoServiceTest, CheckPossessionByPosition)
{
    // The caller is doid 99, neither the possessor nor doid 1: asking needs no special rights.
    // Modes 0 and 1 give no possession, with a reason of their own; in modes 2 and 3 the holder is
    // compared with possessordoid, so 400000042 gives 1 and 400000077 gives 0.
    const struct {
        int posMode;
        u64 carrier;
        const char* text;
    } cases[] = {
        {1, 0, "<Answer>\n<HasPossession>0</HasPossession>\n<Description>Object is hidden</Description>\n</Answer>"},
        {0, 0,
         "<Answer>\n<HasPossession>0</HasPossession>\n<Description>Object is out and about</Description>\n</Answer>"},
        {3, kOwner, "<Answer>\n<HasPossession>1</HasPossession>\n</Answer>"},
        {2, kOwner, "<Answer>\n<HasPossession>1</HasPossession>\n</Answer>"},
        {2, kThird,
         "<Answer>\n<HasPossession>0</HasPossession>\n<Description>Object is in someone else's "
         "possession</Description>\n</Answer>"},
    };
    for (const auto& c : cases) {
        repository.answer = ObjectAnswer(c.posMode, c.carrier);
        AvManAnswerRecorder answer = ask(u"checkpossession", u"objectdoid=700000123&possessordoid=400000042", 99);
        EXPECT_EQ(answer.type, AvManResultXml);
        EXPECT_EQ(answer.text, c.text) << c.posMode;
    }
    // Reading only.
    for (const FakeServiceCall& call : repository.calls)
        EXPECT_EQ(call.command, u"getEdprops");

    repository.answer = u"<answer><edprops></edprops></answer>";
    EXPECT_EQ(ask(u"checkpossession", u"objectdoid=700000123&possessordoid=400000042", 99).error,
              "Bad Xml structure returned by Dob Repository service.");
}

TEST_F(RepoServiceTest, ChangePossessionOnlyFromTheOldPossessor)
{
    // The sets field tells whether a write follows the read. It does when the present holder is
    // the old possessor 400000042; with 400000077, or in mode 1, the answer comes from the read
    // alone. After a write, possession is 1 just for an Errors count of 0: a count of 2 or a
    // missing Errors gives 0.
    const struct {
        int posMode;
        u64 carrier;
        const char16_t* setAnswer;
        bool sets;
        const char* text;
    } cases[] = {
        {3, kOwner, u"<answer><Errors>0</Errors></answer>", true,
         "<Answer>\n<HasPossession>1</HasPossession>\n<Description>0 Errors.</Description>\n</Answer>"},
        {3, kOwner, u"<answer><Errors>2</Errors></answer>", true,
         "<Answer>\n<HasPossession>0</HasPossession>\n<Description>2 Errors.</Description>\n</Answer>"},
        {3, kOwner, u"<answer></answer>", true,
         "<Answer>\n<HasPossession>0</HasPossession>\n<Description>Couldn't find the Errors in "
         "response.</Description>\n</Answer>"},
        {3, kThird, u"", false,
         "<Answer>\n<HasPossession>0</HasPossession>\n<Description>Object is in someone else's "
         "possession</Description>\n</Answer>"},
        {1, 0, u"", false,
         "<Answer>\n<HasPossession>0</HasPossession>\n<Description>Object is hidden</Description>\n</Answer>"},
    };
    for (const auto& c : cases) {
        repository.calls.clear();
        repository.hold = true;
        repository.answer = ObjectAnswer(c.posMode, c.carrier);
        AvManAnswerRecorder answer;
        PoxHttpQuery q;
        q.setQueryString(u"objectdoid=700000123&oldpossessordoid=400000042&newpossessordoid=400000077");
        PixAvManSession* session = factory->sessionFactory()->newAvManSession();
        session->setAuthDoid(1);
        session->setMethod(1);
        session->setCommand(u"checkandchangepossession");
        session->setQuery(&q);
        session->setRequester(&answer);
        session->request()->startRequest();
        local.settle();
        repository.answerHeld();
        local.settle();
        repository.answer = c.setAnswer;
        repository.answerHeld();
        local.settle();
        EXPECT_EQ(answer.text, c.text);
        ASSERT_EQ(repository.calls.size(), c.sets ? 2u : 1u);
        if (c.sets) {
            EXPECT_NE(repository.calls[1].body.find("<WV>3</WV><WV_0>400000077</WV_0>"), std::string::npos);
        }
    }
    // Holding must end before ask() is used, or it would return with the read still unanswered.
    repository.hold = false;
    repository.answer = u"<answer><edprops></edprops></answer>";
    EXPECT_EQ(ask(u"checkandchangepossession",
                  u"objectdoid=700000123&oldpossessordoid=400000042&newpossessordoid=400000077", 1)
                  .error,
              "Bad Xml structure returned by Editor service.");
}

TEST_F(RepoServiceTest, CancellingASessionCancelsItsRequest)
{
    // Stops the request at its first outside call, so that there is something to cancel.
    dobhome.hold = true;
    AvManAnswerRecorder answer;
    PoxHttpQuery q;
    q.setQueryString(u"requesterDoid=400000042&doidtoreposition=700000123&position=home");
    PixAvManSession* session = factory->sessionFactory()->newAvManSession();
    session->setAuthDoid(1);
    session->setMethod(1);
    session->setCommand(u"repositionobject");
    session->setQuery(&q);
    session->setRequester(&answer);
    session->request()->startRequest();
    local.settle();
    ASSERT_EQ(dobhome.held.size(), 1u);
    session->request()->cancelRequest();
    local.settle();
    EXPECT_EQ(dobhome.cancels, 1);
    // The caller of a cancelled request gets no answer, neither result nor error.
    EXPECT_EQ(answer.answers, 0);
}
