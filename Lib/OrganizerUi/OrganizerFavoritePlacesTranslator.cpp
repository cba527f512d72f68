/*
 * Shows a pilot's favorite places as an organizer tab and as menu entries, and keeps the
 * organizer's folder in step with the places manager. Set-up runs from setEnvironment() through
 * connectServices() to setPilotDoid(), which fetches the folder and registers for place notices.
 * Renames and deletions of places made in the view go to the places manager; the folder follows
 * when the manager reports back. Either side may become ready first, so flags hold the places list
 * until the organizer is ready, and hold an activation until a pilot is set.
 */
#include "OrganizerUi/OrganizerFavoritePlacesTranslator.h"

#include "AppApi/PixGuiManGenericDialog.h"
#include "Env/EnvAccessors.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "LogApi/Log.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerFolder.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "OrganizerUi/OrganizerTabSupport.h"
#include "OrganizerUi/PixOrganizerFolderView.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "UiWin32/Win32UiButton.h"
#include "UnicodeApi/StdlibU.h"
#include "ZoneApi/PixPlacesManager.h"

namespace {

LogFacilityHandle sLog(u"Organizer");

GuiConstantsCommonWord kWordGoToPlace(u"CommonWord: Go To Place");
GuiConstantsCommonWord kWordFavoritePlace(u"CommonWord: Favorite Place");
GuiConstantsCommonWord kWordSort(u"CommonWord: Sort");
GuiConstantsCommonWord kWordRemove(u"CommonWord: Remove");
GuiConstantsCommonWord kWordRename(u"CommonWord: Rename");

// The folder is renamed to this whenever the organizer is ready and its name differs, and
// canEdit() keeps the user from changing it.
constexpr const WChar* kFolderName = u"My Favorite Places";

// Tool buttons.
constexpr u32 kSort = 0;
constexpr u32 kRemove = 1;
constexpr u32 kGoToPlace = OrganizerBottomButton;
constexpr u32 kRename = OrganizerBottomButton + 1;


// Must match both the slots that IconSlot() can return and the rows of the picture table in
// OrganizerFavoritePlaceIcon().
constexpr int kIconCount = 3;

// Creator 1 gives slot 0 and creator 2 gives slot 1. Every other value, such as the 0 used when
// there is no places manager, gives slot 2, so the result is a valid index for any input.
int IconSlot(int creator)
{
    return creator == 1 ? 0 : creator == 2 ? 1 : 2;
}

class FavoritePlacesTranslator final : public OrganizerFavoritePlacesTranslator,
                                       public PixPlacesFavoritePlacesUser,
                                       public PixOrganizerWindowTab,
                                       public PixOrganizerViewController,
                                       public PixOrganizerFolderTranslator,
                                       public PixGuiManGenericDialogUser,
                                       public PixOrganizerUser
{
public:
    // RunModeMixIn
    void stopOperating() override
    {
        // Leaves the host and the organizer first, then clear() unregisters from the places
        // manager. That last step needs env_ and places_, so this has to run before
        // clearConfiguredState().
        if (host_ != nullptr)
            host_->removeTab(this);
        if (organizer_ != nullptr)
            organizer_->removeUser(this);
        clear();
    }
    // Forgets the pointers and flags without unregistering from anything; stopOperating() does
    // that part.
    void clearConfiguredState() override
    {
        env_ = nullptr;
        organizer_ = nullptr;
        places_ = nullptr;
        folder_ = nullptr;
        host_ = nullptr;
        dialog_ = nullptr;
        pilot_ = 0;
        for (int& icon : icons_)
            icon = 0;
        registered_ = activationWaiting_ = organizerReady_ = placesReady_ = false;
    }

    // OrganizerFavoritePlacesTranslator
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    PixOrganizerWindowTab* windowTab() override { return this; }
    void connectServices() override
    {
        // Needs the environment to be set already; without one, both services stay null and the
        // later calls pass over them.
        organizer_ = env_ != nullptr ? GetOrganizer(env_) : nullptr;
        if (organizer_ != nullptr)
            organizer_->addUser(this);
        places_ = publishedPlaces();
    }
    PixOrganizerFolderTranslator* folderTranslator() override { return this; }
    void setPilotDoid(u64 doid) override;

    // PixPlacesFavoritePlacesUser
    void onFavoritePlaceAdded(u64 id) override
    {
        // Notices are dropped until the organizer is ready. A place missed here gets in when
        // onFavoritePlacesReady() adds the whole list.
        if (!organizerReady_)
            return;
        ZLOG(sLog, 5, u"OrganizerFavoritePlacesTranslator:onAddFavoritePlace()\n");
        if (folder_ != nullptr)
            folder_->addItem(id);
    }
    void onFavoritePlaceDeleted(u64 id) override
    {
        if (!organizerReady_)
            return;
        ZLOG(sLog, 5, u"OrganizerFavoritePlacesTranslator:onDeleteFavoritePlace()\n");
        if (folder_ == nullptr)
            return;
        // Searches sub-folders too, since the place may have been filed below the top folder. The
        // iterator is ours to release whether or not it is valid.
        if (PixOrganizerFolderIterator* at = folder_->findItem(id, true)) {
            if (at->isValid())
                folder_->deleteItem(at);
            at->release();
        }
    }
    void onFavoritePlacesReady() override
    {
        // Set before the readiness test so the notice is not lost. If the places come first, this
        // returns here, and organizerReady(true) calls it again to add them and clear the flag.
        placesReady_ = true;
        if (!organizerReady_)
            return;
        ZLOG(sLog, 5, u"OrganizerFavoritePlacesTranslator:onFavoritePlacesReady()\n");
        if (folder_ != nullptr && places_ != nullptr) {
            // Adds the full list each time. addItem() makes no second node for an id already in
            // the tree, so a repeated notice gives no doubles.
            const int count = places_->numFavoritePlaces();
            for (int i = 0; i < count; ++i)
                folder_->addItem(places_->nthFavoritePlace(i));
        }
        placesReady_ = false;
    }

    // PixOrganizerWindowTab
    void attachView(PixOrganizerWindowHost* host) override
    {
        // The host may be null, which detaches the tab; the icons then fall back to 0.
        host_ = host;
        PixOrganizerFolderView* view = host != nullptr ? host->folderView() : nullptr;
        for (int slot = 0; slot < kIconCount; ++slot) {
            // Creators count from 1, so slots 0, 1 and 2 ask for creators 1, 2 and 3, and
            // IconSlot() maps these back to the same slots.
            const OrganizerPlaceIcon icon = OrganizerFavoritePlaceIcon(slot + 1);
            icons_[slot] = view != nullptr ? view->loadIcon(icon.picture, icon.mask) : 0;
        }
    }
    void activate() override;
    // A waiting activation is dropped, or the tab would fill the view later although the user has
    // left it.
    void deactivate() override { activationWaiting_ = false; }
    void command(u32 code) override;
    PixOrganizerViewController* controller() override { return this; }
    void windowShown(bool) override {}

    // PixOrganizerViewController
    bool entryLabel(PixOrganizerFolderIterator* entry, bool, WChar* text, int* icon, int* selectedIcon) override
    {
        // Returning true leaves a folder's label to the caller with nothing filled in; false says
        // that text and icons were set here.
        if (entry->type() != OrganizerNodeItem)
            return true;
        const u64 id = entry->itemId();
        // Place names come from the server: always an argument, never the format.
        SnprintfU(text, OrganizerEntryLabelSize, u"%s", placeName(id));
        const int index = icons_[IconSlot(places_ != nullptr ? places_->favoritePlaceCreator(id) : 0)];
        // Either icon pointer may be null. A place looks the same selected or not, so both get one
        // index.
        if (icon != nullptr)
            *icon = index;
        if (selectedIcon != nullptr)
            *selectedIcon = index;
        return false;
    }
    bool deleteEntries(PixOrganizerEntryEnumeration* entries) override
    {
        deleteAll(entries);
        return true;
    }
    bool entryActivated(PixOrganizerFolderIterator* entry) override
    {
        if (entry->type() != OrganizerNodeItem)
            return true;
        goToPlace(entry->itemId());
        return false;
    }
    bool acceptDrop(PixOrganizerFolderIterator*, PixOrganizerFolderIterator*) override { return true; }
    bool canEdit(PixOrganizerFolderIterator* entry) override
    {
        // The top folder alone refuses editing; places and the folders below it can be renamed.
        return !(entry->type() == OrganizerNodeFolder && folder_ != nullptr && entry->subfolder() == folder_);
    }
    bool labelEdited(PixOrganizerFolderIterator* entry, const WChar* text) override
    {
        // A place's name belongs to the places manager, so the new text goes there. For a folder
        // nothing is done here.
        if (entry->type() == OrganizerNodeItem && places_ != nullptr)
            places_->setFavoritePlaceName(entry->itemId(), text);
        return true;
    }
    void selectionChanged(PixOrganizerEntryEnumeration* selection) override;
    void folderShown(PixOrganizerEntryEnumeration*) override {}

    // PixOrganizerFolderTranslator
    void itemChosen(u64 id) override
    {
        // Goes straight to the place, without the change of client state that goToPlace() asks for
        // first.
        if (places_ != nullptr)
            places_->gotoFavoritePlace(id);
    }
    void itemSubmenuOpening(u64, PixGuiMenu*, PixGuiMenu*, u32) override {}
    void beginMenuItems(PixOrganizerFolder*, PixGuiMenu*) override {}
    u32 addMenuEntry(u64 id, PixGuiMenu* menu, u32 after) override
    {
        if (menu == nullptr)
            return 0;
        const u32 entry = menu->addChoice(placeName(id));
        // addChoice() picks the entry's position itself, so the entry is then moved behind the one
        // the folder named. Its number is returned, or 0 when there is no menu.
        menu->reorderWidgetRelative(entry, after);
        return entry;
    }
    void endMenuItems(PixOrganizerFolder*, PixGuiMenu*) override {}
    void menuOpened(PixOrganizerFolder*, PixGuiMenu*) override {}
    void menuDetached(PixOrganizerFolder*, PixGuiMenu*) override {}

    // PixGuiManGenericDialogUser
    void choiceSelected(PixGuiManGenericDialog*, int choice) override
    {
        // The dialog is closed for every answer, Cancel included, before anything is deleted.
        closeDialog();
        if (choice != OrganizerChoiceYes || host_ == nullptr || host_->folderView() == nullptr)
            return;
        // Uses the selection as it is at the answer, not as it was when the dialog opened.
        deleteAll(host_->folderView()->listSelection());
    }

    // PixOrganizerUser
    void folderCreated(PixOrganizerFolder*) override {}
    void organizerReady(bool ready, u64) override
    {
        if (!ready) {
            ZLOG(sLog, 5, u"OrganizerFavoritePlacesTranslator:onBuiltInsLoaded(false)\n");
            // Place notices are ignored again from here until the next call with true.
            organizerReady_ = false;
            return;
        }
        // Must be set before the call below, which would otherwise return at once and leave the
        // places waiting.
        organizerReady_ = true;
        ZLOG(sLog, 5, u"OrganizerFavoritePlacesTranslator:onBuiltInsLoaded(true)\n");
        nameFolder();
        if (placesReady_)
            onFavoritePlacesReady();
    }

private:
    PixPlacesManager* publishedPlaces()
    {
        // Looked up afresh on each call, so that clear() can tell whether the manager it knows is
        // still the published one.
        return env_ != nullptr ? static_cast<PixPlacesManager*>(env_->variable(PlacesManagerEnvName)) : nullptr;
    }
    const WChar* placeName(u64 id)
    {
        // A missing manager and a place without a name both fall back to the general word, so
        // callers never get null from the lookup.
        const WChar* name = places_ != nullptr ? places_->favoritePlaceName(id) : nullptr;
        return name != nullptr ? name : kWordFavoritePlace.text();
    }
    void nameFolder()
    {
        if (folder_ == nullptr)
            return;
        const WChar* name = folder_->name();
        // The null test must come first, since the name is used to build a StringId. A name that
        // already matches is not set again.
        if (name == nullptr || StringId(name) != StringId(kFolderName))
            folder_->setName(kFolderName);
    }
    // Shared by stopOperating() and setPilotDoid(). It leaves places_, the readiness flags and
    // activationWaiting_ alone, because a change of pilot still needs them.
    void clear()
    {
        pilot_ = 0;
        // A places manager that has left the environment is gone: nothing to unregister from.
        if (registered_ && places_ != nullptr && publishedPlaces() == places_)
            places_->removeFavoritePlaceUser(this);
        // Reset even when the manager is gone, because the registration went with it.
        registered_ = false;
        closeDialog();
        folder_ = nullptr;
    }
    void closeDialog() { OrganizerCloseDialog(&dialog_); }
    void goToPlace(u64 id)
    {
        auto* transition = env_ != nullptr ? static_cast<PixOutZamtaTransitionManager*>(
                                                 env_->variable(OutZamtaTransitionManagerEnvName))
                                           : nullptr;
        // The client is asked into the world before the place is requested. Without a transition
        // manager that step is skipped and the place is still requested.
        if (transition != nullptr)
            transition->requestSetOutZamtaClientState(OutZamtaClientStateInZamta);
        if (places_ != nullptr)
            places_->gotoFavoritePlace(id);
    }
    void deleteAll(PixOrganizerEntryEnumeration* entries)
    {
        if (entries == nullptr)
            return;
        for (u32 i = 0; i < entries->count(); ++i)
            deleteEntry(entries->nth(i));
    }
    // A folder's places go, to any depth; the folders stay. The folder changes when the places
    // manager reports the deletions.
    void deleteEntry(PixOrganizerFolderIterator* entry)
    {
        if (entry == nullptr)
            return;
        if (entry->type() == OrganizerNodeFolder) {
            PixOrganizerFolder* sub = entry->subfolder();
            // A null iterator here ends the walk for this folder, with nothing to release.
            PixOrganizerFolderIterator* child = sub != nullptr ? sub->firstChild() : nullptr;
            if (child == nullptr)
                return;
            // next() moves child itself, so each pass hands deleteEntry() the entry it now stands
            // on. A nested folder is walked by a new iterator in the recursive call, and this one
            // keeps its position.
            for (const OrganizerFolderRecord* r = child->record(); r != nullptr; r = child->next())
                deleteEntry(child);
            child->release();
            return;
        }
        // Hidden items are skipped, so deleting a folder's places leaves those the user cannot
        // see.
        if (entry->type() == OrganizerNodeItem && !entry->isHidden() && places_ != nullptr)
            places_->deleteFavoritePlace(entry->itemId());
    }
    void setButton(u32 code, const WChar* text, int width) { OrganizerSetToolButton(host_, code, text, width); }
    void greyButton(u32 code, bool grey) { OrganizerGreyToolButton(host_, code, grey); }
    // Exactly one selected list entry (not released), or null.
    PixOrganizerFolderIterator* singleSelection()
    {
        PixOrganizerEntryEnumeration* selection =
            host_ != nullptr && host_->folderView() != nullptr ? host_->folderView()->listSelection() : nullptr;
        if (selection == nullptr || selection->count() != 1)
            return nullptr;
        return selection->nth(0);
    }
    // Sets the greying again from the real selection, for when a button was pressed that the
    // selection does not allow.
    void resetButtons()
    {
        if (host_ != nullptr && host_->folderView() != nullptr)
            selectionChanged(host_->folderView()->listSelection());
    }
    void confirmRemove();

    PixEnvironment* env_ = nullptr;
    PixOrganizer* organizer_ = nullptr;
    PixPlacesManager* places_ = nullptr;
    // Null while no pilot is set or the organizer has no such folder; the methods that use it test
    // for that.
    PixOrganizerFolder* folder_ = nullptr;
    PixOrganizerWindowHost* host_ = nullptr;
    PixGuiManGenericDialog* dialog_ = nullptr;
    u64 pilot_ = 0;
    int icons_[kIconCount] = {};
    // True from the moment this object is added to the places manager until clear().
    bool registered_ = false;
    // activate() was called before there was a pilot; setPilotDoid() makes up for it.
    bool activationWaiting_ = false;
    bool organizerReady_ = false;
    // The places manager has reported its list, but it has not been added to the folder yet.
    bool placesReady_ = false;
};

void FavoritePlacesTranslator::setPilotDoid(u64 doid)
{
    // The old pilot's registration, dialog and folder go first, also when the new id is 0, which
    // just means no pilot.
    clear();
    pilot_ = doid;
    if (doid == 0)
        return;
    folder_ = organizer_ != nullptr ? organizer_->folder(OrganizerFolderTypeFavoritePlaces) : nullptr;
    if (folder_ == nullptr)
        return;
    // If the organizer is not ready yet, organizerReady(true) names the folder later.
    if (organizerReady_)
        nameFolder();
    if (places_ != nullptr) {
        // The flag and folder_ are set before registering, so a notice sent from within that call
        // would already find them in place.
        registered_ = true;
        places_->addFavoritePlaceUser(this);
    }
    if (activationWaiting_) {
        // pilot_ is set by now, so activate() goes through instead of setting the flag again.
        // Selecting the first entry and laying out the buttons belong to this late start alone.
        activationWaiting_ = false;
        activate();
        if (host_ != nullptr) {
            if (host_->folderView() != nullptr)
                host_->folderView()->selectFirstIfNone();
            host_->layoutButtons();
        }
    }
}

void FavoritePlacesTranslator::activate()
{
    // Without a pilot there is no folder to show, so the wish is kept for setPilotDoid() and
    // neither the view nor the buttons are touched.
    if (pilot_ == 0) {
        activationWaiting_ = true;
        return;
    }
    if (host_ == nullptr)
        return;
    if (PixOrganizerFolderView* view = host_->folderView()) {
        view->setSuspended(false);
        view->setListMode(false);
        if (folder_ != nullptr)
            view->addRootFolder(folder_);
    }
    setButton(kSort, kWordSort.text(), 32);
    setButton(kRemove, kWordRemove.text(), 53);
    setButton(kGoToPlace, kWordGoToPlace.text(), 72);
    setButton(kRename, kWordRename.text(), 53);
}

void FavoritePlacesTranslator::command(u32 code)
{
    switch (code) {
    case kSort:
        if (host_ != nullptr && host_->folderView() != nullptr)
            host_->folderView()->sortList();
        return;
    case kRemove:
        // Closes a dialog that is still open, since confirmRemove() overwrites dialog_ and would
        // lose the pointer to it.
        closeDialog();
        confirmRemove();
        return;
    case kGoToPlace:
        // A folder has no place to go to.
        if (PixOrganizerFolderIterator* one = singleSelection(); one != nullptr && one->type() == OrganizerNodeItem)
            goToPlace(one->itemId());
        else
            resetButtons();
        return;
    case kRename:
        // A result other than null proves that the host and its view exist, which is why they are
        // used here without another test.
        if (PixOrganizerFolderIterator* one = singleSelection())
            host_->folderView()->editLabel(one, true);
        else
            resetButtons();
        return;
    default:
        return;
    }
}

void FavoritePlacesTranslator::selectionChanged(PixOrganizerEntryEnumeration* selection)
{
    // With one folder selected, count is 1 and folder is true: Remove and Go To Place are grey,
    // Rename is not. With two places, Remove alone of these three stays usable; with nothing
    // selected all three are grey.
    const auto [count, folder] = OrganizerShapeOf(selection);
    greyButton(kSort, false);
    greyButton(kRemove, count == 0 || folder);
    greyButton(kGoToPlace, count != 1 || folder);
    greyButton(kRename, count != 1);
}

void FavoritePlacesTranslator::confirmRemove()
{
    // The result is null when no dialog maker is published; then nothing is asked and nothing is
    // deleted.
    dialog_ = OrganizerConfirmDelete(env_, this, u"OrganizerFavoritePlacesTranslator");
}

}  // namespace

OrganizerPlaceIcon OrganizerFavoritePlaceIcon(int creator)
{
    // The rows must stay in the order of IconSlot(): creator 1, creator 2, then everything else.
    static const OrganizerPlaceIcon kIcons[kIconCount] = {
        {u"organizer/ico_fav_zamta.png", u"organizer/ico_fav_zamta_mask.png"},
        {u"organizer/ico_fav_member.png", u"organizer/ico_fav_member_mask.png"},
        {u"organizer/ico_fav_legacy.png", u"organizer/ico_fav_legacy_mask.png"},
    };
    return kIcons[IconSlot(creator)];
}

OrganizerFavoritePlacesTranslator* NewOrganizerFavoritePlacesTranslator()
{
    // The caller gets a new object that nothing here keeps hold of. It does nothing useful until
    // its environment, services and pilot are set.
    return new FavoritePlacesTranslator();
}
