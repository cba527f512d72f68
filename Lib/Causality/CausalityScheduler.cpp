// The kernel's causality scheduler: causalities, their references, forks, blocks, hook states and
// the statistics report.
#include "Causality/CausalityChainNode.h"
#include "Causality/PixCausality.h"
#include "Causality/TbufChainCausalityChannel.h"

#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Platform/Platform.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaText/Name.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

// Runs causalities: named units of work held by references and forks, completed through their
// hooks and destroyed later. The factory makes a Named and lists it in running_; switchTo() makes
// it current_, and fork(), hookState() and blocks then act on the current one. When the last
// holder goes, checkCompletion() may start the completion: startRequest() runs the hooks' tasks,
// and finishCompletion() gathers their values and puts the causality in pending_. reapCompleted()
// must be called from time to time, as it destroys what waits there. With no causality current,
// null objects and mock states answer instead.
static LogFacilityHandle sLog(u"Causality");

namespace {

// Null means the platform's default clock, which Now() looks up at each call.
constinit std::atomic<PiTimeClock*> gClock{nullptr};

double Now()
{
    PiTimeClock* clock = gClock.load(std::memory_order_relaxed);
    if (clock == nullptr)
        clock = PlatformDefaultTimeClock();
    return clock->time();
}

// Under this name the channel carries the chain itself, a query with host names as keys and ids as
// values.
const StringId& ChainKey()
{
    static const StringId* key = new StringId(u"CC");
    return *key;
}

std::u16string Text(const WChar* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

// A reference name: at most 255 units, cut as formatting into 256 units would.
void CopyName(WChar (&out)[256], const WChar* text) { SnprintfU(out, 256, u"%s", text != nullptr ? text : u""); }

// Keys that differ only in case stay apart in these queries.
PoxHttpQuery* NewCaseSensitiveQuery()
{
    PoxHttpQuery* query = NewHttpQuery();
    query->setCaseSensitive(true);
    return query;
}

// Intrusive doubly linked list of T (which has prev_ and next_).
template <class T>
struct IntrusiveList
{
    T* first = nullptr;
    T* last = nullptr;

    bool empty() const { return first == nullptr; }
    // The links live in the item itself, so an item can be in one list at a time. That is why
    // pending_ is a vector: its causalities are still linked in running_.
    void pushBack(T* item)
    {
        item->prev_ = last;
        item->next_ = nullptr;
        (last != nullptr ? last->next_ : first) = item;
        last = item;
    }
    // The item must be in this list. Both of its links are null when it is the only entry, and
    // then first and last become null; an item from elsewhere with null links would empty the list
    // in the same way.
    void unlink(T* item)
    {
        (item->prev_ != nullptr ? item->prev_->next_ : first) = item->next_;
        (item->next_ != nullptr ? item->next_->prev_ : last) = item->prev_;
        item->prev_ = item->next_ = nullptr;
    }
};

class CausalityScheduler;
class Named;
class CausalityState;
class HookStateEntry;

// --- Hook states ----------------------------------------------------------------------------------

class StateIterator final : public PixCausalityStateIterator
{
public:
    // With spare the iterator is the one built into a hook state, and release() only marks it
    // free. Otherwise it came from the heap and release() deletes it. Either way it must not be
    // used after release().
    void reset(std::vector<PixCausalityState*>&& states, bool spare)
    {
        states_ = std::move(states);
        index_ = 0;
        spare_ = spare;
        inUse_ = true;
    }
    bool inUse() const { return inUse_; }

    PixCausalityState* next() override { return index_ < states_.size() ? states_[index_++] : nullptr; }
    void release() override
    {
        if (spare_) {
            inUse_ = false;
            states_.clear();
        } else {
            delete this;
        }
    }

private:
    std::vector<PixCausalityState*> states_;
    size_t index_ = 0;
    bool spare_ = false;
    bool inUse_ = false;
};

// The values one hook keeps for one causality, owned by the causality's CausalityState. hook_ is
// null when no hook was registered under the name, or after removeHook(), so callers test it
// before each call.
class HookStateEntry final : public PixCausalityState
{
public:
    HookStateEntry(CausalityState* container, const StringId& hookName, PixCausalityHook* hook)
        : hookName_(hookName), hook_(hook), container_(container)
    {
        query_.setCaseSensitive(true);
    }

    PixCausalityRef* causalityRef() override;
    const WChar* causalityName() override;
    PoxHttpQuery* query() override { return &query_; }
    bool hasDependents() override;
    PixCausalityStateIterator* ancestorStates() override;
    void remove() override;

    const StringId& hookName() const { return hookName_; }
    PixCausalityHook* hook() const { return hook_; }
    // The values stay readable and in the report after their hook has gone.
    void forgetHook() { hook_ = nullptr; }

private:
    StringId hookName_;
    PixCausalityHook* hook_;
    CausalityState* container_;
    PoxHttpQuery query_;
    StateIterator spare_;
};

// A causality's hook states; the listener of its chain node.
class CausalityState final : public CausalityChainListener
{
public:
    CausalityState(Named* owner, CausalityChainNode* node) : owner_(owner), node_(node) {}
    ~CausalityState()
    {
        for (HookStateEntry* e : entries_)
            delete e;
    }

    HookStateEntry* find(const StringId& hookName) const
    {
        for (HookStateEntry* e : entries_)
            if (e->hookName() == hookName)
                return e;
        return nullptr;
    }
    // Does not look for an entry of the same name; find() returns the first one, so callers look
    // before adding.
    HookStateEntry* add(const StringId& hookName, PixCausalityHook* hook)
    {
        HookStateEntry* e = ZAMTA_NEW_TAG("CausalityStateImpl", SystemNew, false) HookStateEntry(this, hookName, hook);
        entries_.push_back(e);
        return e;
    }
    void remove(HookStateEntry* e)
    {
        entries_.erase(std::remove(entries_.begin(), entries_.end(), e), entries_.end());
        delete e;
    }
    // A copy, so that hooks may remove entries while being told.
    std::vector<HookStateEntry*> entries() const { return entries_; }
    // No copy, for loops that call no hooks, such as the report.
    const std::vector<HookStateEntry*>& entryList() const { return entries_; }
    Named* owner() const { return owner_; }
    CausalityChainNode* node() const { return node_; }

    // CausalityChainListener
    void onChainChanged() override
    {
        for (HookStateEntry* e : entries())
            if (e->hook() != nullptr)
                e->hook()->onChainChanged(e);
    }
    void onDependentsChanged() override
    {
        for (HookStateEntry* e : entries())
            if (e->hook() != nullptr)
                e->hook()->onDependentsChanged(e);
    }
    // How the walk over ancestors gets from a chain node to the state of the same hook in another
    // causality.
    PixCausalityState* stateFor(const StringId& hookName) override { return find(hookName); }
    const WChar* causalityName() override;

private:
    Named* owner_;
    CausalityChainNode* node_;
    std::vector<HookStateEntry*> entries_;
};

// --- Mock states ---------------------------------------------------------------------------------

class EmptyIterator final : public PixCausalityStateIterator
{
public:
    PixCausalityState* next() override { return nullptr; }
    void release() override {}
};

PixCausalityStateIterator* SharedEmptyIterator()
{
    static EmptyIterator* iterator = new EmptyIterator;
    return iterator;
}

// Given to hooks that ask for a state to write to while no causality is current. It has no
// ancestors and no dependents, and its query is made at first use.
class CausalityStateMock final : public PixCausalityState
{
public:
    CausalityStateMock(const StringId& hookName, PixCausalityRef* nullCausality)
        : hookName_(hookName), nullCausality_(nullCausality)
    {
    }
    ~CausalityStateMock()
    {
        if (query_ != nullptr)
            query_->deleteMe();
    }

    PixCausalityRef* causalityRef() override { return nullCausality_; }
    const WChar* causalityName() override { return u"CausalityStateMock"; }
    PoxHttpQuery* query() override
    {
        if (query_ == nullptr)
            query_ = NewCaseSensitiveQuery();
        return query_;
    }
    bool hasDependents() override { return false; }
    PixCausalityStateIterator* ancestorStates() override { return SharedEmptyIterator(); }
    // Only empties the query. The object stays in MockStates and is handed out again for the same
    // hook name, so pointers to it remain good.
    void remove() override
    {
        if (query_ != nullptr)
            query_->clear();
    }
    const StringId& hookName() const { return hookName_; }

private:
    StringId hookName_;
    PixCausalityRef* nullCausality_;
    PoxHttpQuery* query_ = nullptr;
};

// Keeps one mock state per hook name.
class MockStates
{
public:
    ~MockStates()
    {
        for (CausalityStateMock* m : mocks_)
            delete m;
    }
    // One mock per name, shared by all callers: what one writes the next one reads, until remove()
    // clears it.
    PixCausalityState* get(const StringId& hookName, PixCausalityRef* nullCausality)
    {
        for (CausalityStateMock* m : mocks_)
            if (m->hookName() == hookName)
                return m;
        FidSystemScope system;
        mocks_.push_back(ZAMTA_NEW_TAG("CausalityStateMock", SystemNew, false) CausalityStateMock(hookName, nullCausality));
        return mocks_.back();
    }

private:
    std::vector<CausalityStateMock*> mocks_;
};

// --- References, forks and blocks -------------------------------------------------------------------

class CausalityRef final : public PixCausalityRef
{
public:
    CausalityRef(Named* owner, const WChar* name) : owner_(owner), created_(Now()) { CopyName(name_, name); }

    PixCausalityRef* causality() override;
    PixCausalityRef* switchTo() override;
    Block* block(const WChar* name) override;
    void release() override;

    const WChar* name() const { return name_; }
    double created() const { return created_; }

    CausalityRef* prev_ = nullptr;
    CausalityRef* next_ = nullptr;

private:
    Named* owner_;
    WChar name_[256];
    double created_;
};

// A piece of work started for a causality and not yet finished. It holds the causality as a
// reference does, until complete() or abandon() deletes it.
class CausalityFork final : public PixCausalityFork
{
public:
    CausalityFork(Named* owner, const WChar* context, bool marshalled)
        : owner_(owner), context_(Text(context)), created_(Now()), marshalled_(marshalled)
    {
    }

    void complete(PixCausalityChannel* reply) override;
    void abandon() override;

    const WChar* context() const { return context_.c_str(); }
    double created() const { return created_; }

    CausalityFork* prev_ = nullptr;
    CausalityFork* next_ = nullptr;

private:
    void end(PixCausalityChannel* reply);

    Named* owner_;
    std::u16string context_;
    double created_;
    // Remembers whether fork() raised the node's marshal count, so that end() lowers it just as
    // often.
    bool marshalled_;
};

// Links the causalities that entered it as children of its owner in the chain. It deletes itself
// once the last one has left, so callers must heed the result of leave() and moveTo(): true means
// the block is gone.
class CausalityBlock final : public PixCausalityRef::Block
{
public:
    CausalityBlock(CausalityScheduler* scheduler, Named* owner, const WChar* name)
        : scheduler_(scheduler), owner_(owner), created_(Now())
    {
        CopyName(name_, name);
    }

    void enter() override;
    bool leave() override;
    bool moveTo(bool last) override;

private:
    void link(Named* member);
    void unlink(Named* member);

    CausalityScheduler* scheduler_;
    Named* owner_;
    WChar name_[256];
    double created_;
    // A causality that enters twice is listed twice and must leave twice; the link count in the
    // chain node follows along.
    std::vector<Named*> entered_;
};

// --- The null causality and the null objects of a scheduler ---------------------------------------

class NullCausality final : public PixCausalityRef
{
public:
    explicit NullCausality(CausalityScheduler* scheduler) : scheduler_(scheduler) {}
    PixCausalityRef* causality() override { return this; }
    // Switching to the null causality makes none current, which is how suspend() works. As with
    // other references, the result leads back to the previous one.
    PixCausalityRef* switchTo() override;
    Block* block(const WChar*) override { return nullptr; }
    void release() override {}

    MockStates mocks;

private:
    CausalityScheduler* scheduler_;
};

// The reference handed out when there is no causality to refer to. It needs no release and may be
// shared, but its block() still makes a real block.
class NullRef final : public PixCausalityRef
{
public:
    NullRef(CausalityScheduler* scheduler, NullCausality* nullCausality)
        : scheduler_(scheduler), nullCausality_(nullCausality)
    {
    }
    PixCausalityRef* causality() override { return nullCausality_; }
    PixCausalityRef* switchTo() override { return nullCausality_->switchTo(); }
    Block* block(const WChar* name) override;
    void release() override {}

private:
    CausalityScheduler* scheduler_;
    NullCausality* nullCausality_;
};

class NullFork final : public PixCausalityFork
{
public:
    void complete(PixCausalityChannel*) override {}
    void abandon() override {}
};

// --- A causality ---------------------------------------------------------------------------------

class Named final : public PixCausality, public PixCausalityRef, public PixTaskRequest, public PixRequester
{
public:
    // The mode and autoComplete are independent. With autoComplete the last holder's departure
    // completes the causality; without it, someone must call complete() while it is current.
    Named(CausalityScheduler* scheduler, const WChar* name, CausalityCompleteMode mode, bool autoComplete)
        : name_(Text(name)), created_(Now()), scheduler_(scheduler), auto_(autoComplete), mode_(mode)
    {
    }
    ~Named();

    // PixCausality
    PixCausalityRef* ref(const WChar* name) override;
    PixTaskRequest* complete(PixCausalityChannel* channel) override;

    // PixCausalityRef (the canonical reference)
    PixCausalityRef* causality() override { return this; }
    PixCausalityRef* switchTo() override;
    Block* block(const WChar*) override { return nullptr; }
    // The canonical reference is the causality itself and is not counted among its holders, so
    // releasing it does nothing.
    void release() override {}

    // PixTaskRequest (the completion)
    void startRequest() override;
    // A completion cannot be stopped once started, and the hooks' tasks are not allowed to fail;
    // either is treated as fatal.
    void cancelRequest() override { RaiseAccessFault(); }
    void setRequester(PixRequester* requester) override { completionRequester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"CausalityScheduler::Named");
        return buffer.text();
    }

    // PixRequester (the hooks' completion task)
    void onRequestComplete() override { finishCompletion(); }
    void onRequestError(int, const WChar*) override { RaiseAccessFault(); }

    const WChar* nameText() const { return name_.c_str(); }
    double created() const { return created_; }
    CausalityCompleteMode mode() const { return mode_; }
    bool completed() const { return completed_; }
    bool leaked() const { return leaked_; }
    // While this is true reapCompleted() must not destroy the causality, because references and
    // forks point to it.
    bool held() const { return !refs_.empty() || !forks_.empty(); }
    CausalityState* state() const { return state_; }
    CausalityChainNode* node() const { return node_; }
    CausalityScheduler* scheduler() const { return scheduler_; }

    CausalityState* ensureState();
    CausalityChainNode* ensureNode();
    void unlinkRef(CausalityRef* r) { refs_.unlink(r); }
    void addFork(CausalityFork* f) { forks_.pushBack(f); }
    void unlinkFork(CausalityFork* f) { forks_.unlink(f); }
    // Called after a reference or a fork went away.
    void checkCompletion();
    // Flags a completed causality that still has holders as leaked.
    void markLeaked()
    {
        // Puts the causality back to where its last holder completes it automatically. It then
        // goes through pending_ a second time and can be destroyed, with leaked_ kept for the
        // report.
        completed_ = false;
        auto_ = true;
        leaked_ = true;
    }
    void printHtml(PoPrintableTbufChain* chain, double now);

    Named* prev_ = nullptr;
    Named* next_ = nullptr;

private:
    void finishCompletion();

    std::u16string name_;
    double created_;
    CausalityScheduler* scheduler_;
    CausalityState* state_ = nullptr;
    CausalityChainNode* node_ = nullptr;
    bool completed_ = false;
    bool auto_;
    bool leaked_ = false;
    CausalityCompleteMode mode_;
    PixCausalityChannel* completionChannel_ = nullptr;
    PixTaskRequest* completionTask_ = nullptr;
    PixRequester* completionRequester_ = nullptr;
    IntrusiveList<CausalityRef> refs_;
    IntrusiveList<CausalityFork> forks_;
};

// --- The scheduler -------------------------------------------------------------------------------

class CausalityScheduler final : public PixCausalityFactory, public PixCausalityScheduler, public PixCausalityReport
{
public:
    // Any default mode other than Strict becomes Permissive, so make() can rely on defaultMode_ as
    // a fallback.
    CausalityScheduler(const WChar* hostName, CausalityCompleteMode defaultMode)
        : nullCausality_(this), nullRef_(this, &nullCausality_), name_(Text(hostName)),
          defaultMode_(defaultMode == CausalityCompleteModeStrict ? CausalityCompleteModeStrict
                                                                  : CausalityCompleteModePermissive),
          directory_(hostName)
    {
    }

