// The permission packages on the real engine: the results and limits, the named-argument record
// with its owned name and its script value, the read-only key globals and the avatar helper.
#include "Perm/PermMan.h"
#include "ObjectInOwnDomain.h"
#include "RecordingPermAvatarHelper.h"
#include "Script/test/ScriptEngineTestSupport.h"

#include <string>
#include <utility>

namespace {

// Checks what scripts see of the permission packages by running script text on an engine and
// comparing results, error texts and the native objects behind them. The fixture starts a new
// engine for each test, and records made by a script are reached from C++ through their global, so
// both sides look at the same memory. This table pairs each key global with its text and serves
// the read-only test; its order is not that of the key bits.
const char* const kKeyGlobals[][2] = {
    {"PermKeyCanUseGun", "canUseGun"},
    {"PermKeyCanDrive", "canDrive"},
    {"PermKeyCanFly", "canFly"},
    {"PermKeyCanChangeClothes", "canChangeClothes"},
    {"PermKeyCanPickUp", "canPickUp"},
    {"PermKeyCanDrop", "canDrop"},
    {"PermKeyCanDropZaruv", "canDropZaruv"},
    {"PermKeyCanDropNeighborhoods", "canDropNeighborhoods"},
    {"PermKeyCanUseSatCam", "canUseSatCam"},
    {"PermKeyCanUseForcefield", "canUseForcefield"},
    {"PermKeyCanTeleport", "canTeleport"},
    {"PermKeyCanSummon", "canSummon"},
    {"PermKeyCanInitiateCall", "canInitiateCall"},
    {"PermKeyCanReceiveCall", "canReceiveCall"},
    {"PermKeyCanMove", "canMove"},
    {"PermKeyCanChat", "canChat"},
    {"PermKeyCanEnterZone", "canEnterZone"},
    {"PermKeyCanPickThisUp", "canPickThisUp"},
    {"PermKeyCanAnimals", "canAnimals"},
};

TEST(PermBindingPackages, AreFiledAtTheirLevelsAndClosesRemoveTheirGlobals)
{
    ExpectPackageFiled("Perm", 0);
    ExpectPackageFiled("PiPermAvatarHelper", 1);
    // The first list names the packages to close and the second the globals that must be gone
    // afterwards.
    ExpectClosesRemove({"Perm"}, {"PermResultInvalid", "PermResultDeny", "PermResultAllow", "PermResultDontCare",
                                  "NumPermissionResults", "MaxPermissionBindings", "PermissionBinding",
                                  "newPermissionBinding", "deletePermissionBinding"});
    // The key globals go by a raw store, past their read-only accessors.
    ExpectClosesRemove({"PiPermAvatarHelper"},
                       {"PermKeyCanUseGun", "PermKeyCanDrive", "PermKeyCanFly", "PermKeyCanChangeClothes",
                        "PermKeyCanPickUp", "PermKeyCanDrop", "PermKeyCanDropZaruv", "PermKeyCanDropNeighborhoods",
                        "PermKeyCanUseSatCam", "PermKeyCanUseForcefield", "PermKeyCanTeleport", "PermKeyCanSummon",
                        "PermKeyCanInitiateCall", "PermKeyCanReceiveCall", "PermKeyCanMove", "PermKeyCanChat",
                        "PermKeyCanEnterZone", "PermKeyCanPickThisUp", "PermKeyCanAnimals", "PixPermAvatarHelper",
                        "castToPixPermAvatarHelper"});
}

class PermBindingsTest : public ScriptEngineFixture
{
protected:
    void SetUp() override
    {
        ScriptEngineFixture::SetUp();
        // The base set-up has to run first, because the engine is started from the fixture it
        // prepares.
        engine = start(u"System")->myScriptEngine();
    }
    // Takes the object pointer out of the script value without a type check, so the global has to
    // hold a PermissionBinding. The record stays the script's to delete.
    PermissionBinding* record(const char* global)
    {
        return static_cast<PermissionBinding*>(static_cast<void*>(engine->getGlobal(global)));
    }
    PixScriptEngine* engine = nullptr;
};

TEST_F(PermBindingsTest, ResultsAndLimits)
{
    const std::pair<const char*, const char*> cases[] = {
        {"PermResultInvalid", "-1"}, {"PermResultDeny", "0"},        {"PermResultAllow", "1"},
        {"PermResultDontCare", "2"}, {"NumPermissionResults", "3"}, {"MaxPermissionBindings", "16"},
    };
    for (const auto& [name, value] : cases) EXPECT_EQ(Eval(engine, name), value) << name;
}

TEST_F(PermBindingsTest, TheNameIsACopyOfTheRecordsOwn)
{
    // A new record has no name yet, which the script reads as nil.
    RunOk(engine, "R = newPermissionBinding()");
    EXPECT_EQ(Eval(engine, "tostring(R.name)"), "nil");
    // The text is joined at run time, dropped and collected, so a record that had kept the
    // script's own pointer would now point at freed memory. Reading the name from C++ afterwards
    // shows that the record has its own copy.
    RunOk(engine, "local s = 'product' .. 'Type'; R.name = s; s = nil; collectgarbage()");
    PermissionBinding* r = record("R");
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->name, nullptr);
    EXPECT_STREQ(r->name, "productType");
    EXPECT_EQ(Eval(engine, "R.name"), "productType");
    // A second name replaces (and frees) the first; the sanitizer build checks the frees.
    RunOk(engine, "R.name = 'other'");
    EXPECT_STREQ(r->name, "other");
    // A table cannot become a name; the assignment raises an error instead of storing something.
    EXPECT_EQ(ErrorOf(engine, "R.name = {}"),
              "invalid type in variable assignment. in func toluaI_set_Perm_PermissionBinding_name\n"
              "     value is 'table'; 'string' expected.\n");
    // Deleting nil is accepted and does nothing to the engine.
    RunOk(engine, "deletePermissionBinding(R); deletePermissionBinding(nil)");
}

