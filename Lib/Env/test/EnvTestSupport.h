// Helpers of the environment tests: a store made inside a temporary current folder, a dump
// writer that keeps its tables, and text conversions.
#pragma once

#include "Env/PixEnvDumpService.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "ZamtaCore/StringId.h"
#include "LogApi/Log.h"
#include "Zamta/test/TempTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

inline StringId Id(const std::u16string& text)
{
    return GetStringId(text.c_str(), static_cast<int>(text.size()));
}

inline std::u16string Text(const StringId& id)
{
    return id.chars() ? std::u16string(id.chars()) : std::u16string();
}

inline std::u16string Wide(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

// Collects the lines of the environment's log facility written while it is alive.
class EnvLog final : public PixLogCapture
{
public:
    struct Line
    {
        int priority;
        std::u16string message;
    };

    EnvLog() { previous_ = LogSetCapture(this); }
    ~EnvLog() { LogSetCapture(previous_); }
    EnvLog(const EnvLog&) = delete;
    EnvLog& operator=(const EnvLog&) = delete;

    void onLogLine(const WChar* facility, int priority, const WChar* message) override
    {
        if (std::u16string(facility) == u"Env")
            lines.push_back({priority, message});
    }

    bool has(const std::u16string& message, int priority = -1) const
    {
        for (const Line& l : lines)
            if (l.message == message && (priority < 0 || l.priority == priority))
                return true;
        return false;
    }

    std::vector<Line> lines;

private:
    PixLogCapture* previous_;
};

// Each test runs in its own temporary current folder, so that the environment file is its own.
class EnvStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(tree_.root());
    }
    void TearDown() override
    {
        for (PoxHashingEnvironment* store : stores_)
            store->deleteMe();
        std::filesystem::current_path(previous_);
    }

    // A new store (released at the end of the test).
    PoxHashingEnvironment* newStore()
    {
        PoxHashingEnvironment* store = NewHashingEnvironment();
        stores_.push_back(store);
        return store;
    }
    PixEnvironment* newEnv() { return newStore()->environment(); }
    // A store holding no variable at all (not even its dump service).
    PixEnvironment* newEmptyEnv()
    {
        PoxHashingEnvironment* store = newStore();
        store->setRunMode(RunModeFrozen);
        store->setRunMode(RunModeOperating);
        return store->environment();
    }
    // Keeps a store made elsewhere (by clone) for release.
    void adopt(PoxHashingEnvironment* store) { stores_.push_back(store); }

    void writeEnvFile(const std::string& content) { tree_.file("resources/envtestfile.txt", content); }
    std::string readEnvFile() const { return tree_.read("resources/envtestfile.txt"); }

    TempTree tree_;

private:
    std::filesystem::path previous_;
    std::vector<PoxHashingEnvironment*> stores_;
};

// A watcher that ignores what it is told.
class QuietWatcher final : public PixEnvVariableWatcher
{
public:
    void onStringVariableChanged(PixEnvironment*, const StringId&, const StringId&) override {}
    void onVariableChanged(PixEnvironment*, const StringId&, void*) override {}
    void onIntegerVariableChanged(PixEnvironment*, const StringId&, u64) override {}
    void onDoubleVariableChanged(PixEnvironment*, const StringId&, double) override {}
};

// Keeps every table it is given.
class TableWriter final : public PixEnvDumpWriter
{
public:
    using Row = std::vector<std::u16string>;

    void header(const WChar* const* cells, int count) override
    {
        ++headers;
        head = collect(cells, count);
    }
    void row(const WChar* const* cells, int count) override { rows.push_back(collect(cells, count)); }

    // The row whose first cell is name; empty when none.
    Row rowOf(const std::u16string& name) const
    {
        for (const Row& r : rows)
            if (!r.empty() && r[0] == name)
                return r;
        return {};
    }

    int headers = 0;
    Row head;
    std::vector<Row> rows;

private:
    static Row collect(const WChar* const* cells, int count)
    {
        Row r;
        for (int i = 0; i < count; ++i)
            r.push_back(cells[i]);
        return r;
    }
};
