/*
 * Does the type-independent work of a chained hash table on raw data blocks of one fixed size,
 * leaving hashing and key comparison to its caller. Nodes are cut from chunks, move between the
 * free list and the bucket chains, and return to the heap when the table is destroyed. The data
 * size and the bucket count must be set before the first member is added. A member is known by the
 * address of its data, which shares a block with its node. Changes to the chains drop the position
 * that nthMember remembers.
 */
#include "ZamtaCore/HashTableTemplateHelper.h"

#include "Fid/Fid.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <new>

namespace {

// End of the free list.
HashTableTemplateHelper::Node* const FreeListEnd = reinterpret_cast<HashTableTemplateHelper::Node*>(0x1122);

// Table memory: tagged blocks of the tracked heap.
struct AllocationTag
{
    const char* typeName;
    bool systemNew;
    bool leaky;
};

void* TableAllocate(size_t size, const AllocationTag& tag)
{
    return operator_new(size, __FILE__, __LINE__, tag.typeName, tag.systemNew ? SystemNew : DefaultNew, tag.leaky);
}

void TableFree(void* p)
{
    ::operator delete(p);
}

size_t NodeSizeFor(size_t dataSize)
{
    // Keep nodes pointer-aligned inside a chunk.
    const size_t raw = sizeof(HashTableTemplateHelper::Node) + dataSize;
    // Rounds up to a multiple of the pointer size: with 8-byte pointers, 20 becomes 24 and 24
    // stays 24.
    return (raw + alignof(void*) - 1) & ~(alignof(void*) - 1);
}

unsigned NodesPerChunkFor(size_t nodeSize)
{
    // A node larger than ChunkBytes gives 0 here, and the lower limit then makes the chunk larger
    // than ChunkBytes.
    size_t n = HashTableTemplateHelper::ChunkBytes / nodeSize;
    if (n < HashTableTemplateHelper::MinNodesPerChunk)
        n = HashTableTemplateHelper::MinNodesPerChunk;
    if (n > HashTableTemplateHelper::MaxNodesPerChunk)
        n = HashTableTemplateHelper::MaxNodesPerChunk;
    return static_cast<unsigned>(n);
}

}  // namespace

HashTableTemplateHelper::HashTableTemplateHelper(const char* name, bool leaky)
    : freeList_(FreeListEnd),
      dataSize_(0),
      bucketMask_(0),
      bucketArray_(nullptr),
      members_(0),
      iterIndex_(InvalidIndex),
      iterNode_(nullptr),
      iterBucket_(0),
      chunks_(nullptr),
      leaky_(leaky),
      name_(name)
{
}

// Frees memory without running a cleanup on members still in the table. Data that owns something
// must first go through removeAllMembers with a cleanup.
HashTableTemplateHelper::~HashTableTemplateHelper()
{
    MemoryChunk* chunk = chunks_;
    while (chunk) {
        MemoryChunk* next = chunk->next;
        TableFree(chunk->memory);
        TableFree(chunk);
        chunk = next;
    }
    chunks_ = nullptr;
    if (bucketArray_)
        TableFree(bucketArray_);
    bucketArray_ = nullptr;
}

void HashTableTemplateHelper::setDataSize(size_t bytes)
{
    // Existing nodes were cut at the old size, so a larger one would let addMember's clearing run
    // into the next node. Setting the same size again is accepted.
    if (chunks_ && bytes != dataSize_)
        ZAMTA_FATAL("HashTableTemplateHelper::setDataSize after nodes were made");
    dataSize_ = bytes;
}

void HashTableTemplateHelper::setBuckets(unsigned n)
{
    // The mask n - 1 picks a bucket correctly just for powers of two: 8 & 7 is 0 and passes, 6 & 5
    // is 4 and is refused.
    if (n == 0 || (n & (n - 1)) != 0)
        ZAMTA_FATAL("HashTableTemplateHelper::setBuckets: bucket count is not a power of two");
    if (bucketArray_) {
        // Members' back links point into the old array, so it can be replaced only while the table
        // is empty.
        if (members_ != 0)
            ZAMTA_FATAL("HashTableTemplateHelper::setBuckets on a table with members");
        TableFree(bucketArray_);
        bucketArray_ = nullptr;
    }
    // Allocates in the domain the table lives in, whichever domain the caller is running in.
    FidObjectScope inTableDomain(this);
    bucketMask_ = n - 1;
    bucketArray_ = static_cast<Node**>(TableAllocate(sizeof(Node*) * n, AllocationTag{name_, false, leaky_}));
    std::memset(bucketArray_, 0, sizeof(Node*) * n);
    invalidateIteration();
}

void HashTableTemplateHelper::newChunk()
{
    size_t nodeSize = 0;
    unsigned perChunk = 0;
    const size_t bytes = chunkSize(&nodeSize, &perChunk);
    FidObjectScope inTableDomain(this);
    char* memory = static_cast<char*>(TableAllocate(bytes, AllocationTag{name_, false, leaky_}));
    auto* descriptor = static_cast<MemoryChunk*>(
        TableAllocate(sizeof(MemoryChunk), AllocationTag{"HashTableMemoryChunk", leaky_, leaky_}));
    descriptor->memory = memory;
    descriptor->next = chunks_;
    chunks_ = descriptor;
    // Goes from the last node to the first, so that the free list hands them out in rising address
    // order.
    for (unsigned i = perChunk; i-- > 0;) {
        Node* node = reinterpret_cast<Node*>(memory + i * nodeSize);
        node->backLink = nullptr;
        node->next = freeList_;
        freeList_ = node;
    }
}

