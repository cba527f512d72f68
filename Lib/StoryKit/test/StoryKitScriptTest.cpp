// What the genre script reaches: story properties and their limits, participants with their
// time-outs and questions (waiting on the script's fiber), progress, the status report, and the
// story packages' numbers.
#include "StoryKit/StoryKit.h"

#include "StoryKit/MockStoryAv.h"
#include "StoryKit/StoryKitHud.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <utility>
#include "PostingFiber.h"
#include "StoryKitStoryTest.h"
#include "StoryXml.h"
#include "GuiConstants/GuiConstantsCommonWord.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using StoryKitScriptTest = StoryKitStoryTest;

// A kit with room for five participants whose genre script runs the text of the event's "code"
// argument as the body of OnStoryEvent (the event is "e"), and answers joins with 2.
const char* const kScriptedKit =
    "return { MaxParticipants = 5, UniqueKeysLimit = 20, GenreScriptName = 'kits/scripted.zs', "
    "OrganizerName = 'Hunt' }";
// Joins and idle time-outs return before the code argument is looked at, so those two events run
// no test body. An idle time-out only counts itself in the global idles, which tests read back
// later. Any other event has its text wrapped as "return function(e) ... end": the body sees the
// event as e, and plain assignments in it make globals that later events of the same story still
// find. An event without code answers 'no code', which shows that the script was reached.
const char* const kScriptedGenre =
    "function OnStoryEvent(e)\n"
    "  if e:id() == StoryKitEventAvatarRequestsJoinStory then return 2 end\n"
    "  if e:id() == StoryKitEventAvatarIdleTimeout then idles = (idles or 0) + 1 return 'idle' end\n"
    "  local code = e:extraArgs().code\n"
    "  if not code then return 'no code' end\n"
    "  lastEvent = e\n"
    "  local f = dostring('return function(e) ' .. code .. ' end')\n"
    "  return f(e)\n"
    "end\n";

// Stories of this fixture are driven from outside only: a test posts events, the genre script runs
// Lua text carried by them, and the answer comes back as "Type:value". What the script stored is
// then checked in the property store itself, without asking the script again.
class StoryScripts : public StoryKitScriptTest
{
protected:
    StoryScripts()
    {
        files.put(u"kits/scriptedkit.zs", kScriptedKit);
        files.put(u"kits/scripted.zs", kScriptedGenre);
        avMan.setAvManSessionFactory(u"message", &messages);
        // The host, the guest and 69301 get the same home address. A test that lets a further
        // avatar join has to add its home first, as the collector test does for 69999.
        home.homes[kHost] = avMan.addresses[0];
        home.homes[kGuest] = avMan.addresses[0];
        home.homes[69301] = avMan.addresses[0];
        SetAvManClientFactory(env, factory);
    }
    // Starts a story from the scripted kit and takes it live, which leaves it in mode 3 with the
    // host as its one participant. Each test uses its own poid, which also appears in the store
    // paths it checks.
    Story& live(u64 poid)
    {
        setProcessLimit(10);
        Story& s = start(poid, u"kits/scriptedkit.zs");
        EXPECT_TRUE(s.live->isReady()) << s.started.error;
        // The go-live event carries no code argument, so this answer proves that the event got
        // through to OnStoryEvent.
        EXPECT_EQ(post(s, StoryKitEventGoLive), "String:no code");
        return s;
    }
    // Runs the Lua body in the story's OnStoryEvent and gives its answer.
    std::string run(Story& s, const std::string& body, u64 source = 0)
    {
        std::u16string query = u"code=";
        PoxHttpQuery q;
        // The body is widened char by char, so it has to be plain ASCII. Going through the query
        // object keeps quotes, spaces, '=' and '&' of the Lua text apart from the query's own
        // separators.
        q.setValue(u"code", std::u16string(body.begin(), body.end()).c_str(), false);
        // The timer event stands in for any event, as the genre script gives it no branch of its
        // own and so falls through to the code. With source 0 no avatar is named; bodies that call
        // e:sourceAvatar() are run with a participant's doid.
        return post(s, StoryKitEventStoryTimer, source, q.queryString());
    }
    std::u16string privateValue(u64 poid, const std::u16string& path)
    {
        FakeOidpropNode* n = oidprops.subtree(poid, u"/p_Standard/p_ScriptPrivateData").root.find(path);
        return n != nullptr && !n->value_.isNull() ? std::u16string(n->value_.chars()) : u"<none>";
    }

    // Stands for the service that shows messages and questions to avatars. It records its calls
    // and replies with the answer set on it; while hold is true the requests stay in held until
    // answerHeld() is called.
    FakeAvManService messages{u"message"};
};

TEST_F(StoryScripts, StoryPropertiesRoundTripThroughTheVersionedStore)
{
    Story& s = live(8001);
    EXPECT_EQ(run(s, "return story:setProperty('clue', 'red door')"), "") << "nil answers an empty response";
    EXPECT_EQ(run(s, "return story:property('clue')"), "String:red door");
    // The comparison is made in Lua, so it shows that an unset key reads as a real nil and not as
    // an empty string.
    EXPECT_EQ(run(s, "if story:property('none') == nil then return 'unset' end"), "String:unset");
    // The path is made of the version, the kind of object, the object's id and the key. A fresh
    // story writes to Version0.
    EXPECT_EQ(privateValue(8001, u"Version0/Story/8001/clue"), u"red door");
    // The status is not a story property: it is stored under StoryStatus with the fixed key
    // Status, so a script's own key of that name under Story can't collide with it.
    EXPECT_EQ(run(s, "story:setStatus('half way') return story:id() .. ' ' .. story:mode()"), "String:8001 3");
    EXPECT_EQ(privateValue(8001, u"Version0/StoryStatus/8001/Status"), u"half way");
}

