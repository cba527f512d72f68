// Helpers of the document and source tests: chains from text, a recording document user and a
// canonical dump of element trees.
#pragma once

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "XmlTestSupport.h"
#include "ZamtaRequestApi/Request.h"

#include <string>
#include <vector>

// A chain of the UTF-16 text (low byte first); null for the empty text.
inline PoTbufChain* Utf16Chain(const std::u16string& text)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    out.appendString(text.c_str());
    return out.getTbufChain();
}

// A chain of the bytes; null when there are none.
inline PoTbufChain* ByteChain(const std::string& bytes)
{
    PoPrintableTbufChain out(__FILE__, __LINE__);
    if (!bytes.empty())
        out.appendData(bytes.data(), static_cast<u32>(bytes.size()));
    return out.getTbufChain();
}

inline std::u16string FromUtf8(const std::string& text)
{
    std::u16string out(text.size() + 1, u'\0');
    out.resize(Utf8ToWchars(out.data(), out.size(), text.c_str()));
    return out;
}

// E(tag){name=value,...}[children] with cdata children as T(text); values as "=text".
inline void DumpTo(const PoXmlElement* e, std::string& out)
{
    if (e->isCdata()) {
        out += "T(" + U8(e->stringValue()) + ")";
        return;
    }
    out += "E(" + U8(e->tag()) + ")";
    if (e->numAttributes()) {
        out += "{";
        StringId name;
        const WChar* value = nullptr;
        for (u32 i = 0; e->nthAttribute(i, &name, &value); ++i)
            out.append(i ? "," : "").append(U8(name.chars())).append("=").append(U8(value));
        out += "}";
    }
    if (e->stringValue())
        out.append("=").append(U8(e->stringValue()));
    if (e->firstChild()) {
        out += "[";
        for (const PoXmlElement* c = e->firstChild(); c; c = c->nextSibling())
            DumpTo(c, out);
        out += "]";
    }
}

inline std::string Dump(const PoXmlElement* e)
{
    if (!e)
        return "(none)";
    std::string out;
    DumpTo(e, out);
    return out;
}

// Records what a document tells its user, in order; optionally releases the document inside a
// chosen callback.
class RecordingUser final : public PiXmlDocumentUser
{
public:
    struct Event
    {
        std::string kind;  // "complete", "readError" or "parseError"
        std::string text;  // error text, or the dump of the root
        u32 line = 0;
        int refCount = 0;  // the document's count during the call (when known)
    };

    void onParseComplete(PoXmlDocument* document, PoXmlElement* root) override
    {
        events.push_back({"complete", Dump(root), 0, document->referenceCount()});
        if (takeRoots && root) {
            roots.push_back(root);
        }
        if (releaseOn == "complete")
            releaseNow();
    }
    void onXmlDocumentReadError(const WChar* text) override
    {
        events.push_back({"readError", U8(text), 0, 0});
        if (releaseOn == "readError")
            releaseNow();
    }
    void onParseError(const WChar* text, u32 line) override
    {
        events.push_back({"parseError", U8(text), line, document ? document->referenceCount() : 0});
        if (releaseOn == "parseError")
            releaseNow();
    }

    void releaseNow()
    {
        if (document) {
            document->release();
            document = nullptr;
        }
    }

    ~RecordingUser()
    {
        for (PoXmlElement* r : roots)
            r->deleteMe();
    }

    std::vector<Event> events;
    std::string releaseOn;
    PoXmlDocument* document = nullptr;
    bool takeRoots = false;  // the user owns roots handed over in continuous mode
    std::vector<PoXmlElement*> roots;
};

class RecordingRequester final : public PixRequester
{
public:
    void onRequestComplete() override { events.push_back("complete"); }
    void onRequestError(int code, const WChar* text) override
    {
        events.push_back("error " + std::to_string(code) + " " + U8(text));
    }
    std::vector<std::string> events;
};
