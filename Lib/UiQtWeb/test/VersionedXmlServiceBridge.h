// The page's service requests asked of a versioned XML service as the client's local host does:
// the answer reaches the page's stream after the request returned, through Qt's event loop.
#pragma once

#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PoTbufChain.h"
#include "UiWin32/FancyMonikerUrl.h"
#include "UiWin32/FancyStream.h"
#include "VersionedXmlService/VersionedXmlService.h"

#include "NarrowText.h"

#include <QTimer>

#include <memory>
#include <set>
#include <string>
#include <vector>

// Records every request in asked, hands those for VersionedXmlSvc to a session made by service,
// and passes the answer to the stream from a zero-delay timer. live_ holds the streams still
// waiting: a stream leaves it on cancel or on delivery, so a late or second answer finds nothing
// to call. service must be set before the first accepted request, and the bridge must outlive its
// timers.
class VersionedXmlServiceBridge final : public PiFancyRequester
{
public:
    VersionedXmlServiceFactory* service = nullptr;
    std::vector<std::string> asked;

    bool startRequest(const FancyMonikerUrl& url, FancyStream* stream) override
    {
        asked.push_back(NarrowText(url.service.c_str()) + "/" + NarrowText(url.command.c_str()));
        if (url.service != u"VersionedXmlSvc")
            return false;
        live_.insert(stream);
        auto fetch = std::make_unique<Fetch>(this, stream);
        fetch->query.setQueryString(url.query.c_str());
        PixAvManSession* session = service->newAvManSession();
        session->setCommand(url.command.c_str());
        session->setQuery(&fetch->query);
        session->setRequester(fetch.get());
        // The session holds raw pointers to the query and the Fetch, so fetches_ keeps each Fetch
        // until the bridge itself goes.
        fetches_.push_back(std::move(fetch));
        session->startRequest();
        return true;
    }
    void cancelRequest(FancyStream* stream) override { live_.erase(stream); }

private:
    struct Fetch final : PixAvManRequester
    {
        Fetch(VersionedXmlServiceBridge* b, FancyStream* s) : bridge(b), stream(s) {}
        void onAvManRequestResult(PoTbufChain* answer, int) override
        {
            // Two bytes of UTF-16 need at most three in UTF-8: a chain length of 10 gives 16 bytes
            // of room.
            std::string text(static_cast<size_t>(answer->chainLength()) * 3 / 2 + 1, '\0');
            text.resize(answer->extractUtf8(text.data(), static_cast<u32>(text.size())));
            answer->deleteMe(TBUF_HERE);
            deliver(text);
        }
        void onAvManRequestError(const WChar*, int, int) override { deliver(std::string()); }
        void deliver(const std::string& text)
        {
            VersionedXmlServiceBridge* b = bridge;
            FancyStream* s = stream;
            QTimer::singleShot(0, [b, s, text] {
                if (b->live_.erase(s) == 0)
                    return;
                // Errors arrive here as empty text, so an empty answer counts as a failure too.
                if (text.empty())
                    s->onFailure();
                else
                    s->onServiceAnswer(text);
            });
        }
        VersionedXmlServiceBridge* bridge;
        FancyStream* stream;
        PoxHttpQuery query;
    };

    std::set<FancyStream*> live_;
    std::vector<std::unique_ptr<Fetch>> fetches_;
};
