// Typed hash tables over HashTableTemplateHelper.
//
// HashTableTemplate<Entry> stores entries of one type and hands them out as Entry pointers; the
// caller supplies the hash. SimpleHashTable<Key, Value, Policy> adds keyed lookup, where Policy
// gives `static u32 hash(const Key&)` and `static bool keyMatch(const Key&, const Key&)`.
// The templates only cast and construct; all table work happens in the exported core.
#pragma once

#include "ZamtaCore/HashTableTemplateHelper.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/TypeName.h"
#include "ZamtaBase/ZamtaBase.h"

#include <new>
#include <type_traits>
#include <utility>

template <class Entry>
class HashTableTemplate
{
    static_assert(alignof(Entry) <= alignof(void*), "hash-table entries must be at most pointer-aligned");

public:
    // The table's allocations carry the run-time name of the entry type.
    explicit HashTableTemplate(unsigned buckets = 0, bool leaky = false) : helper_(TypeNameOf<Entry>(), leaky)
    {
        helper_.setDataSize(sizeof(Entry));
        if (buckets)
            helper_.setBuckets(buckets);
    }
    ~HashTableTemplate() { removeAllMembers(); }

    HashTableTemplate(const HashTableTemplate&) = delete;
    HashTableTemplate& operator=(const HashTableTemplate&) = delete;

    void setBuckets(unsigned n) { helper_.setBuckets(n); }

    // Copies entry into a new member at the head of the bucket of hash.
    Entry* addMember(u32 hash, const Entry& entry)
    {
        return ::new (helper_.addMember(hash)) Entry(entry);
    }
    // A new member constructed from args.
    template <class... Args>
    Entry* emplaceMember(u32 hash, Args&&... args)
    {
        return ::new (helper_.addMember(hash)) Entry(std::forward<Args>(args)...);
    }
    void removeMember(Entry* member) { helper_.removeMember(member, cleanupFunction()); }
    void redistributeMember(u32 newHash, Entry* member) { helper_.redistributeData(newHash, member); }
    void removeAllMembers() { helper_.removeAllMembers(cleanupFunction()); }

    Entry* firstMember(u32 hash) const { return static_cast<Entry*>(helper_.firstMember(hash)); }
    Entry* nextMember(const Entry* member) const { return static_cast<Entry*>(helper_.nextMember(member)); }
    Entry* nthBucketFirstMember(unsigned bucket) const
    {
        return static_cast<Entry*>(helper_.nthBucketFirstMember(bucket));
    }
    unsigned members() const { return helper_.members(); }
    Entry* nthMember(unsigned n) { return static_cast<Entry*>(helper_.nthMember(n)); }

    // First member of the chain of hash for which match(entry) holds, or null.
    template <class Match>
    Entry* findMember(u32 hash, Match&& match) const
    {
        for (Entry* e = firstMember(hash); e; e = nextMember(e)) {
            if (match(*e))
                return e;
        }
        return nullptr;
    }

    // Walks the members by index; stops when the index reaches the current member count.
    class IterType
    {
    public:
        explicit IterType(HashTableTemplate* table) : table_(table), next_(0), membersAtCreation_(table->members()) {}
        Entry* next() { return next_ < table_->members() ? table_->nthMember(next_++) : nullptr; }
        unsigned membersAtCreation() const { return membersAtCreation_; }
        void deleteMe() { delete this; }

    private:
        HashTableTemplate* table_;
        unsigned next_;
        unsigned membersAtCreation_;
    };
    IterType* newIterator() { return ZAMTA_NEW_TAG("IterType", DefaultNew, false) IterType(this); }

    HashTableTemplateHelper& helper() { return helper_; }
    const HashTableTemplateHelper& helper() const { return helper_; }

private:
    static HashTableTemplateHelper::CleanupFunction cleanupFunction()
    {
        if constexpr (std::is_trivially_destructible_v<Entry>)
            return nullptr;
        else
            return [](void* data) { static_cast<Entry*>(data)->~Entry(); };
    }

    HashTableTemplateHelper helper_;
};

template <class Key, class Value>
struct SimpleHashTableEntryType
{
    Key key;
    Value value;
};

template <class Key, class Value, class Policy>
class SimpleHashTable : public HashTableTemplate<SimpleHashTableEntryType<Key, Value>>
{
public:
    using Entry = SimpleHashTableEntryType<Key, Value>;
    using Base = HashTableTemplate<Entry>;

    explicit SimpleHashTable(unsigned buckets = 0, bool leaky = false) : Base(buckets, leaky) {}

    Entry* find(const Key& key) const
    {
        return this->findMember(Policy::hash(key), [&key](const Entry& e) { return Policy::keyMatch(e.key, key); });
    }
    Value* lookup(const Key& key) const
    {
        Entry* e = find(key);
        return e ? &e->value : nullptr;
    }
    // Adds without looking for an equal key: find first when keys must stay unique.
    Entry* add(const Key& key, const Value& value) { return this->emplaceMember(Policy::hash(key), Entry{key, value}); }
    // Removes the first member with this key; false when there is none.
    bool remove(const Key& key)
    {
        Entry* e = find(key);
        if (!e)
            return false;
        this->removeMember(e);
        return true;
    }
};
