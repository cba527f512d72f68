// One remote HUD: a page laid along the bottom of the 3-D view whose data comes from two
// object-property subtrees that the world's servers fill (a public one, and a private one under
// the pilot). The page asks for its data by channel: each channel is a child of the trees' roots,
// served as a versioned XML service of that name, rebuilt from both trees on every request and
// announced as changed whenever a node below it changes. Its "sendEvent" commands become
// data-warehouse facts, its "guiCommand" commands GUI commands from outside. Scripts see each HUD
// under "/huds/<owner>/<id>" with its "channels" and its "sendEventCommand".
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

#include <cstddef>

class PixAvatarDirectory;
class PixEnvironment;
class PixGuiManPageMaker;
class PixOidpropNode;
class PoXmlElement;
struct RegisteredFactData;

constexpr int GuiManRemoteHudMaxChannels = 8;
// Channel names are cut to this many units.
constexpr int GuiManRemoteHudChannelNameUnits = 64;
// A "sendEvent" whose further arguments take more bytes than this is not sent.
constexpr size_t GuiManRemoteHudExtraArgsMaxBytes = 1024;
constexpr u32 GuiManRemoteHudFactCode = 339;

class GuiManRemoteHud : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* env) = 0;
    // Makes the HUD's window.
    virtual void setPageMaker(PixGuiManPageMaker* maker) = 0;
    virtual void setFlashMovie(const StringId& url) = 0;
    virtual void setPublicTree(u64 oid, const StringId& name) = 0;
    virtual void setPrivateTree(u64 oid, const StringId& path) = 0;
    virtual void setHudOwnerOid(u64 oid) = 0;
    virtual void setHudId(const StringId& id) = 0;
    // The pilot, sent with every fact as "authDoid".
    virtual void setAuthDoid(u64 doid) = 0;
    // A docked HUD sits at x = 0 on the main menu bar (or on the open emotions bar).
    virtual void setDocked(bool docked) = 0;
    // The window's height less 1; 0 without a window.
    virtual int hudWindowHeight() = 0;
};

// Frozen until set Operating; configure it first.
GuiManRemoteHud* NewGuiManRemoteHud();

// "GuiManRemoteHud:RemoteHudUi", registered at program start.
const RegisteredFactData* GuiManRemoteHudFactType();

// Writes one channel's data below element: at the top the element is tagged with the channel
// name; a leaf becomes an element named after it holding its URL-encoded value (the private
// value over the public one), "avoid" with a doid other than 0 gains "avname" with its name from
// names (may be null); at the top a container child becomes an element tagged with the channel
// name that holds "Index" (the child's name) and the child's leaves. A private container without
// a public namesake is left out. Either node may be null.
void GuiManRemoteHudMergeTrees(const WChar* name, PixOidpropNode* publicNode, PixOidpropNode* privateNode,
                               PoXmlElement* element, bool top, PixAvatarDirectory* names);
