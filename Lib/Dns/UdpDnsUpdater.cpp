/*
 * Carries one DNS dynamic update per request: it builds the message, signs it when a key is set,
 * sends it from an endpoint of its own and judges the server's answer. The updater holds the
 * settings, which its requests read through a plain pointer while they run, so it must outlive
 * them. startRequest builds once as a check, then each send builds again and keeps the new
 * signature for checking the answer. An answer passes the tests of sender, id, zone and signature
 * before its code decides; a name that exists already may lead to a confirming lookup.
 */
#include "Dns/DnsMessage.h"
#include "Dns/DnsNames.h"
#include "Dns/PoxUdpDnsUpdater.h"

#include "EventApi/EventHelper.h"
#include "EventApi/PiEventQueue.h"
#include "EventApi/PiInetStack.h"
#include "Inet/InetUdpSocket.h"
#include "LogApi/Log.h"
#include "Rnd/RndCrypto.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbuf.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Base64.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Dns");

// Resends after the first send. It also bounds the index into kDelays in send(), which has four
// entries (0 to 3), so raising it needs more delays there.
constexpr int kMaxRetransmissions = 3;
constexpr u16 kTypeTsig = 250;
constexpr u16 kTsigFudge = 300;
// The full output of HMAC-SHA256 in bytes. VerifyResponse takes no other length, so a MAC cut
// short is not accepted.
constexpr size_t kMacSize = 32;
constexpr u16 kTsigBadSig = 16;
constexpr u16 kTsigBadKey = 17;
constexpr int kCodeNotAuth = 9;

enum Operation
{
    OperationNone = 0,
    OperationAddCname = 1,
    OperationAddA = 2,
    OperationRemoveCname = 3,
    OperationRemoveA = 4,
};

const WChar* OperationName(int operation)
{
    switch (operation) {
    case OperationAddCname: return u"Add Cname";
    case OperationAddA: return u"Add A";
    case OperationRemoveCname: return u"Remove Cname";
    case OperationRemoveA: return u"Remove A";
    default: return u"unknown";
    }
}

const WChar* OutcomeFormat(int operation)
{
    switch (operation) {
    case OperationAddCname: return u"UdpDnsUpdateRequest::%s on add Cname %s -> %s.\n";
    case OperationAddA: return u"UdpDnsUpdateRequest::%s on add A %s -> %s.\n";
    case OperationRemoveCname: return u"UdpDnsUpdateRequest::%s on remove Cname %s -> %s.\n";
    case OperationRemoveA: return u"UdpDnsUpdateRequest::%s on remove A %s -> %s.\n";
    default: return u"UdpDnsUpdateRequest::%s on some operation -- unsure which -- %s -> %s.\n";
    }
}

void CopyLower(WChar* out, int capacity, const WChar* text)
{
    int i = 0;
    for (; text != nullptr && text[i] != 0 && i < capacity - 1; ++i)
        out[i] = towlowerU(text[i]);
    out[i] = 0;
}

// 8-bit text of wide text; false when a unit does not fit a byte.
bool Narrow(const WChar* text, std::string& out)
{
    out.clear();
    for (; *text != 0; ++text) {
        if (*text > 0xFF)
            return false;
        out += static_cast<char>(*text);
    }
    return true;
}

// Network byte order: 250 becomes 0x00 0xFA. Put32 builds on this, high half first.
void Put16(std::vector<u8>& out, u16 value)
{
    out.push_back(static_cast<u8>(value >> 8));
    out.push_back(static_cast<u8>(value));
}

void Put32(std::vector<u8>& out, u32 value)
{
    Put16(out, static_cast<u16>(value >> 16));
    Put16(out, static_cast<u16>(value));
}

// Encodes into a local buffer and appends only on success, so out is unchanged when the name is
// refused. The buffer is slightly larger than the limit, hence the separate length test.
bool PutName(std::vector<u8>& out, const std::string& name)
{
    u8 buffer[DnsMaxNameLength + 2];
    u8* cursor = buffer;
    if (EncodeDnsDomainName(cursor, buffer + sizeof buffer, name.c_str()) != Ok || cursor - buffer > DnsMaxNameLength)
        return false;
    out.insert(out.end(), buffer, cursor);
    return true;
}

// The TSIG key: its name as a lowercased wire name and its secret, wiped when dropped.
struct TsigKey
{
    std::vector<u8> name;
    std::vector<u8> secret;

