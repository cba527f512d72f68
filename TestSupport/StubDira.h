// A world object for tests, fuzz targets and benchmarks: it keeps its run mode, doid and kind,
// prints and parses nothing, gives no interfaces and no sinks, and is always ready to operate; a
// double overrides what it looks at.
#pragma once

#include "Dira/PiDira.h"

class StubDira : public PiDira
{
public:
    void setRunMode(int mode) override { runMode_ = mode; }
    int runMode() override { return runMode_; }
    void* getInterface(const StringId&, int) override { return nullptr; }
    void setDoid(u64 doid) override { doid_ = doid; }
    u64 doid() override { return doid_; }
    void setDiraType(u32 type) override { diraType = type; }
    void setEnvironment(PixEnvironment*) override {}
    unsigned daspPrettyPrint(char* buffer, int size, PoTbuf*) override
    {
        if (size > 0)
            buffer[0] = 0;
        return 0;
    }
    unsigned daspPrettyParse(PoTbuf*&, const char*, int) override { return 0; }
    PiDobDaspSink* daspSink() override { return nullptr; }
    PiDobDeveSink* deveSink() override { return nullptr; }
    PiDobDanimSink* danimSink() override { return nullptr; }
    bool readyToGoOperating() override { return true; }
    int step() override { return 0; }
    Name name() override { return Name(u"StubDira"); }

    u32 diraType = 0;

private:
    int runMode_ = 1;
    u64 doid_ = 0;
};
