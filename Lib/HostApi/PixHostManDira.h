// The object host's record of one dira as the world reports its steps to it, the directory that
// finds those records by doid, and the host's clock that the world keeps its steps against.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixHostManDira
{
public:
    virtual void diraActive(bool changed, bool stepped) = 0;
    virtual void diraIdle() = 0;
    virtual void countStep() = 0;

protected:
    ~PixHostManDira() = default;
};

class PixHostManDiraDirectory
{
public:
    // The record of the dira with that doid, or null.
    virtual PixHostManDira* diraRecord(u64 doid) = 0;

protected:
    ~PixHostManDiraDirectory() = default;
};

class PixRemoteClock
{
public:
    // The servers' time as the host estimates it, in seconds.
    virtual double time() = 0;
    // The estimated one-way latency to the servers, in seconds.
    virtual double latency() = 0;

protected:
    ~PixRemoteClock() = default;
};
