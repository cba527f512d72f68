/*
 * Receives facts over UDP and fans each one out to the sinks filed under its service name. Once
 * started, a datagram is split into service, handler and query; raw sinks get their own copies
 * first, then the parsed sinks share one query object. Before the parsed sinks run, a claimed
 * authDoid has to come from a cluster address or pass the MAC check, or it becomes 0. Handlers may
 * be added before or after the start, but stopping clears them along with the socket.
 */
#include "Fact/PoxFactMan.h"

#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiInetStack.h"
#include "Fact/FactDatagram.h"
#include "Fid/FidExceptFilter.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "LogApi/Log.h"
#include "Os/OsProcess.h"
#include "Tbuf/PoTbuf.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/SecretMemory.h"

#include <map>
#include <string>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Fact");

// The sinks registered for one service name. The pointers are borrowed: nothing here frees a sink,
// so it has to outlive its registration, which ends when the receiver stops.
struct FactHandlerEntry
{
    std::vector<PixFactSink*> parsed;
    std::vector<PixRawFactSink*> raw;
    // Both kinds in the order they were added.
    std::vector<std::pair<int, void*>> order;
};

// Equal lengths compared without an early exit.
bool SameMac(const std::u16string& a, const WChar* b, size_t bLength)
{
    // A single length goes to the comparison below, so unequal lengths must be settled first or it
    // would read past the shorter text.
    if (a.size() != bLength)
        return false;
    return SecretBytesEqual(a.data(), b, bLength * sizeof(WChar));
}

class FactMan final : public PoxFactMan, public PiUdpDatagramSink, public PixFactSink
{
public:
    ~FactMan() { stop(); }

    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setInetStack(PiInetStack* stack) override { stack_ = stack; }
    void setHostAddr(u64 hostAddr) override { hostAddr_ = hostAddr; }
    u64 hostAddr() override { return hostAddr_; }
    PiInetUdpSocket* udpSender() override { return socket_ != nullptr ? socket_->udpSocket() : nullptr; }
    void addFactHandler(const WChar* service, PixFactSink* sink) override { add(service, 1, sink); }
    void addRawFactHandler(const WChar* service, PixRawFactSink* sink) override { add(service, 2, sink); }
    void setRunMode(RunMode mode) override
    {
        if (mode == RunModeOperating) {
            if (runMode_ == RunModeReboot)
                start();
            return;
        }
        if (runMode_ == RunModeOperating)
            stop();
        runMode_ = RunModeReboot;
    }
    RunMode runMode() override { return runMode_; }
    void deleteMe() override { delete this; }

    // PiUdpDatagramSink
    Name name() override { return Name(u"FactMan"); }
    void doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port) override;

    // The receiver's own handler of "ping".
    void onFact(const WChar* service, u64 srcHostAddr, const WChar*, PoxHttpQuery*) override
    {
        if (std::u16string(service) == u"ping") {
            if (socket_ == nullptr)
                return;
            static const u8 pong[5] = {'p', 'o', 'n', 'g', 0};
            socket_->udpSocket()->sendDatagram(FactBytesToTbuf(pong, sizeof pong), HostAddrInetAddr(srcHostAddr), HostAddrNetPort(srcHostAddr));
            return;
        }
        ZLOG(sLog, 3, u"FactMan::onFact - I don't know what to do with a fact for service '%s' from %s\n", service,
             HostAddrString(srcHostAddr, true));
    }

private:
    // Files a sink under its service name. The kind must match the pointer's type, 1 for
    // PixFactSink and 2 for PixRawFactSink, because the cast back from void* cannot adjust the
    // pointer for a class with several bases. A sink added twice is called twice.
    void add(const WChar* service, int kind, void* sink)
    {
        std::u16string key(service != nullptr ? service : u"");
        if (key.size() > FactServiceNameMaxLength)
            key.resize(FactServiceNameMaxLength);
        FactHandlerEntry& entry = handlers_[key];
        if (kind == 1)
            entry.parsed.push_back(static_cast<PixFactSink*>(sink));
        else
            entry.raw.push_back(static_cast<PixRawFactSink*>(sink));
    }

    // Looks the services up once, binds and goes live. Without an environment there is neither
    // validator nor key directory, so parsed facts all arrive with authDoid 0.
    void start()
    {
        directory_ = env_ != nullptr ? static_cast<PixLoginServiceSessionKeyDirectory*>(
                                           env_->variable(GetStringId(u"loginServiceSessionKeyDirectory")))
                                     : nullptr;
        validator_ = env_ != nullptr ? GetDobClusterAddrValidator(env_) : nullptr;
        socket_ = stack_ != nullptr ? stack_->newUdpSocket() : nullptr;
        if (socket_ == nullptr || socket_->bind(HostAddrInetAddr(hostAddr_), HostAddrNetPort(hostAddr_))) {
            ZLOG(sLog, 2, u"tag=f6937f26 FactMan::startOperating failed to bind to port %d, result = %d\n",
                 static_cast<int>(InetPortFromNet(HostAddrNetPort(hostAddr_))), 1);
            AllowExit();
            OsExitProcess(1);
        }
        socket_->setReceiveSink(this);
        // Port 0 asks the system for a free port, so the real one is read back here. It is kept
        // after a stop, and the next start binds the same port again.
        hostAddr_ = MakeHostAddr(HostAddrInetAddr(hostAddr_), socket_->localPort());
        runMode_ = RunModeOperating;
        // stop() clears the handlers, so the ping answer has to be registered again at each start.
        addFactHandler(u"ping", this);
    }

    // Also run by the destructor, possibly with no start before it, hence the null check. The
    // receive sink is taken off before the socket is released, so the socket no longer points at
    // this object.
    void stop()
    {
        handlers_.clear();
        if (socket_ != nullptr) {
            socket_->setReceiveSink(nullptr);
            socket_->deleteMe();
        }
        socket_ = nullptr;
        directory_ = nullptr;
        validator_ = nullptr;
        query_.clear();
        std::u16string().swap(queryText_);
    }

    // Checks the query's MAC with the session key of the authDoid it names. The order matters: the
    // MAC covers the query without md5mac but with sessionNumber, so the first is removed before
    // the computation and the second after it. A query that lacks a field, or whose doid has no
    // key, fails before anything is removed.
    bool verify(PoxHttpQuery* query)
    {
        u64 authDoid = 0;
        u64 sessionNumber = 0;
        const WChar* given = query->value(u"md5mac");
        if (directory_ == nullptr || given == nullptr || !query->numericValue(u"authDoid", &authDoid) ||
            !query->numericValue(u"sessionNumber", &sessionNumber))
            return false;
        u8 key[16];
        u32 number = 0;
        if (directory_->sessionKeyAndNumber(authDoid, key, sizeof key, &number) != 0)
            return false;
        // The query handed out the given pointer, so up to 32 characters are copied before md5mac
        // is removed from it.
        WChar taken[33];
        size_t length = 0;
        for (; length < 32 && given[length] != 0; ++length)
            taken[length] = given[length];
        taken[length] = 0;
        query->unSetValue(u"md5mac");
        const std::u16string code = FactQueryMac(query, key);
        query->unSetValue(u"sessionNumber");
        const bool same = SameMac(code, taken, length);
        SecretWipe(key, sizeof key);
        return same;
    }

    PixEnvironment* env_ = nullptr;
    PiInetStack* stack_ = nullptr;
    u64 hostAddr_ = 0;
    RunMode runMode_ = RunModeReboot;
    std::map<std::u16string, FactHandlerEntry> handlers_;
    InetUdpSocket* socket_ = nullptr;
    PixLoginServiceSessionKeyDirectory* directory_ = nullptr;
    PixDobClusterAddrValidator* validator_ = nullptr;
    PoxHttpQuery query_;
    std::u16string queryText_;
};

