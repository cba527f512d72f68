// Aggregate skin configurations: reading ".agsc" documents (components, morph target names,
// materials, render modes, adjacency, feature colours), the load errors and their log line, the
// reported size, the morph target look-ups, and the asset manager over an in-memory file system.
#include "Skute/AggregateSkinConfigAssetManager.h"
#include "Skute/SkuteAggregateSkinConfig.h"

#include "AssetManagerRig.h"
#include "TestLogCapture.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Owns the configuration of one load, along with the reported size and the captured log lines. The
// destructor frees the configuration, so copying is forbidden: two copies would free the same
// pointer. After a failed load config is null and still goes to the free function, which therefore
// has to accept null.
struct Loaded
{
    SkuteAggregateSkinConfig* config = nullptr;
    u32 size = 0;
    std::vector<std::u16string> errors;
    std::vector<std::u16string> skuteLines;

    Loaded() = default;
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded() { SkuteAggregateSkinConfigFree(config); }
};

// Fills out for one document. A second call with the same object would overwrite config without
// freeing it and add its lines to the earlier ones, so the tests take a fresh object for each
// document.
void Load(const std::string& xml, Loaded& out)
{
    // The capture has to exist before the load call, because the lines it collects are logged
    // during that call.
    TestLogCapture log(u"Skute");
    out.config = SkuteAggregateSkinConfigLoad(reinterpret_cast<const u8*>(xml.data()), static_cast<u32>(xml.size()),
                                              &out.size);
    for (const TestLogCapture::Line& line : log.lines) {
        // Load errors and unknown-tag notes alike are expected at priority 2.
        EXPECT_EQ(line.priority, 2);
        out.skuteLines.push_back(line.message);
        const std::u16string prefix = u"tag=0860ed34 Loading Error: ";
        // For a line shorter than the prefix, compare reports a difference, so substr is reached
        // only on a real match. The line "tag=0860ed34 Loading Error: Components are missing in
        // xml." goes whole into skuteLines and as "Components are missing in xml." into errors.
        if (line.message.compare(0, prefix.size(), prefix) == 0)
            out.errors.push_back(line.message.substr(prefix.size()));
    }
}

std::string Config(const std::string& body)
{
    return "<SkuteAggregateSkinConfig>" + body + "</SkuteAggregateSkinConfig>";
}

std::string Components(const std::string& components)
{
    return "<ComponentArray>" + components + "</ComponentArray>";
}

std::string Component(const std::string& body)
{
    return "<SkuteAggregateSkinComponentDesc>" + body + "</SkuteAggregateSkinComponentDesc>";
}

// Makes a string so that EXPECT_EQ compares characters; two raw pointers would be compared as
// addresses. The text has to end in a zero unit.
std::u16string Units(const WChar* text) { return std::u16string(text); }

// The adjacency names HEAD, which comes later in the document, so it can be resolved only once the
// later components are known. The mixed case of the materials and the neighbour checks that case
// is ignored. Tests joining Body and Head depend on that order, because adjacency is stored as
// component indices.
const std::string Body = Component(
    "<RenderMode>SkuteAggregateSkinRenderModeSkinned</RenderMode>"
    "<SkinName>body</SkinName>"
    "<JointName>root</JointName>"
    "<MaxVertWeldingDistance>0.25</MaxVertWeldingDistance>"
    "<SiblingNameArray><MorphTargetName>Thin</MorphTargetName><MorphTargetName>Heavy</MorphTargetName>"
    "</SiblingNameArray>"
    "<PhenomorphNameArray><MorphTargetName>Chin</MorphTargetName></PhenomorphNameArray>"
    "<MaterialArray><Name>Skin_Body</Name><Name>NAILS</Name></MaterialArray>"
    "<AdjacentSkinArray><SkinName>HEAD</SkinName></AdjacentSkinArray>");