TEST_F(StoryScripts, WritesPerEventAreLimitedByTheParticipants)
{
    Story& s = live(8002);
    // The host already counts as a participant, so these two joins make three.
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, 69301), "Number:2");
    // Three participants: 2 x 3 + 10 = 16 writes in one event.
    // A refused write raises its error in the script.
    const std::string answer = run(s,
                                   "function caught(m) refused = m end\n"
                                   "refused = nil\n"
                                   "for i = 1, 20 do\n"
                                   "  n = i\n"
                                   "  call(function() story:setProperty('k' .. n, 'v') end, {}, 'x', caught)\n"
                                   "  if refused then return i .. ': ' .. refused end\n"
                                   "end\n"
                                   "return 'all written'");
    // The writes k1 to k16 pass and the loop stops at i = 17. The body copies i into the global n
    // because a Lua 4 function can't read a local of the function around it; call() with the mode
    // 'x' hands the error to caught instead of ending the event.
    EXPECT_EQ(answer, "String:17: Limit of 16 writes per Story Event exceeded trying to write key 'k17' for object 'Story'");
    // The refusal stops only the write that goes over the limit; those made before it in the same
    // event stay stored.
    EXPECT_EQ(privateValue(8002, u"Version0/Story/8002/k16"), u"v");
    EXPECT_EQ(privateValue(8002, u"Version0/Story/8002/k17"), u"<none>");
    EXPECT_EQ(run(s, "return story:setProperty('next', 'v') or 'written'"), "String:written") << "a new event, a new count";
}

TEST_F(StoryScripts, KeysPerObjectAreLimited)
{
    // The key limit is the only one in reach here: with the host alone an event may make 2 x 1 +
    // 10 = 12 writes, and the body below tries five.
    files.put(u"kits/twokeys.zs", "return { MaxParticipants = 5, UniqueKeysLimit = 2, GenreScriptName = 'kits/scripted.zs' }");
    setProcessLimit(10);
    Story& s = start(8003, u"kits/twokeys.zs");
    ASSERT_TRUE(s.live->isReady());
    const std::string answer = run(s,
                                   "function caught(m) refused = m end\n"
                                   "local out = ''\n"
                                   "for _, k in {'a', 'b', 'c', 'd', 'a'} do\n"
                                   "  key = k\n"
                                   "  refused = nil\n"
                                   "  call(function() story:setProperty(key, 'v') end, {}, 'x', caught)\n"
                                   "  if refused then out = out .. k .. '!' else out = out .. k end\n"
                                   "end\n"
                                   "return out");
    // The global refused is cleared before each write, so every '!' belongs to the key before it.
    // The second 'a' tells whether a key that is already stored is let through once the limit is
    // reached.
    EXPECT_EQ(answer, "String:abcd!a!") << "three keys, then every write refused, also to an existing key";
    // The function caught was defined by the event before and is still there, since both events
    // run in the same script engine.
    EXPECT_EQ(run(s, "refused = nil call(function() story:setProperty('e', 'v') end, {}, 'x', caught) return refused"),
              "String:Limit of 2 unique keys per object reached trying to write key 'e' for object 'Story'");
}

TEST_F(StoryScripts, AResetStartsAFreshVersion)
{
    Story& s = live(8004);
    run(s, "story:setProperty('clue', 'red door')");
    ASSERT_EQ(privateValue(8004, u"Version0/Story/8004/clue"), u"red door");
    // The reset moves the story on to version 1 and out of live mode, so it has to go live again
    // before the last part of the test.
    post(s, StoryKitEventResetProgress);
    EXPECT_EQ(stored(8004, u"VersionNumber"), u"1");
    EXPECT_EQ(mode(8004), 1);
    setProcessLimit(10);
    post(s, StoryKitEventGoLive);
    // The same key is now looked up under the new version, where nothing has been written yet.
    EXPECT_EQ(run(s, "return story:property('clue') or 'unset'"), "String:unset");
    EXPECT_EQ(privateValue(8004, u"Version0/Story/8004/clue"), u"<none>") << "the old version's values are cleared";
}