    // PixCausalityFactory
    PixCausality* newCausality(const WChar* name, CausalityCompleteMode mode) override
    {
        return make(name, mode, false);
    }
    PixCausalityRef* newAutoCausalityRef(const WChar* name, const WChar* refName) override;
    PixCausality* newCausalityFromChannel(PixCausalityChannel* channel, const WChar* name,
                                          CausalityCompleteMode mode) override;
    PixCausalityFork* fork(PixCausalityChannel* channel, int level, const WChar* context) override;
    PixCausalityState* hookState(const StringId& hookName, bool create) override;
    bool isAnonymous() override { return current_ == nullptr; }
    void addHook(const StringId& hookName, PixCausalityHook* hook) override
    {
        FidSystemScope system;
        // The order of the calls is the order in which fork(), end() and newCausalityFromChannel()
        // go through the hooks.
        hooks_.push_back({hookName, hook});
    }
    void removeHook(PixCausalityHook* hook) override;
    void deleteMe() override;
    PixCausalityRef* currentRef(const WChar* name) override { return globalRef(name); }

    // PixCausalityScheduler
    PixCausalityRef* globalRef(const WChar* name) override;
    PixCausalityRef* suspend() override { return nullCausality_.switchTo(); }
    PixCausalityRef* anonymousRef() override;
    void reapCompleted() override;

