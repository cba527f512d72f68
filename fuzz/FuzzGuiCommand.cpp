// GUI commands from outside the client (Flash pages, remote HUDs, system messages): any query
// string, run by the GUI command handler over recording services.
//
// Must keep: from outside, the talk switch is never touched and the microphone preferences are
// never written; every command returns.
#include "GuiMan/GuiManGuiCommands.h"

#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "FakeClientPreferences.h"
#include "Gui/RecordingGuiCommandServices.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "RecordingWindowSpawner.h"

#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Rig
{
    Rig()
    {
        env = NewHashingEnvironment();
        PixEnvironment* e = env->environment();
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
        commands->setAvatarChoice(&targets);
        commands->setPageWindows(&targets);
        commands->setCurrentPlace(&targets);
        commands->setChatHistory(&targets);
        commands->setMenuMarks(&targets);
        commands->setRunMode(RunModeOperating);
    }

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    if (size > 4096)
        return 0;
    static Rig* rig = new Rig();
    std::u16string text;
    for (size_t i = 0; i < size; ++i)
        text.push_back(static_cast<char16_t>(data[i]));
    PoxHttpQuery query;
    query.setQueryString(text.c_str());
    rig->log.lines.clear();
    rig->preferences.writes.clear();
    rig->spawner.calls.clear();
    rig->commands->actionFacilitator()->performQueryFrom(&query, GuiCommandOriginOutside);
    for (const std::string& line : rig->log.lines)
        Require(line.rfind("voice talk", 0) != 0);
    for (const std::string& write : rig->preferences.writes)
        Require(write.rfind("VoiceHandsFree=", 0) != 0 && write.rfind("VoiceToggle=", 0) != 0);
    return 0;
}
