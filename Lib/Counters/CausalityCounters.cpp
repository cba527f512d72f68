/*
 * Keeps counters in a query attached to each causality and appends one tab-separated line to a
 * file when a causality with a context ends. In that query C is the context, P0, P1 and so on are
 * the ancestors' contexts, nearest first, and keys starting with A are counters. Marshalling hands
 * the contexts to the next causality, while the counters stay behind. Request adapters set
 * contexts or count completions around other requests, and a cluster property, loaded again
 * whenever it is lost, turns the counting on or off.
 */
#include "Counters/PoxCausalityCounters.h"

#include "Causality/CausalityTaskRequestAdapter.h"
#include "Causality/PixCausality.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/PixOidpropManager.h"
#include "ZamtaText/Utf8.h"

#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Counters");

const StringId& PropertyName()
{
    // Built once and never freed, so the name stays valid however late it is used. The hook is
    // registered and its state looked up under this one name.
    static const StringId* name = [] {
        FidSystemScope system;
        return ZAMTA_NEW_LEAKY(StringId)(u"CNT");
    }();
    return *name;
}

// Key(u"P", 2) gives "P2", the place of the third ancestor.
std::u16string Key(const WChar* prefix, size_t n)
{
    std::u16string key = prefix;
    for (const char c : std::to_string(n))
        key += static_cast<WChar>(c);
    return key;
}

std::string Utf8(const std::u16string& text)
{
    // The extra byte leaves room for a terminator; the resize then cuts the string to the length
    // the conversion returned.
    std::string out(WcharsToUtf8NumBytes(text.c_str()) + 1, '\0');
    out.resize(WcharsToUtf8(out.data(), out.size(), text.c_str()));
    return out;
}

// Holds the factory and the file system without owning them. The private destructor leaves
// deleteMe() as the way to destroy it.
class CausalityCounters final : public PixCounters, public PixCausalityHook, public PiTfsFileUser
{
public:
    // A null file name is stored as an empty one, which onCausalityEnd() takes to mean that
    // nothing is written.
    CausalityCounters(PixCausalityFactory* factory, PiTfsFileSystem* fileSystem, const WChar* fileName)
        : factory_(factory), fileSystem_(fileSystem), fileName_(fileName != nullptr ? fileName : u"")
    {
        factory_->addHook(PropertyName(), this);
    }

    // --- PixCounters ---------------------------------------------------------------------------
    void setContext(const WChar* name) override
    {
        if (!enabled_)
            return;
        // Only this call creates the state. The switch therefore stops new contexts, while a
        // causality that already has one keeps counting to its end, because add() and addDouble()
        // test for the context and not for the switch.
        if (PoxHttpQuery* q = stateQuery(true))
            q->setValue(u"C", name, true);
    }
    void appendContext(const WChar* name) override
    {
        PoxHttpQuery* q = stateQuery(false);
        if (q == nullptr)
            return;
        const WChar* old = q->value(u"C");
        std::u16string context = old != nullptr ? old : u"";
        // "login" followed by a call with "queue" becomes "login/queue".
        context += u"/";
        context += name != nullptr ? name : u"";
        q->setValue(u"C", context.c_str(), true);
    }
    void setParentContextIfUnset(const WChar* name) override
    {
        if (!enabled_)
            return;
        PoxHttpQuery* q = stateQuery(false);
        // A parent that came in by unmarshalling, or from an earlier call, wins over the name
        // given here.
        if (q != nullptr && q->value(u"P0") == nullptr)
            q->setValue(u"P0", name, true);
    }
    void addDouble(const WChar* counter, double value) override
    {
        PoxHttpQuery* q = counted();
        if (q == nullptr)
            return;
        // The A prefix keeps counter names apart from the C and P keys, so a counter named "C" is
        // stored as "AC" and cannot overwrite the context.
        std::u16string key = u"A";
        key += counter != nullptr ? counter : u"";
        double old = 0;
        q->doubleNumericValue(key.c_str(), &old);
        q->setDoubleNumericValue(key.c_str(), old + value, true);
    }
    void add(const WChar* counter, u64 value) override
    {
        PoxHttpQuery* q = counted();
        if (q == nullptr)
            return;
        std::u16string key = u"A";
        key += counter != nullptr ? counter : u"";
        // Starting from 0 covers a counter that is not in the query yet: adding 2 and then 3
        // stores 2 and then 5.
        u64 old = 0;
        q->numericValue(key.c_str(), &old);
        q->setNumericValue(key.c_str(), old + value, true);
    }
    void setAmbient(const StringId& name, u64 value) override
    {
        // Ambient values belong to this object and not to a causality, so each report line shows
        // the values current when it is written. Setting a known name replaces its value and keeps
        // its place in the line.
        for (Ambient& a : ambient_) {
            if (a.name == name) {
                a.value = value;
                return;
            }
        }
        ambient_.push_back({name, value});
    }
    void setEnabled(bool enabled) override { enabled_ = enabled; }
    void deleteMe() override
    {
        // Frees in the same system scope that NewCausalityCounters() allocates in.
        FidSystemScope system;
        delete this;
    }

