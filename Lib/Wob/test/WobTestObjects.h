// World objects, a pilot and a menu manager for the object services' tests.
#pragma once

#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/PixPullDownMenu.h"
#include "HostApi/PiWobAvatar.h"
#include "HostApi/PiWobCarriable.h"
#include "HostApi/PiWobInteractable.h"
#include "HostApi/PiWobPresence.h"
#include "Ui/UiEvent.h"
#include "Som/SomViewable.h"
#include "Zamta/InterfaceStringId.h"

#include <string>
#include <utility>
#include <vector>

// True when name is the interned interface name of T, the same name that a request for T carries.
template <class T>
bool IsFace(const StringId& name)
{
    return name == InterfaceStringIdFromTypeInfo(typeid(T));
}

class TestPilot final : public PiWobAvatar
{
public:
    explicit TestPilot(u64 d) : doid_(d) {}
    u64 doid() override { return doid_; }

private:
    u64 doid_;
};

// Adds no options to a menu; it records the doid and position of each call and drops the last two
// arguments.
class TestPullDownProvider final : public PixWobPullDownMenuProvider
{
public:
    void addPullDownMenuOptions(u64 doid, int x, int y, int, int) override { opened.push_back({doid, x, y}); }
    struct Open
    {
        u64 doid;
        int x, y;
    };
    std::vector<Open> opened;
};

class TestCarriable final : public PiWobCarriable
{
public:
    u64 doid() override { return 0; }
    char* name(char* buffer, u32) override { return buffer; }
    void* queryInterface(const StringId&, s32) override { return nullptr; }
    s64 danimHoldStep() override { return 0; }
    s64 presentationStep() override { return 0; }
    void requestPickUp(u64) override {}
    void requestDrop(u64) override {}
    void requestToHand(u64) override {}
    void requestPutAway(u64) override {}
    bool carrierDoidAtIfKnown(s64, u64*) override { return false; }
    void statusText(u32, WChar*, u32) override {}
};

// A world object with a presence and interactions: names[i] is shown when shown[i].
class TestObject final : public PiWobPresence, public PiWobInteractable
{
public:
    explicit TestObject(u64 d, int interactions = 3) : doid_(d)
    {
        // With the default of 3 the names are "Action A", "Action B" and "Action C", all shown.
        // names and shown are filled in step, but tests may change either one.
        for (int i = 0; i < interactions; ++i) {
            names.push_back(u"Action " + std::u16string(1, char16_t(u'A' + i)));
            shown.push_back(true);
        }
    }

    // PiWobPresence
    void* presenceQueryInterface(const StringId& name, s32) override
    {
        // The result is an untyped pointer, so `this` has to be turned into the PiWobInteractable
        // part first; that part does not share its address with the PiWobPresence part.
        if (IsFace<PiWobInteractable>(name))
            return interactable ? static_cast<PiWobInteractable*>(this) : nullptr;
        if (IsFace<PixWobPullDownMenuProvider>(name))
            return provider;
        if (IsFace<PiWobCarriable>(name))
            return carriable;
        if (IsFace<PixWobClickable>(name))
            return clickable;
        return nullptr;
    }
    u64 presenceDoid() override { return doid_; }
    // Known only once given a radius.
    int presencePositionAt(u64, Triple* position, double* r) override
    {
        *position = radius > 0.0 ? centre : Triple(0, 0, 0);
        *r = radius;
        // 0 reports a known position, 1 an unknown one: radius 0.5 gives the centre and 0, radius
        // 0 gives the origin and 1.
        return radius > 0.0 ? 0 : 1;
    }
    u64 presenceCurrentStep() override { return step; }
    Triple presencePosition() override { return Triple(0, 0, 0); }

