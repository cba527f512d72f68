// The aggregate skin helper over the real skute factory and an in-memory file system whose reads
// wait until the test runs them: readiness once every component is set (an empty component at
// once), cached skins delivered during the start, the materials of the texture slots with their
// feature-colour maps, load errors, the records it keeps, and handing the skin over.
#include "Skute/SkuteAggregateSkinHelper1.h"
#include "Skute/ImpSkuteAggregateSkin.h"
#include "Skute/SkuteAssetLoader1.h"

#include "MemFileSystem.h"
#include "RecordingMaterialFactory.h"
#include "RecordingTextureFactory.h"
#include "SkuteTestWriter.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "SkuteNames/PixSkuteAssetNameInfo.h"
#include "Tex/PurgibleTexAssetHelper.h"
#include "Tex/TexAssetManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Goes through the id table first, because the component records hold their file names as leaky
// ids rather than as text.
StringIdLeaky Leaky(const std::u16string& text)
{
    return StringIdToStringIdLeaky(GetStringId(text.c_str()));
}

// Copies by length through the iterators, so zero bytes inside a binary skute file survive;
// building from a C string would cut the file at its first zero.
std::string Bytes(const std::vector<u8>& v)
{
    return std::string(v.begin(), v.end());
}

// The smallest mesh these tests need: one level, one triangle and one material. They look at which
// skins arrive and when, not at vertices, so normals, weights and morphs are left out.
SkuteTestFile Mesh()
{
    SkuteTestFile f;
    f.materials = {u"skin"};
    SkuteTestLod lod;
    lod.vertexBuffer.numVertices = 3;
    lod.vertexBuffer.positions = {{0, 0, 0}, {0.25, 0, 0}, {0, 0.25, 0}};
    lod.vertexBuffer.indexBuffers = {{0, {0, 1, 2}}};
    f.lods.push_back(lod);
    return f;
}

// Skute files are "/av/<name>.skute", textures "/tex/<name>"; the calls are recorded.
class NameInfo final : public PixSkuteAssetNameInfo
{
public:
    // Lookups that the tests have no use for return 3 and leave the name buffer untouched, unlike
    // write() below, which fills the buffer and returns 0.
    int composeAssetName(const WChar*, const WChar*, WChar*, int) override { return 3; }
    void addSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*, u32) override {}
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*) override {}
    void removeSkuteAssetNameInfoUser(PixSkuteAssetNameInfoUser*, u32) override {}
    // A null library is recorded as "-". For skin 2 named "hat" without a library the call is kept
    // as "skute - 2 hat" and the answer is "/av/hat.skute", which is where the fixture puts that
    // file.
    int skuteFileName(const WChar* library, int skin, const WChar* skinName, WChar* name) override
    {
        calls.push_back(u"skute " + std::u16string(library ? library : u"-") + u" " + Digit(skin) + u" " +
                        skinName);
        return write(u"/av/" + std::u16string(skinName) + u".skute", name);
    }
    int skeletonFileName(const WChar*, WChar*) override { return 3; }
    int aggregateSkinConfigName(WChar*) override { return 3; }
    int morphFileName(const WChar*, int, WChar*) override { return 3; }
    int animationFileName(const WChar*, const WChar*, WChar*, bool) override { return 3; }
    int emotionFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int emotionFileName(const WChar*, const WChar*, const SkuteVariantPair*, WChar*) override { return 3; }
    int emoticonFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int expressionFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    // Records the slot as well as the skin, so a test can check the order of requests: skin 0,
    // slot 1, "face.MAT" becomes "texture - 0 1 face.MAT" and is answered with "/tex/face.MAT".
    int textureFileName(const WChar* library, int skin, int slot, const WChar* texture, WChar* name) override
    {
        calls.push_back(u"texture " + std::u16string(library ? library : u"-") + u" " + Digit(skin) + u" " +
                        Digit(slot) + u" " + texture);
        return write(u"/tex/" + std::u16string(texture), name);
    }
    int libraryFileName(const WChar*, const WChar*, WChar*) override { return 3; }
    int scriptFileName(const WChar*, u64, WChar*) override { return 3; }

    // Kept in call order; the tests compare the whole list, so an extra, missing or reordered
    // request fails them.
    std::vector<std::u16string> calls;

