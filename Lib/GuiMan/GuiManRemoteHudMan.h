// The remote HUD manager: watches the logged-in pilot's "/p_huds/n_huds" subtree, where the
// world's servers describe the HUDs they give the pilot, and keeps one HUD shown for a complete
// and current entry; other complete entries wait until it goes. It publishes its face
// (GetGuiManRemoteHudMan) for the message bar.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixGuiManPageMaker;
class PixGuiManRemoteHudMan;

// Seconds before a movie without a local address is looked up again.
constexpr double GuiManRemoteHudRetrySeconds = 5.0;

// The owner object id and HUD id of an entry name: "1234_radio" gives 1234 and "radio", "1234"
// gives 1234 and an empty id. An owner part that is not a decimal number gives 0 (logged).
struct GuiManRemoteHudName
{
    u64 owner = 0;
    StringId id;
};
GuiManRemoteHudName GuiManRemoteHudSplitName(const StringId& name);

// Whether a movie value from the server may name an installed resource: a relative path
// without a scheme, without a ".." element, a backslash or a control character.
bool GuiManRemoteHudMovieValueAllowed(const StringId& value);

class GuiManRemoteHudMan : public RunModeMixIn
{
public:
    // Publishes the manager's face.
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Makes the HUDs' windows.
    virtual void setPageMaker(PixGuiManPageMaker* maker) = 0;
    virtual PixGuiManRemoteHudMan* remoteHudMan() = 0;
};

// Frozen until set Operating; operating, it follows the client login manager's pilot.
GuiManRemoteHudMan* NewGuiManRemoteHudMan();
