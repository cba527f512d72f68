/*
 * Plays an internet-radio stream: it splits the URL, resolves the host, opens a TCP socket, sends
 * a GET request and feeds the reply through a header parser. After the headers, receive()
 * separates audio from the metadata blocks interleaved with it, passing audio to an Mp3Sink and
 * titles to the listener. A timer keeps the sink converting between network buffers and, once the
 * server has closed, until the sink is empty. Failures go through fail(), which reports an error
 * and then calls stop(). stop() releases the connection and the sink at once, but the object
 * itself lives until the outermost outside call returns.
 */
#include "Music/ShoutcastDecoder.h"

#include "Dns/PiDnsResolver.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "LogApi/Log.h"
#include "LogApi/PixSysMesgSender.h"
#include "Music/Mp3Sink.h"
#include "Music/ShoutcastResponseParser.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "Tbuf/PoxTbufDribbler.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaText/Utf8.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
LogFacilityHandle sLog(u"Music");

constexpr size_t NameMax = 128;
// Limit on the collected metadata plus one byte, so at most 191 bytes are accepted. Blocks come in
// multiples of 16: one of 176 bytes fits, one of 192 does not.
constexpr size_t MetadataMax = 192;
// Checked against the announced length before any of the block is read: a length byte of 15 (240
// bytes) gets past this test, 16 (256 bytes) does not.
constexpr u32 MetadataMaxLength = 249;

// The function-local static registers the message on the first call and returns the same handle
// afterwards, so the start-up initialiser below and startRequest share one registration.
_dataDrivenSysMesgHandle* NoDecoderMessage()
{
    static _dataDrivenSysMesgHandle* handle = RegisterDataDrivenSysMesg(
        u"MusicNoMp3DecodersAvailable", u"Music Message: No MP3 decoders are available on your system", u"");
    return handle;
}
// Registered at start-up.
[[maybe_unused]] _dataDrivenSysMesgHandle* const sNoDecoderMessage = NoDecoderMessage();

std::u16string Bounded(const std::u16string& text, size_t max)
{
    return text.size() > max ? text.substr(0, max) : text;
}

