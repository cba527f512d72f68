/*
 * Sends a session's final answer or error and ends the session with it. The senders take the
 * requester out of the session, delete the session through finish(), and then call the requester,
 * so a caller must not touch the session after any of them.
 */
#include "AvManSession/AvManSessionMixIn.h"

#include "Html/PoxHtmlPageBuilder.h"
#include "Http/HttpText.h"
#include "Tbuf/PoTbufChain.h"
#include "UnicodeApi/StdlibU.h"

AvManSessionMixIn::~AvManSessionMixIn()
{
    TbufChainDelete(body_, TBUF_HERE);
}

void AvManSessionMixIn::setTbufChain(PoTbufChain* body)
{
    TbufChainDelete(body_, TBUF_HERE);
    body_ = body;
}

void AvManSessionMixIn::sendErrorAnswer(int code, const WChar* text)
{
    const std::u16string escaped = HtmlEscape(text);
    sendAnswer(StaticBufPrintfU(u"<Answer>\n  <ErrorCode>%d</ErrorCode>\n  <ErrorDetails>%s</ErrorDetails>\n</Answer>\n",
                                code, escaped.c_str()),
               AvManResultXml);
}

// The text is read after finish(), so it must not be a string that belongs to this session.
void AvManSessionMixIn::sendAnswer(const std::u16string& text, int type)
{
    PixAvManRequester* requester = takeRequester();
    finish();
    if (requester)
        requester->onAvManResult(HttpChainFromBytes(text.data(), text.size() * sizeof(char16_t)), type);
}

void AvManSessionMixIn::sendRequestError(const WChar* text)
{
    PixAvManRequester* requester = takeRequester();
    // Copied before finish(), because the text may point into the session being deleted. Null
    // becomes an empty message.
    const std::u16string copy = text ? text : u"";
    finish();
    if (requester)
        requester->onAvManRequestError(copy.c_str(), -1, 0);
}

bool AvManSessionMixIn::peerIsLocal() const
{
    // 127.0.0.0/8: the first octet is the low byte.
    return peerHostAddr_ == 0 || (peerHostAddr_ & 0xFF) == 127;
}

void AvManSessionMixIn::dropBody()
{
    TbufChainDelete(takeBody(), TBUF_HERE);
}

void AvManSessionMixIn::sendBadCommand(const WChar* sessionName)
{
    std::u16string text;
    AppendPage(text, u"%s: bad command, %s", sessionName, HtmlEscape(command_.c_str()).c_str());
    sendRequestError(text.c_str());
}

void AvManSessionMixIn::finish()
{
    delete this;
}
