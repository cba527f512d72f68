/*
 * Runs a world's cluster: the step into Operating reads the configuration, builds the DNS and name
 * services once, then sets up the sector map and publishes it in the environment. The same object
 * checks addresses against the configured subnets and hands out short-lived helpers for state
 * files, name lookups, sector lookups and session-server answers. Those helpers delete themselves
 * when they finish or are cancelled, so a caller must drop its pointer at that point. The inet
 * stack must be set before the first step into Operating, because the UDP services take it when
 * they are built.
 */
#include "DobClusterObject/PoxDobCluster.h"

#include "AvManClient/PoxAvManClientFactory.h"
#include "Causality/CausalityScopes.h"
#include "Dns/PoFileDnsResolver.h"
#include "Dns/PoxUdpDnsResolver.h"
#include "Dns/PoxUdpDnsUpdater.h"
#include "DobCluster/DobClusterConfig.h"
#include "DobCluster/PixDobClusterAddrValidator.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Inet/InetAddr.h"
#include "LogApi/Log.h"
#include "Sec/SimpleSectorMap.h"
#include "Sec/SingleSectorMap.h"
#include "TerrainCoord/PoxEarthCoordSystem.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/TimeClock.h"
#include "Tns/PixTnsResolver.h"
#include "Tns/TnsHostId.h"
#include "TxmlSources/PoXmlElement.h"
#include "TxmlSources/XmlDocument.h"
#include "TxmlSources/XmlFunctions.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <cstring>
#include <string>
#include <string_view>

static LogFacilityHandle sLog(u"DobCluster");

namespace {

// Copies at most capacity - 1 characters and always ends the result with a zero, so capacity must
// be at least 1. Longer text is cut, for example "abcde" into 4 places gives "abc", and null text
// gives an empty string.
void CopyText(WChar* out, size_t capacity, const WChar* text)
{
    size_t i = 0;
    for (; text != nullptr && text[i] != 0 && i + 1 < capacity; ++i)
        out[i] = text[i];
    out[i] = 0;
}

// Turns an id without characters into an empty string, so that the result can be formatted or
// returned without a null check.
const WChar* Text(const StringId& id) { return id.chars() != nullptr ? id.chars() : u""; }

// Folds only the ASCII letters A to Z, so the result does not depend on the locale.
bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const char x = (*a >= 'A' && *a <= 'Z') ? char(*a + 32) : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (x != y)
            return false;
    }
    // Both texts must end together, otherwise "simple" would equal its own beginning "simp".
    return *a == 0 && *b == 0;
}

// A cluster id names a folder of the state databases: letters, digits, '.', '_' and '-' only.
bool IsSafeClusterId(const WChar* id)
{
    // Checked first because building the view reads the text up to its zero.
    if (id == nullptr)
        return false;
    const std::u16string_view text(id);
    // 40 characters is what the config's id buffer of 41 can hold with its zero. "." and ".."
    // consist of permitted characters but would lead to the root itself or to its parent, so they
    // are refused by name.
    if (text.empty() || text.size() > 40 || text == u"." || text == u"..")
        return false;
    for (WChar c : text)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
              c == u'_' || c == u'-'))
            return false;
    return true;
}

// The databases point at the cluster and the cluster holds them by value, so their methods that
// need the full class are defined after it.
class DobCluster1;

// One per-object state database.
class DobClusterDobStateDatabase final : public PixDobStateDatabase, public PixTfsDirUser
{
public:
    // Both pointers are stored as given. The suffix must outlive the database, which the string
    // literals passed by the cluster do.
    DobClusterDobStateDatabase(DobCluster1* cluster, const WChar* suffix) : cluster_(cluster), suffix_(suffix) {}

    // Joins directory and suffix, for example "/data" and "DobStateDatabase" to
    // "/data/DobStateDatabase". A null or empty directory leaves the suffix alone as the root.
    void setRoot(const WChar* directory, const WChar* clusterId)
    {
        std::u16string root = directory != nullptr ? directory : u"";
        if (!root.empty())
            root += u"/";
        root += suffix_;
        CopyText(root_, ZAMTA_ARRAY_COUNT(root_), root.c_str());
        // Comes after the root is stored, because the path with the id is built from it.
        setClusterId(clusterId);
    }
    // Appends the id as a folder: root "/data/DobStateDatabase" and id "alpha" give
    // "/data/DobStateDatabase/alpha". Before a root is set, or with an id that is refused, the
    // call changes nothing.
    void setClusterId(const WChar* clusterId)
    {
        if (root_[0] == 0 || !IsSafeClusterId(clusterId))
            return;
        const std::u16string effective = std::u16string(root_) + u"/" + clusterId;
        CopyText(effective_, ZAMTA_ARRAY_COUNT(effective_), effective.c_str());
    }
    const WChar* root() const { return root_; }
    // State files lie directly under the root until an id has been accepted.
    const WChar* path() const { return effective_[0] != 0 ? effective_ : root_; }
    // Called once in the life of a state request, from its finish() or its cancelRequest(). A
    // second call would make the database look idle while other work is pending.
    void lowerPending() { --pending_; }

    PixRequest* newReadRequest(u64 doid, PixDobStateDatabaseUser* user) override;
    PixRequest* newWriteRequest(u64 doid, PoTbufChain* chain, PixDobStateDatabaseUser* user) override;
    void removeDobState(u64 doid) override;
    bool isBusy() override { return pending_ > 0; }
    // Spreads the files over 100 folders by the last two digits of the doid: 1205 becomes
    // "05/1205.dob" below path(). Returns false when the name does not fit.
    bool fileName(u64 doid, WChar* out, int capacity) override
    {
        const int n = SnprintfU(out, static_cast<size_t>(capacity), u"%s/%02d/%lld.dob", path(),
                                static_cast<int>(doid % 100), static_cast<long long>(doid));
        return n >= 0 && n < capacity;
    }