    // PixCausalityReport
    void printHtml(PoPrintableTbufChain* chain) override;
    void printHtmlSection(PoPrintableTbufChain*, const WChar*, const WChar*, int) override {}

    Named* current() const { return current_; }
    // Makes named (or none) current; the canonical reference of the previous one.
    PixCausalityRef* setCurrent(Named* named)
    {
        Named* previous = current_;
        current_ = named;
        // The caller switches back by calling switchTo() on the result. If none was current this
        // is the null causality, whose switchTo() makes none current again, so both cases look the
        // same.
        return previous != nullptr ? static_cast<PixCausalityRef*>(previous) : &nullCausality_;
    }
    PixCausalityRef* nullCausality() { return &nullCausality_; }
    CausalityChainDirectory* directory() { return &directory_; }
    const std::vector<std::pair<StringId, PixCausalityHook*>>& hooks() const { return hooks_; }
    PixCausalityHook* findHook(const StringId& name) const
    {
        for (const auto& h : hooks_)
            if (h.first == name)
                return h.second;
        return nullptr;
    }
    void addPending(Named* named) { pending_.push_back(named); }
    // Removes all of the scheduler's own pointers to the causality. It must come before the
    // delete, and once per causality, as the count goes down each time.
    void forget(Named* named)
    {
        running_.unlink(named);
        --runningCount_;
        pending_.erase(std::remove(pending_.begin(), pending_.end(), named), pending_.end());
        if (current_ == named)
            current_ = nullptr;
    }

private:
    // Private, so the scheduler is ended through deleteMe(), which clears the remaining
    // causalities first.
    ~CausalityScheduler() = default;
    Named* make(const WChar* name, CausalityCompleteMode mode, bool autoComplete);

