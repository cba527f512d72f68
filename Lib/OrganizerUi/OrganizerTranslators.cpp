// The program's translators of the Organizer's built-in roots, handed to the Organizer when the
// program loads.
#include "Organizer/PixOrganizer.h"
#include "OrganizerUi/OrganizerFavoritePlacesTranslator.h"
#include "OrganizerUi/OrganizerPeopleTranslator.h"

namespace {

class OrganizerTranslators1 final : public PixOrganizerTranslators
{
public:
    explicit OrganizerTranslators1(PixEnvironment* env)
    {
        places_ = NewOrganizerFavoritePlacesTranslator();
        places_->setEnvironment(env);
        places_->setRunMode(RunModeOperating);
        people_ = NewOrganizerPeopleTranslator();
        people_->setEnvironment(env);
        people_->setRunMode(RunModeOperating);
    }
    void connectServices() override
    {
        places_->connectServices();
        people_->connectServices();
    }
    PixOrganizerFolderTranslator* folderTranslator(int kind) override
    {
        return kind == OrganizerFolderTypeFavoritePlaces ? places_->folderTranslator() : nullptr;
    }
    void setPilotDoid(u64 doid) override
    {
        places_->setPilotDoid(doid);
        people_->setPilotDoid(doid);
    }
    void release() override
    {
        people_->setRunMode(RunModeFrozen);
        people_->deleteMe();
        places_->setRunMode(RunModeFrozen);
        places_->deleteMe();
        delete this;
    }

private:
    OrganizerFavoritePlacesTranslator* places_ = nullptr;
    OrganizerPeopleTranslator* people_ = nullptr;
};

PixOrganizerTranslators* NewTranslators(PixEnvironment* env)
{
    return new OrganizerTranslators1(env);
}

[[maybe_unused]] const bool sRegistered = (SetOrganizerTranslatorsFactory(&NewTranslators), true);

}  // namespace
