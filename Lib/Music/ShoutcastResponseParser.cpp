/*
 * Reads a stream server's answer byte by byte: the ICY status line, then the headers up to an
 * empty line. feed() drives byte(), which collects each part and changes state_ when the part
 * ends; full header lines go to headerLine(), and the empty line to headersComplete(), which
 * decides whether the stream is playable. The first failure is kept in error_ and answers each
 * later feed() as well. Two free functions, which share no state with the parser, turn a metadata
 * block into text and split it into title and URL.
 */
#include "Music/ShoutcastResponseParser.h"

#include "LogApi/Log.h"
#include "ZamtaText/Utf8.h"

#include <cstring>

namespace {
LogFacilityHandle sLog(u"Music");

constexpr size_t WordMax = 4;
constexpr size_t CodeMax = 3;
constexpr size_t ReasonMax = 30;
constexpr size_t ColonMax = 190;
// Both limits are allowed values: 56 and 200 pass, 55 and 201 are refused in headersComplete().
constexpr int KbpsMin = 56;
constexpr int KbpsMax = 200;

// Only the printable bytes, for "%a".
std::string Printable(const std::string& bytes)
{
    std::string out;
    for (char c : bytes)
        if (c >= 0x20 && c < 0x7F)
            out.push_back(c);
    return out;
}

// Each byte becomes the code unit of the same value; the cast to u8 keeps 0xE9 from being
// sign-extended where char is signed.
std::u16string Latin1(const std::string& bytes, size_t max)
{
    std::u16string out;
    for (size_t i = 0; i < bytes.size() && out.size() < max; ++i)
        out.push_back(static_cast<u8>(bytes[i]));
    return out;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Leading decimal value, 0 without digits; saturates instead of overflowing.
long long LeadingNumber(const std::string& text)
{
    // Text after the digits is ignored, so "128,128" gives 128.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value < 100000000000LL ? value * 10 + (text[i] - '0') : value;
    return negative ? -value : value;
}
}  // namespace

ShoutcastResponseParser::ShoutcastResponseParser(std::u16string host) : host_(std::move(host)) {}

// Keeps the pointer and not a copy, so the text has to outlive the parser; the callers here pass
// literals. A non-null error_ also serves as the mark of failure.
ShoutcastParse ShoutcastResponseParser::fail(const WChar* error)
{
    error_ = error;
    return ShoutcastParse::Failed;
}

// On Done, *consumed is the offset of the first byte after the headers: if they end with byte 250
// of a 400-byte piece, it is 250 and the other 150 bytes belong to the stream. Feed nothing more
// after Done, since byte() then fails with "bad state".
ShoutcastParse ShoutcastResponseParser::feed(const u8* data, size_t length, size_t* consumed)
{
    *consumed = 0;
    if (error_ != nullptr)
        return ShoutcastParse::Failed;
    for (size_t at = 0; at < length; ++at) {
        const ShoutcastParse result = byte(data, length, at);
        *consumed = at + 1;
        if (result != ShoutcastParse::More)
            return result;
    }
    return ShoutcastParse::More;
}

ShoutcastParse ShoutcastResponseParser::byte(const u8* data, size_t length, size_t at)
{
    const char c = static_cast<char>(data[at]);
    switch (state_) {
    case ShoutcastRequestSent:
        // Ending the word at a slash as well as a space lets "HTTP/1.0" be recognised by the same
        // test as "ICY 200".
        if (c != ' ' && c != '/') {
            if (word_.size() == WordMax) {
                ZLOG(sLog, 1, u"ShoutcastDecoder: protocol response too long for %s!\n", host_.c_str());
                return fail(u"protocol too long");
            }
            word_.push_back(c);
            return ShoutcastParse::More;
        }
        if (word_ == "HTTP") {
            std::string rest;
            // Looks ahead for the log only, and not beyond this piece, so the logged line can be
            // cut short.
            for (size_t i = at + 1; i < length && data[i] != '\r' && data[i] != '\n'; ++i)
                rest.push_back(static_cast<char>(data[i]));
            ZLOG(sLog, 3, u"ShoutcastDecoder: response from request to %s was HTTP %a\n", host_.c_str(),
                 Printable(rest).c_str());
            return fail(u"attempted to stream from HTTP server");
        }
        if (word_ != "ICY") {
            ZLOG(sLog, 2, u"tag=7e5e6499 ShoutcastDecoder: wierd response (not HTTP or ICY) from request to %s\n",
                 host_.c_str());
            return fail(u"attempted to stream from non-Shoutcast server");
        }
        state_ = ShoutcastStatusCode;
        return ShoutcastParse::More;
    case ShoutcastStatusCode: {
        if (c != ' ') {
            if (code_.size() == CodeMax) {
                ZLOG(sLog, 1, u"ShoutcastDecoder: response code too long for %s!\n", host_.c_str());
                return fail(u"response code too long");
            }
            code_.push_back(c);
            return ShoutcastParse::More;
        }
        // Every byte has to be a digit, because LeadingNumber() alone would read "20x" as 20 and
        // accept a sign. Such a code, or an empty one, becomes -1 and is refused as invalid.
        bool digits = !code_.empty();
        for (char d : code_)
            digits = digits && d >= '0' && d <= '9';
        const int code = digits ? static_cast<int>(LeadingNumber(code_)) : -1;
        switch (code) {
        case 200: state_ = ShoutcastReason; return ShoutcastParse::More;
        case 400: ZLOG(sLog, 3, u"ShoutcastDecoder: server full: %s\n", host_.c_str()); return fail(u"server full");
        case 401:
            ZLOG(sLog, 3, u"ShoutcastDecoder: stream not available: %s\n", host_.c_str());
            return fail(u"stream not available");
        case 404:
            ZLOG(sLog, 3, u"ShoutcastDecoder: invalid stream: %s\n", host_.c_str());
            return fail(u"invalid stream");
        default:
            ZLOG(sLog, 1, u"ShoutcastDecoder: invalid ICY code %d for %s\n", code, host_.c_str());
            return fail(u"invalid ICY code");
        }
    }
    case ShoutcastReason:
        if (c == '\r') {
            state_ = ShoutcastHeaders;
            // The LF after this CR arrives in the header state with line_ empty, where it would
            // otherwise end the headers at once.
            statusLineEnd_ = true;
            return ShoutcastParse::More;
        }
        if (reason_.size() == ReasonMax) {
            ZLOG(sLog, 1, u"ShoutcastDecoder: unusually long ICY 'reason' for %s!\n", host_.c_str());
            return fail(u"unusually long ICY 'reason'");
        }
        reason_.push_back(c);
        return ShoutcastParse::More;
    case ShoutcastHeaders:
        if (c == '\r')
            return ShoutcastParse::More;
        // In "ICY 200 OK", "icy-br:128" and an empty line, the first LF clears statusLineEnd_, the
        // second delivers the header and the third completes the headers. CR is dropped above, so
        // header lines may end in LF or CR LF.
        if (c == '\n') {
            if (!line_.empty())
                return headerLine();
            // The line end that closes the status line is not an empty header line.
            if (statusLineEnd_) {
                statusLineEnd_ = false;
                return ShoutcastParse::More;
            }
            return headersComplete();
        }
        // Once a header byte is seen, the next empty line is the real end and must not be
        // swallowed.
        statusLineEnd_ = false;
        if (line_.size() == ShoutcastTextMax) {
            ZLOG(sLog, 1, u"ShoutcastDecoder: unusually long header from %s!\n", host_.c_str());
            return fail(u"unusually long header encountered");
        }
        line_.push_back(c);
        return ShoutcastParse::More;
    default: return fail(u"bad state");
    }
}

ShoutcastParse ShoutcastResponseParser::headerLine()
{
    const std::string line = line_;
    line_.clear();
    // Splitting at the first colon leaves a URL in the value whole, with its own colons.
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon >= ColonMax) {
        ZLOG(sLog, 2, u"tag=298bd467 ShoutcastDecoder: bad header '%a' seen fetching %s\n", Printable(line).c_str(),
             host_.c_str());
        return fail(u"bad header found");
    }
    const std::string key = line.substr(0, colon);
    size_t valueAt = colon + 1;
    if (valueAt < line.size() && line[valueAt] == ' ')
        ++valueAt;
    const std::string value = line.substr(valueAt);
    // Names match by prefix and case, and the first match wins, so the broad "icy-" test has to
    // stay behind the specific ones. The irc, aim and icq branch is empty on purpose of order: it
    // keeps those names out of the log of extras. Unknown headers do not fail the answer.
    if (StartsWith(key, "icy-notice")) {
        ZLOG(sLog, 5, u"ShoutcastDecoder: ICY notice: %s\n", Latin1(value, ShoutcastTextMax).c_str());
    } else if (StartsWith(key, "icy-name")) {
        station_ = Latin1(value, ShoutcastTextMax);
    } else if (StartsWith(key, "icy-genre")) {
        genre_ = Latin1(value, ShoutcastTextMax);
    } else if (StartsWith(key, "icy-url")) {
        stationUrl_ = Latin1(value, ShoutcastTextMax);
    } else if (StartsWith(key, "icy-pub")) {
        if (!StartsWith(value, "1"))
            ZLOG(sLog, 4, u"ShoutcastDecoder: stream %s is not public, streaming anyhow\n", host_.c_str());
    } else if (StartsWith(key, "icy-metaint")) {
        const long long interval = LeadingNumber(value);
        // Zero, negative and non-numeric values all give 0. The limit is applied before the cast,
        // so a huge number cannot wrap to a small interval.
        metaInterval_ = interval > 0 ? static_cast<u32>(std::min<long long>(interval, 0x7FFFFFFF)) : 0;
    } else if (StartsWith(key, "icy-br")) {
        kbps_ =
            static_cast<int>(std::max<long long>(std::min<long long>(LeadingNumber(value), 0x7FFFFFFF), -0x7FFFFFFF));
    } else if (StartsWith(key, "Content-Type")) {
        if (!StartsWith(value, "audio/mpeg")) {
            ZLOG(sLog, 3, u"ShoutcastDecoder: Strange content type %a found fetching %s.\n", Printable(value).c_str(),
                 host_.c_str());
            return fail(u"non-MPEG content type");
        }
    } else if (StartsWith(key, "icy-irc") || StartsWith(key, "icy-aim") || StartsWith(key, "icy-icq")) {
    } else if (StartsWith(key, "icy-")) {
        ZLOG(sLog, 4, u"Extra ICY data: key '%a' value '%a'\n", Printable(key).c_str(), Printable(value).c_str());
    } else {
        ZLOG(sLog, 3, u"Extra non-ICY data: key '%a' value '%a'\n", Printable(key).c_str(), Printable(value).c_str());
    }
    return ShoutcastParse::More;
}

