#include "Compatibility/CompatibilityChecker.h"

#include "LogApi/Log.h"
#include "TestLogCapture.h"
#include "Os/OsRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Narrow(const WChar* w)
{
    std::string s;
    for (; w && *w; ++w) s += static_cast<char>(*w);
    return s;
}

class CheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CompatibilitySetSysInfoRoot((std::string(ZAMTA_TEST_DATA_DIR) + "/sysinfo").c_str());
        checker_ = NewCompatibilityChecker();
        ASSERT_NE(nullptr, checker_);
        gatherer_ = NewCompatibilitySysInfoGatherer();
    }
    void TearDown() override
    {
        checker_->release();
        gatherer_->release();
        CompatibilitySetSysInfoRoot(nullptr);
    }
    int load(const std::string& script) { return checker_->loadScript(u"test.lua", script.data(), script.size()); }

    // Whether a line "facility priority text" containing text was logged.
    bool logged(const std::string& text) const
    {
        for (const std::string& l : capture_.narrowLines(true))
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    TestLogCapture capture_;
    PoxCompatibilityChecker* checker_ = nullptr;
    PoxCompatibilitySysInfoGatherer* gatherer_ = nullptr;
};

}  // namespace

TEST_F(CheckerTest, LoadingChecksTheScriptVersion)
{
    EXPECT_EQ(3, checker_->checkerVersion());
    struct Case
    {
        const char* script;
        int result;
        const char* error;
    };
    const Case cases[] = {
        {"gScriptVersion = \"3.0.1.0\"", CompatibilityLoadOk, ""},
        {"gScriptVersion = \"2.9\"", CompatibilityLoadWrongVersion, ""},
        {"gScriptVersion = nil", CompatibilityLoadWrongVersion, ""},
        {"gScriptVersion = \"3.0.1.0\" function (", CompatibilityLoadFailed, "Syntax error parsing file"},
        {"x = nil + 1", CompatibilityLoadFailed, "Lua Runtime Error"},
        {"gScriptVersion = gCheckerVersion .. \".2\"", CompatibilityLoadOk, "Lua Runtime Error"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, load(c.script)) << c.script;
        EXPECT_EQ(c.error, Narrow(checker_->errorText())) << c.script;
    }
    CompatibilityVersion v;
    EXPECT_EQ(0, checker_->scriptVersion(&v));
    EXPECT_EQ(3u, v.part[0]);
    EXPECT_EQ(2u, v.part[1]);
    EXPECT_EQ(0u, v.part[2]);
    EXPECT_EQ("3.2.0.0", Narrow(checker_->versionText()->format(v)));
    load("gScriptVersion = \"beta\"");
    EXPECT_EQ(1, checker_->scriptVersion(&v));
    EXPECT_EQ(0u, v.part[0] | v.part[1]);
}

