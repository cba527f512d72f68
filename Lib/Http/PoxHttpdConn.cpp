/*
 * Runs the server side of one HTTP connection: received bytes are cut into lines and a body, the
 * request is checked and handed to the server object, and the reply is queued on the dribbler.
 * doTbuf takes the input and process() drives the parser, which ends in handleRequest or, for bad
 * input, failRequest. Signed requests are verified just before the handler runs, against a replay
 * cache that all connections in the process share. Callbacks may delete the connection while it is
 * in use, so entry points hold a lock count that postpones destruction. Two timers bound slow
 * requests and idle connections.
 */
#include "Http/PoxHttpdConn.h"

#include "Causality/CausalityScopes.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "Http/HttpAuthToken.h"
#include "Http/HttpText.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "Http/PoxHttpHeader.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/PoxTbufDribbler.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Base64.h"
#include "ZamtaCore/StringId.h"

#include <cmath>
#include <cstring>
#include <string>

namespace {

LogFacilityHandle sLog(u"Http");

// Signatures seen within their window; a second use is refused. A live entry is never dropped:
// when every slot holds one, new signatures are refused until slots expire.
struct ReplayEntry
{
    u8 mac[16];
    // The requestTime_ of the request that brought the signature, not the time stamped in its
    // token.
    double time;
    bool used;
};
ReplayEntry sReplayCache[PoxHttpdConn::ReplayCapacity];

enum ReplayCheck
{
    ReplayFresh,  // not seen; now remembered
    ReplaySeen,   // seen within the window
    ReplayFull,   // cannot be remembered: every slot is live
};

bool ReplayLive(const ReplayEntry& e, double now)
{
    // Twice the window is needed because a token is accepted on either side of its own time. Were
    // the window 10, a token stamped 100 would pass from 90 to 110, so an entry stored at 90 must
    // still count at 110.
    return e.used && std::fabs(now - e.time) <= 2 * PoxHttpdConn::AuthWindow;
}

// Looks through the whole cache before storing, since the same signature may sit behind the first
// reusable slot. Expired entries are reused in place, so nothing has to sweep the cache.
ReplayCheck ReplayRemember(const u8* mac, double now)
{
    ReplayEntry* freeSlot = nullptr;
    for (ReplayEntry& e : sReplayCache) {
        if (!ReplayLive(e, now)) {
            if (!freeSlot)
                freeSlot = &e;
        } else if (HttpAuthMacEqual(e.mac, mac)) {
            return ReplaySeen;
        }
    }
    if (!freeSlot)
        return ReplayFull;
    std::memcpy(freeSlot->mac, mac, 16);
    freeSlot->time = now;
    freeSlot->used = true;
    return ReplayFresh;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::u16string DecodePath(const std::u16string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs both hex digits within the text, so a trailing "%2" is copied as it
        // stands. Decoding is a single pass: "%2541" becomes "%41", not "A".
        if (text[i] == u'%' && i + 2 < text.size() && HexDigitValueU(text[i + 1]) >= 0 &&
            HexDigitValueU(text[i + 2]) >= 0) {
            // Each escape gives one UTF-16 unit and byte sequences are not joined, so "%C3%A9"
            // becomes two characters.
            out += static_cast<char16_t>(HexDigitValueU(text[i + 1]) * 16 + HexDigitValueU(text[i + 2]));
            i += 2;
        } else if (text[i] == u'+') {
            out += u' ';
        } else {
            out += text[i];
        }
    }
    return out;
}

bool StartsWith(const std::u16string& text, const char16_t* prefix)
{
    return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

// The destructor is private, so an instance must live on the heap and end through deleteMe(). It
// releases its dribbler itself; the server, listener, key directory, clock and receive sink are
// borrowed and are not deleted here.
class HttpdConn final : public PoxHttpdConn,
                        public PiTbufSink,
                        public PiInetTcpSocketUser,
                        public PiEventHandler,
                        public PixTbufDribblerDrainedListener
{
public:
    explicit HttpdConn(int sessionNumber) : sessionNumber_(sessionNumber)
    {
        dribbler_ = NewTbufDribbler();
        dribbler_->setDrainedNotify(this);
        resetRequest();
    }

    // PoxHttpdConn.
    void configure(PixEnvironment* environment) override
    {
        if (!environment)
            return;
        // The casts are unchecked, so the environment must hold exactly these types under the two
        // names.
        keyDirectory_ = static_cast<PixLoginServiceSessionKeyDirectory*>(
            environment->variable(GetStringId(u"loginServiceSessionKeyDirectory")));
        authClock_ = static_cast<PiTimeClock*>(environment->variable(GetStringId(u"authTimeClock")));
    }
    void setAuthentication(PixLoginServiceSessionKeyDirectory* directory, PiTimeClock* authClock) override
    {
        keyDirectory_ = directory;
        authClock_ = authClock;
    }
    PoxTbufDribbler* dribbler() override { return dribbler_; }
    void setServer(PixHttpdServer* server) override { server_ = server; }
    void setStateListener(PixHttpdConnStateListener* listener) override { listener_ = listener; }
    void close(bool atOnce) override
    {
        if (!connection_)
            return;
        if (atOnce) {
            dribbler_->clear();
            connection_->setOpen(false);
        } else if (dribbler_->bytesQueued() == 0) {
            // With nothing queued there is no drain to wait for. Otherwise tbufDribblerDrained
            // finishes the close once the queued reply has gone out.
            connection_->setOpen(false);
        } else {
            closeWhenDrained_ = true;
        }
    }
    void setConnection(PiInetSocket* connection) override
    {
        // The old socket is detached first so that it keeps no pointer to this object. Passing
        // null does only that half, which destroy() relies on.
        if (connection_) {
            connection_->setUser(nullptr);
            connection_->setReceiveSink(nullptr);
            dribbler_->setTbufSink(nullptr);
        }
        connection_ = connection;
        if (connection_) {
            connection_->setUser(this);
            // A sink set before the connection arrived takes the input directly, bypassing doTbuf.
            connection_->setReceiveSink(receiveSink_ ? receiveSink_ : this);
            dribbler_->setTbufSink(connection_->tbufSink());
        }
    }
    PiInetSocket* connection() override { return connection_; }
    void sendResponse(int status, const WChar* reason, u32 contentLength, const WChar* contentType,
                      PoxHttpHeader* extraHeader, int closeMode, PoTbufChain* body, u32 byteCount, bool keep) override;
    void setReceiveSink(PiTbufSink* sink) override
    {
        receiveSink_ = sink;
        if (connection_)
            connection_->setReceiveSink(sink ? sink : this);
    }
    PoTbufChain* takeLeftover() override
    {
        // current_ is set only while process() runs, so a handler can take the bytes behind its
        // request during the callback; at other times the result is null.
        if (!current_ || currentAt_ >= current_->size())
            return nullptr;
        PoTbufChain* chain = HttpChainFromBytes(current_->data() + currentAt_, current_->size() - currentAt_);
        // Marks the input as used up, which ends the loop in process() and keeps the same bytes
        // from being fed to the sink a second time.
        currentAt_ = current_->size();
        return chain;
    }
    Name name() override
    {
        Name n;
        if (connection_)
            n.sprintf(u"HttpdConn(%d)", sessionNumber_);
        else
            n.sprintf(u"HttpdConn(unset)");
        return n;
    }
    void deleteMe() override
    {
        // A caller further up the stack is still using the object; the outermost unlockMe()
        // destroys it.
        if (locks_ > 0) {
            dead_ = true;
            return;
        }
        destroy();
    }

    // PiTbufSink.
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener*) override {}

    // PiInetTcpSocketUser.
    Name tcpSocketUserName() override { return Name(u"HttpdConn"); }
    void onTcpSocketState(InetTcpSocket* socket, int state) override;

    // PiEventHandler.
    void onEvent(unsigned id) override;

    // PixTbufDribblerDrainedListener.
    void tbufDribblerDrained(PoxTbufDribbler*) override
    {
        if (closeWhenDrained_ && connection_) {
            closeWhenDrained_ = false;
            connection_->setOpen(false);
        }
    }

private:
    ~HttpdConn() = default;

    // The order matters: pending timer events point at this object, and setConnection still uses
    // the dribbler, so both steps come before the dribbler is deleted.
    void destroy()
    {
        stopTimer(requestTimerId_);
        stopTimer(idleTimerId_);
        setConnection(nullptr);
        dribbler_->deleteMe();
        delete this;
    }
    void lockMe() { ++locks_; }
    // True when the object was deleted meanwhile.
    bool unlockMe()
    {
        if (--locks_ == 0 && dead_) {
            destroy();
            return true;
        }
        return false;
    }

    // Runs when a request line arrives, not when a request ends, so the fields of the last request
    // stay readable for a reply sent later. requestTime_ is left out because parseRequestLine sets
    // it just before calling this.
    void resetRequest()
    {
        method_.clear();
        target_.clear();
        version_ = 2;
        fileName_.clear();
        commandText_.clear();
        header_.clear();
        headerLines_ = 0;
        headerBytes_ = 0;
        query_.clear();
        external_ = false;
        bodyRemaining_ = 0;
        body_.clear();
        authResult_ = HttpdAuthNone;
    }
    // Readies the parser for another connection. It also lifts parseError_, which otherwise stays
    // set after a refused request and keeps further input from being parsed.
    void resetParser()
    {
        lineBuffer_.clear();
        lineState_ = 1;
        pendingCr_ = false;
        parseError_ = false;
        bodyRemaining_ = 0;
        body_.clear();
    }
    Name peerName()
    {
        if (server_)
            return server_->httpdPeerName(this);
        if (connection_)
            return connection_->name();
        return Name(u"(unknown)");
    }
    void startTimer(int& id, double delay)
    {
        PiEventQueue* queue = DefaultEventQueue();
        // A timer already running keeps its deadline, so a request that trickles in cannot extend
        // its time with each new piece.
        if (!queue || id >= 0)
            return;
        SuspendCausalityIf suspend(true);
        id = static_cast<int>(queue->addEventWithDelay(this, delay));
    }
    void stopTimer(int& id)
    {
        if (id < 0)
            return;
        if (PiEventQueue* queue = DefaultEventQueue())
            queue->removeEvent(static_cast<unsigned>(id));
        id = -1;
    }

    void process(const std::string& data);
    void endLine();
    // False (and the request refused) when the line being read is already too long.
    bool lineWithinLimits();
    bool parseRequestLine(const std::string& line);
    void endHeaders();
    void failRequest(int status, const WChar* reason);
    void handleRequest();
    void checkZamtaAuthentication(const WChar* value, u64* identity);
    void greedCheck();

    int sessionNumber_;
    PixHttpdServer* server_ = nullptr;
    PixHttpdConnStateListener* listener_ = nullptr;
    PiInetSocket* connection_ = nullptr;
    PoxTbufDribbler* dribbler_ = nullptr;
    PixLoginServiceSessionKeyDirectory* keyDirectory_ = nullptr;
    PiTimeClock* authClock_ = nullptr;

    std::string lineBuffer_;
    // 1 while a request line is expected, 2 while header lines are read. The body has no state of
    // its own; it is being read while bodyRemaining_ is above zero.
    int lineState_ = 1;
    bool pendingCr_ = false;
    bool parseError_ = false;
    std::u16string method_, target_, fileName_, commandText_;
    // 3 for HTTP/1.1, 2 for HTTP/1.0 and 1 for anything else. The default of 2 makes a reply
    // without a parsed version close the connection.
    int version_ = 2;
    PoxHttpHeader header_;
    u32 headerLines_ = 0;
    size_t headerBytes_ = 0;
    PoxHttpQuery query_;
    bool external_ = false;
    u64 bodyRemaining_ = 0;
    std::string body_;
    // Counts from the last handled request and grows by whole buffers, which is what greedCheck
    // measures.
    u64 bytesThisRequest_ = 0;
    bool hogged_ = false;
    double requestTime_ = 0;
    int authResult_ = HttpdAuthNone;
    // Timer ids are -1 when no event is pending; startTimer and stopTimer depend on that.
    int requestTimerId_ = -1;
    int idleTimerId_ = -1;
    PiTbufSink* receiveSink_ = nullptr;
    bool closeWhenDrained_ = false;

    // Borrowed from doTbuf's local string and valid only during process().
    const std::string* current_ = nullptr;
    size_t currentAt_ = 0;
    int locks_ = 0;
    bool dead_ = false;
};

bool HttpdConn::doTbuf(PoTbuf* tbuf)
{
    tbuf->setNext(nullptr);
    const u32 length = tbuf->length();
    // Input that still arrives here after a takeover is passed on. When the sink declines it, the
    // buffer is freed here, since this method reports true on every path and its caller will not
    // do so.
    if (receiveSink_) {
        if (!receiveSink_->doTbuf(tbuf))
            tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    bytesThisRequest_ += length;
    // Checked before the timers are touched, so the request timer that was running when the
    // connection was marked keeps running and ends it.
    if (hogged_) {
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    // The first bytes of a request start its clock and end the idle period; handleRequest stops
    // the clock again.
    startTimer(requestTimerId_, RequestTimeout);
    stopTimer(idleTimerId_);
    std::string data(length, '\0');
    tbuf->copyData(0, data.data(), length);
    tbuf->deleteMe(TBUF_HERE);
    // The handler may call deleteMe() from inside process(). The lock keeps the members valid
    // until unlockMe(), after which none may be touched.
    lockMe();
    process(data);
    if (!dead_)
        greedCheck();
    unlockMe();
    return true;
}

void HttpdConn::process(const std::string& data)
{
    current_ = &data;
    currentAt_ = 0;
    // The conditions are tested again after every step because a handled request can delete the
    // connection, install a sink or fail, and each of these must leave the remaining bytes
    // unparsed.
    while (currentAt_ < data.size() && !dead_ && !hogged_ && !receiveSink_ && !parseError_) {
        // Body bytes are taken in bulk and never seen as lines. With 10 bytes outstanding and 4 in
        // the buffer, all 4 are appended and 6 stay due from later buffers.
        if (bodyRemaining_ > 0) {
            const size_t n = static_cast<size_t>(std::min<u64>(bodyRemaining_, data.size() - currentAt_));
            body_.append(data, currentAt_, n);
            currentAt_ += n;
            bodyRemaining_ -= n;
            if (bodyRemaining_ == 0)
                handleRequest();
            continue;
        }
        const char c = data[currentAt_++];
        // The flag is a member, so a CR at the end of one buffer still pairs with an LF at the
        // start of the next. A CR followed by anything else becomes part of the line, and
        // addHeaderLine then drops such a header.
        if (pendingCr_) {
            pendingCr_ = false;
            if (c == '\n') {
                endLine();
                continue;
            }
            lineBuffer_ += '\r';
        }
        if (c == '\r')
            pendingCr_ = true;
        else if (c == '\n')
            endLine();
        else
            lineBuffer_ += c;
        // Checked per character, so an endless line is refused as soon as it passes the limit
        // instead of growing until its LF arrives.
        if (!lineWithinLimits())
            break;
    }
    // A sink that took over the connection gets the bytes after the request.
    if (!dead_ && receiveSink_ && currentAt_ < data.size()) {
        HttpFeedSink(receiveSink_, takeLeftover());
    }
    // The string belongs to the caller and is about to go; a later takeLeftover() must find null.
    current_ = nullptr;
    currentAt_ = 0;
}

bool HttpdConn::lineWithinLimits()
{
    // A pending CR is the line's end or, when no LF follows, counted as it joins the line.
    const size_t length = lineBuffer_.size();
    if (lineState_ == 1) {
        if (length <= MaxRequestLine)
            return true;
        ZLOG(sLog, 3, u"HttpdConn: session %d, refusing a request line of more than %u bytes\n", sessionNumber_,
             static_cast<unsigned>(MaxRequestLine));
        failRequest(414, u"URI Too Long");
        return false;
    }
    // headerBytes_ holds the finished lines and length the one in progress. Were the total limit
    // 100, 90 finished bytes and 11 more would be refused before the line ends.
    if (length <= MaxHeaderLine && headerBytes_ + length <= MaxHeaderBytes)
        return true;
    if (length > MaxHeaderLine)
        ZLOG(sLog, 3, u"HttpdConn: session %d, refusing a header line of more than %u bytes\n", sessionNumber_,
             static_cast<unsigned>(MaxHeaderLine));
    else
        ZLOG(sLog, 3, u"HttpdConn: session %d, refusing header lines of more than %u bytes in all\n", sessionNumber_,
             static_cast<unsigned>(MaxHeaderBytes));
    failRequest(431, u"Request Header Fields Too Large");
    return false;
}

void HttpdConn::endLine()
{
    std::string line;
    line.swap(lineBuffer_);
    if (lineState_ == 1) {
        // Empty lines ahead of a request line are skipped, such as a stray line end after the
        // previous body.
        if (line.empty())
            return;
        if (parseRequestLine(line))
            lineState_ = 2;
        else
            failRequest(400, u"HttpdConn: error parsing request");
        return;
    }
    if (line.empty()) {
        endHeaders();
        return;
    }
    // Counts every line, including those addHeaderLine ignores for lack of a colon.
    if (++headerLines_ > PoxHttpHeader::MaxLines) {
        ZLOG(sLog, 3, u"HttpdConn: session %d, refusing a request of more than %u header lines\n", sessionNumber_,
             PoxHttpHeader::MaxLines);
        failRequest(431, u"Request Header Fields Too Large");
        return;
    }
    headerBytes_ += line.size();
    // The line is cut to 1023 characters, although its full size counted above, so values arriving
    // this way stay below the header's own length cap.
    const std::u16string text = HttpFromLatin1(line.data(), std::min<size_t>(line.size(), 1023));
    header_.addHeaderLine(text.c_str());
}

bool HttpdConn::parseRequestLine(const std::string& line)
{
    // This shortened copy serves the log only; the parsing below works on the full line.
    const std::u16string wide = HttpFromLatin1(line.data(), std::min<size_t>(line.size(), 159));
    const std::u16string shown = HttpRedactSecrets(wide);
    if (line.size() > 159)
        ZLOG(sLog, 7, u"HttpdConn: request line is %d bytes (%s ...)\n", static_cast<int>(line.size()), shown.c_str());
    else
        ZLOG(sLog, 7, u"HttpdConn: request line is %s\n", shown.c_str());
    if (authClock_)
        requestTime_ = authClock_->time();
    resetRequest();
    // Every byte must be ASCII. The fields were reset above, so a refused line leaves no method or
    // target of an earlier request behind.
    for (char c : line) {
        if (static_cast<u8>(c) >= 128) {
            ZLOG(sLog, 3, u"HttpdConn: error, encountered non ascii character: %d\n", static_cast<int>(static_cast<u8>(c)));
            return false;
        }
    }
    std::string fields[3];
    int count = 0;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i]))
            ++i;
        if (i >= line.size())
            break;
        const size_t start = i;
        while (i < line.size() && !IsSpace(line[i]))
            ++i;
        // Tested before storing, as fields has room for three: "GET /a b HTTP/1.1" has four parts
        // and is refused here.
        if (count == 3) {
            ZLOG(sLog, 3, u"HttpdConn: too many fields on the request line\n");
            return false;
        }
        fields[count++] = line.substr(start, i - start);
    }
    if (count < 3) {
        ZLOG(sLog, 3, u"HttpdConn: Not enough items in the request\n");
        return false;
    }
    method_ = HttpFromLatin1(fields[0].data(), fields[0].size());
    target_ = HttpFromLatin1(fields[1].data(), fields[1].size());
    const std::u16string version = HttpFromLatin1(fields[2].data(), fields[2].size());
    // Only the start is compared. "HTTP/2.0" falls to 1, which is answered as 0.9 and closed after
    // the reply.
    version_ = StartsWith(version, u"HTTP/1.1") ? 3 : StartsWith(version, u"HTTP/1.0") ? 2 : 1;
    const size_t question = target_.find(u'?');
    // The query is split off before decoding, so an escaped question mark, "%3F", stays in the
    // path. Without a question mark, substr takes the whole target.
    fileName_ = DecodePath(target_.substr(0, question));
    // A decoded NUL would cut the path short wherever it is passed on as text.
    if (fileName_.find(u'\0') != std::u16string::npos) {
        ZLOG(sLog, 3, u"HttpdConn: refusing a path with a NUL\n");
        return false;
    }
    commandText_ = question == std::u16string::npos ? std::u16string() : target_.substr(question + 1);
    ZLOG(sLog, 8, u"HttpdConn: method is %s\n", method_.c_str());
    ZLOG(sLog, 8, u"HttpdConn: path is %s\n", HttpRedactSecrets(target_).c_str());
    ZLOG(sLog, 8, u"HttpdConn: version is %s\n", version.c_str());
    ZLOG(sLog, 8, u"HttpdConn: filename is \"%s\"\n", fileName_.c_str());
    // The question mark is added so that the redaction sees the text as a query, and + 1 leaves it
    // out of the log.
    ZLOG(sLog, 8, u"HttpdConn: command is \"%s\"\n", HttpRedactSecrets(u"?" + commandText_).c_str() + 1);
    return true;
}

