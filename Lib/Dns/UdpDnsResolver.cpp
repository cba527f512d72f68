/*
 * Turns each lookup into a DNS query over one UDP endpoint that the requests of a resolver share,
 * and matches answers back to requests by their id. The resolver keeps a table from id to pending
 * request; a request enters it when it is made and leaves it when it ends. A started request
 * checks its name, sends, and resends on a timer until an accepted answer, the last time-out or a
 * cancel ends it. Set the stack before startOperating, which opens the endpoint, and the event
 * queue before making requests, whose timers take it then.
 */
#include "Dns/DnsMessage.h"
#include "Dns/DnsNames.h"
#include "Dns/PoxUdpDnsResolver.h"

#include "EventApi/EventHelper.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetUdpSocket.h"
#include "LogApi/Log.h"
#include "Rnd/RndCrypto.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Dns");

// Resends after the first send: onTimeout sends again at counts 1 to 6, and the seventh time-out
// ends the request. The waits of 4, 8, ... 28 seconds add up to 112 seconds.
constexpr int kMaxRetransmissions = 6;
constexpr int kLabelCapacity = 129;

class UdpDnsResolver;

std::u16string Widen(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (unsigned char c : text)
        out += static_cast<WChar>(c);
    return out;
}

void CopyText(WChar* out, int capacity, const WChar* text)
{
    int i = 0;
    for (; text != nullptr && text[i] != 0 && i < capacity - 1; ++i)
        out[i] = text[i];
    out[i] = 0;
}

bool Contains(const WChar* text, const WChar* part)
{
    const std::u16string_view t(text);
    return t.find(part) != std::u16string_view::npos;
}

// One lookup. It lives on the heap and ends through release(), which is why the destructor is
// private. The factory methods of the resolver fill single_ or set_, never both, and that choice
// decides how onResponse reports.
class UdpDnsRequest final : public PixRequest
{
public:
    UdpDnsRequest(UdpDnsResolver* resolver, u16 id, int type, PiDnsSingleResultRequester* single,
                  PiDnsSetResultRequester* set, const WChar* fullName, bool tooLong);

    void startRequest() override;
    void cancelRequest() override;

    u16 id() const { return id_; }
    // A datagram from the server with this request's id.
    void onResponse(const u8* data, size_t length);
    // The resolver is going away or its id was taken back.
    void fail(int kind, const WChar* text);

private:
    ~UdpDnsRequest();
    void send();
    void onTimeout();
    void release();
    const WChar* typeName() const { return DnsRecordTypeName(type_); }

    UdpDnsResolver* resolver_;
    u16 id_;
    int type_;
    PiDnsSingleResultRequester* single_;
    PiDnsSetResultRequester* set_;
    WChar fullName_[DnsTextCapacity + 1];
    bool tooLong_;
    std::string name8_;
    int timeouts_ = 0;
    // One reference belongs to the request itself; onResponse takes a second one while it reports
    // addresses.
    int refs_ = 1;
    // Set once the outcome is decided or the request is cancelled; it keeps fail() from reporting
    // a second time.
    bool finished_ = false;
    EventHelper<UdpDnsRequest> timer_;
};

// Requests hold a plain pointer back to the resolver, so it must outlive them; stopOperating ends
// those still pending.
class UdpDnsResolver final : public PoxUdpDnsResolver, public PiDnsResolver, public PiUdpDatagramSink
{
public:
    UdpDnsResolver() : crypto_(NewRndCrypto()) { clearConfiguredState(); }
    ~UdpDnsResolver() override { crypto_->deleteMe(); }

    void setName(const WChar* name) override { CopyText(label_, kLabelCapacity, name); }
    void setServerHostAddr(HostAddr server) override
    {
        serverAddr_ = HostAddrInetAddr(server);
        serverPort_ = HostAddrNetPort(server) != 0 ? HostAddrNetPort(server) : InetPortToNet(53);
    }
    void setInetStack(PiInetStack* stack) override { stack_ = stack; }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setRequestPostfixQualifier(const WChar* postfix) override
    {
        cluster_[0] = 0;
        zone_[0] = 0;
        SplitPostfixQualifierIntoClusterQualifierAndZone(postfix, cluster_, DnsTextCapacity + 1, zone_,
                                                         DnsTextCapacity + 1);
        ZLOG(sLog, 4, u"UdpDnsResolver::setRequestPostfixQualifier - ClusterQualifier: %s, DnsZone: %s\n", cluster_,
             zone_);
    }
    PiDnsResolver* dnsResolver() override { return this; }
    const WChar* label() override { return label_; }
    int pendingCount() override { return static_cast<int>(requests_.size()); }

