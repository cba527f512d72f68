// The dynamic-light manager: a registry of every light that world objects own, of which the
// nearest take the core's lights 1 to 7 once per frame, fading in and out over fifteen frames.
// Core light 0 belongs to the sun, supplied by its own provider.
#pragma once

#include "Math/Triple.h"
#include "Ren/PixRenderCore.h"
#include "ZamtaBase/ZamtaBase.h"
#include "ZamtaCore/RunMode.h"

class PixEnvironment;
class PixRenView;

class PixSunLightProvider
{
public:
    virtual const LightDesc* sunLight() = 0;

protected:
    ~PixSunLightProvider() = default;
};

class PixLightManager
{
public:
    // Once per frame; the two integers are not used.
    virtual void updateLights(int reserved1, int reserved2, const Triple* viewer) = 0;
    virtual void setSunLight(PixSunLightProvider* provider) = 0;
    virtual void clearSunLight() = 0;

protected:
    ~PixLightManager() = default;
};

class PixLightRegistrar
{
public:
    // Key (doid, lightId). A known key takes the new description at once (no fade) and the new
    // owner; a new one waits for a slot. The light goes when the owner's domain ends.
    virtual void registerLight(u64 doid, const void* owner, const LightDesc* light, int lightId) = 0;
    // A lit light fades out.
    virtual void unregisterLight(u64 doid, int lightId) = 0;

protected:
    ~PixLightRegistrar() = default;
};

class PixLightCountAdvisor;

class PixLightCountListener
{
public:
    virtual void onLightCountChanged(PixLightCountAdvisor* advisor) = 0;

protected:
    ~PixLightCountListener() = default;
};

// How many core lights the client's settings allow (the sun included).
class PixLightCountAdvisor
{
public:
    virtual void addLightCountListener(PixLightCountListener* listener) = 0;
    virtual int lightCount() = 0;

protected:
    ~PixLightCountAdvisor() = default;
};

class PoxLightManager : public RunModeMixIn
{
public:
    virtual void setLightCountAdvisor(PixLightCountAdvisor* advisor) = 0;
    virtual void setLightSink(PixRenView* sink) = 0;
    virtual PixLightManager* lightManager() = 0;
    virtual PixLightRegistrar* lightRegistrar() = 0;
};

constexpr int LightManagedSlots = 7;
constexpr int LightFadeFrames = 15;

PoxLightManager* NewLightManager1();

PixLightManager* GetLightManager(PixEnvironment* env);
void SetLightManager(PixEnvironment* env, PixLightManager* manager);
PixLightRegistrar* GetLightRegistrar(PixEnvironment* env);
void SetLightRegistrar(PixEnvironment* env, PixLightRegistrar* registrar);