// Answers and ends the connection; the rest of the input is dropped.
void HttpdConn::failRequest(int status, const WChar* reason)
{
    // Stops the loop in process() and stays set until resetParser, so input that follows a refused
    // request is not read as another one.
    parseError_ = true;
    // Close mode 2 sends "Connection: close" and closes once the reply has drained, whatever
    // version the request named.
    sendResponse(status, reason, 0, nullptr, nullptr, 2, nullptr, 0, false);
}

void HttpdConn::endHeaders()
{
    // Whatever follows the body is a new request line, so the state goes back already here;
    // bodyRemaining_ keeps body bytes away from the line parser meanwhile.
    lineState_ = 1;
    // One Host line with one value (RFC 9112, section 3.2): a second one could name another host.
    int hosts = 0;
    bool listed = false;
    for (u32 i = 0; i < header_.numKeys(); ++i) {
        if (std::u16string(header_.nthKey(i)) == u"host") {
            ++hosts;
            listed |= std::u16string(header_.nthValue(i)).find(u',') != std::u16string::npos;
        }
    }
    if (hosts > 1 || listed) {
        ZLOG(sLog, 3, u"HttpdConn: session %d, refusing a request with more than one Host\n", sessionNumber_);
        failRequest(400, u"HttpdConn: error parsing request");
        return;
    }
    const WChar* external = header_.value(u"zamta-external");
    external_ = external && *external != 0;
    u64 length = 0;
    switch (HttpHeaderDecimalValue(&header_, u"content-length", &length)) {
    // The length decides where the next request starts, so a doubtful one ends the connection. Two
    // fields of "5" agree and pass; "5" and "6" do not.
    case HttpHeaderNumberInvalid:
        ZLOG(sLog, 3, u"HttpdConn: session %d, refusing a bad or conflicting content-length\n", sessionNumber_);
        failRequest(400, u"HttpdConn: error parsing request");
        return;
    case HttpHeaderNumberFound:
        bodyRemaining_ = length;
        break;
    case HttpHeaderNumberAbsent:
        bodyRemaining_ = 0;
        break;
    }
    // Without a body the request is complete now; otherwise process() calls handleRequest when the
    // last body byte arrives.
    if (bodyRemaining_ == 0)
        handleRequest();
}

