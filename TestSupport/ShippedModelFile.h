// A file shipped under Resources/ as the checkout holds it, the model a shipped configuration file
// names, and the check that a shipped model is the one a test writes with the model writer
// (ZAMTA_UPDATE_GOLDENS=1 rewrites the file first) and reads back as the loader reads it.
#pragma once

#include "Som/SomModelFile.h"

#include "ShippedAconfKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// testDataDir: the module's ZAMTA_TEST_DATA_DIR ("<checkout>/Lib/<Module>/test/data"); name: the
// file below Resources/.
inline std::string ShippedResourcePath(const std::string& testDataDir, const std::string& name)
{
    return testDataDir.substr(0, testDataDir.rfind("Lib/")) + "Resources/" + name;
}

// The file's bytes; empty when it is missing.
inline std::string ShippedResource(const std::string& testDataDir, const std::string& name)
{
    std::ifstream in(ShippedResourcePath(testDataDir, name), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The configuration file's "object.appearance.modelName", empty when it names none.
inline std::u16string ShippedModelName(const std::string& testDataDir, const std::string& aconfName)
{
    ShippedAconfKeys file;
    const ScriptValue table = file.table(testDataDir, aconfName);
    const ScriptValue object = table.isTable() ? table["object"] : ScriptValue();
    const ScriptValue appearance = object.isTable() ? object["appearance"] : ScriptValue();
    const ScriptValue name = appearance.isTable() ? appearance["modelName"] : ScriptValue();
    return name.isString() ? std::u16string(static_cast<const WChar*>(name)) : std::u16string();
}

// The model file below Resources/ holds the written bytes; *out (when given) is the file read back,
// pointing into *bytes.
inline void ExpectShippedModel(const std::string& testDataDir, const std::string& name, const std::string& written,
                               std::string* bytes = nullptr, SomModelFile* out = nullptr)
{
    ASSERT_FALSE(written.empty()) << name;
    const char* update = std::getenv("ZAMTA_UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1")
        std::ofstream(ShippedResourcePath(testDataDir, name), std::ios::binary) << written;
    const std::string shipped = ShippedResource(testDataDir, name);
    EXPECT_EQ(shipped, written) << name;
    if (bytes == nullptr || out == nullptr)
        return;
    *bytes = shipped;
    std::string why;
    EXPECT_TRUE(SomReadModelFile(reinterpret_cast<const u8*>(bytes->data()), static_cast<u32>(bytes->size()), out, &why))
        << name << ": " << why;
}
