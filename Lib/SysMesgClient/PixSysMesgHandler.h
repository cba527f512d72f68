// Receiver of the system messages that reach the user, and the way back for the user's answers.
#pragma once

struct SysMesgMessage;

class PixSysMesgHandler
{
public:
    // Takes the message.
    virtual void onNewSysMesgMessage(SysMesgMessage* message) = 0;

protected:
    ~PixSysMesgHandler() = default;
};

class PixSysMesgReplySender
{
public:
    // Takes the reply (type AnswerFromUser, the answered message's identifier).
    virtual void sendSysMesgReply(SysMesgMessage* reply) = 0;

protected:
    ~PixSysMesgReplySender() = default;
};

// A new answer to message: type AnswerFromUser, a copy of its identifier, the given answer and
// read flag, every other field at its default.
SysMesgMessage* NewSysMesgReply(const SysMesgMessage* message, unsigned chosenAnswer, bool notifyAfterRead);