TEST_F(CheckerTest, ProblemsAreReadBackInOrder)
{
    ASSERT_EQ(CompatibilityLoadOk, load(R"(
gScriptVersion = "3.0.0.0"
function DoCompatibilityCheck()
    gProblemsFound = {}
    if gPhysicalMemory < 2048 then tinsert(gProblemsFound, 6001) end
    if gPciDevVid == 4318 then tinsert(gProblemsFound, 6005) end
    if gOsType ~= 2 then tinsert(gProblemsFound, 6009) end
end
function GetProblemInfo()
    gProblemArea = gProblemId - 6000
    gProblemActions = {gProblemId + 1, gProblemId + 2, 7.9}
    gProblemDesc = "problem " .. gProblemId
    gProblemDetails = gGfxDevName .. " " .. gPhysicalMemory .. " " .. gSndDevNames[2] .. " " .. gOsVersion
end
)"));
    gatherer_->gatherSystemInfo(CompatibilityInfoOs | CompatibilityInfoMemory | CompatibilityInfoDevices);
    checker_->setSysInfo(gatherer_->sysInfo());
    ASSERT_EQ(CompatibilityCheckProblems, checker_->doCompatibilityCheck());
    PixCompatibilityProblemList* list = checker_->problemList();
    ASSERT_EQ(2u, list->numProblems());
    const CompatibilityProblemInfo* first = list->nthProblem(0);
    const CompatibilityProblemInfo* second = list->nthProblem(1);
    EXPECT_EQ(6001, first->problemId());
    EXPECT_EQ(1, first->area());
    EXPECT_EQ(6002, first->action(0));
    EXPECT_EQ(6003, first->action(1));
    EXPECT_EQ(7, first->action(2));
    EXPECT_EQ("problem 6001", Narrow(first->description()));
    EXPECT_EQ("card1 (nouveau) 1024 HDA NVidia 6.1.0.0", Narrow(first->details()));
    EXPECT_EQ(6005, second->problemId());
    EXPECT_EQ(5, second->area());
    EXPECT_EQ("problem 6005", Narrow(second->description()));
    EXPECT_EQ(nullptr, list->nthProblem(2));
    EXPECT_TRUE(logged("Compatibility 4 Calling script function DoCompatibilityCheck\n"));

    checker_->clearProblems();
    EXPECT_EQ(0u, list->numProblems());
    EXPECT_EQ(nullptr, list->nthProblem(0));
}

TEST_F(CheckerTest, ScriptResultsAndErrors)
{
    // No gatherer: both error lines, result 0.
    ASSERT_EQ(CompatibilityLoadOk, load("gScriptVersion = \"3\" function DoCompatibilityCheck() end"));
    EXPECT_EQ(CompatibilityCheckError, checker_->doCompatibilityCheck());
    EXPECT_TRUE(logged("Compatibility 4 Error: compatibility checker does not have valid system information\n"));
    EXPECT_TRUE(logged("Compatibility 4 Error setting sysinfo in script, aborting compatibility check\n"));

    gatherer_->gatherSystemInfo(CompatibilityInfoMemory);
    checker_->setSysInfo(gatherer_->sysInfo());
    // No gProblemsFound: no problems.
    EXPECT_EQ(CompatibilityCheckPassed, checker_->doCompatibilityCheck());

    struct Case
    {
        const char* body;
        const char* logged;
    };
    const Case cases[] = {
        {"gError = 1 gErrorString = \"script too old\"",
         "Compatibility 2 tag=75ccafe8 Script function DoCompatibilityCheck return error: script too old\n"},
        {"Log()", "Compatibility 2 tag=bcdcb4dd "},
        {"Log(2)", "Log(): bad arguments"},
        {"Log(13, 'x')", "Log(): bad arguments"},
        {"Log(-1, 'x')", "Log(): bad arguments"},
        {"undefinedFunction()", "Compatibility 2 tag=f2c4b769 Lua runtime error in LuaEngine 0x"},
    };
    for (const Case& c : cases) {
        capture_.clear();
        ASSERT_EQ(CompatibilityLoadOk,
                  load(std::string("function DoCompatibilityCheck() ") + c.body + " end"));
        EXPECT_EQ(CompatibilityCheckError, checker_->doCompatibilityCheck()) << c.body;
        EXPECT_TRUE(logged(c.logged)) << c.body;
        EXPECT_TRUE(logged("Compatibility 4 Error getting compatibility info from script, aborting "
                                      "compatibility check\n"))
            << c.body;
    }
    // The error text of the call that reported one; failed calls leave it.
    EXPECT_EQ("script too old", Narrow(checker_->errorText()));
}

TEST_F(CheckerTest, LogWritesToTheScriptFacility)
{
    ASSERT_EQ(CompatibilityLoadOk, load(R"(
gScriptVersion = "3.0"
function DoCompatibilityCheck()
    Log(2, "a", 1)
    Log("plain ", {}, 2.5, "\n")
    Log("5", "numeric text is a priority")
    Log(12, "highest")
end
)"));
    gatherer_->gatherSystemInfo(CompatibilityInfoMemory);
    checker_->setSysInfo(gatherer_->sysInfo());
    EXPECT_EQ(CompatibilityCheckPassed, checker_->doCompatibilityCheck());
    EXPECT_TRUE(logged("ZScript 2 a1\n"));
    EXPECT_TRUE(logged("ZScript 3 plain 2.5\n"));
    EXPECT_TRUE(logged("ZScript 5 numeric text is a priority\n"));
    EXPECT_TRUE(logged("ZScript 12 highest\n"));
}

TEST_F(CheckerTest, ProbeFunctionsActOnlyDuringTheCheck)
{
    ASSERT_EQ(CompatibilityLoadOk, load(R"(
gScriptVersion = "3.0"
GetDirectXBasic()
atLoad = gDxDevName
function DoCompatibilityCheck()
    GetDirectXBasic()
    gDxCapString = {}
    GetDirectXDevice()
    inCheck = gDxDevName .. "/" .. gDxEnabled .. "/" .. gDxMeetsCaps .. "/" .. gDxCapNumString
    gProblemsFound = {1}
end
function GetProblemInfo()
    GetDirectXBasic()
    gProblemDesc = inCheck
    if atLoad == nil then gProblemDetails = "nothing at load" end
    gProblemArea = GetSysDir() == nil
end
)"));
    gatherer_->gatherSystemInfo(CompatibilityInfoDevices);
    checker_->setSysInfo(gatherer_->sysInfo());
    ASSERT_EQ(CompatibilityCheckProblems, checker_->doCompatibilityCheck());
    const CompatibilityProblemInfo* p = checker_->problemList()->nthProblem(0);
    EXPECT_EQ("Unknown/0/0/0", Narrow(p->description()));
    EXPECT_EQ("nothing at load", Narrow(p->details()));
    EXPECT_EQ(1, p->area());
}

TEST_F(CheckerTest, FindsGraphicsDevicesForTheGatherer)
{
    ASSERT_EQ(CompatibilityLoadOk, load(R"(
gScriptVersion = "3.0"
function FindGraphicsDevice()
    if gPciDevVid == 4318 and gPciDevDid == 272 and gOsType == 2 then
        gGfxDevVendorName = "NVIDIA"
        gGfxDevDesc = "GeForce2 MX on " .. gGfxDevName
        gGfxDevSupported = 1
    else
        gGfxDevSupported = 0
    end
end
)"));
    gatherer_->setGraphicsDeviceFinder(checker_->graphicsDeviceFinder());
    gatherer_->gatherSystemInfo(CompatibilityInfoGraphicsDriver | CompatibilityInfoOs);
    u32 flags = 0;
    gatherer_->sysInfo()->sysInfoAvailable(&flags);
    EXPECT_EQ(CompatibilityInfoOs | CompatibilityInfoDevices | CompatibilityInfoGraphicsDriver, flags);
    CompatibilityGraphicsDeviceInfo* d = gatherer_->sysInfo()->primaryGraphicsDevice();
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("NVIDIA", Narrow(d->vendorName()));
    EXPECT_EQ("GeForce2 MX on card1 (nouveau)", Narrow(d->deviceDescription()));
    EXPECT_EQ("Unknown", Narrow(d->driverVersion()));  // not a string in the script: untouched
    d->release();

    PixCompatibilityGraphicsDeviceFinder* finder = checker_->graphicsDeviceFinder();
    WChar vendor[128] = u"untouched";
    EXPECT_FALSE(finder->findGraphicsDevice(nullptr, nullptr, 2, vendor, nullptr, nullptr));
    EXPECT_EQ("NVIDIA", Narrow(vendor));  // the global from the earlier call is still a string
}

TEST(CompatibilityKeywordList, MatchesWhenEveryKeywordOccurs)
{
    struct Case
    {
        const char16_t* keywords;
        const char16_t* text;
        bool matches;
    };
    const Case cases[] = {
        {u"*", u"anything at all", true},
        {u"", u"anything", true},
        {u"GeForce,MX", u"NVIDIA GeForce2 MX", true},
        {u"GeForce,MX", u"NVIDIA GeForce4 Ti", false},
        {u"geforce", u"NVIDIA GeForce2 MX", false},
        {u"Radeon", u"", false},
    };
    for (const Case& c : cases) {
        PoxCompatibilityKeywordList* list = NewCompatibilityKeywordList(c.keywords);
        EXPECT_EQ(c.matches, list->matches(c.text)) << Narrow(c.keywords) << " / " << Narrow(c.text);
        list->release();
    }
    // Only the first 1023 units of the text are searched.
    std::u16string longText(1023, u'x');
    longText += u"tail";
    PoxCompatibilityKeywordList* list = NewCompatibilityKeywordList(u"tail");
    EXPECT_FALSE(list->matches(longText.c_str()));
    list->release();
}
