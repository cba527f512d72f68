#include "AdaPages/AdaPageNearbyAvatarList.h"

#include "AdaPages/AdaPageAvatarList.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Fid/Fid.h"
#include "GuiElement/GuiElementButton1.h"
#include "GuiElement/GuiElementContainerHelper1.h"
#include "GuiElement/GuiElementFontAttributes.h"
#include "GuiElement/GuiElementText1.h"
#include "GuiWindow/GuiWindowManager1.h"
#include "HostApi/PiWobPresence.h"
#include "TimeApi/PiTimeClock.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/RunMode.h"

#include <algorithm>
#include <typeinfo>
#include <vector>

namespace {

constexpr double NearbyRadius = 25.0;

class AdaPageNearbyAvatarList final : public PoAdaPageNearbyAvatarList, public PiGuiWindowUser, public PiEventHandler
{
public:
    AdaPageNearbyAvatarList() : list_(NewAdaPageAvatarList())
    {
        list_->setPosition(32, 35);
        list_->setHeight(348);
        list_->setWidth(188);
    }

    void setGuiWindowManager(PiGuiWindowManager* manager) override { manager_ = manager; }
    void setAvatarDirectory(PixAvatarDirectory* directory) override { list_->setAvatarDirectory(directory); }
    void setEventQueue(PiEventQueue* queue) override { queue_ = queue; }
    void setGuiWindow(PiGuiWindowStandard* window) override
    {
        standard_ = window;
        window_ = window != nullptr ? window->myGuiWindow() : nullptr;
        if (window_ == nullptr)
            return;
        list_->setGuiElementConstructor(window_->guiElementConstructor());
        window_->guiWindowAdvancedAttributes()->setGuiWindowUser(this);
    }
    void setEnvironment(PixEnvironment* env) override
    {
        env_ = env;
        presences_ = env != nullptr ? GetWobPresenceDirectory(env) : nullptr;
    }
    PiGuiWindowUser* guiWindowUser() override { return this; }
    void setRunMode(int mode) override
    {
        if (mode == runMode_)
            return;
        if (runMode_ == RunModeReboot) {
            chatSource_ = manager_ != nullptr ? manager_->chatSource() : nullptr;
            list_->setRunMode(RunModeOperating);
            runMode_ = RunModeOperating;
            build();
            refresh();
            return;
        }
        if (list_ != nullptr)
            list_->deleteMe();
        list_ = nullptr;
        chatSource_ = nullptr;
        manager_ = nullptr;
        queue_ = nullptr;
        standard_ = nullptr;
        window_ = nullptr;
        runMode_ = RunModeReboot;
    }
    void deleteMe() override
    {
        if (waiting_ > 0) {
            deletePending_ = true;
            releaseWindow();
            if (list_ != nullptr)
                list_->setGuiElementConstructor(nullptr);
            return;
        }
        if (list_ != nullptr)
            list_->deleteMe();
        list_ = nullptr;
        releaseWindow();
        delete this;
    }
    int runMode() override { return runMode_; }

    // PiEventHandler
    void onEvent(unsigned) override
    {
        --waiting_;
        if (waiting_ == 0 && deletePending_) {
            deletePending_ = false;
            deleteMe();
            return;
        }
        if (deletePending_)
            return;
        if (chatSource_ == nullptr && manager_ != nullptr)
            chatSource_ = manager_->chatSource();
        if (chatSource_ == nullptr) {
            schedule(1.0);
            return;
        }
        refresh();
    }
    Name name() override { return Name(u"Ada window Nearby Avatar List::waiting for chat Source"); }

