// Vending machine definitions and data as XML text.
#include "VendMacCommon/VendMacXml.h"

#include "NarrowText.h"
#include "ProductCommon/PoProduct.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(PoPrintableTbufChain& out)
{
    PoTbufChain* chain = out.getTbufChain();
    if (chain == nullptr)
        return {};
    std::u16string text(chain->chainLength() / 2, u'\0');
    chain->copyChainData(0, text.data(), chain->chainLength());
    chain->deleteMe(TBUF_HERE);
    return NarrowText(text.c_str());
}

template <size_t N>
void Copy(WChar (&to)[N], const char16_t* from)
{
    size_t i = 0;
    for (; from[i] != 0 && i + 1 < N; ++i)
        to[i] = from[i];
    to[i] = 0;
}

class Cache final : public PiProductCache
{
public:
    PiProduct* product(u64 pid) override
    {
        if (pid != 42)
            return nullptr;
        ++made;
        PoProduct* p = NewProduct();
        p->setShortName(u"Hat");
        p->setLongName(u"Red Hat");
        p->setLongDescription(u"a <red> & round hat");
        p->setRetailPrice(250);
        p->setSmallImageUrl(u"s.png");
        return p->product();
    }
    int made = 0;
};

TEST(VendMac, SystemConfigurationWithProductsAndSpecs)
{
    VendMacProductDef products[2] = {{42, 1, 7, 10, 500}, {43, 2, 3, 0, 0}};
    VendMac3DSpec spec{};
    Copy(spec.mac3DId, u"m1");
    Copy(spec.name, u"Box");
    Copy(spec.description, u"big & <shiny>");
    VendMacDef def{u"vend.xml", 9, 1, 1, 30, 5, 900, 2, products, 1, &spec};
    Cache cache;
    PoPrintableTbufChain out(TBUF_HERE);
    VendMacDefToXmlInPrintableTbufChain(&def, &out, &cache);
    EXPECT_EQ(Text(out),
              "<SystemConf>\n<ConfigFileName>vend.xml</ConfigFileName>\n<Pid>9</Pid>\n"
              "<AllowsAnyProduct>1</AllowsAnyProduct>\n<OverallDurationMin>1</OverallDurationMin>\n"
              "<OverallDurationMax>30</OverallDurationMax>\n<OverallCostMin>5</OverallCostMin>\n"
              "<OverallCostMax>900</OverallCostMax>\n<NumProducts>2</NumProducts>\n"
              "<ProductDef>\n<ProductPid>42</ProductPid>\n<ProductDurationMin>1</ProductDurationMin>\n"
              "<ProductDurationMax>7</ProductDurationMax>\n<ProductCostMin>10</ProductCostMin>\n"
              "<ProductCostMax>500</ProductCostMax>\n<ShortName>Hat</ShortName>\n<LongName>Red Hat</LongName>\n"
              "<LongDescription>a &lt;red&gt; &amp; round hat</LongDescription>\n<Price>250</Price>\n"
              "<SmallImageUrl>s.png</SmallImageUrl>\n<MediumImageUrl></MediumImageUrl>\n"
              "<LargeImageUrl></LargeImageUrl>\n</ProductDef>\n"
              "<ProductDef>\n<ProductPid>43</ProductPid>\n<ProductDurationMin>2</ProductDurationMin>\n"
              "<ProductDurationMax>3</ProductDurationMax>\n<ProductCostMin>0</ProductCostMin>\n"
              "<ProductCostMax>0</ProductCostMax>\n</ProductDef>\n"
              "<Mac3DEntry>\n<Mac3DId>m1</Mac3DId>\n<Mac3DName>Box</Mac3DName>\n"
              "<Mac3DDescription>big &amp; &lt;shiny&gt;</Mac3DDescription>\n<Mac3DTwoDImage></Mac3DTwoDImage>\n"
              "<Mac3DDiraTexture></Mac3DDiraTexture>\n</Mac3DEntry>\n</SystemConf>\n");
    EXPECT_EQ(cache.made, 1);
}

TEST(VendMac, UserConfigurationSkipsEmptySlots)
{
    VendMacProductData products[2] = {{0, 1, 2, 3, 4}, {0, 5, 6, 7, 8}};
    VendMacData data{};
    Copy(data.name, u"Joe's");
    Copy(data.mac3DId, u"m1");
    data.doid = 77;
    data.ownerDoid = 88;
    data.numProducts = 2;
    data.products = products;
    PoPrintableTbufChain out(TBUF_HERE);
    VendMacDataToXmlInPrintableTbufChain(&data, &out, nullptr);
    EXPECT_EQ(Text(out), "<UserConf>\n<Name>Joe&apos;s</Name>\n<Doid>77</Doid>\n<Mac3DId>m1</Mac3DId>\n"
                         "<OwnerDoid>88</OwnerDoid>\n<NumProducts>2</NumProducts>\n</UserConf>\n");
}

TEST(VendMac, ProductEntryWithoutACacheHoldsOnlyItsOwnFields)
{
    VendMacProductData entry{42, 3, 7, 150, 2};
    PoPrintableTbufChain out(TBUF_HERE);
    VendMacProductDataToXmlInPrintableTbufChain(&entry, &out, nullptr);
    EXPECT_EQ(Text(out), "<ProductDef>\n<ProductPid>42</ProductPid>\n<EntryId>3</EntryId>\n"
                         "<ProductDuration>7</ProductDuration>\n<ProductCost>150</ProductCost>\n"
                         "<ProductNumAllowedPerAvatar>2</ProductNumAllowedPerAvatar>\n</ProductDef>\n");
    Cache cache;
    VendMacProductData unknown{99, 3, 7, 150, 2};
    PoPrintableTbufChain other(TBUF_HERE);
    VendMacProductDataToXmlInPrintableTbufChain(&unknown, &other, &cache);
    EXPECT_EQ(Text(other).find("ShortName"), std::string::npos);
}

}  // namespace
