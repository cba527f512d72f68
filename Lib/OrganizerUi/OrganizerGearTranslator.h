// Turns the pilot's owned items (the pobs of the briefcase) into entries of the Organizer: one
// gear object per pob, filed in "My Things" or in the wardrobe folder of its category, kept in
// step with the briefcase's add, remove, change and all-gone notices; the item's script (below
// the resources root) gives its name, status, category and worn state, and an item whose script
// fails or is refused shows as unknown; follows the Zamtabucks balance; provides the "Things"
// and wardrobe tabs.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PixEnvironment;
class PixGuiManZamtabucksMenuFiller;
class PixOrganizerFolderTranslator;
class PixOrganizerWindowTab;

// Gear object kinds.
enum OrganizerGearObjectType : int
{
    OrganizerGearObjectTypeNone = 0,
    OrganizerGearObjectTypeStandardDira = 1,
    OrganizerGearObjectTypePob = 2,
    OrganizerGearObjectTypeZamtaDoc = 3,
    OrganizerGearObjectTypeVendingMachine = 4,
    OrganizerGearObjectTypeLinkPob = 5,
};

// Characters kept of a name and of a status, terminator included.
constexpr int OrganizerGearNameSize = 32;
constexpr int OrganizerGearStatusSize = 128;

// What the translator shows of one object.
struct OrganizerGearObjectView
{
    int type = OrganizerGearObjectTypeNone;
    u64 pobType = 0;
    int folder = -1;  // the Organizer folder kind it is filed in, -1 for none
    const WChar* name = nullptr;
    const WChar* status = nullptr;
    bool wearing = false;
    // The picture the item's script names (empty for wearables and until the script answers), and
    // whether it has loaded.
    const WChar* icon = nullptr;
    bool iconLoaded = false;
};

class OrganizerGearTranslator : public RunModeMixIn
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    // Takes the Organizer and the briefcase from the environment and follows both.
    virtual void connectServices() = 0;
    // The tab of "My Things" (true) or of the wardrobe (false).
    virtual PixOrganizerWindowTab* folderGroup(bool myThings) = 0;
    // Loads the pobs when the briefcase has become ready since they were last thrown out.
    virtual void step() = 0;
    virtual u32 objectCount() = 0;
    // False when no object has the id (the poid, or the deeded object's doid for deeds).
    virtual bool objectView(u64 id, OrganizerGearObjectView* view) = 0;
    // The "My Things" menus: each item a submenu of its commands.
    virtual PixOrganizerFolderTranslator* folderTranslator() = 0;
    // Fills a menu's Zamtabucks entry and its Buy, Give, Trade and About choices.
    virtual PixGuiManZamtabucksMenuFiller* zamtabucksMenuFiller() = 0;
    // How far the owned items have been fetched: 0 until they are loaded, then 100.
    virtual int fetchPercent() = 0;
    virtual u64 balance() = 0;
    // The balance as shown: "%llu", or the fetching word until the first balance is known.
    virtual const WChar* balanceText() = 0;
};

// Made Frozen.
OrganizerGearTranslator* NewOrganizerGearTranslator();