    NullCausality nullCausality_;
    NullRef nullRef_;
    NullFork nullFork_;
    Named* current_ = nullptr;
    std::u16string name_;
    CausalityCompleteMode defaultMode_;
    CausalityChainDirectory directory_;
    std::vector<std::pair<StringId, PixCausalityHook*>> hooks_;
    IntrusiveList<Named> running_;
    unsigned runningCount_ = 0;
    // Completed causalities waiting for reapCompleted(). They are destroyed there and not on
    // completion, when code of the causality is still on the stack.
    std::vector<Named*> pending_;
    unsigned leakCount_ = 0;
};

// --- Definitions -------------------------------------------------------------------------------------

PixCausalityRef* HookStateEntry::causalityRef() { return container_->owner(); }

const WChar* HookStateEntry::causalityName() { return container_->owner()->nameText(); }

bool HookStateEntry::hasDependents() { return container_->node()->hasDependents(); }

// Goes through the ancestors nearest first and takes those with a state for the same hook; the
// others are passed over. The list is fixed when the call returns, so later links do not show in
// it. Parents on other hosts have no state here and do not appear.
PixCausalityStateIterator* HookStateEntry::ancestorStates()
{
    std::vector<CausalityChainNode*> nodes;
    container_->node()->ancestors(nodes);
    std::vector<PixCausalityState*> states;
    for (CausalityChainNode* node : nodes)
        if (PixCausalityState* s = node->listener()->stateFor(hookName_))
            states.push_back(s);
    StateIterator* it;
    // A single walk uses the built-in iterator and allocates none. A second walk begun before the
    // first is released gets its own, so the two do not disturb each other.
    if (!spare_.inUse()) {
        it = &spare_;
        it->reset(std::move(states), true);
    } else {
        FidSystemScope system;
        it = ZAMTA_NEW_TAG("CausalityStateIterator", SystemNew, false) StateIterator;
        it->reset(std::move(states), false);
    }
    return it;
}

// Deletes this entry; the pointer is dead when the call returns.
void HookStateEntry::remove() { container_->remove(this); }

const WChar* CausalityState::causalityName() { return owner_->nameText(); }

PixCausalityRef* NullCausality::switchTo() { return scheduler_->setCurrent(nullptr); }

PixCausalityRef::Block* NullRef::block(const WChar* name)
{
    FidSystemScope system;
    // With a null owner the block still keeps count of who entered but makes no links in the
    // chain.
    CausalityBlock* block = ZAMTA_NEW_TAG("Block", SystemNew, false) CausalityBlock(scheduler_, nullptr, name);
    block->enter();
    return block;
}

PixCausalityRef* CausalityRef::causality() { return owner_; }

PixCausalityRef* CausalityRef::switchTo() { return owner_->switchTo(); }

PixCausalityRef::Block* CausalityRef::block(const WChar* name)
{
    FidSystemScope system;
    CausalityBlock* block = ZAMTA_NEW_TAG("Block", SystemNew, false) CausalityBlock(owner_->scheduler(), owner_, name);
    block->enter();
    return block;
}

void CausalityRef::release()
{
    // The owner is copied out because this object is gone by the time the owner checks whether it
    // was the last holder.
    Named* owner = owner_;
    owner->unlinkRef(this);
    {
        FidSystemScope system;
        delete this;
    }
    owner->checkCompletion();
}

// The order matters. The reply is read while the fork still holds the causality, the marshal count
// goes down next, and the completion check comes last, as it may complete the causality and finds
// the fork already gone.
void CausalityFork::end(PixCausalityChannel* reply)
{
    Named* owner = owner_;
    CausalityScheduler* scheduler = owner->scheduler();
    if (reply != nullptr) {
        for (const auto& [hookName, hook] : scheduler->hooks()) {
            PoxHttpQuery in;
            in.setCaseSensitive(true);
            if (hook == nullptr || !reply->getValue(hookName, &in))
                continue;
            // State is made only for hooks the reply has a value for, so a causality without hook
            // values stays without.
            CausalityState* state = owner->ensureState();
            HookStateEntry* entry = state->find(hookName);
            if (entry == nullptr) {
                FidSystemScope system;
                entry = state->add(hookName, hook);
            }
            hook->onUnmarshal(entry, &in);
        }
    }
    // Pairs with marshal() in fork(). When the last marshalled fork ends, children that were
    // linked through the channel are dropped.
    if (marshalled_ && owner->node() != nullptr)
        owner->node()->unmarshalOne();
    owner->unlinkFork(this);
    {
        FidSystemScope system;
        delete this;
    }
    owner->checkCompletion();
}

void CausalityFork::complete(PixCausalityChannel* reply) { end(reply); }

// Ends the fork without a reply: no hook reads anything, but the marshal count and the completion
// check are handled as usual.
void CausalityFork::abandon() { end(nullptr); }

void CausalityBlock::link(Named* member)
{
    // A causality that enters its own block is listed without a link, since a node must not be its
    // own parent.
    if (owner_ == nullptr || member == owner_)
        return;
    owner_->ensureNode()->addChild(member->ensureNode(), false);
}

void CausalityBlock::unlink(Named* member)
{
    // Does not create nodes: a causality without one cannot have been linked.
    if (owner_ == nullptr || member == owner_ || owner_->node() == nullptr || member->node() == nullptr)
        return;
    owner_->node()->removeChild(member->node());
}

void CausalityBlock::enter()
{
    Named* current = scheduler_->current();
    // Nothing is listed when no causality is current. If nobody enters later, the first leave()
    // finds the list empty and deletes the block.
    if (current == nullptr)
        return;
    FidSystemScope system;
    entered_.push_back(current);
    link(current);
}

bool CausalityBlock::leave()
{
    Named* current = scheduler_->current();
    auto it = std::find(entered_.begin(), entered_.end(), current);
    if (current != nullptr && it != entered_.end()) {
        // Removes one entry only, so a causality that entered twice remains for its second
        // leave().
        entered_.erase(it);
        unlink(current);
    }
    if (entered_.empty()) {
        FidSystemScope system;
        delete this;
        return true;
    }
    return false;
}

// Makes the current causality the owner. With owner A, members B and C, and B current,
// moveTo(false) gives owner B over C and A, because the old owner now waits as a member.
// moveTo(true) leaves A out and gives B over C; had B been the only member, the block would be
// deleted and the result true.
bool CausalityBlock::moveTo(bool last)
{
    Named* current = scheduler_->current();
    // The links to the old owner must go while owner_ still names it, as unlink() works from that
    // field.
    for (Named* member : entered_)
        unlink(member);
    auto it = std::find(entered_.begin(), entered_.end(), current);
    if (it != entered_.end())
        entered_.erase(it);
    if (last && entered_.empty()) {
        FidSystemScope system;
        delete this;
        return true;
    }
    if (!last && owner_ != nullptr) {
        FidSystemScope system;
        entered_.push_back(owner_);
    }
    owner_ = current;
    for (Named* member : entered_)
        link(member);
    return false;
}

Named::~Named()
{
    // Holders remain here only when the scheduler is deleted, since reapCompleted() keeps a
    // causality that is held. They are removed without a completion check.
    while (!refs_.empty()) {
        CausalityRef* r = refs_.first;
        refs_.unlink(r);
        delete r;
    }
    while (!forks_.empty()) {
        CausalityFork* f = forks_.first;
        forks_.unlink(f);
        delete f;
    }
    // The state is the node's listener, yet it can go first because the node's destructor does not
    // call its listener.
    delete state_;
    delete node_;
}

PixCausalityRef* Named::ref(const WChar* name)
{
    ZLOG(sLog, 5, u"CausalityScheduler::Named::ref - adding ref '%s' to '%s'.\n", name != nullptr ? name : u"",
         name_.c_str());
    // A completed causality still accepts a reference. reapCompleted() then finds it held and
    // marks it as leaked, and this line tells which reference was the cause.
    if (completed_ && mode_ != CausalityCompleteModeStrict)
        ZLOG(sLog, 3, u"CausalityScheduler::Named::ref - immediate leak causality '%s' ref '%s'.\n", name_.c_str(),
             name != nullptr ? name : u"");
    FidSystemScope system;
    CausalityRef* r = ZAMTA_NEW_TAG("CausalityRef", SystemNew, false) CausalityRef(this, name);
    refs_.pushBack(r);
    return r;
}

PixTaskRequest* Named::complete(PixCausalityChannel* channel)
{
    // Only the current causality may be completed; anything else is fatal.
    if (scheduler_->current() != this)
        RaiseAccessFault();
    // Nothing runs yet. The causality is its own completion task, and the caller sets a requester
    // and starts it. The channel must live until the requester is told.
    completionChannel_ = channel;
    return this;
}

PixCausalityRef* Named::switchTo() { return scheduler_->setCurrent(this); }

// Nodes are made when first needed, by a block, a marshalled fork, a received chain or a hook
// state. A causality without any of these takes no id.
CausalityChainNode* Named::ensureNode()
{
    if (node_ == nullptr) {
        FidSystemScope system;
        node_ = ZAMTA_NEW_TAG("CausalityChainNode", SystemNew, false) CausalityChainNode(scheduler_->directory());
        if (state_ != nullptr)
            node_->setListener(state_);
    }
    return node_;
}

CausalityState* Named::ensureState()
{
    if (state_ == nullptr) {
        // A state has a node from the start, so the entries may use the node without a check.
        CausalityChainNode* node = ensureNode();
        FidSystemScope system;
        state_ = ZAMTA_NEW_TAG("CausalityState", SystemNew, false) CausalityState(this, node);
        node->setListener(state_);
    }
    return state_;
}

// Does nothing while a reference or fork remains. After that an automatic causality completes
// itself, and one already completed waits for reapCompleted(). One that is still current is left
// alone, because it can still take a reference or be completed.
void Named::checkCompletion()
{
    if (held())
        return;
    if (auto_) {
        // Cleared first, so the completion starts once even if holders come and go during it.
        auto_ = false;
        completionChannel_ = NewNullCausalityChannel();
        completionRequester_ = PixRequester::null();
        startRequest();
    } else if (!completed_ && scheduler_->current() != this) {
        // The last holder dropped it without completing it.
        RaiseAccessFault();
    }
}

// Asks each hook for a task to run before completion. With no task the completion finishes within
// this call, one task runs by itself, and several run one after another in the order of the
// entries.
void Named::startRequest()
{
    PixTaskRequest* task = nullptr;
    if (state_ != nullptr) {
        std::vector<PixTaskRequest*> tasks;
        for (HookStateEntry* e : state_->entries())
            if (e->hook() != nullptr)
                if (PixTaskRequest* t = e->hook()->completionTask(e))
                    tasks.push_back(t);
        if (tasks.size() == 1) {
            task = tasks[0];
        } else if (tasks.size() > 1) {
            PixMultiTask* series = NewSeriesTask();
            for (PixTaskRequest* t : tasks)
                series->addTask(t);
            task = series;
        }
    }
    if (task == nullptr) {
        finishCompletion();
        return;
    }
    completionTask_ = task;
    // Set before the start, because a task may finish inside startRequest() and must already know
    // whom to tell.
    task->setRequester(this);
    task->startRequest();
}

// Called once the hooks' tasks are done, or directly when there were none. The hooks write their
// values before the requester is told, so the requester finds the channel filled.
void Named::finishCompletion()
{
    completionTask_ = nullptr;
    if (state_ != nullptr) {
        for (HookStateEntry* e : state_->entries()) {
            if (e->hook() == nullptr)
                continue;
            PoxHttpQuery out;
            out.setCaseSensitive(true);
            e->hook()->onComplete(e, &out);
            // Hooks that wrote nothing leave no entry in the channel.
            if (out.numKeys() > 0 && completionChannel_ != nullptr)
                completionChannel_->setValue(e->hookName(), &out);
        }
    }
    // Both fields are cleared before the call, so nothing the requester does can meet the old
    // channel or be told twice.
    PixRequester* requester = completionRequester_;
    completionRequester_ = nullptr;
    completionChannel_ = nullptr;
    if (requester != nullptr)
        requester->onRequestComplete();
    // Checked after the requester has run, which is its last chance to end its forks. Those left
    // are listed by context, and reapCompleted() will count the causality as a leak.
    if (!forks_.empty()) {
        ZLOG(sLog, 3, u"CausalityScheduler::Named::completeMe - fork leaks found for causality: %s\n", name_.c_str());
        for (CausalityFork* f = forks_.first; f != nullptr; f = f->next_)
            ZLOG(sLog, 3, u" -- %s\n", f->context());
    }
    completed_ = true;
    // Queued even if it is still held; reapCompleted() decides between destroying it and marking
    // it as leaked.
    scheduler_->addPending(this);
}

// Host "web" and id 7 give the anchor "web_7" and the title "web.7 (name) - 1.50 secs". Children
// and parents link to such anchors. The number after a child is its link count, with M for a link
// made through a channel, and R: marks a parent on another host.
void Named::printHtml(PoPrintableTbufChain* chain, double now)
{
    const double age = now - created_;
    const WChar* host = scheduler_->directory()->name().chars();
    if (node_ != nullptr) {
        const unsigned long long id = node_->id();
        chain->print(u"<TR><TD COLSPAN=4><A NAME=\"%s_%llu\"></A><H4>%s.%llu (", host, id, host, id);
        chain->printEscapedXmlString(name_.c_str());
        chain->print(u") - %.2f secs</H4></TD></TR>", age);
        chain->print(u"<TR><TD>Children:</TD><TD>");
        for (const CausalityChainNode::Child& c : node_->children()) {
            const unsigned long long cid = c.node->id();
            const WChar* chost = c.node->host().chars();
            chain->print(u"<A HREF=\"#%s_%llu\">%s.%llu</A>(%u)%s ", chost, cid, chost, cid, c.links,
                         node_->isMarshalledChild(c.node) ? u"M" : u"");
        }
        chain->print(u"</TD><TD>Parents:</TD><TD>");
        for (CausalityChainNode* p : node_->parents()) {
            const unsigned long long pid = p->id();
            chain->print(u"<A HREF=\"#%s_%llu\">%s.%llu</A> ", p->host().chars(), pid, p->host().chars(), pid);
        }
        for (const CausalityChainNode::RemoteParent& r : node_->remoteParents())
            chain->print(u"R:%s.%llu ", r.host.chars(), static_cast<unsigned long long>(r.id));
        chain->print(u"</TD></TR><TR><TD>Marshal Count:</TD><TD>%u</TD><TD>Is leaked:</TD><TD>%s</TD></TR>",
                     node_->marshalCount(), leaked_ ? u"Yes" : u"No");
    } else {
        // Without a node there is no id, so the title shows a star and the rows about the chain
        // are left out.
        chain->print(u"<TR><TD COLSPAN=4><H4>%s.* (", host);
        chain->printEscapedXmlString(name_.c_str());
        chain->print(u") - %.2f secs</H4></TD></TR>", age);
    }
    if (state_ != nullptr)
        for (HookStateEntry* e : state_->entryList())
            chain->print(u"<TR><TD>%s</TD><TD COLSPAN=3>%s</TD></TR>", e->hookName().chars(),
                         e->query()->queryString());
    if (!refs_.empty()) {
        chain->print(u"<TR><TD>Refs:</TD><TD COLSPAN=3>");
        for (CausalityRef* r = refs_.first; r != nullptr; r = r->next_) {
            chain->print(u"'");
            chain->printEscapedXmlString(r->name());
            chain->print(u"' (%.2f secs)", now - r->created());
        }
        chain->print(u"</TD></TR>");
    }
    if (!forks_.empty()) {
        chain->print(u"<TR><TD>Forks:</TD><TD COLSPAN=3>");
        for (CausalityFork* f = forks_.first; f != nullptr; f = f->next_) {
            chain->print(u"'");
            chain->printEscapedXmlString(f->context());
            chain->print(u"' (%.2f secs)", now - f->created());
        }
        chain->print(u"</TD></TR>");
    }
}

Named* CausalityScheduler::make(const WChar* name, CausalityCompleteMode mode, bool autoComplete)
{
    // Any other value stands for the scheduler's default mode.
    if (mode != CausalityCompleteModeStrict && mode != CausalityCompleteModePermissive)
        mode = defaultMode_;
    FidSystemScope system;
    Named* named = ZAMTA_NEW_TAG("Named", SystemNew, false) Named(this, name, mode, autoComplete);
    running_.pushBack(named);
    ++runningCount_;
    return named;
}

PixCausalityRef* CausalityScheduler::newAutoCausalityRef(const WChar* name, const WChar* refName)
{
    Named* named = make(name, CausalityCompleteModePermissive, true);
    // The first reference is taken at once. Completion is checked only when a holder goes, so a
    // causality that nobody ever held would stay in running_.
    return named->ref(refName);
}

PixCausality* CausalityScheduler::newCausalityFromChannel(PixCausalityChannel* channel, const WChar* name,
                                                          CausalityCompleteMode mode)
{
    Named* named = make(name, mode, false);
    if (channel == nullptr)
        return named;
    PoxHttpQuery chain;
    chain.setCaseSensitive(true);
    // Read before any hook state exists. The node still has the do-nothing listener, so no hook is
    // told of a chain it has no values for yet.
    if (channel->getValue(ChainKey(), &chain))
        named->ensureNode()->unmarshal(chain);
    for (const auto& [hookName, hook] : hooks_) {
        PoxHttpQuery in;
        in.setCaseSensitive(true);
        if (!channel->getValue(hookName, &in))
            continue;
        CausalityState* state = named->ensureState();
        FidSystemScope system;
        HookStateEntry* entry = state->add(hookName, hook);
        // The values become the state's own directly; onUnmarshal() is not called here, only for
        // replies in CausalityFork::end().
        entry->query()->swap(in);
        // Set again after the swap, so the query compares by case whichever settings the swap
        // carried over.
        entry->query()->setCaseSensitive(true);
    }
    return named;
}

// Each hook with a state may write its values into the channel and say whether the fork must be
// marshalled. If one does, the chain goes along under "CC" and the node can be found by its id
// until the fork ends. Without a channel the hooks are still asked and the fork is still counted.
PixCausalityFork* CausalityScheduler::fork(PixCausalityChannel* channel, int level, const WChar* context)
{
    Named* current = current_;
    // With no causality current there is nothing to hold, so one shared fork that does nothing is
    // enough.
    if (current == nullptr)
        return &nullFork_;
    if (current->completed() && current->mode() != CausalityCompleteModeStrict)
        ZLOG(sLog, 3, u"CausalityScheduler::fork - immediate leak causality '%s' context '%s'.\n", current->nameText(),
             context != nullptr ? context : u"");
    bool marshalled = false;
    if (CausalityState* state = current->state()) {
        for (HookStateEntry* e : state->entries()) {
            if (e->hook() == nullptr)
                continue;
            PoxHttpQuery out;
            out.setCaseSensitive(true);
            if (e->hook()->onMarshal(e, level, &out))
                marshalled = true;
            if (out.numKeys() > 0 && channel != nullptr)
                channel->setValue(e->hookName(), &out);
        }
    }
    CausalityFork* fork;
    {
        FidSystemScope system;
        fork = ZAMTA_NEW_TAG("CausalityFork", SystemNew, false) CausalityFork(current, context, marshalled);
    }
    current->addFork(fork);
    if (marshalled) {
        PoxHttpQuery chain;
        chain.setCaseSensitive(true);
        // marshal() stands before the channel test because it also raises the marshal count, which
        // end() lowers again for each marshalled fork, with or without a channel.
        if (current->ensureNode()->marshal(&chain, true) && channel != nullptr)
            channel->setValue(ChainKey(), &chain);
    }
    return fork;
}

PixCausalityState* CausalityScheduler::hookState(const StringId& hookName, bool create)
{
    // current_ belongs to the main thread. Other threads get null before it is read.
    if (!PlatformIsInMainThread())
        return nullptr;
    Named* current = current_;
    if (current == nullptr) {
        if (!create)
            return nullptr;
        // In strict mode a request to create state outside a causality is fatal. In permissive
        // mode it is logged and gets a mock, so the hook can go on. A plain lookup just gets null.
        if (defaultMode_ == CausalityCompleteModeStrict)
            RaiseAccessFault();
        ZLOG(sLog, 3, u"Causality access for hook '%s' while no causality selected.\n",
             hookName.chars() != nullptr ? hookName.chars() : u"");
        return nullCausality_.mocks.get(hookName, &nullCausality_);
    }
    CausalityState* state = current->state();
    HookStateEntry* entry = state != nullptr ? state->find(hookName) : nullptr;
    if (entry != nullptr || !create)
        return entry;
    state = current->ensureState();
    FidSystemScope system;
    // The name may have no hook yet; the state then works as plain storage and is not told of
    // events.
    return state->add(hookName, findHook(hookName));
}

PixCausalityRef* CausalityScheduler::globalRef(const WChar* name)
{
    if (PixCausalityRef* anonymous = anonymousRef())
        return anonymous;
    // anonymousRef() gave null, so current_ is set here.
    return current_->ref(name);
}

PixCausalityRef* CausalityScheduler::anonymousRef()
{
    // Null means that a real causality can be used. Other threads get the null reference even
    // while one is current.
    return current_ == nullptr || !PlatformIsInMainThread() ? &nullRef_ : nullptr;
}

void CausalityScheduler::reapCompleted()
{
    std::vector<Named*> pending;
    // Taken over as a whole, so causalities that complete while hooks run here go into the fresh
    // list and wait for the next call.
    pending.swap(pending_);
    for (Named* named : pending) {
        // Someone still points to it, so it lives on and completes again when the last holder
        // goes.
        if (named->held()) {
            named->markLeaked();
            ++leakCount_;
            continue;
        }
        // Destroying: hooks see their causality current one last time.
        if (CausalityState* state = named->state()) {
            PixCausalityRef* previous = setCurrent(named);
            for (HookStateEntry* e : state->entries())
                if (e->hook() != nullptr)
                    e->hook()->onCausalityEnd(e);
            // Restored before forget(). If the causality was itself the current one, it becomes
            // current again for a moment and forget() then clears it.
            previous->switchTo();
        }
        forget(named);
        // Must come before the delete: it removes the pointers that parents and children hold, and
        // tells their hooks while this state still exists.
        if (CausalityChainNode* node = named->node())
            node->detach();
        FidSystemScope system;
        delete named;
    }
}

void CausalityScheduler::removeHook(PixCausalityHook* hook)
{
    if (hook == nullptr)
        return;
    hooks_.erase(std::remove_if(hooks_.begin(), hooks_.end(), [hook](const auto& h) { return h.second == hook; }),
                 hooks_.end());
    // Completed causalities are covered too, because they stay in running_ until forget(). After
    // this loop no entry there can call the removed hook.
    for (Named* named = running_.first; named != nullptr; named = named->next_)
        if (CausalityState* state = named->state())
            for (HookStateEntry* e : state->entries())
                if (e->hook() == hook)
                    e->forgetHook();
}

void CausalityScheduler::deleteMe()
{
    // Completed causalities still get their normal end, with hooks told. The rest are destroyed
    // whether held or not.
    reapCompleted();
    // The services behind the hooks may be gone already: what is left goes quietly.
    for (Named* named = running_.first; named != nullptr; named = named->next_)
        if (CausalityChainNode* node = named->node())
            node->setListener(nullptr);
    // Runs only after all listeners are off, since detach() also tells the neighbours of a node.
    // Turning them off one at a time would still reach the hooks of causalities later in the list.
    while (!running_.empty()) {
        Named* named = running_.first;
        forget(named);
        if (CausalityChainNode* node = named->node())
            node->detach();
        FidSystemScope system;
        delete named;
    }
    FidSystemScope system;
    delete this;
}

void CausalityScheduler::printHtml(PoPrintableTbufChain* chain)
{
    if (chain == nullptr)
        return;
    const double now = Now();
    chain->print(u"<TABLE>");
    chain->print(u"<TR><TD COLSPAN=4><H3>Scheduler Summary</H3></TD></TR><TR><TD>Current:</TD><TD>");
    if (current_ != nullptr)
        chain->printEscapedXmlString(current_->nameText());
    else
        chain->print(u"(anonymous)");
    chain->print(u"</TD></TR>");
    chain->print(u"<TR><TD COLSPAN=4><H3>Factory Summary</H3></TD></TR><TR><TD>Host:</TD><TD>%s</TD><TD>Next "
                 u"ID:</TD><TD>%llu</TD></TR>",
                 name_.c_str(), static_cast<unsigned long long>(directory_.nextId()));
    chain->print(u"<TR><TD>Complete Mode:</TD><TD COLSPAN=3>%s</TD></TR>",
                 defaultMode_ == CausalityCompleteModeStrict ? u"Strict" : u"Permissive");
    chain->print(u"<TR><TD>Running:</TD><TD>%u</TD><TD>Pending Complete:</TD><TD>%u</TD></TR>", runningCount_,
                 static_cast<unsigned>(pending_.size()));
    chain->print(u"<TR><TD>Hooks:</TD><TD>");
    for (const auto& h : hooks_)
        chain->print(u"%s ", h.first.chars() != nullptr ? h.first.chars() : u"");
    chain->print(u"</TD><TD>Leaks:</TD><TD>%u</TD></TR><TR><TD COLSPAN=4><H3>Causality Summary</H3></TD></TR>",
                 leakCount_);
    for (Named* named = running_.first; named != nullptr; named = named->next_)
        named->printHtml(chain, now);
    chain->print(u"</TABLE>");
}

// --- The null factory ------------------------------------------------------------------------------

class MockRef final : public PixCausalityRef
{
public:
    PixCausalityRef* causality() override { return this; }
    PixCausalityRef* switchTo() override { return this; }
    Block* block(const WChar*) override { return nullptr; }
    void release() override {}
};

// Gives out the one shared reference, and complete() returns null, so a caller that may run with
// the null factory must be ready for no task.
class MockCausality final : public PixCausality
{
public:
    explicit MockCausality(MockRef* ref) : ref_(ref) {}
    PixCausalityRef* ref(const WChar*) override { return ref_; }
    PixTaskRequest* complete(PixCausalityChannel*) override { return nullptr; }

private:
    MockRef* ref_;
};

// Stands for causality being switched off. It hands out the same few objects each time and keeps
// no count, so releasing, completing or abandoning them has no effect.
class CausalityFactoryMock final : public PixCausalityFactory, public PixCausalityScheduler, public PixCausalityReport
{
public:
    CausalityFactoryMock() : causality_(&ref_) {}

