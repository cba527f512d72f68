#include "ClientScreen/ClientScriptHooks.h"

#include "Client/ClientScriptHooksInstaller.h"

#include "Env/EnvAccessors.h"
#include "Fid/Fid.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/PiGuiElementContainerController.h"
#include "GuiMan/GuiManMessageManager.h"
#include "GuiWindow/GuiWindowFaces.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HttpQuery/PixStringMap.h"
#include "LogApi/Log.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookMethodMixIn.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ScriptHook/ScriptHookValueHelper.h"
#include "Ui/UiEvent.h"
#include "Ui/UiEventGenerator.h"
#include "Ui/UiKeyCode.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/Heap.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Client");

constexpr unsigned kFailed = 1;

std::u16string Name64(const char16_t* format, u64 value)
{
    WChar name[40];
    SnprintfU(name, 40, format, static_cast<unsigned long long>(value));
    return name;
}

// "simulateKeyPress"
class InsertSyntheticKeyUiMethodNode final : public ScriptHookMethodMixIn
{
public:
    explicit InsertSyntheticKeyUiMethodNode(PixUiEventGenerator* generator) : generator_(generator)
    {
        configure(u"Send UI events that simulate a keypress.  A key down event will be sent immediately, followed by a "
                  u"key up event after the specified duration has elapsed.  The supported values for the key "
                  u"parameter are \"up\", \"down\", \"left\", \"right\".",
                  u"key=which key&duration=delay in seconds before key up&~flags=Ctrl|Alt|Shift");
    }

protected:
    void invokeMethod(ScriptHookMethodResult* result, PixStringMap* args) override
    {
        const s32 key = ClientScriptHookKeyCode(args ? args->value(u"key") : nullptr);
        const u32 flags = ClientScriptHookFlags(args ? args->value(u"flags") : nullptr);
        const WChar* duration = args ? args->value(u"duration") : nullptr;
        const double seconds = duration ? StrtodU(duration, nullptr) : 0.0;
        if (generator_)
            generator_->generateKeyPress(key, flags, seconds);
        if (result)
            result->setValue(u"1");
    }

private:
    PixUiEventGenerator* generator_;
};

// "simulateButtonClick"
class InsertSyntheticMouseButtonUiMethodNode final : public ScriptHookMethodMixIn
{
public:
    explicit InsertSyntheticMouseButtonUiMethodNode(PixUiEventGenerator* generator) : generator_(generator)
    {
        configure(u"Send UI events that simulate a mouse click.  A mouse button down event will be sent immediately, "
                  u"followed by a mouse button up event.  The supported values for the button parameter are "
                  u"\"left\" and \"right\".",
                  u"button=left or right&~flags=Ctrl|Alt|Shift");
    }

protected:
    void invokeMethod(ScriptHookMethodResult* result, PixStringMap* args) override
    {
        const WChar* button = args ? args->value(u"button") : nullptr;
        const bool right = button && std::u16string_view(button) == u"right";
        const u32 flags = ClientScriptHookFlags(args ? args->value(u"flags") : nullptr);
        if (generator_)
            generator_->generateMouseClick(right ? MouseButtonRight : MouseButtonLeft, flags);
        if (result)
            result->setValue(u"1");
    }

private:
    PixUiEventGenerator* generator_;
};

// One posted system message: "message", "timeout", "type", "response<i>" and "respond" or "close".
class SysMessageScriptHookNode final : public ScriptHookContainerMixInBase
{
public:
    SysMessageScriptHookNode(PixGuiManMessageManager* manager, u64 id, u32 type, const WChar* text,
                             const WChar* const* responses, int count, double timeout)
        : manager_(manager), id_(id), type_(type), text_(text ? text : u""), timeout_(timeout)
    {
        for (int i = 0; i < count && i < ClientScriptHookMaxResponses; ++i)
            responses_.push_back(responses && responses[i] ? responses[i] : u"");
        addChildInfo(u"message", ScriptHookNodeTypeValue);
        addChildInfo(u"timeout", ScriptHookNodeTypeValue);
        addChildInfo(u"type", ScriptHookNodeTypeValue);
        for (size_t i = 0; i < responses_.size(); ++i)
            addChildInfo(Name64(u"response%llu", i).c_str(), ScriptHookNodeTypeValue);
        addChildInfo(responses_.empty() ? u"close" : u"respond", ScriptHookNodeTypeMethod);
        // The argument text of "respond", within 1,024 characters; '&' would start an argument.
        respondArguments_ = u"response=The numeric index of the response.  ";
        for (size_t i = 0; i < responses_.size(); ++i) {
            WChar item[1024];
            SnprintfU(item, 1024, u"%d: %s. ", static_cast<int>(i), responses_[i].c_str());
            respondArguments_ += item;
        }
        if (respondArguments_.size() > 1023)
            respondArguments_.resize(1023);
        for (WChar& c : respondArguments_)
            if (c == u'&')
                c = u' ';
    }

