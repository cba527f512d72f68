// Causalities: named activity contexts that follow one piece of asynchronous work through
// callbacks, requests and other hosts.
//
// One causality (or none) is current on a scheduler. Code that starts work takes a reference on
// the current causality and switches back to it when the work's callbacks run. The holder
// completes a causality while it is current; a completed causality is destroyed once no
// reference and no fork is left. Hooks keep per-causality state that travels with forks through
// causality channels.
//
// Everything here runs on the main thread; globalRef and hookState quietly refuse other threads.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoPrintableTbufChain;
class PoxHttpQuery;
class PixTaskRequest;
class StringId;

enum CausalityCompleteMode : int
{
    CausalityCompleteModeDefault = 0,     // use the factory's default
    CausalityCompleteModeStrict = 1,      // no leak warnings; hook access without causality faults
    CausalityCompleteModePermissive = 2,  // leak warnings; hook access without causality is mocked
};

// A small map from keys to query strings carried with forks and completions.
class ZAMTA_KERNEL_API PixCausalityChannel
{
public:
    // The first entry under key becomes out's query string; false (out untouched) when none.
    virtual bool getValue(const StringId& key, PoxHttpQuery* out) = 0;
    // Appends {key, in's query string}; an earlier entry with the key keeps answering getValue.
    virtual void setValue(const StringId& key, PoxHttpQuery* in) = 0;

protected:
    ~PixCausalityChannel() = default;
};

// A reference on a causality (or on none).
class ZAMTA_KERNEL_API PixCausalityRef
{
public:
    // A causality's chain link to another one (the owner) while it runs inside the owner's block.
    class Block
    {
    public:
        // The current causality enters the block.
        virtual void enter() = 0;
        // The current causality leaves; true when the block was left empty and freed itself.
        virtual bool leave() = 0;
        // The current causality takes the block over from its owner; true when it was freed.
        virtual bool moveTo(bool last) = 0;

    protected:
        ~Block() = default;
    };

    // The canonical reference of the causality referred to: equal answers mean the same one.
    virtual PixCausalityRef* causality() = 0;
    // Makes the causality current; returns the canonical reference of the previous one, whose
    // switchTo switches back.
    virtual PixCausalityRef* switchTo() = 0;
    // A new block owned by this reference's causality, entered at once by the current one.
    virtual Block* block(const WChar* name) = 0;
    // Drops the reference (nothing for canonical and null references).
    virtual void release() = 0;

protected:
    ~PixCausalityRef() = default;
};

class ZAMTA_KERNEL_API PixCausality
{
public:
    virtual PixCausalityRef* ref(const WChar* name) = 0;
    // Only while this causality is current (else an access fault). The answer is the completion
    // task: the caller sets its requester and starts it.
    virtual PixTaskRequest* complete(PixCausalityChannel* channel) = 0;

protected:
    ~PixCausality() = default;
};

// An outstanding branch of a causality (remote or asynchronous work).
class ZAMTA_KERNEL_API PixCausalityFork
{
public:
    // The branch ended; hooks read their values back from reply (may be null).
    virtual void complete(PixCausalityChannel* reply) = 0;
    virtual void abandon() = 0;

protected:
    ~PixCausalityFork() = default;
};

class PixCausalityState;

class ZAMTA_KERNEL_API PixCausalityStateIterator
{
public:
    // The next state, or null at the end.
    virtual PixCausalityState* next() = 0;
    virtual void release() = 0;

protected:
    ~PixCausalityStateIterator() = default;
};

// A hook's state in one causality.
class ZAMTA_KERNEL_API PixCausalityState
{
public:
    virtual PixCausalityRef* causalityRef() = 0;
    virtual const WChar* causalityName() = 0;
    // The hook's values for this causality.
    virtual PoxHttpQuery* query() = 0;
    // The causality's chain node is marshalled or has children.
    virtual bool hasDependents() = 0;
    // The states of the same hook in the causality's ancestors on this host, nearest first.
    virtual PixCausalityStateIterator* ancestorStates() = 0;
    virtual void remove() = 0;

protected:
    ~PixCausalityState() = default;
};

// A service that keeps state per causality.
class ZAMTA_KERNEL_API PixCausalityHook
{
public:
    // The causality is being destroyed (it is current during the call).
    virtual void onCausalityEnd(PixCausalityState* state) = 0;
    virtual void onChainChanged(PixCausalityState* state) = 0;
    virtual void onDependentsChanged(PixCausalityState* state) = 0;
    // Writes what travels with a fork; true asks for the chain to travel too.
    virtual bool onMarshal(PixCausalityState* state, int level, PoxHttpQuery* out) = 0;
    // Work to run before the causality completes, or null.
    virtual PixTaskRequest* completionTask(PixCausalityState* state) = 0;
    // Writes what travels back in the completion channel.
    virtual void onComplete(PixCausalityState* state, PoxHttpQuery* out) = 0;
    virtual void onUnmarshal(PixCausalityState* state, const PoxHttpQuery* in) = 0;

protected:
    ~PixCausalityHook() = default;
};

