// Arena store: hands out blocks of one caller-given memory region (for example a block of
// graphics memory). All bookkeeping lives outside the region, which is never read or written.
//
// Block sizes are multiples of 128 bytes. Lookups by address go through 512 address buckets;
// free blocks are also kept in 24 size classes, class i holding blocks of size s with
// 128 * 2^(i-1) < s <= 128 * 2^i (class 0: s <= 128; the last class also holds every larger block).
// One thread at a time; users lock where they share a store.
#pragma once

#include "ZamtaCore/VectorTemplate.h"
#include "ZamtaBase/ZamtaBase.h"

class ZAMTA_KERNEL_API PoxArenaStore
{
public:
    static constexpr size_t Granule = 128;
    static constexpr int BucketCount = 512;
    static constexpr int SizeClassCount = 24;
    static constexpr int NodesPerChunk = 512;

    // Address of a block of at least size bytes inside the region, or null (size 0, or no free
    // block large enough).
    void* alloc(size_t size);
    // Returns a block; anything that is not the start of a block in use (null included) is ignored.
    void release(void* address);
    // Frees the bookkeeping and the store; the region stays the caller's.
    void deleteMe();

    // Diagnostics: blocks in use and free blocks, and the total size of the free blocks.
    int blocksInUse() const;
    int freeBlocks() const;
    size_t freeBytes() const;

private:
    friend ZAMTA_KERNEL_API PoxArenaStore* NewArenaStore1(void* base, size_t size);

    struct Node
    {
        Node* next;          // next node in its bucket list
        char* address;       // block address
        size_t size;         // block size in bytes
        size_t sizeBefore;   // size of the block just before it in the region; 0 for the first
    };
    struct NodeChunk
    {
        NodeChunk* next;
        Node nodes[NodesPerChunk];
    };

    PoxArenaStore(void* base, size_t size);
    ~PoxArenaStore();

    static int bucketOf(const char* address);
    static int sizeClassOf(size_t size);

    Node* newNode();
    void recycleNode(Node* node);
    static Node* findIn(Node* const* buckets, const char* address);
    static void unlinkFrom(Node** buckets, Node* node);
    static void linkInto(Node** buckets, Node* node);
    void removeFromClass(Node* node);
    void addToClass(Node* node);
    // Sets the size-before of the block that starts at address, when one does.
    void setSizeBefore(char* address, size_t sizeBefore);

    char* base_;
    size_t size_;
    NodeChunk* chunks_;
    Node* freeNodes_;
    Node* inUse_[BucketCount];
    Node* free_[BucketCount];
    VectorTemplate<Node*> sizeClasses_[SizeClassCount];
};

// A new arena store over the region; the whole region is one free block.
ZAMTA_KERNEL_API PoxArenaStore* NewArenaStore1(void* base, size_t size);
