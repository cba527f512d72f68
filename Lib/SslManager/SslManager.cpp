/*
 * Runs TLS with OpenSSL over a socket the library never sees: each endpoint joins the two through
 * an in-memory BIO pair and moves the bytes itself. Bytes from the transport enter the pair in
 * fromNetwork and leave SSL_read for the user's receive sink; the user's bytes pass fromUser and
 * SSL_write and leave the pair for the transport. Both directions are driven by kickConnection,
 * which runs on arriving data and on transport state changes. The manager makes its contexts when
 * it starts operating, and an endpoint needs them at each transport opening. User callbacks may
 * close an endpoint in mid-call, hence the reference counts.
 */
#include "SslManager/SslManager.h"

#include "Causality/CausalityScopes.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Inet/InetAddr.h"
#include "Inet/InetTcpSocket.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/PoxTbufDribbler.h"
#include "ZamtaCore/StringId.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <mutex>
#include <string>

namespace {

LogFacilityHandle sLog(u"ssl");

// Upper bound of one move into or out of the library. 20000 plain bytes are offered to SSL_write
// as 8192, 8192 and 3616.
constexpr int PieceSize = 8192;

// Keeps one byte for each character below 256 and puts '?' for the others. Null gives an empty
// string, and text beyond limit characters is cut off.
std::string Narrow8(const WChar* text, size_t limit)
{
    std::string out;
    for (; text && *text && out.size() < limit; ++text)
        out += static_cast<char>(*text < 256 ? *text : '?');
    return out;
}

// The first queued library error as text, and its code.
std::string NextErrorText(unsigned long* code)
{
    // Takes the oldest entry off this thread's error queue, so a second call gives the next one.
    // With an empty queue *code becomes 0 and the text is empty.
    const unsigned long e = ERR_get_error();
    if (code)
        *code = e;
    if (e == 0)
        return std::string();
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return text;
}

// Copies the bytes, so data need only live for the length of the call.
PoTbufChain* ChainFrom(const char* data, size_t length)
{
    PoTbuf* tbuf = NewTbuf();
    PiTbufBlock* block = NewTbufBlock(static_cast<u32>(length), TBUF_HERE);
    std::copy(data, data + length, block->rwData());
    tbuf->addTail(block);
    return MakeTbufChain(tbuf);
}

// Reads up to one piece straight into a new buffer block; the chain, or null when read gave
// nothing (its result is left in *result).
template <class Read>
PoTbufChain* ChainRead(Read read, int* result)
{
    // Allocated at full piece size before the size of the result is known; setLength trims it once
    // read has returned.
    PiTbufBlock* block = NewTbufBlock(PieceSize, TBUF_HERE);
    *result = read(block->rwData(), PieceSize);
    if (*result <= 0) {
        // The block has not joined a buffer yet, so it must be given back by itself.
        block->release(TBUF_HERE);
        return nullptr;
    }
    block->setLength(static_cast<u32>(*result));
    PoTbuf* tbuf = NewTbuf();
    tbuf->addTail(block);
    return MakeTbufChain(tbuf);
}

class SslManager1;

// Stands on both sides at once: a plain-data socket to its user, and the user and receive sink of
// the transport. Its state follows the transport's with one difference: when the transport opens,
// the endpoint is only Opening, and it becomes Open when the handshake is done. It is created with
// one reference, which close() gives up.
class SslConnEndpoint final : public PixSslConnEndpoint,
                              public PiInetSocket,
                              public PiInetTcpSocketUser,
                              public PiEventHandler,
                              public PixTbufDribblerDrainedListener
{
public:
    SslConnEndpoint(SslManager1* manager, PiInetSocket* transport, bool isServer, const WChar* hostName);

    // PixSslConnEndpoint.
    PiInetSocket* connection() override { return this; }
    void close() override;
    bool peerEndedSession() override { return peerEnded_; }
    void setPeerGate(PixSslPeerGate* gate) override { gate_ = gate; }

    // PiInetSocket: the plain-data face.
    void setOpen(bool open) override
    {
        // Only a wish: the transport is kept open after setOpen(false) while data still waits, and
        // the drained notice of outbound_ looks at the question again.
        wantConnection_ = open;
        updateTransportConnDesired();
    }
    int state() override { return state_; }
    const WChar* errorText() override
    {
        // A TLS failure recorded here goes before the transport's own text. After close() there is
        // no transport to ask, and the result is null.
        if (!errorText_.empty())
            return errorText_.c_str();
        return transport_ ? transport_->errorText() : nullptr;
    }
    void setUser(PiInetTcpSocketUser* user) override { listener_ = user; }
    InetTcpSocket* tcpSocket() override { return transport_ ? transport_->tcpSocket() : nullptr; }
    void setReceiveSink(PiTbufSink* sink) override { inbound_->setTbufSink(sink); }
    void setHoldSends(bool) override {}
    Name name() override { return Name(u"SslConnEndpoint"); }
    PiTbufSink* tbufSink() override { return &userSink_; }

    // PiInetTcpSocketUser: the transport's states.
    Name tcpSocketUserName() override { return Name(u"SslConnEndpoint"); }
    void onTcpSocketState(InetTcpSocket* socket, int state) override;

    // PiEventHandler: the handshake timer.
    void onEvent(unsigned id) override;

    // PixTbufDribblerDrainedListener.
    void tbufDribblerDrained(PoxTbufDribbler*) override { updateTransportConnDesired(); }

    // Takes ownership of tbuf and copies its bytes behind those still waiting. Data written before
    // the handshake is done stays in outPlain_ until processOutgoing may seal it.
    void fromUser(PoTbuf* tbuf)
    {
        appendTbuf(&outPlain_, tbuf);
        ZLOG(sLog, 9, u"%p::doTbuf: got %d bytes, %d need to be sent\n", this, static_cast<int>(tbuf->length()),
             static_cast<int>(outPlain_.size() - outPlainAt_));
        tbuf->deleteMe(TBUF_HERE);
        kickConnection();
    }
    // Takes ownership of tbuf. If the BIO takes 5000 of 6000 bytes, at stops at 5000 and the last
    // 1000 are appended to inNet_ for processIncoming. Once inNet_ holds unread bytes, later
    // buffers must queue behind them, or the TLS records would be fed out of order.
    void fromNetwork(PoTbuf* tbuf)
    {
        u32 at = 0;
        // With nothing waiting before them, the bytes go straight into the TLS side's buffer.
        if (inNetAt_ == inNet_.size() && network_ && !aborted_ && !closed_) {
            while (at < tbuf->length()) {
                char* room = nullptr;
                // Gives the contiguous room in the pair's ring buffer without claiming it;
                // BIO_nwrite below claims the n bytes just copied. The room may end at the
                // buffer's edge, so the loop asks again.
                const int space = BIO_nwrite0(network_, &room);
                if (space <= 0)
                    break;
                const u32 n = std::min<u32>(static_cast<u32>(space), tbuf->length() - at);
                tbuf->copyData(at, room, n);
                BIO_nwrite(network_, &room, static_cast<int>(n));
                at += n;
                ZLOG(sLog, 9, u"%p::processIncoming: delivered %d bytes from net to SSL, %d bytes remaining\n", this,
                     static_cast<int>(n), static_cast<int>(tbuf->length() - at));
            }
        }
        if (at < tbuf->length()) {
            const size_t old = inNet_.size();
            inNet_.resize(old + tbuf->length() - at);
            tbuf->copyData(at, inNet_.data() + old, tbuf->length() - at);
        }
        ZLOG(sLog, 9, u"%p::connEndpoint_doTbuf: received %d bytes, %d now buffered\n", this,
             static_cast<int>(tbuf->length()), static_cast<int>(inNet_.size() - inNetAt_));
        tbuf->deleteMe(TBUF_HERE);
        kickConnection();
    }

private:
    // Private, so that an endpoint ends through the count in unlockMe and not by an outside
    // delete.
    ~SslConnEndpoint() = default;

    // The sink the user writes plain data into.
    class UserSink final : public PiTbufSink
    {
    public:
        explicit UserSink(SslConnEndpoint* owner) : owner_(owner) {}
        bool doTbuf(PoTbuf* tbuf) override
        {
            // Unlinks the buffer from any that follow it, since fromUser consumes and deletes just
            // this one.
            tbuf->setNext(nullptr);
            owner_->fromUser(tbuf);
            return true;
        }
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override { return Name(u"SslConnEndpoint"); }

    private:
        SslConnEndpoint* owner_;
    };
    // The transport's receive sink.
    class NetSink final : public PiTbufSink
    {
    public:
        explicit NetSink(SslConnEndpoint* owner) : owner_(owner) {}
        bool doTbuf(PoTbuf* tbuf) override
        {
            tbuf->setNext(nullptr);
            owner_->fromNetwork(tbuf);
            return true;
        }
        void setTbufSinkListener(PiTbufSinkListener*) override {}
        Name name() override { return Name(u"SslConnEndpoint::TbufSinkTrampoline"); }

    private:
        SslConnEndpoint* owner_;
    };

    // Taken around work that may call out to the user, who may call close() from there; the object
    // then outlives the call.
    void lockMe() { ++refs_; }
    // Returns true if this was the last reference; no member may be touched after that.
    bool unlockMe()
    {
        if (--refs_ > 0)
            return false;
        ZLOG(sLog, 8, u"%p::reallyReleaseMe - deleting myself\n", this);
        // Copied out first because the member dies with the object. The manager is released last,
        // as this may be the reference that kept it alive.
        SslManager1* manager = manager_;
        delete this;
        releaseManager(manager);
        return true;
    }
    // Static because it runs after the endpoint is deleted, and defined further down because
    // SslManager1 is still incomplete here.
    static void releaseManager(SslManager1* manager);
    static void appendTbuf(std::string* buffer, PoTbuf* tbuf)
    {
        const size_t at = buffer->size();
        buffer->resize(at + tbuf->length());
        tbuf->copyData(0, buffer->data() + at, tbuf->length());
    }
    // Each offset is reset with its string: the loops rely on an offset never passing the size.
    void dropBuffers()
    {
        outPlain_.clear();
        outPlainAt_ = 0;
        inNet_.clear();
        inNetAt_ = 0;
        outbound_->clear();
        inbound_->clear();
    }
    // Clears both pointers, so it can be called repeatedly; makeTls and close() both do. The
    // network half of the pair is not owned by the SSL object and needs its own free.
    void freeTls()
    {
        if (ssl_)
            SSL_free(ssl_);  // frees the internal BIO too
        ssl_ = nullptr;
        if (network_)
            BIO_free(network_);
        network_ = nullptr;
    }
    // A refused certificate says why: the library's text with the verification's reason.
    std::string withVerifyReason(const std::string& text) const
    {
        // Only a client has a verification result to explain, since peer verification is switched
        // on for the client context alone.
        const long verify = ssl_ && !isServer_ ? SSL_get_verify_result(ssl_) : X509_V_OK;
        if (verify == X509_V_OK)
            return text;
        return text + " (" + X509_verify_cert_error_string(verify) + ")";
    }
    void makeTls();
    void kickConnection();
    void processIncoming();
    void processOutgoing();
    void checkSslState();
    void updateTransportConnDesired();
    void abortConnection();
    void setState(int state)
    {
        const int before = state_;
        state_ = state;
        // Setting the same state again is silent, so the listener hears changes only.
        if (state != before)
            tellListener();
    }
    void tellListener()
    {
        if (!listener_)
            return;
        // The listener may close the endpoint inside the call. A caller that goes on using members
        // afterwards needs a reference of its own, as kickConnection and onTcpSocketState have.
        lockMe();
        listener_->onTcpSocketState(tcpSocket(), state_);
        unlockMe();
    }
    void startHandshakeTimer();
    void cancelHandshakeTimer();

    SslManager1* manager_;
    // Null from close() on; until then the endpoint is its state user and receive sink.
    PiInetSocket* transport_;
    bool isServer_;
    PixSslPeerGate* gate_ = nullptr;
    std::string hostName_;
    int state_ = SslConnStateClosed;
    // True from the transport's opening until checkSslState sees the handshake finished. Plain
    // data is held back in that time.
    bool handshaking_ = false;
    bool wantConnection_ = false;
    // Stops plain data in both directions after a failure or refusal, while bytes already sealed,
    // such as a TLS alert, may still leave. The next accepted opening clears it.
    bool aborted_ = false;
    std::string outPlain_;
    // Offset of the first byte not yet taken by SSL_write; what lies before it is spent. With 500
    // bytes held and an offset of 200, 300 still wait.
    size_t outPlainAt_ = 0;
    std::string inNet_;
    size_t inNetAt_ = 0;
    PoxTbufDribbler* outbound_;
    PoxTbufDribbler* inbound_;
    PiInetTcpSocketUser* listener_ = nullptr;
    // EventIdNull when no timer is pending; start, cancel and onEvent all go by that.
    unsigned handshakeTimer_ = EventIdNull;
    SSL* ssl_ = nullptr;
    BIO* network_ = nullptr;
    std::u16string errorText_;
    UserSink userSink_{this};
    NetSink netSink_{this};
    int refs_ = 1;
    bool closed_ = false;
    bool peerEnded_ = false;
};

// Holds the file paths and the two contexts shared by its endpoints. Endpoints keep a counted
// reference to it, so it can outlive its owner's release.
class SslManager1 final : public SslManager, public PixSslManager
{
public:
    SslManager1()
    {
        // One initialisation for the whole process, however many managers are made and on
        // whichever threads.
        static std::once_flag once;
        std::call_once(once, [] { OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr); });
    }

