// Helpers of the dispenser tests: a virtual clock, a recording resource factory, requesters and a
// fixture with a causality scheduler installed as the thread's global one.
#pragma once

#include <gtest/gtest.h>

#include "VirtualClock.h"

#include "Causality/CausalityScopes.h"
#include "Causality/PixCausality.h"
#include "Causality/TbufChainCausalityChannel.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Platform/Platform.h"
#include "Resource/PixResourceDispenser.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <string>
#include <vector>

// Declared ahead because TestResource points to its factory, while TestResource::deleteMe needs
// the complete class and is therefore defined after it.
class TestResourceFactory;

// A resource that remembers its instance and its allocations; its user face is itself.
class TestResource final : public PixResource
{
public:
    TestResource(TestResourceFactory* factory, PixResourceInstance* instance, int serial)
        : factory_(factory), instance(instance), serial(serial)
    {
    }
    // The void pointer is made from a TestResource pointer, so a test must cast it back to exactly
    // that type.
    void* userFace(const StringId&, int) override { return this; }
    void onAllocate(void* argument) override { lastArgument = argument; ++allocations; }
    void onEndUse() override { ++endUses; }
    void deleteMe() override;

    TestResourceFactory* factory_;
    PixResourceInstance* instance;
    int serial;
    void* lastArgument = nullptr;
    int allocations = 0;
    int endUses = 0;
};

class TestResourceFactory final : public PixResourceFactory
{
public:
    PixResource* newResource(PixResourceInstance* instance) override
    {
        // Counted before construction, so serial numbers start at 1.
        ++made;
        return new TestResource(this, instance, made);
    }
    // Counted only: the fixtures keep their factories.
    void deleteMe() override { ++dropped; }

    // made minus deleted is the number of resources still alive.
    int made = 0;
    int deleted = 0;
    int dropped = 0;
};

inline void TestResource::deleteMe()
{
    // The count comes first, since factory_ cannot be read once the object is deleted.
    ++factory_->deleted;
    delete this;
}

class Recorder final : public PixRequester
{
public:
    void onRequestComplete() override { ++completed; }
    void onRequestError(int code, const WChar* text) override
    {
        ++errors;
        lastCode = code;
        // A string cannot be assigned from a null pointer, so a missing text is recorded as empty.
        lastText = text != nullptr ? text : u"";
    }
    int completed = 0;
    int errors = 0;
    int lastCode = 0;
    std::u16string lastText;
};

inline std::string PrintedText(PoPrintableTbufChain& out)
{
    const u32 length = out.length();
    // A UTF-16 unit needs at most three UTF-8 bytes, as a surrogate pair takes four for its two
    // units. A length of 10 gives 31 bytes, and the extra one keeps the buffer non-empty for
    // length 0.
    std::vector<char> buffer(length * 3 + 1);
    const u32 n = out.extractUtf8(buffer.data(), static_cast<u32>(buffer.size()));
    return std::string(buffer.data(), n);
}

class DispenserFixture : public ::testing::Test
{
protected:
    // Prepares the causality side only; a test or derived fixture calls make to get a dispenser.
    void SetUp() override
    {
        PlatformSetMainThread();
        previousScheduler_ = GetGlobalCausalityScheduler();
        // Also fills in scheduler and causalityReport, so the scheduler can be installed only
        // after this call.
        factory = NewCausalityFactory(u"h", CausalityCompleteModePermissive, &scheduler, &causalityReport);
        SetGlobalCausalityScheduler(scheduler);
    }
    // Undoes the set-up in dependency order: the dispenser goes while the causality factory it
    // uses still exists, then the kept causalities are completed, and the factory goes last.
    void TearDown() override
    {
        if (dispenser != nullptr)
            dispenser->deleteMe();
        for (size_t i = 0; i < refs_.size(); ++i) {
            // Each causality is completed from inside itself, and any request that complete
            // returns is run there with a null requester.
            PixCausalityRef* previous = refs_[i]->switchTo();
            PixTaskRequest* done = causalities_[i]->complete(NewNullCausalityChannel());
            if (done != nullptr) {
                done->setRequester(PixRequester::null());
                done->startRequest();
            }
            // Leaves the causality before its reference is released, so the released one is no
            // longer current.
            previous->switchTo();
            refs_[i]->release();
        }
        // The old scheduler is put back before the factory that supplied the test's own one is
        // deleted.
        SetGlobalCausalityScheduler(previousScheduler_);
        factory->deleteMe();
    }

