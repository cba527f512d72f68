#include "GuiWindow/GuiWindowEventHelper.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"

#include <typeinfo>

namespace {

LogFacilityHandle sLog(u"GuiWindowEvent");

enum Stage
{
    StageMouseFocus = 0,
    StageModalFocus = 1,
    StageKeyboardFocus = 2,
    StagePriorityFocus = 3,
    StageHitTest = 4,
    StageDefaultSink = 5,
    StageLastDefaultSink = 6,
};

bool IsMouseEvent(s32 type)
{
    return type == UiEventTypeMousePositionChange || type == UiEventTypeLeftMouseButton ||
           type == UiEventTypeRightMouseButton || type == UiEventTypeMouseDelta || type == UiEventTypeMouseAppearance;
}

bool IsKeyEvent(s32 type)
{
    return type == UiEventTypeKeyDown || type == UiEventTypeKeyUp || type == UiEventTypeCharacter ||
           (type >= UiEventTypeKeypadX && type <= UiEventTypeKeypadButtonB) || type == UiEventTypeModifierChange;
}

StringId PresenceDirectoryName()
{
    static const StringIdLeaky name =
        StringIdToStringIdLeaky(InterfaceStringIdFromTypeInfo(typeid(PiUiPresenceDirectory)));
    return StringId(name);
}

class GuiWindowEventHelper final : public PoGuiWindowEventHelper, public PiUiEventSink, public PiUiFocusDistributor
{
public:
    // --- RunModeMixIn
    void deleteMe() override
    {
        presenceSource_ = nullptr;
        if (busy_) {
            deletePending_ = true;
            return;
        }
        RunModeMixIn::deleteMe();
    }
    void clearConfiguredState() override { reset(); }

    // --- PoGuiWindowEventHelper
    void reset() override
    {
        container_ = nullptr;
        presenceSource_ = nullptr;
        observer_ = nullptr;
        defaultSource_ = nullptr;
        mouse_ = modal_ = keyboard_ = priority_ = nullptr;
        stage_ = 0;
        busy_ = deletePending_ = false;
    }
    void setPresenceDirectorySource(PiUiPresence* source) override { presenceSource_ = source; }
    void setGuiElementContainer(PiGuiElementContainer* container) override { container_ = container; }
    void setEventObserver(PiGuiWindowEventObserver* observer) override { observer_ = observer; }
    PiUiEventSink* uiEventSink() override { return this; }
    PiUiFocusDistributor* uiFocusDistributor() override { return this; }
    void setDefaultSinkSource(PiGuiWindowDefaultSinkSource* source) override { defaultSource_ = source; }

    // --- PiUiFocusDistributor
    void setMouseFocus(PiUiFocusHolder* holder) override { replace(mouse_, holder); }
    PiUiFocusHolder* mouseFocus() override { return mouse_; }
    void setModalFocus(PiUiFocusHolder* holder) override { replace(modal_, holder); }
    PiUiFocusHolder* modalFocus() override { return modal_; }
    void setKeyboardFocus(PiUiFocusHolder* holder) override { replace(keyboard_, holder); }
    PiUiFocusHolder* keyboardFocus() override { return keyboard_; }
    void setPriorityFocus(PiUiFocusHolder* holder) override { priority_ = holder; }
    PiUiFocusHolder* priorityFocus() override { return priority_; }
    PiUiEventSink* passOnUiEventSink() override { return this; }

    // --- PiUiEventSink: each call is the next stage of the dispatch; a stage without a receiver
    // passes the event on to the following one.
    void onUiEvent(UiEvent& event) override
    {
        const bool outermost = !busy_;
        busy_ = true;
        const int stage = stage_++;
        {
            FidInnerScope entry(this);
            dispatch(stage, event);
        }
        if (!outermost)
            return;
        stage_ = 0;
        busy_ = false;
        if (deletePending_) {
            deletePending_ = false;
            RunModeMixIn::deleteMe();
        }
    }

private:
    void replace(PiUiFocusHolder*& slot, PiUiFocusHolder* holder)
    {
        PiUiFocusHolder* previous = slot;
        slot = holder;
        if (previous != nullptr) {
            FidInnerScope entry(previous);
            previous->onUiFocusLost();
        }
    }

