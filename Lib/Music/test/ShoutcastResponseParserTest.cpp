/*
 * Feeds byte strings to the parser of a stream server's answer, to the metadata functions and to
 * the playlist parser, and checks results, error texts and log lines. Both parsers keep their
 * state between calls of feed(), so each case gets a new one and some tests cut the input into
 * small pieces. The response parser says after each feed whether it needs more, is done or has
 * failed, and how many bytes it took. The playlist parser is asked through failed() and, once the
 * input has ended, finish().
 */
#include "Music/ShoutcastResponseParser.h"
#include "HttpTestSupport.h"
#include "Music/ShoutcastPlaylistParser.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {
ShoutcastParse Feed(ShoutcastResponseParser& parser, const std::string& bytes, size_t* consumed)
{
    return parser.feed(reinterpret_cast<const u8*>(bytes.data()), bytes.size(), consumed);
}

TEST(ShoutcastResponseParser, StatusLinesAndHeaders)
{
    const std::string good = "Content-Type: audio/mpeg\r\nicy-metaint: 16000\r\n";
    struct Case
    {
        std::string answer;
        ShoutcastParse result;
        std::string error;
    };
    // Neighbouring cases mark the limits. A bitrate of 56 or 200 passes, 55 and 256 do not, and an
    // answer without icy-br fails as too low. The protocol word may have four characters (RTSP,
    // ICYX), the code three digits, the reason 30 characters. A header line may have 191
    // characters: "x-a: " is 5, so 186 more fit and 187 do not. A header name may have 189; 190 is
    // refused although the line is just 191 long. More means that the blank line has not come yet.
    const Case cases[] = {
        {"ICY 200 OK\r\nicy-br: 128\r\n" + good + "\r\n", ShoutcastParse::Done, ""},
        {"ICY 200 OK\r\nicy-br:56\r\n\r\n", ShoutcastParse::Done, ""},
        {"ICY 200 OK\r\nicy-br:200\r\n\r\n", ShoutcastParse::Done, ""},
        {"ICY 200 OK\r\nicy-br: 32\r\n" + good + "\r\n", ShoutcastParse::Failed, "bitrate too low"},
        {"ICY 200 OK\r\nicy-br: 55\r\n\r\n", ShoutcastParse::Failed, "bitrate too low"},
        {"ICY 200 OK\r\nicy-br: 256\r\n" + good + "\r\n", ShoutcastParse::Failed, "bitrate too high"},
        {"ICY 200 OK\r\n\r\n", ShoutcastParse::Failed, "bitrate too low"},
        {"HTTP/1.0 200 OK\r\n\r\n", ShoutcastParse::Failed, "attempted to stream from HTTP server"},
        {"RTSP/1.0 200 OK\r\n\r\n", ShoutcastParse::Failed, "attempted to stream from non-Shoutcast server"},
        {"ICYX 200 OK\r\n", ShoutcastParse::Failed, "attempted to stream from non-Shoutcast server"},
        {"ICYXY 200 OK\r\n", ShoutcastParse::Failed, "protocol too long"},
        {"ICY 400 Server Full\r\n\r\n", ShoutcastParse::Failed, "server full"},
        {"ICY 401 Service Unavailable\r\n\r\n", ShoutcastParse::Failed, "stream not available"},
        {"ICY 404 Resource Not Found\r\n\r\n", ShoutcastParse::Failed, "invalid stream"},
        {"ICY 302 Found\r\n\r\n", ShoutcastParse::Failed, "invalid ICY code"},
        {"ICY 2000 OK\r\n\r\n", ShoutcastParse::Failed, "response code too long"},
        {"ICY 200 " + std::string(31, 'r') + "\r\n", ShoutcastParse::Failed, "unusually long ICY 'reason'"},
        {"ICY 200 " + std::string(30, 'r') + "\r\nicy-br:128\r\n\r\n", ShoutcastParse::Done, ""},
        {"ICY 200 OK\r\nx-a: " + std::string(186, 'h') + "\r\n", ShoutcastParse::More, ""},
        {"ICY 200 OK\r\nx-a: " + std::string(187, 'h') + "\r\n", ShoutcastParse::Failed,
         "unusually long header encountered"},
        {"ICY 200 OK\r\nno colon here\r\n", ShoutcastParse::Failed, "bad header found"},
        {"ICY 200 OK\r\n" + std::string(190, 'k') + ":\r\n", ShoutcastParse::Failed, "bad header found"},
        {"ICY 200 OK\r\n" + std::string(189, 'k') + ":\r\n", ShoutcastParse::More, ""},
        {"ICY 200 OK\r\nContent-Type: application/ogg\r\n", ShoutcastParse::Failed, "non-MPEG content type"},
        {"ICY 200 OK\r\nicy-pub: 0\r\nicy-br: 128\r\n\r\n", ShoutcastParse::Done, ""},
    };
    for (const Case& c : cases) {
        ShoutcastResponseParser parser(u"127.0.0.1");
        size_t consumed = 0;
        EXPECT_EQ(Feed(parser, c.answer, &consumed), c.result) << c.answer;
        if (c.result == ShoutcastParse::Failed) {
            EXPECT_EQ(Narrow(parser.error()), c.error) << c.answer;
        }
        // Done comes with the blank line, where these answers end, so everything must be consumed.
        // A failure can come earlier, so the count is not compared for it.
        if (c.result == ShoutcastParse::Done) {
            EXPECT_EQ(consumed, c.answer.size()) << c.answer;
        }
    }
}

