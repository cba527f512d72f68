// A particle system described by a script table: reads and checks the table once, configures a
// particle manager from it, and lets its owner place, aim, start and stop the emitters by name.
#pragma once

#include "Math/Triple.h"
#include "Particle/ParticleManager.h"
#include "Script/ScriptValue.h"
#include "ZamtaCore/StringId.h"

#include <vector>

class PixEnvironment;

constexpr u8 ParticleScriptDirectionWorld = 0x01;
constexpr u8 ParticleScriptCageStartGiven = 0x02;
constexpr u8 ParticleScriptCageStartWorld = 0x04;

struct ParticleEmitterIdName
{
    ParticleEmitterHandle handle = nullptr;
    StringId name;
    StringId nodeName;
    ParticleEmitterSettings settings;
    StringId particleName;
    u8 flags = 0;
    Triple direction{0, 1, 0};
    // Written by the owner before startEmitters.
    Triple worldCageStart{0, 0, 0};
    Triple cageStart{0, 0, 0};
};

struct ParticleIdName
{
    ParticleSettingsHandle handle = nullptr;
    StringId name;
};

class ParticleScript
{
public:
    ParticleScript() = default;
    virtual ~ParticleScript();
    ParticleScript(const ParticleScript&) = delete;
    ParticleScript& operator=(const ParticleScript&) = delete;

    // 0 on success; on failure everything read is released.
    virtual int configure(const ScriptValue& settings, ViewerSubviewableDescNode* subviewable,
                          const RenderSettingsBlock& block);
    virtual ParticleManager* particleManager() { return manager_; }
    virtual ParticleEmitterIdName* emitterAt(u32 index);
    virtual ParticleEmitterIdName* findEmitter(const StringId& name);
    virtual u32 emitterCount() { return static_cast<u32>(emitters_.size()); }
    virtual void release();
    virtual void setEmitterValues(const Triple& position, const Triple& direction);
    // Starts the emitters that no particle stage drives.
    virtual void startEmitters();
    virtual void stopEmitters();
    virtual bool started() { return started_; }

    u32 frames() const { return frames_; }
    u32 strips() const { return strips_; }
    u32 particleCount() const { return static_cast<u32>(particles_.size()); }
    const ParticleIdName* particleAt(u32 index) const
    {
        return index < particles_.size() ? &particles_[index] : nullptr;
    }
    bool overwrite() const { return overwrite_; }
    // The texture cells given to the manager.
    const std::vector<ParticleTextureCoord>& textureCells() const { return cells_; }

private:
    int readSettings(const ScriptValue& settings);
    void readTextureCells(const ScriptValue& settings);
    void readEmitters(const ScriptValue& table);
    int readParticles(const ScriptValue& table);
    int readParticle(const ScriptValue& table, ParticleScriptParticle* out);
    int resolveEmitters();

    PixEnvironment* environment_ = nullptr;
    ParticleManager* manager_ = nullptr;
    std::vector<ParticleEmitterIdName> emitters_;
    std::vector<ParticleIdName> particles_;
    std::vector<ParticleTextureCoord> cells_;
    bool started_ = false;
    bool overwrite_ = false;
    u32 frames_ = 1;
    u32 strips_ = 1;
};

// Null when the table fails to configure.
ParticleScript* NewParticleScript(const ScriptValue& settings, ViewerSubviewableDescNode* subviewable,
                                  const RenderSettingsBlock& block);
