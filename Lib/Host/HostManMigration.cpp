// Migration of a source of truth between hosts: the clone on the host that serves the object's
// sector asks for it ("zivoz" "migrateRequest"), the old host answers with the binary dob state and
// waits for "migrateComplete", after which its record is a clone.
#include "Host/HostMan.h"

#include "AvMan/PixAvManSession.h"
#include "AvManClient/PoxAvManClientFactory.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Host/HostDobState.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "SysStat/PixSysStat.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "HttpQuery/PixStringMap.h"

#include <string>

namespace {

using LL = long long;
using ULL = unsigned long long;

LogFacilityHandle sLog(u"HostMan");

constexpr double MigrateRequestTimeout = 10.0;
constexpr double MigrateOutTimeout = 9.0;

void CountStat(const char* name)
{
    if (PixSysStatValues* stats = GetSysStatValues())
        stats->addToLastValue(name, 1);
}

}  // namespace

// --- the old host ------------------------------------------------------------------------------------

bool HostMan::startMigrateOut(u64 doid, u64 newSobHost, u32 askingHost, PoTbufChain** state, const WChar** error)
{
    *state = nullptr;
    ZLOG(sLog, 4, u"%s: got a request to migrate out doid %lld to %s\n", hostName(), LL(doid),
         HostAddrString(newSobHost, true));
    HostManDira* dira = findDira(doid);
    *error = dira == nullptr                       ? u"dira does not exist"
             : dira->kind() != DiraTypeSob         ? u"dira is not the Sob"
             : dira->state() != DiraStateOperating ? u"dira is not in the Operating state"
                                                   : nullptr;
    if (*error != nullptr) {
        if (dira != nullptr && dira->kind() == DiraTypeSob)
            ZLOG(sLog, 3, u"%s:   denying migrate out for doid %llu: %s, Zivoz %s is confused\n", hostName(), ULL(doid),
                 *error, HostAddrString(newSobHost, true));
        else
            ZLOG(sLog, 3, u"%s:   denying migrate out for doid %llu: %s\n", hostName(), ULL(doid), *error);
        return false;
    }
    if (sectorHostKnown_ && askingHost == sectorHost_) {
        *error = u"dira is already on the best host";
        ZLOG(sLog, 3, u"%s:   denying migrate out for doid %llu: %s\n", hostName(), ULL(doid), *error);
        return false;
    }
    DiraPosition where;
    if (dira->determinePosition(&where) == 0)
        ZLOG(sLog, 4, u"%s::startMigrateOut: doid %lld is at pos (%.1lf,%.1lf,%.1lf)\n", hostName(), LL(doid),
             where.position.x(), where.position.y(), where.position.z());
    else
        ZLOG(sLog, 4,
             u"%s::startMigrateOut: unable to determine the pos of doid %lld, maybe we can't find a pos delegate (if "
             u"delegated)?\n",
             hostName(), LL(doid));
    *state = dira->makeBinaryDobState();
    dira->sendMigrationAdvisory(askingHost);
    dira->newSobHost_ = newSobHost;
    dira->setState(DiraStateMigratingOut);
    dira->schedulePoll(MigrateOutTimeout);
    CountStat("DiraMigrateOut");
    return true;
}

bool HostMan::migrateOutComplete(u64 doid, u64 sender, const WChar** error)
{
    ZLOG(sLog, 4, u"%s: got a migratecomplete for doid %lld at %s\n", hostName(), LL(doid), HostAddrString(sender, true));
    HostManDira* dira = findDira(doid);
    if (dira == nullptr) {
        ZLOG(sLog, 3, u"%s-%lld: disregarding migrateOutComplete because I don't know about the doid.\n", hostName(),
             LL(doid));
        *error = u"dira not found";
        return false;
    }
    if (dira->kind() != DiraTypeSob) {
        ZLOG(sLog, 3, u"%s-%lld: disregarding migrateOutComplete because I am not sob.\n", hostName(), LL(doid));
        *error = u"already clob";
        return false;
    }
    if (dira->state() == DiraStateMigratingOut) {
        dira->setState(DiraStateOperating);
        dira->cancelUploadVersionTimer();
    }
    else
        ZLOG(sLog, 3, u"%s-%lld: surprising migrateOutComplete received; becoming clob anyway.\n", hostName(), LL(doid));
    dira->cancelDatabaseRequests();
    dira->setKind(DiraTypeClob);
    dira->hasBeenSob_ = false;
    dira->setSobHostAddress(sender);
    dira->setSectorSourceOfTruth(nullptr, 0);
    *error = nullptr;
    return true;
}