TEST_F(StoryScripts, TheStatusReport)
{
    Story& s = live(8005);
    run(s, "story:setStatus('started')");
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // The contents "1" give the status alone. "3" (avatars) and "-1" (everything) add the progress
    // list, which has one entry each for the host and the guest.
    for (const char* contents : {"1", "3", "-1"}) {
        // The element stays the test's own: the request fills it in, and it is read and then
        // deleted at the end of each round.
        PoXmlElement* response = NewXmlElement();
        response->setTag(u"Response");
        PoxHttpQuery q;
        q.setValue(u"StatusContents", std::u16string(contents, contents + strlen(contents)).c_str(), false);
        PixTaskRequest* r = sink(s)->enqueueStoryEventRequest(StoryKitEventShowProgress, 0, 0, 0, &q, response);
        RecordingOutcome outcome;
        // The requester is set before the request starts, so the outcome records the completion
        // whenever it comes.
        r->setRequester(&outcome);
        r->startRequest();
        pump();
        ASSERT_EQ(outcome.completes, 1);
        EXPECT_EQ(StoryXmlText(response->nthTagElement(u"StoryStatus", 0)), "<StoryStatus>started</StoryStatus>");
        PoXmlElement* progress = response->nthTagElement(u"StoryProgress", 0);
        if (std::string(contents) == "1") {
            EXPECT_EQ(progress, nullptr);
        } else {
            ASSERT_NE(progress, nullptr) << contents;
            EXPECT_EQ(progress->numChildren(u"AvProgress"), 2u);
        }
        // Mode, host and the script's status are checked in every round, as they are reported
        // whatever contents were asked for.
        EXPECT_EQ(StoryXmlText(response->nthTagElement(u"Standard", 0)->nthTagElement(u"StoryMode", 0)),
                  "<StoryMode>3</StoryMode>");
        EXPECT_EQ(StoryXmlText(response->nthTagElement(u"HostDoid", 0)), "<HostDoid>69101</HostDoid>");
        EXPECT_EQ(StoryXmlText(response->nthTagElement(u"HostName", 0)), "<HostName>Ann Host</HostName>");
        if (progress != nullptr) {
            // The entries follow the order of joining here: index 0 is the host, index 1 the
            // guest.
            EXPECT_EQ(StoryXmlText(progress->nthTagElement(u"AvProgress", 1)->nthTagElement(u"AvName", 0)),
                      "<AvName>Bo Guest</AvName>");
        }
        EXPECT_EQ(response->nthTagElement(u"ExpirationTime", 0), nullptr) << "no expiration date";
        response->deleteMe();
    }
}

TEST_F(StoryScripts, IdleTimeOuts)
{
    Story& s = live(8006);
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    EXPECT_EQ(privateValue(8006, u"Version0/StoryAv/69201/IdleTimeoutTime"), u"60.000000") << "a join sets 60 s";
    // The script releases the avatar it took from the event once it is done with it.
    // StoryKitTimeoutInfinity is -1, which is stored like any other time-out.
    EXPECT_EQ(run(s, "local a = e:sourceAvatar() a:setTimeout(StoryKitTimeoutInfinity) a:release()", kGuest), "");
    EXPECT_EQ(privateValue(8006, u"Version0/StoryAv/69201/IdleTimeoutTime"), u"-1.000000");
    // The 100 s are well past the 60 s set by the join, so a timer left over from the join would
    // have fired and been counted.
    vq.advance(100);
    pump();
    EXPECT_EQ(run(s, "return idles or 0"), "Number:0") << "-1 schedules nothing";
    // A finite time-out after the infinite one starts the timer again: 6 s later the 5 s have
    // passed once, and idles goes from unset to 1.
    run(s, "local a = e:sourceAvatar() a:setTimeout(5) a:release()", kGuest);
    vq.advance(6);
    pump();
    EXPECT_EQ(run(s, "return idles or 0"), "Number:1");
}

TEST_F(StoryScripts, JoinTimestampAndProgress)
{
    Story& s = live(8007);
    // The time is taken before the join. Posting the event doesn't move the test clock, so the
    // stored timestamp can be compared with it exactly.
    const double joined = vq.clock.time();
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    EXPECT_DOUBLE_EQ(std::stod(NarrowText(privateValue(8007, u"Version0/StoryProgress/69201/JoinTimestamp").c_str())), joined);
    // The 30 s stay below the 60 s idle time-out, so only the time in the story changes.
    vq.advance(30);
    EXPECT_EQ(run(s,
                  "local a = e:sourceAvatar() local p = a:progress() p:update('found the key') "
                  "local t = p:timeInStory() local d = p:description() p:release() a:release() return d .. ' ' .. t",
                  kGuest),
              "String:found the key 30");
}

// A progress object a script keeps after its participant left still reads and writes its own
// avatar's values.
TEST_F(StoryScripts, ProgressOutlivesItsParticipant)
{
    Story& s = live(8008);
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // The avatar is released but its progress object goes into a global, which keeps it within the
    // script's reach across the events that follow.
    run(s, "local a = e:sourceAvatar() keptProgress = a:progress() a:release()", kGuest);
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsLeaveStory, kGuest), "String:no code");
    // The object still writes to and reads from the store under the avatar's id, while avatar()
    // answers nil because the participant is gone. The script then releases the object and drops
    // its last reference to it.
    EXPECT_EQ(run(s, "keptProgress:update('after leaving') local d = keptProgress:description() "
                     "local who = keptProgress:avatar() keptProgress:release() keptProgress = nil "
                     "if who == nil then return d .. ', no participant' end return d"),
              "String:after leaving, no participant");
    // The value is found under 69201 even though that avatar had left before it was written.
    EXPECT_EQ(privateValue(8008, u"Version0/StoryProgress/69201/Description"), u"after leaving");
}

