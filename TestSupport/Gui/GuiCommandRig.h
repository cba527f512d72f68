// The GUI command handler wired to recording doubles of every service it drives; the owner sets
// its run mode.
#pragma once

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "FakeClientPreferences.h"
#include "Gui/RecordingGuiCommandServices.h"
#include "GuiMan/GuiManGuiCommands.h"
#include "RecordingWindowSpawner.h"

// Builds a command handler whose collaborators are all test doubles. The constructor enables Fids
// in the thread, creates the environment, registers the service doubles there, and only then
// creates the handler and gives it that environment, the pilot and the GUI targets. The doubles
// constructed with `log` append to one list, so a test can check the order of calls across
// services. The spawner and the preferences are built without it.
struct GuiCommandRig
{
    GuiCommandRig()
    {
        // The handler watches the pilot's fault domain.
        FidEnableFidsInThread();
        env = NewHashingEnvironment();
        PixEnvironment* e = env->environment();
        // Each double is registered under its interface type, not its recording class.
        e->setVariable(OutZamtaWindowSpawnerEnvName, static_cast<PixOutZamtaWindowSpawner*>(&spawner));
        e->setVariable(PlacesManagerEnvName, static_cast<PixPlacesManager*>(&places));
        e->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups));
        e->setVariable(SatCamEnvName, static_cast<PixSatCam*>(&satCam));
        e->setVariable(OrganizerInventoryAggregatorEnvName, static_cast<PixOrganizerInventoryAggregator*>(&items));
        SetCallManager(e, &calls);
        SetSysMesgSender(e, &sysMesgs);
        SetVoiceControl(e, &voice);
        SetAvAnnotClient(e, &annotations);
        SetOrganizer(e, &organizer);
        SetSoundManager3(e, &sounds);
        SetClientPreferencesManager(e, &preferences);
        commands = NewGuiManGuiCommands();
        commands->setEnvironment(e);
        commands->setPilotAvatar(&pilot);
        // One object stands in for five faces here, and each setter receives the matching base of
        // `targets`.
        commands->setAvatarChoice(&targets);
        commands->setPageWindows(&targets);
        commands->setCurrentPlace(&targets);
        commands->setChatHistory(&targets);
        commands->setMenuMarks(&targets);
    }
    // Copying is ruled out because the environment, the handler and the doubles hold addresses of
    // this rig's members.
    GuiCommandRig(const GuiCommandRig&) = delete;
    GuiCommandRig& operator=(const GuiCommandRig&) = delete;

    // Declared before the doubles that refer to it, so it is constructed first and destroyed after
    // them.
    GuiCommandLog log;
    RecordingWindowSpawner spawner;
    RecordingPlaces places{log};
    RecordingGroups groups{log};
    RecordingCalls calls{log};
    RecordingSysMesgs sysMesgs{log};
    RecordingSatCam satCam{log};
    RecordingVoiceControl voice{log};
    RecordingAnnotations annotations{log};
    RecordingInventoryAggregator items{log};
    RecordingOrganizer organizer{log};
    RecordingOneShotSounds sounds{log};
    RecordingPilot pilot{log};
    RecordingGuiManTargets targets{log};
    FakeClientPreferences preferences;
    PoxHashingEnvironment* env = nullptr;
    PoxGuiManGuiCommands* commands = nullptr;
};
