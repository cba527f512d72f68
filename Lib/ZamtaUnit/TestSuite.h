// Built-in unit-test framework: test cases made of fixtures, registered in named suites and run
// by name from a command line ("-t" runs everything, "-T:Suite.Test" or "-t Suite.Test" a
// selection). Runs log on the facility "ZamtaUnit".
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <string>
#include <vector>

class PixTestResult;

// Anything that can be run as a test.
class PixTest
{
public:
    virtual const WChar* getName() = 0;
    // Runs with the pattern [patternBegin, patternEnd): "test" or "test.rest", empty for all.
    virtual void run(const WChar* patternBegin, const WChar* patternEnd, PixTestResult* result) = 0;

protected:
    ~PixTest() = default;
};

// Collects a run.
class PixTestResult
{
public:
    virtual void startTest(PixTest* test) = 0;
    virtual void addFailure(const WChar* file, int line, const WChar* message) = 0;
    virtual void endTest() = 0;

protected:
    ~PixTestResult() = default;
};

// The class name in an 8-bit run-time type name: the part after the last ':'; without one, after
// the first space when the name holds a '<', else after the last space; else the whole name.
ZAMTA_KERNEL_API const char* className(const char* typeName);

// A test case: a class made of fixtures.
class ZAMTA_KERNEL_API TestCaseBase : public PixTest
{
public:
    const WChar* getName() override;
    // Runs every fixture in order with the same pattern and result.
    void run(const WChar* patternBegin, const WChar* patternEnd, PixTestResult* result) override;

    // Run-time type name of the concrete test case ("class X").
    virtual const char* typeName() = 0;
    // Its fixtures, in order.
    virtual const std::vector<PixTest*>& fixtures() = 0;
    // Preparation and cleaning of the test case, for its own use.
    virtual void setUp() {}
    virtual void tearDown() {}

    // className of the type name, cached.
    const WChar* shortName();
    void setSuite(PixTest* suite) { suite_ = suite; }

protected:
    ~TestCaseBase() = default;

private:
    std::u16string shortName_;
    std::u16string fullName_;
    PixTest* suite_ = nullptr;
};

// One test within a test case.
class ZAMTA_KERNEL_API TestFixtureBase : public PixTest
{
public:
    // The owning test case's name, ".", and className of the fixture's type name; cached.
    const WChar* getName() override;
    // startTest, the body, endTest. A failed expectation ends the body.
    void run(const WChar* patternBegin, const WChar* patternEnd, PixTestResult* result) override;

    virtual PixTest* testCase() = 0;
    virtual const char* typeName() = 0;
    virtual void body() = 0;

protected:
    ~TestFixtureBase() = default;

private:
    std::u16string fullName_;
};

// A named group of tests.
class ZAMTA_KERNEL_API TestSuite : public PixTest
{
public:
    // The registered suite of that name (found without regard to case), made on first request.
    static TestSuite* getSuite(const WChar* name);
    // Runs what the pattern "suite[.test[.rest]]" selects; an empty pattern runs every suite.
    static void runTests(const WChar* patternBegin, const WChar* patternEnd, PixTestResult* result);

    const WChar* name() const { return name_.c_str(); }
    const WChar* getName() override { return name_.c_str(); }
    // Runs every entry whose name starts with the pattern's test part, in registration order.
    void run(const WChar* patternBegin, const WChar* patternEnd, PixTestResult* result) override;
    void addTest(const WChar* name, PixTest* test);

private:
    explicit TestSuite(const WChar* name) : name_(name) {}
    ~TestSuite() = default;

    struct Entry
    {
        std::u16string name;
        PixTest* test;
    };
    std::u16string name_;
    std::vector<Entry> entries_;
};

// Expectations for test bodies: on a mismatch they report "Expected: '...' actual '...'" to the
// running result and end the test.
ZAMTA_KERNEL_API void TestExpectInt(int expected, int actual, const char* file, int line);
ZAMTA_KERNEL_API void TestExpectString(const WChar* expected, const WChar* actual, const char* file, int line);

// Command-line entry: with "-t" or "-T" as the first option runs the selected tests, logs the
// summary and ends the process (status 1 when a test failed, else 0). Otherwise does nothing.
ZAMTA_KERNEL_API void TestMain(int argc, char** argv);