    // Folder operations only lower the count.
    void onTfsStatComplete(PixTfsStatRequest*, TfsStatBuf) override {}
    void onTfsStatError(PixTfsStatRequest*, TfsStatErrorCode, const WChar*) override {}
    void onTfsDirListPartial(PixTfsDirListRequest*, const TfsDirectoryEntry*, u32) override {}
    void onTfsDirListError(PixTfsDirListRequest*, const WChar*) override {}
    void onTfsDirOpComplete(PixTfsDirOpRequest*, const WChar*) override { --pending_; }
    void onTfsDirOpError(PixTfsDirOpRequest*, const WChar*) override { --pending_; }

    PiTfsFileSystem* fileSystem();

private:
    DobCluster1* cluster_;
    const WChar* suffix_;
    WChar root_[128] = {};
    // Large enough for the longest join: 127 characters of root, a slash and 40 of id make 168.
    WChar effective_[192] = {};
    // Raised when a request is made, not when it starts. A request that is neither started nor
    // cancelled therefore keeps the cluster from being deleted.
    int pending_ = 0;
};

// One read or write of a state file.
class DobStateRequest final : public PixRequest, public PiTfsFileUser
{
public:
    // Takes over the chain and the file. A null chain makes this a read, any other a write;
    // newWriteRequest() turns null chains away, so the two cannot be confused.
    DobStateRequest(DobClusterDobStateDatabase* database, u64 doid, PoTbufChain* chain, PixDobStateDatabaseUser* user,
                    PiTfsFile* file)
        : database_(database), doid_(doid), chain_(chain), user_(user), file_(file)
    {
        file_->setFileUser(this);
    }

    void startRequest() override
    {
        const bool write = chain_ != nullptr;
        // The root is empty until setRoot() has run. The user hears of the failure first, then
        // cancelRequest() lowers the count, frees the file and any chain, and deletes this object.
        // The user must not cancel the request from within that callback.
        if (database_->root()[0] == 0) {
            if (user_ != nullptr) {
                if (write)
                    user_->onDobStateWriteFailed(this, doid_, u"no database path");
                else
                    user_->onDobStateReadFailed(this, doid_, u"no database path");
            }
            cancelRequest();
            return;
        }
        // The name fits: at most 191 characters of path, 4 for the folder and its slashes, 20 for
        // the number and 4 for the extension make 219. The result of fileName() is not needed for
        // this reason.
        WChar name[320];
        database_->fileName(doid_, name, ZAMTA_ARRAY_COUNT(name));
        file_->setName(name);
        if (write) {
            PoTbufChain* chain = chain_;
            // From here the chain belongs to the file's write request. Were the field left set, a
            // later cancelRequest() would delete the chain a second time.
            chain_ = nullptr;
            started_ = file_->newWriteRequest(TfsWriteModeTruncateAndReplace, chain);
        } else {
            started_ = file_->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity);
        }
        started_->startRequest();
    }
    // Ends the request at any point before completion, started or not, without a call to the user.
    // The running file request is cancelled before the file that it works on is released.
    void cancelRequest() override
    {
        database_->lowerPending();
        if (started_ != nullptr)
            started_->cancelRequest();
        // Still set only when a write never got as far as handing its chain to the file.
        if (chain_ != nullptr)
            chain_->deleteMe(__FILE__, __LINE__);
        file_->releaseTfsFile();
        FidSystemScope system;
        delete this;
    }

    // The count is lowered and the file released before the user is called, so the user already
    // sees this request as done. The object itself lives until the callback returns, and the user
    // must not cancel it there.
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        PixDobStateDatabaseUser* user = finish();
        if (user != nullptr)
            user->onDobStateReadComplete(this, doid_, data);
        else if (data != nullptr)
            data->deleteMe(__FILE__, __LINE__);
        destroy();
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar* details) override
    {
        PixDobStateDatabaseUser* user = finish();
        if (user != nullptr)
            user->onDobStateReadFailed(this, doid_, details != nullptr ? details : u"read error");
        destroy();
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override
    {
        PixDobStateDatabaseUser* user = finish();
        if (user != nullptr)
            user->onDobStateWriteComplete(this, doid_);
        destroy();
    }
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar* details) override
    {
        PixDobStateDatabaseUser* user = finish();
        if (user != nullptr)
            user->onDobStateWriteFailed(this, doid_, details != nullptr ? details : u"write error");
        destroy();
    }
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    // The closing steps shared by the four outcomes. After it neither the database nor the file is
    // touched again, only the user is called and the object deleted.
    PixDobStateDatabaseUser* finish()
    {
        database_->lowerPending();
        file_->releaseTfsFile();
        file_ = nullptr;
        return user_;
    }
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }

    DobClusterDobStateDatabase* database_;
    u64 doid_;
    PoTbufChain* chain_;
    PixDobStateDatabaseUser* user_;
    PiTfsFile* file_;
    // Null until startRequest() has run, which is how cancelRequest() knows whether there is file
    // work to stop.
    PixRequest* started_ = nullptr;
};