    // The name alone tells whether a key is set, so name and secret must be set and cleared
    // together.
    bool empty() const { return name.empty(); }
    void clear()
    {
        if (!secret.empty())
            OPENSSL_cleanse(secret.data(), secret.size());
        secret.clear();
        name.clear();
    }
};

// The wire form: the length byte 11, the eleven characters of the label and the closing 0, 13
// bytes in all.
const std::vector<u8>& AlgorithmName()
{
    static const std::vector<u8> name = {11, 'h', 'm', 'a', 'c', '-', 's', 'h', 'a', '2', '5', '6', 0};
    return name;
}

// Writes one of two things that start alike. With the record header it is the name, type, class
// and TTL of the TSIG record. Without it, it is the block that TSIG adds to the digest, which
// leaves out the type and goes on with algorithm, time, fudge, error and other data. Both sides
// must feed the same bytes to the HMAC, so the order and widths are fixed by the protocol.
void PutTsigVariables(std::vector<u8>& out, const TsigKey& key, u64 timeSigned, u16 fudge, u16 error,
                      const u8* other, u16 otherLength, bool withRecordHeader)
{
    out.insert(out.end(), key.name.begin(), key.name.end());
    if (withRecordHeader) {
        Put16(out, kTypeTsig);
    }
    Put16(out, DnsClassAny);
    Put32(out, 0);
    if (withRecordHeader)
        return;
    out.insert(out.end(), AlgorithmName().begin(), AlgorithmName().end());
    // The time takes 48 bits: 0x165A0B1C2 is written as 0x0001 and then 0x65A0B1C2.
    Put16(out, static_cast<u16>(timeSigned >> 32));
    Put32(out, static_cast<u32>(timeSigned));
    Put16(out, fudge);
    Put16(out, error);
    Put16(out, otherLength);
    out.insert(out.end(), other, other + otherLength);
}

std::vector<u8> Hmac(const TsigKey& key, const std::vector<u8>& data)
{
    std::vector<u8> mac(EVP_MAX_MD_SIZE);
    unsigned length = 0;
    HMAC(EVP_sha256(), key.secret.data(), static_cast<int>(key.secret.size()), data.data(), data.size(), mac.data(),
         &length);
    mac.resize(length);
    return mac;
}

// Appends a TSIG record to message and raises its additional count; returns the MAC.
std::vector<u8> SignMessage(std::vector<u8>& message, const TsigKey& key, u16 id)
{
    const u64 now = static_cast<u64>(std::time(nullptr));
    // The digest covers the message as it stands before the TSIG record is added, with the
    // additional count not yet raised; the server undoes both before it checks.
    std::vector<u8> digest = message;
    PutTsigVariables(digest, key, now, kTsigFudge, 0, nullptr, 0, false);
    const std::vector<u8> mac = Hmac(key, digest);

    std::vector<u8> rdata = AlgorithmName();
    Put16(rdata, static_cast<u16>(now >> 32));
    Put32(rdata, static_cast<u32>(now));
    Put16(rdata, kTsigFudge);
    Put16(rdata, static_cast<u16>(mac.size()));
    rdata.insert(rdata.end(), mac.begin(), mac.end());
    Put16(rdata, id);
    Put16(rdata, 0);
    Put16(rdata, 0);

    PutTsigVariables(message, key, 0, 0, 0, nullptr, 0, true);
    Put16(message, static_cast<u16>(rdata.size()));
    message.insert(message.end(), rdata.begin(), rdata.end());
    const u16 additional = static_cast<u16>((message[10] << 8 | message[11]) + 1);
    message[10] = static_cast<u8>(additional >> 8);
    message[11] = static_cast<u8>(additional);
    return mac;
}

// Skips a name (pointers end it) at offset; false when it leaves the message.
bool SkipName(const u8* data, size_t length, size_t& offset)
{
    std::string ignored;
    return DecodeDnsName(data, length, offset, ignored);
}

enum Verification
{
    VerificationFailed,
    VerificationSigned,    // a TSIG record of our key whose MAC covers the request's MAC and the response
    VerificationKeyRefused,  // NOTAUTH with our key's TSIG record, unsigned, saying the key or signature was bad
};

