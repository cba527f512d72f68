#include "ZamtaUnit/TestSuite.h"
#include "ZamtaUnit/UnitTestManager.h"

#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "ZamtaCore/TypeName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::u16string>& Ran()
{
    static std::vector<std::u16string> ran;
    return ran;
}

// A test case whose fixtures are given at construction.
class SampleCase : public TestCaseBase
{
public:
    const char* typeName() override { return TypeNameOf(typeid(*this)); }
    const std::vector<PixTest*>& fixtures() override { return fixtures_; }
    std::vector<PixTest*> fixtures_;
};
class AlphaCase final : public SampleCase {};
class BetaCase final : public SampleCase {};
class FailingCase final : public SampleCase {};

template <class Tag>
class Fixture final : public TestFixtureBase
{
public:
    Fixture(PixTest* owner, void (*fn)()) : owner_(owner), fn_(fn) {}
    PixTest* testCase() override { return owner_; }
    const char* typeName() override { return TypeNameOf(typeid(Tag)); }
    void body() override
    {
        Ran().push_back(getName());
        fn_();
    }

private:
    PixTest* owner_;
    void (*fn_)();
};

struct Passes {};
struct PassesToo {};
struct Fails {};
struct AssertFails {};
struct StringFails {};

void Nothing() {}

void Register()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    TestSuite* alpha = TestSuite::getSuite(u"Alpha");
    auto* a1 = new AlphaCase;
    a1->setSuite(alpha);
    a1->fixtures_ = {new Fixture<Passes>(a1, Nothing), new Fixture<PassesToo>(a1, [] { TestExpectInt(3, 3, __FILE__, __LINE__); })};
    alpha->addTest(u"First", a1);
    auto* a2 = new AlphaCase;
    a2->setSuite(alpha);
    a2->fixtures_ = {new Fixture<Passes>(a2, [] { TestExpectString(u"x", u"x", __FILE__, __LINE__); })};
    alpha->addTest(u"FirstToo", a2);
    auto* a3 = new AlphaCase;
    a3->setSuite(alpha);
    a3->fixtures_ = {new Fixture<PassesToo>(a3, Nothing)};
    alpha->addTest(u"Second", a3);

    TestSuite* beta = TestSuite::getSuite(u"beta");
    auto* b = new BetaCase;
    b->setSuite(beta);
    b->fixtures_ = {new Fixture<Passes>(b, Nothing)};
    beta->addTest(u"Only", b);

    TestSuite* failing = TestSuite::getSuite(u"Failing");
    auto* f = new FailingCase;
    f->setSuite(failing);
    f->fixtures_ = {
        new Fixture<Fails>(f, [] { TestExpectInt(1, 2, "some/file.cpp", 12); Ran().push_back(u"after"); }),
        new Fixture<AssertFails>(f, [] { _fidassert("x > 0", "assert/file.cpp", 34); Ran().push_back(u"after"); }),
        new Fixture<StringFails>(f, [] { TestExpectString(u"abc", nullptr, "str.cpp", 5); }),
    };
    failing->addTest(u"Bad", f);
}

class RecordingResult final : public PixTestResult
{
public:
    void startTest(PixTest* test) override
    {
        started.push_back(test->getName());
        running = true;
    }
    void addFailure(const WChar* file, int line, const WChar* message) override
    {
        failures.push_back(std::u16string(file) + u"(" + std::u16string(1, static_cast<WChar>(u'0' + line % 10)) +
                           u"): " + message);
        messages.push_back(message);
    }
    void endTest() override { running = false; }

    std::vector<std::u16string> started;
    std::vector<std::u16string> failures;
    std::vector<std::u16string> messages;
    bool running = false;
};

std::vector<std::u16string> RunPattern(const std::u16string& pattern, RecordingResult& r)
{
    Register();
    Ran().clear();
    // The failing assertion continues (TestMain installs the handler that ends the body).
    const FidAssertHandler previous = SetFidAssertHandler([](const char*, const char*, unsigned) { return 0; });
    TestSuite::runTests(pattern.data(), pattern.data() + pattern.size(), &r);
    SetFidAssertHandler(previous);
    return r.started;
}

