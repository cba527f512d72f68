// The plug-ins: the energy reservoir's drain, delay and refill with its prefixed configuration,
// and the effects bank built from "fxDefs" (kinds, offsets from joints, directions, velocity
// sources, names), hidden in attachment status 2, switched by name, drawing only off the origin.
#include "AnimobPlugin/AnimobPluginEnergySourceSimulator.h"
#include "Animob/AnimobFxBank.h"
#include "AnimobPlugin/AnimobPluginFxBankViewable.h"

#include "Env/PoxHashingEnvironment.h"
#include "Fx/PiFxFlames.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Viewer/ViewableHelper1.h"

#include "RecordingViewableHelper.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::vector<double> V(const Triple& t) { return {t.x(), t.y(), t.z()}; }

struct MapConfig final : PixAnimobConfigSource
{
    double configDouble(const char* key, double fallback) override
    {
        asked.emplace_back(key);
        const auto it = values.find(key);
        return it == values.end() ? fallback : it->second;
    }
    s64 configInteger(const char* key, s64 fallback) override
    {
        asked.emplace_back(key);
        const auto it = values.find(key);
        return it == values.end() ? fallback : s64(it->second);
    }
    std::map<std::string, double> values;
    std::vector<std::string> asked;
};

class EnergySource : public ::testing::Test
{
protected:
    ~EnergySource() override { source->deleteMe(); }
    void Configure(const WChar* prefix)
    {
        source->setConfigSource(&config);
        source->setPrefix(GetStringId(prefix));
        source->configure();
        source->setRunMode(RunModeOperating);
    }
    AnimobPluginEnergySourceSimulator* source = NewAnimobPluginEnergySourceSimulator();
    MapConfig config;
};

TEST_F(EnergySource, ReadsItsRatesUnderThePrefixWithDefaults)
{
    config.values = {{"boostConsumptionRate", 0.25}, {"boostRefillDelay", 7}};
    Configure(u"boost");
    EXPECT_EQ(config.asked,
              (std::vector<std::string>{"boostConsumptionRate", "boostRefillRate", "boostRefillDelay"}));
    EXPECT_EQ(source->consumptionRate(), 0.25);
    EXPECT_EQ(source->refillRate(), 0.01);
    EXPECT_EQ(source->refillDelay(), 7u);
    // A reboot restores the defaults.
    source->setRunMode(RunModeReboot);
    EXPECT_EQ(source->consumptionRate(), 0.04);
    EXPECT_EQ(source->refillDelay(), 0u);
}

TEST_F(EnergySource, StepsDrainClampAndRefillAfterTheDelay)
{
    config.values = {{"jumpRefillDelay", 3}, {"jumpRefillRate", 0.125}};
    Configure(u"jump");
    struct Case
    {
        double level;
        u32 counter;
        bool consuming;
        double level2;
        u32 counter2;
    };
    const Case cases[] = {
        {0.5, 0, true, 0.46, 3},      // drains and reloads the delay
        {0.02, 0, true, 0.0, 3},      // never below 0
        {0.0, 3, true, 0.0, 3},       // an empty reservoir stays empty
        {0.5, 3, false, 0.5, 2},      // counting down
        {0.5, 1, false, 0.625, 0},    // refills in the step the counter reaches 0
        {0.5, 0, false, 0.625, 0},
        {0.95, 0, false, 1.0, 0},     // never above 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        EnergyState s{c.level, c.counter};
        source->step(c.consuming, &s);
        EXPECT_DOUBLE_EQ(s.level, c.level2);
        EXPECT_EQ(s.delayCounter, c.counter2);
    }
    // After consuming stops, two steps keep the level and the third raises it.
    EnergyState s{0.5, 0};
    source->step(true, &s);
    const double after = s.level;
    source->step(false, &s);
    EXPECT_EQ(s.level, after);
    source->step(false, &s);
    EXPECT_EQ(s.level, after);
    source->step(false, &s);
    EXPECT_DOUBLE_EQ(s.level, after + 0.125);
}

// A content script's annotation: a list of {name, definition} pairs becomes a list of definitions
// carrying their names.
constexpr const char* kAnnotate =
    "function AnnotateTableWithName(t) local r = {} local i = 1 while t[i] do local d = t[i][2] d.name = t[i][1] "
    "r[i] = d i = i + 1 end return r end";

