// The story-kit live pob on fibers of a virtual queue: start and stop in both host contexts,
// modes and the limits of active stories, expiration, and events through the genre script.
#include "StoryKit/StoryKit.h"

#include "StoryKit/StoryKitService.h"
#include "StoryKitStoryTest.h"

#include "Fact/PoxFactMan.h"
#include "Pob/PobDirectory.h"
#include "StoryKit/StoryKitScriptFaces.h"
#include "Inet/InetAddr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using StoryKitLivePobTest = StoryKitStoryTest;

TEST_F(StoryKitLivePobTest, TheFactoryServesStoryKits)
{
    // Asking by pob type and asking for the story-kit factory directly must give the same object,
    // so there is one shared factory. Its type 10 is also what the directory test below uses in
    // its query and its answer.
    PixLivePobFactory* factory = GetOrMakePobFactory(PobTypeStoryKitPob);
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(factory, MakeStoryKitLivePobFactory());
    EXPECT_EQ(factory->pobType(), 10u);
    EXPECT_EQ(factory->lifeCycleType(), LivePobLifeCycleTypeWhileAvManRunning);
}

TEST_F(StoryKitLivePobTest, AStoryWithoutUrlDoesNotGoLiveInEitherContext)
{
    for (PobHostContext context : {PobHostContextAvMan, PobHostContextUhost}) {
        // A fresh capture for each round, so the count of 1 below holds for each host context by
        // itself.
        TestLogCapture log(u"StoryKit");
        Story& s = start(context == PobHostContextAvMan ? 5001 : 5002, u"", context);
        EXPECT_FALSE(s.live->isReady());
        EXPECT_EQ(s.started.errors, 1);
        // The newline belongs to the message: the same text, line end included, is looked for in
        // the error given to the requester and in the log.
        const std::string text = "Story had no URL for parent pob " + std::to_string(s.record->pob()->poid()) + "\n";
        EXPECT_NE(s.started.error.find(text), std::string::npos) << s.started.error;
        EXPECT_EQ(log.count(GetStringId(std::u16string(text.begin(), text.end()).c_str()).chars()), 1);
    }
    // The start fails before any mode change is reported, in both contexts.
    EXPECT_TRUE(facts.facts.empty());
}

TEST_F(StoryKitLivePobTest, OutsideTheServiceHostTheStoryOnlyFollowsItsRecord)
{
    // The mode is in the record before the start, so the story has to read it while coming up and
    // not just react to later changes.
    standard(5003).root.add(u"StoryMode", u"3");
    Story& s = start(5003, u"kits/hunt.zs", PobHostContextUhost);
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    EXPECT_EQ(standard(5003).flags_, 0u);
    EXPECT_TRUE(standard(5003).updates.empty()) << "nothing written";
    EXPECT_TRUE(source.registered.empty());
    EXPECT_TRUE(facts.facts.empty());
    // The interface is asked for by name and then cast, so the name and the cast type have to
    // agree.
    auto* organizer = static_cast<PixOrganizerActivatablePob*>(s.live->getInterface(StringId(u"PixOrganizerActivatablePob"), 0));
    ASSERT_NE(organizer, nullptr);
    EXPECT_EQ(std::u16string(organizer->displayName()), u"Treasure Hunt");
    EXPECT_EQ(std::u16string(organizer->secondText()), u"Running");
    // The text follows the property change at once, with no event and no pump in between: 3 reads
    // as "Running", 2 as "Editing" and 4 as "Inactive".
    standard(5003).change(u"StoryMode", u"2");
    EXPECT_EQ(std::u16string(organizer->secondText()), u"Editing");
    standard(5003).change(u"StoryMode", u"4");
    EXPECT_EQ(std::u16string(organizer->secondText()), u"Inactive");
}

TEST_F(StoryKitLivePobTest, OnTheServiceHostANewStoryComesUpPreconfigured)
{
    // No stored mode, 0 and 4 must all lead to mode 1. The cast gives the list's elements one
    // common type, which the bare null pointer and the string literals would not have.
    for (const WChar* kept : {static_cast<const WChar*>(nullptr), u"0", u"4"}) {
        // Each case has its own poid, so that properties stored by an earlier round cannot
        // influence the next one.
        const u64 poid = kept == nullptr ? 5010 : kept[0] == u'0' ? 5011 : 5012;
        if (kept != nullptr) standard(poid).root.add(u"StoryMode", kept);
        // The fact query below is compared as a whole list, so facts of the previous round have to
        // go first.
        facts.facts.clear();
        Story& s = start(poid);
        ASSERT_TRUE(s.live->isReady()) << s.started.error;
        EXPECT_EQ(mode(poid), 1);
        // A story with no stored mode reports its old mode as 0, just like one that stored "0".
        const std::string old = kept == nullptr ? "0" : NarrowText(kept);
        EXPECT_EQ(facts.queries(283),
                  (std::vector<std::string>{"storyoid=" + std::to_string(poid) + "&storyhost=69101&oldmode=" + old +
                                            "&newmode=1"}));
        EXPECT_EQ(stored(poid, u"MaxParticipants"), u"2");
        EXPECT_EQ(NarrowText(stored(poid, u"StoryOid").c_str()), std::to_string(poid));
        EXPECT_EQ(standard(poid).flags_, 13u);
        EXPECT_EQ(oidprops.subtree(poid, u"/p_Standard/p_ScriptPrivateData").flags_, 5u);
    }
    // The list was never cleared, so it also shows that each of the three starts registered
    // exactly once and in order.
    EXPECT_EQ(source.registered, (std::vector<std::string>{"5010 by 69101", "5011 by 69101", "5012 by 69101"}));
}

