/*
 * Keeps a ring of recent steps, each entry holding one block of state per registered user, and
 * computes a missing step from the one before it. Pushed states and invalidations cut the ring
 * back, and the steps after them are computed again on demand. A marshaled record, received or
 * made from the last complete entry, lets the log start again at the low end of the clock's
 * window. Users may call back while they are stepped or read, so flags are set before each call
 * and invalidations wait until the outermost step is done.
 */
#include "Roviv/RovivStateManImpl.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "Math/MathFpu.h"
#include "Rnd/RndIsaac.h"
#include "World/PixWorld.h"
#include "ZamtaCore/RunMode.h"

#include <cstring>

namespace {

LogFacilityHandle sLog(u"Roviv");

// Ll and Ull give the log's %lld and %llu the exact argument types they need, whatever s64 and u64
// are defined as.
long long Ll(s64 v)
{
    return v;
}

unsigned long long Ull(u64 v)
{
    return v;
}

// Stands in front of the users' states in each entry. Bit i of valid says that user i's state is
// present and must be released; inUse says that the entry stands for a step at all, even if some
// users are still missing.
struct EntryHeader
{
    u32 valid;
    u8 inUse;
    u8 computing;
    u8 reserved[2];
};

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
constexpr u32 Align4(u32 n)
{
    return (n + 3u) & ~3u;
}


class RovivStateManImpl final : public PixRovivStateManImpl, public PixRovivStateMan
{
public:
    // The log owns the generator from here on, whether it was handed in or made here, and deletes
    // it in deleteMe. The domain is the one that this object's own address belongs to.
    explicit RovivStateManImpl(PoRndIsaac* generator)
        : rnd_(generator ? generator : NewRndIsaac()), fid_(FidManagerFidIdFromAddress(this))
    {
        name_[0] = 0;
    }

    // Owner's face.
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    // Clearing the log calls releaseState on users, so they must still be alive here. clearLog
    // runs again after the mode change because that clears only when leaving Operating, and it
    // must come before freeBlock, as it reads the entries' headers.
    void deleteMe() override
    {
        setRunMode(RunModeReboot);
        clearLog();
        freeBlock();
        delete[] preserved_;
        rnd_->deleteMe();
        delete this;
    }
    // Keeps at most 127 characters and the ending zero; null gives an empty name. The cast to u8
    // keeps bytes from 128 up from being sign-extended when they are widened.
    void setName(const char* name) override
    {
        int i = 0;
        for (; name && name[i] && i < 127; ++i)
            name_[i] = static_cast<u8>(name[i]);
        name_[i] = 0;
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        clock_ = environment ? GetWobClock(environment) : nullptr;
    }
    void setRoot(PixRovivStateManRoot* root) override
    {
        root_ = root;
        doid_ = root ? root->rovivDoid() : 0;
    }
    // Turning to type 1 while operating drops the stored record as well as the log, so unless a
    // new record comes first, the next computation starts from the users' initState.
    void setDiraType(u32 type) override
    {
        if (runMode_ == RunModeOperating && type == 1 && diraType_ != 1) {
            clearLog();
            hasStored_ = false;
        }
        diraType_ = type;
    }
    PixRovivStateMan* stateMan() override { return this; }
    PixRovivStateManUser* userAt(u32 index) override { return index < userCount_ ? users_[index].user : nullptr; }
    int demarshalAt(s64 step, const u8* data, u32 length, const u32 values[4], u32* used) override
    {
        return inOwnDomain(1, [&] { return demarshalHere(step, data, length, values, used); });
    }
    int marshalAt(s64 step, u8* buffer, u32 maximum, u32* length) override
    {
        return inOwnDomain(1, [&] { return marshalHere(step, buffer, maximum, length); });
    }
    bool ensureComputedTo(s64 step) override
    {
        return inOwnDomain(false, [&] { return computeAt(step) != nullptr; });
    }
    void preserveEntry(s64 step) override;
    void restorePreservedEntry(s64 step) override;

