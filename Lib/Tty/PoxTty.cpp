/*
 * Joins a keyboard and a terminal to a program: typed bytes are echoed and edited into a line that
 * goes to the program at carriage return, and the program's 16-bit text goes to the terminal with
 * its line feeds widened. Two small end objects face the two sides and forward to one Tty, which
 * holds all the state. Each direction keeps at most one unfinished buffer and refuses more by
 * returning false; a later sink-ready call resumes the work where it stopped. An accepted buffer
 * belongs to its taker, a refused one stays with the caller.
 */
#include "Tty/PoxTty.h"

#include "EventApi/PiEventQueue.h"
#include "LogApi/Log.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PiTbufSink.h"
#include "Tbuf/PoTbuf.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <string>

static LogFacilityHandle sLog(u"Tty");

namespace {

// Two bytes for each of the 200 characters, so the last character fills bytes 398 and 399. Change
// both constants together, since handleByte() checks only the character count before it writes.
constexpr u32 LineBlockBytes = 400;
constexpr u32 LineMaxChars = 200;
// Bytes a character may take in the terminal's encoding.
constexpr u32 BytesPerChar = 6;
// Characters written to the terminal in one buffer at most.
constexpr size_t WriteChunkChars = 4096;

class Tty;

// The keyboard's sink, and the listener the terminal output sink is given.
class TtyTerminalAndKeyboardEnd final : public PiTbufSink, public PiTbufSinkListener
{
public:
    explicit TtyTerminalAndKeyboardEnd(Tty* tty) : tty_(tty) {}
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener* listener) override;
    Name name() override { return Name(u"TtyTerminalAndKeyboardEnd"); }
    void tbufSinkReady(PiTbufSink* sink) override;

private:
    Tty* tty_;
};

// The program's output sink, and the listener the program input sink is given.
class TtyProgramEnd final : public PiTbufSink, public PiTbufSinkListener
{
public:
    explicit TtyProgramEnd(Tty* tty) : tty_(tty) {}
    bool doTbuf(PoTbuf* tbuf) override;
    void setTbufSinkListener(PiTbufSinkListener* listener) override;
    Name name() override { return Name(u"TtyProgramEnd"); }
    void tbufSinkReady(PiTbufSink* sink) override;

private:
    Tty* tty_;
};

// Owns the two ends, the open line block and the three waiting buffers; sinks, listeners and the
// control handler are only borrowed. The destructor is private, so an object must be ended with
// deleteMe().
class Tty final : public PoxTty, private PiEventHandler
{
public:
    Tty()
    {
        keyboardEnd_ = ZAMTA_NEW_TAG("TtyTerminalAndKeyboardEnd", SystemNew, false) TtyTerminalAndKeyboardEnd(this);
        programEnd_ = ZAMTA_NEW_TAG("TtyProgramEnd", SystemNew, false) TtyProgramEnd(this);
    }

    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    PiTbufSink* terminalEnd() override { return keyboardEnd_; }
    void setEcho(bool echo) override { echo_ = echo; }
    void setProgramInputSink(PiTbufSink* sink) override
    {
        // The old sink must forget the program end, or it would go on reporting ready for a
        // connection that has been replaced. Setting the same sink again merely registers the
        // listener once more.
        if (programInput_ != nullptr && programInput_ != sink)
            programInput_->setTbufSinkListener(nullptr);
        programInput_ = sink;
        if (sink != nullptr)
            sink->setTbufSinkListener(programEnd_);
    }
    PiTbufSink* programEnd() override { return programEnd_; }
    void setTerminalOutputSink(PiTbufSink* sink) override
    {
        if (terminalOutput_ != nullptr && terminalOutput_ != sink)
            terminalOutput_->setTbufSinkListener(nullptr);
        terminalOutput_ = sink;
        if (sink != nullptr)
            sink->setTbufSinkListener(keyboardEnd_);
    }
    void setControlHandler(PixTtyControlHandler* handler) override { handler_ = handler; }

    void deleteMe() override
    {
        // Both sinks hold pointers to the ends as their listeners, so they are unhooked before the
        // ends are deleted.
        if (programInput_ != nullptr)
            programInput_->setTbufSinkListener(nullptr);
        if (terminalOutput_ != nullptr)
            terminalOutput_->setTbufSinkListener(nullptr);
        delete keyboardEnd_;
        delete programEnd_;
        if (lineBlock_ != nullptr)
            lineBlock_->release(TBUF_HERE);
        for (PoTbuf* tbuf : {keyboardPending_, undeliveredLine_, outputPending_})
            if (tbuf != nullptr)
                tbuf->deleteMe(TBUF_HERE);
        delete this;
    }

