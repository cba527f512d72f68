/*
 * Turns a service, handler and query into one datagram and sends it over UDP. A fact with a known
 * address goes out directly, signed if possible; a fact addressed by doid waits, unsigned, in a
 * lookup session until its host is found. The sender keeps the set of pending sessions, and each
 * session points back to the sender, so both sides have to be updated whenever either goes away. A
 * datagram has one owner at a time: the session while it waits, then the send path, which passes
 * it to the socket or deletes it.
 */
#include "Fact/PoxFactSender.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiInetStack.h"
#include "Fact/FactDatagram.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "Inet/InetUdpSocket.h"
#include "LogApi/Log.h"
#include "Tbuf/PoTbuf.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/SecretMemory.h"

#include <set>
#include <string>

namespace {

LogFacilityHandle sLog(u"Fact");

unsigned long long Ull(u64 v) { return v; }

class FactSender;

// One lookup of the host a fact goes to; frees itself after the answer or the error. A sender
// that stops first cancels its sessions' requests and frees them with their facts.
class FactLookupSession final : public PixAvManClientXmlUser
{
public:
    FactLookupSession(FactSender* sender, PoTbuf* datagram, std::u16string text, u64 doid, bool dobHome)
        : sender_(sender), datagram_(datagram), text_(std::move(text)), doid_(doid), dobHome_(dobHome)
    {
    }
    ~FactLookupSession();

    void start(PoxAvManClientFactory* factory);
    // Cancels the request and frees the session without telling the sender.
    void cancel()
    {
        // With the sender cleared first, the destructor does not call forget(), since
        // detachSessions() has already taken the session out of the set.
        sender_ = nullptr;
        if (PixRequest* request = request_) {
            request_ = nullptr;
            request->cancelRequest();
        }
        delete this;
    }

    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override;
    // The fact is given up: deleting the session frees the datagram and takes the session out of
    // the sender's set.
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override
    {
        if (dobHome_)
            ZLOG(sLog, 3,
                 u"FactSenderDobHomeSession::onAvManClientXmlUserError: discarding fact %s due to error finding dobhome for doid %llu - %s\n",
                 text_.c_str(), Ull(doid_), text != nullptr ? text : u"");
        else
            ZLOG(sLog, 3, u"FactSenderZivozSession::onAvManClientXmlUserError: error finding sector for doid %llu, %s\n",
                 Ull(doid_), text != nullptr ? text : u"");
        delete this;
    }

private:
    FactSender* sender_;
    PixRequest* request_ = nullptr;
    PoTbuf* datagram_;
    // A copy kept for the error log, because the sender reuses its own text for the next fact.
    std::u16string text_;
    u64 doid_;
    bool dobHome_;
};

class FactSender final : public PoxFactSender, public PixFactSender
{
public:
    // Pending sessions hold a pointer to this sender, so they are cancelled before it goes away.
    ~FactSender() override { detachSessions(); }

    void setInetStack(PiInetStack* stack) override { stack_ = stack; }
    void setEnvironment(PixEnvironment* env) override { env_ = env; }
    void setLocalDobHomeService(PixLocalDobHomeService* service) override { local_ = service; }
    PixFactSender* factSender() override { return this; }

    // Missing parts do not prevent a start. Without a directory facts go out unsigned, without a
    // factory lookups are dropped, and without a bound socket send() deletes what it is given.
    void startOperating() override
    {
        directory_ = env_ != nullptr ? static_cast<PixLoginServiceSessionKeyDirectory*>(
                                           env_->variable(GetStringId(u"loginServiceSessionKeyDirectory")))
                                     : nullptr;
        factory_ = env_ != nullptr ? GetAvManClientFactory(env_) : nullptr;
        socket_ = stack_ != nullptr ? stack_->newUdpSocket() : nullptr;
        if (socket_ != nullptr && socket_->bind(InetAddrAny, 0)) {
            ZLOG(sLog, 2, u"FactSender::startOperating - could not bind a UDP endpoint; facts are dropped\n");
            socket_->deleteMe();
            socket_ = nullptr;
        }
    }
    // Sessions go first, while the sender is still whole; after that no answer can reach send().
    void stopOperating() override
    {
        detachSessions();
        if (socket_ != nullptr)
            socket_->deleteMe();
        socket_ = nullptr;
        directory_ = nullptr;
        factory_ = nullptr;
        std::u16string().swap(text_);
    }
    void clearConfiguredState() override
    {
        stack_ = nullptr;
        env_ = nullptr;
        local_ = nullptr;
    }

