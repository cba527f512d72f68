// The object host: one record (HostManDira) per distributed object it knows, keyed by doid; the
// routing of arriving dups (state records, events, broadcasts) to the records and into the world
// objects; the distributor that replicates dasps and danims on; and the update envelope in which
// hosts send each other deves.
//
//     HostMan* host = NewHostMan();
//     host->setName(u"zivoz-1"); host->setEnvironment(env); host->setEventQueue(queue);
//     host->setWorld(world); host->setDistributor(sink); host->setOwnHostAddress(ip, port);
//     host->setServerRole(true); host->setFactMan(factMan);
//     host->setRunMode(RunModeOperating);
#pragma once

#include "Dira/PixDiraAdmin.h"
#include "Dira/StackDiraIterator.h"
#include "Host/HostBuddyLinks.h"
#include "Host/HostDoidTable.h"
#include "Host/HostLoadLayering.h"
#include "Host/HostManDira.h"
#include "Host/HostSectorTable.h"
#include "Host/HostUpdateEnvelope.h"
#include "HostApi/PixDobDupSink.h"
#include "HostApi/PixHostManDira.h"
#include "HostApi/PixHostObject.h"
#include "HostApi/PixHostWorld.h"
#include "Fact/PoxFactMan.h"
#include "Http/PixLoginServiceSessionKeyDirectory.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Sec/SimpleSectorMap.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <algorithm>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

class PiEventQueue;
class PiInetUdpSocket;
class PixEnvironment;
class PixFactSender;
class PixUuDobMan;
class PoxFactMan;
class InetUdpSocket;
class PoTbufChain;
class HostEnvelopeFactSink;
class PoRndIsaac;
class PixLoadReporter;
class PixEtpConnectionManager;
class PixAvManClient;

// The test faults ("evil"): objects killed and dups held back at these rates. Off (all 0) unless
// set through the host's operations; nothing from the network changes them.
struct HostManEvilOptions
{
    std::vector<u64> doids;
    std::vector<StringId> clides;
    double bounceRate = 0;
    double shootdownRate = 0;
    double danimDelayRate = 0;
    double danimDelayRange = 0;
    double deveDelayRate = 0;
    double deveDelayRange = 0;
    double daspDelayRate = 0;
    double daspDelayRange = 0;
};

class PiSectorMap;
class PiSector;
class PoxAvManClientFactory;
class HostManNode;
class PixAvManSessionFactory;
class PixDataWarehouseFactSender;
class PixVisClientRouterFactory;

// The upload version text of a sob add: two unsigned numbers (decimal, 0 octal, 0x hexadecimal)
// separated by a comma and nothing else. Version 1 when 0 or above 255; without such a text,
// version 1 and pending 0 (false).
// Eight hex digits that tell session keys apart without revealing them.
ZAMTA_NETCLIENT_API std::u16string HostSessionKeyFingerprint(const u8* key, u32 count);

ZAMTA_NETCLIENT_API bool HostParseUuVersionText(const WChar* text, u32* version, u32* pending);

// The clide is neither null, empty nor "corpse", and visible is set.
ZAMTA_NETCLIENT_API bool IsLiveClide(const StringId& clide, bool visible);
ZAMTA_NETCLIENT_API bool IsDeadClide(const StringId& clide);
ZAMTA_NETCLIENT_API bool IsLiveStaticDasp(const DobStandardDaspStatic& record);

// Where an object is: the cluster's look-up of the sector (host id and layer) of a doid.
class PixHostSectorLookup
{
public:
    virtual PixRequest* lookUpSectorOfDoid(u64 doid, PixDobClusterSectorUser* user) = 0;

protected:
    ~PixHostSectorLookup() = default;
};

