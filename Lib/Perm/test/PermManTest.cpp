// The permission manager over a zone double and real script engines: zones answering themselves,
// naming a checker or a script, deferring to the default script; lazy script loads and the retry of
// a script that failed to load.
#include "Perm/PermMan.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "Math/Triple.h"
#include "MemScriptAssets.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "SystemScriptEnv.h"
#include "TestLogCapture.h"
#include "VirtualQueue.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

// A zone over the x range [from, to), answering with a fixed value (nil: no checker).
class FakeZone final : public PixPermZone, public PixPermChecker
{
public:
    FakeZone(u64 doid, double from, double to) : doid_(doid), from_(from), to_(to) {}

    bool permissionConfig(const WChar* action, PixPermZone** configuringZone, std::u16string* checkerName) override
    {
        auto found = config.find(action);
        if (found == config.end()) return false;
        *configuringZone = configuredBy != nullptr ? configuredBy : this;
        *checkerName = found->second;
        return true;
    }
    PixPermChecker* permissionChecker() override { return hasChecker ? this : nullptr; }
    u64 doid() override { return doid_; }
    ScriptValue checkPerm(const WChar* action, const Triple&, int count, const PermissionBinding*) override
    {
        asked.push_back(action);
        lastCount = count;
        return answer;
    }
    bool contains(const Triple& p) const { return p.x() >= from_ && p.x() < to_; }

    std::map<std::u16string, std::u16string> config;
    PixPermZone* configuredBy = nullptr;
    bool hasChecker = false;
    ScriptValue answer;
    std::vector<std::u16string> asked;
    int lastCount = -1;

private:
    u64 doid_;
    double from_, to_;
};

class FakeZoneMan final : public PixPermZoneMan
{
public:
    PixPermZone* zoneAt(const Triple& position) override
    {
        for (FakeZone* z : zones)
            if (z->contains(position)) return z;
        return nullptr;
    }
    void setPermissionLogging(bool on) override { logging.push_back(on); }
    std::vector<FakeZone*> zones;
    std::vector<bool> logging;
};

// The script answers 1 for the action it allows, 0 otherwise, and records what it saw.
const char* AllowScript(const char* allowed)
{
    static std::string text;
    text = std::string("function evaluatePermission(action)\n"
                       "  Seen = action\n"
                       "  SeenProduct = productType\n"
                       "  if action == ") + allowed + " then return 1 end\n"
                       "  return 0\n"
                       "end\n";
    return text.c_str();
}

class PermManTest : public ::testing::Test
{
protected:
    PermManTest()
    {
        env->setVariable(ZoneManEnvName, static_cast<PixPermZoneMan*>(&zones));
        zones.zones = {&inner, &outer};
        perm = NewPermMan();
        perm->setEnvironment(env);
        perm->setEventQueue(vq.queue());
        perm->setRunMode(RunModeOperating);
    }
    ~PermManTest() override
    {
        perm->deleteMe();
    }
    void putScript(const std::u16string& name, const std::string& text) { scriptFiles.put(name, text); }
    void settle(double seconds = 3.0)
    {
        for (double t = 0; t < seconds; t += 0.25) vq.advance(0.25);
    }
    ScriptValue check(const WChar* action, double x, const ScriptValue& fallback = ScriptValue(7), bool verbose = false,
                      int count = 0, const PermissionBinding* bindings = nullptr)
    {
        return perm->pixPermMan()->checkPerm(action, Triple(x, 0, 0), count, bindings, fallback, verbose);
    }
    static int number(const ScriptValue& v) { return v.isNumber() ? static_cast<int>(v) : -100; }

    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    VirtualQueue vq;
    MemScriptAssets scriptFiles{env, vq.queue()};
    FakeZoneMan zones;
    FakeZone inner{11, 0, 10};
    FakeZone outer{22, 10, 100};
    PoxPermMan* perm = nullptr;
};

