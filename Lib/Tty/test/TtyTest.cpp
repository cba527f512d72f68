// The console line discipline between a scripted keyboard, terminal and program.
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "Tty/PoxTty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A partner sink that takes buffers while it has room for them, keeping their bytes.
class ScriptedSink final : public PiTbufSink
{
public:
    bool doTbuf(PoTbuf* tbuf) override
    {
        ++offers;
        if (room == 0)
            return false;
        if (room > 0)
            --room;
        std::string bytes(tbuf->length(), '\0');
        tbuf->copyData(0, bytes.data(), tbuf->length());
        taken.push_back(bytes);
        tbuf->deleteMe(TBUF_HERE);
        return true;
    }
    void setTbufSinkListener(PiTbufSinkListener* l) override { listener = l; }
    Name name() override { return Name(u"ScriptedSink"); }

    // Makes room and says so.
    void ready(int newRoom = -1)
    {
        room = newRoom;
        ASSERT_NE(listener, nullptr);
        listener->tbufSinkReady(this);
    }
    std::string all() const
    {
        std::string s;
        for (const std::string& b : taken)
            s += b;
        return s;
    }
    // The buffers read as UTF-16 lines.
    std::vector<std::u16string> lines() const
    {
        std::vector<std::u16string> out;
        for (const std::string& b : taken) {
            std::u16string line;
            for (size_t i = 0; i + 1 < b.size(); i += 2)
                line.push_back(static_cast<char16_t>(static_cast<u8>(b[i]) | (static_cast<u8>(b[i + 1]) << 8)));
            out.push_back(line);
        }
        return out;
    }

    int room = -1;  // buffers it still takes; -1: any number
    int offers = 0;
    std::vector<std::string> taken;
    PiTbufSinkListener* listener = nullptr;
};

class CountingListener final : public PiTbufSinkListener
{
public:
    void tbufSinkReady(PiTbufSink* sink) override
    {
        ++count;
        last = sink;
    }
    int count = 0;
    PiTbufSink* last = nullptr;
};

class Handler final : public PixTtyControlHandler
{
public:
    void onControlC() override { events += "C"; }
    void onControlBreak() override { events += "B"; }
    void onEndOfInput() override { events += "D"; }
    std::string events;
};

PoTbuf* Bytes(const std::string& bytes)
{
    PoTbuf* tbuf = NewTbuf();
    u8* p = tbuf->extend(static_cast<u32>(bytes.size()), TBUF_HERE);
    std::copy(bytes.begin(), bytes.end(), p);
    return tbuf;
}

PoTbuf* Utf16(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return Bytes(bytes);
}

class TtyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tty = NewTty();
        tty->setTerminalOutputSink(&terminal);
        tty->setProgramInputSink(&program);
        tty->setControlHandler(&handler);
        tty->terminalEnd()->setTbufSinkListener(&keyboard);
        tty->programEnd()->setTbufSinkListener(&programWriter);
    }
    void TearDown() override
    {
        if (tty != nullptr)
            tty->deleteMe();
    }

    // Offers bytes to the keyboard end; the buffer is released when refused.
    bool type(const std::string& bytes)
    {
        PoTbuf* tbuf = Bytes(bytes);
        const bool taken = tty->terminalEnd()->doTbuf(tbuf);
        if (!taken)
            tbuf->deleteMe(TBUF_HERE);
        return taken;
    }
    bool write(const std::u16string& text)
    {
        PoTbuf* tbuf = Utf16(text);
        const bool taken = tty->programEnd()->doTbuf(tbuf);
        if (!taken)
            tbuf->deleteMe(TBUF_HERE);
        return taken;
    }

    PoxTty* tty = nullptr;
    ScriptedSink terminal, program;
    CountingListener keyboard, programWriter;
    Handler handler;
};

TEST_F(TtyTest, EndsConnectToTheirPartners)
{
    EXPECT_EQ(std::u16string(tty->terminalEnd()->name().text()), u"TtyTerminalAndKeyboardEnd");
    EXPECT_EQ(std::u16string(tty->programEnd()->name().text()), u"TtyProgramEnd");
    EXPECT_NE(terminal.listener, nullptr);
    EXPECT_NE(program.listener, nullptr);
    EXPECT_NE(static_cast<void*>(terminal.listener), static_cast<void*>(program.listener));
}

TEST_F(TtyTest, BackspaceEditsTheLineAndEnterDeliversIt)
{
    EXPECT_TRUE(type("ab\b\r"));
    EXPECT_EQ(program.lines(), (std::vector<std::u16string>{u"a"}));
    EXPECT_EQ(terminal.taken, (std::vector<std::string>{"a", "b", "\b \b", "\r\n"}));
    // 127 is a backspace too; on an empty line it does nothing.
    EXPECT_TRUE(type("\x7f" "xy\x7f\x7f\x7fz\r"));
    EXPECT_EQ(program.lines(), (std::vector<std::u16string>{u"a", u"z"}));
    EXPECT_EQ(terminal.all(), "ab\b \b\r\nxy\b \b\b \bz\r\n");
}

