// The ICY answer of a Shoutcast server read byte by byte (status line and headers), and the
// metadata blocks found inside its audio.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>

// Stream client states while the answer is read.
enum ShoutcastState
{
    ShoutcastNew = 0,
    ShoutcastStarting = 1,
    ShoutcastConnecting = 2,
    ShoutcastRequestSent = 3,
    ShoutcastStatusCode = 4,
    ShoutcastReason = 5,
    ShoutcastHeaders = 6,
    ShoutcastStreaming = 7,
    ShoutcastMetadata = 8,
    ShoutcastClosing = 9,
};

constexpr size_t ShoutcastTextMax = 191;

enum class ShoutcastParse
{
    More,    // every byte used, the headers go on
    Done,    // the headers ended; the rest of the bytes is audio
    Failed,  // error() says why (logged)
};

class ShoutcastResponseParser
{
public:
    // host names the server in log lines.
    explicit ShoutcastResponseParser(std::u16string host = u"");

    // Reads bytes; *consumed tells how many were used (all of them unless Done).
    ShoutcastParse feed(const u8* data, size_t length, size_t* consumed);

    int state() const { return state_; }
    // The report text of the failure.
    const WChar* error() const { return error_; }
    const std::u16string& station() const { return station_; }
    const std::u16string& genre() const { return genre_; }
    const std::u16string& stationUrl() const { return stationUrl_; }
    int kbps() const { return kbps_; }
    u32 metaInterval() const { return metaInterval_; }

private:
    ShoutcastParse fail(const WChar* error);
    ShoutcastParse byte(const u8* data, size_t length, size_t at);
    ShoutcastParse headerLine();
    ShoutcastParse headersComplete();

    std::u16string host_;
    int state_ = ShoutcastRequestSent;
    const WChar* error_ = nullptr;
    std::string word_;
    std::string code_;
    std::string reason_;
    std::string line_;
    bool statusLineEnd_ = false;
    std::u16string station_;
    std::u16string genre_;
    std::u16string stationUrl_;
    int kbps_ = 0;
    u32 metaInterval_ = 0;
};

// Text of a metadata block, up to its first zero byte: UTF-8 when the bytes are valid UTF-8, else Latin-1.
std::u16string ShoutcastMetadataText(const std::string& bytes);

enum class ShoutcastMetadataResult
{
    Ok,
    Unusual,     // not "StreamTitle='"
    NoTitleEnd,  // no "';StreamUrl='"
    NoUrlEnd,    // no closing quote of the URL
};

// Title and URL ("http://" put in front when it has no such scheme) of a metadata text; logs the
// failures and trailing data.
ShoutcastMetadataResult ShoutcastParseMetadata(const std::u16string& text, std::u16string* title, std::u16string* url);
