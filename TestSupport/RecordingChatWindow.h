// A chat-history window that records what the chat manager does with it, and its factory.
#pragma once

#include "Acc/PixAccManager.h"
#include "NarrowText.h"

#include <memory>
#include <string>
#include <vector>

struct RecordingChatWindow final : PixAccChatWindow
{
    void setEnvironment(PixEnvironment*) override { calls.push_back("environment"); }
    void setGroupId(u64 id) override { calls.push_back("group " + std::to_string(id)); }
    void setPilotDoid(u64 doid) override { calls.push_back("pilot " + std::to_string(doid)); }
    void setUser(PixAccChatWindowUser* u) override
    {
        user = u;
        calls.push_back("user");
    }
    void setPartner(u64 doid) override { calls.push_back("partner " + std::to_string(doid)); }
    void setVisible(bool v) override
    {
        visible = v;
        calls.push_back(v ? "show" : "hide");
    }
    bool isVisible() override { return visible; }
    void setMode(int mode) override { calls.push_back("mode " + std::to_string(mode)); }
    void setWindowName(const WChar* name) override { calls.push_back("name " + NarrowText(name)); }
    void setRunMode(int mode) override { calls.push_back("run " + std::to_string(mode)); }
    void setTitle(const WChar* title) override { calls.push_back("title " + NarrowText(title)); }
    void addMember(u64 doid) override { calls.push_back("member+ " + std::to_string(doid)); }
    void removeMember(u64 doid) override { calls.push_back("member- " + std::to_string(doid)); }
    void addMessage(u64 author, const WChar* line) override
    {
        calls.push_back("line " + std::to_string(author) + " " + NarrowText(line));
    }
    void partnerColourChanged(u64 doid, u32 rgb) override
    {
        calls.push_back("colour " + std::to_string(doid) + " " + std::to_string(rgb));
    }
    void step() override { ++steps; }
    void deleteMe() override { deleted = true; }

    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
    PixAccChatWindowUser* user = nullptr;
    bool visible = false;
    bool deleted = false;
    int steps = 0;
    std::vector<std::string> calls;
};

// Hands out recording windows; keeps every one it made.
struct RecordingChatWindowFactory final : PixAccChatWindowFactory
{
    PixAccChatWindow* newAccChatWindow() override
    {
        windows.push_back(std::make_unique<RecordingChatWindow>());
        return windows.back().get();
    }
    RecordingChatWindow* last() { return windows.empty() ? nullptr : windows.back().get(); }
    std::vector<std::unique_ptr<RecordingChatWindow>> windows;
};