    // Users' face.
    u32 registerUser(PixRovivStateManUser* user, u32 stateSize) override;
    // Takes the first free slot; with all slots taken the call changes nothing. A listener added
    // twice is told twice.
    void addListener(PixRovivStateManListener* listener) override
    {
        for (int i = 0; i < RovivStateManMaxListeners; ++i)
            if (!listeners_[i]) {
                listeners_[i] = listener;
                if (i >= listenerEnd_)
                    listenerEnd_ = i + 1;
                return;
            }
    }
    // Never computes anything: null for a step that is not logged, one that is still being
    // computed, or a user whose bit is not set.
    void* stateAtIfPresent(u32 user, s64 step) override
    {
        EntryHeader* e = entryFor(step);
        if (!e || !e->inUse || e->computing || user >= userCount_ || !(e->valid & (1u << user)))
            return nullptr;
        return state(e, user);
    }
    int setUserState(u32 user, s64 step, const void* data, u32 length) override
    {
        return inOwnDomain(1, [&] { return push(user, step, data, length, true); });
    }
    int clearUserState(u32 user, s64 step) override
    {
        return inOwnDomain(1, [&] { return push(user, step, nullptr, 0, false); });
    }
    bool inCallback() override { return demarshaling_ || notifying_; }
    // Lets one user bring another up to date in the middle of a callback round. The other gets its
    // rollback notice now instead of at its turn, and its cache is filled if its part of the
    // current record has already been read.
    void catchUpUser(u32 user) override
    {
        if (user >= userCount_)
            return;
        deliverNotice(user);
        if (cachePending_ & (1u << user)) {
            cachePending_ &= ~(1u << user);
            if (EntryHeader* e = entryFor(demarshalStep_))
                cache_[user] = {demarshalStep_, state(e, user)};
        }
    }
    void* cachedStateAt(u32 user, s64 step) override
    {
        if (user >= userCount_ || !cache_[user].state || cache_[user].step != step)
            return nullptr;
        // The ring may have reused the entry for a later step since.
        EntryHeader* e = entryFor(step);
        if (!e || !e->inUse || !(e->valid & (1u << user)) || state(e, user) != cache_[user].state)
            return nullptr;
        return cache_[user].state;
    }
    s64 findLoggedStepNear(s64 step) override;
    // The newest logged step (searching from step 0 would find the oldest).
    s64 latestLoggedStep() override { return findLoggedStepNear(newest_); }
    void invalidate(s64 step) override
    {
        inOwnDomain(0, [&] {
            invalidateFrom(step);
            return 0;
        });
    }
    // Seeds again on every call, so the same step, object and salt give the same number however
    // often and in whatever order steps are recomputed. Dividing by 2^32 - 1 makes the range
    // include 1.0: a draw of 0xFFFFFFFF gives exactly that.
    double randomUnit(s64 step, u32 salt) override
    {
        rnd_->seed(static_cast<u32>(step) ^ static_cast<u32>(doid_) ^ salt);
        return static_cast<double>(rnd_->random32()) / 4294967295.0;
    }
    // The comparison is strict, so a threshold of 0 never succeeds.
    bool randomBelow(s64 step, u32 salt, double threshold) override { return randomUnit(step, salt) < threshold; }
    void* stateAt(const char* name, u32 user, s64 step) override
    {
        return inOwnDomain<void*>(nullptr, [&] { return stateAtHere(name, user, step); });
    }
    PixRovivVsnPeer* vsnPeer() override { return root_ ? root_->rootVsnPeer() : nullptr; }
    bool addVsnPeer(PixRovivVsnPeer* peer) override { return root_ && root_->addRootVsnPeer(peer); }
    bool addVsnPeerSource(PixRovivPeerSource* source) override
    {
        return root_ && root_->addRootVsnPeerSource(source);
    }

private:
    // offset counts from the end of the entry's header. Users of 5 and 8 bytes get offsets 0 and
    // 8, and each entry then carries 16 bytes of state.
    struct UserSlot
    {
        PixRovivStateManUser* user;
        u32 offset;
        u32 size;
    };

    // Keeps the object's domain pushed (without a guard) while the log allocates, so that its
    // blocks are the object's memory whoever asked. A log made outside every domain has none.
    class OwnDomain
    {
    public:
        explicit OwnDomain(const RovivStateManImpl* log)
            : token_(log->fid_ != FidIdSystem && FidActiveFidId() != log->fid_ ? FidPushEntryInner(log) : nullptr)
        {
        }
        ~OwnDomain()
        {
            if (token_)
                FidPopEntry(token_);
        }
        OwnDomain(const OwnDomain&) = delete;
        OwnDomain& operator=(const OwnDomain&) = delete;

    private:
        void* token_;
    };
    // Runs body inside the object's domain behind a guard when a caller from elsewhere reaches
    // the log: a fault or restart in there then ends the object (the log's memory with it) and the
    // caller gets failed. From the object's own domain, or for a log made outside every domain,
    // body runs as it is and a restart ends the active domain.
    template <class R, class F>
    R inOwnDomain(R failed, F&& body)
    {
        if (fid_ == FidIdSystem || FidActiveFidId() == fid_)
            return body();
        R result = failed;
        if (!FidGuardedCall(static_cast<PixRovivStateMan*>(this), [&] { result = body(); }))
            return failed;  // nothing of the log is left to touch
        return result;
    }

