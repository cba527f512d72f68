// The sinks of a world object's records: state records (dasps), events (deves) and broadcasts
// (danims). The object host feeds an object its received records through the sinks the object
// gives out (PiDira::daspSink and the others); the object writes its own records into the sinks of
// its host record. A sink offered a buffer answers true when it takes it (it then owns it);
// on false the buffer stays the sender's, who deletes it. offset and length give the record inside
// the buffer.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PoTbuf;

class PiDobDaspSink
{
public:
    virtual bool takeDasp(PoTbuf* buffer, u32 offset, u32 length) = 0;

protected:
    ~PiDobDaspSink() = default;
};

class PiDobDeveSink
{
public:
    // sender: the doid on whose behalf the event was sent, handed to the object's event
    // dispatcher ahead of the record.
    virtual bool takeDeve(u64 sender, PoTbuf* buffer, u32 offset, u32 length) = 0;

protected:
    ~PiDobDeveSink() = default;
};

class PiDobDanimSink
{
public:
    virtual bool takeDanim(PoTbuf* buffer, u32 offset, u32 length) = 0;

protected:
    ~PiDobDanimSink() = default;
};