// How the response's TSIG record stands.
Verification VerifyResponse(const u8* data, size_t length, const TsigKey& key, const std::vector<u8>& requestMac)
{
    if (length < 12)
        return VerificationFailed;
    // The four section counts of the header; in an update they stand for zone, prerequisite,
    // update and additional entries. A TSIG record is the last additional one, so without any
    // there is nothing to verify.
    const int counts[4] = {data[4] << 8 | data[5], data[6] << 8 | data[7], data[8] << 8 | data[9],
                           data[10] << 8 | data[11]};
    if (counts[3] == 0)
        return VerificationFailed;
    // Names vary in length, so the whole message is walked to find where the last record starts. A
    // zone entry has 4 fixed bytes after its name; a record has 10 (type 2, class 2, TTL 4, data
    // length 2) and then its data. Afterwards last is the start of the last record and offset its
    // end.
    size_t offset = 12;
    for (int i = 0; i < counts[0]; ++i) {
        if (!SkipName(data, length, offset) || offset + 4 > length)
            return VerificationFailed;
        offset += 4;
    }
    const int records = counts[1] + counts[2] + counts[3];
    size_t last = 0;
    for (int i = 0; i < records; ++i) {
        last = offset;
        if (!SkipName(data, length, offset) || offset + 10 > length)
            return VerificationFailed;
        const size_t rdlength = static_cast<size_t>(data[offset + 8] << 8 | data[offset + 9]);
        offset += 10 + rdlength;
        if (offset > length)
            return VerificationFailed;
    }
    // The TSIG record: our key's name (uncompressed), type TSIG.
    size_t at = last;
    if (length - at < key.name.size() + 10 ||
        std::memcmp(data + at, key.name.data(), key.name.size()) != 0)
        return VerificationFailed;
    at += key.name.size();
    if ((data[at] << 8 | data[at + 1]) != kTypeTsig)
        return VerificationFailed;
    const size_t rdata = at + 10;
    const std::vector<u8>& algorithm = AlgorithmName();
    if (length - rdata < algorithm.size() + 10 || std::memcmp(data + rdata, algorithm.data(), algorithm.size()) != 0)
        return VerificationFailed;
    // After the algorithm come the time (6 bytes), the fudge (2) and the MAC size (2). Time and
    // fudge are read because the digest below has to repeat them.
    size_t p = rdata + algorithm.size();
    const u64 timeSigned = static_cast<u64>(data[p]) << 40 | static_cast<u64>(data[p + 1]) << 32 |
                           static_cast<u64>(data[p + 2]) << 24 | static_cast<u64>(data[p + 3]) << 16 |
                           static_cast<u64>(data[p + 4]) << 8 | data[p + 5];
    const u16 fudge = static_cast<u16>(data[p + 6] << 8 | data[p + 7]);
    const size_t macSize = static_cast<size_t>(data[p + 8] << 8 | data[p + 9]);
    p += 10;
    // With no MAC, six bytes are left: the message id at p, the error at p + 2 and the length of
    // the other data at p + 4. Taking this unsigned form lets a wrong key end the update with an
    // error at once; otherwise such answers would be ignored until the last time-out.
    if (macSize == 0 && offset - p == 6) {
        // The server could not check our signature; it says so without one of its own.
        const u16 refusal = static_cast<u16>(data[p + 2] << 8 | data[p + 3]);
        const bool noOther = (data[p + 4] << 8 | data[p + 5]) == 0;
        return noOther && (data[3] & 0xF) == kCodeNotAuth && (refusal == kTsigBadSig || refusal == kTsigBadKey)
                   ? VerificationKeyRefused
                   : VerificationFailed;
    }
    if (macSize != kMacSize || offset - p < macSize + 6)
        return VerificationFailed;
    const u8* mac = data + p;
    p += macSize + 2;
    const u16 error = static_cast<u16>(data[p] << 8 | data[p + 1]);
    const u16 otherLength = static_cast<u16>(data[p + 2] << 8 | data[p + 3]);
    if (offset - (p + 4) != otherLength)
        return VerificationFailed;

    // Rebuilds what the server signed: the request's MAC with its length in front, the answer
    // without its TSIG record, and the TSIG variables. The request's MAC ties the answer to this
    // request, so a signed answer to another update does not pass.
    std::vector<u8> digest;
    Put16(digest, static_cast<u16>(requestMac.size()));
    digest.insert(digest.end(), requestMac.begin(), requestMac.end());
    const size_t start = digest.size();
    digest.insert(digest.end(), data, data + last);
    // The server signed before it added its TSIG record, so the count in the copy goes down by
    // one: a received 1 is digested as 0.
    const u16 additional = static_cast<u16>(counts[3] - 1);
    digest[start + 10] = static_cast<u8>(additional >> 8);
    digest[start + 11] = static_cast<u8>(additional);
    PutTsigVariables(digest, key, timeSigned, fudge, error, data + p + 4, otherLength, false);
    const std::vector<u8> expected = Hmac(key, digest);
    // CRYPTO_memcmp takes the same time wherever the first difference lies, so the time taken
    // tells nothing about the expected MAC.
    return expected.size() == macSize && CRYPTO_memcmp(expected.data(), mac, macSize) == 0 ? VerificationSigned
                                                                                          : VerificationFailed;
}

