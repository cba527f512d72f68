/*
 * Publishes a script-callable method under a fixed path and turns each call with usable text into
 * typed chat through the message sender. Installing builds a container node, gives it the method
 * and hangs it on the script-hook root; the returned handle keeps only the environment, which it
 * needs to take the node out again. The method node holds a plain pointer to the sender, so the
 * sender must outlive the node.
 */
#include "Acc/AccScriptHook.h"

#include "Acc/PixAccManager.h"
#include "HttpQuery/PixStringMap.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookMethodMixIn.h"
#include "ScriptHook/ScriptHookMethodResult.h"
#include "ScriptHook/ScriptHookTree.h"
#include "ZamtaCore/Heap.h"

namespace {

// Adding and removing both use this path, so the two must stay the same.
const WChar* const HookPath = u"/acc";

// "addChatText"
class SendAccTextMethodNode final : public ScriptHookMethodMixIn
{
public:
    explicit SendAccTextMethodNode(PixAccMessageSender* sender) : sender_(sender)
    {
        configure(u"Send an ACC text message", u"text=The text of the message to send");
    }

protected:
    void invokeMethod(ScriptHookMethodResult* result, PixStringMap* args) override
    {
        const WChar* text = args != nullptr ? args->value(u"text") : nullptr;
        // Null arguments, null or empty text, or a null sender queue nothing.
        if (text != nullptr && text[0] != 0 && sender_ != nullptr)
            sender_->sendText(text, AccMessageTriggerTyped);
        // The result is "0" whether or not text was sent, so a script cannot learn the outcome
        // from it.
        if (result != nullptr)
            result->setValue(u"0");
    }

private:
    PixAccMessageSender* sender_;
};

class AccScriptHook final : public PoxAccScriptHook
{
public:
    explicit AccScriptHook(PixEnvironment* environment) : environment_(environment) {}
    void deleteMe() override
    {
        // Must precede the delete, since environment_ is a member.
        RemoveScriptHookNodeFromRoot(environment_, HookPath);
        delete this;
    }

private:
    PixEnvironment* environment_;
};

} // namespace

PoxAccScriptHook* InstallAccScriptHook(PixEnvironment* environment, PixAccMessageSender* sender)
{
    if (environment == nullptr)
        return nullptr;
    ScriptHookContainerMixInBase* node = NewScriptHookContainerNode();
    node->addChild(u"addChatText", ZAMTA_NEW(SendAccTextMethodNode)(sender));
    // On failure the method is detached, the container's reference is released and the caller gets
    // null, so there is no handle to delete.
    if (AddScriptHookNodeToRoot(environment, node, HookPath) != Ok) {
        node->removeChild(u"addChatText");
        node->releaseScriptHookNodeRef();
        return nullptr;
    }
    return ZAMTA_NEW(AccScriptHook)(environment);
}