// The name-service lookup of "<host id>:srv".
class DobClusterTnsToHostAddr final : public PixRequest, public PixTnsSingleResultRequester
{
public:
    DobClusterTnsToHostAddr(PixTnsResolver* resolver, const WChar* server, PixDobClusterHostAddrUser* user)
        : resolver_(resolver), user_(user)
    {
        CopyText(server_, ZAMTA_ARRAY_COUNT(server_), server);
    }
    void startRequest() override
    {
        // There is no resolver before the cluster has first entered Operating, nor when the
        // configuration names no DNS server type. The user is then answered from within
        // startRequest().
        if (resolver_ == nullptr) {
            PixDobClusterHostAddrUser* user = user_;
            WChar server[32];
            CopyText(server, ZAMTA_ARRAY_COUNT(server), server_);
            // User and server name were copied to locals because the members die here. Deleting
            // first and calling last means that the user never meets a request still alive, and
            // may freely start another from the callback.
            destroy();
            user->onDobClusterHostAddrFailed(server, u"no name service");
            return;
        }
        request_ = resolver_->newTnsServerToHostAddrRequest(server_, this);
        request_->startRequest();
    }
    // Also works before startRequest(), when there is no inner request to stop. The user is not
    // called.
    void cancelRequest() override
    {
        if (request_ != nullptr)
            request_->cancelRequest();
        destroy();
    }
    void onTnsServerToHostAddrResult(PixTaskRequest*, u64 result) override
    {
        PixDobClusterHostAddrUser* user = user_;
        WChar server[32];
        CopyText(server, ZAMTA_ARRAY_COUNT(server), server_);
        destroy();
        user->onDobClusterHostAddrFound(server, result);
    }
    StringId requesterName() override
    {
        Name name;
        name.sprintf(u"DobCluster:%s", server_);
        return StringId(name.text());
    }
    void onTnsError(PixTaskRequest*, int, const WChar* text) override
    {
        PixDobClusterHostAddrUser* user = user_;
        WChar server[32];
        CopyText(server, ZAMTA_ARRAY_COUNT(server), server_);
        // Copied before the request is destroyed, so that the callback does not depend on how long
        // the passed text lives.
        const std::u16string error = text != nullptr ? text : u"";
        destroy();
        user->onDobClusterHostAddrFailed(server, error.c_str());
    }

private:
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }

    PixTnsResolver* resolver_;
    PixDobClusterHostAddrUser* user_;
    WChar server_[32] = {};
    PixTaskRequest* request_ = nullptr;
};

// The host address in a session-server answer: the text of the root's last child with the tag.
class DobClusterXmlToHostAddr final : public PixDobClusterSessionServerUser
{
public:
    DobClusterXmlToHostAddr(const WChar* clusterName, PixDobClusterHostAddrUser* user, const WChar* tag)
        : clusterName_(clusterName), user_(user), tag_(tag)
    {
    }
    // Looks only at the direct children of the root. A null root, or no child with the tag, leaves
    // the address at 0 and ends in failure.
    void onSessionServerParseComplete(PoXmlDocument* document, PoXmlElement* root) override
    {
        ZLOG(sLog, 6, u"%s: onParseComplete()", clusterName_.c_str());
        u64 address = 0;
        for (PoXmlElement* child = root != nullptr ? root->firstChild() : nullptr; child != nullptr;
             child = child->nextSibling()) {
            // The null check must come first, since comparing a string with a null pointer is
            // undefined.
            if (child->tag() == nullptr || child->tag() != tag_)
                continue;
            const PiXmlValue* value = child->value();
            const WChar* text = value != nullptr ? value->stringValue() : nullptr;
            ZLOG(sLog, 6, u"%s: read the %s, %s", clusterName_.c_str(), tag_.c_str(), text != nullptr ? text : u"");
            // Assigned on every match, so a later child replaces an earlier one even when it has
            // no text: an address followed by an empty element of the same tag ends as 0, a
            // failure.
            address = text != nullptr ? ParseHostAddr(text) : 0;
        }
        // Released only after the loop, because the texts read there belong to the document, and
        // before the user is called.
        if (document != nullptr)
            document->release();
        if (address != 0)
            found(address);
        else
            failed(u"error");
    }
    void onSessionServerReadError(const WChar* text) override
    {
        ZLOG(sLog, 3, u"DobClusterXmlToHostAddr::onReadError( %s )", text != nullptr ? text : u"");
        // The detail stays in the log; the user receives a fixed text.
        failed(u"unable to contact session server");
    }
    void onSessionServerParseError(const WChar* text, int line) override
    {
        ZLOG(sLog, 3, u"%s DobClusterXmlToHostAddr::onParseError( %s, line %d)", clusterName_.c_str(),
             text != nullptr ? text : u"", line);
        failed(u"response parse error");
    }
    // Public because fetchHostAddr() must free the object when the session server does not accept
    // the fetch. Otherwise the object frees itself when it answers.
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }

private:
    void found(u64 address)
    {
        PixDobClusterHostAddrUser* user = user_;
        const std::u16string tag = tag_;
        // The tag was copied first because the callback names it after this object is gone.
        destroy();
        user->onDobClusterHostAddrFound(tag.c_str(), address);
    }
    void failed(const WChar* error)
    {
        PixDobClusterHostAddrUser* user = user_;
        const std::u16string tag = tag_;
        destroy();
        user->onDobClusterHostAddrFailed(tag.c_str(), error);
    }

    std::u16string clusterName_;
    PixDobClusterHostAddrUser* user_;
    std::u16string tag_;
};