    void setCertificateFile(const WChar* path) override { certificateFile_ = Narrow8(path, 191); }
    void setPrivateKeyFile(const WChar* path) override { privateKeyFile_ = Narrow8(path, 191); }
    void setCaFile(const WChar* path) override { caFile_ = Narrow8(path, 1023); }
    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PixSslManager* sslManager() override { return this; }

    // A manager whose certificate, key or CA file does not load stays Frozen.
    void setRunMode(RunMode mode) override
    {
        RunModeMixIn::setRunMode(mode);
        if (mode == RunModeOperating && startFailed_) {
            // Set by startOperating when a context or file failed. Cleared before the fall back to
            // Frozen, so that a later attempt starts with a clean mark.
            startFailed_ = false;
            RunModeMixIn::setRunMode(RunModeFrozen);
        }
    }
    void startOperating() override;
    // An SSL object holds its own reference to its context, so connections already under way go
    // on. A transport that opens afterwards finds no context and gets an error text from makeTls.
    void stopOperating() override { freeContexts(); }
    void clearConfiguredState() override
    {
        environment_ = nullptr;
        eventQueue_ = nullptr;
        certificateFile_.clear();
        privateKeyFile_.clear();
        caFile_.clear();
    }
    void releaseResources() override { freeContexts(); }

