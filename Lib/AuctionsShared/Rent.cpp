/*
 * Holds one rental's set-once fields and converts them to and from a "Rent" element. Values arrive
 * through the setters or through fromXml, which uses the same setters, so the set-once rule covers
 * both ways in. toXml writes the fields under the names fromXml looks for, and the object owns the
 * element it returns.
 */
#include "AuctionsShared/PoRent.h"

#include "Inet/InetAddr.h"
#include "ProductCommon/CommerceFields.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/Heap.h"

namespace {

class Rent final : public PoRent, public PiRent
{
public:
    ~Rent()
    {
        if (xml_ != nullptr)
            xml_->deleteMe();
    }
    PiRent* rent() override { return this; }

    u64 itemId() override { return itemId_.value; }
    u64 renter() override { return renter_.value; }
    double when() override { return when_.value; }
    u32 duration() override { return duration_.value; }
    u64 rentAmount() override { return amount_.value; }
    u64 rentFee() override { return fee_.value; }
    u32 rentType() override { return rentType_.value; }
    u64 origionatingHost() override { return host_.value; }
    PoXmlElement* toXml(bool scriptTimes) override
    {
        // The earlier element is deleted before the new one is built, so a pointer from a previous
        // call is no longer valid after this one.
        if (xml_ != nullptr)
            xml_->deleteMe();
        PoXmlElement* root = xml_ = NewXmlElement_(__FILE__, __LINE__);
        root->setTag(u"Rent");
        AddUint64SubElement(root, u"ItemId", itemId_.value);
        AddUint64SubElement(root, u"Renter", renter_.value);
        CommerceAddTime(root, u"When", when_.value, scriptTimes);
        AddUint64SubElement(root, u"Duration", duration_.value);
        AddUint64SubElement(root, u"RentType", rentType_.value);
        AddWcharSubElement_(__FILE__, __LINE__, root, u"OrigionatingHost", HostAddrString(host_.value, true));
        AddUint64SubElement(root, u"RentAmount", amount_.value);
        AddUint64SubElement(root, u"RentFee", fee_.value);
        return root;
    }
    Result setItemId(u64 v) override { return itemId_.put(v); }
    Result setRenter(u64 v) override { return renter_.put(v); }
    Result setWhen(double v) override { return when_.put(v); }
    Result setDuration(u32 v) override { return duration_.put(v); }
    Result setRentType(u32 v) override { return rentType_.put(v); }
    Result setOrigionatingHost(u64 v) override { return host_.put(v); }
    Result setRentAmount(u64 v) override { return amount_.put(v); }
    Result setRentFee(u64 v) override { return fee_.put(v); }
    // Fields whose element is missing are left alone, and the answer is Ok even for a null
    // element. A setter's AlreadyInUse is dropped, so callers can't learn from the result that a
    // field had been set before.
    Result fromXml(const PoXmlElement* e) override
    {
        if (e == nullptr)
            return Ok;
        // Shared by the numeric reads; each setter runs only after its own search succeeded, so a
        // value left from an earlier field isn't stored.
        u64 v = 0;
        if (e->searchTreeForNumericValue(u"ItemId", &v, -1))
            setItemId(v);
        if (e->searchTreeForNumericValue(u"Renter", &v, -1))
            setRenter(v);
        if (const WChar* t = e->searchTreeForStringValue(u"When", -1))
            setWhen(CommerceDateSeconds(t));
        // The code is passed on as read, narrowed to 32 bits; whether the item offers that
        // duration isn't decided here.
        if (e->searchTreeForNumericValue(u"Duration", &v, -1))
            setDuration(static_cast<u32>(v));
        if (e->searchTreeForNumericValue(u"RentType", &v, -1))
            setRentType(static_cast<u32>(v));
        if (const WChar* t = e->searchTreeForStringValue(u"OrigionatingHost", -1))
            setOrigionatingHost(ParseHostAddr(t));
        if (e->searchTreeForNumericValue(u"RentAmount", &v, -1))
            setRentAmount(v);
        if (e->searchTreeForNumericValue(u"RentFee", &v, -1))
            setRentFee(v);
        return Ok;
    }
    void release() override { delete this; }

private:
    CommerceOnce<u64> itemId_, renter_;
    CommerceOnce<double> when_;
    CommerceOnce<u32> duration_, rentType_;
    CommerceOnce<u64> host_, amount_, fee_;
    PoXmlElement* xml_ = nullptr;
};

}  // namespace

// The caller ends the object with rent()->release(), which also invalidates this PoRent pointer
// and the last element from toXml.
PoRent* NewRent()
{
    return ZAMTA_NEW_TAG("Rent", SystemNew, false) Rent;
}