    void startOperating() override
    {
        socket_ = stack_ != nullptr ? stack_->newUdpSocket() : nullptr;
        // Port 0 lets the system choose the port. bind returns non-zero on failure; socket_ then
        // goes back to null, and startRequest, which asks canSend(), fails each lookup with kind
        // 4.
        if (socket_ == nullptr || socket_->bind(InetAddrAny, 0)) {
            ZLOG(sLog, 0, u"UdpDnsResolver(%s) - could not bind a UDP endpoint; lookups fail\n", label_);
            if (socket_ != nullptr)
                socket_->deleteMe();
            socket_ = nullptr;
            return;
        }
        socket_->setReceiveSink(this);
    }
    // fail() takes a request out of requests_ before its requester is called, so the loop starts
    // from begin() each time instead of keeping an iterator. It also catches requests that a
    // requester makes during its error callback.
    void stopOperating() override
    {
        // Pending requests cannot be answered any more: they fail rather than wait forever.
        while (!requests_.empty())
            requests_.begin()->second->fail(4, u"UdpDnsResolver stopped");
        if (socket_ != nullptr) {
            socket_->setReceiveSink(nullptr);
            socket_->deleteMe();
        }
        socket_ = nullptr;
    }
    void clearConfiguredState() override
    {
        CopyText(label_, kLabelCapacity, u"Udp");
        serverAddr_ = 0;
        serverPort_ = InetPortToNet(53);
        stack_ = nullptr;
        queue_ = nullptr;
        cluster_[0] = 0;
        zone_[0] = 0;
        made_ = cancelled_ = timedOut_ = unknown_ = 0;
        lastStatistics_ = -1.0;
    }

    PixRequest* newSingleResultDnsRequest(const WChar* name, PiDnsSingleResultRequester* requester, int type) override
    {
        // Formatting a null string pointer commonly leaves the text "(null)". The fault is raised
        // here, while the caller that built the name is still on the stack, and before a request
        // exists.
        if (name != nullptr && Contains(name, u"(null)")) {
            ZLOG(sLog, 0, u"newSingleResultDnsRequest(%d) called with a name containing (null): '%s'\n", type, name);
            RaiseAccessFault();
        }
        return makeRequest(name, type, requester, nullptr);
    }
    PixRequest* newSetResultDnsRequest(const WChar* name, PiDnsSetResultRequester* requester) override
    {
        if (name != nullptr && Contains(name, u"(null)")) {
            ZLOG(sLog, 0, u"newSetResultDnsRequest() called with a service containing (null): '%s'\n", name);
            RaiseAccessFault();
        }
        return makeRequest(name, DnsTypeA, nullptr, requester);
    }

    Name name() override { return Name(u"UdpDnsResolver"); }
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override
    {
        // Bytes beyond DnsMessageSize are dropped. The data is copied out and the buffer released
        // first, so the returns below need no clean-up.
        u8 data[DnsMessageSize];
        const u32 length = tbuf->copyData(0, data, std::min<u32>(tbuf->length(), sizeof data));
        tbuf->deleteMe(TBUF_HERE);
        if (address != serverAddr_ || port != serverPort_) {
            ZLOG(sLog, 3, u"UdpDnsResolver::doUdpDatagram -- ignoring a datagram from %s, not the server\n",
                 HostAddrString(MakeHostAddr(address, port), true));
            return;
        }
        if (length < 2) {
            ZLOG(sLog, 3, u"UdpDnsResolver::doUdpDatagram -- got back something smaller than 2 bytes -- no id, no nothing!\n");
            return;
        }
        const u16 id = static_cast<u16>(data[0] << 8 | data[1]);
        const auto found = requests_.find(id);
        if (found == requests_.end()) {
            ZLOG(sLog, 3, u"UdpDnsResolver::doUdpDatagram -- request not found for Id: %u.\n", static_cast<u32>(id));
            // The sender was checked above, so this counts datagrams of the server alone, such as
            // a second answer whose request has already ended.
            ++unknown_;
            return;
        }
        // The request may end inside this call and erase its entry, so found must not be used
        // afterwards.
        found->second->onResponse(data, length);
    }

