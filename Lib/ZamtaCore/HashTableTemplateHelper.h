// Untyped chained hash table: the non-template core of the kernel's hash-table templates.
//
// Members are fixed-size blocks of data handed out as pointers. Each sits behind a small node
// header {next in chain, back link}; nodes come from chunks of at most 64 nodes (about 4 KB) that
// live until the table is destroyed. Removed nodes go to a free list and are reused. Chunks and
// the bucket array are allocated in the fault-isolation domain that owns the table object.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API HashTableTemplateHelper
{
public:
    // Called on a member's data when it leaves the table.
    using CleanupFunction = void (*)(void* data);

    struct Node
    {
        Node* next;       // next node of the chain, or the next free node
        Node** backLink;  // the pointer that points at this node (bucket slot or previous next)
    };

    // Chunk bookkeeping: one descriptor per chunk of nodes.
    struct MemoryChunk
    {
        void* memory;
        MemoryChunk* next;
    };

    // Bytes a chunk of nodes may take; the number of nodes per chunk is clamped to this range.
    static constexpr size_t ChunkBytes = 4032;
    static constexpr unsigned MinNodesPerChunk = 2;
    static constexpr unsigned MaxNodesPerChunk = 64;
    static constexpr unsigned InvalidIndex = 0xFFFFFFFFu;

    // name: the allocation type name of the table's memory; leaky: the leaky flag it carries.
    explicit HashTableTemplateHelper(const char* name, bool leaky = false);
    // Frees the chunks and the bucket array. Members are not cleaned up: remove them first.
    ~HashTableTemplateHelper();

    HashTableTemplateHelper(const HashTableTemplateHelper&) = delete;
    HashTableTemplateHelper& operator=(const HashTableTemplateHelper&) = delete;

    // Bytes of member data per node; set once, before the first member is added.
    void setDataSize(size_t bytes);
    size_t dataSize() const { return dataSize_; }
    // n must be a power of two. Set once, before any other use.
    void setBuckets(unsigned n);
    unsigned buckets() const { return bucketArray_ ? static_cast<unsigned>(bucketMask_ + 1) : 0; }

    // New member at the head of the bucket of hash; its data is zero-filled. The key is not looked
    // at: callers that keep keys unique find before they add.
    void* addMember(u32 hash, const void* key = nullptr);
    // Unlinks the member, recycles its node, then calls cleanup (when not null) on its data.
    void removeMember(void* data, CleanupFunction cleanup);
    // Moves a member to the head of the bucket of its new hash (after its key changed).
    void redistributeData(u32 newHash, void* data);
    // Calls cleanup (when not null) on every member, bucket by bucket, and empties the table.
    void removeAllMembers(CleanupFunction cleanup);

    // Data of the first node of the bucket of hash (null when empty or before setBuckets).
    void* firstMember(u32 hash) const
    {
        return bucketArray_ ? nodeToData(bucketArray_[hash & bucketMask_]) : nullptr;
    }
    // Data of the next node of the same chain, or null.
    void* nextMember(const void* data) const { return nodeToData(dataToNode(data)->next); }
    void* nthBucketFirstMember(unsigned bucket) const;
    unsigned members() const { return members_; }
    // The n-th member in iteration order: bucket by bucket, newest first within a bucket.
    // Sequential indexes cost one step each. n must be below members().
    void* nthMember(unsigned n);
    void invalidateIteration() { iterIndex_ = InvalidIndex; }

    // Bytes per chunk, with the node size and the number of nodes per chunk.
    size_t chunkSize(size_t* nodeSize, unsigned* nodesPerChunk) const;
    // Memory held by the table: its chunks with their descriptors, the bucket array and itself.
    size_t memUsage() const;

    static Node* dataToNode(const void* data)
    {
        return data ? reinterpret_cast<Node*>(const_cast<char*>(static_cast<const char*>(data)) - sizeof(Node))
                    : nullptr;
    }
    static void* nodeToData(const Node* node)
    {
        return node ? const_cast<char*>(reinterpret_cast<const char*>(node)) + sizeof(Node) : nullptr;
    }

private:
    Node* newNode();
    void deleteNode(Node* node);
    void newChunk();
    Node* firstNodeFromBucket(size_t bucket, size_t* found) const;

    Node* freeList_;
    size_t dataSize_;
    size_t bucketMask_;
    Node** bucketArray_;
    unsigned members_;
    unsigned iterIndex_;
    Node* iterNode_;
    size_t iterBucket_;
    MemoryChunk* chunks_;
    bool leaky_;
    const char* name_;
};