    const std::u16string& respondArguments() const { return respondArguments_; }
    // Answers the message; false when the index is out of range or the message no longer waits.
    bool respond(u32 index)
    {
        return manager_ && index < responses_.size() && !manager_->respondToMessage(id_, static_cast<int>(index));
    }
    void close()
    {
        if (manager_)
            manager_->cancelMessage(id_);
    }

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override;

private:
    ~SysMessageScriptHookNode() override = default;

    PixGuiManMessageManager* manager_;
    u64 id_;
    u32 type_;
    std::u16string text_;
    std::vector<std::u16string> responses_;
    double timeout_;
    std::u16string respondArguments_;
};

// A method of a message node, holding the node.
class SysMessageMethodNode final : public ScriptHookMethodMixIn
{
public:
    SysMessageMethodNode(SysMessageScriptHookNode* message, bool respond) : message_(message), respond_(respond)
    {
        message_->acquireScriptHookNodeRef();
        if (respond_)
            configure(u"Responds to the system message as if the user clicked the specified response.",
                      message_->respondArguments().c_str());
        else
            configure(u"Closes the system message as if the user closed the Message Bar", u"");
    }

protected:
    ~SysMessageMethodNode() override { message_->releaseScriptHookNodeRef(); }
    void invokeMethod(ScriptHookMethodResult* result, PixStringMap* args) override
    {
        if (!respond_) {
            message_->close();
            if (result)
                result->setValue(u"Success");
            return;
        }
        const u32 index = ClientScriptHookResponseIndex(args ? args->value(u"response") : nullptr);
        const bool answered = message_->respond(index);
        if (!result)
            return;
        if (answered)
            result->setValue(u"Success");
        else
            result->setError(kFailed, u"Failed");
    }

private:
    SysMessageScriptHookNode* message_;
    bool respond_;
};

PixScriptHookContainedNode* SysMessageScriptHookNode::newChildNode(const WChar* name)
{
    if (!name)
        return nullptr;
    const std::u16string_view n(name);
    if (n == u"message")
        return NewScriptHookValueNode(text_.c_str(), true);
    if (n == u"timeout") {
        WChar text[64];
        SnprintfU(text, 64, u"%.1f", timeout_);
        return NewScriptHookValueNode(text, true);
    }
    if (n == u"type")
        return NewScriptHookValueNode(TypeFromMessageType(type_), true);
    if (n == u"respond" && !responses_.empty())
        return ZAMTA_NEW(SysMessageMethodNode)(this, true);
    if (n == u"close" && responses_.empty())
        return ZAMTA_NEW(SysMessageMethodNode)(this, false);
    u32 index = 0;
    if (ClientScriptHookResponseName(name, &index) && index < responses_.size())
        return NewScriptHookValueNode(responses_[index].c_str(), true);
    return nullptr;
}