TEST(ShoutcastResponseParser, HeadersAreKeptAndTheAudioAfterThemIsLeft)
{
    TestLogCapture log(u"Music");
    ShoutcastResponseParser parser(u"radio.example");
    const std::string head = "ICY 200 OK\r\nicy-notice1: <BR>hello\r\nicy-name: Station One\r\nicy-genre:Jazz\r\n"
                             "icy-url: http://radio.example/\r\nicy-pub: 0\r\nicy-metaint: 8192\r\nicy-br: 128\r\n"
                             "icy-irc: #x\r\nicy-description: d\r\nServer: test\r\nContent-Type: audio/mpeg\r\n\r\n";
    const std::string answer = head + "\xFF\xFB audio";
    // One byte at a time, as it may arrive.
    size_t used = 0;
    ShoutcastParse result = ShoutcastParse::More;
    // The loop stops at Done, so a byte beyond the blank line would only be fed if the parser
    // reported too late. used then equals the length of head, and the audio is left to the caller.
    for (size_t i = 0; i < answer.size() && result == ShoutcastParse::More; ++i) {
        size_t consumed = 0;
        result = Feed(parser, answer.substr(i, 1), &consumed);
        used += consumed;
    }
    ASSERT_EQ(result, ShoutcastParse::Done);
    EXPECT_EQ(used, head.size());
    EXPECT_EQ(parser.station(), u"Station One");
    EXPECT_EQ(parser.genre(), u"Jazz");
    EXPECT_EQ(parser.stationUrl(), u"http://radio.example/");
    EXPECT_EQ(parser.kbps(), 128);
    EXPECT_EQ(parser.metaInterval(), 8192u);
    EXPECT_EQ(parser.state(), ShoutcastStreaming);
    // Headers are logged by kind: a notice at 5, an unknown icy- header at 4, an unknown other
    // header at 3, while icy-irc is dropped without a line. A 0 in icy-pub gives a line but does
    // not refuse the stream.
    EXPECT_TRUE(log.has(u"ShoutcastDecoder: ICY notice: <BR>hello\n", 5));
    EXPECT_TRUE(log.has(u"ShoutcastDecoder: stream radio.example is not public, streaming anyhow\n", 4));
    EXPECT_TRUE(log.has(u"Extra ICY data: key 'icy-description' value 'd'\n", 4));
    EXPECT_TRUE(log.has(u"Extra non-ICY data: key 'Server' value 'test'\n", 3));
    EXPECT_FALSE(log.contains(u"icy-irc"));
    EXPECT_TRUE(log.has(u"ShoutcastDecoder: headers complete, starting 128 kbps stream of radio.example\n", 3));
}

