// The in-use figures of a buffer or block manager whose attached thread works without the
// manager's lock.
//
// The attached thread changes its own counter with plain loads and stores; every other change is
// made under the manager's lock on a second counter. The figure is their sum. The maximum is
// raised with a compare-and-swap, only when a new maximum is reached.
#pragma once

#include <atomic>

class TbufInUseCount
{
public:
    // On the manager's attached thread only.
    void attachedAdd(int delta) { add(attached_, delta); }
    // Under the manager's lock.
    void lockedAdd(int delta) { add(locked_, delta); }

    int total() const { return attached_.load(std::memory_order_relaxed) + locked_.load(std::memory_order_relaxed); }
    int maximum() const { return maximum_.load(std::memory_order_relaxed); }

private:
    void add(std::atomic<int>& counter, int delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
        if (delta > 0) {
            const int now = total();
            int highest = maximum_.load(std::memory_order_relaxed);
            while (now > highest && !maximum_.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
            }
        }
    }

    std::atomic<int> attached_{0};
    std::atomic<int> locked_{0};
    std::atomic<int> maximum_{0};
};
