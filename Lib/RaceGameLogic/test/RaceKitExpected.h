// The expected bytes of a case from data/RaceKitBlocks.txt, written by test/race_blocks_model.py.
#pragma once

#include "ZamtaBase/ZamtaBase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

// Scans whitespace-separated pairs of name and hex digits from the start on each call and returns
// the first match. A file that cannot be opened ends like an unknown name: a recorded failure and
// an empty vector.
inline std::vector<u8> RaceKitExpectedBytes(const std::string& name)
{
    std::ifstream in(std::string(ZAMTA_TEST_DATA_DIR) + "/RaceKitBlocks.txt");
    std::string key, hex;
    while (in >> key >> hex) {
        if (key != name)
            continue;
        std::vector<u8> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<u8>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        return bytes;
    }
    ADD_FAILURE() << "no case " << name;
    return {};
}
