#include "Dns/DnsNames.h"

#include "LogApi/Log.h"
#include "UnicodeApi/StdlibU.h"

#include <cstdio>
#include <cstring>

namespace {

LogFacilityHandle sLog(u"Dns");

int Length(const WChar* text)
{
    int n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}

// Copies at most capacity - 1 characters of text and terminates.
void CopyCut(WChar* out, int capacity, const WChar* text, int length)
{
    if (out == nullptr || capacity <= 0)
        return;
    const int n = length < capacity - 1 ? length : capacity - 1;
    for (int i = 0; i < n; ++i)
        out[i] = text[i];
    out[n] = 0;
}

} // namespace

const WChar* DnsRecordTypeName(int type)
{
    switch (type) {
    case 1: return u"A";
    case 2: return u"NS";
    case 5: return u"CNAME";
    case 6: return u"SOA";
    case 12: return u"PTR";
    case 15: return u"MX";
    case 33: return u"SRV";
    default: return u"UNKNOWN";
    }
}

bool DnsNameLengthCheck(const WChar* name)
{
    if (name == nullptr)
        return true;
    int total = 0;
    int label = 0;
    for (; name[total] != 0; ++total) {
        if (name[total] == u'.') {
            label = 0;
        } else if (++label > DnsMaxLabelLength) {
            return false;
        }
    }
    return total <= DnsMaxNameLength;
}

Result EncodeDnsDomainName(u8*& cursor, const u8* end, const char* name)
{
    if (name == nullptr || *name == 0)
        return Error;
    u8* out = cursor;
    const char* label = name;
    for (;;) {
        const char* dot = std::strchr(label, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - label) : std::strlen(label);
        if (length == 0 || length > DnsMaxLabelLength)
            return Error;
        if (static_cast<size_t>(end - out) < length + 2)
            return Error;
        *out++ = static_cast<u8>(length);
        std::memcpy(out, label, length);
        out += length;
        if (dot == nullptr)
            break;
        label = dot + 1;
    }
    *out++ = 0;
    cursor = out;
    return Ok;
}

void SplitPostfixQualifierIntoClusterQualifierAndZone(const WChar* postfix, WChar* cluster, int clusterCapacity,
                                                      WChar* zone, int zoneCapacity)
{
    if (postfix == nullptr)
        return;
    const int length = Length(postfix);
    if (postfix[0] != u'_') {
        CopyCut(zone, zoneCapacity, postfix, length);
        return;
    }
    int dot = 0;
    while (dot < length && postfix[dot] != u'.')
        ++dot;
    CopyCut(cluster, clusterCapacity, postfix, dot);
    if (dot < length)
        CopyCut(zone, zoneCapacity, postfix + dot + 1, length - dot - 1);
}

void CombineZoneAndClusterQualifierAndRequestString(const WChar* zone, const WChar* cluster, const WChar* request,
                                                    WChar* out, int capacity)
{
    if (out == nullptr || capacity <= 0)
        return;
    if (zone == nullptr)
        zone = u"";
    if (request == nullptr)
        request = u"";
    if (cluster != nullptr && cluster[0] != 0) {
        const int length = Length(request);
        int dot = 0;
        while (dot < length && request[dot] != u'.')
            ++dot;
        if (dot < length) {
            WChar first[DnsTextCapacity + 1];
            CopyCut(first, ZAMTA_ARRAY_COUNT(first), request, dot);
            SnprintfU(out, static_cast<size_t>(capacity), u"%s%s.%s.%s", first, cluster, request + dot + 1, zone);
        } else {
            SnprintfU(out, static_cast<size_t>(capacity), u"%s%s.%s", request, cluster, zone);
        }
    } else if (!(zone[0] == u'.' && zone[1] == 0)) {
        SnprintfU(out, static_cast<size_t>(capacity), u"%s%s", request, zone);
    } else {
        SnprintfU(out, static_cast<size_t>(capacity), u"%s", request);
    }
}

Result GetDnsServerAddrFromFile(const char* path, DnsUdpResolverInfo* info)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        ZLOG(sLog, 2, u"GetSystemDnsServerAddr - failed due to DnsQueryConfig error\n");
        return Error;
    }
    char line[512];
    InetAddr found = 0;
    while (found == 0 && std::fgets(line, sizeof line, file) != nullptr) {
        char word[16];
        char value[64];
        if (std::sscanf(line, " %15s %63s", word, value) != 2 || std::strcmp(word, "nameserver") != 0)
            continue;
        WChar wide[64];
        size_t i = 0;
        for (; value[i] != 0 && i + 1 < ZAMTA_ARRAY_COUNT(wide); ++i)
            wide[i] = static_cast<u8>(value[i]);
        wide[i] = 0;
        found = ParseInetAddr(wide);
    }
    std::fclose(file);
    if (found == 0) {
        ZLOG(sLog, 2, u"GetSystemDnsServerAddr - failed due to DnsQueryConfig unexpected result\n");
        return Error;
    }
    info->serverAddr = found;
    info->serverPort = 53;
    info->postfixQualifier[0] = u'.';
    info->postfixQualifier[1] = 0;
    ZLOG(sLog, 4, u"GetSystemDnsServerAddr - system reported DNS server %s\n", InetAddrString(found));
    return Ok;
}

Result GetSystemDnsServerAddr(DnsUdpResolverInfo* info) { return GetDnsServerAddrFromFile("/etc/resolv.conf", info); }

const WChar* PrintRaw(int priority, const u8* bytes, size_t length)
{
    if (priority < 5 && sLog.enabled(priority)) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string text;
        text.reserve(length * 2);
        for (size_t i = 0; i < length; ++i) {
            text += kHex[bytes[i] >> 4];
            text += kHex[bytes[i] & 0xF];
        }
        ZLOG(sLog, priority, u" %a\n", text.c_str());
    }
    return u"::PrintRaw - done";
}