    PixSslConnEndpoint* newSslServerConnEndpoint(PiInetSocket* transport) override
    {
        return new SslConnEndpoint(this, transport, true, nullptr);
    }
    PixSslConnEndpoint* newSslClientConnEndpoint(PiInetSocket* transport, const WChar* hostName) override
    {
        return new SslConnEndpoint(this, transport, false, hostName);
    }

    SSL_CTX* serverContext() { return serverContext_; }
    SSL_CTX* clientContext() { return clientContext_; }
    // The queue found in the environment goes first, the process default second.
    PiEventQueue* eventQueue() { return eventQueue_ ? eventQueue_ : DefaultEventQueue(); }

private:
    void freeContexts()
    {
        if (serverContext_)
            SSL_CTX_free(serverContext_);
        if (clientContext_)
            SSL_CTX_free(clientContext_);
        serverContext_ = clientContext_ = nullptr;
    }

    PixEnvironment* environment_ = nullptr;
    PiEventQueue* eventQueue_ = nullptr;
    SSL_CTX* serverContext_ = nullptr;
    SSL_CTX* clientContext_ = nullptr;
    std::string certificateFile_;
    std::string privateKeyFile_;
    std::string caFile_;
    bool startFailed_ = false;
};

void SslManager1::startOperating()
{
    // The environment is optional. The variable comes back untyped, so whoever stores it must
    // store a PiEventQueue pointer.
    if (environment_)
        eventQueue_ = static_cast<PiEventQueue*>(environment_->variable(GetStringId(u"eventQueue")));
    serverContext_ = SSL_CTX_new(TLS_server_method());
    clientContext_ = SSL_CTX_new(TLS_client_method());
    bool ok = serverContext_ && clientContext_;
    for (SSL_CTX* context : {serverContext_, clientContext_}) {
        if (!context)
            continue;
        // TLS 1.2 at least; SSL 2 is long gone from the library (its option bit is 0 now), so
        // there is nothing left to switch off for it.
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        // A blocked SSL_write is repeated later from outPlain_, whose storage may have moved
        // because fromUser appended to it; without this mode the library rejects a retry from
        // another address. The retry is never shorter than the first try, as the waiting data only
        // grows.
        SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // A peer that ends the transport without the closing alert is a close, not a failure.
        SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
    }
    if (ok) {
        // A client handshake fails unless the server's certificate chain leads to a trusted root.
        // The server context does not ask its peers for certificates.
        SSL_CTX_set_verify(clientContext_, SSL_VERIFY_PEER, nullptr);
        // A CA file replaces the system's default trust paths and is not added to them.
        if (!caFile_.empty()) {
            if (SSL_CTX_load_verify_locations(clientContext_, caFile_.c_str(), nullptr) != 1) {
                ZLOG(sLog, 1, u"SslManager: cannot load the CA file %a: %a\n", caFile_.c_str(),
                     NextErrorText(nullptr).c_str());
                ok = false;
            }
        } else {
            SSL_CTX_set_default_verify_paths(clientContext_);
        }
    }
    // An empty path is skipped and is no error, so a manager used for clients alone starts without
    // a certificate. The certificate is loaded before the key because the library compares a new
    // key with the certificate already present.
    if (ok && !certificateFile_.empty() &&
        SSL_CTX_use_certificate_chain_file(serverContext_, certificateFile_.c_str()) != 1) {
        ZLOG(sLog, 1, u"SslManager: cannot load the certificate file %a: %a\n", certificateFile_.c_str(),
             NextErrorText(nullptr).c_str());
        ok = false;
    }
    if (ok && !privateKeyFile_.empty()) {
        if (SSL_CTX_use_PrivateKey_file(serverContext_, privateKeyFile_.c_str(), SSL_FILETYPE_PEM) != 1) {
            unsigned long code = 0;
            const std::string text = NextErrorText(&code);
            // A mismatch may come up while the key is loaded or in the check below, so both places
            // log the same message.
            if (ERR_GET_REASON(code) == X509_R_KEY_VALUES_MISMATCH || ERR_GET_REASON(code) == X509_R_KEY_TYPE_MISMATCH)
                ZLOG(sLog, 1, u"SslManager: the private key %a does not match the certificate %a\n",
                     privateKeyFile_.c_str(), certificateFile_.c_str());
            else
                ZLOG(sLog, 1, u"SslManager: cannot load the private key file %a: %a\n", privateKeyFile_.c_str(),
                     text.c_str());
            ok = false;
        } else if (SSL_CTX_check_private_key(serverContext_) != 1) {
            ZLOG(sLog, 1, u"SslManager: the private key %a does not match the certificate %a\n",
                 privateKeyFile_.c_str(), certificateFile_.c_str());
            ok = false;
        }
    }
    // The error queue belongs to the thread, and SSL_get_error looks at it: an entry left here
    // could make a later, harmless result on a connection look like a failure.
    ERR_clear_error();
    if (!ok) {
        // Nothing half configured is kept: both contexts go, even if only one of them had trouble.
        freeContexts();
        startFailed_ = true;
    }
}

