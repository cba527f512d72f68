// The console's line discipline. It stands between a raw console and a program that reads lines:
// on the terminal end it takes keyboard bytes and writes echo and program output; on the program
// end it delivers each finished input line as UTF-16 text and takes the program's UTF-16 output.
// It edits the line (backspace), echoes, and reports Control-C and end of input to a control
// handler. A partner that refuses a buffer is offered it again when it reports ready.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiTbufSink;
class PixEnvironment;

// Told of the console's control keys.
class PixTtyControlHandler
{
public:
    // Control-C: the line being edited was dropped.
    virtual void onControlC() = 0;
    // Control-Break; the terminal does not send it.
    virtual void onControlBreak() = 0;
    // Control-D on an empty line.
    virtual void onEndOfInput() = 0;

protected:
    ~PixTtyControlHandler() = default;
};

class PoxTty
{
public:
    // Kept for the owner; the terminal does not use it.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // The sink the keyboard source feeds raw bytes to.
    virtual PiTbufSink* terminalEnd() = 0;
    // Echo is on when the terminal is made.
    virtual void setEcho(bool echo) = 0;
    // Where finished lines go (UTF-16, no line end); the terminal listens to its readiness.
    virtual void setProgramInputSink(PiTbufSink* sink) = 0;
    // The sink the program writes its UTF-16 output to.
    virtual PiTbufSink* programEnd() = 0;
    // Where echo and program output go, as bytes; the terminal listens to its readiness.
    virtual void setTerminalOutputSink(PiTbufSink* sink) = 0;
    virtual void setControlHandler(PixTtyControlHandler* handler) = 0;
    // Stops listening to both sinks and frees the terminal with its ends and pending buffers.
    virtual void deleteMe() = 0;

protected:
    ~PoxTty() = default;
};

ZAMTA_KERNEL_API PoxTty* NewTty();