// A programmable kit coming up for the first time copies the kit's genre script to the story's own
// script through the host's file service, in the servers' name; a failed copy stops the start.
TEST_F(StoryKitLivePobTest, AProgrammableKitStartsFromACopyOfItsGenreScript)
{
    const std::u16string script = u"function OnStoryEvent(e) return 'mine' end";
    FakeAvManService fileServ{u""};
    bool readFails = false;
    // Method 1 is the read and answers with the script, or with an error when `readFails` is set.
    // Any other method, here the write, gets a default reply without an error.
    fileServ.reply = [&](const FakeServiceCall& call) {
        FakeAvManService::Reply r;
        if (call.method == 1) {
            r.text = readFails ? u"no such file" : script;
            r.error = readFails;
        }
        return r;
    };
    avMan.setAvManSessionFactory(u"", &fileServ);
    files.put(u"kits/own.zs",
              "return { MaxParticipants = 2, UniqueKeysLimit = 20, IsProgrammable = 1, GenreScriptName = 'kits/genre.zs' }");
    files.put(u"kits/escape.zs",
              "return { MaxParticipants = 2, UniqueKeysLimit = 20, IsProgrammable = 1, GenreScriptName = '../../etc/passwd' }");
    struct Case
    {
        const char* name;
        u64 poid;
        const WChar* kit;
        const WChar* storedMode;  // null: a new story
        bool readFails;
        bool ready;
        // The file service calls expected: 2 for a read and a write, 1 when the read fails and
        // nothing may be written, 0 when the service must not be asked at all.
        size_t calls;
    };
    // The cases isolate one condition each: the copy needs a programmable kit, a story with no
    // stored mode, and a script name that stays within the resources. Only the unreadable script
    // and the refused name keep the story from getting ready.
    const Case cases[] = {
        {"a new story copies", 5030, u"kits/own.zs", nullptr, false, true, 2},
        {"a story set up before does not", 5031, u"kits/own.zs", u"1", false, true, 0},
        {"an unreadable genre script stops the start", 5032, u"kits/own.zs", nullptr, true, false, 1},
        {"a name outside the resources is refused unread", 5033, u"kits/escape.zs", nullptr, false, false, 0},
        {"a kit the owner does not program copies nothing", 5034, u"kits/hunt.zs", nullptr, false, true, 0},
    };
    for (const Case& c : cases) {
        // The calls are counted and indexed per case, so the earlier ones have to go.
        fileServ.calls.clear();
        readFails = c.readFails;
        home.homes[c.poid] = avMan.addresses[0];
        if (c.storedMode != nullptr) standard(c.poid).root.add(u"StoryMode", c.storedMode);
        Story& s = start(c.poid, c.kit);
        EXPECT_EQ(s.live->isReady(), c.ready) << c.name << ": " << s.started.error;
        // This has to be an ASSERT, because the checks below index into the calls.
        ASSERT_EQ(fileServ.calls.size(), c.calls) << c.name;
        if (c.calls >= 1) {
            EXPECT_EQ(fileServ.calls[0].method, 1) << c.name;
            // The kit names the script relative to the resources; the request carries the full
            // path.
            EXPECT_EQ(fileServ.calls[0].command, u"/resources/kits/genre.zs") << c.name;
            EXPECT_EQ(fileServ.calls[0].authDoid, 1u) << c.name;
        }
        if (c.calls == 2) {
            EXPECT_EQ(fileServ.calls[1].method, 2);
            // The copy goes below the story's own poid, so two stories of one kit never share a
            // script file.
            EXPECT_EQ(NarrowText(fileServ.calls[1].command.c_str()), "/usr/" + std::to_string(c.poid) + "/public/storyscript.zs");
            EXPECT_EQ(fileServ.calls[1].authDoid, 1u);
            // The service receives raw bytes, two for each UTF-16 unit, so the expected body is
            // built from the string's memory and not from narrowed text.
            const std::string bytes(reinterpret_cast<const char*>(script.data()), script.size() * sizeof(char16_t));
            EXPECT_EQ(fileServ.calls[1].body, bytes) << "the script as read";
            EXPECT_EQ(mode(c.poid), 1);
        }
    }
}

