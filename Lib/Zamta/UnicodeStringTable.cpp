#include "Zamta/UnicodeStringTable.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <string>
#include <new>

static_assert(sizeof(UnicodeStringTable::BucketBlock) == 16 * (UnicodeStringTable::EntriesPerBlock + 1),
              "seven slots and the block's own word pair");

namespace {

LogFacilityHandle& UnicodeLog()
{
    static LogFacilityHandle* handle = new LogFacilityHandle(u"Unicode");
    return *handle;
}

// Pool blocks keep the owner word of the next block aligned.
size_t EntryBytes(size_t units)
{
    const size_t bytes = UnicodeStringTable::HeaderBytes + 2 * units;
    return (bytes + sizeof(uintptr_t) - 1) / sizeof(uintptr_t) * sizeof(uintptr_t);
}

std::atomic<UnicodeStringTable*> gTable{nullptr};

// Scope that holds a lock.
class Hold
{
public:
    explicit Hold(Lock& lock) : lock_(lock) { lock_.hold(); }
    ~Hold() { lock_.release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    Lock& lock_;
};

// Fields that lookups read without the lock: relaxed atomic accesses (ordered by the sequence).
template <typename T>
inline T Peek(const T& field)
{
    return __atomic_load_n(&field, __ATOMIC_RELAXED);
}
template <typename T>
inline void Poke(T& field, T value)
{
    __atomic_store_n(&field, value, __ATOMIC_RELAXED);
}

inline void PokeSlot(UnicodeStringTable::Slot& slot, const UnicodeStringTable::Slot& value)
{
    Poke(slot.hash, value.hash);
    Poke(slot.length, value.length);
    Poke(slot.chars, value.chars);
}

// Lookups without the lock give up (and take it) after this many blocks of one chain: a chain
// read while it changes may loop.
constexpr int kMaxOptimisticBlocks = 256;

// The overflow blocks are counted in the heap's statistics.
constexpr bool kOverflowPoolReports = true;

[[maybe_unused]] const bool kUnicodeLogMade = (UnicodeLog(), true);

}  // namespace

UnicodeStringTable& UnicodeStringTableInstance()
{
    if (UnicodeStringTable* t = gTable.load(std::memory_order_acquire))
        return *t;
    static UnicodeStringTable* made = [] {
        auto* t = ZAMTA_NEW_TAG("UnicodeStringTable", SystemNew, true) UnicodeStringTable;
        t->insertStaticEntry(UnicodeStringTableStaticEmptyChars());
        gTable.store(t, std::memory_order_release);
        return t;
    }();
    return *made;
}

PixUnicodeStringTable* GlobalUnicodeStringTable() { return gTable.load(std::memory_order_acquire); }

UnicodeStringTable* UnicodeStringTableIfMade() { return gTable.load(std::memory_order_acquire); }

UnicodeStringTable::UnicodeStringTable()
    : count_(0), bucketCount_(InitialBuckets), buckets_(nullptr), sequence_(0), longestChain_(0),
      overflowPool_(__FILE__, __LINE__, kOverflowPoolReports), rawPools_{}, numRawPools_(0), individualStrings_(0),
      retired_(nullptr), refCountingDisabled_(false), lock_(LockName), statistics_{},
      creating_(false)
{
    FidEnableFidsInThread();
    FidSystemScope system;
    buckets_ = ZAMTA_NEW_TAG("UstBucketArray", SystemNew, true) BucketBlock[bucketCount_]();
    overflowPool_.setBlockSize(sizeof(BucketBlock));
    overflowPool_.setLeaky(true);
    for (int length : RawPoolLengths) {
        auto* pool = ZAMTA_NEW_TAG("MemoryBlockPoolRaw", SystemNew, true) MemoryBlockPool2Helper(__FILE__, __LINE__, false);
        pool->setBlockSize(EntryBytes(static_cast<size_t>(length)));
        pool->setLeaky(true);
        rawPools_[numRawPools_++] = RawPool{length, pool};
    }
}

u32 UnicodeStringTable::hash(const WChar* text, size_t length)
{
    u32 h = 0;
    for (size_t i = 0; i < length; ++i)
        h ^= (h << 10) + (h >> 3) + static_cast<u32>(text[i]);
    return h;
}

const WChar* UnicodeStringTable::intern(const WChar* text, int length, bool create)
{
    if (!text)
        return nullptr;
    // The text ends at its first 0 unit: an entry never holds one inside its length.
    size_t n = 0;
    if (length < 0)
        n = std::char_traits<WChar>::length(text);
    else
        while (n < static_cast<size_t>(length) && text[n] != 0)
            ++n;
    const u32 h = hash(text, n);

    if (const WChar* found = findReferenced(h, text, n))
        return found;
    const WChar* chars = nullptr;
    bool made = false;
    {
        FidSystemScope system;
        Hold hold(lock_);
        chars = find(h, text, n);
        if (chars) {
            if (!refCountingDisabled())
                UnicodeStringTableCount(chars).fetch_add(1, std::memory_order_relaxed);
        } else if (create) {
            chars = makeEntry(h, text, n);
            made = true;
        }
    }
    // Logged after the lock is released: a log line never waits on the table.
    if (made)
        ZLOG(UnicodeLog(), 5, u"UnicodeStringTable::stringId: first reference to %s\n", chars);
    return chars;
}

void UnicodeStringTable::beginChange()
{
    sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void UnicodeStringTable::endChange()
{
    sequence_.store(sequence_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

const WChar* UnicodeStringTable::findReferenced(u32 h, const WChar* text, size_t length)
{
    // Only entries from the raw pools are read without the lock: their memory stays the pool's
    // when they go, so a stale pointer still reads a block of the same size. A removed entry's
    // count word stays 0 until its block holds a new entry.
    if (length + 1 > static_cast<size_t>(RawPoolLengths[RawPoolCount - 1]))
        return nullptr;
    const u32 before = sequence_.load(std::memory_order_acquire);
    if (before & 1)
        return nullptr;
    const int buckets = __atomic_load_n(&bucketCount_, __ATOMIC_ACQUIRE);
    const BucketBlock* b = &__atomic_load_n(&buckets_, __ATOMIC_ACQUIRE)[h & static_cast<u32>(buckets - 1)];
    const WChar* chars = nullptr;
    for (int walked = 0; b && !chars; b = Peek(b->next)) {
        if (++walked > kMaxOptimisticBlocks)
            return nullptr;
        const u32 used = Peek(b->used);
        for (u32 i = 0; i < used && i < EntriesPerBlock; ++i) {
            const Slot& s = b->slots[i];
            if (Peek(s.hash) != h || Peek(s.length) != length)
                continue;
            const WChar* candidate = Peek(s.chars);
            // The slot is only trusted when nothing changed while it was read.
            std::atomic_thread_fence(std::memory_order_acquire);
            if (candidate == nullptr || sequence_.load(std::memory_order_relaxed) != before)
                return nullptr;
            size_t k = 0;
            while (k < length && Peek(candidate[k]) == text[k])
                ++k;
            if (k == length) {
                chars = candidate;
                break;
            }
        }
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    if (!chars || sequence_.load(std::memory_order_relaxed) != before)
        return nullptr;
    if (refCountingDisabled())
        return chars;
    // A reference only on a live entry (count above 0).
    std::atomic_ref<s32> count = UnicodeStringTableCount(chars);
    s32 c = count.load(std::memory_order_relaxed);
    do {
        if (c <= 0)
            return nullptr;
    } while (!count.compare_exchange_weak(c, c + 1, std::memory_order_acquire, std::memory_order_relaxed));
    // The entry was removed (and its block perhaps reused) after the text matched: give the
    // reference back through the ordinary path and look again under the lock.
    if (sequence_.load(std::memory_order_acquire) != before) {
        changeReference(chars, -1);
        return nullptr;
    }
    return chars;
}

const WChar* UnicodeStringTable::find(u32 h, const WChar* text, size_t length)
{
    for (const BucketBlock* b = &buckets_[h & static_cast<u32>(bucketCount_ - 1)]; b; b = b->next) {
        for (u32 i = 0; i < b->used; ++i) {
            const Slot& s = b->slots[i];
            if (s.hash != h)
                continue;
            // text has no 0 unit inside length, so the walk stops at the entry's terminator.
            size_t k = 0;
            while (k < length && s.chars[k] == text[k])
                ++k;
            if (k == length && s.chars[length] == 0)
                return s.chars;
        }
    }
    return nullptr;
}

UnicodeStringTable::BucketBlock* UnicodeStringTable::newOverflowBlock()
{
    // A lookup that walked into this block before it was freed may still read it: every field is
    // cleared with the lookups' atomic stores.
    auto* b = static_cast<BucketBlock*>(overflowPool_.newBlock());
    for (Slot& slot : b->slots)
        PokeSlot(slot, Slot{0, 0, nullptr});
    Poke(b->used, 0u);
    Poke(b->next, static_cast<BucketBlock*>(nullptr));
    return b;
}

UnicodeStringTable::Slot* UnicodeStringTable::freeSlot(BucketBlock* array, int buckets, u32 h)
{
    BucketBlock* b = &array[h & static_cast<u32>(buckets - 1)];
    int walked = 0;
    while (b->used == EntriesPerBlock) {
        walked += EntriesPerBlock;
        if (!b->next)
            Poke(b->next, newOverflowBlock());
        b = b->next;
    }
    walked += static_cast<int>(b->used);
    if (walked + 1 > longestChain_)
        longestChain_ = walked + 1;
    Poke(b->used, b->used + 1);
    return &b->slots[b->used - 1];
}

const WChar* UnicodeStringTable::makeEntry(u32 h, const WChar* text, size_t length)
{
    if (creating_)
        ZAMTA_FATAL("UnicodeStringTable: re-entrant creation of an entry");
    creating_ = true;
    beginChange();

    Slot* slot = freeSlot(buckets_, bucketCount_, h);

    unsigned char* block = nullptr;
    uintptr_t owner = OwnerHeap;
    for (int i = 0; i < numRawPools_; ++i) {
        if (static_cast<size_t>(rawPools_[i].largestLength) >= length + 1) {
            block = static_cast<unsigned char*>(rawPools_[i].pool->newBlock());
            owner = reinterpret_cast<uintptr_t>(rawPools_[i].pool);
            break;
        }
    }
    if (!block) {
        block = new unsigned char[EntryBytes(length + 1)];
        ++individualStrings_;
    }
    WChar* chars = reinterpret_cast<WChar*>(block + HeaderBytes);
    UnicodeStringTableOwnerWord(chars) = owner;
    for (size_t i = 0; i < length; ++i)
        Poke(chars[i], text[i]);
    Poke(chars[length], WChar(0));
    UnicodeStringTableCount(chars).store(1, std::memory_order_relaxed);

    PokeSlot(*slot, Slot{h, static_cast<u32>(length), chars});
    ++count_;
    if (count_ >= 4 * bucketCount_)
        grow(2 * bucketCount_);

    endChange();
    creating_ = false;
    return chars;
}

void UnicodeStringTable::insertStaticEntry(const WChar* chars)
{
    FidSystemScope system;
    Hold hold(lock_);
    const size_t length = std::char_traits<WChar>::length(chars);
    const u32 h = hash(chars, length);
    beginChange();
    PokeSlot(*freeSlot(buckets_, bucketCount_, h), Slot{h, static_cast<u32>(length), chars});
    ++count_;
    if (count_ >= 4 * bucketCount_)
        grow(2 * bucketCount_);
    endChange();
}

void UnicodeStringTable::grow(int buckets)
{
    BucketBlock* fresh = ZAMTA_NEW_TAG("UstBucketArray", SystemNew, true) BucketBlock[buckets]();
    longestChain_ = 0;
    for (int i = 0; i < bucketCount_; ++i)
        for (const BucketBlock* b = &buckets_[i]; b; b = b->next)
            for (u32 k = 0; k < b->used; ++k)
                *freeSlot(fresh, buckets, b->slots[k].hash) = b->slots[k];

    BucketBlock* old = buckets_;
    const int oldCount = bucketCount_;
    // The array before its size: a lookup that sees the new size sees the new array.
    __atomic_store_n(&buckets_, fresh, __ATOMIC_RELEASE);
    __atomic_store_n(&bucketCount_, buckets, __ATOMIC_RELEASE);
    for (int i = 0; i < oldCount; ++i) {
        BucketBlock* b = old[i].next;
        while (b) {
            BucketBlock* next = b->next;
            overflowPool_.deleteBlock(b);
            b = next;
        }
    }
    retired_ = ZAMTA_NEW_TAG("UstBucketArray", SystemNew, true) Retired{old, retired_};
}

void UnicodeStringTable::changeReference(const WChar* chars, int delta)
{
    if (refCountingDisabled())
        return;
    if (!chars)
        ZAMTA_FATAL("UnicodeStringTable: reference change on null characters");
    if (delta != 1 && delta != -1)
        ZAMTA_FATAL("UnicodeStringTable: reference change other than +1 or -1");
    std::atomic_ref<s32> count = UnicodeStringTableCount(chars);
    // The caller holds a reference, so the entry stays while it adds one or drops one that is
    // not the last.
    if (delta == 1) {
        count.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    s32 c = count.load(std::memory_order_relaxed);
    while (c > 1)
        if (count.compare_exchange_weak(c, c - 1, std::memory_order_release, std::memory_order_relaxed))
            return;
    // Perhaps the last: decided under the lock, where no lookup can find the entry anew.
    FidSystemScope system;
    Hold hold(lock_);
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        beginChange();
        removeEntry(chars);
        releaseStorage(chars);
        --count_;
        endChange();
    }
}

void UnicodeStringTable::removeEntry(const WChar* chars)
{
    const u32 h = hash(chars, std::char_traits<WChar>::length(chars));
    BucketBlock* head = &buckets_[h & static_cast<u32>(bucketCount_ - 1)];
    Slot* target = nullptr;
    BucketBlock* last = head;
    BucketBlock* beforeLast = nullptr;
    for (BucketBlock* b = head; b; b = b->next) {
        for (u32 i = 0; i < b->used && !target; ++i)
            if (b->slots[i].chars == chars)
                target = &b->slots[i];
        if (b->next && b->next->used > 0) {
            beforeLast = b;
            last = b->next;
        }
    }
    if (!target)
        ZAMTA_FATAL("UnicodeStringTable: entry missing from its bucket");
    Slot* lastSlot = &last->slots[last->used - 1];
    if (target != lastSlot)
        PokeSlot(*target, *lastSlot);
    PokeSlot(*lastSlot, Slot{0, 0, nullptr});
    Poke(last->used, last->used - 1);
    if (last->used == 0 && beforeLast) {
        Poke(beforeLast->next, last->next);
        overflowPool_.deleteBlock(last);
    }
}

void UnicodeStringTable::releaseStorage(const WChar* chars)
{
    uintptr_t& ownerWord = UnicodeStringTableOwnerWord(chars);
    const uintptr_t owner = ownerWord;
    ownerWord = OwnerReleased;
    unsigned char* block = reinterpret_cast<unsigned char*>(const_cast<WChar*>(chars)) - HeaderBytes;
    if (owner == OwnerHeap) {
        delete[] block;
        --individualStrings_;
    } else if (owner != OwnerStatic) {
        reinterpret_cast<MemoryBlockPool2Helper*>(owner)->deleteBlock(block);
    }
}

int UnicodeStringTable::chainLength(const BucketBlock* block) const
{
    int n = 0;
    for (; block; block = block->next)
        n += static_cast<int>(block->used);
    return n;
}

int UnicodeStringTable::count()
{
    Hold hold(lock_);
    return count_;
}

int UnicodeStringTable::longestChain()
{
    Hold hold(lock_);
    return longestChain_;
}

size_t UnicodeStringTable::overflowBlocksInUse()
{
    Hold hold(lock_);
    return overflowPool_.inUse();
}

const WChar* UnicodeStringTable::nthBucketChars(int bucket, int n)
{
    Hold hold(lock_);
    if (bucket < 0 || bucket >= bucketCount_ || n < 0)
        return nullptr;
    for (const BucketBlock* b = &buckets_[bucket]; b; b = b->next) {
        if (n < static_cast<int>(b->used))
            return b->slots[n].chars;
        n -= static_cast<int>(b->used);
    }
    return nullptr;
}

int UnicodeStringTable::numPools() { return numRawPools_ + 1; }

void UnicodeStringTable::poolStats(int index, int out[3])
{
    if (index < 0 || index >= numPools())
        ZAMTA_FATAL("UnicodeStringTable: pool index out of range");
    Hold hold(lock_);
    if (index == numRawPools_) {
        out[0] = individualStrings_;
        out[1] = 0;
        out[2] = 0;
        return;
    }
    out[0] = static_cast<int>(rawPools_[index].pool->inUse());
    out[1] = static_cast<int>(rawPools_[index].pool->free());
    out[2] = rawPools_[index].largestLength;
}

int UnicodeStringTable::numBuckets()
{
    Hold hold(lock_);
    return bucketCount_;
}

int UnicodeStringTable::bucketLength(int bucket)
{
    Hold hold(lock_);
    if (bucket < 0 || bucket >= bucketCount_)
        return 0;
    return chainLength(&buckets_[bucket]);
}

int UnicodeStringTable::nthBucketEntry(int bucket, int n, StringId& out, int& referenceCount)
{
    FidSystemScope system;
    Hold hold(lock_);
    const WChar* chars = nthBucketChars(bucket, n);
    if (!chars)
        return 1;
    referenceCount = UnicodeStringTableCount(chars).load(std::memory_order_relaxed);
    out = UnicodeStringTableCopyStringId(chars);
    return 0;
}

int UnicodeStringTable::referenceCount(const StringId& id, int& out)
{
    if (id.isNull()) {
        out = 0;
        return 1;
    }
    out = UnicodeStringTableCount(id.chars()).load(std::memory_order_relaxed);
    return 0;
}

namespace {

// Appends the UTF-8 form of text to out (capacity bytes, terminator included), line feeds as
// spaces; stops before a character that would not fit.
void ToUtf8Line(const WChar* text, char* out, size_t capacity)
{
    size_t o = 0;
    for (size_t i = 0; text[i]; ++i) {
        u32 c = text[i];
        if (c >= 0xd800 && c <= 0xdbff && text[i + 1] >= 0xdc00 && text[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (text[i + 1] - 0xdc00);
            ++i;
        } else if (c >= 0xd800 && c <= 0xdfff) {
            c = 0xfffd;
        }
        if (c == '\n')
            c = ' ';
        char buf[4];
        size_t len;
        if (c < 0x80) {
            buf[0] = static_cast<char>(c);
            len = 1;
        } else if (c < 0x800) {
            buf[0] = static_cast<char>(0xc0 | (c >> 6));
            buf[1] = static_cast<char>(0x80 | (c & 0x3f));
            len = 2;
        } else if (c < 0x10000) {
            buf[0] = static_cast<char>(0xe0 | (c >> 12));
            buf[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            buf[2] = static_cast<char>(0x80 | (c & 0x3f));
            len = 3;
        } else {
            buf[0] = static_cast<char>(0xf0 | (c >> 18));
            buf[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            buf[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            buf[3] = static_cast<char>(0x80 | (c & 0x3f));
            len = 4;
        }
        if (o + len + 1 > capacity)
            break;
        std::memcpy(out + o, buf, len);
        o += len;
    }
    out[o] = 0;
}

}  // namespace

void UnicodeStringTable::dumpStrings(std::FILE* file)
{
    constexpr size_t kLineBytes = 16384;  // 16,383 bytes of text and the terminator
    char* line = new char[kLineBytes];
    {
        Hold hold(lock_);
        for (int i = 0; i < bucketCount_; ++i)
            for (const BucketBlock* b = &buckets_[i]; b; b = b->next)
                for (u32 k = 0; k < b->used; ++k) {
                    ToUtf8Line(b->slots[k].chars, line, kLineBytes);
                    std::fprintf(file, "%s\n", line);
                }
    }
    delete[] line;
}

int UnicodeStringTable::resetStatistics()
{
    Hold hold(lock_);
    for (u32& s : statistics_)
        s = 0;
    return 0;
}

void UnicodeStringTable::statistics(int out[4])
{
    Hold hold(lock_);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<int>(statistics_[i]);
}

void UnicodeStringTable::disableRefCounting()
{
    ZLOG(UnicodeLog(), 3, u"Important, but not an error: disabling StringId RefCounting from this point on.");
    refCountingDisabled_.store(true, std::memory_order_relaxed);
}
