// The program's translators of the Organizer's built-in roots, handed to the Organizer when the
// program loads.
#include "Env/PixEnvironment.h"
#include "GuiMan/GuiManMenuHooks.h"
#include "Organizer/PixOrganizer.h"
#include "OrganizerUi/OrganizerFavoritePlacesTranslator.h"
#include "OrganizerUi/OrganizerGearTranslator.h"
#include "OrganizerUi/OrganizerPeopleTranslator.h"
#include "OrganizerUi/OrganizerWindow.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "UiWin32/Win32UiManagerEnvName.h"

namespace {

// Owns the three translators from construction until release, which also deletes this object. The
// window made by newWindow borrows their tabs and must not outlive them.
class OrganizerTranslators1 final : public PixOrganizerTranslators
{
public:
    explicit OrganizerTranslators1(PixEnvironment* env) : env_(env)
    {
        // Each translator is given the environment before it is set operating.
        places_ = NewOrganizerFavoritePlacesTranslator();
        places_->setEnvironment(env);
        places_->setRunMode(RunModeOperating);
        gear_ = NewOrganizerGearTranslator();
        gear_->setEnvironment(env);
        gear_->setRunMode(RunModeOperating);
        people_ = NewOrganizerPeopleTranslator();
        people_->setEnvironment(env);
        people_->setRunMode(RunModeOperating);
        // The main menu's Zamtabucks rows are filled by the gear translator.
        if (env_ != nullptr)
            env_->setVariable(StringId(GuiManZamtabucksMenuFillerEnvName), gear_->zamtabucksMenuFiller(), true);
    }
    void connectServices() override
    {
        places_->connectServices();
        gear_->connectServices();
        people_->connectServices();
    }
    PixOrganizerFolderTranslator* folderTranslator(int kind) override
    {
        // Things and favourite places are the two kinds with a folder translator here. Any other
        // kind, the buddies included, gets null.
        if (kind == OrganizerFolderTypeThings)
            return gear_->folderTranslator();
        return kind == OrganizerFolderTypeFavoritePlaces ? places_->folderTranslator() : nullptr;
    }
    void setPilotDoid(u64 doid) override
    {
        places_->setPilotDoid(doid);
        gear_->setPilotDoid(doid);
        people_->setPilotDoid(doid);
    }
    PixOrganizerWindow* newWindow() override
    {
        OrganizerWindow* window = NewOrganizerWindow();
        window->setEnvironment(env_);
        // Environment and UI manager have to be set before the window operates, because its start
        // uses them at once to create the platform window.
        window->setUiManager(
            env_ != nullptr ? static_cast<MyWin32UiManager*>(env_->variable(Win32UiManagerEnvName())) : nullptr);
        window->setRunMode(RunModeOperating);
        PixOrganizerWindowHost* host = window->host();
        // The tabs appear in the order of these calls. The gear translator supplies two of them,
        // one for each argument of folderGroup.
        host->addTab(gear_->folderGroup(true), OrganizerFolderTypeThings, u"Things");
        host->addTab(gear_->folderGroup(false), OrganizerFolderTypeHairStyles, OrganizerWardrobeTabName());
        host->addTab(people_->windowTab(), OrganizerFolderTypeBuddies, u"People");
        host->addTab(places_->windowTab(), OrganizerFolderTypeFavoritePlaces, u"Places");
        return window->organizerWindowFace();
    }
    void release() override
    {
        // The variable is cleared only while it still holds this gear translator's filler, so a
        // filler published by someone else stays. This comes before the deletes because the
        // comparison needs gear_ alive.
        if (env_ != nullptr && env_->variable(StringId(GuiManZamtabucksMenuFillerEnvName)) ==
                                   static_cast<void*>(gear_->zamtabucksMenuFiller()))
            env_->setVariable(StringId(GuiManZamtabucksMenuFillerEnvName), nullptr, true);
        // Each translator is frozen before it is deleted, and they go in the reverse of the order
        // they were made.
        people_->setRunMode(RunModeFrozen);
        people_->deleteMe();
        gear_->setRunMode(RunModeFrozen);
        gear_->deleteMe();
        places_->setRunMode(RunModeFrozen);
        places_->deleteMe();
        delete this;
    }

private:
    PixEnvironment* env_ = nullptr;
    OrganizerFavoritePlacesTranslator* places_ = nullptr;
    OrganizerPeopleTranslator* people_ = nullptr;
    OrganizerGearTranslator* gear_ = nullptr;
};

PixOrganizerTranslators* NewTranslators(PixEnvironment* env)
{
    return new OrganizerTranslators1(env);
}

// The factory is registered while this constant is initialized at load time. The comma expression
// discards the call's result and yields true.
[[maybe_unused]] const bool sRegistered = (SetOrganizerTranslatorsFactory(&NewTranslators), true);

}  // namespace
