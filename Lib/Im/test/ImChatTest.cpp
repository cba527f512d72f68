// The chat controller's core without a scene: names, joins and departures reported to the host,
// the title, the participants for the window's menu, the window's requests, the end of the
// conversation in the history, and the reload command.
#include "Im/ImChat.h"

#include "ImQt/ChatHistoryWidget.h"
#include "ImQt/ImChatWindow.h"
#include "ImQt/ImWindowManager.h"
#include "ImTransport/ChatMessageZamta.h"
#include "ImTransport/PluginToAccTransportAdapter.h"
#include "ImWindowTestSupport.h"
#include "RecordingAvatarDirectory.h"
#include "ZamtaRequestApi/Request.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Strings = std::vector<std::string>;

// The title is built from the members other than the given own name: the first of them, then "+"
// and how many more there are. With Me, Bob, Cy and Dee, leaving out Me and naming Bob leaves two,
// hence "Bob+2". The position of the own name does not matter and a repeated own name counts for
// nothing, so {"Me", "Me"} gives "Chat" like a lone "Me"; an empty list gives an empty title.
TEST(ImChatTitle, TheOtherNameAndTheCountBeyondTwo)
{
    struct Case
    {
        Strings members;
        std::string title;
    } cases[] = {
        {{}, ""},
        {{"Me"}, "Chat"},
        {{"Me", "Bob"}, "Bob"},
        {{"Bob", "Me"}, "Bob"},
        {{"Me", "Me"}, "Chat"},
        {{"Me", "Bob", "Cy", "Dee"}, "Bob+2"},
        {{"Me", "Bob", "Cy", "Dee", "Eve"}, "Bob+3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromStdU16String(ImChatTitle(c.members, u"Me")).toStdString(), c.title);
}

TEST(ImChatReload, TheCommandIsBinaryWithTagTwoAndTheConversationId)
{
    struct Sink final : PixImChatMessageSink
    {
        PixImChatMessage* newChatMessage() override { return NewChatMessageZamta(); }
        // The sink owns the message it is handed, so the fields are copied out before release();
        // data() must not be read after that. The payload is taken by its length, not as a
        // terminated string.
        bool deliverChatMessage(PixImChatMessage* m) override
        {
            kind = m->kind();
            author = m->authorDoid();
            conversation = m->conversationId();
            data.assign(reinterpret_cast<const char*>(m->data()), m->dataLength());
            m->release();
            return true;
        }
        int kind = 0;
        u64 author = 0, conversation = 0;
        std::string data;
    } sink;
    // The last argument is the largest 64-bit unsigned value, so a signed conversion on the way to
    // the text would show up as -1. The 3 before it comes back as the conversation id of the
    // message, not in the text.
    EXPECT_TRUE(ImChatSendReloadEdprops(&sink, 10, 3, 18446744073709551615ull));
    EXPECT_EQ(sink.kind, 3);
    EXPECT_EQ(sink.author, 10u);
    EXPECT_EQ(sink.conversation, 3u);
    // The hex escape ends after 02 because r is no hex digit; a word starting with a to f would be
    // swallowed into the escape.
    EXPECT_EQ(sink.data, "\x02reloadEdprops:18446744073709551615");
    // A null sink is answered with false.
    EXPECT_FALSE(ImChatSendReloadEdprops(nullptr, 10, 3, 1));
}

// Stands in for the messenger's conversation. It drops the listener, so a change to members tells
// nobody; join() and leave() of the fixture pass the news on themselves.
struct Conversation final : ImPluginConversation
{
    void setListener(PixImConversationListener*) override {}
    ImPluginSession* session() override { return nullptr; }
    ImCpid cpid() override { return 3; }
    const char* originatorName() override { return originator; }
    int memberCount() override { return static_cast<int>(members.size()); }
    // The pointer goes into the vector's own string and lasts only until members changes.
    const char* member(int n) override { return n < memberCount() ? members[static_cast<size_t>(n)].c_str() : nullptr; }
    void destroy() override {}
    Strings members;
    const char* originator = "Me";
};

struct Host final : ImChatHost
{
    static std::string N(const WChar* t) { return QString::fromUtf16(t).toStdString(); }
    void closeConversation(ImCpid cpid) override { calls.push_back("close " + std::to_string(cpid)); }
    void inviteByName(const WChar* name, ImCpid cpid) override { calls.push_back("invite " + N(name) + " " + std::to_string(cpid)); }
    void participantJoined(ImCpid, u64 avatar, const WChar* name) override
    {
        calls.push_back("joined " + std::to_string(avatar) + " " + N(name));
    }
    void participantLeft(ImCpid, u64 avatar, const WChar* name) override
    {
        calls.push_back("left " + std::to_string(avatar) + " " + N(name));
    }
    void addBuddyByName(const WChar* name) override { calls.push_back("buddy " + N(name)); }
    // Empties the record as it hands it over, so each expectation sees just the calls made since
    // the previous take().
    Strings take()
    {
        Strings out;
        out.swap(calls);
        return out;
    }
    Strings calls;
};

class ImChatCoreTest : public ::testing::Test
{
protected:
    ImChatCoreTest()
    {
        directory.doids = {{u"Me", 10}, {u"Bob", 20}, {u"Cy", 30}};
        ImChatServices services;
        services.avatarDirectory = &directory;
        chat = NewImChat();
        chat->setServices(services);
        chat->setPluginConversation(&conversation);
        chat->setPilotDoid(10);
        chat->setOperating();
        chat->setCpid(3);
        chat->conversation()->setChatHost(&host);
        chat->conversation()->begin(10);
        window = findWindow();
    }
    // The deferred deletes are run here, while the directory, the conversation and the host still
    // exist: members are destroyed only after this body. It also keeps a window left to
    // deleteLater() from turning up in the next test's search.
    ~ImChatCoreTest() override
    {
        chat->deleteMe();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Picks the last hidden chat window not yet marked, and marks it so that a later search passes
    // over it. Returns null when there is none.
    static ImChatWindow* findWindow()
    {
        ImChatWindow* found = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* c = qobject_cast<ImChatWindow*>(w); c != nullptr && c->isVisible() == false && c->property("taken").isNull())
                found = c;
        if (found != nullptr)
            found->setProperty("taken", true);
        return found;
    }
    // The member list is changed before the name is announced, then the pending lookups are
    // answered, so the join has been reported by the time this returns.
    void join(const char* name)
    {
        conversation.members.push_back(name);
        chat->participantNames()->memberAdded(name);
        directory.answerAll();
    }
    // Unlike join(), this leaves the lookup unanswered, which lets a test look at the state before
    // and after answerAll().
    void leave(const char* name)
    {
        std::erase(conversation.members, std::string(name));
        chat->participantNames()->memberRemoved(name);
    }

    // Must stay the first member: members are initialised in the order of declaration, and the
    // application has to exist before the constructor's body makes widgets.
    bool appMade = (ImTestApp(), true);
    RecordingAvatarDirectory directory;
    Conversation conversation;
    Host host;
    PixImChat* chat = nullptr;
    ImChatWindow* window = nullptr;
};

TEST_F(ImChatCoreTest, JoinsAndDeparturesReachTheHostTheTitleAndTheMenu)
{
    ASSERT_NE(window, nullptr);
    join("Me");
    join("Bob");
    join("Cy");
    EXPECT_EQ(host.take(), (Strings{"joined 10 Me", "joined 20 Bob", "joined 30 Cy"}));
    EXPECT_EQ(window->windowTitle().toStdString(), "Bob+1");
    // A departure is reported at once and again when the name's lookup answers.
    leave("Cy");
    EXPECT_EQ(host.take(), (Strings{"left 30 Cy"}));
    directory.answerAll();
    EXPECT_EQ(host.take(), (Strings{"left 30 Cy"}));
    EXPECT_EQ(window->windowTitle().toStdString(), "Bob");
    window->prepareParticipantsMenu();
    Strings entries;
    for (QAction* a : window->participantsMenu()->actions())
        entries.push_back(a->text().toStdString());
    // The own name is left out, and Cy keeps an entry after leaving, marked by the suffix.
    EXPECT_EQ(entries, (Strings{"Bob", "Cy (left chat)"}));
    // The history heard who entered and left, by name.
    EXPECT_NE(window->history()->member(20), nullptr);
    EXPECT_EQ(window->history()->member(20)->name.toStdString(), "Bob");
    EXPECT_FALSE(window->history()->member(30)->present);
    // Commands are let through from present participants of this conversation only.
    PixImConversationMembers* members = ImChatConversationMembers();
    // Four cases: Bob is present, Cy has left, conversation 4 is not this one, and 99 never
    // joined.
    EXPECT_TRUE(members->isConversationMember(3, 20));
    EXPECT_FALSE(members->isConversationMember(3, 30));
    EXPECT_FALSE(members->isConversationMember(4, 20));
    EXPECT_FALSE(members->isConversationMember(3, 99));
}

TEST_F(ImChatCoreTest, TheWindowsRequestsGoToTheHostAndLeavingHappensOnce)
{
    EXPECT_EQ(window->inviteAction()->text().toStdString(), "Invite by type in.");
    EXPECT_TRUE(window->inviteAction()->isEnabled());
    // Two triggers of the action and one direct leave() must add up to a single close.
    window->leaveAction()->trigger();
    window->leaveAction()->trigger();
    chat->conversation()->leave();
    EXPECT_EQ(host.take(), (Strings{"close 3"}));
}

TEST_F(ImChatCoreTest, TheLastOtherDepartureEndsTheConversationInTheHistory)
{
    join("Me");
    join("Bob");
    // Only Me remains after this, which is what ends the conversation.
    leave("Bob");
    directory.answerAll();
    EXPECT_TRUE(window->history()->toPlainText().contains(QStringLiteral("All other participants have left the conversation.")));
    EXPECT_EQ(window->inviteAction()->text().toStdString(), "Invite by type in. (Conversation has ended)");
    // The window is still the conversation's own after the end, so the history stays within reach.
    EXPECT_EQ(chat->conversation()->windowId(), ImWindowId(window));
}

} // namespace
