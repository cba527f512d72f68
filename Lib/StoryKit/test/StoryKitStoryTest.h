// A story-kit live pob on fibers of a virtual queue, with kit scripts from memory, its properties
// in memory and recorders for what it sends; a genre script that answers every event with a text
// naming it.
#pragma once

#include "StoryKit/StoryKit.h"

#include "Pob/DeedLivePob.h"
#include "StoryKitTestRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>


// Runs whole stories against in-memory services and lets a test look at what they stored and sent.
// The fixture's constructor puts the fakes into the environment, start() makes a story through the
// registered factory and drives the queue until its start request ends, and post() sends it one
// event and turns the response into text. Stories of one test share the environment, properties,
// skill sets and directory. The destructor stops each story before deleting its record, then
// checks that the skill sets came back.
inline constexpr u64 kHost = 69101;
inline constexpr u64 kGuest = 69201;

// A kit whose genre script answers every event with a text naming it, and a number for joins.
inline const char* const kKconf =
    "return { MaxParticipants = 2, UniqueKeysLimit = 20, GenreScriptName = 'kits/genre.zs', "
    "OrganizerName = 'Treasure Hunt', KitDurationInDays = 0 }";
// The text is built in a fixed order: id, source, event name, colour. An unnamed event 7 from
// kGuest with colour=red gives "event 7 from 69201 colour=red"; without a source avatar the number
// is 0. A join event returns before any of this.
inline const char* const kGenre =
    "function OnStoryEvent(e)\n"
    "  if e:id() == StoryKitEventAvatarRequestsJoinStory then return answerJoin end\n"
    "  local source = e:sourceAvatar()\n"
    "  local from = 0\n"
    "  if source then from = source:id(); source:release() end\n"
    "  local text = 'event ' .. e:id() .. ' from ' .. from\n"
    "  if e:eventName() then text = text .. ' ' .. e:eventName() end\n"
    "  local args = e:extraArgs()\n"
    "  if args.colour then text = text .. ' colour=' .. args.colour end\n"
    "  return text\n"
    "end\n"
    "answerJoin = 2\n";

struct Story
{
    PoxPob* record = nullptr;
    PixLivePob* live = nullptr;
    RecordingOutcome started;
};

class StoryKitStoryTest : public ::testing::Test, public PobServices
{
protected:
    StoryKitStoryTest()
    {
        env->setVariable(EventQueueEnvName, vq.queue());
        SetDataWarehouseFactSender(env, &facts);
        SetSysMesgSender(env, &sysmesgs);
        // FixedSkillLimits has two service bases, so the cast picks the PixSkillsCache part of the
        // object for this variable; the manager part is registered separately below.
        env->setVariable(GetStringId(u"skillsCacheEnvName"), static_cast<PixSkillsCache*>(&skills), true);
        SetSkillsManager(env, &skills);
        env->setVariable(StoryEventSourceEnvName(), static_cast<PixStoryEventSource*>(&source), true);
        SetAvManClientFactory(env, factory);
        // Answers a name lookup from the avatardoid in its query. An avatar missing from names
        // gets a reply with an empty AvatarName, not an error.
        avPro.reply = [this](const FakeServiceCall& call) {
            PoxHttpQuery q;
            q.setQueryString(call.query.c_str());
            u64 doid = 0;
            q.numericValue(u"avatardoid", &doid);
            FakeAvManService::Reply r;
            auto it = names.find(doid);
            r.text = u"<Answer><AvatarName>" + (it != names.end() ? it->second : std::u16string()) + u"</AvatarName></Answer>";
            return r;
        };
        avMan.setAvManSessionFactory(u"AvPro", &avPro);
        // All four avatars live at the same address. 69999 has no entry in names, so it is the one
        // whose lookup gives an empty name.
        for (u64 doid : {kHost, kGuest, u64{69301}, u64{69999}}) home.homes[doid] = avMan.addresses[0];
        files.put(u"kits/hunt.zs", kKconf);
        files.put(u"kits/genre.zs", kGenre);
    }
    ~StoryKitStoryTest() override
    {
        // The record holds the live pob, and the live pob a clone of the record until it stops.
        for (auto& s : stories) {
            stop(*s);
            s->record->deleteMe();
        }
        // Every skill set a story or a participant loaded went back.
        EXPECT_EQ(skills.liveAvatars(), std::vector<u64>{});
        EXPECT_EQ(skills.released.size(), skills.loaded.size());
    }
    static const StringId& MaxStoriesName()
    {
        static const StringId name(u"MaxStoriesPerAvman");
        return name;
    }
    void setProcessLimit(u64 n) { env->setIntegerVariable(MaxStoriesName(), n, true); }

