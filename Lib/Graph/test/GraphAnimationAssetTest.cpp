// The skeleton-specific lookup over the real animation asset manager: asked again for the asset
// it holds, the slot keeps the loaded asset, which is neither released to nothing nor read again.
#include "Graph/GraphAnimationAsset.h"

#include "Animation/AnimationAsset.h"
#include "Animation/AnimationAssetManager.h"
#include "AnimationTestWriter.h"
#include "FakeAnimationAssets.h"
#include "Fid/Fid.h"
#include "MemFileSystem.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(GraphAnimationAsset, TheRealManagerKeepsTheAssetAcrossALookupOfTheSameName)
{
    FidEnableFidsInThread();
    VirtualQueue vq;
    MemFileSystem fs;
    const std::vector<u8> file = WriteTani(MakeClip(3, 2), 5);
    // The path is the name the fake composes, av/walk#0, below /Resources/.
    fs.putFile(u"/Resources/av/walk#0", std::string(file.begin(), file.end()));
    PoxAnimationAssetManager* control = NewAnimationAssetManager();
    control->setEventQueue(vq.queue());
    control->setFileSystem(&fs);
    control->setRunMode(RunModeOperating);
    PixAnimationAssetManager* manager = control->userInterface();
    FakeAnimationEvents events;
    FakeSkuteAssetNameInfo info(&events);

    PixAnimationAsset* slot = nullptr;
    GetAnimationAssetForSkeleton(&slot, manager, &info, u"av", u"walk", 0);
    // The lookup hands out an asset at once; its poses are expected only after the queue has
    // advanced and the manager has stepped.
    ASSERT_NE(slot, nullptr);
    vq.advance(1.5);
    control->step();
    ASSERT_TRUE(slot->posesLoaded());
    PixAnimationAsset* held = slot;

    GetAnimationAssetForSkeleton(&slot, manager, &info, u"av", u"walk", 0);
    EXPECT_EQ(slot, held);
    // The second lookup adds a reference and the release of the previous one drops it again: 1, 2,
    // then 1.
    EXPECT_EQ(static_cast<PoxAnimationAsset*>(slot)->refCount(), 1);
    // The same advance and step as after the first lookup, so that a second read of the file would
    // have had its chance to happen before the reads are counted.
    vq.advance(1.5);
    control->step();
    EXPECT_TRUE(slot->posesLoaded());
    EXPECT_EQ(std::count(fs.reads().begin(), fs.reads().end(), u"/Resources/av/walk#0"), 1);
    EXPECT_EQ(control->assetCount(), 1u);

    slot->release();
    // The object is read after its last release, so this relies on the manager keeping it until
    // deleteMe.
    EXPECT_EQ(static_cast<PoxAnimationAsset*>(held)->refCount(), 0);
    control->deleteMe();
}

} // namespace
