// A converter of byte streams: buffers written to its input sink come out, converted, on the
// output sink it was given. It may hold back bytes (an incomplete character) until more arrive.
#pragma once

#include "Tbuf/PiTbufSink.h"
#include "ZamtaText/Name.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTbufFilter
{
public:
    // Where the converted buffers go (null: nowhere yet).
    virtual void setTbufSink(PiTbufSink* sink) = 0;
    // The filter's own input.
    virtual PiTbufSink* tbufSink() = 0;
    // Forgets held-back bytes and any failure.
    virtual void reset() = 0;
    // True once the input could not be converted.
    virtual bool hasFailed() = 0;
    // Resets, then frees the filter.
    virtual void deleteMe() = 0;
    virtual Name name() = 0;

protected:
    ~PiTbufFilter() = default;
};