    void deliver(PiUiFocusHolder* holder, UiEvent& event)
    {
        FidInnerScope entry(holder);
        if (PiUiEventSink* sink = holder->uiEventSink())
            sink->onUiEvent(event);
    }

    void dispatch(int stage, UiEvent& event)
    {
        switch (stage) {
        case StageMouseFocus:
            if (mouse_ != nullptr && IsMouseEvent(event.type))
                deliver(mouse_, event);
            else
                onUiEvent(event);
            return;
        case StageModalFocus:
            if (modal_ != nullptr)
                deliver(modal_, event);
            else
                onUiEvent(event);
            return;
        case StageKeyboardFocus:
            if (keyboard_ != nullptr && IsKeyEvent(event.type))
                deliver(keyboard_, event);
            else
                onUiEvent(event);
            return;
        case StagePriorityFocus:
            if (priority_ != nullptr)
                deliver(priority_, event);
            else
                onUiEvent(event);
            return;
        case StageHitTest:
            if (!deliverToPresence(event))
                onUiEvent(event);
            return;
        case StageDefaultSink:
        case StageLastDefaultSink: {
            PiUiEventSink* sink = defaultSource_ != nullptr ? defaultSource_->uiEventSink() : nullptr;
            if (sink != nullptr)
                sink->onUiEvent(event);
            else
                onUiEvent(event);
            return;
        }
        default:
            return;
        }
    }

    // The topmost visible, interactable element under the pointer that answers a presence there,
    // else the presence directory's answer. False when there is none.
    PiUiPresence* presenceAt(int x, int y)
    {
        if (container_ != nullptr) {
            container_->resetReverseScan();
            for (PiGuiElementUiWidgitAttributes* e = container_->getPrevious(); e != nullptr;
                 e = container_->getPrevious()) {
                PiGuiElementBasicAttributes* basic = e->guiElementBasicAttributes();
                if (basic == nullptr || !basic->visible() || !e->interactable() ||
                    !WidgitContainsRootPoint(e->myWidgit(), x, y))
                    continue;
                if (PiUiPresence* presence = e->nearestUiPresence(x, y))
                    return presence;
            }
        }
        if (presenceSource_ == nullptr)
            return nullptr;
        auto* directory = static_cast<PiUiPresenceDirectory*>(presenceSource_->getInterface(PresenceDirectoryName(), -1));
        return directory != nullptr ? directory->uiPresenceAt(x, y) : nullptr;
    }

    bool deliverToPresence(UiEvent& event)
    {
        int x = 0, y = 0;
        if (!WidgitUiEventPosition(event, &x, &y))
            return false;
        PiUiPresence* target = presenceAt(x, y);
        if (target == nullptr)
            return false;
        // The event carries the presence it was delivered to.
        event.target = reinterpret_cast<PiUiEventTarget*>(target);
        PiGuiWindowEventObserver* observer = observer_;
        const bool completed = FidGuardedCall(target, [&] {
            if (observer != nullptr)
                observer->onUiEventToPresence(event, x, y);
            if (auto* sink = static_cast<PiUiEventSink*>(target->getInterface(GuiElementEventSinkName(), -1)))
                sink->onUiEvent(event);
        });
        if (!completed)
            ZLOG(sLog, 2, u"GuiWindowExternal::onUiEvent: something wrong with uiPresence\n");
        return true;
    }

    PiGuiElementContainer* container_ = nullptr;
    PiUiPresence* presenceSource_ = nullptr;
    PiGuiWindowEventObserver* observer_ = nullptr;
    PiGuiWindowDefaultSinkSource* defaultSource_ = nullptr;
    PiUiFocusHolder* mouse_ = nullptr;
    PiUiFocusHolder* modal_ = nullptr;
    PiUiFocusHolder* keyboard_ = nullptr;
    PiUiFocusHolder* priority_ = nullptr;
    int stage_ = 0;
    bool busy_ = false;
    bool deletePending_ = false;
};

}  // namespace

PoGuiWindowEventHelper* NewGuiWindowEventHelper()
{
    return ZAMTA_NEW(GuiWindowEventHelper)();
}
