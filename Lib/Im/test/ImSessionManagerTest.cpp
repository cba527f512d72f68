// The session manager between recording windows, application and session: the login shown and
// hidden, texts converted both ways, and secrets masked in failure details.
#include "Im/ImAppHub.h"
#include "Im/ImSessionManager.h"

#include "Im/ImPluginZamta.h"
#include "NarrowText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gCalls;

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Units(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text) {
        char unit[8];
        std::snprintf(unit, sizeof unit, "%04X ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

class RecordingForm final : public ImLoginForm
{
public:
    void saveCredentials() override { gCalls.push_back("form save"); }
    void showLoginError(const WChar* message, const WChar* details) override
    {
        gCalls.push_back("form error " + NarrowText(message) + " | " + NarrowText(details));
    }
    void loginWith(const WChar* name, const WChar* password) override
    {
        gCalls.push_back("form login with " + Units(name) + "/ " + Units(password));
    }
    void resetLogin() override { gCalls.push_back("form reset"); }
    void setLoginUser(ImLoginFace* user) override
    {
        gCalls.push_back(user != nullptr ? "form user" : "form no user");
        face = user;
    }
    void autoLoginIfChosen() override { gCalls.push_back("form auto"); }
    ImLoginFace* face = nullptr;
};

class RecordingLoginWindow final : public ImLoginWindowHandle
{
public:
    explicit RecordingLoginWindow(int n) : n_(n) {}
    ImLoginForm* form() override { return &form_; }
    void release() override
    {
        gCalls.push_back("window " + std::to_string(n_) + " released");
        delete this;
    }

private:
    int n_;
    RecordingForm form_;
};

class RecordingWindows final : public ImSessionWindows
{
public:
    ImLoginWindowHandle* newLoginWindow() override
    {
        gCalls.push_back("window " + std::to_string(++made) + " made");
        return new RecordingLoginWindow(made);
    }
    void showLogin(bool shown) override { gCalls.push_back(shown ? "login shown" : "login hidden"); }
    int made = 0;
};

class RecordingApplication final : public ImSessionApplication
{
public:
    void signedOn(u64 doid, const WChar* name) override
    {
        gCalls.push_back("app signed on " + std::to_string(doid) + " " + NarrowText(name));
    }
    void setUserName(const WChar* name) override { gCalls.push_back("app name " + NarrowText(name)); }
    void signedOff() override { gCalls.push_back("app signed off"); }
    ImSessionCore* sessionCore() override { return reinterpret_cast<ImSessionCore*>(&coreTag); }
    ImSessionHost* sessionHost() override { return reinterpret_cast<ImSessionHost*>(&hostTag); }
    void conversationAdded(ImPluginConversation* c) override { gCalls.push_back("app added " + Tag(c)); }
    void conversationOpened(ImPluginConversation* c) override { gCalls.push_back("app opened " + Tag(c)); }
    void conversationEnded(ImCpid cpid) override { gCalls.push_back("app ended " + std::to_string(cpid)); }
    void conversationResult(const char* name, int kind, const char* message, ImCpid cpid) override
    {
        gCalls.push_back("app result " + std::string(name ? name : "(none)") + " " + std::to_string(kind) + " " +
                         (message ? message : "(none)") + " " + std::to_string(cpid));
    }
    void transportNotice(PixImChatMessage* m) override { gCalls.push_back("app notice " + Tag(m)); }
    void addBuddyError(const char* message) override { gCalls.push_back(std::string("app error ") + message); }
    static std::string Tag(const void* p) { return std::to_string(reinterpret_cast<uintptr_t>(p)); }
    int coreTag = 0;
    int hostTag = 0;
};

// A session that records what it is told and keeps its listener for the test.
class RecordingSession final : public ImPluginSession, public ImPluginSessionServices
{
public:
    void setEnvironment(PixEnvironment*) override { gCalls.push_back("session environment"); }
    void setSessionListener(ImPluginSessionListener* l) override
    {
        gCalls.push_back("session listener");
        listener = l;
    }
    void setSessionCore(ImSessionCore* c) override
    {
        gCalls.push_back("session core");
        core = c;
    }
    const std::string& userName() override { return name; }
    ImPluginSessionServices* services() override
    {
        gCalls.push_back("session services");
        return this;
    }
    u64 loginDoid() override { return 4242; }
    ImBuddyList* buddyList() override { return nullptr; }
    void initialize() override {}
    void login(const char* n, const char* password) override
    {
        gCalls.push_back("session login " + Hex(n) + " / " + Hex(password));
    }
    void logout() override { gCalls.push_back("session logout"); }
    void setUrlLaunch(ImUrlLaunch) override {}
    ImCpid inviteByName(const char* n, ImCpid cpid) override
    {
        gCalls.push_back("session invite " + Hex(n) + " " + std::to_string(cpid));
        return 77;
    }
    void leaveConversation(ImCpid cpid) override { gCalls.push_back("session leave " + std::to_string(cpid)); }
    void setBriefcaseListener(PiImBalanceUser*) override {}
    PixImChatMessageSink* outgoingChatMessageSink(ImCpid cpid) override
    {
        gCalls.push_back("session sink " + std::to_string(cpid));
        return reinterpret_cast<PixImChatMessageSink*>(0x50);
    }
    ImCpid cpidForConversationId(u64 id) override { return id + 1; }
    u64 conversationIdForCpid(ImCpid cpid) override { return cpid + 100; }
    void destroy() override {}
    void setSessionHost(ImSessionHost* h) override
    {
        gCalls.push_back("session host");
        host = h;
    }
    PoxAvManClientFactory* avManClientFactory() override { return nullptr; }
    PixAvatarDirectory* avatarDirectory() override { return nullptr; }
    PixClientPreferencesManager* clientPreferencesManager() override { return nullptr; }
    PixUrlGenerate* urlGenerator() override { return nullptr; }

    ImPluginSessionListener* listener = nullptr;
    ImSessionCore* core = nullptr;
    ImSessionHost* host = nullptr;
    std::string name = "ann";
};

class RecordingPlugin final : public ImPlugin
{
public:
    ImPluginSession* newSession() override { return &session; }
    ImPluginAccount* newAccount() override { return nullptr; }
    RecordingSession session;
};

class ImSessionManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gCalls.clear();
        manager = NewImSessionManager();
        manager->setEnvironment(nullptr);
        manager->setPlugin(&plugin);
        manager->setWindowManager(&windows);
        manager->setApplication(&application);
    }
    void TearDown() override { manager->deleteMe(); }

    RecordingPlugin plugin;
    RecordingWindows windows;
    RecordingApplication application;
    PoImSessionManager* manager = nullptr;
};

