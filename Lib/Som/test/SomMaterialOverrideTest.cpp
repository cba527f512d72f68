// Material overrides of a model instance: the written form without overrides, a buffer of another
// tag, and overrides from script tables (a material of the model's, one it lacks, an unreadable
// one, an empty table).
#include "Som/Som1.h"

#include "Material/ImpMaterialSet1.h"
#include "Ren/PixMaterial.h"
#include "Ren/RenVbufFactory.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"
#include "Som/SomAssetManager.h"
#include "Som/SomRenderable.h"

#include "SomLoadRig.h"
#include "SomTestModel.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A version 9 model whose two materials are named by their textures, "a.dds" and "b.dds".
std::string TexturedModel()
{
    SomTestModel m;
    m.version = 9;
    m.textureNames = {u"a.dds", u"b.dds"};
    SomTestPair quad;
    quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    quad.indexes = {0, 1, 2, 0, 2, 3};
    quad.textures = {1};
    SomTestComponent c;
    c.pairs = {quad};
    m.components = {c};
    m.lods = {{100.0, {0}}};
    const std::vector<u8> bytes = SomTestWrite(m);
    return std::string(bytes.begin(), bytes.end());
}

// System-memory buffers for models loaded with graphics; released buffers go before it.
struct SystemMemoryBuffers
{
    ~SystemMemoryBuffers()
    {
        RenFlushReleasedBuffers();
        delete owner;
    }
    PixRenVbufFactoryOwner* owner = NewRenVbufFactory();
};

class SomMaterialOverride : public ::testing::Test
{
protected:
    SomMaterialOverride()
    {
        rig.manager->setVbufFactory(buffers.owner->asFactory());
        rig.manager->setGraphicsEnabled(true);
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(rig.env);
        engine->setName(StringId(u"SomMaterialOverride"));
        engine->setRunMode(RunModeOperating);
        rig.files.putFile(u"/Resources/tex.model", TexturedModel());
        som = GetSomAssetManager(rig.env)->makeSom(GetStringId(u"tex.model"));
        som->requestDetail(1.0, 1);
        rig.settle();
    }
    ~SomMaterialOverride() override
    {
        if (som)
            som->releaseSom();
        engine->deleteMe();
    }
    ScriptValue table(const std::string& code)
    {
        ScriptValue result;
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&result, ("return " + code).c_str(), 0, "t"), 0);
        return result;
    }
    const WChar* overrideName(int index)
    {
        PixMaterial* m = som->overrides()->material(index);
        return m ? m->name() : nullptr;
    }

    SystemMemoryBuffers buffers;
    SomLoadRig rig;
    PoxScriptLuaEngine1* engine = nullptr;
    PixSom* som = nullptr;
};

TEST_F(SomMaterialOverride, WrittenFormAndBuffersOfAnotherTag)
{
    ASSERT_TRUE(som->isLoaded());
    ASSERT_NE(som->overrides(), nullptr);
    EXPECT_EQ(2, som->overrides()->numMaterials());
    // No overrides: the tag and a count of 0.
    u8 buffer[16] = {};
    u32 length = 0;
    EXPECT_EQ(0, som->extractMaterialOverrides(buffer, sizeof buffer, &length));
    ASSERT_EQ(2u, length);
    EXPECT_EQ(251, buffer[0]);
    EXPECT_EQ(0, buffer[1]);
    // The tag is not checked: another one with no materials reads all the same; a buffer of one
    // byte does not.
    const u8 other[2] = {7, 0};
    EXPECT_EQ(0, som->applyMaterialOverridesFromBuffer(other, 2));
    EXPECT_EQ(1, som->applyMaterialOverridesFromBuffer(other, 1));
}

TEST_F(SomMaterialOverride, OverridesFromScriptTables)
{
    ASSERT_TRUE(som->isLoaded());
    // The main material: the model's texture material of the coarsest component's first buffer
    // until an override replaces it.
    PixSomRenderable* r = som->renderable();
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->mainMaterial(), nullptr);
    EXPECT_EQ(std::u16string(u"b.dds"), r->mainMaterial()->name());
    EXPECT_EQ(2u, r->materialCount());
    EXPECT_EQ(nullptr, r->materialByName(u"b.dds"));  // no override yet, and not editable
    EXPECT_EQ(0, som->applyMaterialOverridesFromScriptValue(table("{}")));
    EXPECT_EQ(nullptr, overrideName(0));
    EXPECT_EQ(nullptr, overrideName(1));

    // b.dds is the model's second material; zzz is not the model's and goes without a word.
    {
        TestLogCapture log(u"Graphics");
        EXPECT_EQ(0, som->applyMaterialOverridesFromScriptValue(
                         table("{ { name = 'b.dds', colormap = 'x.dds' }, { name = 'zzz', colormap = 'y.dds' } }")));
        EXPECT_EQ(nullptr, overrideName(0));
        ASSERT_NE(nullptr, overrideName(1));
        EXPECT_EQ(std::u16string(u"b.dds"), overrideName(1));
        EXPECT_EQ(std::u16string(u"x.dds"), som->overrides()->material(1)->mapProp(0));
        EXPECT_EQ(som->overrides()->material(1), r->mainMaterial());
        EXPECT_EQ(som->overrides()->material(1), r->materialByName(u"b.dds"));
        EXPECT_EQ(som->overrides()->material(1), r->material(1));
        EXPECT_EQ(0, log.count(u"zzz"));
    }
    const size_t made = rig.materials.made.size();
    auto* lacking = rig.materials.made.at(made - 1).get();
    EXPECT_EQ(std::u16string(u"zzz"), lacking->materialName);
    EXPECT_EQ(1, lacking->releases);

    // A description without a colour map cannot be read: 1 with its line; a.dds before it stays.
    TestLogCapture log(u"Graphics");
    EXPECT_EQ(1, som->applyMaterialOverridesFromScriptValue(
                     table("{ { name = 'a.dds', colormap = 'z.dds' }, { name = 'b.dds' } }")));
    ASSERT_NE(nullptr, overrideName(0));
    EXPECT_EQ(std::u16string(u"a.dds"), overrideName(0));
    EXPECT_EQ(1, log.count(u"Error reading material from script value: ", 4));
    // Not a table.
    EXPECT_EQ(1, som->applyMaterialOverridesFromScriptValue(table("7")));
}

}  // namespace
