// A conversation with a local world and one with a text chat source, joined as the world joins two
// conversations: the line typed on the text side reaches the local world's chat system over the
// same records, and the bridge attaches to and leaves the conversation's transport.
#include "ImLocalWorld/ImAccTransportBridge.h"

#include "Acc/AccManager.h"
#include "AccMessage/AccMessage.h"
#include "AvPrivCommon/AvPrivCommon.h"
#include "HostApi/PiWobAvatar.h"
#include "ImTransport/ImTextChatSource.h"
#include "ImTransport/ImTransportFaces.h"
#include "Ui/UiEvent.h"

#include "NarrowText.h"
#include "ObjectInOwnDomain.h"
#include "RealLocalWorldRig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One end of a conversation as the world carries it: what an end sends arrives at the other end
// with the sender's doid, text as from a new sender.
struct ConversationEnd final : PixAccMessageTransport, PixAccMessageSink
{
    explicit ConversationEnd(u64 d) : doid(d) {}
    void setAccMessageReceiver(PixAccMessageSink* r) override { receiver = r; }
    void setConnectionNotify(PixAccMessageTransportNotify* n) override { notify = n; }
    PixAccMessageSink* sender() override { return this; }
    bool doAccMessage(AccMessage* m) override
    {
        ++sent;
        AccMessage* arriving = m;
        if (m->type_ == AccMessageTypeMesg) {
            arriving = NewAccMessageTypeMesgFromNewSender(m->message, doid, m->trigger);
            delete m;
        } else {
            arriving->senderDoid = doid;
        }
        if (peer == nullptr || peer->receiver == nullptr || !peer->receiver->doAccMessage(arriving))
            delete arriving;
        return true;
    }
    void setAccMessageSinkReadyNotify(PixAccMessageSinkReadyNotify*) override {}

    u64 doid;
    ConversationEnd* peer = nullptr;
    PixAccMessageSink* receiver = nullptr;
    PixAccMessageTransportNotify* notify = nullptr;
    int sent = 0;
};

struct History final : PiChatHistorySink
{
    void participantEntered(u64) override {}
    void participantLeft(u64) override {}
    void setParticipantColour(u64, u32) override {}
    void messageReceived(u64 d, const WChar* t) override { lines.push_back(std::to_string(d) + ": " + NarrowText(t)); }
    std::vector<std::string> lines;
};

// What the chat system reports of the conversation's text.
struct ChatGroup final : PixAccChatGroupListener
{
    void onAccChatText(u64 d, const WChar* t) override { text.push_back(std::to_string(d) + ": " + NarrowText(t)); }
    void onAccChatLine(u64 d, const WChar* l) override { text.push_back(std::to_string(d) + " line: " + NarrowText(l)); }
    void onAccNameColourChanged(u64, u32) override {}
    void onAccJoined(u64) override {}
    void onAccLeft(u64) override {}
    std::vector<std::string> text;
};

// The user's avatar in the local world, allowed to chat.
struct ChattingAvatar final : PiWobAvatar
{
    u64 doid() override { return 10; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = 1u << AvPrivIdCanChat;
        words[1] = 0;
    }
};

struct TwoConversations
{
    TwoConversations()
    {
        threeDee.peer = &twoDee;
        twoDee.peer = &threeDee;
        rig.start(10);
        chat = static_cast<PoxAccManager*>(rig.sim->services()->accManager());
        // The chat system takes its transport's faces when it starts operating.
        chat->setMessageTransport(bridge.configuration());
        rig.kit->setOperating(SimComponentChat);
        chat->setChatGroupListener(&group);
        rig.sim->onDoidDiraMappingChanged(10, avatar.object);
        text.setTransport(&twoDee);
        text.setHistorySink(&history);
    }
    ~TwoConversations()
    {
        text.setTransport(nullptr);
        if (chat != nullptr)
            chat->setMessageTransport(nullptr);
    }
    void type(const std::u16string& keys)
    {
        for (char16_t c : keys) {
            UiEvent e;
            e.type = UiEventTypeCharacter;
            e.value1 = c;
            text.inputEventSink()->onUiEvent(e);
        }
    }

    RealLocalWorldRig rig;
    ConversationEnd threeDee{10};
    ConversationEnd twoDee{20};
    ImAccTransportBridge bridge{&threeDee};
    // World objects live in domains of their own; the chat system asks the avatar inside it.
    ObjectInOwnDomain<ChattingAvatar> avatar;
    ChatGroup group;
    History history;
    ImTextChatSource text{20, rig.vq.queue()};
    PoxAccManager* chat = nullptr;
};

TEST(ImAccTransportBridge, TheTextSidesLineReachesTheChatSystem)
{
    TwoConversations c;
    ASSERT_NE(c.chat, nullptr);
    c.type(u"hi there\r");
    EXPECT_GE(c.twoDee.sent, 3);
    // Nobody's balloon shows the words: the chat system reports them as text of the sender.
    EXPECT_EQ(c.group.text, (std::vector<std::string>{"20: hi ", "20: there"}));
    // The text side shows its own line.
    EXPECT_EQ(c.history.lines, (std::vector<std::string>{"20: hi there"}));
}

TEST(ImAccTransportBridge, ConnectionReportsAndDetachment)
{
    RealLocalWorldRig rig;
    ConversationEnd end{10};
    {
        ImAccTransportBridge bridge(&end);
        EXPECT_NE(end.receiver, nullptr);
        EXPECT_NE(end.notify, nullptr);
        // Without a chat system the records that arrive are not taken.
        AccMessage* record = NewAccMessageTypeMesgFromNewSender(u"x", 20, AccMessageTriggerTyped);
        EXPECT_FALSE(end.receiver->doAccMessage(record));
        delete record;
        end.notify->onAccMessageTransportConnected();
        end.notify->onAccMessageTransportDisconnected();
    }
    EXPECT_EQ(end.receiver, nullptr);
    EXPECT_EQ(end.notify, nullptr);
}

}  // namespace