    PixCausality* newCausality(const WChar*, CausalityCompleteMode) override { return &causality_; }
    PixCausalityRef* newAutoCausalityRef(const WChar*, const WChar*) override { return &ref_; }
    PixCausality* newCausalityFromChannel(PixCausalityChannel*, const WChar*, CausalityCompleteMode) override
    {
        return &causality_;
    }
    PixCausalityFork* fork(PixCausalityChannel*, int, const WChar*) override { return &fork_; }
    PixCausalityState* hookState(const StringId& hookName, bool create) override
    {
        // Mock states work here too, so a hook that stores values reads them back, though they are
        // shared by the whole process and not tied to a causality.
        return create ? mocks_.get(hookName, &ref_) : nullptr;
    }
    bool isAnonymous() override { return false; }
    void addHook(const StringId&, PixCausalityHook*) override {}
    void removeHook(PixCausalityHook*) override {}
    void deleteMe() override {}
    PixCausalityRef* currentRef(const WChar*) override { return &ref_; }

    PixCausalityRef* globalRef(const WChar*) override { return &ref_; }
    PixCausalityRef* suspend() override { return &ref_; }
    PixCausalityRef* anonymousRef() override { return &ref_; }
    void reapCompleted() override {}

    void printHtml(PoPrintableTbufChain* chain) override
    {
        if (chain != nullptr)
            chain->print(u"<H1>Causality is disabled on this host.</H1>");
    }
    void printHtmlSection(PoPrintableTbufChain* chain, const WChar*, const WChar*, int) override { printHtml(chain); }

private:
    MockRef ref_;
    MockCausality causality_;
    NullFork fork_;
    MockStates mocks_;
};

}  // namespace

