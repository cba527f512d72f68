// Script requests: Require with try-again and the chunk run again once what it required has loaded,
// require sets, reloads (by call and by broadcast), failed scripts and failed children, cancelling.
#include "ScriptEngineTestSupport.h"

#include "Broadcast/PoxBroadcaster1.h"
#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Fid/Fid.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PoEventScheduler.h"
#include "Script/PixScriptAssetManager.h"
#include "Script/ScriptAsset.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaRequestApi/Request.h"
#include "VirtualClock.h"

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each value is the state of one file alone; an asset combines it with its children's states in
// FakeAsset::state().
enum class FileState
{
    Loading,
    Loaded,
    Failed,
};

// One file shared by the assets made for its name. Tests keep a reference to it and change its
// text or state while requests wait, and the assets see the change at once because they hold a
// pointer, not a copy.
struct FakeFile
{
    std::string text;
    FileState state = FileState::Loading;
    int detail = 0;
    // Counts getAsset() calls for this name, so a test can tell a script that was asked for again
    // from one found among its parent's children.
    int gets = 0;
    // Counts isLoaded() calls on assets over this file, which stands for the number of polls. A
    // parent's isLoaded() reads its children through state(), so it raises the parent's count and
    // leaves theirs alone.
    int checks = 0;
};

class FakeAssetManager;

// A script asset over a file of the fake manager; children are kept here too.
class FakeAsset final : public ScriptAsset
{
public:
    FakeAsset(const StringId& name, FakeFile* file) : ScriptAsset(name), file_(file) {}

    bool isLoaded() override
    {
        ++file_->checks;
        return state() == FileState::Loaded;
    }
    bool isFailed() override { return state() == FileState::Failed; }
    int failureDetail() override { return file_->detail; }
    // Looks at the asset's own file alone, so the text of a loaded parent can be read while a
    // child is still loading. Before loading and after a failure the text is null and size() is 0.
    const char* text() override { return file_->state == FileState::Loaded ? file_->text.c_str() : nullptr; }
    u32 size() override { return file_->state == FileState::Loaded ? static_cast<u32>(file_->text.size()) : 0; }
    // Takes over the child. A second child of the same name is released on the spot, so the caller
    // must not use its pointer after this call but look the child up with findChild().
    void addChild(ScriptAsset* child) override
    {
        if (findChild(child->name()) != nullptr) {
            child->release();
            return;
        }
        children_.push_back(child);
    }
    ScriptAsset* findChild(const StringId& name) override
    {
        for (ScriptAsset* c : children_)
            if (c->name() == name) return c;
        return nullptr;
    }
    void addChildFrom(PixScriptAssetManager* manager, const StringId& name) override { addChild(manager->getAsset(name)); }
    // Ends the asset and its whole tree, children first. There is no reference count: one call
    // deletes the object, and the private destructor keeps other code from deleting it directly. A
    // second call on the same asset would touch freed memory.
    void release() override
    {
        for (ScriptAsset* c : children_) c->release();
        --live;
        delete this;
    }

    // Assets created by getAsset() and not yet released. It is static, so it outlives a single
    // test and SetUp() has to reset it.
    static int live;

private:
    ~FakeAsset() override = default;
    // The asset's own file decides first; once that is loaded, the first child in order of
    // addition that is not loaded decides. With parent.zs loaded and child.zs failed the result is
    // Failed. A loading child hides a failed one added after it until the first has loaded.
    FileState state()
    {
        if (file_->state != FileState::Loaded) return file_->state;
        for (ScriptAsset* c : children_) {
            auto* f = static_cast<FakeAsset*>(c);
            const FileState s = f->state();
            if (s != FileState::Loaded) return s;
        }
        return FileState::Loaded;
    }

    FakeFile* file_;
    std::vector<ScriptAsset*> children_;
};

int FakeAsset::live = 0;

