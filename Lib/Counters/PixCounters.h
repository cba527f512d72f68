// Performance counters that follow causalities: code names its context and adds to named
// counters; each causality with a context gives one report line when it ends.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class StringId;

class PixCounters
{
public:
    virtual void setContext(const WChar* name) = 0;
    // The context becomes "old/name" (only where one is set).
    virtual void appendContext(const WChar* name) = 0;
    virtual void setParentContextIfUnset(const WChar* name) = 0;
    virtual void addDouble(const WChar* counter, double value) = 0;
    virtual void add(const WChar* counter, u64 value) = 0;
    virtual void setAmbient(const StringId& name, u64 value) = 0;
    // Switching off also flushes the file.
    virtual void setEnabled(bool enabled) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixCounters() = default;
};
