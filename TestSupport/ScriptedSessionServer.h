// A session-server fetcher whose answers the test scripts: each fetch is recorded (path and the
// two values) and, unless held, answered at once with the scripted outcome: XML text that is
// parsed (a parse failure is reported as a parse error), a read error, or a refusal to start.
//
//     ScriptedSessionServer server;
//     server.answer = u"<answer><visaddr>10.0.0.7:9000</visaddr></answer>";
//     cluster->setSessionServer(&server);
#pragma once

#include "DobClusterObject/PoxDobCluster.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "TxmlSources/XmlDocument.h"

#include <string>
#include <vector>

class ScriptedSessionServer final : public PixDobClusterSessionServer
{
public:
    struct Fetch
    {
        std::u16string path;
        int flags;
        int options;
        PixDobClusterSessionServerUser* user;
    };

    bool fetchXml(const WChar* path, PixDobClusterSessionServerUser* user, int flags, int options) override
    {
        if (refuse)
            return false;
        fetches.push_back({path != nullptr ? path : u"", flags, options, user});
        if (!hold)
            answerLast();
        return true;
    }
    // Answers the last fetch with the scripted outcome.
    void answerLast()
    {
        PixDobClusterSessionServerUser* user = fetches.back().user;
        if (!readError.empty()) {
            user->onSessionServerReadError(readError.c_str());
            return;
        }
        PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
        PoPrintableTbufChain text(TBUF_HERE);
        text.appendString(answer.c_str());
        if (doc->readFromTbufChain(text.getTbufChain()) && doc->rootElement() != nullptr) {
            user->onSessionServerParseComplete(doc, doc->rootElement());
            return;
        }
        doc->release();
        user->onSessionServerParseError(u"not XML", 1);
    }

    std::u16string answer;
    // Non-empty: fetches fail with this read error.
    std::u16string readError;
    bool hold = false;
    bool refuse = false;
    std::vector<Fetch> fetches;
};