    // For requests.
    PiEventQueue* queue() { return queue_; }
    void send(const u8* data, size_t length)
    {
        if (socket_ == nullptr)
            return;
        PoTbuf* tbuf = NewTbuf();
        PiTbufBlock* block = NewTbufBlock(static_cast<u32>(length), TBUF_HERE);
        std::copy(data, data + length, block->rwData());
        tbuf->addTail(block);
        socket_->udpSocket()->sendDatagram(tbuf, serverAddr_, serverPort_);
    }
    bool canSend() const { return socket_ != nullptr; }
    // Erases the entry only while it belongs to this request. fail() gives the id back before it
    // calls the requester, who may make a new request that draws the same id; the second forget()
    // in release() must then leave that entry alone.
    void forget(u16 id, UdpDnsRequest* request)
    {
        const auto found = requests_.find(id);
        if (found != requests_.end() && found->second == request)
            requests_.erase(found);
    }
    void countCancel() { ++cancelled_; }
    void countTimeout() { ++timedOut_; }
    double now() { return queue_ != nullptr ? queue_->timeClock()->time() : 0.0; }

private:
    // The id is reserved as soon as the request is made, so pendingCount() includes requests that
    // were not started yet.
    PixRequest* makeRequest(const WChar* name, int type, PiDnsSingleResultRequester* single, PiDnsSetResultRequester* set)
    {
        if (name == nullptr)
            name = u"";
        ++made_;
        if (made_ % 100 == 0)
            logStatistics();
        const u16 id = nextId();
        WChar full[DnsTextCapacity + 1];
        CombineZoneAndClusterQualifierAndRequestString(zone_, cluster_, name, full, DnsTextCapacity + 1);
        strlwrU(full);
        // Judged from the lengths of the parts, because full has a fixed capacity and cannot show
        // that something did not fit. The result is handed to the request, and startRequest
        // reports it.
        const bool tooLong = WcslenU(zone_) + WcslenU(cluster_) + WcslenU(name) >= DnsTextCapacity;
        UdpDnsRequest* request = ZAMTA_NEW_TAG("UdpDnsRequest", SystemNew, false)
            UdpDnsRequest(this, id, type, single, set, full, tooLong);
        requests_[id] = request;
        return request;
    }

    // A random id that no pending request holds (and never 0).
    u16 nextId()
    {
        for (;;) {
            u16 id = 0;
            if (!crypto_->randomBytes(&id, sizeof id))
                ZAMTA_FATAL("no random bytes for DNS query ids");
            if (id != 0 && requests_.find(id) == requests_.end())
                return id;
        }
    }

    // The first call has no earlier time to measure from, which a negative lastStatistics_ marks,
    // so it logs no interval.
    void logStatistics()
    {
        const double t = now();
        if (lastStatistics_ < 0.0)
            ZLOG(sLog, 4, u"(%s) total serviced: %d, canceled: %d, failed: %d, unknown responses: %d, pending: %u.\n",
                 label_, made_, cancelled_, timedOut_, unknown_, static_cast<u32>(requests_.size()));
        else
            ZLOG(sLog, 4,
                 u"(%s) total serviced: %d, canceled: %d, failed: %d, unknown responses: %d, pending: %u, time: %.3lf\n",
                 label_, made_, cancelled_, timedOut_, unknown_, static_cast<u32>(requests_.size()),
                 t - lastStatistics_);
        lastStatistics_ = t;
    }

    PoRndCrypto* crypto_;
    WChar label_[kLabelCapacity];
    InetAddr serverAddr_;
    u16 serverPort_;
    PiInetStack* stack_;
    PiEventQueue* queue_;
    WChar cluster_[DnsTextCapacity + 1];
    WChar zone_[DnsTextCapacity + 1];
    InetUdpSocket* socket_ = nullptr;
    std::unordered_map<u16, UdpDnsRequest*> requests_;
    int made_, cancelled_, timedOut_, unknown_;
    double lastStatistics_;
};

