#include "AuctionsShared/PoBid.h"

#include "Inet/InetAddr.h"
#include "Txml/PoXmlElement.h"
#include "Txml/XmlFunctions.h"
#include "Zamta/GreenwichTime.h"
#include "Zamta/Heap.h"

namespace {

template <typename T>
struct Once
{
    T value{};
    bool set = false;
    Result put(T v)
    {
        if (set)
            return AlreadyInUse;
        value = v;
        set = true;
        return Ok;
    }
};

void AddTime(PoXmlElement* parent, const WChar* tag, double seconds, bool scriptTimes)
{
    WChar buffer[64];
    const Result r = scriptTimes ? TSecondsToJavaScriptString(seconds, buffer, 64) : TSecondsToString(seconds, buffer, 64);
    if (r != Ok)
        buffer[0] = 0;
    AddWcharSubElement_(__FILE__, __LINE__, parent, tag, buffer);
}

double DateSeconds(const WChar* text)
{
    double seconds = 0;
    if (text == nullptr || TStringToSeconds(text, &seconds) != Ok)
        return 0;
    return seconds;
}

class Bid final : public PoBid, public PiBid
{
public:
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
    PoXmlElement* toXml(bool includeAmount, bool scriptTimes) override
    {
        if (xml_ != nullptr)
            xml_->deleteMe();
        PoXmlElement* root = xml_ = NewXmlElement_(__FILE__, __LINE__);
        root->setTag(u"Bid");
        AddUint64SubElement(root, u"ItemId", itemId_.value);
        AddUint64SubElement(root, u"Bidder", bidder_.value);
        AddTime(root, u"When", when_.value, scriptTimes);
        if (includeAmount)
            AddUint64SubElement(root, u"Amount", amount_.value);
        AddUint64SubElement(root, u"Type", type_.value);
        AddWcharSubElement_(__FILE__, __LINE__, root, u"Host", HostAddrString(host_.value, true));
        AddTime(root, u"Creation", creation_.value, scriptTimes);
        AddTime(root, u"LastUpdate", lastUpdate_, scriptTimes);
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
    Result fromXml(const PoXmlElement* e) override
    {
        if (e == nullptr)
            return Ok;
        u64 v = 0;
        if (e->searchTreeForNumericValue(u"ItemId", &v, -1))
            setItemId(v);
        if (e->searchTreeForNumericValue(u"Bidder", &v, -1))
            setBidder(v);
        if (const WChar* t = e->searchTreeForStringValue(u"When", -1))
            setWhen(DateSeconds(t));
        if (e->searchTreeForNumericValue(u"Amount", &v, -1))
            setAmount(v);
        if (e->searchTreeForNumericValue(u"Type", &v, -1))
            setType(static_cast<u32>(v));
        if (const WChar* t = e->searchTreeForStringValue(u"Host", -1))
            setHost(ParseHostAddr(t));
        if (const WChar* t = e->searchTreeForStringValue(u"Creation", -1))
            setCreation(DateSeconds(t));
        if (const WChar* t = e->searchTreeForStringValue(u"LastUpdate", -1))
            setLastUpdate(DateSeconds(t));
        return Ok;
    }
    void release() override { delete this; }

private:
    Once<u64> itemId_, bidder_;
    Once<double> when_;
    Once<u64> amount_;
    Once<u32> type_;
    Once<u64> host_;
    Once<double> creation_;
    double lastUpdate_ = 0;
    PoXmlElement* xml_ = nullptr;
};

}  // namespace

PoBid* NewBid()
{
    return ZAMTA_NEW_TAG("Bid", SystemNew, false) Bid;
}