// One object serves as decoder, request, DNS requester, socket user, receive sink and timer
// handler, so callbacks from all of these reach the same state. It must be made with new, because
// Entry deletes it.
class ShoutcastDecoder final : public PoxStreamingMusicDecoder,
                               public PixRequest,
                               public PiDnsSingleResultRequester,
                               public PiInetTcpSocketUser,
                               public PiTbufSink,
                               public PiEventHandler
{
public:
    ShoutcastDecoder() : name_(u"ShoutcastDecoder(not streaming)") {}

    void setInetStack(PiInetStack* stack) override { stack_ = stack; }
    void setDnsResolver(PiDnsResolver* resolver) override { resolver_ = resolver; }
    // The queue is looked up once, here; a queue published in the environment later is not
    // noticed.
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        queue_ =
            environment != nullptr ? static_cast<PiEventQueue*>(environment->variable(EventQueueEnvName)) : nullptr;
    }
    void setStreamingSoundPlayer(PiStreamingSoundPlayer* player) override { player_ = player; }
    // Ignored: this decoder speaks to the server over its own TCP socket.
    void setHttpClientFactory(PixHttpClientFactory*) override {}
    void setUrl(const WChar* url) override { url_ = url != nullptr ? url : u""; }
    void setSysMesgSender(PixSysMesgSender* sender) override { sender_ = sender; }
    void setStreamingMusicListener(PixStreamingMusicListener* listener) override { listener_ = listener; }
    PixRequest* streamingRequest() override { return this; }

    void startRequest() override
    {
        Entry entry(this);
        name_ = Bounded(u"ShoutcastDecoder(streaming from " + url_ + u")", NameMax);
        // The sink takes player_ at construction, so the player has to be set before the request
        // starts; setting it later does not reach the sink.
        if (sink_ == nullptr)
            sink_ = NewMp3Sink(player_);
        if (!sink_->hasDecoder()) {
            // The system message is optional; the listener is told of the failure either way.
            if (sender_ != nullptr) {
                _dataDrivenSysMesgHandle* handle = NoDecoderMessage();
                sender_->sendDataDrivenSysMesg(handle, sender_->messageBodyFormatter(handle), 0, 1,
                                               SysMesgMessageTypeInformation);
            }
            fail(u"no mp3 decoder present");
            return;
        }
        state_ = ShoutcastStarting;
        if (url_.compare(0, 7, u"http://") != 0) {
            ZLOG(sLog, 2, u"tag=e7b77b66 ShoutcastDecoder: got non-HTTP URL: '%s'\n", url_.c_str());
            fail(u"cannot stream non-HTTP URL");
            return;
        }
        // Text after the seven characters of the scheme. For "radio:8000/live" the host part is
        // "radio:8000" and the path "/live"; the port is cut off further down.
        const std::u16string rest = url_.substr(7);
        const size_t slash = rest.find(u'/');
        std::u16string hostPart;
        if (slash != std::u16string::npos && slash >= 2 && slash <= ShoutcastTextMax) {
            hostPart = rest.substr(0, slash);
            path_ = Bounded(rest.substr(slash), ShoutcastTextMax);
        } else {
            hostPart = Bounded(rest, ShoutcastTextMax);
            path_ = u"/";
        }
        port_ = 80;
        const size_t colon = hostPart.find(u':');
        if (colon != std::u16string::npos) {
            const std::u16string digits = hostPart.substr(colon + 1);
            // Five digits at most keep value within 99,999, so it cannot overflow before the range
            // test. An empty port, as in "radio:", is refused too.
            bool good = !digits.empty() && digits.size() <= 5;
            long value = 0;
            for (WChar c : digits) {
                good = good && c >= u'0' && c <= u'9';
                if (good)
                    value = value * 10 + (c - u'0');
            }
            if (!good || value > 65535) {
                ZLOG(sLog, 2, u"tag=5c302c83 ShoutcastDecoder: bad port number: %s\n", digits.c_str());
                fail(u"bad port");
                return;
            }
            port_ = static_cast<u16>(value);
            hostPart.resize(colon);
        }
        host_ = hostPart;
        // The parser is replaced here because it needs the host, which is known only now.
        parser_ = ShoutcastResponseParser(host_);
        const InetAddr numeric = ParseInetAddr(host_.c_str());
        // A zero result means the host is not a numeric address, and the name goes to the resolver
        // instead.
        if (numeric != 0) {
            connect(numeric);
            return;
        }
        ZLOG(sLog, 4, u"ShoutcastDecoder: Resolving host %s...\n", host_.c_str());
        PixRequest* query =
            resolver_ != nullptr ? resolver_->newSingleResultDnsRequest(host_.c_str(), this, DnsTypeA) : nullptr;
        if (query == nullptr) {
            ZLOG(sLog, 3, u"ShoutcastDecoder: DNS error %s attempting to resolve %s\n", u"no resolver", host_.c_str());
            fail(u"bad hostname");
            return;
        }
        // Stored before the start, so that an answer arriving inside startRequest() finds query_
        // set and clears it. Storing it afterwards would leave a finished request for stop() to
        // cancel.
        query_ = query;
        query->startRequest();
    }

    // Also the way to dispose of a decoder that was never started: stop() marks it and the Entry
    // deletes it. From inside a listener callback, the deletion waits for the outer call.
    void cancelRequest() override
    {
        Entry entry(this);
        stop();
    }

    // --- DNS ---
    void onDnsResult(PixRequest*, const WChar* result) override
    {
        Entry entry(this);
        // The request has answered, so it is forgotten before anything below can reach stop(),
        // which would cancel it.
        query_ = nullptr;
        const InetAddr address = result != nullptr ? ParseInetAddr(result) : 0;
        if (address == 0) {
            ZLOG(sLog, 2, u"tag=80003177 Could not parse DNS result: %s\n", result != nullptr ? result : u"");
            fail(u"bad DNS result");
            return;
        }
        ZLOG(sLog, 4, u"ShoutcastDecoder: resolved %s as %s\n", host_.c_str(), result);
        connect(address);
    }
    void onDnsError(PixRequest*, int, const WChar* text) override
    {
        Entry entry(this);
        query_ = nullptr;
        ZLOG(sLog, 3, u"ShoutcastDecoder: DNS error %s attempting to resolve %s\n", text != nullptr ? text : u"",
             host_.c_str());
        fail(u"bad hostname");
    }

    // --- Connection ---
    Name tcpSocketUserName() override { return Name(u"ShoutcastDecoder"); }
    void onTcpSocketState(InetTcpSocket* socket, int connState) override
    {
        // Drops events of a socket that is not the current one and events raised while stop() is
        // running.
        if (socket != socket_ || stopping_)
            return;
        Entry entry(this);
        if (state_ == ShoutcastConnecting) {
            if (connState == InetTcpStateOpen) {
                sendRequest();
                return;
            }
            // Still in progress; any state other than open or opening counts as a failed
            // connection here.
            if (connState == InetTcpStateOpening)
                return;
            ZLOG(sLog, 3, u"ShoutcastDecoder: Couldn't connect to server %s.\n", host_.c_str());
            fail(u"couldn't connect to the server");
            return;
        }
        if (connState == InetTcpStateOpen || connState == InetTcpStateOpening)
            return;
        if (state_ == ShoutcastRequestSent) {
            ZLOG(sLog, 5, u"ShoutcastDecoder: Connection to %s dropped before anything recieved.\n", host_.c_str());
            fail(u"connection closed before headers");
        } else if (state_ >= ShoutcastStatusCode && state_ <= ShoutcastHeaders) {
            // Relies on the numeric order of the state constants, as receive() does; a new state
            // must be placed with these ranges in mind.
            ZLOG(sLog, 2,
                 u"tag=39f7d0ea ShoutcastDecoder: Connection to %s dropped mid-headers, before streaming initiated.\n",
                 host_.c_str());
            fail(u"connection closed mid-headers");
        } else if (state_ == ShoutcastStreaming || state_ == ShoutcastMetadata) {
            // The close has been handled already; a further event must not end the stream while
            // the sink still holds audio.
            if (draining_)
                return;
            ZLOG(sLog, 3, u"ShoutcastDecoder: Server %s closed the connection.\n", host_.c_str());
            // What was received still plays: the pump converts it to its last frame first.
            if (sink_ != nullptr && sink_->hasDecoder()) {
                draining_ = true;
                sink_->endOfStream();
                drain();
                return;
            }
            fail(u"connection closed");
        }
    }

    // --- Received data ---
    bool doTbuf(PoTbuf* tbuf) override
    {
        // The buffer belongs to this call on every path, so it is deleted even when the stream is
        // ending. The result is true even if the data made the stream fail; failures go to the
        // listener.
        if (stopping_) {
            tbuf->deleteMe(TBUF_HERE);
            return true;
        }
        Entry entry(this);
        receive(tbuf);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener*) override {}
    Name name() override { return Name(name_.c_str()); }

    // --- Pump timer ---
    void onEvent(unsigned id) override
    {
        // Ignores an event that is not the pending one.
        if (id != timer_)
            return;
        // Cleared first, because schedulePump() adds a timer only while none is recorded.
        timer_ = EventIdNull;
        Entry entry(this);
        if (draining_) {
            drain();
            return;
        }
        // With a metadata block split across buffers the state is not streaming and the pump
        // pauses; the buffer that completes the block starts it again from receive().
        if (sink_ != nullptr && state_ == ShoutcastStreaming) {
            sink_->decode();
            schedulePump();
        }
    }