    // --- PixCausalityHook ----------------------------------------------------------------------
    void onCausalityEnd(PixCausalityState* state) override
    {
        PoxHttpQuery* q = state->query();
        const WChar* context = q->value(u"C");
        // The context is checked before reportLine() runs, which builds its string from it and
        // could not take null.
        if (context == nullptr || fileSystem_ == nullptr || fileName_.empty())
            return;
        write(reportLine(q));
    }
    void onChainChanged(PixCausalityState*) override {}
    void onDependentsChanged(PixCausalityState*) override {}
    bool onMarshal(PixCausalityState* state, int, PoxHttpQuery* out) override
    {
        // The new causality continues the context; its ancestors' contexts move up one place.
        PoxHttpQuery* q = state->query();
        const WChar* context = q->value(u"C");
        out->setValue(u"C", context != nullptr ? context : u"(unknown)", true);
        if (context != nullptr)
            out->setValue(u"P0", context, true);
        // With context "b" and P0 "a", the new causality gets C "b", P0 "b" and P1 "a". The loop
        // ends at the first missing number, so the P keys have to stay without gaps.
        for (size_t i = 0;; ++i) {
            const WChar* parent = q->value(Key(u"P", i).c_str());
            if (parent == nullptr)
                break;
            out->setValue(Key(u"P", i + 1).c_str(), parent, true);
        }
        // The parent counts its children by the context they continue.
        if (context != nullptr) {
            // The key has the A prefix, so the report prints it like any other counter: two
            // children continued from "login" appear as "child/login" with 2.
            const std::u16string key = u"Achild/" + std::u16string(context);
            u64 children = 0;
            q->numericValue(key.c_str(), &children);
            q->setNumericValue(key.c_str(), children + 1, true);
        }
        return false;
    }
    PixTaskRequest* completionTask(PixCausalityState*) override { return nullptr; }
    void onComplete(PixCausalityState*, PoxHttpQuery*) override {}
    void onUnmarshal(PixCausalityState* state, const PoxHttpQuery* in) override
    {
        PoxHttpQuery* q = state->query();
        q->setCaseSensitive(true);
        for (u32 i = 0; i < in->numKeys(); ++i) {
            std::u16string key = in->nthKey(i);
            if (key.empty())
                continue;
            // The first letter is raised because q tells case apart and the other methods look for
            // capital C and P. Keys with other first letters, counters among them, are not taken
            // over.
            if (key[0] == u'c' || key[0] == u'p')
                key[0] = static_cast<WChar>(key[0] - u'a' + u'A');
            if (key[0] == u'C' || key[0] == u'P')
                q->setValue(key.c_str(), in->value(key.c_str()), true);
        }
    }

    // --- PiTfsFileUser: one file per appended line ---------------------------------------------
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override { TbufChainDelete(data, TBUF_HERE); }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onEndOfFile(PiTfsFile*) override {}
    // Each write has its own file object, released here on success or in onWriteError() on
    // failure.
    void onWriteComplete(PiTfsFile* file) override { file->releaseTfsFile(); }
    void onWriteError(PiTfsFile* file, u32, TfsResult, const WChar* details) override
    {
        ZLOG(sLog, 3, u"CausalityCounters: cannot append to %s: %s\n", fileName_.c_str(), details);
        file->releaseTfsFile();
    }
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

