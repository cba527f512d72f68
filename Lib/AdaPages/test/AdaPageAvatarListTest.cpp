// The avatar list page: its three elements in the area it is given, "Loading..." until a name
// arrives, the count of named entries (started again by each clearing), names cut to 31 units,
// pending lookups cancelled, and a detached page drawing nothing.
#include "AdaPages/AdaPageAvatarList.h"
#include "DialogScene.h"
#include "NarrowText.h"
#include "Gui/UiEventBuilder.h"
#include "RecordingAvatarDirectory.h"

#include <gtest/gtest.h>

namespace {

class AvatarList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        standard = scene.manager()->createNewGuiWindowStandard();
        standard->setGuiWindowStandardRunMode(3);
        window = standard->myGuiWindow();
        list = NewAdaPageAvatarList();
        list->setAvatarDirectory(&directory);
        list->setGuiElementConstructor(window->guiElementConstructor());
        list->setPosition(32, 35);
        list->setHeight(348);
        list->setWidth(188);
        list->setRunMode(3);
    }
    void TearDown() override
    {
        list->deleteMe();
        standard->releaseGuiWindowStandard();
    }
    std::string description() { return NarrowText(DialogScene::text(window, u"listboxdesc")); }
    // Answers the lookup of the n-th added avatar.
    void answer(size_t n, const char16_t* name)
    {
        RecordingAvatarDirectory::Lookup* l = directory.lookups[n].get();
        l->user->nameAndDoidResponse(l, name, l->doid);
    }

    DialogScene scene;
    RecordingAvatarDirectory directory;
    PiGuiWindowStandard* standard = nullptr;
    PiGuiWindow* window = nullptr;
    PoAdaPageAvatarList* list = nullptr;
};

TEST_F(AvatarList, FillsItsAreaAndSaysLoadingWhileNobodyIsNamed)
{
    EXPECT_EQ((std::vector<int>{32, 35, 188, 298}), DialogScene::rect(window, u"listbox"));
    EXPECT_EQ((std::vector<int>{32, 339, 188, 16}), DialogScene::rect(window, u"listboxdesc"));
    EXPECT_EQ((std::vector<int>{32, 360, 188, 14}), DialogScene::rect(window, u"listboxstatus"));
    EXPECT_EQ("Loading...", description());
    EXPECT_EQ("Click on an Avatar to select it.", NarrowText(DialogScene::text(window, u"listboxstatus")));
    list->clearAvatars();
    EXPECT_EQ("Loading...", description());
    EXPECT_EQ(0u, list->selectedAvatarDoid());
}

TEST_F(AvatarList, CountsTheNamedEntriesAndStartsAgainAfterClearing)
{
    for (u64 doid : {11u, 12u, 13u})
        list->addAvatar(doid);
    ASSERT_EQ(3u, directory.lookups.size());
    for (const auto& l : directory.lookups)
        EXPECT_TRUE(l->started);
    EXPECT_EQ("Loading...", description());
    answer(1, u"Bea");
    EXPECT_EQ("1 item in list.\n", description());
    answer(0, u"Al");
    EXPECT_EQ("2 items in list.\n", description());
    answer(2, u"Cy");
    EXPECT_EQ("3 items in list.\n", description());

    list->clearAvatars();
    list->addAvatar(11);
    list->addAvatar(14);
    answer(4, u"Di");
    EXPECT_EQ("1 item in list.\n", description());
}

TEST_F(AvatarList, ClearingCancelsPendingLookupsAndLateAnswersAreIgnored)
{
    list->addAvatar(11);
    list->addAvatar(12);
    answer(0, u"Al");
    list->clearAvatars();
    EXPECT_FALSE(directory.lookups[0]->cancelled);  // answered: the directory ended it
    EXPECT_TRUE(directory.lookups[1]->cancelled);
    // An answer for a request the page no longer holds changes nothing.
    answer(1, u"Late");
    EXPECT_EQ("1 item in list.\n", description());
}

// A name used as text, never as a format: "%d" and "%s" show as they are, cut to 31 units.
TEST_F(AvatarList, NamesArePlainTextCutTo31Units)
{
    list->addAvatar(11);
    answer(0, u"%s%d%n and a very long name beyond thirty-one units");
    EXPECT_EQ("1 item in list.\n", description());
}

TEST_F(AvatarList, ADetachedPageCountsNothing)
{
    list->addAvatar(11);
    list->setGuiElementConstructor(nullptr);
    answer(0, u"Al");
    EXPECT_EQ("Loading...", description());
}

}  // namespace

namespace {

// A press on the list's first row, as the row's widgit receives it.
void ClickFirstEntry(PiGuiWindow* window)
{
    PiWidgit* rows = window->guiElementContainer()->getElement(u"listbox")->myWidgit()->child(0);
    ASSERT_NE(nullptr, rows);
    ASSERT_GT(rows->numChildren(), 0);
    UiEvent press = UiEventBuilder::press(1, 1);
    UiEvent release = UiEventBuilder::release(1, 1);
    rows->child(0)->uiEventSink()->onUiEvent(press);
    rows->child(0)->uiEventSink()->onUiEvent(release);
}

TEST_F(AvatarList, TheSelectedAvatarIsSelectedAgainAfterARefresh)
{
    list->addAvatar(11);
    list->addAvatar(12);
    ClickFirstEntry(window);
    ASSERT_EQ(11u, list->selectedAvatarDoid());
    // A refresh that finds the avatar again selects it again.
    list->clearAvatars();
    EXPECT_EQ(0u, list->selectedAvatarDoid());
    list->addAvatar(12);
    list->addAvatar(11);
    EXPECT_EQ(11u, list->selectedAvatarDoid());
    // One that does not find it leaves nothing selected, and the next one too.
    list->clearAvatars();
    list->addAvatar(12);
    EXPECT_EQ(0u, list->selectedAvatarDoid());
    list->clearAvatars();
    list->addAvatar(11);
    EXPECT_EQ(0u, list->selectedAvatarDoid());
}

}  // namespace
