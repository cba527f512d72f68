// A local-world component kit that records what the simulation asks of it ("make world",
// "configure textures", "operate lights", "step viewer", ...), keeps the setup each part was
// configured with, answers its faces with distinct addresses (the doid map with a recording map)
// and paces the world as the test tells it.
#pragma once

#include "ImLocalWorld/SimInABox.h"
#include "RecordingDoidDiraMap.h"

#include <string>
#include <vector>

class RecordingSimInABoxKit final : public PixSimInABoxKit
{
public:
    static const char* partName(SimPart part)
    {
        static const char* const names[SimPartCount] = {
            "world",  "viewer",  "host",    "chat",        "interactables", "textures", "materials", "emotions",
            "morphs", "models",  "terrain", "hotSpots",    "lights",        "uiDistributor", "filter",
            "skinFactory", "terrainView", "dupSink"};
        return names[part];
    }
    // The part whose face it is.
    static SimPart owner(SimFace face)
    {
        static const SimPart owners[SimFaceCount] = {
            SimPartTextures, SimPartModels, SimPartSkinFactory, SimPartEmotions, SimPartWorld,  SimPartWorld,
            SimPartWorld,    SimPartWorld,  SimPartViewer,      SimPartViewer,   SimPartHost,   SimPartHost,
            SimPartHost,     SimPartMorphs, SimPartChat,        SimPartUiDistributor};
        return owners[face];
    }
    // The address the kit answers for the face while its part is made.
    void* faceAddress(SimFace face)
    {
        if (face == SimFaceDoidDiraMap)
            return static_cast<PixDoidDiraMap*>(&map);
        return &faces[face];
    }

    void make(SimPart part) override
    {
        add(std::string("make ") + partName(part));
        made[part] = true;
    }
    void configure(SimPart part, const SimInABoxSetup& setup) override
    {
        add(std::string("configure ") + partName(part));
        setups[part] = setup;
    }
    void setOperating(SimPart part) override
    {
        add(std::string("operate ") + partName(part));
        running[part] = true;
    }
    bool operating(SimPart part) override { return made[part] && running[part]; }
    void release(SimPart part) override
    {
        add(std::string("release ") + partName(part));
        made[part] = false;
        running[part] = false;
    }
    void* face(SimFace face) override { return made[owner(face)] ? faceAddress(face) : nullptr; }

    void setPilotDoid(SimPart part, u64 doid) override
    {
        add(std::string("pilot ") + partName(part) + " " + std::to_string(doid));
    }
    void setUiFocusDistributor(PiUiFocusDistributor*) override { add("focus distributor"); }
    void setAccMessageTransport(void*) override { add("acc transport"); }
    void setChatSource(PiWobPresence* presence) override
    {
        chatSource = presence;
        add(presence != nullptr ? "chat source" : "chat source none");
    }
    void setLocatar(PiWobAvatar* avatar) override
    {
        locatar = avatar;
        add(avatar != nullptr ? "locatar" : "locatar none");
    }
    void setHostName(const std::u16string& name) override { hostName = name; }
    void setCameraAdvisor(void* advisor) override
    {
        cameraAdvisor = advisor;
        add(advisor != nullptr ? "camera advisor" : "camera advisor none");
    }
    u64 hostAddress() override { return 0x0A000001; }
    void* uiDistributor() override { return &faces[SimFaceUiEventSink]; }

    s64 stepWorld() override
    {
        add("step world");
        return goalOffset;
    }
    void step(SimPart part) override
    {
        if (recordSteps)
            add(std::string("step ") + partName(part));
    }
    double worldStepPeriod() override { return period; }
    void updatePendingMaterials() override { add("update materials"); }
    void lateStep() override { add("late step"); }

    void add(std::string line) { log.push_back(std::move(line)); }
    // The lines that start with the prefix, in order.
    std::vector<std::string> with(const std::string& prefix) const
    {
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    std::vector<std::string> log;
    bool recordSteps = true;
    bool made[SimPartCount] = {};
    bool running[SimPartCount] = {};
    SimInABoxSetup setups[SimPartCount];
    char faces[SimFaceCount] = {};
    RecordingDoidDiraMap map;
    s64 goalOffset = 0;
    double period = 1.0 / 30.0;
    PiWobPresence* chatSource = nullptr;
    PiWobAvatar* locatar = nullptr;
    void* cameraAdvisor = nullptr;
    std::u16string hostName;
};
