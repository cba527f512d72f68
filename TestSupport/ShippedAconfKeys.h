// The "appKeys" table (or the whole table) of a configuration file shipped under Resources/, run as
// the root runs it.
#pragma once

#include "Animob/AnimobAconf.h"
#include "ScriptConfigTable.h"
#include "ZamtaTestDataDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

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
        const std::string path = testDataDir.substr(0, testDataDir.rfind("Lib/")) + "Resources/" + name;
        std::ifstream in(path, std::ios::binary);
        EXPECT_TRUE(in.good()) << path;
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        AnimobAconfRun run = RunAnimobAconf(engine_, text, kAnimobDefaultAconfBudget);
        EXPECT_TRUE(run.ok) << run.error;
        return run.ok ? run.table : ScriptValue();
    }

private:
    PoxHashingEnvironment* store_ = nullptr;
    PoxScriptLuaEngine1* engine_ = nullptr;
};
