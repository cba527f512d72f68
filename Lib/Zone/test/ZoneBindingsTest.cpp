// The zone's script package on the real engine: filed at its level, its close removing its
// globals, and a script reading a zone's attributes and owner through the view of a position.
#include "Zone/ZoneMan.h"
#include "ZoneApi/PixZsZone.h"

#include "Script/test/ScriptEngineTestSupport.h"
#include "ZoneFixture.h"

#include <string>

namespace {

TEST(ZoneBindingPackage, IsFiledAtItsLevelAndItsCloseRemovesItsGlobals)
{
    ExpectPackageFiled("PiZsZone", 1);
    ExpectClosesRemove({"PiZsZone"}, {"PixZsZone", "castToPixZsZone"});
}

// A view that answers whatever value a test gives it, and no owner.
class FixedView final : public PixZsZone
{
public:
    PixZsAvInfo* owner() override { return nullptr; }
    ScriptValue attr(const WChar* name) override
    {
        asked = name;
        return value;
    }

    ScriptValue value;
    std::u16string asked;
};

class ZoneBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        engine = start(u"System")->myScriptEngine();
    }
    PixScriptEngine* engine = nullptr;
};

TEST_F(ZoneBindingsTest, AttrPushesTheZonesValueUnchanged)
{
    FixedView view;
    engine->setGlobalUserType("Z", static_cast<PixZsZone*>(&view), "PixZsZone");
    EXPECT_EQ(Eval(engine, "tostring(Z:attr('unknown'))"), "nil");
    EXPECT_EQ(view.asked, u"unknown");
    view.value = ScriptValue(u"blue");
    EXPECT_EQ(Eval(engine, "Z:attr('colour')"), "blue");
    RunOk(engine, "T = { size = 3 }");
    view.value = engine->getGlobal("T");
    EXPECT_EQ(Eval(engine, "tostring(Z:attr('t') == T)"), "1");  // the same table
    EXPECT_EQ(Eval(engine, "Z:attr('t').size"), "3");
    EXPECT_EQ(Eval(engine, "tostring(Z:owner())"), "nil");
    EXPECT_NE(ErrorOf(engine, "PixZsZone.attr(nil, 'x')")
                  .find("invalid 'self' in function 'attr' in func toluaI_PiZsZone_PixZsZone_attr00"),
              std::string::npos);
    // Any user data re-tagged.
    EXPECT_EQ(Eval(engine, "castToPixZsZone(Z):attr('t').size"), "3");
}

// The zone fixture's manager and zones, beside the engine.
struct Zones final : ZoneFixture
{
    void TestBody() override {}
    using ZoneFixture::At;
    using ZoneFixture::MakeZone;
    using ZoneFixture::man_;
    using ZoneFixture::Square;
};

TEST_F(ZoneBindingsTest, AScriptReadsTheAttributesAtAPosition)
{
    Zones zones;
    Zone* z = zones.MakeZone(zones.Square(10), 5);
    ASSERT_EQ(z->setNamedAttribute({1, Leaky(u"owner"), Leaky(u"1234")}), EdpropSetResultOk);
    ASSERT_EQ(z->setNamedAttribute({2, Leaky(u"motto"), Leaky(u"hello")}), EdpropSetResultOk);
    PixZsZone* info = zones.man_.zoneInfoAt(zones.At(0, 0));
    engine->setGlobalUserType("Z", info, "PixZsZone");
    EXPECT_EQ(Eval(engine, "Z:attr('owner') + 1"), "1235");
    EXPECT_EQ(Eval(engine, "Z:attr('MOTTO')"), "hello");
    EXPECT_EQ(Eval(engine, "tostring(Z:attr('nothing'))"), "nil");
    // No avatar information service: no owner.
    EXPECT_EQ(Eval(engine, "tostring(Z:owner())"), "nil");
    RunOk(engine, "Z = nil");
    delete static_cast<ZoneInfo*>(info);
}

}  // namespace
