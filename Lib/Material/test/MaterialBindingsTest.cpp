// The material packages on the real engine, over a material of the real factory: properties with
// their get forms, map sizes, animations as opaque values, unknown ids refused by the material, and
// the frame's errors.
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Material/ImpMaterialAnimation.h"
#include "Material/PixMaterialAnimation.h"
#include "Material/PixMaterialFactory.h"
#include "MaterialFactoryRig.h"
#include "MemFileSystem.h"
#include "ObjectInOwnDomain.h"
#include "RecordingTextureFactory.h"
#include "Script/test/ScriptEngineTestSupport.h"
#include "TestMaterial.h"
#include "Tex/TexAssetManager.h"
#include "VirtualQueue.h"

#include <string>
#include <utility>

namespace {

// An animation of fixed settings that counts the calls it answers.
class CountingAnimation final : public PixMaterialAnimation
{
public:
    // The comma operator bumps the counter first and then yields the fixed 0. The setters below
    // drop the value they get, so what a getter returns doesn't depend on earlier calls.
    int type() override { return ++calls, 0; }
    void setType(int) override { ++calls; }
    int loop() override { return ++calls, 0; }
    void setLoop(int) override { ++calls; }
    int numFrames() override { return ++calls, 1; }
    void setNumFrames(int) override { ++calls; }
    int numStrips() override { return ++calls, 1; }
    void setNumStrips(int) override { ++calls; }
    float speed() override { return ++calls, 2.5f; }
    void setSpeed(float) override { ++calls; }
    float arg1() override { return ++calls, 0; }
    void setArg1(float) override { ++calls; }
    float arg2() override { return ++calls, 0; }
    void setArg2(float) override { ++calls; }
    void applyAnimation() override { ++calls; }
    // Getters and setters share this one counter, so an exact value also shows that a binding
    // didn't call the object twice or read another property on the way.
    int calls = 0;
};

TEST(MaterialBindingPackages, AreFiledAtLevelOneAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("PiMaterial", 1);
    ExpectPackageFiled("PiMaterialAnimation", 1);
    ExpectPackageFiled("PiMaterialReferenceResolver", 1);
    // The cast functions are globals of their own beside the class tables, so closing the three
    // packages has to take away four names, not two.
    ExpectClosesRemove({"PiMaterial", "PiMaterialAnimation", "PiMaterialReferenceResolver"},
                       {"PixMaterial", "castToPixMaterial", "PixMaterialAnimation", "castToPixMaterialAnimation"});
}

// The queue, file system and texture recorder are plain members handed to the factory by address.
// They die after TearDown has run, so the factory is gone before the objects it points to.
class MaterialBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        // The base goes first because the environment and the started engine used below come from
        // it.
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
        SetLocalFileSystem(env, &fs);
        pox = StartMaterialFactory(env, vq.queue(), &textures, &fs, &tex);
        material = pox->factory()->newMaterial(u"fixture", StringId());
        // The script global M and the C++ member are the same object, so a test can set a property
        // on one side and check it on the other.
        engine->setGlobalUserType("M", material, "PixMaterial");
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the material while its factory still exists,
        // then the factory, then the texture asset manager whose address the factory was given,
        // and the base with the environment last.
        material->releaseMaterial();
        pox->factory()->destroy();
        tex->deleteMe();
        ScriptEngineFixture::TearDown();
    }
    PixScriptEngine* engine = nullptr;
    VirtualQueue vq;
    MemFileSystem fs;
    RecordingTextureFactory textures;
    PoxTexAssetManager* tex = nullptr;
    PoxMaterialFactory* pox = nullptr;
    PixMaterial* material = nullptr;
};