class FakeAssetManager final : public PixScriptAssetManager
{
public:
    ScriptAsset* getAsset(const StringId& name) override
    {
        // An unknown name gets a new entry here, with empty text and in the Loading state, so a
        // script that no test set up keeps its request waiting instead of failing.
        FakeFile& f = files[std::u16string(name.chars())];
        ++f.gets;
        ++FakeAsset::live;
        // A new asset is made for each call, even for a repeated name. Two requests for one script
        // therefore share the FakeFile but have separate children, and each asset needs its own
        // release().
        return new FakeAsset(name, &f);
    }
    void purgeNonReferencedCache() override { ++purges; }

    FakeFile& file(const std::u16string& name, const std::string& text, FileState state)
    {
        // Replaces text and state but keeps detail and the counters of an existing entry. The
        // returned reference stays valid while more files are added, since std::map does not move
        // its elements.
        FakeFile& f = files[name];
        f.text = text;
        f.state = state;
        return f;
    }

    std::map<std::u16string, FakeFile> files;
    int purges = 0;
};

// One callback as it arrived. Callbacks of all three kinds go into one list, so tests can check
// their order as well as their number.
struct Heard
{
    std::string what;
    std::u16string name;
    void* userData;
    int code;
    std::u16string text;
    double number;
};

class RecordingUser final : public PixScriptEngineUser
{
public:
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override
    {
        // The result is kept as a number, so a script that returns a string is recorded as 0.
        heard.push_back({"complete", name.chars(), userData, 0, u"", static_cast<double>(result)});
    }
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override
    {
        // A null text is stored under a marker of its own, which keeps it apart from an empty
        // message.
        heard.push_back({"error", name.chars(), userData, code, text != nullptr ? text : u"<null>", 0});
    }
    void onScriptReload(StringId name, void* userData, ScriptValue result) override
    {
        heard.push_back({"reload", name.chars(), userData, 0, u"", static_cast<double>(result)});
    }
    int count(const std::string& what) const
    {
        int n = 0;
        for (const Heard& h : heard) n += h.what == what;
        return n;
    }
    std::vector<Heard> heard;
};

// Runs one engine against the fake manager, with polls driven by a virtual clock. Nothing that is
// scheduled runs until a test calls advance(), so a test can look at the state between two polls.
class ScriptRequests : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        FakeAsset::live = 0;
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        scheduler->setCapacity(64);
        queue = scheduler->eventQueue();
        start(u"System");
        PoxScriptLuaEngine1* e = NewScriptLuaEngine1();
        configure(e, u"Requests", 0, 0);
        // The queue and the asset manager are handed over before the engine goes to operating
        // mode, so both are in place when it starts.
        e->setEventQueue(queue);
        e->setScriptAssetManager(&assets);
        e->setRunMode(RunModeOperating);
        engines.push_back(e);
        engine = e->myScriptEngine();
    }
    void TearDown() override
    {
        // The fixture's teardown comes first: the asset count is checked after it, when the engine
        // should have given up its assets, and the scheduler goes last because the engine was
        // given its queue.
        ScriptEngineFixture::TearDown();
        EXPECT_EQ(FakeAsset::live, 0) << "every asset is released";
        scheduler->deleteMe();
    }
    // Lets every poll due within the next seconds run.
    void advance(double seconds)
    {
        const double end = clock.now + seconds;
        while (clock.now < end) {
            clock.now += 0.25;
            scheduler->runDueEvents();
        }
    }
    // startRequest() makes the first attempt before it returns: with a loaded file the callback
    // has already been heard when this function returns. The caller has to cancel the request it
    // gets.
    PixTaskRequest* request(const WChar* name)
    {
        PixTaskRequest* r = engine->newGetAndExecuteScriptRequest(StringId(name), &user, &cookie);
        r->startRequest();
        return r;
    }

    VirtualClock clock{10.0};
    PoEventScheduler* scheduler = nullptr;
    PiEventQueue* queue = nullptr;
    FakeAssetManager assets;
    RecordingUser user;
    // Its address serves as the user data, which lets a test check that the same pointer comes
    // back.
    int cookie = 0;
    PixScriptEngine* engine = nullptr;
};