HashTableTemplateHelper::Node* HashTableTemplateHelper::newNode()
{
    if (freeList_ == FreeListEnd)
        newChunk();
    Node* node = freeList_;
    freeList_ = node->next;
    return node;
}

void HashTableTemplateHelper::deleteNode(Node* node)
{
    node->backLink = nullptr;
    node->next = freeList_;
    freeList_ = node;
}

// Puts the new member at the head of its chain and returns its zeroed data for the caller to fill.
// It does not look for an equal member, so duplicates are the caller's concern.
void* HashTableTemplateHelper::addMember(u32 hash, const void*)
{
    if (!bucketArray_)
        ZAMTA_FATAL("HashTableTemplateHelper::addMember before setBuckets");
    Node* node = newNode();
    Node** slot = &bucketArray_[hash & bucketMask_];
    node->next = *slot;
    if (node->next)
        node->next->backLink = &node->next;
    // backLink is the address of whichever pointer leads to this node, the bucket slot or the
    // previous node's next. Unlinking therefore needs neither the hash nor a walk along the chain.
    node->backLink = slot;
    *slot = node;
    ++members_;
    invalidateIteration();
    void* data = nodeToData(node);
    // A reused node still holds its former member's bytes.
    std::memset(data, 0, dataSize_);
    return data;
}

void HashTableTemplateHelper::removeMember(void* data, CleanupFunction cleanup)
{
    if (members_ == 0)
        ZAMTA_FATAL("HashTableTemplateHelper::removeMember on an empty table");
    Node* node = dataToNode(data);
    *node->backLink = node->next;
    if (node->next)
        node->next->backLink = node->backLink;
    deleteNode(node);
    invalidateIteration();
    --members_;
    // The data is still intact, since freeing a node changes just its links. The node is already
    // on the free list, though, so a cleanup must not add a member: it would be given this same
    // node.
    if (cleanup)
        cleanup(data);
}

// Moves a member to the bucket of its new hash after its key has changed. The data stays where it
// is, so pointers to it remain valid.
void HashTableTemplateHelper::redistributeData(u32 newHash, void* data)
{
    Node* node = dataToNode(data);
    *node->backLink = node->next;
    if (node->next)
        node->next->backLink = node->backLink;
    Node** slot = &bucketArray_[newHash & bucketMask_];
    node->next = *slot;
    if (node->next)
        node->next->backLink = &node->next;
    node->backLink = slot;
    *slot = node;
    invalidateIteration();
}

void HashTableTemplateHelper::removeAllMembers(CleanupFunction cleanup)
{
    if (!bucketArray_)
        return;
    for (size_t b = 0; b <= bucketMask_; ++b) {
        Node* chain = bucketArray_[b];
        if (!chain)
            continue;
        bucketArray_[b] = nullptr;
        Node* last = chain;
        for (Node* node = chain; node; node = node->next) {
            if (cleanup)
                cleanup(nodeToData(node));
            node->backLink = nullptr;
            last = node;
        }
        // Puts the whole chain on the free list in one go, which is why the loop remembers its
        // last node.
        last->next = freeList_;
        freeList_ = chain;
    }
    members_ = 0;
    invalidateIteration();
}

void* HashTableTemplateHelper::nthBucketFirstMember(unsigned bucket) const
{
    if (!bucketArray_ || bucket > bucketMask_)
        return nullptr;
    return nodeToData(bucketArray_[bucket]);
}

HashTableTemplateHelper::Node* HashTableTemplateHelper::firstNodeFromBucket(size_t bucket, size_t* found) const
{
    for (size_t b = bucket; b <= bucketMask_; ++b) {
        if (bucketArray_[b]) {
            *found = b;
            return bucketArray_[b];
        }
    }
    return nullptr;
}

void* HashTableTemplateHelper::nthMember(unsigned n)
{
    if (n >= members_)
        ZAMTA_FATAL("HashTableTemplateHelper::nthMember beyond the member count");
    unsigned index;
    Node* node;
    size_t bucket;
    // Continues from the remembered position when n is not before it: from 4 to 6 takes two moves,
    // while asking for 2 starts over. Reading members in rising order thus costs one pass in all.
    if (iterIndex_ == InvalidIndex || n < iterIndex_) {
        node = firstNodeFromBucket(0, &bucket);
        index = 0;
    } else {
        node = iterNode_;
        bucket = iterBucket_;
        index = iterIndex_;
    }
    while (index < n) {
        if (node->next) {
            node = node->next;
        } else {
            // The check against members_ above guarantees that another occupied bucket exists
            // here.
            node = firstNodeFromBucket(bucket + 1, &bucket);
        }
        ++index;
    }
    iterIndex_ = index;
    iterNode_ = node;
    iterBucket_ = bucket;
    return nodeToData(node);
}

size_t HashTableTemplateHelper::chunkSize(size_t* nodeSize, unsigned* nodesPerChunk) const
{
    const size_t size = NodeSizeFor(dataSize_);
    const unsigned perChunk = NodesPerChunkFor(size);
    if (nodeSize)
        *nodeSize = size;
    if (nodesPerChunk)
        *nodesPerChunk = perChunk;
    return size * perChunk;
}

size_t HashTableTemplateHelper::memUsage() const
{
    // Chunks are all the same size, because the data size cannot change once one exists, so
    // counting them is enough.
    size_t chunks = 0;
    for (const MemoryChunk* c = chunks_; c; c = c->next)
        ++chunks;
    const size_t perChunk = chunkSize(nullptr, nullptr) + sizeof(MemoryChunk);
    return chunks * perChunk + sizeof(Node*) * bucketMask_ + sizeof(HashTableTemplateHelper);
}