private:
    // Makes one character, so n must be 0 to 9; the tests stay at three skins and three slots.
    static std::u16string Digit(int n) { return std::u16string(1, static_cast<char16_t>(u'0' + n)); }
    static int write(const std::u16string& text, WChar* name)
    {
        // u16string::copy writes no terminator, so the next line has to add it. No capacity is
        // passed in, so the caller's buffer must hold text.size() + 1 characters.
        text.copy(name, text.size());
        name[text.size()] = 0;
        return 0;
    }
};

// Notes the run modes at the moment of the call, since a test that looks afterwards can't tell
// whether the helper had finished starting when it told its user. The helper pointer must be set
// before the start, because onSkinReady() follows it.
struct ReadyUser final : PixSkuteAggregateSkinReadyUser
{
    void onSkinReady() override
    {
        ++ready;
        helperModeAtReady = helper->runMode();
        // Needs the aggregate skin to exist already when the user is told, as the pointer is
        // followed without a check.
        skinModeAtReady = helper->aggregateSkin()->runMode();
    }
    // Keeps both the skin index and the text, so a test can tell which component failed.
    void onSkinLoadError(int skin, const WChar* text) override { errors.push_back({skin, text}); }

    SkuteAggregateSkinHelper1* helper = nullptr;
    int ready = 0;
    RunMode helperModeAtReady = RunModeNull;
    RunMode skinModeAtReady = RunModeNull;
    std::vector<std::pair<int, std::u16string>> errors;
};

// Three skinned components, each with the materials "m<c>a" and "m<c>b" and the phenomorphs p and q.
class Config
{
public:
    // The arrays have room for three components, so components must not exceed 3. The descriptions
    // point into this object's own arrays: it has to outlive the helper's use of the
    // configuration, and a copy would still point into the original.
    explicit Config(u32 components = 3)
    {
        for (u32 c = 0; c < components; ++c) {
            // Component 1 gets "m1a" and "m1b"; these are the names by which the tests look up
            // materials and overrides.
            names_[c][0] = StringId((u"m" + std::u16string(1, char16_t(u'0' + c)) + u"a").c_str());
            names_[c][1] = StringId((u"m" + std::u16string(1, char16_t(u'0' + c)) + u"b").c_str());
            descs_[c].numMaterials = 2;
            descs_[c].materials = names_[c];
            descs_[c].renderMode = SkuteAggregateSkinRenderModeSkinned;
            // Setting the first character is enough, because morphs_ is zero-initialised and the
            // zeros behind it end the name.
            morphs_[c][0].name[0] = u'p';
            morphs_[c][1].name[0] = u'q';
            descs_[c].numPhenomorphNames = 2;
            descs_[c].phenomorphNames = morphs_[c];
        }
        config.numComponents = components;
        config.components = descs_;
    }
    SkuteAggregateSkinConfig config;

private:
    StringId names_[3][2];
    MorphTargetName morphs_[3][2] = {};
    SkuteAggregateSkinComponentDesc descs_[3];
};

// Builds the record a user would send for one skin. The counts come straight from the vectors, and
// the record's arrays have a fixed size, so callers must pass short lists.
SkuteSkinComponentDasp Component(const std::u16string& skute, std::vector<std::u16string> textures = {},
                                 std::vector<float> weights = {})
{
    // The value-initialisation leaves the texture names and weights beyond the given ones zero.
    SkuteSkinComponentDasp c{};
    c.skuteName.filename = Leaky(skute);
    c.numTextureNames = static_cast<u32>(textures.size());
    for (size_t j = 0; j < textures.size(); ++j)
        c.textureNames[j].filename = Leaky(textures[j]);
    c.numPhenomorphWeights = static_cast<u32>(weights.size());
    for (size_t j = 0; j < weights.size(); ++j)
        c.phenomorphWeights[j] = weights[j];
    return c;
}