// A host's pob directory makes the story from a story-kit pob through the registered factory: the
// service host's directory loads the story kits itself when it starts and runs the whole story;
// another host's directory loads them when asked and only follows the record.
TEST_F(StoryKitLivePobTest, ThePobDirectoryMakesTheStoryFromAStoryKitPob)
{
    // Both contexts get the same answer from the pob service. What differs is who asks for the
    // load and whether the story writes anything.
    for (PobHostContext context : {PobHostContextAvMan, PobHostContextUhost}) {
        const u64 poid = context == PobHostContextAvMan ? 5040 : 5041;
        home.homes[poid] = avMan.addresses[0];
        const std::string xml = "<Answer><Success>1</Success><Pob><Poid>" + std::to_string(poid) +
                                "</Poid><Type>10</Type><Owner>69101</Owner><Url>kits/hunt.zs</Url></Pob></Answer>";
        pobman.answer = std::u16string(xml.begin(), xml.end());
        // The calls are counted per context below, so the first round's request must not be
        // carried over.
        pobman.calls.clear();
        PoxPobDirectory* d = NewPobDirectory();
        d->setPobHostContext(context);
        d->init(env, fibers, &oidprops, nullptr, vq.queue());
        d->setAvManClientFactory(factory);
        d->setTimeClock(&vq.clock);
        d->setRunMode(RunModeOperating);
        RecordingOutcome loaded;
        // Only this directory has to be asked. A second request in the other context would break
        // the check for a single call below.
        if (context != PobHostContextAvMan) {
            PixTaskRequest* r = d->loadPobsOfType(PobTypeStoryKitPob);
            r->setRequester(&loaded);
            r->startRequest();
        }
        // Advancing by 0 runs what is due without moving the clock. The loop ends once the pob
        // exists and is ready; the bound of 60 turns a hang into a failed check.
        for (int i = 0; i < 60 && (d->directory()->pob(poid) == nullptr || !d->allLivePobsReady()); ++i) vq.advance(0);
        // One query for the type must be enough, whether the directory loaded by itself or was
        // asked to.
        ASSERT_EQ(pobman.calls.size(), 1u) << context;
        EXPECT_EQ(pobman.calls[0].command, u"allpoidsoftype");
        EXPECT_EQ(pobman.calls[0].query, u"type=10");
        PiPob* pob = d->directory()->pob(poid);
        ASSERT_NE(pob, nullptr) << context;
        EXPECT_TRUE(d->allLivePobsReady()) << context;
        auto* story = static_cast<PixZsStory*>(pob->getInterface(StringId(u"PixZsStory"), 1));
        ASSERT_NE(story, nullptr) << "the live pob is a story";
        EXPECT_EQ(story->id(), static_cast<s64>(poid));
        if (context == PobHostContextAvMan) {
            EXPECT_EQ(mode(poid), 1) << "a new story comes up pre-configured";
            EXPECT_EQ(standard(poid).flags_, 13u);
        } else {
            // `loaded` is attached to a request in this context only, so it can be checked only
            // here.
            EXPECT_EQ(loaded.completes, 1) << loaded.error;
            EXPECT_EQ(standard(poid).flags_, 0u) << "only followed";
            EXPECT_TRUE(standard(poid).updates.empty());
        }
        // The pump lets work left on the queue run before the next round builds its own directory
        // on the same queue.
        d->deleteMe();
        pump();
    }
    EXPECT_EQ(source.registered, (std::vector<std::string>{"5040 by 69101"})) << "only the service host's story registers";
}

TEST_F(StoryKitLivePobTest, AGenreScriptThatDoesNotLoadIsNotFatal)
{
    // Two defects in one kit, a key limit of 0 and a genre script that does not exist. Each gives
    // one log line, and neither stops the start.
    files.put(u"kits/broken.zs", "return { MaxParticipants = 2, UniqueKeysLimit = 0, GenreScriptName = 'kits/none.zs' }");
    TestLogCapture log(u"StoryKit");
    Story& s = start(5020, u"kits/broken.zs");
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    EXPECT_EQ(log.count(u"StoryKitLivePob[poid=5020]::avManOnlyInitialization: could not load genre script: "), 1);
    EXPECT_EQ(log.count(u"tag=063065ba StoryKit 5020 has UniqueKeysLimit set to 0"), 1);
    // Without a story master an event ends after pre-processing with an empty answer.
    EXPECT_EQ(post(s, StoryKitEventStoryBegin), "");
}

TEST_F(StoryKitLivePobTest, AGenreScriptNameOutsideTheResourcesIsRefused)
{
    // An absolute path, a path that climbs at once, and one that climbs after going down:
    // "kits/.." is back at the root and the second ".." leaves it.
    for (const char* name : {"/etc/passwd", "../secret.zs", "kits/../../x.zs"}) {
        files.put(u"kits/escape.zs", std::string("return { MaxParticipants = 1, GenreScriptName = '") + name + "' }");
        TestLogCapture log(u"StoryKit");
        // The number of stories started so far makes the poid differ in each round.
        Story& s = start(5030 + stories.size(), u"kits/escape.zs");
        // This differs from the programmable kit above, where the same kind of name stops the
        // start because the story needs the copy. Here the story comes up without a genre script.
        EXPECT_TRUE(s.live->isReady()) << "a refused script is a script that did not load";
        EXPECT_EQ(log.count(u"is not a script name below the resources"), 1) << name;
    }
}

TEST_F(StoryKitLivePobTest, RefusedRegistrationStopsTheStart)
{
    // A story that cannot register would run without ever hearing of its events, so the start ends
    // with an error.
    source.refuse = true;
    Story& s = start(5040);
    EXPECT_FALSE(s.live->isReady());
    EXPECT_NE(s.started.error.find("failed to register for story events, aborting initialization"), std::string::npos);
}

