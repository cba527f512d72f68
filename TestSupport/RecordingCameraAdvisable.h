// A camera that records what its controlling advisor asks of it, as lines of text, and follows
// the asks as a plain camera would: setPos moves it, a cut moves it to the ideal position, and the
// focus follows the ideal focus at once.
#pragma once

#include "Camera/PixCameraAdvisor.h"

#include <cstdio>
#include <string>
#include <vector>

class RecordingCameraAdvisable final : public PixCameraAdvisable
{
public:
    static std::string Text(const Triple& t)
    {
        char b[96];
        std::snprintf(b, sizeof b, "%.4f %.4f %.4f", t.x(), t.y(), t.z());
        return b;
    }
    static std::string Text(double d)
    {
        char b[48];
        std::snprintf(b, sizeof b, "%.4f", d);
        return b;
    }

    PixCameraAdvisorManager* advisorManager() override { return manager; }
    void setUserControlsEnabled(PixCameraAdvisor* a, bool) override { add(a, "setUserControlsEnabled"); }
    void setUserControlsDisplayed(PixCameraAdvisor* a, bool) override { add(a, "setUserControlsDisplayed"); }
    void setFocusPullTightness(PixCameraAdvisor* a, double t) override { add(a, "setFocusPullTightness " + Text(t)); }
    void setPitchFocusTightness(PixCameraAdvisor* a, double) override { add(a, "setPitchFocusTightness"); }
    void setUserControlledPitchFocusTightness(PixCameraAdvisor* a, bool) override { add(a, "setUserControlledPitchFocusTightness"); }
    void setPositionPullTightness(PixCameraAdvisor* a, double t) override { add(a, "setPositionPullTightness " + Text(t)); }
    void setFovTightness(PixCameraAdvisor* a, double t) override { add(a, "setFovTightness " + Text(t)); }
    void setTightnessTightness(PixCameraAdvisor* a, double t) override { add(a, "setTightnessTightness " + Text(t)); }
    void setDesiredFov(PixCameraAdvisor* a, double degrees) override
    {
        desiredFov = degrees;
        add(a, "setDesiredFov " + Text(degrees));
    }
    void setDesiredOrthographicWidth(PixCameraAdvisor* a, double) override { add(a, "setDesiredOrthographicWidth"); }
    void setDesiredProjectionType(PixCameraAdvisor* a, int) override { add(a, "setDesiredProjectionType"); }
    void setVisibilityEnsurerEnabled(PixCameraAdvisor* a, bool) override { add(a, "setVisibilityEnsurerEnabled"); }
    void setMinNearDistance(PixCameraAdvisor* a, double, bool) override { add(a, "setMinNearDistance"); }
    void setVisibilityEnsurerMode(PixCameraAdvisor* a, int) override { add(a, "setVisibilityEnsurerMode"); }
    void setVisibilityTightenToPos(PixCameraAdvisor* a, const Triple&) override { add(a, "setVisibilityTightenToPos"); }
    void setCameraMode(PixCameraAdvisor* a, int mode) override { add(a, "setCameraMode " + std::to_string(mode)); }
    void setUpBackDistance(PixCameraAdvisor* a, double, double) override { add(a, "setUpBackDistance"); }
    void setSubjectPos(PixCameraAdvisor* a, const Triple& p) override
    {
        subjectPos = p;
        add(a, "setSubjectPos");
    }
    void setSubjectOri(PixCameraAdvisor* a, const FastOri& o) override
    {
        subjectOri = o;
        add(a, "setSubjectOri");
    }
    void setUp(PixCameraAdvisor* a, const Triple&) override { add(a, "setUp"); }
    void setIdealPos(PixCameraAdvisor* a, const Triple& p) override
    {
        idealPos = p;
        add(a, "setIdealPos " + Text(p));
    }
    void setIdealFocusPos(PixCameraAdvisor* a, const Triple& p) override
    {
        idealFocus = p;
        focus = p;
        add(a, "setIdealFocusPos " + Text(p));
    }
    void setMaximumVelocity(PixCameraAdvisor* a, double v) override { add(a, "setMaximumVelocity " + Text(v)); }
    void setPos(PixCameraAdvisor* a, const Triple& p) override
    {
        position = p;
        add(a, "setPos " + Text(p));
    }
    void setOri(PixCameraAdvisor* a, const FastOri& o) override
    {
        orientation = o;
        add(a, "setOri");
    }
    void setFocusPos(PixCameraAdvisor* a, const Triple& p) override
    {
        focus = p;
        add(a, "setFocusPos " + Text(p));
    }
    void setSubjectNonclipRadius(PixCameraAdvisor* a, double r) override { add(a, "setSubjectNonclipRadius " + Text(r)); }
    double subjectNonclipRadius(PixCameraAdvisor*) override { return 0.0; }
    void jolt(PixCameraAdvisor* a, double) override { add(a, "jolt"); }
    void joltAdvanced(PixCameraAdvisor* a, double, double, double) override { add(a, "joltAdvanced"); }
    Triple pos() override { return position; }
    FastOri ori() override { return orientation; }
    Triple focusPos() override { return focus; }
    double fov() override { return desiredFov; }
    double orthographicWidth() override { return 0.0; }
    int projectionType() override { return 0; }
    void cutToIdealPosOri(PixCameraAdvisor* a) override
    {
        position = idealPos;
        add(a, "cutToIdealPosOri");
    }
    void setAutomaticTeleportDistance(PixCameraAdvisor* a, double) override { add(a, "setAutomaticTeleportDistance"); }
    void zeroOutCameraTightnesses(PixCameraAdvisor* a) override { add(a, "zeroOutCameraTightnesses"); }
    void setSubjectPitchThreshold(PixCameraAdvisor*, double) override {}
    void setSubjectPitchSpeedMax(PixCameraAdvisor*, double) override {}
    void setSubjectPitchSlope(PixCameraAdvisor*, double) override {}
    void setSubjectPitchSensitivity(PixCameraAdvisor*, double) override {}
    void setSubjectPosUpThreshold(PixCameraAdvisor*, double) override {}
    void setSubjectPosUpSpeedMax(PixCameraAdvisor*, double) override {}
    void setSubjectPosUpSlope(PixCameraAdvisor*, double) override {}
    void setSubjectPosUpSensitivity(PixCameraAdvisor*, double) override {}

    // The lines that start with prefix.
    std::vector<std::string> only(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    std::vector<std::string> calls;
    // The advisor manager the camera names; none by default.
    PixCameraAdvisorManager* manager = nullptr;
    Triple subjectPos{0, 0, 0};
    FastOri subjectOri = FastOri::identity();
    std::vector<PixCameraAdvisor*> callers;
    Triple position{0, 0, 0};
    Triple idealPos{0, 0, 0};
    Triple focus{0, 0, 0};
    Triple idealFocus{0, 0, 0};
    FastOri orientation{0, 0, 0, 1};
    double desiredFov = 0.0;

private:
    void add(PixCameraAdvisor* advisor, std::string line)
    {
        callers.push_back(advisor);
        calls.push_back(std::move(line));
    }
};
