/*
 * Drives one download stream at a time from start to release, with a recording requester and a
 * recording bind status in place of the real ones. The fixture classifies a URL against port 4000
 * and starts a stream on it; the test then plays the answering side by calling one of the stream's
 * answer or failure methods, and the status keeps the callbacks as text in the order they came.
 * Releases after the end wait on the virtual queue, so time passes only when a test advances it.
 */
#include "UiWin32/FancyStream.h"

#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Narrow(const WChar* text)
{
    // A null text gives an empty string, and each unit of 0x80 or above becomes one question mark.
    std::string out;
    for (; text != nullptr && *text != 0; ++text)
        out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

class Requester final : public PiFancyRequester
{
public:
    // Set to false before a start to have the request refused, which makes the stream's start
    // return null.
    bool starts = true;
    std::vector<FancyMonikerUrl> started;
    FancyStream* stream = nullptr;
    int cancelled = 0;
    bool startRequest(const FancyMonikerUrl& url, FancyStream* s) override
    {
        // A refused request is recorded too, so NotStarted finds one entry although no stream came
        // of it.
        started.push_back(url);
        stream = s;
        return starts;
    }
    void cancelRequest(FancyStream*) override { ++cancelled; }
};

class Status final : public PiFancyBindStatus
{
public:
    std::vector<std::string> calls;
    void onProgress(u32 progress, u32 max, u32 code, const WChar* text) override
    {
        // A null text is written as (none), which keeps it apart from an empty one.
        calls.push_back("progress " + std::to_string(progress) + "/" + std::to_string(max) + " " +
                        std::to_string(code) + " " + (text != nullptr ? Narrow(text) : "(none)"));
    }
    void onDataAvailable(u32 flags, u32 size, u32 format, FancyStream*) override
    {
        calls.push_back("data " + std::to_string(flags) + " " + std::to_string(size) + " " + std::to_string(format));
    }
    void onStopBinding(u32 result, const WChar*) override { calls.push_back("stop " + std::to_string(result)); }
};

class FancyStreamTest : public ::testing::Test
{
protected:
    Requester requester;
    Status status;
    VirtualQueue queue;

    FancyStream* start(const std::u16string& url)
    {
        return FancyStream::start(FancyMonikerUrl::classify(url, 4000, true), &requester, &status, queue.queue());
    }
    std::string readAll(FancyStream* s, u32 chunk)
    {
        std::string out;
        // The chunk passed in must not exceed these 64 bytes.
        u8 buffer[64];
        u32 done = 0;
        // Bytes are kept only from reads that return SOk, so a short last read has to return SOk
        // as well: 45 bytes in chunks of 7 are six full reads and one of 3.
        while (s->read(buffer, chunk, &done) == FancyStream::SOk)
            out.append(reinterpret_cast<char*>(buffer), done);
        return out;
    }
};

TEST_F(FancyStreamTest, ServiceAnswerIsXmlText)
{
    FancyStream* s = start(u"http://127.0.0.1:4000/chat/send?to=7");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(requester.started.size(), 1u);
    EXPECT_EQ(requester.started[0].service, u"chat");
    EXPECT_TRUE(requester.started[0].hostNamed);
    s->onServiceAnswer("<ok/>");
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
    // The answer gains a header in front and a zero byte behind, both counted: 39 + 5 + 1 = 45, so
    // the progress line reads 45/45.
    const std::string expected = header + "<ok/>" + std::string(1, '\0');
    const std::string n = std::to_string(expected.size());
    EXPECT_EQ(status.calls, (std::vector<std::string>{"progress 0/0 2 127.0.0.1", "progress 0/0 11 (none)",
                                                      "progress " + n + "/" + n + " 13 text/xml", "data 13 " + n + " 1",
                                                      "stop 0"}));
    EXPECT_EQ(readAll(s, 7), expected);
    EXPECT_EQ(s->references(), 2);
    s->release();  // the player's reference
    queue.advance(0.05);
    EXPECT_TRUE(s->releasePending());
    queue.advance(0.05);  // 0.1 s after the end the stream goes (the sanitizer build sees it freed)
}

TEST_F(FancyStreamTest, ResourceBytesUnchanged)
{
    FancyStream* s = start(u"http://localhost:4000/rEsOuRcEs/a.bin");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(requester.started[0].command, u"/rEsOuRcEs/a.bin");
    // The length is given because the first byte is zero, where a plain literal would end.
    const std::string bytes("\x00\x01\xff", 3);
    s->onResourceAnswer(bytes);
    EXPECT_EQ(status.calls[2], "progress 3/3 13 application/octet-stream");
    EXPECT_EQ(status.calls[3], "data 13 3 49408");
    EXPECT_EQ(readAll(s, 64), bytes);
    s->release();
    queue.advance(0.2);
}

// Reads after the end schedule one release; an abort does the same.
TEST_F(FancyStreamTest, OneReleaseEvent)
{
    FancyStream* s = start(u"http://127.0.0.1:4000/svc");
    s->onServiceAnswer("x");
    readAll(s, 64);
    ASSERT_TRUE(s->releasePending());
    u8 byte = 0;
    // Starts away from zero to prove that a read at the end resets it.
    u32 done = 7;
    EXPECT_EQ(s->read(&byte, 1, &done), FancyStream::SFalse);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(s->abort(), FancyStream::SOk);
    // The extra reference keeps the stream alive so its count can be read: 3 before the scheduled
    // release, 2 after it, and 1 if the abort had scheduled another.
    s->addRef();
    queue.advance(0.1);
    EXPECT_FALSE(s->releasePending());
    EXPECT_EQ(s->references(), 2);  // the notification's reference went once
    s->release();
    s->release();
}

// A failed request ends the binding with a failure code and is released like a finished one.
TEST_F(FancyStreamTest, FailureStopsTheBinding)
{
    FancyStream* s = start(u"http://127.0.0.1:4000/svc/cmd");
    s->onFailure();
    EXPECT_EQ(status.calls, (std::vector<std::string>{"stop " + std::to_string(FancyStream::DownloadFailure)}));
    EXPECT_TRUE(s->releasePending());
    s->addRef();
    queue.advance(0.1);
    EXPECT_EQ(s->references(), 2);
    s->release();
    s->release();
}

TEST_F(FancyStreamTest, NotStarted)
{
    TestLogCapture log(u"UiWin32");
    requester.starts = false;
    EXPECT_EQ(start(u"http://127.0.0.1:4000/svc/cmd"), nullptr);
    EXPECT_TRUE(log.has(u"FancyMoniker: There was no AvManClientFactory to make the request!", 3));
    // With the requester willing again, a null can only come from the URL: the foreign host and
    // the path with two dots are turned away before the request, so the count stays at one.
    requester.starts = true;
    EXPECT_EQ(start(u"http://example.com/a"), nullptr);
    EXPECT_EQ(start(u"http://127.0.0.1:4000/Resources/../x"), nullptr);
    EXPECT_EQ(requester.started.size(), 1u);
    // A stream dropped before its answer cancels the request.
    FancyStream* s = start(u"http://127.0.0.1:4000/svc/cmd");
    s->release();
    EXPECT_EQ(requester.cancelled, 1);
}

}  // namespace
