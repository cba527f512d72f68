// The per-user single-instance socket: a second instance of the program hands the running one a
// short request (a transaction type, a format, a topic and a command) over an AF_UNIX stream
// socket and gets one 32-bit answer. Only connections of the same user are served, one bounded
// frame per connection.
//
// Frame, little-endian: magic, transaction type, format, topic length in UTF-16 units, command
// length in bytes (five 32-bit words), then the topic's units and the command's bytes. The answer
// is one 32-bit word.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

constexpr u32 OsSingleInstanceMagic = 0x3149535Au;  // "ZSI1"
constexpr u32 OsSingleInstanceFormatText = 1;        // 8-bit text
constexpr u32 OsSingleInstanceFormatUnicode = 13;    // UTF-16 text
constexpr size_t OsSingleInstanceTopicUnits = 200;
constexpr size_t OsSingleInstanceCommandBytes = 1024;
constexpr size_t OsSingleInstanceHeaderBytes = 20;
constexpr size_t OsSingleInstanceFrameBytes =
    OsSingleInstanceHeaderBytes + 2 * OsSingleInstanceTopicUnits + OsSingleInstanceCommandBytes;

struct OsSingleInstanceFrame
{
    u32 type = 0;
    u32 format = OsSingleInstanceFormatUnicode;
    std::u16string topic;
    std::string command;  // 8-bit text, or UTF-16LE units for the Unicode format
};

enum class OsSingleInstanceParse
{
    Complete,    // *used bytes made the frame
    Incomplete,  // more bytes are needed
    Refused,     // not a frame, or beyond the bounds
};

// UTF-16 text as the Unicode format's command bytes (little-endian units).
ZAMTA_KERNEL_API std::string OsSingleInstanceUnicodeBytes(const std::u16string& text);

// Reads one frame from the start of data.
ZAMTA_KERNEL_API OsSingleInstanceParse OsSingleInstanceReadFrame(const void* data, size_t size,
                                                                 OsSingleInstanceFrame* frame, size_t* used);
// The frame's bytes; false (out empty) when it exceeds the bounds or its format is unknown.
ZAMTA_KERNEL_API bool OsSingleInstanceWriteFrame(const OsSingleInstanceFrame& frame, std::string* out);

// The socket file of a service: "$XDG_RUNTIME_DIR/<service>.sock", or without a runtime folder
// "<cache>/ZamtaWorks/<service>.sock" in a 0700 folder below $XDG_CACHE_HOME (else ~/.cache),
// made when missing. False when the service name is not a plain word (letters, digits, '.', '-',
// '_', at most 64 bytes) or the path does not fit a socket address.
ZAMTA_KERNEL_API bool OsSingleInstancePath(const char* service, std::string* path);

// What the server hands on. Both run on the server's listener thread.
class PixOsSingleInstanceSink
{
public:
    // A frame from a connection of the same user; returns the answer.
    virtual u32 onFrame(const OsSingleInstanceFrame& frame) = 0;
    // A connection closed without reaching onFrame, and why.
    virtual void onRefused(const char* reason) = 0;

protected:
    ~PixOsSingleInstanceSink() = default;
};

class OsSingleInstanceServer;

// Listens on the service's socket (mode 0600). A socket file left by an ended process is
// replaced; when another process serves the name, fails with EADDRINUSE. Null with errno set on
// failure. The listener thread waits at most readMs for a connection's frame.
ZAMTA_KERNEL_API OsSingleInstanceServer* OsSingleInstanceListen(const char* service, PixOsSingleInstanceSink* sink,
                                                                int readMs = 2000);
// Stops the listener thread, closes the socket and removes its file.
ZAMTA_KERNEL_API void OsSingleInstanceStop(OsSingleInstanceServer* server);

// Sends one frame to the service and waits up to timeoutMs for the answer. 0, or -1 with errno
// set (ENOENT or ECONNREFUSED: nobody serves the name).
ZAMTA_KERNEL_API int OsSingleInstanceSend(const char* service, const OsSingleInstanceFrame& frame, u32* answer,
                                          int timeoutMs);

// The user id a peer must have (tests); -1 restores the process's own.
ZAMTA_KERNEL_API void OsSingleInstanceSetExpectedUid(long long uid);
