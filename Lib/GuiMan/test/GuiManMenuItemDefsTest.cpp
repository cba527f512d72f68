// The menu bar's row table: the menus of the bar, the tree order of the rows, the fields of the
// select-avatar and preference rows, and a second fill giving the same rows.
#include "GuiMan/GuiManMenuItemDefs.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "NarrowText.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fills the global menu row table and checks it row by row. Rows are named by their index, and a
// row's parent field holds such an index too, with 0 for the bar itself, so the expected numbers
// depend on the order of the rows. Text turns id fields into plain strings, and a null id reads as
// "<null>", which lets the case tables say that a field is unset. The fixture fills the table anew
// before each test, because the array is shared and the last test writes into it. That last test
// compares whole rows through SameRow, which knows the fields by name.
std::string Text(const StringId& id) { return id.isNull() ? std::string("<null>") : NarrowText(id.chars()); }

class MenuItemDefsTest : public ::testing::Test
{
protected:
    // Returns a reference into the shared array without a range check, so n must be below
    // GuiManMenuItemCount. The reference shows what the latest fill wrote, not a copy taken
    // earlier.
    const GuiManMenuItemDef& row(int n) { return GuiManMenuItemDefs[n]; }
    // No text table is loaded here: each word's first format logs its missing row.
    TestLogCapture texts{u"DataDriven"};
    // The log capture is a member and so exists before SetUp runs; lines logged while the fill
    // formats its words land in it.
    void SetUp() override { fillGuiManMenuItemDefs(); }
};

TEST_F(MenuItemDefsTest, TheBarHoldsElevenMenusInOrderWithTheirOpeners)
{
    std::vector<int> bar;
    // Starts at 1 because row 0 is the empty row and not a menu of the bar.
    for (int n = 1; n < GuiManMenuItemCount; ++n)
        if (row(n).parent == 0)
            bar.push_back(n);
    // The rows between two of these numbers belong to the earlier menu, directly or through a
    // submenu: rows 2 to 60 hang under row 1, rows 62 to 81 under row 61. Adding a row to the
    // table shifts each number after it.
    EXPECT_EQ(bar, (std::vector<int>{1, 61, 82, 90, 102, 103, 108, 113, 125, 130, 131}));
    for (int n : bar) {
        EXPECT_EQ(row(n).kind, GuiManMenuItemKindSubmenu) << n;
        // Rows 130 and 131 have widths of their own; the other nine menus of the bar share width
        // 68 and alignment 2.
        if (n == 130) {
            EXPECT_EQ(row(n).submenuMinWidth, 143);
            EXPECT_EQ(row(n).submenuAlignment, 3);
            EXPECT_FALSE(row(n).submenuAsButton);
        } else if (n == 131) {
            EXPECT_EQ(row(n).submenuMinWidth, 45);
            EXPECT_EQ(row(n).submenuAlignment, 2);
            EXPECT_TRUE(row(n).submenuAsButton);
            EXPECT_EQ(Text(row(n).label), "");
        } else {
            EXPECT_EQ(row(n).submenuMinWidth, 68) << n;
            EXPECT_EQ(row(n).submenuAlignment, 2) << n;
            EXPECT_FALSE(row(n).submenuAsButton) << n;
        }
    }
    // Submenus inside menus keep the opener's defaults.
    for (int n : {5, 6, 14, 64, 76, 84, 115}) {
        EXPECT_EQ(row(n).submenuMinWidth, 0) << n;
        // Row 130 is the one menu of the bar that has this same alignment 3; the other ten have 2.
        EXPECT_EQ(row(n).submenuAlignment, 3) << n;
    }
}