class SkuteAggregateSkinHelperTest : public ::testing::Test
{
protected:
    SkuteAggregateSkinHelperTest()
    {
        // Fids are enabled on the thread before the environment, managers and factory are made.
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(EventQueueEnvName, vq.queue());
        // The cast passes the pointer as the interface type rather than as the recording class.
        env->setVariable(MaterialFactoryEnvName, static_cast<PixMaterialFactory*>(&materials));
        texManager = NewTexAssetManager();
        texManager->setEventQueue(vq.queue());
        texManager->setTextureFactory(&textures);
        // The manager goes into operation after its queue and texture factory are set, since both
        // belong to its start.
        texManager->setRunMode(RunModeOperating);
        env->setVariable(GetStringId(u"contentTexAssetManager"), texManager->manager());
        // With reads deferred, a started helper stays between request and arrival until the test
        // calls runDeferredReads(), so the state in between can be checked.
        fs.setDeferReads(true);
        fs.putFile(u"/av/body.skute", Bytes(SkuteTestWriter::write(Mesh())));
        fs.putFile(u"/av/hat.skute", Bytes(SkuteTestWriter::write(Mesh())));
        env->setVariable(FileSystemResourcesEnvName, &fs);
        // Made after the environment has its queue, material factory, texture manager and file
        // system, so these are in place from the factory's first use.
        factory = NewImpSkuteAggregateSkinFactory(&fs, nullptr, env);
        helper = NewSkuteAggregateSkinHelper1();
        // ReadyUser follows this pointer in its callback, so it is set before a test can start the
        // helper.
        user.helper = helper;
    }
    ~SkuteAggregateSkinHelperTest() override
    {
        if (helper)
            helper->deleteMe();
        // Finishes reads a test may have left waiting, after the helper is gone but while the
        // factory that asked for them still exists. The environment goes last because the factory
        // was made with it.
        fs.runDeferredReads();
        factory->deleteMe();
        texManager->deleteMe();
        henv->deleteMe();
    }

    // Three skins: body, nothing, hat; colours 0x112233, 0x445566, 0x00ff00.
    void configure(std::vector<SkuteSkinComponentDasp> components)
    {
        // Gives the helper all its owner data but doesn't start it, so a test can still add
        // feature colours or a hint before setting the run mode. It must run again after a reboot,
        // which clears that data.
        helper->setEnvironment(env);
        helper->setAssetNameInfo(&names);
        helper->setAggregateSkinConfig(&config.config);
        helper->setSkeleton(nullptr);
        helper->setReadyUser(&user);
        SkuteSkinHeaderDasp header{};
        header.numFeatureColors = 3;
        header.featureColors[0].color = 0x112233;
        header.featureColors[1].color = 0x445566;
        header.featureColors[2].color = 0x00ff00;
        header.numSiblingWeights = 1;
        header.siblingWeights[0] = 0.5f;
        header.numSkins = static_cast<u32>(components.size());
        // The header comes before the components: it sets the number of skins, and a component at
        // or past that number is ignored.
        helper->setSkinHeader(header);
        for (u32 i = 0; i < components.size(); ++i)
            helper->setSkinComponent(i, components[i]);
    }

    // Returns the first match, or null if no such material was made. The pointer is good while the
    // made list keeps its entry, which can be longer than the skin or the helper refers to the
    // material.
    RecordingMaterial* madeNamed(const std::u16string& name)
    {
        for (auto& m : materials.made)
            if (m->materialName == name)
                return m.get();
        return nullptr;
    }

    VirtualQueue vq;
    RecordingTextureFactory textures;
    RecordingMaterialFactory materials;
    PoxTexAssetManager* texManager;
    PoxHashingEnvironment* henv;
    PixEnvironment* env;
    MemFileSystem fs;
    ImpSkuteAggregateSkinFactory* factory;
    NameInfo names;
    Config config;
    ReadyUser user;
    SkuteAggregateSkinHelper1* helper;
};

