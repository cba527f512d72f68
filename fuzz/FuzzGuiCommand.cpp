// GUI commands from outside the client (Flash pages, remote HUDs, system messages): any query
// string, run by the GUI command handler over recording services.
//
// Must keep: from outside, the talk switch is never touched and the microphone preferences are
// never written; every command returns.
#include "GuiMan/GuiManGuiCommands.h"

#include "Gui/GuiCommandRig.h"
#include "HttpQuery/PoxHttpQuery.h"

#include <cstdlib>
#include <string>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Rig : GuiCommandRig
{
    Rig() { commands->setRunMode(RunModeOperating); }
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
    rig->preferences.values.clear();
    rig->spawner.calls.clear();
    rig->commands->actionFacilitator()->performQueryFrom(&query, GuiCommandOriginOutside);
    for (const std::string& line : rig->log.lines)
        Require(line.rfind("voice talk", 0) != 0);
    // By name: another preference's name may begin with a microphone preference's and "=".
    Require(rig->preferences.values.count("VoiceHandsFree") == 0 && rig->preferences.values.count("VoiceToggle") == 0);
    return 0;
}