TEST_F(MenuItemDefsTest, RowZeroIsEmptyAndEveryRowFollowsItsSubmenu)
{
    EXPECT_EQ(row(0).kind, GuiManMenuItemKindNone);
    EXPECT_TRUE(row(0).label.isNull());
    for (int n = 1; n < GuiManMenuItemCount; ++n) {
        EXPECT_NE(row(n).kind, GuiManMenuItemKindNone) << n;
        // The greyed kind exists in the enum, but the filled table must not use it for a row.
        EXPECT_NE(row(n).kind, GuiManMenuItemKindGreyed) << n;
        EXPECT_FALSE(row(n).label.isNull()) << n;
        const int parent = row(n).parent;
        if (parent == 0)
            continue;
        // Stops the test rather than going on: the walk below climbs through parent fields and
        // comes to an end because parents lie before their rows. A parent at or after its row
        // could send it round in circles.
        ASSERT_LT(parent, n);
        EXPECT_EQ(row(parent).kind, GuiManMenuItemKindSubmenu) << n;
        // Pre-order: the parent is the row just before or one of that row's ancestors.
        bool onChain = false;
        // For row 9 with parent 6 the walk starts at row 8, which is not 6, then moves to row 8's
        // parent, 6, and succeeds. A parent whose subtree was already left by an earlier row is
        // not on this chain, so the check fails for it.
        for (int a = n - 1; a != 0 && !onChain; a = row(a).parent)
            onChain = a == parent;
        EXPECT_TRUE(onChain) << n;
    }
    // The submenus filled at run time have no rows of their own.
    for (int n : {16, 35, 56, 99, 102, 104, 112}) {
        EXPECT_EQ(row(n).kind, GuiManMenuItemKindSubmenu);
        // A full scan of the table, since a stray child could sit anywhere after its parent; the
        // failure message gives the child's number.
        for (int m = 1; m < GuiManMenuItemCount; ++m)
            EXPECT_NE(row(m).parent, n) << m;
    }
}

TEST_F(MenuItemDefsTest, RowsCarryTheirTargetsCommandsAndLabels)
{
    // URL rows name a URL and a target window, command rows name a command, and the two special
    // rows name none of the three. Writing "<null>" for the unused columns makes the test fail if
    // a field is set for a row of the wrong kind.
    const struct
    {
        int row;
        GuiManMenuItemKind kind;
        int parent;
        const char* url;
        const char* target;
        const char* command;
    } cases[] = {
        {2, GuiManMenuItemKindUrl, 1, "ZamtaCentralUrl", "Zamta_Central", "<null>"},
        {4, GuiManMenuItemKindGuiCommand, 1, "<null>", "<null>", "browse"},
        {7, GuiManMenuItemKindGuiCommand, 6, "<null>", "<null>", "messageBar"},
        {8, GuiManMenuItemKindGuiCommand, 6, "<null>", "<null>", "shortcutBar"},
        {9, GuiManMenuItemKindGuiCommand, 6, "<null>", "<null>", "funFinder"},
        {53, GuiManMenuItemKindUrlWithPilotDoid, 1, "ProfilesEditUrl", "Zamta_People", "<null>"},
        {58, GuiManMenuItemKindUrl, 1, "SystemStatusUrl", "Zamta_SystemStatus_Url", "<null>"},
        {63, GuiManMenuItemKindUrl, 61, "PeopleForumUrl", "Zamta_Bulletin_Boards", "<null>"},
        {85, GuiManMenuItemKindUrl, 84, "ModerateUrl", "Zamta_Moderation_Tools", "<null>"},
        {89, GuiManMenuItemKindUrl, 82, "MyScheduleUrl", "Zamta_My_Events", "<null>"},
        {107, GuiManMenuItemKindUrl, 103, "BuyZamtabucksUrl", "Zamta_Banker", "<null>"},
        {126, GuiManMenuItemKindGuiCommand, 125, "<null>", "<null>", "guide"},
        {128, GuiManMenuItemKindUrl, 125, "HelpTopicsUrl", "Zamta_Help", "<null>"},
        {129, GuiManMenuItemKindUrlWithPilotName, 125, "ZamtaLiveHelp", "Zamta_Help", "<null>"},
        {59, GuiManMenuItemKindSpecial, 1, "<null>", "<null>", "<null>"},
        {135, GuiManMenuItemKindSpecial, 131, "<null>", "<null>", "<null>"},
    };
    for (const auto& c : cases) {
        // A reference is enough here, since nothing refills the table inside the loop.
        const GuiManMenuItemDef& r = row(c.row);
        EXPECT_EQ(r.kind, c.kind) << c.row;
        EXPECT_EQ(r.parent, c.parent) << c.row;
        EXPECT_EQ(Text(r.spawnedWindowUrlId), c.url) << c.row;
        EXPECT_EQ(Text(r.spawnedWindowTargetId), c.target) << c.row;
        EXPECT_EQ(Text(r.guiCommand), c.command) << c.row;
        EXPECT_FALSE(r.useBrowser) << c.row;
    }
    // The cases above are a sample, so the commands are counted over the whole table to catch one
    // that the sample does not list.
    int commands = 0;
    for (int n = 1; n < GuiManMenuItemCount; ++n) {
        EXPECT_FALSE(row(n).useBrowser) << n;
        // The comparison adds 1 when it holds and 0 otherwise.
        commands += row(n).kind == GuiManMenuItemKindGuiCommand;
    }
    EXPECT_EQ(commands, 5);  // rows 4, 7, 8, 9 and 126

    EXPECT_EQ(Text(row(13).label), "Settings Manager");
    EXPECT_EQ(Text(row(110).label), "Fetching...");
    EXPECT_EQ(Text(row(128).label), "ZamtaCare");
    // Compares ids rather than texts: the row has to carry the common word's own id, not another
    // id with the same wording.
    EXPECT_EQ(row(3).label, GuiConstantsCommonWordMap.stringId());
    EXPECT_EQ(row(93).label, GuiConstantsCommonWordMap.stringId());
    EXPECT_EQ(row(132).label, GuiConstantsCommonWordAvailable.stringId());
    // Rows of one common word share the label.
    EXPECT_EQ(row(68).label, row(80).label);
    // Rows 15 and 73 are the two chat history rows of different menus.
    EXPECT_EQ(row(15).label, row(73).label);
}

