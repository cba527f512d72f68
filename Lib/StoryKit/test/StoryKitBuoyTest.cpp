// Standard buoys of a story: bought for the host at the first start and reused later, marked and
// named in their properties, linked in order, polled for the story's mode, given their retrieve
// steps when the story goes active, and stopped with the story.
#include "StoryKit/StoryKit.h"

#include "GuiConstants/GuiConstantsCommonWord.h"
#include "Organizer/PixOrganizerInventoryAggregator.h"
#include "Pob/OrganizerPobFaces.h"
#include "Script/PixScriptEngine.h"
#include "StoryKitStoryTest.h"
#include "StoryXml.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// The tests start whole stories from small Lua kits, post events to them, and check stored
// properties, service calls, facts and log lines. MapDobRepositoryMgmt says who holds a buoy, and
// the tests edit its map to move buoys between an inventory and the world. StoryBuoys answers the
// purchases, BuoyEvents adds a story whose script runs code sent with an event, and
// ExperienceStories adds a card table whose seats are properties. Work is queued, so a test has to
// advance the queue before it checks a result.
class MapDobRepositoryMgmt final : public PixDobRepositoryMgmt
{
public:
    // A doid without an entry gives 0 just as an entry of 0 does, and 0 means the buoy lies in the
    // world. Tests that leave the map empty therefore run with all their buoys in the world.
    void inventoryHolder(u64 doid, u64* holder) override
    {
        auto it = holders.find(doid);
        *holder = it != holders.end() ? it->second : 0;
    }
    std::map<u64, u64> holders;
};

class StoryBuoys : public StoryKitStoryTest
{
protected:
    // Files, services and homes are set up here, before any story exists, because the purchases
    // already happen while a story starts.
    StoryBuoys()
    {
        // An entry of buoyProductIds is either a product number or a pair of product and buoy
        // type. A plain number gives type 0, so 501 and 503 end up with the same type as the pair
        // { 502, 0 }.
        files.put(u"kits/buoys.zs",
                  "return { MaxParticipants = 5, UniqueKeysLimit = 20, GenreScriptName = 'kits/buoygenre.zs', "
                  "OrganizerName = 'Hunt', KitDurationInDays = 1, buoyProductIds = { 501, { 502, 0 }, 503 } }");
        // The answer packs one fact about each link into a text with bars between: the id of the
        // first buoy's successor, the second buoy's name, the third's index, and whether the first
        // has no predecessor. Every buoy handed to the script is released again, the one from
        // next() included.
        files.put(u"kits/buoygenre.zs",
                  "function OnStoryEvent(e)\n"
                  "  local b = story:buoyList()\n"
                  "  local n = b[1]:next()\n"
                  "  local text = story:storyName() .. '|' .. n:id() .. '|' .. b[2]:buoyName() .. '|' .. b[3]:index()\n"
                  "  if b[1]:prev() == nil then text = text .. '|first' end\n"
                  "  n:release()\n"
                  "  for i = 1, 3 do b[i]:release() end\n"
                  "  return text\n"
                  "end\n");
        // The running count is appended as text, so the second purchase gives doid 9002 and poid
        // 9102. The count goes on for the whole test, even when the recorded calls are cleared: a
        // fourth purchase would give 9004, which makes an unwanted one easy to notice.
        commerce.reply = [this](const FakeServiceCall&) {
            ++bought;
            FakeAvManService::Reply r;
            const std::string n = std::to_string(bought);
            const std::string xml = "<Answer><Doid>900" + n + "</Doid><Poid>910" + n + "</Poid></Answer>";
            r.text = std::u16string(xml.begin(), xml.end());
            return r;
        };
        dobhome.answer = u"<Answer><home>127.0.0.1:20480</home></Answer>";
        // Each fake is registered under its own description, the name it was constructed with.
        for (auto* service : {&commerce, &dobhome, &repository}) avMan.setAvManSessionFactory(service->description(), service);
        // The host, the first three buoys and story 6001 share one home address. An avatar or buoy
        // outside this list needs its own entry in the test that uses it.
        for (u64 doid : {kHost, u64{9001}, u64{9002}, u64{9003}, u64{6001}}) home.homes[doid] = avMan.addresses[0];
        SetAvManClientFactory(env, factory);
        env->setVariable(StringId(u"dobRepositoryMgmt"), static_cast<PixDobRepositoryMgmt*>(&where), true);
    }

    // Runs one event naming a buoy to its end: its "StoryMasterResponse" as in post().
    std::string ask(Story& s, u64 id, u64 from, u64 buoy, const WChar* args = nullptr)
    {
        // The request is given pointers to this query and to the response, so both have to live
        // until it has ended. Without args the query stays empty.
        PoxHttpQuery query;
        if (args != nullptr) query.setQueryString(args);
        PoXmlElement* response = NewXmlElement();
        response->setTag(u"Response");
        PixTaskRequest* r = sink(s)->enqueueStoryEventRequest(id, from, 0, buoy, &query, response);
        RecordingOutcome outcome;
        r->setRequester(&outcome);
        r->startRequest();
        // Advancing by 0 runs queued work without moving the clock, so times compared by a test
        // stay exact. The bound of 40 rounds turns a request that does not finish into a failed
        // comparison instead of an endless loop.
        for (int i = 0; i < 40 && outcome.completes + outcome.errors == 0; ++i) vq.advance(0);
        std::string out = "no response";
        // Four results can be told apart: an error with its text, "String:" or "Number:" with the
        // script's value, an empty text when the StoryMasterResponse holds neither, and "no
        // response" when there is no such element.
        if (outcome.errors != 0) {
            out = "error:" + outcome.error;
        } else if (PoXmlElement* m = response->nthTagElement(u"StoryMasterResponse", 0)) {
            out = "";
            if (PoXmlElement* t = m->nthTagElement(u"String", 0)) out = "String:" + NarrowText(t->value()->stringValue());
            else if (PoXmlElement* n = m->nthTagElement(u"Number", 0)) out = "Number:" + NarrowText(n->value()->stringValue());
        }
        // The result has been copied into out by now, so the response can go.
        response->deleteMe();
        return out;
    }

    FakeAvManService commerce{u"Commerce"};
    FakeAvManService dobhome{u"dobhome"};
    FakeAvManService repository{u"dobRepository"};
    MapDobRepositoryMgmt where;
    int bought = 0;
};

TEST_F(StoryBuoys, BoughtForTheHostMarkedNamedAndLinked)
{
    // Each buoy gets its holder before the start, keyed by the doid the purchase is going to
    // return.
    for (u64 doid : {9001, 9002, 9003}) where.holders[doid] = kHost;  // in the host's inventory
    Story& s = start(6001, u"kits/buoys.zs");
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    ASSERT_EQ(commerce.calls.size(), 3u);
    PoxHttpQuery first;
    first.setQueryString(commerce.calls[0].query.c_str());
    // The buoys are bought in the host's name at a price of 0, but the call is authorized as doid
    // 1 and not as the host.
    EXPECT_EQ(NarrowText(first.value(u"avoid")), "69101");
    EXPECT_EQ(NarrowText(first.value(u"productid")), "501");
    EXPECT_EQ(NarrowText(first.value(u"priceoverride")), "0");
    EXPECT_NE(first.value(u"dallochostaddr"), nullptr);
    EXPECT_EQ(commerce.calls[0].authDoid, 1u);
    // Stored items count from 0: Item1 is the second purchase, doid 9002, and Item2 the third,
    // poid 9103.
    EXPECT_EQ(stored(6001, u"BuoyDoids/Item1/BuoyDoid"), u"9002");
    EXPECT_EQ(stored(6001, u"BuoyDoids/Item2/BuoyPoid"), u"9103");
    EXPECT_EQ(stored(6001, u"BuoyDoids/Item2/BuoyType"), u"0");
    // The story's marks are kept under the buoy's poid, 9102, while its name below is kept under
    // the doid, 9001. Mixing up the two ids would read an empty subtree.
    FakeOidpropSubtree& marks = oidprops.subtree(9102, u"/p_StoryKit");
    EXPECT_EQ(marks.flags_, 13u);
    EXPECT_EQ(std::u16string(marks.root.find(u"StoryOid")->value_.chars()), u"6001");
    // The index in the marks counts from 1, so the buoy stored as Item1 carries 2. Its name starts
    // with the same number.
    EXPECT_EQ(std::u16string(marks.root.find(u"StoryBuoyIndex")->value_.chars()), u"2");
    EXPECT_EQ(std::u16string(oidprops.subtree(9001, u"/p_ZamtaDoc").root.find(u"Name")->value_.chars()),
              u"1: New Adventure");
    // Traced through the script: the first buoy's name, 9002 as its successor, the second buoy's
    // name, index 3 for the third, and "first" because the first has no predecessor.
    EXPECT_EQ(post(s, StoryKitEventStoryBegin), "String:1: New Adventure|9002|2: New Adventure|3|first");
}

