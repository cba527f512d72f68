// A script engine of its own for tests that hand a product a configuration table written as a
// script expression.
#pragma once

#include "Env/PoxHashingEnvironment.h"
#include "Script/PixScriptEngine.h"
#include "Script/PoxScriptLuaEngine1.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/StringId.h"

#include <gtest/gtest.h>

#include <string>

class ScriptConfigTable
{
public:
    ScriptConfigTable()
    {
        store_ = NewHashingEnvironment();
        engine_ = NewScriptLuaEngine1();
        engine_->setEnvironment(store_->environment());
        engine_->setName(StringId(u"ScriptConfigTable"));
        engine_->setRunMode(RunModeOperating);
    }
    ~ScriptConfigTable()
    {
        engine_->deleteMe();
        store_->deleteMe();
    }
    ScriptConfigTable(const ScriptConfigTable&) = delete;
    ScriptConfigTable& operator=(const ScriptConfigTable&) = delete;

    // The value of the expression (a table constructor for a configuration).
    ScriptValue make(const std::string& expression)
    {
        ScriptValue out;
        const std::string code = "return " + expression;
        EXPECT_EQ(engine_->myScriptEngine()->runBufferWithResult(&out, code.c_str(), 0, "config"), 0) << expression;
        return out;
    }

private:
    PoxHashingEnvironment* store_ = nullptr;
    PoxScriptLuaEngine1* engine_ = nullptr;
};
