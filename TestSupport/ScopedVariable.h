#pragma once

#include "Os/OsEnvironment.h"
#include "Os/OsProcess.h"

#include <string>

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : name_(name)
    {
        const char* old = OsGetenv(name);
        had_ = old != nullptr;
        old_ = had_ ? old : "";
        OsSetenv(name, value);
    }
    ~ScopedVariable()
    {
        if (had_)
            OsSetenv(name_, old_.c_str());
        else
            OsUnsetenv(name_);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};
