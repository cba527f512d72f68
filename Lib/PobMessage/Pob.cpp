#include "PobMessage/Pob.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "PobMessage/PixLivePob.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "Zamta/InterfaceStringId.h"

#include <string>
#include <typeinfo>
#include <vector>

static LogFacilityHandle sLog(u"Pob");
static LogFacilityHandle sXmlLog(u"Txml");

namespace {

// The number fields in the order of the record (and of its XML keys).
enum NumberField
{
    FieldPoid,
    FieldPiad,
    FieldType,
    FieldDetails,
    FieldOwner,
    FieldPurchasePrice,
    FieldProductsPid,
    FieldReturnPriceGridsId,
    FieldPossessorId,
    FieldFlags,
    NumberFieldCount,
};

const WChar* const kNumberKeys[NumberFieldCount] = {u"Poid",          u"Piad",        u"Type",
                                                    u"Details",       u"Owner",       u"PurchasePrice",
                                                    u"ProductsPid",   u"ReturnPriceGridsId", u"PossessorId",
                                                    u"Flags"};

// The keys readFromXml looks for: the number fields, then these.
enum RecordKey
{
    KeyUrl = NumberFieldCount,
    KeyPurchaseTime,
    KeyXmlExtras,
    RecordKeyCount,
};

// The record's keys as interned names, made once.
const StringId* RecordKeys()
{
    static const StringId* keys = [] {
        StringId* made = ZAMTA_NEW_TAG("PobRecordKeys", SystemNew, true) StringId[RecordKeyCount];
        for (int f = 0; f < NumberFieldCount; ++f)
            made[f] = GetStringId(kNumberKeys[f]);
        made[KeyUrl] = GetStringId(u"Url");
        made[KeyPurchaseTime] = GetStringId(u"PurchaseTime");
        made[KeyXmlExtras] = GetStringId(u"XmlExtras");
        return made;
    }();
    return keys;
}

// Whole unsigned decimal text; an empty text is 0.
bool ParseDecimal(const WChar* text, u64* out)
{
    u64 value = 0;
    for (const WChar* p = text; *p; ++p) {
        if (*p < u'0' || *p > u'9' || value > (~0ull - static_cast<u64>(*p - u'0')) / 10)
            return false;
        value = value * 10 + static_cast<u64>(*p - u'0');
    }
    *out = value;
    return true;
}

// A copy of element (tag, value, attributes, children) as the root of a new document.
PoXmlDocument* CopyIntoDocument(const PoXmlElement* element)
{
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    PoXmlElement* root = NewXmlElement();
    root->copyElement(__FILE__, __LINE__, element);
    StringId name;
    const WChar* value;
    for (u32 i = 0; element->nthAttribute(i, &name, &value); ++i)
        root->setAttribute(name, value);
    document->setRootElement(root);
    return document;
}

class PobImpl final : public PoxPob, public PiPob
{
public:
    PobImpl() { clearFields(); }
    ~PobImpl() override
    {
        releaseAttached();
        releaseExtras();
    }

    // --- Run mode hooks ---
    void stopOperating() override
    {
        releaseAttached();
        releaseExtras();
    }
    void clearConfiguredState() override { clearFields(); }

    // --- PoxPob ---
    PiPob* pob() override { return this; }
    void readFromXml(const PoXmlElement* element) override;
    void setPoid(u64 v) override { numbers_[FieldPoid] = v; }
    void setPiad(u64 v) override { numbers_[FieldPiad] = v; }
    void setType(u64 v) override { numbers_[FieldType] = v; }
    void setDetails(u64 v) override { numbers_[FieldDetails] = v; }
    void setOwner(u64 v) override { numbers_[FieldOwner] = v; }
    void setUrl(const WChar* text) override
    {
        if (text)
            url_ = GetStringId(text);
    }
    void setPurchasetime(const WChar* text) override
    {
        if (text)
            purchaseTime_ = GetStringId(text);
    }
    void setPurchasePrice(u64 v) override { numbers_[FieldPurchasePrice] = v; }
    void setProductsPid(u64 v) override { numbers_[FieldProductsPid] = v; }
    void setReturnPriceGridsId(u64 v) override { numbers_[FieldReturnPriceGridsId] = v; }
    void setPossessorId(u64 v) override { numbers_[FieldPossessorId] = v; }
    void setFlags(u64 v) override { numbers_[FieldFlags] = v; }
    void setXmlExtras(PoXmlDocument* document) override
    {
        if (document == extras_)
            return;
        releaseExtras();
        extras_ = document;
    }
    void printXml(PoPrintableTbufChain* out) override;
    void printToString(WChar* buffer, int length) override;
    void setAttachedObject(RunModeMixIn* object) override { attached_ = object; }
    RunModeMixIn* attachedObject() override { return attached_; }
    void setLivePob(PixLivePob* live) override { live_ = live; }
    PixLivePob* livePob() override { return live_; }

