// The common part of a page service's session: keeps the request's method, command, query and
// requester, drops any body, and answers once, releasing itself before the requester hears.
#pragma once

#include "AvMan/PixAvManSession.h"
#include "HttpQuery/PixStringMap.h"
#include "Tbuf/PoTbufChain.h"

#include <string>

class AvManPageSession : public PixAvManSession
{
public:
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command ? command : u""; }
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override { TbufChainDelete(body, TBUF_HERE); }
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void releaseSession() override { delete this; }

protected:
    virtual ~AvManPageSession() = default;

    // The answer; the session is gone afterwards.
    void answerChain(PoTbufChain* answer, int type)
    {
        PixAvManRequester* requester = requester_;
        delete this;
        if (requester)
            requester->onAvManResult(answer, type);
        else
            TbufChainDelete(answer, TBUF_HERE);
    }
    // An error with code -1; the session is gone afterwards.
    void fail(const WChar* text)
    {
        PixAvManRequester* requester = requester_;
        delete this;
        if (requester)
            requester->onAvManRequestError(text, -1, 0);
    }
    const WChar* queryValue(const WChar* key) const { return query_ ? query_->value(key) : nullptr; }
    bool queryHasKeys() const { return query_ && query_->numKeys() > 0; }

    u64 authDoid_ = DoidNull;
    int method_ = 1;
    std::u16string command_;
    PixStringMap* query_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
};
