// A pointer that reads null once the fault-isolation domain owning its target has ended.
//
//     FidSafePtr<PixSink> sink(user);     // registered for user's domain
//     ...
//     if (PixSink* s = sink.get())        // null after that domain ended
//         s->doTbuf(tbuf);
//
// It is a FidTerminationWatch whose callback, by default, resets the pointer; another callback
// may be set. Copying registers the copy anew for the same target; destroying unregisters.
#pragma once

#include "Fid/Fid.h"

template <class T>
class FidSafePtr final : public FidTerminationWatch
{
public:
    FidSafePtr() { setCallback(ResetCallback); }
    explicit FidSafePtr(T* target) : FidSafePtr() { watch(target); }
    FidSafePtr(const FidSafePtr& other) : FidSafePtr() { copyFrom(other); }
    FidSafePtr& operator=(const FidSafePtr& other)
    {
        if (this != &other)
            copyFrom(other);
        return *this;
    }
    FidSafePtr& operator=(T* target)
    {
        watch(target);
        return *this;
    }
    // A watch destroyed while registered unregisters first.
    ~FidSafePtr() { watch(nullptr); }

    T* get() const { return static_cast<T*>(const_cast<void*>(watched())); }
    T* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    // Whether the pointer holds a registration with the domain notifier.
    bool registered() const { return handle() != nullptr; }

    // A callback run (in the domain of the pointer's owner) when the target's domain ends,
    // instead of the reset. It receives this pointer and the target.
    void setTerminationCallback(Callback callback)
    {
        callback_ = callback ? callback : ResetCallback;
        setCallback(callback_);
    }

private:
    static void ResetCallback(FidTerminationWatch* watch, const void*) { watch->watch(nullptr); }

    void copyFrom(const FidSafePtr& other)
    {
        callback_ = other.callback_;
        setCallback(callback_);
        setContext(other.context());
        if (other.registered())
            watch(other.get());
        else {
            watch(nullptr);
        }
    }

    Callback callback_ = ResetCallback;
};
