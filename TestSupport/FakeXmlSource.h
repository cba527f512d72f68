// An XML source that answers every key with a document held as text, at once, inside
// startRequest; an empty text fails the request with "Could not find file".
#pragma once

#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PixXmlSource.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaText/Name.h"

#include <string>

// Acts as both source and request: configure hands back the object itself, so a second configure
// replaces the key and destination of the first. Call configure before startRequest, which copies
// the parsed root element into the destination given there. A requester must be set by then to
// hear the outcome; without one the document is still parsed and copied.
class FakeXmlSource final : public PixXmlSource, public PixTaskRequest
{
public:
    PixTaskRequest* configure(const StringId& key, PoXmlElement* destination) override
    {
        // A key without characters is kept as empty text, since a std::u16string cannot be
        // assigned from a null pointer.
        key_ = key.chars() != nullptr ? key.chars() : u"";
        destination_ = destination;
        ++configures;
        return this;
    }
    void invalidateXmlSource(const StringId&) override {}
    void releaseXmlSource() override {}

    void startRequest() override
    {
        PixRequester* requester = requester_;
        if (document.empty()) {
            if (requester != nullptr)
                requester->onRequestError(0, u"Could not find file");
            return;
        }
        PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain text(__FILE__, __LINE__);
        text.appendString(document.c_str());
        const bool parsed = doc->readFromTbufChain(text.getTbufChain());
        if (parsed)
            destination_->copyElement(__FILE__, __LINE__, doc->rootElement());
        // The copy above has to come first, because the root element is reached through this
        // document.
        doc->release();
        if (requester == nullptr)
            return;
        if (parsed)
            requester->onRequestComplete();
        else
            requester->onRequestError(0, u"Could not parse file as XML");
    }
    // Only counted: startRequest answers before it returns, so no work is left pending to stop.
    void cancelRequest() override { ++cancels; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"FakeXmlSource");
        return buffer.text();
    }

    std::u16string document;
    std::u16string key_;
    int configures = 0;
    int cancels = 0;

private:
    PoXmlElement* destination_ = nullptr;
    PixRequester* requester_ = nullptr;
};
