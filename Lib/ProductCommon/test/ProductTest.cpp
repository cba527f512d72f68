// Catalogue products: set-once fields, the XML form and the rental test.
#include "ProductCommon/PoProduct.h"

#include "NarrowText.h"
#include "PobMessage/Pob.h"
#include "TestLogCapture.h"
#include "TxmlSources/PoXmlElement.h"

#include <gtest/gtest.h>

namespace {

PoProduct* FullProduct()
{
    PoProduct* p = NewProduct();
    p->setId(12);
    p->setClide(u"hat.red");
    p->setType(3);
    p->setCreationDate(u"2009-02-14 10:20:30");
    p->setLastUpdateDate(u"2009-02-15");
    p->setXslTemplate(u"x.xsl");
    p->setShortDescription(u"hat");
    p->setLongDescription(u"a red <hat> & more");
    p->setShortName(u"Hat");
    p->setLongName(u"Red Hat");
    p->setAvailability(1);
    p->setUrl(u"u");
    p->setSmallImageUrl(u"s");
    p->setMediumImageUrl(u"m");
    p->setLargeImageUrl(u"l");
    p->setColorSwatchUrl(u"c");
    p->setHelpTopicId(5);
    p->setProductHierarchyId(77);
    p->setReturnPriceGridsId(8);
    p->setRetailPrice(250);
    p->setPurchaseActionId(9);
    p->setPobFlags(PobFlagsNoGive);
    p->setRestrictedAvmanSubrole(GetStringId(u"vip"));
    p->setDesigner(4242);
    p->setRentalPercentFee(0.05);
    p->setActivationTime(u"2009-03-01 00:00:00");
    return p;
}

TEST(Product, FieldsAreSetOnceWithALogLine)
{
    TestLogCapture log(u"ProductCommon");
    PoProduct* p = NewProduct();
    p->setId(7);
    p->setId(8);
    p->setClide(u"a");
    p->setClide(u"b");
    p->setRetailPrice(100);
    p->setRetailPrice(200);
    EXPECT_EQ(p->product()->id(), 7u);
    EXPECT_EQ(NarrowText(p->product()->clide()), "a");
    EXPECT_EQ(p->product()->price(), 100u);
    EXPECT_TRUE(log.has(u"Product::setId Id already set to 7 (0x7)\n", 3));
    EXPECT_TRUE(log.has(u"Product::set##member member##_ member already set!\n", 3));
    EXPECT_TRUE(log.has(u"Product::setRetailPrice Retail price already set to 100 (0x64)\n", 3));
    p->setRestrictedAvmanSubrole(GetStringId(u"one"));
    p->setRestrictedAvmanSubrole(GetStringId(u"two"));
    EXPECT_EQ(NarrowText(p->product()->restrictedAvmanSubrole().chars()), "two");
    p->product()->release();
}

TEST(Product, NewProductDefaults)
{
    PoProduct* p = NewProduct();
    EXPECT_TRUE(p->product()->appearsInCatalog());
    EXPECT_FALSE(p->product()->purchasableBySystemOnly());
    EXPECT_EQ(p->product()->clide(), nullptr);
    EXPECT_EQ(p->product()->price(), 0u);
    p->product()->release();
}

TEST(Product, CanRentNeedsPobFlagsSetAndClear)
{
    PoProduct* unset = NewProduct();
    EXPECT_EQ(unset->pobFlags(), 0u);
    EXPECT_FALSE(unset->product()->canRent());
    unset->product()->release();
    const u64 cases[][2] = {{0, 1}, {PobFlagsNoGive, 1}, {PobFlagsNoAuction, 0}, {PobFlagsNoTryIt, 0},
                            {PobFlagsVovReserved2, 0}, {PobFlagsVovReserved3, 0}, {PobFlagsNoRentIt, 0},
                            {PobFlagsIsRented, 0}};
    for (const auto& c : cases) {
        PoProduct* p = NewProduct();
        p->setPobFlags(c[0]);
        EXPECT_EQ(p->product()->canRent(), c[1] == 1) << c[0];
        p->product()->release();
    }
}

TEST(Product, ToXmlWritesTheFieldsAndFromXmlStopsAtTheMissingRentalPrice)
{
    PoProduct* p = FullProduct();
    PoXmlElement* xml = p->product()->toXml();
    EXPECT_EQ(NarrowText(xml->tag()), "Product");
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"Creationdate", -1)), "2009-02-14 10:20:30");
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"RentalPercentFee", -1)), "0.050000");
    EXPECT_EQ(NarrowText(xml->searchTreeForStringValue(u"ProductAvailability", -1)), "1");
    EXPECT_EQ(xml->searchTreeForXmlElement(u"RentalPrice", -1), nullptr);
    EXPECT_EQ(xml->searchTreeForXmlElement(u"ActivationTime", -1), nullptr);

    PoProduct* back = NewProduct();
    EXPECT_EQ(back->fromXml(xml), 1);
    PiProduct* b = back->product();
    EXPECT_EQ(b->id(), 12u);
    EXPECT_EQ(NarrowText(b->longDescription()), "a red <hat> & more");
    EXPECT_EQ(b->creationDate(), p->product()->creationDate());
    EXPECT_EQ(b->productHierarchyId(), 77u);
    EXPECT_EQ(back->pobFlags(), static_cast<u64>(PobFlagsNoGive));
    EXPECT_EQ(b->designer(), 4242u);
    EXPECT_DOUBLE_EQ(b->rentalPercentFee(), 0.05);
    EXPECT_EQ(b->activationTime(), 0.0);
    // Read but not written: availability and the return grid.
    EXPECT_EQ(b->availability(), 0u);
    back->product()->release();

    // With a rental price the element reads up to the activation time, which toXml never writes.
    PoProduct* rented = FullProduct();
    rented->setRentalPrice(30);
    PoXmlElement* r = rented->product()->toXml();
    PoProduct* again = NewProduct();
    EXPECT_EQ(again->fromXml(r), 1);
    EXPECT_EQ(again->product()->rentalPrice(), 30u);
    again->product()->release();
    rented->product()->release();
    p->product()->release();
}

TEST(Product, AMissingTextKeyStopsTheRead)
{
    PoProduct* p = NewProduct();
    p->setId(1);
    PoXmlElement* xml = p->product()->toXml();
    PoProduct* back = NewProduct();
    EXPECT_EQ(back->fromXml(xml), 1);
    EXPECT_EQ(back->product()->id(), 1u);
    EXPECT_EQ(back->product()->productType(), 0u);
    back->product()->release();
    p->product()->release();
}

}  // namespace