TEST_F(StoryBuoys, AStoryStartedAgainReusesItsBuoysAndKeepsTheirNames)
{
    for (u64 doid : {9001, 9002, 9003}) where.holders[doid] = kHost;
    stop(start(6001, u"kits/buoys.zs"));
    // The name is changed while the story is stopped. A second start that wrote the default name
    // again would undo this.
    oidprops.subtree(9001, u"/p_ZamtaDoc").root.find(u"Name")->value_ = StringId(u"The old mill");
    // Only purchases of the second start are to be counted.
    commerce.calls.clear();
    Story& again = start(6001, u"kits/buoys.zs");
    ASSERT_TRUE(again.live->isReady()) << again.started.error;
    EXPECT_TRUE(commerce.calls.empty()) << "no second purchase";
    // The 20 characters are 7 for "String:", 12 for the name and 1 for the bar that ends it.
    EXPECT_EQ(post(again, StoryKitEventStoryBegin).substr(0, 20), "String:The old mill|");
}

// Entries beyond a shortened buoy list keep their place but get no buoy; their neighbours' links
// then find nothing.
TEST_F(StoryBuoys, AShorterBuoyListLeavesTheLaterEntriesWithoutBuoys)
{
    for (u64 doid : {9001, 9002, 9003}) where.holders[doid] = kHost;
    stop(start(6001, u"kits/buoys.zs"));
    // The same story id is started with another kit that lists two products, while its stored
    // properties still name three buoys.
    files.put(u"kits/shortbuoys.zs",
              "return { MaxParticipants = 5, UniqueKeysLimit = 20, GenreScriptName = 'kits/shortgenre.zs', "
              "OrganizerName = 'Hunt', buoyProductIds = { 501, 502 } }");
    // The script asks for the successor of the second buoy, which is the entry that no longer has
    // a buoy.
    files.put(u"kits/shortgenre.zs",
              "function OnStoryEvent(e)\n"
              "  local b = story:buoyList()\n"
              "  local text = 'buoys ' .. getn(b)\n"
              "  if b[2]:next() == nil then text = text .. ', none after the second' end\n"
              "  b[1]:release() b[2]:release()\n"
              "  return text\n"
              "end\n");
    commerce.calls.clear();
    Story& again = start(6001, u"kits/shortbuoys.zs");
    ASSERT_TRUE(again.live->isReady()) << again.started.error;
    EXPECT_TRUE(commerce.calls.empty());
    // The capture begins after the start, so the count below belongs to the script's one call of
    // next().
    TestLogCapture log(u"StoryKit");
    EXPECT_EQ(post(again, StoryKitEventStoryBegin), "String:buoys 2, none after the second");
    // The stored third doid is still used for the lookup; it fails and is logged, and the script
    // receives nil.
    EXPECT_EQ(log.count(u"StoryKitBuoy::next - No buoy for doid 9003, story 6001"), 1);
    EXPECT_EQ(stored(6001, u"BuoyDoids/Item2/BuoyDoid"), u"9003") << "the third entry keeps its place";
}

TEST_F(StoryBuoys, ThePollFollowsWhetherABuoyIsInTheWorld)
{
    setProcessLimit(10);
    for (u64 doid : {9001, 9002, 9003}) where.holders[doid] = kHost;
    Story& s = start(6001, u"kits/buoys.zs");
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    // The empty answer means that the poll gives neither a text nor a number from the script.
    EXPECT_EQ(post(s, StoryKitEventPollActivationStatus), "");
    EXPECT_EQ(mode(6001), 1) << "all buoys in an inventory";
    where.holders[9002] = 0;  // dropped into the world
    // One buoy outside an inventory is enough for mode 2, although 9001 and 9003 are still held by
    // the host.
    post(s, StoryKitEventPollActivationStatus);
    post(s, StoryKitEventCheckpoint);  // saves the mode the poll set
    EXPECT_EQ(mode(6001), 2);
    where.holders[9002] = kHost;
    // The change works in both directions: with the last buoy back in an inventory the poll
    // returns the story to mode 1.
    post(s, StoryKitEventPollActivationStatus);
    post(s, StoryKitEventCheckpoint);
    EXPECT_EQ(mode(6001), 1);
}

TEST_F(StoryBuoys, GoingActiveGivesEveryBuoyItsRetrieveStep)
{
    // Going live counts against the process limit; with a limit of 0 the change would be refused.
    setProcessLimit(10);
    Story& s = start(6001, u"kits/buoys.zs");
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    // Calls made during the start are dropped, so the three counted below are the ones of going
    // live, one for each buoy.
    repository.calls.clear();
    const double wentLive = vq.clock.time();
    ASSERT_EQ(post(s, StoryKitEventGoLive).substr(0, 6), "String");
    ASSERT_EQ(repository.calls.size(), 3u);
    // The expected step is the time of going live plus the kit's one day, 86400 seconds, times 30.
    // A clock at 1000 s would give 87400 * 30 = 2622000. The time is taken before the event is
    // posted, so the clock must not move in between.
    const std::string step = std::to_string(static_cast<long long>((wentLive + 86400.0) * 30));
    for (const FakeServiceCall& call : repository.calls) {
        EXPECT_EQ(call.command, u"setEdprops");
        EXPECT_NE(call.body.find("<WA>/retrieveStep</WA>"), std::string::npos) << call.body;
        EXPECT_NE(call.body.find(step), std::string::npos) << call.body << " wants " << step;
        EXPECT_NE(call.body.find("<WA>/retainOldStep</WA>"), std::string::npos);
        EXPECT_NE(call.body.find("<WA>/obstacleUsesDefaultCounting</WA>"), std::string::npos);
    }
}

TEST_F(StoryBuoys, ATeleportToABuoyOutsideTheWorldIsRefusedBeforeTheScript)
{
    // All three buoys are in the host's inventory. The request below comes from the host, who is
    // otherwise always sent, so the refusal shows that the buoy's place is checked for the host as
    // well.
    for (u64 doid : {9001, 9002, 9003}) where.holders[doid] = kHost;
    Story& s = start(6001, u"kits/buoys.zs");
    ASSERT_TRUE(s.live->isReady());
    PoxHttpQuery none;
    PoXmlElement* response = NewXmlElement();
    response->setTag(u"R");
    PixTaskRequest* r = sink(s)->enqueueStoryEventRequest(StoryKitEventAvatarRequestsTeleportToBuoy, kHost, 0, 9002, &none,
                                                          response);
    RecordingOutcome outcome;
    r->setRequester(&outcome);
    r->startRequest();
    pump();
    // A refusal is an ordinary completion that carries a number, not an error. The genre script
    // answers with a text, so a Number also shows that it was not the one to answer.
    EXPECT_EQ(outcome.completes, 1);
    EXPECT_EQ(NarrowText(response->nthTagElement(u"StoryMasterResponse", 0)->nthTagElement(u"Number", 0)->value()->stringValue()),
              "13");
    response->deleteMe();
}

// A live story with three buoys in the world whose genre script runs an event's "code" argument
// (the event is "e"), answers its "answer" argument, joins with its join answer (changed by an
// event's "join" argument), and anything else with the event's id.
class BuoyEvents : public StoryBuoys
{
protected:
    BuoyEvents()
    {
        // MaxParticipants is 3 and the host takes one of the places, which the test of a full
        // story relies on.
        files.put(u"kits/eventbuoys.zs",
                  "return { MaxParticipants = 3, UniqueKeysLimit = 20, GenreScriptName = 'kits/eventgenre.zs', "
                  "OrganizerName = 'Hunt', buoyProductIds = { 501, 502, 503 } }");
        // The order of the checks matters. Code comes first, so it can answer any event, a join
        // included. The join event is answered before "answer" is looked at, so a document request
        // that carries an answer can still be joined by joinAnswer. That value is a global and
        // keeps its last setting for later events.
        files.put(u"kits/eventgenre.zs",
                  "joinAnswer = 2\n"
                  "function OnStoryEvent(e)\n"
                  "  local args = e:extraArgs()\n"
                  "  if args.code then return dostring('return function(e) ' .. args.code .. ' end')(e) end\n"
                  "  if args.join then joinAnswer = tonumber(args.join) return 'set' end\n"
                  "  if e:id() == StoryKitEventAvatarRequestsJoinStory then return joinAnswer end\n"
                  "  if args.answer then return tonumber(args.answer) end\n"
                  "  return 'event ' .. e:id()\n"
                  "end\n");
        source.descriptors.push_back(
            Descriptor(StoryKitEventZamtaDocOpenRequest, u"StoryKitEventZamtaDocOpenRequest", true, true));
        avMan.setAvManSessionFactory(u"teleport", &teleport);
        // The entries are 0 from the start because a teleport to a buoy in an inventory would be
        // refused before the script is asked.
        for (u64 doid : {9001, 9002, 9003}) where.holders[doid] = 0;  // in the world
    }
    // The limit has to be raised before the story goes live. The expected text shows that the
    // event reached the script, since it is the script's default answer with the event's id, 16.
    Story& live()
    {
        setProcessLimit(10);
        Story& s = start(6001, u"kits/eventbuoys.zs");
        EXPECT_TRUE(s.live->isReady()) << s.started.error;
        EXPECT_EQ(post(s, StoryKitEventGoLive), "String:event 16");
        return s;
    }
    // Runs the Lua body in the story's OnStoryEvent for an event from the avatar naming the buoy.
    std::string run(Story& s, u64 from, u64 buoy, const std::string& body)
    {
        // The body travels as the "code" argument and has to return the value to be checked. It is
        // widened character by character, so it must be plain ASCII. The timer event is only the
        // carrier: the script runs the code before it looks at the event's id.
        PoxHttpQuery q;
        q.setValue(u"code", std::u16string(body.begin(), body.end()).c_str(), false);
        return ask(s, StoryKitEventStoryTimer, from, buoy, q.queryString());
    }
    std::u16string privateValue(const std::u16string& path)
    {
        FakeOidpropNode* n = oidprops.subtree(6001, u"/p_Standard/p_ScriptPrivateData").root.find(path);
        return n != nullptr && !n->value_.isNull() ? std::u16string(n->value_.chars()) : u"<none>";
    }