TEST_F(PermManTest, OutsideEveryZoneTheDefaultIsReturnedUnchanged)
{
    TestLogCapture log(u"PermMan");
    EXPECT_EQ(number(check(u"canFly", -5, ScriptValue(7), true)), 7);
    EXPECT_EQ(log.count(u"PermMan::checkPerm() - Not in a zone: returning default result[7].\n"), 1);
    EXPECT_EQ(perm->scriptCount(), 0) << "no script is loaded outside a zone";
    // Without a zone manager the default comes back as well.
    env->setVariable(ZoneManEnvName, nullptr, true);
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(PermResultDeny))), PermResultDeny);
}

TEST_F(PermManTest, TheZonesOwnCheckerAnswersUnlessItDefers)
{
    putScript(u"Perm/allowFly.zs", AllowScript("PermKeyCanFly"));
    putScript(u"Perm/autoConfigPerm.zs", AllowScript("'canDrive'"));
    inner.config[u"canFly"] = u"Perm/allowFly.zs";
    inner.hasChecker = true;
    TestLogCapture log(u"PermMan");
    // Load both scripts while the checker has no opinion.
    inner.answer = ScriptValue(PermResultDontCare);
    check(u"canFly", 5);
    check(u"canDrive", 5);
    settle();
    ASSERT_EQ(perm->scriptCount(), 2);

    const struct
    {
        ScriptValue answer;
        const WChar* action;
        int expected;
        const char* why;
    } cases[] = {
        {ScriptValue(PermResultDeny), u"canFly", 0, "0 denies although the script allows"},
        {ScriptValue(PermResultAllow), u"canDrive", 1, "1 allows although the default script denies"},
        {ScriptValue(PermResultDontCare), u"canFly", 1, "2 defers to the configured script"},
        {ScriptValue(PermResultDontCare), u"canDrive", 1, "2 defers to the default script"},
        {ScriptValue(PermResultDontCare), u"canChat", 0, "the default script denies what it does not allow"},
        {ScriptValue("1"), u"canChat", 0, "a non-number is no answer"},
        {ScriptValue(), u"canFly", 1, "nil is no answer"},
    };
    for (const auto& c : cases) {
        inner.answer = c.answer;
        EXPECT_EQ(number(check(c.action, 5)), c.expected) << c.why;
    }
    inner.answer = ScriptValue(PermResultAllow);
    check(u"canChat", 5, ScriptValue(7), true);
    EXPECT_EQ(log.count(u"PermMan::checkPerm() - Zone[11] has permissionChecker, using value [1]\n"), 1);
}

TEST_F(PermManTest, AScriptAnswersTheDefaultWhileItLoadsThenEvaluates)
{
    putScript(u"Perm/fly.zs", AllowScript("PermKeyCanFly"));
    outer.config[u"canFly"] = u"Perm/fly.zs";
    outer.config[u"canDrive"] = u"Perm/fly.zs";
    EXPECT_EQ(number(check(u"canFly", 50, ScriptValue(5))), 5) << "the first check starts the load";
    EXPECT_EQ(perm->scriptCount(), 1);
    settle();
    PermissionBinding bindings[MaxPermissionBindings + 1];
    for (int i = 0; i <= MaxPermissionBindings; ++i) bindings[i] = {"unused", ScriptValue(i)};
    bindings[0] = {"productType", ScriptValue("Buggy")};
    bindings[MaxPermissionBindings - 1] = {"productId", ScriptValue(0)};
    EXPECT_EQ(number(check(u"canFly", 50, ScriptValue(5), false, MaxPermissionBindings, bindings)), 1);
    EXPECT_EQ(number(check(u"canDrive", 50, ScriptValue(5), false, 1, bindings)), 0);
    EXPECT_EQ(perm->scriptCount(), 1) << "one record per script name";

    // 17 bindings are refused; a negative count too.
    TestLogCapture log(u"PermMan");
    EXPECT_EQ(number(check(u"canFly", 50, ScriptValue(5), false, MaxPermissionBindings + 1, bindings)), 5);
    EXPECT_EQ(number(check(u"canFly", 50, ScriptValue(5), false, -1, bindings)), 5);
    EXPECT_EQ(log.count(u"PermMan::checkPerm() - 17 bindings for canFly refused (at most 16)\n"), 1);

    // The permission-logging flag is the verbose flag while the script runs, and cleared after.
    zones.logging.clear();
    check(u"canFly", 50, ScriptValue(5), true);
    check(u"canFly", 50, ScriptValue(5), false);
    EXPECT_EQ(zones.logging, (std::vector<bool>{true, false, false, false}));
}