TEST_F(MaterialBindingsTest, PropertiesAndTheirGetForms)
{
    EXPECT_EQ(Eval(engine, "M:name()"), "fixture");
    // Not set: status 1 and the value given, or the default.
    const std::pair<const char*, const char*> unset[] = {
        {"M:getIntProp(MI)", "1 0"},      {"M:getIntProp(MI, 7)", "1 7"},       {"M:getBoolProp(MB)", "1 nil"},
        {"M:getFloatProp(MF, 2.5)", "1 2.5"}, {"M:getColorProp(MC)", "1 0"},
    };
    // The ids come from the C++ enumerators, so the script texts don't repeat their numbers. The
    // table above is plain text, so it is enough that these globals exist before the loop runs the
    // first call.
    RunOk(engine, "MI = " + std::to_string(MaterialFilterMode) + "; MB = " + std::to_string(MaterialFog) +
                      "; MF = " + std::to_string(MaterialAlpha) + "; MC = " + std::to_string(MaterialDiffuse));
    for (const auto& [call, expected] : unset) {
        // A get form returns two values, status and value. The assignment catches both, so that
        // the next expression can join them into one string.
        RunOk(engine, std::string("S, V = ") + call);
        // tostring is needed because V can be nil, as for the bool without a default, and joining
        // nil with '..' is an error in Lua.
        EXPECT_EQ(Eval(engine, "S .. ' ' .. tostring(V)"), expected) << call;
    }
    // 4278190335 is 0xFF0000FF, which is above the largest signed 32-bit number. Taken through a
    // signed int it would come back as -16776961, and the reads below would differ.
    RunOk(engine, "M:setIntProp(MI, 3); M:setBoolProp(MB, 1); M:setFloatProp(MF, 0.5); M:setColorProp(MC, 4278190335)");
    EXPECT_EQ(material->intProp(MaterialFilterMode), 3);
    EXPECT_TRUE(material->boolProp(MaterialFog));
    EXPECT_EQ(material->floatProp(MaterialAlpha), 0.5f);
    // The colour keeps its top bit and reads back without sign.
    EXPECT_EQ(material->colorProp(MaterialDiffuse), 0xFF0000FFu);
    // Status 0 now means the property is set, and a default given in the call is ignored:
    // getIntProp(MI, 7) yields 3, not 7. The bool reaches the script as the number 1, not as true.
    const std::pair<const char*, const char*> set[] = {
        {"M:getIntProp(MI, 7)", "0 3"}, {"M:getBoolProp(MB)", "0 1"}, {"M:getFloatProp(MF)", "0 0.5"},
        {"M:getColorProp(MC)", "0 4278190335"},
    };
    for (const auto& [call, expected] : set) {
        RunOk(engine, std::string("S, V = ") + call);
        EXPECT_EQ(Eval(engine, "S .. ' ' .. tostring(V)"), expected) << call;
    }
    // The direct forms return the bare value without a status.
    EXPECT_EQ(Eval(engine, "M:colorProp(MC)"), "4278190335");
    EXPECT_EQ(Eval(engine, "M:intProp(MI) .. ' ' .. M:floatProp(MF)"), "3 0.5");
    EXPECT_EQ(Eval(engine, "M:anyPropSet()"), "1");
    RunOk(engine, "M:setMapProp(1, 'stone')");
    EXPECT_EQ(Eval(engine, "M:mapProp(1)"), "stone");
    // A map not built yet: status 1, the sides as given.
    RunOk(engine, "S, W, H = M:getMapSize(1, 4, 5)");
    EXPECT_EQ(Eval(engine, "S .. ' ' .. W .. ' ' .. H"), "1 4 5");
    // Arguments count from the object itself: M is #1, the map id #2, the width #3, so the height
    // left out is #4. Both sides are required, unlike the defaults of the property get forms.
    EXPECT_EQ(ErrorOf(engine, "M:getMapSize(1, 4)"),
              "error in function 'getMapSize'. in func toluaI_PiMaterial_PixMaterial_getMapSize00\n"
              "     argument #4 is '[no object]'; 'number' expected.\n");
    // A default may be left out, but one that is given must have the right type; a table is
    // refused rather than taken as true.
    EXPECT_EQ(ErrorOf(engine, "M:getBoolProp(MB, {})"),
              "error in function 'getBoolProp'. in func toluaI_PiMaterial_PixMaterial_getBoolProp00\n"
              "     argument #3 is 'table'; 'bool' expected.\n");
    // No lock comes before this call, so unlocking a map that isn't locked has to pass without a
    // script error.
    RunOk(engine, "M:unlockMapGrasterDesc(0)");
}

TEST_F(MaterialBindingsTest, UnknownIdsAreRefusedByTheMaterial)
{
    // The ids lie outside the range of their kind: ints end at 5, floats and colours at 3, maps at
    // 4. The -1 covers the lower side, and 2147483647 an id so large that arithmetic on it could
    // overflow.
    const char* calls[] = {"M:setIntProp(6, 1)", "M:setIntProp(-1, 1)", "M:setBoolProp(8, 1)",
                           "M:setFloatProp(4, 1)", "M:setColorProp(4, 1)", "M:setMapProp(5, 'x')",
                           "M:setIntProp(2147483647, 1)"};
    // A refusal is silent: the call returns normally to the script, and the check below shows that
    // nothing was stored.
    for (const char* call : calls) RunOk(engine, call);
    EXPECT_FALSE(material->anyPropSet());
    // The status comes back as 1, the same answer as for a known property that isn't set.
    EXPECT_EQ(Eval(engine, "M:getIntProp(1000, 9)"), "1");
    EXPECT_EQ(Eval(engine, "M:mapProp(5)"), "");
}