SslConnEndpoint::SslConnEndpoint(SslManager1* manager, PiInetSocket* transport, bool isServer, const WChar* hostName)
    : manager_(manager), transport_(transport), isServer_(isServer), hostName_(Narrow8(hostName, 255))
{
    // Held until the endpoint goes: it reads the manager's contexts and queue until then, also
    // after the manager's owner has let it go.
    manager->lockMe();
    outbound_ = NewTbufDribbler();
    inbound_ = NewTbufDribbler();
    // The drained notice matters for closing: it is what lets the transport go once the last
    // sealed bytes have left after setOpen(false).
    outbound_->setDrainedNotify(this);
    outbound_->setTbufSink(transport_->tbufSink());
    // From here on the transport reports to this endpoint, so everything its callbacks use has
    // been set up before.
    transport_->setUser(this);
    transport_->setReceiveSink(&netSink_);
}

void SslConnEndpoint::releaseManager(SslManager1* manager)
{
    manager->unlockMe();
}

void SslConnEndpoint::close()
{
    // Repeated calls do nothing. The flag is set before the teardown, so methods further up the
    // stack, and calls that come back in, can see that the endpoint is finished.
    if (closed_)
        return;
    closed_ = true;
    if (transport_) {
        transport_->setReceiveSink(nullptr);
        transport_->setUser(nullptr);
        transport_ = nullptr;
    }
    // Detached now: a dribbler whose deletion waits for its current call must not touch a user
    // sink that is going away.
    outbound_->setTbufSink(nullptr);
    inbound_->setTbufSink(nullptr);
    // Waiting data is thrown away here, unlike with setOpen(false), which keeps the transport
    // while data is still to be sent.
    dropBuffers();
    freeTls();
    // A timer left in the queue would later fire on a deleted object.
    cancelHandshakeTimer();
    outbound_->deleteMe();
    inbound_->deleteMe();
    listener_ = nullptr;
    // Gives up the reference held since construction. The object is deleted here unless a method
    // further up the stack still holds one.
    unlockMe();
}

