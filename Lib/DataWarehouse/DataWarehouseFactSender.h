// Data-warehouse facts: fact types registered once with a numeric code, and the sender that turns
// facts and events into fact datagrams for the service "dataWarehouseFactSender" at a doid's home
// host or at a fixed data-warehouse host.
//
//     PoxDataWarehouseFactSender* sender = NewDataWarehouseFactSender();
//     sender->setFactSender(factSender);            // the PixFactSender of the fact sender
//     sender->setRunMode(RunModeOperating);
//     SetDataWarehouseFactSender(env, sender->dataWarehouseFactSender());
#pragma once

#include "DataDriven/StaticDataHelper.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixFactSender;
class PoxHttpQuery;

// Origin type 2 sends a type's facts to the fixed host; every other type goes to the home host.
enum DataWarehouseFactOriginType : s32
{
    DataWarehouseFactOriginNone = 0,
    DataWarehouseFactOriginClient = 1,
    DataWarehouseFactOriginFixedHost = 2,
};

struct RegisteredFactData
{
    u32 factCode = 0;
    StringId sampleQuery;
    StringId shortDescription;
    u32 reserved = 0;
    s32 originType = DataWarehouseFactOriginNone;
    bool sendFactToDobHome = true;
};
// A fact type as program code holds it.
using FactHandle = RegisteredFactData;

struct RegisteredFactTraits
{
    static u32 key(const RegisteredFactData& e) { return e.factCode; }
    static bool same(const RegisteredFactData& a, const RegisteredFactData& b) { return a.factCode == b.factCode; }
};
using RegisteredFactTable = RegisteredDataTable<RegisteredFactData, RegisteredFactTraits>;

ZAMTA_NETCLIENT_API RegisteredFactTable& RegisteredFactTableInstance();
// The entry of the code: a new one unless the code is registered already (then that one, as it
// stands).
ZAMTA_NETCLIENT_API RegisteredFactData* RegisterFactType(u32 code, const WChar* shortDescription, const WChar* sampleQuery,
                                                        DataWarehouseFactOriginType originType);
// The static-data service "DataWarehouse" that lists the fact types (tagged "FactType"); rows
// never change or add a type.
ZAMTA_NETCLIENT_API PixStaticDataServiceFactory* NewDataWarehouseServiceFactory();
// "dataWarehouseFactSender".
ZAMTA_NETCLIENT_API const StringId& DataWarehouseFactSenderIdentifierStr();
// "Club:SpentTimeInClubHouse" (code 241).
ZAMTA_NETCLIENT_API extern RegisteredFactData* const ClubHouseDurationFactHandle;

class PixDataWarehouseRelationSource
{
public:
    virtual const WChar* dataWarehouseRelation(u64 doid) = 0;

protected:
    ~PixDataWarehouseRelationSource() = default;
};

// The source's relation text for the doid, or "unknown" without a source.
ZAMTA_NETCLIENT_API const WChar* DataWarehouseRelationHelper(PixDataWarehouseRelationSource* source, u64 doid);

// What an event says; which members count depends on the kind (see sendDataWarehouseEvent).
struct DataWarehouseEvent
{
    u32 kind = 0;
    u64 firstDoid = 0;
    u64 secondDoid = 0;
    u64 thirdDoid = 0;
    const WChar* pylonName = nullptr;
    // Kind 12: the teleporter's destination.
    double x = 0;
    double y = 0;
    double z = 0;
};

class PixDataWarehouseFactSender
{
public:
    // position: three floats, or null. The time is accepted and not sent. The query may be null.
    virtual void sendDataWarehouseFact(u32 code, u64 doid, const float* position, double time, PoxHttpQuery* query) = 0;
    // Kinds 1, 2: the pylon's name and doids; 3 to 5 a vehicle; 6 to 9 a carriable; 10 a
    // projectile; 11 a projectile and its victim (second doid); 12 a teleporter (first doid) and
    // its destination x, y, z; 19 an account subject; other kinds carry an empty query.
    virtual void sendDataWarehouseEvent(const DataWarehouseEvent& event, u64 doid, const float* position, double time) = 0;
    virtual void sendRegisteredFact(const RegisteredFactData* type, u64 doid, const float* position, double time,
                                    PoxHttpQuery* query) = 0;

protected:
    ~PixDataWarehouseFactSender() = default;
};

// Going back to RunModeReboot clears the three settings.
class ZAMTA_NETCLIENT_API PoxDataWarehouseFactSender : public RunModeMixIn
{
public:
    virtual void setFactSender(PixFactSender* sender) = 0;
    // 0: none (facts not for a home host are dropped).
    virtual void setFixedHostAddr(u64 hostAddr) = 0;
    virtual void setSendAllFactsToDobHome(bool all) = 0;
    virtual PixDataWarehouseFactSender* dataWarehouseFactSender() = 0;
};

ZAMTA_NETCLIENT_API PoxDataWarehouseFactSender* NewDataWarehouseFactSender();

// The doid a home-host fact about doid 0 goes to.
constexpr u64 DataWarehouseDefaultDoid = 100001;
