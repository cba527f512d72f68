// A local-world component kit that records what the simulation asks of it ("make world",
// "configure textures", "operate lights", "step viewer", ...), keeps the setup each component was
// configured with, answers its faces with distinct addresses (the doid map with a recording map)
// and paces the world as the test tells it.
#pragma once

#include "ImLocalWorld/SimInABox.h"
#include "RecordingDoidDiraMap.h"

#include <string>
#include <vector>

// Most calls append one line to log, and the component calls also update arrays indexed by
// SimComponent. make and setOperating raise the flags that operating and face read, and release
// lowers both, so a component has to be made before its faces are answered. The public fields work
// in the other direction: a test sets goalOffset and period to steer the world, and recordSteps to
// choose how much is logged.
class RecordingSimInABoxKit final : public PixSimInABoxKit
{
public:
    static const char* componentName(SimComponent component)
    {
        // The order has to follow the SimComponent enumerators, because the value is used directly
        // as the index. A name left out would leave a null pointer at the end, and the log lines
        // build a std::string from it.
        static const char* const names[SimComponentCount] = {
            "world",     "viewer",        "host",   "chat",        "interactables", "textures",
            "materials", "emotions",      "morphs", "models",      "terrain",       "hotSpots",
            "lights",    "uiDistributor", "filter", "skinFactory", "terrainView",   "dupSink"};
        return names[component];
    }
    // The component whose face it is.
    static SimComponent owner(SimFace face)
    {
        // Indexed by SimFace, so the order has to follow that enum. Entries 4 to 7 all name the
        // world, for example, so those four faces appear and vanish together with it.
        static const SimComponent owners[SimFaceCount] = {
            SimComponentTextures, SimComponentModels, SimComponentSkinFactory, SimComponentEmotions,
            SimComponentWorld,    SimComponentWorld,  SimComponentWorld,       SimComponentWorld,
            SimComponentViewer,   SimComponentViewer, SimComponentHost,        SimComponentHost,
            SimComponentHost,     SimComponentMorphs, SimComponentChat,        SimComponentUiDistributor};
        return owners[face];
    }
    // The address the kit answers for the face while its component is made.
    void* faceAddress(SimFace face)
    {
        // The conversion to the base comes before the one to void*, because a receiver can only
        // cast the void* back to the exact pointer type it was made from.
        if (face == SimFaceDoidDiraMap)
            return static_cast<PixDoidDiraMap*>(&map);
        // One byte for each face is enough to give it an address of its own. The address serves
        // for comparison only, as no object of the face's type lives there.
        return &faces[face];
    }

    void make(SimComponent component) override
    {
        add(std::string("make ") + componentName(component));
        made[component] = true;
    }
    void configure(SimComponent component, const SimInABoxSetup& setup) override
    {
        add(std::string("configure ") + componentName(component));
        // The latest setup replaces the one before it, while log still shows how often the
        // component was configured.
        setups[component] = setup;
    }
    void setOperating(SimComponent component) override
    {
        add(std::string("operate ") + componentName(component));
        running[component] = true;
    }
    // Both flags are needed: a component set operating before it is made answers false until make
    // is called.
    bool operating(SimComponent component) override { return made[component] && running[component]; }
    void release(SimComponent component) override
    {
        add(std::string("release ") + componentName(component));
        // Both flags fall together, so a component that is released and made again does not
        // operate until setOperating is called once more. Its setup stays readable.
        made[component] = false;
        running[component] = false;
    }
    // Null before make and after release. The address depends on the face alone, so a component
    // made again answers the same one as before.
    void* face(SimFace face) override { return made[owner(face)] ? faceAddress(face) : nullptr; }

    void setPilotDoid(SimComponent component, u64 doid) override
    {
        add(std::string("pilot ") + componentName(component) + " " + std::to_string(doid));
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
    // Kept without a log line, so a test reads it from hostName.
    void setHostName(const std::u16string& name) override { hostName = name; }
    void setCameraAdvisor(void* advisor) override
    {
        cameraAdvisor = advisor;
        add(advisor != nullptr ? "camera advisor" : "camera advisor none");
    }
    u64 hostAddress() override { return 0x0A000001; }
    // The same address as the face SimFaceUiEventSink, but answered whether or not its component
    // is made.
    void* uiDistributor() override { return &faces[SimFaceUiEventSink]; }

    s64 stepWorld() override
    {
        add("step world");
        return goalOffset;
    }
    void step(SimComponent component) override
    {
        // The switch silences these lines only; "step world", "update materials" and "late step"
        // are logged regardless.
        if (recordSteps)
            add(std::string("step ") + componentName(component));
    }
    double worldStepPeriod() override { return period; }
    void updatePendingMaterials() override { add("update materials"); }
    void lateStep() override { add("late step"); }

    void add(std::string line) { log.push_back(std::move(line)); }
    // The lines that start with the prefix, in order.
    std::vector<std::string> with(const std::string& prefix) const
    {
        // The match is on text, not on whole words: "chat source" also returns "chat source none",
        // while "step " does not return "late step". An empty prefix returns the whole log.
        std::vector<std::string> out;
        for (const auto& l : log)
            if (l.rfind(prefix, 0) == 0)
                out.push_back(l);
        return out;
    }

    std::vector<std::string> log;
    bool recordSteps = true;
    bool made[SimComponentCount] = {};
    bool running[SimComponentCount] = {};
    SimInABoxSetup setups[SimComponentCount];
    char faces[SimFaceCount] = {};
    RecordingDoidDiraMap map;
    s64 goalOffset = 0;
    double period = 1.0 / 30.0;
    PiWobPresence* chatSource = nullptr;
    PiWobAvatar* locatar = nullptr;
    void* cameraAdvisor = nullptr;
    std::u16string hostName;
};