private:
    // Held by every call from outside: a stop inside it deletes the decoder when the outermost
    // call returns.
    class Entry
    {
    public:
        explicit Entry(ShoutcastDecoder* decoder) : decoder_(decoder) { ++decoder_->depth_; }
        ~Entry()
        {
            // Nested calls only lower the count. If a listener cancels from inside doTbuf, depth_
            // goes 1, 2, 1 and the object survives until doTbuf's own Entry brings it to 0.
            if (--decoder_->depth_ == 0 && decoder_->stopping_)
                delete decoder_;
        }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        ShoutcastDecoder* decoder_;
    };

    // Timers are added and removed through this one choice, so the queue must not change while a
    // timer is pending.
    PiEventQueue* queue() { return queue_ != nullptr ? queue_ : DefaultEventQueue(); }

    void connect(InetAddr address)
    {
        // Set before the socket opens, since onTcpSocketState() decides by state_ what an event
        // means.
        state_ = ShoutcastConnecting;
        if (stack_ == nullptr) {
            ZLOG(sLog, 3, u"ShoutcastDecoder: Couldn't connect to server %s.\n", host_.c_str());
            fail(u"couldn't connect to the server");
            return;
        }
        socket_ = stack_->newTcpSocket();
        socket_->setRemoteAddr(address);
        socket_->setRemotePort(InetPortToNet(port_));
        // User and receive sink are attached before opening, so that no state change or data is
        // missed.
        socket_->inetSocket()->setUser(this);
        socket_->inetSocket()->setReceiveSink(this);
        socket_->inetSocket()->setOpen(true);
    }

    void sendRequest()
    {
        // The Icy-MetaData header asks the server to interleave title blocks with the audio; the
        // reply gives the interval between them, which receive() depends on.
        const std::u16string text = u"GET " + path_ + u" HTTP/1.0\r\nHost: " + host_ +
                                    u"\r\nUser-Agent: ZamtaMPEG/1.0\r\nAccept: */*\r\nIcy-MetaData:1\r\n"
                                    u"Connection: close\r\n\r\n";
        std::vector<char> bytes(WcharsToUtf8NumBytes(text.c_str()) + 1);
        const size_t n = WcharsToUtf8(bytes.data(), bytes.size(), text.c_str());
        PoTbuf* tbuf = NewTbuf();
        // Copies the request into blocks no larger than the pool's maximum, the last one holding
        // the remainder.
        for (size_t at = 0; at < n;) {
            const u32 piece = static_cast<u32>(std::min<size_t>(TbufBlockMaxPoolSize, n - at));
            PiTbufBlock* block = NewTbufBlock(piece, TBUF_HERE);
            std::copy(bytes.data() + at, bytes.data() + at + piece, block->rwData());
            tbuf->addTail(block);
            at += piece;
        }
        // Set before the request is handed over, so that a quick reply is already treated as
        // headers.
        state_ = ShoutcastRequestSent;
        dribbler_ = NewTbufDribbler();
        dribbler_->setEventQueue(queue());
        dribbler_->setTbufSink(socket_->inetSocket()->tbufSink());
        dribbler_->addTbuf(tbuf);
    }

    void receive(PoTbuf* tbuf)
    {
        // Headers may be split anywhere. Each buffer is fed once and then dropped while the result
        // is More, so the parser itself carries the progress and state_ mirrors it.
        if (state_ >= ShoutcastRequestSent && state_ <= ShoutcastHeaders) {
            const u32 length = tbuf->length();
            std::vector<u8> bytes(length);
            tbuf->copyData(0, bytes.data(), length);
            size_t consumed = 0;
            const ShoutcastParse result = parser_.feed(bytes.data(), bytes.size(), &consumed);
            state_ = parser_.state();
            if (result == ShoutcastParse::Failed) {
                ZLOG(sLog, 2, u"tag=b2fe4be0 ShoutcastDecoder: couldn't parse ICY response, hanging up\n");
                tbuf->deleteMe(TBUF_HERE);
                fail(parser_.error());
                return;
            }
            if (result == ShoutcastParse::More) {
                tbuf->deleteMe(TBUF_HERE);
                return;
            }
            interval_ = parser_.metaInterval();
            // The count starts with the first byte after the headers, not with the first byte of
            // this buffer.
            audioLeft_ = interval_;
            if (listener_ != nullptr)
                listener_->onStreamingMusicStarted(this, parser_.station().c_str(), parser_.genre().c_str(),
                                                   parser_.stationUrl().c_str(), parser_.kbps());
            // The listener may have cancelled in the callback. stop() has then deleted sink_, so
            // nothing below may run.
            if (stopping_) {
                tbuf->deleteMe(TBUF_HERE);
                return;
            }
            // Skips the header bytes and goes on with the rest: if the headers end after 400 bytes
            // of a 1,000-byte buffer, 600 bytes of stream follow.
            tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + static_cast<u32>(consumed), TBUF_HERE);
        }
        // Ends without an error event; the listener gets just the stopped event.
        if (state_ == ShoutcastClosing) {
            ZLOG(sLog, 2, u"tag=5c1eeb47 ShoutcastDecoder: closing, comitting harikiri\n");
            tbuf->deleteMe(TBUF_HERE);
            stop();
            return;
        }
        if (tbuf->length() == 0) {
            tbuf->deleteMe(TBUF_HERE);
            return;
        }
        // The previous buffer ended inside a metadata block; its remaining bytes come first in
        // this one.
        if (state_ == ShoutcastMetadata) {
            if (!readMetadata(tbuf)) {
                ZLOG(sLog, 2, u"tag=c834ebe0 ShoutcastDecoder: couldn't decode metadata, hanging up.\n");
                tbuf->deleteMe(TBUF_HERE);
                fail(u"error decoding mp3 metadata stream");
                return;
            }
            if (stopping_) {
                tbuf->deleteMe(TBUF_HERE);
                return;
            }
            // The block is still incomplete, so readMetadata() has used up the whole buffer.
            if (state_ != ShoutcastStreaming) {
                tbuf->deleteMe(TBUF_HERE);
                return;
            }
        }
        if (tbuf->length() == 0) {
            tbuf->deleteMe(TBUF_HERE);
            schedulePump();
            return;
        }
        // A buffer may hold several metadata intervals: audio, length byte and block, in turn.
        while (tbuf->length() > 0) {
            // Without metadata (interval 0), or when the next length byte lies beyond this buffer,
            // all of it is audio. If the length equals audioLeft_, the count drops to 0 and the
            // next buffer begins with the length byte.
            if (interval_ == 0 || tbuf->length() <= audioLeft_) {
                audioLeft_ -= interval_ != 0 ? tbuf->length() : 0;
                toSink(tbuf);
                return;
            }
            if (audioLeft_ > 0) {
                // Example with interval 8,192, audioLeft_ 300 and a 1,000-byte buffer: 300 bytes
                // go to the sink, a length byte of 2 announces 32 bytes of metadata, and the last
                // 667 bytes are audio, leaving audioLeft_ at 7,525.
                PoTbuf* audio = tbuf->newPartialCopy(0, audioLeft_, TBUF_HERE);
                tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + audioLeft_, TBUF_HERE);
                audioLeft_ = 0;
                if (!sink_->receiveMp3Data(audio)) {
                    ZLOG(sLog, 2,
                         u"tag=e4182b9c ShoutcastDecoder: couldn't decode pre-metadata MP3 buffer, hanging up.\n");
                    tbuf->deleteMe(TBUF_HERE);
                    fail(u"error decoding mp3 stream");
                    return;
                }
            }
            u8 lengthByte = 0;
            tbuf->copyData(0, &lengthByte, 1);
            tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + 1, TBUF_HERE);
            // A zero length byte means no block follows, so the next audio interval starts right
            // behind it.
            if (lengthByte == 0) {
                ZLOG(sLog, 5, u"ShoutcastDecoder: no change in metadata\n");
                audioLeft_ = interval_;
                continue;
            }
            // If the block runs past this buffer, the state stays so and the next buffer resumes
            // the block.
            state_ = ShoutcastMetadata;
            if (lengthByte * 16u > MetadataMaxLength) {
                ZLOG(sLog, 2, u"tag=3da00d2e ShoutcastDecoder: Lost sync on the metadata. Killing stream!\n");
                tbuf->deleteMe(TBUF_HERE);
                fail(u"bad metadata");
                return;
            }
            metadata_.clear();
            metadataLeft_ = lengthByte * 16u;
            if (!readMetadata(tbuf)) {
                ZLOG(sLog, 2, u"tag=c834ebe0 ShoutcastDecoder: couldn't decode metadata, hanging up.\n");
                tbuf->deleteMe(TBUF_HERE);
                fail(u"error decoding mp3 metadata stream");
                return;
            }
            // A completed block reaches the listener, which may cancel, or stops the stream
            // itself; sink_ is then gone and the loop must not go on.
            if (stopping_) {
                tbuf->deleteMe(TBUF_HERE);
                return;
            }
        }
        tbuf->deleteMe(TBUF_HERE);
        schedulePump();
    }

    // Gives the buffer away: the sink keeps or deletes it even when it returns false, so the
    // failure path must not delete it.
    void toSink(PoTbuf* tbuf)
    {
        if (!sink_->receiveMp3Data(tbuf)) {
            ZLOG(sLog, 2, u"tag=e506c518 ShoutcastDecoder: couldn't decode MP3 buffer, hanging up\n");
            fail(u"error decoding mp3 stream");
            return;
        }
        schedulePump();
    }

    // Takes metadata bytes from the front of tbuf; false when the block is too long. A completed
    // block is parsed (and may stop the stream).
    bool readMetadata(PoTbuf* tbuf)
    {
        const u32 take = std::min(tbuf->length(), metadataLeft_);
        if (metadata_.size() + take + 1 > MetadataMax) {
            ZLOG(sLog, 2, u"tag=96791f15 Metadata too long, ignoring!\n");
            return false;
        }
        const size_t at = metadata_.size();
        metadata_.resize(at + take);
        tbuf->copyData(0, metadata_.data() + at, take);
        tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + take, TBUF_HERE);
        metadataLeft_ -= take;
        if (metadataLeft_ == 0) {
            // State and count are set before parsing, because parseMetadata() may stop the stream;
            // setting them afterwards would overwrite the closing state.
            audioLeft_ = interval_;
            state_ = ShoutcastStreaming;
            parseMetadata();
        }
        return true;
    }

    void parseMetadata()
    {
        const std::u16string text = ShoutcastMetadataText(metadata_);
        ZLOG(sLog, 5, u"ShoutcastDecoder: parsing metadata: %s\n", text.c_str());
        if (listener_ == nullptr) {
            ZLOG(sLog, 4, u"ShoutcastDecoder: metadata recieved with no listener!\n");
            return;
        }
        std::u16string title;
        std::u16string url;
        // Text that does not parse as metadata ends the stream with a stopped event but no error.
        // Without a listener the text is not parsed and cannot end it.
        if (ShoutcastParseMetadata(text, &title, &url) != ShoutcastMetadataResult::Ok) {
            stop();
            return;
        }
        title = Bounded(title, ShoutcastTextMax);
        url = Bounded(url, ShoutcastTextMax);
        // Servers repeat the same block, so only changes are reported. haveLast_ lets a first
        // block with empty title and URL through. The comparison uses the shortened texts, so a
        // difference beyond the limit goes unreported.
        if (haveLast_ && title == lastTitle_ && url == lastUrl_)
            return;
        haveLast_ = true;
        lastTitle_ = title;
        lastUrl_ = url;
        // The listener gets null for an empty title and for a URL that is nothing but the scheme.
        const WChar* titleText = title.empty() ? nullptr : title.c_str();
        const WChar* urlText = url == u"http://" ? nullptr : url.c_str();
        ZLOG(sLog, 5, u"ShoutcastDecoder: metadata - title %s, URL %s\n", titleText, urlText);
        listener_->onStreamingMusicMetadata(this, titleText, urlText);
    }

    void schedulePump()
    {
        // At most one timer is pending, however many buffers arrive before it fires, and none is
        // added once stopping.
        if (timer_ == EventIdNull && !stopping_)
            timer_ = queue()->addEventWithDelay(this, ShoutcastPumpSeconds);
    }

    // After the server closed the connection: converts what is left while the player has room;
    // once all of it reached the player, the stream ends.
    void drain()
    {
        // The ordinary end of a stream also comes through here, so the listener sees a "connection
        // closed" error and then the stopped event.
        if (sink_ == nullptr || !sink_->decode() || sink_->finished()) {
            fail(u"connection closed");
            return;
        }
        schedulePump();
    }

    // Reports the error and stops.
    void fail(const WChar* text)
    {
        // Keeps a stream from reporting an error after it has begun to stop.
        if (stopping_)
            return;
        if (listener_ != nullptr)
            listener_->onStreamingMusicError(this, text);
        // Does nothing if the listener has already cancelled from the error callback.
        stop();
    }

    // Runs once and must be called under an Entry, which does the deleting. Callers have to return
    // soon afterwards without using the sink or the socket.
    void stop()
    {
        if (stopping_)
            return;
        // Set first, so that callbacks raised by the releases below find the decoder stopping and
        // cannot begin this again.
        stopping_ = true;
        state_ = ShoutcastClosing;
        if (timer_ != EventIdNull)
            queue()->removeEvent(timer_);
        timer_ = EventIdNull;
        if (query_ != nullptr) {
            PixRequest* query = query_;
            // Cleared before cancelling, so a call back into the decoder does not find the old
            // request.
            query_ = nullptr;
            query->cancelRequest();
        }
        if (socket_ != nullptr) {
            // Detached before closing, so the decoder gets no events from its own close.
            socket_->inetSocket()->setUser(nullptr);
            socket_->inetSocket()->setReceiveSink(nullptr);
            socket_->inetSocket()->setOpen(false);
            socket_->deleteMe();
            socket_ = nullptr;
        }
        if (dribbler_ != nullptr) {
            // The dribbler still points at the sink of the socket just deleted, so that link is
            // cut before it is released.
            dribbler_->setTbufSink(nullptr);
            dribbler_->deleteMe();
            dribbler_ = nullptr;
        }
        player_ = nullptr;
        // Audio not yet converted is dropped with the sink; drain() is what plays it out before a
        // normal end.
        delete sink_;
        sink_ = nullptr;
        // Comes last, when all resources are released. The request pointer is still valid during
        // the callback, as deletion waits for the outermost Entry.
        if (listener_ != nullptr)
            listener_->onStreamingMusicStopped(this);
    }

    PiInetStack* stack_ = nullptr;
    PiDnsResolver* resolver_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PiStreamingSoundPlayer* player_ = nullptr;
    PixSysMesgSender* sender_ = nullptr;
    PixStreamingMusicListener* listener_ = nullptr;
    std::u16string url_;
    std::u16string name_;
    std::u16string host_;
    std::u16string path_ = u"/";
    u16 port_ = 80;
    // Non-null while a DNS answer is outstanding.
    PixRequest* query_ = nullptr;
    InetTcpSocket* socket_ = nullptr;
    PoxTbufDribbler* dribbler_ = nullptr;
    // Owned; made in startRequest() and null again after stop().
    Mp3Sink* sink_ = nullptr;
    int state_ = ShoutcastNew;
    bool stopping_ = false;
    // The server closed the connection; the sink converts what it holds.
    bool draining_ = false;
    // Number of outside calls now running, nested ones included.
    int depth_ = 0;
    ShoutcastResponseParser parser_;
    // Audio bytes between two metadata blocks; 0 when the stream carries none.
    u32 interval_ = 0;
    // Audio bytes still to come before the next length byte; unused while interval_ is 0.
    u32 audioLeft_ = 0;
    // Bytes of the current metadata block not yet received.
    u32 metadataLeft_ = 0;
    std::string metadata_;
    bool haveLast_ = false;
    std::u16string lastTitle_;
    std::u16string lastUrl_;
    unsigned timer_ = EventIdNull;
};
}  // namespace

// The caller must not delete the result: it frees itself once it has stopped, whether by failure,
// end of stream or cancelRequest().
PoxStreamingMusicDecoder* NewShoutcastDecoder()
{
    return new ShoutcastDecoder();
}