TEST_F(MenuItemDefsTest, PreferenceRowsNameTheirPreferenceAndMessages)
{
    // Two preferences appear twice because two rows show them: "Communicator" in rows 12 and 81,
    // "Compass" in rows 26 and 94.
    const struct
    {
        int row;
        const char* preference;
    } cases[] = {{10, "ShowTips"},        {12, "Communicator"},      {21, "AccProfanityFilter"},
                 {22, "AskBeforeBuddying"}, {26, "Compass"},           {27, "CruiseControl"},
                 {34, "ShowWhenImBusy"},   {36, "LaunchBrowsersInZamta"}, {39, "ShowPermissions"},
                 {40, "ShowBuddiesLogin"}, {41, "AcceptZFromAnyone"},  {42, "HideEventInfo"},
                 {43, "HideEventSummons"}, {44, "HideZoneOwnerInfo"},  {45, "HideZoneParticipantInfo"},
                 {46, "HideRizurizevInfo"}, {47, "SysMessageSoundOff"}, {81, "Communicator"},
                 {94, "Compass"}};
    int preferenceRows = 0;
    for (int n = 1; n < GuiManMenuItemCount; ++n)
        preferenceRows += row(n).kind == GuiManMenuItemKindPreference;
    // The listed rows are distinct and the loop below checks the kind of each, so equal counts
    // mean that the list is complete. A new preference row fails here until it gets a case.
    EXPECT_EQ(preferenceRows, static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        const GuiManMenuItemDef& r = row(c.row);
        EXPECT_EQ(r.kind, GuiManMenuItemKindPreference) << c.row;
        EXPECT_EQ(Text(r.preferences), c.preference) << c.row;
        EXPECT_EQ(r.prefSetMessage, nullptr) << c.row;
        // Row 10 is the one preference row with a message, and it has it for turning off alone;
        // the set message is null for the whole list.
        EXPECT_EQ(r.prefUnsetMessage, c.row == 10 ? GuiManOnHelperTagsUnsetMessage() : nullptr) << c.row;
        EXPECT_EQ(r.fullscreenForced, c.row == 36) << c.row;
        // The first flag says that full screen overrides the row, the second which value it then
        // shows. For row 36 both are true, so it is forced on.
        EXPECT_EQ(r.fullscreenValue, c.row == 36) << c.row;
    }
    _dataDrivenSysMesgHandle* unset = GuiManOnHelperTagsUnsetMessage();
    // The lines below read through the pointer, so a null handle has to end the test here.
    ASSERT_NE(unset, nullptr);
    EXPECT_EQ(Text(unset->shortName), "GuiManOnHelperTagsUnset");
    EXPECT_EQ(Text(unset->description), "Hiding Tips.  You can turn them on again under Zamta > Customize.");
    // The message holds its body as a portable handle, which has to be turned back into a pointer
    // before its fields can be read.
    _dataDrivenSprintfHandle* body = DataDrivenSprintfHandleFromPortableHandle(unset->bodyHandle);
    ASSERT_NE(body, nullptr);
    // Expects a prefix and no final full stop, unlike the description checked above, so the two
    // texts cannot be compared with each other.
    EXPECT_EQ(Text(body->shortDescription),
              "System Message: Hiding Tips.  You can turn them on again under Zamta > Customize");
}

