// The "appKeys" table (or the whole table) of a configuration file shipped under Resources/, run as
// the root runs it.
#pragma once

#include "Animob/AnimobAconf.h"
#include "ScriptConfigTable.h"
#include "ZamtaTestDataDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

class ShippedAconfKeys
{
public:
    ShippedAconfKeys()
    {
        store_ = NewHashingEnvironment();
        engine_ = NewScriptLuaEngine1();
        engine_->setEnvironment(store_->environment());
        engine_->setRunMode(RunModeOperating);
    }
    ~ShippedAconfKeys()
    {
        engine_->deleteMe();
        store_->deleteMe();
    }
    ShippedAconfKeys(const ShippedAconfKeys&) = delete;
    ShippedAconfKeys& operator=(const ShippedAconfKeys&) = delete;

    // testDataDir: the module's ZAMTA_TEST_DATA_DIR ("<checkout>/Lib/<Module>/test/data");
    // name: the file below Resources/. Nil when the file is missing or does not run.
    ScriptValue appKeys(const std::string& testDataDir, const std::string& name)
    {
        const ScriptValue whole = table(testDataDir, name);
        return whole.isTable() ? whole["appKeys"] : ScriptValue();
    }
    ScriptValue table(const std::string& testDataDir, const std::string& name)
    {
        AnimobAconfRun run = RunAnimobAconf(engine_, text(testDataDir, name), kAnimobDefaultAconfBudget);
        EXPECT_TRUE(run.ok) << run.error;
        return run.ok ? run.table : ScriptValue();
    }

    // The file's text; empty (and a failure) when it is missing.
    static std::string text(const std::string& testDataDir, const std::string& name)
    {
        const std::string path = testDataDir.substr(0, testDataDir.rfind("Lib/")) + "Resources/" + name;
        std::ifstream in(path, std::ios::binary);
        EXPECT_TRUE(in.good()) << path;
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Each of the keys is a number in the table, equal to its value in named, or to otherwise
    // when named does not hold it.
    static void expectKeysAt(const ScriptValue& table, const std::vector<std::u16string>& keys,
                             const std::map<std::u16string, double>& named, double otherwise)
    {
        for (const std::u16string& key : keys) {
            const std::string ascii(key.begin(), key.end());
            const ScriptValue v = table[ascii.c_str()];
            ASSERT_TRUE(v.isNumber()) << ascii << " is not in the file";
            const auto it = named.find(key);
            EXPECT_EQ(static_cast<double>(v), it != named.end() ? it->second : otherwise) << ascii;
        }
    }

private:
    PoxHashingEnvironment* store_ = nullptr;
    PoxScriptLuaEngine1* engine_ = nullptr;
};
