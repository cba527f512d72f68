#include "ProductCommon/PoProduct.h"

#include "LogApi/Log.h"
#include "ProductCommon/CommerceFields.h"
#include "PobMessage/Pob.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/Heap.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"ProductCommon");

constexpr const WChar* kAlreadySet = u"Product::set##member member##_ member already set!\n";

struct TextField
{
    std::u16string text;
    bool set = false;
    const WChar* get() const { return set ? text.c_str() : nullptr; }
};

template <typename T>
struct Field
{
    T value{};
    bool set = false;
};

class Product final : public PoProduct, public PiProduct
{
public:
    ~Product()
    {
        if (xml_ != nullptr)
            xml_->deleteMe();
    }

    // --- setters ---
    void setId(u64 v) override
    {
        if (!once(id_, v))
            ZLOG(sLog, 3, u"Product::setId Id already set to %d (0x%x)\n", static_cast<int>(id_.value),
                 static_cast<unsigned>(id_.value));
    }
    void setClide(const WChar* text) override { setText(clide_, text); }
    void setType(u32 v) override
    {
        if (!once(type_, v))
            ZLOG(sLog, 3, u"Product::setType Type already set to %d (0x%x)\n", static_cast<int>(type_.value),
                 type_.value);
    }
    void setCreationDate(const WChar* text) override { setTime(creation_, text); }
    void setLastUpdateDate(const WChar* text) override { setTime(lastUpdate_, text); }
    void setXslTemplate(const WChar* text) override { setText(xsl_, text); }
    void setShortDescription(const WChar* text) override { setText(shortDescription_, text); }
    void setLongDescription(const WChar* text) override { setText(longDescription_, text); }
    void setShortName(const WChar* text) override { setText(shortName_, text); }
    void setLongName(const WChar* text) override { setText(longName_, text); }
    void setAvailability(u32 v) override
    {
        if (!once(availability_, v))
            ZLOG(sLog, 3, u"Product::setAvailability availability already set to %d (0x%x)\n",
                 static_cast<int>(availability_.value), availability_.value);
    }
    void setUrl(const WChar* text) override { setText(url_, text); }
    void setSmallImageUrl(const WChar* text) override { setText(smallImage_, text); }
    void setMediumImageUrl(const WChar* text) override { setText(mediumImage_, text); }
    void setLargeImageUrl(const WChar* text) override { setText(largeImage_, text); }
    void setColorSwatchUrl(const WChar* text) override { setText(swatch_, text); }
    void setHelpTopicId(u32 v) override
    {
        if (!once(helpTopic_, v))
            ZLOG(sLog, 3, u"Product::setHelpTopicId Help Topic Id already set to %d (0x%x)\n",
                 static_cast<int>(helpTopic_.value), helpTopic_.value);
    }
    void setProductHierarchyId(u32 v) override
    {
        if (!once(hierarchy_, v))
            ZLOG(sLog, 3, u"Product::setProductHierarchyId Product Hierarchy Id already set to %d (0x%x)\n",
                 static_cast<int>(hierarchy_.value), hierarchy_.value);
    }
    void setReturnPriceGridsId(u64 v) override
    {
        if (!once(returnGrids_, v))
            ZLOG(sLog, 3, u"Product::setReturnPriceGrid Return price grid already set to %d (0x%x)\n",
                 static_cast<int>(returnGrids_.value), static_cast<unsigned>(returnGrids_.value));
    }
    void setRetailPrice(u64 v) override
    {
        if (!once(price_, v))
            ZLOG(sLog, 3, u"Product::setRetailPrice Retail price already set to %llu (0x%x)\n",
                 static_cast<unsigned long long>(price_.value), static_cast<unsigned>(price_.value));
    }
    void setAppearsInCatalog(bool v) override
    {
        if (!once(inCatalog_, v))
            ZLOG(sLog, 3, u"Product::setAppearsInCatalog already set to %d\n", inCatalog_.value ? 1 : 0);
    }
    void setPurchasableBySystemOnly(bool v) override
    {
        if (!once(systemOnly_, v))
            ZLOG(sLog, 3, u"Product::setPurchasbleBySystemOnly already set to %d\n", systemOnly_.value ? 1 : 0);
    }
    void setPurchaseActionId(u64 v) override
    {
        if (!once(purchaseAction_, v))
            ZLOG(sLog, 3, u"Product::setPurchaseActionId already set to %llu\n",
                 static_cast<unsigned long long>(purchaseAction_.value));
    }
    void setPobFlags(u64 v) override
    {
        if (!once(pobFlags_, v))
            ZLOG(sLog, 3, u"Product::setPobFlags already set to %llu\n",
                 static_cast<unsigned long long>(pobFlags_.value));
    }
    void setRestrictedAvmanSubrole(const StringId& v) override { subrole_.copy(v); }
    void setDesigner(u64 v) override
    {
        if (!once(designer_, v))
            ZLOG(sLog, 3, u"Product::setDesigner already set to %llu\n",
                 static_cast<unsigned long long>(designer_.value));
    }
    void setRentalPercentFee(double v) override
    {
        if (!once(rentalPercent_, v))
            ZLOG(sLog, 3, u"Product::rentalPercentFee rental percent fee already set to %f \n", rentalPercent_.value);
    }
    void setRentalPrice(u64 v) override
    {
        if (!once(rentalPrice_, v))
            ZLOG(sLog, 3, u"Product::setRentalPrice Rental price already set to %llu (0x%x)\n",
                 static_cast<unsigned long long>(rentalPrice_.value), static_cast<unsigned>(rentalPrice_.value));
    }
    void setActivationTime(const WChar* text) override { setTime(activation_, text); }