    // Call it once per test: TearDown deletes only the dispenser stored last. A failed ASSERT
    // returns from make alone, so the caller carries on.
    void make(unsigned depth)
    {
        dispenser = NewPoolResourceDispenser(factory, &clock, &report, depth);
        ASSERT_NE(dispenser, nullptr);
        ASSERT_NE(report, nullptr);
    }

    // A new causality (kept until the end of the test); switchTo it to run inside it.
    PixCausalityRef* newCausality(const WChar* name)
    {
        PixCausality* c = factory->newCausality(name, CausalityCompleteModePermissive);
        PixCausalityRef* ref = c->ref(u"test");
        refs_.push_back(ref);
        causalities_.push_back(c);
        return ref;
    }
    // Like newCausality, but the causality is made from the channel's content. It is kept in the
    // same two lists and so completed by TearDown.
    PixCausalityRef* fromChannel(PixCausalityChannel* channel, const WChar* name)
    {
        PixCausality* c = factory->newCausalityFromChannel(channel, name, CausalityCompleteModePermissive);
        PixCausalityRef* ref = c->ref(u"test");
        refs_.push_back(ref);
        causalities_.push_back(c);
        return ref;
    }

    // Starts a request of the type in the current causality; the resource lands in *out.
    PixTaskRequest* request(const WChar* type, Recorder* recorder, void** out, const WChar* user = u"u")
    {
        PixTaskRequest* r = dispenser->newRequest(user, nullptr, type, out);
        // ASSERT_NE works only in functions returning void, hence the expectation followed by an
        // explicit return.
        EXPECT_NE(r, nullptr);
        if (r == nullptr)
            return nullptr;
        r->setRequester(recorder);
        r->startRequest();
        return r;
    }

    // The current causality's "PRD" number under key (-1 when missing).
    long long prd(const WChar* key)
    {
        // Looks in whichever causality is current at the call, so switch to the wanted one first.
        // A missing state and a missing key both give -1.
        PixCausalityState* state = factory->hookState(StringId(u"PRD"), false);
        u64 v = 0;
        if (state == nullptr || !state->query()->numericValue(key, &v))
            return -1;
        return static_cast<long long>(v);
    }

    std::string summary()
    {
        PoPrintableTbufChain out(TBUF_HERE);
        report->printSummary(&out);
        return PrintedText(out);
    }
    std::string typePage(const WChar* type)
    {
        PoPrintableTbufChain out(TBUF_HERE);
        // An unknown type fails the test here, yet the function still returns whatever was
        // printed.
        EXPECT_TRUE(report->printType(type, &out));
        return PrintedText(out);
    }

    VirtualClock clock{100.0};
    // Resource factories outlive the dispenser, which frees its resources through them.
    TestResourceFactory f, fa, fb, fs;
    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* causalityReport = nullptr;
    PixResourceDispenser* dispenser = nullptr;
    PixResourceReport* report = nullptr;

private:
    PixCausalityScheduler* previousScheduler_ = nullptr;
    // Parallel lists: entry i of both belongs to the same causality, so they must be extended
    // together.
    std::vector<PixCausalityRef*> refs_;
    std::vector<PixCausality*> causalities_;
};

// Runs the block inside the causality.
class Inside
{
public:
    // Remembers what was current before, so nested scopes unwind in reverse order. The reference
    // must outlive the scope.
    explicit Inside(PixCausalityRef* ref) : previous_(ref->switchTo()) {}
    ~Inside() { previous_->switchTo(); }

private:
    PixCausalityRef* previous_;
};
