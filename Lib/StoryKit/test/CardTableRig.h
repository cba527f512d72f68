// A card table on a virtual queue with the services it talks to: the system script engine, an
// AvMan file system in memory, recorders for facts, system messages, the story events it posts and
// what its listeners hear, participants and story events of the test's own, and fibers to run its
// event processing on.
#pragma once

#include "StoryKit/StoryKitCardGame.h"
#include "StoryKit/StoryKitScriptFaces.h"

#include "LambdaFiberTask.h"
#include "MemFileSystem.h"
#include "StoryKitTestRig.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// A participant with a fixed id and join time. The other calls do nothing or return empty results,
// so a test sees only what the table does with those two values and with its holds.
class FakeStoryAv final : public PixZsStoryAv
{
public:
    FakeStoryAv(u64 doid, double joined) : doid_(doid), joined_(joined) {}
    s64 id() override { return static_cast<s64>(doid_); }
    const WChar* avatarName() override { return u"av"; }
    ScriptValue property(const WChar*) override { return ScriptValue(); }
    ScriptValue setProperty(const WChar*, const WChar*) override { return ScriptValue(); }
    void setTimeout(double) override {}
    void resetTimeout() override {}
    double joinTimestamp() override { return joined_; }
    void ejectFromStory() override {}
    WaitResult teleportToBuoy(PixFiber*, PixZsStoryBuoy*, bool& teleported) override
    {
        // Completes at once without suspending the fiber and reports that no teleport took place.
        teleported = false;
        return WaitResultCompleted;
    }
    PixZsStoryProgress* progress() override { return nullptr; }
    bool isStoryHost() override { return false; }
    void sendSysMesg(const WChar*) override {}
    WaitResult askYesNoQuestion(PixFiber*, const WChar*, StringId&) override { return WaitResultCompleted; }
    void hold() override { ++holds; }
    void release() override { --holds; }

    // Back at 0 once each hold has been matched by a release, and negative after one release too
    // many. The count never deletes the object; its lifetime belongs to the test.
    int holds = 0;

private:
    u64 doid_;
    double joined_;
};

// An event made of an id, a source participant and arguments; it has no target, buoy or name. It
// does not own the source, and its own hold and release have no effect, so it must outlive the
// processing it is passed to.
class FakeStoryEvent final : public PixZsStoryEvent
{
public:
    FakeStoryEvent(u64 id, PixZsStoryAv* source, ScriptValue args) : id_(id), source_(source), args_(std::move(args)) {}
    s64 id() override { return static_cast<s64>(id_); }
    PixZsStoryAv* sourceAvatar() override
    {
        // The caller receives a held participant and has to release it; a forgotten release shows
        // up in FakeStoryAv's holds.
        if (source_ != nullptr) source_->hold();
        return source_;
    }
    PixZsStoryAv* targetAvatar() override { return nullptr; }
    ScriptValue extraArgs() override { return args_; }
    PixZsStoryBuoy* buoy() override { return nullptr; }
    double timestamp() override { return 0; }
    StringId eventName() override { return StringIdNull; }
    ScriptValue hold() override { return ScriptValue(); }
    void release() override {}

private:
    u64 id_;
    PixZsStoryAv* source_;
    ScriptValue args_;
};

// The story's sink: the events the table posts, as "id@buoy".
class RecordingEventSink final : public PixStoryEventSink
{
public:
    PixTaskRequest* enqueueStoryEventRequest(u64, u64, u64, u64, const PoxHttpQuery*, PoXmlElement*) override
    {
        // Requests made this way are not recorded and return null; only the fire-and-forget form
        // below reaches posted and count().
        return nullptr;
    }
    void enqueueStoryEventRequestFireAndForget(u64 id, u64, u64, u64 buoy, const PoxHttpQuery*) override
    {
        posted.push_back(std::to_string(id) + "@" + std::to_string(buoy));
    }
    void storyStatusIntoXml(PoXmlElement*, u32) override {}
    bool isActive() override { return true; }
    bool isExperienceBound() override { return true; }
    int count(u64 id, u64 buoy) const
    {
        // Built in the same form as the entries of posted, so both id and buoy must match: after
        // events 12@0, 12@0 and 12@5, count(12, 0) is 2.
        const std::string key = std::to_string(id) + "@" + std::to_string(buoy);
        int n = 0;
        for (const auto& p : posted) n += p == key ? 1 : 0;
        return n;
    }
    std::vector<std::string> posted;
};

