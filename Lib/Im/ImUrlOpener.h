// Opens web pages for the messenger: with a login ticket when the user is signed on (the URL
// generator's "GenTicketSsl" address, built from the login name, the second login text and the
// page), else, or when that fails, the page itself. Only http and https pages open.
#pragma once

#include "ImBuddy/ImHubFaces.h"

#include <string>

// Opens a URL in the browser; false when it could not.
using ImBrowserOpen = bool (*)(const WChar* url);

class ImUrlOpener final : public PiImTicketUrlOpener
{
public:
    // open: the platform's browser launch for http and https when null.
    explicit ImUrlOpener(ImBrowserOpen open = nullptr);
    ~ImUrlOpener();
    ImUrlOpener(const ImUrlOpener&) = delete;
    ImUrlOpener& operator=(const ImUrlOpener&) = delete;

    int openUrl(const WChar* url, bool withTicket) override;
    int openNamedUrl(const WChar* linkName, const WChar* argument) override;
    void setTicketGenerator(PixUrlGenerate* generator) override { generator_ = generator; }
    void setLoginTexts(const WChar* name, const WChar* second) override;

private:
    ImBrowserOpen open_;
    PixUrlGenerate* generator_ = nullptr;
    std::u16string loginName_;
    std::u16string secondText_;
};

// True for a URL that begins with "http://" or "https://" (either case).
bool ImIsWebUrl(const WChar* url);
