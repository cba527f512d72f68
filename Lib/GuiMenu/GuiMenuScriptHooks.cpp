#include "GuiMenu/GuiMenuScriptHooks.h"

#include "GuiMenu/PixGuiMenuWidget.h"
#include "LogApi/Log.h"
#include "ScriptHook/ScriptHookContainerMixInBase.h"
#include "ScriptHook/ScriptHookMethodMixIn.h"
#include "ScriptHook/ScriptHookValueHelper.h"
#include "ZamtaCore/Heap.h"

#include <string>

static LogFacilityHandle sLog(u"GuiMenu");

namespace {

constexpr u32 MenuItemInvalidError = 1;

bool Same(const WChar* a, const WChar* b)
{
    return a != nullptr && b != nullptr && std::u16string_view(a) == std::u16string_view(b);
}

// A container for one menu entry: activate, grayedOut, marked and statusText.
class GuiMenuWidgetScriptHookNode : public ScriptHookContainerMixInBase, public PixGuiMenuUser
{
public:
    GuiMenuWidgetScriptHookNode(PixGuiMenu* menu, u32 id) : entryMenu_(menu), id_(id)
    {
        if (entryMenu_ != nullptr)
            entryMenu_->addGuiMenuUser(this);
        listFixedChildren();
    }

    PixGuiMenu* entryMenu() const { return entryMenu_; }
    u32 id() const { return id_; }

    // PixGuiMenuUser: only the end of a menu matters.
    void onMenuOpening(PixGuiMenu*) override {}
    void activateChoice(PixGuiMenu*, u32) override {}
    void onSubMenuOpening(PixGuiMenu*, PixGuiMenu*, u32) override {}
    void onMenuDestroyed(PixGuiMenu* menu) override { forget(menu); }
    void onMenuClosed(PixGuiMenu*) override {}

protected:
    ~GuiMenuWidgetScriptHookNode() override
    {
        if (entryMenu_ != nullptr)
            entryMenu_->removeGuiMenuUser(this);
    }

    virtual void forget(PixGuiMenu* menu)
    {
        if (menu == entryMenu_ && entryMenu_ != nullptr) {
            entryMenu_->removeGuiMenuUser(this);
            entryMenu_ = nullptr;
        }
    }

    void listFixedChildren()
    {
        if (entryMenu_ == nullptr || id_ == 0)
            return;
        addChildInfo(u"activate", ScriptHookNodeTypeMethod);
        addChildInfo(u"grayedOut", ScriptHookNodeTypeValue);
        addChildInfo(u"marked", ScriptHookNodeTypeValue);
        if (statusControls() != nullptr)
            addChildInfo(u"statusText", ScriptHookNodeTypeValue);
    }

    PixGuiMenuWidgetStatusControls* statusControls()
    {
        PixGuiMenuWidget* w = entryMenu_ != nullptr ? entryMenu_->widgetFromId(id_) : nullptr;
        return w != nullptr ? static_cast<PixGuiMenuWidgetStatusControls*>(w->controls(GuiMenuWidgetStatusControlsName()))
                            : nullptr;
    }

    // The fixed children of the entry; null for other names.
    PixScriptHookContainedNode* newEntryChild(const WChar* name);

    PixScriptHookContainedNode* newChildNode(const WChar* name) override { return newEntryChild(name); }

    PixGuiMenu* entryMenu_;
    u32 id_;
};

class ActivateGuiMenuWidgetMethodNode final : public ScriptHookMethodMixIn
{
public:
    explicit ActivateGuiMenuWidgetMethodNode(GuiMenuWidgetScriptHookNode* entry) : entry_(entry)
    {
        entry_->acquireScriptHookNodeRef();
        configure(u"Activates this menu item", nullptr);
    }

protected:
    ~ActivateGuiMenuWidgetMethodNode() override { entry_->releaseScriptHookNodeRef(); }