TEST_F(ImSessionManagerTest, SetUpMakesTheSessionAndOperatingShowsTheLogin)
{
    EXPECT_EQ(gCalls, (std::vector<std::string>{"session environment", "session services", "session listener",
                                                "session core", "session host"}));
    EXPECT_EQ(plugin.session.core, application.sessionCore());
    EXPECT_EQ(plugin.session.host, application.sessionHost());
    gCalls.clear();
    manager->setRunMode(RunModeOperating);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"window 1 made", "form user", "login shown", "form auto"}));
    // Showing again hides the earlier login first.
    gCalls.clear();
    manager->showLogin();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"window 1 released", "window 2 made", "form user", "login shown"}));
    gCalls.clear();
    manager->setRunMode(RunModeFrozen);
    EXPECT_EQ(gCalls, (std::vector<std::string>{"window 2 released"}));
}

TEST_F(ImSessionManagerTest, SignOnAndSignOffMoveBetweenTheLoginAndTheApplication)
{
    manager->setRunMode(RunModeOperating);
    gCalls.clear();
    plugin.session.listener->signedOn();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"login hidden", "form save", "window 1 released",
                                                "app signed on 4242 ann"}));
    gCalls.clear();
    plugin.session.name = "Ann Lee";
    plugin.session.listener->userNameKnown();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"app name Ann Lee"}));
    gCalls.clear();
    plugin.session.listener->signedOff();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"app signed off", "window 2 made", "form user", "login shown"}));
    // Cancelling from the form signs off.
    gCalls.clear();
    manager->loginFace()->cancelLogin();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"session logout"}));
    manager->setRunMode(RunModeFrozen);
}