TEST_F(MaterialBindingsTest, AnimationValuesAreOpaqueCopies)
{
    // This is the object the script gets from M:animation(), so changes made through A can be read
    // here, and the other way round.
    PixMaterialAnimation* animation = material->animation();
    ASSERT_NE(animation, nullptr);
    animation->setType(MaterialAnimationTypeValueScrolling);
    animation->setLoop(MaterialAnimationLoopValueAlternating);
    RunOk(engine, "A = M:animation(); T1 = A:type(); T2 = A:type(); L = A:loop()");
    EXPECT_EQ(Eval(engine, "tolua.type(A) .. ' ' .. tolua.type(T1) .. ' ' .. tolua.type(L)"),
              "PixMaterialAnimation MaterialAnimationTypeValue MaterialAnimationLoopValue");
    // Two reads of the same type give two separate script objects, so each call makes its own
    // copy.
    EXPECT_NE(static_cast<void*>(engine->getGlobal("T1")), static_cast<void*>(engine->getGlobal("T2")));
    // The animation is changed after the script took its values. If T2 or L referred to the live
    // animation, setting them back would write Swaying and Forward again, and the two checks below
    // would fail.
    animation->setType(MaterialAnimationTypeValueSwaying);
    animation->setLoop(MaterialAnimationLoopValueForward);
    RunOk(engine, "A:setType(T2); A:setLoop(L)");
    EXPECT_EQ(animation->type(), MaterialAnimationTypeValueScrolling);
    EXPECT_EQ(animation->loop(), MaterialAnimationLoopValueAlternating);
    // Dropping the values and forcing a collection frees the copies while the animation is still
    // in use. The calls on A that follow show that it isn't affected.
    RunOk(engine, "T1 = nil; T2 = nil; L = nil; collectgarbage()");

    // The fractions 1.5 and 0.25 are exact in binary, so they survive the way through float and
    // print without rounding digits.
    RunOk(engine, "A:setNumFrames(8); A:setNumStrips(2); A:setSpeed(1.5); A:setArg1(0.25); A:setArg2(-2)");
    EXPECT_EQ(Eval(engine, "A:numFrames() .. ' ' .. A:numStrips() .. ' ' .. A:speed() .. ' ' .. A:arg1() .. ' ' .. A:arg2()"),
              "8 2 1.5 0.25 -2");
    RunOk(engine, "A:applyAnimation()");
    // The setter takes the type by value, so nil has no object to copy from and is refused by the
    // argument's name.
    EXPECT_EQ(ErrorOf(engine, "A:setType(nil)"),
              "invalid 'type' in function 'setType' in func toluaI_PiMaterialAnimation_PixMaterialAnimation_setType00");
}

TEST_F(MaterialBindingsTest, FrameErrors)
{
    // Two message forms appear in this test. A value of the wrong type is reported with its
    // argument number, while nil in place of an object gets past the type check and is reported as
    // invalid by parameter name.
    EXPECT_EQ(ErrorOf(engine, "M:intProp('x')"),
              "error in function 'intProp'. in func toluaI_PiMaterial_PixMaterial_intProp00\n"
              "     argument #2 is 'string'; 'number' expected.\n");
    // The dot call passes self by hand, which is how nil gets into that place.
    EXPECT_EQ(ErrorOf(engine, "M.setMapProp(nil, 1, 'x')"),
              "invalid 'self' in function 'setMapProp' in func toluaI_PiMaterial_PixMaterial_setMapProp00");
    EXPECT_EQ(ErrorOf(engine, "M:copyValues(nil)"),
              "invalid 'source' in function 'copyValues' in func toluaI_PiMaterial_PixMaterial_copyValues00");
    // The cast changes the type label without looking at the object: a material comes back
    // labelled as an animation. Just the label is read here, and no animation method is called on
    // it.
    EXPECT_EQ(Eval(engine, "tolua.type(castToPixMaterialAnimation(M))"), "PixMaterialAnimation");
    RunOk(engine, "M:setIntProp(5, 2)");
    EXPECT_EQ(material->intProp(MaterialFilterMode), 2);

    // A material or an animation whose domain has ended faults inside the guard; working ones
    // still answer.
    ObjectInOwnDomain<TestMaterial> doomedMaterial(3);
    ObjectInOwnDomain<CountingAnimation> doomedAnimation;
    // The pointer is converted to the interface named beside it before it is stored. With several
    // bases, the address of an object and that of its base can differ.
    engine->setGlobalUserType("DM", static_cast<PixMaterial*>(doomedMaterial.object), "PixMaterial");
    engine->setGlobalUserType("DA", static_cast<PixMaterialAnimation*>(doomedAnimation.object), "PixMaterialAnimation");
    // Both objects answer before their domains end, so the errors further down come from the
    // ending and not from a bad registration.
    EXPECT_EQ(Eval(engine, "DM:name() .. ' ' .. DA:speed()"), "TestMaterial 2.5");
    doomedMaterial.end();
    doomedAnimation.end();
    // The script global still holds its pointer after the domain has ended. The fault becomes a
    // script error that names the binding function it happened in.
    EXPECT_EQ(ErrorOf(engine, "DM:drawMode()"),
              "FID error calling from system into user space at toluaI_PiMaterial_PixMaterial_drawMode00");
    EXPECT_EQ(ErrorOf(engine, "DA:speed()"),
              "FID error calling from system into user space at toluaI_PiMaterialAnimation_PixMaterialAnimation_speed00");
    // The same engine and the fixture's material go on working after two faults; 2 is the value
    // stored under id 5 above.
    EXPECT_EQ(Eval(engine, "M:intProp(5)"), "2");
    CountingAnimation working;
    engine->setGlobalUserType("WA", static_cast<PixMaterialAnimation*>(&working), "PixMaterialAnimation");
    EXPECT_EQ(Eval(engine, "WA:speed()"), "2.5");
    // One script call makes exactly one call on the object, and registering the global made none.
    EXPECT_EQ(working.calls, 1);
}

}  // namespace
