// The communicator: a small page beside the 3-D view listing the avatars near the pilot and the
// pilot's buddies with their availability ("communicatorData"), whose clicks become GUI commands.
// It shows while the preference "Communicator" is on, a pilot is logged in and no loading veil is
// up; its close box turns the preference off.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class GuiConstantsCommonWord;
class PixEnvironment;
class PixGuiManMainMenu;
class PixGuiManPageMaker;

// Seconds after an answer before the page is told to ask again.
constexpr double GuiManCommunicatorRefreshSeconds = 10.0;

class GuiManCommunicator : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* env) = 0;
    virtual void setMainMenu(PixGuiManMainMenu* menu) = 0;
    // Makes the communicator's window.
    virtual void setPageMaker(PixGuiManPageMaker* maker) = 0;
    // Every frame: announces changed data, then opens or closes the window as it should be.
    virtual void step() = 0;
    virtual void setPilotDoid(u64 doid) = 0;
};

// Frozen until set Operating.
GuiManCommunicator* NewGuiManCommunicator();

// "CommonWord: My Buddies - Online": the name of the buddies' folder.
GuiConstantsCommonWord& GuiManCommunicatorBuddiesWord();