// Each check sets its own result code, and identity is filled in only when all of them pass. The
// signature covers the body, so this can run only after the whole body has arrived.
void HttpdConn::checkZamtaAuthentication(const WChar* value, u64* identity)
{
    *identity = DoidNull;
    u8 token[800];
    size_t length = 0;
    const WChar* end = value;
    while (*end != 0)
        ++end;
    // addHeaderLine leaves blanks at the end of a value, and they are no part of the Base64 text.
    while (end > value && (end[-1] == u' ' || end[-1] == u'\t'))
        --end;
    // Base64 uses 4 characters for 3 bytes, so 800 token bytes allow at most 1066 characters.
    // Longer or malformed text becomes length 0 and fails the next test.
    if (static_cast<size_t>(end - value) > 4 * sizeof token / 3 ||
        !Base64DecodeStrict(value, end, token, token + sizeof token, &length))
        length = 0;
    if (length < HttpAuthTokenLength) {
        ZLOG(sLog, 3, u"HttpdConn::checkZamtaAuthentication: session %d, failing, bad message length, %d\n",
             sessionNumber_, static_cast<int>(length));
        authResult_ = HttpdAuthBadToken;
        return;
    }
    const HttpAuthTokenFields fields = HttpAuthTokenRead(token);
    if (!keyDirectory_) {
        authResult_ = HttpdAuthBadToken;
        return;
    }
    u8 key[16];
    u32 storedSession = 0;
    // Zero means the key was found; any other result is reported as an unknown key.
    if (keyDirectory_->sessionKeyAndNumber(fields.doid, key, 16, &storedSession) != 0) {
        ZLOG(sLog, 3, u"HttpdConn::checkZamtaAuthentication: failing, cannot find key info for %llu\n", static_cast<unsigned long long>(fields.doid));
        authResult_ = HttpdAuthUnknownKey;
        return;
    }
    const HostAddr destination = MakeHostAddr(fields.inetAddr, fields.netPort);
    if (server_ && server_->checkHttpdHostAddr(destination) != 0) {
        ZLOG(sLog, 3,
             u"HttpdConn::checkZamtaAuthentication: failing, destination addr in message, %s, does not match this server.\n",
             HostAddrString(destination, true));
        authResult_ = HttpdAuthBadToken;
    } else if (fields.sessionNumber != storedSession) {
        ZLOG(sLog, 3,
             u"HttpdConn::checkZamtaAuthentication: failing, session number in message, %u, does not match stored session number, %u\n",
             fields.sessionNumber, storedSession);
        authResult_ = HttpdAuthBadSession;
    } else if (std::fabs(static_cast<double>(fields.time) - requestTime_) > AuthWindow) {
        ZLOG(sLog, 3,
             u"HttpdConn::checkZamtaAuthentication: failing, time in message, %.1f, is too far from current time, %.1f\n",
             static_cast<double>(fields.time), requestTime_);
        authResult_ = HttpdAuthBadTime;
    } else {
        // The signature is made over the target as received, before any decoding, so fileName_
        // could not stand in for it here.
        const std::string line = HttpUtf8(method_ + u" " + target_);
        // A temporary copy for the signature; handleRequest still needs body_ afterwards.
        PoTbufChain* body = HttpChainFromBytes(body_.data(), body_.size());
        u8 mac[16];
        HttpAuthTokenMac(token, key, line, body, mac);
        TbufChainDelete(body, TBUF_HERE);
        if (!HttpAuthMacEqual(mac, token + HttpAuthTokenSignedLength)) {
            ZLOG(sLog, 3, u"HttpdConn::checkZamtaAuthentication: failing, hashes don't match\n");
            authResult_ = HttpdAuthBadMac;
        } else if (const ReplayCheck replay = ReplayRemember(mac, requestTime_); replay != ReplayFresh) {
            if (replay == ReplaySeen)
                ZLOG(sLog, 3, u"HttpdConn::checkZamtaAuthentication: session %d, failing, token was used before\n",
                     sessionNumber_);
            else
                ZLOG(sLog, 2,
                     u"HttpdConn::checkZamtaAuthentication: session %d, failing, %d signatures are live, no room to remember another\n",
                     sessionNumber_, PoxHttpdConn::ReplayCapacity);
            authResult_ = HttpdAuthBadTime;
        } else {
            authResult_ = HttpdAuthOk;
            *identity = fields.doid;
        }
    }
    std::memset(key, 0, sizeof key);
}