TEST_F(ScriptRequests, RequireWaitsForItsScriptAndTheChunkRunsAgain)
{
    // Runs is raised before Require, so it counts how often the chunk was entered, also when
    // Require breaks it off. The first run stops at Require and the second gets through, giving
    // Runs = 2 and a result of 4 * 10 = 40.
    assets.file(u"main.zs", "Runs = (Runs or 0) + 1 Require('lib.zs') return LibValue * 10", FileState::Loaded);
    FakeFile& lib = assets.file(u"lib.zs", "LibValue = 4 return 'lib'", FileState::Loading);
    TestLogCapture log;
    PixTaskRequest* r = request(u"main.zs");
    EXPECT_EQ(log.count(u"Created read request for script main.zs", 5), 1);
    EXPECT_EQ(log.count(u"internalRequireImpl returning LUA_EAGAIN for script lib.zs", 5), 1);
    EXPECT_EQ(log.count(u"Received LUA_EAGAIN while executing script main.zs", 5), 1);
    EXPECT_TRUE(user.heard.empty());
    advance(5);
    EXPECT_TRUE(user.heard.empty()) << "nothing runs while the required script is loading";
    // Twenty steps of the clock have passed, yet the count is still 1: polling looks at the assets
    // and does not run the chunk.
    EXPECT_EQ(static_cast<int>(engine->getGlobal("Runs")), 1);
    lib.state = FileState::Loaded;
    advance(5);
    ASSERT_EQ(user.heard.size(), 1u);
    EXPECT_EQ(user.heard[0].what, "complete");
    EXPECT_EQ(user.heard[0].name, u"main.zs");
    EXPECT_EQ(user.heard[0].userData, &cookie);
    EXPECT_EQ(user.heard[0].number, 40);
    EXPECT_EQ(static_cast<int>(engine->getGlobal("Runs")), 2);
    // The chunk ran Require twice, but the second run did not go back to the manager for lib.zs.
    EXPECT_EQ(lib.gets, 1) << "the required script is asked for once";
    advance(10);
    EXPECT_EQ(user.heard.size(), 1u) << "a finished request stops polling";
    r->cancelRequest();
}

// An asset's chunk is compiled once and run again for every request while its text stays the
// same: its top level runs each time and each run is logged; a changed text is compiled anew.
TEST_F(ScriptRequests, AnAssetsChunkIsCompiledOnceUntilItsTextChanges)
{
    // Runs is a global of the engine's state and lives on between requests, so the three runs of
    // item.zs return 10, 20 and 30. That shows the top level really ran each time and no earlier
    // result was reused.
    FakeFile& item = assets.file(u"item.zs", "Runs = (Runs or 0) + 1 return Runs * 10", FileState::Loaded);
    assets.file(u"other.zs", "return 5", FileState::Loaded);
    PoxScriptLuaEngine1* e = engines.back();
    TestLogCapture log;
    std::vector<PixTaskRequest*> requests;
    for (const WChar* name : {u"item.zs", u"item.zs", u"other.zs", u"item.zs"})
        requests.push_back(request(name));
    ASSERT_EQ(user.count("complete"), 4);
    EXPECT_EQ(user.heard[0].number, 10);
    EXPECT_EQ(user.heard[1].number, 20);
    EXPECT_EQ(user.heard[2].number, 5);
    EXPECT_EQ(user.heard[3].number, 30);
    EXPECT_EQ(e->assetChunksCompiled(), 2u) << "one compilation per asset text";
    EXPECT_EQ(log.count(u"Successfully executed script item.zs", 4), 3);
    // The name stays the same and just the text differs, so a chunk kept by name alone would
    // return 40 here.
    item.text = "return 'changed'";
    requests.push_back(request(u"item.zs"));
    ASSERT_EQ(user.count("complete"), 5);
    EXPECT_EQ(user.heard[4].number, 0) << "the new text ran: a string, not a number";
    // The changed text does not touch Runs, so it stays at 3 from the earlier runs.
    EXPECT_EQ(static_cast<int>(engine->getGlobal("Runs")), 3);
    EXPECT_EQ(e->assetChunksCompiled(), 3u);
    // A text that does not compile is reported each time and keeps nothing.
    item.text = "return {";
    // Both requests have to report the error themselves. The compilation count stays at 3, so a
    // failed attempt is not counted.
    requests.push_back(request(u"item.zs"));
    requests.push_back(request(u"item.zs"));
    EXPECT_EQ(user.count("error"), 2);
    EXPECT_EQ(e->assetChunksCompiled(), 3u);
    for (PixTaskRequest* r : requests)
        r->cancelRequest();
}

