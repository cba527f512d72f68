// DNS messages on the wire (RFC 1035, RFC 2136, RFC 2782): queries and update messages are built
// into byte buffers, answers are read back by a bounded reader that never trusts a length, an
// offset or a compression pointer.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

// Largest message of plain DNS over UDP.
constexpr size_t DnsMessageSize = 512;

constexpr u16 DnsFlagResponse = 0x8000;
constexpr u16 DnsFlagTruncated = 0x0200;
constexpr u16 DnsFlagsQuery = 0x0100;
constexpr u16 DnsFlagsUpdate = 0x2800;
constexpr u16 DnsClassIn = 1;
constexpr u16 DnsClassNone = 254;
constexpr u16 DnsClassAny = 255;

// Writes a standard query (recursion desired) for name and type into out (DnsMessageSize
// bytes). The size written, or 0 when the name cannot be encoded.
ZAMTA_NETCLIENT_API size_t BuildDnsQuery(u8* out, u16 id, const char* name, u16 type);

// Reads a name at offset (compression pointers followed within the message, a bounded number of
// times) into text with a '.' after each label. Advances offset past the name as it lies at that
// place. False when the data ends, a pointer leaves the message or loops, or the name would
// exceed 255 bytes.
ZAMTA_NETCLIENT_API bool DecodeDnsName(const u8* message, size_t length, size_t& offset, std::string& text);

struct ZAMTA_NETCLIENT_API DnsAnswerRecord
{
    // The query type this answer satisfies (NS and MX both read as NS).
    int type = 0;
    // A: dotted address; CNAME, NS, MX: the name; SRV: "target:port" (target without final dot).
    std::string text;
};

// A response read as far as the resolver needs it.
struct ZAMTA_NETCLIENT_API DnsResponse
{
    u16 id = 0;
    u16 flags = 0;
    int responseCode = 0;
    // The question (name without its final '.').
    std::string questionName;
    int questionType = 0;
    std::vector<DnsAnswerRecord> answers;
    // Non-zero when the message fails the request: the lookup failure kind and its text.
    int failureKind = 0;
    std::string failureText;
};

// Reads a response. failureKind 4 for a malformed message (not a response, an opcode other
// than 0, other than one question, a record cut short, a bad A length, a bad name), 3 for the
// response code 3, 4 for any other non-zero response code. The question is read first: an
// error answer whose question cannot be read is malformed (its responseCode stays 0).
ZAMTA_NETCLIENT_API DnsResponse ParseDnsResponse(const u8* message, size_t length);

// The texts of the response codes of lookups.
ZAMTA_NETCLIENT_API const char* DnsLookupResponseCodeText(int code);