TEST_F(TtyTest, ControlKeys)
{
    struct Case
    {
        const char* typed;
        const char* echoed;
        const char* events;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {"\x04", "EOF\n", "D", {}},
        {"ab\x04\r", "ab\r\n", "", {u"ab"}},
        {"ab\x03" "c\r", "ab^C\r\nc\r\n", "C", {u"c"}},
        {"\x03\x04", "^C\r\nEOF\n", "CD", {}},
        {"a\x01\t\x1b\x80\xff" "b\r", "ab\r\n", "", {u"ab"}},
        {"\r", "\r\n", "", {u""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        terminal.taken.clear();
        program.taken.clear();
        handler.events.clear();
        EXPECT_TRUE(type(c.typed));
        EXPECT_EQ(terminal.all(), c.echoed);
        EXPECT_EQ(handler.events, c.events);
        EXPECT_EQ(program.lines(), c.lines);
    }
}

TEST_F(TtyTest, LineHoldsAtMostTwoHundredCharacters)
{
    std::string typed(205, 'x');
    typed += '\r';
    EXPECT_TRUE(type(typed));
    ASSERT_EQ(program.lines().size(), 1u);
    EXPECT_EQ(program.lines()[0], std::u16string(200, u'x'));
    EXPECT_EQ(terminal.all(), std::string(200, 'x') + "\r\n");
}

TEST_F(TtyTest, EchoOffStillDeliversLines)
{
    tty->setEcho(false);
    EXPECT_TRUE(type("ab\bc\r\x04"));
    EXPECT_EQ(program.lines(), (std::vector<std::u16string>{u"ac"}));
    EXPECT_TRUE(terminal.taken.empty());
    EXPECT_EQ(handler.events, "D");
}

TEST_F(TtyTest, ProgramOutputLineFeedsBecomeCarriageReturnLineFeed)
{
    EXPECT_TRUE(write(u"x\ny"));
    EXPECT_EQ(terminal.all(), "x\r\ny");
    terminal.taken.clear();
    EXPECT_TRUE(write(u"\n\nab\n"));
    EXPECT_EQ(terminal.all(), "\r\n\r\nab\r\n");
    terminal.taken.clear();
    // Characters the terminal cannot show are replaced.
    EXPECT_TRUE(write(u"\u00e9\u4e2d!"));
    EXPECT_EQ(terminal.all(), "\xe9?!");
}

TEST_F(TtyTest, RefusedLineHoldsBackLaterKeys)
{
    program.room = 0;
    EXPECT_TRUE(type("hi\rmore"));
    EXPECT_TRUE(program.taken.empty());
    // The line waits, and so does everything typed after it.
    EXPECT_EQ(terminal.all(), "hi\r\n");
    EXPECT_FALSE(type("x"));
    EXPECT_EQ(keyboard.count, 0);

    program.ready();
    EXPECT_EQ(program.lines(), (std::vector<std::u16string>{u"hi"}));
    EXPECT_EQ(terminal.all(), "hi\r\nmore");
    EXPECT_EQ(keyboard.count, 1);
    EXPECT_EQ(keyboard.last, tty->terminalEnd());
    EXPECT_TRUE(type("\r"));
    EXPECT_EQ(program.lines(), (std::vector<std::u16string>{u"hi", u"more"}));
}

TEST_F(TtyTest, RefusedLastLineIsDeliveredWhenTheProgramIsReady)
{
    program.room = 0;
    EXPECT_TRUE(type("end\r"));
    EXPECT_TRUE(program.taken.empty());
    program.ready();
    EXPECT_EQ(program.lines(), (std::vector<std::u16string>{u"end"}));
    EXPECT_EQ(keyboard.count, 1);
}

TEST_F(TtyTest, RefusedEchoResumesAtTheSameKey)
{
    terminal.room = 1;
    EXPECT_TRUE(type("ab\r"));
    EXPECT_EQ(terminal.all(), "a");
    EXPECT_FALSE(type("c"));
    terminal.ready();
    EXPECT_EQ(terminal.all(), "ab\r\n");
    EXPECT_EQ(program.lines(), (std::vector<std::u16string>{u"ab"}));
    // The keyboard, refused meanwhile, hears that it may go on.
    EXPECT_EQ(keyboard.count, 1);
    EXPECT_TRUE(type("c"));
    EXPECT_EQ(terminal.all(), "ab\r\nc");
}

TEST_F(TtyTest, RefusedOutputIsWrittenWhenTheTerminalIsReady)
{
    terminal.room = 1;
    EXPECT_TRUE(write(u"x\ny\nz"));
    EXPECT_EQ(terminal.all(), "x");
    EXPECT_FALSE(write(u"later"));
    EXPECT_EQ(programWriter.count, 0);

    terminal.ready(1);
    // The carriage return and line feed owed at the line end come first.
    EXPECT_EQ(terminal.all(), "x\r\n");
    EXPECT_EQ(programWriter.count, 0);
    terminal.ready();
    EXPECT_EQ(terminal.all(), "x\r\ny\r\nz");
    EXPECT_EQ(programWriter.count, 1);
    EXPECT_EQ(programWriter.last, tty->programEnd());
    EXPECT_TRUE(write(u"later"));
    EXPECT_EQ(terminal.all(), "x\r\ny\r\nzlater");
}

TEST_F(TtyTest, DeletingLetsGoOfPartnersAndPendingBuffers)
{
    program.room = 0;
    terminal.room = 2;
    EXPECT_TRUE(type("ab\rcd"));
    EXPECT_TRUE(write(u"pending\n"));
    tty->deleteMe();
    tty = nullptr;
    EXPECT_EQ(terminal.listener, nullptr);
    EXPECT_EQ(program.listener, nullptr);
}

}  // namespace