// Leaves out the joint, the welding distance, the morph names and the materials, so that a test
// can see what a component holds by default.
const std::string Head = Component(
    "<RenderMode>SkuteAggregateSkinRenderModeMorphed</RenderMode>"
    "<SkinName>head</SkinName>"
    "<AdjacentSkinArray><SkinName>body</SkinName></AdjacentSkinArray>");
// The second entry gives its index before its name, so both orders inside an entry are covered.
const std::string Colors = "<FeatureColorMaterialArray>"
                           "<FeatureColorMaterial><Name>FC_Skin</Name><Index>2</Index></FeatureColorMaterial>"
                           "<FeatureColorMaterial><Index>5</Index><Name>fc_eyes</Name></FeatureColorMaterial>"
                           "</FeatureColorMaterialArray>";

// The document laid out on indented lines.
std::string Indented(std::string xml)
{
    // Each two-character match becomes seven characters, and the search resumes at at + 4, inside
    // the whitespace just inserted, so no replacement is matched again. An element without content
    // would gain whitespace as its text; the document passed here has no such element.
    for (size_t at = xml.find("><"); at != std::string::npos; at = xml.find("><", at + 4))
        xml.replace(at, 2, ">\r\n  \t<");
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + xml + "\n";
}

TEST(SkuteAggregateSkinConfig, ReadsComponentsAndFeatureColorsInEitherOrder)
{
    // Four spellings of the same content have to give the same configuration, down to the reported
    // size.
    for (const std::string& xml :
         {Config(Components(Body + Head) + Colors), Config(Colors + Components(Body + Head)),
          Indented(Config(Components(Body + Head) + Colors)),
          // Tags are compared without regard to case; other children of the root are skipped.
          "<skuteaggregateskinconfig><Other>x</Other>" + Colors + Components(Body + Head) +
              "</skuteaggregateskinconfig>"}) {
        SCOPED_TRACE(xml);
        Loaded l;
        Load(xml, l);
        // Stops the test on null, because the lines below dereference the configuration.
        ASSERT_NE(l.config, nullptr);
        // The Other child of the root in the last document leaves no log line, unlike an unknown
        // tag inside a component.
        EXPECT_TRUE(l.skuteLines.empty());
        ASSERT_EQ(l.config->numComponents, 2u);
        const SkuteAggregateSkinComponentDesc& body = l.config->components[0];
        EXPECT_EQ(body.renderMode, SkuteAggregateSkinRenderModeSkinned);
        EXPECT_EQ(Units(body.skinName), u"body");
        EXPECT_EQ(Units(body.jointName), u"root");
        EXPECT_FLOAT_EQ(body.maxVertWeldingDistance, 0.25f);
        ASSERT_EQ(body.numSiblingNames, 2u);
        EXPECT_EQ(Units(body.siblingNames[0].name), u"Thin");
        EXPECT_EQ(Units(body.siblingNames[1].name), u"Heavy");
        ASSERT_EQ(body.numPhenomorphNames, 1u);
        EXPECT_EQ(Units(body.phenomorphNames[0].name), u"Chin");
        ASSERT_EQ(body.numMaterials, 2u);
        // The document says Skin_Body; its identifier equals that of the lower-case name, so
        // materials can be matched whatever case the document uses.
        EXPECT_EQ(body.materials[0], StringId(u"skin_body"));
        EXPECT_EQ(body.materials[1], StringId(u"nails"));
        ASSERT_EQ(body.numAdjacentSkins, 1u);
        // HEAD resolves to the component named head, which is component 1. The entry is an index
        // into components, not a name or a pointer.
        EXPECT_EQ(body.adjacentSkins[0], 1);
        const SkuteAggregateSkinComponentDesc& head = l.config->components[1];
        EXPECT_EQ(head.renderMode, SkuteAggregateSkinRenderModeMorphed);
        // Head gives no welding distance, so this is the default.
        EXPECT_FLOAT_EQ(head.maxVertWeldingDistance, 0.05f);
        EXPECT_EQ(head.numSiblingNames, 0u);
        // An array that was not given is a null pointer with a count of zero; readers have to go
        // by the count.
        EXPECT_EQ(head.siblingNames, nullptr);
        EXPECT_EQ(head.numMaterials, 0u);
        ASSERT_EQ(head.numAdjacentSkins, 1u);
        EXPECT_EQ(head.adjacentSkins[0], 0);
        ASSERT_EQ(l.config->numFeatureColors, 2u);
        EXPECT_EQ(l.config->featureColors[0].name, StringId(u"fc_skin"));
        EXPECT_EQ(l.config->featureColors[0].index, 2);
        EXPECT_EQ(l.config->featureColors[1].name, StringId(u"fc_eyes"));
        EXPECT_EQ(l.config->featureColors[1].index, 5);
        // 16 + 2 x 168 + 2 x 8, 3 morph target names x 64, 2 materials and 2 adjacent skins x 4.
        EXPECT_EQ(l.size, 16u + 336u + 16u + 192u + 16u);
    }
}

