// Causality scopes and the global-reference helpers.
#include "Causality/CausalityScopes.h"

#include "Fid/FidExceptFilter.h"
#include "ZamtaRequestApi/RequestActivity.h"

namespace {

class ProcessNullRef final : public PixCausalityRef
{
public:
    PixCausalityRef* causality() override { return this; }
    PixCausalityRef* switchTo() override { return this; }
    Block* block(const WChar*) override { return nullptr; }
    void release() override {}
};

PixCausalityRef* ProcessNullReference()
{
    static ProcessNullRef* ref = new ProcessNullRef;
    return ref;
}

// The assertion dialog runs outside any causality.
void* SuspendForAssertion()
{
    PixCausalityScheduler* scheduler = GetGlobalCausalityScheduler();
    return scheduler != nullptr ? scheduler->suspend() : nullptr;
}

void ResumeAfterAssertion(void* previous)
{
    static_cast<PixCausalityRef*>(previous)->switchTo();
}

// Request containers run each request in the causality that started it.
void* HoldRequestCausality(const WChar* name)
{
    return GetGlobalCausalityRef(name);
}

void* EnterRequestCausality(void* held)
{
    return static_cast<PixCausalityRef*>(held)->switchTo();
}

void LeaveRequestCausality(void* held, void* previous)
{
    if (previous == nullptr)
        return;
    static_cast<PixCausalityRef*>(previous)->switchTo();
    static_cast<PixCausalityRef*>(held)->release();
}

void DropRequestCausality(void* held)
{
    static_cast<PixCausalityRef*>(held)->release();
}

[[maybe_unused]] const bool sRequestHooksInstalled =
    (SetRequestActivityHooks({&HoldRequestCausality, &EnterRequestCausality, &LeaveRequestCausality,
                              &DropRequestCausality}),
     true);

[[maybe_unused]] const bool sAssertionSuspenderInstalled =
    (SetFidActivitySuspender({&SuspendForAssertion, &ResumeAfterAssertion}), true);

}  // namespace

AutoCausality::AutoCausality(PixCausalityFactory* factory, const WChar* name)
    : reference_(factory->newAutoCausalityRef(name, u"AutoCausality::AutoCausality")),
      previous_(reference_->switchTo())
{
}

AutoCausality::~AutoCausality()
{
    previous_->switchTo();
    reference_->release();
}

StartCausality::StartCausality(PixCausalityFactory* factory, const WChar* name, PixCausality*& out,
                               CausalityCompleteMode mode)
    : out_(out)
{
    out_ = factory->newCausality(name, mode);
    reference_ = out_->ref(u"StartCausality::init");
    previous_ = reference_->switchTo();
}

StartCausality::StartCausality(PixCausalityFactory* factory, const WChar* name, PixCausalityChannel* channel,
                               PixCausality*& out, CausalityCompleteMode mode)
    : out_(out)
{
    out_ = factory->newCausalityFromChannel(channel, name, mode);
    reference_ = out_->ref(u"StartCausality::init");
    previous_ = reference_->switchTo();
}

StartCausality::~StartCausality()
{
    previous_->switchTo();
    reference_->release();
}

CompleteCausality::CompleteCausality(PixCausalityRef*& reference, bool suspendWhenNone)
    : reference_(reference), previous_(nullptr)
{
    reference = nullptr;
    if (reference_ != nullptr) {
        previous_ = reference_->switchTo();
    } else if (suspendWhenNone) {
        if (PixCausalityScheduler* scheduler = GetGlobalCausalityScheduler())
            previous_ = scheduler->suspend();
    }
}

CompleteCausality::~CompleteCausality()
{
    if (previous_ == nullptr)
        return;
    previous_->switchTo();
    if (reference_ != nullptr)
        reference_->release();
}

ResumeCausality::ResumeCausality(PixCausalityRef* reference)
{
    if (reference == nullptr)
        return;
    target_ = reference->causality();
    previous_ = reference->switchTo();
    if (previous_ == target_)
        previous_ = nullptr;
}

ResumeCausality::~ResumeCausality()
{
    if (previous_ != nullptr)
        previous_->switchTo();
}

void SaveCausality::switchTo(PixCausalityRef* reference)
{
    if (reference == nullptr)
        return;
    PixCausalityRef* previous = reference->switchTo();
    if (saved_ == nullptr)
        saved_ = previous;
    last_ = reference->causality();
}

SaveCausality::~SaveCausality()
{
    if (saved_ != nullptr)
        saved_->switchTo();
}

SuspendCausalityIf::SuspendCausalityIf(bool condition)
{
    if (!condition)
        return;
    if (PixCausalityScheduler* scheduler = GetGlobalCausalityScheduler())
        previous_ = scheduler->suspend();
}

SuspendCausalityIf::~SuspendCausalityIf()
{
    if (previous_ != nullptr)
        previous_->switchTo();
}

PixCausalityRef* GetGlobalCausalityRef(const WChar* name)
{
    if (PixCausalityScheduler* scheduler = GetGlobalCausalityScheduler())
        return scheduler->globalRef(name);
    return ProcessNullReference();
}

PixCausalityRef* GetGlobalCausalityAnonymousRef()
{
    if (PixCausalityScheduler* scheduler = GetGlobalCausalityScheduler())
        return scheduler->anonymousRef();
    return ProcessNullReference();
}

bool IsGlobalCausalityAnonymous()
{
    PixCausalityScheduler* scheduler = GetGlobalCausalityScheduler();
    if (scheduler == nullptr)
        return true;
    PixCausalityRef* first = scheduler->suspend();
    PixCausalityRef* second = scheduler->suspend();
    if (first == second)
        return true;
    first->switchTo();
    return false;
}