class ZAMTA_NETCLIENT_API HostMan final : public PixDobDupSink,
                                          public PixDobDupSource,
                                          public PixHostMan,
                                          public PixHostPositionListenerList,
                                          public PixDiraMan,
                                          public PixDoidDiraMap,
                                          public PixRemoteClock,
                                          public PixHostEnvelopeHost,
                                          public PixLoginServiceSessionKeyDirectory,
                                          public PixFactSink,
                                          public PiEventHandler,
                                          public PixDobClusterSectorUser,
                                          public PixSectorMapObserver
{
public:
    HostMan();
    ~HostMan();
    HostMan(const HostMan&) = delete;
    HostMan& operator=(const HostMan&) = delete;

    // --- set-up ---
    // Steps one run mode at a time towards mode; entering Operating runs goOperating.
    void setRunMode(int mode) override;
    int runMode() const override { return runMode_; }
    void deleteMe() override { delete this; }
    void setName(const WChar* name) override;
    void copyName(WChar* out) override;
    const WChar* hostName() override { return name_.c_str(); }
    // Also stores the host's remote clock in env under "timeRemoteClock".
    void setEnvironment(PixEnvironment* env) override;
    PixEnvironment* environment() const override { return env_; }
    void setAppValue(u32 value) override { appValue_ = value; }
    u32 appValue() const override { return appValue_; }
    // Also starts the 1,200 s pause before objects are returned to their owners automatically.
    void setEventQueue(PiEventQueue* queue) override;
    PiEventQueue* eventQueue() const override { return queue_; }
    void setWorld(PixHostWorld* world) { world_ = world; }
    PixHostWorld* world() const { return world_; }
    // The next sink of dasps and danims; gets this host as its dup source.
    void setDistributor(PixDobDupSink* distributor) override;
    PixDobDupSink* distributor() const { return distributor_; }
    // ip 0: keeps 0.
    void setOwnHostAddress(u32 ip, u16 port) override;
    u64 ownHostAddress() const override { return ownHostAddress_; }
    void setServerRole(bool on) override { serverRole_ = on; }
    bool isServerRole() override { return serverRole_; }
    void setStartSpacing(double seconds) override { startSpacing_ = seconds; }
    // Keeps the pilot and searches for it again.
    void setPilotDoid(u64 doid);
    u64 pilotDoid() const { return pilotDoid_; }
    void setClusterAddrValidator(PixDobClusterAddrValidator* validator) { validator_ = validator; }
    void setSessionKeyDirectory(PixLoginServiceSessionKeyDirectory* directory) { keys_ = directory; }
    // The fact receiver: envelopes arrive under the empty service name and leave through its
    // UDP sender.
    void setFactMan(PoxFactMan* factMan);
    void setServiceHost(PoxFactMan* factMan) override { setFactMan(factMan); }
    PoxFactMan* serviceHost() const override { return factMan_; }
    // Requests to named services (the object repository, other hosts).
    void setRequestFactory(PoxAvManClientFactory* factory) { requests_ = factory; }
    PoxAvManClientFactory* requestFactory() const { return requests_; }
    PiSectorMap* sectorMap() const { return sectorMap_; }
    // Where sources of truth keep their text state (the cluster's dob state database).
    void setDobStateDatabase(PixDobStateDatabase* database) { dobStateDb_ = database; }
    // The store of clones' user-upload dasps (the cluster's stash), read when a clone is made.
    void setUuDaspStore(PixDobStateDatabase* store) { uuDaspStore_ = store; }
    PixDobStateDatabase* uuDaspStore() const { return uuDaspStore_; }
    // The user-uploaded dob manager, told of the user-uploaded objects the host runs; while
    // operating it is given the UuDobMan sector connection.
    void setUuDobManager(PixUuDobMan* manager);
    // The UuDobMan sector connection, made when missing and handed to the uudob manager: the
    // visibility records the manager sends through it are delivered as a sector's dups are.
    HostSectorRecord* uuDobManSector();
    PixDobDupSink* uuDobManSectorSink() { return &uuDobSink_; }
    PixUuDobMan* uuDobManager() const { return uuDobMan_; }
    PixDobStateDatabase* dobStateDatabase() const { return dobStateDb_; }
    // The data-warehouse fact sender (layer scuttles are reported as fact 167).
    void setDataWarehouseFactSender(PixDataWarehouseFactSender* sender) { warehouse_ = sender; }
    PixDataWarehouseFactSender* dataWarehouseFactSender() const { return warehouse_; }
    // The sender of the accelerate facts; none are sent while it is unset.
    void setFactSender(PixFactSender* sender) override { factSender_ = sender; }

    // --- records ---
    HostManDira* findDira(u64 doid) const { return table_.find(doid); }
    HostManDira* createDira(u64 doid);
    HostManDira* findOrCreateDira(u64 doid);
    void maybeDeleteDira(u64 doid);
    void deleteAllThobs();
    // Newest first.
    const std::list<HostManDira*>& diras() const { return list_; }
    size_t diraCount() const { return table_.size(); }
    // A local object becomes a source of truth.
    void addDira(PiDira* object, u64 doid, const StringId& clide) override;
    void loadSob(u64 doid) override;
    void killDira(u64 doid) override;
    // "nothing known about this dira" when no record; else the failure reason, "" when none.
    const WChar* failureReasonOf(u64 doid) const override;
    // Stands in for a sector connection that feeds the clone of doid.
    void setSectorSourceOfTruth(u64 doid, PixDobDupSource* source, int connectionType);
    // Stores block (a hold taken over) in the slot and reads it into the record.
    void storeDasp(HostDaspState* slot, HostManDira* dira, PiTbufBlock* block);
    void sendSobAddAccelerateFact(u64 doid, HostManDira* dira);
    u64 currentStepNumber() override;
    double now() const;
    double nextStartTime(double now);
    HostUpdateEnvelope& envelope() { return envelope_; }
    u32 digestVerifiedThobs() const { return digestThobs_; }
    void countDigestVerifiedThob(int by) { digestThobs_ += by; }

    // PixDobDupSink
    void receiveDup(DobDup dup) override;
    void noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step) override;
    void setDupSource(PixDobDupSource*) override {}
    void resendDasps(u64, bool) override {}

    // PixDobDupSource
    void setDaspDistType(u64 doid, u32 code, u32 type) override;
    void onCcDaspDigestError(u64, u32) override {}
    void onUuVersionError(u64, u32) override {}
    void sendDoidDaspsToSink(u64 doid, PixDobDupSink* sink, bool standardOnly) override;
    void sendDoidDanimsToSink(u64, PixDobDupSink*) override {}
    void sendAllDaspsToSink(PixDobDupSink* sink, bool standardOnly) override;
    void replaceDasp(u64, u32, PiTbufBlock* block) override;
    PiTbufBlock* getDasp(u64, u32) override { return nullptr; }

    // PixHostMan
    PixDiraAdmin* findDiraAdmin(u64 doid) override { return findDira(doid); }
    PixDiraMan* diraMan() override { return this; }
    PixDoidDiraMap* doidDiraMap() override { return this; }
    PixRemoteClock* remoteClock() override { return this; }
    PixHostPositionListenerList* positionListeners() override { return this; }
    u64 hostUpdatesSent() const override { return envelope_.updatesSent(); }

    // PixDiraMan
    PixDiraAdmin* diraAdmin(u64 doid) override { return findDira(doid); }
    // The sector host is not known to this host yet: false.
    bool isLayerHostHere(u32, int) override { return false; }
    double timeSinceLastPilotDup() override;
    void setNoStartSpacing(bool on) override { noStartSpacing_ = on; }
    void registerIterator(StackDiraIterator* iterator) override;
    void unregisterIterator(StackDiraIterator* iterator) override;
    void moveToFirstDira(StackDiraIterator* iterator) override;
    void moveToNextDira(StackDiraIterator* iterator) override;
    void fillCurrentDira(StackDiraIterator* iterator) override;
    // The host keeps no load of its own for the viewer's readiness: it never holds the veil.
    double readinessLoad() override { return 0.0; }
    void setViewOverride(bool) override {}
    // With a sector of its own known: whether the position's sector at the layer is this host's.
    bool posInPrimarySector(const Triple& position, int layer) override;

    // PixDoidDiraMap: requests are filed on the doid's record (made in Limbo when none).
    PixRequest* interfaceOf(u64 doid, const StringId& name, PixDoidDiraMapRequester* requester) override;
    PixRequest* interfaceOf(u64 doid, const StringId& name, int index, PixDoidDiraMapRequester* requester) override;
    bool addListener(PixDoidDiraMapListener* listener) override;
    void removeListener(PixDoidDiraMapListener* listener) override;
    // The named interface of an operating object, asked inside its domain; for a doid without a
    // record, the dummy dira provider that stands for it answers.
    void* interfaceOfDoid(u64 doid, const StringId& name, int index) override;
    // Tells the doid-map listeners that the object of doid came up (object) or ended (null).
    void tellDiraObservers(u64 doid, PiDira* object);
    // At most two; a third is ignored.
    void addDummyDiraProvider(PixDummyDiraProvider* provider) override;
    // PixHostPositionListenerList
    void addPositionListener(PixHostPositionListener* listener) override;
    void removePositionListener(PixHostPositionListener* listener) override;

    // PixRemoteClock: the time of the primary connection's vis client (the host's own clock
    // without one) and the latency of the first connected pilot connection's (0 without one).
    double time() override;
    double latency() override;
    // The primary connection: the one chosen before while it is still a connected pilot
    // connection, else the one that feeds the pilot if it is such, else the first such; null
    // when there is none.
    const HostSectorRecord* primarySector();

    // The world object of the index-th record, newest first; null past the end.
    PiDira* objectAt(u32 index) override;
    // 64-bit owner doid of the record's static dasp; 0 when none.
    u64 ownerOf(u64 doid) const override;
    // For a source of truth: rewrites its static dasp visible or not and distributes it (made
    // invisible) or all its dasps (made visible). 1 when doid is not a source of truth here.
    int setSobInvisible(u64 doid, bool invisible) override;
    // "hostManTerminateAllFids" ends the domain of every record's object.
    void onMessage(const WChar* message);

    // PixHostEnvelopeHost
    PixDobClusterAddrValidator* clusterAddrValidator() override { return validator_; }
    // The directory the application set; on a server without one, this host.
    // Also the main face's session-key directory.
    PixLoginServiceSessionKeyDirectory* sessionKeyDirectory() override
    {
        return keys_ != nullptr ? keys_ : serverRole_ ? this : nullptr;
    }
    double platformTime() override { return now(); }
    PixDobDupSink* dupIntake() override { return this; }
    void sendDatagram(u32 inetAddr, u16 netPort, const u8* data, u32 length) override;
    void noteDupTiming(u64 authDoid, const HostManDupTimingInfo& timing) override;
    void requestKeepAlive(u64 doid) override;

    // --- sources of truth and session keys ---
    // A new source of truth of clide at the position (carrier 0) or carried by carrier, with its
    // edprops (an XML document as UTF-16 text; the chain is taken). 0 when added or already
    // running (*startTime set), 1 on failure.
    int sobAdd(u64 doid, const StringId& clide, u64 carrier, double x, double y, double z, PoTbufChain* edprops,
               const WChar* versionText, bool transient, double* startTime);
    // 1 when doid is not a source of truth here, else 0.
    int sobAbandon(u64 doid, bool asCorpse);
    // Zeroes each doid that is an operating (or migrating) source of truth; true when any failed.
    bool sobCheck(u64* doids, u32 count);
    // 0 when the key was written, 1 when the record refused it.
    int setDiraSessionKey(u64 doid, const u8* key, u32 count, u32 sessionNumber, double timestamp);
    int clearDiraSessionKey(u64 doid, u32 sessionNumber);
    int refreshDiraSessionKey(u64 doid, const u8* key, u32 count, u32 sessionNumber, double timestamp);
    // 0 and the 16 key bytes (when key is not null) and session number of a valid key; 1 otherwise.
    int sessionKeyOf(u64 doid, u8* key, u32* sessionNumber);
    // Drops an expired key of an avatar source of truth and tells the avatar.
    void maybeUpdateLoginState(HostManDira* dira);
    bool isLoggedIn(HostManDira* dira, double* time);
    // The object answers the avatar's login face.
    bool hasAvatarFace(HostManDira* dira);

    // PixLoginServiceSessionKeyDirectory: on a server this host is the directory.
    int sessionKeyAndNumber(u64 doid, u8* key, int keyLength, u32* sessionNumber) override;
    void onSessionKeyFailure(u64, u32) override {}
    // PixFactSink: "loginKeepalive" facts to "zivoz" from inside the cluster.
    void onFact(const WChar* service, u64 srcHostAddr, const WChar* handler, PoxHttpQuery* query) override;

    // --- periodic work ---
    // PiEventHandler: the host's own events.
    void onEvent(unsigned id) override;
    Name name() override;
    // Visits at most 10 records from where the last pass stopped.
    void sweepThobs();
    // The records the next sweep starts with (newest first).
    u32 sweepCursor() const { return sweepCursor_; }
    // Automatic return of objects to their owners' inventories waits until this ends.
    bool autoRetrievePaused() const { return autoRetrievePause_ != EventIdNull; }

    // --- migration ---
    // The Sob host's side of "migrateRequest": the binary dob state (the caller owns it) and the
    // record migrating out; false with an error text when refused.
    bool startMigrateOut(u64 doid, u64 newSobHost, u32 askingHost, PoTbufChain** state, const WChar** error);
    // The old Sob host's side of "migrateComplete": the record becomes a clone.
    bool migrateOutComplete(u64 doid, u64 sender, const WChar** error);
    // A migration advisory about doid arrived: for the pilot, its new primary host's view server is
    // connected and kept at least 15 s.
    void handleMigrationAdvisoryDanim(u64 doid, const u8* data, u32 length);
    // --- abandonment of riders ---
    // The rider tables follow each record's carrier (servers only).
    void noteCarrier(HostManDira* rider, u64 carrier);
    // The riders of abandoned sources of truth wait here for their aggressive abandon check; at
    // most 5 checks are in flight. Records whose abandon checkpoint failed wait in the retry list
    // for the retry timer (1 s, doubling to 200 s while failures follow each other).
    void processAbandonQueue();
    const std::vector<u64>& abandonQueue() const { return abandonQueue_; }
    const std::set<u64>& abandonRetryList() const { return abandonRetry_; }
    u32 abandonChecksInFlight() const { return abandonChecksInFlight_; }
    double abandonRetryDelay() const { return abandonRetryDelay_; }
    // Abandon checkpoints: the record's request is answered here, so the answer finds the host
    // even when the record is gone.
    // body: the request's body bytes, kept to send the same checkpoint again after a failure.
    void watchAbandonCheckpoint(PixAvManClient* client, u64 doid, bool aggressive, std::vector<u8> body);
    // Also true while a failed one waits for its retry.
    bool abandonCheckpointInFlight(u64 doid) const;
    void leaveAbandonRetry(u64 doid);

    // Migrate requests in flight (raised and lowered by the records).
    u32& migrationsInFlight() { return migrationsInFlight_; }
    // The "zivoz" service of this host for its service host: migrate requests and completions.
    PixAvManSessionFactory* zivozService();
    // The "thobs" node this host put under the script-hook root when it went operating, or null.
    HostManNode* inspectorNode() const { return inspectorNode_; }

    // The cluster service (sector map, host and sector look-ups).
    // Also follows the changes of its sector map.
    void setCluster(PoxDobCluster* cluster) override;
    // The sector map changes reach onSectorMapUpdate from this face (null: none).
    void setSectorMapUpdates(PixSectorMapUpdateFace* updates);
    PoxDobCluster* cluster() const override { return cluster_; }
    // The maker of the vis clients' routers, handed to each new vis client.
    void setVisClientRouterSource(PixVisClientRouterFactory* source) { routerSource_ = source; }
    PixVisClientRouterFactory* visClientRouterSource() const { return routerSource_; }

    // --- objects kept beside the diras (the planet, for one) ---
    // Kept until removed; one entry per object.
    void addHostObject(PixHostObject* object)
    {
        if (object && std::find(hostObjects_.begin(), hostObjects_.end(), object) == hostObjects_.end())
            hostObjects_.push_back(object);
    }
    void removeHostObject(PixHostObject* object)
    {
        hostObjects_.erase(std::remove(hostObjects_.begin(), hostObjects_.end(), object), hostObjects_.end());
    }
    // The first object of that name, or null.
    PixHostObject* hostObject(const WChar* name) const
    {
        for (PixHostObject* o : hostObjects_)
            if (std::u16string_view(o->hostObjectName()) == name)
                return o;
        return nullptr;
    }

    // --- admin pages ---
    struct DiraInfo
    {
        u64 doid = 0;
        bool persistent = false;
        bool operating = false;
        std::u16string clide;
        bool operatingSob = false;
        int state = 0;
        bool migratePending = false;
        u32 sectorHostLow = 0;
        std::u16string stateName;
        bool transient = false;
        std::u16string label;
    };
    // The index-th record (newest first); doid 0 past the end.
    DiraInfo diraInfo(u32 index);
    // The record's text state (the caller owns it); null without an object.
    PoTbufChain* diraState(u64 doid);
    // Replaces the state of an operating source of truth; 0, or 1 with the error text. Takes the
    // chain.
    int setDiraState(u64 doid, PoTbufChain* chain, const WChar** error);
    // HTML pages of one record and of the sector connections (filter 0: all).
    std::u16string diraPage(u64 doid);
    std::u16string sectorPage(u32 filter);

    // --- pilot search and sector connections ---
    void setSectorLookup(PixHostSectorLookup* lookup) { sectorLookup_ = lookup; }
    // The maker of the connections' vis clients (none: the records are kept as data only).
    void setSectorConnector(PixHostSectorConnector* connector);
    HostSectorTable& sectors() { return *sectors_; }
    void setNoPilot(bool on) override { noPilot_ = on; }
    bool noPilot() const override { return noPilot_; }
    void restartLookingForPilot();
    // A dup from a sector connection: taken (and routed as receiveDup does) when the connection
    // may feed the record (holds: the connection holds the doid; server: its vis client's server
    // address); else released.
    void deliverDup(HostSectorRecord* record, DobDup dup, bool holds, u64 server);
    // A digest from a sector connection: noted (as noteDaspDigest does) for a clone that
    // connection feeds.
    void noteDaspDigestFrom(const HostSectorRecord* record, u64 doid, u32 code, u32 digest, u64 step);
    // A sector connection asks for a clone's dasps again: with flag, its dup source hears the
    // distribution type of each of the record's slots and gets a copy of each digest-verified one.
    void resendDaspsTo(const HostSectorRecord* record, u64 doid, bool flag);
    // A record's feeding connection went: a clone without one goes to Limbo; for the pilot the
    // search starts again.
    void lostSectorSourceOfTruth(HostManDira* dira);
    bool sectorRequestPending() const { return sectorRequest_ != nullptr; }
    void onSectorIdQuerySuccess(u32 hostId, int layer);
    void onSectorIdQueryFailure(const WChar* error);
    // A connection's vis client heard of the ihosts around the pilot (layer: the reporting view
    // server's). Weighed (HostSectorTable::setSectorCapacities) unless a pilot is set and this
    // host's known layer differs.
    void onAdjacentSectors(HostSectorRecord* record, const std::vector<HostSectorEntry>& entries, int layer);
    // For each connection whose vis client is connected: the ihost id of its host index and its
    // nearest distance. At most capacity; the number written.
    int connectedSectors(HostSectorEntry* out, int capacity) const;
    // PixDobClusterSectorUser
    void onDobClusterSectorFound(u32 hostId, int layer) override { onSectorIdQuerySuccess(hostId, layer); }
    void onDobClusterSectorFailed(const WChar* error) override { onSectorIdQueryFailure(error); }

    // --- load layering ---
    // Sets the sector host id and starts the layering check (every 5 s).
    void setSectorHost(u32 hostId);
    u32 sectorHost() const { return sectorHost_; }
    // The cluster's sector map; this host's layer is its place among the hosts of its sector.
    void setSectorMap(PiSectorMap* map) { sectorMap_ = map; }
    int layer() const { return layer_; }
    bool isSectorHost(u32 hostId) const { return sectorHostKnown_ && hostId == sectorHost_; }
    // The host serving the layer of the sector at the position, seen from this host's sector; 0
    // when unknown. Known is false without a sector map or a sector host of this host's own.
    u32 sectorHostAt(const Triple& position, int layer, bool* known);
    void setLoadSource(PixLoadReporter* source) { loadSource_ = source; }
    // Used when in (0, 1].
    void setLoadOverride(double load) { loadOverride_ = load; }
    double loadOverride() const { return loadOverride_; }
    // With a limit (0: none), that many sources of truth make the host fully loaded.
    void setDiraLimit(u32 limit) { diraLimit_ = limit; }
    u32 diraLimit() const { return diraLimit_; }
    HostLoadLayering& layering() { return layering_; }
    HostLoadReportInfo loadReport() const { return layering_.report(); }
    bool buddyInfo(u32 index, HostBuddyInfo* out) const { return layering_.buddyInfo(index, out); }
    // One layering check: this host's load, its hysteresis, the reports to the buddies and the
    // offload buddy.
    void layeringCheck();
    // The channels to the buddies; their addresses come from the cluster's name service unless
    // another look-up is set.
    HostBuddyLinks& buddyLinks() { return buddyLinks_; }
    // None set: the environment's (EtpConnectionManager) when the buddies are next refreshed.
    void setEtpConnectionManager(PixEtpConnectionManager* manager) { buddyLinks_.setConnectionManager(manager); }
    void setBuddyAddrLookup(HostAddrLookup lookup) { addrLookup_ = std::move(lookup); }
    // PixSectorMapObserver: the sector map changed: a server checks its layering; the buddies
    // follow the sector's hosts.
    void onSectorMapUpdate() override;

    // --- test faults ---
    HostManEvilOptions& evilOptions() { return evil_; }
    // Neither list takes a value twice; false when it is there already.
    bool addEvilDoid(u64 doid);
    bool removeEvilDoid(u64 doid);
    bool addEvilClide(const StringId& clide);
    bool removeEvilClide(const StringId& clide);
    void seedRandom(u32 seed);
    // One test-fault tick: a draw against the kill rates.
    void evilTick();
    // Kills one operating record picked by a draw; false when none was killed.
    bool evilKill(bool bounce);
    // Runs for each dup delivered to an operating record.
    void evilDupFilter(HostManDira* dira, int dupType, const PiTbufBlock* payload);
    // A draw in [0, 1).
    double randomUnit();

    // The deve timing page of doid (the caller owns the chain).
    PoTbufChain* deveTimingPage(u64 doid) const override;
    void sendLoginKeepaliveAccelerateFact(HostManDira* dira);
    void viewTiming(u32* viewHost, double* latency, double* visTime) override;