    // The window moves with the clock, so a step inside it now may be outside later. Without a
    // clock it is step 0 alone.
    s64 now() const { return clock_ ? clock_->currentStepNumber : 0; }
    s64 oldest() const { return now() + (clock_ ? clock_->stateWindowLow : 0); }
    s64 furthest() const { return now() + (clock_ ? clock_->stateWindowHigh : 0); }
    bool inWindow(s64 step) const { return step >= oldest() && step <= furthest(); }
    // Brings the floating-point unit back to 53-bit round-to-nearest when it has left it. The full
    // check runs only when the control bits differ from those it last left in place.
    void checkFpu()
    {
#ifdef MATH_FPU_MODE_KEY
        if (MathFpuModeKey() == fpuChecked_)
            return;
#endif
        if (MathCheckAndSetFpuPrecisionAndRounding() != Ok)
            ZLOG(sLog, 4, u"FPU rounding mode unset itself; set back to 53 bits\n");
#ifdef MATH_FPU_MODE_KEY
        // Read after the correction, so the key kept is that of the mode now in place and the next
        // call can return early.
        fpuChecked_ = MathFpuModeKey();
#endif
    }
    // Also the stride of the ring, so it may change only while there is no block; registerUser
    // frees the block first.
    u32 entrySize() const { return sizeof(EntryHeader) + totalUserSize_; }
    EntryHeader* entry(int index) const
    {
        return reinterpret_cast<EntryHeader*>(block_ + static_cast<size_t>(index) * entrySize());
    }
    void* state(EntryHeader* e, u32 user) const
    {
        return reinterpret_cast<u8*>(e) + sizeof(EntryHeader) + users_[user].offset;
    }
    // Maps a step to its slot by counting back from the newest. In a ring of 8 with step 10 in
    // slot 1, step 8 is 2 back: 1 - 2 = -1, which wraps to slot 7. The general form adds the size
    // after the first remainder because % keeps the sign of a negative number.
    int indexOf(s64 step) const
    {
        const s64 back = newest_ - step;
        if (back >= 0 && back < RovivStateManLogSize) {
            const int i = newestIndex_ - static_cast<int>(back);
            return i < 0 ? i + RovivStateManLogSize : i;
        }
        return static_cast<int>(((newestIndex_ - (newest_ - step)) % RovivStateManLogSize + RovivStateManLogSize) %
                                RovivStateManLogSize);
    }
    // Null for a step after the newest or one the ring no longer reaches. A result that is not
    // null may still be a released entry, so callers test inUse as well.
    EntryHeader* entryFor(s64 step) const
    {
        if (empty_ || !block_ || newest_ - step < 0 || newest_ - step > RovivStateManLogSize - 1)
            return nullptr;
        return entry(indexOf(step));
    }
    void ensureBlock()
    {
        if (!block_) {
            OwnDomain domain(this);  // the entries belong to the object, whoever asks first
            block_ = new u8[static_cast<size_t>(entrySize()) * RovivStateManLogSize];
            // Zeroed headers keep the first releaseEntry on a slot from handing raw bytes to a
            // user's releaseState.
            std::memset(block_, 0, static_cast<size_t>(entrySize()) * RovivStateManLogSize);
        }
    }
    // Frees the memory without releasing any state; call clearLog first when entries may hold
    // some.
    void freeBlock()
    {
        delete[] block_;
        block_ = nullptr;
        empty_ = true;
    }
    // Gives each state present back to its user and marks the entry free, leaving the bytes as
    // they are. With valid = 5, users 0 and 2 are called, and the loop ends after the highest set
    // bit.
    void releaseEntry(EntryHeader* e)
    {
        // Users in registration order, only those whose bit is set.
        u8* const states = reinterpret_cast<u8*>(e) + sizeof(EntryHeader);
        const UserSlot* u = users_;
        for (u32 held = e->valid; held; held >>= 1, ++u)
            if (held & 1)
                u->user->releaseState(states + u->offset);
        e->valid = 0;
        e->inUse = 0;
        e->computing = 0;
    }
    void clearCaches()
    {
        for (u32 i = 0; i < userCount_; ++i)
            cache_[i] = {0, nullptr};
    }
    // Forgets the entries but keeps the block, the stored record and the preserved copy. newest_
    // keeps its old value and means nothing until advanceTo fills the ring again.
    void clearLog()
    {
        if (block_)
            for (int i = 0; i < RovivStateManLogSize; ++i)
                if (entry(i)->inUse || entry(i)->valid)
                    releaseEntry(entry(i));
        empty_ = true;
        clearCaches();
    }
    EntryHeader* advanceTo(s64 step);
    // The usual step: the one after a complete newest entry, both inside the window, with no
    // stored record for it. Advances the ring one entry and returns it cleared and in use; null
    // in every other case, which takes the general path.
    bool nextStepIsUsual(s64 step) const
    {
        if (empty_ || step != newest_ + 1 || newest_ < oldest() || step > furthest() ||
            (hasStored_ && storedStep_ == step))
            return false;
        // No test of block_ is needed: empty_ turns false only in advanceTo, after the block has
        // been made, and freeBlock sets it again.
        const EntryHeader* last = entry(newestIndex_);
        return last->inUse && last->valid == allMask_;
    }
    EntryHeader* nextEntryAfterComplete(s64 step)
    {
        if (!nextStepIsUsual(step))
            return nullptr;
        newestIndex_ = newestIndex_ + 1 == RovivStateManLogSize ? 0 : newestIndex_ + 1;
        newest_ = step;
        EntryHeader* e = entry(newestIndex_);
        // The slot may still hold the step from one full round ago, whose states have to go back
        // to their users first.
        releaseEntry(e);
        e->inUse = 1;
        return e;
    }
    EntryHeader* computeAt(s64 step);
    void invalidateFrom(s64 step);
    void* stateAtHere(const char* name, u32 user, s64 step);
    int demarshalHere(s64 step, const u8* data, u32 length, const u32 values[4], u32* used);
    int marshalHere(s64 step, u8* buffer, u32 maximum, u32* length);
    void stepEntry(EntryHeader* e, s64 step);
    void resetPreservingOneEntry(bool honour);
    u32 demarshalNow(s64 step, const u8* data, u32 length, const u32 values[4], bool fromStored);
    int push(u32 user, s64 step, const void* data, u32 length, bool set);
    // The user's previous state released, its bit set or cleared, and the data copied when set. A
    // push without data marks the state present and leaves its bytes as they are.
    void pushInto(EntryHeader* e, u32 user, const void* data, u32 length, bool set)
    {
        const u32 bit = 1u << user;
        void* s = state(e, user);
        if (e->valid & bit)
            users_[user].user->releaseState(s);
        e->valid = set ? (e->valid | bit) : (e->valid & ~bit);
        // Copies the shorter of the two sizes. Data shorter than the user's state leaves the
        // remaining bytes as they were.
        if (set && data)
            std::memcpy(s, data, length < users_[user].size ? length : users_[user].size);
    }
    // Ends one level of stepping. Only the outermost level carries out a delayed invalidation, and
    // delayed_ is reset first because the users told by invalidateFrom may compute steps and come
    // through here again.
    void lowerDepth()
    {
        if (--depth_ == 0 && delayed_ != 0) {
            const s64 step = delayed_;
            delayed_ = 0;
            invalidateFrom(step);
        }
    }
    void deliverNotice(u32 user)
    {
        if (noticePending_[user]) {
            // Cleared before the call, so a user that leads back here from its own notice does not
            // get it twice.
            noticePending_[user] = false;
            users_[user].user->onLatestStepNumberJump(noticeStep_);
        }
    }
    void tellListeners(s64 step, bool fromDemarshal)
    {
        for (int i = 0; i < listenerEnd_; ++i)
            if (listeners_[i])
                listeners_[i]->onRovivStep(step, fromDemarshal);
    }