// An answer may copy the zone section or leave it out (zero counts); a copied one must name the
// zone the update was for.
bool ZoneSectionMatches(const u8* data, size_t length, const std::string& zone)
{
    const int zones = data[4] << 8 | data[5];
    if (zones == 0)
        return true;
    size_t offset = 12;
    std::string name;
    if (zones != 1 || !DecodeDnsName(data, length, offset, name) || offset + 4 > length)
        return false;
    // Drops the closing '.' of the decoded name. The letters are lowered below because zone()
    // comes from a lowercased full name.
    if (!name.empty())
        name.pop_back();
    for (char& c : name)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const int type = data[offset] << 8 | data[offset + 1];
    const int klass = data[offset + 2] << 8 | data[offset + 3];
    return name == zone && type == DnsTypeSoa && klass == DnsClassIn;
}

class UdpDnsUpdater;

// One update. succeed(), fail() and cancelRequest() each call finish() and then delete the object,
// so nothing may touch a member after them. The object is also the sink of its endpoint and the
// requester of its confirming lookup.
class UdpDnsUpdateRequest final : public PixRequest, public PiUdpDatagramSink, public PiDnsSingleResultRequester
{
public:
    UdpDnsUpdateRequest(UdpDnsUpdater* updater, int operation, const WChar* name, const WChar* value, u32 lifetime);

    void startRequest() override;
    void cancelRequest() override;
    Name name() override { return Name(u"UdpDnsUpdate"); }
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override;
    void onDnsResult(PixRequest* request, const WChar* result) override;
    void onDnsError(PixRequest* request, int kind, const WChar* text) override;

    PiDnsUpdateRequester* requester = nullptr;

private:
    ~UdpDnsUpdateRequest();
    bool buildMessage(std::vector<u8>& message);
    // The zone of the update: the full name after its first '.'.
    std::string zone() const;
    void send();
    void onTimeout();
    void succeed();
    void fail(int kind, const WChar* text);
    void finish();

    UdpDnsUpdater* updater_;
    int operation_;
    // The name as given but lowercased, without the postfix; the confirming lookup uses it because
    // the resolver adds its own postfix.
    WChar name_[DnsTextCapacity + 1];
    WChar fullName_[DnsTextCapacity + 1];
    bool tooLong_;
    WChar value_[DnsTextCapacity + 1];
    u32 lifetime_;
    u16 id_;
    InetUdpSocket* socket_ = nullptr;
    int retransmissions_ = 0;
    // The confirming lookup while it runs, otherwise null.
    PixRequest* confirmation_ = nullptr;
    std::vector<u8> requestMac_;
    EventHelper<UdpDnsUpdateRequest> timer_;
};

class UdpDnsUpdater final : public PoxUdpDnsUpdater, public PiDnsUpdater
{
public:
    UdpDnsUpdater() : crypto_(NewRndCrypto()) { clearConfiguredState(); }
    ~UdpDnsUpdater() override
    {
        key.clear();
        crypto_->deleteMe();
    }

