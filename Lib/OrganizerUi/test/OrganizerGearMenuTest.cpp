// The fixed commands of an owned item's menu: which are shown, greyed or hidden for its flags,
// owner and managers, and how they are put into a real pull-down submenu.
#include "OrganizerUi/OrganizerGearMenu.h"

#include "GuiMenu/GuiMenuManager2.h"
#include "GuiMenu/test/RecordingMenuPlatform.h"
#include "Font/test/FontTestFonts.h"
#include "Fid/Fid.h"
#include "PobMessage/Pob.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One-letter names keep each row of the table below on a line that can be compared by column.
constexpr int S = OrganizerGearShown;
constexpr int G = OrganizerGearGreyed;
constexpr int H = OrganizerGearHidden;

// One row of the table: the facts about a pob and the menu expected for them. The text is printed
// when a check fails.
struct FlagCase
{
    const char* what;
    OrganizerGearPobFacts facts;
    // Repossess, Auction, Return, Give, Trade, Lend, Teleport to, Configure, Use on, Remove from.
    int states[10];
    // True when the command reads Return, false when it reads Discard.
    bool returnLabel;
};

// The starting point for the rows: an accoutrement owned by the pilot, with a return price grid
// unless told otherwise. No manager is set, which is why Repossess is hidden in the plain row.
OrganizerGearPobFacts Facts(u64 flags, bool grid = true)
{
    OrganizerGearPobFacts f;
    f.flags = flags;
    f.pobType = PobTypeAvAccoutrement;
    f.ownedByPilot = true;
    f.hasReturnPriceGrid = grid;
    return f;
}

// Works on a copy and returns it, so a row can state its changes in place without affecting
// another row.
template <typename Change>
OrganizerGearPobFacts With(OrganizerGearPobFacts f, Change change)
{
    change(f);
    return f;
}

// Read each row against "plain item": the columns that differ are the effect of the facts it
// changes.
const FlagCase kCases[] = {
    {"plain item", Facts(0), {H, S, S, S, S, S, H, H, H, H}, true},
    {"no return price grid reads Discard", Facts(0, false), {H, S, S, S, S, S, H, H, H, H}, false},
    {"in a transfer greys all but Lend",
     Facts(PobFlagsIsInvolvedInTransfer),
     {H, G, G, G, G, S, H, H, H, H},
     true},
    {"no give, no trade", Facts(PobFlagsNoGive | PobFlagsNoTrade), {H, S, S, H, H, S, H, H, H, H}, true},
    {"no auction, no lend, no return",
     Facts(PobFlagsNoAuction | PobFlagsNoLend | PobFlagsNoReturn),
     {H, H, H, S, S, H, H, H, H, H},
     true},
    {"hiding wins over greying",
     Facts(PobFlagsIsInvolvedInTransfer | PobFlagsNoGive),
     {H, G, G, H, G, S, H, H, H, H},
     true},
    {"a game kit extension is never lent",
     With(Facts(0), [](auto& f) { f.pobType = PobTypeGameKitExtension; }),
     {H, S, S, S, S, H, H, H, H, H},
     true},
    {"repossessable with a manager",
     With(Facts(0), [](auto& f) { f.repossessionManager = true; }),
     {S, S, S, S, S, S, H, H, H, H},
     true},
    {"not repossessed while in gear",
     With(Facts(0), [](auto& f) { f.repossessionManager = f.inGear = true; }),
     {H, S, S, S, S, S, H, H, H, H},
     true},
    {"the script hides Repossess",
     With(Facts(0),
          [](auto& f) {
              // The manager alone would show Repossess, as in the row "repossessable with a
              // manager"; the script's wish overrides that.
              f.repossessionManager = true;
              f.repossessVisible = false;
          }),
     {H, S, S, S, S, S, H, H, H, H},
     true},
    {"real estate: no Repossess but Teleport and Configure",
     With(Facts(PobFlagsIsRealEstate | PobFlagsCanTeleportTo | PobFlagsCanBeConfigured),
          [](auto& f) { f.repossessionManager = true; }),
     {H, S, S, S, S, S, S, S, H, H},
     true},
    {"teleport and configure follow Repossess",
     Facts(PobFlagsCanTeleportTo | PobFlagsCanBeConfigured),
     {H, S, S, S, S, S, H, H, H, H},
     true},
    {"not the pilot's: no Teleport or Configure",
     With(Facts(PobFlagsCanTeleportTo | PobFlagsCanBeConfigured),
          [](auto& f) {
              // Only ownership separates this row from one with Teleport and Configure shown;
              // Repossess stays, as it does not depend on it.
              f.repossessionManager = true;
              f.ownedByPilot = false;
          }),
     {S, S, S, S, S, S, H, H, H, H},
     true},
    {"a usable part",
     With(Facts(PobFlagsIsPart),
          [](auto& f) {
              // Use on needs both the manager and a usable part.
              f.partsManager = true;
              f.partUsable = true;
          }),
     {H, S, S, S, S, S, H, H, S, H},
     true},
    {"an installed part",
     With(Facts(PobFlagsIsPart),
          [](auto& f) {
              // An installed part gets Remove from in place of Use on.
              f.partsManager = true;
              f.partInstalled = true;
          }),
     {H, S, S, S, S, S, H, H, H, S},
     true},
    {"a part without a parts manager",
     With(Facts(PobFlagsIsPart),
          [](auto& f) {
              // Both part facts are set, yet both commands stay hidden, so the manager is required
              // for either.
              f.partUsable = true;
              f.partInstalled = true;
          }),
     {H, S, S, S, S, S, H, H, H, H},
     true},
};