    std::u16string reportLine(const PoxHttpQuery* q) const
    {
        // For context "login", parent "main" and counter "queries" at 3 the line is "login.main",
        // a tab, "queries", a tab and "3". Ambient values follow the counters.
        std::u16string line = q->value(u"C");
        for (size_t i = 0;; ++i) {
            const WChar* parent = q->value(Key(u"P", i).c_str());
            if (parent == nullptr)
                break;
            line += u".";
            line += parent;
        }
        for (u32 i = 0; i < q->numKeys(); ++i) {
            const WChar* key = q->nthKey(i);
            if (key[0] != u'A')
                continue;
            line += u"\t";
            // Skips the A prefix to print the name the caller used.
            line += key + 1;
            line += u"\t";
            line += q->value(key);
        }
        for (const Ambient& a : ambient_) {
            line += u"\tambient/";
            line += a.name.chars() != nullptr ? a.name.chars() : u"";
            line += u"\t";
            for (const char c : std::to_string(static_cast<unsigned>(a.value)))
                line += static_cast<WChar>(c);
        }
        line += u"\n";
        return line;
    }

private:
    ~CausalityCounters() = default;

    struct Ambient
    {
        StringId name;
        u64 value;
    };

    PoxHttpQuery* stateQuery(bool create)
    {
        PixCausalityState* state = factory_->hookState(PropertyName(), create);
        if (state == nullptr)
            return nullptr;
        // Set on each access, so counters whose names differ only in case stay separate whichever
        // method reaches the query first.
        state->query()->setCaseSensitive(true);
        return state->query();
    }
    PoxHttpQuery* counted()
    {
        PoxHttpQuery* q = stateQuery(false);
        // Without a context the causality would give no report line, so its counts are dropped at
        // once.
        return q != nullptr && q->value(u"C") != nullptr ? q : nullptr;
    }

    void write(const std::u16string& line)
    {
        const std::string bytes = Utf8(line);
        PoTbufChain* chain = MakeTbufChain(0, TBUF_HERE);
        // The chain grows by exactly the size of the line, and the copy below fills all of it.
        u8* out = static_cast<u8*>(chain->extend(static_cast<u32>(bytes.size()), TBUF_HERE));
        std::copy(bytes.begin(), bytes.end(), out);
        PiTfsFile* file = fileSystem_->newFile(__FILE__, __LINE__);
        // The completion callbacks come back to this object, so it has to outlive the writes it
        // has started.
        file->setFileUser(this);
        file->setName(fileName_.c_str());
        file->newWriteRequest(TfsWriteModeAppend, chain)->startRequest();
    }

    PixCausalityFactory* factory_;
    PiTfsFileSystem* fileSystem_;
    std::u16string fileName_;
    bool enabled_ = false;
    std::vector<Ambient> ambient_;
};

// --- Adapters ------------------------------------------------------------------------------------

class CountingRequest final : public PixTaskRequest, private PixRequester
{
public:
    // Takes the requester's place at the inner request, so that the result passes through here
    // before it reaches the real requester.
    CountingRequest(PixCounters* counters, const StringId& name, bool setContext, PixTaskRequest* inner)
        : counters_(counters), name_(name), setContext_(setContext), inner_(inner)
    {
        inner_->setRequester(this);
    }
    void startRequest() override
    {
        // The context is set before the inner request starts, so that work begun by it is already
        // counted under the new context.
        if (setContext_) {
            const WChar* text = name_.chars() != nullptr ? name_.chars() : u"";
            if (text[0] == u'/')
                counters_->appendContext(text + 1);
            else
                counters_->setContext(text);
        }
        inner_->startRequest();
    }
    void cancelRequest() override
    {
        // destroy() deletes this object, so the inner pointer is saved first. The requester gets
        // no callback after a cancel.
        PixTaskRequest* inner = inner_;
        destroy();
        inner->cancelRequest();
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        Name inner;
        buffer.sprintf(setContext_ ? u"%s.SetCountersContextTaskRequestAdapter" : u"%s.IncrementCountersAdapter",
                       inner_->name(inner));
        return buffer.text();
    }

private:
    void onRequestComplete() override
    {
        // Only successful completions are counted; onRequestError() passes the error on without
        // adding anything.
        if (!setContext_)
            counters_->add(name_.chars(), 1);
        // The requester is copied out because the member is gone after destroy(). It is told last,
        // when this object no longer exists.
        PixRequester* requester = requester_;
        destroy();
        if (requester != nullptr)
            requester->onRequestComplete();
    }
    void onRequestError(int code, const WChar* text) override
    {
        PixRequester* requester = requester_;
        // The copy keeps the message readable after this object is deleted, whoever owns the
        // original text.
        const std::u16string copy = text != nullptr ? text : u"";
        destroy();
        if (requester != nullptr)
            requester->onRequestError(code, copy.c_str());
    }
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }

    PixCounters* counters_;
    StringId name_;
    bool setContext_;
    PixTaskRequest* inner_;
    PixRequester* requester_ = nullptr;
};

