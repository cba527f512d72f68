// Trampolines and script read requests on the kernel's script engine: a script event handler run by
// the event queue, a script request driven by program code, the single delete through the
// collector, engines that stop with trampolines left, and ScriptEngineReadRequest completing and
// failing.
#include "ScriptEngineTestSupport.h"

#include "EventApi/PiEventQueue.h"
#include "EventApi/PoEventScheduler.h"
#include "Script/LuaTramp.h"
#include "Script/PixScriptAssetManager.h"
#include "Script/ScriptAsset.h"
#include "Script/ScriptEngineTaskAdapter.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaRequestApi/Request.h"
#include "VirtualClock.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// Keeps just the low byte of each character, so the result is faithful for ASCII text alone. A
// null pointer reads as an empty string, so a check against "" accepts both a null and an empty
// name.
std::string Utf8(const WChar* text)
{
    std::string r;
    for (; text != nullptr && *text; ++text) r += static_cast<char>(*text);
    return r;
}

// A script file: its text, and whether it has loaded or failed (with the failure detail).
struct File
{
    std::string text;
    bool loaded = false;
    bool failed = false;
    int detail = 0;
};

// A view of one File record that it does not own. Each query reads the record afresh, so a test
// can flip loaded after a request has started and the asset reports the change.
class FileAsset final : public ScriptAsset
{
public:
    FileAsset(const StringId& name, File* file) : ScriptAsset(name), file_(file) {}
    bool isLoaded() override { return file_->loaded; }
    bool isFailed() override { return file_->failed; }
    int failureDetail() override { return file_->detail; }
    // Text and size are offered only once the file has loaded; before that they are null and 0,
    // even though the record already holds the script.
    const char* text() override { return file_->loaded ? file_->text.c_str() : nullptr; }
    u32 size() override { return file_->loaded ? static_cast<u32>(file_->text.size()) : 0; }
    // The asset ends itself here. The private destructor stops code outside the class from
    // deleting it directly or making one on the stack.
    void release() override { delete this; }

private:
    ~FileAsset() override = default;
    File* file_;
};

class FileAssets final : public PixScriptAssetManager
{
public:
    // An unknown name gets a default record, neither loaded nor failed, so it looks like a file
    // still on its way. The map keeps its entries at fixed addresses, so the pointer handed to the
    // asset stays valid when further files are added.
    ScriptAsset* getAsset(const StringId& name) override { return new FileAsset(name, &files[Utf8(name.chars())]); }
    void purgeNonReferencedCache() override {}
    std::map<std::string, File> files;
};

// Counts both outcomes separately, so a test can tell a missing report from a doubled one.
// lastCode starts at -1 because 0 is a code the failure cases really expect.
class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override { ++completes; }
    void onRequestError(int code, const WChar* text) override
    {
        ++errors;
        lastCode = code;
        lastText = Utf8(text);
    }
    int completes = 0;
    int errors = 0;
    int lastCode = -1;
    std::string lastText;
};

class TrampolineOnEngine : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        // Counts are compared with this starting value, not with zero, and it is read before this
        // fixture's script engine is created.
        baseline = LuaTramp::liveCount();
        scheduler = NewEventScheduler();
        scheduler->setTimeClock(&clock);
        scheduler->setCapacity(64);
        queue = scheduler->eventQueue();
        start(u"System");
        PoxScriptLuaEngine1* e = NewScriptLuaEngine1();
        configure(e, u"Scripts", 0, 0);
        e->setEventQueue(queue);
        e->setScriptAssetManager(&assets);
        e->setRunMode(RunModeOperating);
        // Engines in this list are stopped by the base fixture, which is why a test whose engine
        // has lost its memory must take it out again.
        engines.push_back(e);
        scripts = e;
        engine = e->myScriptEngine();
    }
    void TearDown() override
    {
        // The base tear-down has to come first: stopping the engines is what deletes the remaining
        // trampolines, so the count is right only afterwards. The scheduler goes last because the
        // engine was given its queue.
        ScriptEngineFixture::TearDown();
        EXPECT_EQ(LuaTramp::liveCount(), baseline) << "every trampoline is deleted";
        scheduler->deleteMe();
    }
    // A failed assertion here returns from this helper only; the calling test goes on.
    void run(const char* code) { ASSERT_EQ(engine->runBuffer(code, 0, "test"), 0) << code; }
    // The object of a user-data field of a global table.
    void* field(const char* table, const char* name)
    {
        // The tag is not checked and the address comes back untyped, so the caller must cast it to
        // the interface that the field is named after.
        const ScriptValue v = engine->getGlobal(table).get(ScriptValue(name));
        EXPECT_TRUE(v.isUserData()) << table << "." << name;
        return static_cast<void*>(v);
    }
    std::string global(const char* name) { return TextOf(engine->getGlobal(name)); }
    void advance(double seconds)
    {
        // Time moves in quarter-second steps with the due events run after each one, so an event
        // that schedules a follow-up can have it run within the same call. From 10.0, advance(1)
        // runs the events at 10.25, 10.5, 10.75 and 11.0.
        const double end = clock.now + seconds;
        while (clock.now < end) {
            clock.now += 0.25;
            scheduler->runDueEvents();
        }
    }

    int baseline = 0;
    VirtualClock clock{10.0};
    PoEventScheduler* scheduler = nullptr;
    PiEventQueue* queue = nullptr;
    FileAssets assets;
    PoxScriptLuaEngine1* scripts = nullptr;
    PixScriptEngine* engine = nullptr;
};