TEST(SkuteAggregateSkinConfig, RenderModesAndNames)
{
    // The name is longer than a name field can hold. A stored morph target name counts 64 bytes in
    // the reported size, which is 32 two-byte units: 31 characters and the terminator.
    const std::u16string joint40 = u"Bip01_Spine_Joint_With_A_Very_Long_Name1";
    ASSERT_EQ(joint40.size(), 40u);
    Loaded l;
    // The first component has no render mode, the second writes it in lower case, and the third
    // gives a valid mode followed by an unknown one.
    Load(Config(Components(
             Component("<SkinName>a</SkinName>") +
             Component("<RenderMode>skuteaggregateskinrendermodeskinnedandmorphed</RenderMode>") +
             Component("<RenderMode>SkuteAggregateSkinRenderModeMorphed</RenderMode>"
                       "<RenderMode>Wobbly</RenderMode><JointName>Bip01_Spine_Joint_With_A_Very_Long_Name1</JointName>"
                       "<SiblingNameArray><MorphTargetName>" +
                       std::string(40, 'm') + "</MorphTargetName></SiblingNameArray>"))),
         l);
    ASSERT_NE(l.config, nullptr);
    ASSERT_EQ(l.config->numComponents, 3u);
    // Without a RenderMode tag the mode is the null mode.
    EXPECT_EQ(l.config->components[0].renderMode, SkuteAggregateSkinRenderModeNull);
    EXPECT_EQ(l.config->components[1].renderMode, SkuteAggregateSkinRenderModeSkinnedAndMorphed);
    // An unknown text is logged and leaves the mode as it was.
    EXPECT_EQ(l.config->components[2].renderMode, SkuteAggregateSkinRenderModeMorphed);
    // Longer names are cut to 31 characters, and the load still succeeds.
    EXPECT_EQ(Units(l.config->components[2].jointName), joint40.substr(0, 31));
    EXPECT_EQ(Units(l.config->components[2].siblingNames[0].name), std::u16string(31, u'm'));
    // The whole list is compared, so this also shows that cutting a name is not logged.
    EXPECT_EQ(l.skuteLines, std::vector<std::u16string>{u"Unknown skute render mode in agsc: Wobbly\n"});
}

TEST(SkuteAggregateSkinConfig, UnknownComponentTagsAreLoggedAndSkipped)
{
    Loaded l;
    // Colour holds text and Extra holds only child elements, which picks the wording of the log
    // line. SkinName comes last to show that reading goes on correctly after a skipped subtree.
    Load(Config(Components(Component("<Colour>red</Colour><Extra><Inner>1</Inner><Inner>2</Inner></Extra>"
                                     "<SkinName>a</SkinName>"))),
         l);
    ASSERT_NE(l.config, nullptr);
    EXPECT_EQ(Units(l.config->components[0].skinName), u"a");
    // Extra gives one line for the whole subtree; its Inner children give none.
    EXPECT_EQ(l.skuteLines, (std::vector<std::u16string>{u"Unknown tag with value in agsc: Colour\n",
                                                         u"Unknown tag with no value in agsc: Extra\n"}));
}

