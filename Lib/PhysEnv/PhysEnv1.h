// The physical environment of the place the user is in: fog colour and distances, world ambient
// and diffuse light, the sun, the sky dome, sun light and water assets, the audio control file, the
// climate, the avatar style, the blend steps and the sky dome rotation. The values come from the
// zone's environment script; readers are told when they change.
#pragma once

#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/StringId.h"

class PixPhysEnv;

constexpr int PhysEnvMaxListeners = 10;
constexpr u32 PhysEnvMaxBlendSteps = 600;
// Longest asset name ("Zone/" and the script's name) requested.
constexpr u32 PhysEnvMaxAssetName = 192;

class PixPhysEnvListener
{
public:
    virtual void physEnvChanged(PixPhysEnv* env) = 0;

protected:
    ~PixPhysEnvListener() = default;
};

// The settings table a zone script yields.
class PixPhysEnvScriptTable
{
public:
    // False when the key is missing or not of that kind.
    virtual bool number(const char* key, double* out) = 0;
    virtual bool boolean(const char* key, bool* out) = 0;
    virtual bool text(const char* key, StringId* out) = 0;

protected:
    ~PixPhysEnvScriptTable() = default;
};

class PixPhysEnvScriptLoadListener
{
public:
    virtual void scriptLoaded(PixPhysEnvScriptTable* value) = 0;
    virtual void scriptReloaded(PixPhysEnvScriptTable* value) = 0;
    virtual void scriptFailed(const WChar* name, const WChar* error) = 0;

protected:
    ~PixPhysEnvScriptLoadListener() = default;
};

// The script asset manager as the environment uses it.
class PixPhysEnvScriptSource
{
public:
    // Starts loading the asset; the listener hears of it. A handle for releaseRequest, or null.
    virtual void* requestScript(const WChar* assetName, PixPhysEnvScriptLoadListener* listener) = 0;
    virtual void releaseRequest(void* request) = 0;
    // The script object's value for the two arguments, or null.
    virtual PixPhysEnvScriptTable* scriptValue(u32 a, u32 b) = 0;

protected:
    ~PixPhysEnvScriptSource() = default;
};

// The weather renderer, when there is one.
class PixPhysEnvWeather
{
public:
    virtual void setWeatherName(const StringId& name) = 0;
    virtual void setClimateName(const StringId& name) = 0;

protected:
    ~PixPhysEnvWeather() = default;
};

struct PhysEnvRgb
{
    u8 red, green, blue;
};

struct PhysEnvLight
{
    u8 master, red, green, blue;
};

class PixPhysEnv
{
public:
    // Into the first empty slot of 10, told at once; ignored when all are taken.
    virtual void addListener(PixPhysEnvListener* listener) = 0;
    virtual void removeListener(PixPhysEnvListener* listener) = 0;
    virtual PhysEnvRgb fogColor() = 0;
    virtual double fogStart() = 0;
    virtual double fogEnd() = 0;
    virtual PhysEnvLight worldAmbient() = 0;
    virtual PhysEnvLight worldDiffuse() = 0;
    virtual PhysEnvLight sunIntensity() = 0;
    virtual u8 customLighting() = 0;
    virtual double sunPosX() = 0;
    virtual double sunPosY() = 0;
    virtual double sunPosZ() = 0;
    virtual StringId skyDomeFileName() = 0;
    virtual StringId sunLightFileName() = 0;
    virtual StringId waterFileName() = 0;
    virtual StringId audioControlFile() = 0;
    virtual StringId climateName() = 0;
    virtual double timeForSkyDomeRotation() = 0;
    virtual u32 avatarStyle() = 0;
    virtual u32 numBlendSteps() = 0;

protected:
    ~PixPhysEnv() = default;
};

class PixPhysEnvController
{
public:
    // An empty name loads "DefaultPhysEnv.zs"; the same name in any letter case changes nothing;
    // names that leave the zone folder are refused (logged).
    virtual void setScriptFileName(const WChar* name, const StringId& secondName) = 0;
    virtual void applyScriptValue(u32 a, u32 b) = 0;
    virtual void notifyListeners() = 0;
    virtual void setFogColor(PhysEnvRgb color) = 0;
    virtual void setFogStart(double value) = 0;
    virtual void setFogEnd(double value) = 0;
    virtual void setWorldAmbient(PhysEnvLight light) = 0;
    virtual void setWorldDiffuse(PhysEnvLight light) = 0;
    virtual void setSunIntensity(PhysEnvLight light) = 0;
    virtual void setSunPos(double x, double y, double z) = 0;
    virtual void setCustomLighting(u8 value) = 0;
    virtual void setSkyDomeFileName(const StringId& name) = 0;
    virtual void setSunLightFileName(const StringId& name) = 0;
    virtual void setWaterFileName(const StringId& name) = 0;
    // 0 becomes 1 and more than 600 becomes 600, each logged.
    virtual void setNumBlendSteps(u32 steps) = 0;
    virtual void setTimeForSkyDomeRotation(double seconds) = 0;
    virtual void setAvatarStyle(u32 style) = 0;

protected:
    ~PixPhysEnvController() = default;
};

class PoxPhysEnv
{
public:
    virtual void setRunMode(int mode) = 0;
    virtual int runMode() = 0;
    virtual void deleteMe() = 0;
    virtual void setScriptSource(PixPhysEnvScriptSource* source) = 0;
    virtual void setWeather(PixPhysEnvWeather* weather) = 0;
    virtual PixPhysEnv* physEnv() = 0;
    virtual PixPhysEnvController* controller() = 0;
    virtual StringId scriptFileName() = 0;

protected:
    ~PoxPhysEnv() = default;
};

// Made Frozen with the defaults.
PoxPhysEnv* NewPhysEnv1();

class PixEnvironment;

// The environment name of the reader face; the controller's is PhysEnvControllerEnvName.
inline constexpr const WChar* PhysEnvEnvName = u"physEnv";

// Registers the reader face as "physEnv" and the controller face under PhysEnvControllerEnvName.
void PhysEnvPublish(PixEnvironment* env, PoxPhysEnv* physEnv);
// Clears both names where they still hold this environment's faces.
void PhysEnvWithdraw(PixEnvironment* env, PoxPhysEnv* physEnv);