TEST_F(ImSessionManagerTest, TextsCrossAsUtf8AndBackWhole)
{
    manager->setRunMode(RunModeOperating);
    gCalls.clear();
    // "é" and U+1F600 (a surrogate pair), each unit encoded on its own by the kernel's converter.
    manager->loginFace()->login(u"\u00e9\U0001F600", u"p\u00e9");
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0], "session login C3A9EDA0BDEDB880 / 70C3A9");
    gCalls.clear();
    plugin.session.listener->signOnAgain("\xc3\xa9\xed\xa0\xbd\xed\xb8\x80", "p\xc3\xa9");
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0], "form login with 00E9 D83D DE00 / 0070 00E9 ");
    manager->setRunMode(RunModeFrozen);
}

TEST_F(ImSessionManagerTest, FailureDetailsAreMaskedAndTheMessageIsNot)
{
    manager->setRunMode(RunModeOperating);
    const struct {
        const char* details;
        const char* shown;
    } cases[] = {
        {"GET /login?name=ann&password=s3cret&x=1", "GET /login?name=ann&password=********&x=1"},
        {"at the end &password=s3 cret", "at the end &password=********"},
        {"&password=a&password=b", "&password=********&password=********"},
        {"&Password=kept", "&Password=kept"},
        {"?password=first&ticket=T&sessionkey=K&userPassword=u&sslticket=S",
         "?password=********&ticket=********&sessionkey=********&userPassword=********&sslticket=********"},
        {"nothing secret", "nothing secret"},
    };
    for (const auto& c : cases) {
        gCalls.clear();
        plugin.session.listener->signOnFailed("Your user name and/or password is incorrect.", c.details);
        EXPECT_EQ(gCalls, (std::vector<std::string>{
                              "form reset", std::string("form error Your user name and/or password is incorrect. | ") +
                                                c.shown}))
            << c.details;
    }
    manager->setRunMode(RunModeFrozen);
}

}  // namespace

TEST_F(ImSessionManagerTest, ConversationReportsReachTheApplicationAndCommandsTheSession)
{
    ImPluginSessionListener* listener = plugin.session.listener;
    ASSERT_NE(listener, nullptr);
    auto* conversation = reinterpret_cast<ImPluginConversation*>(0x1000);
    auto* message = reinterpret_cast<PixImChatMessage*>(0x2000);
    gCalls.clear();
    listener->conversationCreated(conversation);
    listener->invitedToConversation(conversation);
    listener->conversationEnded(5);
    listener->chatMessage(message);
    listener->invitationResult("bob", "ann", 2, "Your chat invitation was not accepted", 5, 900);
    listener->errorMessage("The buddy you are trying to add does not exist.  Please try adding someone else.");
    const std::vector<std::string> reports = {
        "app added 4096", "app opened 4096", "app ended 5", "app notice 8192",
        "app result bob 2 Your chat invitation was not accepted 5",
        "app error The buddy you are trying to add does not exist.  Please try adding someone else.",
    };
    EXPECT_EQ(gCalls, reports);
    // The hub's session face and the command face: wide names reach the session as UTF-8.
    gCalls.clear();
    ImHubSession* hub = manager->hubSession();
    hub->leaveConversation(5);
    EXPECT_EQ(hub->outgoingChatMessageSink(6), reinterpret_cast<PixImChatMessageSink*>(0x50));
    EXPECT_EQ(hub->conversationIdForCpid(7), 107u);
    EXPECT_EQ(hub->commands(), manager->commands());
    EXPECT_EQ(manager->commands()->inviteByName(u"B\u00e9", 9), 77u);
    EXPECT_EQ(manager->commands()->newConversation(u"Cy"), 77u);
    hub->logout();
    const std::vector<std::string> calls = {
        "session leave 5", "session sink 6", "session invite 42C3A9 9", "session invite 4379 0", "session logout",
    };
    EXPECT_EQ(gCalls, calls);
}