// The object repository's answer about the sector of a doid.
class DobClusterSectorIdQueryUserCaller final : public PixRequest, public PixAvManClientXmlUser
{
public:
    DobClusterSectorIdQueryUserCaller(PoxAvManClientFactory* factory, u64 doid, PixDobClusterSectorUser* user)
        : factory_(factory), doid_(doid), user_(user)
    {
    }
    void startRequest() override
    {
        // Without a factory the answer comes through the success callback as host 0 and layer -1,
        // so users have to check for that pair and not rely on the failure callback alone.
        if (factory_ == nullptr) {
            PixDobClusterSectorUser* user = user_;
            destroy();
            user->onDobClusterSectorFound(0, -1);
            return;
        }
        SuspendCausalityIf suspend(true);
        client_ = factory_->newAvManClient(__FILE__, __LINE__);
        client_->setService(u"dobRepository");
        client_->setCommand(u"dobSectorLookup");
        client_->setAuthDoid(doid_);
        client_->httpQuery()->setNumericValue(u"doid", doid_, true);
        client_->httpQuery()->setNumericValue(u"homedoid", doid_, true);
        client_->setXmlUser(this);
        client_->avManClientRequest()->startRequest();
    }
    void cancelRequest() override
    {
        if (client_ != nullptr)
            client_->avManClientRequest()->cancelRequest();
        destroy();
    }
    void onAvManClientXmlUserResult(PixRequest*, PoXmlElement* root) override
    {
        PiXmlValue* host = root != nullptr ? GetXmlValueAtPath(root, u"host") : nullptr;
        PiXmlValue* layer = root != nullptr ? GetXmlValueAtPath(root, u"layer") : nullptr;
        // Both values are required. An answer with a host but no layer counts as failed.
        if (host == nullptr || layer == nullptr) {
            failed(u"could not find host in response");
            return;
        }
        PixDobClusterSectorUser* user = user_;
        // Both numbers are read out before destroy() and passed on by value, so the user needs
        // nothing from the XML.
        const u32 hostId = host->uint32Value();
        const int layerValue = layer->intValue();
        client_ = nullptr;
        destroy();
        user->onDobClusterSectorFound(hostId, layerValue);
    }
    void onAvManClientXmlUserError(PixRequest*, const WChar* text) override { failed(text != nullptr ? text : u""); }

private:
    void failed(const WChar* text)
    {
        // The message is built in a local buffer while the doid and the text can still be read,
        // and so remains valid after destroy(). Text beyond the buffer is cut.
        WChar error[192];
        SnprintfU(error, ZAMTA_ARRAY_COUNT(error), u"DobCluster: error looking up sector of doid %lld: %s",
                  static_cast<long long>(doid_), text);
        PixDobClusterSectorUser* user = user_;
        client_ = nullptr;
        destroy();
        user->onDobClusterSectorFailed(error);
    }
    void destroy()
    {
        FidSystemScope system;
        delete this;
    }

    PoxAvManClientFactory* factory_;
    u64 doid_;
    PixDobClusterSectorUser* user_;
    // Null before the start and again once an answer has come, so that a cancel reaches only a
    // client still at work.
    PixAvManClient* client_ = nullptr;
};

class DobCluster1 final : public PixDobClusterAddrValidator, public PoxDobCluster
{
public:
    // Passing this from the constructor is allowed because the databases only store the pointer
    // and do not call the cluster yet.
    DobCluster1() : stateDatabase_(this, u"DobStateDatabase"), uuDaspStash_(this, u"/Etc/UuDaspStash") {}

    // Address validator.
    bool isInternalToCluster(u32 address) override
    {
        // The loopback address counts as internal even when no subnet is configured.
        if (address == InetAddrLoopback)
            return true;
        for (int i = 0; i < config_.numSubnets(); ++i) {
            const DobClusterConfig::Subnet& subnet = config_.subnet(i);
            if ((address & subnet.mask) == subnet.network) {
                ZLOG(sLog, 5, u"DobCluster::isInternalToCluster: %s is an internal address", InetAddrString(address));
                return true;
            }
        }
        ZLOG(sLog, 5, u"DobCluster::isInternalToCluster: %s is NOT an internal address", InetAddrString(address));
        return false;
    }
    // A type set by a caller wins over the one in the file; an empty string gives the choice back
    // to the file.
    const char* sectorMapType() override { return sectorMapType_.empty() ? config_.sectorMapType() : sectorMapType_.c_str(); }
    void setClusterDomain(const WChar* domain) override { config_.setClusterDomain(domain); }
    void setBannerColor(const WChar* color) override { config_.setBannerColor(color); }
    bool isClusterHostAddr(u64 hostAddr) override { return isInternalToCluster(HostAddrInetAddr(hostAddr)); }

    // Page builders' face.
    const WChar* clusterDomain() override { return Text(config_.clusterDomain()); }
    const WChar* clusterColor() override { return Text(config_.bannerColor()); }