    // --- Keyboard end -----------------------------------------------------------------------

    bool takeKeyboard(PoTbuf* tbuf)
    {
        // The refusal is remembered so that the keyboard is told when there is room again. A true
        // result means that the buffer was taken, not that it is used up: its unhandled bytes may
        // stay in keyboardPending_.
        if (keyboardPending_ != nullptr) {
            keyboardRefused_ = true;
            return false;
        }
        tbuf->setNext(nullptr);
        keyboardPending_ = tbuf;
        processKeyboard();
        return true;
    }
    void setKeyboardListener(PiTbufSinkListener* listener) { keyboardListener_ = listener; }

    void onTerminalOutputReady()
    {
        // Echo and program output share the terminal, so either may have been stopped by it. The
        // keyboard goes first, which puts a waiting echo ahead of further program output.
        processKeyboard();
        processOutput();
        if (keyboardPending_ == nullptr && keyboardRefused_)
            tellKeyboardReady();
        if (!outputIsPending() && programListener_ != nullptr)
            programListener_->tbufSinkReady(programEnd_);
    }

    // --- Program end ------------------------------------------------------------------------

    bool takeOutput(PoTbuf* tbuf)
    {
        // An owed line break also refuses new output, which would otherwise reach the terminal
        // before the break that precedes it.
        if (outputIsPending())
            return false;
        tbuf->setNext(nullptr);
        outputPending_ = tbuf;
        processOutput();
        return true;
    }
    void setProgramListener(PiTbufSinkListener* listener) { programListener_ = listener; }

    void onProgramInputReady()
    {
        // A line refused at the end of the keyboard's bytes waits for no further key.
        offerUndeliveredLine();
        processKeyboard();
        if (keyboardPending_ == nullptr)
            tellKeyboardReady();
    }

private:
    ~Tty() = default;

    void onEvent(unsigned) override { eventId_ = EventIdNull; }
    Name name() override { return Name(u"Tty"); }

    void tellKeyboardReady()
    {
        // Cleared before the call because the listener may offer its next buffer from inside it;
        // if that is refused, the flag is set again and must survive.
        keyboardRefused_ = false;
        if (keyboardListener_ != nullptr)
            keyboardListener_->tbufSinkReady(keyboardEnd_);
    }

    // Offers the finished line again; true when none is left waiting.
    bool offerUndeliveredLine()
    {
        if (undeliveredLine_ == nullptr)
            return true;
        // Having no program sink counts as a refusal, so the line is kept until one accepts it.
        if (programInput_ == nullptr || !programInput_->doTbuf(undeliveredLine_))
            return false;
        undeliveredLine_ = nullptr;
        return true;
    }

    bool lineEmpty() const { return lineChars_ == 0; }

