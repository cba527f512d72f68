/*
 * Stores one bid's fields and converts them to and from XML. One object serves as both the owning
 * PoBid and the PiBid face that bid() returns, so release() ends both. The bid owns the XML tree
 * it built last.
 */
#include "AuctionsShared/PoBid.h"

#include "Inet/InetAddr.h"
#include "ProductCommon/CommerceFields.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlFunctions.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/Heap.h"

namespace {

class Bid final : public PoBid, public PiBid
{
public:
    // The last tree goes with the bid, so a pointer from toXml must not be used after release().
    ~Bid()
    {
        if (xml_ != nullptr)
            xml_->deleteMe();
    }
    PiBid* bid() override { return this; }
    double creation() override { return creation_.value; }
    double lastUpdate() override { return lastUpdate_; }

    u64 itemId() override { return itemId_.value; }
    u64 bidder() override { return bidder_.value; }
    double when() override { return when_.value; }
    u64 amount() override { return amount_.value; }
    u32 type() override { return type_.value; }
    u64 host() override { return host_.value; }
    // Builds a new tree on each call and deletes the one before, so the result is valid until the
    // next toXml or the bid's release, and the caller must not delete it. With includeAmount false
    // the Amount element is left out altogether, not written as zero.
    PoXmlElement* toXml(bool includeAmount, bool scriptTimes) override
    {
        if (xml_ != nullptr)
            xml_->deleteMe();
        PoXmlElement* root = xml_ = NewXmlElement_(__FILE__, __LINE__);
        root->setTag(u"Bid");
        AddUint64SubElement(root, u"ItemId", itemId_.value);
        AddUint64SubElement(root, u"Bidder", bidder_.value);
        CommerceAddTime(root, u"When", when_.value, scriptTimes);
        if (includeAmount)
            AddUint64SubElement(root, u"Amount", amount_.value);
        AddUint64SubElement(root, u"Type", type_.value);
        AddWcharSubElement_(__FILE__, __LINE__, root, u"Host", HostAddrString(host_.value, true));
        CommerceAddTime(root, u"Creation", creation_.value, scriptTimes);
        CommerceAddTime(root, u"LastUpdate", lastUpdate_, scriptTimes);
        return root;
    }
    Result setItemId(u64 v) override { return itemId_.put(v); }
    Result setBidder(u64 v) override { return bidder_.put(v); }
    Result setWhen(double v) override { return when_.put(v); }
    Result setAmount(u64 v) override { return amount_.put(v); }
    Result setType(u32 v) override { return type_.put(v); }
    Result setHost(u64 v) override { return host_.put(v); }
    Result setCreation(double v) override { return creation_.put(v); }
    Result setLastUpdate(double v) override
    {
        lastUpdate_ = v;
        return Ok;
    }
    // Takes over the fields that are found and leaves the others as they are, so a partial element
    // updates a bid in part. A null element changes nothing and still gives Ok.
    Result fromXml(const PoXmlElement* e) override
    {
        if (e == nullptr)
            return Ok;
        // Shared by the numeric lookups; it is read only after a lookup reported success, so a
        // value from an earlier tag is not carried into the next field.
        u64 v = 0;
        if (e->searchTreeForNumericValue(u"ItemId", &v, -1))
            setItemId(v);
        if (e->searchTreeForNumericValue(u"Bidder", &v, -1))
            setBidder(v);
        if (const WChar* t = e->searchTreeForStringValue(u"When", -1))
            setWhen(CommerceDateSeconds(t));
        if (e->searchTreeForNumericValue(u"Amount", &v, -1))
            setAmount(v);
        if (e->searchTreeForNumericValue(u"Type", &v, -1))
            setType(static_cast<u32>(v));
        if (const WChar* t = e->searchTreeForStringValue(u"Host", -1))
            setHost(ParseHostAddr(t));
        if (const WChar* t = e->searchTreeForStringValue(u"Creation", -1))
            setCreation(CommerceDateSeconds(t));
        if (const WChar* t = e->searchTreeForStringValue(u"LastUpdate", -1))
            setLastUpdate(CommerceDateSeconds(t));
        return Ok;
    }
    // Bids come from NewBid on the heap; after this call the PiBid pointer is gone as well.
    void release() override { delete this; }

private:
    CommerceOnce<u64> itemId_, bidder_;
    CommerceOnce<double> when_;
    CommerceOnce<u64> amount_;
    CommerceOnce<u32> type_;
    CommerceOnce<u64> host_;
    CommerceOnce<double> creation_;
    double lastUpdate_ = 0;
    PoXmlElement* xml_ = nullptr;
};

}  // namespace

PoBid* NewBid()
{
    return ZAMTA_NEW_TAG("Bid", SystemNew, false) Bid;
}
