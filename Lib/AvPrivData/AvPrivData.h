// The registered table of avatar privileges (id, name, description) and its static-data service
// "AvPrivData".
#pragma once

#include "DataDriven/StaticDataHelper.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

struct RegisteredAvPrivData
{
    s32 id = 0;
    StringId name;
    StringId description;
};

struct AvPrivDataTraits
{
    static u32 key(const RegisteredAvPrivData& e) { return static_cast<u32>(e.id); }
    static bool same(const RegisteredAvPrivData& a, const RegisteredAvPrivData& b) { return a.id == b.id; }
};
using AvPrivDataTable = RegisteredDataTable<RegisteredAvPrivData, AvPrivDataTraits>;

ZAMTA_NETCLIENT_API AvPrivDataTable& AvPrivDataTableInstance();
// The row registered for the id (an existing one is kept).
ZAMTA_NETCLIENT_API RegisteredAvPrivData* RegisterAvPriv(u32 id, const WChar* name, const WChar* description);
ZAMTA_NETCLIENT_API PixStaticDataServiceFactory* NewAvPrivDataServiceFactory();
