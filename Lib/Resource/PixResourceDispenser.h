// The pool resource dispenser: a limited number of instances of named resource types, handed to
// requests made on behalf of named users. A request that finds no free instance waits until one
// is returned. Causalities that already hold resources (or were forked from one that did) may draw
// on instances held in reserve for deeper nesting levels.
//
// Everything runs on the main thread; nothing is locked.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixCausalityFactory;
class PiTimeClock;
class PixTaskRequest;
class PoPrintableTbufChain;
class StringId;

// One slot of a resource type, as its resource object sees it.
class ZAMTA_KERNEL_API PixResourceInstance
{
public:
    // Keeps the text (with the time) in the instance's ring of the last 100 messages.
    virtual void postMessage(const WChar* text) = 0;
    // The resource object is thrown away: at once when free, else when its use ends.
    virtual void setDirty() = 0;
    // A slot that is not ready is never granted.
    virtual void setReady(bool ready) = 0;
    // The user is done with the instance.
    virtual void endUse() = 0;

protected:
    ~PixResourceInstance() = default;
};

// The object a type's factory makes for an instance, as the dispenser sees it.
class ZAMTA_KERNEL_API PixResource
{
public:
    // The face handed to the requester.
    virtual void* userFace(const StringId& typeName, int version) = 0;
    virtual void onAllocate(void* argument) = 0;
    virtual void onEndUse() = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixResource() = default;
};

class ZAMTA_KERNEL_API PixResourceFactory
{
public:
    // A resource object for the instance (made on the instance's first grant after it was clean).
    virtual PixResource* newResource(PixResourceInstance* instance) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixResourceFactory() = default;
};

class ZAMTA_KERNEL_API PixResourceDispenser
{
public:
    // Adds a type of count instances; false (logged, nothing added) when count is below the
    // nesting depth, the name is empty or a type already has it. The dispenser owns the factory
    // from here on: it is deleted with the dispenser, or at once when refused.
    virtual bool addResourceType(PixResourceFactory* factory, const WChar* typeName, unsigned count) = 0;
    // A request for one instance of the type: once granted, the resource's user face is stored in
    // *out before the requester hears of it. Null when no type has that name.
    virtual PixTaskRequest* newRequest(const WChar* userName, void* argument, const WChar* typeName,
                                       void** out) = 0;
    virtual void deleteMe() = 0;

protected:
    ~PixResourceDispenser() = default;
};

// The dispenser's statistics as HTML.
class ZAMTA_KERNEL_API PixResourceReport
{
public:
    virtual void printSummary(PoPrintableTbufChain* chain) = 0;
    // False, printing nothing, when no type has the name.
    virtual bool printType(const WChar* typeName, PoPrintableTbufChain* chain) = 0;

protected:
    ~PixResourceReport() = default;
};

// The user face of the simple resources.
class ZAMTA_KERNEL_API PixSimpleResource
{
public:
    virtual void postMessage(const WChar* text) = 0;
    virtual void release() = 0;

protected:
    ~PixSimpleResource() = default;
};

// The dispenser of depth nestingDepth (at least 1; null otherwise); its report face goes to
// *report. clock null: the default event queue's clock. Registers the causality hook "PRD" with
// the factory.
ZAMTA_KERNEL_API PixResourceDispenser* NewPoolResourceDispenser(PixCausalityFactory* factory, PiTimeClock* clock,
                                                                PixResourceReport** report,
                                                                unsigned nestingDepth);

// The limit table of a type of count instances at the given depth (depth + 1 entries): requests
// of level k may take the instances whose index is below limits[k].
ZAMTA_KERNEL_API void PoolResourceLimits(unsigned count, unsigned nestingDepth, unsigned* limits);
