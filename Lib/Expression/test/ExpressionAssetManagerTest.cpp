// The expression asset manager over an in-memory file system: preloaded folders, loads on first
// request, one read for two requests, refused files, and names cut to 63 characters.
#include "Expression/ExpressionAssetManager.h"
#include "Expression/ExpressionDasp.h"

#include "AssetManagerRig.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Builds the bytes of a one-channel file with the real marshal functions. The version is a
// parameter so that a test can make a file the reader refuses; n tracks the write position and the
// string is cut to it.
std::string File(u32 version, const std::u16string& channel, std::vector<double> weights)
{
    std::vector<u8> out(600);
    unsigned n = ExpressionFileHeaderMarshal(ExpressionFileHeader{0x45585052, version, 1}, out.data(), 600);
    n += ExpressionChannelMarshal(
        ExpressionChannel{StringIdToStringIdLeaky(GetStringId(channel.c_str())), static_cast<u32>(weights.size()), 30, 1},
        out.data() + n, 600 - n);
    for (double w : weights)
        n += ExpressionChannelWeightMarshal(ExpressionChannelWeight{w}, out.data() + n, 600 - n);
    return std::string(out.begin(), out.begin() + n);
}

// Puts the files in place before the manager is set to operating, because the avatar folders are
// read without any request. Environment and budget are set before that step as well.
class ExpressionAssetManagerTest : public AssetManagerRig<ExpressionAssetManager>
{
protected:
    ExpressionAssetManagerTest()
    {
        // The manager lists "Av/..." and reads names in lower case; the kernel's file layer finds
        // either regardless of case, the in-memory one needs both.
        for (const char16_t* root : {u"/Resources/Av/", u"/Resources/av/"}) {
            fs.putFile(root + std::u16string(u"ft0/smile.expression"), File(100, u"smile", {1.0, 0.5}));
            fs.putFile(root + std::u16string(u"mt0/frown.expression"), File(100, u"frown", {0.25}));
        }
        // These two lie outside the avatar folders, so they are read only when a test asks for
        // them. The second carries version 99, which the reader does not accept.
        fs.putFile(u"/Resources/wo/wave.expression", File(100, u"wave", {0.0}));
        fs.putFile(u"/Resources/wo/old.expression", File(99, u"old", {0.0}));
        manager = NewExpressionAssetManager();
        manager->setEnvironment(env);
        manager->setMemoryBudget(1 << 20);
        manager->setRunMode(RunModeOperating);
    }
};

TEST_F(ExpressionAssetManagerTest, AvatarFoldersArePreloaded)
{
    settle();
    // One read each before any request shows the preload; the zero for the "wo" file shows that it
    // stops at the avatar folders.
    EXPECT_EQ(readsOf(u"/Resources/av/ft0/smile.expression"), 1u);
    EXPECT_EQ(readsOf(u"/Resources/av/mt0/frown.expression"), 1u);
    EXPECT_EQ(readsOf(u"/Resources/wo/wave.expression"), 0u);
    PixExpressionAsset* smile = manager->expressionAssetManager()->getExpressionAsset(StringId(u"Av/ft0/smile.expression"));
    settle();
    ASSERT_TRUE(smile->isLoaded());
    const ExpressionData* data = smile->expressionData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->numChannels, 1u);
    EXPECT_EQ(std::u16string(data->channels[0].name), u"smile");
    // 0.5 is stored as 32768 of 65535 and comes back as 0.50000763, not as exactly one half.
    EXPECT_NEAR(data->channels[0].weights[1], 0.50000763, 1e-7);
    // Still one: the request, spelled "Av/", was met from the preloaded copy under "av/" without a
    // second read.
    EXPECT_EQ(readsOf(u"/Resources/av/ft0/smile.expression"), 1u);
    smile->releaseAsset();
}

TEST_F(ExpressionAssetManagerTest, OtherFilesLoadOnceOnRequest)
{
    PixExpressionAssetManager* face = manager->expressionAssetManager();
    PixExpressionAsset* first = face->getExpressionAsset(StringId(u"wo/wave.expression"));
    // Asked for before settle, while the first request may still be loading, so both must share a
    // single read.
    PixExpressionAsset* second = face->getExpressionAsset(StringId(u"wo/wave.expression"));
    settle();
    EXPECT_EQ(readsOf(u"/Resources/wo/wave.expression"), 1u);
    ASSERT_TRUE(first->isLoaded());
    // Releasing one wrapper must leave the data in place for the other, which is checked next.
    first->releaseAsset();
    ASSERT_TRUE(second->isLoaded());
    EXPECT_EQ(std::u16string(second->expressionData()->channels[0].name), u"wave");
    second->releaseAsset();
}

TEST_F(ExpressionAssetManagerTest, RefusedFilesNeverLoad)
{
    PixExpressionAsset* old = manager->expressionAssetManager()->getExpressionAsset(StringId(u"wo/old.expression"));
    settle();
    // The file was found and read once, so the refusal comes from its content and not from a
    // missing path.
    EXPECT_EQ(readsOf(u"/Resources/wo/old.expression"), 1u);
    EXPECT_FALSE(old->isLoaded());
    EXPECT_EQ(old->expressionData(), nullptr);
    old->releaseAsset();
}

TEST_F(ExpressionAssetManagerTest, LongNamesAreCutTo63)
{
    // 3 + 67 = 70 characters, of which the manager keeps "wo/" and 60 letters. No such file
    // exists; only the path that was tried matters.
    const std::u16string name = u"wo/" + std::u16string(67, u'e');
    PixExpressionAsset* asset = manager->expressionAssetManager()->getExpressionAsset(StringId(name.c_str()));
    settle();
    EXPECT_EQ(readsOf(u"/Resources/" + name.substr(0, 63)), 1u);
    EXPECT_EQ(readsOf(u"/Resources/" + name), 0u);
    asset->releaseAsset();
}

}  // namespace
