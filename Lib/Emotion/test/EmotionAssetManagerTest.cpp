// The emotion asset manager over an in-memory file system: preloaded avatar folders, one cached
// asset behind several wrappers, groups read apart, refused files and the fallback name.
#include "Emotion/EmotionAssetManager.h"

#include "EmotionFileWriter.h"
#include "AssetManagerRig.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Runs the emotion asset manager on files held in memory and counts the reads of each path. The
// fixture writes the files, then starts the manager; each test asks face() for wrappers, calls
// settle() so that pending loads finish, and only then looks at the loaded state and the groups.
// Wrappers are handed back with releaseEmotionAsset, even when their file never loaded.
std::string Bytes(const EmotionFileWriter& w)
{
    return std::string(w.bytes.begin(), w.bytes.end());
}

// A version 3 file has no group table: its header gives 2 expressions, 1 gesture and 0
// moodiclouds, and the records must follow in that order and number.
std::string OldFile()
{
    EmotionFileWriter w;
    w.put(EmotionFileHeaderOld{0x454D4F54, 3, 2, 1, 0, 0}, EmotionFileHeaderOldMarshal);
    for (const char16_t* name : {u"smile", u"blink"})
        w.put(EmotionExpressionDataOld{EmotionTestName(name), EmotionTestName(u"head"), {0, 0, 0}},
              EmotionExpressionDataOldMarshal);
    w.put(EmotionGestureDataOld{EmotionTestName(u"wave"), {0, 0, 0}, 30, 1, 1.0f, 5, 5}, EmotionGestureDataOldMarshal);
    return Bytes(w);
}

// Each group record is followed by its own records, expressions before gestures. Group 0 owns
// "nod"; group 1 owns "smile", "shrug" and "bow", so a reader that mixes up the groups shows in
// the names and counts.
std::string TwoGroups()
{
    EmotionFileWriter w;
    w.header(6).groups(2).group(u"a", 0, 1, 0).gesture(u"nod").group(u"b", 1, 2, 0).expression(u"smile", u"head");
    w.gesture(u"shrug").gesture(u"bow");
    return Bytes(w);
}

class EmotionAssetManagerTest : public AssetManagerRig<EmotionAssetManager>
{
protected:
    EmotionAssetManagerTest()
    {
        // The manager lists "Av/..." and reads names in lower case; the in-memory files need both.
        for (const char16_t* root : {u"/Resources/Av/", u"/Resources/av/"}) {
            fs.putFile(root + std::u16string(u"ft0/laugh.emotion"), OldFile());
            fs.putFile(root + std::u16string(u"mt0/cheer.emotion"), TwoGroups());
        }
        // The "wo" folder is outside the avatar folders, so these files are read only once a test
        // asks for them.
        fs.putFile(u"/Resources/wo/two.emotion", TwoGroups());
        fs.putFile(u"/Resources/wo/old.emotion", OldFile());
        // Complete except for its version number, so a refusal can only come from the version.
        EmotionFileWriter v4;
        v4.header(4).groups(1).group(u"g", 0, 0, 0);
        fs.putFile(u"/Resources/wo/four.emotion", Bytes(v4));
        manager = NewEmotionAssetManager();
        manager->setEnvironment(env);
        // The files are in place before operating mode begins, so the listing of the avatar
        // folders finds them.
        manager->setRunMode(RunModeOperating);
    }
    PixEmotionAssetManager* face() { return manager->emotionAssetManager(); }
};

// No emotion is requested here, so the two reads come from preloading alone; the unread "wo" file
// shows that preloading keeps to the avatar folders.
TEST_F(EmotionAssetManagerTest, AvatarFoldersArePreloaded)
{
    settle();
    EXPECT_EQ(readsOf(u"/Resources/av/ft0/laugh.emotion"), 1u);
    EXPECT_EQ(readsOf(u"/Resources/av/mt0/cheer.emotion"), 1u);
    EXPECT_EQ(readsOf(u"/Resources/wo/two.emotion"), 0u);
}