    void sendFact(u64 hostAddr, const WChar* service, const WChar* handler, PoxHttpQuery* query) override
    {
        if (runMode() != RunModeOperating)
            return;
        // Signing changes the query, so it has to happen before makeFact() copies the query string
        // into the datagram. The caller's query keeps the added values.
        sign(query);
        if (PoTbuf* datagram = makeFact(service, handler, query))
            send(datagram, hostAddr);
    }
    void sendFactToZivoz(u64 doid, const WChar* service, const WChar* handler, PoxHttpQuery* query) override
    {
        if (runMode() != RunModeOperating)
            return;
        if (PoTbuf* datagram = makeFact(service, handler, query))
            lookUp(datagram, doid, false);
    }
    void sendFactToDobHome(u64 doid, const WChar* service, const WChar* handler, PoxHttpQuery* query) override
    {
        if (runMode() != RunModeOperating)
            return;
        // Stays in force until the method returns, so it covers the direct send as well as the
        // start of a lookup.
        SuspendCausalityIf suspend(true);
        PoTbuf* datagram = makeFact(service, handler, query);
        if (datagram == nullptr)
            return;
        // A local table replaces the request entirely: when it does not know the doid, the fact is
        // dropped and no lookup is tried.
        if (local_ != nullptr) {
            const u64 home = local_->dobHomeHostAddr(doid);
            if (home != 0) {
                send(datagram, home);
            } else {
                ZLOG(sLog, 3,
                     u"FactSenderDobHomeSession::onAvManClientXmlUserResult: error, no addr in result for doid %llu\n",
                     Ull(doid));
                datagram->deleteMe(TBUF_HERE);
            }
            return;
        }
        lookUp(datagram, doid, true);
    }

    // For the lookup sessions.
    void send(PoTbuf* datagram, u64 hostAddr)
    {
        // The caller gives the datagram away on both paths, so it must not touch or delete it
        // afterwards.
        if (socket_ == nullptr) {
            datagram->deleteMe(TBUF_HERE);
            return;
        }
        socket_->udpSocket()->sendDatagram(datagram, HostAddrInetAddr(hostAddr), HostAddrNetPort(hostAddr));
    }
    void forget(FactLookupSession* session) { sessions_.erase(session); }

private:
    // Leaves the query unsigned when there is no directory, no query, no authDoid or no key for
    // that doid. The fact is still sent, and a receiver that checks it sets authDoid to 0. The key
    // copy is wiped once the signature is made.
    void sign(PoxHttpQuery* query)
    {
        u64 authDoid = 0;
        if (directory_ == nullptr || query == nullptr || !query->numericValue(u"authDoid", &authDoid))
            return;
        u8 key[16];
        u32 number = 0;
        if (directory_->sessionKeyAndNumber(authDoid, key, sizeof key, &number) != 0)
            return;
        FactSignQuery(query, key, number);
        SecretWipe(key, sizeof key);
    }

    // Builds the wire form: slash, service, slash, handler, question mark, query, newline and a
    // closing zero byte. Service stats with handler d and a null query gives "/stats/d?" plus a
    // newline, 10 characters, and 11 bytes with the zero. The text stays in text_, where lookUp()
    // takes it for the log.
    PoTbuf* makeFact(const WChar* service, const WChar* handler, PoxHttpQuery* query)
    {
        text_.assign(1, u'/');
        text_ += service != nullptr ? service : u"";
        text_ += u"/";
        text_ += handler != nullptr ? handler : u"";
        text_ += u"?";
        if (query != nullptr && query->queryString() != nullptr)
            text_ += query->queryString();
        text_ += u"\n";
        std::string bytes = FactUtf8(text_.c_str());
        bytes.push_back('\0');
        return FactBytesToTbuf(reinterpret_cast<const u8*>(bytes.data()), bytes.size());
    }