    WChar name_[128];
    PixRovivStateManRoot* root_ = nullptr;
    WobClock* clock_ = nullptr;
    u64 doid_ = 0;
    u32 diraType_ = 0;
    int runMode_ = RunModeReboot;
    PoRndIsaac* rnd_;
    unsigned fid_;  // the domain the log's memory belongs to
    u64 fpuChecked_ = ~0ull;  // no control word reads as this

    // Users are known by their index here, which is also their bit in every valid mask. Slots are
    // only ever added.
    UserSlot users_[RovivStateManMaxUsers] = {};
    u32 userCount_ = 0;
    u32 allMask_ = 0;
    u32 totalUserSize_ = 0;
    u8* block_ = nullptr;
    // While this is set, newest_ and newestIndex_ carry no meaning. Otherwise newestIndex_ is the
    // slot of step newest_, and the two must change together.
    bool empty_ = true;
    s64 newest_ = 0;
    int newestIndex_ = 0;
    // The state last handed out for each user. The pointer leads into the ring, so cachedStateAt
    // checks it against the entry before use.
    struct Cached
    {
        s64 step;
        void* state;
    } cache_[RovivStateManMaxUsers] = {};

    // The marshaled record the log starts again from, with its step and the values that go to the
    // root. It outlives clearLog and is read only when computing reaches its step.
    bool hasStored_ = false;
    s64 storedStep_ = 0;
    u8 stored_[RovivStateManStoredRecordSize] = {};
    u32 storedLength_ = 0;
    u32 storedValues_[4] = {};

    // One entry set aside by preserveEntry. While it exists, stateAt and pushes work on it
    // whatever step they name.
    u8* preserved_ = nullptr;
    s64 preservedStep_ = 0;

