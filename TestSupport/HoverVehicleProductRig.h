// Two copies of a hover-vehicle product made by the real root, configured from a script text
// (the object's configuration file), placed in free space and stepped by the host, the clone
// receiving the physics records; the local rider of the clone's client, who pilots the driver
// seat through the tunnel and whose keys the tests set; and the hosts' viewers, sound managers and
// emotion engines.
#pragma once

#include "Animob/AnimalPhysMass1.h"
#include "Animob/AnimobSeat.h"
#include "Animob/AnimobViewable1.h"
#include "Dswob/DswobSeatHelper.h"

#include "AnimobProductRig.h"
#include "AskedEmotionFiles.h"
#include "AnimobRootPhysicsCopy.h"
#include "CountingMoodicloudGroup.h"
#include "DirectDoidDiraMap.h"
#include "Env/EnvAccessors.h"
#include "RecordingSom.h"
#include "RecordingCameraAdvisable.h"
#include "RecordingCameraAdvisors.h"
#include "RecordingSoundManager3.h"
#include "RecordingViewer.h"
#include "RidingAvatar.h"
#include "ScriptedAnimobPilotInput.h"
#include "StubDiraMan.h"
#include "TimeApi/PiTimeClock.h"
#include "TimeApi/TimeClock.h"
#include "TwoCopyEnvironments.h"
#include "TwoCopyHost.h"

#include <string>
#include <vector>

// The configuration file's text, whatever the name asked for.
struct HoverVehicleAconf final : PixAnimalAconfFiles
{
    AnimobAconfRead readAconf(const std::u16string&, std::string* out, std::string*) override
    {
        *out = text;
        return AnimobAconfRead::Done;
    }
    std::string text;
};

// One copy of the product Animob (a TAnimob), its host entry and configuration.
template <class Animob>
struct HoverVehicleCopy
{
    HoverVehicleCopy(TwoCopyHost* host, PixEnvironment* environment, u32 diraType, u64 doid, const char16_t* typeName,
                     const char* aconf)
        : copy(host, Prepare(environment, doid, aconf), (new Animob())->root(), diraType)
    {
        // The doid the host's entry is registered under.
        copy.object->dira()->setDoid(doid);
        copy.engine->setEnvironment(environment);
        copy.engine->setRunMode(RunModeOperating);
        copy.object->setConfigurationSource(copy.engine, &files);
        copy.object->setTypeName(StringId(typeName));
        EXPECT_TRUE(copy.object->root()->setAconfFileName(u"test.aconf"));
    }
    PixEnvironment* Prepare(PixEnvironment* environment, u64 doid, const char* aconf)
    {
        files.text = aconf;
        hosts.admins[doid] = &entry;
        environment->setVariable(DiraManEnvName, static_cast<PixDiraMan*>(&hosts));
        return environment;
    }
    // The simulator's state record at a step; false before the physics holds it.
    template <class State>
    bool state(s64 step, State* out)
    {
        return AnimobProductState(copy, step, out, sizeof *out);
    }
    // A ball's velocity at a step.
    Triple ballVelocity(const char16_t* ball, s64 step)
    {
        Triple p, v;
        AnimalRootObject* o = copy.object;
        o->simulatorRoot()->ballPositionVelocity(o->mass()->ballByName(ball), step, &p, &v);
        return v;
    }
    // The root's block the simulator shares with the other parts.
    u8* shared(u32* length) { return copy.object->simulatorRoot()->rootValueB(length); }
    // Seats the rider in the first seat from a step on.
    void seat(s64 step, u64 rider) { copy.object->seatAt(0)->seatHelper()->forceRider(step, rider); }

    AnimobHostEntry entry;
    StubDiraMan hosts;
    HoverVehicleAconf files;
    AnimobRootPhysicsCopy copy;
};

// Both copies operating in free space, where the source of truth placed the object.
template <class Copy>
void HoverVehicleOperate(TwoCopyHost& host, Copy& sob, Copy& clone)
{
    sob.copy.operate();
    clone.copy.operate();
    sob.copy.object->mass()->placeOnTerrain(100, Triple(500, 3000, 200), Triple(0, 0, 0), -1);
    host.setSob([&sob](s64) { sob.copy.object->dira()->step(); });
    host.setClone([&clone](s64) { clone.copy.object->dira()->step(); },
                  [&clone](const TwoCopyRecord& r) { clone.copy.receive(r); });
}

