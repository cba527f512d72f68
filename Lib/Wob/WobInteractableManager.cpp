/*
 * Turns pointer events over the 3-D view into interactions with world objects. A caller first asks
 * interactableAt about a pixel; the manager picks through it, acting as the pick's filter, and
 * remembers the hit. Events sent to the returned hover face then act on that remembered object, so
 * the pick has to come before the event. A left release runs the object's own menu or its default
 * interaction, while a right release opens a pop-up through an adapter, which runs the choice and
 * reports back to the manager. World objects kept between events sit in FidSafePtr, and calls into
 * them go through FidGuardedCall with results preset in case the call fails.
 */
#include "Wob/WobInteractableManager.h"

#include "Camera/PixAnimoCam.h"
#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Fid/Fid.h"
#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/PixPullDownMenu.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarriable.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "LogApi/Log.h"
#include "Pob/FidSafePtr.h"
#include "ScriptService/PixDoidDiraMap.h"
#include "Ui/UiEvent.h"
#include "Wob/PixWobScreenPick.h"
#include "World/PixWobPresenceDirectory.h"
#include "Zamta/InterfaceStringId.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <string>

static LogFacilityHandle sLog(u"Ui");

namespace {

// Derives the interface name from the type itself, so the name asked for and the type cast to
// cannot drift apart.
template <class T>
StringId FaceName()
{
    return InterfaceStringIdFromTypeInfo(typeid(T));
}

// Null means either that the presence has no such face or that the guarded call failed; callers
// treat both alike.
template <class T>
T* PresenceFace(PiWobPresence* presence)
{
    T* face = nullptr;
    FidGuardedCall(presence, [&] { face = static_cast<T*>(presence->presenceQueryInterface(FaceName<T>(), -1)); });
    return face;
}

class Manager;

// Shows an interactable's interactions in a pop-up and runs the one chosen.
class UiAda final : public PixWobInteractionMenu, public PixGuiMenuUser
{
public:
    void setRunMode(int mode)
    {
        if (mode == runMode_)
            return;
        // Any mode other than operating is stored as reboot. The menu is released along with the
        // object and the pilot, so a stopped adapter can no longer run an interaction.
        if (mode != RunModeOperating) {
            releaseMenu();
            interactable_ = nullptr;
            pilot_ = nullptr;
            pilotDoid_ = 0;
            runMode_ = RunModeReboot;
            return;
        }
        runMode_ = RunModeOperating;
    }
    int runMode() const { return runMode_; }
    void deleteMe()
    {
        // Stopping first takes this object off the menu's users, so the menu cannot call an
        // adapter that has been deleted.
        setRunMode(RunModeReboot);
        menus_ = nullptr;
        manager_ = nullptr;
        delete this;
    }
    void setPilotDoid(u64 doid) { pilotDoid_ = doid; }
    void setPilot(PiWobAvatar* avatar) { pilot_ = avatar; }
    void setInteractableManager(Manager* manager) { manager_ = manager; }
    void setMenuManager(PixGuiMenuManager* menus)
    {
        if (menus == menus_)
            return;
        // A menu made by the old manager is that manager's to free.
        menu_ = nullptr;
        entryCount_ = 0;
        interactable_ = nullptr;
        menus_ = menus;
    }
    PixWobInteractionMenu* menuFace() { return this; }

    void showInteractionMenu(PiWobInteractable* interactable, int x, int y, int z) override;

    // The menu's choice of the entry at index.
    int onMenuChoice(PixGuiMenu* menu, int index);

    // PixGuiMenuUser
    void activateChoice(PixGuiMenu* menu, u32 entryId) override
    {
        if (menu != menu_)
            return;
        // Translates the menu's entry id into the interaction's index; an unknown id does nothing.
        for (int i = 0; i < entryCount_; ++i)
            if (entries_[i] == entryId) {
                onMenuChoice(menu, indices_[i]);
                return;
            }
    }
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    void onMenuDestroyed(PixGuiMenu* menu) override
    {
        // The menu is already going away, so it is forgotten here and must not be released again.
        if (menu == menu_) {
            menu_ = nullptr;
            entryCount_ = 0;
        }
    }
    void onMenuClosed(PixGuiMenu* menu) override;