void HttpdConn::handleRequest()
{
    // From here the handler may take its time: until it replies, neither timer runs unless more
    // input arrives.
    stopTimer(requestTimerId_);
    bytesThisRequest_ = 0;
    authResult_ = HttpdAuthNone;
    query_.setQueryString(commandText_.c_str());

    // Only a verified signature gives an identity.
    u64 identity = DoidNull;
    if (const WChar* token = header_.value(u"ZamtaAuthentication")) {
        checkZamtaAuthentication(token, &identity);
    } else if (const WChar* basic = header_.value(u"Authorization")) {
        // A Basic claim names an identity that nothing verifies: the handler sees none.
        if (std::u16string(basic).rfind(u"Basic ", 0) == 0)
            ZLOG(sLog, 6, u"HttpdConn: session %d, unverified Basic authorization ignored\n", sessionNumber_);
    }

    int method = HttpdMethodOther;
    if (method_ == u"GET")
        method = HttpdMethodGet;
    else if (method_ == u"PUT")
        method = HttpdMethodPut;
    else if (method_ == u"POST")
        method = HttpdMethodPost;

    const WChar* contentType = header_.value(u"content-type");
    // The match is exact, so a content type with parameters appended leaves the body unparsed. A
    // matching form replaces the query from the URL, and POST is presented as GET so that the
    // server reads both alike; PUT stays PUT.
    if (contentType && std::u16string(contentType) == u"application/x-www-form-urlencoded" && !body_.empty()) {
        query_.setQueryString(HttpFromUtf8(body_).c_str());
        if (method == HttpdMethodPost)
            method = HttpdMethodGet;
    }
    // Copied before body_ is cleared. The chain goes to the server with the request; with no
    // server it is freed below.
    PoTbufChain* body = HttpChainFromBytes(body_.data(), body_.size());
    body_.clear();
    const bool authenticated = authResult_ == HttpdAuthOk;
    if (!authenticated)
        identity = DoidNull;

    PiEventQueue* queue = DefaultEventQueue();
    const double start = queue ? queue->timeClock()->time() : 0.0;
    if (server_) {
        PixHttpdServer* server = server_;
        const int authResult = authResult_;
        const bool external = external_;
        FidGuardedCall(server, [&] {
            server->onHttpdRequest(this, method, external, fileName_.c_str(), &query_, &header_, body, identity,
                                   authenticated, authResult);
        });
    } else {
        TbufChainDelete(body, TBUF_HERE);
    }
    // The lock held by doTbuf keeps the object in memory after a deleteMe() in the handler, and
    // dead_ tells that it is finished.
    if (queue && !dead_) {
        const double took = queue->timeClock()->time() - start;
        if (took > 0.1)
            ZLOG(sLog, 4, u"HttpdConn::onHttpdRequest: took %.3f seconds for %.40s\n", took, fileName_.c_str());
    }
}