    int fromXml(const PoXmlElement* e) override;
    PiProduct* product() override { return this; }
    u32 helpTopicId() override { return helpTopic_.value; }
    u64 pobFlags() override { return pobFlags_.value; }

    // --- PiProduct ---
    u64 id() override { return id_.value; }
    const WChar* clide() override { return clide_.get(); }
    u32 productType() override { return type_.value; }
    double creationDate() override { return creation_.value; }
    double lastUpdateDate() override { return lastUpdate_.value; }
    const WChar* xslTemplate() override { return xsl_.get(); }
    const WChar* shortDescription() override { return shortDescription_.get(); }
    const WChar* longDescription() override { return longDescription_.get(); }
    const WChar* shortName() override { return shortName_.get(); }
    const WChar* longName() override { return longName_.get(); }
    u32 availability() override { return availability_.value; }
    const WChar* url() override { return url_.get(); }
    const WChar* smallImageUrl() override { return smallImage_.get(); }
    const WChar* mediumImageUrl() override { return mediumImage_.get(); }
    const WChar* largeImageUrl() override { return largeImage_.get(); }
    const WChar* colorSwatchUrl() override { return swatch_.get(); }
    u32 productHierarchyId() override { return hierarchy_.value; }
    u64 returnPriceGridsId() override { return returnGrids_.value; }
    u64 price() override { return price_.value; }
    bool appearsInCatalog() override { return inCatalog_.value; }
    bool purchasableBySystemOnly() override { return systemOnly_.value; }
    u64 purchaseActionId() override { return purchaseAction_.value; }
    StringId restrictedAvmanSubrole() override { return subrole_; }
    u64 designer() override { return designer_.value; }
    double rentalPercentFee() override { return rentalPercent_.value; }
    u64 rentalPrice() override { return rentalPrice_.value; }
    bool canRent() override
    {
        return pobFlags_.set && (pobFlags_.value & PobFlagsForbidRent) == 0;
    }
    double activationTime() override { return activation_.value; }
    PoXmlElement* toXml() override;
    void release() override { delete this; }

private:
    template <typename T>
    static bool once(Field<T>& f, T v)
    {
        if (f.set)
            return false;
        f.value = v;
        f.set = true;
        return true;
    }
    static void setText(TextField& f, const WChar* text)
    {
        if (f.set) {
            ZLOG(sLog, 3, kAlreadySet);
            return;
        }
        if (text == nullptr)
            return;
        f.text = text;
        f.set = true;
    }
    static void setTime(Field<double>& f, const WChar* text)
    {
        if (!once(f, CommerceDateSeconds(text)))
            ZLOG(sLog, 3, kAlreadySet);
    }

    Field<u64> id_;
    TextField clide_;
    Field<u32> type_;
    Field<double> creation_;
    Field<double> lastUpdate_;
    TextField xsl_, shortDescription_, longDescription_, shortName_, longName_;
    Field<u32> availability_;
    TextField url_, smallImage_, mediumImage_, largeImage_, swatch_;
    Field<u32> helpTopic_;
    Field<u32> hierarchy_;
    Field<u64> returnGrids_;
    Field<u64> price_;
    Field<bool> inCatalog_{true, false};
    Field<bool> systemOnly_;
    Field<u64> purchaseAction_;
    Field<u64> pobFlags_;
    StringId subrole_;
    Field<u64> designer_;
    Field<double> rentalPercent_;
    Field<u64> rentalPrice_;
    Field<double> activation_;
    PoXmlElement* xml_ = nullptr;
};

