// What a chat window asks of its conversation's chat source: the history it fills, the sink of
// the keys typed into the window, and the participants' names.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

class PiUiEventSink;

class PiChatHistorySink
{
public:
    virtual void participantEntered(u64 doid) = 0;
    virtual void participantLeft(u64 doid) = 0;
    // 0xRRGGBB.
    virtual void setParticipantColour(u64 doid, u32 colour) = 0;
    virtual void messageReceived(u64 doid, const WChar* text) = 0;

protected:
    ~PiChatHistorySink() = default;
};

struct ChatNameRecord
{
    bool valid = false;
    // Null when not known.
    const WChar* name = nullptr;
};

class PiChatNameDirectory
{
public:
    // The record's name lives until the next lookup.
    virtual ChatNameRecord lookupChatName(u64 doid) = 0;

protected:
    ~PiChatNameDirectory() = default;
};

class PiImChatSource
{
public:
    virtual void setHistorySink(PiChatHistorySink* sink) = 0;
    // Null while the source takes no input.
    virtual PiUiEventSink* inputEventSink() = 0;
    virtual PiChatNameDirectory* nameDirectory() = 0;
    // The line the user is typing, shown in the view while no painter draws it.
    virtual std::u16string typedLine() const { return {}; }

protected:
    ~PiImChatSource() = default;
};