// Going live: the process's limit ("MaxStoriesPerAvman", 0 when unset) and the host's skill
// limit, with their error codes and messages to the host.
TEST_F(StoryKitLivePobTest, ActivationLimits)
{
    // `answer` is compared as a prefix, since the error texts go on with details. A null `message`
    // marks the cases where going live succeeds.
    struct Case
    {
        const char* name;
        int processLimit;  // -1: unset
        double hostLimit;
        int othersLive;    // live stories of the same host before
        std::string answer;
        const char* message;
    };
    // A limit is reached when the count including the new story is bigger than it. With one other
    // live story, 1 + 1 = 2 fails against a limit of 1 but passes against a limit of 2.
    const Case cases[] = {
        {"unset process limit", -1, 5, 0, "error:", "StoryKitExceedMaximumAvmanStories to 69101"},
        {"room in both", 3, 5, 0, "String:event 16 from 0 StoryKitEventGoLive", nullptr},
        {"process limit reached", 1, 5, 1, "error:", "StoryKitExceedMaximumAvmanStories to 69101"},
        {"host limit reached", 5, 1, 1, "error:", "StoryKitExceedMaximumActiveStories to 69101"},
        {"host limit of two", 5, 2, 1, "String:event 16 from 0 StoryKitEventGoLive", nullptr},
    };
    u64 poid = 6000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A roomy limit lets the other stories go live before the case's own limit is set below.
        // The unset case has to come first, because later cases leave the variable set.
        if (c.processLimit >= 0) setProcessLimit(100);
        else ASSERT_EQ(env->variablePresence(MaxStoriesName()), EnvVarUnset) << "the first case";
        std::vector<Story*> live;
        for (int i = 0; i < c.othersLive; ++i) {
            live.push_back(&start(++poid));
            ASSERT_EQ(post(*live.back(), StoryKitEventGoLive), "String:event 16 from 0 StoryKitEventGoLive");
        }
        if (c.processLimit >= 0) setProcessLimit(static_cast<u64>(c.processLimit));
        // Has to be set before the start, since the host's limit is taken from the skill set
        // loaded then.
        skills.limit = c.hostLimit;
        sysmesgs.sent.clear();
        Story& s = start(++poid);
        const std::string answer = post(s, StoryKitEventGoLive);
        EXPECT_EQ(answer.substr(0, c.answer.size()), c.answer);
        // A refused story stays in mode 1, the mode it came up with; `poid` is still the one of
        // the story just started.
        EXPECT_EQ(mode(poid), c.message == nullptr ? 3 : 1);
        if (c.message != nullptr) {
            EXPECT_EQ(sysmesgs.sent, (std::vector<std::string>{c.message}));
            // The message to the host tells which limit was hit, and the error text must name the
            // same one: "bigger than limit" for the process, "bigger than skill-based limit" for
            // the host.
            const bool process = std::string(c.message).find("Avman") != std::string::npos;
            EXPECT_NE(answer.find(process ? "bigger than limit" : "bigger than skill-based limit"), std::string::npos)
                << answer;
        } else {
            EXPECT_TRUE(sysmesgs.sent.empty());
        }
        // The active count is shared by all stories of the process. One story left live would
        // shift the limits in the next case, so the count is checked to be back at 0.
        for (auto& st : stories)
            if (st->live->isReady()) stop(*st);
        EXPECT_EQ(StoryKitNumActiveStories(), 0u);
    }
}

TEST_F(StoryKitLivePobTest, RefusalCodesReachTheFiber)
{
    Story& s = start(6100);
    RecordingOutcome outcome;
    // post() returns an answer as text only. The request is started by hand here to see the
    // numeric error code.
    PixTaskRequest* r = sink(s)->enqueueStoryEventRequest(StoryKitEventEditStory, 0, 0, 0, nullptr, nullptr);
    r->setRequester(&outcome);
    r->startRequest();
    // At most 40 rounds, so a request that never finishes shows up as a failed check and not as an
    // endless loop.
    for (int i = 0; i < 40 && outcome.completes + outcome.errors == 0; ++i) vq.advance(0);
    EXPECT_EQ(outcome.errors, 1);
    // No process limit was set, and editing is refused as well: it counts as active just as going
    // live does.
    EXPECT_EQ(outcome.code, StoryKitErrorProcessLimit);
}

TEST_F(StoryKitLivePobTest, ATransitionToTheSameModeOnlySendsTheFact)
{
    setProcessLimit(10);
    Story& s = start(6200);
    ASSERT_EQ(post(s, StoryKitEventEditStory).substr(0, 6), "String");
    // Drops the facts of the start and the first change, so that only the repeated change is left
    // to compare.
    facts.facts.clear();
    ASSERT_EQ(post(s, StoryKitEventEditStory).substr(0, 6), "String");
    EXPECT_EQ(facts.queries(283), (std::vector<std::string>{"storyoid=6200&storyhost=69101&oldmode=2&newmode=2"}));
    // The second change from mode 2 to mode 2 must not count the story again; otherwise stopping
    // it once would leave the count too high.
    EXPECT_EQ(StoryKitNumActiveStories(), 1u);
}

// Each stop of an active story gives its count back: reloads never use up the process's limit.
TEST_F(StoryKitLivePobTest, StoppingAnActiveStoryLowersTheActiveCount)
{
    // With a limit of 1, a single count not given back would already keep the last story from
    // going live.
    setProcessLimit(1);
    Story& first = start(6300);
    ASSERT_EQ(post(first, StoryKitEventGoLive).substr(0, 6), "String");
    EXPECT_EQ(StoryKitNumActiveStories(), 1u);
    stop(first);
    EXPECT_EQ(StoryKitNumActiveStories(), 0u);
    for (int reload = 0; reload < 3; ++reload) {
        Story& again = start(6300);
        ASSERT_TRUE(again.live->isReady()) << again.started.error;
        // The story comes up in mode 3 without an event and takes its place in the count again
        // during the start, which the stop then has to return.
        EXPECT_EQ(mode(6300), 3) << "the stored live mode is kept";
        EXPECT_EQ(StoryKitNumActiveStories(), 1u);
        stop(again);
        EXPECT_EQ(StoryKitNumActiveStories(), 0u);
    }
    Story& other = start(6301);
    EXPECT_EQ(post(other, StoryKitEventGoLive).substr(0, 6), "String") << "the limit of one is free again";
}