// --- the new host ------------------------------------------------------------------------------------

bool HostManDira::migrateRequest()
{
    PoxAvManClientFactory* factory = host_->requestFactory();
    if (factory == nullptr || sobHost_ == 0 || !migrateInDesirable())
        return false;
    deveRing_.clear();
    schedulePoll(MigrateRequestTimeout);
    ZLOG(sLog, 4, u"%s: doid %lld is in my sector (0x%08x); asking %s to migrate it.  Current concurrent migs: %u\n",
         host_->hostName(), LL(doid_), host_->sectorHost(), HostAddrString(sobHost_, true),
         host_->migrationsInFlight());
    previousSobHost_ = sobHost_;
    PixAvManClient* client = factory->newAvManClient(TBUF_HERE);
    client->setHostAddr(sobHost_);
    client->setService(u"zivoz");
    client->setCommand(u"migrateRequest");
    PoxHttpQuery* q = client->httpQuery();
    q->setNumericValue(u"doid", doid_, true);
    q->setNumericValue(u"host", host_->sectorHost(), true);
    q->setValue(u"sobaddr", HostAddrString(host_->ownHostAddress(), true), true);
    client->setTbufChainUser(this);
    migrateRequest_ = client->avManClientRequest();
    ++host_->migrationsInFlight();
    migrateRequest_->startRequest();
    return true;
}

void HostManDira::onAvManClientTbufChainUserResult(PixRequest* request, PoTbufChain* chain)
{
    if (request != migrateRequest_) {
        if (chain != nullptr)
            chain->deleteMe(TBUF_HERE);
        return;
    }
    migrateRequest_ = nullptr;
    if (host_->migrationsInFlight() > 0)
        --host_->migrationsInFlight();
    migrationDobStateReceived(chain);
    if (chain != nullptr)
        chain->deleteMe(TBUF_HERE);
}

void HostManDira::onAvManClientTbufChainUserPartialResult(PixRequest*, PoTbufChain* chain)
{
    if (chain != nullptr)
        chain->deleteMe(TBUF_HERE);
}

void HostManDira::onAvManClientTbufChainUserError(PixRequest* request, const WChar* text)
{
    if (request != migrateRequest_)
        return;
    migrateRequest_ = nullptr;
    if (host_->migrationsInFlight() > 0)
        --host_->migrationsInFlight();
    migrateRequestFailed(text);
}

void HostManDira::migrateRequestFailed(const WChar* text)
{
    std::u16string reason = u"migrateRequestFailed: error looking up details: ";
    reason += text != nullptr ? text : u"";
    if (reason.size() > 192)
        reason.resize(192);
    ZLOG(sLog, 3, u"%s.hostManDira-%lld: %s\n", host_->hostName(), LL(doid_), reason.c_str());
    cancelUploadVersionTimer();
}

void HostManDira::migrationDobStateReceived(PoTbufChain* chain)
{
    const u32 length = chain != nullptr ? chain->chainLength() : 0;
    if (chain == nullptr) {
        migrateRequestFailed(u"the response did not contain any data");
        return;
    }
    if (length < 2) {
        migrateRequestFailed(u"not enough data for migration metadata");
        return;
    }
    if (length == 2) {
        migrateRequestFailed(u"no dasp data found");
        return;
    }
    ZLOG(sLog, 4, u"%s-%lld: received migration dob state at step %llu\n", host_->hostName(), LL(doid_),
         ULL(host_->currentStepNumber()));
    PixDobDupSource* oldSource = sectorSource_;
    sectorSource_ = nullptr;
    u8 flags[2] = {};
    chain->copyChainData(0, flags, 2);
    if (flags[0] == 0)
        hasBeenSob_ = true;
    const u64 formerSobHost = sobHost_;
    setKind(DiraTypeSob);
    sobHost_ = host_->ownHostAddress();
    if (loadDobState(chain, true) == 0 && object_ != nullptr) {
        distribute(findSlot(DaspCodeStatic));
        sendSobCheckpoint(false, false);
        ZLOG(sLog, 4, u"%s-%lld: migrate complete\n", host_->hostName(), LL(doid_));
        CountStat("DiraMigrateIn");
        if (PoxAvManClientFactory* factory = host_->requestFactory()) {
            PixAvManClient* client = factory->newAvManClient(TBUF_HERE);
            client->setHostAddr(previousSobHost_);
            client->setService(u"zivoz");
            client->setCommand(u"migrateComplete");
            client->httpQuery()->setNumericValue(u"doid", doid_, true);
            client->httpQuery()->setValue(u"sobaddr", HostAddrString(host_->ownHostAddress(), true), true);
            client->avManClientRequest()->startRequest();
        }
        maybeWriteToDobStateDatabase(false);
        return;
    }
    deveRing_.clear();
    if (state_ != DiraStateEmbryonic) {
        setKind(DiraTypeClob);
        sobHost_ = formerSobHost;
        ZLOG(sLog, 3, u"%s-hostManDira-%lld: unable to process dob state, migration failed\n", host_->hostName(),
             LL(doid_));
        cancelUploadVersionTimer();
        sectorSource_ = oldSource;
    }
}