TEST_F(ScriptRequests, EachPollWaitsLessThanASecondLongerThanTheOneBefore)
{
    FakeFile& slow = assets.file(u"slow.zs", "return 1", FileState::Loading);
    PixTaskRequest* r = request(u"slow.zs");
    // The first check is made inside startRequest(), before the clock has moved.
    EXPECT_EQ(slow.checks, 1);
    // Delays of 0.1 s plus up to one more second per poll: at least seven more polls in 30 s.
    advance(30);
    // In the slowest case the delays are 1.1, 2.1 and so on up to 7.1 s, 28.7 s in all. Even when
    // each poll is put off to the next quarter second, the seventh falls at 29.75 s, which makes
    // eight checks with the first one.
    EXPECT_GE(slow.checks, 8);
    EXPECT_LE(slow.checks, 300) << "the delay only grows";
    slow.state = FileState::Loaded;
    const int before = slow.checks;
    // The delay under way can have grown to about 8 s, so a shorter wait than this could end
    // before the next poll.
    advance(10);
    EXPECT_GT(slow.checks, before);
    EXPECT_EQ(user.count("complete"), 1) << "the script ran within the next delay";
    r->cancelRequest();
}

TEST_F(ScriptRequests, ReloadRunsTheScriptAgainAndReportsAReload)
{
    assets.file(u"main.zs", "Count = (Count or 0) + 1 return Count", FileState::Loaded);
    // Not yet published in the environment, so the first engine is reloaded by a direct call and
    // not by a broadcast.
    PoxBroadcaster1* broadcaster = NewBroadcaster1();
    broadcaster->setRunMode(RunModeOperating);
    PixTaskRequest* r = request(u"main.zs");
    ASSERT_EQ(user.count("complete"), 1);
    EXPECT_EQ(user.heard.back().number, 1);
    engine->reloadAssets();
    EXPECT_GE(assets.purges, 2);
    // A reload is carried out by the queue, so the clock has to move before the user hears of it.
    advance(3);
    ASSERT_EQ(user.count("reload"), 1);
    // Count goes from 1 to 2 in the same state, which shows that a reload runs the script again
    // without clearing its globals. The user hears onScriptReload and no second completion.
    EXPECT_EQ(user.heard.back().number, 2);
    EXPECT_EQ(user.count("complete"), 1);
    // The broadcast command does the same; the engine registered when it started, so start a
    // listening engine now that the broadcaster is published.
    env->setVariable(BroadcasterEnvName, broadcaster);
    PoxScriptLuaEngine1* listening = NewScriptLuaEngine1();
    configure(listening, u"Listening", 0, 0);
    listening->setEventQueue(queue);
    listening->setScriptAssetManager(&assets);
    listening->setRunMode(RunModeOperating);
    engines.push_back(listening);
    // A user of its own keeps the listening engine's callbacks apart from those of the first
    // engine.
    RecordingUser other;
    PixTaskRequest* r2 = listening->myScriptEngine()->newGetAndExecuteScriptRequest(StringId(u"main.zs"), &other, nullptr);
    r2->startRequest();
    ASSERT_EQ(other.count("complete"), 1);
    static const WChar kCommand[] = u"reloadAssets";
    static const WChar kOther[] = u"purgeCachedAssets";
    const auto send = [&](const WChar* text) { broadcaster->broadcastMessage(BroadcastTextWord(text), 0); };
    send(kOther);
    advance(3);
    EXPECT_EQ(other.count("reload"), 0) << "other broadcast texts are ignored";
    send(kCommand);
    advance(3);
    EXPECT_EQ(other.count("reload"), 1);
    // The listening engine has its own globals: its first run set Count to 1 and the reload makes
    // it 2, whatever the first engine has counted.
    EXPECT_EQ(other.heard.back().number, 2);
    // Both requests are cancelled while their users still exist, then the listening engine is
    // stopped, and after that the broadcaster is taken out of the environment and frozen. The
    // engine is thus gone before what it listens to.
    r2->cancelRequest();
    r->cancelRequest();
    stop(listening);
    env->setVariable(BroadcasterEnvName, nullptr, true);
    broadcaster->setRunMode(RunModeFrozen);
}

