// The service "AvCustResSvc": its pages, errors and answers over the test HTTP host, and its
// sessions in process (one at a time per avatar and resource, save listeners).
#include "AvCustResourceTestSupport.h"

#include "AvCustResource/PoxAvCustResourceServiceFactory.h"
#include "AvManFakes.h"
#include "FakeOidpropNode.h"
#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "Http/HttpText.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "ServiceHttpServer.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

namespace {

using Strings = std::vector<std::string>;

// A subtree whose next updates fail when told.
class FailingSubtree : public FakeOidpropSubtree
{
public:
    explicit FailingSubtree(std::u16string name) : FakeOidpropSubtree(std::move(name)) {}
    // Each request made while failNext is above zero uses up one failure: with 1, the next save
    // fails and the one after it is an ordinary one.
    PixTaskRequest* newUpdateRequest(const OidpropUpdate* updates, int count) override
    {
        if (failNext == 0)
            return FakeOidpropSubtree::newUpdateRequest(updates, count);
        --failNext;
        return new Failing;
    }
    int failNext = 0;

private:
    class Failing final : public TaskRequestBase
    {
    public:
        void startRequest() override
        {
            fail(3500004, u"permission denied");
            endStart();
        }
        void cancelRequest() override { delete this; }
        const WChar* name(Name& buffer) override
        {
            buffer.sprintf(u"%s", u"FailingUpdate");
            return buffer.text();
        }
    };
};

using Manager = FakeOidpropManagerOf<FailingSubtree>;

struct SavedRecorder final : PixAvCustResourceSaveListener
{
    // Keeps one line per save: doid, resource name and the value of color, such as "9 Queue red".
    // Without such a key the last place holds the marker that Narrow16 gives for null.
    void onAvCustResourceSaved(u64 doid, const WChar* name, PixAvCustResourceValues* values) override
    {
        heard.push_back(std::to_string(doid) + " " + Narrow16(name) + " " + Narrow16(values->value(u"color")));
    }
    Strings heard;
};

// The service's factory on a queue, a fiber scheduler and a fake property manager.
struct ServiceParts
{
    // env is built from the address of manager, which works because members are initialised in the
    // order they are declared.
    explicit ServiceParts(VirtualQueue& vq) : env(&manager)
    {
        fibers = NewScheduler(NewPlatformFiberDriver(), &vq.clock, nullptr);
        factory = NewAvCustResourceServiceFactory();
        factory->setEventQueue(vq.queue());
        factory->setFiberScheduler(fibers);
        factory->setEnvironment(env.environment());
    }
    // The factory goes before the scheduler it was given; the environment and then the manager
    // follow as members.
    ~ServiceParts()
    {
        factory->deleteMe();
        fibers->deleteMe();
    }
    // Reads the fake property tree itself, not a loaded store, so it shows what was really
    // written. Keys must be given lowered: a pair sent as Color is found as color. A missing node
    // and a null value look the same.
    std::u16string stored(u64 doid, const std::u16string& resource, const std::u16string& key)
    {
        FakeOidpropNode* node = manager.subtree(doid, u"/p_AvCustResource/p_" + resource).root.find(key);
        return node == nullptr || node->value_.isNull() ? u"<none>" : node->value_.chars();
    }

    Manager manager;
    ManagerEnvironment env;
    PixScheduler* fibers;
    PoxAvCustResourceServiceFactory* factory;
};

class AvCustResourceServiceHttpTest : public ServiceHttpFixture
{
protected:
    void SetUp() override
    {
        ServiceHttpFixture::SetUp();
        parts = std::make_unique<ServiceParts>(vq);
        parts->factory->asAvManSessionFactory()->registerWithHost(&services());
    }
    void TearDown() override
    {
        // The factory still holds the fixture's queue, so the parts go before the base is torn
        // down.
        parts.reset();
        ServiceHttpFixture::TearDown();
    }
    CurlAnswer getAs(u64 doid, const std::string& path) { return get(path, signedAs(doid, path)); }