    void invokeMethod(ScriptHookMethodResult* result, PixStringMap*) override
    {
        PixGuiMenu* menu = entry_->entryMenu();
        if (menu == nullptr) {
            ZLOG(sLog, 3, u"ActivateGuiMenuWidgetMethodNode::invokeSynchronous - parent no longer has valid menu_ pointer!\n");
            if (result != nullptr)
                result->setError(MenuItemInvalidError, u"Menu item is no longer valid");
            return;
        }
        menu->activateMenuChoice(entry_->id());
        if (result != nullptr)
            result->setValue(u"1");
    }

private:
    GuiMenuWidgetScriptHookNode* entry_;
};

PixScriptHookContainedNode* GuiMenuWidgetScriptHookNode::newEntryChild(const WChar* name)
{
    if (entryMenu_ == nullptr || id_ == 0 || name == nullptr)
        return nullptr;
    const std::u16string_view n(name);
    if (n == u"activate")
        return ZAMTA_NEW(ActivateGuiMenuWidgetMethodNode)(this);
    if (n == u"grayedOut")
        return NewScriptHookValueNode(entryMenu_->textGrayedOut(id_) ? u"1" : u"0", true);
    if (n == u"marked") {
        PixGuiMenuWidget* w = entryMenu_->widgetFromId(id_);
        const WChar* mark = w != nullptr ? w->mark() : nullptr;
        return NewScriptHookValueNode(mark != nullptr && mark[0] != 0 ? u"1" : u"0", true);
    }
    if (n == u"statusText") {
        PixGuiMenuWidgetStatusControls* status = statusControls();
        if (status == nullptr)
            return nullptr;
        const WChar* text = status->statusText();
        return NewScriptHookValueNode(text != nullptr ? text : u"", true);
    }
    return nullptr;
}

// An entry's container that also lists a menu: the entry's submenu, or the menu bar at the root.
class GuiMenuScriptHookNode : public GuiMenuWidgetScriptHookNode
{
public:
    GuiMenuScriptHookNode(PixGuiMenu* entryMenu, u32 id, PixGuiMenu* listed)
        : GuiMenuWidgetScriptHookNode(entryMenu, id)
    {
        setListedMenu(listed);
    }

    void setListedMenu(PixGuiMenu* menu)
    {
        if (listed_ != nullptr)
            listed_->removeGuiMenuUser(this);
        listed_ = menu;
        if (listed_ != nullptr)
            listed_->addGuiMenuUser(this);
        removeAllChildren();
        listFixedChildren();
        if (listed_ == nullptr)
            return;
        for (int i = 0; i < listed_->numWidgets(); ++i) {
            const WChar* text = listed_->widgetText(listed_->nthWidget(i));
            if (text != nullptr && text[0] != 0)
                addChildInfo(text, ScriptHookNodeTypeContainer);
        }
    }

protected:
    ~GuiMenuScriptHookNode() override
    {
        if (listed_ != nullptr)
            listed_->removeGuiMenuUser(this);
    }

    void forget(PixGuiMenu* menu) override
    {
        if (menu == listed_ && listed_ != nullptr) {
            listed_->removeGuiMenuUser(this);
            listed_ = nullptr;
            return;
        }
        GuiMenuWidgetScriptHookNode::forget(menu);
    }

    PixScriptHookContainedNode* newChildNode(const WChar* name) override
    {
        if (PixScriptHookContainedNode* fixed = newEntryChild(name))
            return fixed;
        if (listed_ == nullptr || name == nullptr)
            return nullptr;
        for (int i = 0; i < listed_->numWidgets(); ++i) {
            const u32 id = listed_->nthWidget(i);
            if (!Same(listed_->widgetText(id), name))
                continue;
            PixGuiMenu* sub = listed_->submenu(id);
            if (sub == nullptr)
                return ZAMTA_NEW(GuiMenuWidgetScriptHookNode)(listed_, id);
            // Opened for a moment, so that its users fill it before its entries are listed.
            listed_->openSubmenu(id);
            auto* node = ZAMTA_NEW(GuiMenuScriptHookNode)(listed_, id, sub);
            sub->closeMenu();
            return node;
        }
        return nullptr;
    }

    PixGuiMenu* listed_ = nullptr;
};

class MainMenuNode final : public GuiMenuScriptHookNode,
                           public GuiManMainMenuScriptHookNode,
                           public GuiManMainMenuScriptHookNodeSecondView
{
public:
    MainMenuNode() : GuiMenuScriptHookNode(nullptr, 0, nullptr) {}

    void setEnvironment(PixEnvironment* environment) override { environment_ = environment; }
    void setMenu(PixGuiMenu* menu) override { setListedMenu(menu); }
    void reserved() override {}
    PixScriptHookContainedNode* node() override { return this; }
    void secondViewOperation1() override {}
    void secondViewOperation2() override {}

private:
    ~MainMenuNode() override = default;

    PixEnvironment* environment_ = nullptr;
};

}  // namespace

GuiManMainMenuScriptHookNode* NewGuiManMainMenuScriptHookNode()
{
    return ZAMTA_NEW(MainMenuNode)();
}