TEST_F(ScriptRequests, FailuresReachTheUserWithTheirCode)
{
    // The detail given here comes back as the error code 1, with the matching text.
    assets.file(u"broken.zs", "", FileState::Failed).detail = 1;
    assets.file(u"bad.zs", "error('bad script')", FileState::Loaded);
    assets.file(u"parent.zs", "Require('child.zs') return 1", FileState::Loaded);
    FakeFile& child = assets.file(u"child.zs", "", FileState::Loading);
    TestLogCapture log;
    PixTaskRequest* broken = request(u"broken.zs");
    ASSERT_EQ(user.heard.size(), 1u);
    EXPECT_EQ(user.heard[0].what, "error");
    EXPECT_EQ(user.heard[0].code, 1);
    EXPECT_EQ(user.heard[0].text, u"Error opening file");
    EXPECT_EQ(log.count(u"Script asset broken.zs (or one of its children) was purged", 4), 1);

    PixTaskRequest* bad = request(u"bad.zs");
    ASSERT_EQ(user.heard.size(), 2u);
    EXPECT_EQ(user.heard[1].what, "error");
    // An error raised by the script itself carries code 0, and its text holds the Lua message. The
    // test searches for a part of it because Lua may put the position in front.
    EXPECT_EQ(user.heard[1].code, 0);
    EXPECT_NE(user.heard[1].text.find(u"bad script"), std::u16string::npos);
    EXPECT_EQ(log.count(u"Error while executing script bad.zs", 3), 1);

    PixTaskRequest* parent = request(u"parent.zs");
    EXPECT_EQ(user.heard.size(), 2u);
    // The file of parent.zs stays loaded. Its asset turns to Failed through the child, so the
    // error arrives under the parent's name.
    child.state = FileState::Failed;
    advance(5);
    ASSERT_EQ(user.heard.size(), 3u);
    EXPECT_EQ(user.heard[2].what, "error");
    EXPECT_EQ(user.heard[2].name, u"parent.zs");
    advance(10);
    EXPECT_EQ(user.heard.size(), 3u) << "a failed request stops";
    for (PixTaskRequest* r : {broken, bad, parent}) r->cancelRequest();
}