UdpDnsRequest::UdpDnsRequest(UdpDnsResolver* resolver, u16 id, int type, PiDnsSingleResultRequester* single,
                             PiDnsSetResultRequester* set, const WChar* fullName, bool tooLong)
    : resolver_(resolver), id_(id), type_(type), single_(single), set_(set), tooLong_(tooLong),
      timer_(resolver->queue(), this)
{
    CopyText(fullName_, DnsTextCapacity + 1, fullName);
}

UdpDnsRequest::~UdpDnsRequest() = default;

// fail() deletes the request here, so each branch returns at once without touching a member.
void UdpDnsRequest::startRequest()
{
    if (tooLong_ || !DnsNameLengthCheck(fullName_)) {
        fail(5, StaticBufPrintfU(u"UdpDnsRequest::startRequest - name \"%s\" too long", fullName_));
        return;
    }
    if (fullName_[0] == u'.') {
        ZLOG(sLog, 2, u"UdpDnsRequest::makeRequestIntoTbuf - hostName_ '%s' has an invalid leading '.'\n", fullName_);
        fail(1, u"UdpDnsRequest::makeRequestIntoTbuf - hostName_ has an invalid leading '.'");
        return;
    }
    if (name8_.empty()) {
        for (int i = 0; fullName_[i] != 0; ++i) {
            // A unit above 0xFF does not fit one byte of the query name: 0xE9 passes, 0x20AC is
            // refused.
            if (fullName_[i] > 0xFF) {
                fail(1, StaticBufPrintfU(u"UdpDnsRequest::makeRequestIntoTbuf - wcstombs for %s failed", fullName_));
                return;
            }
            name8_ += static_cast<char>(fullName_[i]);
        }
    }
    if (!resolver_->canSend()) {
        fail(4, u"UdpDnsRequest::startRequest - the resolver has no UDP endpoint");
        return;
    }
    send();
}

void UdpDnsRequest::send()
{
    // The delay grows with the time-outs so far: 4 seconds at 0, 8 at 1, 28 at 6. Each send uses
    // the same id, so a late answer to an earlier send still counts.
    timer_.schedule(4.0 + 4.0 * timeouts_, &UdpDnsRequest::onTimeout);
    u8 message[DnsMessageSize];
    const size_t length = BuildDnsQuery(message, id_, name8_.c_str(), static_cast<u16>(type_));
    if (length == 0) {
        fail(1, StaticBufPrintfU(u"UdpDnsRequest::makeRequestIntoTbuf - could not encode name: %a", name8_.c_str()));
        return;
    }
    resolver_->send(message, length);
}

void UdpDnsRequest::onTimeout()
{
    ++timeouts_;
    if (timeouts_ <= kMaxRetransmissions) {
        ZLOG(sLog, 5, u"UdpDnsRequest::onEvent: retry number %d, id: %d, type: %s, lookup: '%s'.\n", timeouts_,
             static_cast<int>(id_), typeName(), fullName_);
        send();
        return;
    }
    ZLOG(sLog, 3, u"UdpDnsRequest::onEvent: timed out making request for id: %d, type: %s, lookup: '%s' (made %d retries).\n",
         static_cast<int>(id_), typeName(), fullName_, kMaxRetransmissions - 1);
    resolver_->countTimeout();
    fail(4, u"UdpDnsRequest::onEvent - timeout waiting for server");
}