    // Tests set its error text and code to choose how a teleport ends, and read its calls to see
    // whether one was tried.
    FakeAvManService teleport{u"teleport"};
};

// The story master decides whether a participant may go to a buoy; the story host always may.
// Granted requests teleport the avatar, and a teleport that fails answers why.
TEST_F(BuoyEvents, ATeleportRequestIsGrantedAndCarriedOut)
{
    Story& s = live();
    // The guest has to be a participant first; the cases below are about what a participant may
    // do.
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    struct Case
    {
        u64 from;
        const WChar* args;
        int failure;  // the teleport service's error code, 0 when it succeeds
        const char* response;
        size_t teleports;
    };
    // The script's number decides: 11 sends the avatar, 0 or no number becomes 12, and another
    // number such as 3 is passed on without a teleport. In the first case the script returns the
    // text "event ..." and so gives no number. When the teleport itself fails, three known codes
    // become 12 and code 42 becomes 14.
    const Case cases[] = {
        {kGuest, nullptr, 0, "Number:12", 0},           // no answer: not allowed
        {kGuest, u"answer=0", 0, "Number:12", 0},
        {kGuest, u"answer=3", 0, "Number:3", 0},
        {kGuest, u"answer=11", 0, "Number:11", 1},
        {kHost, u"answer=3", 0, "Number:11", 1},         // the host is always sent
        {kGuest, u"answer=11", 2600014, "Number:12", 1},
        {kGuest, u"answer=11", 2600006, "Number:12", 1},
        {kGuest, u"answer=11", 2600000, "Number:12", 1},
        {kGuest, u"answer=11", 42, "Number:14", 1},      // any other failure: the buoy is not ready
    };
    for (const Case& c : cases) {
        // Calls and error are set anew for each case, so that neither a count nor a failure
        // carries over to the next one.
        teleport.calls.clear();
        teleport.errorText = c.failure != 0 ? u"cannot go there" : u"";
        teleport.errorCode = c.failure;
        EXPECT_EQ(ask(s, StoryKitEventAvatarRequestsTeleportToBuoy, c.from, 9002, c.args), c.response)
            << c.from << " " << c.failure;
        ASSERT_EQ(teleport.calls.size(), c.teleports);
        if (c.teleports != 0) {
            const FakeServiceCall& call = teleport.calls[0];
            EXPECT_EQ(call.command, u"gotoObject");
            // The call is authorized as doid 1, the same doid that is named as requester; the
            // avatar to move is in the doid argument.
            EXPECT_EQ(call.authDoid, 1u);
            PoxHttpQuery sent;
            sent.setQueryString(call.query.c_str());
            EXPECT_EQ(NarrowText(sent.value(u"objdoid")), "9002");
            EXPECT_EQ(NarrowText(sent.value(u"doid")), std::to_string(c.from));
            EXPECT_EQ(NarrowText(sent.value(u"requester")), "1");
        }
    }
    EXPECT_EQ(post(s, StoryKitEventStoryTimer), "String:event 4") << "a failed teleport leaves the story working";
}

// Opening the first document of a live story joins the avatar first, as the story master
// decides; the host may open documents before the story is live.
TEST_F(BuoyEvents, OpeningTheFirstDocumentJoinsTheStoryFirst)
{
    Story& s = live();
    // The guest has not joined yet. Two events reach the script: first a join, answered by
    // joinAnswer 2, then the document request, answered by 4. The caller gets only the second
    // answer.
    EXPECT_EQ(ask(s, StoryKitEventZamtaDocOpenRequest, kGuest, 9001, u"answer=4"), "Number:4");
    ASSERT_EQ(facts.queries(284).size(), 2u) << "the host at the start, then the guest";
    // The new total is 1 although the host was added before: the host is left out of this number.
    EXPECT_EQ(facts.queries(284)[1],
              "storyoid=6001&storyhostdoid=69101&addedavatardoid=69201&storymode=3&newtotalparticipants=1");
    EXPECT_EQ(ask(s, StoryKitEventZamtaDocOpenRequest, kGuest, 9001, u"answer=4"), "Number:4") << "joins once";
    EXPECT_EQ(facts.queries(284).size(), 2u);

    // From here on the script refuses joins, which makes a hidden join attempt visible as answer
    // 3.
    EXPECT_EQ(post(s, StoryKitEventStoryTimer, 0, u"join=3"), "String:set");
    EXPECT_EQ(ask(s, StoryKitEventZamtaDocOpenRequest, 69301, 9001, u"answer=4"), "Number:3")
        << "a refused join answers the document request";
    EXPECT_EQ(facts.queries(284).size(), 2u);
    // Avatar 69301 is still no participant, yet the answer is the document's own 5, so no join was
    // tried for the second buoy.
    EXPECT_EQ(ask(s, StoryKitEventZamtaDocOpenRequest, 69301, 9002, u"answer=5"), "Number:5")
        << "later documents do not join";
    EXPECT_EQ(facts.queries(284).size(), 2u);
    EXPECT_EQ(ask(s, StoryKitEventZamtaDocOpenRequest, kGuest, 0), "error:StoryKitEventZamtaDocOpenRequest requires a "
                                                                   "Buoy (got doid 0)");

    // Full: the join's own answer comes back.
    EXPECT_EQ(post(s, StoryKitEventStoryTimer, 0, u"join=2"), "String:set");
    // The host, the guest and 69301 now fill the three places.
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, 69301), "Number:2");
    // The fourth avatar needs a name and a home to get as far as the limit. Without a name the
    // request would end in an error instead, and 10 would not be seen.
    names[69999] = u"Di Fourth";
    home.homes[69999] = avMan.addresses[0];
    EXPECT_EQ(ask(s, StoryKitEventZamtaDocOpenRequest, 69999, 9001, u"answer=4"), "Number:10");
}

TEST_F(BuoyEvents, BeforeTheStoryIsLiveOnlyTheHostOpensDocuments)
{
    Story& s = start(6001, u"kits/eventbuoys.zs");
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    // The script would answer 5 to both requests. The guest gets 6 and the host 4, so neither
    // answer comes from the script.
    EXPECT_EQ(ask(s, StoryKitEventZamtaDocOpenRequest, kGuest, 9001, u"answer=5"), "Number:6");
    EXPECT_EQ(ask(s, StoryKitEventZamtaDocOpenRequest, kHost, 9002, u"answer=5"), "Number:4") << "granted to the host";
}