    // --- PiPob ---
    u64 poid() override { return numbers_[FieldPoid]; }
    u64 ia() override { return numbers_[FieldPiad]; }
    u64 type() override { return numbers_[FieldType]; }
    u64 details() override { return numbers_[FieldDetails]; }
    u64 owner() override { return numbers_[FieldOwner]; }
    const WChar* url() override { return url_.chars(); }
    const WChar* purchasetime() override { return purchaseTime_.chars(); }
    u64 purchasePrice() override { return numbers_[FieldPurchasePrice]; }
    u64 productsPid() override { return numbers_[FieldProductsPid]; }
    u64 returnPriceGridsId() override { return numbers_[FieldReturnPriceGridsId]; }
    u64 possessorId() override { return numbers_[FieldPossessorId]; }
    u64 flags() override { return numbers_[FieldFlags]; }
    PoXmlDocument* xmlExtras() override { return extras_; }
    u64 calculateDigest(u64 seed) override { return seed + numbers_[FieldPoid]; }
    u64 calculateFullDigest(u64 seed) override
    {
        u64 sum = seed;
        for (u64 v : numbers_)
            sum += v;
        return sum % 1000000000ull;
    }
    void printToXmlElement(PoXmlElement* parent) override;
    PiPob* clone() override;
    void releasePob() override { deleteMe(); }
    void* getInterface(const StringId& name, int depth) override;

private:
    void clearFields()
    {
        for (u64& v : numbers_)
            v = 0;
        url_ = StringIdNull;
        purchaseTime_ = StringIdNull;
    }
    void releaseAttached()
    {
        if (RunModeMixIn* attached = attached_) {
            attached_ = nullptr;
            attached->deleteMe();
        }
        if (PixLivePob* live = live_) {
            live_ = nullptr;
            live->dropReference();
        }
    }
    void releaseExtras()
    {
        if (PoXmlDocument* extras = extras_) {
            extras_ = nullptr;
            extras->release();
        }
    }
    // The "Pob" element with every key (XmlExtras when present) for printXml.
    PoXmlElement* fullElement();