    void setName(const WChar* name) override { CopyLower(label_, 129, name); }
    void setServerHostAddr(HostAddr server) override
    {
        serverAddr = HostAddrInetAddr(server);
        serverPort = HostAddrNetPort(server) != 0 ? HostAddrNetPort(server) : InetPortToNet(53);
    }
    void setInetStack(PiInetStack* s) override { stack = s; }
    void setEventQueue(PiEventQueue* q) override { queue = q; }
    void setDnsResolver(PiDnsResolver* r) override { resolver = r; }
    void setRequestPostfixQualifier(const WChar* postfix) override
    {
        cluster[0] = 0;
        zone[0] = 0;
        SplitPostfixQualifierIntoClusterQualifierAndZone(postfix, cluster, DnsTextCapacity + 1, zone,
                                                         DnsTextCapacity + 1);
        ZLOG(sLog, 4, u"UdpDnsUpdater::setRequestPostfixQualifier - ClusterQualifier: %s, DnsZone: %s\n", cluster,
             zone);
    }
    Result setTsigKey(const char* keyName, const char* base64Secret) override
    {
        // The old key goes first, so an empty name switches signing off and an error leaves no key
        // rather than the former one.
        key.clear();
        if (keyName == nullptr || *keyName == 0)
            return Ok;
        std::string lower(keyName);
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        if (!lower.empty() && lower.back() == '.')
            lower.pop_back();
        const size_t textLength = base64Secret != nullptr ? std::strlen(base64Secret) : 0;
        std::vector<u8> secret(textLength);
        size_t written = 0;
        // PutName fills key.name before the secret is checked, so the error path has to clear the
        // key again; otherwise empty() would report a key that has no secret.
        if (!PutName(key.name, lower) || textLength == 0 ||
            !Base64DecodeStrict(base64Secret, base64Secret + textLength, secret.data(), secret.data() + secret.size(),
                                &written) ||
            written == 0) {
            OPENSSL_cleanse(secret.data(), secret.size());
            key.clear();
            return Error;
        }
        secret.resize(written);
        key.secret = std::move(secret);
        return Ok;
    }
    PiDnsUpdater* dnsUpdater() override { return this; }
    void clearConfiguredState() override
    {
        label_[0] = 0;
        serverAddr = 0;
        serverPort = InetPortToNet(53);
        stack = nullptr;
        queue = nullptr;
        resolver = nullptr;
        cluster[0] = 0;
        zone[0] = 0;
        failures = 0;
        key.clear();
    }

    PixRequest* newAddDnsRecordRequest(const WChar* name, const WChar* value, int type, u32 lifetime,
                                       PiDnsUpdateRequester* requester) override
    {
        // Another record type becomes OperationNone. The request is still made; buildMessage
        // refuses it, so the caller hears of it as failure kind 1 after the start.
        const int operation = type == DnsTypeA ? OperationAddA : type == DnsTypeCname ? OperationAddCname : OperationNone;
        return make(operation, name, value, lifetime, requester);
    }
    PixRequest* newRemoveDnsCnameRecordRequest(const WChar* name, const WChar* value, int type,
                                               PiDnsUpdateRequester* requester) override
    {
        const int operation =
            type == DnsTypeA ? OperationRemoveA : type == DnsTypeCname ? OperationRemoveCname : OperationNone;
        return make(operation, name, value, 0, requester);
    }

    InetAddr serverAddr;
    u16 serverPort;
    PiInetStack* stack;
    PiEventQueue* queue;
    PiDnsResolver* resolver;
    WChar cluster[DnsTextCapacity + 1];
    WChar zone[DnsTextCapacity + 1];
    // Updates given up after the last time-out; other failures are not counted.
    int failures;
    TsigKey key;

    // A random id, never 0, so that an answer cannot be forged by counting.
    u16 newId()
    {
        for (;;) {
            u16 id = 0;
            if (!crypto_->randomBytes(&id, sizeof id))
                ZAMTA_FATAL("no random bytes for DNS update ids");
            if (id != 0)
                return id;
        }
    }

private:
    PoRndCrypto* crypto_;
    PixRequest* make(int operation, const WChar* name, const WChar* value, u32 lifetime, PiDnsUpdateRequester* requester)
    {
        UdpDnsUpdateRequest* request = ZAMTA_NEW_TAG("UdpDnsUpdateRequest", SystemNew, false)
            UdpDnsUpdateRequest(this, operation, name != nullptr ? name : u"", value != nullptr ? value : u"", lifetime);
        request->requester = requester;
        return request;
    }

    WChar label_[129];
};

UdpDnsUpdateRequest::UdpDnsUpdateRequest(UdpDnsUpdater* updater, int operation, const WChar* name, const WChar* value,
                                         u32 lifetime)
    : updater_(updater), operation_(operation), lifetime_(lifetime), id_(updater->newId()), timer_(updater->queue, this)
{
    CopyLower(name_, DnsTextCapacity + 1, name);
    CopyLower(value_, DnsTextCapacity + 1, value);
    CombineZoneAndClusterQualifierAndRequestString(updater->zone, updater->cluster, name, fullName_,
                                                   DnsTextCapacity + 1);
    strlwrU(fullName_);
    tooLong_ = WcslenU(updater->zone) + WcslenU(updater->cluster) + WcslenU(name) >= DnsTextCapacity;
}

UdpDnsUpdateRequest::~UdpDnsUpdateRequest() = default;