// Builds a new TLS session for each opening of the transport. The error text and peerEnded_ of the
// previous connection stay readable until this point.
void SslConnEndpoint::makeTls()
{
    freeTls();
    errorText_.clear();
    peerEnded_ = false;
    SSL_CTX* context = isServer_ ? manager_->serverContext() : manager_->clientContext();
    // Happens when the manager is not operating. ssl_ stays null, and kickConnection then does
    // nothing.
    if (!context) {
        errorText_ = u"TLS manager is not operating";
        return;
    }
    ssl_ = SSL_new(context);
    BIO* internal = nullptr;
    // A size of 0 selects the library's default buffer size. ssl_ uses the internal half for
    // reading and writing, and this class works the network_ half.
    BIO_new_bio_pair(&internal, 0, &network_, 0);
    SSL_set_bio(ssl_, internal, internal);
    if (isServer_) {
        // Nothing more to start: a server's handshake advances inside SSL_read as the client's
        // bytes arrive.
        SSL_set_accept_state(ssl_);
        return;
    }
    SSL_set_connect_state(ssl_);
    if (!hostName_.empty()) {
        // Used only as a test for a literal IP address. An address is matched against the
        // certificate's IP entries and is not sent as SNI, which carries host names only; a name
        // is both sent and matched.
        ASN1_OCTET_STRING* ip = a2i_IPADDRESS(hostName_.c_str());
        if (ip) {
            ASN1_OCTET_STRING_free(ip);
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), hostName_.c_str());
        } else {
            SSL_set_tlsext_host_name(ssl_, hostName_.c_str());
            SSL_set1_host(ssl_, hostName_.c_str());
        }
    }
}

