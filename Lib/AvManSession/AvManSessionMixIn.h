// The common part of local-service sessions: keeps what the host sets, answers errors as the
// services' XML error document, and frees the session when it is finished. A derived session
// gives startRequest (and, when it can be cancelled while running, request()).
#pragma once

#include "AvMan/PixAvManSession.h"
#include "ZamtaBase/ZamtaBase.h"

#include <string>

class ZAMTA_NETCLIENT_API AvManSessionMixIn : public PixAvManSession
{
public:
    void setAuthDoid(u64 doid) override { authDoid_ = doid; }
    void setMethod(int method) override { method_ = method; }
    void setCommand(const WChar* command) override { command_ = command ? command : u""; }
    void setQuery(PixStringMap* query) override { query_ = query; }
    void setTbufChain(PoTbufChain* body) override;
    void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
    void setPeerHostAddr(u64 hostAddr) override { peerHostAddr_ = hostAddr; }
    void releaseSession() override { finish(); }

    // "<Answer>\n  <ErrorCode>%d</ErrorCode>\n  <ErrorDetails>%s</ErrorDetails>\n</Answer>\n" (the
    // text escaped) as a final XML answer; then the session is finished.
    virtual void sendErrorAnswer(int code, const WChar* text);
    // A final answer of the type (the requester takes the text), then the session is finished.
    void sendAnswer(const std::u16string& text, int type);
    // An error for the requester (code -1, external flag off), then the session is finished.
    void sendRequestError(const WChar* text);
    // Frees the body and deletes the session.
    void finish();

protected:
    AvManSessionMixIn() = default;
    virtual ~AvManSessionMixIn();

    // The requester is dropped as the session finishes: take it first.
    PixAvManRequester* takeRequester()
    {
        PixAvManRequester* r = requester_;
        requester_ = nullptr;
        return r;
    }
    PoTbufChain* takeBody()
    {
        PoTbufChain* b = body_;
        body_ = nullptr;
        return b;
    }

    u64 authDoid_ = DoidNull;
    int method_ = 1;
    std::u16string command_;
    PixStringMap* query_ = nullptr;
    u64 peerHostAddr_ = 0;
    PoTbufChain* body_ = nullptr;
    PixAvManRequester* requester_ = nullptr;
};
