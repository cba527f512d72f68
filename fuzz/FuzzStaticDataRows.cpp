// Rows of the data-driven texts' static data (UTF-8 XML): reading them never fails unsafely, and
// every format they leave behind formats within its buffer, whatever the arguments.
#include "DataDriven/DataDrivenSprintf.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "UnicodeApi/UnicodeFunctions.h"

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static _dataDrivenSprintfHandle* const registered[] = {
        RegisterDataDrivenSprintfHandle(u"Fuzz: $a and $b", u"a=%s&b=%d"),
        RegisterDataDrivenSprintfHandle(u"Fuzz: plain", u""),
    };
    std::vector<WChar> text(size + 1, 0);
    const u32 n = ConvertUtf8ToWchar(text.data(), static_cast<u32>(size), reinterpret_cast<const char*>(data),
                                     static_cast<u32>(size));
    text.resize(n);
    PoPrintableTbufChain chain(__FILE__, __LINE__);
    text.push_back(0);
    chain.appendString(text.data());
    PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
    PoTbufChain* body = chain.getTbufChain();
    if (body != nullptr && doc->readFromTbufChain(body)) {
        // Unregistered rows are added while the table is small, so that their formats run too.
        const bool onlyRegistered = DataDrivenSprintfTable().size() > 4096;
        for (const PoXmlElement* row = doc->rootElement()->firstChild(); row != nullptr; row = row->nextSibling())
            DataDrivenSprintfReadRow(row, onlyRegistered);
        DataDrivenSprintfReadRow(doc->rootElement(), onlyRegistered);
    }
    doc->release();

    PoxHttpQuery args;
    args.setValue(u"a", u"alpha", true);
    args.setValue(u"b", u"12", true);
    WChar out[64];
    for (_dataDrivenSprintfHandle* h : registered) {
        DataDrivenSnprintfU(out, sizeof out / sizeof out[0], h, args);
        DataDrivenSubstitute(out, sizeof out / sizeof out[0], h->shortDescription.chars(), args, DataDrivenEscape::Url);
    }
    return 0;
}
