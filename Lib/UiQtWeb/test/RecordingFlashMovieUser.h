// A movie host's user that keeps the movie's messages as "command args" lines, and what the movie
// tests share: text conversions and CHECK, which ends a case run in a child with the failed
// condition and the messages its rig's user saw.
#pragma once

#include "UiWin32/Win32Messages.h"
#include "UiWin32/Win32UiFlashMovie.h"

#include "NarrowText.h"

#include <algorithm>
#include <string>
#include <vector>

inline std::string Narrow(const std::u16string& text)
{
    return NarrowText(text.c_str());
}

inline std::u16string Wide(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

class RecordingFlashMovieUser final : public PixUiFlashMovieUser
{
public:
    std::vector<std::string> messages;
    int invalidations = 0;
    void activate() override {}
    void closeWindow(const std::u16string& args) override { messages.push_back("close " + Narrow(args)); }
    void moveWindowBy(int, int) override {}
    void invalidate(const GraPointRect&) override { ++invalidations; }
    void onFlashMessage(const std::u16string& command, const std::u16string& args) override
    {
        messages.push_back(Narrow(command) + " " + Narrow(args));
    }
    bool saw(const std::string& message) const
    {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }
};

// A click of the left button at (x, y) of the movie, with the move before it.
inline void ClickMovie(Win32UiFlashMovie& host, int x, int y)
{
    for (u32 message : {Win32Msg::MouseMove, Win32Msg::LButtonDown, Win32Msg::LButtonUp}) {
        UiEvent event;
        event.nativeMessage = message;
        event.nativeWParam = message == Win32Msg::LButtonDown ? 1 : 0;
        event.nativeLParam = static_cast<u32>((y << 16) | x);
        host.onUiEvent(event);
    }
}

// The messages the rig's user saw, for a failure text.
template <class Rig>
std::string Seen(const Rig& rig)
{
    std::string out = " (messages:";
    for (const std::string& m : rig.user.messages)
        out += " [" + m + "]";
    return out + ")";
}

#define CHECK(condition)                                                                                  \
    do {                                                                                                  \
        if (!(condition))                                                                                 \
            return std::string("line ") + std::to_string(__LINE__) + ": " #condition + Seen(rig);        \
    } while (0)