void SslConnEndpoint::onTcpSocketState(InetTcpSocket*, int s)
{
    // The gate and the listener called below may close the endpoint, so it is held until the end.
    lockMe();
    ZLOG(sLog, 8, u"%p::onConnState - underlying conn changed state to %s\n", this, SslConnStateName(s));
    if (s == SslConnStateClosed || s == SslConnStateFailed)
        dropBuffers();
    // Any transport change ends the current handshake; only the branch for a newly opened
    // transport sets the flag again.
    handshaking_ = false;
    const int before = state_;
    switch (before) {
    case SslConnStateClosed:
    case SslConnStateOpening:
    case SslConnStateFailed:
        if (s == SslConnStateOpen && isServer_ && gate_ && !gate_->admitSslPeer()) {
            // Refused before the handshake reads anything; the transport's close ends it.
            // The listener hears the opening and then the close, however it stood before.
            ZLOG(sLog, 6, u"%p::onConnState - peer refused before the handshake\n", this);
            aborted_ = true;
            state_ = SslConnStateOpening;
            if (before != state_)
                tellListener();
            // Checked again because the listener may have called close() just before, which clears
            // transport_.
            if (!closed_ && transport_)
                transport_->setOpen(false);
            unlockMe();
            return;
        }
        if (s == SslConnStateOpen) {
            aborted_ = false;
            // An open transport is not yet an open endpoint: the user sees Opening until
            // checkSslState reports the end of the handshake.
            state_ = SslConnStateOpening;
            handshaking_ = true;
            // Limits how long an accepted peer may leave the handshake unfinished; clients get no
            // timer here.
            if (isServer_)
                startHandshakeTimer();
        } else if (s == SslConnStateClosed) {
            // A client that loses its transport while Opening never had a usable connection, so it
            // reports Failed. A server in the same position goes back to Closed.
            state_ = !isServer_ && before == SslConnStateOpening ? SslConnStateFailed : SslConnStateClosed;
        } else {
            state_ = s;
        }
        break;
    case SslConnStateOpen:
        // Once Open, the endpoint takes over whatever the transport reports.
        state_ = s;
        if (isServer_)
            cancelHandshakeTimer();
        break;
    default:
        break;
    }
    // Comes before the listener is told, so that data written from its callback meets the new
    // session and not the one just replaced.
    if (handshaking_)
        makeTls();
    if (state_ != before)
        tellListener();
    // Starts the exchange: a client must speak first, and no arriving byte would trigger it.
    if (!closed_)
        kickConnection();
    unlockMe();
}

// Moves the connection as far as it will go: arriving bytes first, then the client's handshake,
// then whatever these steps produced for the transport. It can be called at any time and returns
// at once without a session, or when the endpoint is neither open nor handshaking.
void SslConnEndpoint::kickConnection()
{
    if (closed_ || !ssl_ || (state_ != SslConnStateOpen && !handshaking_))
        return;
    lockMe();
    processIncoming();
    // All conditions are tested again because processIncoming may have closed the endpoint,
    // aborted it or finished the handshake.
    if (!closed_ && ssl_ && handshaking_ && !isServer_ && !aborted_) {
        const int r = SSL_do_handshake(ssl_);
        if (r > 0) {
            checkSslState();
        } else {
            const int kind = SSL_get_error(ssl_, r);
            // Wanting to read or write is the normal course of a handshake over memory buffers;
            // the next kick goes on from there.
            if (kind == SSL_ERROR_WANT_READ) {
                ZLOG(sLog, 9, u"%p::kickConnection - %s wants to read %d bytes\n", this, u"SSL_do_handshake()",
                     static_cast<int>(BIO_ctrl_get_read_request(network_)));
            } else if (kind == SSL_ERROR_WANT_WRITE) {
                ZLOG(sLog, 9, u"%p::kickConnection - %s wants to write\n", this, u"SSL_do_handshake()");
            } else {
                unsigned long code = 0;
                const std::string text = NextErrorText(&code);
                if (code != 0) {
                    const std::string detail = withVerifyReason(text);
                    ZLOG(sLog, 3, u"%p::kickConnection - %s returned error: %d, %a\n", this, u"SSL_do_handshake()",
                         static_cast<int>(code & 0x7FFFFFFF), detail.c_str());
                    errorText_ = std::u16string(detail.begin(), detail.end());
                } else {
                    ZLOG(sLog, 3, u"%p::kickConnection - %s returned unknown error\n", this, u"SSL_do_handshake()");
                    errorText_ = u"TLS handshake failed";
                }
                // Leaves the thread's error queue empty for the next SSL_get_error, on this
                // connection or another.
                ERR_clear_error();
                abortConnection();
            }
        }
    }
    // Also runs after an abort, so that the alert naming the failure still reaches the peer.
    if (!closed_ && ssl_)
        processOutgoing();
    unlockMe();
}