void HttpdConn::sendResponse(int status, const WChar* reason, u32 contentLength, const WChar* contentType,
                             PoxHttpHeader* extraHeader, int closeMode, PoTbufChain* body, u32, bool keep)
{
    const bool forceClose = closeMode == 2;
    // A reply that forces the close is labelled 1.0 even for a 1.1 request, matching its
    // "Connection: close" line.
    const WChar* version = version_ == 3 ? (forceClose ? u"1.0" : u"1.1") : version_ == 2 ? u"1.0" : u"0.9";
    std::u16string head;
    WChar line[2200];
    SnprintfU(line, 2200, u"HTTP/%s %d %s\r\n", version, status, reason ? reason : u"");
    head += line;
    if (authClock_) {
        SnprintfU(line, 2200, u"zamta-auth-timestamp: %lld\r\n", static_cast<long long>(std::floor(authClock_->time())));
        head += line;
    }
    SnprintfU(line, 2200, u"zamta-auth-result: %lld\r\n", static_cast<long long>(authResult_));
    head += line;
    // The marker value leaves the length line out, for replies whose size is not stated.
    if (contentLength != HttpdNoContentLength) {
        SnprintfU(line, 2200, u"content-length: %u\r\n", contentLength);
        head += line;
    }
    if (contentType) {
        SnprintfU(line, 2200, u"Content-Type: %s\r\n", contentType);
        head += line;
    }
    head += u"Pragma: no-cache\r\nExpires: -1\r\n";
    if (forceClose)
        head += u"Connection: close\r\n";
    if (extraHeader) {
        for (u32 i = 0; i < extraHeader->numKeys(); ++i) {
            SnprintfU(line, 2200, u"%s: %s\r\n", extraHeader->nthKey(i), extraHeader->nthValue(i));
            head += line;
        }
    }
    head += u"\r\n";
    // The body chain was handed over with the call, so it must be released even though nothing can
    // be sent.
    if (!connection_) {
        TbufChainDelete(body, TBUF_HERE);
        return;
    }
    const std::string bytes = HttpUtf8(head);
    // Sends are held so that the head and the body can leave together instead of in separate
    // pieces.
    connection_->setHoldSends(true);
    dribbler_->addTbufChain(HttpChainFromBytes(bytes.data(), bytes.size()));
    dribbler_->addTbufChain(body);
    // Queuing may have led to setConnection(nullptr), so the pointer is tested again.
    if (connection_)
        connection_->setHoldSends(false);
    // The caller keeps the connection for itself: it is neither closed nor put on the idle timer.
    if (keep)
        return;
    // Only a 1.1 connection stays open for another request, for at most IdleTimeout without input.
    // The others close after the queued bytes have drained.
    if (version_ <= 2 || forceClose)
        close(false);
    else
        startTimer(idleTimerId_, IdleTimeout);
}