TEST_F(PermManTest, ScriptsSeeTheKeyTableBindingsAndAction)
{
    putScript(u"Perm/probe.zs",
              "function evaluatePermission(action)\n"
              "  local keys = { PermKeyCanUseGun, PermKeyCanDrive, PermKeyCanFly, PermKeyCanChangeClothes,\n"
              "    PermKeyCanPickUp, PermKeyCanDrop, PermKeyCanDropZaruv, PermKeyCanUseSatCam, PermKeyCanTeleport,\n"
              "    PermKeyCanSummon, PermKeyCanInitiateCall, PermKeyCanReceiveCall, PermKeyCanMove, PermKeyCanChat,\n"
              "    PermKeyCanEnterZone, PermKeyCanPickThisUp, PermKeyCanAnimals, PermKeyCanUseForcefield,\n"
              "    PermKeyCanDropNeighborhoods }\n"
              "  local text = ''\n"
              "  for i = 1, 19 do text = text .. tostring(keys[i]) .. ',' end\n"
              "  if action == 'keys' then return text end\n"
              "  if action == 'product' then return productType end\n"
              "  return productId + 1\n"
              "end\n");
    for (const WChar* action : {u"canSummon", u"keys", u"product"}) outer.config[action] = u"Perm/probe.zs";
    check(u"canSummon", 50);
    settle();
    PermissionBinding bindings[] = {{"productId", ScriptValue(41)}, {"productType", ScriptValue("Buggy")}};
    EXPECT_EQ(number(check(u"canSummon", 50, ScriptValue(7), false, 2, bindings)), 42);
    const ScriptValue keys = check(u"keys", 50);
    ASSERT_TRUE(keys.isString());
    EXPECT_EQ(std::string(static_cast<const char*>(keys)),
              "canUseGun,canDrive,canFly,canChangeClothes,canPickUp,canDrop,canDropZaruv,canUseSatCam,canTeleport,"
              "canSummon,canInitiateCall,canReceiveCall,canMove,canChat,canEnterZone,canPickThisUp,canAnimals,"
              "canUseForcefield,canDropNeighborhoods,");
    const ScriptValue product = check(u"product", 50, ScriptValue(7), false, 2, bindings);
    ASSERT_TRUE(product.isString());
    EXPECT_EQ(std::string(static_cast<const char*>(product)), "Buggy");
}

TEST_F(PermManTest, CheckerIsRecognisedInAnyCase)
{
    FakeZone configuring{33, 1000, 1001};
    configuring.hasChecker = true;
    configuring.answer = ScriptValue(PermResultAllow);
    inner.configuredBy = &configuring;
    TestLogCapture log(u"PermMan");
    for (const WChar* name : {u"checker", u"CHECKER", u"ChEcKeR"}) {
        inner.config[u"canMove"] = name;
        EXPECT_EQ(number(check(u"canMove", 5, ScriptValue(PermResultDeny), true)), PermResultAllow) << "as " << static_cast<char>(name[1]);
    }
    EXPECT_EQ(log.count(u"PermMan::checkPerm() - Zone[33] says to use permission checker.\n"), 3);
    EXPECT_EQ(configuring.asked.size(), 3u);
    EXPECT_EQ(perm->scriptCount(), 0) << "no script is loaded for the checker";
    configuring.hasChecker = false;
    EXPECT_EQ(number(check(u"canMove", 5, ScriptValue(PermResultDeny))), PermResultDeny)
        << "a configuring zone without a checker gives the default";
}

