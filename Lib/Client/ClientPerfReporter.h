// Every 300 s while a user is logged in: the change of fourteen client health counters since the
// last sample, each compressed to one Base64 character, sent as one data-warehouse fact (302).
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;

class PoxClientPerfReporter : public RunModeMixIn
{
public:
    // Gives the client health monitor, the event queue, the login manager and the fact sender.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
};

PoxClientPerfReporter* NewClientPerfReporter();

// A change as a code from 0 to 63: below 4 itself, else twice the highest bit's index plus the
// bit below it.
int ClientPerfCompress(u32 change);
// The code's character of the Base64 alphabet.
WChar ClientPerfEncode(int code);