// A joining avatar's progress starts with the story's name; the progress report names the last
// buoy's index and both times as calendar text.
TEST_F(BuoyEvents, ProgressStartsWithTheStorysNameAndReportsItsTimes)
{
    Story& s = live();
    // The join time is kept to set the clock relative to it below; posting the join has to happen
    // at this same time for the totals to fit.
    const double joined = vq.clock.time();
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    EXPECT_EQ(privateValue(u"Version0/StoryProgress/69201/Description"), u"1: New Adventure");
    vq.clock.setTime(joined + 3725);  // one hour, two minutes and five seconds later
    // The file is replaced while the story is running, and the new script takes effect with the
    // reload event below. It returns nothing, hence the empty answers.
    files.put(u"kits/eventgenre.zs",
              "function OnStoryEvent(e)\n"
              "  if e:id() ~= StoryKitEventStoryTimer then return end\n"
              "  local a = e:sourceAvatar() local b = e:buoy() local p = a:progress()\n"
              "  p:update('second clue', b) p:release() b:release() a:release()\n"
              "end\n");
    ASSERT_EQ(post(s, StoryKitEventReloadStory), "");
    ASSERT_EQ(ask(s, StoryKitEventStoryTimer, kGuest, 9002), "");
    PoXmlElement* report = NewXmlElement();
    sink(s)->storyStatusIntoXml(report, 3);  // with the participants' progress
    PoXmlElement* progress = report->nthTagElement(u"StoryProgress", 0);
    ASSERT_NE(progress, nullptr);
    // The host is the first entry of the report and the guest the second.
    PoXmlElement* guest = progress->nthTagElement(u"AvProgress", 1);
    ASSERT_NE(guest, nullptr);
    EXPECT_EQ(StoryXmlText(guest->nthTagElement(u"LastBuoyDoid", 0)), "<LastBuoyDoid>9002</LastBuoyDoid>");
    EXPECT_EQ(StoryXmlText(guest->nthTagElement(u"LastBuoyIndex", 0)), "<LastBuoyIndex>2</LastBuoyIndex>");
    // The clock started at 1000 s after the epoch: 00:16:40 on the first day.
    EXPECT_EQ(StoryXmlText(guest->nthTagElement(u"JoinTimestampTstring", 0)),
              "<JoinTimestampTstring>1970-01-01 00:16:40</JoinTimestampTstring>");
    // Joined at 1000 s and updated 3725 s later, the entry is at 4725 s, which is 1 hour, 18
    // minutes and 45 seconds.
    EXPECT_EQ(StoryXmlText(guest->nthTagElement(u"TimestampTstring", 0)),
              "<TimestampTstring>1970-01-01 01:18:45</TimestampTstring>");
    // The total is cut to whole minutes: of the 3725 seconds the last 5 are dropped.
    EXPECT_EQ(StoryXmlText(guest->nthTagElement(u"TotalTimeTaken", 0)->nthTagElement(u"String", 0)),
              "<String>0 days, 1 hours, 2 minutes</String>");
    EXPECT_EQ(progress->nthTagElement(u"AvProgress", 0)->nthTagElement(u"LastBuoyIndex", 0), nullptr)
        << "the host reached no buoy";
    report->deleteMe();
}

// The story master sees who asks to join, with the avatar's name, before it decides.
TEST_F(BuoyEvents, TheStoryMasterSeesWhoAsksToJoin)
{
    Story& s = live();
    // The code goes with the join event itself, so its return value is the decision and joinAnswer
    // plays no part. It accepts with 2 only if the name and the doid are already known while it
    // runs.
    PoxHttpQuery q;
    q.setValue(u"code",
               u"local a = e:sourceAvatar() if a == nil then return 'nobody' end "
               u"seen = a:avatarName() .. ' ' .. a:id() a:release() "
               u"if seen == 'Bo Guest 69201' then return 2 end return 3",
               false);
    EXPECT_EQ(ask(s, StoryKitEventAvatarRequestsJoinStory, kGuest, 0, q.queryString()), "Number:2");
    EXPECT_EQ(facts.queries(284).size(), 2u) << "the guest joined";
    q.setValue(u"code", u"local a = e:sourceAvatar() local n = a:avatarName() a:release() return 3", true);
    EXPECT_EQ(ask(s, StoryKitEventAvatarRequestsJoinStory, 69301, 0, q.queryString()), "Number:3");
    // The script walks the list until the first nil and releases each avatar on the way. The count
    // of 2 is the host and the guest.
    EXPECT_EQ(run(s, 0, 0, "local l = story:avatarList() local n = 0 while l[n + 1] do n = n + 1 l[n]:release() end return n"),
              "Number:2") << "a refused avatar is no participant";
    // No name was registered for 69999, so the request ends in an error, unlike the refusal above,
    // which is a normal answer.
    EXPECT_EQ(ask(s, StoryKitEventAvatarRequestsJoinStory, 69999, 0, q.queryString()),
              "error:Could not resolve name to doid for 69999")
        << "an avatar whose name cannot be had is refused before the story master";
}

// Progress of a non-host participant in a live story is reported as a fact; the host's, progress
// without a buoy and progress outside the live mode are not.
TEST_F(BuoyEvents, AdvancingInALiveStoryIsReported)
{
    Story& s = live();
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // The object for the avatar, the buoy and the progress are separate holds, and the script
    // gives each one back before it returns.
    const std::string withBuoy = "local a = e:sourceAvatar() local b = e:buoy() local p = a:progress() "
                                 "p:update('clue', b) p:release() b:release() a:release() return 'done'";
    const std::string withoutBuoy = "local a = e:sourceAvatar() local p = a:progress() "
                                    "p:update('clue', nil) p:release() a:release() return 'done'";
    ASSERT_EQ(run(s, kGuest, 9002, withBuoy), "String:done");
    EXPECT_EQ(facts.queries(309), (std::vector<std::string>{"storyoid=6001&storyhostdoid=69101&advancedavatardoid=69201&"
                                                           "storymode=3&buoyoid=9002"}));
    EXPECT_EQ(privateValue(u"Version0/StoryProgress/69201/BuoyDoid"), u"9002");
    // The guest is a participant in a live story here, so the missing buoy is the one reason left
    // for not reporting.
    ASSERT_EQ(run(s, kGuest, 0, withoutBuoy), "String:done");
    ASSERT_EQ(run(s, kHost, 9003, withBuoy), "String:done");
    EXPECT_EQ(facts.queries(309).size(), 1u) << "neither without a buoy nor for the host";
    // Not being reported does not mean being dropped: the host's last buoy is stored like the
    // guest's.
    EXPECT_EQ(privateValue(u"Version0/StoryProgress/69101/BuoyDoid"), u"9003") << "the host's progress is kept";
    // Editing takes the story out of the live mode. The guest then advances to another buoy, 9003,
    // so the unchanged count is not due to a repeated one.
    ASSERT_EQ(post(s, StoryKitEventEditStory), "String:event 19");
    ASSERT_EQ(run(s, kGuest, 9003, withBuoy), "String:done");
    EXPECT_EQ(facts.queries(309).size(), 1u) << "not while editing";
}

// The last buoy reached is found again by a progress object made later, also for a doid beyond
// 32 bits.
TEST_F(BuoyEvents, TheLastBuoyOutlivesItsProgressObject)
{
    // The reply is replaced before the story starts, since that is when the buoys are bought. The
    // base is 2 to the power of 33, so the second buoy is 8589934594; cut to 32 bits it would be 2
    // and match no buoy.
    commerce.reply = [this](const FakeServiceCall&) {
        ++bought;
        FakeAvManService::Reply r;
        const std::string doid = std::to_string(8589934592ull + static_cast<u64>(bought));
        const std::string xml = "<Answer><Doid>" + doid + "</Doid><Poid>910" + std::to_string(bought) + "</Poid></Answer>";
        r.text = std::u16string(xml.begin(), xml.end());
        return r;
    };
    // These doids need homes of their own. They have no entry in the holder map, which counts as
    // lying in the world.
    for (u64 doid : {8589934593ull, 8589934594ull, 8589934595ull}) home.homes[doid] = avMan.addresses[0];
    Story& s = live();
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    ASSERT_EQ(run(s, kGuest, 8589934594ull,
                  "local a = e:sourceAvatar() local b = e:buoy() local p = a:progress() "
                  "p:update('clue', b) p:release() b:release() a:release() return 'done'"),
              "String:done");
    EXPECT_EQ(privateValue(u"Version0/StoryProgress/69201/BuoyDoid"), u"8589934594");
    // Leaving and joining again makes the script ask for the progress afresh, so the buoy has to
    // come from the stored doid.
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsLeaveStory, kGuest), "String:event 5");
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // Index 2 shows that the stored doid led to the second buoy itself and not just to some
    // number.
    EXPECT_EQ(run(s, kGuest, 0,
                  "local a = e:sourceAvatar() local p = a:progress() local b = p:buoy() "
                  "local i = b:index() b:release() p:release() a:release() return i"),
              "Number:2");
}

// Joining again neither adds a second participant nor, when refused, removes the first.
TEST_F(BuoyEvents, AParticipantJoiningAgainStaysOnce)
{
    Story& s = live();
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // The repeated join is answered with 2 as well, so a caller cannot tell from the answer that
    // nothing was added.
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    EXPECT_EQ(facts.queries(284).size(), 2u) << "the host at the start and the guest once";
    EXPECT_EQ(post(s, StoryKitEventStoryTimer, 0, u"join=3"), "String:set");
    // The script refuses a participant who is already in. The two checks after it make sure that
    // the refusal is not treated like a leave.
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:3");
    EXPECT_EQ(run(s, kGuest, 0, "local a = e:sourceAvatar() local n = a:avatarName() a:release() return n"),
              "String:Bo Guest");
    EXPECT_EQ(run(s, 0, 0, "local l = story:avatarList() local n = 0 while l[n + 1] do n = n + 1 l[n]:release() end return n"),
              "Number:2");
}