TEST_F(PermManTest, AFailedScriptIsTriedAgainNoSoonerThanSixtySeconds)
{
    inner.config[u"canFly"] = u"Perm/late.zs";
    TestLogCapture log(u"PermMan");
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 3);
    settle();
    EXPECT_EQ(log.count(u"PermMan: permission script Perm/late.zs failed to load"), 1);
    putScript(u"Perm/late.zs", AllowScript("'canFly'"));
    // Checks within a minute of the failure answer the default and load nothing.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 3);
        settle(10);
    }
    EXPECT_EQ(log.count(u"PermMan: permission script Perm/late.zs failed to load"), 1);
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 3);
    settle(7);  // 60.25 s after the failure
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 3) << "the retry answers the default while it loads";
    settle();
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 1) << "the script loaded on the retry";
    EXPECT_EQ(perm->scriptCount(), 1);
}

TEST_F(PermManTest, NamesThatLeaveTheScriptRootNeverLoad)
{
    scriptFiles.fs.putFile(u"/outside.zs", AllowScript("'canFly'"));
    const std::u16string tooLong(PermScriptNameMax + 1, u'a');
    for (const std::u16string& name : {std::u16string(u"../outside.zs"), std::u16string(u"/outside.zs"), tooLong}) {
        inner.config[u"canFly"] = name;
        check(u"canFly", 5);
        settle();
        EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 3);
    }
}

TEST_F(PermManTest, PublishedWhileOperatingAndStoppingClearsTheScripts)
{
    EXPECT_EQ(env->variable(PermManEnvName), static_cast<void*>(perm->pixPermMan()));
    putScript(u"Perm/autoConfigPerm.zs", AllowScript("'canFly'"));
    check(u"canFly", 5);
    settle();
    EXPECT_EQ(number(check(u"canFly", 5)), 1);
    perm->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variable(PermManEnvName), nullptr);
    EXPECT_EQ(perm->scriptCount(), 0);
    perm->setRunMode(RunModeOperating);
    EXPECT_EQ(number(check(u"canFly", 5)), 7) << "loaded again after a stop";
}

TEST(PermBindings, FindScriptHookArgAv)
{
    int avatar = 0;
    PermissionBinding bindings[] = {{"zone", ScriptValue(static_cast<void*>(nullptr))},
                                    {"av", ScriptValue(static_cast<void*>(&avatar))}};
    EXPECT_EQ(FindScriptHookArgAv(bindings, 2), &avatar);
    EXPECT_EQ(FindScriptHookArgAv(bindings, 1), nullptr);
    EXPECT_EQ(FindScriptHookArgAv(nullptr, 2), nullptr);
}

}  // namespace

namespace {

// A checker in its own domain whose check faults: the guard ends that domain.
class FaultingChecker final : public PixPermChecker
{
public:
    ScriptValue checkPerm(const WChar*, const Triple&, int, const PermissionBinding*) override
    {
        RaiseAccessFault();
        return ScriptValue(PermResultAllow);
    }
};

class CheckerZone final : public PixPermZone
{
public:
    bool permissionConfig(const WChar*, PixPermZone**, std::u16string*) override { return false; }
    PixPermChecker* permissionChecker() override { return checker; }
    u64 doid() override { return 44; }
    PixPermChecker* checker = nullptr;
};

class OneZoneMan final : public PixPermZoneMan
{
public:
    PixPermZone* zoneAt(const Triple&) override { return &zone; }
    void setPermissionLogging(bool) override {}
    CheckerZone zone;
};

TEST_F(PermManTest, AFaultingCheckerCountsAsNoAnswer)
{
    putScript(u"Perm/autoConfigPerm.zs", AllowScript("'canFly'"));
    StdFidImpl* manager = FidProcessManager();
    FaultingChecker* checker = nullptr;
    unsigned fid = 0;
    {
        FidSystemScope system;
        fid = manager->newFid(0x100);
        checker = new (manager->allocateIn(fid, sizeof(FaultingChecker))) FaultingChecker();
    }
    OneZoneMan faulting;
    faulting.zone.checker = checker;
    perm->setZoneMan(&faulting);
    check(u"canFly", 5);
    settle();
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 1) << "the default script answers after the fault";
    EXPECT_NE(FidManagerFidIdFromAddress(checker), fid) << "the checker's domain has ended";
}

}  // namespace
