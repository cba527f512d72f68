// A smoke trail and a liquid splash that record, in one shared list, each call made on them as a
// line ("trail 1 setColor 0xff7e..."), made through makers a test hands to its owner.
#pragma once

#include "Fx/PiFxLiquidSplatter2.h"
#include "Fx/PiFxSmokeTrail2.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class RecordingFxEffects
{
public:
    static std::string Num(double v)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    static std::string Hex(u32 v)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", v);
        return text;
    }
    static std::string Vec(const Triple& t) { return "(" + Num(t.x()) + "," + Num(t.y()) + "," + Num(t.z()) + ")"; }
    static std::string Name(const StringId& id)
    {
        std::string out;
        for (const char16_t* c = id.chars(); c && *c; ++c)
            out += static_cast<char>(*c);
        return out;
    }

    class Trail final : public PiFxSmokeTrail2
    {
    public:
        Trail(RecordingFxEffects& owner, int number) : owner_(owner), tag_("trail " + std::to_string(number) + " ") {}
        void step() override { log("step"); }
        void render() override { log("render"); }
        void setEnvironment(PixEnvironment* env) override { environment = env; log("setEnvironment"); }
        void setRenderSettings(const RenderSettingsBlock& s) override { settings = s; log("setRenderSettings"); }
        void setSubviewableDesc(ViewerSubviewableDescNode* n) override { node = n; log("setSubviewableDesc"); }
        void setPuffInitialRadius(double r) override { log("setPuffInitialRadius " + Num(r)); }
        void setPuffRadiusGrowthRate(double r) override { log("setPuffRadiusGrowthRate " + Num(r)); }
        void setColor(u32 c) override { log("setColor " + Hex(c)); }
        void setDensity(double d) override { log("setDensity " + Num(d)); }
        void setPuffLifespan(double s) override { log("setPuffLifespan " + Num(s)); }
        void setPuffLifespanFixed(u32 f) override { log("setPuffLifespanFixed " + std::to_string(f)); }
        void setTrailRandomSeed(u32 s) override { log("setTrailRandomSeed " + std::to_string(s)); }
        void setMaximumNodes(u32 n) override { log("setMaximumNodes " + std::to_string(n)); }
        u32 maximumNodes() override { return 0; }
        void setMaximumRuns(u32 n) override { log("setMaximumRuns " + std::to_string(n)); }
        u32 maximumRuns() override { return 0; }
        void setPuffTexture(const StringId& n) override { log("setPuffTexture " + Name(n)); }
        void setStreakTexture(const StringId& n) override { log("setStreakTexture " + Name(n)); }
        void setStreakTextureCells(u32 count, const FxStreakCell* cells) override
        {
            std::string line = "setStreakTextureCells";
            for (u32 i = 0; i < count; ++i)
                line += " {" + Num(cells[i].uFrom) + "," + Num(cells[i].uTo) + "," + Num(cells[i].vFrom) + "," +
                        Num(cells[i].vTo) + "}";
            log(line);
        }
        double puffInitialRadius() override { return 0; }
        double puffRadiusGrowthRate() override { return 0; }
        u32 color() override { return 0; }
        double density() override { return 0; }
        double puffLifespan() override { return 0; }
        u32 puffLifespanFixed() override { return 0; }
        void addPuff(const Triple& p) override { log("addPuff " + Vec(p)); }
        bool isFinished() override { return false; }
        void setTextureParameter(bool on, double v) override { log("setTextureParameter " + std::to_string(on) + " " + Num(v)); }
        void setRunMode(RunMode mode) override { log("setRunMode " + std::to_string(static_cast<int>(mode))); }
        // Recorded, not destroyed: the recorder owns its effects.
        void deleteMe() override { log("deleteMe"); }

        PixEnvironment* environment = nullptr;
        RenderSettingsBlock settings{};
        ViewerSubviewableDescNode* node = nullptr;

    private:
        void log(const std::string& line) { owner_.calls.push_back(tag_ + line); }
        RecordingFxEffects& owner_;
        std::string tag_;
    };

    class Splatter final : public PiFxLiquidSplatter2
    {
    public:
        explicit Splatter(RecordingFxEffects& owner) : owner_(owner) {}
        void setSubviewableDesc(ViewerSubviewableDescNode* n) override { node = n; log("setSubviewableDesc"); }
        void setRenderSettings(const RenderSettingsBlock& s) override { settings = s; log("setRenderSettings"); }
        void setUpDirection(const Triple& up) override { log("setUpDirection " + Vec(up)); }
        void setColor(u32 c) override { log("setColor " + Hex(c)); }
        void setDropsPerBurst(int d) override { log("setDropsPerBurst " + std::to_string(d)); }
        void setDropSizeSpread(double s) override { log("setDropSizeSpread " + Num(s)); }
        void setSpeedRange(double a, double b) override { log("setSpeedRange " + Num(a) + " " + Num(b)); }
        void setDropLifetime(double s) override { log("setDropLifetime " + Num(s)); }
        void setMemoryPool(u32 b) override { log("setMemoryPool " + std::to_string(b)); }
        void setTexture(const StringId& n) override { log("setTexture " + Name(n)); }
        void setDripSize(float s) override { log("setDripSize " + Num(s)); }
        void setDripLifetime(float s) override { log("setDripLifetime " + Num(s)); }
        void setTemplateImportance(bool t, double i) override { log("setTemplateImportance " + std::to_string(t) + " " + Num(i)); }
        void splat(const Triple& p, const Triple& in, const Triple& n) override
        {
            log("splat " + Vec(p) + " " + Vec(in) + " " + Vec(n));
        }
        void splatAt(const Triple& p) override { log("splatAt " + Vec(p)); }
        void step() override { log("step"); }
        void render() override { log("render"); }
        void drip(const Triple& p) override { log("drip " + Vec(p)); }
        bool isActive() override { return active; }
        void setRunMode(RunMode mode) override { log("setRunMode " + std::to_string(static_cast<int>(mode))); }
        void deleteMe() override { log("deleteMe"); }

        bool active = false;
        RenderSettingsBlock settings{};
        ViewerSubviewableDescNode* node = nullptr;

    private:
        void log(const std::string& line) { owner_.calls.push_back("splatter " + line); }
        RecordingFxEffects& owner_;
    };

    // The recorder the makers use; one at a time.
    static RecordingFxEffects*& current()
    {
        static RecordingFxEffects* recorder = nullptr;
        return recorder;
    }
    RecordingFxEffects() { current() = this; }
    ~RecordingFxEffects() { current() = nullptr; }
    RecordingFxEffects(const RecordingFxEffects&) = delete;
    RecordingFxEffects& operator=(const RecordingFxEffects&) = delete;

    static PiFxSmokeTrail2* MakeTrail()
    {
        RecordingFxEffects& r = *current();
        r.trails.push_back(std::make_unique<Trail>(r, static_cast<int>(r.trails.size()) + 1));
        return r.trails.back().get();
    }
    static PiFxLiquidSplatter2* MakeSplatter()
    {
        RecordingFxEffects& r = *current();
        r.splatters.push_back(std::make_unique<Splatter>(r));
        return r.splatters.back().get();
    }

    std::vector<std::string> calls;
    std::vector<std::unique_ptr<Trail>> trails;
    std::vector<std::unique_ptr<Splatter>> splatters;
};
