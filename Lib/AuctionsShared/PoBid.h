// One bid on a listed item. Fields are set once (a second set answers AlreadyInUse), except the
// time of the last update.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

class PiBid
{
public:
    virtual u64 itemId() = 0;
    virtual u64 bidder() = 0;
    virtual double when() = 0;
    virtual u64 amount() = 0;
    virtual u32 type() = 0;
    virtual u64 host() = 0;
    // A new "Bid" element replacing the previous one; the bid keeps it.
    virtual PoXmlElement* toXml(bool includeAmount, bool scriptTimes) = 0;
    virtual Result setItemId(u64 v) = 0;
    virtual Result setBidder(u64 v) = 0;
    virtual Result setWhen(double v) = 0;
    virtual Result setAmount(u64 v) = 0;
    virtual Result setType(u32 v) = 0;
    virtual Result setHost(u64 v) = 0;
    virtual Result setCreation(double v) = 0;
    virtual Result setLastUpdate(double v) = 0;
    // Sets each field whose key is found; numbers only when their whole text is unsigned decimal.
    virtual Result fromXml(const PoXmlElement* element) = 0;
    virtual void release() = 0;

protected:
    ~PiBid() = default;
};

class ZAMTA_NETCLIENT_API PoBid
{
public:
    virtual PiBid* bid() = 0;
    virtual double creation() = 0;
    virtual double lastUpdate() = 0;

protected:
    ~PoBid() = default;
};

ZAMTA_NETCLIENT_API PoBid* NewBid();