TEST(SkuteAggregateSkinConfig, AComponentIsNotItsOwnNeighbour)
{
    // The neighbour differs from the component's own name only in case, so a case-blind search
    // would find the component itself unless it is passed over.
    const std::string self = Component("<SkinName>hand</SkinName><AdjacentSkinArray><SkinName>Hand</SkinName>"
                                       "</AdjacentSkinArray>");
    Loaded alone;
    Load(Config(Components(self)), alone);
    EXPECT_EQ(alone.config, nullptr);
    // With the component itself passed over nothing is left to match, and an unresolved neighbour
    // fails the whole load. The message quotes the name as the document wrote it.
    EXPECT_EQ(alone.errors, std::vector<std::u16string>{u"Adjacent skin Hand not found in .agsc file."});

    // Another component of the same name is found instead; a later array replaces an earlier one.
    Loaded twin;
    // The components are arm at 0, hand at 1, HAND at 2 and x at 3.
    Load(Config(Components(Component("<SkinName>arm</SkinName>") + self + Component("<SkinName>HAND</SkinName>") +
                           Component("<SkinName>x</SkinName><AdjacentSkinArray><SkinName>hand</SkinName>"
                                     "</AdjacentSkinArray><AdjacentSkinArray><SkinName>arm</SkinName><SkinName>hand"
                                     "</SkinName></AdjacentSkinArray>"))),
         twin);
    ASSERT_NE(twin.config, nullptr);
    ASSERT_EQ(twin.config->components[1].numAdjacentSkins, 1u);
    // Component 1 asks for Hand, passes over itself and gets component 2.
    EXPECT_EQ(twin.config->components[1].adjacentSkins[0], 2);
    // Had the second array been added to the first, there would be three entries.
    ASSERT_EQ(twin.config->components[3].numAdjacentSkins, 2u);
    EXPECT_EQ(twin.config->components[3].adjacentSkins[0], 0);
    // Both 1 and 2 match hand for component 3; the first match in document order wins.
    EXPECT_EQ(twin.config->components[3].adjacentSkins[1], 1);
}

TEST(SkuteAggregateSkinConfig, SecondMorphListsAreRefusedUnlessTheFirstWasEmpty)
{
    Loaded twice;
    // The faulty component follows an empty valid one, and still the load gives no configuration
    // at all.
    Load(Config(Components(Component("") +
                           Component("<SiblingNameArray><MorphTargetName>a</MorphTargetName></SiblingNameArray>"
                                     "<SiblingNameArray><MorphTargetName>b</MorphTargetName></SiblingNameArray>"))),
         twice);
    EXPECT_EQ(twice.config, nullptr);
    EXPECT_EQ(twice.errors, std::vector<std::u16string>{u"Too many morph name lists of same type in xml file."});

    Loaded afterEmpty;
    // The check goes by the names already stored, not by the tag having been seen, so an empty
    // list does not block a later one. The same repetition of MaterialArray is refused even when
    // the second array is empty, as a case in the next test shows.
    Load(Config(Components(Component("<PhenomorphNameArray></PhenomorphNameArray>"
                                     "<PhenomorphNameArray><MorphTargetName>b</MorphTargetName></PhenomorphNameArray>"))),
         afterEmpty);
    ASSERT_NE(afterEmpty.config, nullptr);
    ASSERT_EQ(afterEmpty.config->components[0].numPhenomorphNames, 1u);
    EXPECT_EQ(Units(afterEmpty.config->components[0].phenomorphNames[0].name), u"b");
}

