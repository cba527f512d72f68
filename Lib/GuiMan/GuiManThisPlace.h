// The place the pilot is in, as the main menu's "This Place" row and the place commands see it:
// the this-place manager published in the environment, looked up at each call (it may come and
// go while the menus live).
#pragma once

#include "GuiMan/GuiManCommandTargets.h"

class PixEnvironment;
class PixThisPlaceManager;

class GuiManThisPlace final : public PixGuiManCurrentPlace
{
public:
    explicit GuiManThisPlace(PixEnvironment* environment) : environment_(environment) {}

    void showPlaceInformation(bool show) override;
    void leavePlace() override;
    bool offersPlace() override;
    const WChar* placeText() override;
    void fillPlaceMenu(PixGuiMenu* menu, PixGuiMenu* parent, u32 entryId) override;

private:
    PixThisPlaceManager* manager();

    PixEnvironment* environment_;
};
