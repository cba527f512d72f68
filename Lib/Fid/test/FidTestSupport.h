// Helpers of the domain tests: log capture, scripted dialogs, objects inside a domain.
#pragma once

#include "TestLogCapture.h"

#include "Fid/Fid.h"
#include "Fid/FidExceptFilter.h"
#include "Fid/StdFidImpl.h"
#include "LogApi/Log.h"
#include "Os/OsDialog.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Answers dialogs from a script; counts and keeps what was shown.
class ScriptedDialogs final : public PixOsDialogProvider
{
public:
    ScriptedDialogs() { previous_ = OsSetDialogProvider(this); }
    ~ScriptedDialogs() { OsSetDialogProvider(previous_); }

    OsDialogAnswer show(const char* caption, const char* text, OsDialogButtons buttons) override
    {
        ++shown;
        lastCaption = caption;
        lastText = text;
        lastButtons = buttons;
        if (echo) {
            std::string line = "dialog#" + std::to_string(shown) + " " + caption + "\n" + text + "\n";
            fputs(line.c_str(), stderr);
        }
        return answers.empty() ? OsDialogAnswer::Failed : answers[(shown - 1) % answers.size()];
    }
    bool controlKeyDown() override { return control; }

    std::vector<OsDialogAnswer> answers;
    bool control = false;
    bool echo = false;
    int shown = 0;
    std::string lastCaption;
    std::string lastText;
    OsDialogButtons lastButtons = OsDialogButtons::OkCancel;

private:
    PixOsDialogProvider* previous_;
};

inline std::u16string U16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

inline StdFidImpl* Manager()
{
    FidEnableFidsInThread();
    return FidProcessManager();
}

// A new small domain of the process's manager with a named object of size bytes inside it.
struct TestDomain
{
    explicit TestDomain(const WChar* name, size_t size = 64)
    {
        StdFidImpl* m = Manager();
        FidSystemScope system;
        id = m->newFid(0x100);
        m->setFidName(id, name);
        object = m->allocateIn(id, size);
    }
    unsigned id = 0;
    void* object = nullptr;
};

// Allocations go through the process store during the test (the default store is put back).
class FidStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = Manager();
        previous = DefaultStore();
        SetDefaultStore(PlatformDefaultStore());
    }
    void TearDown() override { SetDefaultStore(previous); }

    StdFidImpl* manager = nullptr;
    PixStore* previous = nullptr;
};