// Alternates between filling the pair and reading plain data, since each read makes room for more.
// With 30000 bytes waiting and room for 17000, it writes 8192, 8192 and 616, lets SSL_read empty
// the pair, and brings the other 13000 on the next pass. It stops when a pass moves nothing.
void SslConnEndpoint::processIncoming()
{
    bool progress = true;
    while (progress && !aborted_ && !closed_ && ssl_) {
        progress = false;
        while (inNetAt_ < inNet_.size()) {
            // The number of bytes BIO_write is certain to accept now; 0 means that SSL_read must
            // consume some first.
            const size_t room = BIO_ctrl_get_write_guarantee(network_);
            if (room == 0)
                break;
            const int n = static_cast<int>(std::min({room, inNet_.size() - inNetAt_, static_cast<size_t>(PieceSize)}));
            const int written = BIO_write(network_, inNet_.data() + inNetAt_, n);
            if (written <= 0)
                break;
            inNetAt_ += static_cast<size_t>(written);
            progress = true;
            ZLOG(sLog, 9, u"%p::processIncoming: delivered %d bytes from net to SSL, %d bytes remaining\n", this,
                 written, static_cast<int>(inNet_.size() - inNetAt_));
            if (written < n)
                break;
        }
        if (inNetAt_ == inNet_.size()) {
            inNet_.clear();
            inNetAt_ = 0;
        } else if (inNetAt_ > 65536) {
            // Erasing shifts all the bytes that remain, so the spent front is cut only once it
            // exceeds 65536 bytes.
            inNet_.erase(0, inNetAt_);
            inNetAt_ = 0;
        }
        for (;;) {
            int r = 0;
            PoTbufChain* plain = ChainRead([this](u8* into, int n) { return SSL_read(ssl_, into, n); }, &r);
            if (r > 0) {
                ZLOG(sLog, 9, u"%p::processIncoming: read %d bytes from SSL (decrypted data from net)\n", this, r);
                // Before the data is passed on, so that the listener hears Open before the first
                // plain byte arrives.
                checkSslState();
                inbound_->addTbufChain(plain);
                progress = true;
                // Passing data on may run the user's code, which may have closed the endpoint and
                // freed ssl_.
                if (closed_ || !ssl_)
                    return;
                continue;
            }
            const int kind = SSL_get_error(ssl_, r);
            if (kind == SSL_ERROR_WANT_READ || kind == SSL_ERROR_WANT_WRITE) {
                // No plain data does not mean nothing happened: the call may have finished the
                // handshake or left a reply in the pair, which is sent at once.
                checkSslState();
                if (!closed_ && ssl_)
                    processOutgoing();
            } else if (kind == SSL_ERROR_ZERO_RETURN) {
                // The peer ended the TLS session.
                peerEnded_ = true;
            } else if (kind == SSL_ERROR_SSL) {
                unsigned long code = 0;
                const std::string text = withVerifyReason(NextErrorText(&code));
                ZLOG(sLog, 3, u"%p::processIncoming - SSL_read() failed: code %lld: %a\n", this,
                     static_cast<long long>(code), text.c_str());
                errorText_ = std::u16string(text.begin(), text.end());
                if (ERR_GET_LIB(code) == ERR_LIB_SSL && ERR_GET_REASON(code) == SSL_R_HTTP_REQUEST) {
                    static const char refusal[] =
                        "HTTP/1.0 400 Bad Request\nContent-type: text/plain\n\nError: HTTP request received on SSL port.\n";
                    // The peer speaks plain HTTP, so the answer goes to outbound_ directly and not
                    // through TLS. It is queued before the abort, which leaves the transport open
                    // while outbound_ still holds bytes. The - 1 leaves out the closing zero.
                    outbound_->addTbufChain(ChainFrom(refusal, sizeof refusal - 1));
                }
                ERR_clear_error();
                abortConnection();
            } else if (kind == SSL_ERROR_SYSCALL) {
                unsigned long code = 0;
                const std::string text = NextErrorText(&code);
                if (code != 0)
                    ZLOG(sLog, 3, u"%p::processIncoming - SSL_read() returned SSL_ERROR_SYSCALL: %d, %a\n", this,
                         static_cast<int>(code & 0x7FFFFFFF), text.c_str());
                else
                    ZLOG(sLog, 3, u"%p::processIncoming - SSL_read() returned SSL_ERROR_SYSCALL: %s\n", this,
                         u"unknown error");
                ERR_clear_error();
                abortConnection();
            } else {
                ZLOG(sLog, 3, u"%p::processIncoming - SSL_read() failed with unhandled error %d\n", this, kind);
                ERR_clear_error();
                abortConnection();
            }
            // Every result without data ends the inner loop; the outer one comes round again only
            // if this pass moved something.
            break;
        }
    }
}

