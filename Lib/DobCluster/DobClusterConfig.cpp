#include "DobCluster/DobClusterConfig.h"

#include "CluKeyMan/PixCluKeyMan.h"
#include "Lex/PoLexTbufChainScanner.h"
#include "LogApi/Log.h"
#include "Tbuf/PoPrintableTbufChain.h"
#include "Tbuf/PoTbufChain.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Base64.h"
#include "ZamtaText/GreenwichTime.h"
#include "ZamtaCore/SecretMemory.h"

#include <cstdio>
#include <cstring>
#include <string>

static LogFacilityHandle sLog(u"DobCluster");

namespace {

bool Equal(const WChar* a, const WChar* b)
{
    return std::u16string_view(a) == std::u16string_view(b);
}

bool EqualNoCase(const WChar* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        const WChar x = (*a >= u'A' && *a <= u'Z') ? WChar(*a + 32) : *a;
        const char y = (*b >= 'A' && *b <= 'Z') ? char(*b + 32) : *b;
        if (x != WChar(static_cast<unsigned char>(y)))
            return false;
    }
    return *a == 0 && *b == 0;
}

void CopyText(WChar* out, size_t capacity, const WChar* text)
{
    SnprintfU(out, capacity, u"%s", text);
}

}  // namespace

int64_t DobClusterUtcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    return TUtcSeconds(year, month - 1, day, hour, minute, second);
}

DobClusterConfig::DobClusterConfig()
{
    setConfigDirectory(u".");
}

DobClusterConfig::~DobClusterConfig()
{
    wipeKey(0);
    wipeKey(1);
}

void DobClusterConfig::wipeKey(int slot)
{
    SecretWipe(keys_[slot], KeyCapacity);
    keyLength_[slot] = 0;
}

bool DobClusterConfig::keyEquals(int slot, const u8* key, int length) const
{
    u8 diff = static_cast<u8>(length != keyLength_[slot]);
    for (int i = 0; i < KeyCapacity; ++i)
        diff |= static_cast<u8>(keys_[slot][i] ^ (i < length && i < KeyCapacity ? key[i] : 0));
    return diff == 0;
}

void DobClusterConfig::setConfigDirectory(const WChar* directory)
{
    directory_ = StringId(directory);
    WChar path[1024];
    SnprintfU(path, 1024, u"%s/clusterconf.dob", directory);
    path_ = StringId(path);
}

void DobClusterConfig::setClusterId(const WChar* id)
{
    CopyText(clusterId_, 41, id);
}

double DobClusterConfig::now()
{
    PiTimeClock* clock = clock_ ? clock_ : PlatformDefaultTimeClock();
    return clock->time();
}