// "systemMessages": one child per message posted while it exists.
class SysMessageManagerScriptHookNode final : public ScriptHookContainerMixInBase, private PixGuiManMessageListener
{
public:
    explicit SysMessageManagerScriptHookNode(PixGuiManMessageManager* manager) : manager_(manager)
    {
        if (manager_)
            listener_ = manager_->addMessageListener(this);
    }

private:
    ~SysMessageManagerScriptHookNode() override
    {
        if (manager_ && listener_)
            manager_->removeMessageListener(listener_);
    }
    void onMessage(u64 id, u32 type, const WChar* text, const WChar* const* responses, int count,
                   double timeout) override
    {
        if (count > ClientScriptHookMaxResponses)
            ZLOG(sLog, 3, u"systemMessages: message %llu has %d responses; only the first %d are kept\n",
                 static_cast<unsigned long long>(id), count,
                 ClientScriptHookMaxResponses);
        auto* node = ZAMTA_NEW(SysMessageScriptHookNode)(manager_, id, type, text, responses, count, timeout);
        if (addChild(Name64(u"%llu", id).c_str(), node) != Ok)
            node->releaseScriptHookNodeRef();
    }
    void onMessageResponse(u64 id, int) override { removeChild(Name64(u"%llu", id).c_str()); }
    void onMessageCancelled(u64 id) override { removeChild(Name64(u"%llu", id).c_str()); }
    void onMessageTimedOut(u64 id) override { removeChild(Name64(u"%llu", id).c_str()); }

    PixGuiManMessageManager* manager_;
    GuiManMessageListenerNode* listener_ = nullptr;
};

// One GUI window: "close", "hasCloseButton", "minimized", "titleBarText" and "visible".
class GuiWindowScriptHookNode final : public ScriptHookContainerMixInBase
{
public:
    explicit GuiWindowScriptHookNode(PiGuiWindow* window) : window_(window)
    {
        addChildInfo(u"close", ScriptHookNodeTypeMethod);
        addChildInfo(u"hasCloseButton", ScriptHookNodeTypeValue);
        addChildInfo(u"minimized", ScriptHookNodeTypeValue);
        addChildInfo(u"titleBarText", ScriptHookNodeTypeValue);
        addChildInfo(u"visible", ScriptHookNodeTypeValue);
    }
    // The window is gone: the node answers nothing more about it.
    void forgetWindow() { window_ = nullptr; }
    bool close()
    {
        PiGuiElementContainer* container = window_ ? window_->guiElementContainer() : nullptr;
        PiGuiElementContainerController* controller = container ? container->guiElementContainerController() : nullptr;
        if (!controller)
            return false;
        controller->requestClose();
        return true;
    }

protected:
    PixScriptHookContainedNode* newChildNode(const WChar* name) override;

private:
    ~GuiWindowScriptHookNode() override = default;
    PiGuiWindow* window_;
};

class CloseGuiWindowMethodNode final : public ScriptHookMethodMixIn
{
public:
    explicit CloseGuiWindowMethodNode(GuiWindowScriptHookNode* window) : window_(window)
    {
        window_->acquireScriptHookNodeRef();
        configure(u"Closes the window as if the user clicked the close button", u"");
    }

protected:
    ~CloseGuiWindowMethodNode() override { window_->releaseScriptHookNodeRef(); }
    void invokeMethod(ScriptHookMethodResult* result, PixStringMap*) override
    {
        const bool closed = window_->close();
        if (!result)
            return;
        if (closed)
            result->setValue(u"Succeeded");
        else
            result->setError(kFailed, u"Failed");
    }

private:
    GuiWindowScriptHookNode* window_;
};

PixScriptHookContainedNode* GuiWindowScriptHookNode::newChildNode(const WChar* name)
{
    if (!name || !window_)
        return nullptr;
    const std::u16string_view n(name);
    if (n == u"close")
        return ZAMTA_NEW(CloseGuiWindowMethodNode)(this);
    PiGuiWindowBasicAttributes* attributes = window_->guiWindowBasicAttributes();
    if (!attributes)
        return nullptr;
    if (n == u"hasCloseButton")
        return NewScriptHookValueNode(attributes->closeButton() ? u"1" : u"0", true);
    if (n == u"minimized")
        return NewScriptHookValueNode(attributes->minimized() ? u"1" : u"0", true);
    if (n == u"visible")
        return NewScriptHookValueNode(attributes->guiWindowVisible() ? u"1" : u"0", true);
    if (n == u"titleBarText") {
        const WChar* title = attributes->titleBar() ? attributes->titleBarText() : nullptr;
        return NewScriptHookValueNode(title ? title : u"", true);
    }
    return nullptr;
}