// Keeps what the table reports in the order it arrives, and can make the end of an event fail when
// a test sets fail.
class RecordingTableListener final : public PixStoryKitGameTableListener
{
public:
    void onTableChanged(PixZsStoryKitGameTable*) override { ++changes; }
    void onMessage(PixZsStoryKitGameTable*, const WChar* text) override { messages.push_back(NarrowText(text)); }
    void onCardsMoved(PixZsStoryKitGameTable*, PixZsStoryKitCardsetMove* move) override
    {
        const StringId source = move->cardset()->id();
        // A move of type 1 with three cards from a set called Deck is stored as "1 Deck x3".
        moves.push_back(std::to_string(move->cardsetMoveType()) + " " + NarrowText(source.chars()) + " x" +
                        std::to_string(move->numCards()));
    }
    PixTaskRequest* onEventComplete(PixZsStoryKitGameTable*) override
    {
        ++completes;
        // The call is counted in either case. With fail null the table gets no request to wait
        // for; otherwise it gets a new request built from that text.
        return fail != nullptr ? new EndingRequest(fail) : nullptr;
    }
    int changes = 0;
    int completes = 0;
    const WChar* fail = nullptr;
    std::vector<std::string> messages;
    std::vector<std::string> moves;
};

// A script string's text, "<null>" for anything else.
inline std::string ScriptText(const ScriptValue& v)
{
    // The cast is made only for strings, and the null test matters because std::string must not be
    // built from a null pointer.
    const char* t = v.isString() ? static_cast<const char*>(v) : nullptr;
    return t != nullptr ? t : "<null>";
}

inline constexpr u64 kStoryPoid = 7001;
inline constexpr u64 kTableDoid = 8001;

// Services are put into the environment by the constructor, before make() hands that environment
// to a table. The queue, fibers and AvMan pieces come from PobServices.
struct CardTableRig : public PobServices
{
    CardTableRig()
    {
        env->setVariable(EventQueueEnvName, vq.queue());
        env->setVariable(FileSystemAvManEnvName, static_cast<PiTfsFileSystem*>(&fs));
        SetDataWarehouseFactSender(env, &facts);
        SetSysMesgSender(env, &sysmesgs);
        SetAvManClientFactory(env, factory);
        avMan.setAvManSessionFactory(u"message", &messages);
        for (u64 doid : {u64{501}, u64{502}, u64{503}}) home.homes[doid] = avMan.addresses[0];
    }
    ~CardTableRig()
    {
        // Runs before the members are destroyed, so the sink, listener and environment the table
        // was given still exist while it is deleted.
        if (table != nullptr) table->deleteMe();
    }
    PixScriptEngine* engine() { return scripts.system->myScriptEngine(); }

