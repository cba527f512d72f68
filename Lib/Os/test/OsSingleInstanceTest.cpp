// The single-instance socket: the frame reader's bounds, the per-user path rules, the server's
// answers, and the refusals of another user's peer, an oversized frame and a second server.
#include "Os/OsEnvironment.h"
#include "Os/OsSingleInstance.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Builds the 20-byte frame header by hand, five numbers with the lowest byte first, so the writer
// is checked against an independent encoding. 0x4050 becomes 50 40 00 00. The topic is counted in
// 16-bit units, the command in bytes.
std::string Header(u32 magic, u32 type, u32 format, u32 topic, u32 command)
{
    std::string out;
    for (u32 v : {magic, type, format, topic, command})
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

TEST(OsSingleInstanceFrame, WrittenFramesReadBackAndBoundsAreEnforced)
{
    OsSingleInstanceFrame frame;
    frame.type = 0x4050;
    frame.format = OsSingleInstanceFormatUnicode;
    frame.topic = u"System";
    // The explicit length keeps the zeros inside the command; a plain literal would end after the
    // "o".
    frame.command = std::string("o\0p\0", 4);
    std::string bytes;
    ASSERT_TRUE(OsSingleInstanceWriteFrame(frame, &bytes));
    EXPECT_EQ(bytes.substr(0, 20), Header(OsSingleInstanceMagic, 0x4050, 13, 6, 4));
    // The header, six topic units of two bytes each, and four command bytes: 36 in all.
    EXPECT_EQ(bytes.size(), 20u + 12u + 4u);

    // Every prefix is incomplete; the whole frame reads back.
    OsSingleInstanceFrame back;
    size_t used = 0;
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(OsSingleInstanceParse::Incomplete, OsSingleInstanceReadFrame(bytes.data(), n, &back, &used)) << n;
    ASSERT_EQ(OsSingleInstanceParse::Complete, OsSingleInstanceReadFrame(bytes.data(), bytes.size(), &back, &used));
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(back.type, 0x4050u);
    EXPECT_EQ(back.format, 13u);
    EXPECT_EQ(back.topic, u"System");
    EXPECT_EQ(back.command, frame.command);

    struct Case
    {
        const char* what;
        std::string header;
    };
    // These are headers without a body, so each must be refused from its numbers alone. A reader
    // that waited for the body first would answer Incomplete.
    const Case refused[] = {
        {"wrong magic", Header(0x12345678u, 0x4050, 1, 0, 0)},
        {"unknown format", Header(OsSingleInstanceMagic, 0x4050, 2, 0, 0)},
        {"topic of 201 units", Header(OsSingleInstanceMagic, 0x4050, 1, 201, 0)},
        {"command of 1,025 bytes", Header(OsSingleInstanceMagic, 0x4050, 1, 0, 1025)},
        {"odd Unicode command", Header(OsSingleInstanceMagic, 0x4050, 13, 0, 3)},
    };
    for (const Case& c : refused)
        EXPECT_EQ(OsSingleInstanceParse::Refused,
                  OsSingleInstanceReadFrame(c.header.data(), c.header.size(), &back, &used))
            << c.what;
    // The first four bytes are enough to refuse a stranger, well before a full header has come.
    EXPECT_EQ(OsSingleInstanceParse::Refused, OsSingleInstanceReadFrame("XXXX", 4, &back, &used));
    // Both lengths are exactly at their limits, so the header passes and only the body is awaited.
    const std::string limits = Header(OsSingleInstanceMagic, 0x4050, 1, 200, 1024);
    EXPECT_EQ(OsSingleInstanceParse::Incomplete, OsSingleInstanceReadFrame(limits.data(), limits.size(), &back, &used));

    frame.command.assign(1025, 'a');
    // An odd length is also wrong for Unicode, so the text format leaves the size as the only
    // reason to fail.
    frame.format = OsSingleInstanceFormatText;
    EXPECT_FALSE(OsSingleInstanceWriteFrame(frame, &bytes));
    // Back at its limit, the command is valid again and the topic alone is too long.
    frame.command.assign(1024, 'a');
    frame.topic.assign(201, u'x');
    EXPECT_FALSE(OsSingleInstanceWriteFrame(frame, &bytes));
}

// Keeps what the server reports. A test waits in OsSingleInstanceSend while the server calls this
// object, so the calls come from another thread and the lists are filled under the mutex.
class Recorder final : public PixOsSingleInstanceSink
{
public:
    // The number returned here is what the sender receives as its answer.
    u32 onFrame(const OsSingleInstanceFrame& frame) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        frames.push_back(frame);
        return answer;
    }
    void onRefused(const char* reason) override
    {
        std::lock_guard<std::mutex> hold(mutex);
        // Stored as a string of its own, so the reason need not outlive the call.
        refusals.push_back(reason);
    }
    std::mutex mutex;
    std::vector<OsSingleInstanceFrame> frames;
    std::vector<std::string> refusals;
    u32 answer = 0x8000;
};

class OsSingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep runs apart. The test's name becomes part of the socket
        // path, and Linux allows 108 bytes for that, so a very long test name would make listening
        // fail.
        folder_ = fs::temp_directory_path() / ("zamta-si-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "run");
        OsSetenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str());
    }
    void TearDown() override
    {
        // The expected uid is shared by the whole process. It is put back here too, in case a
        // failed assertion ended the test before its own reset.
        OsSingleInstanceSetExpectedUid(-1);
        OsUnsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(folder_);
    }
    fs::path folder_;
};

TEST_F(OsSingleInstanceTest, PathsFollowTheRuntimeFolderElseAPrivateCacheFolder)
{
    std::string path;
    ASSERT_TRUE(OsSingleInstancePath("ZamtaIM", &path));
    EXPECT_EQ(path, (folder_ / "run" / "ZamtaIM.sock").string());
    // The name becomes a file name, so separators and dots that could lead out of the folder are
    // rejected.
    for (const char* bad : {"", "a/b", "..", "a b", "x\\y"})
        EXPECT_FALSE(OsSingleInstancePath(bad, &path)) << bad;

    OsUnsetenv("XDG_RUNTIME_DIR");
    OsSetenv("XDG_CACHE_HOME", (folder_ / "cache").c_str());
    // The cache folder does not exist yet; asking for the path creates it.
    ASSERT_TRUE(OsSingleInstancePath("Zamta", &path));
    EXPECT_EQ(path, (folder_ / "cache" / "ZamtaWorks" / "Zamta.sock").string());
    struct stat st;
    ASSERT_EQ(0, ::stat((folder_ / "cache" / "ZamtaWorks").c_str(), &st));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    OsUnsetenv("XDG_CACHE_HOME");

    // Too long for a socket address.
    OsSetenv("XDG_RUNTIME_DIR", (folder_ / std::string(120, 'x')).c_str());
    // The folder exists, so the failure can only come from the length: its last component alone is
    // longer than a socket address can hold.
    fs::create_directories(folder_ / std::string(120, 'x'));
    EXPECT_FALSE(OsSingleInstancePath("Zamta", &path));
}

TEST_F(OsSingleInstanceTest, AFrameGetsItsAnswerAndTheSocketIsPrivate)
{
    Recorder recorder;
    OsSingleInstanceServer* server = OsSingleInstanceListen("ZamtaTest", &recorder);
    ASSERT_NE(server, nullptr) << std::strerror(errno);
    struct stat st;
    ASSERT_EQ(0, ::stat((folder_ / "run" / "ZamtaTest.sock").c_str(), &st));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A second server for the same name is refused while the first serves.
    Recorder other;
    // A refused second server must leave the first one's socket in place, as the exchange below
    // shows.
    EXPECT_EQ(OsSingleInstanceListen("ZamtaTest", &other), nullptr);
    EXPECT_EQ(errno, EADDRINUSE);

    OsSingleInstanceFrame frame;
    frame.type = 0x4050;
    frame.format = OsSingleInstanceFormatText;
    frame.topic = u"System";
    frame.command = "open: /tmp/a.zlg";
    u32 answer = 0;
    ASSERT_EQ(0, OsSingleInstanceSend("ZamtaTest", frame, &answer, 5000)) << std::strerror(errno);
    EXPECT_EQ(answer, 0x8000u);
    // Checked with ASSERT because the next lines index the list.
    ASSERT_EQ(recorder.frames.size(), 1u);
    EXPECT_EQ(recorder.frames[0].command, "open: /tmp/a.zlg");
    EXPECT_EQ(recorder.frames[0].topic, u"System");
    // The second server's probe connected and sent nothing.
    EXPECT_EQ(recorder.refusals, std::vector<std::string>{"the connection ended before its frame"});

    OsSingleInstanceStop(server);
    EXPECT_FALSE(fs::exists(folder_ / "run" / "ZamtaTest.sock"));
    EXPECT_EQ(-1, OsSingleInstanceSend("ZamtaTest", frame, &answer, 1000));
    // ENOENT if the socket file is gone, ECONNREFUSED if one is there without a listener.
    EXPECT_TRUE(errno == ENOENT || errno == ECONNREFUSED) << errno;
}

