// The chat record adapter: typed pieces, line ends and other records leaving as chat messages,
// incoming chat messages becoming records, balloon ids, and the command gate.
#include "ImTransport/PluginToAccTransportAdapter.h"

#include "AccMessage/AccMessage.h"
#include "ImTransport/ChatMessageZamta.h"
#include "NarrowText.h"
#include "Tbuf/PoTbuf.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// A copy of a chat message's fields, which a test can still read after the message is released.
struct Sent
{
    int kind;
    u64 author;
    u64 conversation;
    std::string data;
};

// Copies the fields and then releases the message, in that order, since data() points into it. The
// data is copied by length, so zero bytes inside binary records and at the end of texts are kept.
Sent Take(PixImChatMessage* m)
{
    Sent s{m->kind(), m->authorDoid(), m->conversationId(),
           std::string(reinterpret_cast<const char*>(m->data()), m->dataLength())};
    m->release();
    return s;
}

// One outgoing sink for every conversation; records what it is given.
struct Outgoing final : PixImChatMessageSink, PixImOutgoingChatMessageSinkSource
{
    // The adapter gets an empty message here, fills it in and gives it back through
    // deliverChatMessage().
    PixImChatMessage* newChatMessage() override { return NewChatMessageZamta(); }
    bool deliverChatMessage(PixImChatMessage* m) override
    {
        sent.push_back(Take(m));
        return true;
    }
    // Conversation 99 stands for one without an outgoing sink; every other id gets this same sink.
    PixImChatMessageSink* outgoingChatMessageSink(u64 id) override { return id == 99 ? nullptr : this; }
    std::vector<Sent> sent;
};

// The window's chat system: keeps the records it is handed, as text.
struct ChatSystem final : PixAccMessageSink
{
    // Answers true and so owns the record, which it deletes once its text is kept.
    bool doAccMessage(AccMessage* m) override
    {
        std::string s;
        switch (m->type_) {
        case AccMessageTypeMesgFromNewSender: s = "mesg " + std::to_string(m->senderDoid) + " " + NarrowText(m->message); break;
        case AccMessageTypeNewline:
            s = "newline " + std::to_string(m->senderDoid) + " " + std::to_string(m->newline.balloonId);
            break;
        case AccMessageTypeBackspace: s = "backspace " + std::to_string(m->senderDoid); break;
        default: s = "type " + std::to_string(m->type_); break;
        }
        records.push_back(s);
        delete m;
        return true;
    }
    void setAccMessageSinkReadyNotify(PixAccMessageSinkReadyNotify*) override {}
    std::vector<std::string> records;
};

// Receives the commands that pass the gate and also answers the gate's question about who is a
// member.
struct Commands final : PixImChatMessageSink, PixImConversationMembers
{
    PixImChatMessage* newChatMessage() override { return nullptr; }
    bool deliverChatMessage(PixImChatMessage* m) override
    {
        got.push_back(Take(m));
        return true;
    }
    bool isConversationMember(u64 conversation, u64 doid) override
    {
        // The pair is the conversation first and then the avatar: being a member of one
        // conversation says nothing about another.
        return members.count({conversation, doid}) != 0;
    }
    std::vector<Sent> got;
    std::set<std::pair<u64, u64>> members;
};

// The bytes a record has on the wire, to compare with what the adapter sends or to feed back in.
// It frees the record, so it can be called with a freshly made one.
std::string Encoded(AccMessage* m)
{
    PoTbuf* t = MakeTbufForAccMessage(m);
    std::string bytes(t->length(), '\0');
    t->copyData(0, bytes.data(), t->length());
    t->deleteMe(TBUF_HERE);
    delete m;
    return bytes;
}

// Text messages carry their ending zero as part of the data. It is added as a string of length 1,
// because appending "\0" as a literal would add nothing.
std::string Z(const std::string& s)
{
    return s + std::string(1, '\0');
}

class AccAdapterTest : public ::testing::Test
{
protected:
    // Connects the adapter on all sides and sets it operating before conversation 500 is added for
    // avatar 10. Records sent through t go to out; incoming messages go to chat or commands.
    AccAdapterTest()
    {
        adapter = NewPluginToAccTransportAdapter();
        adapter->setOutgoingChatMessageSinkSource(&out);
        adapter->setCommandChatMessageSink(&commands);
        adapter->setConversationMembers(&commands);
        adapter->setTimeClock(&clock);
        adapter->setRunMode(RunModeOperating);
        t = adapter->addAccTransport(500, 10);
        t->setAccMessageReceiver(&chat);
    }
    // Runs before the members are destroyed, so the adapter is gone while the sinks, clock and log
    // it points to still exist.
    ~AccAdapterTest() override { adapter->deleteMe(); }
    // When this gives false the record still belongs to the caller.
    bool send(AccMessage* m) { return t->sender()->doAccMessage(m); }
    // Plays a message from another participant. The length comes from the string and not from a
    // zero byte, so binary data arrives whole.
    void deliver(int kind, u64 author, const std::string& data, u64 conversation = 500)
    {
        PixImChatMessage* m = NewChatMessageZamta();
        m->setKind(kind);
        m->setAuthorDoid(author);
        m->setConversationId(conversation);
        m->setData(reinterpret_cast<const u8*>(data.data()), static_cast<u32>(data.size()));
        adapter->incomingChatMessageSink()->deliverChatMessage(m);
    }