// Components 0 and 2 need a file and component 1 has none, so with the reads held back the skin is
// partly filled: component 1 is set during the start, while the others wait for the reads.
TEST_F(SkuteAggregateSkinHelperTest, AnEmptySkinIsSetAtOnceAndTheSkinIsReadyWhenTheOthersArrive)
{
    TestLogCapture log(u"Skute");
    configure({Component(u"body", {}, {0.25f}), Component(u"", {}, {0.5f, -1.0f}), Component(u"hat")});
    helper->setRunMode(RunModeOperating);
    ImpSkuteAggregateSkin* skin = helper->aggregateSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_FALSE(skin->hasComponentSkin(0));
    EXPECT_TRUE(skin->hasComponentSkin(1));
    EXPECT_FALSE(skin->hasComponentSkin(2));
    EXPECT_FLOAT_EQ(skin->phenomorphWeight(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(skin->phenomorphWeight(1, 1), -1.0f);
    EXPECT_FLOAT_EQ(skin->siblingWeight(0), 0.5f);
    // Only the named skins are asked for, without a library.
    EXPECT_EQ(names.calls, (std::vector<std::u16string>{u"skute - 0 body", u"skute - 2 hat"}));
    EXPECT_FALSE(helper->isSkinReady());
    // The helper is operating by now, but the skin it assembles stays frozen until its last
    // component is set.
    EXPECT_EQ(skin->runMode(), RunModeFrozen);

    // The return value counts the reads that ran: one for body and one for hat, none for the empty
    // component.
    EXPECT_EQ(fs.runDeferredReads(), 2);
    EXPECT_EQ(user.ready, 1);
    EXPECT_EQ(skin->runMode(), RunModeOperating);
    // The user was already told while the reads ran, so this question must not tell it a second
    // time.
    EXPECT_TRUE(helper->isSkinReady());
    EXPECT_EQ(user.ready, 1);  // told once
    EXPECT_FLOAT_EQ(skin->phenomorphWeight(0, 0), 0.25f);
    ASSERT_NE(skin->componentSkin(2), nullptr);
    // A loaded skin carries its full file name, not the short name from the component record.
    EXPECT_EQ(skin->componentSkin(2)->name(), StringId(u"/av/hat.skute"));
    EXPECT_EQ(log.count(u"SkuteAggregateSkinHelper1::onSkuteLoaded( 0 ) Doid 0\n", 5), 1);
    EXPECT_EQ(log.count(u"SkuteAggregateSkinHelper1::onSkuteLoaded( 2 ) Doid 0\n", 5), 1);
}

// When body is already in the cache its callback comes while the helper is still inside its own
// start. The helper has to hold back the ready call until that start is complete.
TEST_F(SkuteAggregateSkinHelperTest, ACachedSkinArrivesDuringTheStartAndTheSkinOperatesOnceAfterIt)
{
    // Load body into the factory's cache first.
    SkuteAssetLoader1* warm = NewSkuteAssetLoader1();
    warm->setEnvironment(env);
    // Uses the same cache as the aggregate skin factory, so the skin loaded here is the one the
    // helper finds later.
    warm->setSkuteFactory(factory->skinCache());
    warm->setRunMode(RunModeOperating);
    struct Keep final : PixSkuteLoadUser
    {
        void onSkuteLoaded(u32, SkuteStaticSkin1* s) override
        {
            // The hold keeps the skin alive after the callback returns; the matching release is
            // near the end of the test.
            s->holdSkin();
            skin = s;
        }
        void onSkuteLoadError(u32, const WChar*) override {}
        SkuteStaticSkin1* skin = nullptr;
    } keep;
    warm->requestSkute(u"/av/body.skute", 0, &keep);
    fs.runDeferredReads();
    ASSERT_NE(keep.skin, nullptr);

    TestLogCapture log(u"Skute");
    configure({Component(u"body")});
    // Set before the start, because the load message written during the start carries this number.
    helper->setUserDoid(77);
    helper->setRunMode(RunModeOperating);
    // No read is waiting, so the component came from the cache and not from the file system.
    EXPECT_EQ(fs.deferredReads(), 0);
    EXPECT_EQ(log.count(u"SkuteAggregateSkinHelper1::onSkuteLoaded( 0 ) Doid 77\n", 5), 1);
    EXPECT_EQ(user.ready, 1);
    // The user was told after the helper's own start had finished.
    EXPECT_EQ(user.helperModeAtReady, RunModeOperating);
    EXPECT_EQ(user.skinModeAtReady, RunModeOperating);
    // The same object, not a second decode of the same file.
    EXPECT_EQ(helper->aggregateSkin()->componentSkin(0), keep.skin);
    EXPECT_EQ(log.count(u"Skin Is Ready! user = ", 5), 1);
    EXPECT_TRUE(helper->isSkinReady());
    EXPECT_EQ(user.ready, 1);
    keep.skin->releaseSkin();
    warm->deleteMe();
}

// Follows texture slots from the component records to the materials: whether a slot is named,
// whether it becomes a material, which map its file goes into, and under which name the skin finds
// the result.
TEST_F(SkuteAggregateSkinHelperTest, TextureSlotsMakeMaterialsWithTheirFeatureColours)
{
    // Two materials against three texture names puts slot (0, 2) past the end.
    config.config.components[0].numMaterials = 2;
    configure({Component(u"body", {u"diffuse.png", u"face.MAT", u"extra.png"}),
               Component(u"", {u"look.mat", u"", u"x.png"})});
    // Colour 2 of the header is 0x00ff00. The map text is "#", the index as two hex digits and the
    // colour as six, which gives "#0200ff00".
    helper->setTextureFeatureColor(0, 0, 2);
    helper->setTextureFeatureColor(1, 0, 31);  // a description ignores the colour
    helper->setRunMode(RunModeOperating);

    // Slot (0, 0): map 0 names colour 2 and its value, map 3 the texture file.
    RecordingMaterial* m0 = madeNamed(u"m0a");
    ASSERT_NE(m0, nullptr);
    EXPECT_EQ(m0->maps[0], u"#0200ff00");
    EXPECT_EQ(m0->maps[3], u"/tex/diffuse.png");
    // Compares the whole map, so a flag set beyond these three would fail too.
    EXPECT_EQ(m0->bools, (std::map<int, bool>{{0, true}, {1, false}, {5, true}}));
    EXPECT_EQ(m0->updates, 1);
    EXPECT_EQ(helper->material(0, 0), m0);
    // Slot (0, 1): ".MAT" in capitals is a texture; no colour index, so the file is map 0.
    RecordingMaterial* m1 = madeNamed(u"m0b");
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m1->maps[0], u"/tex/face.MAT");
    EXPECT_EQ(m1->maps.count(3), 0u);
    // Slot (0, 2) is past the configuration's two materials: named, no material.
    EXPECT_EQ(helper->material(0, 2), nullptr);
    // Slot (1, 0): a description file, read as "material".
    ASSERT_EQ(materials.descriptions.size(), 1u);
    EXPECT_EQ(materials.descriptions[0], (std::pair<std::u16string, std::u16string>{u"/tex/look.mat", u"material"}));
    EXPECT_EQ(helper->material(1, 0), madeNamed(u"/tex/look.mat"));
    // Slot (1, 1) is empty: neither named nor made.
    EXPECT_EQ(helper->material(1, 1), nullptr);
    // Skins are asked for before textures. Component 1 has no skute name and so no skute request,
    // yet its texture slots are still named.
    EXPECT_EQ(names.calls, (std::vector<std::u16string>{u"skute - 0 body", u"texture - 0 0 diffuse.png",
                                                        u"texture - 0 1 face.MAT", u"texture - 0 2 extra.png",
                                                        u"texture - 1 0 look.mat", u"texture - 1 2 x.png"}));
    // The skin uses them as overrides of the configuration's names.
    EXPECT_EQ(helper->aggregateSkin()->overrideMaterial(StringId(u"m0a")), m0);
    // The override is keyed by the configuration's name "m1a", although the material itself is
    // named after its description file.
    EXPECT_EQ(helper->aggregateSkin()->overrideMaterial(StringId(u"m1a")), helper->material(1, 0));
    EXPECT_EQ(materials.made.size(), 4u);  // the skin's feature-colour material and three slots

    // Stopping gives back the helper's references and deletes the skin.
    helper->setRunMode(RunModeFrozen);
    EXPECT_EQ(helper->aggregateSkin(), nullptr);
    EXPECT_EQ(helper->material(0, 0), nullptr);
    // The pointers can still be read here because the recording factory keeps the materials it
    // made; what has dropped to zero is the count of references.
    EXPECT_EQ(m0->referenceCount(), 0);
    EXPECT_EQ(m1->referenceCount(), 0);
    EXPECT_EQ(helper->numSkins(), 0u);
}

// Indices 0 to 30 put a colour into map 0 and move the texture file to map 3; -1 and 31 lie
// outside and leave the file in map 0.
TEST_F(SkuteAggregateSkinHelperTest, ColourIndicesAtTheEdges)
{
    struct Case
    {
        s32 index;
        std::u16string map0;
        bool map3;
    };
    // The index is written in hex, so 30 appears as "1e". The header has three colours, so index
    // 30 has no value of its own and gets 000000.
    const Case cases[] = {
        {0, u"#00112233", true},
        {30, u"#1e000000", true},  // past the header's colours: black
        {31, u"/tex/t.png", false},
        {-1, u"/tex/t.png", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // Each round makes another "m0a"; without clearing, madeNamed() would return the one from
        // the first round.
        materials.made.clear();
        configure({Component(u"", {u"t.png"})});
        helper->setTextureFeatureColor(0, 0, c.index);
        helper->setRunMode(RunModeOperating);
        RecordingMaterial* m = madeNamed(u"m0a");
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->maps[0], c.map0);
        // Uses count(), because subscripting a std::map would insert the missing key.
        EXPECT_EQ(m->maps.count(3) != 0, c.map3);
        // Reboot clears the owner's data, so the next round starts from a fresh configure() and
        // doesn't inherit this colour index.
        helper->setRunMode(RunModeReboot);
    }
}

TEST_F(SkuteAggregateSkinHelperTest, WithoutMaterialsNoneAreMadeAndTheFormatIsCleared)
{
    struct Case
    {
        int format;
        int mode;
    };
    // The mode follows the format as soon as it is set, before any start: formats 5 and 7 give
    // mode 4, formats 6 and 1 give mode 1.
    for (const Case& c : {Case{5, 4}, Case{7, 4}, Case{6, 1}, Case{1, 1}}) {
        helper->setRasterFormat(c.format);
        EXPECT_EQ(helper->featureColorMaterialMode(), c.mode) << c.format;
    }
    helper->setRasterFormat(5);
    // Turning materials off resets the format 5 set just above to 0, and the mode falls from 4 to
    // 1 with it.
    helper->setUseMaterials(false);
    EXPECT_EQ(helper->rasterFormat(), 0);
    EXPECT_EQ(helper->featureColorMaterialMode(), 1);
    configure({Component(u"", {u"t.png"})});
    helper->setTextureFeatureColor(0, 0, 1);
    helper->setRunMode(RunModeOperating);
    // Not even the skin's own feature-colour material is made, and the next line shows that there
    // is no texture for it either.
    EXPECT_TRUE(materials.made.empty());
    EXPECT_EQ(helper->aggregateSkin()->featureColorTexture(), nullptr);
    EXPECT_TRUE(helper->isSkinReady());  // its only skin is empty
    EXPECT_EQ(user.ready, 1);
}

// The owner can supply the feature-colour texture itself. The helper reads the format from it and
// passes the same object to the skin, and the owner still has to delete it.
TEST_F(SkuteAggregateSkinHelperTest, AnOwnersTextureGoesToTheSkinWithItsFormat)
{
    PoxPurgibleTexAssetHelper* texture = NewPurgibleTexAssetHelper(__FILE__, __LINE__);
    texture->setTexAssetManager(texManager->manager());
    texture->setWidth(8);
    texture->setHeight(8);
    texture->setFormat(7);
    texture->setRunMode(RunModeOperating);
    helper->setFeatureColorTexture(texture);
    EXPECT_EQ(helper->rasterFormat(), 7);
    EXPECT_EQ(helper->featureColorMaterialMode(), 4);
    configure({Component(u"")});
    helper->setRunMode(RunModeOperating);
    EXPECT_EQ(helper->aggregateSkin()->featureColorTexture(), texture);
    // Reboot drops the aggregate skin, which still points at the texture, so it has to come before
    // the texture is deleted.
    helper->setRunMode(RunModeReboot);
    texture->deleteMe();
}

// "missing" was never put into the file system, while body loads normally. One failed component is
// enough to keep the ready call from coming.
TEST_F(SkuteAggregateSkinHelperTest, ALoadErrorIsLoggedAndToldAndTheSkinNeverBecomesReady)
{
    TestLogCapture log(u"Skute");
    configure({Component(u"missing"), Component(u"body")});
    helper->setUserDoid(5);
    helper->setRunMode(RunModeOperating);
    // The error arrives with the deferred read, not during the start.
    fs.runDeferredReads();
    ASSERT_EQ(user.errors.size(), 1u);
    EXPECT_EQ(user.errors[0].first, 0);
    EXPECT_EQ(log.count(u"tag=25a45589 Doid 5 Skute 0 could not be loaded: ", 2), 1);
    EXPECT_FALSE(helper->isSkinReady());
    EXPECT_EQ(user.ready, 0);
    // The text stops at "0x" because the address after it differs from run to run.
    EXPECT_EQ(log.count(u"SkuteAggregateSkinHelper1::setUserDoid( 5 ) this = 0x", 5), 1);
}

// Runs without environment, configuration or start: the records are kept as soon as a header gives
// their number.
TEST_F(SkuteAggregateSkinHelperTest, RecordsOutsideTheHeaderAreIgnoredAndANewHeaderReplacesThem)
{
    SkuteSkinHeaderDasp header{};
    header.numSkins = 2;
    helper->setSkinHeader(header);
    helper->setSkinComponent(1, Component(u"hat", {}, {0.5f}));
    helper->setSkinComponent(2, Component(u"body"));  // at numSkins: ignored
    ASSERT_EQ(helper->numSkins(), 2u);
    EXPECT_EQ(StringId(helper->skinComponent(1)->skuteName.filename), StringId(u"hat"));
    EXPECT_EQ(helper->skinComponent(2), nullptr);
    // The larger header doesn't extend the old records: component 1 loses its "hat" name and its
    // weight, and all three start out empty.
    header.numSkins = 3;
    helper->setSkinHeader(header);
    ASSERT_EQ(helper->numSkins(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_TRUE(helper->skinComponent(i)->skuteName.filename.isNull()) << i;
        EXPECT_EQ(helper->skinComponent(i)->numPhenomorphWeights, 0u) << i;
    }
    // Starts as true, so the false below must have been written by the call. Without a hint the
    // value is -1.
    bool given = true;
    EXPECT_EQ(helper->skinHint(&given), -1);
    EXPECT_FALSE(given);
    helper->setSkinHint(4);
    EXPECT_EQ(helper->skinHint(&given), 4);
    EXPECT_TRUE(given);
}

// Both components are empty, so the skin is ready without a read and can be taken at once.
TEST_F(SkuteAggregateSkinHelperTest, TakingTheSkinHandsItOverAndReboots)
{
    configure({Component(u""), Component(u"", {u"t.png"})});
    helper->setSkinHint(4);
    helper->setTextureFeatureColor(1, 0, 2);
    helper->setRunMode(RunModeOperating);
    ASSERT_TRUE(helper->isSkinReady());
    // Ownership moves to the test, which deletes the skin itself at the end; the helper no longer
    // has one to delete in the fixture's teardown.
    ImpSkuteAggregateSkin* skin = helper->takeAggregateSkin();
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(helper->aggregateSkin(), nullptr);
    EXPECT_EQ(helper->runMode(), RunModeFrozen);
    // Reboot cleared what the owner had given.
    bool given = true;
    EXPECT_EQ(helper->skinHint(&given), -1);
    EXPECT_FALSE(given);
    EXPECT_EQ(helper->numSkins(), 0u);
    // Back to -1, the value for "no colour", although 2 was set before the start.
    EXPECT_EQ(helper->textureFeatureColor(1, 0), -1);
    EXPECT_TRUE(helper->useMaterials());
    // The skin still holds its override and draws on.
    EXPECT_EQ(skin->runMode(), RunModeOperating);
    // The reboot gave back the helper's own material references, so the skin must hold one of its
    // own for the override to be still there.
    ASSERT_NE(skin->overrideMaterial(StringId(u"m1a")), nullptr);
    skin->deleteMe();
}

}  // namespace