TEST_F(OsSingleInstanceTest, AFileLeftByAnEndedServerIsReplaced)
{
    // A bound socket whose process no longer listens.
    const std::string path = (folder_ / "run" / "ZamtaTest.sock").string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    // Binding creates the file and closing the descriptor does not remove it. A plain bind to that
    // path would now fail, so the server has to recognise that nobody answers there and replace
    // the file.
    ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    ::close(fd);
    Recorder recorder;
    OsSingleInstanceServer* server = OsSingleInstanceListen("ZamtaTest", &recorder);
    ASSERT_NE(server, nullptr) << std::strerror(errno);
    OsSingleInstanceStop(server);
}

TEST_F(OsSingleInstanceTest, AnotherUsersPeerAndAnOversizedFrameAreRefused)
{
    Recorder recorder;
    // The last argument is the read time, kept short so that the idle peer below is dropped soon.
    OsSingleInstanceServer* server = OsSingleInstanceListen("ZamtaTest", &recorder, 500);
    ASSERT_NE(server, nullptr);
    OsSingleInstanceFrame frame;
    frame.type = 0x4050;
    frame.format = OsSingleInstanceFormatText;
    frame.command = "open: /tmp/a.zlg";
    u32 answer = 0;

    // The peer's uid is not the one expected: closed without an answer, never handed on.
    OsSingleInstanceSetExpectedUid(static_cast<long long>(::getuid()) + 1);
    EXPECT_EQ(-1, OsSingleInstanceSend("ZamtaTest", frame, &answer, 5000));
    // Goes back before the hand-made connections; otherwise they would be refused for their user
    // and never reach the frame checks.
    OsSingleInstanceSetExpectedUid(-1);

    // A header announcing more than the bounds: refused as soon as it is read.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The socket is driven by hand because the frame writer itself refuses a command this long.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (folder_ / "run" / "ZamtaTest.sock").c_str());
    ASSERT_EQ(0, ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
    std::string big = Header(OsSingleInstanceMagic, 0x4050, 1, 0, 4096) + std::string(4096, 'a');
    ::send(fd, big.data(), big.size(), MSG_NOSIGNAL);
    char reply[4];
    // Zero is an orderly close. A close with sent bytes still unread can show up as a reset, -1,
    // so both count.
    EXPECT_LE(::recv(fd, reply, sizeof reply, 0), 0);  // closed, no answer
    ::close(fd);

    // A peer that sends nothing is dropped after the read time.
    const int idle = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(0, ::connect(idle, reinterpret_cast<sockaddr*>(&address), sizeof address));
    // Blocks until the server gives up on the connection.
    EXPECT_LE(::recv(idle, reply, sizeof reply, 0), 0);
    ::close(idle);

    // Stopped before the lists are examined, since they are read here without the mutex.
    OsSingleInstanceStop(server);
    EXPECT_TRUE(recorder.frames.empty());
    // The three clients came one after another, so their reasons stand in that order.
    ASSERT_EQ(recorder.refusals.size(), 3u);
    EXPECT_EQ(recorder.refusals[0], "the peer belongs to another user");
    EXPECT_EQ(recorder.refusals[1], "the frame is malformed or beyond its bounds");
    EXPECT_EQ(recorder.refusals[2], "the frame did not arrive in time");
}

}  // namespace