TEST_F(TrampolineOnEngine, ScriptEventHandlerRunsFromTheQueue)
{
    run("h = DeriveFromPiEventHandler{ onEvent = function(self, id) seen = id; self.count = (self.count or 0) + 1 end,"
        "                              name = function(self) return 'door handler' end }");
    auto* handler = static_cast<PiEventHandler*>(field("h", "PiEventHandler"));
    // Due at 10.5 on a clock that starts at 10.0, so the second of the four steps below reaches
    // it. The two later steps would expose a handler that is run again.
    const unsigned first = queue->addEventWithDelay(handler, 0.5);
    advance(1);
    // The script receives the very id the queue returned to the caller.
    EXPECT_EQ(engine->getGlobal("seen").toUint64(), first);
    EXPECT_EQ(static_cast<int>(engine->getGlobal("h").get(ScriptValue("count"))), 1);
    EXPECT_EQ(Utf8(handler->name()), "door handler");
    EXPECT_EQ(LuaTramp::liveCount(), baseline + 1);
}

TEST_F(TrampolineOnEngine, GlobalFunctionStandsInForAMissingField)
{
    run("h = DeriveFromPiEventHandler{}; function onEvent(...) argc = arg.n; first = arg[1] end");
    static_cast<PiEventHandler*>(field("h", "PiEventHandler"))->onEvent(33);
    // One argument, not two: the global function is called without the table as self, so the event
    // id is its first argument.
    EXPECT_EQ(static_cast<int>(engine->getGlobal("argc")), 1);
    EXPECT_EQ(static_cast<int>(engine->getGlobal("first")), 33);
}

TEST_F(TrampolineOnEngine, ScriptRequestDrivenByProgramCode)
{
    run("r = DeriveFromPixRequest{ startRequest = function(self) state = 'started' end,"
        "                          cancelRequest = function(self) state = 'cancelled' end }");
    auto* request = static_cast<PixRequest*>(field("r", "PixRequest"));
    request->startRequest();
    EXPECT_EQ(global("state"), "started");
    request->cancelRequest();
    EXPECT_EQ(global("state"), "cancelled");
}

TEST_F(TrampolineOnEngine, ErrorInTheScriptFunctionIsLoggedAndYieldsNil)
{
    TestLogCapture log;
    run("h = DeriveFromPiEventHandler{ name = function(self) error('no name') end }");
    // The script error does not escape to the program caller; the call returns normally, and the
    // log is the sign that something failed.
    EXPECT_EQ(Utf8(static_cast<PiEventHandler*>(field("h", "PiEventHandler"))->name()), "");
    EXPECT_GE(log.count(u"Error calling Lua function"), 1);
}

