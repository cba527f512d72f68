/*
 * Splits and merges blocks of a memory region using nodes kept outside it. A node is in one
 * address table, in use or free, and a free node is also in the list for its size class.
 * Allocation picks a free block by class and gives it whole or cuts the request off its end;
 * release joins the block with free neighbours, found by address through its size and sizeBefore.
 * Table and class positions are computed from a node's address and size, so a node must be taken
 * out before either changes.
 */
#include "ZamtaCore/ArenaStore.h"

#include <cstdint>

PoxArenaStore* NewArenaStore1(void* base, size_t size) { return new PoxArenaStore(base, size); }

PoxArenaStore::PoxArenaStore(void* base, size_t size)
    : base_(static_cast<char*>(base)), size_(size), chunks_(nullptr), freeNodes_(nullptr), inUse_{}, free_{}
{
    if (size_ == 0)
        return;
    Node* whole = newNode();
    whole->address = base_;
    whole->size = size_;
    whole->sizeBefore = 0;
    addToClass(whole);
    linkInto(free_, whole);
}

PoxArenaStore::~PoxArenaStore()
{
    while (chunks_) {
        NodeChunk* next = chunks_->next;
        delete chunks_;
        chunks_ = next;
    }
}

void PoxArenaStore::deleteMe() { delete this; }

int PoxArenaStore::bucketOf(const char* address)
{
    // Dropping the low 7 bits puts neighbouring 128-byte granules in successive buckets; addresses
    // 64 KiB apart share one.
    return static_cast<int>((reinterpret_cast<uintptr_t>(address) >> 7) & (BucketCount - 1));
}

int PoxArenaStore::sizeClassOf(size_t size)
{
    int c = 0;
    size_t limit = Granule;
    // For size 300 the limit goes 128, 256, 512, giving class 2. The bound on c sends everything
    // larger to the last class.
    while (size > limit && c < SizeClassCount - 1) {
        limit <<= 1;
        ++c;
    }
    return c;
}

PoxArenaStore::Node* PoxArenaStore::newNode()
{
    // Nodes are made 512 at a time and go back to the free list, not the heap; the chunks are
    // freed only with the store. The caller must fill in address and sizes, which still hold old
    // values.
    if (!freeNodes_) {
        NodeChunk* chunk = new NodeChunk;
        chunk->next = chunks_;
        chunks_ = chunk;
        for (int i = NodesPerChunk; i-- > 0;) {
            chunk->nodes[i].next = freeNodes_;
            freeNodes_ = &chunk->nodes[i];
        }
    }
    Node* node = freeNodes_;
    freeNodes_ = node->next;
    node->next = nullptr;
    return node;
}

void PoxArenaStore::recycleNode(Node* node)
{
    node->next = freeNodes_;
    freeNodes_ = node;
}

PoxArenaStore::Node* PoxArenaStore::findIn(Node* const* buckets, const char* address)
{
    for (Node* n = buckets[bucketOf(address)]; n; n = n->next)
        if (n->address == address)
            return n;
    return nullptr;
}

void PoxArenaStore::unlinkFrom(Node** buckets, Node* node)
{
    for (Node** link = &buckets[bucketOf(node->address)]; *link; link = &(*link)->next) {
        if (*link == node) {
            *link = node->next;
            node->next = nullptr;
            return;
        }
    }
}

void PoxArenaStore::linkInto(Node** buckets, Node* node)
{
    Node*& head = buckets[bucketOf(node->address)];
    node->next = head;
    head = node;
}

void PoxArenaStore::removeFromClass(Node* node)
{
    VectorTemplate<Node*>& v = sizeClasses_[sizeClassOf(node->size)];
    const unsigned last = v.count() - 1;
    for (unsigned i = 0; i < v.count(); ++i) {
        if (v[i] == node) {
            // Order within a class does not matter, so the last entry fills the gap.
            v[i] = v[last];
            v.setSize(last);
            return;
        }
    }
}

void PoxArenaStore::addToClass(Node* node) { sizeClasses_[sizeClassOf(node->size)].append(node); }