// The bitrate is judged only here because its header may stand anywhere among the others. A value
// without digits was read as 0 and is refused as too low.
ShoutcastParse ShoutcastResponseParser::headersComplete()
{
    if (kbps_ < KbpsMin) {
        ZLOG(sLog, 2, u"tag=bee490be ShoutcastDecoder: bitrate %d too low to decode\n", kbps_);
        return fail(u"bitrate too low");
    }
    if (kbps_ > KbpsMax) {
        ZLOG(sLog, 2, u"tag=45405b9a ShoutcastDecoder: bitrate %d too high!\n", kbps_);
        return fail(u"bitrate too high");
    }
    ZLOG(sLog, 3, u"ShoutcastDecoder: headers complete, starting %d kbps stream of %s\n", kbps_, host_.c_str());
    state_ = ShoutcastStreaming;
    return ShoutcastParse::Done;
}

std::u16string ShoutcastMetadataText(const std::string& block)
{
    // The block is padded with zero bytes; the text ends at the first.
    const std::string bytes = block.substr(0, block.find('\0'));
    // UTF-8 is tried first because ordinary Latin-1 text with accents rarely passes as such: "Caf"
    // followed by a lone 0xE9 is invalid and falls through to Latin1(). UTF-8 never needs more
    // UTF-16 units than it has bytes, so the byte count plus one for a terminator is room enough.
    if (Utf8StringValid(bytes.c_str())) {
        std::u16string out(bytes.size() + 1, u'\0');
        out.resize(Utf8ToWchars(out.data(), out.size(), bytes.c_str()));
        return out;
    }
    return Latin1(bytes, bytes.size());
}

