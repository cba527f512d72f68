// One product of the catalogue, read from and written to the catalogue's XML. Every field can be
// set once: a second set keeps the first value and logs a line. Times are seconds since 1970
// (UTC), set from the kernel's date text.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

class PiProduct
{
public:
    virtual u64 id() = 0;
    // Texts are null until set.
    virtual const WChar* clide() = 0;
    virtual u32 productType() = 0;
    virtual double creationDate() = 0;
    virtual double lastUpdateDate() = 0;
    virtual const WChar* xslTemplate() = 0;
    virtual const WChar* shortDescription() = 0;
    virtual const WChar* longDescription() = 0;
    virtual const WChar* shortName() = 0;
    virtual const WChar* longName() = 0;
    virtual u32 availability() = 0;
    virtual const WChar* url() = 0;
    virtual const WChar* smallImageUrl() = 0;
    virtual const WChar* mediumImageUrl() = 0;
    virtual const WChar* largeImageUrl() = 0;
    virtual const WChar* colorSwatchUrl() = 0;
    virtual u32 productHierarchyId() = 0;
    virtual u64 returnPriceGridsId() = 0;
    virtual u64 price() = 0;
    virtual bool appearsInCatalog() = 0;
    virtual bool purchasableBySystemOnly() = 0;
    virtual u64 purchaseActionId() = 0;
    virtual StringId restrictedAvmanSubrole() = 0;
    virtual u64 designer() = 0;
    virtual double rentalPercentFee() = 0;
    virtual u64 rentalPrice() = 0;
    // True only when the pob flags were set and forbid neither auctions, try-its nor rentals.
    virtual bool canRent() = 0;
    virtual double activationTime() = 0;
    // A new "Product" element replacing the previous one; the product keeps it.
    virtual PoXmlElement* toXml() = 0;
    virtual void release() = 0;

protected:
    ~PiProduct() = default;
};

class ZAMTA_NETCLIENT_API PoProduct
{
public:
    virtual void setId(u64 v) = 0;
    virtual void setClide(const WChar* text) = 0;
    virtual void setType(u32 v) = 0;
    // Dates from the kernel's date text; a text that does not read sets 0.
    virtual void setCreationDate(const WChar* text) = 0;
    virtual void setLastUpdateDate(const WChar* text) = 0;
    virtual void setXslTemplate(const WChar* text) = 0;
    virtual void setShortDescription(const WChar* text) = 0;
    virtual void setLongDescription(const WChar* text) = 0;
    virtual void setShortName(const WChar* text) = 0;
    virtual void setLongName(const WChar* text) = 0;
    virtual void setAvailability(u32 v) = 0;
    virtual void setUrl(const WChar* text) = 0;
    virtual void setSmallImageUrl(const WChar* text) = 0;
    virtual void setMediumImageUrl(const WChar* text) = 0;
    virtual void setLargeImageUrl(const WChar* text) = 0;
    virtual void setColorSwatchUrl(const WChar* text) = 0;
    virtual void setHelpTopicId(u32 v) = 0;
    virtual void setProductHierarchyId(u32 v) = 0;
    virtual void setReturnPriceGridsId(u64 v) = 0;
    virtual void setRetailPrice(u64 v) = 0;
    virtual void setAppearsInCatalog(bool v) = 0;
    virtual void setPurchasableBySystemOnly(bool v) = 0;
    virtual void setPurchaseActionId(u64 v) = 0;
    virtual void setPobFlags(u64 v) = 0;
    // May be set again.
    virtual void setRestrictedAvmanSubrole(const StringId& v) = 0;
    virtual void setDesigner(u64 v) = 0;
    virtual void setRentalPercentFee(double v) = 0;
    virtual void setRentalPrice(u64 v) = 0;
    virtual void setActivationTime(const WChar* text) = 0;
    // 0 when every key was found; 1 at the first missing key (what was read stays set).
    virtual int fromXml(const PoXmlElement* element) = 0;
    virtual PiProduct* product() = 0;
    virtual u32 helpTopicId() = 0;
    virtual u64 pobFlags() = 0;

protected:
    ~PoProduct() = default;
};

ZAMTA_NETCLIENT_API PoProduct* NewProduct();