TEST_F(StoryKitLivePobTest, AnExpiredStoryGoesBackToPreconfiguredAtItsNextEvent)
{
    // A duration of two days is the difference from the standard kit. Going live stores the end
    // date as the current time plus 2 * 86400 = 172800 seconds.
    files.put(u"kits/short.zs",
              "return { MaxParticipants = 2, UniqueKeysLimit = 5, GenreScriptName = 'kits/genre.zs', "
              "OrganizerName = 'Treasure Hunt', KitDurationInDays = 2 }");
    setProcessLimit(10);
    Story& s = start(6400, u"kits/short.zs");
    // Read before the event, which works only because posting does not move the virtual clock.
    const double wentLive = vq.clock.time();
    ASSERT_EQ(post(s, StoryKitEventGoLive).substr(0, 6), "String");
    EXPECT_DOUBLE_EQ(std::stod(NarrowText(stored(6400, u"ExpirationDate").c_str())), wentLive + 2 * 86400.0);
    vq.advance(1);
    // One second into the two days the event is answered as usual, and the story stays live with
    // no message to the host.
    EXPECT_EQ(post(s, StoryKitEventStoryTimer).substr(0, 6), "String");
    EXPECT_EQ(mode(6400), 3);
    EXPECT_TRUE(sysmesgs.sent.empty());
    // The first event past the date (here the activation poll) finds the story expired.
    vq.advance(2 * 86400.0);
    post(s, StoryKitEventStoryTimer);
    EXPECT_EQ(mode(6400), 1);
    // The space in the organizer name is encoded as a plus sign, and the story name comes without
    // a value.
    EXPECT_EQ(sysmesgs.sent, (std::vector<std::string>{"StoryExpiredSysMesg to 69101 organizername=Treasure+Hunt&storyname"}));
    EXPECT_EQ(StoryKitNumActiveStories(), 0u);
}

TEST_F(StoryKitLivePobTest, EventsReachTheGenreScriptWithTheirArguments)
{
    Story& s = start(6500);
    // The argument text arrives in the script unchanged. Source 0 means that no avatar is behind
    // the event, which is why no participant check gets in its way.
    EXPECT_EQ(post(s, StoryKitEventStoryBegin, 0, u"colour=blue"), "String:event 2 from 0 colour=blue");
    EXPECT_EQ(post(s, StoryKitEventCheckpoint, kHost), "String:event 25 from 69101") << "the host is a participant";
    // Compared up to 43 characters, which cuts the message in the middle of "participant".
    EXPECT_EQ(post(s, StoryKitEventCheckpoint, kGuest).substr(0, 43), "error:Source Avatar 69201 is not a particip");
    // Status requests and polls never reach the story master.
    EXPECT_EQ(post(s, StoryKitEventShowProgress), "");
    EXPECT_EQ(post(s, StoryKitEventPollActivationStatus), "");
}

// The prefix in the answer names the type. A script's number must come back as "Number:" and not
// be turned into a string on its way.
TEST_F(StoryKitLivePobTest, NumbersComeBackAsNumbers)
{
    files.put(u"kits/number.zs", "function OnStoryEvent(e) return 7.5 end");
    files.put(u"kits/numberkit.zs", "return { MaxParticipants = 2, UniqueKeysLimit = 5, GenreScriptName = 'kits/number.zs' }");
    Story& s = start(6600, u"kits/numberkit.zs");
    EXPECT_EQ(post(s, StoryKitEventStoryBegin), "Number:7.5");
}

// A join is answered with a number: 6 when the story is not live, 2 when the avatar is in, 10 when
// the story is full. The facts, 284 for a join and 285 for a departure, carry the number of
// participants before the change.
TEST_F(StoryKitLivePobTest, JoinsAndLeaves)
{
    setProcessLimit(10);
    Story& s = start(6700);
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:6") << "not live";
    ASSERT_EQ(post(s, StoryKitEventGoLive).substr(0, 6), "String");
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // The host joined at the start; the guest finds one participant before it.
    EXPECT_EQ(facts.queries(284), (std::vector<std::string>{"storyoid=6700&storyhostdoid=69101&addedavatardoid=69101&"
                                                           "storymode=1&newtotalparticipants=0",
                                                           "storyoid=6700&storyhostdoid=69101&addedavatardoid=69201&"
                                                           "storymode=3&newtotalparticipants=1"}));
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, 69301), "Number:10") << "full with two";
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsLeaveStory, kGuest), "String:event 5 from 69201");
    // The guest has just left, so there is room; only the missing name stops this join. The fact
    // count below stays at 2 because no join fact is sent for it.
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, 69999), "error:Could not resolve name to doid for 69999")
        << "an avatar whose name cannot be had does not join";
    EXPECT_EQ(facts.queries(284).size(), 2u);
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsLeaveStory, kGuest), "String:event 5 from 69201");
    EXPECT_EQ(facts.queries(285), (std::vector<std::string>{"storyoid=6700&storyhostdoid=69101&removedavatardoid=69201&"
                                                           "storymode=3&newtotalparticipants=2",
                                                           "storyoid=6700&storyhostdoid=69101&removedavatardoid=69201&"
                                                           "storymode=3&newtotalparticipants=2"}));
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsLeaveStory, kHost), "error:Cannot remove story host from story")
        << "the host stays";
    // Two facts came from the guest's departures and the third from the refused one, so this fact
    // alone does not prove that somebody left.
    EXPECT_EQ(facts.queries(285).size(), 3u) << "the departure fact goes out before the refusal";
    // The host still passes the participant check after the refused departure.
    EXPECT_EQ(post(s, StoryKitEventCheckpoint, kHost), "String:event 25 from 69101");
}