// --- the "zivoz" service -----------------------------------------------------------------------------

class HostMan::ZivozService final : public PixAvManSessionFactory
{
public:
    explicit ZivozService(HostMan* host) : host_(host) {}
    void registerWithHost(PixAvManServiceHost* serviceHost) override
    {
        serviceHost->registerAvManService(u"zivoz", this);
    }
    PixAvManSession* newAvManSession() override { return new Session(host_); }
    const WChar* description() override { return u"zivoz"; }

private:
    class Session final : public PixAvManSession
    {
    public:
        explicit Session(HostMan* host) : host_(host) {}
        void setAuthDoid(u64) override {}
        void setMethod(int) override {}
        void setCommand(const WChar* command) override { command_ = command != nullptr ? command : u""; }
        void setQuery(PixStringMap* query) override
        {
            for (u32 i = 0; query != nullptr && i < query->numKeys(); ++i)
                query_.setValue(query->nthKey(i), query->value(query->nthKey(i)), false);
        }
        void setTbufChain(PoTbufChain* body) override
        {
            if (body != nullptr)
                body->deleteMe(TBUF_HERE);
        }
        void setRequester(PixAvManRequester* requester) override { requester_ = requester; }
        void setPeerHostAddr(u64 hostAddr) override { peer_ = hostAddr; }
        void releaseSession() override { delete this; }
        void startRequest() override
        {
            PixAvManRequester* requester = requester_;
            const WChar* error = nullptr;
            PoTbufChain* answer = nullptr;
            run(&answer, &error);
            delete this;
            if (requester == nullptr) {
                if (answer != nullptr)
                    answer->deleteMe(TBUF_HERE);
                return;
            }
            if (answer != nullptr) {
                requester->onAvManResult(answer, AvManResultBinary);
            } else {
                requester->onAvManRequestError(error != nullptr ? error : u"failed", -1, 0);
            }
        }

    private:
        void run(PoTbufChain** answer, const WChar** error)
        {
            // Only hosts of the cluster move sources of truth.
            PixDobClusterAddrValidator* validator = host_->clusterAddrValidator();
            if (peer_ != 0 && (validator == nullptr || !validator->isClusterHostAddr(peer_))) {
                ZLOG(sLog, 3, u"%s: refusing %s from %s outside the cluster\n", host_->hostName(), command_.c_str(),
                     HostAddrString(peer_, true));
                *error = u"not a host of this cluster";
                return;
            }
            u64 doid = 0;
            if (!query_.numericValue(u"doid", &doid)) {
                *error = u"no doid";
                return;
            }
            const WChar* addrText = query_.value(u"sobaddr");
            const u64 sobAddr = addrText != nullptr ? ParseHostAddr(addrText) : 0;
            if (command_ == u"migrateRequest") {
                u64 asking = 0;
                query_.numericValue(u"host", &asking);
                host_->startMigrateOut(doid, sobAddr, static_cast<u32>(asking), answer, error);
            } else if (command_ == u"migrateComplete") {
                if (host_->migrateOutComplete(doid, sobAddr, error)) {
                    PoPrintableTbufChain out(TBUF_HERE);
                    out.appendString(u"OK");
                    *answer = out.getTbufChain();
                }
            } else {
                *error = u"unknown command";
            }
        }

        HostMan* host_;
        std::u16string command_;
        PoxHttpQuery query_;
        PixAvManRequester* requester_ = nullptr;
        u64 peer_ = 0;
    };

    HostMan* host_;
};

PixAvManSessionFactory* HostMan::zivozService()
{
    if (zivozService_ == nullptr)
        zivozService_ = new ZivozService(this);
    return zivozService_;
}

void HostMan::deleteZivozService()
{
    delete zivozService_;
    zivozService_ = nullptr;
}
