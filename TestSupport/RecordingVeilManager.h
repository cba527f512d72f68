// A loading-veil manager whose requests record how they were set up and whether they were started.
#pragma once

#include "AppApi/PixGuiManVeilManager.h"
#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaRequestApi/Request.h"

#include <memory>
#include <string>
#include <vector>

// Hands out veil requests that it goes on owning, so a test can read back what its caller set up.
// newVeilRequest appends a Veil and returns a bare pointer to it; the setters store their
// arguments there, and startRequest and cancelRequest raise the flags that veilActive scans. No
// clock runs here: a started veil counts as active until it is cancelled, whatever times it was
// given.
class RecordingVeilManager final : public PixGuiManVeilManager
{
public:
    struct Veil final : PixGuiManVeilRequest, PixRequest
    {
        void setFadeInTime(double s) override { fadeIn = s; }
        void setFadeOutTime(double s) override { fadeOut = s; }
        void setMaxTime(double s) override { maxTime = s; }
        void setUntilViewerReady() override { untilReady = true; }
        void setMinMaxTimeUntilViewerReady(double a, double b) override
        {
            minimum = a;
            maximum = b;
            viewerDriven = true;
        }
        void setMinTimeUntilViewerReady(double a) override
        {
            minimum = a;
            viewerDriven = true;
        }
        void setMaxTimeUntilViewerReady(double b) override
        {
            maximum = b;
            viewerDriven = true;
        }
        void setIndefinite() override { indefinite = true; }
        void setRequester(PixRequester* r) override { requester = r; }
        // Assigning a null pointer to a u16string is undefined, so null characters are stored as
        // an empty string, which reads the same as a URL never set.
        void setUrl(const StringId& u) override { url = u.chars() != nullptr ? u.chars() : u""; }
        void setSecondUrl(const StringId& u) override { secondUrl = u.chars() != nullptr ? u.chars() : u""; }
        void setQuery(const PoxHttpQuery*) override { queried = true; }
        void setViewPosition(const Triple& p) override
        {
            position = p;
            positioned = true;
        }
        // The Veil implements both interfaces, so calls through either pointer land in the same
        // record.
        PixRequest* request() override { return this; }
        void setUntilViewerReadyAgain() override { untilReady = true; }
        void startRequest() override { started = true; }
        void cancelRequest() override { cancelled = true; }

        // -1 marks a time never set: setMinTimeUntilViewerReady(2) leaves minimum at 2 and maximum
        // at -1.
        double fadeIn = -1, fadeOut = -1, minimum = -1, maximum = -1, maxTime = -1;
        bool untilReady = false, indefinite = false, queried = false;
        // Set by the three operations that give limits and lift when the viewer is ready.
        bool viewerDriven = false;
        PixRequester* requester = nullptr;
        std::u16string url, secondUrl;
        Triple position{0, 0, 0};
        bool positioned = false;
        bool started = false, cancelled = false;
    };

    PixGuiManVeilRequest* newVeilRequest() override
    {
        veils.push_back(std::make_unique<Veil>());
        return veils.back().get();
    }
    bool veilActive() override
    {
        for (const auto& v : veils)
            if (v->started && !v->cancelled)
                return true;
        return false;
    }
    void extendVeil(double seconds) override { extensions.push_back(seconds); }
    void fadeWhenViewerReady() override { ++fades; }

    // Held by pointer so that each Veil keeps its address when the vector grows and earlier
    // requests stay valid.
    std::vector<std::unique_ptr<Veil>> veils;
    std::vector<double> extensions;
    int fades = 0;
};
