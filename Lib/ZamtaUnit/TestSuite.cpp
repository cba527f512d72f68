#include "ZamtaUnit/TestSuite.h"

#include "Fid/FidExceptFilter.h"
#include "LogApi/Log.h"
#include "Os/OsProcess.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaText/Utf8.h"

#include <cstring>
#include <map>

namespace {

LogFacilityHandle sLog(u"ZamtaUnit");

// Thrown to end a test body after its failure has been reported.
struct TestStopped
{
};

// The result of the test body running on this thread.
constinit thread_local PixTestResult* tRunningResult = nullptr;

// Suite names compare without regard to case.
struct CaseInsensitiveLess
{
    bool operator()(const std::u16string& a, const std::u16string& b) const { return WcsicmpU(a.c_str(), b.c_str()) < 0; }
};

using SuiteMap = std::map<std::u16string, TestSuite*, CaseInsensitiveLess>;

SuiteMap& Registry()
{
    static SuiteMap* registry = new SuiteMap;
    return *registry;
}

// 8-bit UTF-8 text widened into a buffer of units (terminated).
void Widen(const char* text, WChar* out, u32 units)
{
    if (text)
        Utf8ToWchars(out, units, text);
    else
        out[0] = 0;
}

void Fail(const char* file, int line, const WChar* message)
{
    WChar wideFile[512];
    Widen(file, wideFile, 512);
    if (tRunningResult)
        tRunningResult->addFailure(wideFile, line, message);
    throw TestStopped{};
}

int AssertHandler(const char* expression, const char* file, unsigned line)
{
    WChar message[512];
    Widen(expression, message, 512);
    Fail(file, static_cast<int>(line), message);
    return 0;
}

// The collector TestMain runs with.
class MainResult final : public PixTestResult
{
public:
    void startTest(PixTest* test) override
    {
        ++run_;
        running_ = test;
        runningFailed_ = false;
        ZLOG(sLog, 4, u"Running: %s\n", test->getName());
    }

    void addFailure(const WChar* file, int line, const WChar* message) override
    {
        ZLOG(sLog, 1, u"ZamtaUnit test failure in test %s\n%s(%d): %s\n",
             running_ ? running_->getName() : u"(no test running)", file, line, message);
        ++failures_;
        if (running_ && !runningFailed_) {
            runningFailed_ = true;
            ++failedTests_;
        }
    }

    void endTest() override { running_ = nullptr; }

    int run() const { return run_; }
    int failures() const { return failures_; }
    int failedTests() const { return failedTests_; }

private:
    int run_ = 0;
    int failures_ = 0;
    int failedTests_ = 0;
    PixTest* running_ = nullptr;
    bool runningFailed_ = false;
};

}  // namespace

const char* className(const char* typeName)
{
    if (const char* colon = std::strrchr(typeName, ':'))
        return colon + 1;
    const char* space = std::strchr(typeName, '<') ? std::strchr(typeName, ' ') : std::strrchr(typeName, ' ');
    return space ? space + 1 : typeName;
}

const WChar* TestCaseBase::shortName()
{
    if (shortName_.empty()) {
        WChar buf[255];
        SnprintfU(buf, 255, u"%a", className(typeName()));
        shortName_ = buf;
    }
    return shortName_.c_str();
}

const WChar* TestCaseBase::getName()
{
    if (fullName_.empty()) {
        fullName_ = suite_ ? std::u16string(suite_->getName()) + u"." : std::u16string();
        fullName_ += shortName();
    }
    return fullName_.c_str();
}

void TestCaseBase::run(const WChar* patternBegin, const WChar* patternEnd, PixTestResult* result)
{
    for (PixTest* fixture : fixtures())
        fixture->run(patternBegin, patternEnd, result);
}

const WChar* TestFixtureBase::getName()
{
    if (fullName_.empty()) {
        WChar buf[512];
        SnprintfU(buf, 512, u"%s.%a", testCase()->getName(), className(typeName()));
        fullName_ = buf;
    }
    return fullName_.c_str();
}