    void setName(const WChar* name) override
    {
        // The name is cut to MaxNameLength, and the config receives the cut form so that its
        // messages show the same name.
        CopyText(name_, ZAMTA_ARRAY_COUNT(name_), name);
        config_.setClusterName(name_);
    }
    void setFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }
    void setSectorMapFileSystem(PiTfsFileSystem* fileSystem) override { sectorMapFileSystem_ = fileSystem; }
    PiTfsFileSystem* fileSystem() override { return fileSystem_; }
    void setConfigDirectory(const WChar* directory) override { config_.setConfigDirectory(directory); }
    // The id may still be empty here. goOperating() applies the one from the file later, so the
    // root can be set before the configuration is read.
    void setDobStateDatabaseRoot(const WChar* directory) override { stateDatabase_.setRoot(directory, clusterId()); }
    void setUuDaspStashRoot(const WChar* directory) override { uuDaspStash_.setRoot(directory, clusterId()); }
    void setNoSectorMap(bool noSectorMap) override { noSectorMap_ = noSectorMap; }
    void setSectorMapType(const char* type) override { sectorMapType_ = type != nullptr ? type : ""; }
    // Only stores the values. They take effect in makeSectorMap(), at the next step into
    // Operating.
    void useSingleSectorMap(u16 sectorId, u32 hostId) override
    {
        singleSectorId_ = sectorId;
        singleHostId_ = hostId;
        sectorMapType_ = "single";
    }
    // The length is output only, so the buffer must have room for KeyCapacity, 64 bytes. With a
    // null buffer only the length is given, but the key may change over before the next call. An
    // empty slot gives length 0 and leaves the buffer untouched.
    void clusterKey(u8* buffer, void*, int* length) override
    {
        int n = 0;
        const u8* key = config_.clusterKey(&n);
        if (buffer != nullptr && key != nullptr && n > 0)
            std::memcpy(buffer, key, static_cast<size_t>(n));
        if (length != nullptr)
            *length = n;
    }
    void setCluKeyMan(PixCluKeyMan* keyUser) override { config_.setKeyUser(keyUser); }
    const WChar* dobStateDatabasePath() override { return stateDatabase_.path(); }
    const WChar* uuDaspStashPath() override { return uuDaspStash_.path(); }
    const WChar* uuDaspStashRoot() override { return uuDaspStash_.root(); }
    void setInetStack(PiInetStack* stack) override { stack_ = stack; }
    PiInetStack* inetStack() override { return stack_; }
    // UDP services that exist already are given the new queue at once; the file resolver gets it
    // in setRunMode(). A null queue returns the config to the platform's default clock.
    void setEventQueue(PiEventQueue* queue) override
    {
        queue_ = queue;
        config_.setTimeClock(queue != nullptr ? queue->timeClock() : nullptr);
        if (udpResolver_ != nullptr)
            udpResolver_->setEventQueue(queue);
        if (udpUpdater_ != nullptr)
            udpUpdater_->setEventQueue(queue);
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        env_ = environment;
        // Publishes the cluster as address validator, replacing whichever was there. deleteMe()
        // therefore checks that the entry is still its own before clearing it.
        if (env_ != nullptr)
            SetDobClusterAddrValidator(env_, this);
    }
    void setReservedValues(u32 first, u32 second) override
    {
        reserved_[0] = first;
        reserved_[1] = second;
    }
    void setRunMode(RunMode target) override;
    RunMode runMode() override { return mode_; }
    void deleteMe() override;
    PixDobStateDatabase* dobStateDatabase() override { return &stateDatabase_; }
    PixDobStateDatabase* uuDaspStash() override { return &uuDaspStash_; }
    PiSectorMap* sectorMap() override { return sectorMap_; }
    PixSectorMapEdit* sectorMapEditFace() override
    {
        // The map may outlive a change of type, so the current type is checked too: after
        // useSingleSectorMap() the edit face is null although the simple map still exists.
        return simpleMap_ != nullptr && EqualNoCase(sectorMapType(), "simple") ? simpleMap_->asEditFace() : nullptr;
    }
    PixSectorMapUpdateFace* sectorMapUpdateFace() override
    {
        return simpleMap_ != nullptr && EqualNoCase(sectorMapType(), "simple") ? simpleMap_->asUpdateFace() : nullptr;
    }
    PixTerrainCoordSystem* coordinateSystem() override
    {
        return coordSystem_ != nullptr ? coordSystem_->coordinateSystem() : nullptr;
    }
    PixTnsResolver* tnsResolver() override { return tns_ != nullptr ? tns_->tnsResolver() : nullptr; }
    PixTnsUpdater* tnsUpdater() override { return tns_ != nullptr ? tns_->tnsUpdater() : nullptr; }
    PiDnsResolver* dnsLookupService() override { return lookupService_; }
    PiDnsUpdater* dnsUpdateService() override { return updateService_; }
    // The caller must start or cancel the returned object, since nothing else deletes it. The
    // factory is the one known at this moment, null before the first step into Operating.
    PixRequest* lookUpSectorOfDoid(u64 doid, PixDobClusterSectorUser* user) override
    {
        FidSystemScope system;
        return ZAMTA_NEW_TAG("DobClusterSectorIdQueryUserCaller", SystemNew, false)
            DobClusterSectorIdQueryUserCaller(factory_, doid, user);
    }
    PixRequest* tnsToHostAddr(u32 hostId, PixDobClusterHostAddrUser* user) override
    {
        WChar server[32];
        SnprintfU(server, ZAMTA_ARRAY_COUNT(server), u"%s:srv", Text(HostIdentifier(HostId(hostId))));
        FidSystemScope system;
        return ZAMTA_NEW_TAG("DobClusterTnsToHostAddr", SystemNew, false)
            DobClusterTnsToHostAddr(tnsResolver(), server, user);
    }
    // False means that nothing was sent and the user will not be called. After true the answer
    // arrives through the user.
    bool sectorToVisAddr(u32 hostId, PixDobClusterHostAddrUser* user) override
    {
        return fetchHostAddr(hostId, user, u"visaddr", u"/login/sectortovisaddr?%s");
    }
    bool sectorToVoiceAddr(u32 hostId, PixDobClusterHostAddrUser* user) override
    {
        FidSystemScope cluster;
        return fetchHostAddr(hostId, user, u"voiceaddr", u"/login/sectortovoiceaddr?%s");
    }
    void setSessionServer(PixDobClusterSessionServer* server) override { sessionServer_ = server; }
    PixDobClusterAddrValidator* addrValidator() override { return this; }
    PiTimeClock* timeClock() override { return PlatformDefaultTimeClock(); }
    void setClusterId(const WChar* id) override
    {
        // A refused id leaves the config and both databases as they were, so all three keep naming
        // the same folder.
        if (!IsSafeClusterId(id)) {
            ZLOG(sLog, 2, u"%s: cluster id `%s' refused: it may only hold letters, digits, '.', '_' and '-'", name_,
                 id != nullptr ? id : u"");
            return;
        }
        config_.setClusterId(id);
        stateDatabase_.setClusterId(config_.clusterId());
        uuDaspStash_.setClusterId(config_.clusterId());
    }
    const WChar* clusterId() override { return config_.clusterId(); }
    const WChar* bannerColor() override { return Text(config_.bannerColor()); }
    int numClusterLocales() override { return config_.numLocales(); }
    const WChar* nthClusterLocale(int index) override
    {
        // The range is checked here because the config indexes its table without a check.
        return index >= 0 && index < config_.numLocales() ? config_.locale(index) : nullptr;
    }
    // The comparison is exact, so "EN" does not match a configured "en". A null code skips the
    // loop and gives false.
    bool hasClusterLocale(const WChar* code) override
    {
        for (int i = 0; code != nullptr && i < config_.numLocales(); ++i)
            if (std::u16string_view(config_.locale(i)) == code)
                return true;
        return false;
    }
    int numClusterLanguages() override { return config_.numLanguages(); }
    const WChar* nthClusterLanguage(int index) override
    {
        return index >= 0 && index < config_.numLanguages() ? config_.language(index) : nullptr;
    }
    bool hasClusterLanguage(const WChar* code) override
    {
        for (int i = 0; code != nullptr && i < config_.numLanguages(); ++i)
            if (std::u16string_view(config_.language(i)) == code)
                return true;
        return false;
    }
    StringId configFilePath() override { return config_.configFilePath(); }
    bool addSubnet(u32 address, u32 mask) override
    {
        if (config_.addSubnet(address, mask))
            return true;
        ZLOG(sLog, 2, u"%s: more than %d subnets, %s ignored", name_, DobClusterConfig::MaxSubnets,
             InetAddrString(address));
        return false;
    }
    u64 dnsLookupServerAddr() override { return lookupServerAddr_; }