// "windows": one child per GUI window made while it exists, named by the window's address.
class WindowManagerScriptHookNode final : public ScriptHookContainerMixInBase, private PixGuiWindowExistenceListener
{
public:
    explicit WindowManagerScriptHookNode(PiGuiWindowManager* manager) : manager_(manager)
    {
        if (manager_)
            handle_ = manager_->addWindowExistenceListener(this);
    }

private:
    ~WindowManagerScriptHookNode() override
    {
        if (manager_ && handle_)
            manager_->removeWindowExistenceListener(handle_);
        handle_ = 0;
        for (auto& [window, node] : nodes_)
            node->forgetWindow();
    }
    static std::u16string NameOf(PiGuiWindow* window)
    {
        return Name64(u"0x%08llx", static_cast<u64>(reinterpret_cast<uintptr_t>(window)));
    }
    void onGuiWindowAdded(PiGuiWindow* window) override
    {
        FidGuardedCall(this, [this, window] {
            auto* node = ZAMTA_NEW(GuiWindowScriptHookNode)(window);
            if (addChild(NameOf(window).c_str(), node) == Ok)
                nodes_[window] = node;
            else
                node->releaseScriptHookNodeRef();
        });
    }
    void onGuiWindowRemoved(PiGuiWindow* window) override
    {
        FidGuardedCall(this, [this, window] {
            const auto found = nodes_.find(window);
            if (found == nodes_.end())
                return;
            found->second->forgetWindow();  // scripts may still hold the node
            nodes_.erase(found);
            removeChild(NameOf(window).c_str());
        });
    }

    PiGuiWindowManager* manager_;
    int handle_ = 0;
    std::map<PiGuiWindow*, GuiWindowScriptHookNode*> nodes_;
};

} // namespace

ClientScriptHooks* NewClientScriptHooks() { return ZAMTA_NEW(ClientScriptHooks)(); }

void ClientScriptHooks::installScriptHooks()
{
    ScriptHookContainerMixInBase* client = NewScriptHookContainerNode();
    client->addChild(u"simulateButtonClick", ZAMTA_NEW(InsertSyntheticMouseButtonUiMethodNode)(generator_));
    client->addChild(u"simulateKeyPress", ZAMTA_NEW(InsertSyntheticKeyUiMethodNode)(generator_));
    PixGuiManMessageManager* messages = environment_ ? GetGuiManMessageManager(environment_) : nullptr;
    client->addChild(u"systemMessages", ZAMTA_NEW(SysMessageManagerScriptHookNode)(messages));
    client->addChild(u"windows", ZAMTA_NEW(WindowManagerScriptHookNode)(windowManager_));
    if (AddScriptHookNodeToRoot(environment_, client, u"/client") != Ok)
        client->releaseScriptHookNodeRef();
}

namespace {

// The hooks of each environment the client installed them in.
std::map<PixEnvironment*, ClientScriptHooks*>& Installed()
{
    static auto* installed = new std::map<PixEnvironment*, ClientScriptHooks*>();
    return *installed;
}

void InstallForClient(PixEnvironment* env, PixUiEventGenerator* generator, PiGuiWindowManager* windows)
{
    if (!env || Installed().count(env))
        return;
    ClientScriptHooks* hooks = NewClientScriptHooks();
    hooks->setEnvironment(env);
    hooks->setUiEventGenerator(generator);
    hooks->setGuiWindowManager(windows);
    hooks->installScriptHooks();
    Installed()[env] = hooks;
}

// The subtree holds the generator the client releases next: it leaves the tree first.
void RemoveForClient(PixEnvironment* env)
{
    const auto found = Installed().find(env);
    if (found == Installed().end())
        return;
    RemoveScriptHookNodeFromRoot(env, u"/client");
    delete found->second;
    Installed().erase(found);
}

const bool sRegistered = [] {
    ClientScriptHooksInstaller installer;
    installer.install = &InstallForClient;
    installer.remove = &RemoveForClient;
    SetClientScriptHooksInstaller(installer);
    return true;
}();

} // namespace
