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
#include "ZoneDouble.h"
#include "ZamtaCore/Fatal.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <string>
#include <vector>

namespace {

// A zone over the x range [from, to), answering with a fixed value (nil: no checker). Its
// configuration for an action is a string attribute named after the action.
class FakeZone final : public PixPermChecker
{
public:
    // The range includes its start and excludes its end, so neighbours do not overlap: with zones
    // over 0 to 10 and 10 to 100, x = 10 belongs to the second. The bounds are copied into the
    // lambda and outlive the constructor's arguments.
    FakeZone(u64 doid, double from, double to, int priority = 1)
    {
        zone.doidValue = doid;
        zone.priorityValue = priority;
        zone.containsFn = [from, to](const Triple& p) { return p.x() >= from && p.x() < to; };
    }

    void configure(const std::u16string& action, const std::u16string& checkerName)
    {
        // 2 is the attribute type the manager accepts as a name. Configuring an action again
        // replaces the earlier name.
        zone.attributes[action] = {2, checkerName};
    }
    void setHasChecker(bool on)
    {
        // Stored as the PixPermChecker part, because the manager casts what it gets straight to
        // that type.
        if (on)
            zone.interfaces["PixPermChecker"] = static_cast<PixPermChecker*>(this);
        else
            zone.interfaces.erase("PixPermChecker");
    }
    ScriptValue checkPerm(const WChar* action, const Triple&, int count, const PermissionBinding*) override
    {
        // Records the question before answering, so tests can tell that the checker was asked even
        // when its answer is ignored.
        asked.push_back(action);
        lastCount = count;
        return answer;
    }

    ZoneDouble zone;
    ScriptValue answer;
    std::vector<std::u16string> asked;
    // -1 means not asked yet, which a real count cannot be mistaken for.
    int lastCount = -1;
};

// The script answers 1 for the action it allows, 0 otherwise, and records what it saw.
const char* AllowScript(const char* allowed)
{
    // The returned pointer is into this one static string and is good until the next call. Callers
    // turn it into a string of their own at once.
    static std::string text;
    // `allowed` is pasted in as script source, so a key global goes in bare (PermKeyCanFly) and a
    // literal text brings its own quotes ('canDrive').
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
        // The zone manager, environment and queue are in place before the switch to operating at
        // the end, which is what publishes the manager.
        env->setVariable(ZoneManEnvName, static_cast<PixZoneMan*>(&zones));
        zones.zones = {&inner.zone, &outer.zone};
        perm = NewPermMan();
        perm->setEnvironment(env);
        perm->setEventQueue(vq.queue());
        perm->setRunMode(RunModeOperating);
    }
    ~PermManTest() override
    {
        // Runs before the members are destroyed, so the manager lets go of its engines while the
        // queue, environment and script files still exist.
        perm->deleteMe();
    }
    void putScript(const std::u16string& name, const std::string& text) { scriptFiles.put(name, text); }
    // Moves the clock in quarter-second steps so that work queued by one step can run in the next.
    // The default of 3 s is twelve steps.
    void settle(double seconds = 3.0)
    {
        for (double t = 0; t < seconds; t += 0.25) vq.advance(0.25);
    }
    // The fallback of 7 is not a permission result, so a 7 coming back shows that neither a
    // checker nor a script answered.
    ScriptValue check(const WChar* action, double x, const ScriptValue& fallback = ScriptValue(7), bool verbose = false,
                      int count = 0, const PermissionBinding* bindings = nullptr)
    {
        return perm->pixPermMan()->checkPerm(action, Triple(x, 0, 0), count, bindings, fallback, verbose);
    }
    // Gives -100 for a non-number, which no expected value here equals.
    static int number(const ScriptValue& v) { return v.isNumber() ? static_cast<int>(v) : -100; }

    // Members are built in this order: the environment comes from `scripts`, and the script files
    // need both that environment and the queue.
    SystemScriptEnv scripts;
    PixEnvironment* env = scripts.env;
    VirtualQueue vq;
    MemScriptAssets scriptFiles{env, vq.queue()};
    ZoneManDouble zones;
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
    // Position 5 lies within a zone, so here it is the absent zone manager that brings the
    // fallback back.
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(PermResultDeny))), PermResultDeny);
}

