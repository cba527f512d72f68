#include "Client/ClientLoginBrowser.h"

#include "Client/ClientLoginGuiPeers.h"
#include "EventApi/PiEventQueue.h"
#include "HttpQuery/HttpQueryFunctions.h"
#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/SecretMemory.h"
#include "ZamtaProcessApi/ZamtaRootPath.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"ClientLoginBrowser");

constexpr size_t UrlMax = 999;

std::u16string Lower(std::u16string text)
{
    for (WChar& c : text)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<WChar>(c + 32);
    return text;
}

// The URL up to its query.
std::u16string WithoutQuery(const WChar* url)
{
    std::u16string text = url != nullptr ? url : u"";
    const size_t at = text.find_first_of(u"?#");
    return at == std::u16string::npos ? text : text.substr(0, at);
}

// An https URL, or an http URL to this machine.
bool MayCarryCredentials(const WChar* url)
{
    const std::u16string text = Lower(url != nullptr ? url : u"");
    if (text.rfind(u"https://", 0) == 0)
        return true;
    if (text.rfind(u"http://", 0) != 0)
        return false;
    const size_t start = 7;
    size_t end = text.find_first_of(u"/?#", start);
    if (end == std::u16string::npos)
        end = text.size();
    std::u16string host = text.substr(start, end - start);
    if (host.find(u'@') != std::u16string::npos)
        return false;
    if (host.rfind(u"[::1]", 0) == 0)
        return true;
    const size_t colon = host.find(u':');
    if (colon != std::u16string::npos)
        host.resize(colon);
    return host == u"localhost" || host.rfind(u"127.", 0) == 0;
}

class ClientLoginBrowser final : public PoxClientLoginBrowser, public PixBrowserWindowListener, public PiEventHandler
{
public:
    ~ClientLoginBrowser() override { stopOperating(); }

    void setLoginPageUrl(const WChar* url) override { url_ = url != nullptr ? url : u""; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setWindowMaker(PixBrowserWindowMaker* maker) override { maker_ = maker; }

    void startOperating() override
    {
        if (maker_ == nullptr || window_ != nullptr)
            return;
        int width = 0;
        int height = 0;
        maker_->viewportSize(&width, &height);
        window_ = maker_->newBrowserWindow(0, 0, width, height, false, this);
        if (window_ != nullptr)
            window_->navigate(url_.c_str());
    }
    void stopOperating() override
    {
        cancelEvent();
        if (window_ != nullptr) {
            PixBrowserWindow* window = window_;
            window_ = nullptr;
            window->releaseBrowserWindow();
        }
    }
    void clearConfiguredState() override
    {
        cancelEvent();
        queue_ = nullptr;
        url_.clear();
        waitingToShow_ = false;
    }

    void showClientLoginBrowser(bool show) override
    {
        ZLOG(sLog, 5, u"ClientLoginBrowser::showClientLoginBrowser: %d\n", show ? 1 : 0);
        cancelEvent();
        if (show) {
            waitingToShow_ = true;
            if (queue_ != nullptr)
                event_ = queue_->addEventWithDelay(this, ClientLoginBrowserFallbackSeconds);
            if (window_ != nullptr)
                window_->reload();
        } else {
            waitingToShow_ = false;
            if (window_ != nullptr)
                window_->setVisible(false);
        }
    }

    void navigateToLogin(const WChar* baseUrl, const WChar* avName, u64 doid, const WChar* password) override
    {
        if (!MayCarryCredentials(baseUrl)) {
            ZLOG(sLog, 3, u"ClientLoginBrowser::navigateToLogin: refusing to send credentials to %s\n",
                 WithoutQuery(baseUrl).c_str());
            return;
        }
        const std::u16string name = UrlQueryEncode(avName != nullptr ? avName : u"", 0);
        std::u16string secret = UrlQueryEncode(password != nullptr ? password : u"", 0);
        WChar url[UrlMax + 1];
        SnprintfU(url, UrlMax + 1, u"%s?avname=%s&%s=%llu&password=%s&sendAsLoginData=1&loginOverride=1", baseUrl,
                  name.c_str(), u"avdoid", static_cast<unsigned long long>(doid), secret.c_str());
        SecretWipe(secret.data(), secret.size() * sizeof(WChar));
        cancelEvent();
        if (window_ != nullptr)
            window_->navigate(url);
        SecretWipe(url, sizeof url);
    }

    bool onBeforeNavigate(const WChar*) override { return true; }
    void onNavigateCompleted(const WChar* url) override
    {
        ZLOG(sLog, 5, u"ClientLoginBrowser::onNavigateCompleted: url %s\n", WithoutQuery(url).c_str());
        if (!waitingToShow_)
            return;
        cancelEvent();
        waitingToShow_ = false;
        if (window_ != nullptr)
            window_->setVisible(true);
    }

    void onEvent(unsigned) override
    {
        event_ = EventIdNull;
        WChar page[UrlMax + 1];
        SnprintfU(page, UrlMax + 1, u"%s/%s", ZamtaRootPath(), u"resources/outzamta/nologinpage.html");
        if (window_ != nullptr)
            window_->navigate(page);
    }
    Name name() override { return Name(u"ClientLoginBrowser"); }

private:
    void cancelEvent()
    {
        if (event_ != EventIdNull && queue_ != nullptr)
            queue_->removeEvent(event_);
        event_ = EventIdNull;
    }

    std::u16string url_;
    PixBrowserWindowMaker* maker_ = nullptr;
    PixBrowserWindow* window_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    unsigned event_ = EventIdNull;
    bool waitingToShow_ = false;
};

}  // namespace

PoxClientLoginBrowser* NewClientLoginBrowser()
{
    return ZAMTA_NEW_TAG("ClientLoginBrowser", SystemNew, false) ClientLoginBrowser;
}
