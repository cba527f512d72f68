// Data pushed for a step, kept while the step can still change so that the physics pulls it by step
// each time it computes the step; every new step's data makes the state log compute that step
// again. The typed form ends the pusher's domain when a second, different value arrives for a step
// that has not been computed yet; data for a computed step is replaced by a new push.
#pragma once

#include "Roviv/RovivStateManImpl.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstring>

class PixEnvironment;
class WobClock;

class RovivPushToPullTemplateHelper final : public PixRovivStateManListener
{
public:
    explicit RovivPushToPullTemplateHelper(u32 dataSize) : dataSize_(dataSize) {}
    ~RovivPushToPullTemplateHelper();
    RovivPushToPullTemplateHelper(const RovivPushToPullTemplateHelper&) = delete;
    RovivPushToPullTemplateHelper& operator=(const RovivPushToPullTemplateHelper&) = delete;

    // Also registers the helper as a listener of the log.
    void setSink(PixRovivStateMan* sink);
    void setEnvironment(PixEnvironment* environment);
    void setClock(WobClock* clock) { clock_ = clock; }
    void setKeepOutOfWindow(bool keep) { keepOutOfWindow_ = keep; }
    bool keepOutOfWindow() const { return keepOutOfWindow_; }

    // False when ignored (outside the window, or data for the step exists and the step has not been
    // computed since: logged).
    bool addData(s64 step, const void* data);
    const void* dataAtStep(s64 step);
    // Ends the current domain when different data exists for the step.
    bool addDataVoid(s64 step, const void* data);
    u32 entryCount() const;

    void onRovivStep(s64 step, bool fromDemarshal) override;

private:
    struct Entry
    {
        Entry* next;
        Entry* previous;
        s64 step;
        u8* data;
        // The log has computed the step with this data.
        bool computed;
    };

    s64 now() const;
    bool inWindow(s64 step) const;
    void prune();
    Entry* find(s64 step);
    void drop(Entry* e);

    bool keepOutOfWindow_ = false;
    Entry* head_ = nullptr;
    u32 dataSize_;
    PixRovivStateMan* sink_ = nullptr;
    WobClock* clock_ = nullptr;
};

template <class T>
class RovivPushToPullTemplate
{
public:
    RovivPushToPullTemplate() : helper_(sizeof(T)) {}
    RovivPushToPullTemplateHelper& helper() { return helper_; }
    bool addData(s64 step, const T& value) { return helper_.addDataVoid(step, &value); }
    // Null when nothing is stored for the step.
    const T* dataAtStep(s64 step) { return static_cast<const T*>(helper_.dataAtStep(step)); }

private:
    RovivPushToPullTemplateHelper helper_;
};