private:
    bool fetchHostAddr(u32 hostId, PixDobClusterHostAddrUser* user, const WChar* tag, const WChar* pathFormat);
    void goOperating(RunMode target);
    void createDnsAndTnsServer();
    void makeSectorMap(RunMode target);

    PixEnvironment* env_ = nullptr;
    // Looked up anew at each step into Operating; null until then or without an environment.
    PoxAvManClientFactory* factory_ = nullptr;
    WChar name_[PoxDobCluster::MaxNameLength + 1] = {};
    RunMode mode_ = RunModeReboot;
    bool rebootRefusalLogged_ = false;
    PiTfsFileSystem* fileSystem_ = nullptr;
    PiTfsFileSystem* sectorMapFileSystem_ = nullptr;
    PiInetStack* stack_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixDobClusterSessionServer* sessionServer_ = nullptr;
    DobClusterConfig config_;
    std::string sectorMapType_;
    DobClusterDobStateDatabase stateDatabase_;
    DobClusterDobStateDatabase uuDaspStash_;
    PoxSimpleSectorMap* simpleMap_ = nullptr;
    PoxSingleSectorMap* singleMap_ = nullptr;
    u16 singleSectorId_ = 0;
    u32 singleHostId_ = 0;
    PoxEarthCoordSystem* coordSystem_ = nullptr;
    // Points into simpleMap_ or singleMap_, which own the storage; null when the type was not
    // usable.
    PiSectorMap* sectorMap_ = nullptr;
    bool noSectorMap_ = false;
    // Also true after a build that stopped early, so a failed DNS setup is not tried again.
    bool resolversMade_ = false;
    PoFileDnsResolver* fileResolver_ = nullptr;
    PoxUdpDnsResolver* udpResolver_ = nullptr;
    PoxUdpDnsUpdater* udpUpdater_ = nullptr;
    // Borrowed, like updateService_, from the file or UDP objects above, and valid only as long as
    // those are.
    PiDnsResolver* lookupService_ = nullptr;
    PiDnsUpdater* updateService_ = nullptr;
    PoxTnsResolver1* tns_ = nullptr;
    // Stays 0 unless the UDP services were configured with both addresses.
    u64 lookupServerAddr_ = 0;
    u32 reserved_[2] = {0, 0};
};

PiTfsFileSystem* DobClusterDobStateDatabase::fileSystem() { return cluster_->fileSystem(); }

// Returns null without a file system, and then nothing is counted. Otherwise the count goes up
// here and the request brings it down again.
PixRequest* DobClusterDobStateDatabase::newReadRequest(u64 doid, PixDobStateDatabaseUser* user)
{
    if (fileSystem() == nullptr)
        return nullptr;
    ++pending_;
    PiTfsFile* file = fileSystem()->newFile(__FILE__, __LINE__);
    FidSystemScope system;
    return ZAMTA_NEW_TAG("DobClusterDobStateDatabaseRequest", SystemNew, false)
        DobStateRequest(this, doid, nullptr, user, file);
}

// Takes the chain in every case. Even when null is returned the chain has been freed, so the
// caller must not free it as well.
PixRequest* DobClusterDobStateDatabase::newWriteRequest(u64 doid, PoTbufChain* chain, PixDobStateDatabaseUser* user)
{
    if (fileSystem() == nullptr || chain == nullptr) {
        if (chain != nullptr)
            chain->deleteMe(__FILE__, __LINE__);
        return nullptr;
    }
    ++pending_;
    PiTfsFile* file = fileSystem()->newFile(__FILE__, __LINE__);
    FidSystemScope system;
    return ZAMTA_NEW_TAG("DobClusterDobStateDatabaseRequest", SystemNew, false)
        DobStateRequest(this, doid, chain, user, file);
}

// Asks for the file to be unlinked and reports to nobody: a failure, such as a file that does not
// exist, passes without a message.
void DobClusterDobStateDatabase::removeDobState(u64 doid)
{
    if (fileSystem() == nullptr || root_[0] == 0)
        return;
    WChar name[320];
    if (!fileName(doid, name, ZAMTA_ARRAY_COUNT(name)))
        return;
    // Counted until the answer comes, because the operation holds this database as its user and
    // the cluster must not go away before that.
    ++pending_;
    PixTfsDirOpRequest* op = fileSystem()->newTfsDirOpRequest(__FILE__, __LINE__);
    op->setOpType(TfsDirOpTypeUnlink);
    op->setName(name);
    op->setUser(this);
    op->request()->startRequest();
}

