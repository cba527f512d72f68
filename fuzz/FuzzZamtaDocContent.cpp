// A document's stored content file and its answer check: the input (bytes widened to UTF-16
// units) parsed as XML and read into a text and a number element; then, split at its first NUL,
// matched as a list of correct answers against an answer.
#include "Fid/Fid.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaDoc/PixZamtaDocElement.h"
#include "ZamtaDoc/ZamtaDocContent.h"

#include <string>

namespace {

PixZamtaDocElement* Element(const WChar* name, bool numeric)
{
    PoxZamtaDocElement* made = NewZamtaDocElement();
    made->setName(name);
    if (numeric)
        made->setNumericLimits(-5, 5);
    else
        made->setMaxTextLength(10);
    made->setRunMode(RunModeOperating);
    return made->pixZamtaDocElement();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 65536)
        return 0;
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    const std::u16string text(data, data + size);

    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendString(text.c_str());
    if (PoTbufChain* chain = out.getTbufChain()) {
        PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
        if (doc->readFromTbufChain(chain) && doc->rootElement() != nullptr) {
            PixZamtaDocElement* elements[] = {Element(u"Greeting", false), Element(u"Score", true)};
            const ZamtaDocContent content = ReadZamtaDocContent(doc->rootElement(), elements, 2);
            if (elements[1]->numericValue() < -5 || elements[1]->numericValue() > 5)
                __builtin_trap();
            const WChar* greeting = elements[0]->textValue();
            if (greeting != nullptr && std::u16string(greeting).size() > 10)
                __builtin_trap();
            (void)content;
            for (PixZamtaDocElement* e : elements)
                e->release();
        }
        doc->release();
    }

    const size_t split = text.find(u'\0');
    const std::u16string correct = text.substr(0, split);
    const std::u16string answer = split == std::u16string::npos ? u"" : text.substr(split + 1);
    const bool matches = ZamtaDocAnswerMatches(correct.c_str(), answer.c_str());
    // A match is always a whole line, as long as the answer.
    if (matches) {
        const size_t length = std::u16string(answer.c_str()).size();
        bool found = false;
        for (size_t start = 0;;) {
            const size_t end = correct.find(u'\n', start);
            found = found || (end == std::u16string::npos ? correct.size() : end) - start == length;
            if (end == std::u16string::npos)
                break;
            start = end + 1;
        }
        if (!found)
            __builtin_trap();
    }
    return 0;
}