TEST_F(StoryBuoys, TheStatusReportNamesWhereEachBuoyIs)
{
    where.holders = {{9001, kHost}, {9002, 0}, {9003, kHost}};
    Story& s = start(6001, u"kits/buoys.zs");
    ASSERT_TRUE(s.live->isReady());
    PoXmlElement* report = NewXmlElement();
    // Level 1 is enough here; the participants' progress is reported at level 3.
    sink(s)->storyStatusIntoXml(report, 1);
    PoXmlElement* list = report->nthTagElement(u"Standard", 0)->nthTagElement(u"BuoyDoids", 0);
    ASSERT_NE(list, nullptr);
    // Status 1 stands for a buoy in the world and 2 for one in an inventory, so only the middle
    // one, whose holder is 0, has 1.
    const char* expected[] = {"<BuoyStatus>2</BuoyStatus>", "<BuoyStatus>1</BuoyStatus>", "<BuoyStatus>2</BuoyStatus>"};
    for (u32 i = 0; i < 3; ++i) {
        // The tag is built from a single digit, which is enough for Item0 to Item2.
        const std::u16string tag = u"Item" + std::u16string(1, static_cast<char16_t>(u'0' + i));
        EXPECT_EQ(StoryXmlText(list->nthTagElement(tag.c_str(), 0)->nthTagElement(u"BuoyStatus", 0)), expected[i]);
    }
    EXPECT_EQ(StoryXmlText(report->nthTagElement(u"StoryName", 0)), "<StoryName>1: New Adventure</StoryName>");
    report->deleteMe();
}

TEST_F(StoryBuoys, StoppingReleasesEveryBuoy)
{
    Story& s = start(6001, u"kits/buoys.zs");
    ASSERT_TRUE(s.live->isReady());
    // The capture starts right before the stop, so removals are counted for the stop alone.
    TestLogCapture log(u"StoryKit");
    stop(s);
    EXPECT_EQ(log.count(u"StoryKitBuoy::deleteMe removing buoy"), 3);
    EXPECT_EQ(log.count(u"StoryKitBuoy::deleteMe removing buoy 9002 from buoyTable for story 6001, pobHostContext_ 1\n"),
              1);
    for (u64 doid : {9001, 9002, 9003}) {
        // Both sides of the name subscription are checked: nobody is left listening, and each
        // subtree was released once and not twice.
        EXPECT_TRUE(oidprops.subtree(doid, u"/p_ZamtaDoc").users.empty()) << doid;
        EXPECT_EQ(oidprops.subtree(doid, u"/p_ZamtaDoc").releases, 1) << doid;
    }
}

// A script that keeps what it was given (buoys, participants, a progress, the event) past the
// story's stop: the story gives every hold back when its engine goes.
TEST_F(StoryBuoys, StoppingGivesBackWhatTheScriptStillHolds)
{
    files.put(u"kits/keeper.zs",
              "return { MaxParticipants = 5, UniqueKeysLimit = 20, GenreScriptName = 'kits/keepergenre.zs', "
              "OrganizerName = 'Hunt', KitDurationInDays = 1, buoyProductIds = { 501, 502 } }");
    // Event 40 stores everything in Lua globals and releases none of it. The list holds both
    // buoys, second is one more hold on the second buoy, and event keeps the event beyond its own
    // call. Any other event is answered with 0 and stores nothing.
    files.put(u"kits/keepergenre.zs",
              "function OnStoryEvent(e)\n"
              "  if e:id() ~= 40 then return 0 end\n"
              "  buoys = story:buoyList()\n"
              "  second = buoys[1]:next()\n"
              "  people = story:avatarList()\n"
              "  progress = people[1]:progress()\n"
              "  event = e:hold()\n"
              "  return 'kept ' .. getn(people)\n"
              "end\n");
    for (u64 doid : {9001, 9002}) where.holders[doid] = kHost;
    Story& s = start(6001, u"kits/keeper.zs");
    ASSERT_TRUE(s.live->isReady());
    EXPECT_EQ(post(s, 40), "String:kept 1");
    // Only what the stop writes is wanted, not the messages of the start or of event 40.
    TestLogCapture log(u"StoryKit");
    stop(s);
    EXPECT_EQ(log.count(u"heldByLua(1)"), 1) << "the story lets go of its host while the script holds it";
    EXPECT_EQ(log.count(u"heldByCpp(0)"), 1) << "and the script's hold is given back with the engine";
    EXPECT_EQ(log.count(u"StoryKitBuoy::deleteMe removing buoy"), 0) << "both buoys were held by the script";
}

// The organizer's listener: counts the changes it hears of.
class CountingAggregator final : public PixOrganizerInventoryAggregator
{
public:
    int applyActivePobMenuAction(u64, const StringId&) override { return 0; }
    PoXmlDocument* inventoryAsXml(u64, int) override { return nullptr; }
    void handleGive(u64) override {}
    void handleTrade(u64) override {}
    void handleAuction(u64) override {}
    void handleReturn(u64) override {}
    void handleAbout(u64) override {}
    // The poid is copied, so the list can still be read when the story is gone. A null pob is
    // noted as 0.
    void notifyActivatablePobChanged(PiPob* pob) override { changed.push_back(pob != nullptr ? pob->poid() : 0); }
    void updateMenuItems() override {}
    std::vector<u64> changed;
};

// The organizer's view of a story: its menu by mode and kind of kit, the buoys it bundles ("Take
// Out" for all but the first while the story is pre-configured) and the listener told of changes.
TEST_F(StoryBuoys, TheOrganizerSeesTheMenuAndTheBuoys)
{
    // This kit is programmable, names an icon and has no genre script of its own, in contrast to
    // kits/buoys.zs, so the two menus can be compared.
    files.put(u"kits/ownscript.zs",
              "return { MaxParticipants = 5, UniqueKeysLimit = 20, IsProgrammable = 1, IconName = 'hunt.png', "
              "OrganizerName = 'Hunt', KitDurationInDays = 1, buoyProductIds = { 501, 502, 503 } }");
    setProcessLimit(10);
    PixScriptEngine* e = scripts.system->myScriptEngine();
    // Turns a piece of Lua source into a script value by running it as a return statement; a
    // non-zero result is a Lua error and fails the test with the source shown.
    auto table = [e](const std::string& code) {
        ScriptValue v;
        EXPECT_EQ(e->runBufferWithResult(&v, ("return " + code).c_str(), 0, "item"), 0) << code;
        return v;
    };
    // Gives one digit for each id from 0 to 10, so the position in the text is the id.
    auto menuFlags = [&](PixOrganizerPobMenu* menu) {
        std::string out;
        for (int id = 0; id <= 10; ++id) out += std::to_string(menu->menuItemFlag(table("{ id = " + std::to_string(id) + " }")));
        return out;
    };
    Story& s = start(6001, u"kits/buoys.zs");
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    // The static_cast is not checked at run time, so the interface name and the type it is cast to
    // have to be changed together.
    auto* item = static_cast<PixOrganizerActivatableItem*>(s.live->getInterface(StringId(u"PixOrganizerActivatableItem"), 0));
    auto* bundle = static_cast<PixOrganizerBundle*>(s.live->getInterface(StringId(u"PixOrganizerBundle"), 0));
    ASSERT_NE(item, nullptr);
    ASSERT_NE(bundle, nullptr);
    CountingAggregator organizer;
    item->setActivatablePobListener(&organizer);
    PixOrganizerPobMenu* menu = item->organizerMenu();
    EXPECT_EQ(menu->poid(), 6001u);
    EXPECT_EQ(menu->owningObject(), static_cast<void*>(s.live));
    EXPECT_EQ(item->iconName(), nullptr) << "the kit names no icon";
    // Ids 0 to 10: give, auction and return always; start only when live; edit story when not;
    // edit script for a kit the owner does not program.
    EXPECT_EQ(menuFlags(menu), "00111000110");
    // Something other than a table gives 0, not an error.
    EXPECT_EQ(menu->menuItemFlag(table("'not a table'")), 0);

    // The bundle's menu is asked by name and not by id, and the name is the translated word, so it
    // is taken from the same constant instead of being spelled out.
    const ScriptValue takeOut = table("{ name = '" + NarrowText(GuiConstantsCommonWordTakeOut.text()) + "' }");
    const ScriptValue other = table("{ name = 'Give' }");
    // Each buoy becomes its doid, a colon, the flag for "Take Out" and the flag for another item.
    // An entry without a buoy becomes "end" and must answer 0 throughout. The continue still
    // advances the iterator, as that is part of the loop header, and the guard stops an iterator
    // that does not finish after ten entries.
    auto walk = [&] {
        std::string out;
        PixOrganizerBundleIterator* it = bundle->newIterator();
        for (int guard = 0; !it->isDone() && guard < 10; ++guard, it->advance()) {
            if (!it->hasEntry()) {
                out += "end ";
                EXPECT_EQ(it->doid(), 0u);
                EXPECT_EQ(it->menuItemFlag(takeOut), 0);
                continue;
            }
            out += std::to_string(it->doid()) + ":" + std::to_string(it->menuItemFlag(takeOut)) +
                   std::to_string(it->menuItemFlag(other)) + " ";
        }
        it->deleteMe();
        return out;
    };
    // The three buoys are followed by one empty entry before the iterator is done. The first buoy
    // is the one that may not be taken out.
    EXPECT_EQ(walk(), "9001:00 9002:10 9003:10 end ");

    ASSERT_EQ(post(s, StoryKitEventGoLive).substr(0, 6), "String");
    EXPECT_EQ(mode(6001), 3);
    // Before going live the ids 2, 3, 4, 8 and 9 were on. Now 7, the start, is on and 8, editing
    // the story, is off; 9, editing the script, does not depend on the mode.
    EXPECT_EQ(menuFlags(menu), "00111001010");
    EXPECT_EQ(walk(), "9001:00 9002:00 9003:00 end ") << "nothing is taken out of a live story";
    ASSERT_FALSE(organizer.changed.empty()) << "the organizer hears of the change";
    EXPECT_EQ(organizer.changed.back(), 6001u);
    // The listener is a local variable, while the story is stopped only after the test body has
    // ended. It has to be taken off here, or the story could call an object that no longer exists.
    item->setActivatablePobListener(nullptr);

    standard(6002).root.add(u"StoryMode", u"1");  // set up before: no copy of a genre script
    Story& own = start(6002, u"kits/ownscript.zs");
    ASSERT_TRUE(own.live->isReady()) << own.started.error;
    auto* ownItem = static_cast<PixOrganizerActivatableItem*>(own.live->getInterface(StringId(u"PixOrganizerActivatableItem"), 0));
    // Compared with the first story before it went live, only id 9 is missing.
    EXPECT_EQ(menuFlags(ownItem->organizerMenu()), "00111000100") << "no script to edit for a programmable kit";
    ASSERT_NE(ownItem->iconName(), nullptr);
    EXPECT_EQ(std::u16string(ownItem->iconName()), u"hunt.png");
}

