// Conversation windows that record what they are told, one line per call ("title IM",
// "line 7: hello", ...), made by RecordingCommUiDisplay::Make while a recorder is installed.
#pragma once

#include "CallClient/PixCommUiDisplay.h"
#include "NarrowText.h"

#include <memory>
#include <string>
#include <vector>

class RecordingCommUiDisplay final : public PoxCommUiDisplay, public PixCommUiChatDisplay
{
public:
    // Every window made while a recorder lives; windows stay here after they are deleted.
    struct Recorder
    {
        Recorder() { Current() = this; }
        ~Recorder() { Current() = nullptr; }
        Recorder(const Recorder&) = delete;
        Recorder& operator=(const Recorder&) = delete;
        std::vector<std::unique_ptr<RecordingCommUiDisplay>> windows;
        bool voiceEnabled = true;
        RecordingCommUiDisplay* last() { return windows.empty() ? nullptr : windows.back().get(); }
        // The live window of a group, or null.
        RecordingCommUiDisplay* of(u64 groupId)
        {
            for (auto& w : windows)
                if (w->groupId == groupId && !w->deletedWindow)
                    return w.get();
            return nullptr;
        }
    };
    static Recorder*& Current()
    {
        static Recorder* current = nullptr;
        return current;
    }
    static PoxCommUiDisplay* Make()
    {
        Recorder* r = Current();
        if (r == nullptr)
            return nullptr;
        r->windows.push_back(std::make_unique<RecordingCommUiDisplay>());
        r->windows.back()->recorder = r;
        r->windows.back()->setAllowRefCountedDelete(false);
        return r->windows.back().get();
    }

    // Lines whose text starts with prefix.
    std::vector<std::string> with(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) == 0)
                out.push_back(e);
        return out;
    }

    // RunModeMixIn: the recorder keeps the object; deleting only marks it.
    void deleteMe() override
    {
        deletedWindow = true;
        events.push_back("deleted");
    }
    void startOperating() override { events.push_back("operating"); }

    // PoxCommUiDisplay
    void setEnvironment(PixEnvironment*) override { events.push_back("environment"); }
    void setGroupId(u64 id) override
    {
        groupId = id;
        events.push_back("group " + std::to_string(id));
    }
    void setOwnerDoid(u64 doid) override
    {
        owner = doid;
        events.push_back("owner " + std::to_string(doid));
    }
    void setConversation(PixCommUiConversation* c) override
    {
        conversation = c;
        events.push_back(c != nullptr ? "conversation" : "detached");
    }
    void setWindowName(const WChar* name) override { events.push_back("name " + NarrowText(name)); }
    void setPeopleCaption(int count, const WChar* format, int a, int b) override
    {
        events.push_back("people " + std::to_string(count) + " " + NarrowText(format) + " " + std::to_string(a) + " " +
                         std::to_string(b));
    }
    void setFirstCall(bool first) override { events.push_back(std::string("first ") + (first ? "1" : "0")); }
    void setMaySpeak(bool may) override { events.push_back(std::string("speak ") + (may ? "1" : "0")); }
    void setMayLeave(bool may) override { events.push_back(std::string("leave ") + (may ? "1" : "0")); }
    void setPilotDoid(u64 doid) override { events.push_back("pilot " + std::to_string(doid)); }
    void invited(u64 doid) override { events.push_back("invited " + std::to_string(doid)); }
    void rejected(u64 doid) override { events.push_back("rejected " + std::to_string(doid)); }
    void failed(u64 doid) override { events.push_back("failed " + std::to_string(doid)); }
    void accepted(u64 doid) override { events.push_back("accepted " + std::to_string(doid)); }
    void setCallProperties(const WChar* query) override
    {
        events.push_back("props " + (query != nullptr ? NarrowText(query) : std::string("(null)")));
    }
    void setMode(int mode) override { events.push_back("mode " + std::to_string(mode)); }
    void showHostLeft() override { events.push_back("host left"); }
    PixCommUiChatDisplay* chatDisplay() override { return this; }

    // PixCommUiChatDisplay
    void setTitle(const WChar* t) override
    {
        titleText = t;
        events.push_back("title " + NarrowText(t));
    }
    const WChar* title() override { return titleText.c_str(); }
    void setChatColor(u64 doid, u32 color) override
    {
        events.push_back("color " + std::to_string(doid) + " " + std::to_string(color));
    }
    void statusLine(const WChar* format, u64 doid) override
    {
        events.push_back("status " + std::to_string(doid) + ": " + NarrowText(format));
    }
    void messageLine(const WChar* text, u64 author) override
    {
        events.push_back("line " + std::to_string(author) + ": " + NarrowText(text));
    }
    void rawMessage(u64 sender, const WChar* type, u32 length, const u8*) override
    {
        events.push_back("raw " + std::to_string(sender) + " " + NarrowText(type) + " " + std::to_string(length));
    }
    bool voiceEnabled() override { return recorder != nullptr && recorder->voiceEnabled; }
    void refresh() override { events.push_back("refresh"); }

    Recorder* recorder = nullptr;
    u64 groupId = 0;
    u64 owner = 0;
    PixCommUiConversation* conversation = nullptr;
    std::u16string titleText;
    bool deletedWindow = false;
    std::vector<std::string> events;
};