TEST(GearMenuRulesTest, FixedCommandStatesFollowTheFlagsOwnerAndManagers)
{
    // Must keep the same order as the columns of FlagCase::states, because the loop pairs the two
    // by index.
    const int order[10] = {OrganizerGearCommandRepossess, OrganizerGearCommandAuction, OrganizerGearCommandReturn,
                           OrganizerGearCommandGive,      OrganizerGearCommandTrade,   OrganizerGearCommandLend,
                           OrganizerGearCommandTeleportTo, OrganizerGearCommandConfigure,
                           OrganizerGearCommandUseOnVehicle, OrganizerGearCommandRemoveFromVehicle};
    for (const FlagCase& c : kCases) {
        // Every row goes through the same function, and a failure names the row and the command.
        const OrganizerGearCommandStates states = OrganizerGearPobCommands(c.facts);
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(states.state(order[i]), c.states[i]) << c.what << ", command " << order[i];
        EXPECT_EQ(states.returnLabel, c.returnLabel) << c.what;
        // Never offered for a pob.
        EXPECT_EQ(states.state(OrganizerGearCommandBuy), H) << c.what;
        EXPECT_EQ(states.state(OrganizerGearCommandGiveCopy), H) << c.what;
    }
}

TEST(GearMenuRulesTest, FlagsCheckHidesBeforeItGreys)
{
    // The arguments are the flags, the bits that hide and the bits that grey.
    EXPECT_EQ(OrganizerGearFlagsCheck(0, 8, 1), S);
    EXPECT_EQ(OrganizerGearFlagsCheck(1, 8, 1), G);
    EXPECT_EQ(OrganizerGearFlagsCheck(8, 8, 1), H);
    // 9 is 8 + 1, so both masks match, and hiding wins.
    EXPECT_EQ(OrganizerGearFlagsCheck(9, 8, 1), H);
    // Bit 1 is set, but neither mask asks for it, so the command stays shown.
    EXPECT_EQ(OrganizerGearFlagsCheck(1, 16, 0), S);
}

// Null gives an empty string. Each character is cut down to a char, which suits the ASCII labels
// used here.
std::string Narrow(const WChar* text)
{
    std::string s;
    for (; text != nullptr && *text != 0; ++text)
        s.push_back(static_cast<char>(*text));
    return s;
}

// Provides a popup menu from a real menu manager over a recording platform, so that commands are
// tested on actual menu entries. The tests compare the whole menu as text, in order.
class GearMenuSubmenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FidEnableFidsInThread();
        PinTestFonts();
        manager = NewGuiMenuManager2();
        // The platform is set before the manager starts operating.
        manager->setPlatform(&platform);
        manager->setRunMode(RunModeOperating);
        menu = manager->menuManager()->newGuiMenuPopup();
    }
    // The menu is released before the manager that made it.
    void TearDown() override
    {
        menu->releaseMenu();
        manager->deleteMe();
    }
    std::vector<std::string> entries()
    {
        std::vector<std::string> out;
        for (int i = 0; i < menu->numWidgets(); ++i) {
            // The position is turned into an id, and text and greying are then asked by id.
            const u32 id = menu->nthWidget(i);
            out.push_back(Narrow(menu->widgetText(id)) + (menu->textGrayedOut(id) ? " (grey)" : ""));
        }
        return out;
    }

    RecordingMenuPlatform platform;
    GuiMenuManager2* manager = nullptr;
    PixGuiMenu* menu = nullptr;
};

TEST_F(GearMenuSubmenuTest, CommandsAreMadeMovedRelabelledGreyedAndRemoved)
{
    menu->addChoice(u"Wear");  // a script item ahead of the fixed commands
    // Position 0 holds "Wear", so the fixed commands start at 1. Each command that is set moves
    // this on by one: 1, 2, 3.
    int at = 1;
    OrganizerGearSetCommand(menu, OrganizerGearCommandTrade, S, u"Trade", &at);
    OrganizerGearSetCommand(menu, OrganizerGearCommandGive, G, u"Give", &at);
    EXPECT_EQ(at, 3);
    EXPECT_EQ(entries(), (std::vector<std::string>{"Wear", "Trade", "Give (grey)"}));

    // Set again in another order: the same entries move, a label changes, the greying follows.
    at = 1;
    // Kept so that the next call can be shown to return the same entry rather than a new one.
    const u32 give = OrganizerGearFindCommand(menu, OrganizerGearCommandGive);
    EXPECT_EQ(OrganizerGearSetCommand(menu, OrganizerGearCommandGive, S, u"Give", &at), give);
    // Trade follows Give at position 2, and label and greying change on the existing entry.
    OrganizerGearSetCommand(menu, OrganizerGearCommandTrade, G, u"Swap", &at);
    EXPECT_EQ(entries(), (std::vector<std::string>{"Wear", "Give", "Swap (grey)"}));
    EXPECT_EQ(OrganizerGearCommandOf(menu, give), OrganizerGearCommandGive);
    // An entry that is no fixed command, such as "Wear", gives 0.
    EXPECT_EQ(OrganizerGearCommandOf(menu, menu->nthWidget(0)), 0);

    // Hidden: removed, and the position stays.
    at = 1;
    // A hidden command returns 0 in place of an id. The unchanged position means that the next
    // command would take the place it left.
    EXPECT_EQ(OrganizerGearSetCommand(menu, OrganizerGearCommandGive, H, u"Give", &at), 0u);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(entries(), (std::vector<std::string>{"Wear", "Swap (grey)"}));
}

}  // namespace