TEST_F(PermManTest, TheZonesOwnCheckerAnswersUnlessItDefers)
{
    putScript(u"Perm/allowFly.zs", AllowScript("PermKeyCanFly"));
    putScript(u"Perm/autoConfigPerm.zs", AllowScript("'canDrive'"));
    inner.configure(u"canFly", u"Perm/allowFly.zs");
    inner.setHasChecker(true);
    TestLogCapture log(u"PermMan");
    // Load both scripts while the checker has no opinion.
    inner.answer = ScriptValue(PermResultDontCare);
    check(u"canFly", 5);
    check(u"canDrive", 5);
    settle();
    // One record for the script configured for canFly and one for the default script that canDrive
    // falls to.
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
    // Both scripts stay loaded throughout, so the checker's answer and the action are all that
    // differ between the cases.
    for (const auto& c : cases) {
        inner.answer = c.answer;
        EXPECT_EQ(number(check(c.action, 5)), c.expected) << c.why;
    }
    inner.answer = ScriptValue(PermResultAllow);
    // Asked with verbose logging, as the line naming the deciding zone is written for such checks.
    check(u"canChat", 5, ScriptValue(7), true);
    EXPECT_EQ(log.count(u"PermMan::checkPerm() - Zone[11] has permissionChecker, using value [1]\n"), 1);
}

TEST_F(PermManTest, AScriptAnswersTheDefaultWhileItLoadsThenEvaluates)
{
    putScript(u"Perm/fly.zs", AllowScript("PermKeyCanFly"));
    outer.configure(u"canFly", u"Perm/fly.zs");
    outer.configure(u"canDrive", u"Perm/fly.zs");
    EXPECT_EQ(number(check(u"canFly", 50, ScriptValue(5))), 5) << "the first check starts the load";
    EXPECT_EQ(perm->scriptCount(), 1);
    settle();
    // One entry more than allowed, so the same array serves the largest accepted count and the
    // first refused one.
    PermissionBinding bindings[MaxPermissionBindings + 1];
    for (int i = 0; i <= MaxPermissionBindings; ++i) bindings[i] = {"unused", ScriptValue(i)};
    bindings[0] = {"productType", ScriptValue("Buggy")};
    // The last accepted entry, index 15.
    bindings[MaxPermissionBindings - 1] = {"productId", ScriptValue(0)};
    EXPECT_EQ(number(check(u"canFly", 50, ScriptValue(5), false, MaxPermissionBindings, bindings)), 1);
    // Both actions are configured to the same script, which denies this one: the action reaches
    // the script as an argument, not through its name.
    EXPECT_EQ(number(check(u"canDrive", 50, ScriptValue(5), false, 1, bindings)), 0);
    EXPECT_EQ(perm->scriptCount(), 1) << "one record per script name";

    // 17 bindings are refused; a negative count too.
    TestLogCapture log(u"PermMan");
    // Refused before zones and scripts are looked at, so the fallback 5 comes back although the
    // loaded script would allow the action.
    EXPECT_EQ(number(check(u"canFly", 50, ScriptValue(5), false, MaxPermissionBindings + 1, bindings)), 5);
    EXPECT_EQ(number(check(u"canFly", 50, ScriptValue(5), false, -1, bindings)), 5);
    EXPECT_EQ(log.count(u"PermMan::checkPerm() - 17 bindings for canFly refused (at most 16)\n"), 1);

    // The permission-logging flag is the verbose flag while the script runs, and cleared after.
    zones.loggingHistory.clear();
    check(u"canFly", 50, ScriptValue(5), true);
    check(u"canFly", 50, ScriptValue(5), false);
    // Two entries per check, one before the script call and one after: true, false for the verbose
    // check and false, false for the plain one.
    EXPECT_EQ(zones.loggingHistory, (std::vector<bool>{true, false, false, false}));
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
    // Three actions share one script, which picks what to report by the action it is given.
    for (const WChar* action : {u"canSummon", u"keys", u"product"}) outer.configure(action, u"Perm/probe.zs");
    // Starts the load; its answer is the fallback and is not looked at.
    check(u"canSummon", 50);
    settle();
    PermissionBinding bindings[] = {{"productId", ScriptValue(41)}, {"productType", ScriptValue("Buggy")}};
    // 41 + 1: the binding arrives as a number the script can calculate with.
    EXPECT_EQ(number(check(u"canSummon", 50, ScriptValue(7), false, 2, bindings)), 42);
    const ScriptValue keys = check(u"keys", 50);
    // A script's answer is passed on whatever its type, here a text instead of a permission
    // result.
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
    // A lower zone at the same place holds the configuration and the checker.
    FakeZone configuring{33, 0, 10, 0};
    configuring.setHasChecker(true);
    configuring.answer = ScriptValue(PermResultAllow);
    zones.zones.push_back(&configuring.zone);
    TestLogCapture log(u"PermMan");
    for (const WChar* name : {u"checker", u"CHECKER", u"ChEcKeR"}) {
        configuring.configure(u"canMove", name);
        // The fallback is Deny, so Allow can have come from nowhere but the configured checker.
        EXPECT_EQ(number(check(u"canMove", 5, ScriptValue(PermResultDeny), true)), PermResultAllow) << "as " << static_cast<char>(name[1]);
    }
    EXPECT_EQ(log.count(u"PermMan::checkPerm() - Zone[33] says to use permission checker.\n"), 3);
    // One question per check: the first zone at the position is not this one, so its checker is
    // reached through the configuration alone.
    EXPECT_EQ(configuring.asked.size(), 3u);
    EXPECT_EQ(perm->scriptCount(), 0) << "no script is loaded for the checker";
    configuring.setHasChecker(false);
    EXPECT_EQ(number(check(u"canMove", 5, ScriptValue(PermResultDeny))), PermResultDeny)
        << "a configuring zone without a checker gives the default";
}

