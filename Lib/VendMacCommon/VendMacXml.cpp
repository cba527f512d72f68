#include "VendMacCommon/VendMacXml.h"

#include "ProductCommon/PoProduct.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlFunctions.h"

namespace {

void Open(PoPrintableTbufChain* out, const WChar* tag)
{
    out->print(u"<%s>\n", tag);
}

void Close(PoPrintableTbufChain* out, const WChar* tag)
{
    out->print(u"</%s>\n", tag);
}

void U64(PoPrintableTbufChain* out, const WChar* tag, u64 value)
{
    out->print(u"<%s>%llu</%s>\n", tag, static_cast<unsigned long long>(value), tag);
}

void U32(PoPrintableTbufChain* out, const WChar* tag, u32 value)
{
    out->print(u"<%s>%d</%s>\n", tag, static_cast<int>(value), tag);
}

// Text from a fixed array: at most its capacity, terminated or not.
template <size_t N>
void Text(PoPrintableTbufChain* out, const WChar* tag, const WChar (&text)[N])
{
    WChar copy[N + 1];
    size_t n = 0;
    for (; n < N && text[n] != 0; ++n)
        copy[n] = text[n];
    copy[n] = 0;
    PrintXmlTagToTbufChain(out, tag, copy);
}

void Text(PoPrintableTbufChain* out, const WChar* tag, const WChar* text)
{
    PrintXmlTagToTbufChain(out, tag, text != nullptr ? text : u"");
}

void CatalogueData(u64 pid, PoPrintableTbufChain* out, PiProductCache* cache)
{
    if (cache == nullptr)
        return;
    PiProduct* product = cache->product(pid);
    if (product == nullptr)
        return;
    Text(out, u"ShortName", product->shortName());
    Text(out, u"LongName", product->longName());
    Text(out, u"LongDescription", product->longDescription());
    U64(out, u"Price", product->price());
    Text(out, u"SmallImageUrl", product->smallImageUrl());
    Text(out, u"MediumImageUrl", product->mediumImageUrl());
    Text(out, u"LargeImageUrl", product->largeImageUrl());
    product->release();
}

}  // namespace

void VendMacDefToXmlInPrintableTbufChain(const VendMacDef* def, PoPrintableTbufChain* out, PiProductCache* cache)
{
    Open(out, u"SystemConf");
    Text(out, u"ConfigFileName", def->configFileName);
    U64(out, u"Pid", def->pid);
    U32(out, u"AllowsAnyProduct", def->allowsAnyProduct);
    U32(out, u"OverallDurationMin", def->overallDurationMin);
    U32(out, u"OverallDurationMax", def->overallDurationMax);
    U64(out, u"OverallCostMin", def->overallCostMin);
    U64(out, u"OverallCostMax", def->overallCostMax);
    U32(out, u"NumProducts", def->numProducts);
    for (u32 i = 0; def->products != nullptr && i < def->numProducts; ++i)
        VendMacProductDefToXmlInPrintableTbufChain(&def->products[i], out, cache);
    for (u32 i = 0; def->specs != nullptr && i < def->num3DSpecs; ++i)
        VendMac3DSpecToXmlInPrintableTbufChain(&def->specs[i], out);
    Close(out, u"SystemConf");
}

void VendMacProductDefToXmlInPrintableTbufChain(const VendMacProductDef* def, PoPrintableTbufChain* out,
                                                PiProductCache* cache)
{
    Open(out, u"ProductDef");
    U64(out, u"ProductPid", def->productPid);
    U32(out, u"ProductDurationMin", def->productDurationMin);
    U32(out, u"ProductDurationMax", def->productDurationMax);
    U64(out, u"ProductCostMin", def->productCostMin);
    U64(out, u"ProductCostMax", def->productCostMax);
    CatalogueData(def->productPid, out, cache);
    Close(out, u"ProductDef");
}

void VendMacDataToXmlInPrintableTbufChain(const VendMacData* data, PoPrintableTbufChain* out, PiProductCache* cache)
{
    Open(out, u"UserConf");
    Text(out, u"Name", data->name);
    U64(out, u"Doid", data->doid);
    Text(out, u"Mac3DId", data->mac3DId);
    U64(out, u"OwnerDoid", data->ownerDoid);
    U32(out, u"NumProducts", data->numProducts);
    for (u32 i = 0; data->products != nullptr && i < data->numProducts; ++i)
        VendMacProductDataToXmlInPrintableTbufChain(&data->products[i], out, cache);
    Close(out, u"UserConf");
}

void VendMacProductDataToXmlInPrintableTbufChain(const VendMacProductData* data, PoPrintableTbufChain* out,
                                                 PiProductCache* cache)
{
    if (data->productPid == 0)
        return;
    Open(out, u"ProductDef");
    U64(out, u"ProductPid", data->productPid);
    U64(out, u"EntryId", data->entryId);
    U32(out, u"ProductDuration", data->productDuration);
    U64(out, u"ProductCost", data->productCost);
    U32(out, u"ProductNumAllowedPerAvatar", data->productNumAllowedPerAvatar);
    CatalogueData(data->productPid, out, cache);
    Close(out, u"ProductDef");
}

void VendMac3DSpecToXmlInPrintableTbufChain(const VendMac3DSpec* spec, PoPrintableTbufChain* out)
{
    Open(out, u"Mac3DEntry");
    Text(out, u"Mac3DId", spec->mac3DId);
    Text(out, u"Mac3DName", spec->name);
    Text(out, u"Mac3DDescription", spec->description);
    Text(out, u"Mac3DTwoDImage", spec->twoDImage);
    Text(out, u"Mac3DDiraTexture", spec->diraTexture);
    Close(out, u"Mac3DEntry");
}
