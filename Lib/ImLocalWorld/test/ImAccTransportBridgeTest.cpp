// A conversation with a local world and one with a text chat source, joined as the world joins two
// conversations: the line typed on either side reaches the other over the same records, and the
// bridge attaches to and leaves the conversation's transport.
#include "ImLocalWorld/ImAccTransportBridge.h"
#include "ImLocalWorld/ImAccChatSource.h"

#include "Acc/AccManager.h"
#include "AccMessage/AccMessage.h"
#include "AppApi/PixAccAvatarTracker.h"
#include "ImTransport/ImTextChatSource.h"
#include "ImTransport/ImTransportFaces.h"
#include "Ui/UiEvent.h"

#include "ChattingTestAvatar.h"
#include "LoopbackConversationEnd.h"
#include "NarrowText.h"
#include "RecordingChatHistory.h"
#include "ObjectInOwnDomain.h"
#include "RealLocalWorldRig.h"
#include "TrackedTestAvatar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using History = RecordingChatHistory;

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
    static void type(PiUiEventSink* sink, const std::u16string& keys)
    {
        for (char16_t c : keys) {
            UiEvent e;
            e.type = UiEventTypeCharacter;
            e.value1 = c;
            sink->onUiEvent(e);
        }
    }
    void type(const std::u16string& keys) { type(text.inputEventSink(), keys); }

    // The pilot's body, as the chat system's tracker follows it (once added); outlives the world.
    TrackedTestAvatar body{10};
    RealLocalWorldRig rig;
    LoopbackConversationEnd threeDee{10};
    LoopbackConversationEnd twoDee{20};
    ImAccTransportBridge bridge{&threeDee};
    // World objects live in domains of their own; the chat system asks the avatar inside it.
    ObjectInOwnDomain<ChattingTestAvatar> avatar{10};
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

TEST(ImAccTransportBridge, TheChatSystemsLineReachesTheTextSide)
{
    TwoConversations c;
    ASSERT_NE(c.chat, nullptr);
    PixAccMessageSender* sender = c.chat->accMessageSender();
    sender->sendText(u"good ", AccMessageTriggerTyped);
    sender->sendText(u"day", AccMessageTriggerTyped);
    sender->sendNewline(u"good day", 0, true);
    c.rig.stepOnTime();
    EXPECT_EQ(c.threeDee.sent, 3);
    EXPECT_EQ(c.history.lines, (std::vector<std::string>{"10: good day"}));
    // The chat system saw its own words at once.
    EXPECT_EQ(c.group.text, (std::vector<std::string>{"10: good ", "10: day"}));
}

TEST(ImAccTransportBridge, KeysTypedIntoTheLocalWorldReachTheTextSide)
{
    TwoConversations c;
    ASSERT_NE(c.chat, nullptr);
    c.chat->accManager()->accAvatarTracker()->addAvatar(&c.body);
    c.rig.stepOnTime();
    ImAccChatSource source(c.chat);
    ASSERT_NE(source.inputEventSink(), nullptr);
    TwoConversations::type(source.inputEventSink(), u"see you\r");
    c.rig.stepOnTime();
    EXPECT_EQ(c.history.lines, (std::vector<std::string>{"10: see you"}));
}

TEST(ImAccTransportBridge, ConnectionReportsAndDetachment)
{
    RealLocalWorldRig rig;
    LoopbackConversationEnd end{10};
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