TEST(SkuteAggregateSkinConfig, LoadErrorsAreLoggedOnceAndFailTheLoad)
{
    // An empty component description is the smallest one that loads.
    const std::string one = Components(Component(""));
    // The array is left open on purpose, so that a case can add another entry before closing it.
    const std::string fc = "<FeatureColorMaterialArray><FeatureColorMaterial><Name>fc_a</Name><Index>0</Index>"
                           "</FeatureColorMaterial>";
    // In the feature colour cases the entry from fc is number 0 and the faulty one added after it
    // is number 1, which is the number in the message. That first entry has index 0 and passes, so
    // an index of zero is told apart from a missing one.
    const struct
    {
        std::string xml;
        std::u16string error;
    } cases[] = {
        {"<SkuteAggregateSkinConfig><ComponentArray>", u"Error parsing the XML file."},
        {"", u"Error parsing the XML file."},
        {"<Skin>" + one + "</Skin>", u"Root Tag Must be Skin."},
        {Config(""), u"Components are missing in xml."},
        {Config("<ComponentArray><Other>1</Other></ComponentArray>"),
         u"You must specify at least one component in xml file."},
        {Config(one + one), u"You can only have one component array in xml file."},
        {Config(Components(Component("<MaterialArray><Name>a</Name></MaterialArray><MaterialArray></MaterialArray>"))),
         u"Too many material areas in xml file."},
        {Config(one + fc + "</FeatureColorMaterialArray>" + fc + "</FeatureColorMaterialArray>"),
         u"You can only specify one feature color array in xml file."},
        {Config(one + fc + "<FeatureColorMaterial><Name>Skin</Name><Index>1</Index></FeatureColorMaterial>" +
                "</FeatureColorMaterialArray>"),
         u"Error parsing feature color 1 (0 based) name in array in xml file.  Does it have fc_?"},
        {Config(one + fc + "<FeatureColorMaterial><Name>fc_b</Name></FeatureColorMaterial>" +
                "</FeatureColorMaterialArray>"),
         u"Error parsing feature color 1 (0 based) index in array in xml file.  Did you include it?"},
        // A failed component after a complete one, and a failed adjacency after two.
        {Config(Components(Component("<SiblingNameArray><MorphTargetName>a</MorphTargetName></SiblingNameArray>") +
                           Component("<MaterialArray><Name>a</Name></MaterialArray><SiblingNameArray><MorphTargetName>"
                                     "a</MorphTargetName></SiblingNameArray><SiblingNameArray><MorphTargetName>b</MorphTargetName>"
                                     "</SiblingNameArray>"))),
         u"Too many morph name lists of same type in xml file."},
        {Config(Components(Component("<MaterialArray><Name>a</Name></MaterialArray>") +
                           Component("<PhenomorphNameArray><MorphTargetName>a</MorphTargetName></PhenomorphNameArray>"
                                     "<MaterialArray><Name>a</Name></MaterialArray><MaterialArray></MaterialArray>"))),
         u"Too many material areas in xml file."},
        {Config(Components(Component("<SkinName>a</SkinName><AdjacentSkinArray><SkinName>b</SkinName>"
                                     "</AdjacentSkinArray><MaterialArray><Name>m</Name></MaterialArray>") +
                           Component("<SkinName>b</SkinName><AdjacentSkinArray><SkinName>c</SkinName>"
                                     "</AdjacentSkinArray>"))),
         u"Adjacent skin c not found in .agsc file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        Loaded l;
        Load(c.xml, l);
        // The caller gets null and has nothing to free, so whatever a failing load had already
        // built is the load's own to release. The last cases fail after arrays were read for an
        // earlier component.
        EXPECT_EQ(l.config, nullptr);
        // Comparing the whole list also fails the case when a second error follows the first.
        EXPECT_EQ(l.errors, std::vector<std::u16string>{c.error});
    }
}

TEST(SkuteAggregateSkinConfig, ReportedSizeOfTwoComponents)
{
    // Both components use the same morph target name and the same materials, to show whether equal
    // content is counted once or twice.
    const std::string component = Component(
        "<SiblingNameArray><MorphTargetName>same</MorphTargetName></SiblingNameArray>"
        "<MaterialArray><Name>a</Name><Name>b</Name><Name>c</Name></MaterialArray>");
    Loaded l;
    Load(Config(Components(component + component)), l);
    ASSERT_NE(l.config, nullptr);
    EXPECT_EQ(l.config->numFeatureColors, 0u);
    EXPECT_EQ(l.config->featureColors, nullptr);
    // The sum is 16 for the configuration, 2 x 168 for the components, 2 x 64 for the names and 6
    // x 4 for the materials: 16 + 336 + 128 + 24 = 504. Equal content is counted for each
    // component, and absent feature colours add nothing.
    EXPECT_EQ(l.size, 504u);
}

TEST(SkuteAggregateSkinConfig, MorphTargetLookups)
{
    Loaded l;
    // Component 0 lists only phenomorph names, component 1 an empty sibling array, and components
    // 2 and 3 sibling names. The sibling search therefore has to pass two components before it
    // reaches its list.
    Load(Config(Components(Component("<PhenomorphNameArray><MorphTargetName>Nose</MorphTargetName>"
                                     "<MorphTargetName>Jaw</MorphTargetName></PhenomorphNameArray>") +
                           Component("<SiblingNameArray></SiblingNameArray>") +
                           Component("<SiblingNameArray><MorphTargetName>Thin</MorphTargetName>"
                                     "<MorphTargetName>Heavy</MorphTargetName></SiblingNameArray>") +
                           Component("<SiblingNameArray><MorphTargetName>Tall</MorphTargetName>"
                                     "</SiblingNameArray>"))),
         l);
    ASSERT_NE(l.config, nullptr);
    // Only the first component that lists sibling names is searched.
    EXPECT_EQ(AggregateSkinConfigSiblingIndex(l.config, u"heavy"), 1);
    // The result is the position in the list of component 2, not the component's number.
    EXPECT_EQ(AggregateSkinConfigSiblingIndex(l.config, u"THIN"), 0);
    // Tall is listed in component 3, which is not reached, since the search ends with the list of
    // component 2.
    EXPECT_EQ(AggregateSkinConfigSiblingIndex(l.config, u"Tall"), -1);
    EXPECT_EQ(AggregateSkinConfigPhenomorphIndex(l.config, 0, u"jaw"), 1);
    // Thin is a sibling name, and the two kinds of names are looked up separately.
    EXPECT_EQ(AggregateSkinConfigPhenomorphIndex(l.config, 0, u"Thin"), -1);
    EXPECT_EQ(AggregateSkinConfigPhenomorphIndex(l.config, 1, u"Nose"), -1);
    // There are four components, so 4 is one past the end; the look-up answers -1 as it does for
    // an unknown name.
    EXPECT_EQ(AggregateSkinConfigPhenomorphIndex(l.config, 4, u"Nose"), -1);

    Loaded none;
    Load(Config(Components(Component(""))), none);
    ASSERT_NE(none.config, nullptr);
    EXPECT_EQ(AggregateSkinConfigSiblingIndex(none.config, u"Thin"), -1);
}

// Each test starts with a manager already operating over the same four files. The files are put in
// place before the manager exists, so they are there whenever it lists or reads them.
class AggregateSkinConfigAssetManagerTest : public AssetManagerRig<AggregateSkinConfigAssetManager>
{
protected:
    AggregateSkinConfigAssetManagerTest()
    {
        const std::string avatar = Config(Components(Body + Head));
        // The manager lists "Av/" and reads names in lower case; the kernel's file layer finds
        // either regardless of case, the in-memory one needs both.
        fs.putFile(u"/Resources/Av/ft0.agsc", avatar);
        fs.putFile(u"/Resources/av/ft0.agsc", avatar);
        fs.putFile(u"/Resources/wo/chair.agsc", Config(Components(Component("<SkinName>seat</SkinName>"))));
        // This file can be read but not loaded, because its document has no component array.
        fs.putFile(u"/Resources/wo/broken.agsc", Config(""));
        manager = NewAggregateSkinConfigAssetManager();
        manager->setEnvironment(env);
        manager->setMemoryBudget(500000000);
        // Operating comes last, after the environment and the memory budget are set.
        manager->setRunMode(RunModeOperating);
    }
};

TEST_F(AggregateSkinConfigAssetManagerTest, AvatarConfigurationsArePreloaded)
{
    // Nothing has been requested yet, so any read seen after this is the manager's own doing.
    settle();
    EXPECT_EQ(readsOf(u"/Resources/av/ft0.agsc"), 1u);
    EXPECT_EQ(readsOf(u"/Resources/wo/chair.agsc"), 0u);
    // The avatar file's identifier begins with a slash, while the files under wo are requested
    // without one.
    PixAggregateSkinConfigAsset* asset =
        manager->aggregateSkinConfigAssetManager()->getAggregateSkinConfigAsset(StringId(u"/av/ft0.agsc"));
    // No settle is needed between the request and this check, because the preload has finished.
    ASSERT_TRUE(asset->isLoaded());
    const SkuteAggregateSkinConfig* config = asset->aggregateSkinConfig();
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->numComponents, 2u);
    EXPECT_EQ(Units(config->components[1].skinName), u"head");
    asset->releaseAsset();
    settle();
    // Neither the request nor the release caused a second read.
    EXPECT_EQ(readsOf(u"/Resources/av/ft0.agsc"), 1u);
}

