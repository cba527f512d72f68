// Doubles for the plug-in session's tests: a socket stack that makes nothing, the dialogs and the
// listener that record what they are asked, and a host and core over given services.
#pragma once

#include "EventApi/PiInetStack.h"
#include "Im/ImPluginZamta.h"
#include "Im/ImSessionFaces.h"
#include "NarrowText.h"

#include <string>
#include <vector>

class NullInetStack final : public PiInetStack
{
public:
    Name hostName() override { return Name(u"test"); }
    u32 hostInetAddr() override { return 0; }
    InetTcpSocket* newTcpSocket() override { return nullptr; }
    InetUdpSocket* newUdpSocket() override { return nullptr; }
    u32 listen(u32, u16, int) override { return 0; }
    void poll() override {}
    void poll(double) override {}
    PiInetStack* newInetStack() override { return nullptr; }
    PiInetStats* stats() override { return nullptr; }
};

// Records each dialog as "message <text>", "question <text>" or "terms <text>"; the test answers
// through the kept user.
class RecordingDialogs final : public ImSessionDialogs
{
public:
    void showMessage(const WChar* text, const WChar* button) override
    {
        shown.push_back("message " + NarrowText(text) + " [" + NarrowText(button) + "]");
    }
    void showQuestion(const WChar* text, const WChar* yes, int yesId, const WChar* no, int noId,
                      ImSessionDialogUser* u) override
    {
        shown.push_back("question " + NarrowText(text) + " [" + NarrowText(yes) + " " + std::to_string(yesId) + ", " +
                        NarrowText(no) + " " + std::to_string(noId) + "]");
        user = u;
    }
    void showTerms(const WChar* text, ImSessionDialogUser* u) override
    {
        shown.push_back("terms " + NarrowText(text));
        user = u;
    }
    void drop(ImSessionDialogUser* u) override
    {
        if (user == u)
            user = nullptr;
        ++dropped;
    }
    // Answers the open question or terms window once.
    void answer(int button)
    {
        ImSessionDialogUser* u = user;
        user = nullptr;
        if (u != nullptr)
            u->onDialogAnswer(button);
    }
    std::vector<std::string> shown;
    ImSessionDialogUser* user = nullptr;
    int dropped = 0;
};

class RecordingSessionListener final : public ImPluginSessionListener
{
public:
    void signOnAgain(const char* name, const char*) override { events.push_back(std::string("again ") + name); }
    void signedOn() override { events.push_back("signed on"); }
    void signOnFailed(const char* message, const char* details) override
    {
        events.push_back(std::string("failed ") + message + " | " + details);
    }
    void signedOff() override { events.push_back("signed off"); }
    void userNameKnown() override { events.push_back("name known"); }
    std::vector<std::string> events;
};

class TestSessionHost final : public ImSessionHost, public ImSessionCore
{
public:
    ImSessionDialogs* dialogManager() override { return &dialogs; }
    PixCausalityFactory* causalityFactory() override { return causality; }
    PiInetStack* inetStack() override { return realStack != nullptr ? realStack : &stack; }
    PoxAvMan* localAvMan() override { return avMan; }
    PixScheduler* poolScheduler() override { return fibers; }
    PoxScriptAssetManager* scriptAssetManager() override { return nullptr; }
    ImLoginSettings* loginSettings() override { return settings; }
    PoxHttpClientFactory* httpClientFactory() override { return http; }
    void* systemMessageContext() override { return nullptr; }
    PiEventQueue* eventQueue() override { return queue; }

    PixCausalityFactory* causality = nullptr;
    NullInetStack stack;
    // The DNS resolver needs a stack that binds its UDP endpoint.
    PiInetStack* realStack = nullptr;
    PoxAvMan* avMan = nullptr;
    PixScheduler* fibers = nullptr;
    ImLoginSettings* settings = nullptr;
    PoxHttpClientFactory* http = nullptr;
    PiEventQueue* queue = nullptr;
    RecordingDialogs dialogs;
};