// Owns tbuf and deletes it on each way out. For "/stats/h?a=1" plus a newline and a zero byte, 14
// bytes in all, the query starts at offset 9: a raw sink for stats sees the last 5 bytes, a parsed
// sink sees a=1.
void FactMan::doUdpDatagram(PoTbuf* tbuf, u32 address, u16 port)
{
    const u64 src = MakeHostAddr(address, port);
    const u32 length = tbuf->length();
    std::vector<u8> bytes(length);
    tbuf->copyData(0, bytes.data(), length);
    FactDatagramParts parts;
    switch (ParseFactDatagram(bytes.data(), bytes.size(), &parts)) {
    case FactParse::Ok:
        break;
    case FactParse::Empty:
        ZLOG(sLog, 4, u"FactMan::doUdpDatagram( src %s ): no data, ignoring\n", HostAddrString(src, true));
        tbuf->deleteMe(TBUF_HERE);
        return;
    case FactParse::NotAscii:
        ZLOG(sLog, 4, u"FactMan::doUdpDatagram( src %s ): the addressing info is supposed to be ascii, but isn't\n",
             HostAddrString(src, true));
        tbuf->deleteMe(TBUF_HERE);
        return;
    case FactParse::NoService:
        ZLOG(sLog, 4, u"FactMan::doUdpDatagram( src %s ): malformatted fact, could not find service\n",
             HostAddrString(src, true));
        tbuf->deleteMe(TBUF_HERE);
        return;
    }
    const auto found = handlers_.find(parts.service);
    if (found == handlers_.end()) {
        ZLOG(sLog, 4, u"FactMan::doUdpDatagram( src %s ): no handler found for %s, dropping fact\n",
             HostAddrString(src, true), parts.service.c_str());
        tbuf->deleteMe(TBUF_HERE);
        return;
    }
    // Sinks may add handlers while they run: work on copies of the lists.
    const std::vector<PixRawFactSink*> raw = found->second.raw;
    const std::vector<PixFactSink*> parsed = found->second.parsed;
    bool called = false;
    for (PixRawFactSink* sink : raw) {
        PoTbuf* copy = tbuf->newCopy(TBUF_HERE);
        copy->setBytesAtFrontToSkip(static_cast<u32>(parts.queryOffset), TBUF_HERE);
        sink->onRawFact(src, parts.handler.c_str(), copy);
        called = true;
    }
    // The query object is reused between datagrams; without this, a datagram with no query would
    // show the sinks the previous sender's values.
    query_.clear();
    if (!parsed.empty() && parts.queryOffset < bytes.size()) {
        queryText_ = FactQueryText(bytes.data() + parts.queryOffset, bytes.size() - parts.queryOffset);
        query_.setQueryString(queryText_.c_str());
    }
    // A cluster address skips verify(), so its authDoid and any signature stay as sent. Otherwise
    // authDoid is written even when the query named none: an empty query from outside arrives as
    // authdoid=0.
    if ((validator_ == nullptr || !validator_->isClusterHostAddr(src)) && !verify(&query_))
        query_.setNumericValue(u"authDoid", 0, true);
    for (PixFactSink* sink : parsed) {
        sink->onFact(parts.service.c_str(), src, parts.handler.c_str(), &query_);
        called = true;
    }
    if (!called)
        ZLOG(sLog, 3, u"FactMan::doUdpDatagram( src %s ): error, no sink found for handler %s\n",
             HostAddrString(src, true), parts.handler.c_str());
    tbuf->deleteMe(TBUF_HERE);
}

}  // namespace

PoxFactMan* NewFactMan()
{
    return ZAMTA_NEW_TAG("FactMan", SystemNew, false) FactMan;
}
