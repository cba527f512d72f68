// The settings that a cluster takes from its configuration file "clusterconf.dob", the reader of
// that file, and the cluster key with its timed changeover from the second key to the first.
#pragma once

#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PiTimeClock;
class PixCluKeyMan;

class ZAMTA_NETCLIENT_API DobClusterConfig
{
public:
    static constexpr int MaxSubnets = 20;
    static constexpr int MaxCodes = 10;
    static constexpr int KeyCapacity = 64;
    // Seconds after the key timestamp at which the first key takes over.
    static constexpr int KeyChangeoverSeconds = 5400;

    struct Subnet
    {
        u32 network;
        u32 mask;
    };

    DobClusterConfig();
    ~DobClusterConfig();
    DobClusterConfig(const DobClusterConfig&) = delete;
    DobClusterConfig& operator=(const DobClusterConfig&) = delete;

    // The folder of "clusterconf.dob"; the path follows it.
    void setConfigDirectory(const WChar* directory);
    const StringId& configDirectory() const { return directory_; }
    const StringId& configFilePath() const { return path_; }
    // The name that starts the reader's messages.
    void setClusterName(const WChar* name) { name_ = StringId(name); }
    void setKeyUser(PixCluKeyMan* user) { keyUser_ = user; }
    // The event queue's clock; without one the platform's default clock is used.
    void setTimeClock(PiTimeClock* clock) { clock_ = clock; }

    // Reads the file; on a reload only the keys and their timestamp take effect.
    void readConfigFile(bool isReload);
    // Re-reads the file at most once per 20 s step of the clock, applies the changeover, and
    // gives the key in use (null with length 0 when its slot is empty).
    const u8* clusterKey(int* length);

    const char* sectorMapType() const { return sectorMapType_; }
    int dnsServerType() const { return dnsServerType_; }
    const WChar* dnsFilePath() const { return dnsFile_; }
    const WChar* dnsPostfix() const { return dnsPostfix_; }
    u64 dnsResolverAddr() const { return dnsResolver_; }
    u64 dnsUpdaterAddr() const { return dnsUpdater_; }
    u32 tnsTranslationAddr() const { return tnsTranslation_; }
    int numSubnets() const { return numSubnets_; }
    const Subnet& subnet(int i) const { return subnets_[i]; }
    // Appends {address AND mask, mask}; false (nothing stored) when the table is full.
    bool addSubnet(u32 address, u32 mask);
    void setClusterDomain(const WChar* domain) { domain_ = StringId(domain); }
    void setBannerColor(const WChar* color) { banner_ = StringId(color); }
    const WChar* clusterId() const { return clusterId_; }
    void setClusterId(const WChar* id);
    const StringId& clusterDomain() const { return domain_; }
    const StringId& bannerColor() const { return banner_; }
    int numLocales() const { return numLocales_; }
    const WChar* locale(int i) const { return locales_[i]; }
    int numLanguages() const { return numLanguages_; }
    const WChar* language(int i) const { return languages_[i]; }
    int keyLength(int slot) const { return keyLength_[slot]; }
    int32_t keyTimestamp() const { return keyTimestamp_; }
    int currentKeyIndex() const { return currentKey_; }
    // Constant-time comparison of a key slot with the given bytes.
    bool keyEquals(int slot, const u8* key, int length) const;

private:
    double now();
    void wipeKey(int slot);

    StringId directory_;
    StringId path_;
    StringId name_;
    char sectorMapType_[32] = "simple";
    int dnsServerType_ = 0;
    WChar dnsFile_[192] = {};
    WChar dnsPostfix_[192] = {};
    u64 dnsResolver_ = 0;
    u64 dnsUpdater_ = 0;
    u32 tnsTranslation_ = 0;
    Subnet subnets_[MaxSubnets] = {};
    int numSubnets_ = 0;
    WChar clusterId_[41] = {};
    StringId domain_;
    StringId banner_;
    WChar locales_[MaxCodes][3] = {};
    int numLocales_ = 0;
    WChar languages_[MaxCodes][3] = {};
    int numLanguages_ = 0;
    u8 keys_[2][KeyCapacity] = {};
    int keyLength_[2] = {0, 0};
    int keyCount_ = 0;
    int32_t keyTimestamp_ = 0;
    int currentKey_ = 0;
    u32 lastRead_ = 0;
    PixCluKeyMan* keyUser_ = nullptr;
    PiTimeClock* clock_ = nullptr;
};

// Seconds since 1970 of a UTC calendar time (fields as written: year, month 1 to 12, ...).
ZAMTA_NETCLIENT_API int64_t DobClusterUtcSeconds(int year, int month, int day, int hour, int minute, int second);