void PoxArenaStore::setSizeBefore(char* address, size_t sizeBefore)
{
    // The last block of the region has no follower to update.
    if (address >= base_ + size_)
        return;
    Node* n = findIn(inUse_, address);
    if (!n)
        n = findIn(free_, address);
    if (n)
        n->sizeBefore = sizeBefore;
}

void* PoxArenaStore::alloc(size_t size)
{
    // The upper limit keeps the rounding below from wrapping around to a small size.
    if (size == 0 || size > SIZE_MAX - Granule)
        return nullptr;
    size = (size + Granule - 1) / Granule * Granule;

    Node* best = nullptr;
    // Higher classes hold only larger blocks, so the first class with a fit contains the best one.
    // The starting class can also hold blocks that are too small, hence the size check.
    for (int c = sizeClassOf(size); c < SizeClassCount && !best; ++c) {
        for (Node* n : sizeClasses_[c]) {
            if (n->size < size)
                continue;
            if (!best || n->size < best->size)
                best = n;
            if (n->size == size)
                break;
        }
    }
    if (!best)
        return nullptr;

    // A block is given whole unless it is at least 8 times the request or at least 4096 bytes
    // larger. For a request of 128, a free block of 896 is handed out whole, while one of 1024 is
    // split into 896 free and 128 taken.
    if (best->size < 8 * size && best->size < size + 4096) {
        removeFromClass(best);
        unlinkFrom(free_, best);
        linkInto(inUse_, best);
        return best->address;
    }

    const int oldClass = sizeClassOf(best->size);
    const size_t rest = best->size - size;
    // The free part keeps its address, so its bucket stays right; only its class may change.
    if (sizeClassOf(rest) != oldClass) {
        removeFromClass(best);
        best->size = rest;
        addToClass(best);
    } else {
        best->size = rest;
    }
    Node* taken = newNode();
    // Cutting from the end leaves the free node's address and sizeBefore valid; just the new block
    // and the one after it need theirs set.
    taken->address = best->address + rest;
    taken->size = size;
    taken->sizeBefore = rest;
    linkInto(inUse_, taken);
    setSizeBefore(taken->address + size, size);
    return taken->address;
}

void PoxArenaStore::release(void* address)
{
    if (!address)
        return;
    Node* node = findIn(inUse_, static_cast<char*>(address));
    if (!node)
        return;
    // This must come before merging, which may change the address that selects the bucket.
    unlinkFrom(inUse_, node);

    char* end = node->address + node->size;
    if (end < base_ + size_) {
        Node* following = findIn(free_, end);
        if (following) {
            node->size += following->size;
            removeFromClass(following);
            unlinkFrom(free_, following);
            recycleNode(following);
            // The block after the merged one must learn the new size, or its own release would
            // look for its predecessor at the wrong address.
            setSizeBefore(node->address + node->size, node->size);
        }
    }
    // Zero marks the first block of the region, which has nothing before it.
    if (node->sizeBefore != 0) {
        Node* preceding = findIn(free_, node->address - node->sizeBefore);
        if (preceding) {
            removeFromClass(preceding);
            unlinkFrom(free_, preceding);
            node->address = preceding->address;
            node->size += preceding->size;
            node->sizeBefore = preceding->sizeBefore;
            recycleNode(preceding);
            setSizeBefore(node->address + node->size, node->size);
        }
    }
    // The node is filed only now, with its final address and size. Merging on both sides means
    // that no two free blocks stay adjacent.
    addToClass(node);
    linkInto(free_, node);
}

int PoxArenaStore::blocksInUse() const
{
    int n = 0;
    for (Node* const head : inUse_)
        for (Node* p = head; p; p = p->next)
            ++n;
    return n;
}

int PoxArenaStore::freeBlocks() const
{
    int n = 0;
    for (const auto& v : sizeClasses_)
        n += static_cast<int>(v.count());
    return n;
}

size_t PoxArenaStore::freeBytes() const
{
    size_t n = 0;
    for (const auto& v : sizeClasses_)
        for (Node* p : v)
            n += p->size;
    return n;
}