TEST_F(ScriptRequests, ARequireSetWaitsForAllItsScriptsAtOnce)
{
    // Inside a set, Require does not break the chunk off at the first missing script. Both names
    // are asked for in one run and the wait starts for them together, so the chunk runs twice in
    // all and not once more per script.
    assets.file(u"set.zs",
                "Runs = (Runs or 0) + 1 "
                "BeginRequireSet() Require('a.zs') Require('b.zs') EndRequireSet() "
                "return LibA + LibB",
                FileState::Loaded);
    FakeFile& a = assets.file(u"a.zs", "LibA = 1", FileState::Loading);
    FakeFile& b = assets.file(u"b.zs", "LibB = 2", FileState::Loading);
    TestLogCapture log;
    PixTaskRequest* r = request(u"set.zs");
    EXPECT_EQ(a.gets, 1);
    EXPECT_EQ(b.gets, 1) << "both scripts of the set are asked for in the first run";
    EXPECT_EQ(log.count(u"BeginRequireSet called from lua_State", 4), 1);
    EXPECT_EQ(log.count(u"requireStack_ is 1", 4), 1);
    EXPECT_EQ(log.count(u"Received LUA_EAGAIN while executing script set.zs", 5), 1);
    // With a.zs loaded, state() goes on to b.zs and still returns Loading, so the chunk is not run
    // again yet.
    a.state = FileState::Loaded;
    advance(5);
    EXPECT_EQ(static_cast<int>(engine->getGlobal("Runs")), 1) << "one script of the set is still loading";
    b.state = FileState::Loaded;
    advance(5);
    ASSERT_EQ(user.heard.size(), 1u);
    EXPECT_EQ(user.heard[0].what, "complete");
    EXPECT_EQ(user.heard[0].number, 3);
    EXPECT_EQ(static_cast<int>(engine->getGlobal("Runs")), 2);
    r->cancelRequest();
}

TEST_F(ScriptRequests, AnUnclosedSetEndsWithItsChunk)
{
    // The error leaves the set without its EndRequireSet(). If the engine kept it open, the
    // Require in later.zs would count as part of a set and the chunk would go on to return 5
    // without slow.zs.
    assets.file(u"open.zs", "BeginRequireSet() error('left the set open')", FileState::Loaded);
    assets.file(u"later.zs", "Require('slow.zs') return 5", FileState::Loaded);
    FakeFile& slow = assets.file(u"slow.zs", "", FileState::Loading);
    PixTaskRequest* open = request(u"open.zs");
    ASSERT_EQ(user.count("error"), 1);
    PixTaskRequest* later = request(u"later.zs");
    EXPECT_EQ(user.heard.size(), 1u) << "outside a set the missing script still makes the chunk wait";
    slow.state = FileState::Loaded;
    advance(5);
    ASSERT_EQ(user.count("complete"), 1);
    EXPECT_EQ(user.heard.back().number, 5);
    open->cancelRequest();
    later->cancelRequest();
}

TEST_F(ScriptRequests, CancellingFromTheUsersCallbackIsSafe)
{
    assets.file(u"main.zs", "return 7", FileState::Loaded);
    // Cancels its request from inside the callback, while the engine is still in the middle of
    // delivering the result.
    struct CancellingUser final : PixScriptEngineUser
    {
        void onGetAndExecuteScriptComplete(StringId, void*, ScriptValue result) override
        {
            value = static_cast<int>(result);
            request->cancelRequest();
        }
        void onGetAndExecuteScriptError(StringId, void*, int, const WChar*) override {}
        void onScriptReload(StringId, void*, ScriptValue) override {}
        PixTaskRequest* request = nullptr;
        int value = 0;
    } cancelling;
    PixTaskRequest* r = engine->newGetAndExecuteScriptRequest(StringId(u"main.zs"), &cancelling, nullptr);
    // Has to be set before startRequest(), because the script is loaded and the callback runs
    // inside that call. The request is cancelled there, so r is not used afterwards.
    cancelling.request = r;
    r->startRequest();
    EXPECT_EQ(cancelling.value, 7);
    advance(3);
    engine->reloadAssets();  // the cancelled request is gone from the engine's list
    advance(3);
    EXPECT_EQ(cancelling.value, 7);
}