int Product::fromXml(const PoXmlElement* e)
{
    if (e == nullptr)
        return 1;
    // The text of a key, or null when the key is missing.
    auto text = [e](const WChar* key) -> const WChar* { return e->searchTreeForStringValue(key, -1); };
    const WChar* t;
#define PRODUCT_KEY(key)              \
    if ((t = text(key)) == nullptr) \
        return 1;
    PRODUCT_KEY(u"ProductId") setId(CommerceLeadingNumber(t));
    PRODUCT_KEY(u"Clide") setClide(t);
    PRODUCT_KEY(u"ProductType") setType(static_cast<u32>(CommerceLeadingNumber(t)));
    PRODUCT_KEY(u"Creationdate") setCreationDate(t);
    PRODUCT_KEY(u"Lastupdatedate") setLastUpdateDate(t);
    PRODUCT_KEY(u"XslTemplate") setXslTemplate(t);
    PRODUCT_KEY(u"ShortDescription") setShortDescription(t);
    PRODUCT_KEY(u"LongDescription") setLongDescription(t);
    PRODUCT_KEY(u"ShortName") setShortName(t);
    PRODUCT_KEY(u"LongName") setLongName(t);
    PRODUCT_KEY(u"Url") setUrl(t);
    PRODUCT_KEY(u"SmallImageUrl") setSmallImageUrl(t);
    PRODUCT_KEY(u"MediumImageUrl") setMediumImageUrl(t);
    PRODUCT_KEY(u"LargeImageUrl") setLargeImageUrl(t);
    PRODUCT_KEY(u"ColorSwatchUrl") setColorSwatchUrl(t);
    PRODUCT_KEY(u"RestrictedAvmanSubrole") setRestrictedAvmanSubrole(GetStringId(t));
    PRODUCT_KEY(u"HelpTopicId") setHelpTopicId(static_cast<u32>(CommerceLeadingNumber(t)));
    PRODUCT_KEY(u"Hid") setProductHierarchyId(static_cast<u32>(CommerceLeadingNumber(t)));
    PRODUCT_KEY(u"Price") setRetailPrice(CommerceLeadingNumber(t));
    PRODUCT_KEY(u"AppearsInCatalog") setAppearsInCatalog(CommerceLeadingNumber(t) != 0);
    PRODUCT_KEY(u"PurchasableBySystemOnly") setPurchasableBySystemOnly(CommerceLeadingNumber(t) != 0);
    PRODUCT_KEY(u"PurchaseActionId") setPurchaseActionId(CommerceLeadingNumber(t));
    PRODUCT_KEY(u"PobFlags") setPobFlags(CommerceLeadingNumber(t));
    PRODUCT_KEY(u"ArtKitDesigner") setDesigner(CommerceLeadingNumber(t));
    PRODUCT_KEY(u"RentalPercentFee")
    {
        double fraction = 0;
        e->searchTreeForDoubleNumericValue(u"RentalPercentFee", &fraction, -1);
        setRentalPercentFee(fraction);
    }
    PRODUCT_KEY(u"RentalPrice") setRentalPrice(CommerceLeadingNumber(t));
    PRODUCT_KEY(u"ActivationTime") setActivationTime(t);
#undef PRODUCT_KEY
    return 0;
}

PoXmlElement* Product::toXml()
{
    if (xml_ != nullptr)
        xml_->deleteMe();
    PoXmlElement* root = xml_ = NewXmlElement_(__FILE__, __LINE__);
    root->setTag(u"Product");
    auto text = [root](const WChar* key, const WChar* value) {
        if (value != nullptr)
            AddWcharSubElement_(__FILE__, __LINE__, root, key, value);
    };
    auto date = [root](const WChar* key, double seconds) {
        WChar buffer[64];
        if (TSecondsToString(seconds, buffer, 64) != Ok)
            buffer[0] = 0;
        AddWcharSubElement_(__FILE__, __LINE__, root, key, buffer);
    };
    AddUint64SubElement(root, u"ProductId", id_.value);
    text(u"Clide", clide_.get());
    AddUint64SubElement(root, u"ProductType", type_.value);
    date(u"Creationdate", creation_.value);
    date(u"Lastupdatedate", lastUpdate_.value);
    text(u"XslTemplate", xsl_.get());
    text(u"ShortDescription", shortDescription_.get());
    text(u"LongDescription", longDescription_.get());
    text(u"ShortName", shortName_.get());
    text(u"LongName", longName_.get());
    AddUint64SubElement(root, u"ProductAvailability", availability_.value);
    text(u"Url", url_.get());
    text(u"SmallImageUrl", smallImage_.get());
    text(u"MediumImageUrl", mediumImage_.get());
    text(u"LargeImageUrl", largeImage_.get());
    text(u"RestrictedAvmanSubrole", subrole_.isNull() ? nullptr : subrole_.chars());
    text(u"ColorSwatchUrl", swatch_.get());
    AddUint64SubElement(root, u"HelpTopicId", helpTopic_.value);
    AddUint64SubElement(root, u"Hid", hierarchy_.value);
    AddUint64SubElement(root, u"ReturnPriceGridsId", returnGrids_.value);
    AddUint64SubElement(root, u"Price", price_.value);
    AddUint64SubElement(root, u"AppearsInCatalog", inCatalog_.value ? 1 : 0);
    AddUint64SubElement(root, u"PurchasableBySystemOnly", systemOnly_.value ? 1 : 0);
    AddUint64SubElement(root, u"PurchaseActionId", purchaseAction_.value);
    AddUint64SubElement(root, u"PobFlags", pobFlags_.value);
    AddUint64SubElement(root, u"ArtKitDesigner", designer_.value);
    AddDoubleSubElement(root, u"RentalPercentFee", rentalPercent_.value);
    if (rentalPrice_.value != 0)
        AddUint64SubElement(root, u"RentalPrice", rentalPrice_.value);
    return root;
}

}  // namespace

PoProduct* NewProduct()
{
    return ZAMTA_NEW_TAG("Product", SystemNew, false) Product;
}
