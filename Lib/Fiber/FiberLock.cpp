/*
 * Grants shared and exclusive holds to fibers through requests that queue while the lock is taken,
 * and pools such locks by key. A node tries the lock when it is started and joins the waiting
 * queue if refused; unlock() then hands out holds from the front of that queue. Keyed users go
 * through User, which wraps a node and keeps the pool entry in use. Requests delete themselves
 * once granted, failed or cancelled, so a caller must not touch one afterwards.
 */
#include "Fiber/FiberLock.h"

#include "Causality/CausalityScopes.h"

#include "LogApi/Log.h"
#include "ZamtaCore/Heap.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

LogFacilityHandle sLog(u"FiberLock");

class FiberLock1;

// Keeps what follows the last slash of either kind: "a/b/c.cpp" gives "c.cpp", and a path without
// slashes comes back whole. The result points into the argument, so it lives no longer than that.
const char* BaseName(const char* file)
{
    if (file == nullptr)
        return "";
    const char* base = file;
    for (const char* p = file; *p != 0; ++p)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    return base;
}

class LockUserNode final : public PixTaskRequest
{
public:
    LockUserNode(FiberLock1* lock, bool exclusive, int* result, const char* file, int line)
        : lock_(lock), exclusive_(exclusive), file_(file), line_(line), result_(result)
    {
    }

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"FiberLock1::Node.0x%llx.%a:%d",
                       static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(lock_)), BaseName(file_), line_);
        return buffer.text();
    }

    // Granted: the flag is cleared before the requester hears of it (it may resume and end the
    // fiber that holds the flag at once).
    void grant()
    {
        if (result_ != nullptr)
            *result_ = 0;
        // Copied out first, as the node is gone before the callback. The causality is null when
        // startRequest() got the lock at once, since takeCausality() runs just for nodes that must
        // queue.
        PixRequester* r = requester_;
        PixCausalityRef* c = causality_;
        delete this;
        CompleteCausality scope(c);
        if (r != nullptr)
            r->onRequestComplete();
    }

    void takeCausality()
    {
        Name n;
        causality_ = GetGlobalCausalityRef(name(n));
    }

    void releaseCausality()
    {
        if (causality_ != nullptr)
            causality_->release();
        causality_ = nullptr;
    }

    void failDeleted()
    {
        releaseCausality();
        if (result_ != nullptr)
            *result_ = 1;
        PixRequester* r = requester_;
        delete this;
        if (r != nullptr)
            r->onRequestError(1, u"fiber lock deleted");
    }

    bool exclusive() const { return exclusive_; }
    const char* file() const { return file_; }
    int line() const { return line_; }

private:
    FiberLock1* lock_;
    bool exclusive_;
    const char* file_;
    int line_;
    PixRequester* requester_ = nullptr;
    PixCausalityRef* causality_ = nullptr;
    int* result_;
};

class FiberLock1 final : public PixFiberLock
{
public:
    PixTaskRequest* newLockRequest(bool exclusive, int* result, const char* file, int line) override
    {
        return ZAMTA_NEW_TAG("LockUserNode", SystemNew, false) LockUserNode(this, exclusive, result, file, line);
    }

    int tryLock(bool exclusive, const char* file, int line) override
    {
        // Waiting requests go first: a shared caller is refused here even while the lock is held
        // shared, so newcomers cannot overtake a queued exclusive request.
        if (!waiting_.empty())
            return 1;
        return acquire(exclusive, file, line) ? 0 : 1;
    }

    // With shared, shared, exclusive queued behind an exclusive hold, the loop raises shared_ to 1
    // and then 2 and stops at the exclusive request, provided neither new holder unlocks
    // meanwhile.
    void unlock() override
    {
        if (exclusive_) {
            exclusive_ = false;
        } else if (shared_ > 0) {
            if (--shared_ > 0)
                return;
        } else {
            ZLOG(sLog, 2, u"FiberLock1::unlock - lock %p is not held\n", static_cast<const void*>(this));
            return;
        }
        // grant() can resume a fiber that unlocks again at once. That inner call just updates the
        // counts and leaves; the outer loop carries on with them, so grant loops do not nest.
        if (granting_)
            return;
        granting_ = true;
        while (!waiting_.empty()) {
            LockUserNode* n = waiting_.front();
            // The hold is taken before the waiter is told, so nobody can slip in between; a
            // refused request stays at the front. The pop precedes grant(), which deletes the
            // node.
            if (!acquire(n->exclusive(), n->file(), n->line()))
                break;
            waiting_.pop_front();
            n->grant();
        }
        granting_ = false;
    }

    void deleteMe() override
    {
        while (!waiting_.empty()) {
            LockUserNode* n = waiting_.front();
            waiting_.pop_front();
            n->failDeleted();
        }
        delete this;
    }

    void enqueue(LockUserNode* n) { waiting_.push_back(n); }
    void leave(LockUserNode* n) { waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), n), waiting_.end()); }

private:
    bool acquire(bool exclusive, const char* file, int line)
    {
        if (exclusive_ || (exclusive && shared_ > 0))
            return false;
        if (exclusive)
            exclusive_ = true;
        else
            ++shared_;
        file_ = file;
        line_ = line;
        return true;
    }

    bool exclusive_ = false;
    unsigned shared_ = 0;
    bool granting_ = false;
    const char* file_ = nullptr;
    int line_ = 0;
    std::deque<LockUserNode*> waiting_;
};