TEST_F(StoryScripts, QuestionsWaitForTheParticipantsAnswer)
{
    Story& s = live(8009);
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    struct Case
    {
        const WChar* reply;
        const char* answer;
    };
    // The answers are the words' current texts.
    const std::string yes = "String:" + NarrowText(GuiConstantsCommonWordYes.text());
    const std::string no = "String:" + NarrowText(GuiConstantsCommonWordNo.text());
    // The result is the index of the chosen answer: 0 gives the text for yes, 1 the text for no.
    // Leaving the story (2) and a reply without a result both reach the script as nil, which the
    // body turns into 'no answer'.
    const Case cases[] = {
        {u"<Answer><Result>0</Result></Answer>", yes.c_str()},
        {u"<Answer><Result>1</Result></Answer>", no.c_str()},
        {u"<Answer><Result>2</Result></Answer>", "String:no answer"},  // "Leave Story"
        {u"<Answer></Answer>", "String:no answer"},
    };
    for (const Case& c : cases) {
        messages.answer = c.reply;
        // The calls of the round before are dropped, so the count of one below means one message
        // per question.
        messages.calls.clear();
        // The question holds up this event until the service has answered. The body therefore
        // reads like a plain call, though the script's fiber sleeps in the middle of it.
        EXPECT_EQ(run(s, "local a = e:sourceAvatar() local r = a:askYesNoQuestion('Open the %s door?') a:release() "
                         "return r or 'no answer'",
                      kGuest),
                  c.answer);
        ASSERT_EQ(messages.calls.size(), 1u);
        PoxHttpQuery sent;
        sent.setQueryString(messages.calls[0].query.c_str());
        EXPECT_EQ(NarrowText(sent.value(u"text")), "STORY KIT: Open the %s door?") << "the script's text is no format";
        EXPECT_EQ(NarrowText(sent.value(u"answer0")), NarrowText(GuiConstantsCommonWordYes.text()));
        EXPECT_EQ(NarrowText(sent.value(u"answer2")), NarrowText(GuiConstantsCommonWordLeaveStory.text()));
        // The choice to leave carries a command that posts a story event for this story with the
        // guest as its source. Its command type is 2, while a plain answer such as answer0 has
        // type 0 and posts nothing.
        EXPECT_EQ(NarrowText(sent.value(u"answercmd2")),
                  "/StoryKitService/PostStoryEvent?homedoid=8009&storyeventid=5&storyoid=8009&sourceavdoid=69201");
        EXPECT_EQ(NarrowText(sent.value(u"answercmdtype2")), "2");
        EXPECT_EQ(NarrowText(sent.value(u"answercmdtype0")), "0");
        EXPECT_EQ(messages.calls[0].authDoid, 1u);
    }
}

// A message to a participant offers Ok and leaving the story, and the script goes on without
// waiting for the answer.
TEST_F(StoryScripts, AMessageOffersOkAndLeavingTheStory)
{
    Story& s = live(8014);
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // With the answers held back, the script could not get to its return if sending a message
    // waited as a question does.
    messages.hold = true;
    EXPECT_EQ(run(s, "local a = e:sourceAvatar() a:sendSysMesg('Look under the %s mat') a:release() return 'sent'", kGuest),
              "String:sent");
    pump();
    ASSERT_EQ(messages.calls.size(), 1u);
    EXPECT_EQ(messages.held.size(), 1u) << "nobody waits for the answer";
    const FakeServiceCall& call = messages.calls[0];
    EXPECT_EQ(call.command, u"add");
    EXPECT_EQ(call.authDoid, 1u);
    PoxHttpQuery sent;
    sent.setQueryString(call.query.c_str());
    EXPECT_EQ(NarrowText(sent.value(u"doid")), "69201");
    EXPECT_EQ(NarrowText(sent.value(u"initiatordoid")), "1");
    EXPECT_EQ(NarrowText(sent.value(u"messagetype")), "0");
    EXPECT_EQ(NarrowText(sent.value(u"text")), "STORY KIT: Look under the %s mat");
    EXPECT_EQ(NarrowText(sent.value(u"answer0")), NarrowText(GuiConstantsCommonWordOk.text()));
    EXPECT_EQ(NarrowText(sent.value(u"answercmdtype0")), "0");
    EXPECT_EQ(NarrowText(sent.value(u"answer1")), NarrowText(GuiConstantsCommonWordLeaveStory.text()));
    EXPECT_EQ(NarrowText(sent.value(u"answercmdtype1")), "2");
    EXPECT_EQ(NarrowText(sent.value(u"answercmd1")),
              "/StoryKitService/PostStoryEvent?homedoid=8014&storyeventid=5&storyoid=8014&sourceavdoid=69201");
    // A message has two choices, so leaving is answer1 here, while in a question it is answer2
    // after yes and no.
    EXPECT_EQ(sent.value(u"answer2"), nullptr);
    // The hold is lifted first, then the request still open is answered and pumped, so nothing is
    // left pending when the test ends.
    messages.hold = false;
    messages.answerHeld();
    pump();
}

TEST_F(StoryScripts, AnEjectedParticipantLeavesTheStory)
{
    Story& s = live(8015);
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // The body answers for whichever avatar is the event's source, so the same text serves for the
    // host, the guest and the guest after the ejection.
    const std::string who = "local a = e:sourceAvatar() local h = a:isStoryHost() a:release() "
                            "if h then return 'host' end return 'guest'";
    EXPECT_EQ(run(s, who, kHost), "String:host");
    EXPECT_EQ(run(s, who, kGuest), "String:guest");
    // The event that ejects the guest still runs to its end and returns its answer.
    EXPECT_EQ(run(s, "local a = e:sourceAvatar() a:ejectFromStory() a:release() return 'out'", kGuest), "String:out");
    pump();
    EXPECT_EQ(facts.queries(285), (std::vector<std::string>{"storyoid=8015&storyhostdoid=69101&removedavatardoid=69201&"
                                                           "storymode=3&newtotalparticipants=2"}));
    // The event is refused before any script code runs, because its source avatar is no longer in
    // the story.
    EXPECT_EQ(run(s, who, kGuest), "error:Source Avatar 69201 is not a participant in story 8015");
}

