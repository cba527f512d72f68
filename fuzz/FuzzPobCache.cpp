// The briefcase cache reader: UTF-8 bytes parsed as the cache file is, then checked; an accepted
// tree is sealed again and must be accepted with the same checksum.
#include "Pob/PobCache.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <cstdlib>

namespace {

class User final : public PiXmlDocumentUser
{
public:
    void onParseComplete(PoXmlDocument*, PoXmlElement* root) override
    {
        if (!root)
            return;
        PobAnswerPoidSum(root);
        u32 sum = 0;
        u64 full = 0;
        if (AcceptPobCache(root, &sum, &full) != PobCacheCheck::Accepted)
            return;
        if (SealPobCacheAnswer(root) != sum)
            std::abort();
        u32 again = 0;
        if (AcceptPobCache(root, &again, nullptr) != PobCacheCheck::Accepted || again != sum)
            std::abort();
    }
    void onXmlDocumentReadError(const WChar*) override { std::abort(); }
    void onParseError(const WChar*, u32) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 65536)
        return 0;
    PoPrintableTbufChain out(__FILE__, __LINE__);
    if (size)
        out.appendData(data, static_cast<u32>(size));
    PoTbufChain* chain = out.getTbufChain();
    if (!chain)
        chain = MakeTbufChain(0, __FILE__, __LINE__);
    User user;
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    document->setXmlDocumentUser(&user);
    document->onReadComplete(nullptr, 0, chain);
    document->release();
    return 0;
}
