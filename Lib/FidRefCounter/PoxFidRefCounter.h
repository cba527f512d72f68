// References that objects in other domains hold on a service object, counted per domain with a
// tag per domain; a domain's references go by themselves when the domain dies.
#pragma once

#include "Fid/Fid.h"
#include "ZamtaCore/StringId.h"

// Told about the counter's references.
class PixFidRefCounterOwner
{
public:
    // The counter holds no reference any more.
    virtual void onNoFidRefs() = 0;
    // A domain that held references has died; called before its references are dropped.
    virtual void onFidRefsTerminated(unsigned fidId) = 0;

protected:
    ~PixFidRefCounterOwner() = default;
};

struct FidRefCounterListNode
{
    FidRefCounterListNode* next;
    FidRefCounterListNode* previous;
    unsigned fidId;
    StringId tag;
    void* handle;  // registration with the termination notifier; null for the system domain
    int count;
};

class PoxFidRefCounter : public PixFidTerminationNotify
{
public:
    virtual void setOwner(PixFidRefCounterOwner* owner) = 0;
    virtual void addRef(unsigned fidId, const StringId& tag) = 0;
    virtual void release(unsigned fidId) = 0;
    virtual int totalRefs() = 0;
    virtual int userFidRefs() = 0;
    // The fid and tag of the index-th reference (0 and the null tag past the end).
    virtual void nthRef(unsigned index, unsigned* fidId, StringId* tag) = 0;
    // Frees the counter, dropping any registrations it still holds.
    virtual void deleteMe() = 0;

protected:
    ~PoxFidRefCounter() = default;
};

// A new counter, allocated in the active domain.
ZAMTA_KERNEL_API PoxFidRefCounter* NewFidRefCounter();
