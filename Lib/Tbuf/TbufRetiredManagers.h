// The buffer managers of threads that have ended. What a thread made may be released after the
// thread ends, so its manager stays; the next thread that needs a manager takes one of these
// instead of making another.
#pragma once

#include "Fid/Fid.h"

#include <mutex>
#include <vector>

template <class T>
class TbufRetiredManagers
{
public:
    // A retired manager, or null.
    static T* take()
    {
        std::lock_guard<std::mutex> hold(lock());
        std::vector<T*>& managers = list();
        if (managers.empty())
            return nullptr;
        T* manager = managers.back();
        managers.pop_back();
        return manager;
    }
    static void put(T* manager)
    {
        FidSystemScope system;
        std::lock_guard<std::mutex> hold(lock());
        list().push_back(manager);
    }

private:
    static std::mutex& lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<T*>& list()
    {
        static std::vector<T*>* managers = [] {
            FidSystemScope system;
            return new std::vector<T*>;
        }();
        return *managers;
    }
};