// Seals plain data until the library takes no more, then empties the pair into outbound_, which
// makes room to seal the rest. After an abort the first half is skipped and the second still runs.
void SslConnEndpoint::processOutgoing()
{
    bool progress = true;
    while (progress && !closed_ && ssl_) {
        progress = false;
        while (!aborted_ && outPlainAt_ < outPlain_.size() && !handshaking_) {
            const int n = static_cast<int>(std::min(outPlain_.size() - outPlainAt_, static_cast<size_t>(PieceSize)));
            const int written = SSL_write(ssl_, outPlain_.data() + outPlainAt_, n);
            // Usually the pair is full. outPlainAt_ has not moved, so the same bytes are offered
            // again after the draining below.
            if (written <= 0) {
                ERR_clear_error();
                break;
            }
            outPlainAt_ += static_cast<size_t>(written);
            progress = true;
            ZLOG(sLog, 9, u"%p::processOutgoing: delivered %d bytes from app to SSL, %d bytes remaining\n", this,
                 written, static_cast<int>(outPlain_.size() - outPlainAt_));
        }
        if (outPlainAt_ == outPlain_.size()) {
            outPlain_.clear();
            outPlainAt_ = 0;
        }
        // Also carries what SSL_read and the handshake left in the pair, not just sealed user
        // data.
        while (BIO_ctrl_pending(network_) > 0) {
            int r = 0;
            PoTbufChain* sealed = ChainRead([this](u8* into, int n) { return BIO_read(network_, into, n); }, &r);
            if (r <= 0)
                break;
            ZLOG(sLog, 9, u"%p::processOutgoing: read %d bytes from SSL (encrypted data to send out)\n", this, r);
            lockMe();
            outbound_->addTbufChain(sealed);
            // Read while the reference is held: the call above may have led to close(), and after
            // unlockMe the member might be gone.
            const bool gone = closed_;
            unlockMe();
            if (gone)
                return;
            progress = true;
        }
    }
}

// Called wherever the handshake may just have finished; it acts once per handshake, as
// handshaking_ is cleared on the way.
void SslConnEndpoint::checkSslState()
{
    if (!handshaking_ || !ssl_ || !SSL_is_init_finished(ssl_))
        return;
    const char* cipher = SSL_get_cipher_name(ssl_);
    ZLOG(sLog, 6, u"%p::checkSslState - SSL handshake complete; using cipher %a\n", this, cipher ? cipher : "(none)");
    // Cleared before the listener is told: a listener that writes at once on Open gets its data
    // sealed directly, which processOutgoing refuses during a handshake.
    handshaking_ = false;
    if (isServer_)
        cancelHandshakeTimer();
    setState(SslConnStateOpen);
}

void SslConnEndpoint::updateTransportConnDesired()
{
    if (!transport_)
        return;
    // Three reasons keep the transport: sealed bytes waiting, plain bytes that may still be
    // sealed, or the user's wish. After setOpen(false) with 300 plain bytes waiting the result
    // stays true; after an abort those 300 no longer count.
    const bool desired = outbound_->bytesQueued() > 0 || (!aborted_ && outPlainAt_ < outPlain_.size()) || wantConnection_;
    ZLOG(sLog, 9, u"%p::updateTransportConnDesired - connDesired=%s\n", this, desired ? u"true" : u"false");
    transport_->setOpen(desired);
}

void SslConnEndpoint::abortConnection()
{
    ZLOG(sLog, 6, u"%p::abortConnection\n", this);
    // Set before setOpen, which would otherwise keep the transport for plain data that will not be
    // sent. The listener hears of the end through the transport's own state change.
    aborted_ = true;
    setOpen(false);
}

void SslConnEndpoint::startHandshakeTimer()
{
    // A timer already running is kept with its original deadline.
    if (handshakeTimer_ != EventIdNull)
        return;
    if (PiEventQueue* queue = manager_->eventQueue()) {
        SuspendCausalityIf suspend(true);
        handshakeTimer_ = queue->addEventWithDelay(this, SslHandshakeTimeout);
    }
}

void SslConnEndpoint::cancelHandshakeTimer()
{
    if (handshakeTimer_ == EventIdNull)
        return;
    if (PiEventQueue* queue = manager_->eventQueue())
        queue->removeEvent(handshakeTimer_);
    // Forgotten even when there is no queue to remove it from, so a new timer can be started.
    handshakeTimer_ = EventIdNull;
}

void SslConnEndpoint::onEvent(unsigned id)
{
    // Ignores any event other than the timer currently pending.
    if (id != handshakeTimer_)
        return;
    // The event has fired, so a later cancel must not try to remove it.
    handshakeTimer_ = EventIdNull;
    ZLOG(sLog, 3, u"%p::onEvent - SSL handshake took too long, aborting connection\n", this);
    abortConnection();
}

}  // namespace

const WChar* SslConnStateName(int state)
{
    // Indexed by the state's value, so the order must match the SslConnState constants. Values
    // outside 0 to 4, such as -1 or 5, give "Unknown".
    static const WChar* const names[] = {u"Null", u"Closed", u"Opening", u"Open", u"Failed"};
    return state >= 0 && state <= 4 ? names[state] : u"Unknown";
}

SslManager* NewSslManager()
{
    return new SslManager1();
}
