// Helpers of the causality tests: a frozen clock, a scripted hook, a recording requester and a
// scheduler fixture.
#pragma once

#include <gtest/gtest.h>

#include "VirtualClock.h"

#include "Causality/PixCausality.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "LogApi/Log.h"
#include "Platform/Platform.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <string>
#include <vector>

using CausalityFrozenClock = VirtualClock;

// A hook whose answers the test sets and whose calls it counts.
class ScriptedHook final : public PixCausalityHook
{
public:
    void onCausalityEnd(PixCausalityState* state) override
    {
        ++ends;
        endNames.push_back(Utf8(state->causalityName()));
    }
    void onChainChanged(PixCausalityState*) override { ++chainChanges; }
    void onDependentsChanged(PixCausalityState*) override { ++dependentsChanges; }
    // Hands the state's v to the outgoing query when it is set; the return value comes from
    // marshalAnswer and does not depend on whether v was there.
    bool onMarshal(PixCausalityState* state, int, PoxHttpQuery* out) override
    {
        ++marshals;
        const WChar* v = state->query()->value(u"v");
        if (v != nullptr)
            out->setValue(u"v", v, true);
        return marshalAnswer;
    }
    PixTaskRequest* completionTask(PixCausalityState*) override { return task; }
    void onComplete(PixCausalityState* state, PoxHttpQuery* out) override
    {
        ++completes;
        const WChar* v = state->query()->value(u"back");
        if (v != nullptr)
            out->setValue(u"back", v, true);
    }
    // Stores the incoming back under another key, got, so a test can tell a value that arrived
    // from one it set as back itself: a reply with back=5 leaves got=5.
    void onUnmarshal(PixCausalityState* state, const PoxHttpQuery* in) override
    {
        ++unmarshals;
        const WChar* v = in->value(u"back");
        if (v != nullptr)
            state->query()->setValue(u"got", v, true);
    }

    // Null gives an empty string, and each unit outside ASCII becomes one question mark, so a
    // surrogate pair gives two.
    static std::string Utf8(const WChar* text)
    {
        std::string s;
        for (const WChar* p = text; p != nullptr && *p; ++p)
            s += static_cast<char>(*p < 128 ? *p : '?');
        return s;
    }

    bool marshalAnswer = false;
    PixTaskRequest* task = nullptr;
    int ends = 0, chainChanges = 0, dependentsChanges = 0, marshals = 0, completes = 0, unmarshals = 0;
    std::vector<std::string> endNames;
};

class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override { ++completed; }
    void onRequestError(int code, const WChar*) override
    {
        ++errors;
        lastCode = code;
    }
    int completed = 0;
    int errors = 0;
    int lastCode = 0;
};

// The report (or any printable chain) as ASCII text.
inline std::string PrintedText(PoPrintableTbufChain& out)
{
    std::string text;
    const u32 length = out.length();
    // A UTF-16 unit takes at most 3 bytes in UTF-8, and the extra byte keeps the buffer from being
    // empty: length 10 gives 31 bytes, length 0 gives 1.
    std::vector<char> buffer(length * 3 + 1);
    const u32 n = out.extractUtf8(buffer.data(), static_cast<u32>(buffer.size()));
    text.assign(buffer.data(), n);
    return text;
}

// Prints into a fresh chain at each call, so two calls around a step show the state before and
// after it.
inline std::string ReportText(PixCausalityReport* report)
{
    PoPrintableTbufChain out(TBUF_HERE);
    report->printHtml(&out);
    return PrintedText(out);
}

// Widens one char at a time without decoding, so the text must be ASCII, zero-terminated and not
// null.
inline std::u16string U16(const char* s)
{
    std::u16string r;
    for (; *s; ++s)
        r += static_cast<char16_t>(*s);
    return r;
}

// A permissive scheduler named "h", installed as the thread's global one, with a frozen clock.
class CausalityFixture : public ::testing::Test
{
protected:
    // The clock goes in before the factory is made, and the former clock and scheduler are saved
    // so that TearDown can put them back.
    void SetUp() override
    {
        PlatformSetMainThread();
        previousClock_ = CausalitySetTimeClock(&clock);
        previousScheduler_ = GetGlobalCausalityScheduler();
        factory = NewCausalityFactory(u"h", mode(), &scheduler, &report);
        SetGlobalCausalityScheduler(scheduler);
    }
    // Undoes SetUp backwards: the scheduler stops being the global one before its factory is
    // deleted, and the clock, a member of this fixture, is replaced before it is destroyed.
    void TearDown() override
    {
        SetGlobalCausalityScheduler(previousScheduler_);
        factory->deleteMe();
        CausalitySetTimeClock(previousClock_);
    }
    // SetUp calls this while making the factory, so a derived fixture can choose another mode by
    // overriding it.
    virtual CausalityCompleteMode mode() const { return CausalityCompleteModePermissive; }

    CausalityFrozenClock clock;
    PixCausalityFactory* factory = nullptr;
    PixCausalityScheduler* scheduler = nullptr;
    PixCausalityReport* report = nullptr;

private:
    PiTimeClock* previousClock_ = nullptr;
    PixCausalityScheduler* previousScheduler_ = nullptr;
};