    u64 numbers_[NumberFieldCount];
    StringId url_;
    StringId purchaseTime_;
    PoXmlDocument* extras_ = nullptr;
    RunModeMixIn* attached_ = nullptr;
    PixLivePob* live_ = nullptr;
};

void PobImpl::readFromXml(const PoXmlElement* element)
{
    const std::u16string tag = element && element->tag() ? element->tag() : u"";
    if (tag != u"Pob" && tag != u"Match") {
        ZLOG(sLog, 4, u"Unexpected format for Pob XML file!\n");
        return;
    }
    // Every key's first element in the record's subtree, as searchTreeForStringValue would find
    // each, in one walk.
    const PoXmlElement* found[RecordKeyCount];
    element->searchTreeForXmlElements(RecordKeys(), RecordKeyCount, found, -1);
    auto readNumber = [&](NumberField field) {
        const WChar* text = PoXmlElement::foundStringValue(found[field]);
        u64 value;
        if (text && ParseDecimal(text, &value))
            numbers_[field] = value;
        else
            ZLOG(sXmlLog, 5, u"Xml element %X is missing numeric key name %s\n", element, kNumberKeys[field]);
    };
    auto readText = [&](RecordKey key, StringId* out) {
        const WChar* text = PoXmlElement::foundStringValue(found[key]);
        *out = text ? GetStringId(text) : StringIdNull;
    };
    for (NumberField f : {FieldPoid, FieldPiad, FieldType, FieldDetails, FieldOwner})
        readNumber(f);
    readText(KeyUrl, &url_);
    readText(KeyPurchaseTime, &purchaseTime_);
    for (NumberField f :
         {FieldPurchasePrice, FieldProductsPid, FieldReturnPriceGridsId, FieldPossessorId, FieldFlags})
        readNumber(f);
    const PoXmlElement* extras = found[KeyXmlExtras];
    if (extras)
        setXmlExtras(CopyIntoDocument(extras));
    else
        ZLOG(sXmlLog, 5, u"Xml element %X is missing PoXmlDocument key name %s\n", element, u"XmlExtras");
}

PoXmlElement* PobImpl::fullElement()
{
    PoXmlElement* pob = NewXmlElement();
    pob->setTag(u"Pob");
    auto number = [&](NumberField f) {
        NewXmlElement(pob, kNumberKeys[f], u"%llu", static_cast<unsigned long long>(numbers_[f]));
    };
    for (NumberField f : {FieldPoid, FieldPiad, FieldType, FieldDetails, FieldOwner})
        number(f);
    if (!url_.isNull())
        NewXmlElement(pob, u"Url", u"%s", url_.chars());
    if (!purchaseTime_.isNull())
        NewXmlElement(pob, u"PurchaseTime", u"%s", purchaseTime_.chars());
    for (NumberField f :
         {FieldPurchasePrice, FieldProductsPid, FieldReturnPriceGridsId, FieldPossessorId, FieldFlags})
        number(f);
    if (extras_ && extras_->rootElement()) {
        PoXmlElement* holder = NewXmlElement(pob, u"XmlExtras", u"");
        PoXmlElement* copy = NewXmlElement(holder, u"toBeReplaced", u"");
        const PoXmlElement* root = extras_->rootElement();
        copy->copyElement(__FILE__, __LINE__, root);
        StringId name;
        const WChar* value;
        for (u32 i = 0; root->nthAttribute(i, &name, &value); ++i)
            copy->setAttribute(name, value);
    }
    return pob;
}

void PobImpl::printXml(PoPrintableTbufChain* out)
{
    PoXmlElement* pob = fullElement();
    pob->printToTbufChain(out, true, true, false);
    pob->deleteMe();
}

void PobImpl::printToString(WChar* buffer, int length)
{
    if (!buffer || length <= 0)
        return;
    PoPrintableTbufChain out(__FILE__, __LINE__);
    printXml(&out);
    PoTbufChain* chain = out.getTbufChain();
    std::vector<WChar> text(TbufChainLength(chain) / 2 + 1, 0);
    if (chain) {
        chain->copyChainData(0, text.data(), static_cast<u32>((text.size() - 1) * 2));
        chain->deleteMe(__FILE__, __LINE__);
    }
    SnprintfU(buffer, static_cast<size_t>(length), u"%s", text.data());
}

void PobImpl::printToXmlElement(PoXmlElement* parent)
{
    PoXmlElement* pob = NewXmlElement(parent, u"Pob", u"");
    auto number = [&](NumberField f) {
        PoXmlElement* key = NewXmlElement(pob, kNumberKeys[f], u"");
        NewXmlElement(key, u"cdata", u"%llu", static_cast<unsigned long long>(numbers_[f]));
    };
    for (NumberField f : {FieldPoid, FieldPiad, FieldType, FieldDetails, FieldOwner})
        number(f);
    NewXmlElement(pob, u"Url", u"%s", url_.isNull() ? u"" : url_.chars());
    NewXmlElement(pob, u"PurchaseTime", u"%s", purchaseTime_.isNull() ? u"" : purchaseTime_.chars());
    for (NumberField f :
         {FieldPurchasePrice, FieldProductsPid, FieldReturnPriceGridsId, FieldPossessorId, FieldFlags})
        number(f);
}

PiPob* PobImpl::clone()
{
    PobImpl* copy = ZAMTA_NEW_TAG("Pob", SystemNew, false) PobImpl();
    for (int i = 0; i < NumberFieldCount; ++i)
        copy->numbers_[i] = numbers_[i];
    copy->url_ = url_;
    copy->purchaseTime_ = purchaseTime_;
    // The clone holds an extras document of its own with the same contents.
    if (extras_ && extras_->rootElement())
        copy->extras_ = CopyIntoDocument(extras_->rootElement());
    if (live_)
        copy->live_ = live_->addReference();
    copy->setRunMode(RunModeOperating);
    return copy;
}

void* PobImpl::getInterface(const StringId& name, int depth)
{
    static const StringId self = InterfaceStringIdFromTypeInfo(typeid(PiPob));
    if (name == self && depth < 1)
        return static_cast<PiPob*>(this);
    if (!live_)
        return nullptr;
    FidInnerScope inLiveDomain(live_);
    return live_->getInterface(name, depth);
}

}  // namespace

PoxPob* NewPob()
{
    return ZAMTA_NEW_TAG("Pob", SystemNew, false) PobImpl();
}