// Wraps each request in a CountingRequest with its own copy of the name and the counters pointer,
// so the adapter can be deleted while its requests run. The counters have to outlive both.
class CountersAdapter final : public PixTaskRequestAdapter
{
public:
    CountersAdapter(PixCounters* counters, const StringId& name, bool setContext)
        : counters_(counters), name_(name), setContext_(setContext)
    {
    }
    PixTaskRequest* adaptTaskRequest(PixTaskRequest* request) override
    {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("Request", SystemNew, false) CountingRequest(counters_, name_, setContext_, request);
    }
    void deleteMe() override
    {
        FidSystemScope system;
        delete this;
    }

private:
    PixCounters* counters_;
    StringId name_;
    bool setContext_;
};

// --- The cluster-properties switch ---------------------------------------------------------------

constexpr u64 ClusterPropsOid = 9001;
// The pause keeps a lasting failure from turning into a loop of immediate loads.
constexpr double RetrySeconds = 1.1;

// Moves through a cycle: load() starts a request, a result is watched as a subtree, and an error,
// an empty result or a released subtree leads through retry() and onEvent() back to load(). The
// members request_, subtree_ and retryId_ tell which stage it is in.
class CountersClusterprops final : public PixDisposable,
                                   private PixRequester,
                                   private PixOidpropSubtreeUser,
                                   private PiEventHandler
{
public:
    CountersClusterprops(PixCounters* counters, PixOidpropManager* manager, PixCausalityFactory* factory,
                         PiEventQueue* queue)
        : counters_(counters), manager_(manager), queue_(queue),
          adapter_(NewAutoCausalityTaskRequestAdapter(factory, u"CountersClusterprops", nullptr))
    {
        load();
    }
    void deleteMe() override
    {
        // The pending request, the retry event and the subtree registration are all undone before
        // the delete, since each of them could otherwise call back into a deleted object.
        if (request_ != nullptr)
            request_->cancelRequest();
        if (retryId_ != 0)
            queue_->removeEvent(retryId_);
        dropNode();
        adapter_->deleteMe();
        FidSystemScope system;
        delete this;
    }

private:
    ~CountersClusterprops() = default;

    void load()
    {
        PixTaskRequest* request =
            adapter_->adaptTaskRequest(manager_->newGetSubtreeRequest(ClusterPropsOid, StringId(u"/p_props"), StringId(), &subtree_));
        // Stored before the start, because a request that completes at once clears request_ in its
        // callback, and a later assignment would bring the finished pointer back.
        request_ = request;
        request->setRequester(this);
        request->startRequest();
    }
    void retry()
    {
        dropNode();
        // A non-zero id means an event is already waiting, so several losses in a row lead to one
        // load.
        if (retryId_ == 0)
            retryId_ = queue_->addEventWithDelay(this, RetrySeconds);
    }
    void dropNode()
    {
        if (subtree_ != nullptr) {
            PixOidpropSubtree* subtree = subtree_;
            // Cleared before the calls below, so that a callback arriving during them finds
            // nothing left to drop.
            subtree_ = nullptr;
            subtree->removeUser(userId_);
            subtree->release();
        }
    }
    void readSwitch()
    {
        bool enabled = false;
        if (subtree_ != nullptr) {
            if (PixOidpropNode* n = subtree_->rootNode()->child(StringId(u"perf/counters/enabled"))) {
                const StringId value = n->value();
                const WChar* text = value.chars();
                if (text != nullptr && text[0] != 0) {
                    u64 number = 0;
                    // Only leading digits count: "1" and "12x" switch on, while "0" and "true"
                    // give 0 and switch off. A missing node or an empty value also leaves the
                    // counters off.
                    for (const WChar* p = text; *p >= u'0' && *p <= u'9'; ++p)
                        number = number * 10 + static_cast<u64>(*p - u'0');
                    enabled = number != 0;
                }
            }
        }
        counters_->setEnabled(enabled);
    }

    void onRequestComplete() override
    {
        request_ = nullptr;
        // A request can complete without delivering a subtree; this is handled like an error.
        if (subtree_ == nullptr) {
            retry();
            return;
        }
        userId_ = subtree_->addUser(this);
        readSwitch();
    }
    void onRequestError(int, const WChar* text) override
    {
        request_ = nullptr;
        ZLOG(sLog, 4, u"CountersClusterprops: %s, retrying\n", text);
        // This load has not registered a user yet, so the pointer is cleared to keep dropNode()
        // from removing one.
        subtree_ = nullptr;
        retry();
    }
    void onSubtreeFlagsChanged(PixOidpropSubtree*) override {}
    void onNodeValueChanged(PixOidpropSubtree*, PixOidpropNode*) override { readSwitch(); }
    // Added and removed children matter as much as changed values, since the switch may appear or
    // vanish; removing it turns the counters off.
    void onChildSubtreeAdded(PixOidpropSubtree*, const StringId&) override { readSwitch(); }
    void onChildSubtreeRemoved(PixOidpropSubtree*, const StringId&) override { readSwitch(); }
    // The subtree went: load it again.
    void onSubtreeReleased(PixOidpropSubtree*) override
    {
        // The subtree is already gone, so it is forgotten here and not released a second time by
        // retry().
        subtree_ = nullptr;
        userId_ = nullptr;
        retry();
    }
    void onEvent(unsigned) override
    {
        // The event has fired, so its id is cleared before load(); otherwise a load that fails at
        // once could not schedule the next retry.
        retryId_ = 0;
        load();
    }
    Name name() override { return Name(u"CountersClusterprops"); }

    PixCounters* counters_;
    PixOidpropManager* manager_;
    PiEventQueue* queue_;
    PixTaskRequestAdapter* adapter_;
    PixTaskRequest* request_ = nullptr;
    PixOidpropSubtree* subtree_ = nullptr;
    OidpropUserId userId_ = nullptr;
    unsigned retryId_ = 0;
};

}  // namespace

PixCounters* NewCausalityCounters(PixCausalityFactory* factory, PiTfsFileSystem* fileSystem, const WChar* fileName)
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("CausalityCounters", SystemNew, false) CausalityCounters(factory, fileSystem, fileName);
}

// The false selects counting: the name is a counter, raised by 1 at completion, and the context is
// left alone.
PixTaskRequestAdapter* NewIncrementCountersTaskRequestAdapter(PixCounters* counters, const StringId& counter)
{
    FidSystemScope system;
    return ZAMTA_NEW(CountersAdapter)(counters, counter, false);
}

PixTaskRequestAdapter* NewSetCountersContextTaskRequestAdapter(PixCounters* counters, const StringId& context)
{
    FidSystemScope system;
    return ZAMTA_NEW(CountersAdapter)(counters, context, true);
}

// The first load starts inside the constructor. Counters begin switched off and stay so until the
// property has been read, unless the caller enables them.
PixDisposable* NewCountersClusterprops(PixCounters* counters, PixOidpropManager* manager, PixCausalityFactory* factory,
                                       PiEventQueue* queue)
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("CountersClusterprops", SystemNew, false)
        CountersClusterprops(counters, manager, factory, queue);
}
