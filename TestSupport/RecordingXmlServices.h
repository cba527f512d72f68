// A versioned XML service manager that records registrations and announcements; a test fetches
// the registered provider's document, kept as compact XML text ("" for no content).
#pragma once

#include "NarrowText.h"

#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The element printed with full end tags, without indentation.
inline std::string CompactXml(const PoXmlElement* e)
{
    PoTbufChain* chain = e->tbufChain(__FILE__, __LINE__, true, true, false);
    std::u16string text(TbufChainLength(chain) / 2, u'\0');
    chain->copyChainData(0, text.data(), static_cast<u32>(text.size() * 2));
    chain->deleteMe(TBUF_HERE);
    return NarrowText(text.c_str());
}

// Records registrations and announcements; a fetch's answer is kept as text ("" for none).
struct RecordingXmlServices final : PixVersionedXmlServiceMan
{
    VersionedXmlCommand* registerCommand(PixVersionedXmlUser* p, bool versioned, const StringId& command,
                                         u64 doid) override
    {
        provider = p;
        name = NarrowText(command.chars());
        this->versioned = versioned;
        this->doid = doid;
        return reinterpret_cast<VersionedXmlCommand*>(&commandToken);
    }
    void unregisterCommand(VersionedXmlCommand* c) override
    {
        EXPECT_EQ(c, reinterpret_cast<VersionedXmlCommand*>(&commandToken));
        provider = nullptr;
    }
    void onNewXmlDataAvailable(VersionedXmlCommand*) override { ++announcements; }
    void onRequestedXmlDataReady(VersionedXmlOpenRequest*, PoXmlDocument* document) override
    {
        answers.push_back(document != nullptr && document->rootElement() != nullptr ? CompactXml(document->rootElement())
                                                                                    : "");
    }
    void onRequestedXmlDataUnavailable(VersionedXmlOpenRequest*) override { answers.push_back("unavailable"); }

    // The page fetches "messageBarData".
    std::string fetch()
    {
        provider->requestXmlData(this, reinterpret_cast<VersionedXmlCommand*>(&commandToken),
                                 reinterpret_cast<VersionedXmlOpenRequest*>(&requestToken), 0, nullptr);
        return answers.back();
    }

    int commandToken = 0, requestToken = 0;
    PixVersionedXmlUser* provider = nullptr;
    std::string name;
    bool versioned = false;
    u64 doid = 99;
    int announcements = 0;
    std::vector<std::string> answers;
};