// Each participant holds its avatar's skill set and the story one of its host; each goes back
// with its holder.
TEST_F(StoryKitLivePobTest, ParticipantsAndTheHostHoldSkillSets)
{
    setProcessLimit(10);
    Story& s = start(6710);
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    // The host's participant, then the host's own for the limit.
    EXPECT_EQ(skills.loaded, (std::vector<u64>{kHost, kHost}));
    ASSERT_EQ(post(s, StoryKitEventGoLive).substr(0, 6), "String");
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    // Three sets for two avatars: the host's participant, the story's own set for the host, and
    // the guest.
    EXPECT_EQ(skills.liveAvatars(), (std::vector<u64>{kHost, kHost, kGuest}));
    ASSERT_EQ(post(s, StoryKitEventAvatarRequestsLeaveStory, kGuest), "String:event 5 from 69201");
    // Only the guest's set goes back when the guest leaves; both host sets stay until the story
    // stops.
    EXPECT_EQ(skills.released, std::vector<u64>{kGuest});
    stop(s);
    EXPECT_EQ(skills.liveAvatars(), std::vector<u64>{});
    EXPECT_EQ(skills.released, (std::vector<u64>{kGuest, kHost, kHost}));
}

// A join whose skill set cannot be loaded fails with the load's error and leaves no participant.
TEST_F(StoryKitLivePobTest, AJoinWithoutASkillSetFails)
{
    setProcessLimit(10);
    Story& s = start(6720);
    ASSERT_EQ(post(s, StoryKitEventGoLive).substr(0, 6), "String");
    // Makes the loads for the guest fail from the first one on, while the host's sets are already
    // loaded.
    skills.failFrom[kGuest] = 1;
    facts.facts.clear();
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "error:no skills for this avatar");
    EXPECT_TRUE(facts.queries(284).empty());
    // The proof that nothing was left behind: the avatar is unknown to the story, so its departure
    // is refused and, unlike the host's, sends no fact.
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsLeaveStory, kGuest),
              "error:Source Avatar 69201 is not a participant in story 6720");
    EXPECT_TRUE(facts.queries(285).empty());
    EXPECT_EQ(skills.liveAvatars(), (std::vector<u64>{kHost, kHost}));
}

// The host's participant and the host's own skill set are both needed to start.
TEST_F(StoryKitLivePobTest, AStoryHostWithoutSkillsAbortsTheStart)
{
    // `failingLoad` picks which of the host's two loads fails: 1 is the one for its participant, 2
    // the story's own.
    struct Case
    {
        int failingLoad;
        const char* line;
    };
    const Case cases[] = {
        {1, "StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to create av for story host 69101, aborting "
            "initialization"},
        {2, "StoryKitLivePob[poid=%llu]::avManOnlyInitialization: failed to load skillset for story host 69101, "
            "aborting initialization"},
    };
    u64 poid = 6730;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failingLoad);
        ++poid;
        skills.failFrom.clear();
        // The attempts add up over the rounds, so the failing one is set relative to those already
        // made. With n attempts so far, the load n + 1 or n + 2 fails.
        skills.failFrom[kHost] = skills.attempts(kHost) + c.failingLoad;
        TestLogCapture log(u"StoryKit");
        Story& s = start(poid);
        EXPECT_FALSE(s.live->isReady());
        EXPECT_EQ(s.started.errors, 1);
        EXPECT_NE(s.started.error.find("failed to init participants, aborting initialization"), std::string::npos)
            << s.started.error;
        std::string expected = c.line;
        // Puts the poid of this round into the pattern by hand, so that the whole line can be
        // compared.
        expected.replace(expected.find("%llu"), 4, std::to_string(poid));
        bool found = false;
        // Compares complete messages, because both cases end in the same general error and only
        // the full line tells which load failed.
        for (const auto& l : log.lines) found = found || NarrowText(l.message.c_str()) == expected;
        EXPECT_TRUE(found) << expected;
    }
}

// The host's limit is read from the skill set loaded at the start, not asked again.
TEST_F(StoryKitLivePobTest, TheHostLimitComesFromTheHostsSkillSet)
{
    setProcessLimit(10);
    skills.limit = 1;
    Story& s = start(6740);
    ASSERT_EQ(skills.loadedSets.size(), 2u);
    // Lowered after the start: were the limit asked again on going live, the event below would be
    // refused.
    skills.limit = 0;
    ASSERT_EQ(post(s, StoryKitEventGoLive), "String:event 16 from 0 StoryKitEventGoLive") << "the limit of the start";
    // Set 0 belongs to the host's participant and set 1 to the story itself. The limit must be
    // read once, and from set 1.
    EXPECT_EQ(skills.readFrom, std::vector<const PixSkillSet*>{skills.loadedSets[1]});
    // A story started now has a set with no room.
    Story& other = start(6741);
    EXPECT_EQ(post(other, StoryKitEventGoLive).substr(0, 6), "error:");
    // The second story loaded sets 2 and 3, so its own one is set 3 and not the set of the first
    // story.
    EXPECT_EQ(skills.readFrom.back(), skills.loadedSets[3]);
}