    // PiWobInteractable
    int numInteractions(PiWobAvatar* avatar) override
    {
        // Remembers the avatar, so a test can see on whose behalf the interactions were counted.
        askedFor = avatar;
        return static_cast<int>(names.size());
    }
    StringId interaction(int index, PiWobAvatar*, bool* isShown) override
    {
        *isShown = index >= 0 && index < static_cast<int>(shown.size()) && shown[static_cast<size_t>(index)];
        // Checked apart from shown, because the two lists can differ in length; an index outside
        // names yields an empty StringId.
        if (index < 0 || index >= static_cast<int>(names.size()))
            return StringId();
        return StringId(names[static_cast<size_t>(index)].c_str());
    }
    bool executeNthInteraction(int index, PiWobAvatar* avatar) override
    {
        // Records index and avatar in call order and reports success for any index, even one
        // outside names.
        executed.push_back({index, avatar});
        return true;
    }
    void* interactableQueryInterface(const StringId& name, s32) override
    {
        // The one extra interface on offer; its address is that of the extraFace member, so tests
        // can compare against it.
        return name == StringId(u"TestExtraFace") ? &extraFace : nullptr;
    }
    int defaultInteraction(PiWobAvatar*) override { return defaultIndex; }
    bool acceptsMenuKind(int kind) override { return kind == acceptedKind; }

    std::vector<std::u16string> names;
    std::vector<bool> shown;
    int defaultIndex = 1;
    int acceptedKind = 2;
    bool interactable = true;
    u64 step = 5;
    // These three faces are borrowed and may stay null, in which case presenceQueryInterface()
    // answers null for them.
    PixWobPullDownMenuProvider* provider = nullptr;
    PiWobCarriable* carriable = nullptr;
    PixWobClickable* clickable = nullptr;
    Triple centre{0, 0, 0};
    double radius = 0.0;
    PiWobAvatar* askedFor = nullptr;
    std::vector<std::pair<int, PiWobAvatar*>> executed;
    int extraFace = 0;

private:
    u64 doid_;
};

// Hands out the real manager's menus and keeps them for the test to look at.
class KeepingMenuManager final : public PixGuiMenuManager
{
public:
    explicit KeepingMenuManager(PixGuiMenuManager* real) : real_(real) {}
    PixGuiMenu* newGuiMenuBar() override { return real_->newGuiMenuBar(); }
    // Only popups are kept, in the order of their making; menu bars pass straight through.
    PixGuiMenu* newGuiMenuPopup() override
    {
        PixGuiMenu* menu = real_->newGuiMenuPopup();
        made.push_back(menu);
        return menu;
    }
    PiUiWindow* menuParentWindow() override { return real_->menuParentWindow(); }
    // Plain pointers with no ownership: an entry stays in the list even after its menu is gone.
    std::vector<PixGuiMenu*> made;

private:
    PixGuiMenuManager* real_;
};

// The texts of a menu's entries, in order.
inline std::vector<std::u16string> MenuTexts(PixGuiMenu* menu)
{
    std::vector<std::u16string> texts;
    for (int i = 0; i < menu->numWidgets(); ++i) {
        // An entry without text becomes an empty string, so positions in the result still match
        // widget positions.
        const WChar* text = menu->widgetText(menu->nthWidget(i));
        texts.emplace_back(text != nullptr ? text : u"");
    }
    return texts;
}

// Hit wherever the segment passes; the hit is reported at the object's centre.
class CentreClick final : public PixWobClickable
{
public:
    // Ignores the segment, so whether a pixel misses is decided by the caller's own test against
    // the presence, not here.
    bool clickTest(const Triple&, const Triple&, Triple* point) override
    {
        *point = centre;
        return true;
    }
    Triple centre{0, 0, 0};
};

// Keeps each event's type and first value.
class RecordingSink final : public PiUiEventSink
{
public:
    // Copies the two values at once, since the event is passed by reference and may not outlive
    // the call.
    void onUiEvent(UiEvent& event) override { events.push_back({event.type, event.value0}); }
    std::vector<std::pair<s32, s32>> events;
};
