// The single-instance callback: every transaction type with its log lines and answer, the
// conversion of text and Unicode-text commands, the 1,024-byte cut, and a frame over the real
// socket reaching the receiver on the main loop's thread.
#include "EventApi/PoEventScheduler.h"
#include "Fid/Fid.h"
#include "Os/OsClock.h"
#include "Os/OsEnvironment.h"
#include "Os/OsSingleInstance.h"
#include "UiWin32/Win32Dde.h"
#include "UiWin32/Win32Entry.h"
#include "UiWin32/Win32EventLoop.h"
#include "UiWin32/Win32SingleInstance.h"

#include "NarrowText.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Registers itself on construction and clears the registration on destruction, so callbacks reach
// it for as long as the object lives. The three vectors grow together: the same index in each
// describes the same message.
class RecordingReceiver final : public PixWin32DdeReceiver
{
public:
    RecordingReceiver() { SetWin32DdeReceiver(this); }
    // Clears the slot instead of restoring an earlier receiver, so two of these must not overlap
    // in one test.
    ~RecordingReceiver() { SetWin32DdeReceiver(nullptr); }
    bool onWin32DdeMessage(const Win32DdeMessage& message) override
    {
        types.push_back(message.type);
        topics.emplace_back(message.topic);
        commands.emplace_back(message.command);
        return handled;
    }
    // The answer given for the next message. A message is recorded before this is returned, so
    // refused ones are in the vectors too.
    bool handled = true;
    std::vector<u32> types;
    std::vector<std::u16string> topics;
    std::vector<std::u16string> commands;
};

struct TransactionCase
{
    u32 type;
    const char* line;  // the line after "DdeCallback: type %d, format %d"
    // The expected return value: 1, 0, or the address of the very data object passed to the
    // callback.
    enum
    {
        True,
        Zero,
        DataHandle,
    } result;
};

