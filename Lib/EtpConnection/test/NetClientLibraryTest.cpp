// The network library keeps every module whole: the log facility that each module's static
// initialisers register exists as soon as the library is loaded, before any of its code runs.
#include "LogApi/Log.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

extern "C" int ZamtaNetClientEntry(void* module, unsigned notification, void* reserved);
extern "C" int ZamtaNetClientLink(int a, int b);

namespace {

std::set<std::string> RegisteredFacilities()
{
    std::set<std::string> names;
    PixLogService* log = LogManager();
    for (PixLogFacility* f = log->firstFacility(); f; f = log->nextFacility(f)) {
        std::string name;
        for (const WChar* p = f->name(); *p; ++p)
            name += static_cast<char>(*p);
        names.insert(name);
    }
    return names;
}

TEST(NetClientLibraryTest, EveryModulesStaticRegistrationIsPresent)
{
    // One facility per module that registers any (AccCommon and ListingCommon register none).
    const std::pair<const char*, const char*> modules[] = {
        {"AccMessage", "AccMessage"},       {"AvManClient", "AvManClient"},   {"AvManSession", "AvManSession"},
        {"CallMessage", "CallMessage"},     {"Counters", "Counters"},         {"Dira", "Dira"},
        {"Dns", "Dns"},                     {"DobCluster", "DobCluster"},     {"Editor", "Editor"},
        {"EtpConnection", "EtpConnection"}, {"Fiber", "FiberDriver"},         {"GroupMessage", "GroupMessage"},
        {"Html", "Html"},                   {"Http", "Http"},                 {"ImCommon", "ImCommon"},
        {"OidpropCommon", "OidpropCommon"}, {"PobMessage", "PobMessage"},     {"Popen", "Popen"},
        {"ProfilesCommon", "ProfilesCommon"}, {"RemoteTfs", "DownloadTfs"},   {"Sec", "Sec"},
        {"SslManager", "ssl"},              {"TerrainCoord", "TerrainCoord"}, {"Tfs", "PipeTfs"},
        {"Tns", "Tns"},                     {"TradeCommon", "TradeCommon"},   {"Url", "Url"},
        {"WhosOnlineMessage", "WhosOnlineMessage"},
    };
    const std::set<std::string> present = RegisteredFacilities();
    for (const auto& [module, facility] : modules)
        EXPECT_TRUE(present.count(facility)) << module << " lost its facility \"" << facility << "\"";
}

TEST(NetClientLibraryTest, EntryAcceptsEveryNotification)
{
    for (unsigned notification = 0; notification < 4; ++notification)
        EXPECT_EQ(ZamtaNetClientEntry(nullptr, notification, nullptr), 1);
    EXPECT_EQ(ZamtaNetClientLink(2, 5), 17);
}

}  // namespace