private:
    // Tells the uudob manager of an operating object's upload state and position.
    void reportUuDob(HostManDira* dira);
    // The other hosts of this host's sector become its buddies (with a load source only).
    void refreshBuddies();
    // Tells source the distribution type of each of the record's slots.
    void tellDistTypes(HostManDira* dira, PixDobDupSource* source);
    // A server's connections to the hosts of its layer in the sectors next to its own.
    void connectAdjacentSectors(PiSector* sector);
    void goOperating();
    void openDatagrams();
    void closeDatagrams();
    // The record at index in list order (newest first) and its admin into the iterator.
    void placeIterator(StackDiraIterator* iterator);
    HostManDira* diraAt(u32 index);
    void sendDoidDasps(HostManDira* dira, PixDobDupSink* sink);
    void distributeDup(const DobDup& dup);
    // A static record of clide whose source of truth is this host, visible.
    DobStandardDasp ownStaticDasp(const StringId& clide, u32 uuVersion, u32 uuPending) const;
    void sweepOne(HostManDira* dira);
    void retrieveBookkeeping(HostManDira* dira);
    void scheduleHostEvents();
    void removeHostEvents();
    void writeSessionKey(HostManDira* dira, const u8* key, u32 count, u32 sessionNumber, double timestamp);
    // Stores an empty authentication dasp and distributes it.
    void storeEmptyAuthentication(HostManDira* dira);
    // Tells the object's avatar face, if any, of a log-in change; false when it has none.
    bool tellAvatar(HostManDira* dira, bool loggedIn);
    // Logs why the record takes no session key (an operating source of truth, or with migratingToo
    // also a migrating one) and answers true; false when it takes one.
    bool refusesSessionKey(HostManDira* dira, bool migratingToo);

    std::u16string name_;
    u32 appValue_ = 0;
    int runMode_ = 1;
    PixEnvironment* env_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixHostWorld* world_ = nullptr;
    PixDobDupSink* distributor_ = nullptr;
    u64 ownHostAddress_ = 0;
    bool serverRole_ = false;
    double startSpacing_ = 0.06;
    bool noStartSpacing_ = false;
    double nextStart_ = 0;
    u64 pilotDoid_ = 0;
    bool pilotDupSeen_ = false;
    double lastPilotDup_ = 0;
    PixDobClusterAddrValidator* validator_ = nullptr;
    PixLoginServiceSessionKeyDirectory* keys_ = nullptr;
    PoxFactMan* factMan_ = nullptr;
    // Without a fact receiver, the datagram endpoint of the cluster's network host, open while
    // operating: host updates leave through it.
    InetUdpSocket* datagrams_ = nullptr;
    std::unique_ptr<HostEnvelopeFactSink> factSink_;
    PixFactSender* factSender_ = nullptr;
    PixDobStateDatabase* dobStateDb_ = nullptr;
    PoxAvManClientFactory* requests_ = nullptr;
    PixDataWarehouseFactSender* warehouse_ = nullptr;
    u32 migrationsInFlight_ = 0;
    class AbandonCheckpoints;
    struct AbandonCheckpointsDeleter
    {
        void operator()(AbandonCheckpoints* p) const;
    };
    std::unique_ptr<AbandonCheckpoints, AbandonCheckpointsDeleter> abandonCheckpoints_;
    std::vector<u64> abandonQueue_;
    std::set<u64> abandonRetry_;
    // Records whose deletion waits for their aggressive abandon checkpoint's answer.
    std::set<u64> deleteWhenAnswered_;
    u32 abandonChecksInFlight_ = 0;
    double abandonRetryDelay_ = 1.0;
    double abandonLastFailure_ = 0;
    unsigned abandonRetryTimer_ = EventIdNull;
    bool processingAbandonQueue_ = false;
    void abandonCheckpointAnswered(u64 doid, bool aggressive, bool ok);
    bool aggressiveAbandonInFlight(u64 doid) const;
    // Sends a failed abandon checkpoint again; false when it has none or cannot send.
    bool resendAbandonCheckpoint(u64 doid);
    void scheduleAbandonRetry();
    // Made on first use; freed with the host.
    class ZivozService;
    ZivozService* zivozService_ = nullptr;
    void deleteZivozService();
    HostDoidTable table_;
    std::list<HostManDira*> list_;
    u32 digestThobs_ = 0;
    StackDiraIterator* iterator_ = nullptr;
    // Cursor of objectAt and diraAt.
    u32 cursorIndex_ = 0;
    std::list<HostManDira*>::iterator cursor_;
    bool cursorValid_ = false;
    HostUpdateEnvelope envelope_{this};
    // Accelerate facts for doids without a record: doid and time.
    struct AccelerateEntry
    {
        u64 doid = 0;
        double time = -1e300;
        bool used = false;
    };
    AccelerateEntry accelerate_[16];
    double rolloverLogged_ = -1e300;
    // Scheduled events, EventIdNull when not.
    unsigned evilTick_ = EventIdNull;
    unsigned disconnectCheck_ = EventIdNull;
    unsigned sweepEvent_ = EventIdNull;
    unsigned autoRetrievePause_ = EventIdNull;
    unsigned layeringCheck_ = EventIdNull;
    unsigned pilotCheck_ = EventIdNull;
    PixHostSectorLookup* sectorLookup_ = nullptr;
    PoxDobCluster* cluster_ = nullptr;
    PixVisClientRouterFactory* routerSource_ = nullptr;
    PixRequest* sectorRequest_ = nullptr;
    bool noPilot_ = false;
    std::unique_ptr<HostSectorTable> sectors_ = std::make_unique<HostSectorTable>(nullptr);
    std::vector<PixHostObject*> hostObjects_;
    const HostSectorRecord* primary_ = nullptr;
    void pilotCheck();
    void watchSectorRemovals();
    void schedulePilotCheck();
    u32 sectorHost_ = 0;
    bool sectorHostKnown_ = false;
    PiSectorMap* sectorMap_ = nullptr;
    int layer_ = -1;
    HostManNode* inspectorNode_ = nullptr;
    PixLoadReporter* loadSource_ = nullptr;
    double loadOverride_ = 0;
    u32 diraLimit_ = 0;
    HostLoadLayering layering_{u""};
    HostAddrLookup addrLookup_;
    PixDobStateDatabase* uuDaspStore_ = nullptr;
    PixUuDobMan* uuDobMan_ = nullptr;
    // The UuDobMan sector connection's face to the manager: its dups go on as the record's, held
    // while the manager counts the doid as locally visible.
    class UuDobSectorSink final : public PixDobDupSink
    {
    public:
        explicit UuDobSectorSink(HostMan* host) : host_(host) {}
        void receiveDup(DobDup dup) override;
        void noteDaspDigest(u64 doid, u32 code, u32 digest, u64 step) override;
        void setDupSource(PixDobDupSource* source) override;
        void resendDasps(u64 doid, bool flag) override;

    private:
        HostMan* host_;
    };
    UuDobSectorSink uuDobSink_{this};
    PixSectorMapUpdateFace* sectorMapUpdates_ = nullptr;
    HostBuddyLinks buddyLinks_{&layering_, u""};
    u32 sweepCursor_ = 0;
    HostManEvilOptions evil_;
    PoRndIsaac* random_ = nullptr;
    PixDoidDiraMapListener* mapListeners_[2] = {};
    PixDummyDiraProvider* dummyProviders_[2] = {};
    std::vector<PixHostPositionListener*> positionListeners_;
    // A pending local move of dira: the listeners hear of it (new block's positions).
    void notifyPositionListeners(HostManDira* dira, HostDaspState* slot, const PiTbufBlock* block);
};

// A new host in Reboot, with no record.
ZAMTA_NETCLIENT_API HostMan* NewHostMan();
