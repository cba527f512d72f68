// Two copies of one object in one process: the source of truth and a clone, joined by a loopback
// that delivers records (dasps, deves, danims) after a latency of k steps, can drop or reorder
// them, and one settable world step clock for both. Requests go the other way, from the clone to
// the source of truth, with the requester's authenticated doid.
#pragma once

#include "TestWobClock.h"

#include <algorithm>
#include <functional>
#include <vector>

enum class TwoCopyRecordKind
{
    Dasp,
    Deve,
    Danim,
};

struct TwoCopyRecord
{
    TwoCopyRecordKind kind;
    s64 step;       // the step the record belongs to
    s64 deliverAt;  // the clock step at which the clone receives it
    std::vector<u8> bytes;
    u64 requester = 0;  // requests: the authenticated doid of the requesting avatar
    bool toSob = false;
};

class TwoCopyHost
{
public:
    using Receiver = std::function<void(const TwoCopyRecord&)>;
    using Stepper = std::function<void(s64 now)>;

    explicit TwoCopyHost(s64 latency = 0) : latency_(latency) {}

    TestWobClock& clock() { return clock_; }
    void setLatency(s64 steps) { latency_ = steps; }
    // The next record sent is lost.
    void dropNext() { dropNext_ = true; }
    // Records due at the same step are delivered newest first.
    void setReorder(bool reorder) { reorder_ = reorder; }

    void setSob(Stepper step) { sob_ = std::move(step); }
    // Where requests from the clone reach the source of truth.
    void setSobReceiver(Receiver receive) { sobReceive_ = std::move(receive); }
    void setClone(Stepper step, Receiver receive)
    {
        clone_ = std::move(step);
        receive_ = std::move(receive);
    }

    // From the source of truth: queued for the clone.
    void send(TwoCopyRecordKind kind, s64 step, std::vector<u8> bytes)
    {
        if (dropNext_) {
            dropNext_ = false;
            ++dropped_;
            return;
        }
        queue_.push_back({kind, step, clock_.currentStepNumber + latency_, std::move(bytes)});
    }

    // From the clone: a request queued for the source of truth.
    void sendToSob(TwoCopyRecordKind kind, u64 requester, s64 step, std::vector<u8> bytes)
    {
        if (dropNext_) {
            dropNext_ = false;
            ++dropped_;
            return;
        }
        queue_.push_back({kind, step, clock_.currentStepNumber + latency_, std::move(bytes), requester, true});
    }

    // One world step: the clock advances, due records reach the clone, then both copies step.
    void step()
    {
        clock_.advance();
        const s64 now = clock_.currentStepNumber;
        std::vector<TwoCopyRecord> due;
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (it->deliverAt <= now) {
                due.push_back(std::move(*it));
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
        if (reorder_)
            std::reverse(due.begin(), due.end());
        for (const TwoCopyRecord& r : due) {
            const Receiver& to = r.toSob ? sobReceive_ : receive_;
            if (to)
                to(r);
        }
        if (sob_)
            sob_(now);
        if (clone_)
            clone_(now);
    }

    int dropped() const { return dropped_; }
    size_t pending() const { return queue_.size(); }

private:
    TestWobClock clock_;
    s64 latency_;
    bool dropNext_ = false;
    bool reorder_ = false;
    int dropped_ = 0;
    std::vector<TwoCopyRecord> queue_;
    Stepper sob_;
    Stepper clone_;
    Receiver receive_;
    Receiver sobReceive_;
};