// Time in the story stops at the last update while stopped and runs on from the join otherwise.
TEST_F(StoryScripts, StoppedTimeInTheStory)
{
    Story& s = live(8016);
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // Reads time and stopped state in one event, so both belong to the same moment.
    const std::string time = "local a = e:sourceAvatar() local p = a:progress() "
                             "local t = p:timeInStory() local stopped = p:totalTimeStopped() p:release() a:release() "
                             "if stopped then return 'stopped ' .. t end return 'running ' .. t";
    vq.clock.setTime(vq.clock.time() + 30);
    // The update comes before the stop because a stopped total ends at the last update: it is made
    // 30 s after the join, and that is the value which is frozen.
    run(s, "local a = e:sourceAvatar() local p = a:progress() p:update('clue', nil) p:stopTotalTime() "
           "p:release() a:release()",
        kGuest);
    EXPECT_EQ(privateValue(8016, u"Version0/StoryProgress/69201/TotalTimeStopped"), u"1");
    vq.clock.setTime(vq.clock.time() + 50);
    // The clock now stands 80 s after the join, but the time remains at the 30 s of the last
    // update.
    EXPECT_EQ(run(s, time, kGuest), "String:stopped 30");
    run(s, "local a = e:sourceAvatar() local p = a:progress() p:resumeTotalTime() p:release() a:release()", kGuest);
    EXPECT_EQ(privateValue(8016, u"Version0/StoryProgress/69201/TotalTimeStopped"), u"0");
    // The stopped span isn't taken off after resuming: the time counts from the join again, 30 +
    // 50 = 80.
    EXPECT_EQ(run(s, time, kGuest), "String:running 80");
}

// Events of a story run one after another, also while one waits for an answer, and the story
// stops only after the events queued before its stop.
TEST_F(StoryScripts, EventsRunOneAfterAnotherAndBeforeTheStop)
{
    Story& s = live(8017);
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    messages.hold = true;
    // Queues a timer event from the guest without pumping, so that several events can be waiting
    // before the first one runs. The ASSERT leaves only this lambda, not the test.
    auto enqueue = [&](const WChar* code, RecordingOutcome& outcome) {
        PoxHttpQuery q;
        q.setValue(u"code", code, false);
        PixTaskRequest* r = sink(s)->enqueueStoryEventRequest(StoryKitEventStoryTimer, kGuest, 0, 0, &q, nullptr);
        ASSERT_NE(r, nullptr);
        r->setRequester(&outcome);
        r->startRequest();
    };
    RecordingOutcome first;
    RecordingOutcome second;
    // The property is written only after the question has returned, which places the first event's
    // write behind its wait. The answer itself is ignored.
    enqueue(u"local a = e:sourceAvatar() a:askYesNoQuestion('ready?') a:release() story:setProperty('order', 'first')",
            first);
    // Should this event overtake the first one, it would read 'none' and its text would then be
    // overwritten with 'first'. Only the right order gives "first, second".
    enqueue(u"local o = story:property('order') or 'none' story:setProperty('order', o .. ', second')", second);
    pump();
    ASSERT_EQ(messages.held.size(), 1u) << "the first event waits for its answer";
    EXPECT_EQ(second.completes, 0);
    EXPECT_EQ(privateValue(8017, u"Version0/Story/8017/order"), u"<none>") << "the second has not run";
    RecordingOutcome stopped;
    // The stop is requested while the first event waits and the second is still queued, so it has
    // both of them before it.
    PixTaskRequest* stop = s.live->newStopOperatingRequest();
    stop->setRequester(&stopped);
    stop->startRequest();
    pump();
    EXPECT_EQ(stopped.completes, 0) << "the stop waits for the events before it";
    // A refused event gives no request object at all, so a caller has to check for null before
    // setting a requester or starting it.
    EXPECT_EQ(sink(s)->enqueueStoryEventRequest(StoryKitEventStoryTimer, 0, 0, 0, nullptr, nullptr), nullptr)
        << "a stopping story takes no new events";
    messages.hold = false;
    // One answer sets the whole chain going: the first event finishes, the second runs, and then
    // the stop completes.
    messages.answerHeld();
    pump();
    EXPECT_EQ(first.completes, 1);
    EXPECT_EQ(second.completes, 1);
    EXPECT_EQ(stopped.completes, 1);
    EXPECT_EQ(privateValue(8017, u"Version0/Story/8017/order"), u"first, second");
}

TEST_F(StoryScripts, WaitingMembersNeedAFiber)
{
    // The question is asked in the script's top level, which runs while the story loads and not on
    // a fiber. The call() catches the error, so the load goes through and OnStoryEvent can report
    // the text later. The variable host is a global because the inner function could not read a
    // local.
    files.put(u"kits/atload.zs",
              "function keep(m) loadError = m end\n"
              "host = story:avatarList()[1]\n"
              "call(function() host:askYesNoQuestion('now?') end, {}, 'x', keep)\n"
              "host:release()\n"
              "function OnStoryEvent(e) return loadError end\n");
    files.put(u"kits/atloadkit.zs", "return { MaxParticipants = 5, UniqueKeysLimit = 20, GenreScriptName = 'kits/atload.zs' }");
    Story& s = start(8010, u"kits/atloadkit.zs");
    ASSERT_TRUE(s.live->isReady());
    // The text is searched for and not compared whole, since the answer has its type in front.
    EXPECT_NE(post(s, StoryKitEventStoryBegin).find("Cannot call ScriptWait outside fiber context"), std::string::npos);
}