    PixGuiMenu* openMenu() const { return menu_; }

private:
    void releaseMenu()
    {
        // The fields are cleared and this user is removed before the release, so closing the old
        // menu does not come back as onMenuClosed. Otherwise, replacing an open menu would clear
        // the menu target that the manager has just set for the new one.
        PixGuiMenu* menu = menu_;
        menu_ = nullptr;
        entryCount_ = 0;
        if (menu != nullptr) {
            menu->removeGuiMenuUser(this);
            menu->releaseMenu();
        }
    }

    int runMode_ = RunModeReboot;
    FidSafePtr<PiWobAvatar> pilot_;
    u64 pilotDoid_ = 0;
    FidSafePtr<PiWobInteractable> interactable_;
    PixGuiMenuManager* menus_ = nullptr;
    Manager* manager_ = nullptr;
    PixGuiMenu* menu_ = nullptr;
    // entries_ and indices_ run in parallel for the first entryCount_ slots. They are needed
    // because interactions that are not shown get no entry: with 0, 1 and 2 of which 1 is hidden,
    // indices_ holds 0 and 2, and the second entry runs interaction 2.
    u32 entries_[WobInteractionMenuMaxEntries] = {};
    int indices_[WobInteractionMenuMaxEntries] = {};
    int entryCount_ = 0;
};

class Manager final : public WobInteractableManager,
                      private PixWobPickFilter,
                      private PixDoidDiraMapRequester,
                      private PiUiEventSink
{
public:
    // deleteMe has already stopped the manager by now; a second stop finds null pointers and does
    // nothing.
    ~Manager() { stop(); }

    // The face interactableAt hands out: the manager's event sink, and the hovered interactable's
    // faces by name.
    class Hover final : public PixWobInteractableHover
    {
    public:
        explicit Hover(Manager* owner) : owner_(owner) {}
        void onUiEvent(UiEvent& event) override { owner_->onUiEvent(event); }
        void* getInterface(const StringId& name, int index) override
        {
            // The event sink asked for at index 0 or below is this face itself, so events still
            // pass through the manager. Other names go to the hovered object and give null when
            // there is none. The cast comes before the conversion to void*, because the caller can
            // cast back just to the type that was stored.
            if (name == FaceName<PiUiEventSink>() && index <= 0)
                return static_cast<PiUiEventSink*>(this);
            PiWobInteractable* hovered = owner_->hovered_.get();
            void* face = nullptr;
            if (hovered != nullptr)
                FidGuardedCall(hovered, [&] { face = hovered->interactableQueryInterface(name, index); });
            return face;
        }

    private:
        Manager* owner_;
    };

    void setOwnerValue(u32 value) override { owner_ = value; }
    u32 ownerValue() override { return owner_; }
    PixWobInteractionMenu* interactionMenu() override { return menuFace_; }
    PixWobInteractableHover* interactableAt(int x, int y, double* distance) override;
    void setNextEventHandler(PiUiEventSink* sink) override { next_ = sink; }
    PiUiEventSink* nextEventHandler() override { return next_; }
    void setView(PixWobViewSize* view) override { view_ = view; }
    PixWobViewSize* view() override { return view_; }
    void setViewSize(int width, int height) override
    {
        // From here on the fixed size wins over the view's, and no later call switches it back.
        fixedSize_ = true;
        fixedWidth_ = width;
        fixedHeight_ = height;
    }
    void setEnvironment(PixEnvironment* environment) override
    {
        environment_ = environment;
        // The directory and the clock are looked up once, here. If the environment publishes them
        // later, this has to be called again.
        directory_ = environment != nullptr ? GetWobPresenceDirectory(environment) : nullptr;
        wobClock_ = environment != nullptr ? environment->variable(WobClockEnvName) : nullptr;
    }
    void setMenuManager(PixGuiMenuManager* manager) override
    {
        menus_ = manager;
        if (ada_ != nullptr)
            ada_->setMenuManager(manager);
    }
    PixGuiMenuManager* menuManager() override { return menus_; }
    void setPilotDoid(u64 doid) override;
    u64 pilotDoid() override { return pilotDoid_; }
    void setMenuTarget(PiWobInteractable* target) override { menuTarget_ = target; }
    PiWobInteractable* menuTarget() override { return menuTarget_.get(); }
    void setCameraView(const CameraView& view) override
    {
        camera_ = view;
        cameraSet_ = true;
    }
    void cameraView(CameraView* out) override { *out = camera_; }
    void setViewPosition(const Triple& position) override { viewPosition_ = position; }
    Triple viewPosition() override { return viewPosition_; }
    void setScreenPick(PixWobScreenPick* pick) override { pick_ = pick; }
    void deleteMe() override
    {
        FidSystemScope system;
        // Stops inside the system scope, the same kind of scope in which the manager and its
        // adapter were allocated.
        stop();
        delete this;
    }
    void setRunMode(int mode) override;
    int runMode() override { return runMode_; }
    PiWobPresence* hoveredPresence() override { return hoveredPresence_.get(); }
    PiWobInteractable* hoveredInteractable() override { return hovered_.get(); }
    PiWobInteractable* pressedInteractable() override { return pressed_.get(); }

    // The adapter's menu closed or ran its choice.
    void onMenuEnded() { menuTarget_ = nullptr; }

private:
    void start();
    void stop();
    void clearState();
    void passOn(UiEvent& event)
    {
        if (next_ != nullptr)
            next_->onUiEvent(event);
    }

    // PixWobPickFilter
    bool rejectsPresence(PiWobPresence* presence) override
    {
        // Runs during the pick made by interactableAt. Passing over a presence without an
        // interactable face lets the ray reach an object behind it.
        if (PresenceFace<PiWobInteractable>(presence) == nullptr)
            return true;
        PiWobCarriable* carriable = PresenceFace<PiWobCarriable>(presence);
        if (carriable == nullptr)
            return false;
        // A carriable is passed over at step 0. Starting from 1 means that a failed call leaves it
        // pickable.
        u64 step = 1;
        FidGuardedCall(presence, [&] { step = presence->presenceCurrentStep(); });
        return step == 0;
    }
    // PixDoidDiraMapRequester: the pilot's avatar.
    void onDoidInterface(u64 doid, void* face) override
    {
        // An answer for an earlier pilot may still arrive after the pilot has changed; it must not
        // replace the current one.
        if (doid != pilotDoid_)
            return;
        pilot_ = static_cast<PiWobAvatar*>(face);
        if (ada_ != nullptr)
            ada_->setPilot(pilot_.get());
    }
    // PiUiEventSink: the events of the hovered point.
    void onUiEvent(UiEvent& event) override;

    int runMode_ = RunModeReboot;
    u32 owner_ = 0;
    PiUiEventSink* next_ = nullptr;
    PixWobViewSize* view_ = nullptr;
    bool fixedSize_ = false;
    int fixedWidth_ = 0;
    int fixedHeight_ = 0;
    CameraView camera_{};
    bool cameraSet_ = false;
    Triple viewPosition_{0, 0, 0};
    PixEnvironment* environment_ = nullptr;
    PixWobPresenceDirectory* directory_ = nullptr;
    void* wobClock_ = nullptr;
    PixGuiMenuManager* menus_ = nullptr;
    PixWobScreenPick* pick_ = nullptr;
    u64 pilotDoid_ = 0;
    FidSafePtr<PiWobAvatar> pilot_;
    PixRequest* pilotLookup_ = nullptr;
    UiAda* ada_ = nullptr;
    PixWobInteractionMenu* menuFace_ = nullptr;
    FidSafePtr<PiWobPresence> hoveredPresence_;
    FidSafePtr<PiWobInteractable> hovered_;
    FidSafePtr<PiWobInteractable> pressed_;
    FidSafePtr<PiWobInteractable> menuTarget_;
    // The one face that every successful interactableAt returns. A caller that keeps it follows
    // the latest pick, not the object it was first given for.
    Hover hover_{this};
};

void Manager::setRunMode(int mode)
{
    if (mode == runMode_)
        return;
    if (mode == RunModeOperating) {
        start();
        runMode_ = RunModeOperating;
        return;
    }
    // Stopping also drops the environment and the pilot's doid, so both must be set again after a
    // restart, the environment first. The view, the screen pick, the menu manager and the next
    // handler stay.
    stop();
    clearState();
    runMode_ = RunModeReboot;
}

void Manager::start()
{
    // A camera from before the start does not count: interactableAt finds nothing until
    // setCameraView is called again.
    cameraSet_ = false;
    {
        FidSystemScope system;
        ada_ = ZAMTA_NEW(UiAda)();
    }
    // Hands the adapter what was set while the manager was stopped and there was no adapter to
    // receive it.
    ada_->setMenuManager(menus_);
    ada_->setInteractableManager(this);
    ada_->setPilotDoid(pilotDoid_);
    ada_->setRunMode(RunModeOperating);
    menuFace_ = ada_->menuFace();
}

void Manager::stop()
{
    if (pilotLookup_ != nullptr) {
        PixRequest* lookup = pilotLookup_;
        // The field is cleared before the call, here and for the adapter below, so code that comes
        // back into the manager from it finds nothing left to cancel or delete.
        pilotLookup_ = nullptr;
        lookup->cancelRequest();
    }
    hovered_ = nullptr;
    pressed_ = nullptr;
    hoveredPresence_ = nullptr;
    menuTarget_ = nullptr;
    pilot_ = nullptr;
    menuFace_ = nullptr;
    if (ada_ != nullptr) {
        UiAda* ada = ada_;
        ada_ = nullptr;
        ada->deleteMe();
    }
}

void Manager::clearState()
{
    environment_ = nullptr;
    directory_ = nullptr;
    wobClock_ = nullptr;
    pilotDoid_ = 0;
}

void Manager::setPilotDoid(u64 doid)
{
    // The same doid again starts no new lookup. The environment must therefore be set before the
    // doid; setting it afterwards and repeating the doid has no effect.
    if (doid == pilotDoid_)
        return;
    pilotDoid_ = doid;
    if (ada_ != nullptr)
        ada_->setPilotDoid(doid);
    // The old avatar goes at once, not when the new one arrives. In between there is no pilot, and
    // a left click runs no default interaction.
    pilot_ = nullptr;
    if (ada_ != nullptr)
        ada_->setPilot(nullptr);
    if (pilotLookup_ != nullptr) {
        PixRequest* lookup = pilotLookup_;
        pilotLookup_ = nullptr;
        lookup->cancelRequest();
    }
    if (doid == 0 || environment_ == nullptr)
        return;
    auto* map = static_cast<PixDoidDiraMap*>(environment_->variable(DoidDiraMapEnvName));
    if (map == nullptr)
        return;
    // pilotDoid_ already holds the new value, so an answer that arrives from within startRequest
    // passes the check in onDoidInterface.
    pilotLookup_ = map->interfaceOf(doid, FaceName<PiWobAvatar>(), this);
    if (pilotLookup_ != nullptr)
        pilotLookup_->startRequest();
}

PixWobInteractableHover* Manager::interactableAt(int x, int y, double* distance)
{
    if (runMode_ != RunModeOperating)
        return nullptr;
    // Every pick starts by forgetting the last one, so a miss leaves nothing hovered and the
    // events that follow cannot reach the former object.
    hoveredPresence_ = nullptr;
    hovered_ = nullptr;
    int width = fixedWidth_;
    int height = fixedHeight_;
    if (!fixedSize_) {
        width = view_ != nullptr ? view_->viewWidth() : 0;
        height = view_ != nullptr ? view_->viewHeight() : 0;
    }
    // The far edges are outside: a view 640 wide takes x from 0 to 639. A point within the view
    // clears the menu target even when nothing is hit; a point outside leaves it alone.
    if (x >= 0 && x < width && y >= 0 && y < height) {
        menuTarget_ = nullptr;
        if (cameraSet_ && pick_ != nullptr) {
            double d = 0.0;
            PiWobPresence* hit =
                pick_->pickNearestClickableWob(x, y, width, height, camera_, directory_, this, &d, WobPickMaxDistance);
            // Written whenever a pick was made, hit or not. Without a camera, without a pick or
            // outside the view, the caller's value stays as it was.
            if (distance != nullptr)
                *distance = d;
            if (hit != nullptr) {
                PiWobInteractable* interactable = PresenceFace<PiWobInteractable>(hit);
                // The nearest object must also accept this kind of menu. If it refuses, or the
                // call fails, nothing is hovered; no second pick looks for an object behind it.
                bool takes = false;
                if (interactable != nullptr)
                    FidGuardedCall(interactable,
                                   [&] { takes = interactable->acceptsMenuKind(WobInteractableMenuKind); });
                if (takes) {
                    hoveredPresence_ = hit;
                    hovered_ = interactable;
                }
            }
        }
    }
    return hovered_.get() != nullptr ? &hover_ : nullptr;
}

void Manager::onUiEvent(UiEvent& event)
{
    const bool left = event.type == UiEventTypeLeftMouseButton;
    const bool right = event.type == UiEventTypeRightMouseButton;
    const s32 state = event.value0;
    // Either button going down remembers the object under it, null included, and the press still
    // goes on to the next handler.
    if ((left || right) && state == UiButtonStateDown) {
        pressed_ = hovered_.get();
        passOn(event);
        return;
    }
    if (right && state == UiButtonStateUp && pressed_.get() != nullptr) {
        // A right click on an object opens its interaction menu where it was released.
        PiWobInteractable* pressed = pressed_.get();
        pressed_ = nullptr;
        // Pressing on one object and releasing on another opens no menu, but the release is still
        // used up. A right release with no pressed object falls through to the next handler.
        if (pressed == hovered_.get() && ada_ != nullptr) {
            menuTarget_ = pressed;
            ada_->showInteractionMenu(pressed, event.value1, event.value2, 0);
        }
        return;
    }
    if (left && (state == UiButtonStateUp || state == UiButtonStateDoubleClick)) {
        PixWobPullDownMenuProvider* provider = nullptr;
        u64 doid = 0;
        // An object with a pull-down menu of its own gets that menu; the default interaction is
        // for those without one.
        if (PiWobPresence* presence = hoveredPresence_.get()) {
            provider = PresenceFace<PixWobPullDownMenuProvider>(presence);
            FidGuardedCall(presence, [&] { doid = presence->presenceDoid(); });
        }
        if (provider != nullptr) {
            FidGuardedCall(provider, [&] { provider->addPullDownMenuOptions(doid, event.value1, event.value2, 0, 0); });
        } else if (PiWobInteractable* interactable = hovered_.get()) {
            // Without a pilot nothing is run, yet the event still ends here.
            if (PiWobAvatar* pilot = pilot_.get())
                FidGuardedCall(interactable, [&] {
                    const int index = interactable->defaultInteraction(pilot);
                    interactable->executeNthInteraction(index, pilot);
                });
        }
        menuTarget_ = nullptr;
        return;
    }
    passOn(event);
}

void UiAda::showInteractionMenu(PiWobInteractable* interactable, int x, int y, int z)
{
    // Null just forgets the object and leaves an open menu as it is.
    interactable_ = interactable;
    if (interactable == nullptr)
        return;
    PiWobAvatar* pilot = pilot_.get();
    // If the guarded call fails before the count is set, it stays 0, so no entry is added and no
    // menu opens.
    int defaultIndex = -1;
    int count = 0;
    FidGuardedCall(interactable, [&] {
        defaultIndex = interactable->defaultInteraction(pilot);
        count = interactable->numInteractions(pilot);
    });
    // Closes the menu of an earlier object and sets entryCount_ back to 0, which the filling below
    // relies on.
    releaseMenu();
    if (menus_ == nullptr)
        return;
    PixGuiMenu* menu = menus_->newGuiMenuPopup();
    if (menu == nullptr)
        return;
    menu_ = menu;
    menu->addGuiMenuUser(this);
    menu->setPosition(x, y);
    static_cast<void>(z);
    u32 selected = 0;
    // The limit is the size of entries_ and indices_; interactions from that index on are left out
    // of the menu.
    for (int i = 0; i < count && i < WobInteractionMenuMaxEntries; ++i) {
        StringId name;
        bool shown = true;
        // An interaction whose query fails is treated as hidden, as is one without a name.
        if (!FidGuardedCall(interactable, [&] { name = interactable->interaction(i, pilot, &shown); }))
            shown = false;
        if (!shown || name.chars() == nullptr)
            continue;
        const u32 id = menu->addChoice(name.chars(), i);
        entries_[entryCount_] = id;
        indices_[entryCount_] = i;
        ++entryCount_;
        // Remembers the menu's id for the default interaction, not its index. If the default is
        // hidden, selected stays 0 and no entry is preselected.
        if (i == defaultIndex)
            selected = id;
    }
    // A menu without entries is released unopened, and the object is forgotten with it.
    if (entryCount_ == 0) {
        LogWrite(sLog, 5, u"WobInteractableManagerUiAda::showInteractionMenu - no interactions shown\n");
        releaseMenu();
        interactable_ = nullptr;
        return;
    }
    menu->openMenu();
    if (selected != 0)
        menu->setSelection(selected);
}

int UiAda::onMenuChoice(PixGuiMenu* menu, int index)
{
    static_cast<void>(menu);
    PiWobInteractable* interactable = interactable_.get();
    // The object may have gone while the menu was open, or the menu may have closed already. In
    // both cases the answer is 0 and nothing runs.
    if (interactable == nullptr)
        return 0;
    if (index >= 0) {
        PiWobAvatar* pilot = pilot_.get();
        FidGuardedCall(interactable, [&] {
            // The object can have changed since the menu was filled, so the index and the shown
            // flag are checked again just before running. This return leaves the lambda alone; the
            // clean-up below still happens.
            if (index >= interactable->numInteractions(pilot))
                return;
            bool shown = true;
            interactable->interaction(index, pilot, &shown);
            if (shown)
                interactable->executeNthInteraction(index, pilot);
        });
    }
    // A second choice from the same menu now finds no object. The result is 1 even when the
    // interaction was no longer available.
    interactable_ = nullptr;
    if (manager_ != nullptr)
        manager_->onMenuEnded();
    return 1;
}

// A choice has to be reported before the close, because closing drops the object it would act on.
// menu_ is kept, so that a later releaseMenu or onMenuDestroyed can still deal with it.
void UiAda::onMenuClosed(PixGuiMenu* menu)
{
    if (menu != menu_)
        return;
    interactable_ = nullptr;
    if (manager_ != nullptr)
        manager_->onMenuEnded();
}

}  // namespace

WobInteractableManager* NewWobInteractableManager()
{
    FidSystemScope system;
    return ZAMTA_NEW(Manager)();
}

// Returns the first match in the iterator's order, which need not be the nearest, and null when
// there is no directory, no iterator or no match.
PiWobPresence* FindPresenceWithSubtype(PixWobPresenceDirectory* directory, const Triple& point, double radius,
                                       const StringId& subtype)
{
    if (directory == nullptr)
        return nullptr;
    PixWobPresenceIterator* it = directory->presencesInSphere(point, radius);
    if (it == nullptr)
        return nullptr;
    PiWobPresence* found = nullptr;
    while (PiWobPresence* presence = it->nextPresence()) {
        // Reset for each presence, so a failed call counts as no match and the search goes on.
        bool match = false;
        FidGuardedCall(presence, [&] {
            auto* face = static_cast<PixWobSubtype*>(presence->presenceQueryInterface(FaceName<PixWobSubtype>(), -1));
            match = face != nullptr && face->subtypeId() == subtype;
        });
        if (match) {
            found = presence;
            break;
        }
    }
    // Reached both after a match and at the end of the search, so the iterator is released either
    // way.
    it->releaseIterator();
    return found;
}