// Both copies made (Copy(host, environment, dira type)) and operating, with a fact sender on each
// host; the rider sits in the first seat for 90 seconds of the platform clock, from 1000 to 1090,
// and gets off; seated runs while it sits. Returns the object's doid; the senders are taken back at
// the end.
template <class Copy, class Seated>
u64 HoverVehicleRideNinetySeconds(TwoCopyHost& host, TwoCopyEnvironments& envs, u64 rider,
                                  PixDataWarehouseFactSender* sobFacts, PixDataWarehouseFactSender* cloneFacts,
                                  Seated&& seated)
{
    SetDataWarehouseFactSender(envs.sob(), sobFacts);
    SetDataWarehouseFactSender(envs.clone(), cloneFacts);
    u64 doid = 0;
    {
        Copy sob(&host, envs.sob(), 1);
        Copy clone(&host, envs.clone(), 2);
        HoverVehicleOperate(host, sob, clone);
        doid = sob.copy.object->root()->doid();
        PlatformDefaultTimeClock()->setTime(1000.0);
        for (int i = 0; i < 10; ++i) host.step();
        const s64 from = host.clock().currentStepNumber + 1;
        for (Copy* c : {&sob, &clone}) c->seat(from, rider);
        for (int i = 0; i < 10; ++i) host.step();
        seated();
        PlatformDefaultTimeClock()->setTime(1090.0);
        const s64 left = host.clock().currentStepNumber + 1;
        for (Copy* c : {&sob, &clone}) c->seat(left, 0);
        for (int i = 0; i < 10; ++i) host.step();
    }
    SetDataWarehouseFactSender(envs.sob(), nullptr);
    SetDataWarehouseFactSender(envs.clone(), nullptr);
    return doid;
}

// The pilot input tunnel of both copies and, on the clone's client, the local rider's avatar;
// both taken back at the end.
struct HoverVehicleLocalRider
{
    struct RiderMap final : DirectDoidDiraMap
    {
        void* interfaceOfDoid(u64 doid, const StringId& name, int) override
        {
            return doid == rider->id && name == InterfaceStringId<PiWobPresence>() ? static_cast<PiWobPresence*>(rider)
                                                                                   : nullptr;
        }
        RidingAvatar* rider = nullptr;
    };

    HoverVehicleLocalRider(TwoCopyEnvironments& envs, u64 rider) : envs_(envs), avatar(rider, 1)
    {
        SetAnimobPilotInput(envs_.sob(), &tunnel);
        SetAnimobPilotInput(envs_.clone(), &tunnel);
        envs_.clone()->setIntegerVariable(GetStringId(u"pilotDoid"), rider);
        map.rider = &avatar;
        envs_.clone()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
    }
    ~HoverVehicleLocalRider()
    {
        SetAnimobPilotInput(envs_.sob(), nullptr);
        SetAnimobPilotInput(envs_.clone(), nullptr);
        envs_.clone()->setVariable(DoidDiraMapEnvName, nullptr, true);
        if (knownToSource_) envs_.sob()->setVariable(DoidDiraMapEnvName, nullptr, true);
    }
    // The source of truth's host knows the rider's avatar too.
    void knownToSource()
    {
        envs_.sob()->setVariable(DoidDiraMapEnvName, static_cast<PixDoidDiraMap*>(&map));
        knownToSource_ = true;
    }
    // The rider pilots the driver seat for the steps from `from` on.
    void pilots(s64 from, s64 steps)
    {
        for (s64 t = from; t < from + steps; ++t) tunnel.entries[t].pilot = avatar.id;
    }

    TwoCopyEnvironments& envs_;
    bool knownToSource_ = false;
    ScriptedAnimobPilotInput tunnel;
    RidingAvatar avatar;
    RiderMap map;
};

