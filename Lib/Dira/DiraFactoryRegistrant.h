// The process-wide registry of dira factories, searched by the dira's type name.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiDira;

// A maker of one kind of dira; its first operation names the kind.
class PiDiraFactory
{
public:
    virtual StringId typeName() = 0;
    // Bytes of the domain heap each new dira gets.
    virtual unsigned diraHeapSize() = 0;
    // The fewest free domains of that size that must remain for a new dira to be made.
    virtual unsigned diraLowWaterFids() = 0;
    // Makes a dira; called inside the new dira's own domain. Null when it cannot.
    virtual PiDira* createDira() = 0;

protected:
    ~PiDiraFactory() = default;
};

using DiraFactoryCreator = PiDiraFactory* (*)();

// One record per factory kind, linked at the head of one list at construction (so the list runs
// in the reverse order of construction). Registrants live for the whole process.
class ZAMTA_NETCLIENT_API DiraFactoryRegistrant
{
public:
    explicit DiraFactoryRegistrant(DiraFactoryCreator creator);
    DiraFactoryRegistrant(const DiraFactoryRegistrant&) = delete;
    DiraFactoryRegistrant& operator=(const DiraFactoryRegistrant&) = delete;

    static DiraFactoryRegistrant* firstFactory();
    DiraFactoryRegistrant* nextFactory() const { return next_; }
    // Made on first use; the type name is taken from it then.
    PiDiraFactory* factory();
    const StringId& typeName() const { return typeName_; }

private:
    StringId typeName_;
    PiDiraFactory* factory_ = nullptr;
    DiraFactoryCreator creator_ = nullptr;
    DiraFactoryRegistrant* next_ = nullptr;
    DiraFactoryRegistrant** backLink_ = nullptr;
};

// The first factory (from the list head) whose type name is the same interned string; every
// factory on the way is made. Null when none matches.
ZAMTA_NETCLIENT_API PiDiraFactory* GetOrMakeDiraFactory(const StringId& typeName);