    // Levels of stepping now running. Above 0, invalidateFrom only notes its step in delayed_,
    // where 0 stands for none.
    int depth_ = 0;
    s64 computingStep_ = 0;
    s64 delayed_ = 0;
    bool demarshaling_ = false;
    s64 demarshalStep_ = 0;
    // Users whose part of the record being read is in, but whose cache does not hold it yet.
    u32 cachePending_ = 0;
    bool notifying_ = false;
    // The rollback notice being handed out and the users that have not had it yet.
    s64 noticeStep_ = 0;
    bool noticePending_[RovivStateManMaxUsers] = {};
    PixRovivStateManListener* listeners_[RovivStateManMaxListeners] = {};
    int listenerEnd_ = 0;  // one past the last slot in use
};

// Reads the object's id again on entering Operating, as it may differ from the one seen in
// setRoot. Leaving Operating releases all entries and their memory, but the stored record stays.
void RovivStateManImpl::setRunMode(int mode)
{
    if (mode == RunModeOperating && runMode_ != RunModeOperating && root_)
        doid_ = root_->rovivDoid();
    if (mode != RunModeOperating && runMode_ == RunModeOperating) {
        clearLog();
        freeBlock();
    }
    runMode_ = mode;
}

u32 RovivStateManImpl::registerUser(PixRovivStateManUser* user, u32 stateSize)
{
    if (userCount_ >= RovivStateManMaxUsers)
        return RovivStateManNoUser;
    // The entries' layout changes: the log starts again.
    clearLog();
    freeBlock();
    // Taken before the new user is counted, as the preserved copy still has the old layout. Its
    // bytes move to the front of a larger zeroed block, where the new user's valid bit stays 0, so
    // that user is stepped or set later.
    const u32 oldSize = entrySize();
    users_[userCount_] = {user, totalUserSize_, stateSize};
    totalUserSize_ += Align4(stateSize);
    if (preserved_) {
        OwnDomain domain(this);
        u8* copy = new u8[entrySize()];
        std::memset(copy, 0, entrySize());
        std::memcpy(copy, preserved_, oldSize);
        delete[] preserved_;
        preserved_ = copy;
    }
    ++userCount_;
    // Shifting a 32-bit 1 by 32 is undefined, hence the separate case. Three users give (1 << 3) -
    // 1 = 7.
    allMask_ = userCount_ == 32 ? 0xFFFFFFFFu : (1u << userCount_) - 1u;
    return userCount_ - 1;
}

// Returns the ring's entry for the step, moving the ring forward if needed. A step still in the
// log comes back with its contents. One up to a full ring ahead releases each slot passed, so the
// steps skipped are left not in use. Anything further away clears the log and starts it at slot 0.
// The caller sets inUse.
EntryHeader* RovivStateManImpl::advanceTo(s64 step)
{
    ensureBlock();
    if (!empty_) {
        if (step <= newest_) {
            if (newest_ - step <= RovivStateManLogSize - 1)
                return entry(indexOf(step));
            clearLog();
        } else if (step - newest_ <= RovivStateManLogSize) {
            while (newest_ < step) {
                newestIndex_ = (newestIndex_ + 1) % RovivStateManLogSize;
                ++newest_;
                releaseEntry(entry(newestIndex_));
            }
            return entry(newestIndex_);
        } else {
            clearLog();
        }
    }
    empty_ = false;
    newest_ = step;
    newestIndex_ = 0;
    releaseEntry(entry(0));
    return entry(0);
}

// Steps the users that the entry still lacks, from their states in the previous entry. With depth_
// raised, an invalidation asked for by a user waits until the outermost level ends, so the entries
// being worked on are not rolled back in the middle.
void RovivStateManImpl::stepEntry(EntryHeader* e, s64 step)
{
    checkFpu();
    ++depth_;
    // Steps nest when a user asks for another step, so the outer step number is put back
    // afterwards.
    const s64 outer = computingStep_;
    computingStep_ = step;
    e->computing = 1;
    EntryHeader* previous = entryFor(step - 1);
    u8* const states = reinterpret_cast<u8*>(e) + sizeof(EntryHeader);
    const u8* const before = previous ? reinterpret_cast<const u8*>(previous) + sizeof(EntryHeader) : nullptr;
    const u32 all = allMask_;
    // Passes over the users in registration order. A user may call back into the log meanwhile:
    // the flags are read again for every user.
    while (e->inUse && e->valid != all) {
        const UserSlot* u = users_;
        for (u32 bit = 1; (bit & all) && e->inUse; bit <<= 1, ++u) {
            if (e->valid & bit)
                continue;
            // Set before the call: if the user's state is asked for while it is being stepped,
            // stateAt hands it out as it stands instead of stepping it again without end.
            e->valid |= bit;
            u->user->stepState(step, before && previous->inUse && (previous->valid & bit) ? before + u->offset : nullptr,
                               states + u->offset);
        }
    }
    if (root_ && e->inUse)
        root_->onStepComputed(step);
    e->computing = 0;
    computingStep_ = outer;
    // Comes last, as it may run the delayed invalidation and release this very entry; computeAt
    // looks the entry up again for that reason.
    lowerDepth();
}

// Returns the complete entry for the step, computing whatever is missing before it, or null if
// that cannot be done. The cheap path is the step right after a complete newest one. Otherwise it
// goes back to the nearest entry in use or to the start of the window and works forward from
// there.
EntryHeader* RovivStateManImpl::computeAt(s64 step)
{
    if (userCount_ == 0)
        return nullptr;
    for (int attempt = 0; attempt < 4; ++attempt) {
        EntryHeader* e = nextEntryAfterComplete(step);
        if (!e) {
            // Outside the window nothing new is computed; an entry still in the ring is returned
            // as it is.
            if (!inWindow(step)) {
                e = entryFor(step);
                return e && e->inUse ? e : nullptr;
            }
            // The clock has moved past everything logged. The last complete state is kept as the
            // record for the new start of the window, and the old entries go.
            if (!empty_ && !inWindow(newest_))
                resetPreservingOneEntry(false);
            e = entryFor(step);
            if (e && e->inUse) {
                if (e->valid == allMask_)
                    return e;
            } else {
                // As the step is inside the window, this holds only for its first step, which has
                // no predecessor to be computed from.
                if (step - 1 < oldest()) {
                    resetPreservingOneEntry(false);
                    // The object starts here from the stored record, or from its users' defaults
                    // when the record belongs to a later step.
                    const bool stored = hasStored_ && storedStep_ <= step;
                    demarshalNow(step, stored_, stored ? storedLength_ : 0, storedValues_, stored);
                    return entryFor(step);
                }
                // The steps between are usually plain ones: computed one after another here
                // rather than each through its own level of the recursion below.
                for (int n = 0; n < RovivStateManLogSize && newest_ + 1 < step && nextStepIsUsual(newest_ + 1); ++n)
                    if (!computeAt(newest_ + 1))
                        return nullptr;
                if (!computeAt(step - 1))
                    return nullptr;
                e = advanceTo(step);
                releaseEntry(e);
                e->inUse = 1;
                // The record replaces computing at its own step, so a received state takes effect
                // when the log gets there.
                if (hasStored_ && step == storedStep_) {
                    demarshalNow(step, stored_, storedLength_, storedValues_, true);
                    return entryFor(step);
                }
            }
        }
        stepEntry(e, step);
        // Stepping may have invalidated the step. Only an entry that is still in place and in use
        // is reported to the listeners; otherwise the next attempt starts over, four in all.
        EntryHeader* again = entryFor(step);
        if (again == e && e->inUse) {
            tellListeners(step, false);
            return e;
        }
        // Invalidated while it was computed: compute it again.
    }
    return nullptr;
}

// Drops the step and everything after it, going back to the last entry in use before it. With step
// 10 newest, invalidating 8 releases 8, 9 and 10 and makes 7 the newest if it is in use. A step
// after the newest only empties the caches.
void RovivStateManImpl::invalidateFrom(s64 step)
{
    clearCaches();
    if (empty_ || step > newest_)
        return;
    // Nothing before the start of the window could serve to compute this step again, so the object
    // is restarted.
    if (step <= oldest())
        FidRestart();
    if (depth_ > 0) {
        ZLOG(sLog, 5, u"%s: delayed invalidate step %lld while stepping to step %lld\n", name_, Ll(step),
             Ll(computingStep_));
        // The earliest request wins, since it covers the later ones: 8 and then 5 leaves 5, and a
        // following 7 changes nothing.
        if (delayed_ == 0 || step < delayed_)
            delayed_ = step;
        return;
    }
    s64 found = 0;
    bool have = false;
    for (s64 s = step - 1; s >= newest_ - (RovivStateManLogSize - 1); --s) {
        EntryHeader* e = entryFor(s);
        if (e && e->inUse) {
            found = s;
            have = true;
            break;
        }
    }
    if (!have) {
        resetPreservingOneEntry(false);
        return;
    }
    // The entries after the one found, walking the ring forward from it.
    int index = indexOf(found);
    const int foundIndex = index;
    for (s64 s = found + 1; s <= newest_; ++s) {
        index = index + 1 == RovivStateManLogSize ? 0 : index + 1;
        releaseEntry(entry(index));
    }
    newestIndex_ = foundIndex;
    newest_ = found;
    // A user may ask for its notice early (catchUpUser); each gets it once.
    const bool wasNotifying = notifying_;
    noticeStep_ = newest_;
    for (u32 i = 0; i < userCount_; ++i)
        noticePending_[i] = true;
    notifying_ = true;
    for (u32 i = 0; i < userCount_; ++i)
        deliverNotice(i);
    notifying_ = wasNotifying;
}

// Empties the log but keeps a way to go on: the last complete state is marshaled into the stored
// record, unless a record for a later step within the window is already waiting.
void RovivStateManImpl::resetPreservingOneEntry(bool honour)
{
    s64 latest = 0;
    bool have = false;
    // Looks only at the newest two steps; the newest may be incomplete if it was still being
    // filled.
    for (s64 s = newest_; !empty_ && s >= newest_ - 1 && !have; --s) {
        EntryHeader* e = entryFor(s);
        if (e && e->inUse && e->valid == allMask_) {
            latest = s;
            have = true;
        }
    }
    ZLOG(sLog, 5,
         u"%s: %llu: resetLogPreservingOneEntry. now: %llu, toStep: %llu, fromStep: %llu, preservedStep: %llu\n", name_,
         Ull(doid_), Ull(now()), Ull(oldest()), Ull(latest), Ull(storedStep_));
    if (have) {
        if (honour || (hasStored_ && storedStep_ > latest && storedStep_ <= furthest())) {
            ZLOG(sLog, 4,
                 u"Doid %llu Resetting log but preserving later state! Have:: %llu, To: %llu, From: %llu. %s\n",
                 Ull(doid_), Ull(latest), Ull(oldest()), Ull(storedStep_), honour ? u"[honor]" : u"");
            if (storedStep_ < oldest())
                storedStep_ = oldest();
        } else {
            EntryHeader* e = entryFor(latest);
            u32 length = 0;
            bool ok = true;
            for (u32 i = 0; i < userCount_ && ok; ++i) {
                u32 n = 0;
                const int r = users_[i].user->marshalState(latest, state(e, i), stored_ + length,
                                                           RovivStateManStoredRecordSize - length, &n);
                ok = (r == 0 || r == 3) && n <= RovivStateManStoredRecordSize - length;
                length += ok ? n : 0;
            }
            // The state is moved up in time unchanged: one from step 90 becomes the record for
            // step 100 if the window now starts there. If a user failed to marshal, there is no
            // record left and the users begin from initState.
            storedStep_ = oldest();
            if (root_)
                root_->recordValues(storedStep_, storedValues_);
            storedLength_ = ok ? length : 0;
            hasStored_ = ok;
        }
    } else if (hasStored_ && storedStep_ < oldest()) {
        // A record for a later step stays at its step.
        storedStep_ = oldest();
    }
    // Must follow the marshaling above, which reads the states in the entries.
    clearLog();
}

// Makes the step the newest one and fills it from the record's bytes, read by the users in
// registration order. Returns the number of bytes they used. Users left over when the bytes run
// out get initState, so an empty record sets up every user with its defaults.
u32 RovivStateManImpl::demarshalNow(s64 step, const u8* data, u32 length, const u32 values[4], bool fromStored)
{
    if (fromStored)
        ZLOG(sLog, 5, u"%s: demarshal at step %lld, current step %lld\n", name_, Ll(step), Ll(now()));
    if (runMode_ == RunModeOperating && step - 1 >= oldest())
        computeAt(step - 1);
    EntryHeader* e = advanceTo(step);
    releaseEntry(e);
    invalidateFrom(step + 1);
    // Asked for again because the invalidation skips the entry just released, and so may have
    // moved the ring back to an earlier step or cleared it.
    e = advanceTo(step);
    // If the invalidation was only delayed, later steps are still in the ring, and these two lines
    // cut it at this step. indexOf counts from newest_, so the index has to be taken first.
    newestIndex_ = indexOf(step);
    newest_ = step;
    e->inUse = 1;
    e->valid = 0;
    demarshaling_ = true;
    demarshalStep_ = step;
    cachePending_ = 0;
    u32 offset = 0;
    for (u32 i = 0; i < userCount_; ++i) {
        // Set before the user reads, so that a request for its state during the read does not run
        // initState over it.
        e->valid |= 1u << i;
        if (offset >= length) {
            users_[i].user->initState(step, state(e, i));
            cachePending_ |= 1u << i;
            continue;
        }
        u32 used = 0;
        // A user that claims more bytes than are left counts as failed, since the next one would
        // start past the end of the record.
        if (users_[i].user->demarshalState(step, state(e, i), data + offset, length - offset, &used) != 0 ||
            used > length - offset) {
            ZLOG(sLog, 4, u"%s: failed demarshal destroyed only known state\n", name_);
            demarshaling_ = false;
            cachePending_ = 0;
            FidRestart();
        }
        offset += used;
        cachePending_ |= 1u << i;
    }
    if (root_)
        root_->setCarrierRecord(step, values);
    for (u32 i = 0; i < userCount_; ++i)
        cache_[i] = {step, state(e, i)};
    cachePending_ = 0;
    tellListeners(step, true);
    demarshaling_ = false;
    if (fromStored)
        invalidateFrom(step + 1);
    return offset;
}

// Inside the window the record is only stored, and the users read it when computing reaches its
// step; used then reports the full length. Outside the window it is read at once as the state at
// the window's start, unless the root refuses that for an object of type 2 with a current state.
int RovivStateManImpl::demarshalHere(s64 step, const u8* data, u32 length, const u32 values[4], u32* used)
{
    if (length > RovivStateManStoredRecordSize)
        return 1;
    if (inWindow(step)) {
        hasStored_ = true;
        storedStep_ = step;
        if (length > 0)  // an empty record may come without data
            std::memcpy(stored_, data, length);
        storedLength_ = length;
        std::memcpy(storedValues_, values, sizeof storedValues_);
        // invalidateFrom would restart the object for the window's first step, so the whole log is
        // cleared instead; the record just stored supplies the new start.
        if (step == oldest())
            clearLog();
        else
            invalidateFrom(step);
        if (used)
            *used = length;
        return 0;
    }
    EntryHeader* newest = entryFor(newest_);
    if (newest && newest->inUse && diraType_ == 2 && root_ && !root_->acceptsOutOfWindowPosition()) {
        ZLOG(sLog, 5, u"%s: position update step %lld is out of range (now=%lld)\n", name_, Ll(step), Ll(now()));
        return 1;
    }
    clearLog();
    hasStored_ = false;
    const u32 n = demarshalNow(oldest(), data, length, values, false);
    if (used)
        *used = n;
    return 0;
}

// Writes the users' parts one after another in registration order, the order demarshalNow reads
// them in. Results 0 and 3 both count as success; any other is passed on. After a failure length
// is untouched, though buffer may be partly written.
int RovivStateManImpl::marshalHere(s64 step, u8* buffer, u32 maximum, u32* length)
{
    EntryHeader* e = computeAt(step);
    if (!e || !e->inUse)
        return 1;
    u32 offset = 0;
    for (u32 i = 0; i < userCount_; ++i) {
        u32 n = 0;
        const int r = users_[i].user->marshalState(step, state(e, i), buffer + offset, maximum - offset, &n);
        if (r != 0 && r != 3)
            return r;
        if (n > maximum - offset)
            return 1;
        offset += n;
    }
    if (length)
        *length = offset;
    return 0;
}

void* RovivStateManImpl::stateAtHere(const char*, u32 user, s64 step)
{
    if (user >= userCount_)
        return nullptr;
    if (preserved_)
        return preserved_ + sizeof(EntryHeader) + users_[user].offset;
    // While a record is being read nothing is stepped. A user whose part has not been read yet is
    // given its initial state, so that users earlier in the order can still ask for it.
    if (demarshaling_) {
        if (step != demarshalStep_)
            ZLOG(sLog, 4, u"%s: Asking for state during demarshal at step %lld, demarshalStep is %lld\n", name_,
                 Ll(step), Ll(demarshalStep_));
        EntryHeader* e = entryFor(step);
        if (!e)
            return nullptr;
        if (!(e->valid & (1u << user))) {
            e->valid |= 1u << user;
            users_[user].user->initState(step, state(e, user));
        }
        return state(e, user);
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        EntryHeader* e = entryFor(step);
        if (!e || !e->inUse)
            e = computeAt(step);
        if (!e)
            return nullptr;
        // Lets users depend on each other within a step. If user 0 asks for user 2 while being
        // stepped, user 2 is stepped here first, and stepEntry then finds its bit set and passes
        // over it.
        if (!(e->valid & (1u << user))) {
                    e->valid |= 1u << user;
            ++depth_;
            EntryHeader* previous = entryFor(step - 1);
            const void* before =
                previous && previous->inUse && (previous->valid & (1u << user)) ? state(previous, user) : nullptr;
            users_[user].user->stepState(step, before, state(e, user));
            lowerDepth();
            // Lowering the depth may have run a delayed invalidation that took this entry away, so
            // the state is looked for anew.
            if (!e->inUse || entryFor(step) != e)
                continue;
        }
        cache_[user] = {step, state(e, user)};
        return state(e, user);
    }
    return nullptr;
}

// Searches outward from the step, trying the older neighbour first at equal distance. With 20
// newest and 17 asked for, the order is 17, 16, 18, 15, 19. A step inside the window is preferred;
// failing that, the first one found outside is returned, and 0 if nothing is logged.
s64 RovivStateManImpl::findLoggedStepNear(s64 step)
{
    if (empty_)
        return 0;
    s64 start = step - newest_;
    if (start < -(RovivStateManLogSize - 1))
        start = -(RovivStateManLogSize - 1);
    if (start > 0)
        start = 0;
    s64 first = 0;
    bool have = false;
    for (s64 k = 0; k < RovivStateManLogSize; ++k) {
        const s64 offsets[2] = {start - k, start + k};
        for (s64 off : offsets) {
            if (off < -(RovivStateManLogSize - 1) || off > 0)
                continue;
            const s64 s = newest_ + off;
            EntryHeader* e = entryFor(s);
            // The step being computed is not finished, so it does not count as logged.
            if (!e || !e->inUse || (depth_ > 0 && s == computingStep_))
                continue;
            if (inWindow(s))
                return s;
            if (!have) {
                first = s;
                have = true;
            }
        }
    }
    return have ? first : 0;
}

// Sets or clears one user's state at a step. While operating, later steps are dropped because they
// were computed from the state being replaced, and the step before is computed first. Other users
// missing from the entry are stepped when the step is next computed.
int RovivStateManImpl::push(u32 user, s64 step, const void* data, u32 length, bool set)
{
    if (user >= userCount_)
        return 1;
    if (preserved_) {
        pushInto(reinterpret_cast<EntryHeader*>(preserved_), user, data, length, set);
        return 0;
    }
    if (runMode_ == RunModeOperating) {
        // The window's first step is refused too, since the step before it could not be computed.
        if (step <= oldest() || step > furthest())
            FidRestart();
        if (!empty_ && step <= newest_) {
            EntryHeader* p = entryFor(step - 1);
            if (!p || !p->inUse)
                resetPreservingOneEntry(false);
        }
        invalidateFrom(step + 1);
        computeAt(step - 1);
    } else {
        // Outside Operating nothing is stepped or rolled back, but the cached pointers must not
        // outlive the change.
        clearCaches();
    }
    EntryHeader* e = advanceTo(step);
    if (!e->inUse) {
        releaseEntry(e);
        e->inUse = 1;
    }
    pushInto(e, user, data, length, set);
    return 0;
}

// Moves one entry out of the ring into its own block and frees the ring. What the states hold now
// belongs to the copy, which stateAt and push use until restorePreservedEntry.
void RovivStateManImpl::preserveEntry(s64 step)
{
    EntryHeader* e = entryFor(step);
    if (!e || !e->inUse)
        return;
    delete[] preserved_;
    {
        OwnDomain domain(this);
        preserved_ = new u8[entrySize()];
    }
    std::memcpy(preserved_, e, entrySize());
    preservedStep_ = step;
    // The copy keeps what the states hold.
    e->valid = 0;
    e->inUse = 0;
    clearLog();
    freeBlock();
}

// Puts the copy back as the newest step, which need not be the step it was taken from. The copied
// header brings the valid bits and inUse with it, so what the states hold belongs to the ring
// again, and the block is freed without releasing them.
void RovivStateManImpl::restorePreservedEntry(s64 step)
{
    if (!preserved_)
        return;
    EntryHeader* e = advanceTo(step);
    releaseEntry(e);
    std::memcpy(e, preserved_, entrySize());
    newestIndex_ = indexOf(step);
    newest_ = step;
    delete[] preserved_;
    preserved_ = nullptr;
}

}  // namespace

// The caller ends the object with deleteMe, which also deletes the generator passed in; with null
// the log makes its own.
PixRovivStateManImpl* NewRovivStateManImpl(PoRndIsaac* generator)
{
    return new RovivStateManImpl(generator);
}