TEST_F(StoryKitLivePobTest, AStoppingStoryTakesNoEvents)
{
    Story& s = start(6800);
    // Taken before the stop, to stand for a caller that still holds the sink while the story goes
    // away.
    PixStoryEventSink* events = sink(s);
    stop(s);
    // The refusal is a null request and not one that fails later, so a caller has to check the
    // result before setting a requester on it.
    EXPECT_EQ(events->enqueueStoryEventRequest(StoryKitEventStoryBegin, 0, 0, 0, nullptr, nullptr), nullptr);
    EXPECT_FALSE(s.live->isReady());
}

TEST_F(StoryKitLivePobTest, ThePollTimerTakesAnActiveStoryWithoutBuoysBackToPreconfigured)
{
    setProcessLimit(10);
    Story& s = start(6900);
    ASSERT_EQ(post(s, StoryKitEventGoLive).substr(0, 6), "String");
    EXPECT_EQ(mode(6900), 3);
    // Ten steps of half a second give the poll timer five seconds of virtual time, in small steps
    // so that timers set on the way also run.
    for (int i = 0; i < 10; ++i) vq.advance(0.5);
    // The poll is never post-processed; the next event saves its mode.
    post(s, StoryKitEventStoryBegin);
    // The story has no buoys, so the poll has taken it out of live mode and given its count back.
    EXPECT_EQ(mode(6900), 1);
    EXPECT_EQ(StoryKitNumActiveStories(), 0u);
}

TEST_F(StoryKitLivePobTest, OldEventsAreReportedOncePerMinute)
{
    Story& s = start(7001);
    TestLogCapture log(u"StoryKit");
    // Makes a request old: it is queued first, then the clock jumps, and only then does it start.
    // Its age is therefore exactly `lateBy`. It must complete in every case, since being late is
    // only reported.
    auto runLate = [&](double lateBy) {
        PixTaskRequest* r = sink(s)->enqueueStoryEventRequest(StoryKitEventStoryTimer, 0, 0, 0, nullptr, nullptr);
        vq.clock.setTime(vq.clock.time() + lateBy);
        RecordingOutcome outcome;
        r->setRequester(&outcome);
        r->startRequest();
        pump();
        EXPECT_EQ(outcome.completes, 1);
    };
    runLate(11);
    EXPECT_EQ(log.count(u"(more than 10.000s)"), 1) << "an event 11 s old is reported and still runs";
    runLate(11);
    EXPECT_EQ(log.count(u"(more than 10.000s)"), 1) << "not again within a minute";
    // Nine seconds is below the limit of ten, so this one would not be reported at any time.
    runLate(9);
    vq.clock.setTime(vq.clock.time() + 60);
    // Since the first report 11 + 9 + 60 + 12 = 92 seconds have passed, more than the minute of
    // silence, so a second line appears.
    runLate(12);
    EXPECT_EQ(log.count(u"(more than 10.000s)"), 2);
}

TEST_F(StoryKitLivePobTest, AReloadEventReadsTheKitAgain)
{
    Story& s = start(7002);
    // Fetched once and used again after the reload, which therefore has to update the same object
    // and not replace it.
    auto* organizer = static_cast<PixOrganizerActivatablePob*>(s.live->getInterface(StringId(u"PixOrganizerActivatablePob"), 0));
    EXPECT_EQ(std::u16string(organizer->displayName()), u"Treasure Hunt");
    // Replaces the kit file under the same name. Only the organizer name differs, so the new name
    // can come from nothing but a second read.
    files.put(u"kits/hunt.zs",
              "return { MaxParticipants = 2, UniqueKeysLimit = 20, GenreScriptName = 'kits/genre.zs', "
              "OrganizerName = 'Ghost Hunt' }");
    post(s, StoryKitEventReloadStory);
    EXPECT_EQ(std::u16string(organizer->displayName()), u"Ghost Hunt");
    EXPECT_EQ(post(s, StoryKitEventStoryBegin), "String:event 2 from 0") << "the genre script still answers";
}

// With a group service, a story keeps its participants in "Story<poid>" and its buoys' group
// "StoryBuoys<poid>", and registers with them.
TEST_F(StoryKitLivePobTest, ParticipantsFollowTheStorysGroup)
{
    // A local of this test, which the story uses while it runs. That is why the story is stopped
    // explicitly at the end, before this goes away.
    RigGroupManager groups;
    SetGroupManager(env, &groups);
    // A guest who joined before a restart is taken back from the group.
    groups.groups.push_back(std::make_unique<RigGroup>(4100, u"Story7100", 7100));
    groups.groups.back()->members = {kGuest};
    setProcessLimit(10);
    Story& s = start(7100);
    ASSERT_TRUE(s.live->isReady()) << s.started.error;
    RigGroup* members = groups.byName(u"Story7100", 7100);
    ASSERT_NE(members, nullptr);
    // The stored member stays first and the host is added behind it; a group made anew would hold
    // the host alone.
    EXPECT_EQ(members->members, (std::vector<u64>{kGuest, kHost})) << "the host is made a member";
    // The id of the existing group is stored, which shows that it was found by name and owner and
    // not created a second time.
    EXPECT_EQ(stored(7100, u"ParticipantGroupOid"), u"4100");
    RigGroup* buoyGroup = groups.byName(u"StoryBuoys7100", 7100);
    ASSERT_NE(buoyGroup, nullptr) << "the buoy group is made";
    EXPECT_EQ(NarrowText(stored(7100, u"BuoyGroupOid").c_str()), std::to_string(buoyGroup->groupId()));
    // The guest never sent a join event in this test, so its place among the participants can come
    // only from the group.
    EXPECT_EQ(post(s, StoryKitEventCheckpoint, kGuest), "String:event 25 from 69201") << "a participant again";
    ASSERT_EQ(post(s, StoryKitEventGoLive).substr(0, 6), "String");
    // Host and guest fill the kit's two places, so members taken back from the group count towards
    // the limit.
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, 69301), "Number:10") << "two is the limit";
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsLeaveStory, kGuest), "String:event 5 from 69201");
    EXPECT_EQ(members->members, (std::vector<u64>{kHost}));
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, 69301), "Number:2");
    // Joining and leaving change the group as well as the story, so the group always shows who
    // would be taken back after a restart.
    EXPECT_EQ(members->members, (std::vector<u64>{kHost, 69301}));
    post(s, StoryKitEventResetProgress);
    EXPECT_EQ(members->members, (std::vector<u64>{kHost})) << "a reset keeps only the host";
    stop(s);
}