TEST_F(EmotionAssetManagerTest, OldFileIsOneGroup)
{
    PixEmotionAsset* laugh = face()->getEmotionAsset(StringId(u"wo/old.emotion"));
    settle();
    ASSERT_TRUE(laugh->isLoaded());
    EXPECT_EQ(laugh->numGroups(), 1u);
    EXPECT_FALSE(laugh->autoReplay());
    // The old format stores neither timeouts nor playback speeds; these values are the reader's
    // defaults.
    EXPECT_EQ(laugh->group(0)->groupData.maxTimeoutSteps, 4095u);
    EXPECT_EQ(laugh->group(0)->groupData.minPlayBackSpeed, 1.0f);
    EXPECT_EQ(laugh->group(0)->groupData.maxPlayBackSpeed, 1.0f);
    u32 count = 0;
    ASSERT_NE(laugh->expressions(0, &count), nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(laugh->gestures(0, &count)[0].gesture.type, 1u);
    EXPECT_EQ(laugh->moodiclouds(0, &count), nullptr);
    // The count was nonzero after the earlier calls, so 0 here proves that an empty list writes
    // the count as well as returning null.
    EXPECT_EQ(count, 0u);
    laugh->releaseEmotionAsset();
}

TEST_F(EmotionAssetManagerTest, TwoWrappersOverOneCachedAsset)
{
    PixEmotionAsset* first = face()->getEmotionAsset(StringId(u"wo/two.emotion"));
    PixEmotionAsset* second = face()->getEmotionAsset(StringId(u"wo/two.emotion"));
    EXPECT_NE(first, second);
    settle();
    EXPECT_EQ(readsOf(u"/Resources/wo/two.emotion"), 1u);
    ASSERT_TRUE(first->isLoaded());
    ASSERT_TRUE(second->isLoaded());
    // Equal addresses show that both wrappers look at the same loaded data and not at two copies.
    EXPECT_EQ(first->group(1), second->group(1));
    // Releasing one wrapper must leave the shared data alive, which the reads through the second
    // one check.
    first->releaseEmotionAsset();
    u32 count = 0;
    const EmotionGestureBlendData* gestures = second->gestures(1, &count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(std::u16string(gestures[1].gesture.gestureName.chars()), u"bow");
    EXPECT_EQ(std::u16string(second->gestures(0, &count)[0].gesture.gestureName.chars()), u"nod");
    EXPECT_EQ(count, 1u);
    second->expressions(0, &count);
    EXPECT_EQ(count, 0u);
    second->releaseEmotionAsset();
}

TEST_F(EmotionAssetManagerTest, RefusedFileNeverLoads)
{
    PixEmotionAsset* four = face()->getEmotionAsset(StringId(u"wo/four.emotion"));
    settle();
    // One read proves that the file was found, so the asset stays unloaded because of its contents
    // and not because of a missing path.
    EXPECT_EQ(readsOf(u"/Resources/wo/four.emotion"), 1u);
    EXPECT_FALSE(four->isLoaded());
    EXPECT_EQ(four->numGroups(), 0u);
    four->releaseEmotionAsset();
}

TEST_F(EmotionAssetManagerTest, FallbackNameWhenTheVariantIsMissing)
{
    // The group counts tell which file was used: two.emotion has 2 groups and old.emotion has 1.
    // The first name here does not exist, so the fallback gives 2; in the next request the first
    // name exists and wins, giving 1.
    PixEmotionAsset* asset = face()->getEmotionAsset(StringId(u"wo/two_variant.emotion"), StringId(u"wo/two.emotion"));
    PixEmotionAsset* variant = face()->getEmotionAsset(StringId(u"wo/old.emotion"), StringId(u"wo/two.emotion"));
    settle();
    ASSERT_TRUE(asset->isLoaded());
    EXPECT_EQ(asset->numGroups(), 2u);
    ASSERT_TRUE(variant->isLoaded());
    EXPECT_EQ(variant->numGroups(), 1u);
    asset->releaseEmotionAsset();
    variant->releaseEmotionAsset();
}

// An emotion held past its manager's end answers as not loaded, and its release still works.
TEST_F(EmotionAssetManagerTest, AnEmotionHeldPastTheManagersEndIsNoLongerLoaded)
{
    PixEmotionAsset* two = face()->getEmotionAsset(StringId(u"wo/two.emotion"));
    settle();
    ASSERT_TRUE(two->isLoaded());
    manager->setRunMode(RunModeReboot);
    manager->deleteMe();
    // The manager is gone after deleteMe, so the fixture must not keep its address.
    manager = nullptr;
    EXPECT_FALSE(two->isLoaded());
    EXPECT_EQ(two->numGroups(), 0u);
    EXPECT_EQ(two->group(0), nullptr);
    two->releaseEmotionAsset();
}

}  // namespace