TEST(ZamtaUnit, ClassNameTable)
{
    struct Case
    {
        const char* typeName;
        const char* name;
    };
    const Case cases[] = {
        {"class Foo", "Foo"},
        {"struct Foo", "Foo"},
        {"class ns::Foo", "Foo"},
        {"class a::b::Foo", "Foo"},
        {"Foo", "Foo"},
        {"class Tmpl<int, long>", "Tmpl<int, long>"},
        {"class Tmpl<class A>", "Tmpl<class A>"},
        {"a b c", "c"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(className(c.typeName), c.name) << c.typeName;
}

TEST(ZamtaUnit, NamesOfCasesAndFixtures)
{
    Register();
    RecordingResult r;
    RunPattern(u"Alpha.Second", r);
    ASSERT_EQ(r.started.size(), 1u);
    EXPECT_EQ(r.started[0], u"Alpha.AlphaCase.PassesToo");
    // Without a suite the case's name is its short name.
    AlphaCase loose;
    EXPECT_EQ(std::u16string(loose.getName()), u"AlphaCase");
    EXPECT_EQ(std::u16string(loose.shortName()), u"AlphaCase");
}

TEST(ZamtaUnit, SuiteFoundWithoutRegardToCase)
{
    RecordingResult r;
    EXPECT_EQ(RunPattern(u"ALPHA.second", r).size(), 0u);  // test names keep their case
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], u"Could not find test: second");

    RecordingResult r2;
    EXPECT_EQ(RunPattern(u"BETA.Only", r2), std::vector<std::u16string>{u"beta.BetaCase.Passes"});
    EXPECT_TRUE(r2.failures.empty());
    EXPECT_EQ(TestSuite::getSuite(u"ALPHA"), TestSuite::getSuite(u"alpha"));
}

TEST(ZamtaUnit, PrefixSelectsEveryMatchingTestInOrder)
{
    RecordingResult r;
    const std::vector<std::u16string> expected = {u"Alpha.AlphaCase.Passes", u"Alpha.AlphaCase.PassesToo",
                                                  u"Alpha.AlphaCase.Passes"};
    EXPECT_EQ(RunPattern(u"Alpha.First", r), expected);
    EXPECT_TRUE(r.failures.empty());
    RecordingResult all;
    EXPECT_EQ(RunPattern(u"Alpha", all).size(), 4u);
    RecordingResult empty;
    EXPECT_EQ(RunPattern(u"Alpha.", empty).size(), 4u);
}

TEST(ZamtaUnit, EmptyPatternRunsEverySuiteInNameOrder)
{
    RecordingResult r;
    const auto started = RunPattern(u"", r);
    ASSERT_EQ(started.size(), 8u);
    EXPECT_EQ(started[0], u"Alpha.AlphaCase.Passes");
    EXPECT_EQ(started[4], u"beta.BetaCase.Passes");
    EXPECT_EQ(started[5], u"Failing.FailingCase.Fails");
}

TEST(ZamtaUnit, UnknownSuiteIsReported)
{
    RecordingResult r;
    EXPECT_TRUE(RunPattern(u"Gamma.Anything", r).empty());
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0], u"Could not find test suite: Gamma");
}

TEST(ZamtaUnit, FailedExpectationsEndTheBody)
{
    RecordingResult r;
    // The assertion handler is TestMain's (see the exit tests); here only the expectations report.
    RunPattern(u"Failing.Bad", r);
    EXPECT_EQ(r.started.size(), 3u);
    ASSERT_GE(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0], u"Expected: '1' actual '2'");
    EXPECT_EQ(r.failures[0], u"some/file.cpp(2): Expected: '1' actual '2'");
    EXPECT_EQ(r.messages.back(), u"Expected: 'abc' actual ''");
    // The failed expectation ended the first body before its last statement.
    ASSERT_GE(Ran().size(), 2u);
    EXPECT_EQ(Ran()[0], u"Failing.FailingCase.Fails");
    EXPECT_EQ(Ran()[1], u"Failing.FailingCase.AssertFails");
    EXPECT_FALSE(r.running);
}