class ZAMTA_KERNEL_API PixCausalityFactory
{
public:
    // Mode 0: the factory's default. Not made current.
    virtual PixCausality* newCausality(const WChar* name, CausalityCompleteMode mode) = 0;
    // A permissive causality that completes by itself when its last reference is released.
    virtual PixCausalityRef* newAutoCausalityRef(const WChar* name, const WChar* refName) = 0;
    // A causality whose chain and hook states come from the channel.
    virtual PixCausality* newCausalityFromChannel(PixCausalityChannel* channel, const WChar* name,
                                                  CausalityCompleteMode mode) = 0;
    // A fork of the current causality; its hook values (and chain) are written into channel.
    virtual PixCausalityFork* fork(PixCausalityChannel* channel, int level, const WChar* context) = 0;
    virtual PixCausalityState* hookState(const StringId& hookName, bool create) = 0;
    virtual bool isAnonymous() = 0;
    virtual void addHook(const StringId& hookName, PixCausalityHook* hook) = 0;
    // The hook is no longer called, not even by states made while it was added; its owner may
    // free it.
    virtual void removeHook(PixCausalityHook* hook) = 0;
    virtual void deleteMe() = 0;
    // A new reference on the current causality, or the null reference (always the null one on
    // another thread than the main one), as the scheduler's globalRef gives it.
    virtual PixCausalityRef* currentRef(const WChar* name) = 0;

protected:
    ~PixCausalityFactory() = default;
};

class ZAMTA_KERNEL_API PixCausalityScheduler
{
public:
    // A new reference on the current causality, or the null reference.
    virtual PixCausalityRef* globalRef(const WChar* name) = 0;
    // Makes none current; the answer's switchTo restores the previous one.
    virtual PixCausalityRef* suspend() = 0;
    // The reference globalRef gives whatever its name while it would name none (no causality
    // current, or another thread than the main one); null while it would name one. That
    // reference holds nothing: releasing it is not needed.
    virtual PixCausalityRef* anonymousRef() = 0;
    // Destroys completed causalities, or flags them as leaked while holders remain.
    virtual void reapCompleted() = 0;

protected:
    ~PixCausalityScheduler() = default;
};

class ZAMTA_KERNEL_API PixCausalityReport
{
public:
    virtual void printHtml(PoPrintableTbufChain* chain) = 0;
    // A section of the report for one item; the kernel's scheduler prints nothing here.
    virtual void printHtmlSection(PoPrintableTbufChain* chain, const WChar* section, const WChar* item,
                                  int level) = 0;

protected:
    ~PixCausalityReport() = default;
};

// A scheduler with its three faces (all null when it cannot be made).
ZAMTA_KERNEL_API PixCausalityFactory* NewCausalityFactory(const WChar* hostName, CausalityCompleteMode defaultMode,
                                                          PixCausalityScheduler** scheduler,
                                                          PixCausalityReport** report);
// The process-wide do-nothing factory.
ZAMTA_KERNEL_API PixCausalityFactory* NewNullCausalityFactory(PixCausalityScheduler** scheduler,
                                                              PixCausalityReport** report);

// The calling thread's global scheduler (null until set).
ZAMTA_KERNEL_API PixCausalityScheduler* GetGlobalCausalityScheduler();
ZAMTA_KERNEL_API void SetGlobalCausalityScheduler(PixCausalityScheduler* scheduler);
// Where the calling thread keeps its global scheduler (valid as long as the thread lives), for
// fiber switches that read it without a call.
ZAMTA_KERNEL_API PixCausalityScheduler* const* GlobalCausalitySchedulerSlot();

// The current causality of the calling thread's global scheduler, for code that switches
// execution contexts on one thread (fibers): GetCurrentCausality gives a canonical reference
// (null only without a global scheduler) that SetCurrentCausality makes current again. Neither
// takes nor drops a reference. SetCurrentCausality(null) makes none current.
ZAMTA_KERNEL_API PixCausalityRef* GetCurrentCausality();
ZAMTA_KERNEL_API void SetCurrentCausality(PixCausalityRef* causality);

// The clock that dates causalities, references and forks (null: the platform's default clock);
// returns the previous one.
class PiTimeClock;
ZAMTA_KERNEL_API PiTimeClock* CausalitySetTimeClock(PiTimeClock* clock);