void LockUserNode::startRequest()
{
    if (lock_->tryLock(exclusive_, file_, line_) == 0) {
        grant();
        // grant() has deleted this node, so no member may be touched after it.
        return;
    }
    takeCausality();
    lock_->enqueue(this);
}

void LockUserNode::cancelRequest()
{
    releaseCausality();
    if (result_ != nullptr)
        *result_ = 1;
    lock_->leave(this);
    delete this;
}

struct NamedLockEntry
{
    StringId name;
    PixFiberLock* lock;
};

}  // namespace

PixFiberLock* NewFiberLock()
{
    return ZAMTA_NEW_TAG("FiberLock1", SystemNew, false) FiberLock1;
}

PixFiberLock* NamedFiberLock(StringId name)
{
    static std::mutex* mutex = new std::mutex;
    // Keyed by the address of the characters, not by their text: a name finds its lock again only
    // if chars() gives the same pointer. The table and the mutex are never deleted.
    static auto* table = ZAMTA_NEW_TAG("NamedLockEntryTable", SystemNew, true)
        std::unordered_map<const WChar*, NamedLockEntry>(2048);
    std::lock_guard<std::mutex> hold(*mutex);
    auto it = table->find(name.chars());
    if (it != table->end())
        return it->second.lock;
    PixFiberLock* lock = NewFiberLock();
    table->emplace(name.chars(), NamedLockEntry{name, lock});
    return lock;
}

// --- Lock pool ------------------------------------------------------------------------------

class FiberLockFactory::Entry final : public PixFiberLockHandle
{
public:
    Entry(FiberLockFactory* factory) : factory_(factory), lock_(NewFiberLock()) {}
    // Requests still waiting fail inside this call, and their User objects call release() on this
    // entry, whose fields and factory are still there at that point.
    ~Entry() { lock_->deleteMe(); }

    PixTaskRequest* newUser(bool exclusive, const char* file, int line) override;
    void unlock() override
    {
        // Unlock first: waiters are granted while this use still counts, so the entry cannot go to
        // another key before the hold is given up.
        lock_->unlock();
        release();
    }

    void release()
    {
        if (uses_ > 0 && --uses_ == 0)
            factory_->released(this);
    }

    FiberLockFactory* factory_;
    PixFiberLock* lock_;
    u64 key_ = 0;
    unsigned uses_ = 0;
};

namespace {

class User final : public PixTaskRequest, private PixRequester
{
public:
    User(FiberLockFactory::Entry* entry, bool exclusive, const char* file, int line)
        : entry_(entry), inner_(entry->lock_->newLockRequest(exclusive, &result_, file, line))
    {
    }

    void startRequest() override
    {
        inner_->setRequester(this);
        inner_->startRequest();
    }
    void cancelRequest() override
    {
        if (inner_ != nullptr) {
            PixTaskRequest* inner = inner_;
            inner_ = nullptr;
            // Cancelling the node writes to result_, so this object has to outlive the call.
            inner->cancelRequest();
        }
        entry_->release();
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        Name inner;
        if (inner_ != nullptr)
            inner_->name(inner);
        buffer.sprintf(u"%s.%s", u"FiberLockFactory::User", inner.text());
        return buffer.text();
    }

private:
    // The use counted by lockForKey() stays until the holder calls unlock(); the error and cancel
    // paths give it up themselves, as they gained no hold.
    void onRequestComplete() override
    {
        PixRequester* r = requester_;
        delete this;
        if (r != nullptr)
            r->onRequestComplete();
    }
    void onRequestError(int code, const WChar* text) override
    {
        const std::u16string t = text != nullptr ? text : u"";
        PixRequester* r = requester_;
        entry_->release();
        delete this;
        if (r != nullptr)
            r->onRequestError(code, t.c_str());
    }

    FiberLockFactory::Entry* entry_;
    PixTaskRequest* inner_;
    PixRequester* requester_ = nullptr;
    int result_ = 1;
};

}  // namespace

PixTaskRequest* FiberLockFactory::Entry::newUser(bool exclusive, const char* file, int line)
{
    return ZAMTA_NEW_TAG("User", SystemNew, false) User(this, exclusive, file, line);
}

FiberLockFactory::~FiberLockFactory()
{
    for (Entry* e : entries_)
        delete e;
}

// Pair each call with one newUser() request, as that request or the later unlock() drops the use.
// Two calls with key 7 share one entry with uses_ at 2; once both uses are gone, a call with key 9
// can take over that entry.
PixFiberLockHandle* FiberLockFactory::lockForKey(u64 key)
{
    for (Entry* e : entries_) {
        if (e->uses_ > 0 && e->key_ == key) {
            ++e->uses_;
            return e;
        }
    }
    Entry* e = freeHint_ != nullptr && freeHint_->uses_ == 0 ? freeHint_ : nullptr;
    if (e == nullptr) {
        for (Entry* each : entries_) {
            if (each->uses_ == 0) {
                e = each;
                break;
            }
        }
    }
    if (e == nullptr) {
        e = ZAMTA_NEW_TAG("FiberLockFactory::Entry", SystemNew, false) Entry(this);
        entries_.push_back(e);
    }
    if (e == freeHint_)
        freeHint_ = nullptr;
    e->key_ = key;
    ++e->uses_;
    return e;
}

void FiberLockFactory::released(Entry* entry)
{
    freeHint_ = entry;
}
