// What a task running on a fiber waits and reports errors through. Header-only and purely
// abstract, so that code outside the network library can call a fiber it is handed.
#pragma once

#include "FiberApi/FiberStackSwitch.h"
#include "ZamtaText/Name.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

// Outcome of a wait.
enum WaitResult : int
{
    WaitResultCompleted = 0,
    WaitResultFailed = 1,  // the error is in the controller
    WaitResultCanceled = 2,
    WaitResultRunning = 3,  // non-blocking group waits only: requests are still running
};

// A group of requests waited for together; made by PixFiber::newTodo, freed by deleteMe.
class ZAMTA_NETCLIENT_API PixTodo
{
public:
    // Starts the request with this group as its requester.
    virtual void addRequest(PixTaskRequest* request, int value) = 0;
    virtual bool isEmpty() = 0;
    virtual WaitResult waitAll(int* value, bool block) = 0;
    virtual WaitResult waitAny(int* value, bool block) = 0;
    // Cancels the requests still running and frees the group.
    virtual void deleteMe() = 0;

protected:
    ~PixTodo() = default;
};

// What a task's code waits and reports errors through (its task controller).
class ZAMTA_NETCLIENT_API PixFiber
{
public:
    virtual PixTodo* newTodo(StringId name) = 0;
    // Starts the request and waits for its outcome. The state must be ok.
    //
    // The switch away from the task is made here, in the caller's frame, so that the task's calls
    // and returns stay paired on its own stack: the processor predicts returns from one stack of
    // addresses for both sides of a switch, and a return made after resuming through a call made
    // before suspending would be mispredicted on every wait.
    WaitResult wait(PixTaskRequest* request)
    {
        FiberSwitch away;
        const WaitResult result = startWait(request, &away);
        if (result != WaitResultRunning)
            return result;
        FiberSwitchStacks(away.saveSp, away.loadSp);
        return endWait();
    }
    // Gives way to the scheduler; 0, or 2 when the state is no longer ok afterwards.
    virtual WaitResult yield() = 0;
    // The error text; *code gets the error code (-1 with "request canceled" when the state is
    // not "error").
    virtual Name lastError(int* code) = 0;
    // Puts text in front of the stored error text; a code other than -1 replaces the stored one.
    virtual void postError(const WChar* text, int code) = 0;
    virtual void clearError() = 0;
    virtual void logAndClearError(const WChar* label) = 0;
    // 0 ok, 2 canceled, 1 otherwise.
    virtual int status() = 0;

protected:
    ~PixFiber() = default;

    // Starts the request. When the task must be suspended: saves what the switch saves, fills *away
    // with the switch to the context that runs next and answers WaitResultRunning; the caller
    // switches and, once resumed, calls endWait. Otherwise answers the outcome (an implementation
    // may suspend and resume the task itself before answering).
    virtual WaitResult startWait(PixTaskRequest* request, FiberSwitch* away) = 0;
    // The outcome of a wait whose switch the caller made, once the task is resumed.
    virtual WaitResult endWait() = 0;
};
