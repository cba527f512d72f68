// A dup source that records the requests it gets, one line each ("replaceDasp 7 3 4" with the
// block's length), and hands out one stored block on getDasp for a chosen doid and code.
#pragma once

#include "HostApi/PixDobDupSink.h"

#include <string>
#include <vector>

// Turns requests into text lines in calls, in order of arrival, so a test can compare the whole
// traffic with expected strings. Sinks passed in are remembered but sent nothing; a test that
// wants an answer drives them itself. A replaced block is kept until the next replacement or the
// destructor, while the block for getDasp stays the test's own.
class RecordingDobDupSource final : public PixDobDupSource
{
public:
    ~RecordingDobDupSource()
    {
        if (lastReplaced != nullptr) lastReplaced->release(__FILE__, __LINE__);
    }
    void setDaspDistType(u64 doid, u32 code, u32 type) override
    {
        note("setDaspDistType", doid, code, type);
    }
    void onCcDaspDigestError(u64 doid, u32 code) override { note("onCcDaspDigestError", doid, code); }
    void onUuVersionError(u64 doid, u32 code) override { note("onUuVersionError", doid, code); }
    void sendDoidDaspsToSink(u64 doid, PixDobDupSink* sink, bool standardOnly) override
    {
        sinks.push_back(sink);
        note("sendDoidDaspsToSink", doid, standardOnly);
    }
    void sendDoidDanimsToSink(u64 doid, PixDobDupSink* sink) override
    {
        sinks.push_back(sink);
        note("sendDoidDanimsToSink", doid);
    }
    void sendAllDaspsToSink(PixDobDupSink* sink, bool standardOnly) override
    {
        sinks.push_back(sink);
        calls.push_back(std::string("sendAllDaspsToSink ") + (standardOnly ? "1" : "0"));
    }
    void replaceDasp(u64 doid, u32 code, PiTbufBlock* block) override
    {
        // No hold is taken on the new block: the caller's reference passes to this object, which
        // gives it up here or in the destructor. The block must not be null, since its length is
        // noted.
        if (lastReplaced != nullptr) lastReplaced->release(__FILE__, __LINE__);
        lastReplaced = block;
        note("replaceDasp", doid, code, block->length());
    }
    PiTbufBlock* getDasp(u64 doid, u32 code) override
    {
        note("getDasp", doid, code);
        if (stored == nullptr || doid != storedDoid || code != storedCode) return nullptr;
        // This extra reference is the one the caller releases; without it that release would use
        // up the test's own.
        stored->hold();
        return stored;
    }

    std::vector<std::string> calls;
    std::vector<PixDobDupSink*> sinks;
    PiTbufBlock* lastReplaced = nullptr;
    PiTbufBlock* stored = nullptr;  // not owned
    u64 storedDoid = 0;
    u32 storedCode = 0;

private:
    template <class... Numbers>
    void note(const char* what, Numbers... numbers)
    {
        // A bool is printed as a number, so doid 7 with standardOnly true gives
        // "sendDoidDaspsToSink 7 1".
        std::string line = what;
        ((line += " " + std::to_string(numbers)), ...);
        calls.push_back(line);
    }
};
