// The process-wide table of interned strings behind StringId.
//
// Entries are single allocations {owner word, reference count, UTF-16 units, 0}; a StringId points
// at the units. Short texts come from five fixed-size pools, longer ones from the heap. Buckets
// are chains of blocks of seven entries; the table doubles when it averages four entries per
// bucket. Reference counts are atomic: adding a reference, and dropping one that is not the last,
// take no lock. Lookups of interned texts take none either: they read the buckets optimistically
// and check a sequence count that every change of the structure advances. Creating and removing
// an entry run in the system domain under the table's lock.
#pragma once

#include "ZamtaCore/Lock.h"
#include "Zamta/MemoryBlockPool.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <atomic>
#include <cstdio>

class PixUnicodeStringTable
{
public:
    // Raw pools + 1 (the last index stands for the texts taken individually from the heap).
    virtual int numPools() = 0;
    // For a raw pool: {blocks in use, free blocks, largest length in units}; for the last index:
    // {individually allocated strings, 0, 0}. An index out of range is fatal.
    virtual void poolStats(int index, int out[3]) = 0;
    virtual int numBuckets() = 0;
    // Entries in the bucket's chain; 0 for a bucket out of range.
    virtual int bucketLength(int bucket) = 0;
    // 0 and the n-th entry of the bucket's chain (out takes its own reference) with its count;
    // 1 when the bucket or n is out of range.
    virtual int nthBucketEntry(int bucket, int n, StringId& out, int& referenceCount) = 0;
    // 0 and the count word of the entry; 1 for StringIdNull.
    virtual int referenceCount(const StringId& id, int& out) = 0;
    // Every entry, bucket by bucket, one per line as UTF-8, line feeds replaced by spaces.
    virtual void dumpStrings(std::FILE* file) = 0;
    virtual int resetStatistics() = 0;
    virtual void statistics(int out[4]) = 0;
    // From now on references are neither added nor dropped and no entry is ever removed.
    virtual void disableRefCounting() = 0;

protected:
    ~PixUnicodeStringTable() = default;
};

// The table; null before the first StringId of the process.
ZAMTA_KERNEL_API PixUnicodeStringTable* GlobalUnicodeStringTable();

class ZAMTA_KERNEL_API UnicodeStringTable final : public PixUnicodeStringTable
{
public:
    static constexpr int EntriesPerBlock = 7;
    static constexpr int InitialBuckets = 16;
    static constexpr int MaxRawPools = 20;
    static constexpr int RawPoolCount = 5;
    static constexpr const WChar* LockName = u"UnicodeStringTable::lock";

    // Owner words of an entry.
    static constexpr uintptr_t OwnerHeap = 0xa1a1beef;
    static constexpr uintptr_t OwnerReleased = 0xdeada1a1;
    static constexpr uintptr_t OwnerStatic = 0xa1a15a5a;  // the built-in empty entry
    // Bytes before the characters: owner word and reference count.
    static constexpr size_t HeaderBytes = sizeof(uintptr_t) + sizeof(s32);
    // Largest lengths of the raw pools, in units with the terminator.
    static constexpr int RawPoolLengths[RawPoolCount] = {8, 16, 32, 64, 96};

    struct Slot
    {
        u32 hash;
        u32 length;  // units without the terminator
        const WChar* chars;
    };
    struct BucketBlock
    {
        Slot slots[EntriesPerBlock];
        u32 used;
        BucketBlock* next;
    };

    // The process-wide table is made on first use by StringId. Other instances serve tests: their
    // entries are reached through intern and changeReference only (a StringId always names an
    // entry of the process-wide table).
    UnicodeStringTable();
    UnicodeStringTable(const UnicodeStringTable&) = delete;
    UnicodeStringTable& operator=(const UnicodeStringTable&) = delete;

    static u32 hash(const WChar* text, size_t length);