TEST_F(StoryBuoys, GameTableBuoysMakeTheStoryExperienceBound)
{
    // The pair { 600, 1 } gives the one buoy type 1, a game table, which is what makes the whole
    // story experience-bound.
    files.put(u"kits/table.zs", "return { MaxParticipants = 5, MaxPlayers = 4, GenreScriptName = 'kits/genre.zs', "
                                "buoyProductIds = { { 600, 1 } } }");
    Story& s = start(6002, u"kits/table.zs");
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    EXPECT_TRUE(sink(s)->isExperienceBound());
    ASSERT_EQ(commerce.calls.size(), 1u);
    EXPECT_EQ(stored(6002, u"BuoyDoids/Item0/BuoyType"), u"1");
    // The story listens to the table's own properties. One user while it runs and one release
    // after the stop show that the subscription is given back exactly once.
    FakeOidpropSubtree& kit = oidprops.subtree(9001, u"/p_gamekit");
    EXPECT_EQ(kit.users.size(), 1u);
    stop(s);
    EXPECT_TRUE(kit.users.empty());
    EXPECT_EQ(kit.releases, 1);
    // Stopped here: the fixture has no more to stop.
    s.record->deleteMe();
    // The variable s refers to this entry, so the removal has to come last.
    stories.pop_back();
}

// A story with one card table whose seats follow the table's experience.
class ExperienceStories : public StoryBuoys
{
protected:
    // The seated avatars need homes too, as they join the story. The experience limit of 5 leaves
    // room for a host's live table stories, which are counted apart from ordinary ones.
    ExperienceStories()
    {
        files.put(u"kits/cards.zs",
                  "return { MaxParticipants = 4, MaxPlayers = 4, UniqueKeysLimit = 20, GenreScriptName = 'kits/genre.zs', "
                  "OrganizerName = 'Card Table', buoyProductIds = { { 600, 1 } } }");
        setProcessLimit(10);
        skills.experienceLimit = 5;
        for (u64 doid : {kGuest, u64{69301}}) home.homes[doid] = avMan.addresses[0];
    }
    // The group manager is a member of this class and is destroyed before the base fixture is.
    // Stories that use it must therefore stop here, while it still exists, and only then is it
    // taken out of the environment. Tests without groups leave the stopping to the base.
    ~ExperienceStories() override
    {
        if (!withGroups_) return;
        for (auto& s : stories) stop(*s);
        SetGroupManager(env, nullptr);
    }
    // Participants kept in the story's group, which outlives a stop.
    void useGroups()
    {
        // To be called before the story starts, so that its participants are kept in the group
        // from the beginning.
        SetGroupManager(env, &groups);
        withGroups_ = true;
    }
    // The table is the first purchase of a test and so has doid 9001.
    FakeOidpropSubtree& kit() { return oidprops.subtree(9001, u"/p_gamekit"); }
    // Seats count from 1 but their properties from 0: slot 2 is written to experience/1. The path
    // has a single digit, which limits slot to 1 to 10. The experience is marked valid before the
    // seat is filled, so one call makes two property changes.
    void seat(int slot, const WChar* avatar)
    {
        kit().change(u"experience/n_valid", u"1");
        const std::u16string path = u"experience/" + std::u16string(1, static_cast<char16_t>(u'0' + slot - 1));
        kit().change(path, avatar);
    }
    // Property changes are gathered for a moment before the story looks at them, and the look can
    // queue leaves, joins and mode changes in turn. Twelve steps of 0.05 s, 0.6 s in all, give
    // these time to follow one another.
    void settle()
    {
        for (int i = 0; i < 12; ++i) {
            vq.advance(0.05);
            pump();
        }
    }
    // Starts the table story, but despite the name does not make it live: with nobody seated it
    // stays pre-configured until a test calls seat.
    Story& live()
    {
        Story& s = start(6101, u"kits/cards.zs");
        EXPECT_TRUE(s.live->isReady()) << s.started.error;
        settle();
        return s;
    }
    // A genre script that accepts joins and answers any other event with the table's seated
    // avatars ("seat:doid ").
    void answerWithTheSeats()
    {
        // Replaces the script file, so it has to be called before the story starts. Empty seats
        // are skipped but still counted: one avatar in the second seat gives "2:69201 ".
        files.put(u"kits/genre.zs",
                  "function OnStoryEvent(e)\n"
                  "  if e:id() == StoryKitEventAvatarRequestsJoinStory then return 2 end\n"
                  "  local players = e:extraArgs().gameTable:playerList()\n"
                  "  local text = ''\n"
                  "  for i = 1, getn(players) do\n"
                  "    local a = players[i]:avatar()\n"
                  "    if a then text = text .. i .. ':' .. a:id() .. ' '; a:release() end\n"
                  "  end\n"
                  "  return text\n"
                  "end\n");
    }
    std::u16string participantValue(u64 avatar, const std::u16string& key)
    {
        const std::string path = "Version0/StoryAv/" + std::to_string(avatar) + "/";
        FakeOidpropNode* n = oidprops.subtree(6101, u"/p_Standard/p_ScriptPrivateData")
                                 .root.find(std::u16string(path.begin(), path.end()) + key);
        return n != nullptr && !n->value_.isNull() ? std::u16string(n->value_.chars()) : u"<none>";
    }
    // The kit names a participant HUD; the story's properties are the HUDs' too.
    void useHud()
    {
        // Overwrites the kit written by the constructor, so it too has to come before the start.
        files.put(u"kits/cards.zs",
                  "return { MaxParticipants = 4, MaxPlayers = 4, UniqueKeysLimit = 20, GenreScriptName = 'kits/genre.zs', "
                  "OrganizerName = 'Card Table', HudName = 'CardHud', buoyProductIds = { { 600, 1 } } }");
        SetOidpropManager(env, &oidprops);
    }
    // How often the guest's HUD list closed the story's HUD.
    int hudsClosed()
    {
        // Counts over all updates so far, so a HUD closed twice would show as 2.
        const auto& updates = oidprops.subtree(kGuest, u"/p_huds/n_huds").updates;
        return static_cast<int>(std::count(updates.begin(), updates.end(), std::u16string(u"2 6101_0/public=<null>")));
    }
    // Counts in the log of the whole test, across a stop and a second start. A test of a restarted
    // story thus expects the old number if nobody joined again.
    int joinRequests() { return log.count(u"making a join request for slot"); }
    // The closing "&" ends the number, so 69201 does not match a longer doid that begins with the
    // same digits.
    int joined(u64 avatar) { return count(329, "avoid=" + std::to_string(avatar) + "&"); }
    int left(u64 avatar) { return count(332, "avoid=" + std::to_string(avatar) + "&"); }
    int count(u32 code, const std::string& part)
    {
        int n = 0;
        for (const auto& q : facts.queries(code)) n += q.find(part) != std::string::npos ? 1 : 0;
        return n;
    }
    // As a member it captures from the construction of the fixture on, before any story starts.
    TestLogCapture log{u"StoryKit"};
    RigGroupManager groups;
    bool withGroups_ = false;
};