TEST_F(TrampolineOnEngine, DeletedOnceByExplicitCallAndCollector)
{
    // keep holds the interface face of the trampoline, which gives the script a second way to name
    // the object once the table has gone.
    run("h = DeriveFromPiEventHandler{}; keep = h.PiEventHandler");
    EXPECT_EQ(LuaTramp::liveCount(), baseline + 1);
    run("DeleteTrampPiEventHandler(h.OrigLuaTrampForPiEventHandler)");
    EXPECT_EQ(LuaTramp::liveCount(), baseline);
    // The object is already deleted, so this repeated delete and the later collection of the table
    // must both change nothing. A second count would show as baseline - 1.
    run("DeleteTrampPiEventHandler(keep); h = nil; keep = nil");
    engine->requestGarbageCollection();
    run("x = 1");  // the collection runs at the next allocation check
    EXPECT_EQ(LuaTramp::liveCount(), baseline);

    // Clearing this one field is enough to end the trampoline: its user data is the one whose
    // collection deletes it, while keep and the interface field still hold the same address
    // without keeping it alive.
    run("h = DeriveFromPiEventHandler{}; keep = h.PiEventHandler; h.OrigLuaTrampForPiEventHandler = nil");
    engine->requestGarbageCollection();
    run("y = {}");
    EXPECT_EQ(LuaTramp::liveCount(), baseline);
    run("DeleteTrampPiEventHandler(keep)");
    EXPECT_EQ(LuaTramp::liveCount(), baseline);
}

TEST_F(TrampolineOnEngine, StoppedEngineLeavesNoTrampoline)
{
    run("a = DeriveFromPiEventHandler{}; b = DeriveFromPixRequest{}");
    EXPECT_EQ(LuaTramp::liveCount(), baseline + 2);
    // Stopping the engine deletes the trampolines its state still holds.
    stop(scripts);
    scripts = nullptr;
    EXPECT_EQ(LuaTramp::liveCount(), baseline);
}

// A system object holds the trampoline of a domain's engine; the domain ends without its engine
// stopping. The trampoline, kept in the system heap, turns inert: its engine and state are gone.
TEST_F(TrampolineOnEngine, ATrampolineOfAnEndedDomainTurnsInert)
{
    unsigned fid = 0;
    PoxScriptLuaEngine1* doomed = startInDomain(u"Doomed", &fid);
    PixScriptEngine* e = doomed->myScriptEngine();
    ASSERT_EQ(e->runBuffer("h = DeriveFromPiEventHandler{ onEvent = function(self, id) seen = id end,"
                           "  name = function() return 'door' end }",
                           0, "doomed"),
              0);
    // Read through the doomed engine itself, since the field helper looks only in the fixture's
    // own engine.
    auto* handler = static_cast<PiEventHandler*>(static_cast<void*>(e->getGlobal("h").get(ScriptValue("PiEventHandler"))));
    EXPECT_EQ(FidManagerFidIdFromAddress(handler), FidIdSystem) << "made in the system heap";
    EXPECT_NE(FidManagerFidIdFromAddress(e), FidIdSystem);
    EXPECT_EQ(Utf8(handler->name()), "door");
    // Taken as a starting value because inert trampolines may remain from earlier tests; the count
    // is not reset between them.
    const int inert = LuaTramp::inertCount();
    // The dead engine is never stopped (its memory is gone).
    engines.erase(std::find(engines.begin(), engines.end(), doomed));
    FidProcessManager()->terminateFid(fid);
    EXPECT_EQ(LuaTramp::liveCount(), baseline);
    EXPECT_EQ(LuaTramp::inertCount(), inert + 1);
    // The handler is still a valid object to call, but the call must reach neither the engine nor
    // the script state. The name, "door" before, is now empty.
    handler->onEvent(5);
    EXPECT_EQ(Utf8(handler->name()), "");
    // The system engine's state closing later leaves the orphan alone.
    stop(scripts);
    scripts = nullptr;
    EXPECT_EQ(LuaTramp::inertCount(), inert + 1);
    EXPECT_EQ(Utf8(handler->name()), "");
}

// The system engine stops after the program objects: it frees its trampolines, inert ones too.
TEST_F(TrampolineOnEngine, StoppingAnEngineFreesItsInertTrampolines)
{
    const int inert = LuaTramp::inertCount();
    // One trampoline of each kind: a is deleted by the script and stays as an inert object, while
    // b is still live when the engine stops.
    run("a = DeriveFromPiEventHandler{}; DeleteTrampPiEventHandler(a.PiEventHandler); b = DeriveFromPixRequest{}");
    EXPECT_EQ(LuaTramp::liveCount(), baseline + 1);
    EXPECT_EQ(LuaTramp::inertCount(), inert + 1);
    stop(scripts);
    scripts = nullptr;
    EXPECT_EQ(LuaTramp::liveCount(), baseline);
    EXPECT_EQ(LuaTramp::inertCount(), inert);
}

