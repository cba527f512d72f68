// The process's view of the cluster it belongs to. Going Operating, it reads "clusterconf.dob",
// makes the DNS resolver and updater, the name service and the sector map, and publishes the map
// in the environment as "sectorMap". It answers which addresses lie inside the cluster, finds
// the hosts of roles and the sector of an object, hands out the cluster key and keeps two
// per-object state databases on a file system.
//
//     PoxDobCluster* cluster = NewDobCluster();
//     cluster->setEnvironment(env);            // publishes the address validator
//     SetDobCluster(env, cluster);
//     cluster->setRunMode(RunModeOperating);
#pragma once

#include "Html/PoDobCluster.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiDnsResolver;
class PiDnsUpdater;
class PiEventQueue;
class PiInetStack;
class PiSectorMap;
class PiTfsFileSystem;
class PiTimeClock;
class PixCluKeyMan;
class PixDobClusterAddrValidator;
class PixEnvironment;
class PixSectorMapEdit;
class PixSectorMapUpdateFace;
class PixTerrainCoordSystem;
class PixTnsResolver;
class PixTnsUpdater;
class PoTbufChain;
class PoXmlDocument;
class PoXmlElement;

// Receiver of a host lookup by name service.
class PixDobClusterHostAddrUser
{
public:
    virtual void onDobClusterHostAddrFound(const WChar* name, u64 hostAddr) = 0;
    virtual void onDobClusterHostAddrFailed(const WChar* name, const WChar* error) = 0;

protected:
    ~PixDobClusterHostAddrUser() = default;
};

// Receiver of an XML answer the session server fetched; exactly one callback comes.
class PixDobClusterSessionServerUser
{
public:
    // The user releases the document (which owns root).
    virtual void onSessionServerParseComplete(PoXmlDocument* document, PoXmlElement* root) = 0;
    virtual void onSessionServerReadError(const WChar* text) = 0;
    virtual void onSessionServerParseError(const WChar* text, int line) = 0;

protected:
    ~PixDobClusterSessionServerUser() = default;
};

// Fetches the XML answer of a path from the session service (the full client hands over its
// session client). flags and options are passed on as the caller gives them.
class PixDobClusterSessionServer
{
public:
    // True when the fetch began; the user then hears exactly once. False: the user hears nothing.
    virtual bool fetchXml(const WChar* path, PixDobClusterSessionServerUser* user, int flags, int options) = 0;

protected:
    ~PixDobClusterSessionServer() = default;
};

// Receiver of the sector (host id and layer) of an object.
class PixDobClusterSectorUser
{
public:
    virtual void onDobClusterSectorFound(u32 hostId, int layer) = 0;
    virtual void onDobClusterSectorFailed(const WChar* error) = 0;

protected:
    ~PixDobClusterSectorUser() = default;
};

// Receiver of a state database's results.
class PixDobStateDatabaseUser
{
public:
    // The user owns the chain.
    virtual void onDobStateReadComplete(PixRequest* request, u64 doid, PoTbufChain* chain) = 0;
    virtual void onDobStateReadFailed(PixRequest* request, u64 doid, const WChar* error) = 0;
    virtual void onDobStateWriteComplete(PixRequest* request, u64 doid) = 0;
    virtual void onDobStateWriteFailed(PixRequest* request, u64 doid, const WChar* error) = 0;

protected:
    ~PixDobStateDatabaseUser() = default;
};

// Per-object state files "<directory>/<doid mod 100, two digits>/<doid>.dob" on the cluster's
// file system, where the directory is the root, then the cluster id when one is known.
class PixDobStateDatabase
{
public:
    // Nothing happens before startRequest; a started request reports once and frees itself.
    virtual PixRequest* newReadRequest(u64 doid, PixDobStateDatabaseUser* user) = 0;
    // The request owns the chain.
    virtual PixRequest* newWriteRequest(u64 doid, PoTbufChain* chain, PixDobStateDatabaseUser* user) = 0;
    virtual void removeDobState(u64 doid) = 0;
    virtual bool isBusy() = 0;
    // The file name of a doid (capacity characters with the terminator); false when too long.
    virtual bool fileName(u64 doid, WChar* out, int capacity) = 0;

protected:
    ~PixDobStateDatabase() = default;
};

class PoxDobCluster : public PoDobCluster
{
public:
    static constexpr int MaxNameLength = 127;

