// Conversation histories written as HTML files, one per conversation, in a folder of chat logs.
// Lines collect in memory pages on the main thread; a writer thread puts full pages on disk.
// Old logs are deleted relative to the newest one in the folder.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PiEventQueue;
class PixEnvironment;

// One conversation's log, owned by its manager.
class ChatLog
{
public:
    // The manager closes the file once everything is written.
    virtual void close() = 0;
    // colour is 0xRRGGBB.
    virtual void addLine(const WChar* name, const WChar* text, u32 colour) = 0;
    virtual const WChar* fileName() = 0;

protected:
    ~ChatLog() = default;
};

class PixChatLogFactory
{
public:
    // Null when the file cannot be made.
    virtual ChatLog* newChatLog(const WChar* conversationName) = 0;

protected:
    ~PixChatLogFactory() = default;
};

class PoxChatLogManager : public RunModeMixIn
{
public:
    // Keeps the folder (192 units), makes it and expires old files.
    virtual void setDirectory(const WChar* path) = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Keeps the environment and expires old files.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual PixChatLogFactory* chatLogFactory() = 0;
};

// calendar gives seconds since 1970 (the system clock when null).
PoxChatLogManager* NewChatLogManager(u64 (*calendar)() = nullptr);

// Bytes of a page; a log holds two.
constexpr u32 ChatLogPageSize = 2048;
// Seconds between flushes.
constexpr double ChatLogFlushInterval = 10.0;
// Default of the environment integer "chatLogFileAgeMax" (seconds).
constexpr u64 ChatLogFileAgeMaxDefault = 604800;
