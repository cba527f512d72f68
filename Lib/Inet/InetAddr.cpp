/*
 * Converts addresses between numbers and dotted text. Both parsers use one scanner that splits the
 * text into range-checked parts, and then pack the first four with the first octet lowest. Both
 * formatters take the octets out in the same order and write into buffers of the calling thread.
 */
#include "Inet/InetAddr.h"

#include "UnicodeApi/StdlibU.h"

namespace {

constinit thread_local WChar tAddrText[20] = {};
constinit thread_local WChar tHostText[24] = {};

// Parses up to maxParts dot-separated decimal parts; the last part (index 4) may follow ':'
// when allowColon. Returns the number of parts, or -1 when malformed (an empty part included).
int ParseParts(const WChar* text, u32* parts, int maxParts, bool allowColon)
{
    if (text == nullptr || text[0] == 0)
        return -1;
    int part = 0;
    parts[0] = 0;
    bool digits = false;
    for (const WChar* p = text; *p != 0; ++p) {
        const WChar c = *p;
        if (c >= u'0' && c <= u'9') {
            parts[part] = parts[part] * 10 + static_cast<u32>(c - u'0');
            const u32 limit = part < 4 ? 255u : 65535u;
            // Checking after each digit also prevents overflow: the largest value before a check
            // is 65535 * 10 + 9.
            if (parts[part] > limit)
                return -1;
            digits = true;
        } else if (c == u'.' || (c == u':' && allowColon && part == 3)) {
            // The separator must follow a digit and leave room for another part, so "1..2" fails,
            // and so does "1.2.3.4." when four parts are allowed.
            if (!digits || part + 1 >= maxParts)
                return -1;
            parts[++part] = 0;
            digits = false;
        } else {
            return -1;
        }
    }
    // Only the port may be empty ("10.0.0.1:" has port 0).
    return digits || part == 4 ? part + 1 : -1;
}

InetAddr Quad(const u32* parts)
{
    return parts[0] | (parts[1] << 8) | (parts[2] << 16) | (parts[3] << 24);
}

}  // namespace

const WChar* InetAddrString(InetAddr address)
{
    SnprintfU(tAddrText, 20, u"%d.%d.%d.%d", static_cast<int>(address & 0xFF), static_cast<int>((address >> 8) & 0xFF),
              static_cast<int>((address >> 16) & 0xFF), static_cast<int>(address >> 24));
    return tAddrText;
}

InetAddr ParseInetAddr(const WChar* text)
{
    u32 parts[4];
    if (ParseParts(text, parts, 4, false) != 4)
        return 0;
    return Quad(parts);
}

const WChar* HostAddrString(HostAddr host, bool colon)
{
    const InetAddr address = HostAddrInetAddr(host);
    SnprintfU(tHostText, 24, colon ? u"%d.%d.%d.%d:%d" : u"%d.%d.%d.%d.%d", static_cast<int>(address & 0xFF),
              static_cast<int>((address >> 8) & 0xFF), static_cast<int>((address >> 16) & 0xFF),
              static_cast<int>(address >> 24), static_cast<int>(InetPortFromNet(HostAddrNetPort(host))));
    return tHostText;
}

HostAddr ParseHostAddr(const WChar* text)
{
    u32 parts[5];
    const int n = ParseParts(text, parts, 5, true);
    if (n == 4)
        return Quad(parts);
    if (n == 5)
        return MakeHostAddr(Quad(parts), InetPortToNet(static_cast<u16>(parts[4])));
    return 0;
}