TEST_F(ScriptRequests, RequireOutsideARequestAndUnsafeNamesAreErrors)
{
    TestLogCapture log;
    // Run directly, the chunk belongs to no request that could wait and run it again, so Require
    // ends in a runtime error instead of try-again.
    EXPECT_EQ(engine->runBuffer("Require('x.zs')", 0, "direct"), ScriptStatusRuntimeError);
    EXPECT_EQ(log.count(u"requireImpl propagating error"), 1);
    assets.file(u"escape.zs", "Require('../outside.zs') return 1", FileState::Loaded);
    PixTaskRequest* r = request(u"escape.zs");
    ASSERT_EQ(user.count("error"), 1);
    EXPECT_EQ(log.count(u"Require: script name refused: ../outside.zs", 3), 1);
    // 300 characters are over the limit of 255, so the name is refused with a message of its own.
    std::string longName(300, 'n');
    EXPECT_EQ(engine->runBuffer(("Require('" + longName + "')").c_str(), 0, "long"), ScriptStatusRuntimeError);
    EXPECT_EQ(log.count(u"Require: script name longer than 255 characters refused", 3), 1);
    r->cancelRequest();
}

}  // namespace

// A user of the system fid hears its script under the request's own global causality, also when
// the result arrives later from a poll; a request without a user takes none.
TEST_F(ScriptRequests, SystemFidUsersAreNotifiedUnderTheRequestsCausality)
{
    // Notes which causality is current while the callback runs. It has to be read there, since the
    // one around the caller is current again afterwards.
    class CausalityUser final : public PixScriptEngineUser
    {
    public:
        void onGetAndExecuteScriptComplete(StringId, void*, ScriptValue) override
        {
            PixCausalityRef* current = GetCurrentCausality();
            seen = current != nullptr ? current->causality() : nullptr;
            ++completes;
        }
        void onGetAndExecuteScriptError(StringId, void*, int, const WChar*) override {}
        void onScriptReload(StringId, void*, ScriptValue) override {}
        PixCausalityRef* seen = nullptr;
        int completes = 0;
    };
    PixCausalityScheduler* causalities = nullptr;
    PixCausalityReport* report = nullptr;
    PixCausalityFactory* factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &causalities, &report);
    PixCausalityScheduler* previous = GetGlobalCausalityScheduler();
    SetGlobalCausalityScheduler(causalities);
    {
        // Compares by causality() and not by the current reference itself, as different references
        // can stand for the same causality. Null means that none is current.
        const auto canonical = [] {
            PixCausalityRef* current = GetCurrentCausality();
            return current != nullptr ? current->causality() : nullptr;
        };
        PixCausalityRef* const before = canonical();
        FakeFile& file = assets.file(u"later.zs", "return 1", FileState::Loading);
        CausalityUser heard;
        PixTaskRequest* r = nullptr;
        PixCausalityRef* starter = nullptr;
        {
            // Started inside a causality of its own: the polls it schedules would carry that one.
            FidSystemScope system;
            AutoCausality around(factory, u"starter");
            starter = canonical();
            r = engine->newGetAndExecuteScriptRequest(StringId(u"later.zs"), &heard, nullptr);
            r->startRequest();
        }
        // A global reference taken under another name; its causality() is what the user should
        // have seen, so the name does not matter for the comparison.
        PixCausalityRef* expected = causalities->globalRef(u"probe");
        file.state = FileState::Loaded;
        PixCausalityRef* other = nullptr;
        {
            // The poll runs inside another causality; the user still hears under the request's.
            AutoCausality around(factory, u"other");
            other = canonical();
            advance(2);
            EXPECT_EQ(canonical(), other) << "the causality around the poll is current again";
        }
        // The result must match neither the causality the request was started in nor the one
        // around the poll. Comparing with just one of them would let the other slip through.
        ASSERT_EQ(heard.completes, 1);
        EXPECT_NE(heard.seen, nullptr);
        EXPECT_NE(heard.seen, other);
        EXPECT_NE(heard.seen, starter);
        EXPECT_EQ(heard.seen, expected->causality());
        EXPECT_EQ(canonical(), before);
        // The reference and the request are given up inside the block, while the user and the
        // factory still exist.
        expected->release();
        r->cancelRequest();
    }
    // The earlier scheduler is put back before the factory is deleted, so the global pointer does
    // not keep pointing to the one that came with this factory.
    SetGlobalCausalityScheduler(previous);
    factory->deleteMe();
}
