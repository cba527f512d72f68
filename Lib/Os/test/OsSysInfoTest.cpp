#include "Os/OsSysInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// A machine root of the test's own, removed afterwards.
class FixtureRoot
{
public:
    FixtureRoot() : root_(fs::temp_directory_path() / ("sys-info-" + std::to_string(std::random_device{}()))) {}
    ~FixtureRoot()
    {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    void write(const std::string& relative, const std::string& text) const
    {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    std::string path() const { return root_.string(); }

private:
    fs::path root_;
};

TEST(OsKernelKeepsTimeStampCounter, FollowsTheKernelsListOfClockSources)
{
    struct Case
    {
        const char* available;  // null: no such file
        bool kept;
    };
    const Case cases[] = {
        {"tsc hpet acpi_pm \n", true},
        {"kvm-clock tsc \n", true},
        {"kvm-clock \n", false},          // marked unstable: dropped from the list
        {"tsc-early kvm-clock \n", false},  // only the early boot stand-in
        {"hpet acpi_pm\n", false},
        {nullptr, true},  // nothing to go by: the processor's own word stands
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available ? c.available : "(none)");
        FixtureRoot root;
        if (c.available != nullptr)
            root.write("sys/devices/system/clocksource/clocksource0/available_clocksource", c.available);
        EXPECT_EQ(c.kept, OsKernelKeepsTimeStampCounter(root.path()));
    }
}

}  // namespace