TEST_F(TrampolineOnEngine, ReadRequestCompletesWithTheScriptsResult)
{
    assets.files["script/answer.zs"] = File{"return 6 * 7", true};
    RecordingRequester requester;
    ScriptValue result;
    PixTaskRequest* r = ScriptEngineReadRequest(engine, StringId(u"script/answer.zs"), &result);
    r->setRequester(&requester);
    r->startRequest();
    advance(1);
    EXPECT_EQ(requester.completes, 1);
    EXPECT_EQ(requester.errors, 0);
    EXPECT_EQ(static_cast<int>(result), 42);
}

TEST_F(TrampolineOnEngine, ReadRequestWaitsForItsFileAndRunsItOnce)
{
    assets.files["script/late.zs"] = File{"runs = (runs or 0) + 1; return 'done'", false};
    RecordingRequester requester;
    // A null result pointer is accepted: the script still runs and its return value is dropped.
    PixTaskRequest* r = ScriptEngineReadRequest(engine, StringId(u"script/late.zs"), nullptr);
    r->setRequester(&requester);
    r->startRequest();
    advance(1);
    EXPECT_EQ(requester.completes, 0);
    // Changes the record in place, which the waiting request's asset reads on its next query.
    assets.files["script/late.zs"].loaded = true;
    advance(3);
    EXPECT_EQ(requester.completes, 1);
    // Further time after completion shows that the request has stopped; a second run would make
    // runs 2.
    advance(3);
    EXPECT_EQ(static_cast<int>(engine->getGlobal("runs")), 1);
}

TEST_F(TrampolineOnEngine, ReadRequestFailures)
{
    // Two scripts that load but fail, one in compiling and one in running, report code 0 with the
    // engine's message. The file that fails to load reports its own failure detail, here 1, as the
    // code.
    const struct {
        const char* name;
        File file;
        int code;
        std::string error;
    } cases[] = {
        {"script/broken.zs", File{"x = = 1", true}, 0, "expected"},
        {"script/raises.zs", File{"error('bad door')", true}, 0, "bad door"},
        {"script/missing.zs", File{"", false, true, 1}, 1, ""},
    };
    for (const auto& c : cases) {
        assets.files[c.name] = c.file;
        RecordingRequester requester;
        // Starts at 5 so that the last check can tell an untouched result from one cleared on
        // failure.
        ScriptValue result(5);
        const std::string name = c.name;
        const std::u16string wide(name.begin(), name.end());
        PixTaskRequest* r = ScriptEngineReadRequest(engine, StringId(wide.c_str()), &result);
        r->setRequester(&requester);
        r->startRequest();
        advance(2);
        EXPECT_EQ(requester.completes, 0) << c.name;
        ASSERT_EQ(requester.errors, 1) << c.name;
        EXPECT_EQ(requester.lastCode, c.code) << c.name;
        const std::string prefix = "ScriptEngineTaskAdapter::onGetAndExecuteScriptError for file " + name + ", error ";
        EXPECT_EQ(requester.lastText.substr(0, prefix.size()), prefix) << requester.lastText;
        // The search begins after the prefix, so the file name in the message cannot satisfy it.
        EXPECT_NE(requester.lastText.find(c.error, prefix.size()), std::string::npos) << requester.lastText;
        EXPECT_EQ(requester.lastText.back(), '\n');
        EXPECT_EQ(static_cast<int>(result), 5) << c.name;
    }
}

TEST_F(TrampolineOnEngine, CancelledReadRequestNeverReports)
{
    assets.files["script/slow.zs"] = File{"ran = 1", false};
    RecordingRequester requester;
    PixTaskRequest* r = ScriptEngineReadRequest(engine, StringId(u"script/slow.zs"), nullptr);
    r->setRequester(&requester);
    r->startRequest();
    advance(1);
    r->cancelRequest();
    // The file becomes available only after the cancel. Neither outcome may be reported, and ran
    // staying nil shows that the script was not run silently either.
    assets.files["script/slow.zs"].loaded = true;
    advance(3);
    EXPECT_EQ(requester.completes + requester.errors, 0);
    EXPECT_TRUE(engine->getGlobal("ran").isNil());
}

}  // namespace