class FxBank : public ::testing::Test
{
protected:
    FxBank()
    {
        store = NewHashingEnvironment();
        engine = NewScriptLuaEngine1();
        engine->setEnvironment(store->environment());
        engine->setName(StringId(u"FxBankTest"));
        engine->setRunMode(RunModeOperating);
        host.env = store->environment();
        host.balls = {{u"root", 0}, {u"rear", 2}};
        host.joints = {{u"Spine", Triple(0, 1, 0)}, {u"Tail", Triple(0, 0.5, 2)}};
    }
    ~FxBank() override
    {
        bank->deleteMe();
        host.config = ScriptValue();
        engine->deleteMe();
        store->deleteMe();
    }
    // Runs the configuration text (a Lua expression of the object table) and starts the bank.
    void Start(const std::string& object, bool annotate = true)
    {
        PixScriptEngine* e = engine->myScriptEngine();
        if (annotate) {
            ASSERT_EQ(e->runBuffer(kAnnotate, 0, "annotate"), 0);
        }
        const std::string code = "return " + object;
        ASSERT_EQ(e->runBufferWithResult(&host.config, code.c_str(), 0, "object"), 0);
        bank->setHost(&host);
        bank->setRunMode(RunModeOperating);
    }

    PoxHashingEnvironment* store = nullptr;
    PoxScriptLuaEngine1* engine = nullptr;
    RecordingViewableHelper host;
    AnimobPluginFxBankViewable* bank = NewAnimobPluginFxBankViewable();
};

constexpr const char* kDefs =
    "{ fxDefs = {"
    " {'jet', {type='Flame', joint='Tail', direction={0,0,2}, velSourceInfluence=0.5, flameHeight=2}},"
    " {'smoke', {type='SmokeTrail2', offset={1,2,3}, direction={3,0,4}, velSource='rear', color=255}},"
    " {'dust', {type='TerrainKickUp', joint='Fin', offset={0,-1,0}, kickUpCone=30}},"
    " {'jet', {type='Flame'}},"
    " {'glow', {type='Sparkle'}} } }";

TEST_F(FxBank, BuildsOneEffectPerDefinitionAndFindsTheFirstOfAName)
{
    Start(kDefs);
    ASSERT_EQ(bank->numEffects(), 5u);
    const u32 kinds[] = {1, 2, 3, 1, 0};
    for (u32 i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bank->effect(i)->kind, kinds[i]);
        EXPECT_EQ(bank->effect(i)->effect != nullptr, kinds[i] != 0);
        EXPECT_EQ(bank->viewableHelper()->renderDesc(i)->enabled, kinds[i] != 0 ? 1 : 0);
        EXPECT_FALSE(bank->isEffectActive(int(i)));
    }
    // Offsets: a joint's rest offset, the "offset" table, or "offset" when the joint is unknown.
    EXPECT_EQ(V(bank->effect(0)->offset), (std::vector<double>{0, 0.5, 2}));
    EXPECT_EQ(V(bank->effect(1)->offset), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(V(bank->effect(2)->offset), (std::vector<double>{0, -1, 0}));
    EXPECT_EQ(V(bank->effect(3)->offset), (std::vector<double>{0, 0, 0}));
    // Directions are normalised, (0, 0, 1) by default.
    EXPECT_EQ(V(bank->effect(0)->direction), (std::vector<double>{0, 0, 1}));
    EXPECT_DOUBLE_EQ(bank->effect(1)->direction.x(), 0.6);
    EXPECT_DOUBLE_EQ(bank->effect(1)->direction.z(), 0.8);
    EXPECT_EQ(V(bank->effect(2)->direction), (std::vector<double>{0, 0, 1}));
    // Velocity sources: the named ball, else the ball "root".
    EXPECT_EQ(bank->effect(0)->velSource, 0u);
    EXPECT_EQ(bank->effect(1)->velSource, 2u);
    EXPECT_EQ(bank->effect(0)->velSourceInfluence, 0.5);
    EXPECT_EQ(bank->effect(1)->velSourceInfluence, 0.0);

    EXPECT_EQ(bank->findEffect(GetStringId(u"jet")), 0);
    EXPECT_EQ(bank->findEffect(GetStringId(u"dust")), 2);
    EXPECT_EQ(bank->findEffect(GetStringId(u"none")), -1);
    EXPECT_EQ(bank->findEffect(StringId()), -1);
}