void UdpDnsUpdateRequest::startRequest()
{
    if (tooLong_ || !DnsNameLengthCheck(fullName_)) {
        fail(5, StaticBufPrintfU(u"UdpDnsUpdateRequest::startRequest - name \"%s\" is too long.", fullName_));
        return;
    }
    // This first message is only a test: a bad value or type is reported before an endpoint is
    // opened, and send() builds its own.
    std::vector<u8> message;
    if (!buildMessage(message)) {
        fail(1, u"UdpDnsUpdateRequest::startRequest - could not create the Tbuf for request.");
        return;
    }
    socket_ = updater_->stack != nullptr ? updater_->stack->newUdpSocket() : nullptr;
    // When bind fails, socket_ still points to the endpoint, and finish(), called by fail(),
    // deletes it.
    if (socket_ == nullptr || socket_->bind(InetAddrAny, 0)) {
        fail(1, u"UdpDnsUpdateRequest::startRequest - could not bind to a port for result.");
        return;
    }
    socket_->setReceiveSink(this);
    send();
}

std::string UdpDnsUpdateRequest::zone() const
{
    std::string full;
    if (!Narrow(fullName_, full))
        return std::string();
    // "web_c1.lab.test" gives "lab.test": just the first label is taken off, so the server's zone
    // must start right after it.
    const size_t dot = full.find('.');
    return dot == std::string::npos ? std::string() : full.substr(dot + 1);
}

bool UdpDnsUpdateRequest::buildMessage(std::vector<u8>& message)
{
    std::string full;
    std::string value;
    if (!Narrow(fullName_, full) || !Narrow(value_, value))
        return false;
    const size_t dot = full.find('.');
    if (operation_ == OperationNone || dot == std::string::npos)
        return false;
    const std::string zone = full.substr(dot + 1);
    const bool cname = operation_ == OperationAddCname || operation_ == OperationRemoveCname;
    const bool remove = operation_ == OperationRemoveCname || operation_ == OperationRemoveA;
    std::vector<u8> rdata;
    if (cname) {
        if (!PutName(rdata, value))
            return false;
    } else {
        // An address that does not parse is refused rather than sent as 0.0.0.0.
        const InetAddr address = ParseInetAddr(value_);
        if (address == 0) {
            ZLOG(sLog, 2, u"UdpDnsUpdateRequest - the value '%s' of %s is not an IPv4 address\n", value_, fullName_);
            return false;
        }
        for (int i = 0; i < 4; ++i)
            rdata.push_back(static_cast<u8>(address >> (8 * i)));
    }
    message.clear();
    // The header: id, flags, then the counts of zone, prerequisite, update and additional entries.
    // Only CNAME updates carry a prerequisite; A updates have none, so a name can gather several
    // addresses.
    Put16(message, id_);
    Put16(message, DnsFlagsUpdate);
    Put16(message, 1);
    Put16(message, cname ? 1 : 0);
    Put16(message, 1);
    Put16(message, 0);
    if (!PutName(message, zone))
        return false;
    Put16(message, DnsTypeSoa);
    Put16(message, DnsClassIn);
    if (!PutName(message, full))
        return false;
    // A dotted name without a closing '.' takes two bytes more on the wire than as text, the first
    // length byte and the closing 0: "web.lab" has 7 characters and 9 bytes. It is copied out
    // because a vector must not be given its own elements to insert; growing could free them.
    const std::vector<u8> fullWire(message.end() - static_cast<long>(full.size() + 2), message.end());
    if (operation_ == OperationAddCname) {
        // Type ANY with class NONE asks that the name has no records at all. The server answers
        // code 6 when it has some, which starts the confirmation in doUdpDatagram.
        Put16(message, DnsTypeAny);
        Put16(message, DnsClassNone);
        Put32(message, 0);
        Put16(message, 0);
    } else if (operation_ == OperationRemoveCname) {
        // Asks that this very CNAME, value included, is there, so that a name now pointing
        // elsewhere is left alone; if it is not, the server answers code 8.
        Put16(message, DnsTypeCname);
        Put16(message, DnsClassIn);
        Put32(message, 0);
        Put16(message, static_cast<u16>(rdata.size()));
        message.insert(message.end(), rdata.begin(), rdata.end());
    }
    if (cname)
        message.insert(message.end(), fullWire.begin(), fullWire.end());
    Put16(message, cname ? DnsTypeCname : DnsTypeA);
    // Class NONE with TTL 0 deletes just the record with this data; class IN adds it.
    Put16(message, remove ? DnsClassNone : DnsClassIn);
    Put32(message, remove ? 0 : lifetime_);
    Put16(message, static_cast<u16>(rdata.size()));
    message.insert(message.end(), rdata.begin(), rdata.end());
    // Signed last, as the MAC covers everything before it. The size test follows because the TSIG
    // record counts too.
    if (!updater_->key.empty())
        requestMac_ = SignMessage(message, updater_->key, id_);
    return message.size() <= DnsMessageSize;
}