    // PiGuiWindowUser
    void onChangedKeyboardFocus(bool, PiGuiWindow*) override {}
    void onStringEntered(const WChar*, const WChar*, PiGuiWindow*) override {}
    void onLeftClick(const WChar* id, PiGuiWindow*) override
    {
        if (GuiElementIdEquals(id, u"close")) {
            deleteMe();
            return;
        }
        // Elements keep 15 units of an id: the button reports "avatarinformati".
        WChar kept[GuiElementIdCapacity];
        GuiElementCopyId(kept, u"avatarinformation");
        if ((!GuiElementIdEquals(id, u"avatarinformation") && !GuiElementIdEquals(id, kept)) || list_ == nullptr)
            return;
        PiGuiElementText* status = list_->statusTextElement();
        if (status == nullptr)
            return;
        status->setTextValue(list_->selectedAvatarDoid() != 0 ? u"" : u"Select an avatar in list first.");
        status->guiElementBasicAttributes()->redraw();
    }
    void onRightClick(const WChar*, PiGuiWindow*) override {}
    void onDoubleClick(const WChar*, PiGuiWindow*) override {}
    void onGuiWindowRequestDestroy(PiGuiWindow*) override { deleteMe(); }
    void onGuiWindowDestroyed(PiGuiWindow*) override {}
    void onGuiWindowResized(int, int, PiGuiWindow*) override {}
    void onGuiWindowMoved(int, int, PiGuiWindow*) override {}

private:
    void build()
    {
        if (window_ == nullptr)
            return;
        PiGuiElementConstructor* c = window_->guiElementConstructor();
        PiGuiElementText* intro = c->createNewTextElement();
        intro->guiElementBasicAttributes()->setElementId(u"intro");
        intro->setTextValue(u"Local Avatars");
        intro->guiElementFontAttributes()->setFontColor(0);
        intro->guiElementFontAttributes()->setFontPointSize(20);
        intro->guiElementBasicAttributes()->setPosition(59, 3);
        intro->guiElementBasicAttributes()->setHeight(28);
        intro->guiElementBasicAttributes()->setWidth(200);
        intro->guiElementBasicAttributes()->redraw();
        button(c, u"avatarinformation", 28, u"Avatar Information");
        button(c, u"close", 182, u"Close");
    }
    static void button(PiGuiElementConstructor* c, const WChar* id, int x, const WChar* caption)
    {
        PiGuiElementButton* b = c->createNewButtonElement();
        b->guiElementBasicAttributes()->setElementId(id);
        b->guiElementBasicAttributes()->setPosition(x, 382);
        b->guiElementBasicAttributes()->setHeight(19);
        b->guiElementBasicAttributes()->setWidth(0);
        b->guiElementFontAttributes()->setFontPointSize(15);
        b->setButtonText(caption);
    }

    void schedule(double delay)
    {
        if (queue_ == nullptr)
            return;
        queue_->addEvent(this, queue_->timeClock()->time() + delay);
        ++waiting_;
    }

    void refresh()
    {
        if (chatSource_ == nullptr) {
            schedule(1.0);
            return;
        }
        list_->clearAvatars();
        std::vector<u64> doids;
        PiWobPresence* source = chatSource_;
        PixWobPresenceDirectory* presences = presences_;
        FidGuardedCall(source, [&] {
            if (presences == nullptr)
                return;
            const Triple centre = source->presencePosition();
            PixWobPresenceIterator* it = presences->presencesInSphere(centre, NearbyRadius);
            if (it == nullptr)
                return;
            static const StringId avatarName = InterfaceStringIdFromTypeInfo(typeid(PiWobAvatar));
            for (PiWobPresence* p = it->nextPresence(); p != nullptr; p = it->nextPresence()) {
                auto* avatar = static_cast<PiWobAvatar*>(p->presenceQueryInterface(avatarName, 0));
                if (avatar == nullptr)
                    continue;
                const u64 doid = avatar->doid();
                if (std::find(doids.begin(), doids.end(), doid) == doids.end())
                    doids.push_back(doid);
            }
            it->releaseIterator();
        });
        for (u64 doid : doids)
            list_->addAvatar(doid);
        schedule(2.0);
    }

    void releaseWindow()
    {
        if (standard_ != nullptr) {
            window_->guiWindowAdvancedAttributes()->setGuiWindowUser(nullptr);
            standard_->releaseGuiWindowStandard();
        }
        standard_ = nullptr;
        window_ = nullptr;
    }

    int runMode_ = RunModeReboot;
    PixEnvironment* env_ = nullptr;
    PixWobPresenceDirectory* presences_ = nullptr;
    PiWobPresence* chatSource_ = nullptr;
    PiGuiWindowManager* manager_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    int waiting_ = 0;
    PiGuiWindowStandard* standard_ = nullptr;
    PiGuiWindow* window_ = nullptr;
    bool deletePending_ = false;
    PoAdaPageAvatarList* list_;
};

}  // namespace

PoAdaPageNearbyAvatarList* NewAdaPageNearbyAvatarList()
{
    FidSystemScope system;
    return ZAMTA_NEW_TAG("AdaPageNearbyAvatarList", SystemNew, false) AdaPageNearbyAvatarList;
}
