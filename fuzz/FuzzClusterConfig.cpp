// The cluster configuration reader on arbitrary file contents.
#include "DobCluster/DobClusterConfig.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built once per process; later inputs reuse the directory and overwrite the same file.
    static const std::string dir = [] {
        const auto d = std::filesystem::temp_directory_path() / "zamta-fuzz-clusterconf";
        std::filesystem::create_directories(d);
        return d.string();
    }();
    // Mode "wb" truncates, so a 3-byte input after a 10-byte one leaves 3 bytes.
    FILE* f = std::fopen((dir + "/clusterconf.dob").c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes before the config opens the file.
    std::fclose(f);
    DobClusterConfig config;
    config.setConfigDirectory(std::u16string(dir.begin(), dir.end()).c_str());
    config.readConfigFile(false);
    // Same object again, so this read starts from what the first left.
    config.readConfigFile(true);
    int length = 0;
    config.clusterKey(&length);
    return 0;
}