TEST_F(PermManTest, AFailedScriptIsTriedAgainNoSoonerThanSixtySeconds)
{
    inner.configure(u"canFly", u"Perm/late.zs");
    TestLogCapture log(u"PermMan");
    // No file has been put under the name yet, so this check starts a load that has to fail.
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 3);
    settle();
    EXPECT_EQ(log.count(u"PermMan: permission script Perm/late.zs failed to load"), 1);
    // The file exists from here on. A retry that came too early would succeed and show as an
    // answer of 1 in the loop below.
    putScript(u"Perm/late.zs", AllowScript("'canFly'"));
    // Checks within a minute of the failure answer the default and load nothing.
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 3);
        settle(10);
    }
    // Still the one report from the first load, so the checks in the loop did not start another.
    EXPECT_EQ(log.count(u"PermMan: permission script Perm/late.zs failed to load"), 1);
    // By the fixture's clock 53 s have passed since the first check, 3 + 5 * 10, which is within
    // the waiting time.
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 3);
    settle(7);  // 60.25 s after the failure
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 3) << "the retry answers the default while it loads";
    settle();
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 1) << "the script loaded on the retry";
    // The retry reuses the record with a new engine instead of adding a second one.
    EXPECT_EQ(perm->scriptCount(), 1);
}

TEST_F(PermManTest, NamesThatLeaveTheScriptRootNeverLoad)
{
    // The script outside the root would allow the action, so an answer of 1 would show that a name
    // had reached it.
    scriptFiles.fs.putFile(u"/outside.zs", AllowScript("'canFly'"));
    // 255 characters, one more than the manager accepts.
    const std::u16string tooLong(PermScriptNameMax + 1, u'a');
    for (const std::u16string& name : {std::u16string(u"../outside.zs"), std::u16string(u"/outside.zs"), tooLong}) {
        inner.configure(u"canFly", name);
        // The first check gives a load its chance to start and settle() lets it finish; the second
        // check shows what became of it.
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
    // Shows that the script is loaded and allows the action, which gives the comparison after the
    // restart its meaning.
    EXPECT_EQ(number(check(u"canFly", 5)), 1);
    // Leaving the operating mode withdraws the variable and drops the script records.
    perm->setRunMode(RunModeFrozen);
    EXPECT_EQ(env->variable(PermManEnvName), nullptr);
    EXPECT_EQ(perm->scriptCount(), 0);
    perm->setRunMode(RunModeOperating);
    // An engine that had survived the stop would answer 1 at once. The fallback shows a fresh load
    // in progress.
    EXPECT_EQ(number(check(u"canFly", 5)), 7) << "loaded again after a stop";
}

TEST(PermBindings, FindScriptHookArgAv)
{
    // Its address alone matters: the lookup hands the pointer back without reading through it.
    int avatar = 0;
    PermissionBinding bindings[] = {{"zone", ScriptValue(static_cast<void*>(nullptr))},
                                    {"av", ScriptValue(static_cast<void*>(&avatar))}};
    EXPECT_EQ(FindScriptHookArgAv(bindings, 2), &avatar);
    // The count ends the search before the second entry, where "av" is.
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
        // Raises the fault inside the manager's guarded call, so the check fails there and not in
        // the test.
        RaiseAccessFault();
        return ScriptValue(PermResultAllow);
    }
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
        // Placement new puts the checker into memory of the new domain, so the fault is charged to
        // that domain and not to the manager's.
        checker = new (manager->allocateIn(fid, sizeof(FaultingChecker))) FaultingChecker();
    }
    ZoneDouble zone;
    zone.containsFn = [](const Triple&) { return true; };
    zone.interfaces["PixPermChecker"] = static_cast<PixPermChecker*>(checker);
    ZoneManDouble faulting;
    faulting.zones = {&zone};
    // Replaces the zone manager found in the environment, so the checks below meet this one zone,
    // which covers every position.
    perm->setZoneMan(&faulting);
    // The checker faults here; the nil it leaves counts as no opinion, and the check goes on to
    // start loading the default script.
    check(u"canFly", 5);
    settle();
    // The zone still offers the checker whose domain has ended. Asking it again yields nil once
    // more, and by now the script is loaded.
    EXPECT_EQ(number(check(u"canFly", 5, ScriptValue(3))), 1) << "the default script answers after the fault";
    // The address no longer belongs to the domain made for it.
    EXPECT_NE(FidManagerFidIdFromAddress(checker), fid) << "the checker's domain has ended";
}

}  // namespace