TEST_F(MenuItemDefsTest, SelectAvatarRowsSetTheDialogOptions)
{
    const char* none = "<null>";
    const char* typeIn = "Enter an avatar's name:";
    // The six options stand in the order of the comment inside the struct, and the array built in
    // the loop below has to list the row's fields in that same order.
    const struct
    {
        int row;
        const char* title;
        int action;
        const char* prompt;
        const char* button;
        bool morePeople;
        const char* typeIn;
        int mode;
        // locals, online buddies, offline buddies, exclude buddies, exclude ignores, list ignores
        bool options[6];
    } cases[] = {
        {62, "Email", 9, "Choose person(s) to Email: ", "Email", true,
         "Enter the name of the person you would like to Email:", 2, {true, true, false, false, false, false}},
        {65, "Add Ignore", 5, "Add to Ignore List", "Add", true, typeIn, 2, {true, true, true, false, true, false}},
        {66, "Remove Ignore", 6, "Remove from Ignore List", "Remove", false, none, 2,
         {false, false, false, false, false, true}},
        {67, "Ignore List", 7, "My Ignore List", none, false, none, 0, {false, false, false, false, false, true}},
        {69, "Summon Buddy", 1, "Summon Buddy", "Summon", false, typeIn, 2, {false, true, false, false, false, false}},
        {70, "Go to Avatar", 11, "Go to Avatar", "Go to", false, typeIn, 2, {false, true, false, false, false, false}},
        {74, "New IM", 8, "Choose a person to IM: ", "IM", true, "Enter the name of the person you would like to IM:", 2,
         {true, true, false, false, false, false}},
        {77, "Add Buddy", 3, "Add to Buddy List", "Add", true, typeIn, 2, {true, false, false, true, false, false}},
        {78, "Remove Buddy", 4, "Remove from Buddy List", "Remove", false, none, 2,
         {false, true, true, false, false, false}},
    };
    int dialogRows = 0;
    for (int n = 1; n < GuiManMenuItemCount; ++n)
        dialogRows += row(n).kind == GuiManMenuItemKindSelectAvatar;
    // Nine distinct rows are listed and nine must have this kind, so a dialog row added to the
    // table cannot go unchecked.
    EXPECT_EQ(dialogRows, static_cast<int>(std::size(cases)));
    for (const auto& c : cases) {
        const GuiManMenuItemDef& r = row(c.row);
        EXPECT_EQ(r.kind, GuiManMenuItemKindSelectAvatar) << c.row;
        EXPECT_EQ(Text(r.dialogTitleBarText), c.title) << c.row;
        EXPECT_EQ(r.dialogAction, c.action) << c.row;
        EXPECT_EQ(Text(r.dialogPromptText), c.prompt) << c.row;
        EXPECT_EQ(Text(r.dialogFirstButtonText), c.button) << c.row;
        EXPECT_EQ(r.dialogShowMorePeopleButton, c.morePeople) << c.row;
        EXPECT_EQ(Text(r.dialogTypeInPromptText), c.typeIn) << c.row;
        EXPECT_EQ(r.dialogSelectionMode, c.mode) << c.row;
        EXPECT_TRUE(r.dialogHidePilot) << c.row;
        EXPECT_TRUE(r.dialogShowCategoryNames) << c.row;
        // Collects the separate flags so that they can be compared by position; a failure prints
        // the index, where 0 is the locals flag and 5 the ignore list flag.
        const bool options[6] = {r.dialogListLocals,     r.dialogListOnlineBuddies, r.dialogListOfflineBuddies,
                                 r.dialogExcludeBuddies, r.dialogExcludeIgnores,    r.dialogListIgnores};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(options[i], c.options[i]) << c.row << " option " << i;
        EXPECT_EQ(r.dialogX, -1) << c.row;
        EXPECT_EQ(r.dialogY, -1) << c.row;
    }
    // A row of another kind keeps the dialog defaults.
    EXPECT_EQ(Text(row(2).dialogTypeInPromptText), typeIn);
    // Row 2 is a URL row. Its button default is true and its hide-pilot default false, while the
    // dialog rows 66, 67, 69, 70 and 78 have the opposite of both.
    EXPECT_TRUE(row(2).dialogShowMorePeopleButton);
    EXPECT_FALSE(row(2).dialogHidePilot);
}