// Deletes the cluster unless it is still needed. In the two early returns it lives on, and nothing
// here repeats the attempt later.
void DobCluster1::deleteMe()
{
    // The cluster stored in its environment serves the process to its end.
    if (env_ != nullptr && GetDobCluster(env_) == static_cast<PoDobCluster*>(this))
        return;
    // A state-database request still under way reports back through the cluster.
    if (stateDatabase_.isBusy() || uuDaspStash_.isBusy()) {
        ZLOG(sLog, 2, u"%s: released with state-database requests under way, kept", name_);
        return;
    }
    if (env_ != nullptr) {
        // Entries are cleared only while they still refer to this cluster. Another cluster may
        // have published itself in the meantime, and its entries must stay.
        if (GetDobClusterAddrValidator(env_) == this)
            SetDobClusterAddrValidator(env_, nullptr);
        for (const char16_t* name : {u"sectorMap", u"SectorMap"})
            if (sectorMap_ != nullptr && env_->variable(StringId(name)) == sectorMap_)
                env_->setVariable(StringId(name), nullptr, true);
    }
    FidSystemScope system;
    // Users before what they use: the name service over the DNS services, the maps over the
    // coordinate system.
    RunModeMixIn* const parts[] = {tns_, udpUpdater_, udpResolver_, fileResolver_,
                                   simpleMap_, singleMap_, coordSystem_};
    for (RunModeMixIn* part : parts)
        if (part != nullptr)
            part->deleteMe();
    delete this;
}

void DobCluster1::setRunMode(RunMode target)
{
    // Once the cluster has left Reboot there is no way back to Reboot or Null. The refusal is
    // logged the first time only, so repeated requests do not fill the log.
    if ((target == RunModeReboot || target == RunModeNull) && mode_ != RunModeReboot) {
        if (!rebootRefusalLogged_)
            ZLOG(sLog, 2, u"%s: run mode %d requested after leaving Reboot, mode left unchanged", name_,
                 static_cast<int>(target));
        rebootRefusalLogged_ = true;
        return;
    }
    // Moves one step at a time, and Operating is entered only from Frozen. From Reboot to
    // Operating the modes are Reboot, Frozen, Operating, with goOperating() run once. Going from
    // Operating to Frozen changes nothing but the mode.
    while (mode_ != target) {
        if (mode_ == RunModeReboot || mode_ == RunModeOperating || mode_ == RunModeNull) {
            mode_ = RunModeFrozen;
        } else {
            goOperating(target);
            mode_ = RunModeOperating;
        }
    }
    Name name;
    name.sprintf(u"%s.dns", name_);
    // Done on every accepted call, even when the mode stays the same, so a name, queue or file
    // system set since the last call still reaches the resolver.
    if (fileResolver_ != nullptr) {
        fileResolver_->setFileSystem(fileSystem_);
        fileResolver_->setName(name.text());
        fileResolver_->setEventQueue(queue_);
        fileResolver_->setRunMode(target);
    }
    // A UDP setup that lacked an address leaves a resolver without updater and name service; such
    // a partial set is not started.
    if (udpResolver_ != nullptr && udpUpdater_ != nullptr && tns_ != nullptr) {
        udpResolver_->setName(name.text());
        udpResolver_->setRunMode(target);
        udpUpdater_->setName(name.text());
        udpUpdater_->setRunMode(target);
        Name tnsName;
        tnsName.sprintf(u"%s.tns", name_);
        tns_->setName(tnsName.text());
        tns_->setRunMode(target);
    }
}

bool DobCluster1::fetchHostAddr(u32 hostId, PixDobClusterHostAddrUser* user, const WChar* tag,
                                const WChar* pathFormat)
{
    // The user is not called in this case; the false result is the only sign.
    if (sessionServer_ == nullptr || user == nullptr)
        return false;
    PoxHttpQuery query;
    query.setNumericValue(u"host", hostId, true);
    WChar path[192];
    // The format must hold exactly one %s, which takes the query string with the host number.
    SnprintfU(path, ZAMTA_ARRAY_COUNT(path), pathFormat, query.queryString());
    DobClusterXmlToHostAddr* xmlUser;
    {
        FidSystemScope system;
        xmlUser = ZAMTA_NEW_TAG("DobClusterXmlToHostAddr", SystemNew, false) DobClusterXmlToHostAddr(name_, user, tag);
    }
    if (sessionServer_->fetchXml(path, xmlUser, 1, 0))
        return true;
    // The session server did not take the object, so it is freed here, and without a call to the
    // user, who learns of it from the false result.
    xmlUser->destroy();
    return false;
}

// The configuration comes first because the later steps read the server type, addresses and map
// type from it. Each step into Operating reads the file in full again, yet the DNS services keep
// the settings of their first build.
void DobCluster1::goOperating(RunMode target)
{
    factory_ = env_ != nullptr ? GetAvManClientFactory(env_) : nullptr;
    config_.readConfigFile(false);
    // An id from the file names folders too; it follows the same rule as one set later.
    if (config_.clusterId()[0] != 0) {
        // Each database checks the id itself and ignores one that breaks the rule.
        stateDatabase_.setClusterId(config_.clusterId());
        uuDaspStash_.setClusterId(config_.clusterId());
    }
    createDnsAndTnsServer();
    if (!noSectorMap_)
        makeSectorMap(target);
}