// Both hosts with a viewer, a model factory and a sound manager of their own, so that the copies'
// viewables run and their sounds are heard; taken back at the end.
struct HoverVehicleHearing
{
    explicit HoverVehicleHearing(TwoCopyEnvironments& envs) : envs_(envs)
    {
        for (int i = 0; i < 2; ++i) {
            PixEnvironment* environment = i == 0 ? envs_.sob() : envs_.clone();
            SetViewer(environment, &viewer);
            environment->setVariable(GetStringId(u"somAssetManager"), static_cast<PixSomFactory*>(&models));
            SetSoundManager3(environment, &sounds[i]);
        }
    }
    ~HoverVehicleHearing()
    {
        for (PixEnvironment* environment : {envs_.sob(), envs_.clone()}) {
            SetSoundManager3(environment, nullptr);
            SetViewer(environment, nullptr);
        }
    }
    // Steps the host n times; after each step the models are ready and both copies are drawn.
    template <class Copy>
    void steps(TwoCopyHost& host, Copy& sob, Copy& clone, int n)
    {
        for (int i = 0; i < n; ++i) {
            host.step();
            for (auto& model : models.made) model->becomeReady();
            for (Copy* c : {&sob, &clone}) {
                u8 visible = 1;
                if (AnimobViewable1* v = c->copy.object->viewable()) v->render(&visible);
            }
        }
    }
    // The 3-D source of a sample on the source of truth's host (0) or the clone's (1); null when
    // none was made.
    const RecordingSoundManager3::Source* source(int host, const char16_t* sample) const
    {
        for (const auto& made : sounds[host].sources)
            if (made->name == sample) return made.get();
        return nullptr;
    }

    TwoCopyEnvironments& envs_;
    RecordingViewer viewer;
    RecordingSomFactory models;
    RecordingSoundManager3 sounds[2];
};

// Both hosts with a viewer whose view is a recording camera with its advisor manager; take()
// hands each host's camera to the first advisor registered there, as the viewer's camera gives
// itself to the advisor of the highest rank. Taken back at the end.
struct HoverVehicleViewerCameras
{
    explicit HoverVehicleViewerCameras(TwoCopyEnvironments& envs) : envs_(envs)
    {
        for (int i = 0; i < 2; ++i) {
            cameras[i].manager = &advisors[i];
            viewers[i].advisable = &cameras[i];
            SetViewer(i == 0 ? envs_.sob() : envs_.clone(), &viewers[i]);
        }
    }
    ~HoverVehicleViewerCameras()
    {
        for (PixEnvironment* environment : {envs_.sob(), envs_.clone()}) SetViewer(environment, nullptr);
    }
    void take()
    {
        for (int i = 0; i < 2; ++i) {
            if (taken[i] || advisors[i].advisors.empty()) continue;
            advisors[i].advisors[0].advisor->startControllingCamera(&cameras[i], 0);
            taken[i] = true;
        }
    }
    // The calls a host's camera heard (0 the source of truth's, 1 the clone's) that start with
    // the prefix.
    size_t count(int host, const std::string& prefix) const { return cameras[host].only(prefix).size(); }

    TwoCopyEnvironments& envs_;
    RecordingCameraAdvisors advisors[2];
    RecordingCameraAdvisable cameras[2];
    RecordingViewer viewers[2];
    bool taken[2] = {false, false};
};

// Each host's emotion engine over emotion files that are only asked for, so that the copies'
// viewables get emotion players; taken back at the end (the engines go after the copies).
struct HoverVehicleEmotions
{
    explicit HoverVehicleEmotions(TwoCopyEnvironments& envs) : envs_(envs)
    {
        for (int i = 0; i < 2; ++i) {
            PixEnvironment* environment = i == 0 ? envs_.sob() : envs_.clone();
            environment->setVariable(EmotionAssetManagerEnvName(), static_cast<PixEmotionAssetManager*>(&files[i]));
            players[i]->setEnvironment(environment);
            players[i]->setMoodicloudGroupMaker(&CountingMoodicloudGroup::make);
            players[i]->setRunMode(RunModeOperating);
            environment->setVariable(EmotionInstanceFactoryEnvName(), players[i]->instanceFactory());
        }
    }
    ~HoverVehicleEmotions()
    {
        for (PixEnvironment* environment : {envs_.sob(), envs_.clone()}) {
            environment->setVariable(EmotionInstanceFactoryEnvName(), nullptr, true);
            environment->setVariable(EmotionAssetManagerEnvName(), nullptr, true);
        }
    }

    TwoCopyEnvironments& envs_;
    AskedEmotionFiles files[2];
    OwnedEmotionEngine players[2];
};