// Writes *title and *url only when both parts are found; with another result than Ok they keep
// their old values.
ShoutcastMetadataResult ShoutcastParseMetadata(const std::u16string& text, std::u16string* title, std::u16string* url)
{
    static const std::u16string titleStart = u"StreamTitle='";
    static const std::u16string urlStart = u"';StreamUrl='";
    if (text.compare(0, titleStart.size(), titleStart) != 0) {
        ZLOG(sLog, 2, u"tag=9952a861 ShoutcastDecoder: received unusual metadata!\n");
        return ShoutcastMetadataResult::Unusual;
    }
    // Searching for the whole separator and not just a quote lets a title such as "Don't Stop"
    // keep its apostrophe.
    const size_t titleEnd = text.find(urlStart, titleStart.size());
    if (titleEnd == std::u16string::npos) {
        ZLOG(sLog, 2, u"tag=d5030ef0 ShoutcastDecoder: no ending quote and StreamUrl for StreamTitle in metadata!\n");
        return ShoutcastMetadataResult::NoTitleEnd;
    }
    const size_t urlAt = titleEnd + urlStart.size();
    const size_t urlEnd = text.find(u'\'', urlAt);
    if (urlEnd == std::u16string::npos) {
        ZLOG(sLog, 2, u"tag=c92dd888 ShoutcastDecoder: no ending quote for StreamUrl in metadata!\n");
        return ShoutcastMetadataResult::NoUrlEnd;
    }
    *title = text.substr(titleStart.size(), titleEnd - titleStart.size());
    std::u16string found = text.substr(urlAt, urlEnd - urlAt);
    // A value of "abc" gets the prefix put in front, and an empty one comes out as the bare
    // prefix.
    if (found.compare(0, 7, u"http://") != 0)
        found = u"http://" + found;
    *url = found;
    // Anything but a single semicolon at the end is logged, yet the title and URL found still
    // count.
    if (text.substr(urlEnd + 1) != u";")
        ZLOG(sLog, 2, u"tag=c711b38a ShoutcastDecoder: unexpected trailing data in metadata!\n");
    return ShoutcastMetadataResult::Ok;
}
