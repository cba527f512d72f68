/*
 * Opens web pages through a replaceable open function, if possible by way of a ticket address
 * built from the stored login texts. openNamedUrl has the generator build an address and passes it
 * to openUrl, which tries the ticket form first and falls back to the plain address. Both return 0
 * when a page was opened and 1 otherwise.
 */
#include "Im/ImUrlOpener.h"

#include "HttpQuery/HttpQueryFunctions.h"
#include "LogApi/Log.h"
#include "UiWin32/Win32UiFunctions.h"
#include "Unicode/UniString.h"
#include "Url/PoxUrlGenerator.h"
#include "ZamtaCore/StringId.h"

static LogFacilityHandle sLog(u"ImApp");

namespace {

// Only the text is folded to lower case, so the prefix must be given in lower case. A text shorter
// than the prefix fails at its terminator and is not read beyond it: "ht" stops at index 2.
bool StartsWithNoCase(const WChar* text, const char* prefix)
{
    for (; *prefix != 0; ++prefix, ++text) {
        WChar c = *text;
        if (c >= u'A' && c <= u'Z')
            c = static_cast<WChar>(c - u'A' + u'a');
        if (c != static_cast<WChar>(*prefix))
            return false;
    }
    return true;
}

bool PlatformOpen(const WChar* url)
{
    if (!ImIsWebUrl(url))
        return false;
    PlatformDefaultUiLaunchBrowser(url);
    return true;
}

void Wipe(std::u16string& text)
{
    for (char16_t& c : text)
        *static_cast<volatile char16_t*>(&c) = 0;
    // Emptying matters as well as zeroing: an empty login name is what turns tickets off in
    // openUrl.
    text.clear();
}

UniString QueryEncoded(const std::u16string& text)
{
    return UrlQueryEncodeToUniString(text.c_str(), text.size());
}

}  // namespace

bool ImIsWebUrl(const WChar* url)
{
    return url != nullptr && (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://"));
}

// Null selects the platform's launch, so openUrl can call open_ without testing it.
ImUrlOpener::ImUrlOpener(ImBrowserOpen open) : open_(open != nullptr ? open : PlatformOpen) {}

ImUrlOpener::~ImUrlOpener()
{
    Wipe(loginName_);
    Wipe(secondText_);
}

void ImUrlOpener::setLoginTexts(const WChar* name, const WChar* second)
{
    // The old characters are zeroed before assigning, since an assignment may move to a new buffer
    // and leave them behind. The arguments must therefore not point into the stored texts. A null
    // argument leaves its text empty.
    Wipe(loginName_);
    Wipe(secondText_);
    if (name != nullptr)
        loginName_ = name;
    if (second != nullptr)
        secondText_ = second;
}

int ImUrlOpener::openUrl(const WChar* url, bool withTicket)
{
    if (url == nullptr)
        return 1;
    if (withTicket && !loginName_.empty() && generator_ != nullptr) {
        const UniString name = QueryEncoded(loginName_);
        const UniString second = QueryEncoded(secondText_);
        const UniString page = UrlQueryEncodeToUniString(url, 0);
        StringId ticketUrl;
        if (generator_->getUrl(&ticketUrl, u"GenTicketSsl", name, second, page) == 0 && !ticketUrl.isNull()) {
            // The ticket travels in the query; the log shows the address without it.
            std::u16string shown = ticketUrl.chars();
            // For "page?n=a" the query starts at 4 and the log shows "page"; without a question
            // mark the address is logged whole.
            const size_t query = shown.find(u'?');
            if (query != std::u16string::npos)
                shown.resize(query);
            ZLOG(sLog, 4, u"UrlBrowserOpenerViaQt::openUrl - opening %s\n", shown.c_str());
            if (open_(ticketUrl.chars()))
                return 0;
        }
    }
    // Reached without a login name or generator, when no ticket address was built, and when
    // opening the ticket address failed.
    return open_(url) ? 0 : 1;
}

int ImUrlOpener::openNamedUrl(const WChar* linkName, const WChar* argument)
{
    if (generator_ == nullptr || linkName == nullptr)
        return 1;
    StringId built;
    const Result result = argument != nullptr ? generator_->getUrl(&built, linkName, argument)
                                              : generator_->getUrl(&built, linkName);
    if (result != 0 || built.isNull())
        return 1;
    // The built address is opened with a ticket whenever a login name is stored.
    return openUrl(built.chars(), true);
}
