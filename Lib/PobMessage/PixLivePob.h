// The live object of an owned item, made by the client's live-item factory for the item's type;
// reference-counted.
#pragma once

#include "PobMessage/Pob.h"
#include "ZamtaCore/StringId.h"

class PiPob;
class PixEnvironment;
class PixOidpropManager;
class PixPobDirectory;
class PixScheduler;
class PixTaskRequest;
class PixTaskRequestAdapter;

class PixLivePob
{
public:
    virtual void setPobHostContext(PobHostContext context) = 0;
    // The live item keeps a clone of the record.
    virtual void init(PiPob* record, PixEnvironment* environment, PixScheduler* scheduler,
                      PixOidpropManager* oidprop, PixTaskRequestAdapter* adapter, PixPobDirectory* directory) = 0;
    // A request that brings the live item to operating, and one that stops it.
    virtual PixTaskRequest* newStartOperatingRequest() = 0;
    virtual PixTaskRequest* newStopOperatingRequest() = 0;
    // True once operating.
    virtual bool isReady() = 0;
    // The live item's interface of that name, or null.
    virtual void* getInterface(const StringId& name, int depth) = 0;
    // One more reference; returns this object.
    virtual PixLivePob* addReference() = 0;
    // Drops one reference; the last one deletes the live item.
    virtual void dropReference() = 0;

protected:
    ~PixLivePob() = default;
};