    void lookUp(PoTbuf* datagram, u64 doid, bool dobHome)
    {
        if (factory_ == nullptr) {
            ZLOG(sLog, 3, u"FactSender - no request factory, dropping fact for doid %llu\n", Ull(doid));
            datagram->deleteMe(TBUF_HERE);
            return;
        }
        FactLookupSession* session = ZAMTA_NEW_TAG("FactLookupSession", SystemNew, false)
            FactLookupSession(this, datagram, text_, doid, dobHome);
        // The session must be in the set before it starts, because an immediate answer deletes it
        // and removes it again. Inserting it afterwards would leave a dangling pointer in the set.
        sessions_.insert(session);
        session->start(factory_);
    }

    void detachSessions()
    {
        // The set is emptied into a local one first, so the loop does not walk a container that a
        // session could change.
        std::set<FactLookupSession*> sessions;
        sessions.swap(sessions_);
        for (FactLookupSession* session : sessions)
            session->cancel();
    }

    PiInetStack* stack_ = nullptr;
    PixEnvironment* env_ = nullptr;
    PixLocalDobHomeService* local_ = nullptr;
    InetUdpSocket* socket_ = nullptr;
    PixLoginServiceSessionKeyDirectory* directory_ = nullptr;
    PoxAvManClientFactory* factory_ = nullptr;
    std::u16string text_;
    std::set<FactLookupSession*> sessions_;
};

// Defined after FactSender because forget() needs the complete class. A datagram still held here
// was never sent and is freed.
FactLookupSession::~FactLookupSession()
{
    if (sender_ != nullptr)
        sender_->forget(this);
    if (datagram_ != nullptr)
        datagram_->deleteMe(TBUF_HERE);
}

// Asks one of two services for the host. The home lookup sends only doid, while the repository
// lookup sends the same number twice: doid 321 becomes doid=321&homedoid=321.
void FactLookupSession::start(PoxAvManClientFactory* factory)
{
    PixAvManClient* client = factory->newAvManClient(__FILE__, __LINE__);
    client->setAuthDoid(1);
    if (dobHome_) {
        client->setService(u"dobhome");
        client->setCommand(u"lookup");
        client->httpQuery()->setNumericValue(u"doid", doid_, true);
    } else {
        client->setService(u"dobRepository");
        client->setCommand(u"dobZivozLookup");
        client->httpQuery()->setNumericValue(u"doid", doid_, true);
        client->httpQuery()->setNumericValue(u"homedoid", doid_, true);
    }
    client->setXmlUser(this);
    // The answer may come at once and free the session: nothing is touched after the start.
    request_ = client->avManClientRequest();
    PixRequest* request = request_;
    request->startRequest();
}

void FactLookupSession::onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root)
{
    // The two services name the address differently: home in one answer, addr in the other. A
    // missing answer, a missing element and an address of 0 all end in the same log line and a
    // dropped fact.
    const WChar* text = root != nullptr ? root->searchTreeForStringValue(dobHome_ ? u"home" : u"addr", -1) : nullptr;
    const u64 addr = text != nullptr ? ParseHostAddr(text) : 0;
    if (addr == 0) {
        if (dobHome_)
            ZLOG(sLog, 3, u"FactSenderDobHomeSession::onAvManClientXmlUserResult: error, no addr in result for doid %llu\n",
                 Ull(doid_));
        else
            ZLOG(sLog, 3, u"FactSenderZivozSession::onAvManClientXmlUserResult: error, no addr in result for doid %llu\n",
                 Ull(doid_));
    } else if (sender_ != nullptr) {
        sender_->send(datagram_, addr);
        // send() has taken the datagram over, so the pointer is cleared to keep the destructor
        // from deleting it a second time.
        datagram_ = nullptr;
    }
    delete this;
}

}  // namespace

PoxFactSender* NewFactSender()
{
    return ZAMTA_NEW_TAG("FactSender", SystemNew, false) FactSender;
}