// Compares the named fields one by one, so a field added to the struct has to be added here too,
// or a difference in it goes unnoticed. Message handles are compared by address: two fills must
// give the same handle, not an equal one. The result is a single bool, so a failure tells the row
// but not the field.
bool SameRow(const GuiManMenuItemDef& a, const GuiManMenuItemDef& b)
{
    return a.label == b.label && a.kind == b.kind && a.parent == b.parent && a.spawnedWindowUrlId == b.spawnedWindowUrlId &&
           a.spawnedWindowTargetId == b.spawnedWindowTargetId && a.guiCommand == b.guiCommand &&
           a.dialogTitleBarText == b.dialogTitleBarText && a.dialogAction == b.dialogAction && a.dialogX == b.dialogX &&
           a.dialogY == b.dialogY && a.dialogPromptText == b.dialogPromptText &&
           a.dialogFirstButtonText == b.dialogFirstButtonText &&
           a.dialogShowMorePeopleButton == b.dialogShowMorePeopleButton &&
           a.dialogTypeInPromptText == b.dialogTypeInPromptText &&
           a.dialogShowCategoryNames == b.dialogShowCategoryNames && a.dialogSelectionMode == b.dialogSelectionMode &&
           a.dialogHidePilot == b.dialogHidePilot && a.dialogListLocals == b.dialogListLocals &&
           a.dialogListOnlineBuddies == b.dialogListOnlineBuddies &&
           a.dialogListOfflineBuddies == b.dialogListOfflineBuddies && a.dialogExcludeBuddies == b.dialogExcludeBuddies &&
           a.dialogExcludeIgnores == b.dialogExcludeIgnores && a.dialogListIgnores == b.dialogListIgnores &&
           a.submenuAsButton == b.submenuAsButton && a.submenuMinWidth == b.submenuMinWidth &&
           a.useBrowser == b.useBrowser && a.submenuAlignment == b.submenuAlignment && a.preferences == b.preferences &&
           a.prefSetMessage == b.prefSetMessage && a.prefUnsetMessage == b.prefUnsetMessage &&
           a.fullscreenForced == b.fullscreenForced && a.fullscreenValue == b.fullscreenValue;
}

TEST_F(MenuItemDefsTest, ASecondFillWritesTheSameRows)
{
    // Takes a copy of the whole table before anything is scribbled on, since the second fill
    // writes into the same array.
    std::vector<GuiManMenuItemDef> first(GuiManMenuItemDefs, GuiManMenuItemDefs + GuiManMenuItemCount);
    // Scribble over a few rows; the fill rewrites every listed field, unlisted ones to their defaults.
    GuiManMenuItemDefs[67].dialogFirstButtonText = StringId(u"Stale");
    GuiManMenuItemDefs[2].useBrowser = true;
    GuiManMenuItemDefs[131].submenuMinWidth = 1;
    fillGuiManMenuItemDefs();
    // Includes row 0, which the other whole-table loops leave out.
    for (int n = 0; n < GuiManMenuItemCount; ++n)
        EXPECT_TRUE(SameRow(first[n], GuiManMenuItemDefs[n])) << n;
    // Row 67 has no button text, so the stale id must be put back to null, not merely skipped by
    // the fill.
    EXPECT_TRUE(GuiManMenuItemDefs[67].dialogFirstButtonText.isNull());
}

} // namespace