TEST(DdeCallback, EveryTransactionTypeLogsAndAnswersAsSpecified)
{
    // Execute is left out of this table because it logs a third line and its answer depends on the
    // receiver; it has its own loop below.
    const TransactionCase cases[] = {
        {XtypConnect, "XTYP_CONNECT: service ZamtaIM, topic System\n", TransactionCase::True},
        {XtypConnectConfirm, "  XTYP_CONNECT_CONFIRM, no action taken\n", TransactionCase::Zero},
        {XtypRegister, "  XTYP_REGISTER, no action taken\n", TransactionCase::Zero},
        {XtypDisconnect, "  XTYP_DISCONNECT, no action taken\n", TransactionCase::Zero},
        {XtypAdvStart, "  type: XTYP_ADVSTART\n", TransactionCase::DataHandle},
        {XtypAdvReq, "  type: XTYP_ADVREQ\n", TransactionCase::DataHandle},
        {XtypRequest, "  type: XTYP_REQUEST\n", TransactionCase::DataHandle},
        {XtypWildConnect, "  type: XTYP_WILDCONNECT\n", TransactionCase::DataHandle},
        {XtypAdvData, "  type: XTYP_ADVDATA\n", TransactionCase::DataHandle},
        {XtypPoke, "  type: XTYP_POKE\n", TransactionCase::DataHandle},
        {XtypError, "  type: XTYP_ERROR\n", TransactionCase::DataHandle},
        {XtypAdvStop, "  type: XTYP_ADVSTOP\n", TransactionCase::DataHandle},
        {XtypXactComplete, "  type: XTYP_XACT_COMPLETE\n", TransactionCase::DataHandle},
        {XtypUnregister, "  type: XTYP_UNREGISTER\n", TransactionCase::DataHandle},
        {XtypMonitor, "  type: XTYP_MONITOR\n", TransactionCase::DataHandle},
        {0x1234, "  type: unknown: 0x1234\n", TransactionCase::DataHandle},
    };
    RecordingReceiver receiver;
    const Win32DdeString topic{u"System"};
    const Win32DdeString service{u"ZamtaIM"};
    const Win32DdeData data{"x", 1};
    for (const TransactionCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A new capture for each case keeps the earlier cases' lines out, so the count of two is
        // exact.
        TestLogCapture log(u"UiWin32");
        const uintptr_t result = DdeCallback(c.type, 1, nullptr, &topic, &service, &data, 0, 0);
        const std::vector<std::string> lines = log.narrowLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "4 DdeCallback: type " + std::to_string(c.type) + ", format 1\n");
        EXPECT_EQ(lines[1], std::string("4 ") + c.line);
        switch (c.result) {
        case TransactionCase::True: EXPECT_EQ(result, 1u); break;
        case TransactionCase::Zero: EXPECT_EQ(result, 0u); break;
        // Compared as an address, not by content: a copy of the data with the same bytes would
        // fail.
        case TransactionCase::DataHandle: EXPECT_EQ(result, reinterpret_cast<uintptr_t>(&data)); break;
        }
    }
    // None of the types in the table may reach the receiver, although one is registered
    // throughout.
    EXPECT_TRUE(receiver.types.empty());

    // Execute: handled is acknowledged, not handled is busy; any topic is taken.
    for (const bool handled : {true, false}) {
        TestLogCapture log(u"UiWin32");
        receiver.handled = handled;
        const Win32DdeString otherTopic{u"AnyTopic"};
        // 16 is the length of the text without its terminating zero: 6 for "open: ", 5 for "/tmp/"
        // and 5 for "a.zlg".
        const Win32DdeData command{"open: /tmp/a.zlg", 16};
        const uintptr_t result = DdeCallback(XtypExecute, 1, nullptr, &otherTopic, &service, &command, 0, 0);
        EXPECT_EQ(result, handled ? 0x8000u : 0x4000u);
        const std::vector<std::string> lines = log.narrowLines();
        ASSERT_EQ(lines.size(), 3u);
        // 16464 is 0x4050, the value of XTYP_EXECUTE, printed in decimal.
        EXPECT_EQ(lines[0], "4 DdeCallback: type 16464, format 1\n");
        EXPECT_EQ(lines[1], "4 XTYP_EXECUTE: topic AnyTopic, command open: /tmp/a.zlg\n");
        EXPECT_EQ(lines[2], handled ? "4 DdeMessage handled, returning DDE_FACK\n"
                                    : "4 DdeMessage not handled, returning DDE_FBUSY\n");
    }
    // Both passes of the loop are recorded, the refused one included. This has to be an assertion
    // that stops the test, since the elements are indexed next.
    ASSERT_EQ(receiver.types, (std::vector<u32>{Win32DdeMessageExecute, Win32DdeMessageExecute}));
    EXPECT_EQ(receiver.topics[0], u"AnyTopic");
    EXPECT_EQ(receiver.commands[0], u"open: /tmp/a.zlg");

    // Without a receiver the execute is busy.
    SetWin32DdeReceiver(nullptr);
    const Win32DdeData command{"open: /tmp/a.zlg", 16};
    EXPECT_EQ(DdeCallback(XtypExecute, 1, nullptr, &topic, &service, &command, 0, 0), 0x4000u);
}

