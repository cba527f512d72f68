/*
 * Runs a playlist request as a chain of callbacks: resolveUrl splits the URL, a numeric host goes
 * straight to connect and a name goes through DNS first, sendRequest writes the GET, and doTbuf
 * gathers bytes until a socket state report makes readResponse interpret them. The socket and data
 * callbacks check state_, so a report from another phase has no effect. Failures meet in
 * cancelRequest. An ending sets the idle state and releases the connection before it calls the
 * user, because the user may start the next request from inside that call. Collaborators and URL
 * have to be set before resolveUrl.
 */
#include "Movie/MovieAsxDecoder.h"

#include "Dns/PiDnsResolver.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "LogApi/Log.h"
#include "Movie/MovieAsxResponse.h"
#include "Movie/MovieText.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoTbufChain.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "ZamtaText/Utf8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace
{
LogFacilityHandle sLog(u"MovieAsxDecoder");

// Limits checked after the port is cut from the host: 191 characters pass, 192 fail the request.
constexpr size_t HostMax = 191;
constexpr size_t PathMax = 191;

// Registers itself as socket user, receive sink, DNS requester and timer handler, so release must
// run before the object is deleted.
class MovieAsxDecoder final : public PoxMovieAsxDecoder,
                              public PiInetTcpSocketUser,
                              public PiTbufSink,
                              public PiDnsSingleResultRequester,
                              public PiEventHandler
{
public:
    MovieAsxDecoder()
    {
        ZLOG(sLog, 4, u"MovieAsxDecoder: creating 0x%x", MovieLogId(this));
        name_ = u"MovieAsxDecoder(not streaming)";
    }

    // --- Configuration ---
    void setInetStack(PiInetStack* stack) override { stack_ = stack; }
    void setDnsResolver(PiDnsResolver* resolver) override { resolver_ = resolver; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    // Only stored: host, path and port change when resolveUrl next parses it.
    void setUrl(const WChar* url) override { url_ = MovieBoundedText(url); }
    void setUser(PiMovieAsxUser* user) override { user_ = user; }
    int state() override { return state_; }
    const WChar* decoderName() override { return name_.c_str(); }
    const WChar* host() override { return host_.c_str(); }
    const WChar* path() override { return path_.c_str(); }
    int port() override { return port_; }
    void deleteMe() override
    {
        // Cleared first, so that nothing set off by the release can reach the user.
        user_ = nullptr;
        release();
        delete this;
    }

    void resolveUrl() override
    {
        release();
        response_.clear();
        name_ = MovieBoundedText((u"MovieAsxDecoder(reading from " + url_ + u")").c_str(), 127);
        state_ = MovieAsxResolving;
        // One timer, armed before the URL is checked, covers lookup, connection and answer
        // together. Without an event queue the request has no time limit.
        if (queue_ != nullptr)
            timer_ = queue_->addEventWithDelay(this, MovieAsxTimeoutSeconds);
        ZLOG(sLog, 4, u"resolveUrl: entering url %s for this 0x%x", url_.c_str(), MovieLogId(this));
        const std::u16string scheme = u"http://";
        if (url_.compare(0, scheme.size(), scheme) != 0) {
            ZLOG(sLog, 2, u"resolveUrl: tag=e7b77b66 MovieAsxDecoder: got non-HTTP URL: '%s'\n", url_.c_str());
            cancelRequest();
            return;
        }
        const std::u16string rest = url_.substr(scheme.size());
        const size_t slash = rest.find(u'/');
        host_ = rest.substr(0, slash);
        path_ = slash == std::u16string::npos ? u"/" : rest.substr(slash);
        port_ = 80;
        // Moves the port out of host_, so that the lookup and the Host header get the bare name.
        // "host:8080" leaves "host" and 8080; an empty port, a non-digit, more than five digits or
        // a value above 65535 fails the request.
        if (const size_t colon = host_.find(u':'); colon != std::u16string::npos) {
            const std::u16string digits = host_.substr(colon + 1);
            host_.resize(colon);
            long long value = 0;
            bool good = !digits.empty() && digits.size() <= 5;
            for (WChar c : digits) {
                good = good && c >= u'0' && c <= u'9';
                value = value * 10 + (c - u'0');
            }
            if (!good || value > 65535) {
                ZLOG(sLog, 2, u"resolveUrl: tag=5c302c83 MovieAsxDecoder: bad port number: %s\n", digits.c_str());
                cancelRequest();
                return;
            }
            port_ = static_cast<int>(value);
        }
        if (host_.empty() || host_.size() > HostMax || path_.size() > PathMax) {
            ZLOG(sLog, 2, u"resolveUrl: MovieAsxDecoder: host or path too long or missing: '%s'\n", url_.c_str());
            cancelRequest();
            return;
        }
        const InetAddr numeric = ParseInetAddr(host_.c_str());
        // Zero means the host is not a numeric address; any other value skips DNS.
        if (numeric != 0) {
            connect(numeric);
            return;
        }
        ZLOG(sLog, 4, u"resolveUrl: Resolving host %s...\n", host_.c_str());
        if (resolver_ == nullptr) {
            ZLOG(sLog, 2, u"resolveUrl:  -- has no dnsResolver, failing");
            cancelRequest();
            return;
        }
        PixRequest* query = resolver_->newSingleResultDnsRequest(host_.c_str(), this, DnsTypeA);
        if (query == nullptr) {
            cancelRequest();
            return;
        }
        // Stored before the start: if the answer comes inside startRequest, the callback clears
        // query_, and a later assignment would bring back a finished request.
        query_ = query;
        query->startRequest();
    }

    void cancelRequest() override
    {
        // State and resources are reset before the user is told, since the user may call
        // resolveUrl from asxReadFailed. Anything done after that call would hit the new request.
        state_ = MovieAsxIdle;
        ZLOG(sLog, 4, u"cancelRequest: entering this 0x%x", MovieLogId(this));
        release();
        if (user_ != nullptr)
            user_->asxReadFailed();
    }

    // --- DNS ---
    void onDnsResult(PixRequest*, const WChar* result) override
    {
        // The lookup has answered, so it is forgotten here; otherwise release would cancel a
        // finished request.
        query_ = nullptr;
        ZLOG(sLog, 4, u"onDnsResult: entering result %s this 0x%x", result, MovieLogId(this));
        const InetAddr address = ParseInetAddr(result);
        if (address == 0) {
            ZLOG(sLog, 2, u"onDnsResult: tag=80003177 Could not parse DNS result: %s\n", result);
            cancelRequest();
            return;
        }
        ZLOG(sLog, 4, u"onDnsResult: resolved %s as %s\n", host_.c_str(), result);
        connect(address);
    }
    void onDnsError(PixRequest*, int, const WChar* text) override
    {
        query_ = nullptr;
        ZLOG(sLog, 2, u"onDnsError: DNS error %s attempting to resolve %s\n", text, host_.c_str());
        cancelRequest();
    }

    // --- Time-out ---
    void onEvent(unsigned id) override
    {
        // An event of an earlier request carries another id and must not end the current one.
        if (id != timer_)
            return;
        // The event has fired, so clearing the id keeps release from removing it again.
        timer_ = 0;
        if (state_ == MovieAsxIdle)
            return;
        ZLOG(sLog, 2, u"resolveUrl: no answer from %s within %d s", host_.c_str(),
             static_cast<int>(MovieAsxTimeoutSeconds));
        cancelRequest();
    }

    // --- Connection ---
    Name tcpSocketUserName() override { return Name(u"MovieAsxDecoder"); }
    void onTcpSocketState(InetTcpSocket* socket, int connState) override
    {
        // A late report from a socket already replaced or dropped is ignored.
        if (socket != socket_)
            return;
        ZLOG(sLog, 4, u"onConnState: entering ConnState %d this 0x%x", connState, MovieLogId(this));
        if (state_ == MovieAsxConnecting) {
            // Opening is mere progress. Open sends the request, and any other state at this point
            // counts as a failed connection.
            if (connState == InetTcpStateOpening)
                return;
            if (connState == InetTcpStateOpen) {
                sendRequest();
                return;
            }
            ZLOG(sLog, 2, u"onConnState: Couldn't connect to server %s.\n", host_.c_str());
            cancelRequest();
        } else if (state_ == MovieAsxRequestSent) {
            // The request asks the server to close the connection after answering, so the next
            // state report is taken as the end of the answer, whatever state it names.
            readResponse();
        }
    }

    // --- Received data ---
    bool doTbuf(PoTbuf* tbuf) override
    {
        const u32 length = tbuf->length();
        if (state_ == MovieAsxRequestSent && !overflow_) {
            // An answer of exactly MovieAsxResponseMax bytes still fits. A block that would pass
            // the limit is dropped whole, and the flag makes the request fail below.
            if (response_.size() + length > MovieAsxResponseMax) {
                overflow_ = true;
            } else {
                const size_t at = response_.size();
                response_.resize(at + length);
                tbuf->copyData(0, response_.data() + at, length);
            }
        }
        // This sink owns the block it is handed and frees it on every path, also when the data is
        // ignored. It does so before the cancel, which deletes the socket.
        tbuf->deleteMe(TBUF_HERE);
        if (overflow_ && state_ == MovieAsxRequestSent) {
            ZLOG(sLog, 2, u"readResponse: the answer from %s is larger than %d bytes", host_.c_str(),
                 static_cast<int>(MovieAsxResponseMax));
            cancelRequest();
        }
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(u"MovieAsxDecoder"); }

private:

    void connect(InetAddr address)
    {
        // Set before the socket opens, so that a state report given during setOpen is handled as
        // part of connecting.
        state_ = MovieAsxConnecting;
        if (stack_ == nullptr) {
            ZLOG(sLog, 2, u"onConnState: Couldn't connect to server %s.\n", host_.c_str());
            cancelRequest();
            return;
        }
        socket_ = stack_->newTcpSocket();
        socket_->inetSocket()->setUser(this);
        socket_->inetSocket()->setReceiveSink(this);
        socket_->setRemoteAddr(address);
        socket_->setRemotePort(InetPortToNet(static_cast<u16>(port_)));
        // Opening comes last: user, sink, address and port must be in place, and socket_ must be
        // assigned for onTcpSocketState to accept the report.
        socket_->inetSocket()->setOpen(true);
    }

    void sendRequest()
    {
        ZLOG(sLog, 4, u"sendRequest: entering this 0x%x", MovieLogId(this));
        const std::u16string text = u"GET " + path_ + u" HTTP/1.0\r\nHost: " + host_ +
                                    u"\r\nUser-Agent: ZamtaMPEG/1.0\r\nAccept: */*\r\nConnection: close\r\n\r\n";
        std::vector<char> bytes(WcharsToUtf8NumBytes(text.c_str()) + 1);
        const size_t n = WcharsToUtf8(bytes.data(), bytes.size(), text.c_str());
        // Switched before sending, because doTbuf and onTcpSocketState only treat what arrives as
        // an answer in this state.
        state_ = MovieAsxRequestSent;
        overflow_ = false;
        PiTbufSink* out = socket_->inetSocket()->tbufSink();
        PoTbuf* tbuf = NewTbuf();
        size_t at = 0;
        while (at < n) {
            // The request is split into blocks of at most TbufBlockMaxPoolSize bytes, appended in
            // order; the last one holds the remainder.
            const u32 piece = static_cast<u32>(std::min<size_t>(TbufBlockMaxPoolSize, n - at));
            PiTbufBlock* block = NewTbufBlock(piece, TBUF_HERE);
            std::copy(bytes.data() + at, bytes.data() + at + piece, block->rwData());
            tbuf->addTail(block);
            at += piece;
        }
        // A sink that returns false leaves the buffer with the caller, so it is freed here, as it
        // is when there is no sink. After true it must not be touched.
        if (out == nullptr || !out->doTbuf(tbuf)) {
            tbuf->deleteMe(TBUF_HERE);
            ZLOG(sLog, 2, u"onConnState: Couldn't connect to server %s.\n", host_.c_str());
            cancelRequest();
        }
    }

    void readResponse()
    {
        // The encoding is taken from the whole answer, while only the first 2000 bytes are logged.
        // A character split at that cut affects the log alone.
        const bool latin1 = MovieAsxIsLatin1(response_);
        const std::u16string excerpt = MovieAsxWiden(response_.substr(0, 2000), latin1);
        ZLOG(sLog, 3, u"%s", excerpt.c_str());
        std::u16string url;
        std::u16string xml;
        const MovieAsxAnswer answer = MovieAsxDecodeResponse(response_, &url, &xml);
        // What the user needs now sits in the locals url and xml, which outlive the release and a
        // new request started from the callback.
        response_.clear();
        if (answer == MovieAsxAnswer::MediaUrl) {
            state_ = MovieAsxIdle;
            release();
            ZLOG(sLog, 4, u"onConnState: state PROTOCOL url %s this 0x%x", url.c_str(), MovieLogId(this));
            if (user_ != nullptr)
                user_->asxReadComplete(url.c_str());
            return;
        }
        if (answer == MovieAsxAnswer::Playlist) {
            state_ = MovieAsxIdle;
            release();
            // The document owns the root, so it is released only after the user's call returns. A
            // text that does not parse gives a null root and is reported as a failure.
            PoXmlDocument* document = NewXmlDocument(__FILE__, __LINE__);
            PoPrintableTbufChain chain(__FILE__, __LINE__);
            chain.appendString(xml.c_str());
            PoXmlElement* root = document->readFromTbufChain(chain.getTbufChain()) ? document->rootElement() : nullptr;
            ZLOG(sLog, 4, u"onConnState: state PROTOCOL xml %X this 0x%x", static_cast<const PoXmlElement*>(root),
                 MovieLogId(this));
            if (user_ != nullptr) {
                if (root != nullptr)
                    user_->asxXmlComplete(root);
                else
                    user_->asxReadFailed();
            }
            document->release();
            return;
        }
        // None of the markers: the request ends so that the queue moves on.
        ZLOG(sLog, 2, u"readResponse: no playlist or reference in the answer from %s", host_.c_str());
        cancelRequest();
    }

    // Drops the connection, the pending lookup and the time-out.
    void release()
    {
        if (timer_ != 0 && queue_ != nullptr)
            queue_->removeEvent(timer_);
        timer_ = 0;
        if (query_ != nullptr) {
            // The member is cleared before the cancel, so that a nested release does not cancel
            // the same lookup twice.
            PixRequest* query = query_;
            query_ = nullptr;
            query->cancelRequest();
        }
        if (socket_ != nullptr) {
            // Detached first, so that deleting the socket sends no state report back here.
            socket_->inetSocket()->setUser(nullptr);
            socket_->deleteMe();
            socket_ = nullptr;
        }
        response_.clear();
    }

    PiInetStack* stack_ = nullptr;
    PiDnsResolver* resolver_ = nullptr;
    PiMovieAsxUser* user_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    // Id of the pending time-out event; 0 means none.
    unsigned timer_ = 0;
    std::u16string url_;
    std::u16string name_;
    std::u16string host_;
    std::u16string path_;
    int port_ = 80;
    int state_ = MovieAsxIdle;
    // Owned from connect until release deletes it.
    InetTcpSocket* socket_ = nullptr;
    PixRequest* query_ = nullptr;
    // Raw bytes of the answer so far, decoded only once it is complete.
    std::string response_;
    // Set once an answer outgrows the limit; stays set until sendRequest starts the next one.
    bool overflow_ = false;
};
}  // namespace

// The caller ends the object with deleteMe; the interface's protected destructor rules out a plain
// delete.
PoxMovieAsxDecoder* NewMovieAsxDecoder()
{
    return new MovieAsxDecoder();
}