TEST(ShoutcastResponseParser, OutsideBytesInLogLinesAreArgumentsAndOnlyPrintable)
{
    TestLogCapture log(u"Music");
    ShoutcastResponseParser parser(u"h");
    size_t consumed = 0;
    // Used as a format string, %s%n would reach for arguments that do not exist; passed as an
    // argument it comes out as plain text. The control bytes 01 and 7F are dropped, and the slash
    // splits HTTP from 1.0.
    ASSERT_EQ(Feed(parser, "HTTP/1.0 %s%n\x01\x7F OK\r\n", &consumed), ShoutcastParse::Failed);
    EXPECT_TRUE(log.has(u"ShoutcastDecoder: response from request to h was HTTP 1.0 %s%n OK\n", 3));
}

TEST(ShoutcastMetadata, TitlesAndUrls)
{
    struct Case
    {
        std::u16string text;
        ShoutcastMetadataResult result;
        std::u16string title;
        std::u16string url;
    };
    const Case cases[] = {
        {u"StreamTitle='Song';StreamUrl='';", ShoutcastMetadataResult::Ok, u"Song", u"http://"},
        {u"StreamTitle='Song';StreamUrl='http://a/b';", ShoutcastMetadataResult::Ok, u"Song", u"http://a/b"},
        {u"StreamTitle='Song';StreamUrl='radio.example/now';", ShoutcastMetadataResult::Ok, u"Song",
         u"http://radio.example/now"},
        {u"StreamTitle='It''s';StreamUrl='';", ShoutcastMetadataResult::Ok, u"It''s", u"http://"},
        {u"StreamTitle='Song';", ShoutcastMetadataResult::NoTitleEnd, u"", u""},
        {u"StreamTitle='Song';StreamUrl='open", ShoutcastMetadataResult::NoUrlEnd, u"", u""},
        {u"Title='Song';StreamUrl='';", ShoutcastMetadataResult::Unusual, u"", u""},
        {u"", ShoutcastMetadataResult::Unusual, u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string title;
        std::u16string url;
        EXPECT_EQ(ShoutcastParseMetadata(c.text, &title, &url), c.result) << Narrow(c.text);
        EXPECT_EQ(title, c.title) << Narrow(c.text);
        EXPECT_EQ(url, c.url) << Narrow(c.text);
    }
}

TEST(ShoutcastMetadata, TrailingDataIsLoggedAndIgnored)
{
    TestLogCapture log(u"Music");
    std::u16string title;
    std::u16string url;
    EXPECT_EQ(ShoutcastParseMetadata(u"StreamTitle='A';StreamUrl='';x", &title, &url), ShoutcastMetadataResult::Ok);
    EXPECT_TRUE(log.has(u"tag=c711b38a ShoutcastDecoder: unexpected trailing data in metadata!\n", 2));
    EXPECT_EQ(title, u"A");
}

TEST(ShoutcastMetadata, TextIsUtf8WhenValidElseLatin1AndEndsAtItsPadding)
{
    // C3 A9 and E2 98 95 are valid UTF-8 for U+00E9 and U+2615. A lone E9 would open a three-byte
    // sequence that does not follow, so the text is read as Latin-1, where E9 is U+00E9.
    EXPECT_EQ(ShoutcastMetadataText("Caf\xC3\xA9 \xE2\x98\x95"), u"Caf\u00E9 \u2615");
    EXPECT_EQ(ShoutcastMetadataText("Caf\xE9"), u"Caf\u00E9");
    // The length is given because a string built from the bare literal would end at the first zero
    // and hold no padding.
    EXPECT_EQ(ShoutcastMetadataText(std::string("A\0\0\0", 4)), u"A");
    EXPECT_EQ(ShoutcastMetadataText(""), u"");
}

// --- The playlist ------------------------------------------------------------------------------

struct PlaylistResult
{
    bool complete = false;
    std::vector<std::string> entries;  // "-" for an entry without URL
};

// Parses text in pieces of the given size; 0 means all of it in one feed. The entries are
// collected even after a failure, so a case can check what had been read up to then.
PlaylistResult ParsePlaylist(const std::string& text, size_t piece = 0)
{
    ShoutcastPlaylistParser parser;
    if (piece == 0)
        piece = text.size() + 1;
    for (size_t at = 0; at < text.size() && !parser.failed(); at += piece)
        parser.feed(reinterpret_cast<const u8*>(text.data() + at), std::min(piece, text.size() - at));
    PlaylistResult result;
    result.complete = !parser.failed() && parser.finish();
    for (const auto& e : parser.entries())
        result.entries.push_back(e ? Narrow(*e) : "-");
    return result;
}

std::string Entries(int count, int listed)
{
    std::string text = "[playlist]\nnumberofentries=" + std::to_string(count) + "\n";
    for (int i = 1; i <= listed; ++i)
        text += "File" + std::to_string(i) + "=http://s/" + std::to_string(i) + "\nTitle" + std::to_string(i) +
                "=T\nLength" + std::to_string(i) + "=-1\n";
    return text + "Version=2\n";
}

TEST(ShoutcastPlaylistParser, Playlists)
{
    struct Case
    {
        std::string text;
        bool complete;
        std::vector<std::string> entries;
    };
    // The slots are made as soon as the count is known, so a refused File2 line still leaves one
    // entry without URL. A line counts only with its newline: a final Version=2 without one leaves
    // the playlist incomplete, while unterminated text behind Version does no harm. Lines such as
    // foo and noise are passed over. The empty list beside fifty entries means not compared.
    const Case cases[] = {
        {Entries(3, 3), true, {"http://s/1", "http://s/2", "http://s/3"}},
        {Entries(1, 1), true, {"http://s/1"}},
        {Entries(50, 50), true, {}},
        {Entries(2, 1), true, {"http://s/1", "-"}},
        {"[playlist]\r\nnumberofentries=1\r\nFile1=http://s/1\r\nTitle1=T\r\nLength1=-1\r\nVersion=2\r\n", false, {}},
        {"[playlist]\nnumberofentries=51\n", false, {}},
        {"[playlist]\nnumberofentries=0\n", false, {}},
        {"[playlist]\nnumberofentries=-1\n", false, {}},
        {"[playlist]\nentries=1\n", false, {}},
        {"[playlist]\nnumberofentries=1\nFile1=u\nTitle1=T\nLength1=5\nVersion=2\n", false, {"u"}},
        {"[playlist]\nnumberofentries=1\nFile2=u\n", false, {"-"}},
        {"[playlist]\nnumberofentries=1\nFile1u\n", false, {"-"}},
        {"[playlist]\nnumberofentries=1\nFile1=u\nName1=T\n", false, {"u"}},
        {"[playlist]\nnumberofentries=1\nFile1=u\nTitle2=T\n", false, {"u"}},
        {"[playlist]\nnumberofentries=1\nFile1=u\nTitle1=T\nLength1=-1\n", false, {"u"}},
        {Entries(1, 1) + "extra line\n", true, {"http://s/1"}},
        {"[playlist]\nnumberofentries=1\nfoo\nFile1=u\nTitle1=T\nLength1=-1\nnoise\nVersion=2\n", true, {"u"}},
        {Entries(1, 1) + "unterminated", true, {"http://s/1"}},
        {"[playlist]\nnumberofentries=1\nFile1=u\nTitle1=T\nLength1=-1\nVersion=2", false, {"u"}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        // Whole, byte by byte and in sevens: lines then straddle feeds at different places, and
        // the result must not depend on it.
        for (size_t piece : {size_t(0), size_t(1), size_t(7)}) {
            const PlaylistResult r = ParsePlaylist(c.text, piece);
            EXPECT_EQ(r.complete, c.complete) << c.text << " piece " << piece;
            if (!c.entries.empty()) {
                EXPECT_EQ(r.entries, c.entries) << c.text;
            }
        }
    }
}

TEST(ShoutcastPlaylistParser, LongLinesAreCutAndAZeroByteEndsItsPiece)
{
    const std::string url = "http://s/" + std::string(600, 'a');
    const PlaylistResult longLine =
        ParsePlaylist("[playlist]\nnumberofentries=1\nFile1=" + url + "\nTitle1=T\nLength1=-1\nVersion=2\n");
    ASSERT_TRUE(longLine.complete);
    // A line keeps 500 characters. Six of them are File1=, so 494 of the 609 in the URL remain.
    // The rest of the line is dropped without disturbing the Title1 line after it.
    EXPECT_EQ(longLine.entries[0].size(), 500u - 6);

    ShoutcastPlaylistParser parser;
    // The explicit length 20 (11 for the first line, 1 for the zero byte, 8 for the rest) keeps
    // the zero inside the string. The bytes behind it are lost with their piece, and the next feed
    // goes on after [playlist].
    const std::string first("[playlist]\n\0ignored\n", 20);
    const std::string second = "numberofentries=1\nFile1=u\nTitle1=T\nLength1=-1\nVersion=2\n";
    parser.feed(reinterpret_cast<const u8*>(first.data()), first.size());
    parser.feed(reinterpret_cast<const u8*>(second.data()), second.size());
    EXPECT_TRUE(parser.finish());
}

TEST(ShoutcastPlaylistParser, FailuresAreLoggedWithTheirTexts)
{
    struct Case
    {
        std::string text;
        std::u16string line;
        int priority;
    };
    // The last case breaks no rule line by line; only finish() can tell that the input is too
    // short. An empty playlist and text behind Version are logged at 3, success at 4, the other
    // refusals at 2.
    const Case cases[] = {
        {"[playlist]\r\n", u"tag=c8e6631b ShoutcastPlaylistDecoder: Not a shoutcast playlist!\n", 2},
        {"[playlist]\nnumberofentries=51\n", u"tag=10d255fc ShoutcastPlaylistDecoder: Unusual number of entries 51!\n",
         2},
        {"[playlist]\nnumberofentries=0\n", u"ShoutcastPlaylistDecoder: playlist has no entries, aborting!\n", 3},
        {"[playlist]\nnumberofentries=1\nFile1=u\nTitle1=T\nLength1=5\n",
         u"tag=a5c2897d ShoutcastPlaylistDecoder: was expecting length of -1, found length of 5!\n", 2},
        {"[playlist]\nnumberofentries=1\nFile3=u\n",
         u"tag=bd907063 ShoutcastPlaylistDecoder: expecting File1, found: File3=u\n", 2},
        {Entries(1, 1) + "more\n",
         u"tag=bcc904e7 ShoutcastPlaylistDecoder: found unexpected line beyond Version line: more\n", 3},
        {Entries(1, 1), u"ShoutcastPlaylistDecoder: successfully parsed 1 URLs\n", 4},
        {"[playlist]\n",
         u"tag=8e9b7e56 ShoutcastPlaylistDecoder: incomplete playlist received from server (show log5 "
         u"for details).\n",
         2},
    };
    for (const Case& c : cases) {
        TestLogCapture log(u"Music");
        ParsePlaylist(c.text);
        EXPECT_TRUE(log.has(c.line, c.priority)) << c.text;
    }
}
}  // namespace