TEST_F(FxBank, WithoutDefinitionsOrTheAnnotationTheBankIsEmpty)
{
    Start("{ fxDefs = {} }");
    EXPECT_EQ(bank->numEffects(), 0u);
    EXPECT_EQ(bank->findEffect(GetStringId(u"jet")), -1);
    bank->setRunMode(RunModeFrozen);
    host.config = ScriptValue();
    engine->myScriptEngine()->setGlobal("AnnotateTableWithName", ScriptValue());
    Start(kDefs, false);
    EXPECT_EQ(bank->numEffects(), 0u);
    bank->render(nullptr);  // draws nothing
}

TEST_F(FxBank, StatusTwoHidesEverythingUntilShownAgainInAnotherStatus)
{
    Start(kDefs);
    PoxViewableHelper1* helper = bank->viewableHelper();
    EXPECT_FALSE(helper->shown());
    bank->setEffectActive(0, true);  // switching an effect on shows the bank
    EXPECT_TRUE(helper->shown());
    EXPECT_TRUE(bank->isEffectActive(0));

    host.status = AnimobAttachmentHidden;
    host.bodyPosition = Triple(5, 0, 5);
    bank->render(nullptr);
    EXPECT_FALSE(helper->shown());
    bank->updateShown();  // still status 2
    EXPECT_FALSE(helper->shown());
    host.status = AnimobAttachmentHeld;
    bank->updateShown();
    EXPECT_TRUE(helper->shown());

    bank->setShown(false);
    EXPECT_FALSE(helper->shown());
    // Indices out of range are ignored.
    bank->setEffectActive(99, false);
    bank->setEffectActive(-1, true);
    EXPECT_FALSE(bank->isEffectActive(99));
    EXPECT_FALSE(bank->isEffectActive(-1));
}

TEST_F(FxBank, ActiveFlamesBurnOnlyOffTheOrigin)
{
    Start(kDefs);
    host.ballVelocities = {{0, Triple(2, 0, 0)}, {2, Triple(0, 4, 0)}};
    auto* jet = static_cast<PiFxFlames*>(bank->effect(0)->effect);
    bank->setEffectActive(0, true);
    bank->render(nullptr);  // the body is exactly at the origin
    EXPECT_FALSE(jet->isOn());
    EXPECT_TRUE(host.askedBalls.empty());

    host.bodyPosition = Triple(10, 0, 0);
    bank->render(nullptr);
    EXPECT_TRUE(jet->isOn());
    // Every flame and kick-up asks its ball; the inactive kick-up does not.
    EXPECT_EQ(host.askedBalls, (std::vector<u32>{0, 0}));
    bank->setEffectActive(0, false);
    bank->render(nullptr);
    EXPECT_FALSE(jet->isOn());
}

}  // namespace

// Product viewables reach the bank through the maker the module registers: found without one in
// the environment, it makes a bank operating on the host, built from its definitions.
TEST_F(FxBank, TheModulesMakerIsFoundWithoutOneInTheEnvironment)
{
    PixScriptEngine* e = engine->myScriptEngine();
    ASSERT_EQ(e->runBuffer(kAnnotate, 0, "annotate"), 0);
    const std::string code = std::string("return ") + kDefs;
    ASSERT_EQ(e->runBufferWithResult(&host.config, code.c_str(), 0, "object"), 0);
    PixAnimobFxBankMaker* maker = FindAnimobFxBankMaker(store->environment());
    ASSERT_NE(maker, nullptr);
    EXPECT_EQ(FindAnimobFxBankMaker(nullptr), maker);
    EXPECT_EQ(maker->newFxBank(nullptr), nullptr);
    PixAnimobFxBank* made = maker->newFxBank(&host);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->findEffect(GetStringId(u"dust")), 2);
    EXPECT_EQ(made->findEffect(GetStringId(u"none")), -1);
    EXPECT_FALSE(made->isEffectActive(2));
    made->setEffectActive(2, true);
    EXPECT_TRUE(made->isEffectActive(2));
    EXPECT_FALSE(made->isEffectActive(9));
    made->release();

    // One published in the environment comes first.
    struct NoBanks final : PixAnimobFxBankMaker
    {
        PixAnimobFxBank* newFxBank(ViewableHelper*) override { return nullptr; }
    } published;
    SetAnimobFxBankMaker(store->environment(), &published);
    EXPECT_EQ(FindAnimobFxBankMaker(store->environment()), &published);
    SetAnimobFxBankMaker(store->environment(), nullptr);
    EXPECT_EQ(FindAnimobFxBankMaker(store->environment()), maker);
}