// Writes every log message to standard error, for the exit tests to match. Unlike the shared
// capture it writes each message on one line, "[priority] facility: text" with newlines as '|'.
class StderrCapture final : public PixLogCapture
{
public:
    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        std::string line = "[";
        line.append(std::to_string(priority)).append("] ");
        for (const WChar* p = facility; *p; ++p)
            line += static_cast<char>(*p);
        line += ": ";
        for (const WChar* p = message; *p; ++p)
            line += *p == u'\n' ? '|' : static_cast<char>(*p);
        line += "\n";
        std::fputs(line.c_str(), stderr);
    }
};

void RunMain(std::vector<const char*> args)
{
    Register();
    static StderrCapture capture;
    LogSetCapture(&capture);
    TestMain(static_cast<int>(args.size()), const_cast<char**>(args.data()));
}

TEST(ZamtaUnitMain, AllPassingExitsZeroWithoutFailedLine)
{
    EXPECT_EXIT(RunMain({"prog", "-T:Alpha.First"}), ::testing::ExitedWithCode(0),
                "Running: Alpha.AlphaCase.Passes.*Running: Alpha.AlphaCase.PassesToo.*Tests Run: 3\\|"
                ".*Succeeded: 3\\|");
    EXPECT_EXIT(
        {
            RunMain({"prog", "-t", "beta"});
        },
        ::testing::ExitedWithCode(0), "\\[4\\] ZamtaUnit: Tests Run: 1\\|\n\\[4\\] ZamtaUnit: Succeeded: 1\\|\n$");
}

TEST(ZamtaUnitMain, FailuresExitOne)
{
    EXPECT_EXIT(RunMain({"prog", "-T", "Failing.Bad"}), ::testing::ExitedWithCode(1),
                "\\[1\\] ZamtaUnit: ZamtaUnit test failure in test Failing.FailingCase.Fails\\|some/file.cpp\\(12\\): "
                "Expected: '1' actual '2'.*"
                "failure in test Failing.FailingCase.AssertFails\\|assert/file.cpp\\(34\\): x > 0.*"
                "Tests Run: 3\\|.*Succeeded: 0\\|.*Failed: 3\\|");
}

TEST(ZamtaUnitMain, SingleOptionRunsEverySuite)
{
    EXPECT_EXIT(RunMain({"prog", "-t"}), ::testing::ExitedWithCode(1), "Tests Run: 8\\|.*Succeeded: 5\\|.*Failed: 3\\|");
}

TEST(ZamtaUnitMain, UnknownSuiteCountsAsFailure)
{
    EXPECT_EXIT(RunMain({"prog", "-T.Nope"}), ::testing::ExitedWithCode(1),
                "test failure in test \\(no test running\\).*Could not find test suite: Nope.*Tests Run: 0\\|.*"
                "Succeeded: 0\\|.*Failed: 1\\|");
}

TEST(ZamtaUnitMain, OtherOptionsDoNothing)
{
    for (std::vector<const char*> args : {std::vector<const char*>{"prog"}, {"prog", "-x"}, {"prog", "t"},
                                          {"prog", "--t"}}) {
        Register();
        TestMain(static_cast<int>(args.size()), const_cast<char**>(args.data()));
    }
    SUCCEED();  // reaching here means none of them ended the process
}

TEST(ZamtaUnit, ManagerIsEmpty)
{
    EXPECT_EQ(DefaultUnitTestManager(), nullptr);
    UnitTestGrubArgList(nullptr);
    UnitTestSetEventQueue(nullptr);
    UnitTestRegisterApp(u"x", nullptr);
}

}  // namespace