TEST_F(StoryScripts, AQuestionWhoseEventIsCancelledEndsTheWait)
{
    Story& s = live(8011);
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    messages.hold = true;
    PoxHttpQuery q;
    // The error handler puts the message into the global waitError, which outlives the cancelled
    // event. The avatar is released after call(), so it is given back whether or not the wait
    // succeeds.
    q.setValue(u"code",
               u"asked = e:sourceAvatar() "
               u"call(function() answered = asked:askYesNoQuestion('wait?') end, {}, 'x', function(m) waitError = m end) "
               u"asked:release()",
               false);
    PixTaskRequest* r = sink(s)->enqueueStoryEventRequest(StoryKitEventStoryTimer, kGuest, 0, 0, &q, nullptr);
    RecordingOutcome outcome;
    r->setRequester(&outcome);
    r->startRequest();
    pump();
    ASSERT_EQ(messages.held.size(), 1u) << "the question is out";
    // The cancel comes while the script's fiber waits, and the wait ends with an error inside the
    // script instead of an answer.
    r->cancelRequest();
    pump();
    messages.hold = false;
    // The service's answer arrives after nobody waits for it any more. The next event then shows
    // that the story goes on working.
    messages.answerHeld();
    pump();
    EXPECT_EQ(run(s, "return waitError or 'none'"), "String:Fiber was canceled during ScriptWait");
}

// A participant the script took and no longer refers to is released by the engine's collector once
// the story lets it go; one a script keeps lives on, and one the script gave back itself is not
// released a second time. The script refers to both until they have left: when the collector
// runs between calls depends on the domain's heap.
TEST_F(StoryScripts, TheCollectorGivesBackWhatTheScriptNoLongerUses)
{
    Story& s = live(8013);
    // The fourth avatar needs a home and a name of its own, as the fixture gives it neither home
    // nor, here, a name it could rely on.
    for (u64 doid : {kGuest, u64{69301}, u64{69999}}) {
        home.homes[doid] = avMan.addresses[0];
        names[69999] = u"Di Fourth";
        ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, doid), "Number:2") << doid;
    }
    EXPECT_EQ(run(s, "dropped = e:sourceAvatar() return dropped:avatarName()", kGuest), "String:Bo Guest");
    EXPECT_EQ(run(s, "kept = e:sourceAvatar() return kept:avatarName()", 69301), "String:Cy Third");
    EXPECT_EQ(run(s, "local a = e:sourceAvatar() a:release() return 'given back'", 69999), "String:given back");
    // The capture begins after the joins, so its counts cover only the leaving and the collecting
    // below.
    TestLogCapture log(u"StoryKit");
    for (u64 doid : {kGuest, u64{69301}, u64{69999}}) post(s, StoryKitEventAvatarRequestsLeaveStory, doid);
    // The guest and 69301 are still in the globals dropped and kept. The third, 69999, was given
    // back by the script and is not among the two.
    EXPECT_EQ(log.count(u"heldByLua(1)"), 2) << "two participants leave while the script holds them";
    // Clearing the global alone releases nothing yet; the explicit collection makes the moment
    // certain, so the next count can be exact.
    EXPECT_EQ(run(s, "dropped = nil collectgarbage() return 'collected'"), "String:collected");
    EXPECT_EQ(log.count(u"heldByCpp(0)"), 1) << "the one no script refers to is released";
    EXPECT_EQ(run(s, "return kept:avatarName()"), "String:Cy Third") << "the one kept lives on";
    EXPECT_EQ(run(s, "kept = nil collectgarbage() return 'collected'"), "String:collected");
    // The capture adds up over the test: one release for dropped and now one for kept. A second
    // release of the avatar given back earlier would make it three.
    EXPECT_EQ(log.count(u"heldByCpp(0)"), 2);
}

// The owner of a programmable kit writes its genre script and it runs on a world host: the engine
// offers no files, processes or libraries to load.
TEST_F(StoryScripts, TheGenreScriptReachesNoFilesOrProcesses)
{
    Story& s = live(8012);
    // A missing global reads as nil, so nine names give nine times "nil" in a row. Both Lua 4's
    // single functions and the io and os tables of later versions are asked for.
    EXPECT_EQ(run(s, "return tostring(openfile) .. tostring(execute) .. tostring(loadlib) .. tostring(readfrom) .. "
                     "tostring(remove) .. tostring(rename) .. tostring(tmpname) .. tostring(io) .. tostring(os)"),
              "String:nilnilnilnilnilnilnilnilnil");
}

class StoryKitPackages : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        // The engine belongs to the started process, and the fixture only keeps a pointer to it.
        // The base fixture has to be set up before a process can be started.
        engine = start(u"System")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

TEST_F(StoryKitPackages, AreFiledAtTheirLevels)
{
    ExpectPackageFiled("StoryKit", 0);
    ExpectPackageFiled("StoryKitPublic", 0);
    ExpectPackageFiled("MockStoryAv", 0);
    for (const char* p : {"PiZsStory", "PiZsStoryAv", "PiZsStoryEvent", "PiZsStoryProgress"}) ExpectPackageFiled(p, 1);
}