void DobClusterConfig::readConfigFile(bool isReload)
{
    keyCount_ = 0;
    wipeKey(0);
    wipeKey(1);
    keyTimestamp_ = 0;
    const WChar* name = name_.isNull() ? u"" : name_.chars();
    const WChar* path = path_.chars();
    FILE* file = FopenU(path, u"r");
    if (!file) {
        ZLOG(sLog, 4, u"%s: Could not read cluster configuration file %s", name, path);
        return;
    }
    ZLOG(sLog, 4, u"%s: reading cluster conf file %s, isReload: %s", name, path, isReload ? u"yes" : u"no");
    PoPrintableTbufChain text(__FILE__, __LINE__);
    char block[256];
    size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0)
        text.appendData(block, static_cast<u32>(n));
    std::fclose(file);
    PoTbufChain* chain = text.getTbufChain();
    PoLexTbufChainScanner* scanner = NewLexTbufChainScanner();
    if (chain)
        scanner->setChain(chain);
    scanner->setCommentChar(u'#');

    LexToken t;
    bool skip = false;
    const bool apply = !isReload;
    // The line where the current command's first token began (the scanner may have read ahead).
    int line = 1;
    auto bad = [&](const WChar* what) { ZLOG(sLog, 2, u"%s: %s line %d: %s", name, path, line, what); };
    int type;
    while (chain && ((line = int(scanner->line())), (type = scanner->nextToken(&t)) != LexTokenEnd)) {
        if (type == LexTokenChar && t.character() == u'\n') {
            skip = false;
            continue;
        }
        if (skip)
            continue;
        if (type == LexTokenError) {
            bad(t.error);
            skip = true;
            continue;
        }
        if (type != LexTokenIdentifier) {
            bad(u"syntax error");
            skip = true;
            continue;
        }
        const std::u16string word = t.text;
        if (word == u"SectorMap") {
            const int a = scanner->nextToken(&t);
            if (a == LexTokenIdentifier && EqualNoCase(t.text, "simple")) {
                if (apply) {
                    ZLOG(sLog, 4, u"DobCluster: sectorMapType is simple");
                    std::strcpy(sectorMapType_, "simple");
                }
            } else {
                ZLOG(sLog, 2, u"%s: %s line %d: bad sector type `%s'", name, path, line,
                     a == LexTokenIdentifier || a == LexTokenString ? t.text : u"");
            }
        } else if (word == u"DnsServer") {
            const int a = scanner->nextToken(&t);
            if (a == LexTokenIdentifier && Equal(t.text, u"file")) {
                if (apply)
                    dnsServerType_ = 1;
            } else if (a == LexTokenIdentifier && Equal(t.text, u"named")) {
                if (apply)
                    dnsServerType_ = 2;
            } else {
                ZLOG(sLog, 2, u"%s: %s line %d: bad dns server type `%s'", name, path, line,
                     a == LexTokenIdentifier || a == LexTokenString ? t.text : u"");
            }
        } else if (word == u"DnsFile" || word == u"DnsPostfix" || word == u"ClusterId" || word == u"ClusterDomain" ||
                   word == u"BannerColor") {
            if (scanner->nextToken(&t) != LexTokenString) {
                bad(u"bad token type");
                continue;
            }
            if (!apply)
                continue;
            if (word == u"DnsFile")
                SnprintfU(dnsFile_, 192, u"%s/%s", directory_.chars(), t.text);
            else if (word == u"DnsPostfix")
                CopyText(dnsPostfix_, 192, t.text);
            else if (word == u"ClusterId")
                setClusterId(t.text);
            else if (word == u"ClusterDomain")
                domain_ = StringId(t.text);
            else
                banner_ = StringId(t.text);
        } else if (word == u"DnsResolverAddr" || word == u"DnsUpdaterAddr") {
            if (scanner->nextToken(&t) != LexTokenHostAddr) {
                bad(u"bad token type");
                continue;
            }
            if (apply)
                (word == u"DnsResolverAddr" ? dnsResolver_ : dnsUpdater_) = t.hostAddr;
        } else if (word == u"TnsTranslationAddr") {
            if (scanner->nextToken(&t) != LexTokenInetAddr) {
                bad(u"bad token type");
                continue;
            }
            if (apply)
                tnsTranslation_ = t.inetAddr;
        } else if (word == u"Subnet") {
            if (scanner->nextToken(&t) != LexTokenInetAddr)
                continue;
            const u32 address = t.inetAddr;
            if (scanner->nextToken(&t) != LexTokenInetAddr) {
                bad(u"bad token type");
                continue;
            }
            if (!apply)
                continue;
            if (!addSubnet(address, t.inetAddr))
                ZLOG(sLog, 2, u"%s: %s line %d: more than %d subnets, ignored", name, path, line, MaxSubnets);
        } else if (word == u"ClusterKeyTimestamp") {
            if (scanner->nextToken(&t) != LexTokenString)
                continue;
            char narrow[64];
            size_t i = 0;
            for (; i < 63 && t.text[i]; ++i)
                narrow[i] = t.text[i] < 256 ? char(t.text[i]) : '?';
            narrow[i] = 0;
            unsigned f[6] = {0, 0, 0, 0, 0, 0};
            const int scanned = std::sscanf(narrow, "%4u/%2u/%2u %2u:%2u:%2u", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
            if (scanned <= 0)
                ZLOG(sLog, 1, u"Bad ClusterKeyTimestamp in clusterconf.dob: %a", narrow);
            const int64_t seconds = DobClusterUtcSeconds(int(f[0]), int(f[1]), int(f[2]), int(f[3]), int(f[4]),
                                                         int(f[5]));
            if (seconds < INT32_MIN || seconds > INT32_MAX || seconds == -1) {
                ZLOG(sLog, 1, u"Bad ClusterKeyTimestamp in clusterconf.dob: %a", narrow);
                keyTimestamp_ = -1;
            } else {
                keyTimestamp_ = static_cast<int32_t>(seconds);
            }
        } else if (word == u"ClusterKey") {
            const int a = scanner->nextToken(&t);
            if (keyCount_ >= 2) {
                // The key text itself never reaches the log.
                ZLOG(sLog, 3, u"%s: %s line %d: error, too many cluster keys are present, ignoring this one", name,
                     path, line);
                continue;
            }
            if (a != LexTokenString) {
                bad(u"bad token type");
                continue;
            }
            const int slot = keyCount_;
            wipeKey(slot);
            const size_t length = std::u16string_view(t.text).size();
            if (length == 0) {
                ZLOG(sLog, 3, u"%s: %s line %d: ClusterKey %d is disabled since it is empty", name, path, line, slot);
                ++keyCount_;
                continue;
            }
            // A key longer than the slot is refused rather than cut.
            u8 decoded[3 * (LexTokenTextMax + 1) / 4 + 4];
            const size_t got = Base64Decode(t.text, t.text + length, decoded, decoded + sizeof decoded);
            if (got == 0 || got > size_t(KeyCapacity)) {
                ZLOG(sLog, 3, u"%s: %s line %d: error Base64Decoding the ClusterKey (%d bytes)", name, path, line,
                     int(got));
            } else {
                std::memcpy(keys_[slot], decoded, got);
                keyLength_[slot] = static_cast<int>(got);
                ++keyCount_;
            }
            SecretWipe(decoded, sizeof decoded);
            SecretWipe(t.text, sizeof t.text);
        } else if (word == u"ClusterLocales" || word == u"ClusterLanguages") {
            if (scanner->nextToken(&t) != LexTokenIdentifier) {
                bad(u"bad token type");
                continue;
            }
            const size_t length = std::u16string_view(t.text).size();
            if (length == 0 || !apply)
                continue;
            if (length > 2) {
                ZLOG(sLog, 2, u"DobCluster::readConfigFile Locale \"%s\" invalid length %d. Line %d", t.text,
                     int(length), line);
                continue;
            }
            const bool locales = word == u"ClusterLocales";
            int& count = locales ? numLocales_ : numLanguages_;
            if (count >= MaxCodes) {
                ZLOG(sLog, 2, u"%s: %s line %d: more than %d codes, \"%s\" ignored", name, path, line, MaxCodes,
                     t.text);
                continue;
            }
            CopyText(locales ? locales_[count] : languages_[count], 3, t.text);
            ++count;
        } else if (word == u"CluManAddr" || word == u"CluManPort") {
            skip = true;
        } else {
            ZLOG(sLog, 2, u"%s: %s line %d: unknown command `%s'", name, path, line, word.c_str());
            skip = true;
        }
    }
    scanner->deleteMe();
    TbufChainDelete(chain, __FILE__, __LINE__);
    keyCount_ = 2;
    if (keyUser_) {
        keyUser_->setPrimaryKey(keys_[1], keyLength_[1]);
        keyUser_->setSecondaryKey(keys_[0], keyLength_[0]);
    }
    currentKey_ = 1;
    const double t2 = now();
    lastRead_ = t2 <= 0 ? 0 : static_cast<u32>(static_cast<u64>(t2) / 20);
}

const u8* DobClusterConfig::clusterKey(int* length)
{
    const double t = now();
    const u32 step = t <= 0 ? 0 : static_cast<u32>(static_cast<u64>(t) / 20);
    if (lastRead_ < step)
        readConfigFile(true);
    if (currentKey_ != 0 && double(keyTimestamp_) + KeyChangeoverSeconds < t) {
        if (keyUser_) {
            keyUser_->setPrimaryKey(keys_[0], keyLength_[0]);
            keyUser_->setSecondaryKey(keys_[1], keyLength_[1]);
        }
        currentKey_ = 0;
    }
    *length = keyLength_[currentKey_];
    return *length ? keys_[currentKey_] : nullptr;
}

bool DobClusterConfig::addSubnet(u32 address, u32 mask)
{
    if (numSubnets_ >= MaxSubnets)
        return false;
    subnets_[numSubnets_++] = {address & mask, mask};
    return true;
}