TEST(DdeCallback, TextCommandsConvertThroughWindows1250AndAreCutAt1024Bytes)
{
    RecordingReceiver receiver;
    const Win32DdeString topic{u"System"};
    struct Case
    {
        std::string bytes;
        std::u16string command;
    };
    // In Windows-1250 the byte D5 is U+0150, 80 is the euro sign, 9F is U+017A and FF is U+02D9.
    // The five bytes 81, 83, 88, 90 and 98 have no character there and each becomes one U+FFFD.
    // The third case passes its length of 9 because the string constructor would otherwise stop at
    // the embedded zero. In the last, 1,025 bytes go in and exactly 1,024 characters come out.
    const Case cases[] = {
        {"open: /tmp/\xD5.zlg", u"open: /tmp/\u0150.zlg"},
        {"open: \x80\x81\x83\x88\x90\x98\x9F\xFF", u"open: \u20AC\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u017A\u02D9"},
        {std::string("open: a\0b", 9), u"open: a"},  // stops at the first zero
        {std::string(1025, 'a'), std::u16string(1024, u'a')},
    };
    for (const Case& c : cases) {
        const Win32DdeData data{c.bytes.data(), c.bytes.size()};
        // An execute arrives here with a null service and must still be delivered.
        DdeCallback(XtypExecute, Win32DdeFormatText, nullptr, &topic, nullptr, &data, 0, 0);
        ASSERT_FALSE(receiver.commands.empty());
        // The receiver keeps the commands of the earlier cases, so only the newest one is
        // compared.
        EXPECT_EQ(receiver.commands.back(), c.command);
    }

    // Unicode text is taken unit by unit, unchanged; its bytes are cut at 1,024 too.
    const std::u16string wide = u"open: /tmp/\u0141\u00f3d\u017a \u4e16\U0001F600.zlg";
    const std::string bytes = OsSingleInstanceUnicodeBytes(wide);
    Win32DdeData data{bytes.data(), bytes.size()};
    DdeCallback(XtypExecute, Win32DdeFormatUnicodeText, nullptr, &topic, nullptr, &data, 0, 0);
    EXPECT_EQ(receiver.commands.back(), wide);
    // 1,026 bytes would be 513 units; the cut at 1,024 bytes leaves 512. Both bytes of a unit are
    // 0x62, so the expected unit is 0x6262 whatever the byte order.
    const std::string long16(1026, 'b');
    data = Win32DdeData{long16.data(), long16.size()};
    DdeCallback(XtypExecute, Win32DdeFormatUnicodeText, nullptr, &topic, nullptr, &data, 0, 0);
    EXPECT_EQ(receiver.commands.back(), std::u16string(512, u'\u6262'));
}

TEST(SingleInstanceService, AFrameOverTheSocketRunsTheCallbackOnTheLoopsThread)
{
    // The clock value in the name keeps repeated runs from sharing a directory.
    const std::filesystem::path run =
        std::filesystem::temp_directory_path() / ("zamta-dde-" + std::to_string(OsMonotonicNanoseconds()));
    std::filesystem::create_directories(run);
    OsSetenv("XDG_RUNTIME_DIR", run.c_str());
    SetWin32DdeServiceName("ZamtaDdeTest");
    RecordingReceiver receiver;
    PoEventScheduler* scheduler = NewEventScheduler();
    // The loop needs its scheduler before the service registers, and the teardown below undoes
    // these steps in the opposite order.
    PlatformProcessEventLoop().setScheduler(scheduler);
    ASSERT_TRUE(Win32RegisterSingleInstanceService());

    const std::u16string command = u"open: /tmp/\u0141\u00f3d\u017a \u4e16\u754c.ZLG";
    OsSingleInstanceFrame frame;
    frame.type = XtypExecute;
    frame.format = OsSingleInstanceFormatUnicode;
    frame.topic = u"System";
    frame.command = OsSingleInstanceUnicodeBytes(command);
    // Only this flag is read while the client thread runs. The plain variables sent and answer are
    // read after the join, which makes the thread's writes visible.
    std::atomic<bool> done{false};
    u32 answer = 0;
    int sent = -1;
    std::thread client([&] {
        FidEnableFidsInThread();
        sent = OsSingleInstanceSend("ZamtaDdeTest", frame, &answer, 10000);
        done = true;
    });
    // The client waits for an answer that is produced on this thread, so the loop has to be run
    // here while it waits. The deadline keeps a lost answer from spinning the test forever.
    const double deadline = OsMonotonicSeconds() + 20.0;
    while (!done && OsMonotonicSeconds() < deadline)
        PlatformProcessEventLoop().runPass();
    client.join();
    Win32UnregisterSingleInstanceService();
    PlatformProcessEventLoop().setScheduler(nullptr);
    // Deleted only after the loop has let go of it.
    scheduler->deleteMe();
    OsUnsetenv("XDG_RUNTIME_DIR");
    SetWin32DdeServiceName("Zamta");
    std::filesystem::remove_all(run);

    // The checks come after the cleanup because a failed ASSERT returns from the test at once and
    // would leave the environment variable, service name and directory behind. As sent starts at
    // -1, a send that never ran cannot pass.
    ASSERT_EQ(sent, 0);
    EXPECT_EQ(answer, 0x8000u);
    ASSERT_EQ(receiver.commands.size(), 1u);
    EXPECT_EQ(receiver.commands[0], command);
    EXPECT_EQ(receiver.topics[0], u"System");
}

}  // namespace