TEST_F(ExperienceStories, SittingDownMakesTheStoryLiveAndTheAvatarAParticipant)
{
    live();
    EXPECT_EQ(mode(6101), StoryModePreConfigured) << "nobody seated";
    const int before = log.count(u"StoryKitLivePob[6101]::reevaluateExperienceBoundStory");
    seat(1, u"69201");
    // With the two changes made by seat this is the third within the same interval.
    kit().change(u"experience/host", u"69201");
    vq.advance(0.05);
    EXPECT_EQ(log.count(u"StoryKitLivePob[6101]::reevaluateExperienceBoundStory"), before + 1)
        << "three changes within 0.05 s, one re-evaluation";
    settle();
    EXPECT_EQ(mode(6101), StoryModeLive);
    EXPECT_EQ(joined(kGuest), 1);
    EXPECT_EQ(count(284, "addedavatardoid=69201"), 1);
    EXPECT_EQ(facts.queries(330).size(), 0u);
}

TEST_F(ExperienceStories, ChangingSeatsLeavesAndJoinsAndTheEmptyExperienceGoesBackToModeOne)
{
    live();
    seat(1, u"69201");
    settle();
    ASSERT_EQ(joined(kGuest), 1);
    // The old seat is emptied and the new one taken before the queue moves, so the story sees one
    // step from seat 1 to seat 2. That counts as a leave and a second join, and the story stays
    // live.
    kit().change(u"experience/0", nullptr);
    kit().change(u"experience/1", u"69201");
    settle();
    EXPECT_EQ(left(kGuest), 1);
    EXPECT_EQ(joined(kGuest), 2);
    EXPECT_EQ(mode(6101), StoryModeLive);
    // Standing up: a leave, and the avatar is no member any more.
    kit().change(u"experience/1", nullptr);
    settle();
    EXPECT_EQ(left(kGuest), 2);
    // One removal is from changing seats and one from standing up.
    EXPECT_EQ(count(285, "removedavatardoid=69201"), 2);
    // The experience ends: back to mode 1.
    kit().root.children.erase(u"experience");
    // The erase above works on the tree directly and tells nobody. This change of the root value
    // is what makes the story look again and find no experience.
    kit().change(u"", u"0");
    settle();
    EXPECT_EQ(mode(6101), StoryModePreConfigured);
    EXPECT_EQ(log.count(u"reevaluatedExperienceBoundStory - returning request to go unlive"), 1);
}

TEST_F(ExperienceStories, TheTableIsShownOnTheGameKitItsPropertiesName)
{
    // Showing the table writes into other objects' properties, so the manager has to be set before
    // the story starts.
    SetOidpropManager(env, &oidprops);
    live();
    // The root value of the table's properties is the doid of the game kit to show it on.
    kit().change(u"", u"5001");
    seat(1, u"69201");
    settle();
    FakeOidpropNode* link = oidprops.subtree(5001, u"/n_extpieces").root.find(u"9001");
    ASSERT_NE(link, nullptr);
    // The link on kit 5001 is filed under the table's doid and points back to the story's own
    // pieces, which is where the deck below is found.
    EXPECT_EQ(NarrowText(link->value_.chars()), "6101:/n_pieces/n_9001");
    FakeOidpropNode* deck = oidprops.subtree(6101, u"/n_pieces/n_9001").root.find(u"1");
    ASSERT_NE(deck, nullptr);
    EXPECT_NE(NarrowText(deck->value_.chars()).find("std_sg_dk50"), std::string::npos);
    // And on the players' HUDs: the seated avatar in the story's HUD properties.
    FakeOidpropNode* seated = oidprops.subtree(6101, u"/n_huds/n_0").root.find(u"player/1/avoid");
    ASSERT_NE(seated, nullptr);
    EXPECT_EQ(NarrowText(seated->value_.chars()), "69201");
    // Stopping the story takes the pieces down before the buoy goes.
    Story& s = *stories.back();
    stop(s);
    // The two nodes are still there after the stop, only with null values, so the pointers taken
    // above can be used.
    EXPECT_TRUE(link->value_.isNull());
    EXPECT_TRUE(deck->value_.isNull());
    s.record->deleteMe();
    stories.pop_back();
}

TEST_F(ExperienceStories, SeatedParticipantsGetTheKitsHud)
{
    useHud();
    live();
    seat(1, u"69201");
    settle();
    FakeOidpropSubtree& list = oidprops.subtree(kGuest, u"/p_huds/n_huds");
    ASSERT_GE(list.updates.size(), 2u);
    // The order counts: the HUD is first opened by its name, and only then linked to the story's
    // public properties.
    EXPECT_EQ(NarrowText(list.updates[0].c_str()), "2 6101_0=CardHud");
    EXPECT_EQ(NarrowText(list.updates[1].c_str()), "2 6101_0/public=6101:/n_huds/n_0");
    FakeOidpropNode* first = oidprops.subtree(kGuest, u"/p_huds/n_huds/6101_0/n_private").root.find(u"message/firstmessage");
    ASSERT_NE(first, nullptr) << "the table's HUD writes the avatar's private state";
    // Standing up closes the HUD's public link.
    kit().change(u"experience/0", nullptr);
    settle();
    EXPECT_EQ(NarrowText(list.updates.back().c_str()), "2 6101_0/public=<null>");
}

// The host of an experience-bound story is no participant, yet the story has the host's skill set
// for its limit and the host's name for its report.
TEST_F(ExperienceStories, TheHostOfAnExperienceStoryHasItsSkillSetAndName)
{
    Story& s = live();
    // The host's skill set is loaded at the start although nobody is seated and the host does not
    // take part.
    EXPECT_EQ(skills.loaded, std::vector<u64>{kHost});
    PoXmlElement* response = NewXmlElement();
    response->setTag(u"Response");
    PoxHttpQuery q;
    q.setValue(u"StatusContents", u"1", false);
    // The report goes straight into the response, not into a StoryMasterResponse element, so the
    // request is made by hand and not through ask.
    PixTaskRequest* r = sink(s)->enqueueStoryEventRequest(StoryKitEventShowProgress, 0, 0, 0, &q, response);
    RecordingOutcome outcome;
    r->setRequester(&outcome);
    r->startRequest();
    settle();
    EXPECT_EQ(outcome.completes, 1) << outcome.error;
    EXPECT_EQ(StoryXmlText(response->nthTagElement(u"HostName", 0)), "<HostName>Ann Host</HostName>");
    response->deleteMe();
    stop(s);
    // The set goes back with the stop, once.
    EXPECT_EQ(skills.released, std::vector<u64>{kHost});
}

// The host's limits count ordinary and experience-bound stories apart.
TEST_F(ExperienceStories, EachKindOfStoryHasItsOwnHostLimit)
{
    // Both limits are 1, so a story counted in the wrong group would be refused at once.
    skills.limit = 1;
    skills.experienceLimit = 1;
    Story& first = start(6200);
    ASSERT_EQ(post(first, StoryKitEventGoLive), "String:event 16 from 0 StoryKitEventGoLive");
    live();
    seat(1, u"69201");
    settle();
    EXPECT_EQ(mode(6101), StoryModeLive) << "the ordinary live story does not count";
    // Frees the one ordinary place while 6101 stays live, so the second story is checked against
    // the table story alone.
    stop(first);
    Story& second = start(6201);
    EXPECT_EQ(post(second, StoryKitEventGoLive), "String:event 16 from 0 StoryKitEventGoLive")
        << "the experience-bound live story does not count";
    // The second story holds the ordinary place, so this one is over the limit. It keeps its mode,
    // and the answer names the limit.
    Story& third = start(6202);
    const std::string refused = post(third, StoryKitEventGoLive);
    EXPECT_NE(refused.find("bigger than skill-based limit 1"), std::string::npos) << refused;
    EXPECT_EQ(mode(6202), StoryModePreConfigured);
}