TEST_F(PermBindingsTest, TheBindingIsReadAsAViewAndWrittenByCopy)
{
    RunOk(engine, "A = newPermissionBinding(); B = newPermissionBinding()");
    PermissionBinding* a = record("A");
    PermissionBinding* b = record("B");
    ASSERT_TRUE(a && b);
    a->binding = ScriptValue("Buggy");
    // Both views are taken before the assignment. If the assignment swapped in another value
    // object, they would no longer match the address of the record's binding.
    RunOk(engine, "V1 = B.binding; V2 = B.binding; B.binding = A.binding");
    EXPECT_EQ(Eval(engine, "tolua.type(V1)"), "ScriptValue");
    // Both views see the record's one value, now a copy of A's.
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("V1")), static_cast<void*>(&b->binding));
    EXPECT_EQ(static_cast<void*>(engine->getGlobal("V2")), static_cast<void*>(&b->binding));
    EXPECT_EQ(TextOf(b->binding), "Buggy");
    // Changing the source afterwards must leave B at "Buggy", which tells a copy from a shared
    // value.
    a->binding = ScriptValue(7);
    EXPECT_EQ(TextOf(b->binding), "Buggy");
    // A plain number is refused although a ScriptValue can hold one: the script has to assign a
    // ScriptValue object.
    EXPECT_EQ(ErrorOf(engine, "B.binding = 5"),
              "invalid type in variable assignment. in func toluaI_set_Perm_PermissionBinding_binding\n"
              "     value is 'number'; 'ScriptValue' expected.\n");
    // The views point into B, so they are cleared before the records are deleted.
    RunOk(engine, "V1 = nil; V2 = nil; deletePermissionBinding(A); deletePermissionBinding(B)");
}

TEST_F(PermBindingsTest, KeyGlobalsAreReadOnlyTexts)
{
    for (const auto& [global, key] : kKeyGlobals) EXPECT_EQ(Eval(engine, global), key) << global;
    // The assignment has to raise an error, and the read after it shows that the old text is still
    // there.
    EXPECT_NE(ErrorOf(engine, "PermKeyCanUseSatCam = 'x'").find("value of const variable cannot be changed"),
              std::string::npos);
    EXPECT_EQ(Eval(engine, "PermKeyCanUseSatCam"), "canUseSatCam");
}

TEST_F(PermBindingsTest, ViolationsReachTheHelper)
{
    RecordingPermAvatarHelper helper;
    // The cast selects the interface part of the helper, which is the address the type name given
    // here stands for.
    engine->setGlobalUserType("H", static_cast<PixPermAvatarHelper*>(&helper), "PixPermAvatarHelper");
    // The script call hands its text argument back, so one expression checks both the call and its
    // result.
    EXPECT_EQ(Eval(engine, "H:reportPermissionViolation(PermKeyCanFly)"), "canFly");
    // The cast function gives an object that takes the same call, and a privilege outside the key
    // table is passed on unchanged.
    EXPECT_EQ(Eval(engine, "castToPixPermAvatarHelper(H):reportPermissionViolation('canSwim')"), "canSwim");
    ASSERT_EQ(helper.reported.size(), 2u);
    EXPECT_EQ(helper.reported[0], u"canFly");
    EXPECT_EQ(helper.reported[1], u"canSwim");
    EXPECT_EQ(ErrorOf(engine, "H:reportPermissionViolation({})"),
              "error in function 'reportPermissionViolation'. in func "
              "toluaI_PiPermAvatarHelper_PixPermAvatarHelper_reportPermissionViolation00\n"
              "     argument #2 is 'table'; 'string' expected.\n");
    // Called with a dot, the function gets nil where the object belongs, and this is reported
    // apart from a wrong argument.
    EXPECT_EQ(ErrorOf(engine, "H.reportPermissionViolation(nil, 'canFly')"),
              "invalid 'self' in function 'reportPermissionViolation' in func "
              "toluaI_PiPermAvatarHelper_PixPermAvatarHelper_reportPermissionViolation00");
    // Still two: neither of the refused calls reached the helper.
    EXPECT_EQ(helper.reported.size(), 2u);
    // A helper whose domain has ended faults inside the guard; a working one still answers.
    ObjectInOwnDomain<RecordingPermAvatarHelper> doomed;
    engine->setGlobalUserType("D", static_cast<PixPermAvatarHelper*>(doomed.object), "PixPermAvatarHelper");
    // Ends the helper's domain while the script still holds the object, so the next call runs into
    // the fault.
    doomed.end();
    EXPECT_EQ(ErrorOf(engine, "D:reportPermissionViolation('canFly')"),
              "FID error calling from system into user space at "
              "toluaI_PiPermAvatarHelper_PixPermAvatarHelper_reportPermissionViolation00");
    // The fault became a script error, and the same engine goes on to serve a helper that is still
    // alive.
    EXPECT_EQ(Eval(engine, "H:reportPermissionViolation('canDrive')"), "canDrive");
    EXPECT_EQ(helper.reported.size(), 3u);
}

}  // namespace
