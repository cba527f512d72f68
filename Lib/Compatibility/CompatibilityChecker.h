// The compatibility checker: runs a compatibility script against the facts of a system
// information gatherer and reads back the problems the script found. The rules live in the
// script; the checker supplies the facts as globals, a few native functions and reads the
// results from globals.
#pragma once

#include "Compatibility/CompatibilityFunctions.h"
#include "Compatibility/CompatibilitySysInfoGatherer.h"
#include "ZamtaBase/ZamtaBase.h"

constexpr int CompatibilityCheckerVersion = 3;

// Results of loadScript.
constexpr int CompatibilityLoadOk = 0;
constexpr int CompatibilityLoadFailed = 1;
constexpr int CompatibilityLoadWrongVersion = 4;

// Results of doCompatibilityCheck.
constexpr int CompatibilityCheckError = 0;
constexpr int CompatibilityCheckPassed = 1;
constexpr int CompatibilityCheckProblems = 2;

class ZAMTA_KERNEL_API CompatibilityProblemInfo
{
public:
    CompatibilityProblemInfo();
    int problemId() const { return problemId_; }
    int area() const { return area_; }
    // 0 for an index outside 0..2.
    int action(int index) const { return index >= 0 && index < 3 ? actions_[index] : 0; }
    const WChar* description() const { return description_; }
    const WChar* details() const { return details_; }

private:
    friend class CompatibilityCheckerImpl;
    int problemId_;
    int area_;
    int actions_[3];
    WChar description_[256];
    WChar details_[1024];
};

class PixCompatibilityProblemList
{
public:
    virtual u32 numProblems() = 0;
    // Null when the index is not below the count.
    virtual const CompatibilityProblemInfo* nthProblem(u32 index) = 0;

protected:
    ~PixCompatibilityProblemList() = default;
};

class PixCompatibilityVersionText
{
public:
    // "%d.%d.%d.%d" of the record, valid until the next call.
    virtual const WChar* format(const CompatibilityVersion& version) = 0;

protected:
    ~PixCompatibilityVersionText() = default;
};

class PoxCompatibilityChecker
{
public:
    virtual int checkerVersion() = 0;
    // The script's gScriptVersion: 0 when at least one number was read, 1 otherwise.
    virtual int scriptVersion(CompatibilityVersion* out) = 0;
    virtual void setSysInfo(PixCompatibilitySysInfo* sysInfo) = 0;
    virtual void setVerifyGraphicsDevice(bool verify) = 0;
    // Runs a script text under a name; CompatibilityLoad*.
    virtual int loadScript(const WChar* name, const char* text, size_t length) = 0;
    // CompatibilityCheck*.
    virtual int doCompatibilityCheck() = 0;
    virtual void clearProblems() = 0;
    virtual PixCompatibilityProblemList* problemList() = 0;
    virtual PixCompatibilityGraphicsDeviceFinder* graphicsDeviceFinder() = 0;
    virtual PixCompatibilityVersionText* versionText() = 0;
    // The text of the last load or call failure ("" when none).
    virtual const WChar* errorText() = 0;
    virtual void release() = 0;

protected:
    ~PoxCompatibilityChecker() = default;
};

// Null when the script state cannot be made.
ZAMTA_KERNEL_API PoxCompatibilityChecker* NewCompatibilityChecker();

class PoxCompatibilityKeywordList
{
public:
    // An empty list or one starting with '*' matches anything; otherwise every comma-separated
    // keyword must occur in the text's first 1023 units.
    virtual bool matches(const WChar* text) = 0;
    virtual void release() = 0;

protected:
    ~PoxCompatibilityKeywordList() = default;
};

ZAMTA_KERNEL_API PoxCompatibilityKeywordList* NewCompatibilityKeywordList(const WChar* keywords);
