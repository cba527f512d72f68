/*
 * Fills a menu with one choice per colour and keeps the returned widget ids, so that a later
 * activation can be traced back to its row and colour. The colour table, the word table and the
 * widget ids share one row index. Filling registers this object as the menu's user and sets the
 * row count; until then, and after a reset, the loops over the rows do nothing. A choice passes
 * the colour on and then moves the mark.
 */
#include "GuiMan/GuiManChatColorMenu.h"

#include "Acc/PixAccChatBalloons.h"
#include "Acc/PixAccManager.h"
#include "CallClient/PixCallManager.h"
#include "Env/EnvAccessors.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "LogApi/Log.h"

static LogFacilityHandle sLog(u"GuiMan");

// Rows are matched by their combined value, so each needs a distinct colour: Dark yellow gives 204
// * 65536 + 153 * 256 + 0 = 13408512.
const GuiManChatColor GuiManChatColors[GuiManChatColorCount] = {
    {u"Default", 0, 0, 0},         {u"Dark yellow", 204, 153, 0}, {u"Dark green", 0, 119, 0},
    {u"Dark red", 204, 51, 0},     {u"Purple", 153, 51, 153},     {u"Pink", 255, 51, 204},
    {u"Dark orange", 255, 102, 0}, {u"Gray", 85, 85, 85},         {u"Burgundy", 153, 0, 51},
    {u"Teal", 0, 128, 128},        {u"Dark blue", 0, 64, 128},    {u"Yellow", 255, 204, 0},
    {u"Brown", 153, 102, 0},       {u"Orange", 255, 128, 0},      {u"Bright green", 0, 255, 0},
    {u"Bright red", 255, 51, 0},   {u"Bright blue", 0, 128, 255},
};

namespace {

constexpr const WChar* kMarkOn = u"\u221a";
constexpr const WChar* kMarkOff = u"";

// The rows' common words, registered at program start (row 0 uses the shared "Default").
GuiConstantsCommonWord sDarkYellow(u"CommonWord: Dark Yellow");
GuiConstantsCommonWord sDarkGreen(u"CommonWord: Dark Green");
GuiConstantsCommonWord sDarkRed(u"CommonWord: Dark Red");
GuiConstantsCommonWord sPurple(u"CommonWord: Purple");
GuiConstantsCommonWord sPink(u"CommonWord: Pink");
GuiConstantsCommonWord sDarkOrange(u"CommonWord: Dark Orange");
GuiConstantsCommonWord sGray(u"CommonWord: Gray");
GuiConstantsCommonWord sBurgundy(u"CommonWord: Burgundy");
GuiConstantsCommonWord sTeal(u"CommonWord: Teal");
GuiConstantsCommonWord sDarkBlue(u"CommonWord: Dark Blue");
GuiConstantsCommonWord sYellow(u"CommonWord: Yellow");
GuiConstantsCommonWord sBrown(u"CommonWord: Brown");
GuiConstantsCommonWord sOrange(u"CommonWord: Orange");
GuiConstantsCommonWord sBrightGreen(u"CommonWord: Bright Green");
GuiConstantsCommonWord sBrightRed(u"CommonWord: Bright Red");
GuiConstantsCommonWord sBrightBlue(u"CommonWord: Bright Blue");

// Must keep the order of GuiManChatColors, because label() reads both tables with the same row.
GuiConstantsCommonWord* const kWords[GuiManChatColorCount] = {
    &GuiConstantsCommonWordDefault, &sDarkYellow, &sDarkGreen, &sDarkRed, &sPurple, &sPink,
    &sDarkOrange, &sGray, &sBurgundy, &sTeal, &sDarkBlue, &sYellow, &sBrown, &sOrange,
    &sBrightGreen, &sBrightRed, &sBrightBlue};

} // namespace

GuiManChatColorMenu::~GuiManChatColorMenu()
{
    // Otherwise the menu would keep a pointer to a destroyed user.
    if (menu_ != nullptr)
        menu_->removeGuiMenuUser(this);
}

const WChar* GuiManChatColorMenu::label(int row)
{
    if (row < 0 || row >= GuiManChatColorCount)
        return u"";
    // A word with null or empty text falls back to the table's English label.
    const WChar* word = kWords[row]->text();
    return word != nullptr && word[0] != 0 ? word : GuiManChatColors[row].label;
}

void GuiManChatColorMenu::fillChatColorMenu(PixGuiMenu* menu)
{
    if (menu == nullptr)
        return;
    // When another menu takes over, the old one must stop reporting to this object, since its
    // widget ids are about to be overwritten.
    if (menu_ != nullptr && menu_ != menu)
        menu_->removeGuiMenuUser(this);
    menu_ = menu;
    menu_->addGuiMenuUser(this);
    count_ = GuiManChatColorCount;
    for (int row = 0; row < count_; ++row) {
        widgets_[row] = menu_->addChoice(label(row));
        menu_->setWidgetIconName(widgets_[row], u"");
    }
    // Comes last because it needs the widget ids of all rows.
    fixMarkInColorPickerSubmenu();
}

void GuiManChatColorMenu::fixMarkInColorPickerSubmenu()
{
    if (menu_ == nullptr)
        return;
    auto* chat = env_ != nullptr ? static_cast<PixAccManager*>(env_->variable(AccManagerEnvName)) : nullptr;
    // Without a chat manager the colour is 0, which is the value of row 0, so "Default" gets the
    // mark.
    const u32 colour = chat != nullptr ? chat->pilotTextColor() : 0;
    bool found = false;
    for (int row = 0; row < count_; ++row) {
        const bool same = GuiManChatColorValue(GuiManChatColors[row]) == colour;
        menu_->setWidgetMark(widgets_[row], same ? kMarkOn : kMarkOff);
        found = found || same;
    }
    // A colour outside the table leaves every row unmarked.
    if (!found)
        ZLOG(sLog, 3, u"::fixMarkInColorPickerSubmenu - pilot text color does not match an entry in the table!\n");
}

void GuiManChatColorMenu::mark(int chosen)
{
    // Writes every row, so the previous mark is cleared without having to remember which row held
    // it.
    for (int row = 0; row < count_; ++row)
        menu_->setWidgetMark(widgets_[row], row == chosen ? kMarkOn : kMarkOff);
}

void GuiManChatColorMenu::activateChoice(PixGuiMenu* menu, u32 entryId)
{
    // Entry ids are compared only for the menu they came from; another menu's ids could match by
    // chance.
    if (menu == nullptr || menu != menu_)
        return;
    for (int row = 0; row < count_; ++row) {
        if (widgets_[row] != entryId)
            continue;
        const u32 colour = GuiManChatColorValue(GuiManChatColors[row]);
        // Without an environment the colour goes nowhere, but the mark still moves.
        if (env_ != nullptr) {
            if (auto* balloons = static_cast<PixAccChatBalloons*>(env_->variable(AccChatBalloonsEnvName)))
                balloons->setPilotTextColor(colour);
            if (PixCallManager* calls = GetCallManager(env_))
                calls->setPilotChatColor(colour);
        }
        mark(row);
        return;
    }
}

void GuiManChatColorMenu::onMenuDestroyed(PixGuiMenu* menu)
{
    if (menu != menu_)
        return;
    // Must precede the reset, which clears menu_.
    menu_->removeGuiMenuUser(this);
    resetChatColorMenu();
}

// Forgets the menu without calling it, so the destructor has nothing left to unregister from.
void GuiManChatColorMenu::resetChatColorMenu()
{
    menu_ = nullptr;
    count_ = 0;
    for (u32& w : widgets_)
        w = 0;
}
