// Requests by step on a slave object: each master places requests valid over a span of steps, and
// exactly one, the winner, controls the slave at any step. The helper chooses the winner the same
// way on every machine, tells the masters when they lose, when their requests end and when they
// are active, and answers which request is active at a step. Every call into a master runs inside
// the master's domain; a master that faults loses its request and the slave goes on.
#pragma once

#include "Fid/Fid.h"
#include "Roviv/RovivVsnCalc2.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstring>
#include <type_traits>

class PixEnvironment;
class WobClock;
class DinSlaveRequest;

// The object that places requests.
class PixDinMaster
{
public:
    // Orders masters whose requests tie; also shown in log lines.
    virtual u64 dinIdentifier() = 0;
    // Steps to add to a proposed start so that this master's request may end first.
    virtual u64 suggestedDelay(u32 cookie, u64 start) = 0;
    // Another request won the slave from winnerStart on; end or delete the request.
    virtual void lostSlave(u32 cookie, u64 winnerStart) = 0;
    virtual void requestEnded(u32 cookie) = 0;
    virtual void activeAt(u64 step, u32 cookie) = 0;
    // The slave's own notice about the channel at step, for the master's owner.
    virtual void channelNotice(u64 step, u32 cookie)
    {
        (void)step;
        (void)cookie;
    }

protected:
    ~PixDinMaster() = default;
};

// The slave object, told about its requests.
class PixDinSlaveUser
{
public:
    // Passed through from the helper.
    virtual u32 slaveOperation(u32 argument) = 0;
    virtual u64 slaveDoid() = 0;
    virtual void slaveRefresh() = 0;
    virtual void requestEnded(DinSlaveRequest* request) = 0;
    virtual void requestsChanged() = 0;

protected:
    ~PixDinSlaveUser() = default;
};

// The newest step the slave has computed.
class PixDinStepSource
{
public:
    virtual s64 newestLoggedStep() = 0;

protected:
    ~PixDinStepSource() = default;
};

struct DinRequestDesc
{
    PixDinMaster* master = nullptr;
    u32 cookie = 0;
    u64 start = 0;
    u64 end = 0;  // 0: open-ended; the request covers start <= step < end
    s32 priority = 0;
    u32 value = 0;
};

class DinSlaveRequest final : private FidTerminationWatch::Context
{
public:
    const DinRequestDesc& desc() const { return desc_; }
    bool finished() const { return finished_; }
    // The payload follows the request on a 16-byte boundary.
    void* payload();

private:
    friend class DinSlaveTemplateHelper;
    void onWatchedFidTerminated() override { desc_.master = nullptr; }

    u32 stamp_ = 0;
    DinSlaveRequest* prev_ = nullptr;
    DinSlaveRequest* next_ = nullptr;
    DinRequestDesc desc_;
    bool finished_ = false;
    int busy_ = 0;
    // The winner this request was last told it lost to, so that each loss is told once.
    const DinSlaveRequest* lostTo_ = nullptr;
    u64 lostAt_ = 0;
    FidTerminationWatch watch_;
};

constexpr size_t DinSlaveRequestPayloadOffset = (sizeof(DinSlaveRequest) + 15) / 16 * 16;

inline void* DinSlaveRequest::payload()
{
    return reinterpret_cast<u8*>(this) + DinSlaveRequestPayloadOffset;
}

class DinSlaveTemplateHelper final : public PixRovivVsnPeer
{
public:
    explicit DinSlaveTemplateHelper(size_t payloadSize = 0);
    ~DinSlaveTemplateHelper();
    DinSlaveTemplateHelper(const DinSlaveTemplateHelper&) = delete;
    DinSlaveTemplateHelper& operator=(const DinSlaveTemplateHelper&) = delete;

    void setUser(PixDinSlaveUser* user) { user_ = user; }
    void setEnvironment(PixEnvironment* environment);
    void setClock(WobClock* clock) { clock_ = clock; }
    void setStepSource(PixDinStepSource* source) { stepSource_ = source; }

    u32 slaveOperation(u32 argument) { return user_ ? user_->slaveOperation(argument) : 0; }
    u64 slaveDoid() { return user_ ? user_->slaveDoid() : 0; }
    void slaveRefresh()
    {
        if (user_)
            user_->slaveRefresh();
    }

    // The first step at which a request like desc could start; 0 while an open-ended request at
    // least as good holds the slave.
    u64 suggestedStartTime(const DinRequestDesc& desc);
    // True when the new request is over already (then *out is null and the master was told).
    bool addRequest(const DinRequestDesc& desc, DinSlaveRequest** out);
    // Shortens a request, or ends an open one; a later end is refused (logged).
    void setRequestEnd(DinSlaveRequest* request, u64 end);
    void deleteRequest(DinSlaveRequest* request);
    PixRovivVsnPeer* vsnPeer() { return this; }

    DinSlaveRequest* activeRequestAtStep(u64 step);
    DinSlaveRequest* activeRequestNow();
    u32 liveRequestCount() const;
    DinSlaveRequest* nthRequest(u32 n);
    void endAllAt(u64 step);
    DinSlaveRequest* winner() const { return winner_; }

    // No opinion on the presentation level.
    s32 vsnLevel() override { return 0; }
    void setVsnLevel(s32 level) override { level_ = level; }
    void refreshVsn() override {}

private:
    bool better(const DinRequestDesc& a, const DinRequestDesc& b);
    bool live(const DinSlaveRequest* r) const;
    s64 oldestChangeable() const;
    bool identifier(PixDinMaster* master, u64* out);
    void rescan();
    // One pass; true when it notified someone (the pass must start again).
    bool rescanPass();
    void finish(DinSlaveRequest* r);
    void unlink(DinSlaveRequest* r);
    void release(DinSlaveRequest* r);
    void releaseIfIdle(DinSlaveRequest* r);

    PixDinSlaveUser* user_ = nullptr;
    WobClock* clock_ = nullptr;
    PixDinStepSource* stepSource_ = nullptr;
    size_t payloadSize_;
    u32 stamp_;
    DinSlaveRequest* head_ = nullptr;
    DinSlaveRequest* winner_ = nullptr;
    u64 winnerStart_ = 0;
    u32 changes_ = 0;
    DinSlaveRequest* adding_ = nullptr;
    bool addingOver_ = false;
    s32 level_ = 0;
};

// The typed form: each request carries a Payload.
template <class Payload>
class DinSlaveTemplate
{
public:
    DinSlaveTemplate() : helper_(sizeof(Payload)) {}
    DinSlaveTemplateHelper& helper() { return helper_; }
    static Payload* payload(DinSlaveRequest* request)
    {
        return request ? static_cast<Payload*>(request->payload()) : nullptr;
    }
    // Adds the request with a copy of payload; see DinSlaveTemplateHelper::addRequest.
    bool addRequest(const DinRequestDesc& desc, const Payload& value, DinSlaveRequest** out)
    {
        static_assert(alignof(Payload) <= 16, "payloads follow the request on a 16-byte boundary");
        static_assert(std::is_trivially_copyable_v<Payload>, "payloads are copied as bytes");
        DinSlaveRequest* r = nullptr;
        const bool over = helper_.addRequest(desc, &r);
        if (r)
            std::memcpy(r->payload(), &value, sizeof(Payload));
        if (out)
            *out = r;
        return over;
    }

private:
    DinSlaveTemplateHelper helper_;
};