void UdpDnsRequest::onResponse(const u8* data, size_t length)
{
    const DnsResponse response = ParseDnsResponse(data, length);
    // An answer with an error code from the server counts as well formed although it has a failure
    // kind. One that failed to parse without such a code is dropped, and the timer runs on so that
    // a proper answer can still arrive.
    const bool wellFormed = response.failureKind == 0 || response.responseCode != 0;
    if (!wellFormed) {
        ZLOG(sLog, 3, u"UdpDnsRequest(%u) ignoring a malformed answer: %a\n", static_cast<u32>(id_),
             response.failureText.c_str());
        return;
    }
    // Error answers too: an answer to another question says nothing about this one.
    if (response.questionName != name8_ || response.questionType != type_) {
        ZLOG(sLog, 3,
             u"UdpDnsRequest::processQuestionRecord - name returned from Dns '%a' and request name '%a' don't match.\n",
             response.questionName.c_str(), name8_.c_str());
        return;
    }
    if (response.flags & DnsFlagTruncated)
        ZLOG(sLog, 4, u"UdpDnsRequest(%u) result too large\n", static_cast<u32>(id_));
    if (response.failureKind != 0) {
        fail(response.failureKind, Widen(response.failureText).c_str());
        return;
    }
    if (set_ != nullptr) {
        bool any = false;
        // A requester may cancel from inside onDnsAddress. cancelRequest then sets finished_ and
        // brings refs_ from 2 to 1, the loop stops, and the release() below deletes the object.
        // Without the extra reference the loop would read finished_ from freed memory.
        ++refs_;
        for (const DnsAnswerRecord& answer : response.answers) {
            if (answer.type != DnsTypeA)
                continue;
            any = true;
            set_->onDnsAddress(this, ParseInetAddr(Widen(answer.text).c_str()));
            if (finished_)
                break;
        }
        if (finished_) {
            release();
            return;
        }
        // A plain decrement, not release(): the request goes on with its single reference, either
        // to the completion below or to the failure at the end when no address was found.
        --refs_;
        if (any) {
            finished_ = true;
            set_->onDnsComplete(this);
            release();
            return;
        }
    } else {
        for (const DnsAnswerRecord& answer : response.answers) {
            // Other types are passed over. For an A lookup of an alias the server may send the
            // CNAME record (type 5) before the A record (type 1); the A record is the one
            // reported.
            if (answer.type != type_) {
                ZLOG(sLog, 6, u"UdpDnsRequest -- got result type %d, looking for  %d.  Ignoring.\n", answer.type, type_);
                continue;
            }
            std::u16string text = Widen(answer.text);
            if (text.size() > DnsTextCapacity) {
                ZLOG(sLog, 3, u"UdpDnsRequest::handlePossibleResult -- bad char.  Ignoring server result.\n");
                continue;
            }
            // Reports "host.zone." as "host.zone", without the closing '.' of an absolute name.
            if (!text.empty() && text.back() == u'.')
                text.pop_back();
            finished_ = true;
            single_->onDnsResult(this, text.c_str());
            release();
            return;
        }
    }
    ZLOG(sLog, 4, u"UdpDnsRequest::reportDnsResult - no match for id: %u, type: %s, lookup: '%s'.\n",
         static_cast<u32>(id_), typeName(), fullName_);
    fail(3, u"UdpDnsRequest::nothing matched your query");
}

void UdpDnsRequest::fail(int kind, const WChar* text)
{
    // Comes before the finished_ test, so that the loop in stopOperating, which runs until the
    // table is empty, gets on even with a request that has already finished.
    resolver_->forget(id_, this);
    if (finished_)
        return;
    finished_ = true;
    timer_.cancel();
    // text may lie in the shared buffer of StaticBufPrintfU, so the message is put together in a
    // local array before the requester runs.
    WChar message[3 * DnsTextCapacity];
    SnprintfU(message, ZAMTA_ARRAY_COUNT(message), u"%s: for lookup on %s for %s", text, typeName(), fullName_);
    ZLOG(sLog, 4, u"UdpDnsRequest::reportDnsFailure - id: %u, type: %s, lookup: '%s', error: '%s'.\n",
         static_cast<u32>(id_), typeName(), fullName_, text);
    if (set_ != nullptr)
        set_->onDnsError(this, kind, message);
    else if (single_ != nullptr)
        single_->onDnsError(this, kind, message);
    release();
}

// Gives back the id and the timer at once, though the object may live on until onResponse drops
// its own reference.
void UdpDnsRequest::cancelRequest()
{
    ZLOG(sLog, 5, u"UdpDnsRequest::cancelRequest for id: %d, type: %s, lookup: '%s'.\n", static_cast<int>(id_),
         typeName(), fullName_);
    resolver_->countCancel();
    resolver_->forget(id_, this);
    timer_.cancel();
    finished_ = true;
    release();
}

// Deletes the object with the last reference, so callers must not touch a member afterwards. A
// successful lookup gives its id back here; fail() and cancelRequest() have done so before.
void UdpDnsRequest::release()
{
    if (--refs_ > 0)
        return;
    timer_.cancel();
    resolver_->forget(id_, this);
    delete this;
}

} // namespace

PoxUdpDnsResolver* NewUdpDnsResolver()
{
    return ZAMTA_NEW_TAG("UdpDnsResolver", SystemNew, false) UdpDnsResolver();
}
