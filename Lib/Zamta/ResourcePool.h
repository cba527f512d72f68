// A fixed number of equal resources handed out from a stack of free indices. The arrays exist
// while the pool is operating; acquiring takes the most recently freed (at first the last) one.
#pragma once

#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include <cstddef>

template <typename Resource>
class ResourcePool : public RunModeMixIn
{
public:
    explicit ResourcePool(int maxResources = 0) : maxResources_(maxResources) {}
    ~ResourcePool() override { freeArrays(); }
    ResourcePool(const ResourcePool&) = delete;
    ResourcePool& operator=(const ResourcePool&) = delete;

    // Takes effect at the next start.
    void setMaxResources(int count) { maxResources_ = count < 0 ? 0 : count; }
    int maxResources() const { return maxResources_; }
    int freeCount() const { return top_; }

    // Null when every resource is taken or the pool is not operating.
    Resource* acquire()
    {
        if (top_ <= 0)
            return nullptr;
        return &resources_[free_[--top_]];
    }

    // A resource of this pool that is in use.
    void release(Resource* resource)
    {
        const std::ptrdiff_t index = resource - resources_;
        if (resources_ == nullptr || index < 0 || index >= maxResources_ || top_ >= maxResources_)
            return;
        free_[top_++] = static_cast<int>(index);
    }

    bool owns(const Resource* resource) const
    {
        return resources_ != nullptr && resource >= resources_ && resource < resources_ + maxResources_;
    }
    // Resource i, in use or not (null outside the pool or when not operating).
    Resource* at(int i) { return resources_ != nullptr && i >= 0 && i < maxResources_ ? &resources_[i] : nullptr; }

    void startOperating() override
    {
        freeArrays();
        resources_ = new (AllocTag{__FILE__, __LINE__, "Resource[ maxResources_ ]", SystemNew, false})
            Resource[static_cast<size_t>(maxResources_)];
        free_ = new (AllocTag{__FILE__, __LINE__, "Index[ maxResources_ ]", SystemNew, false})
            int[static_cast<size_t>(maxResources_)];
        for (int i = 0; i < maxResources_; ++i)
            free_[i] = i;
        top_ = maxResources_;
    }
    void stopOperating() override { freeArrays(); }

private:
    void freeArrays()
    {
        delete[] resources_;
        delete[] free_;
        resources_ = nullptr;
        free_ = nullptr;
        top_ = 0;
    }

    int maxResources_;
    Resource* resources_ = nullptr;
    int* free_ = nullptr;
    int top_ = 0;
};