TEST_F(ExperienceStories, AStoryWhoseFirstBuoyIsAGameTableHasNoName)
{
    live();
    // A second capture, begun after the start, counts only what the report logs.
    TestLogCapture names(u"StoryKit");
    PoXmlElement* report = NewXmlElement();
    sink(*stories.back())->storyStatusIntoXml(report, 1);
    PoXmlElement* name = report->nthTagElement(u"StoryName", 0);
    ASSERT_NE(name, nullptr);
    // The name is taken from the first buoy, and a game table does not provide one. The element is
    // still written, only empty.
    EXPECT_EQ(StoryXmlText(name), "<StoryName></StoryName>");
    EXPECT_EQ(names.count(u"First buoy either does not exist or doesn't have good name for doid 9001, story 6101"), 1);
    report->deleteMe();
}

TEST_F(ExperienceStories, ARefusedGoLiveTellsEachSeatedAvatarOnce)
{
    // With no live story allowed, every attempt to go live is refused.
    setProcessLimit(0);
    live();
    seat(1, u"69201");
    seat(2, u"69301");
    settle();
    EXPECT_NE(mode(6101), StoryModeLive);
    EXPECT_EQ(std::count(sysmesgs.sent.begin(), sysmesgs.sent.end(), "StoryKitExceedMaximumAvmanStoriesEBS to 69201"), 1);
    EXPECT_EQ(std::count(sysmesgs.sent.begin(), sysmesgs.sent.end(), "StoryKitExceedMaximumAvmanStoriesEBS to 69301"), 1);
    const int attempts = log.count(u"reevaluatedExperienceBoundStory - returning request to go live");
    EXPECT_EQ(attempts, 1);
    // The host's change causes a new look at the table, but not a new attempt: the refusal holds
    // for this version of the experience, otherwise the players would be told again at every
    // change.
    kit().change(u"experience/host", u"69201");
    settle();
    EXPECT_EQ(log.count(u"reevaluatedExperienceBoundStory - returning request to go live"), attempts);
    // A new experience version allows a new attempt.
    setProcessLimit(10);
    kit().change(u"experience/version", u"2");
    settle();
    EXPECT_EQ(mode(6101), StoryModeLive);
    // Still the two messages from the refusal, one for each seat.
    EXPECT_EQ(sysmesgs.sent.size(), 2u);
}

// A join records the seat it asked for as the participant's experience slot; a story started
// again seats its participants there and asks nobody to join again who still sits in that seat.
TEST_F(ExperienceStories, AStoryStartedAgainKeepsItsParticipantsInTheirRecordedSeats)
{
    useGroups();
    answerWithTheSeats();
    Story& first = live();
    seat(2, u"69201");
    settle();
    ASSERT_EQ(mode(6101), StoryModeLive);
    ASSERT_EQ(joinRequests(), 1);
    // The recorded slot counts from 1, like the seats of the script, though the property is
    // experience/1.
    EXPECT_EQ(participantValue(kGuest, u"ExperienceSlot"), u"2");
    stop(first);

    Story& again = start(6101, u"kits/cards.zs");
    ASSERT_TRUE(again.live->isReady()) << again.started.error;
    // Asked before settle, so the seat comes from the recorded slot and not from a look at the
    // table's properties.
    EXPECT_EQ(post(again, StoryKitEventStoryTimer), "String:2:69201 ") << "seated in its recorded slot at the start";
    settle();
    // The count includes the join before the stop, so 1 means that the second start made none.
    EXPECT_EQ(joinRequests(), 1) << "still in the recorded seat: no new join";
    EXPECT_EQ(left(kGuest), 0);
    EXPECT_EQ(count(285, "removedavatardoid=69201"), 0);
    EXPECT_EQ(mode(6101), StoryModeLive);
}

// A participant who sits in another seat than the recorded one when the story starts again leaves
// and joins for the new seat.
TEST_F(ExperienceStories, ASeatChangedWhileTheStoryWasStoppedIsLeftAndJoinedAgain)
{
    useGroups();
    answerWithTheSeats();
    Story& first = live();
    seat(1, u"69201");
    settle();
    ASSERT_EQ(participantValue(kGuest, u"ExperienceSlot"), u"1");
    stop(first);
    // The story is stopped, so nobody hears of these changes. It finds out at its next start by
    // comparing the recorded slot 1 with the seat now taken.
    kit().change(u"experience/0", nullptr);
    kit().change(u"experience/1", u"69201");

    Story& again = start(6101, u"kits/cards.zs");
    ASSERT_TRUE(again.live->isReady()) << again.started.error;
    settle();
    EXPECT_EQ(log.count(u"StoryKitLivePob[poid=6101]::reevaluateExperienceBoundStory 69201 was in slot 1 and is a member "
                        u"of avTable, making a leave request."),
              1);
    EXPECT_EQ(log.count(u"StoryKitLivePob[poid=6101]::reevaluateExperienceBoundStory 69201 is a member of avTable, making "
                        u"a join request for slot 2."),
              1);
    // The move is one real leave, and the join after it records the new slot.
    EXPECT_EQ(count(285, "removedavatardoid=69201"), 1);
    EXPECT_EQ(participantValue(kGuest, u"ExperienceSlot"), u"2");
    EXPECT_EQ(post(again, StoryKitEventStoryTimer), "String:2:69201 ");
}

// A game table's state change names its buoy.
TEST_F(ExperienceStories, AGameTableStateChangeNeedsItsBuoy)
{
    Story& s = live();
    // Searching backwards from position 0 matches only at the beginning, so the error may carry
    // more text after this part.
    EXPECT_EQ(post(s, StoryKitEventGameTableStateChanged).rfind("error:StoryKitEventGameTableStateChanged requires a Buoy "
                                                                "(got doid 0)",
                                                                0),
              0u);
}

// A state change while the table's game kit stays the same leaves the table shown as it is.
TEST_F(ExperienceStories, AnUnchangedGameKitLeavesTheTableShown)
{
    SetOidpropManager(env, &oidprops);
    Story& s = live();
    kit().change(u"", u"5001");
    seat(1, u"69201");
    settle();
    FakeOidpropNode* deck = oidprops.subtree(6101, u"/n_pieces/n_9001").root.find(u"1");
    ASSERT_NE(deck, nullptr);
    ASSERT_FALSE(deck->value_.isNull());
    // Kept to show that no link is written again, which would happen if the table were taken down
    // and put back with the same result.
    const size_t links = oidprops.subtree(5001, u"/n_extpieces").updates.size();
    // The event is sent directly and names the table; no property changes, so the game kit is
    // still 5001.
    ask(s, StoryKitEventGameTableStateChanged, 0, 9001);
    EXPECT_FALSE(deck->value_.isNull()) << "the pieces stay";
    EXPECT_EQ(oidprops.subtree(5001, u"/n_extpieces").updates.size(), links) << "not taken down and linked again";
}

// A game kit the table could not be shown on is tried again at the next change of the table's
// properties.
TEST_F(ExperienceStories, AGameKitThatCouldNotBeShownIsTriedAgain)
{
    SetOidpropManager(env, &oidprops);
    // Makes the kit's link subtree fail, so the table has a game kit it cannot be shown on.
    oidprops.failing.insert(u"/n_extpieces");
    live();
    kit().change(u"", u"5001");
    seat(1, u"69201");
    settle();
    // The failure is logged once, although settle lets many rounds pass: time alone does not cause
    // another attempt.
    EXPECT_EQ(log.count(u"StoryKitLivePob[poid=6101]: failed to activate game table 9001. Error: "), 1);
    EXPECT_EQ(oidprops.subtree(5001, u"/n_extpieces").root.find(u"9001"), nullptr);
    oidprops.failing.clear();
    // The host value has nothing to do with the game kit; any change of the table's properties is
    // enough for another try.
    kit().change(u"experience/host", u"69201");
    settle();
    FakeOidpropNode* link = oidprops.subtree(5001, u"/n_extpieces").root.find(u"9001");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(NarrowText(link->value_.chars()), "6101:/n_pieces/n_9001");
}

// Resetting the story's progress or stopping it closes the HUDs of its participants.
TEST_F(ExperienceStories, AResetClosesTheParticipantsHuds)
{
    useHud();
    Story& s = live();
    seat(1, u"69201");
    settle();
    // Nothing has closed the HUD so far, so the one close below belongs to the reset.
    ASSERT_EQ(hudsClosed(), 0);
    post(s, StoryKitEventResetProgress);
    // The avatar still sits at the table, so the close is not the result of standing up.
    EXPECT_EQ(hudsClosed(), 1);
}

TEST_F(ExperienceStories, StoppingClosesTheParticipantsHuds)
{
    useHud();
    Story& s = live();
    seat(1, u"69201");
    settle();
    ASSERT_EQ(hudsClosed(), 0);
    stop(s);
    // The stop closes it once; the seat was not emptied before.
    EXPECT_EQ(hudsClosed(), 1);
    s.record->deleteMe();
    // The last step, as s refers to the entry removed here.
    stories.pop_back();
}

}  // namespace