// Runs after each buffer. A request completed in that buffer has already set the count to zero, so
// what is measured is input that has not yet led to a handled request.
void HttpdConn::greedCheck()
{
    if (bytesThisRequest_ < GreedLimit || hogged_)
        return;
    ZLOG(sLog, 2,
         u"HttpdConn::maybeForceIdleHoggedConnection: session %d, idling connection from %s since %llu bytes were received\n",
         sessionNumber_, peerName().text(), static_cast<unsigned long long>(bytesThisRequest_));
    body_.clear();
    bodyRemaining_ = 0;
    dribbler_->clear();
    resetParser();
    // The socket is not closed here; doTbuf discards further input until the request timer fires
    // or a new connection opens.
    hogged_ = true;
}

void HttpdConn::onEvent(unsigned id)
{
    lockMe();
    if (static_cast<int>(id) == idleTimerId_) {
        // The event has fired and no longer exists, so the id is cleared before close(), which
        // could otherwise lead to stopTimer removing it again.
        idleTimerId_ = -1;
        ZLOG(sLog, 4, u"HttpdConn::onEvent: session %d, dropping connection from %s since connection was idle too long.\n",
             sessionNumber_, peerName().text());
        close(true);
    } else if (static_cast<int>(id) == requestTimerId_) {
        requestTimerId_ = -1;
        ZLOG(sLog, 4,
             u"HttpdConn::onEvent: session %d, dropping connection from %s since it took too long to receive the request, %llu bytes received\n",
             sessionNumber_, peerName().text(), static_cast<unsigned long long>(bytesThisRequest_));
        close(true);
    }
    unlockMe();
}

