// A distributed world object (dira) as the object host drives it: run mode, identity, environment,
// the text form of its state records and the sinks of its records.
#pragma once

#include "Dira/PiDobDaspSink.h"
#include "ZamtaText/Name.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PoTbuf;

class PiDira
{
public:
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    // The interface of that name (InterfaceStringIdFromTypeInfo) and index (-1 for the object
    // itself), or null.
    virtual void* getInterface(const StringId& name, int index) = 0;
    virtual void setDoid(u64 doid) = 0;
    virtual u64 doid() = 0;
    virtual void setDiraType(u32 type) = 0;
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    // Prints the state record as UTF-8 into buffer (size bytes, zero-terminated, cut to fit);
    // the characters written.
    virtual unsigned daspPrettyPrint(char* buffer, int size, PoTbuf* state) = 0;
    // Parses the first length bytes of text as a state record. On success stores a new buffer
    // holding the record in state and returns the characters parsed; else logs, returns 0 and
    // leaves state unchanged.
    virtual unsigned daspPrettyParse(PoTbuf*& state, const char* text, int length) = 0;
    virtual PiDobDaspSink* daspSink() = 0;
    virtual PiDobDeveSink* deveSink() = 0;
    virtual PiDobDanimSink* danimSink() = 0;
    virtual bool readyToGoOperating() = 0;
    virtual int step() = 0;
    virtual Name name() = 0;

protected:
    ~PiDira() = default;
};