    // The characters of the entry of text with one new reference; null for null text, or when the
    // text is not interned and create is false.
    const WChar* intern(const WChar* text, int length, bool create);
    // Adds (+1) or drops (-1) one reference; the last one removes the entry.
    void changeReference(const WChar* chars, int delta);

    // Diagnostics of the structure.
    int count();
    int longestChain();
    size_t overflowBlocksInUse();
    const WChar* lockName() const { return lock_.name(); }
    bool refCountingDisabled() const { return refCountingDisabled_.load(std::memory_order_relaxed); }
    // The characters of the n-th entry of a bucket's chain, without a reference; null when out of
    // range.
    const WChar* nthBucketChars(int bucket, int n);

    int numPools() override;
    void poolStats(int index, int out[3]) override;
    int numBuckets() override;
    int bucketLength(int bucket) override;
    int nthBucketEntry(int bucket, int n, StringId& out, int& referenceCount) override;
    int referenceCount(const StringId& id, int& out) override;
    void dumpStrings(std::FILE* file) override;
    int resetStatistics() override;
    void statistics(int out[4]) override;
    void disableRefCounting() override;

    // Links an entry that lives outside the pools and the heap (count and text already set).
    void insertStaticEntry(const WChar* chars);

private:
    ~UnicodeStringTable() = delete;

    struct RawPool
    {
        int largestLength;  // units, terminator included
        MemoryBlockPool2Helper* pool;
    };

    const WChar* find(u32 h, const WChar* text, size_t length);
    // The entry of text with a new reference, found without the lock; null when not found or
    // when the structure changed meanwhile (the caller then looks under the lock).
    const WChar* findReferenced(u32 h, const WChar* text, size_t length);
    // Brackets a change of the buckets or of an entry's storage (under the lock).
    void beginChange();
    void endChange();
    const WChar* makeEntry(u32 h, const WChar* text, size_t length);
    Slot* freeSlot(BucketBlock* array, int buckets, u32 h);
    BucketBlock* newOverflowBlock();
    void grow(int buckets);
    void removeEntry(const WChar* chars);
    void releaseStorage(const WChar* chars);
    int chainLength(const BucketBlock* block) const;

    int count_;
    // Both written under the lock and read without it: the array first, then its size.
    int bucketCount_;
    BucketBlock* buckets_;
    // Odd while a change is under way; advanced twice by each.
    std::atomic<u32> sequence_;
    int longestChain_;
    MemoryBlockPool2Helper overflowPool_;
    RawPool rawPools_[MaxRawPools];
    int numRawPools_;
    int individualStrings_;
    // Bucket arrays replaced by a larger one: a lookup without the lock may still read them, so
    // they stay (their overflow blocks go back to the pool, which never gives memory away).
    struct Retired
    {
        BucketBlock* array;
        Retired* next;
    };
    Retired* retired_;
    std::atomic<bool> refCountingDisabled_;
    Lock lock_;
    u32 statistics_[4];
    // Set while an entry is being made; another creation meanwhile is fatal.
    bool creating_;
};

// Within the library: the process-wide table, made on first use; the table if it has been made;
// the characters of the built-in empty entry.
UnicodeStringTable& UnicodeStringTableInstance();
UnicodeStringTable* UnicodeStringTableIfMade();
const WChar* UnicodeStringTableStaticEmptyChars();

// Entry storage accessors. The count word is changed atomically (std::atomic_ref).
inline s32& UnicodeStringTableCountWord(const WChar* chars)
{
    return *reinterpret_cast<s32*>(reinterpret_cast<unsigned char*>(const_cast<WChar*>(chars)) - sizeof(s32));
}
inline std::atomic_ref<s32> UnicodeStringTableCount(const WChar* chars)
{
    return std::atomic_ref<s32>(UnicodeStringTableCountWord(chars));
}
inline uintptr_t& UnicodeStringTableOwnerWord(const WChar* chars)
{
    return *reinterpret_cast<uintptr_t*>(reinterpret_cast<unsigned char*>(const_cast<WChar*>(chars)) -
                                         UnicodeStringTable::HeaderBytes);
}