    // Handles the pending keyboard bytes until they are used up or a partner refuses.
    void processKeyboard()
    {
        PoTbuf* tbuf = keyboardPending_;
        if (tbuf == nullptr)
            return;
        const u32 length = tbuf->length();
        u32 done = 0;
        while (done < length) {
            // While a finished line waits, no further byte is handled. This is why deliverLine()
            // can store into undeliveredLine_ without overwriting an earlier line.
            if (!offerUndeliveredLine())
                break;
            // Delivering a line gives its block away, so the next byte opens a new one.
            // handleByte() and deliverLine() rely on the block being there.
            if (lineBlock_ == nullptr) {
                lineBlock_ = NewTbufBlock(LineBlockBytes, TBUF_HERE);
                lineChars_ = 0;
            }
            u8 byte = 0;
            tbuf->copyData(done, &byte, 1);
            if (!handleByte(byte))
                break;
            ++done;
        }
        if (done < length) {
            // Only handled bytes are skipped. If 10 bytes came and the echo of the fifth was
            // refused, the skip grows by 4 and the next pass begins with that fifth byte.
            tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + done, TBUF_HERE);
            return;
        }
        keyboardPending_ = nullptr;
        tbuf->deleteMe(TBUF_HERE);
    }

    // False when the byte must be handled again later (its echo was refused).
    bool handleByte(u8 byte)
    {
        // Each case echoes before it changes the line, so a refused echo leaves everything as it
        // was and the byte can be repeated. Were the count lowered first, a backspace refused once
        // would remove two characters.
        switch (byte) {
        case 3:
            if (!echo(u"^C\r\n"))
                return false;
            // Resetting the count is enough to drop the line: the block is kept, and its old bytes
            // are overwritten or cut off by the length set on delivery.
            lineChars_ = 0;
            if (handler_ != nullptr)
                handler_->onControlC();
            return true;
        case 4:
            // End of input counts only on an empty line; in the middle of one the byte is
            // swallowed without an echo.
            if (!lineEmpty())
                return true;
            if (!echo(u"EOF\n"))
                return false;
            if (handler_ != nullptr)
                handler_->onEndOfInput();
            return true;
        case 8:
        case 127:
            if (lineEmpty())
                return true;
            // Steps back, blanks the character and steps back again. One cell is enough because
            // only bytes 32 to 126 are ever stored.
            if (!echo(u"\b \b"))
                return false;
            --lineChars_;
            return true;
        case 13:
            if (!echo(u"\r\n"))
                return false;
            deliverLine();
            return true;
        default:
            break;
        }
        // Other control bytes and characters past the 200th vanish without an echo. Byte 10 is
        // among them, so carriage return plus line feed ends one line, not two. Editing keys and
        // carriage return are handled above and still work on a full line.
        if (byte < 32 || byte > 126 || lineChars_ >= LineMaxChars)
            return true;
        const char narrow = static_cast<char>(byte);
        WChar c = 0;
        if (MbtowcU(&c, &narrow, 1) != 1)
            return true;
        const WChar text[2] = {c, 0};
        if (!echo(text))
            return false;
        u8* data = lineBlock_->rwData();
        // Low byte first, the order in which processOutput() reads the program's text: 'A' is
        // stored as 0x41, 0x00.
        data[2 * lineChars_] = static_cast<u8>(c & 0xFF);
        data[2 * lineChars_ + 1] = static_cast<u8>(c >> 8);
        ++lineChars_;
        return true;
    }

    // The line's block goes to the program in a buffer of its own; the next byte opens a new one.
    void deliverLine()
    {
        PiTbufBlock* block = lineBlock_;
        lineBlock_ = nullptr;
        // The carriage return is not part of the line: "ls" gives 4 bytes, and an empty line is
        // still delivered with length 0.
        block->setLength(2 * lineChars_);
        lineChars_ = 0;
        PoTbuf* line = NewTbuf();
        if (line == nullptr) {
            ZLOG(sLog, 2, u"Tty: no buffer for an input line; the line is lost\n");
            block->release(TBUF_HERE);
            return;
        }
        line->addTail(block);
        if (programInput_ == nullptr || !programInput_->doTbuf(line))
            undeliveredLine_ = line;
    }

    bool echo(const WChar* text)
    {
        // With echo off this reports success, so typing goes on even when there is no terminal
        // sink.
        if (!echo_)
            return true;
        return writeToTerminal(text, WcslenU(text));
    }

    // Converts the characters one by one into the terminal's bytes and offers them in one buffer.
    bool writeToTerminal(const WChar* text, size_t count)
    {
        if (count == 0)
            return true;
        if (terminalOutput_ == nullptr)
            return false;
        // Sized for the worst case, at most 4096 * 6 = 24576 bytes for a chunk of program output.
        // The text goes out in one buffer, accepted or refused as a whole, so a caller can repeat
        // all of it after false.
        PiTbufBlock* block = NewTbufBlockAnySize(static_cast<u32>(count * BytesPerChar), TBUF_HERE);
        u8* out = block->rwData();
        u32 used = 0;
        for (size_t i = 0; i < count; ++i) {
            char bytes[BytesPerChar];
            const int n = WctombU(bytes, text[i]);
            // A character that cannot be converted becomes a single question mark and does not
            // stop the rest.
            if (n <= 0) {
                out[used++] = '?';
                continue;
            }
            for (int k = 0; k < n; ++k)
                out[used++] = static_cast<u8>(bytes[k]);
        }
        block->setLength(used);
        PoTbuf* tbuf = NewTbuf();
        if (tbuf == nullptr) {
            block->release(TBUF_HERE);
            return false;
        }
        tbuf->addTail(block);
        if (terminalOutput_->doTbuf(tbuf))
            return true;
        tbuf->deleteMe(TBUF_HERE);
        return false;
    }

    bool outputIsPending() const { return outputPending_ != nullptr || owedCrLf_; }

    // Writes the pending program output, each line feed as carriage return and line feed, until
    // it is used up or the terminal refuses.
    void processOutput()
    {
        // The line feed behind this break was already counted as done, so the break must go out
        // before any later text.
        if (owedCrLf_) {
            if (!writeToTerminal(u"\r\n", 2))
                return;
            owedCrLf_ = false;
        }
        PoTbuf* tbuf = outputPending_;
        if (tbuf == nullptr)
            return;
        const u32 units = tbuf->length() / 2;
        std::u16string text(units, u'\0');
        for (u32 i = 0; i < units; ++i) {
            u8 pair[2] = {0, 0};
            tbuf->copyData(2 * i, pair, 2);
            text[i] = static_cast<WChar>(pair[0] | (pair[1] << 8));
        }
        size_t done = 0;
        while (done < units) {
            // For "ab\ncd" the passes write "ab", then a carriage return and line feed for
            // position 2, then "cd". A run of 5000 characters goes out as 4096 and 904.
            const size_t lineFeed = text.find(u'\n', done);
            const size_t end = lineFeed == std::u16string::npos ? units : lineFeed;
            if (end > done) {
                const size_t count = end - done < WriteChunkChars ? end - done : WriteChunkChars;
                if (!writeToTerminal(text.data() + done, count))
                    break;
                done += count;
                continue;
            }
            // At a line feed.
            ++done;
            if (!writeToTerminal(u"\r\n", 2)) {
                // The line feed is already passed, so the debt is kept apart from the buffer. If
                // it was the last character, the buffer is freed below and this flag alone keeps
                // outputIsPending() true.
                owedCrLf_ = true;
                break;
            }
        }
        if (done < units) {
            // Positions count characters, the skip counts bytes, hence the factor of two.
            tbuf->setBytesAtFrontToSkip(tbuf->bytesAtFrontToSkip() + static_cast<u32>(2 * done), TBUF_HERE);
            return;
        }
        outputPending_ = nullptr;
        tbuf->deleteMe(TBUF_HERE);
    }

    TtyTerminalAndKeyboardEnd* keyboardEnd_ = nullptr;
    TtyProgramEnd* programEnd_ = nullptr;
    PiTbufSinkListener* keyboardListener_ = nullptr;
    PiTbufSink* terminalOutput_ = nullptr;
    PiTbufSinkListener* programListener_ = nullptr;
    PiTbufSink* programInput_ = nullptr;
    PixTtyControlHandler* handler_ = nullptr;
    [[maybe_unused]] PixEnvironment* environment_ = nullptr;
    PiTbufBlock* lineBlock_ = nullptr;
    // Characters in lineBlock_, from 0 to LineMaxChars; the bytes in use are twice this.
    u32 lineChars_ = 0;
    PoTbuf* keyboardPending_ = nullptr;
    PoTbuf* undeliveredLine_ = nullptr;
    PoTbuf* outputPending_ = nullptr;
    bool owedCrLf_ = false;
    bool echo_ = true;
    bool keyboardRefused_ = false;
    [[maybe_unused]] unsigned eventId_ = EventIdNull;
};

bool TtyTerminalAndKeyboardEnd::doTbuf(PoTbuf* tbuf)
{
    return tty_->takeKeyboard(tbuf);
}
void TtyTerminalAndKeyboardEnd::setTbufSinkListener(PiTbufSinkListener* listener)
{
    tty_->setKeyboardListener(listener);
}
void TtyTerminalAndKeyboardEnd::tbufSinkReady(PiTbufSink*)
{
    tty_->onTerminalOutputReady();
}

bool TtyProgramEnd::doTbuf(PoTbuf* tbuf)
{
    return tty_->takeOutput(tbuf);
}
void TtyProgramEnd::setTbufSinkListener(PiTbufSinkListener* listener)
{
    tty_->setProgramListener(listener);
}
void TtyProgramEnd::tbufSinkReady(PiTbufSink*)
{
    tty_->onProgramInputReady();
}

}  // namespace

// The caller ends the object with deleteMe(), which also deletes the two ends handed out by
// terminalEnd() and programEnd().
PoxTty* NewTty()
{
    return ZAMTA_NEW_TAG("Tty", SystemNew, false) Tty();
}