void HttpdConn::onTcpSocketState(InetTcpSocket*, int state)
{
    // The listener may delete the connection from its callback, so the object has to outlast this
    // method.
    lockMe();
    if (state == InetTcpStateClosed || state == InetTcpStateFailed) {
        stopTimer(requestTimerId_);
        stopTimer(idleTimerId_);
        body_.clear();
        dribbler_->clear();
        resetParser();
        // Told last, when timers, queue and parser are already reset, so the listener may reuse or
        // delete the connection at once. It gets 1 for closed or failed, 2 for opening and 3 for
        // open.
        if (listener_)
            listener_->onHttpdConnState(this, 1);
    } else if (state == InetTcpStateOpening) {
        if (listener_)
            listener_->onHttpdConnState(this, 2);
    } else if (state == InetTcpStateOpen) {
        bytesThisRequest_ = 0;
        // Cleared only here, so a connection marked as hogging stays that way until its socket
        // opens again.
        hogged_ = false;
        resetParser();
        // A peer that connects and sends nothing is dropped by this timer; the first input stops
        // it.
        startTimer(idleTimerId_, IdleTimeout);
        if (listener_)
            listener_->onHttpdConnState(this, 3);
    }
    unlockMe();
}

}  // namespace

// The caller owns the result and gives it up through deleteMe().
PoxHttpdConn* NewHttpdConn(int sessionNumber)
{
    return new HttpdConn(sessionNumber);
}

// Frees every slot for all connections at once. A token used before this call is accepted once
// more if its time is still within the window.
void HttpdClearReplayCache()
{
    for (ReplayEntry& e : sReplayCache)
        e.used = false;
}