void TestFixtureBase::run(const WChar*, const WChar*, PixTestResult* result)
{
    result->startTest(this);
    PixTestResult* const outer = tRunningResult;
    tRunningResult = result;
    try {
        body();
    } catch (const TestStopped&) {
    } catch (...) {
        result->addFailure(u"" __FILE__, __LINE__, u"unexpected C++ exception");
    }
    tRunningResult = outer;
    result->endTest();
}

TestSuite* TestSuite::getSuite(const WChar* name)
{
    SuiteMap& registry = Registry();
    const auto found = registry.find(name);
    if (found != registry.end())
        return found->second;
    TestSuite* suite = new TestSuite(name);
    registry.emplace(name, suite);
    return suite;
}

void TestSuite::addTest(const WChar* name, PixTest* test)
{
    entries_.push_back({name, test});
}

void TestSuite::runTests(const WChar* patternBegin, const WChar* patternEnd, PixTestResult* result)
{
    if (patternBegin == patternEnd) {
        for (auto& [name, suite] : Registry())
            suite->run(patternEnd, patternEnd, result);
        return;
    }
    const WChar* dot = patternBegin;
    while (dot != patternEnd && *dot != u'.')
        ++dot;
    const std::u16string suiteName(patternBegin, dot);
    const auto found = Registry().find(suiteName);
    if (found == Registry().end()) {
        const std::u16string message = u"Could not find test suite: " + suiteName;
        result->addFailure(u"" __FILE__, __LINE__, message.c_str());
        return;
    }
    found->second->run(dot == patternEnd ? dot : dot + 1, patternEnd, result);
}

void TestSuite::run(const WChar* patternBegin, const WChar* patternEnd, PixTestResult* result)
{
    const WChar* dot = patternBegin;
    while (dot != patternEnd && *dot != u'.')
        ++dot;
    const std::u16string testPart(patternBegin, dot);
    const WChar* rest = dot == patternEnd ? dot : dot + 1;
    bool matched = false;
    for (const Entry& e : entries_) {
        if (e.name.compare(0, testPart.size(), testPart) == 0) {
            matched = true;
            e.test->run(rest, patternEnd, result);
        }
    }
    if (!matched) {
        const std::u16string message = u"Could not find test: " + testPart;
        result->addFailure(u"" __FILE__, __LINE__, message.c_str());
    }
}

void TestExpectInt(int expected, int actual, const char* file, int line)
{
    if (expected == actual)
        return;
    WChar message[1024];
    SnprintfU(message, 1024, u"Expected: '%d' actual '%d'", expected, actual);
    Fail(file, line, message);
}

void TestExpectString(const WChar* expected, const WChar* actual, const char* file, int line)
{
    const WChar* e = expected ? expected : u"";
    const WChar* a = actual ? actual : u"";
    if (expected && actual && std::u16string_view(e) == std::u16string_view(a))
        return;
    if (!expected && !actual)
        return;
    WChar message[1024];
    SnprintfU(message, 1024, u"Expected: '%s' actual '%s'", e, a);
    Fail(file, line, message);
}

void TestMain(int argc, char** argv)
{
    if (argc < 2 || !argv[1] || argv[1][0] != '-' || (argv[1][1] != 't' && argv[1][1] != 'T'))
        return;
    SetFidAssertHandler(AssertHandler);
    MainResult result;
    const char* pattern8 = argc >= 3 ? argv[2] : std::strlen(argv[1]) > 2 ? argv[1] + 3 : "";
    WChar pattern[512];
    Widen(pattern8, pattern, 512);
    TestSuite::runTests(pattern, pattern + std::char_traits<WChar>::length(pattern), &result);
    ZLOG(sLog, 4, u"Tests Run: %d\n", result.run());
    ZLOG(sLog, 4, u"Succeeded: %d\n", result.run() - result.failedTests());
    if (result.failures() != 0)
        ZLOG(sLog, 4, u"Failed: %d\n", result.failures());
    OsExitProcess(result.failures() != 0 ? 1 : 0);
}
