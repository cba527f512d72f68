// A focus ring published in an environment, with a first user standing for the chat balloons as
// its home ("balloons gained" / "balloons lost" recorded into the lines given).
#pragma once

#include "Env/PixEnvironment.h"
#include "InZamta/InZamtaFocusRing.h"
#include "UnicodeApi/StdlibU.h"

#include <string>
#include <vector>

// Sets up a ring whose home user writes its focus changes into the caller's vector, held by
// reference, so that vector must outlive the ring. Construction runs the ring, publishes it and
// then registers the user; destruction starts by withdrawing the variable.
struct RecordingFocusUser final : PixInZamtaFocusUser
{
    explicit RecordingFocusUser(std::vector<std::string>& e) : events(e) {}
    void focusUserName(WChar* buffer) override { SnprintfU(buffer, InZamtaFocusUserNameLength, u"%s", u"balloons"); }
    void onFocusGained() override { events.push_back("balloons gained"); }
    void onFocusLost() override { events.push_back("balloons lost"); }
    std::vector<std::string>& events;
};

struct PublishedFocusRing
{
    PublishedFocusRing(PixEnvironment* e, std::vector<std::string>& events) : env(e), home(events)
    {
        ring->setRunMode(RunModeOperating);
        env->setVariable(InZamtaFocusRingEnvName(), ring->focusRing(), true);
        ring->focusRing()->addFocusUser(&home);
        ring->focusRing()->setHomeFocusUser(&home);
    }
    ~PublishedFocusRing()
    {
        // Cleared first, so that a lookup in the environment can't find a ring that is being shut
        // down. The home member is destroyed only after this body has finished.
        env->setVariable(InZamtaFocusRingEnvName(), nullptr, true);
        ring->setRunMode(RunModeFrozen);
        ring->deleteMe();
    }
    // A copy would call deleteMe a second time on the same ring.
    PublishedFocusRing(const PublishedFocusRing&) = delete;
    PublishedFocusRing& operator=(const PublishedFocusRing&) = delete;
    PixInZamtaFocusRing* face() { return ring->focusRing(); }

    PixEnvironment* env;
    InZamtaFocusRing* ring = NewInZamtaFocusRing();
    RecordingFocusUser home;
};
