// Scopes that switch the current causality for the length of a block and switch back at its
// end, by calling switchTo on the reference the first switch returned.
#pragma once

#include "Causality/PixCausality.h"
#include "ZamtaBase/ZamtaBase.h"

// Runs the block in a new auto causality, which completes when nobody else holds it.
class ZAMTA_KERNEL_API AutoCausality
{
public:
    AutoCausality(PixCausalityFactory* factory, const WChar* name);
    ~AutoCausality();
    AutoCausality(const AutoCausality&) = delete;
    AutoCausality& operator=(const AutoCausality&) = delete;

private:
    PixCausalityRef* reference_;
    PixCausalityRef* previous_;
};

// Runs the block in a new causality, given to the caller, who completes it.
class ZAMTA_KERNEL_API StartCausality
{
public:
    StartCausality(PixCausalityFactory* factory, const WChar* name, PixCausality*& out,
                   CausalityCompleteMode mode = CausalityCompleteModeDefault);
    StartCausality(PixCausalityFactory* factory, const WChar* name, PixCausalityChannel* channel,
                   PixCausality*& out, CausalityCompleteMode mode = CausalityCompleteModeDefault);
    ~StartCausality();
    StartCausality(const StartCausality&) = delete;
    StartCausality& operator=(const StartCausality&) = delete;

private:
    PixCausality*& out_;
    PixCausalityRef* previous_;
    PixCausalityRef* reference_;
};

// Takes a reference over (clearing the caller's pointer), runs the block in its causality and
// releases it at the end. Without a reference: with suspendWhenNone, the block runs with no
// causality current; otherwise nothing changes.
class ZAMTA_KERNEL_API CompleteCausality
{
public:
    CompleteCausality(PixCausalityRef*& reference, bool suspendWhenNone = false);
    ~CompleteCausality();
    CompleteCausality(const CompleteCausality&) = delete;
    CompleteCausality& operator=(const CompleteCausality&) = delete;

private:
    PixCausalityRef* reference_;
    PixCausalityRef* previous_;
};

// Runs the block in the reference's causality without releasing it.
class ZAMTA_KERNEL_API ResumeCausality
{
public:
    explicit ResumeCausality(PixCausalityRef* reference);
    ~ResumeCausality();
    ResumeCausality(const ResumeCausality&) = delete;
    ResumeCausality& operator=(const ResumeCausality&) = delete;

private:
    PixCausalityRef* target_ = nullptr;
    PixCausalityRef* previous_ = nullptr;
};

// Restores, at its end, the causality current before its first switchTo.
class ZAMTA_KERNEL_API SaveCausality
{
public:
    SaveCausality() = default;
    ~SaveCausality();
    SaveCausality(const SaveCausality&) = delete;
    SaveCausality& operator=(const SaveCausality&) = delete;

    void switchTo(PixCausalityRef* reference);
    // The causality switched to last, or null.
    PixCausalityRef* last() const { return last_; }

private:
    PixCausalityRef* saved_ = nullptr;
    PixCausalityRef* last_ = nullptr;
};

// With condition (and a global scheduler), runs the block with no causality current.
class ZAMTA_KERNEL_API SuspendCausalityIf
{
public:
    explicit SuspendCausalityIf(bool condition);
    ~SuspendCausalityIf();
    SuspendCausalityIf(const SuspendCausalityIf&) = delete;
    SuspendCausalityIf& operator=(const SuspendCausalityIf&) = delete;

private:
    PixCausalityRef* previous_ = nullptr;
};

// The global scheduler's globalRef(name), or a process-wide null reference without one.
ZAMTA_KERNEL_API PixCausalityRef* GetGlobalCausalityRef(const WChar* name);
// True when no causality is current on the global scheduler (or none is set).
ZAMTA_KERNEL_API bool IsGlobalCausalityAnonymous();
// What GetGlobalCausalityRef gives whatever the name while it would name no causality (a
// reference that holds nothing and needs no release); null while it would name one.
ZAMTA_KERNEL_API PixCausalityRef* GetGlobalCausalityAnonymousRef();
