// The versioned XML service reading requests: command names, "Oid", "LastVer", "nocache" and
// "noblock" from the query, against commands registered for every doid or for one, versioned or
// not, whose provider answers, says the data is unavailable or holds the request.
//
// Input: byte 0 holds flags (1: "c" is versioned, 2: "d" is for doid 5 only, 4-8: the provider's
// mode, 16: authentication required). The rest is lines: "!c" or "!d" announces new data, "~"
// lets the time-out pass, "-" releases the held requests as unavailable, "+" answers them, any
// other line is a request "command?query". Every request is answered exactly once: at once, on
// an announcement, at its time-out, or when the service goes away; answers are well-formed.
#include "VersionedXmlService/VersionedXmlService.h"

#include "AvManAnswerRecorder.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/XmlDocument.h"
#include "VirtualQueue.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Text = std::u16string;

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

class Provider final : public PixVersionedXmlUser
{
public:
    enum Mode
    {
        Now,
        Unavailable,
        Hold,
        Empty,
    };
    void requestXmlData(PixVersionedXmlServiceMan* manager, VersionedXmlCommand*, VersionedXmlOpenRequest* request,
                        u64, PoxHttpQuery*) override
    {
        switch (mode) {
        case Now: {
            PoPrintableTbufChain text(TBUF_HERE);
            text.appendString(u"<d>1</d>");
            PoXmlDocument* doc = NewXmlDocument(__FILE__, __LINE__);
            Require(doc->readFromTbufChain(text.getTbufChain()));
            manager->onRequestedXmlDataReady(request, doc);
            doc->release();
            break;
        }
        case Unavailable:
            manager->onRequestedXmlDataUnavailable(request);
            break;
        case Hold:
            // An announcement asks again for a request the provider already holds.
            if (std::find(held.begin(), held.end(), request) == held.end())
                held.push_back(request);
            break;
        case Empty:
            manager->onRequestedXmlDataReady(request, nullptr);
            break;
        }
    }
    // Held requests are answered before anything else can end them; an unavailable answer to a
    // versioned command leaves the request waiting, not held.
    void release(PixVersionedXmlServiceMan* manager, bool answer)
    {
        std::vector<VersionedXmlOpenRequest*> now;
        now.swap(held);
        for (VersionedXmlOpenRequest* r : now) {
            if (answer)
                manager->onRequestedXmlDataReady(r, nullptr);
            else
                manager->onRequestedXmlDataUnavailable(r);
        }
    }
    Mode mode = Now;
    std::vector<VersionedXmlOpenRequest*> held;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    static const bool enabled = (FidEnableFidsInThread(), true);
    (void)enabled;
    const unsigned flags = data[0];
    std::vector<Text> lines;
    {
        Text all(data + 1, data + size);
        size_t at = 0;
        for (;;) {
            const size_t end = all.find(u'\n', at);
            lines.push_back(Text(all.substr(at, end == Text::npos ? Text::npos : end - at).c_str()));
            if (end == Text::npos || lines.size() >= 64)
                break;
            at = end + 1;
        }
    }

    std::vector<std::unique_ptr<PoxHttpQuery>> queries;
    std::vector<std::unique_ptr<AvManAnswerRecorder>> answers;
    {
        VirtualQueue vq;
        Provider provider;
        provider.mode = static_cast<Provider::Mode>((flags >> 2) & 3);
        VersionedXmlServiceFactory factory;
        factory.setEventQueue(vq.queue());
        factory.setAuthenticationRequired(flags & 16);
        VersionedXmlCommand* c = factory.registerCommand(&provider, flags & 1, GetStringId(u"c"), 0);
        VersionedXmlCommand* d = factory.registerCommand(&provider, true, GetStringId(u"d"), flags & 2 ? 5 : 0);
        for (const Text& line : lines) {
            if (line == u"!c" || line == u"!d") {
                factory.onNewXmlDataAvailable(line == u"!c" ? c : d);
                continue;
            }
            if (line == u"~") {
                // A provider answers what it holds before the time-out ends the request.
                provider.release(&factory, false);
                vq.advance(VersionedXmlServiceFactory::RequestTimeout + 1.0);
                continue;
            }
            if (line == u"-" || line == u"+") {
                provider.release(&factory, line == u"+");
                continue;
            }
            const size_t mark = line.find(u'?');
            const Text command = line.substr(0, mark);
            auto query = std::make_unique<PoxHttpQuery>();
            query->setQueryString(mark == Text::npos ? u"" : line.substr(mark + 1).c_str());
            answers.push_back(std::make_unique<AvManAnswerRecorder>());
            PixAvManSession* session = factory.newAvManSession();
            session->setAuthDoid(flags & 32 ? DoidRoot : DoidNull);
            session->setCommand(command.c_str());
            session->setQuery(query.get());
            session->setRequester(answers.back().get());
            queries.push_back(std::move(query));
            if (PixRequest* request = session->request())
                request->startRequest();
            else
                session->startRequest();
            for (const auto& a : answers)
                Require(a->answers <= 1);
        }
        // Held requests end before their provider goes.
        provider.release(&factory, false);
    }
    for (const auto& a : answers) {
        Require(a->answers == 1);
        Require(!a->text.empty() || !a->error.empty());
    }
    return 0;
}