    TestLogCapture log{u"Im"};
    VirtualClock clock;
    Outgoing out;
    ChatSystem chat;
    Commands commands;
    PoxPluginToAccTransportAdapter* adapter = nullptr;
    PixAccMessageTransport* t = nullptr;
};

TEST_F(AccAdapterTest, TwoPiecesAndALineEndMakeTwoWordsTheNewlineAndOneLine)
{
    // A typed piece leaves at once as a message of kind 2 and is also kept for the line.
    EXPECT_TRUE(send(NewAccMessageTypeMesg(u"hey ", AccMessageTriggerTyped)));
    EXPECT_TRUE(send(NewAccMessageTypeMesg(u"you", AccMessageTriggerTyped)));
    EXPECT_TRUE(send(NewAccMessageTypeNewline(10, 4, true)));
    // Two pieces, the newline record and the whole line. Other peers may show the words as they
    // come or wait for the line.
    ASSERT_EQ(out.sent.size(), 4u);
    EXPECT_EQ(out.sent[0].kind, 2);
    EXPECT_EQ(out.sent[0].data, Z("hey "));
    EXPECT_EQ(out.sent[0].author, 10u);
    EXPECT_EQ(out.sent[0].conversation, 500u);
    EXPECT_EQ(out.sent[1].data, Z("you"));
    EXPECT_EQ(out.sent[2].kind, 3);
    // A record goes out as kind 3: the tag byte 1 and then its encoded bytes.
    EXPECT_EQ(out.sent[2].data, "\x01" + Encoded(NewAccMessageTypeNewline(10, 4, true)));
    EXPECT_EQ(out.sent[3].kind, 1);
    // The kept pieces joined without anything between them: "hey " and "you" make "hey you".
    EXPECT_EQ(out.sent[3].data, Z("hey you"));
    // The list is empty after the line: another line end sends only its record.
    EXPECT_TRUE(send(NewAccMessageTypeNewline(10, 5, true)));
    EXPECT_EQ(out.sent.size(), 5u);
}

TEST_F(AccAdapterTest, BackspacesTakeTheLastPieceOrSendNothing)
{
    struct Case
    {
        std::vector<std::u16string> pieces;
        int backspaces;
        std::string line;  // "" when no line is sent
        // How many backspace records go out: one for each backspace that found a piece to take.
        // One piece and three backspaces give 1.
        size_t binaries;
    } cases[] = {
        {{}, 1, "", 0},
        {{u"ab", u"cd"}, 1, "ab", 1},
        {{u"ab", u"cd"}, 2, "", 2},
        {{u"ab"}, 3, "", 1},
    };
    for (const Case& c : cases) {
        // Only the record of what was sent needs clearing. The line end that closes each case has
        // already emptied the adapter's pieces.
        out.sent.clear();
        for (const std::u16string& p : c.pieces)
            send(NewAccMessageTypeMesg(p.c_str(), AccMessageTriggerTyped));
        // A backspace without a piece is still accepted, though it sends nothing.
        for (int i = 0; i < c.backspaces; ++i)
            EXPECT_TRUE(send(NewAccMessageTypeBackspace(10)));
        size_t binaries = 0;
        for (const Sent& s : out.sent)
            binaries += s.kind == 3;
        EXPECT_EQ(binaries, c.binaries);
        // Leaves out the pieces and backspaces, so the counts below are only what the line end
        // sends.
        out.sent.clear();
        send(NewAccMessageTypeNewline(10, 0, true));
        if (c.line.empty()) {
            // Just the newline record: with every piece taken back there is no line to send.
            EXPECT_EQ(out.sent.size(), 1u);
        } else {
            ASSERT_EQ(out.sent.size(), 2u);
            EXPECT_EQ(out.sent[1].data, Z(c.line));
        }
    }
    // Three backspaces in the cases find no piece: the one in the first case and the last two of
    // the final case.
    EXPECT_TRUE(log.has(u"PluginToAccTrampoline::doAccMessage - no message found to kill!\n", 5));
}

TEST_F(AccAdapterTest, RecipientRecordsAreRefusedAndNoSinkMeansFalse)
{
    // These record kinds are not for the other participants. The adapter answers false and sends
    // nothing, and so each record is deleted here.
    for (AccMessage* m : {NewAccMessageTypeAddRecipient(10, 20), NewAccMessageTypeRemoveRecipient(10, 20),
                          NewAccMessageTypeLocallyRoutedMesg(u"x")}) {
        EXPECT_FALSE(send(m));
        delete m;
    }
    EXPECT_TRUE(out.sent.empty());
    // A transport can be added for a conversation without an outgoing sink; the failure shows only
    // when something is sent.
    PixAccMessageTransport* lost = adapter->addAccTransport(99, 10);
    AccMessage* m = NewAccMessageTypeMesg(u"x", AccMessageTriggerTyped);
    EXPECT_FALSE(lost->sender()->doAccMessage(m));
    delete m;
    EXPECT_TRUE(log.has(u"PluginToAccTrampoline::doAccMessage - no outgoingSink, cannot deliver.\n", 3));
}

