// Events that fibers wait for: SignalEvent holds the waiting signals; EventWait is the request a
// fiber waits on; EventRequester sets an event when a request completes.
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

#include <vector>

class PixCausalityRef;

class ZAMTA_NETCLIENT_API PixSignal
{
public:
    virtual void signal() = 0;

protected:
    ~PixSignal() = default;
};

class ZAMTA_NETCLIENT_API SignalEvent
{
public:
    explicit SignalEvent(bool autoReset = false, bool signaled = false) : autoReset_(autoReset), signaled_(signaled) {}
    SignalEvent(const SignalEvent&) = delete;
    SignalEvent& operator=(const SignalEvent&) = delete;

    // Manual reset: calls every waiting signal while the event stays signaled. Auto reset: calls
    // the first waiting signal, if any, and clears the event; with none it stays signaled.
    void set();
    void reset() { signaled_ = false; }
    void addSignal(PixSignal* signal);
    // Removes every entry of that signal.
    void removeSignal(PixSignal* signal);

    bool signaled() const { return signaled_; }
    bool autoReset() const { return autoReset_; }
    unsigned numSignals() const { return static_cast<unsigned>(signals_.size()); }

private:
    std::vector<PixSignal*> signals_;
    bool autoReset_;
    bool signaled_;
};

// A request that completes when its event is set.
class ZAMTA_NETCLIENT_API EventWait final : public PixTaskRequest, public PixSignal
{
public:
    enum Mode : int
    {
        // A manual-reset event that is already set satisfies the wait at once.
        ModeAcceptSignaled = 0,
        // Always wait for the next set.
        ModeNextSet = 1,
    };

    EventWait(SignalEvent* event, bool deleteWhenDone, Mode mode = ModeAcceptSignaled)
        : event_(event), deleteWhenDone_(deleteWhenDone), mode_(mode)
    {
    }
    virtual ~EventWait();

    void setEvent(SignalEvent* event) { event_ = event; }

    void startRequest() override;
    void cancelRequest() override;
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override;
    void signal() override;

private:
    SignalEvent* event_;
    bool deleteWhenDone_;
    bool inEvent_ = false;
    PixCausalityRef* causality_ = nullptr;
    Mode mode_;
    PixRequester* requester_ = nullptr;
};

// Sets its event when told that a request completed (not when it failed).
class ZAMTA_NETCLIENT_API EventRequester final : public PixRequester
{
public:
    EventRequester(SignalEvent* event, bool deleteWhenDone) : event_(event), deleteWhenDone_(deleteWhenDone) {}
    virtual ~EventRequester() = default;

    void onRequestComplete() override;
    void onRequestError(int code, const WChar* text) override;

private:
    SignalEvent* event_;
    bool deleteWhenDone_;
};
