// The latest state record of the dummy server with a changed flag: a changed record is marshalled
// into a new buffer and offered to a sink once (a refused buffer is deleted).
#pragma once

#include "Vis/DummyDiraDasp.h"

class PiTbufSink;

class DummyDiraDaspHolder
{
public:
    void set(const DummyDiraDasp& record)
    {
        record_ = record;
        changed_ = true;
    }
    const DummyDiraDasp& record() const { return record_; }
    bool changed() const { return changed_; }
    // Offers the record when it changed; true when it was offered.
    bool flush(PiTbufSink* sink)
    {
        if (!changed_)
            return false;
        changed_ = false;
        DummyDiraDaspMarshalToSink(record_, sink);
        return true;
    }

private:
    DummyDiraDasp record_{};
    bool changed_ = false;
};
