// Points XDG_RUNTIME_DIR at a fresh folder only its owner may enter, named after the running test,
// for as long as it lives; then restores the variable and removes the folder.
#pragma once

#include "Os/OsEnvironment.h"
#include "Os/OsTcpPeer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class PrivateRuntimeDir
{
public:
    explicit PrivateRuntimeDir(const std::string& prefix)
    {
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "-" + std::to_string(OsProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(path_);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        old_ = old ? old : "";
        had_ = old != nullptr;
        OsSetenv("XDG_RUNTIME_DIR", path_.c_str());
    }
    ~PrivateRuntimeDir()
    {
        if (had_)
            OsSetenv("XDG_RUNTIME_DIR", old_.c_str());
        else
            OsUnsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
    PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

private:
    std::filesystem::path path_;
    std::string old_;
    bool had_ = false;
};