    std::unique_ptr<ServiceParts> parts;
};

// Compared byte for byte, so the uneven spaces, the tags left open and the missing final line end
// all count.
const std::string kForm = "<HTML>\n"
                          "  <FORM METHOD=GET ACTION=/AvCustResSvc/AvCustSaveRes>\n"
                          "    Doid?<INPUT NAME=___avatardoid><BR>\n"
                          "    Resource?     <INPUT NAME=___resname><BR>\n"
                          "    Key?<INPUT NAME=key><BR>\n"
                          "    Value?<INPUT NAME=val><BR>\n"
                          "    <INPUT TYPE=SUBMIT VALUE=Submit>\n"
                          "    Append to this key=value pairs.";

std::string ErrorAnswer(const std::string& text)
{
    return "<Answer><Result>0</Result><ErrorCode>-1</ErrorCode><ErrorDetails>" + text + "</ErrorDetails></Answer>";
}

TEST_F(AvCustResourceServiceHttpTest, PagesAndErrors)
{
    EXPECT_EQ(parts->factory->asAvManSessionFactory()->description(),
              std::u16string(u"Avatar Customization Resource Service"));
    CurlAnswer page = getAs(1, "/AvCustResSvc/");
    EXPECT_EQ(page.header("content-type"), "text/html");
    EXPECT_EQ(page.body, "<HTML><ul>\n<li><A HREF=/AvCustResSvc/AvCustSaveRes>AvCustSaveRes</A>\n</ul></HTML>\n");
    EXPECT_EQ(getAs(1, "/AvCustResSvc/AvCustSaveRes").body, kForm);

    // Command names are case sensitive, and an empty resource name counts as none. The doid must
    // convert as a whole, so 5x fails, and must fit in 64 bits: 99999999999999999999 is above the
    // largest value, 18446744073709551615. Avatar 6 is refused because the requests are signed as
    // 5. An empty key counts as supplied, which is why it gets a text of its own when a value
    // comes with it.
    struct Case
    {
        std::string path;
        std::string error;
    } cases[] = {
        {"/AvCustResSvc/avcustsaveres?a=b", "bad service"},
        {"/AvCustResSvc/AvCustSaveRes?___avatardoid=5", "no resource name"},
        {"/AvCustResSvc/AvCustSaveRes?___avatardoid=5&___resname=", "no resource name"},
        {"/AvCustResSvc/AvCustSaveRes?___resname=R1", "bad avatar doid"},
        {"/AvCustResSvc/AvCustSaveRes?___resname=R1&___avatardoid=5x", "bad avatar doid"},
        {"/AvCustResSvc/AvCustSaveRes?___resname=R1&___avatardoid=99999999999999999999", "bad avatar doid"},
        {"/AvCustResSvc/AvCustSaveRes?___resname=R1&___avatardoid=6", "You don't have permission to perform this operation"},
        {"/AvCustResSvc/AvCustSaveRes?___resname=R1&___avatardoid=5&key=k",
         "if either of key or value is supplied, they must both be supplied"},
        {"/AvCustResSvc/AvCustSaveRes?___resname=R1&___avatardoid=5&val=v",
         "if either of key or value is supplied, they must both be supplied"},
        {"/AvCustResSvc/AvCustSaveRes?___resname=R1&___avatardoid=5&key=&val=v",
         "you specified a value but the key is an empty string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(getAs(5, c.path).body, ErrorAnswer(c.error));
    }
    // Any method but GET.
    const std::string path = "/AvCustResSvc/AvCustSaveRes?___resname=R1&___avatardoid=5";
    // The request stays signed by the avatar's own doid, so that the method is the only thing left
    // to refuse.
    std::vector<std::string> put = signedAs(5, path);
    put.insert(put.begin(), {"-X", "PUT"});
    EXPECT_EQ(get(path, put).body, ErrorAnswer("bad method"));
    // An accepted request stores ___resname as a pair too, so its absence shows that nothing was
    // written.
    EXPECT_EQ(parts->stored(5, u"R1", u"___resname"), u"<none>");
}

TEST_F(AvCustResourceServiceHttpTest, StoresThePairAndEveryOtherPairOfTheQuery)
{
    // key and val together make one pair, Color=red, while Size=12 is a pair of its own. Both keys
    // are lowered when stored.
    const std::string path = "/AvCustResSvc/AvCustSaveRes?___avatardoid=5&___resname=Folders.conf&key=Color&val=red"
                             "&Size=12";
    CurlAnswer a = getAs(5, path);
    EXPECT_EQ(a.header("content-type"), "text/html");
    EXPECT_EQ(a.body, "<Answer>\n<Success>1</Success>\n</Answer>\n");
    EXPECT_EQ(parts->stored(5, u"Folders.conf", u"color"), u"red");
    EXPECT_EQ(parts->stored(5, u"Folders.conf", u"size"), u"12");
    // The names that choose the avatar and the resource are stored as pairs too; key and val are
    // left out.
    EXPECT_EQ(parts->stored(5, u"Folders.conf", u"___avatardoid"), u"5");
    EXPECT_EQ(parts->stored(5, u"Folders.conf", u"___resname"), u"Folders.conf");
    EXPECT_EQ(parts->stored(5, u"Folders.conf", u"key"), u"<none>");
    EXPECT_EQ(parts->stored(5, u"Folders.conf", u"val"), u"<none>");

    // The root may change any avatar's resource; without key and val only the other pairs go.
    EXPECT_EQ(getAs(1, "/AvCustResSvc/AvCustSaveRes?___avatardoid=5&___resname=Folders.conf&Mode=x").body,
              "<Answer>\n<Success>1</Success>\n</Answer>\n");
    EXPECT_EQ(parts->stored(5, u"Folders.conf", u"mode"), u"x");
    // An empty key and value are dropped.
    EXPECT_EQ(getAs(5, "/AvCustResSvc/AvCustSaveRes?___avatardoid=5&___resname=Folders.conf&key=&val=&Mode=y").body,
              "<Answer>\n<Success>1</Success>\n</Answer>\n");
    EXPECT_EQ(parts->stored(5, u"Folders.conf", u"mode"), u"y");
    EXPECT_EQ(parts->stored(5, u"Folders.conf", u""), u"<none>");

    // Nothing new to write.
    EXPECT_EQ(getAs(5, "/AvCustResSvc/AvCustSaveRes?___avatardoid=5&___resname=Folders.conf&Mode=y").body,
              "<Answer>\n<Success>0</Success>\n<Error>Cannot generate save request on resource</Error>\n</Answer>\n");
    // A failed save.
    parts->manager.subtree(5, u"/p_AvCustResource/p_Folders.conf").failNext = 1;
    // Mode has to change, here from y to z, or there would be no save to fail. The answer has no
    // error text, unlike the one for nothing to write.
    EXPECT_EQ(getAs(5, "/AvCustResSvc/AvCustSaveRes?___avatardoid=5&___resname=Folders.conf&Mode=z").body,
              "<Answer>\n<Success>0</Success>\n</Answer>\n");
}

// Identity 1 counts only when verified: a request that claims it without a valid signature
// reaches the service without an identity and is refused, whatever avatar it names (0 included).
TEST_F(AvCustResourceServiceHttpTest, AnUnverifiedIdentityIsRefused)
{
    const std::string path = "/AvCustResSvc/AvCustSaveRes?___avatardoid=0&___resname=R2&key=a&val=b";
    std::vector<std::string> forged = signedAs(1, path);
    // One character of the keyed hash changed.
    char& c = forged[1][forged[1].size() - 6];
    // Picks a different letter whatever was there, so the hash is sure to change while its length
    // stays the same.
    c = c == 'A' ? 'B' : 'A';
    EXPECT_EQ(get(path, forged).body, ErrorAnswer("You don't have permission to perform this operation"));
    EXPECT_EQ(get(path, {"-u", "1:secret"}).body, ErrorAnswer("You don't have permission to perform this operation"));
    EXPECT_EQ(parts->stored(0, u"R2", u"a"), u"<none>");
    // The same path succeeds once it is properly signed, so the refusals above came from the
    // identity and not from avatar 0.
    EXPECT_EQ(getAs(1, path).body, "<Answer>\n<Success>1</Success>\n</Answer>\n");
    EXPECT_EQ(parts->stored(0, u"R2", u"a"), u"b");
}

// A requester that keeps the answer as text.
struct Answer final : PixAvManRequester
{
    void onAvManRequestResult(PoTbufChain* chain, int) override
    {
        const std::string bytes = HttpChainBytes(chain);
        TbufChainDelete(chain, TBUF_HERE);
        std::string text;
        // The answer is UTF-16, and the first byte of each unit is kept: 4F 00 4B 00 becomes OK.
        // This suits ASCII in little-endian order; an odd last byte is dropped.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            text.push_back(bytes[i]);
        answers.push_back(text);
    }
    void onAvManRequestError(const WChar* text, int, int) override { answers.push_back("error " + Narrow16(text)); }
    Strings answers;
};

class AvCustResourceServiceTest : public ::testing::Test
{
protected:
    struct Call
    {
        PoxHttpQuery query;
        Answer answer;
    };
    // Starts a session and may return before it has answered; settle lets it go on. The reference
    // stays valid when more calls are added, because the vector holds pointers and only those
    // move.
    Call& start(u64 auth, const std::u16string& query)
    {
        calls.push_back(std::make_unique<Call>());
        Call& c = *calls.back();
        c.query.setQueryString(query.c_str());
        PixAvManSession* s = parts.factory->asAvManSessionFactory()->newAvManSession();
        s->setAuthDoid(auth);
        s->setMethod(1);
        s->setCommand(u"AvCustSaveRes");
        s->setQuery(&c.query);
        s->setRequester(&c.answer);
        s->request()->startRequest();
        return c;
    }
    // Work done in one pass can queue more work, so several passes are made, each advancing the
    // time by zero.
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            vq.advance(0);
    }

    VirtualQueue vq;
    ServiceParts parts{vq};
    std::vector<std::unique_ptr<Call>> calls;
};

TEST_F(AvCustResourceServiceTest, RequestsForOneResourceRunOneAfterTheOther)
{
    SavedRecorder saved, second;
    EXPECT_EQ(parts.factory->addSaveListener(&saved), 0);
    // Loads now wait until the test completes them, so it decides how long a session holds its
    // lock.
    parts.manager.manual = true;
    Call& first = start(9, u"___avatardoid=9&___resname=Queue&key=color&val=red");
    settle();
    ASSERT_EQ(parts.manager.opened.size(), 1u);
    // Kept because current moves on to the load of the other resource below.
    Manager::Request* firstLoad = parts.manager.current;
    Call& next = start(9, u"___avatardoid=9&___resname=Queue&key=color&val=blue");
    Call& elsewhere = start(9, u"___avatardoid=9&___resname=Other&key=color&val=green");
    settle();
    // The second waits for the lock; another resource of the same avatar does not.
    ASSERT_EQ(parts.manager.opened.size(), 2u);
    EXPECT_EQ(parts.manager.opened[1].second, u"/p_AvCustResource/p_Other");
    parts.manager.current->complete(&parts.manager.subtree(9, u"/p_AvCustResource/p_Other"));
    settle();
    EXPECT_EQ(elsewhere.answer.answers, Strings{"<Answer>\n<Success>1</Success>\n</Answer>\n"});
    EXPECT_EQ(saved.heard, Strings{"9 Other green"});
    EXPECT_TRUE(first.answer.answers.empty());
    EXPECT_TRUE(next.answer.answers.empty());
    // Still two loads: the end of the Other session did not wake the one waiting for Queue.
    EXPECT_EQ(parts.manager.opened.size(), 2u);

    // The first loads and answers; only then does the second go on.
    firstLoad->complete(&parts.manager.subtree(9, u"/p_AvCustResource/p_Queue"));
    // No settle comes before this check: the first session loads, saves and answers within
    // complete. The waiting one needs a turn of the queue to go on.
    EXPECT_EQ(first.answer.answers, Strings{"<Answer>\n<Success>1</Success>\n</Answer>\n"});
    EXPECT_TRUE(next.answer.answers.empty());
    settle();
    ASSERT_EQ(parts.manager.opened.size(), 3u);
    // The next session loads Queue afresh instead of taking over the pairs of the first.
    EXPECT_EQ(parts.manager.opened[2].second, u"/p_AvCustResource/p_Queue");
    // Slot 1 is taken after red was saved and before blue is, so this listener hears of blue
    // alone.
    EXPECT_EQ(parts.factory->addSaveListener(&second), 1);
    parts.manager.current->complete(&parts.manager.subtree(9, u"/p_AvCustResource/p_Queue"));
    settle();
    EXPECT_EQ(next.answer.answers, Strings{"<Answer>\n<Success>1</Success>\n</Answer>\n"});
    EXPECT_EQ(parts.stored(9, u"Queue", u"color"), u"blue");
    EXPECT_EQ(saved.heard, (Strings{"9 Other green", "9 Queue red", "9 Queue blue"}));
    EXPECT_EQ(second.heard, Strings{"9 Queue blue"});
}

TEST_F(AvCustResourceServiceTest, RegistersUnderItsNameAndMakesStoresOfAnyAvatar)
{
    FakeAvMan host;
    parts.factory->registerWithAvMan(&host);
    EXPECT_EQ(host.factories[u"AvCustResSvc"], parts.factory->asAvManSessionFactory());
    RecordingResourceUser user;
    // The avatar comes from the argument; the test adds only a name and a user. The store is the
    // caller's, hence deleteMe at the end.
    PixAvCustResource1* store = parts.factory->newAvCustResource(77);
    EXPECT_FALSE(store->isLoaded());
    store->setResourceName(u"Prefs");
    store->setAvCustResourceUser(&user);
    store->setRunMode(RunModeOperating);
    ASSERT_EQ(parts.manager.opened.size(), 1u);
    EXPECT_EQ(parts.manager.opened[0], (std::pair<u64, std::u16string>{77, u"/p_AvCustResource/p_Prefs"}));
    // With manual off the load ends inside setRunMode, so no settle is needed.
    EXPECT_EQ(user.take(), Strings{"ready"});
    store->deleteMe();
}

TEST_F(AvCustResourceServiceTest, FiveSaveListenerSlots)
{
    SavedRecorder listeners[6];
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(parts.factory->addSaveListener(&listeners[i]), i);
    EXPECT_EQ(parts.factory->addSaveListener(&listeners[5]), -1);
    parts.factory->removeSaveListener(2);
    // A freed slot is given out again, so a number stands for a listener only until its removal.
    EXPECT_EQ(parts.factory->addSaveListener(&listeners[5]), 2);
    // Leaves a gap at the front while slots 1 to 4 stay filled; listeners behind the gap must
    // still hear.
    parts.factory->removeSaveListener(0);
    start(9, u"___avatardoid=9&___resname=Slots&key=color&val=red");
    settle();
    EXPECT_TRUE(listeners[0].heard.empty());
    EXPECT_TRUE(listeners[2].heard.empty());
    EXPECT_EQ(listeners[5].heard, Strings{"9 Slots red"});
    EXPECT_EQ(listeners[4].heard, Strings{"9 Slots red"});
}

// A session given up while it waits for the lock ends without an answer and leaves the lock to
// the next.
TEST_F(AvCustResourceServiceTest, ASessionCancelledWhileWaitingLetsTheNextGoOn)
{
    parts.manager.manual = true;
    Call& first = start(9, u"___avatardoid=9&___resname=Cancel&key=a&val=1");
    settle();
    Manager::Request* firstLoad = parts.manager.current;
    // Built by hand because start does not hand back the session, which the cancel below needs.
    calls.push_back(std::make_unique<Call>());
    Call& waiting = *calls.back();
    waiting.query.setQueryString(u"___avatardoid=9&___resname=Cancel&key=a&val=2");
    PixAvManSession* s = parts.factory->asAvManSessionFactory()->newAvManSession();
    s->setAuthDoid(9);
    s->setCommand(u"AvCustSaveRes");
    s->setQuery(&waiting.query);
    s->setRequester(&waiting.answer);
    s->request()->startRequest();
    settle();
    // The first session still holds the lock, so this one is given up while waiting and not during
    // a load.
    s->request()->cancelRequest();
    Call& third = start(9, u"___avatardoid=9&___resname=Cancel&key=a&val=3");
    settle();
    // Loads opened from now on complete by themselves; the first, opened earlier, still needs its
    // complete.
    parts.manager.manual = false;
    firstLoad->complete(&parts.manager.subtree(9, u"/p_AvCustResource/p_Cancel"));
    settle();
    EXPECT_EQ(first.answer.answers.size(), 1u);
    EXPECT_TRUE(waiting.answer.answers.empty());
    EXPECT_EQ(third.answer.answers, Strings{"<Answer>\n<Success>1</Success>\n</Answer>\n"});
    EXPECT_EQ(parts.stored(9, u"Cancel", u"a"), u"3");
}

} // namespace
