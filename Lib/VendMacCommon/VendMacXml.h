// Vending machines: what the system allows a machine to sell (its definition) and what an owner's
// machine offers (its data), written as XML text into a printable chain. With a product cache,
// each product's catalogue data is written with it.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

class PiProduct;
class PoPrintableTbufChain;

// One 3-D appearance a machine may take.
struct VendMac3DSpec
{
    WChar mac3DId[64];
    WChar name[128];
    WChar description[1024];
    WChar twoDImage[192];
    WChar diraTexture[192];
};

// A product the system allows, with its duration and cost bounds.
struct VendMacProductDef
{
    u64 productPid;
    u32 productDurationMin;
    u32 productDurationMax;
    u64 productCostMin;
    u64 productCostMax;
};

struct VendMacDef
{
    const WChar* configFileName;
    u64 pid;
    u32 allowsAnyProduct;
    u32 overallDurationMin;
    u32 overallDurationMax;
    u64 overallCostMin;
    u64 overallCostMax;
    u32 numProducts;
    const VendMacProductDef* products;
    u32 num3DSpecs;
    const VendMac3DSpec* specs;
};

// A product a machine offers; a pid of 0 is an empty slot.
struct VendMacProductData
{
    u64 productPid;
    u64 entryId;
    u32 productDuration;
    u64 productCost;
    u32 productNumAllowedPerAvatar;
};

struct VendMacData
{
    WChar name[255];
    WChar mac3DId[64];
    u64 doid;
    u64 ownerDoid;
    u32 numProducts;
    const VendMacProductData* products;
};

class PiProductCache
{
public:
    // The product of a pid, or null; the caller releases it.
    virtual PiProduct* product(u64 pid) = 0;

protected:
    ~PiProductCache() = default;
};

ZAMTA_NETCLIENT_API void VendMacDefToXmlInPrintableTbufChain(const VendMacDef* def, PoPrintableTbufChain* out,
                                                             PiProductCache* cache);
ZAMTA_NETCLIENT_API void VendMacDataToXmlInPrintableTbufChain(const VendMacData* data, PoPrintableTbufChain* out,
                                                              PiProductCache* cache);
ZAMTA_NETCLIENT_API void VendMacProductDefToXmlInPrintableTbufChain(const VendMacProductDef* def,
                                                                    PoPrintableTbufChain* out, PiProductCache* cache);
ZAMTA_NETCLIENT_API void VendMacProductDataToXmlInPrintableTbufChain(const VendMacProductData* data,
                                                                     PoPrintableTbufChain* out, PiProductCache* cache);
ZAMTA_NETCLIENT_API void VendMac3DSpecToXmlInPrintableTbufChain(const VendMac3DSpec* spec, PoPrintableTbufChain* out);