TEST_F(AggregateSkinConfigAssetManagerTest, OtherFilesLoadOnceOnRequestAndStay)
{
    PixAggregateSkinConfigAssetManager* face = manager->aggregateSkinConfigAssetManager();
    PixAggregateSkinConfigAsset* first = face->getAggregateSkinConfigAsset(StringId(u"wo/chair.agsc"));
    // The second request is made before the first has settled, and both are served by one read.
    PixAggregateSkinConfigAsset* second = face->getAggregateSkinConfigAsset(StringId(u"wo/chair.agsc"));
    settle();
    EXPECT_EQ(readsOf(u"/Resources/wo/chair.agsc"), 1u);
    ASSERT_TRUE(first->isLoaded());
    // Equal pointers: both users share one configuration. Each request is still paired with its
    // own release.
    EXPECT_EQ(first->aggregateSkinConfig(), second->aggregateSkinConfig());
    first->releaseAsset();
    second->releaseAsset();
    settle();
    // Released by every user, the configuration stays loaded.
    PixAggregateSkinConfigAsset* again = face->getAggregateSkinConfigAsset(StringId(u"wo/chair.agsc"));
    // Loaded at once, without another settle.
    EXPECT_TRUE(again->isLoaded());
    EXPECT_EQ(Units(again->aggregateSkinConfig()->components[0].skinName), u"seat");
    again->releaseAsset();
    EXPECT_EQ(readsOf(u"/Resources/wo/chair.agsc"), 1u);
}

TEST_F(AggregateSkinConfigAssetManagerTest, AFailedFileNeverLoads)
{
    // The capture starts before the request, so that it sees the error logged while the file
    // loads.
    TestLogCapture log(u"Skute");
    PixAggregateSkinConfigAsset* asset =
        manager->aggregateSkinConfigAssetManager()->getAggregateSkinConfigAsset(StringId(u"wo/broken.agsc"));
    settle();
    EXPECT_FALSE(asset->isLoaded());
    EXPECT_EQ(asset->aggregateSkinConfig(), nullptr);
    // One line only: the load of the faulty file is not repeated while the requests settle.
    EXPECT_EQ(log.count(u"tag=0860ed34 Loading Error: Components are missing in xml.", 2), 1);
    // A request for a file that failed is released like any other.
    asset->releaseAsset();
}

}  // namespace
