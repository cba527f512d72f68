// Running an outside program: its standard output and standard error come back, asynchronously,
// as one buffer chain of UTF-16 text.
//
//     PixRequest* r = GetPopen()->run("/bin/echo hello", requester, nullptr, nullptr);
//     r->startRequest();   // polled on the default event queue; the caller never blocks
#pragma once

#include "ZamtaRequestApi/Request.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PoTbufChain;

// Receives the outcome of one run: output (or error), then done.
class ZAMTA_NETCLIENT_API PixPopenRequester
{
public:
    // Everything the program wrote, as UTF-16 text; the receiver owns the chain (null when the
    // program wrote nothing). The first two arguments are always 0.
    virtual void output(int, int, PoTbufChain* output) = 0;
    // The program could not be started: code 2, "CreateProcess() failed".
    virtual void error(int, int, int code, const WChar* text) = 0;
    virtual void done(int) = 0;

protected:
    ~PixPopenRequester() = default;
};

// Told when a run ends, before the requester's done.
class ZAMTA_NETCLIENT_API PixPopenListener
{
public:
    virtual void onPopenEnd(int) = 0;

protected:
    ~PixPopenListener() = default;
};

class ZAMTA_NETCLIENT_API PixPopen
{
public:
    // A request that runs the command line (at most 4095 characters, split into arguments the way
    // Windows programs split theirs; no shell is involved). The request frees itself when the
    // run ends or is cancelled; cancelling ends the program.
    virtual PixRequest* run(const char* commandLine, PixPopenRequester* requester, void* unused,
                            PixPopenListener* listener) = 0;
    virtual void reserved() {}

protected:
    ~PixPopen() = default;
};

// The process-wide service, made on first use.
ZAMTA_NETCLIENT_API PixPopen* GetPopen();

// Runs args[0] (looked up on PATH when it has no '/') with args as its argument vector and waits for
// it at most timeoutSeconds: its exit status (128 + the signal that ended it). -1 when it could not
// be started; -2 when it ran past the limit (it is then ended).
ZAMTA_NETCLIENT_API int PopenRunAndWait(const std::vector<std::string>& args, double timeoutSeconds);

// Starts the program without waiting for it; its exit is collected on this thread's default event
// queue. False when it could not be started (logged).
ZAMTA_NETCLIENT_API bool PopenRunDetached(const std::vector<std::string>& args);
