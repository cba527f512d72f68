// One rental of an item that is for rent. Fields are set once (a second set answers
// AlreadyInUse). The duration is a code 1 to 9 that the item's rent-time bits offer.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

class PiRent
{
public:
    virtual u64 itemId() = 0;
    virtual u64 renter() = 0;
    virtual double when() = 0;
    virtual u32 duration() = 0;
    virtual u64 rentAmount() = 0;
    virtual u64 rentFee() = 0;
    virtual u32 rentType() = 0;
    virtual u64 origionatingHost() = 0;
    // A new "Rent" element replacing the previous one; the rent keeps it.
    virtual PoXmlElement* toXml(bool scriptTimes) = 0;
    virtual Result setItemId(u64 v) = 0;
    virtual Result setRenter(u64 v) = 0;
    virtual Result setWhen(double v) = 0;
    virtual Result setDuration(u32 v) = 0;
    virtual Result setRentType(u32 v) = 0;
    virtual Result setOrigionatingHost(u64 v) = 0;
    virtual Result setRentAmount(u64 v) = 0;
    virtual Result setRentFee(u64 v) = 0;
    virtual Result fromXml(const PoXmlElement* element) = 0;
    virtual void release() = 0;

protected:
    ~PiRent() = default;
};

class ZAMTA_NETCLIENT_API PoRent
{
public:
    virtual PiRent* rent() = 0;

protected:
    ~PoRent() = default;
};

ZAMTA_NETCLIENT_API PoRent* NewRent();
