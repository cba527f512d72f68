// A fiber for calling waiting bindings without a scheduler: its waits end at once, its failure text
// is the test's, and the errors posted to it are recorded.
#pragma once

#include "FiberApi/PixFiber.h"
#include "ZamtaText/Name.h"

#include <string>
#include <vector>

class PostingFiber final : public PixFiber
{
public:
    PixTodo* newTodo(StringId) override { return nullptr; }
    WaitResult yield() override { return WaitResultCompleted; }
    Name lastError(int* code) override
    {
        if (code != nullptr) *code = 7;
        Name n;
        n.sprintf(u"%s", failure.c_str());
        return n;
    }
    void postError(const WChar* text, int) override { posted.emplace_back(text != nullptr ? text : u""); }
    void clearError() override {}
    void logAndClearError(const WChar*) override {}
    int status() override { return 0; }
    WaitResult startWait(PixTaskRequest*, FiberSwitch*) override { return WaitResultCompleted; }
    WaitResult endWait() override { return WaitResultCompleted; }

    std::u16string failure = u"the wait failed";
    std::vector<std::u16string> posted;
};
