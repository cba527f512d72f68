// The sunlight file reader: the input read as a file's bytes into an XML document, and the
// parsed root read as a sunlight file.
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TerrainRen/SunlightFile.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"

#include <cstdlib>

namespace {

class User final : public PiXmlDocumentUser
{
public:
    // The document hands its parsed root here, and the checks run only when ReadSunlightFile
    // accepts it; a refused file is a normal outcome.
    void onParseComplete(PoXmlDocument*, PoXmlElement* root) override
    {
        SunlightFile file;
        if (ReadSunlightFile(root, u"fuzz.xml", &file)) {
            if (file.elements.empty() || file.elements.size() > SunlightMaxElements)
                std::abort();
            const int slices = file.xslices * file.yslices;
            for (const SunlightElement& e : file.elements) {
                // Size and position are tested as negated ranges so that a NaN, which fails every
                // comparison, aborts as well; size < 0.01f || size > 0.6f would let it pass.
                if (e.slice < 0 || e.slice >= slices || !(e.size >= 0.01f && e.size <= 0.6f) ||
                    !(e.position >= -1.0f && e.position <= 1.0f))
                    std::abort();
                float uv[4][2];
                // The coordinates are not looked at: the call is made for its own memory accesses,
                // and only after the slice is known to lie in the grid.
                SunlightSliceTexCoords(e.slice, file.xslices, file.yslices, uv);
            }
        }
    }
    void onXmlDocumentReadError(const WChar*) override {}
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
    // Empty input appends nothing, so an empty chain stands in when there is none.
    if (chain == nullptr)
        chain = MakeTbufChain(0, __FILE__, __LINE__);
    User user;
    PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
    document->setXmlDocumentUser(&user);
    document->onReadComplete(nullptr, 0, chain);
    document->release();
    return 0;
}
