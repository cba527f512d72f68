#include "Dns/DnsMessage.h"

#include "AccCommon/WireBytes.h"
#include "Dns/DnsNames.h"

#include <cstdio>

namespace {

// More pointers than a 512-byte message can usefully hold: a name that needs more loops.
constexpr int kMaxPointerHops = 64;

void Put16(u8*& at, u16 value)
{
    *at++ = static_cast<u8>(value >> 8);
    *at++ = static_cast<u8>(value);
}

} // namespace

size_t BuildDnsQuery(u8* out, u16 id, const char* name, u16 type)
{
    u8* at = out;
    Put16(at, id);
    Put16(at, DnsFlagsQuery);
    Put16(at, 1);
    Put16(at, 0);
    Put16(at, 0);
    Put16(at, 0);
    if (EncodeDnsDomainName(at, out + DnsMessageSize - 4, name) != Ok)
        return 0;
    Put16(at, type);
    Put16(at, DnsClassIn);
    return static_cast<size_t>(at - out);
}

bool DecodeDnsName(const u8* message, size_t length, size_t& offset, std::string& text)
{
    size_t at = offset;
    size_t resume = 0;
    bool jumped = false;
    int hops = 0;
    for (;;) {
        if (at >= length)
            return false;
        const u8 size = message[at];
        if (size == 0) {
            ++at;
            break;
        }
        if (size >= 192) {
            if (at + 1 >= length || ++hops > kMaxPointerHops)
                return false;
            const size_t target = (static_cast<size_t>(size & 0x3F) << 8) | message[at + 1];
            if (target >= length)
                return false;
            if (!jumped) {
                resume = at + 2;
                jumped = true;
            }
            at = target;
            continue;
        }
        if (size > 63 || at + 1 + size > length)
            return false;
        if (text.size() + size + 1 > static_cast<size_t>(DnsMaxNameLength))
            return false;
        text.append(reinterpret_cast<const char*>(message + at + 1), size);
        text += '.';
        at += 1 + size;
    }
    offset = jumped ? resume : at;
    return true;
}

const char* DnsLookupResponseCodeText(int code)
{
    switch (code) {
    case 1: return "Query format error";
    case 2: return "Server reported server failure";
    case 3: return "Server said name did not exist";
    case 4: return "Server said feature not implemented";
    case 5: return "Server refused due to policy issue";
    default: return "Unexpected error\n";
    }
}

DnsResponse ParseDnsResponse(const u8* message, size_t length)
{
    DnsResponse response;
    auto fail = [&](int kind, std::string text) {
        response.failureKind = kind;
        response.failureText = std::move(text);
        return response;
    };
    WireReader header(message, length);
    response.id = header.readUint16();
    response.flags = header.readUint16();
    const u16 questions = header.readUint16();
    const u16 answers = header.readUint16();
    header.readUint16();
    header.readUint16();
    if (!header.ok() || (response.flags & DnsFlagResponse) == 0 || ((response.flags >> 11) & 0xF) != 0 ||
        questions != 1)
        return fail(4, "UdpDnsRequest::processResultFromServer - bad return packet.");

    // The question is read for error answers too, so that an answer to another question is known.
    size_t offset = 12;
    std::string name;
    if (!DecodeDnsName(message, length, offset, name))
        return fail(4, "UdpDnsRequest::decodeName - empty result or length");
    if (!name.empty())
        name.pop_back();
    response.questionName = name;
    WireReader question(message + offset, length - offset);
    response.questionType = question.readUint16();
    question.readUint16();
    if (!question.ok())
        return fail(4, "UdpDnsRequest::decodeName - empty data");
    offset += 4;
    response.responseCode = response.flags & 0xF;
    if (response.responseCode != 0)
        return fail(response.responseCode == 3 ? 3 : 4, DnsLookupResponseCodeText(response.responseCode));

    for (int i = 0; i < answers; ++i) {
        std::string owner;
        if (!DecodeDnsName(message, length, offset, owner))
            return fail(4, "UdpDnsRequest::decodeName - empty result or length");
        WireReader record(message + offset, length - offset);
        const u16 type = record.readUint16();
        record.readUint16();
        record.readUint32();
        const u16 dataLength = record.readUint16();
        if (!record.ok() || record.remaining() < dataLength)
            return fail(4, "UdpDnsRequest::decodeName - empty data");
        const size_t data = offset + 10;
        const size_t dataEnd = data + dataLength;
        offset = dataEnd;
        DnsAnswerRecord answer;
        // Names inside the data are read against the whole message (pointers), but must start
        // inside the record's data.
        switch (type) {
        case 1: {
            if (dataLength != 4)
                return fail(4, "UdpDnsRequest::processResourceRecord - A record has length " +
                                   std::to_string(dataLength) + " and not 4!");
            char text[16];
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", message[data], message[data + 1], message[data + 2],
                          message[data + 3]);
            answer.type = 1;
            answer.text = text;
            break;
        }
        case 2:
        case 5:
        case 15: {
            size_t at = data + (type == 15 ? 2 : 0);
            if (at >= dataEnd || !DecodeDnsName(message, length, at, answer.text))
                return fail(4, "UdpDnsRequest::decodeName - empty result or length");
            answer.type = type == 5 ? 5 : 2;
            break;
        }
        case 33: {
            if (dataLength < 7)
                return fail(4, "UdpDnsRequest::decodeName - empty data");
            const u16 port = static_cast<u16>(message[data + 4] << 8 | message[data + 5]);
            size_t at = data + 6;
            std::string target;
            if (!DecodeDnsName(message, length, at, target))
                return fail(4, "UdpDnsRequest::decodeName - empty result or length");
            if (!target.empty())
                target.pop_back();
            answer.type = 33;
            answer.text = target + ":" + std::to_string(port);
            if (answer.text.size() >= DnsMessageSize)
                return fail(4, "UdpDnsRequest::processResourceRecord - SRV record contains result which is too large");
            break;
        }
        default:
            continue;
        }
        response.answers.push_back(std::move(answer));
    }
    return response;
}
