// Process-wide buffer state: the block pools of vertex and index buffers, the pending-release
// lists (linked through each object's pending link, ending in the address 1; a null link means
// not queued) and the frame's list of submitted transient buffers.
#pragma once

#include "Ren/RenVbuf.h"
#include "Zamta/MemoryBlockPool.h"

#include <cstdint>

struct RenBufferLists
{
    static RenBufferLists& get();
    RenBufferLists();

    template <class T>
    static T* end()
    {
        return reinterpret_cast<T*>(uintptr_t{1});
    }

    // Queues object on its pending list once; while the lists are flushed it is destroyed at once.
    template <class T>
    static void release(T* object, T** head)
    {
        if (object->pendingNext_) return;  // queued already
        if (get().flushing) {
            object->destroy();
            return;
        }
        object->pendingNext_ = *head;
        *head = object;
    }

    // The domain that made object died: its registration is gone.
    template <class T>
    static void releaseForDeadDomain(T* object)
    {
        FidInnerScope scope(object);
        object->fidHandle_ = nullptr;
        object->release();
    }

    // Takes the whole list, then destroys its objects.
    template <class T>
    static void destroyAll(T** head)
    {
        T* object = *head;
        *head = end<T>();
        while (object != end<T>()) {
            T* next = object->pendingNext_;
            object->destroy();
            object = next;
        }
    }

    template <class T>
    static int count(T* head)
    {
        int n = 0;
        for (T* object = head; object != end<T>(); object = object->pendingNext_) ++n;
        return n;
    }

    MemoryBlockPoolHelper vbufPool{__FILE__, __LINE__};
    MemoryBlockPoolHelper ibufPool{__FILE__, __LINE__};
    Vbuf* vbufs = end<Vbuf>();
    Ibuf* ibufs = end<Ibuf>();
    Bbuf* bbufs = end<Bbuf>();
    Vbuf* transients[RenMaxTransientsPerFrame] = {};
    int transientCount = 0;
    bool flushing = false;
};
