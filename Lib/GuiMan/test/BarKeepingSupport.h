// The menu support as the main menu sees it, remembering the bar it is handed, for tests that ask
// the bar where its entries lie.
#pragma once

#include "GuiMan/PixGuiManMainMenu.h"
#include "GuiMenuApi/PixGuiMenu.h"

class BarKeepingSupport final : public PixGuiManMenuSupport
{
public:
    explicit BarKeepingSupport(PixGuiManMenuSupport* support) : support_(support) {}
    void setMainMenuBar(PixGuiMenu* b) override
    {
        bar = b;
        support_->setMainMenuBar(b);
    }
    void populateMenu() override { support_->populateMenu(); }
    u32 itemWidget(int item) override { return support_->itemWidget(item); }
    void onSubMenuOpening(PixGuiMenu* submenu, PixGuiMenu* menu, u32 widget) override
    {
        support_->onSubMenuOpening(submenu, menu, widget);
    }
    void clearMenu() override { support_->clearMenu(); }
    void step() override { support_->step(); }
    bool shortcutBarOpen() override { return support_->shortcutBarOpen(); }
    bool funFinderOpen() override { return support_->funFinderOpen(); }

    PixGuiMenu* bar = nullptr;

private:
    PixGuiManMenuSupport* support_;
};
