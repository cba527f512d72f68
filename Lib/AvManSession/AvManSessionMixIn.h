// The common part of local-service sessions: keeps what the host sets, answers errors as the
// services' XML error document, and frees the session when it is finished. A derived session
// gives startRequest (and, when it can be cancelled while running, request()).
#pragma once

#include "AvMan/PixAvManSession.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaBase/ZamtaBase.h"

#include <algorithm>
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

    // Whether the request came from this process (no peer) or from this machine's loopback.
    bool peerIsLocal() const;

    // Appends formatted text to a page being built (outside text goes through the arguments).
    template <PrintfArgument... A>
    static void AppendPage(std::u16string& page, const WChar* format, const A&... args)
    {
        WChar line[8192];
        const int n = SnprintfU(line, ZAMTA_ARRAY_COUNT(line), format, args...);
        if (n > 0)
            page.append(line, std::min<size_t>(static_cast<size_t>(n), ZAMTA_ARRAY_COUNT(line) - 1));
    }

    // The handler of the command in a table ending with an entry without a name: exact,
    // case-sensitive names; null when none matches.
    template <class Session>
    struct Command
    {
        const WChar* name;
        void (Session::*handler)();
    };
    template <class Session>
    static void (Session::*FindCommand(const Command<Session>* table, const std::u16string& command))()
    {
        for (; table->name != nullptr; ++table) {
            if (command == table->name)
                return table->handler;
        }
        return nullptr;
    }

    // The start of an admin session: drops the body, refuses peers that are not local, then runs
    // the main page for the empty command, the table's handler, or answers
    // "<sessionName>: bad command, <command>" (escaped) as an error.
    template <class Session>
    void dispatchAdminCommand(Session* self, const Command<Session>* table, void (Session::*mainPage)(),
                              const WChar* sessionName)
    {
        dropBody();
        if (!peerIsLocal()) {
            sendRequestError(StaticBufPrintfU(u"%s: local requests only", sessionName));
            return;
        }
        if (command_.empty()) {
            (self->*mainPage)();
            return;
        }
        if (auto handler = FindCommand(table, command_)) {
            (self->*handler)();
            return;
        }
        sendBadCommand(sessionName);
    }
    void dropBody();
    void sendBadCommand(const WChar* sessionName);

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