    virtual void setName(const WChar* name) = 0;
    virtual void setFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual void setSectorMapFileSystem(PiTfsFileSystem* fileSystem) = 0;
    virtual PiTfsFileSystem* fileSystem() = 0;
    virtual void setConfigDirectory(const WChar* directory) = 0;
    virtual void setDobStateDatabaseRoot(const WChar* directory) = 0;
    virtual void setUuDaspStashRoot(const WChar* directory) = 0;
    virtual void setNoSectorMap(bool noSectorMap) = 0;
    // The kind of sector map made when going Operating ("simple", "single"); the file may set it.
    virtual void setSectorMapType(const char* type) = 0;
    // Makes the sector map a single sector served by one host.
    virtual void useSingleSectorMap(u16 sectorId, u32 hostId) = 0;
    // Copies the current key into buffer (when given) and its length into length (when given).
    virtual void clusterKey(u8* buffer, void* unused, int* length) = 0;
    virtual void setCluKeyMan(PixCluKeyMan* keyUser) = 0;
    virtual const WChar* dobStateDatabasePath() = 0;
    virtual const WChar* uuDaspStashPath() = 0;
    virtual const WChar* uuDaspStashRoot() = 0;
    virtual void setInetStack(PiInetStack* stack) = 0;
    virtual PiInetStack* inetStack() = 0;
    virtual void setEventQueue(PiEventQueue* queue) = 0;
    // Also publishes the address validator in the environment.
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setReservedValues(u32 first, u32 second) = 0;
    // Reboot, Frozen, Operating; going Operating does the work. Reboot once left is refused.
    virtual void setRunMode(RunMode mode) = 0;
    virtual RunMode runMode() = 0;
    // Frees the cluster and what it made, unless it is the cluster stored in its environment
    // (which lives to the end of the process) or a state database still has requests under way.
    virtual void deleteMe() = 0;
    virtual PixDobStateDatabase* dobStateDatabase() = 0;
    virtual PixDobStateDatabase* uuDaspStash() = 0;
    virtual PiSectorMap* sectorMap() = 0;
    virtual PixSectorMapEdit* sectorMapEditFace() = 0;
    virtual PixSectorMapUpdateFace* sectorMapUpdateFace() = 0;
    virtual PixTerrainCoordSystem* coordinateSystem() = 0;
    virtual PixTnsResolver* tnsResolver() = 0;
    virtual PixTnsUpdater* tnsUpdater() = 0;
    virtual PiDnsResolver* dnsLookupService() = 0;
    virtual PiDnsUpdater* dnsUpdateService() = 0;
    // The host (sector) and layer of an object, from the object repository.
    virtual PixRequest* lookUpSectorOfDoid(u64 doid, PixDobClusterSectorUser* user) = 0;
    // The address of the server "<host id>:srv" from the name service.
    virtual PixRequest* tnsToHostAddr(u32 hostId, PixDobClusterHostAddrUser* user) = 0;
    // The view (vis) and voice host of a sector host, from the session server's
    // "/login/sectortovisaddr" and "/login/sectortovoiceaddr"; the user hears found("visaddr" or
    // "voiceaddr", address) or failed. False, with nothing reported, without a session server or
    // when the fetch does not begin.
    virtual bool sectorToVisAddr(u32 hostId, PixDobClusterHostAddrUser* user) = 0;
    virtual bool sectorToVoiceAddr(u32 hostId, PixDobClusterHostAddrUser* user) = 0;
    virtual void setSessionServer(PixDobClusterSessionServer* server) = 0;
    virtual PixDobClusterAddrValidator* addrValidator() = 0;
    virtual PiTimeClock* timeClock() = 0;
    // Only [A-Za-z0-9._-], at most 40 characters, not "." or "..": the id names a folder.
    virtual void setClusterId(const WChar* id) = 0;
    virtual const WChar* clusterId() = 0;
    virtual const WChar* bannerColor() = 0;
    virtual int numClusterLocales() = 0;
    virtual const WChar* nthClusterLocale(int index) = 0;
    virtual bool hasClusterLocale(const WChar* code) = 0;
    virtual int numClusterLanguages() = 0;
    virtual const WChar* nthClusterLanguage(int index) = 0;
    virtual bool hasClusterLanguage(const WChar* code) = 0;
    virtual StringId configFilePath() = 0;
    // At most 20 subnets; a further one is refused (false) and logged.
    virtual bool addSubnet(u32 address, u32 mask) = 0;
    // The server address the UDP resolver was given (0 when none was made).
    virtual u64 dnsLookupServerAddr() = 0;

protected:
    ~PoxDobCluster() = default;
};

ZAMTA_NETCLIENT_API PoxDobCluster* NewDobCluster();