TEST_F(StoryKitPackages, TheirNumbersAndNames)
{
    // The values are compared as Lua prints them, so numbers and strings share one table. The last
    // entry expects "nil": that count is not offered to scripts.
    const std::pair<const char*, const char*> cases[] = {
        {"StoryKitTimeoutInfinity", "-1"},
        {"StoryKitStoryStatusContentsEverything", "-1"},
        {"StoryKitStoryStatusContentsAvatars", "3"},
        {"StoryModeExpired", "4"},
        {"NumStoryModes", "5"},
        {"StoryKitEventAvatarRequestsTeleportToBuoy", "26"},
        {"NumStoryKitStandardEventIds", "27"},
        {"StoryEventResponseCodeBuoyNotReady", "14"},
        {"NumStoryEventResponseCodes", "15"},
        {"StoryKitCardsetAccessTypePrivate", "2"},
        {"StoryKitCardsetAccessPrivate", "2"},
        {"StoryKitCardsetMoveTypeManyToOne", "3"},
        {"NumStoryKitHudCardsCommandTypes", "6"},
        {"StoryBuoyStatusInWorld", "1"},
        {"StoryKitOrganizerMenuItemEditScript", "9"},
        {"StoryKitFactMaxPlayers", "8"},
        {"StoryEventForwardedFactSenderIdentifier", "StoryEventForwardedFactSender"},
        {"NumStoryKitCardsetMoveTypes", "nil"},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(Eval(engine, name), value) << name;
    // Equal tags mean that both results are of one type; Lua 4 answers a true comparison with 1.
    // Two nils would have equal tags as well, which is why nil is ruled out next.
    EXPECT_EQ(Eval(engine, "tag(MakeStoryKitLivePobFactory()) == tag(MakeStoryKitLivePobFactory())"), "1");
    EXPECT_NE(Eval(engine, "MakeStoryKitLivePobFactory()"), "nil");
}

// Each factory call makes a new object, which the script hands on and its owner releases.
TEST_F(StoryKitPackages, TheFactoriesMakeNewObjects)
{
    RunOk(engine, "hudA = NewStoryKitAvatarHudHelper() hudB = NewStoryKitAvatarHudHelper() "
                  "table2d = NewStoryKitGame2dTranslator()");
    auto* a = static_cast<PoxStoryKitAvatarHudHelper*>(static_cast<void*>(engine->getGlobal("hudA")));
    auto* b = static_cast<PoxStoryKitAvatarHudHelper*>(static_cast<void*>(engine->getGlobal("hudB")));
    auto* translator = static_cast<PoxStoryKitGame2dTranslator*>(static_cast<void*>(engine->getGlobal("table2d")));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(translator, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(engine->isUserType(engine->getGlobal("hudA"), "PoxStoryKitAvatarHudHelper"));
    EXPECT_TRUE(engine->isUserType(engine->getGlobal("table2d"), "PoxStoryKitGame2dTranslator"));
    a->setAvatarDoid(69201);
    EXPECT_EQ(a->avatarDoid(), 69201u) << "a working helper";
    // The script's references are cleared before the objects are deleted, so no global is left
    // pointing at freed memory.
    RunOk(engine, "hudA = nil hudB = nil table2d = nil");
    a->deleteMe();
    b->deleteMe();
    translator->deleteMe();
    // Each factory takes no arguments, and one extra argument is refused with an error. The find
    // has to give 0, so the message must begin with this text.
    for (const char* f : {"MakeStoryKitLivePobFactory", "NewStoryKitGame2dTranslator", "NewStoryKitAvatarHudHelper"})
        EXPECT_EQ(ErrorOf(engine, std::string("made = ") + f + "(1)")
                      .find(std::string("error in function '") + f + "'. in func toluaI_StoryKit_" + f + "00"),
                  0u)
            << f;
    // The error ends the statement before the assignment, so the global was never set.
    EXPECT_EQ(Eval(engine, "made"), "nil") << "a refused call makes nothing";
}

TEST(StoryKitPackagesClose, ClosingRemovesEveryName)
{
    ExpectCloseRemoves("StoryKit", {"MakeStoryKitLivePobFactory", "NewStoryKitGame2dTranslator",
                                    "NewStoryKitAvatarHudHelper", "StoryEventForwardedFactSenderIdentifier",
                                    "StoryKitStoryStatusContentsNull", "StoryKitOrganizerMenuItemEditScript",
                                    "StoryKitFactMaxLosers"});
    ExpectCloseRemoves("MockStoryAv", {"MockStoryAv", "castToMockStoryAv"});
}

// A buoy that only names itself.
class NamedBuoy final : public PixZsStoryBuoy
{
public:
    s64 id() override { return 8001; }
    StringId buoyName() override { return StringId(u"Red Door"); }
    ScriptValue property(const WChar*) override { return ScriptValue::nil(); }
    ScriptValue setProperty(const WChar*, const WChar*) override { return ScriptValue::nil(); }
    u32 index() override { return 1; }
    s32 buoyStatus() override { return StoryBuoyStatusInWorld; }
    PixZsStoryBuoy* next() override { return nullptr; }
    PixZsStoryBuoy* prev() override { return nullptr; }
    // The buoy lives on the test's stack, so holding and releasing have nothing to count or
    // delete.
    void hold() override {}
    void release() override {}
};

TEST_F(StoryKitPackages, MockStoryAvIsAParticipantForScripts)
{
    MockStoryAv av;
    av.name = u"Mo Mock";
    av.storyHost = true;
    engine->setGlobalUserType("av", &av, "MockStoryAv");
    // A script number with a fraction is cut to an integer when stored. The negative value tells
    // truncation from rounding down: -3.9 becomes -3, where rounding down would give -4.
    RunOk(engine, "av.id_ = 12.7");
    EXPECT_EQ(av.id_, 12) << "truncated toward zero";
    RunOk(engine, "av.id_ = -3.9");
    EXPECT_EQ(av.id_, -3);
    EXPECT_TRUE(av.calls.empty()) << "the field calls no operation";
    EXPECT_EQ(Eval(engine, "av.id_"), "-3");
    av.id_ = 69201;
    EXPECT_EQ(Eval(engine, "av:id()"), "69201");
    EXPECT_EQ(Eval(engine, "av:avatarName()"), "Mo Mock");
    RunOk(engine, "av:setProperty('clue', 'red door') av:setTimeout(30) av:resetTimeout() av:sendSysMesg('hello') "
                  "av:ejectFromStory() av:hold() av:release()");
    EXPECT_EQ(Eval(engine, "av:property('clue')"), "red door");
    EXPECT_EQ(Eval(engine, "av:property('none')"), "nil");
    EXPECT_EQ(Eval(engine, "av:isStoryHost()"), "1");
    EXPECT_EQ(Eval(engine, "av:progress()"), "nil");
    EXPECT_EQ(Eval(engine, "castToMockStoryAv(av):joinTimestamp()"), "0");
    EXPECT_EQ(av.timeout, 30.0);
    EXPECT_TRUE(av.ejected);
    EXPECT_EQ(av.messages, (std::vector<std::u16string>{u"hello"}));
    // One hold and one release cancel out. The mock only counts them, and the object on the test's
    // stack stays alive.
    EXPECT_EQ(av.holds, 0);
    // Arguments are checked before the fiber: a fourth argument to teleportToBuoy is refused as a
    // wrong call, while an unneeded third one passes and the call gets as far as the fiber check.
    // That check also comes before the object is used, as the call with nil for the avatar gives
    // the same error.
    const struct {
        const char* code;
        const char* error;
    } errors[] = {
        {"av.id_ = 'x'", "invalid type in variable assignment. in func toluaI_set_MockStoryAv_MockStoryAv_id_"},
        {"av:teleportToBuoy(nil)", "Cannot call ScriptWait outside fiber context"},
        {"av:teleportToBuoy(nil, false, 'ignored')", "Cannot call ScriptWait outside fiber context"},
        {"MockStoryAv.askYesNoQuestion(nil, 'q')", "Cannot call ScriptWait outside fiber context"},
        {"av:teleportToBuoy(nil, false, 1, 2)",
         "error in function 'teleportToBuoy'. in func toluaI_MockStoryAv_MockStoryAv_teleportToBuoy00"},
        {"av:hold(1)", "error in function 'hold'. in func toluaI_MockStoryAv_MockStoryAv_hold00"},
    };
    for (const auto& e : errors) EXPECT_EQ(ErrorOf(engine, e.code).find(e.error), 0u) << e.code << ": " << ErrorOf(engine, e.code);
    // The calls above failed before the mock's own operation was reached, so no fiber was
    // recorded.
    EXPECT_EQ(av.waitedOn, nullptr);
}

TEST_F(StoryKitPackages, MockStoryAvWaitsOnTheCallingFiber)
{
    MockStoryAv av;
    NamedBuoy buoy;
    av.answer = StringId(u"Yes");
    av.teleports = true;
    engine->setGlobalUserType("av", &av, "MockStoryAv");
    engine->setGlobalUserType("buoy", &buoy, "PixZsStoryBuoy");
    // Go makes two waits in a row and stores each result in a global. A failed teleport must
    // therefore leave both globals alone and keep the question from being asked.
    RunOk(engine, "function Go() moved = av:teleportToBuoy(buoy, nil, 'ignored') said = av:askYesNoQuestion('Open?') end");
    const struct {
        WaitResult outcome;
        std::u16string error;  // "" when the waits succeed
    } cases[] = {
        {WaitResultCompleted, u""},
        {WaitResultFailed, u"the teleport failed"},
        {WaitResultCanceled, u"Fiber was canceled during ScriptWait"},
        {WaitResultRunning, u"Unexpected WaitResult"},
    };
    for (const auto& c : cases) {
        // Each outcome gets a new fiber, so the errors posted in one round can't be counted in the
        // next.
        PostingFiber fiber;
        fiber.failure = u"the teleport failed";
        av.outcome = c.outcome;
        av.waitedOn = nullptr;
        // The marker is set again in every round; without it the results of the completed round
        // would still be there and look like values pushed after a failure.
        RunOk(engine, "moved = 'unset' said = 'unset'");
        ScriptValue result;
        engine->callOnFiber(&fiber, ScriptValue("Go"), &result);
        // The mock is handed the very fiber the function was called on, and it gets it even when
        // the wait then fails.
        EXPECT_EQ(av.waitedOn, &fiber) << c.outcome;
        EXPECT_EQ(av.teleportedTo, &buoy) << c.outcome;
        if (c.error.empty()) {
            EXPECT_TRUE(fiber.posted.empty()) << c.outcome;
            EXPECT_EQ(Eval(engine, "moved"), "1");
            EXPECT_EQ(Eval(engine, "said"), "Yes");
            EXPECT_TRUE(av.initialAnswer.isNull()) << "no answer argument starts from none";
        } else {
            // There is one error and not two, since the first failed wait ends Go before it comes
            // to the question.
            ASSERT_EQ(fiber.posted.size(), 1u) << c.outcome;
            EXPECT_NE(fiber.posted[0].find(c.error), std::u16string::npos) << c.outcome;
            EXPECT_EQ(Eval(engine, "moved"), "unset") << "nothing is pushed after a failed wait";
        }
    }
}

}  // namespace