void UdpDnsUpdateRequest::send()
{
    static const double kDelays[] = {4.0, 8.0, 16.0, 32.0};
    // The four waits add up to 60 seconds from the first send to giving up. If the build below
    // fails, finish() cancels this timer again.
    timer_.schedule(kDelays[retransmissions_], &UdpDnsUpdateRequest::onTimeout);
    std::vector<u8> message;
    if (!buildMessage(message)) {
        fail(1, u"UdpDnsUpdateRequest::startRequest - could not create the Tbuf for request.");
        return;
    }
    PoTbuf* tbuf = NewTbuf();
    PiTbufBlock* block = NewTbufBlock(static_cast<u32>(message.size()), TBUF_HERE);
    std::copy(message.begin(), message.end(), block->rwData());
    tbuf->addTail(block);
    socket_->udpSocket()->sendDatagram(tbuf, updater_->serverAddr, updater_->serverPort);
}

void UdpDnsUpdateRequest::onTimeout()
{
    if (retransmissions_ >= kMaxRetransmissions) {
        ZLOG(sLog, 3, u"UdpDnsUpdateRequest::onEvent: timed out making update request for '%s' %s -> %s.\n",
             OperationName(operation_), fullName_, value_);
        ++updater_->failures;
        fail(1, u"UdpDnsUpdateRequest::onEvent - timeout waiting for server");
        return;
    }
    ++retransmissions_;
    ZLOG(sLog, 5, u"UdpDnsUpdateRequest::onEvent: retry number %u for update request '%s' %s -> %s.\n",
         static_cast<u32>(retransmissions_), OperationName(operation_), fullName_, value_);
    send();
}

void UdpDnsUpdateRequest::doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port)
{
    u8 data[DnsMessageSize];
    const u32 length = tbuf->copyData(0, data, std::min<u32>(tbuf->length(), sizeof data));
    tbuf->deleteMe(TBUF_HERE);
    // A copy of the answer that arrives during the confirming lookup must be dropped, or a second
    // lookup would take the place of the first in confirmation_.
    if (confirmation_ != nullptr || address != updater_->serverAddr || port != updater_->serverPort || length < 12 ||
        (data[0] << 8 | data[1]) != id_) {
        ZLOG(sLog, 3, u"UdpDnsUpdateRequest(%u) ignoring a datagram that is not the server's answer\n",
             static_cast<u32>(id_));
        return;
    }
    const u16 flags = static_cast<u16>(data[2] << 8 | data[3]);
    const int code = flags & 0xF;
    // A datagram that cannot be tied to this update is only ignored: the timer runs on and the
    // proper answer can still arrive. Once zone and signature have passed, anything wrong ends the
    // request or starts the confirmation.
    if (!ZoneSectionMatches(data, length, zone())) {
        ZLOG(sLog, 3, u"UdpDnsUpdateRequest(%u) ignoring an answer about another zone\n", static_cast<u32>(id_));
        return;
    }
    if (!updater_->key.empty()) {
        // Every answer to a signed update counts only with a valid signature, error answers too;
        // the one exception is the server saying, unsigned, that it could not check ours.
        const Verification verification = VerifyResponse(data, length, updater_->key, requestMac_);
        if (verification == VerificationFailed ||
            (verification == VerificationKeyRefused && code != kCodeNotAuth)) {
            ZLOG(sLog, 2, u"UdpDnsUpdateRequest(%u) ignoring an answer without a valid signature\n",
                 static_cast<u32>(id_));
            return;
        }
    }
    if ((flags & DnsFlagResponse) == 0) {
        fail(1, u"UdpDnsUpdateRequest::processResultFromServer - did not get back an answer record.");
        return;
    }
    if (flags & DnsFlagTruncated) {
        fail(1, u"UdpDnsUpdateRequest::processResultFromServer - result too large.");
        return;
    }
    // Indexed by the answer's response code, so the order matters: code 6 gives kind 2, code 8
    // gives kind 4, and codes 11 to 15 lie outside the table and become kind 1.
    static const struct {
        int kind;
        const WChar* text;
    } kCodes[] = {
        {0, nullptr},
        {1, u"Query format error"},
        {1, u"Server reported server failure"},
        {3, u"Server said name did not exist"},
        {1, u"Server said feature not implemented"},
        {1, u"Server refused due to policy issue"},
        {2, u"Prerequisite check failed - name already exists"},
        {1, u"Prerequisite check failed - some RRSet that ought not to exist does."},
        {4, u"Prerequisite check failed - some RRSet that ought to exist does not."},
        {1, u"Prerequisite check failed - NOTAUTH"},
        {1, u"Prerequisite check failed - NOTZONE"},
    };
    if (code == 0) {
        succeed();
        return;
    }
    const int kind = code < static_cast<int>(ZAMTA_ARRAY_COUNT(kCodes)) ? kCodes[code].kind : 1;
    const WChar* text = code < static_cast<int>(ZAMTA_ARRAY_COUNT(kCodes)) ? kCodes[code].text : u"Unexpected error\n";
    if (kind == 2 && operation_ == OperationAddCname && updater_->resolver != nullptr) {
        ZLOG(sLog, 5,
             u"UdpDnsUpdateRequest::sendConfirmationRequest - checking to see if Name: %s, has Value: %s in named server.\n",
             name_, value_);
        // The lookup brings its own time-outs. confirmation_ must be set before startRequest,
        // since the lookup may report from inside that call and the report deletes this object;
        // nothing but the return may follow.
        timer_.cancel();
        confirmation_ = updater_->resolver->newSingleResultDnsRequest(name_, this, DnsTypeCname);
        confirmation_->startRequest();
        return;
    }
    fail(kind, text);
}

