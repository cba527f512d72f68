// The text chat source: typing into records by the word rules (any script, control characters
// left out), the pilot's own line in the history, the word time-out on a virtual clock, incoming
// records into history lines, the longest line on both sides, names.
#include "ImTransport/ImTextChatSource.h"

#include "AccMessage/AccMessage.h"
#include "NarrowText.h"
#include "Naming/PixAvatarDirectory.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// UTF-16 as UTF-8, a surrogate pair as one character.
std::string Utf8(const char16_t* text)
{
    // A null pointer gives an empty string, the same as an empty text, so a record without text
    // still prints.
    std::string out;
    for (; text != nullptr && *text != 0; ++text) {
        char32_t c = *text;
        // Reading text[1] stays inside the text, because text[0] is not the terminator. The ++
        // uses up the second half, so the loop does not see it again. D83D DC4B becomes 0x10000 +
        // (0x3D << 10) + 0x4B = 0x1F44B. A half without its partner stays as it is and is written
        // as three bytes.
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (*++text - 0xDC00);
        // The size of the character picks the number of bytes, with six bits in each byte after
        // the first. U+00E9 has 3 above its low six bits and 0x29 in them, so it becomes C3 A9.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Turns a record into one line of text, so that a failed comparison prints readable lists. It only
// reads the record; the caller still has to free it. A mesg shows no sender, while newline shows
// the sender and then the balloon id.
std::string Describe(const AccMessage* m)
{
    switch (m->type_) {
    case AccMessageTypeMesg: return "mesg '" + Utf8(m->message) + "'";
    case AccMessageTypeNewline:
        return "newline " + std::to_string(m->senderDoid) + " " + std::to_string(m->newline.balloonId);
    case AccMessageTypeBackspace: return "backspace " + std::to_string(m->senderDoid);
    default: return "type " + std::to_string(m->type_);
    }
}

// The conversation's record transport: what the source sends, and the receiver it set.
struct Transport final : PixAccMessageTransport, PixAccMessageSink
{
    // The tests call this receiver directly to play records coming in from the other participants.
    void setAccMessageReceiver(PixAccMessageSink* r) override { receiver = r; }
    void setConnectionNotify(PixAccMessageTransportNotify*) override {}
    // The transport is its own sender, so what the source sends lands in doAccMessage below.
    PixAccMessageSink* sender() override { return this; }
    bool doAccMessage(AccMessage* m) override
    {
        // The text is taken before the delete, since the record belongs to this sink once it
        // answers true.
        sent.push_back(Describe(m));
        delete m;
        return true;
    }
    void setAccMessageSinkReadyNotify(PixAccMessageSinkReadyNotify*) override {}
    Strings take()
    {
        // The swap leaves the list empty, so each take() shows just what was sent since the one
        // before.
        Strings out;
        out.swap(sent);
        return out;
    }
    PixAccMessageSink* receiver = nullptr;
    Strings sent;
};

// All notifications go into one list, so a test also checks the order between lines, colours, and
// people entering and leaving.
struct History final : PiChatHistorySink
{
    void participantEntered(u64 d) override { lines.push_back("entered " + std::to_string(d)); }
    void participantLeft(u64 d) override { lines.push_back("left " + std::to_string(d)); }
    // The colour is printed as a decimal number, so an expected value has to be worked out from
    // its hex bytes.
    void setParticipantColour(u64 d, u32 c) override { lines.push_back("colour " + std::to_string(d) + " " + std::to_string(c)); }
    void messageReceived(u64 d, const WChar* t) override { lines.push_back(std::to_string(d) + ": " + Utf8(t)); }
    Strings take()
    {
        Strings out;
        out.swap(lines);
        return out;
    }
    Strings lines;
};

// Wires one source, for avatar 10, to a recording transport and history. Tests type through
// type(), push incoming records through transport.receiver, and read both lists with take().
class TextChatSourceTest : public ::testing::Test
{
protected:
    TextChatSourceTest()
    {
        source.setTransport(&transport);
        source.setHistorySink(&history);
    }
    // Sends one character event for each UTF-16 unit, as a keyboard would. An emoji therefore
    // reaches the source as two events, and the source has to pair the halves itself. '\r' stands
    // for the line end and '\b' for backspace.
    static void type(ImTextChatSource& s, const std::u16string& keys)
    {
        for (char16_t c : keys) {
            UiEvent e;
            e.type = UiEventTypeCharacter;
            e.value1 = c;
            s.inputEventSink()->onUiEvent(e);
        }
    }
    void type(const std::u16string& keys) { type(source, keys); }
    VirtualQueue vq;
    Transport transport;
    History history;
    // Declared last, so it is built after the queue it is given and destroyed before the queue,
    // transport and history it points to.
    ImTextChatSource source{10, vq.queue()};
};

// Each case types its keys into a new source and compares three results: the records sent, the
// lines in the pilot's own history, and what is left in the typed line.
TEST_F(TextChatSourceTest, TypingFollowsTheWordRules)
{
    // The fixture's setTransport() has registered the source as receiver. The cast picks the sink
    // base, so that both sides compare as the same pointer type.
    EXPECT_EQ(transport.receiver, static_cast<PixAccMessageSink*>(&source));
    struct Case
    {
        std::u16string keys;
        Strings sent;
        Strings history;
        // What typedLine() holds after the last key. Sent words stay in it until the line end:
        // "hey " is sent at the space and still shown.
        std::string typed;
    } cases[] = {
        {u"hey", {}, {}, "hey"},
        {u"hey ", {"mesg 'hey '"}, {}, "hey "},
        {u"a,b.c?d!", {"mesg 'a,'", "mesg 'b.'", "mesg 'c?'", "mesg 'd!'"}, {}, "a,b.c?d!"},
        {u"hello there\r", {"mesg 'hello '", "mesg 'there'", "newline 10 0"}, {"10: hello there"}, ""},
        {u"ab\r\r", {"mesg 'ab'", "newline 10 0", "newline 10 1"}, {"10: ab"}, ""},
        // Backspace inside a word only edits it.
        {u"helo\blo\r", {"mesg 'hello'", "newline 10 0"}, {"10: hello"}, ""},
        // At an empty word: a backspace record, and the last word comes back without its end.
        {u"hi \b\bo ", {"mesg 'hi '", "backspace 10", "mesg 'ho '"}, {}, "ho "},
        // Any script is typed as it is; control characters (tab, escape, DEL, C1) are not.
        {u"Gr\u00fc\u00dfe, \u00bd \u20ac \u4f60\u597d \U0001F44B\r",
         {"mesg 'Grüße,'", "mesg ' '", "mesg '½ '", "mesg '€ '", "mesg '你好 '", "mesg '👋'", "newline 10 0"},
         {"10: Grüße, ½ € 你好 👋"},
         ""},
        {u"a\u00e9\U0001F600\t\x1b\x7f\x85" u"b", {}, {}, "aé😀b"},
        // Backspace takes a surrogate pair whole, in the word and in a piece that comes back.
        {u"x\U0001F600\b\b\U0001F44B", {}, {}, "👋"},
        {u"\u00e9\U0001F600 \b\b", {"mesg 'é😀 '", "backspace 10"}, {}, "é"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(NarrowText(c.keys.c_str()));
        Transport t;
        History h;
        // A source per case makes the balloon ids start at 0 again and leaves no half-typed word
        // behind. It is declared after t and h, so it goes away before them. The shared queue is
        // not advanced here, so no time-out sends an unfinished word such as "hey".
        ImTextChatSource fresh(10, vq.queue());
        fresh.setTransport(&t);
        fresh.setHistorySink(&h);
        type(fresh, c.keys);
        // For "hello there\r" the space sends 'hello ', and the line end first sends the open word
        // 'there' and then the newline, so a receiver has the whole text before the line closes.
        EXPECT_EQ(t.take(), c.sent);
        EXPECT_EQ(h.take(), c.history);
        EXPECT_EQ(Utf8(fresh.typedLine().c_str()), c.typed);
    }
}

TEST_F(TextChatSourceTest, ATypedLineStopsAtTheLongestLine)
{
    // 4,095 units typed: a surrogate pair no longer fits, one more letter does, then nothing.
    type(std::u16string(ImChatLineLengthMax - 1, u'a'));
    // With 4,095 units in the line the emoji would need 4,097, so both halves are refused. The
    // single b then brings the line to exactly 4,096.
    type(u"\U0001F600b");
    type(u"cd");
    EXPECT_EQ(source.typedLine(), std::u16string(ImChatLineLengthMax - 1, u'a') + u"b");
    // Editing and the line end still work at the limit.
    type(u"\bz\r");
    // The backspace removes the b and z takes the freed unit. The line end needs no room, so it is
    // accepted on a full line.
    EXPECT_EQ(history.take(), (Strings{"10: " + std::string(ImChatLineLengthMax - 1, 'a') + "z"}));
    EXPECT_TRUE(source.typedLine().empty());
}

TEST_F(TextChatSourceTest, AFloodingSendersLineIsCutAtTheLongestLine)
{
    // Checks that every record is accepted, even when its text is dropped: a full line must not
    // look like a failed delivery.
    auto in = [&](AccMessage* m) { EXPECT_TRUE(transport.receiver->doAccMessage(m)); };
    // 10,000 pieces of 100 units without a line end keep 4,096 units; Cy's line is untouched.
    const std::u16string piece(100, u'x');
    // Sender 30's piece comes before the flood, so its line is open the whole time and would show
    // any limit shared between senders.
    in(NewAccMessageTypeMesgFromNewSender(u"hi", 30, AccMessageTriggerTyped));
    // 40 whole pieces make 4,000 units and the 41st is cut to its first 96. The other 9,959 are
    // dropped but counted, so the five backspaces below only lower that count.
    for (int i = 0; i < 10000; ++i)
        in(NewAccMessageTypeMesgFromNewSender(piece.c_str(), 20, AccMessageTriggerTyped));
    // Backspaces first undo the pieces that were dropped; the kept ones stay.
    for (int i = 0; i < 5; ++i)
        in(NewAccMessageTypeBackspace(20));
    in(NewAccMessageTypeNewline(20, 0, true));
    in(NewAccMessageTypeNewline(30, 0, true));
    EXPECT_EQ(history.take(), (Strings{"20: " + std::string(ImChatLineLengthMax, 'x'), "30: hi"}));
    // A cut never splits a surrogate pair; once a piece is dropped the pieces after it are too, and
    // backspaces undo them first, then kept ones.
    in(NewAccMessageTypeMesgFromNewSender(std::u16string(ImChatLineLengthMax - 1, u'y').c_str(), 20, AccMessageTriggerTyped));
    // One unit is left and the emoji needs two, so it is dropped whole.
    in(NewAccMessageTypeMesgFromNewSender(u"\U0001F600", 20, AccMessageTriggerTyped));
    // This letter would fit, but is dropped as well: keeping it would leave a hole in the line
    // where the emoji was.
    in(NewAccMessageTypeMesgFromNewSender(u"z", 20, AccMessageTriggerTyped));
    // The two backspaces undo z and then the emoji. Nothing is counted as dropped after that, so
    // the next piece is taken again.
    in(NewAccMessageTypeBackspace(20));
    in(NewAccMessageTypeBackspace(20));
    in(NewAccMessageTypeMesgFromNewSender(u"ok", 20, AccMessageTriggerTyped));
    in(NewAccMessageTypeNewline(20, 0, true));
    // Of "ok" only the o fits: 4,095 + 1 = 4,096.
    EXPECT_EQ(history.take(), (Strings{"20: " + std::string(ImChatLineLengthMax - 1, 'y') + "o"}));
}

TEST_F(TextChatSourceTest, BalloonIdsWrapAndAnEmptyLineIsNotEchoed)
{
    // Each line end on an empty line still sends a newline record with the next balloon id. The
    // ids run from 0 to 255, so the 257th record carries 0 again.
    for (int i = 0; i < 257; ++i)
        type(u"\r");
    Strings sent = transport.take();
    ASSERT_EQ(sent.size(), 257u);
    EXPECT_EQ(sent[255], "newline 10 255");
    EXPECT_EQ(sent[256], "newline 10 0");
    EXPECT_TRUE(history.take().empty());
}

TEST_F(TextChatSourceTest, AWordIsSentAfterThreeSecondsWithoutAKey)
{
    type(u"wai");
    // Just short of the limit. The next key has to restart the wait: after the second advance 5.8
    // seconds have passed since the first key, but only 2.9 since the last.
    vq.advance(2.9);
    type(u"t");
    vq.advance(2.9);
    EXPECT_TRUE(transport.take().empty());
    // Now 3.1 seconds since the last key, so the word goes out without a space or line end.
    vq.advance(0.2);
    EXPECT_EQ(transport.take(), (Strings{"mesg 'wait'"}));
    // The time-out sends the word but leaves it in the typed line, since the pilot has not ended
    // the line.
    EXPECT_EQ(NarrowText(source.typedLine().c_str()), "wait");
    type(u"\r");
    // The word was already sent, so the line end must not send it a second time; the history still
    // gets the whole line.
    EXPECT_EQ(transport.take(), (Strings{"newline 10 0"}));
    EXPECT_EQ(history.take(), (Strings{"10: wait"}));
    // No timer may be left over from the ended line, or it would send an old or empty word.
    vq.advance(5);
    EXPECT_TRUE(transport.take().empty());
}

TEST_F(TextChatSourceTest, IncomingPiecesFromTwoSendersMakeTwoLines)
{
    auto in = [&](AccMessage* m) { EXPECT_TRUE(transport.receiver->doAccMessage(m)); };
    // The pieces of both senders are mixed on purpose: each one has to be added to the line of its
    // own sender.
    in(NewAccMessageTypeMesgFromNewSender(u"how ", 20, AccMessageTriggerTyped));
    in(NewAccMessageTypeMesgFromNewSender(u"fine ", 30, AccMessageTriggerTyped));
    in(NewAccMessageTypeMesgFromNewSender(u"are ", 20, AccMessageTriggerTyped));
    in(NewAccMessageTypeMesgFromNewSender(u"thanks", 30, AccMessageTriggerTyped));
    in(NewAccMessageTypeMesgFromNewSender(u"yuo", 20, AccMessageTriggerTyped));
    // A backspace record takes back a whole piece, here "yuo", and not one letter.
    in(NewAccMessageTypeBackspace(20));
    in(NewAccMessageTypeMesgFromNewSender(u"you", 20, AccMessageTriggerTyped));
    // Sender 30 ends first, so its line comes first in the history although sender 20 began
    // earlier.
    in(NewAccMessageTypeNewline(30, 0, true));
    in(NewAccMessageTypeNewline(20, 0, true));
    AccChatDisplayAttribute a{};
    // The flag marks the font colour as present. The first byte is the highest: 0x12, 0x34, 0x56
    // make 0x123456, which is 1193046 in decimal.
    a.flags = AccChatDisplayFlagFontColor;
    a.fontColor[0] = 0x12;
    a.fontColor[1] = 0x34;
    a.fontColor[2] = 0x56;
    in(NewAccMessageTypeChatDisplay(20, a));
    // A gesture is accepted like the other records but adds nothing to the history.
    in(NewAccMessageTypeGesture(20, 1, true, Triple(0, 0, 0)));
    EXPECT_EQ(history.take(), (Strings{"30: fine thanks", "20: how are you", "colour 20 1193046"}));
    source.participantJoined(30);
    source.participantLeft(30);
    EXPECT_EQ(history.take(), (Strings{"entered 30", "left 30"}));
}

// Plays both name sources at once: the chat's own table knows 20, and the directory's cache knows
// 30.
struct Names final : PiChatNameDirectory, PixAvatarDirectory
{
    ChatNameRecord lookupChatName(u64 doid) override
    {
        if (doid == 20)
            return {true, u"Bob"};
        return {};
    }
    // No request is ever started, so a name can only come from nameOfDoid(), which answers at
    // once.
    PixRequest* asynchronousGetName(u64, PixAvatarDirectoryUser*) override { return nullptr; }
    PixRequest* asynchronousGetDoid(const WChar*, PixAvatarDirectoryUser*) override { return nullptr; }
    const WChar* nameOfDoid(u64 doid) override { return doid == 30 ? u"Cy" : u"???"; }
};

TEST_F(TextChatSourceTest, NamesComeFromTheChatThenTheDirectoryCache)
{
    Names names;
    source.setNameTable(&names);
    source.setAvatarDirectory(&names);
    PiChatNameDirectory* d = source.nameDirectory();
    // The chat table is enough for 20. It has no entry for 30, so that name comes from the
    // directory's cache.
    EXPECT_EQ(NarrowText(d->lookupChatName(20).name), "Bob");
    EXPECT_EQ(NarrowText(d->lookupChatName(30).name), "Cy");
    EXPECT_FALSE(d->lookupChatName(40).valid);
}

} // namespace
