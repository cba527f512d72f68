// Sender of system messages to users; the network library implements it and the environment
// holds it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class DataDrivenFormatter;
class PoxHttpQuery;
struct _dataDrivenSysMesgHandle;

class PixSysMesgSender
{
public:
    // Sends text as a system message of the given type to the target object without delay: the
    // same as sendSysMesgWithDelay with 0.0 seconds.
    virtual void sendSysMesg(u64 target, int type, const WChar* text) = 0;
    virtual void sendSysMesgWithDelay(u64 target, int type, const WChar* text, double delaySeconds) = 0;
    // A question whose answers run GUI commands (message type 0). With offerSecond the second
    // answer reads secondAnswerText, or the common word "Cancel" when that is null; it runs
    // secondCommand when one is given.
    virtual void sendGuiCommand(u64 target, const WChar* text, const WChar* command, const WChar* answerText,
                                bool offerSecond, u32 timeoutSeconds, double delaySeconds,
                                const WChar* secondAnswerText, const WChar* secondCommand) = 0;
    // The same with the command given as a query string and the message type given.
    virtual void sendGuiCommandFullQuery(u64 target, const WChar* text, const PoxHttpQuery* commandQuery,
                                         const WChar* answerText, bool offerSecond, u32 timeoutSeconds,
                                         double delaySeconds, int type) = 0;
    // A data-driven message; the sender takes the formatter (see messageBodyFormatter).
    virtual void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* formatter, u64 target,
                                       u64 initiator, int type) = 0;
    // A new formatter for the message's body, to be filled and given to sendDataDrivenSysMesg.
    virtual DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle* handle) = 0;

protected:
    ~PixSysMesgSender() = default;
};

// System-message type of debug messages.
constexpr int SysMesgTypeDebug = 9;
