// Program classes of the sample package that exercises script-owned objects with destructors,
// owned text fields and preconditions with their own reasons.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <cstring>

// Counts the live objects: the collector must run the destructor of the ones a script owns.
class SampleWatcher
{
public:
    explicit SampleWatcher(int id = 0) : id_(id) { ++alive; }
    ~SampleWatcher() { --alive; }
    int id() const { return id_; }
    static inline int alive = 0;

private:
    int id_;
};

// A structure owning its texts; its destructor frees them.
struct SampleLabel
{
    WChar* name;
    WChar* note;
    int weight;
    ~SampleLabel()
    {
        delete[] name;
        delete[] note;
    }
};

inline int SamplePositive(int n) { return n > 0; }

inline int SampleSquare(int n) { return n * n; }
