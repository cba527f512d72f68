// Per-step control records (danims) of a vehicle, animal or avatar, kept by step until the physics
// reads them; every new one makes the state log compute its step again.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixRovivStateMan;
class WobClock;

constexpr int RovivDanimLogEntries = 10;
// Danims this many steps ahead of the current step or more are ignored.
constexpr s64 RovivDanimLogHorizon = 1800;

class RovivDanimLog
{
public:
    explicit RovivDanimLog(u32 danimSize);
    ~RovivDanimLog();
    RovivDanimLog(const RovivDanimLog&) = delete;
    RovivDanimLog& operator=(const RovivDanimLog&) = delete;

    void setSink(PixRovivStateMan* sink) { sink_ = sink; }
    void setEnvironment(PixEnvironment* environment);
    void setClock(WobClock* clock) { clock_ = clock; }

    // False when the danim is ignored or dropped; length above the danim size is refused.
    bool addDanim(s64 step, u32 tag, const void* data, u32 length);
    const void* danimAtStep(s64 step) const;
    s64 earliestStepAfter(s64 step) const;
    s64 latestStepAtOrBefore(s64 step) const;
    // Frees every entry after the step whose tag is at most the tag.
    void clearFrom(s64 step, u32 tag);

private:
    // Danims up to this size are kept inside the log; larger ones in one block the log owns.
    static constexpr u32 InlineBytes = 16;

    s64 now() const;
    s64 oldest() const;
    u8* dataOf(int i) const { return data_ + static_cast<size_t>(i) * stride_; }

    // Entry i: its step (0: free), tag and data; steps and tags apart so that a scan stays short.
    s64 steps_[RovivDanimLogEntries];
    u32 tags_[RovivDanimLogEntries];
    u32 danimSize_;
    u32 stride_;
    PixRovivStateMan* sink_ = nullptr;
    WobClock* clock_ = nullptr;
    u8* data_;
    alignas(16) u8 inline_[RovivDanimLogEntries * InlineBytes];
};