TEST_F(AccAdapterTest, IncomingWholeLinesGetBalloonIdsThatWrapAndWordAuthorsLinesAreDropped)
{
    // A whole line becomes two records, the text and a newline, because the window's chat system
    // closes a balloon only at a newline.
    deliver(1, 20, Z("hi"));
    deliver(1, 20, Z("again"));
    EXPECT_EQ(chat.records, (std::vector<std::string>{"mesg 20 hi", "newline 20 0", "mesg 20 again", "newline 20 1"}));
    for (int i = 2; i < 256; ++i)
        deliver(1, 20, Z("x"));
    chat.records.clear();
    deliver(1, 20, Z("wrapped"));
    EXPECT_EQ(chat.records, (std::vector<std::string>{"mesg 20 wrapped", "newline 20 0"}));

    // An author who types word at a time: pieces pass, the whole line does not.
    chat.records.clear();
    // This piece marks author 30 as one who sends words. The whole line that follows repeats the
    // same text and would show it twice.
    deliver(2, 30, Z("typed "));
    deliver(1, 30, Z("typed line"));
    EXPECT_EQ(chat.records, (std::vector<std::string>{"mesg 30 typed "}));

    // Binary records behind tag 1; other tags, empty data and unknown conversations dropped.
    chat.records.clear();
    // Only the first message gives a record. The others have an unknown tag, no data at all, and
    // tag 1 with a byte that does not decode.
    deliver(3, 30, "\x01" + Encoded(NewAccMessageTypeBackspace(30)));
    deliver(3, 30, "\x07zz");
    deliver(3, 30, "");
    deliver(3, 30, "\x01\xFF");
    // No transport was added for 777, so the line is logged and dropped.
    deliver(1, 30, Z("lost"), 777);
    EXPECT_EQ(chat.records, (std::vector<std::string>{"backspace 30"}));
    EXPECT_TRUE(log.has(u"PluginToAccTransportAdapter: received message for unknown conversation 777", 3));
}

TEST_F(AccAdapterTest, CommandsPassOnlyFromMembersAndAtMostOnceASecond)
{
    commands.members.insert({500, 20});
    // Tag 2 marks a command. It goes to the command sink without the tag byte and does not become
    // a chat record.
    deliver(3, 20, "\x02reloadEdprops:7");
    ASSERT_EQ(commands.got.size(), 1u);
    EXPECT_EQ(commands.got[0].data, "reloadEdprops:7");
    EXPECT_EQ(commands.got[0].author, 20u);
    // Again within the second: dropped; after it: passed.
    clock.sleep(0.5);
    // Only 0.5 seconds after the command that passed.
    deliver(3, 20, "\x02reloadEdprops:8");
    EXPECT_EQ(commands.got.size(), 1u);
    clock.sleep(0.6);
    // 1.1 seconds after the command that passed, but 0.6 after the dropped one: a dropped command
    // does not start the second again.
    deliver(3, 20, "\x02reloadEdprops:9");
    EXPECT_EQ(commands.got.size(), 2u);
    // Not a member of this conversation.
    deliver(3, 21, "\x02reloadEdprops:1");
    // Avatar 20 is a member of 500 only, so the same author is refused in 600.
    deliver(3, 20, "\x02reloadEdprops:1", 600);
    EXPECT_EQ(commands.got.size(), 2u);
    EXPECT_TRUE(log.contains(u"command from non-member 21 in conversation 500 dropped", 3));
    EXPECT_TRUE(log.contains(u"dropped: too soon", 3));
    EXPECT_TRUE(chat.records.empty());
}

TEST_F(AccAdapterTest, TrampolinesAndTheIncomingFacesNewMessage)
{
    EXPECT_EQ(adapter->accTransport(500), t);
    EXPECT_EQ(adapter->accTransport(501), nullptr);
    // Adding a transport for a conversation that has one makes the lookup give the newer one.
    PixAccMessageTransport* newer = adapter->addAccTransport(500, 11);
    EXPECT_EQ(adapter->accTransport(500), newer);
    // The application's untyped face gives the same objects.
    EXPECT_EQ(static_cast<PixImTransportAdapter*>(adapter)->trampoline(500), static_cast<void*>(newer));
    // The incoming side hands out messages to fill in; one that is not delivered has to be
    // released by whoever asked for it.
    PixImChatMessage* m = adapter->incomingChatMessageSink()->newChatMessage();
    ASSERT_NE(m, nullptr);
    m->release();
    // Leaving the operating mode drops the transports and stops the handing out of messages, so
    // callers have to expect null from both.
    adapter->setRunMode(RunModeFrozen);
    EXPECT_EQ(adapter->accTransport(500), nullptr);
    EXPECT_EQ(adapter->incomingChatMessageSink()->newChatMessage(), nullptr);
}

} // namespace
