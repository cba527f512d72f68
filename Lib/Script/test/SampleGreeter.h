// An interface for the trampoline generator's sample package, with parameters and results of
// every kind a trampoline converts.
#pragma once

#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

class SampleVisitor
{
public:
    int visits = 0;
};

class SampleGreeter
{
public:
    virtual void greet(const char* who, const WChar* title, int times) = 0;
    virtual bool accepts(double weight, bool strict) = 0;
    virtual int count(unsigned limit) = 0;
    virtual unsigned total() = 0;
    virtual u64 bigId(u64 base) = 0;
    virtual long long offset(long long by) = 0;
    virtual float ratio() = 0;
    virtual void meet(SampleVisitor* visitor, void* cookie) = 0;
    virtual Name label() = 0;
    virtual const WChar* describe(Name& buffer, int detail) = 0;
    virtual int sum(int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11,
                    int a12) = 0;

protected:
    ~SampleGreeter() = default;
};
