// The emoticon asset manager over an in-memory file system: one parser behind two wrappers, no
// answers before the table has loaded, UTF-8 tables, and names cut to the 64-unit buffer.
#include "Emoticon/EmoticonAssetManager.h"

#include "AssetManagerRig.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// "ü" in UTF-8 in the expansion shows the table is read as UTF-8.
const std::string Table = "// table\nT :) smile 0.5 1.5 80 100 0 0 1 1 1 1 0 happy\n"
                          "- :( fr\xC3\xBChst\xC3\xBC""ck 1 1 90 90 0 0 1 1 1 1 0 sad\n";

class EmoticonAssetManagerTest : public AssetManagerRig<EmoticonAssetManager>
{
protected:
    EmoticonAssetManagerTest()
    {
        // The manager asks for names in lower case.
        fs.putFile(u"/Resources/wo/chatemotions.smi", Table);
        fs.putFile(u"/Resources/wo/" + std::u16string(60, u'x'), Table);
        manager = NewEmoticonAssetManager();
        manager->setEnvironment(env);
        manager->setRunMode(RunModeOperating);
    }
};

TEST_F(EmoticonAssetManagerTest, TwoWrappersOverOneParser)
{
    fs.setDeferReads(true);
    PixEmoticonAsset* first = manager->emoticonAssetManager()->getEmoticonAsset(u"wo/chatEmotions.smi");
    PixEmoticonAsset* second = manager->emoticonAssetManager()->getEmoticonAsset(u"wo/chatEmotions.smi");
    // Before the file has loaded: no answers.
    u32 count = 7;
    EXPECT_FALSE(first->isLoaded());
    EXPECT_EQ(first->findEmoticon(u":)", 0, false), nullptr);
    EXPECT_EQ(first->emoticonTable(&count), nullptr);
    EXPECT_EQ(count, 0u);
    fs.setDeferReads(false);
    fs.runDeferredReads();
    settle();
    EXPECT_EQ(readsOf(u"/Resources/wo/chatemotions.smi"), 1u);
    ASSERT_TRUE(first->isLoaded());
    const AccEmoticonNode* smile = first->findEmoticon(u":)", 0, false);
    ASSERT_NE(smile, nullptr);
    EXPECT_EQ(std::u16string(smile->expansion), u"smile");
    EXPECT_EQ(second->findEmoticon(u":)", 0, false), smile);
    const AccEmoticonNode* sad = second->findEmoticon(u":(", 0, false);
    ASSERT_NE(sad, nullptr);
    EXPECT_EQ(std::u16string(sad->expansion), u"fr\u00FChst\u00FCck");
    const AccEmotionSlot* slots = first->emoticonTable(&count);
    ASSERT_NE(slots, nullptr);
    EXPECT_GT(count, 0u);
    first->releaseEmoticonAsset();
    second->releaseEmoticonAsset();
}

TEST_F(EmoticonAssetManagerTest, LongNamesAreCutToTheBuffer)
{
    const std::u16string name = u"wo/" + std::u16string(67, u'x');
    PixEmoticonAsset* asset = manager->emoticonAssetManager()->getEmoticonAsset(name.c_str());
    settle();
    EXPECT_EQ(readsOf(u"/Resources/" + name.substr(0, 63)), 1u);
    EXPECT_EQ(readsOf(u"/Resources/" + name), 0u);
    EXPECT_TRUE(asset->isLoaded());
    asset->releaseEmoticonAsset();
}

TEST_F(EmoticonAssetManagerTest, AMissingTableNeverLoads)
{
    PixEmoticonAsset* asset = manager->emoticonAssetManager()->getEmoticonAsset(u"wo/none.smi");
    settle();
    EXPECT_FALSE(asset->isLoaded());
    EXPECT_EQ(asset->findEmoticon(u":)", 0, false), nullptr);
    asset->releaseEmoticonAsset();
}

}  // namespace