// The factory, the scheduler and the report are one object seen through three interfaces.
// deleteMe() on the factory ends all three, so the other two pointers must not be used after it.
PixCausalityFactory* NewCausalityFactory(const WChar* hostName, CausalityCompleteMode defaultMode,
                                         PixCausalityScheduler** scheduler, PixCausalityReport** report)
{
    CausalityScheduler* s;
    {
        FidSystemScope system;
        s = ZAMTA_NEW_TAG("CausalityScheduler", SystemNew, false) CausalityScheduler(hostName, defaultMode);
    }
    if (scheduler != nullptr)
        *scheduler = s;
    if (report != nullptr)
        *report = s;
    return s;
}

PixCausalityFactory* NewNullCausalityFactory(PixCausalityScheduler** scheduler, PixCausalityReport** report)
{
    // Made at the first call and shared by all later ones. Its deleteMe() does nothing, so one
    // caller cannot take it from another.
    static CausalityFactoryMock* mock = [] {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("CausalityFactoryMock", SystemNew, true) CausalityFactoryMock;
    }();
    if (scheduler != nullptr)
        *scheduler = mock;
    if (report != nullptr)
        *report = mock;
    return mock;
}

// Returns the clock set before, so a caller can put it back; null returns to the platform's
// default.
PiTimeClock* CausalitySetTimeClock(PiTimeClock* clock) { return gClock.exchange(clock); }
