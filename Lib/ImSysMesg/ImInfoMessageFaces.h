// The information strip as the system-message manager sees it: plain messages handed over, and
// questions asked through a response handler that reports when the user has answered.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PixTaskRequest;
struct SysMesgMessage;

class PiImInfoMessageResponse
{
public:
    // Started once by the manager; reports completion when the user answers.
    virtual PixTaskRequest* taskRequest() = 0;
    virtual void deleteMe() = 0;
    // 8 once the question is shown.
    virtual int responseKind() = 0;
    // The shown text (time prefix and answer note included).
    virtual const WChar* responseText() = 0;
    // 0 to 2, -1 not yet, -2 no answer.
    virtual int chosenAnswer() = 0;
    virtual bool notifyAfterRead() = 0;
    // Gives the question up: the note "User did not respond." and no report.
    virtual void noResponse() = 0;

protected:
    ~PiImInfoMessageResponse() = default;
};

class PiImInfoMessageSink
{
public:
    // Shows a plain message; the sink takes it.
    virtual void doInfoMessage(SysMesgMessage* message) = 0;
    // A handler for a question, not yet started; the message stays the caller's.
    virtual PiImInfoMessageResponse* getResponseHandler(SysMesgMessage* message) = 0;

protected:
    ~PiImInfoMessageSink() = default;
};