void DobCluster1::createDnsAndTnsServer()
{
    if (resolversMade_)
        return;
    // Set before the switch, so the early returns below count as done too.
    resolversMade_ = true;
    FidSystemScope system;
    switch (config_.dnsServerType()) {
    case 0:
        ZLOG(sLog, 2, u"DobCluster::createDnsAndTnsServer -- no dns server type specified.  This is either ");
        ZLOG(sLog, 2, u"DobCluster::createDnsAndTnsServer -- a configuration error or this is the uhost.");
        // Leaves without a name service: tnsResolver() stays null, and host lookups answer that
        // there is none.
        return;
    case 1:
        ZLOG(sLog, 4, u"DobCluster::createDnsAndTnsServer -- fileDnsResolver `%s`.", config_.dnsFilePath());
        // One object serves both lookups and updates. Its file system and queue follow in
        // setRunMode(), after this step.
        fileResolver_ = NewFileDnsResolver();
        fileResolver_->setFileName(config_.dnsFilePath());
        lookupService_ = fileResolver_->dnsResolver();
        updateService_ = fileResolver_->dnsUpdater();
        break;
    case 2: {
        const u64 resolverAddr = config_.dnsResolverAddr();
        const u64 updaterAddr = config_.dnsUpdaterAddr();
        std::u16string resolverText = HostAddrString(resolverAddr, false);
        ZLOG(sLog, 4, u"DobCluster::createDnsAndTnsServer -- udpDnsResolver --  Resolver addr is `%s`",
             resolverText.c_str());
        ZLOG(sLog, 4, u"DobCluster::createDnsAndTnsServer -- udpDnsResolver --  Updater addr is `%s`",
             HostAddrString(updaterAddr, false));
        udpResolver_ = NewUdpDnsResolver();
        udpResolver_->setInetStack(stack_);
        udpResolver_->setEventQueue(queue_);
        udpResolver_->setRequestPostfixQualifier(config_.dnsPostfix());
        if (resolverAddr == 0) {
            ZLOG(sLog, 2, u"DobCluster::createDnsAndTnsServer -- could not get lookup host addr from conf file");
            // The resolver object already exists but is not published as lookup service, so
            // callers still see null.
            return;
        }
        if (updaterAddr == 0) {
            ZLOG(sLog, 2, u"DobCluster::createDnsAndTnsServer -- could not get update host addr from conf file");
            return;
        }
        // A resolver on the local port 53 stands for the updater's server.
        lookupServerAddr_ =
            resolverAddr == MakeHostAddr(InetAddrLoopback, InetPortToNet(53)) ? updaterAddr : resolverAddr;
        udpResolver_->setServerHostAddr(lookupServerAddr_);
        udpUpdater_ = NewUdpDnsUpdater();
        udpUpdater_->setInetStack(stack_);
        udpUpdater_->setEventQueue(queue_);
        udpUpdater_->setRequestPostfixQualifier(config_.dnsPostfix());
        udpUpdater_->setServerHostAddr(updaterAddr);
        udpUpdater_->setDnsResolver(udpResolver_->dnsResolver());
        lookupService_ = udpResolver_->dnsResolver();
        updateService_ = udpUpdater_->dnsUpdater();
        break;
    }
    default:
        ZLOG(sLog, 2, u"DobCluster::createDnsAndTnsServer -- invalid dobClusterDnsServerType_.");
        break;
    }
    tns_ = NewTnsResolver1();
    tns_->setDnsResolver(lookupService_);
    tns_->setDnsUpdater(updateService_);
    // Zero means that the file named no translation address, and the resolver keeps its own
    // default.
    if (config_.tnsTranslationAddr() != 0)
        tns_->tnsResolver()->setTranslationAddr(config_.tnsTranslationAddr());
}

void DobCluster1::makeSectorMap(RunMode target)
{
    // Cleared first, so that a type which cannot be used publishes null and not the map of an
    // earlier run.
    sectorMap_ = nullptr;
    const char* type = sectorMapType();
    FidSystemScope system;
    // Only the exact lower-case word gets this message. "Grid" falls through to the last branch,
    // and in both cases there is no map.
    if (std::strcmp(type, "grid") == 0) {
        ZLOG(sLog, 2, u"%s: error, grid sector map is not supported", name_);
    } else if (EqualNoCase(type, "simple")) {
        // The map and its coordinate system are made once and reused when the cluster enters
        // Operating again, so pointers handed out earlier stay valid.
        if (simpleMap_ == nullptr) {
            simpleMap_ = NewSimpleSectorMap();
            coordSystem_ = NewEarthCoordSystem();
            simpleMap_->setCoordinateSystem(coordSystem_->coordinateSystem());
        }
        sectorMap_ = simpleMap_->asPiSectorMap();
        // File system, environment and queue are refreshed on each pass, ahead of the run mode, so
        // the map has them when it starts.
        simpleMap_->setFileSystem(sectorMapFileSystem_);
        simpleMap_->setEnvironment(env_);
        simpleMap_->setEventQueue(queue_);
        simpleMap_->setRunMode(target);
    } else if (EqualNoCase(type, "single")) {
        if (singleMap_ == nullptr)
            singleMap_ = NewSingleSectorMap();
        singleMap_->setSectorId(singleSectorId_);
        singleMap_->setHostId(singleHostId_);
        singleMap_->setRunMode(target);
        sectorMap_ = singleMap_->asPiSectorMap();
    } else {
        // Widens character by character, which is enough for ASCII type names, because the log
        // format takes wide text.
        std::u16string wide(type, type + std::strlen(type));
        ZLOG(sLog, 2, u"%s: error, bad sector map type, %s", name_, wide.c_str());
    }
    if (env_ != nullptr) {
        // Published under both spellings, and even when null, so that no reader finds an outdated
        // map. deleteMe() clears the same two names.
        env_->setVariable(StringId(u"sectorMap"), sectorMap_, true);
        env_->setVariable(StringId(u"SectorMap"), sectorMap_, true);
    }
}

}  // namespace

// The new cluster starts in Reboot with nothing built. It is given up through deleteMe(), which
// takes care of its parts and its entries in the environment.
PoxDobCluster* NewDobCluster()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("DobCluster", SystemNew, false) DobCluster1();
}
