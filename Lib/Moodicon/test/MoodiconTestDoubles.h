// Recording effect objects for the mood icon tests: billboards that load at once and record what
// they show, and sparkle trails that record their trails.
#pragma once

#include "Fx/PiFxAnimatedTexture.h"
#include "Fx/PiFxSparklingTrails.h"

#include <string>
#include <vector>

// Lets the mood icon tests inspect effect objects after those objects have deleted themselves.
// Each billboard keeps just an index into one static list of logs, and its setters write through
// that index, so the records outlive the billboards. The factory functions are static and take no
// arguments; a test reads the results back from the log list or from the pointer to the newest
// trails object. The log list is never emptied here, so a test has to look at the entries it added
// itself or clear the list while no billboard is alive.
struct BillboardLog
{
    std::u16string name;
    double width = 0, height = 0;
    bool faceScreen = false;
    bool mirrored = false;
    bool playing = false;
    bool deleted = false;
    Triple position{0, 0, 0};
    std::vector<int> alphas;
    ViewerSubviewableDescNode* record = nullptr;
};

class RecordingBillboard final : public PiFxAnimatedTexture
{
public:
    // The list is a function-local static, so it exists from the first call on, whichever test
    // gets there first.
    static std::vector<BillboardLog>& logs()
    {
        static std::vector<BillboardLog> all;
        return all;
    }
    static PiFxAnimatedTexture* make()
    {
        // The entry must be added before the index is taken: with two logs already there, the new
        // one makes the size 3 and the billboard gets index 2.
        logs().emplace_back();
        return new RecordingBillboard(logs().size() - 1);
    }
    explicit RecordingBillboard(size_t index) : index_(index) {}
    // Looked up afresh on each call, because a later make can grow the vector and move its
    // entries; a stored reference would then dangle, while the index stays right.
    BillboardLog& log() { return logs()[index_]; }

    void setSubviewableDesc(ViewerSubviewableDescNode* record) override { log().record = record; }
    void setRenderSettings(const RenderSettingsBlock&) override {}
    void setAnimation(const StringId& name, u32, u32, u32, const TexSettings*) override { log().name = name.chars(); }
    bool isLoaded() override { return true; }
    // Appends instead of overwriting, so a test can check a whole fade and not just its last
    // value.
    void setAlpha(u8 alpha) override { log().alphas.push_back(alpha); }
    void setFaceCameraAroundUp(bool) override {}
    void setKeepOrientationOnScreen(bool) override {}
    void setFaceScreen(bool on) override { log().faceScreen = on; }
    void setAdditive(bool) override {}
    void setFadeWithDistance(bool) override {}
    void setCentred(bool) override {}
    void setMirrored(bool on) override { log().mirrored = on; }
    void setNumActiveSequences(u32) override {}
    void play() override { log().playing = true; }
    void stop() override { log().playing = false; }
    void chooseRandomSequences() override {}
    bool isPlaying() override { return log().playing; }
    void setPosition(const Triple& position) override { log().position = position; }
    void setOrientation(const FastOri&) override {}
    void setSize(double width, double height) override
    {
        log().width = width;
        log().height = height;
    }
    void render() override {}
    void step() override {}
    void deleteMe() override
    {
        // The log is marked first, since index_ belongs to the object and is gone after the
        // delete.
        log().deleted = true;
        delete this;
    }

private:
    size_t index_;
};

class RecordingSparkleTrails final : public PiFxSparklingTrails
{
public:
    struct Trail
    {
        Triple start, direction;
        std::vector<Triple> moves;
        bool ended = false;
    };
    // Returns a reference to the pointer, which lets make and deleteMe reassign it.
    static RecordingSparkleTrails*& last()
    {
        static RecordingSparkleTrails* made = nullptr;
        return made;
    }
    static PiFxSparklingTrails* make()
    {
        last() = new RecordingSparkleTrails();
        return last();
    }

    void setSubviewableDesc(ViewerSubviewableDescNode*) override {}
    void setRenderSettings(const RenderSettingsBlock&) override {}
    void setMemoryPool(u32 bytes) override { pool = bytes; }
    ParticleEmitterHandle addTrail(const Triple& position, const Triple& direction) override
    {
        trails.push_back({position, direction, {}, false});
        // The handle is the trail's position counted from 1, so the first trail gets 1 and no
        // handle is null. Trails are never removed from the list, which keeps old handles pointing
        // at the right entry.
        return reinterpret_cast<ParticleEmitterHandle>(trails.size());
    }
    // Undoes the count from 1: handle 1 ends trails[0]. A null handle must not be passed.
    void endTrail(ParticleEmitterHandle trail) override { trails[reinterpret_cast<size_t>(trail) - 1].ended = true; }
    void moveTrail(ParticleEmitterHandle trail, const Triple& position) override
    {
        trails[reinterpret_cast<size_t>(trail) - 1].moves.push_back(position);
    }
    void setOrientation(const FastOri&) override {}
    void stepAndRender() override { ++steps; }
    void deleteMe() override
    {
        // Cleared only when this is the newest object; deleting an older one leaves the pointer to
        // its successor alone.
        if (last() == this)
            last() = nullptr;
        delete this;
    }

    std::vector<Trail> trails;
    u32 pool = 0;
    int steps = 0;
};