void UdpDnsUpdateRequest::onDnsResult(PixRequest*, const WChar* result)
{
    // The lookup deletes itself after its report, so the pointer is dropped before finish() could
    // cancel it.
    confirmation_ = nullptr;
    ZLOG(sLog, 5, u"UdpDnsUpdateRequest::onDnsResult - looking for Name: %s, found: %s, was hoping for Value: %s\n",
         name_, result, value_);
    // The name already has the wanted value, so registering the same pair again counts as success.
    if (std::u16string_view(result) == std::u16string_view(value_)) {
        succeed();
        return;
    }
    fail(2, StaticBufPrintfU(u"The key '%s' already exists in dns server with a different value", name_));
}

void UdpDnsUpdateRequest::onDnsError(PixRequest*, int, const WChar* text)
{
    confirmation_ = nullptr;
    ZLOG(sLog, 3, u"UdpDnsUpdateRequest::onDnsError - looking for Name: %s, got error: %s\n", name_, text);
    // Whatever stopped the lookup, the update itself met an existing name, so that is reported
    // (kind 2) and the lookup's error is only logged.
    fail(2, u"Prerequisite check failed - name already exists");
}

void UdpDnsUpdateRequest::succeed()
{
    ZLOG(sLog, 5, OutcomeFormat(operation_), u"reportDnsSuccess", fullName_, value_);
    PiDnsUpdateRequester* requester_ = requester;
    // Runs before the callback, so the requester hears of the result when the endpoint and timer
    // are gone. The object lives until the callback returns and then deletes itself, so the
    // requester must not cancel it from there.
    finish();
    if (requester_ != nullptr)
        requester_->onDnsUpdateComplete(this);
    delete this;
}

void UdpDnsUpdateRequest::fail(int kind, const WChar* text)
{
    ZLOG(sLog, 4, OutcomeFormat(operation_), u"reportDnsFailure", fullName_, value_);
    ZLOG(sLog, 4, u"UdpDnsUpdateRequest::reportDnsFailure -- '%s'.\n", text);
    // text may lie in the shared buffer of StaticBufPrintfU, which finish() or the requester could
    // cause to be overwritten; the copy keeps it.
    std::u16string copy(text);
    PiDnsUpdateRequester* requester_ = requester;
    finish();
    if (requester_ != nullptr)
        requester_->onDnsUpdateError(this, kind, copy.c_str());
    delete this;
}

void UdpDnsUpdateRequest::cancelRequest()
{
    finish();
    delete this;
}

// Closes the endpoint, drops the time-out and any confirmation lookup.
void UdpDnsUpdateRequest::finish()
{
    timer_.cancel();
    if (confirmation_ != nullptr) {
        // Cancelling deletes the lookup without a report, so it cannot call back into this object
        // after its end.
        confirmation_->cancelRequest();
        confirmation_ = nullptr;
    }
    if (socket_ != nullptr) {
        socket_->setReceiveSink(nullptr);
        socket_->deleteMe();
        socket_ = nullptr;
    }
}

} // namespace

PoxUdpDnsUpdater* NewUdpDnsUpdater() { return ZAMTA_NEW_TAG("UdpDnsUpdater", SystemNew, false) UdpDnsUpdater(); }

