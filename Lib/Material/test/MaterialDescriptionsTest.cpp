// Material descriptions loaded by the factory: XML files and scripts, one load per (file,
// element, kind), error lines, and names that would leave the resources.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Material/PixMaterialFactory.h"
#include "Ren/PixRenderer.h"
#include "Script/PoxScriptLuaEngine1.h"

#include "MemFileSystem.h"
#include "RecordingTextureFactory.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The factory gets the addresses of the queue, texture recorder and file system below. It is
// destroyed in the destructor's body, before those members go. No texture asset manager is set
// here, so these tests cover loading without one.
class MaterialDescriptionsTest : public ::testing::Test
{
protected:
    MaterialDescriptionsTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        pox = NewImpMaterialFactory1();
        pox->setRootPath(u"Resources/");
        pox->setEnvironment(henv->environment());
        pox->setEventQueue(vq.queue());
        pox->setRenTextureFactory(&textures);
        pox->setFileSystem(&fs);
        // Called after the setters, so the factory starts with its root path, environment, queue
        // and file system in place.
        pox->start();
        f = pox->factory();
    }
    ~MaterialDescriptionsTest() override
    {
        // The factory goes before the hashing environment, whose environment it was given.
        f->destroy();
        henv->deleteMe();
        // Checked after the factory is gone, so a load that leaves a file open fails whichever
        // test made it.
        EXPECT_EQ(fs.openFiles(), 0);
    }
    // Counts the recorded reads whose path contains name. A part of the path is enough, so callers
    // needn't spell out the root, and repeated reads of one file each count.
    size_t readsOf(const std::u16string& name) const
    {
        size_t n = 0;
        for (const auto& r : fs.reads())
            n += r.find(name) != std::u16string::npos ? 1 : 0;
        return n;
    }

    PoxHashingEnvironment* henv;
    VirtualQueue vq;
    MemFileSystem fs;
    RecordingTextureFactory textures;
    TestLogCapture log{u"Material"};
    PoxMaterialFactory* pox;
    PixMaterialFactory* f;
};

TEST_F(MaterialDescriptionsTest, OneXmlLoadForTwoMaterials)
{
    fs.putFile(u"/Resources/mats/house.xml",
               "<materials><brick><colormap>#ff884422</colormap><drawmode>2</drawmode></brick>"
               "<glass><drawmode>2</drawmode></glass></materials>");
    // The name is given in mixed case, while the file is stored and logged in lower case: lookup
    // ignores the spelling, but the material keeps the name as it was passed.
    PixMaterial* a = f->newMaterialFromDescription(u"Mats/House.XML", u"brick", GetStringId(u"house"), nullptr);
    // This request also differs in its model id. Still there is one read and one description, so
    // the model isn't part of what identifies a load.
    PixMaterial* b = f->newMaterialFromDescription(u"mats/house.xml", u"brick", StringId(), nullptr);
    EXPECT_EQ(readsOf(u"house.xml"), 1u);
    EXPECT_EQ(pox->descriptionCount(), 1);
    EXPECT_EQ(std::u16string(a->name()), u"Mats/House.XML");
    for (PixMaterial* m : {a, b}) {
        EXPECT_EQ(std::u16string(m->mapProp(MaterialColorMap)), u"#ff884422");
        EXPECT_EQ(m->intProp(MaterialDrawModeProp), 2);
        // Nothing runs the queue between the request and this check; the load is complete when
        // newMaterialFromDescription returns.
        EXPECT_TRUE(m->isLoaded());
    }
    EXPECT_TRUE(log.has(u"fileLoadComplete: file=mats/house.xml element=brick num=1 (XML format)\n"));

    // An element without a colour map: the material draws with the default texture.
    PixMaterial* glass = f->newMaterialFromDescription(u"mats/house.xml", u"glass", GetStringId(u"house"), nullptr);
    EXPECT_EQ(readsOf(u"house.xml"), 2u);  // another element: its own load
    EXPECT_TRUE(log.has(u"Material load error: file=mats/house.xml element=glass model=house error=material "
                        u"description 'glass' for 'house' has no 'colormap' entity\n"));
    EXPECT_TRUE(glass->isLoaded());
    EXPECT_EQ(glass->intProp(MaterialDrawModeProp), 2);  // read before the error was found
    // An element the file lacks.
    PixMaterial* none = f->newMaterialFromDescription(u"mats/house.xml", u"wood", StringId(), nullptr);
    EXPECT_TRUE(log.has(u"Bad material description XML: tag='wood' missing from file='mats/house.xml'\n"));
    // A load that fails still ends as loaded, so isLoaded alone doesn't tell whether the
    // description was found.
    EXPECT_TRUE(none->isLoaded());
    for (PixMaterial* m : {a, b, glass, none})
        m->releaseMaterial();
}

TEST_F(MaterialDescriptionsTest, ScriptsByTheFirstDot)
{
    // "a.b.xml" is a script: the extension is taken from the first '.'.
    fs.putFile(u"/Resources/a.b.xml", "wood = { colormap = 'bark', lit = 0, detailmap = '#ff000000' }\n");
    // Counted from the first dot the extension is '.b.xml', not '.xml', so the text is run as a
    // script although the name ends like an XML file.
    PixMaterial* m = f->newMaterialFromDescription(u"a.b.xml", u"wood", StringId(), nullptr);
    EXPECT_EQ(std::u16string(m->mapProp(MaterialColorMap)), u"bark");
    // Starts as true, so the false checked below must have been written by the call. Status 0 also
    // tells a stored 0 from a property that isn't set.
    bool lit = true;
    EXPECT_EQ(m->getBoolProp(MaterialLit, &lit), 0);
    EXPECT_FALSE(lit);
    EXPECT_TRUE(log.has(u"fileLoadComplete: file=a.b.xml element=wood num=1 (ZS format)\n"));
    // The global was cleared: a second element of the same file runs it again and finds its own.
    PixMaterial* again = f->newMaterialFromDescription(u"a.b.xml", u"wood", StringId(), nullptr);
    EXPECT_EQ(std::u16string(again->mapProp(MaterialColorMap)), u"bark");
    PixMaterial* missing = f->newMaterialFromDescription(u"nothere.zs", u"x", StringId(), nullptr);
    EXPECT_TRUE(log.has(u"Missing or malformed material description script: error=file not found "
                        u"file='nothere.zs' element='x'\n"));
    // As with XML, a missing script leaves a material that counts as loaded.
    EXPECT_TRUE(missing->isLoaded());
    for (PixMaterial* x : {m, again, missing})
        x->releaseMaterial();
}

TEST_F(MaterialDescriptionsTest, NamesLeavingTheResourcesAreNotRead)
{
    // The file really exists above the root, so having no reads at the end means the names were
    // refused, not that nothing was found.
    fs.putFile(u"/secret.xml", "<a><colormap>x</colormap></a>");
    // Four ways out of the root: a leading parent step, an absolute path, parent steps hidden
    // behind a folder (one down, two up), and a drive prefix.
    for (const WChar* name : {u"../secret.xml", u"/secret.xml", u"mats/../../secret.xml", u"c:/secret.xml"}) {
        PixMaterial* m = f->newMaterialFromDescription(name, u"a", StringId(), nullptr);
        EXPECT_TRUE(m->isLoaded());
        // Status 1 means that no colour map was set. The call accepts null when the value itself
        // isn't wanted.
        EXPECT_EQ(m->getMapProp(MaterialColorMap, nullptr), 1);
        m->releaseMaterial();
    }
    EXPECT_EQ(readsOf(u"secret"), 0u);
}

} // namespace
