// Helpers for fiber tests: tasks from lambdas, recording requesters, a controllable request and a
// clock that moves only when told.
#pragma once

#include "VirtualClock.h"

#include "Fiber/PixFiberDriver.h"
#include "Fiber/Scheduler.h"
#include "TimeApi/PiTimeClock.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <functional>
#include <string>
#include <vector>

// Supplies both ends of a fiber test: LambdaTask is the body to run, ManualRequest is something
// for it to wait on, and RecordingRequester counts what is reported. Tasks and manual requests
// must come from new, because they delete themselves, and the optional int counters let a test see
// that after the object is gone.
class LambdaTask final : public PixTask
{
public:
    LambdaTask(std::function<void(PixFiber*)> body, int* deleted = nullptr, const char16_t* name = u"LambdaTask")
        : body_(std::move(body)), deleted_(deleted), name_(name)
    {
    }
    void run(PixFiber* fiber) override { body_(fiber); }
    StringId name() override { return StringId(name_); }
    void deleteMe() override
    {
        if (deleted_ != nullptr)
            ++*deleted_;
        delete this;
    }

private:
    std::function<void(PixFiber*)> body_;
    int* deleted_;
    const char16_t* name_;
};

class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override { ++completed; }
    void onRequestError(int code, const WChar* text) override
    {
        ++failed;
        lastCode = code;
        // A null text is stored as an empty string, since a std::u16string cannot be assigned from
        // a null pointer.
        lastText = text != nullptr ? text : u"";
    }
    int completed = 0;
    int failed = 0;
    int lastCode = 0;
    std::u16string lastText;
};

// A request finished from outside by the test (or inside its start when told to).
class ManualRequest final : public PixTaskRequest
{
public:
    enum class OnStart
    {
        Pend,
        Complete,
        Fail
    };

    explicit ManualRequest(OnStart onStart = OnStart::Pend, int* canceled = nullptr)
        : onStart_(onStart), canceled_(canceled)
    {
    }
    void startRequest() override
    {
        started = true;
        // The requester must be set before the start, because both calls report through it.
        // Afterwards the object is deleted, so nothing here may touch a member again.
        if (onStart_ == OnStart::Complete)
            complete();
        else if (onStart_ == OnStart::Fail)
            fail(7, u"sync failure");
    }
    // Counts and deletes, but does not call the requester: a cancel is silent.
    void cancelRequest() override
    {
        if (canceled_ != nullptr)
            ++*canceled_;
        delete this;
    }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"ManualRequest");
        return buffer.text();
    }
    void complete()
    {
        // The requester is copied first because the member dies with the object. The report comes
        // last, as it may resume a fiber that runs on at length.
        PixRequester* r = requester_;
        delete this;
        r->onRequestComplete();
    }
    void fail(int code, const WChar* text)
    {
        PixRequester* r = requester_;
        delete this;
        r->onRequestError(code, text);
    }
    bool started = false;

private:
    OnStart onStart_;
    int* canceled_;
    PixRequester* requester_ = nullptr;
};