// From a fact about a participant to the genre script: the host's story-kit service matches it and
// delivers the event to the story, which registered with it at its start.
TEST_F(StoryKitLivePobTest, AFactAboutAParticipantReachesTheGenreScript)
{
    // The service accepts facts by the sender's address. This one accepts the loopback address
    // only, which is the address the fact below is sent from.
    struct Loopback final : PixStoryKitTrustedHosts
    {
        bool isTrustedHost(u32 address) override { return address == ParseInetAddr(u"127.0.0.1"); }
    } trusted;
    RigGroupManager groups;
    SetGroupManager(env, &groups);
    SetPobDirectory(env, &directory);
    FakeAvManService dobhome{u"dobhome"};
    dobhome.answer = u"<Answer><home>127.0.0.1:20480</home></Answer>";
    avMan.setAvManSessionFactory(u"dobhome", &dobhome);
    home.homes[7300] = avMan.addresses[0];
    // The descriptors are shared by the whole process, so the test starts from an empty set and
    // `cleanup` empties it again however the test ends.
    StoryEventTypeDescriptors().clearForTest();
    StoryEventTypeDescriptor clue = Descriptor(StoryKitEventCheckpoint, u"StoryKitEventCheckpoint", true);
    // Fact 500 is tied to the checkpoint event, and its parameter "av" names the source avatar.
    // The fact "500 0" with "av=69201" below therefore becomes a checkpoint event from the guest.
    clue.factId = 500;
    clue.parameterArray[0] = {StringId(u"av"), StoryEventParameterSourceAvatar, true};
    StoryEventTypeDescriptors().add(clue);
    StoryEventTypeDescriptors().add(
        Descriptor(StoryKitEventAvatarRequestsJoinStory, u"StoryKitEventAvatarRequestsJoinStory", true, true));
    PoxStoryKitService* service = NewStoryKitService();
    service->setAvManClientFactory(factory);
    service->setEnvironment(env);
    service->setEventQueue(vq.queue());
    service->setTrustedHosts(&trusted);
    service->setScheduler(fibers);
    // Puts the real service behind the fake host under the name the story looks for. This has to
    // happen before the story starts, because it registers during its start.
    avMan.setAvManSessionFactory(u"StoryKitService", service->sessionFactory());
    struct Cleanup
    {
        ~Cleanup() { StoryEventTypeDescriptors().clearForTest(); }
    } cleanup;
    files.put(u"kits/factkit.zs", "return { MaxParticipants = 3, UniqueKeysLimit = 20, GenreScriptName = 'kits/factgenre.zs' }");
    // The script answers a join with 2, the number expected below. For other events that have a
    // source avatar it stores the avatar's name as a story property, which leaves a trace the test
    // can find.
    files.put(u"kits/factgenre.zs",
              "function OnStoryEvent(e)\n"
              "  if e:id() == StoryKitEventAvatarRequestsJoinStory then return 2 end\n"
              "  local a = e:sourceAvatar()\n"
              "  if a then story:setProperty('checkpoint', a:avatarName()) a:release() end\n"
              "  return 'ok'\n"
              "end\n");
    setProcessLimit(10);
    Story& s = start(7300, u"kits/factkit.zs");
    // Checked with EXPECT and not ASSERT, so a failure here does not skip the stop and the
    // deletion at the end.
    EXPECT_TRUE(s.live->isReady()) << s.started.error;
    EXPECT_EQ(post(s, StoryKitEventGoLive), "String:ok");
    // The guest has to be a participant before the fact is sent, because the service matches facts
    // to a story through its participants.
    EXPECT_EQ(post(s, StoryKitEventAvatarRequestsJoinStory, kGuest), "Number:2");
    PoxHttpQuery q;
    q.setQueryString(u"av=69201");
    service->factSink()->onFact(u"dataWarehouseFactSender", MakeHostAddr(ParseInetAddr(u"127.0.0.1"), 0x6000), u"500 0", &q);
    // The fact is handled on the event queue and not within the call, so the clock is moved a
    // little and the queue is drained before looking for the result.
    vq.advance(0.1);
    pump();
    // Story properties are kept in the script's private data below a version and the story's own
    // poid.
    FakeOidpropNode* seen = oidprops.subtree(7300, u"/p_Standard/p_ScriptPrivateData").root.find(u"Version0/Story/7300/checkpoint");
    EXPECT_TRUE(seen != nullptr && std::u16string(seen->value_.chars()) == u"Bo Guest");
    stop(s);
    // Deleted after the story has stopped, since the story is registered with it until then.
    service->deleteMe();
}

}  // namespace
