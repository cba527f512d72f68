// A receiver of decoded records of type R (the generated <Record>DemarshalToSink hands it one).
#pragma once

#include "ZamtaCore/RunMode.h"

template <class R>
class PiDaspRecordSink
{
public:
    // Ok when the record was accepted.
    virtual Result doDaspRecord(const R* record) = 0;

protected:
    ~PiDaspRecordSink() = default;
};
