// The briefcase's cache file form and its checks.
#include "Pob/PobCache.h"

#include "PobMessage/Pob.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/StdlibU.h"

#include <string_view>

namespace {

const WChar* const kChecksumTag = u"txmlChecksum";

template <class F>
void ForEachPobChild(const PoXmlElement* root, F&& f)
{
    for (const PoXmlElement* c = root->firstChild(); c; c = c->nextSibling()) {
        const WChar* tag = c->tag();
        if (tag && std::u16string_view(tag) == u"Pob")
            f(c);
    }
}

PoXmlElement* DirectChecksumChild(const PoXmlElement* root)
{
    for (PoXmlElement* c = root->firstChild(); c; c = c->nextSibling()) {
        const WChar* tag = c->tag();
        if (tag && std::u16string_view(tag) == kChecksumTag)
            return c;
    }
    return nullptr;
}

} // namespace

std::u16string PobCacheFileName(u64 pilot)
{
    WChar name[64];
    SnprintfU(name, 64, u"%llu_pobCache.xml", static_cast<unsigned long long>(pilot));
    return name;
}

u32 PobCacheChecksum(const PoXmlElement* root) { return root->checksum(0); }

u64 PobAnswerFullDigest(const PoXmlElement* root)
{
    u64 digest = 0;
    ForEachPobChild(root, [&](const PoXmlElement* element) {
        PoxPob* record = NewPob();
        record->readFromXml(element);
        record->setRunMode(RunModeOperating);
        digest = record->pob()->calculateFullDigest(digest);
        record->pob()->releasePob();
    });
    return digest;
}

u64 PobAnswerPoidSum(const PoXmlElement* root)
{
    u64 sum = 0;
    ForEachPobChild(root, [&](const PoXmlElement* element) {
        u64 poid = 0;
        if (element->searchTreeForNumericValue(u"Poid", &poid, -1))
            sum += poid;
    });
    return sum;
}

PobCacheCheck AcceptPobCache(PoXmlElement* root, u32* checksum, u64* fullDigest)
{
    const u32 computed = PobCacheChecksum(root);
    u64 stored = 0;
    if (!root->searchTreeForNumericValue(kChecksumTag, &stored, -1))
        return PobCacheCheck::NoChecksum;
    if (stored > 0xffffffffull || stored != computed)
        return PobCacheCheck::Mismatch;
    PoXmlElement* child = DirectChecksumChild(root);
    if (!child)
        return PobCacheCheck::NotDirectChild;
    const u64 digest = PobAnswerFullDigest(root);
    root->removeChild(child, true);
    if (checksum)
        *checksum = computed;
    if (fullDigest)
        *fullDigest = digest;
    return PobCacheCheck::Accepted;
}

u32 SealPobCacheAnswer(PoXmlElement* root)
{
    // The sum is taken over the tree as the file will give it back: a tree built in memory may
    // hold forms that print as plain values (a "cdata" child prints as its text), which would
    // otherwise make every cache written from it fail its check on the next read.
    u32 sum = PobCacheChecksum(root);
    if (PoTbufChain* text = root->tbufChain(__FILE__, __LINE__, true, true, false)) {
        PoXmlDocument* reread = NewXmlDocument(__FILE__, __LINE__);
        if (reread->readFromTbufChain(text) && reread->rootElement())
            sum = PobCacheChecksum(reread->rootElement());
        reread->release();
    }
    NewXmlElement(root, kChecksumTag, u"%u", sum);
    return sum;
}
