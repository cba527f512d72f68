// Process-wide pools of fixed-size blocks, named for the heap's statistics, and an allocator that
// takes single elements (the nodes of a map of per-code states) from one of them.
//
//     struct StatePoolName { static constexpr const WChar* Pool = u"VCDaspStatePool";
//                            static constexpr const WChar* Block = u"VCDaspState"; };
//     std::map<u32, VCDaspState, std::less<u32>, VisPoolAllocator<std::pair<const u32, VCDaspState>,
//              StatePoolName>> states;
#pragma once

#include "Zamta/MemoryBlockPool.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/Lock.h"

#include <cstddef>
#include <new>

// The pool of PoolName: made on first use, its block size set by the first element asked for,
// shared by every thread under its lock, never freed.
template <class PoolName>
class VisBlockPool
{
public:
    static VisBlockPool& instance()
    {
        static VisBlockPool* pool = new VisBlockPool();
        return *pool;
    }
    // Whether an element of size bytes is taken from the pool (the first size asked sets it).
    bool fits(size_t size)
    {
        LockHolder hold(&lock_);
        if (size_ == 0) {
            helper_.setBlockSize(size);
            size_ = size;
        }
        return size <= size_;
    }
    void* take()
    {
        LockHolder hold(&lock_);
        return helper_.newBlock();
    }
    void give(void* block)
    {
        LockHolder hold(&lock_);
        helper_.deleteBlock(block);
    }
    size_t inUse()
    {
        LockHolder hold(&lock_);
        return size_ == 0 ? 0 : helper_.inUse();
    }

private:
    VisBlockPool() { helper_.setBlockName(Name(PoolName::Block)); }
    Lock lock_{PoolName::Pool};
    MemoryBlockPoolHelper helper_{__FILE__, __LINE__};
    size_t size_ = 0;
};

// Single elements of the pool's size come from the pool; anything else from the heap.
template <class T, class PoolName>
class VisPoolAllocator
{
public:
    using value_type = T;
    template <class U>
    struct rebind
    {
        using other = VisPoolAllocator<U, PoolName>;
    };
    VisPoolAllocator() = default;
    template <class U>
    VisPoolAllocator(const VisPoolAllocator<U, PoolName>&)
    {
    }
    T* allocate(size_t n)
    {
        if (n == 1 && pool().fits(sizeof(T)))
            return static_cast<T*>(pool().take());
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n == 1 && pool().fits(sizeof(T)))
            pool().give(p);
        else
            ::operator delete(p);
    }
    template <class U>
    bool operator==(const VisPoolAllocator<U, PoolName>&) const
    {
        return true;
    }

private:
    static VisBlockPool<PoolName>& pool() { return VisBlockPool<PoolName>::instance(); }
};