    // A table of the seats, operating, with the recording listener.
    PoxStoryKitGameTableHelper* make(int seats)
    {
        // A second make() replaces the table. The old one goes first, so anything it reports while
        // being deleted is wiped along with the earlier records. System messages and AvMan
        // messages are not cleared and keep adding up.
        if (table != nullptr) {
            table->deleteMe();
            // Assigning in place resets the counts, the texts and fail, while the address passed
            // to addListener stays the same.
            listener = RecordingTableListener();
            log.lines.clear();
            facts.facts.clear();
            sink.posted.clear();
        }
        table = NewStoryKitGameTableHelper();
        table->setStoryKitPoid(kStoryPoid);
        table->setGameTableDoid(kTableDoid);
        table->setGameKitDoid(0);
        table->setNumPlayers(seats);
        table->setScriptEngine(engine());
        table->setStoryEventSink(&sink);
        table->setEnvironment(env);
        table->setGameName(StringId(u"Hearts"));
        table->addListener(&listener);
        // Comes last, so the engine, sink, environment and listener are in place when the table
        // starts operating.
        table->setRunMode(RunModeOperating);
        // The rig keeps ownership; the pointer is valid until the next make() or the end of the
        // rig.
        return table;
    }
    PixZsStoryKitGameTable* game() { return table->gameTable(); }
    PixZsStoryKitCardset* set(const WChar* name)
    {
        StringId n(name);
        return game()->cardset(n);
    }
    PixZsStoryKitPlayer* seat(u32 id)
    {
        PixScriptEngine* e = engine();
        const ScriptValue list = game()->playerList();
        // Script tables count from 1, as the loop in cards() does, so seat(1) is the first entry
        // of the player list. The cast through void* checks no type.
        const ScriptValue p = e->getTableIndex(list, id);
        return static_cast<PixZsStoryKitPlayer*>(static_cast<void*>(p));
    }
    // The cards of the set, head first, as one text.
    std::string cards(PixZsStoryKitCardset* c)
    {
        PixScriptEngine* e = engine();
        const ScriptValue list = c->cardList();
        std::string out;
        for (int i = 1; i <= e->tableLength(list); ++i) {
            auto* card = static_cast<PixZsStoryKitCard*>(static_cast<void*>(e->getTableIndex(list, static_cast<unsigned>(i))));
            // The card texts are joined without a separator, and an empty set gives an empty
            // string.
            out += NarrowText(card->asString().chars());
        }
        return out;
    }
    std::string cards(const WChar* name) { return cards(set(name)); }
    // Runs body on a fiber to its end; what body returned.
    int onFiber(std::function<int(PixFiber*)> body)
    {
        // Remains -1 when the body has not run to its end, which sets that case apart from a body
        // returning 0.
        int result = -1;
        RecordingOutcome done;
        PixTaskRequest* fiber = fibers->newFiber(new LambdaFiberTask([&](PixFiber* f) { result = body(f); }));
        fiber->setRequester(&done);
        fiber->startRequest();
        // Pumps the queue at most 20 times with no time added, until the fiber reports completion
        // or an error. A body that needs virtual time to pass does not finish here.
        for (int i = 0; i < 20 && done.completes + done.errors == 0; ++i) vq.advance(0);
        return result;
    }
    // Pre-processes, lets script run on the arguments, post-processes with the response.
    int process(u64 id, PixZsStoryAv* source, const ScriptValue& args, const ScriptValue& response,
                std::string* error = nullptr)
    {
        // The event can live on the stack because both phases run inside the onFiber call below.
        FakeStoryEvent event(id, source, args);
        return onFiber([&](PixFiber* f) {
            const int pre = table->storyEventProcessor()->onPreProcessStoryEvent(f, &event, args);
            if (pre != 0) {
                int code = 0;
                if (error != nullptr) *error = NarrowText(f->lastError(&code).text());
                f->clearError();
                // The offset of 100 tells the phases apart: a pre-process result of 1 returns 101
                // and skips post-processing, while a post-process result of 1 returns 1. Success
                // in both gives 0.
                return 100 + pre;
            }
            const int post = table->storyEventProcessor()->onPostProcessStoryEvent(f, &event, response);
            if (post != 0) {
                int code = 0;
                // The text is read before clearError drops it from the fiber. The caller's string
                // is written only on failure, so after success it holds what it held before.
                if (error != nullptr) *error = NarrowText(f->lastError(&code).text());
                f->clearError();
            }
            return post;
        });
    }
    ScriptValue args(const std::vector<std::pair<const char*, ScriptValue>>& values = {})
    {
        PixScriptEngine* e = engine();
        // Called without values this still yields a table, an empty one, rather than a null script
        // value.
        ScriptValue t = e->newTable();
        for (const auto& [k, v] : values) e->setTableValue(t, ScriptValue(k), v);
        return t;
    }

    // Must stay declared before env, which is initialised from it; members are initialised in
    // declaration order.
    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    MemFileSystem fs;
    RecordingFactSender facts;
    RecordingSysMesgs sysmesgs;
    RecordingEventSink sink;
    RecordingTableListener listener;
    FakeAvManService messages{u"message"};
    TestLogCapture log{u"StoryKit"};
    // Null until make() is called, so game(), set(), seat() and process() need a make() first.
    PoxStoryKitGameTableHelper* table = nullptr;
};
