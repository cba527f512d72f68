#include "Client/ClientChatHistoryWindow.h"

#include "Acc/PixAccChatBalloons.h"
#include "CommClient/CommUiFlashDisplay.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"

namespace {

// One history window over a conversation window: the chat manager's calls in the window's terms,
// and the window's conversation calls back as the chat manager's window user.
class ChatHistoryWindow final : public PixAccChatWindow, private PixCommUiConversation
{
public:
    explicit ChatHistoryWindow(PoxCommUiDisplay* display) : display_(display) {}
    ChatHistoryWindow(const ChatHistoryWindow&) = delete;
    ChatHistoryWindow& operator=(const ChatHistoryWindow&) = delete;

    // PixAccChatWindow
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        display_->setEnvironment(environment);
    }
    void setGroupId(u64 id) override { display_->setGroupId(id); }
    void setPilotDoid(u64 doid) override { display_->setPilotDoid(doid); }
    void setUser(PixAccChatWindowUser* user) override
    {
        user_ = user;
        display_->setConversation(user != nullptr ? static_cast<PixCommUiConversation*>(this) : nullptr);
    }
    void setPartner(u64 doid) override { display_->setPartner(doid); }
    // A history window shown takes the focus when the balloons could be typed into; hidden while
    // it holds the focus, it lets the focus go.
    void setVisible(bool visible) override
    {
        PixCommUiChatDisplay* chat = display_->chatDisplay();
        const bool wasVisible = chat->visible();
        const bool wasFocused = chat->isFocused();
        chat->setVisible(visible);
        if (mode_ != CommUiModeHistory)
            return;
        if (visible && !wasVisible) {
            auto* balloons = environment_ != nullptr
                                 ? static_cast<PixAccChatBalloons*>(environment_->variable(AccChatBalloonsEnvName))
                                 : nullptr;
            display_->setFocusRequest(balloons != nullptr && balloons->canType());
        } else if (!visible && wasFocused) {
            display_->setFocusRequest(false);
        }
    }
    bool isVisible() override { return display_->chatDisplay()->visible(); }
    void setMode(int mode) override
    {
        mode_ = mode;
        display_->setMode(mode);
    }
    void setWindowName(const WChar* name) override { display_->setWindowName(name); }
    void setRunMode(int mode) override { display_->setRunMode(static_cast<RunMode>(mode)); }
    void setTitle(const WChar* title) override { display_->chatDisplay()->setTitle(title); }
    void addMember(u64 doid) override { display_->chatDisplay()->addMember(doid); }
    void removeMember(u64 doid) override { display_->chatDisplay()->removeMember(doid); }
    void addMessage(u64 author, const WChar* line) override { display_->chatDisplay()->messageLine(line, author); }
    void partnerColourChanged(u64 doid, u32 rgb) override { display_->chatDisplay()->setChatColor(doid, rgb); }
    void step() override { display_->chatDisplay()->refresh(); }
    void deleteMe() override
    {
        display_->setConversation(nullptr);
        display_->setRunMode(RunModeFrozen);
        display_->deleteMe();
        delete this;
    }

private:
    ~ChatHistoryWindow() = default;

    // PixCommUiConversation
    void userEnteredText(const WChar* text) override
    {
        if (PixAccChatWindowUser* user = user_)
            FidGuardedCall(user, [&] { user->sendMessage(text); });
    }
    u32 chatColor(u64 doid) override
    {
        u32 rgb = 0;
        if (PixAccChatWindowUser* user = user_)
            FidGuardedCall(user, [&] { rgb = user->colourFor(doid); });
        return rgb;
    }
    void invitePerson(u64 doid, StringId&) override
    {
        if (PixAccChatWindowUser* user = user_)
            FidGuardedCall(user, [&] { user->invite(doid); });
    }
    void removePerson(u64 doid) override
    {
        if (PixAccChatWindowUser* user = user_)
            FidGuardedCall(user, [&] { user->remove(doid); });
    }
    void end(bool) override
    {
        if (PixAccChatWindowUser* user = user_)
            FidGuardedCall(user, [&] { user->requestClose(); });
    }
    void participantJoined(u64 doid) override
    {
        if (PixAccChatWindowUser* user = user_)
            FidGuardedCall(user, [&] { user->memberAdded(doid); });
    }
    void participantLeft(u64 doid) override
    {
        if (PixAccChatWindowUser* user = user_)
            FidGuardedCall(user, [&] { user->memberRemoved(doid); });
    }
    void voiceActive() override {}
    void voiceInactive() override {}

    PoxCommUiDisplay* display_;
    PixAccChatWindowUser* user_ = nullptr;
    PixEnvironment* environment_ = nullptr;
    int mode_ = 0;
};

}  // namespace

PixAccChatWindow* ClientChatHistoryWindows::newAccChatWindow()
{
    PoxCommUiDisplay* display = maker_ != nullptr ? maker_() : nullptr;
    if (display == nullptr)
        return nullptr;
    return new ChatHistoryWindow(display);
}
