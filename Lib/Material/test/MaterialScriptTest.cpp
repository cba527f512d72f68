// Material descriptions as script tables, through the kernel's script engine.
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Material/MaterialFunctions.h"
#include "Material/PixMaterialFactory.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"

#include "TestLogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Evaluates table literals in the script engine and passes the resulting values to
// MakeMaterialFromScriptValue, then checks which properties the new material has. The fixture sets
// up an environment, an engine that uses it and a material factory; table turns source text into a
// ScriptValue. The cases cover a full description, the defaults for absent keys and a description
// refused for want of a colour map. Materials are released within the test, because the last check
// expects the factory to hold none.
class MaterialScriptTest : public ::testing::Test
{
protected:
    MaterialScriptTest()
    {
        FidEnableFidsInThread();
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"MaterialScriptTest"));
        engine->setRunMode(RunModeOperating);
        pox = NewImpMaterialFactory1();
        f = pox->factory();
    }
    ~MaterialScriptTest() override
    {
        // The engine was given the store's environment, so the store is deleted after it.
        f->destroy();
        engine->deleteMe();
        store->deleteMe();
    }
    ScriptValue table(const std::string& code)
    {
        ScriptValue result;
        // The prefix makes the literal a chunk that returns its value: "{ lit = 0 }" runs as
        // "return { lit = 0 }". A failing script is reported here, but the value is still
        // returned.
        EXPECT_EQ(engine->myScriptEngine()->runBufferWithResult(&result, ("return " + code).c_str(), 0, "t"), 0);
        return result;
    }

    PoxHashingEnvironment* store;
    PoxScriptLuaEngine1* engine;
    PoxMaterialFactory* pox;
    PixMaterialFactory* f;
};

TEST_F(MaterialScriptTest, TablesConfigureMaterials)
{
    // The key reflectionmap fills the reflectivity map property, while a key spelled
    // reflectivitymap has no effect. Both are given, so a mix-up would show as 'ignored' in place
    // of 'r'.
    const ScriptValue t = table(
        "{ name = 'glass', colormap = 'c', reflectionmap = 'r', reflectivitymap = 'ignored', twosided = 1, "
        "alpha = 0.5, ambient = 7, diffuse = { isTable = 1, r = 255, g = 0, b = 0, a = 255 }, drawmode = 2 }");
    ASSERT_TRUE(t.isTable());
    WChar error[200] = {};
    PixMaterial* m = MakeMaterialFromScriptValue(t, f, error, 200, StringId());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(std::u16string(m->name()), u"glass");
    EXPECT_EQ(std::u16string(m->mapProp(MaterialColorMap)), u"c");
    EXPECT_EQ(std::u16string(m->mapProp(MaterialReflectivityMap)), u"r");
    EXPECT_TRUE(m->boolProp(MaterialLit));  // absent: lit
    EXPECT_TRUE(m->boolProp(MaterialTwoSided));
    EXPECT_EQ(m->floatProp(MaterialAlpha), 0.5f);
    EXPECT_EQ(m->getColorProp(MaterialAmbient, nullptr), 1);  // a number is not a colour
    // Red and alpha, both 255, fill the two outer bytes of the colour; green and blue are the zero
    // bytes between them.
    EXPECT_EQ(m->colorProp(MaterialDiffuse), 0xFF0000FFu);
    EXPECT_EQ(m->intProp(MaterialDrawModeProp), 2);
    m->releaseMaterial();

    PixMaterial* unlit = MakeMaterialFromScriptValue(table("{ colormap = 'c', lit = 0 }"), f, error, 200,
                                                     StringId());
    ASSERT_NE(unlit, nullptr);  // the script language has no false: 0 is false
    // Set to true first, so that the false below must have been written by the getter.
    bool lit = true;
    EXPECT_EQ(unlit->getBoolProp(MaterialLit, &lit), 0);
    EXPECT_FALSE(lit);
    // The name given to a material whose table has no name key.
    EXPECT_EQ(std::u16string(unlit->name()), u"mat$anon");
    unlit->releaseMaterial();

    // Nor has it true or false: both are undefined globals, nil, so the table leaves those keys out
    // and the material stays lit, one-sided and fogged.
    PixMaterial* absent = MakeMaterialFromScriptValue(
        table("{ colormap = 'c', lit = false, twosided = true, fog = false }"), f, error, 200, StringId());
    ASSERT_NE(absent, nullptr);
    lit = false;
    EXPECT_EQ(absent->getBoolProp(MaterialLit, &lit), 0);  // an absent lit is written as lit
    EXPECT_TRUE(lit);
    // Here lit is only a place for the getter to write to; what matters is the nonzero result,
    // which means that the property was never set.
    EXPECT_NE(absent->getBoolProp(MaterialTwoSided, &lit), 0);
    EXPECT_NE(absent->getBoolProp(MaterialFog, &lit), 0);
    absent->releaseMaterial();

    // The colour map is the one key shown to be required. Without it the result is null and the
    // error buffer names the material and the absent key.
    EXPECT_EQ(MakeMaterialFromScriptValue(table("{ name = 'nocolor', drawmode = 1 }"), f, error, 200, StringId()),
              nullptr);
    EXPECT_EQ(std::u16string(error), u"material description 'nocolor' has no 'colormap' entity");
    // Zero shows both that the refused description left no material behind and that the three
    // earlier ones are gone after their release.
    EXPECT_EQ(pox->materialCount(), 0);
}

} // namespace