    // A story of the kit made by the registered factory and started.
    Story& start(u64 poid, const WChar* url = u"kits/hunt.zs", PobHostContext context = PobHostContextAvMan)
    {
        // The start request keeps a pointer to story->started, so the Story sits on the heap and
        // keeps its address when stories grows.
        auto story = std::make_unique<Story>();
        story->record = NewPob();
        story->record->setPoid(poid);
        story->record->setType(PobTypeStoryKitPob);
        story->record->setOwner(kHost);
        story->record->setUrl(url);
        PixLivePobFactory* factory = GetOrMakePobFactory(PobTypeStoryKitPob);
        EXPECT_NE(factory, nullptr);
        story->live = factory->newLivePob();
        story->record->setLivePob(story->live);
        // Listed before init() and the start request, so the story is already in its host's
        // directory while it starts.
        directory.pobs.push_back(story->record->pob());
        story->live->setPobHostContext(context);
        story->live->init(story->record->pob(), env, fibers, &oidprops, nullptr, &directory);
        PixTaskRequest* r = story->live->newStartOperatingRequest();
        r->setRequester(&story->started);
        r->startRequest();
        // Ends at the first completion or error, after at most 40 turns. The outcome is not
        // checked here: a test reads started to learn whether the story came up, and a failed one
        // is still kept for teardown.
        for (int i = 0; i < 40 && story->started.completes + story->started.errors == 0; ++i) vq.advance(0);
        stories.push_back(std::move(story));
        return *stories.back();
    }
    // Leaves the Story in stories, so the destructor stops it again even if a test has stopped it,
    // and that second stop must complete too.
    void stop(Story& s)
    {
        RecordingOutcome stopped;
        PixTaskRequest* r = s.live->newStopOperatingRequest();
        r->setRequester(&stopped);
        r->startRequest();
        for (int i = 0; i < 40 && stopped.completes + stopped.errors == 0; ++i) vq.advance(0);
        EXPECT_EQ(stopped.completes, 1);
        std::erase(directory.pobs, s.record->pob());
    }
    static PixStoryEventSink* sink(Story& s)
    {
        return static_cast<PixStoryEventSink*>(s.live->getInterface(StringId(u"PixStoryEventSink"), 0));
    }
    FakeOidpropSubtree& standard(u64 poid) { return oidprops.subtree(poid, u"/p_Standard"); }
    std::u16string stored(u64 poid, const std::u16string& key)
    {
        FakeOidpropNode* n = standard(poid).root.find(key);
        return n != nullptr && !n->value_.isNull() ? std::u16string(n->value_.chars()) : u"<none>";
    }
    int mode(u64 poid) { return std::stoi(NarrowText(stored(poid, u"StoryMode").c_str())); }

    // Runs one event to its end; the response's "StoryMasterResponse" as "String:..", "Number:.."
    // or "" (empty), or "error:<text>".
    std::string post(Story& s, u64 id, u64 source = 0, const WChar* args = nullptr)
    {
        PoxHttpQuery query;
        if (args != nullptr) query.setQueryString(args);
        PoXmlElement* response = NewXmlElement();
        response->setTag(u"Response");
        // The request works on query and response by pointer, so both stay alive until the loop
        // below has seen it end.
        PixTaskRequest* r = sink(s)->enqueueStoryEventRequest(id, source, 0, 0, &query, response);
        // No request means the sink did not take the event; the response is still ours to delete.
        if (r == nullptr) {
            response->deleteMe();
            return "refused";
        }
        RecordingOutcome outcome;
        r->setRequester(&outcome);
        r->startRequest();
        for (int i = 0; i < 40 && outcome.completes + outcome.errors == 0; ++i) vq.advance(0);
        std::string out;
        if (outcome.errors != 0) {
            out = "error:" + outcome.error;
        } else if (PoXmlElement* m = response->nthTagElement(u"StoryMasterResponse", 0)) {
            // String is looked for first. A master response with neither child leaves out empty,
            // unlike a missing one, which gives "no response".
            if (PoXmlElement* t = m->nthTagElement(u"String", 0)) out = "String:" + NarrowText(t->value()->stringValue());
            else if (PoXmlElement* n = m->nthTagElement(u"Number", 0)) out = "Number:" + NarrowText(n->value()->stringValue());
        } else {
            out = "no response";
        }
        response->deleteMe();
        return out;
    }

    // Members are built in this order: env is read from scripts, and files needs env, so scripts
    // has to come first.
    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    MemScriptAssets files{env, vq.queue()};
    FakeOidpropManager oidprops;
    RecordingFactSender facts;
    RecordingSysMesgs sysmesgs;
    FixedSkillLimits skills;
    RecordingStoryEventSource source;
    ListPobDirectory directory;
    std::vector<std::unique_ptr<Story>> stories;
    FakeAvManService avPro{u"AvPro"};
    std::map<u64, std::u16string> names{{kHost, u"Ann Host"}, {kGuest, u"Bo Guest"}, {69301, u"Cy Third"}};
};

