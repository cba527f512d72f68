// The torch's particle effect: loads a particle script through the script engine of the obstacle's
// domain and, once it has run, builds the particle system of its "particles" table on a render
// node of its own at the obstacle's place.
#pragma once

#include "Math/Triple.h"
#include "Script/PixScriptEngine.h"
#include "Viewer/PixViewer.h"
#include "ZamtaCore/StringId.h"

class Obstacle;
class ParticleScript;
class PixTaskRequest;
class PoxViewableHelper1;

class ParticleScriptHandler final : public PixScriptEngineUser
{
public:
    // Starts loading the script file through engine.
    ParticleScriptHandler(Obstacle* obstacle, PixScriptEngine* engine, const StringId& file);
    // Cancels the load and releases the particle system and its render node.
    ~ParticleScriptHandler();
    ParticleScriptHandler(const ParticleScriptHandler&) = delete;
    ParticleScriptHandler& operator=(const ParticleScriptHandler&) = delete;

    const StringId& file() const { return file_; }
    ParticleScript* particles() const { return particles_; }
    PoxViewableHelper1* viewableHelper() const { return viewable_; }
    // The particles move on (each step of the obstacle).
    void step();

    // --- PixScriptEngineUser ---
    void onGetAndExecuteScriptComplete(StringId name, void* userData, ScriptValue result) override;
    void onGetAndExecuteScriptError(StringId name, void* userData, int code, const WChar* text) override;
    void onScriptReload(StringId name, void* userData, ScriptValue result) override;

private:
    class Face final : public PixViewable
    {
    public:
        explicit Face(ParticleScriptHandler* h) : h_(h) {}
        void* getInterface(const StringId&, int) override { return nullptr; }
        void prerender(const Triple&) override {}
        void render(u8* visible) override;
        void onShownNotified() override {}

    private:
        ParticleScriptHandler* h_;
    };

    void loaded();
    void releaseParticles();

    Obstacle* obstacle_;
    PixScriptEngine* engine_;
    StringId file_;
    PixTaskRequest* request_ = nullptr;
    ParticleScript* particles_ = nullptr;
    PoxViewableHelper1* viewable_ = nullptr;
    Face face_{this};
};
