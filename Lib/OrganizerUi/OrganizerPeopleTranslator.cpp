/*
 * Mirrors the pilot's buddy, ignore and watch groups into three Organizer folders and runs the
 * window tab that shows them. connect() is the centre: once a pilot is set and the groups are
 * ready, it registers with each group and folder found and fills the folders, and it queues a
 * retry when the groups are not ready. Changes then flow both ways: group notices add or remove
 * folder entries, while moves and deletions in the window are passed to the groups. Each such
 * change is noted in a list of own changes first, so that the group's notice about it is dropped.
 * Names arrive asynchronously from the avatar directory and replace a loading text.
 */
#include "OrganizerUi/OrganizerPeopleTranslator.h"

#include "AppApi/PixGuiManGenericDialog.h"
#include "AvCust/PixAvCustManager.h"
#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "CallClient/PixCallManager.h"
#include "Env/EnvAccessors.h"
#include "EventApi/PiEventQueue.h"
#include "Group/Group.h"
#include "GuiConstants/GuiConstantsCommonWord.h"
#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "LogApi/Log.h"
#include "Naming/PixAvatarDirectory.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerFolder.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "OrganizerUi/OrganizerTabSupport.h"
#include "OrganizerUi/PixOrganizerFolderView.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "UiWin32/PixOutZamtaWindowSpawner.h"
#include "UiWin32/Win32UiButton.h"
#include "Url/PoxUrlGenerator.h"
#include "UnicodeApi/StdlibU.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"
#include "ZamtaRequestApi/Request.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

LogFacilityHandle sLog(u"Organizer");

GuiConstantsCommonWord kWordSort(u"CommonWord: Sort");
GuiConstantsCommonWord kWordAdd(u"CommonWord: Add");
GuiConstantsCommonWord kWordRemove(u"CommonWord: Remove");
GuiConstantsCommonWord kWordIm(u"CommonWord: IM");
GuiConstantsCommonWord kWordEmail(u"CommonWord: Email");
GuiConstantsCommonWord kWordAddIgnore(u"CommonWord: Add Ignore");
GuiConstantsCommonWord kWordAddBuddy(u"CommonWord: Add Buddy");
GuiConstantsCommonWord kWordAddToIgnores(u"CommonWord: Add to Ignore List?");
GuiConstantsCommonWord kWordAddToBuddies(u"CommonWord: Add to Buddy List");

// Shown for a person without a known name; requestName() also stores it in names_, where it marks
// the doid as already asked for.
constexpr const WChar* kLoading = u"Loading...";

// Tool buttons.
constexpr u32 kSort = 0;
constexpr u32 kAdd = 1;
constexpr u32 kRemove = 2;
constexpr u32 kIm = OrganizerBottomButton;
constexpr u32 kEmail = OrganizerBottomButton + 1;
constexpr u32 kWhoIsThis = OrganizerBottomButton + 2;


// Online states with an icon of their own; the ignore icon follows them.
constexpr int kOnlineStates = 6;
// Index 6, the last of the seven entries of icons_.
constexpr int kIgnoreIcon = kOnlineStates;

// The three people roots: their group kind and folder kind.
enum Slot : int
{
    SlotBuddies = 0,
    SlotIgnores = 1,
    SlotWatched = 2,
    // Sizes every per-slot array, so a new slot goes before it and needs an entry in kGroupOf,
    // kFolderOf and kNames as well.
    SlotCount = 3,
};
// Both tables are indexed by Slot and must keep the order of the enum.
constexpr int kGroupOf[SlotCount] = {AvCustGroupTypeBuddy, AvCustGroupTypeIgnore, AvCustGroupTypeWatch};
constexpr int kFolderOf[SlotCount] = {OrganizerFolderTypeBuddies, OrganizerFolderTypeIgnores,
                                      OrganizerFolderTypeWatchedPeople};

// Climbs to the root, since a person may lie in a subfolder and only the root tells which slot,
// and so which group, the person belongs to. Null gives null, which slotOfFolder() turns into -1.
PixOrganizerFolder* TopFolder(PixOrganizerFolder* folder)
{
    while (folder != nullptr && folder->parent() != nullptr)
        folder = folder->parent();
    return folder;
}

// The person doids of an entry: the item itself, or every item below a folder.
void CollectPeople(PixOrganizerFolderIterator* entry, std::vector<u64>* out)
{
    if (entry == nullptr)
        return;
    if (entry->type() == OrganizerNodeItem) {
        out->push_back(entry->itemId());
        return;
    }
    // Anything but an item or a folder with children adds nothing to the list.
    PixOrganizerFolder* sub = entry->type() == OrganizerNodeFolder ? entry->subfolder() : nullptr;
    PixOrganizerFolderIterator* child = sub != nullptr ? sub->firstChild() : nullptr;
    if (child == nullptr)
        return;
    // next() moves child itself, and the record serves only as the end test; that is why the
    // recursion is handed child and not the record.
    for (const OrganizerFolderRecord* r = child->record(); r != nullptr; r = child->next())
        CollectPeople(child, out);
    // The iterator from firstChild() is released here, after the walk; the entry passed in stays
    // the caller's.
    child->release();
}

// One object plays the tab, the view controller and the listener of every service, so all notices
// meet in the same state. What connect() sets up is undone by clear(); the services, the pilot and
// the organizer registration outlive a clear().
class PeopleTranslator final : public OrganizerPeopleTranslator,
                               public PixOrganizerWindowTab,
                               public PixOrganizerViewController,
                               public PixOrganizerFolderUser,
                               public PixGroupUser,
                               public PiEventHandler,
                               public PixAvatarDirectoryUser,
                               public PixOrganizerUser,
                               public PixGuiManGenericDialogUser,
                               public PixGuiManSelectAvatarDialogUser
{
public:
    // RunModeMixIn
    void stopOperating() override
    {
        // Needs host_ and organizer_ still set, so stopping has to come before
        // clearConfiguredState(), which blanks them; the other way round the tab and the
        // registration would stay behind.
        if (host_ != nullptr)
            host_->removeTab(this);
        clear();
        // Done apart from clear(), because clear() runs at every connect() while the registration
        // with the Organizer is kept across reconnects.
        if (organizer_ != nullptr && userRegistered_)
            organizer_->removeUser(this);
        userRegistered_ = false;
        pilot_ = 0;
    }
    // Drops the borrowed pointers without deleting anything. takeServices() fetches only what is
    // null, so this also makes the next start look every service up again.
    void clearConfiguredState() override
    {
        env_ = nullptr;
        organizer_ = nullptr;
        queue_ = nullptr;
        directory_ = nullptr;
        groups_ = nullptr;
        host_ = nullptr;
        view_ = nullptr;
        pilot_ = 0;
        organizerReady_ = waitingButtons_ = false;
    }

    // OrganizerPeopleTranslator
    void setEnvironment(PixEnvironment* environment) override { env_ = environment; }
    // While operating, even an unchanged doid reconnects from scratch. Zero ends in clear():
    // connect() empties the state and returns before it registers anywhere.
    void setPilotDoid(u64 doid) override
    {
        if (doid != pilot_)
            pilot_ = doid;
        if (doid == 0)
            connected_ = false;
        if (runMode() == RunModeOperating)
            connect();
    }
    void connectServices() override
    {
        takeServices();
        connect();
    }
    void setView(PixOrganizerFolderView* view) override
    {
        // Stored before the null test, so a null view detaches the old one.
        view_ = view;
        if (view == nullptr)
            return;
        auto* online = env_ != nullptr ? static_cast<PixWhosOnlineClient*>(env_->variable(WhosOnlineClientEnvName))
                                       : nullptr;
        // Without the who's-online client these six entries keep their earlier values, 0 at first;
        // the ignore icon below is loaded either way.
        for (int state = 0; state < kOnlineStates; ++state) {
            if (online == nullptr)
                break;
            const StringId picture = online->availabilityIconFileName(state);
            const StringId mask = online->availabilityIconMaskFileName(state);
            icons_[state] = view->loadIcon(picture.chars(), mask.chars());
        }
        icons_[kIgnoreIcon] = view->loadIcon(u"organizer/ignore.png", u"organizer/ignore_mask.png");
    }
    PixOrganizerWindowTab* windowTab() override { return this; }
    PixOrganizerViewController* viewController() override { return this; }

    // PixOrganizerWindowTab
    void attachView(PixOrganizerWindowHost* host) override
    {
        host_ = host;
        setView(host != nullptr ? host->folderView() : nullptr);
    }
    // The buttons and root folders depend on what connect() finds. When the tab is activated
    // earlier, the wish is only noted and connect() carries it out.
    void activate() override
    {
        if (connected_)
            buildButtons();
        else
            waitingButtons_ = true;
    }
    // Cancels a noted wish, so a late connect() does not build buttons for a tab that has been
    // left.
    void deactivate() override { waitingButtons_ = false; }
    void command(u32 code) override;
    PixOrganizerViewController* controller() override { return this; }
    void windowShown(bool shown) override
    {
        if (!shown)
            return;
        // fillFolders() asks for the buddies' names alone; those of ignored and watched people are
        // asked for here, when the window is shown. Names already asked for are skipped by
        // requestName().
        for (PixOrganizerFolder* folder : folders_)
            requestNames(folder);
    }

    // PixOrganizerViewController
    bool entryLabel(PixOrganizerFolderIterator* entry, bool, WChar* text, int* icon, int* selectedIcon) override
    {
        // True leaves the text and icons untouched; false, further down, means they have been
        // filled in.
        if (entry->type() != OrganizerNodeItem)
            return true;
        const u64 doid = entry->itemId();
        SnprintfU(text, OrganizerEntryLabelSize, u"%s", nameOf(doid));
        int index = icons_[0];
        // The null test matters: with no ignore folder, an entry without a folder would compare
        // equal to it, null to null.
        if (TopFolder(entry->folder()) == folders_[SlotIgnores] && folders_[SlotIgnores] != nullptr) {
            index = icons_[kIgnoreIcon];
        } else if (auto* online = env_ != nullptr ? static_cast<PixWhosOnlineClient*>(
                                                         env_->variable(WhosOnlineClientEnvName))
                                                   : nullptr) {
            const int state = online->availabilityOf(doid);
            // A state outside 0 to 5 falls back to the first icon. Unchecked, a state of 6 would
            // pick the ignore icon and a larger one would read past the array.
            index = icons_[state >= 0 && state < kOnlineStates ? state : 0];
        }
        if (icon != nullptr)
            *icon = index;
        if (selectedIcon != nullptr)
            *selectedIcon = index;
        return false;
    }
    // Tells the groups only; the folder entries are not touched here, unlike in choiceSelected().
    // A folder among the entries stands for all the people below it.
    bool deleteEntries(PixOrganizerEntryEnumeration* entries) override
    {
        for (u32 i = 0; entries != nullptr && i < entries->count(); ++i) {
            PixOrganizerFolderIterator* entry = entries->nth(i);
            // A null entry gives slot -1 and an empty list of people, so nothing is removed for
            // it.
            const int slot = slotOfFolder(TopFolder(entry != nullptr ? entry->folder() : nullptr));
            std::vector<u64> people;
            CollectPeople(entry, &people);
            for (u64 doid : people)
                removeFromGroup(slot, doid);
        }
        return true;
    }
    bool entryActivated(PixOrganizerFolderIterator*) override { return true; }
    bool acceptDrop(PixOrganizerFolderIterator*, PixOrganizerFolderIterator*) override { return true; }
    bool canEdit(PixOrganizerFolderIterator* entry) override
    {
        return entry->type() == OrganizerNodeFolder && entry->folder() != nullptr;
    }
    bool labelEdited(PixOrganizerFolderIterator*, const WChar*) override { return true; }
    void selectionChanged(PixOrganizerEntryEnumeration* selection) override;
    void folderShown(PixOrganizerEntryEnumeration*) override {}

    // PixOrganizerFolderUser
    void itemAdded(PixOrganizerFolderIterator*, bool) override {}
    void itemRemoved(PixOrganizerFolderIterator*) override {}
    void itemChanged(PixOrganizerFolderIterator*) override {}
    void itemMoved(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to, u32 sequence) override;
    // The pointer is dropped without a removeUser() call, so that clear() and the other methods,
    // which test for null, no longer reach into the destroyed folder.
    void folderDestroyed(PixOrganizerFolder* folder) override
    {
        for (PixOrganizerFolder*& f : folders_)
            if (f == folder)
                f = nullptr;
    }

    // PixGroupUser
    void onMemberAdded(PixGroup* group, u64 doid) override
    {
        const int slot = slotOfGroup(group);
        // takeOwnChange() comes last because it uses up a note: a notice turned away by the first
        // two tests leaves the list alone. A person moved between folders already has an entry;
        // one chosen in the picker has no note, and gets the entry here.
        if (!organizerReady_ || slot < 0 || takeOwnChange(doid))
            return;
        if (PixOrganizerFolder* folder = folders_[slot]) {
            folder->addItem(doid);
            requestName(doid);
        }
    }
    void onMemberRemoved(PixGroup* group, u64 doid) override
    {
        const int slot = slotOfGroup(group);
        // A removal started here was noted by removeFromGroup() and stops at this line; other
        // removals take the entry out of the folder.
        if (!organizerReady_ || slot < 0 || takeOwnChange(doid))
            return;
        removeEntry(folders_[slot], doid);
    }
    void onGroupRemoved(PixGroup* group, u64) override { groupGone(group); }
    void onGroupStopped(PixGroup* group, u64) override { groupGone(group); }

    // PiEventHandler: the connect and reload retries.
    void onEvent(unsigned id) override
    {
        if (id == connectEvent_) {
            // Cleared before the call, as the event has already fired.
            connectEvent_ = EventIdNull;
            connect();
        } else if (id == reloadEvent_) {
            // Must be cleared first: reload() may call scheduleReload(), which queues nothing
            // while an id is still held.
            reloadEvent_ = EventIdNull;
            reload();
        }
    }
    Name name() override { return Name(u"OrganizerPeopleTranslator"); }

    // PixAvatarDirectoryUser
    void nameAndDoidResponse(PixRequest* request, const WChar* name, u64 doid) override
    {
        // Answers to requests that clear() has forgotten are not in the map and are ignored.
        auto it = pending_.find(request);
        if (it == pending_.end())
            return;
        const u64 asked = it->second;
        // Erased before the answer is judged, so a null name or a wrong doid ends the request too.
        pending_.erase(it);
        if (name == nullptr || doid != asked)
            return;
        WChar text[OrganizerEntryLabelSize];
        SnprintfU(text, OrganizerEntryLabelSize, u"%s", name);
        names_[asked] = text;
        // All folders are tried, since the same person may be in more than one of them.
        for (PixOrganizerFolder* folder : folders_)
            refreshPerson(folder, asked);
    }

    // PixOrganizerUser
    void folderCreated(PixOrganizerFolder*) override {}
    void organizerReady(bool ready, u64) override
    {
        // Kept even when not connected: if the Organizer becomes ready first, connect() finds the
        // flag and fills the folders; if connect() runs first, they are filled here.
        organizerReady_ = ready;
        if (!ready || !connected_)
            return;
        fillFolders();
        nameFolders();
    }

    // PixGuiManSelectAvatarDialogUser: the avatar picker of Add.
    bool avatarAllowed(u64) override { return true; }
    void notifyDialogTerminated() override { closePicker(); }
    void avatarSelected(u64 doid, const WChar*, bool last, const WChar*) override
    {
        // Goes straight to addMember() and not through addToGroup(), so no own change is noted and
        // the group's notice reaches onMemberAdded(), which makes the folder entry.
        if (groups_ != nullptr && doid != 0)
            groups_->addMember(kGroupOf[pickerSlot_], doid);
        // Several people may be chosen in one go; the picker stays open until the last of them,
        // even if that one's doid is 0.
        if (last)
            closePicker();
    }
    void morePeopleSelected() override {}

    // PixGuiManGenericDialogUser
    void choiceSelected(PixGuiManGenericDialog*, int choice) override
    {
        closeDialog();
        if (choice != OrganizerChoiceYes || view_ == nullptr)
            return;
        PixOrganizerEntryEnumeration* selection = view_->listSelection();
        // Slots and doids are copied out first, because the removals below change the folders that
        // the selected entries point into.
        std::vector<std::pair<int, u64>> people;
        for (u32 i = 0; selection != nullptr && i < selection->count(); ++i) {
            PixOrganizerFolderIterator* entry = selection->nth(i);
            if (entry == nullptr || entry->type() != OrganizerNodeItem)
                continue;
            // The slot is worked out for each entry, so a selection across several roots takes
            // each person out of the right group.
            people.emplace_back(slotOfFolder(TopFolder(entry->folder())), entry->itemId());
        }
        // removeFromGroup() notes the change, so onMemberRemoved() will skip it; the folder entry
        // therefore has to be removed here.
        for (auto [slot, doid] : people) {
            removeFromGroup(slot, doid);
            // Slot -1, an entry under none of the three roots, must not be used as an index.
            if (slot >= 0)
                removeEntry(folders_[slot], doid);
        }
    }

private:
    // The services not taken yet (some are published after the Organizer's translators connect).
    void takeServices()
    {
        // Safe to repeat: each service is looked up only while its pointer is null, so connect()
        // can call this at every retry.
        if (env_ == nullptr)
            return;
        if (organizer_ == nullptr)
            organizer_ = GetOrganizer(env_);
        if (queue_ == nullptr)
            queue_ = static_cast<PiEventQueue*>(env_->variable(EventQueueEnvName));
        if (directory_ == nullptr)
            directory_ = GetAvatarDirectory(env_);
        if (groups_ == nullptr) {
            // The groups are looked for in two places: through the manager's interfaces, then, if
            // that gives nothing, as an environment variable.
            PixAvCustManager* manager = GetAvCustManager(env_);
            PixAvCustInterfaces* faces = manager != nullptr ? manager->avCustInterfaces() : nullptr;
            groups_ = faces != nullptr ? faces->avCustGroups() : nullptr;
        }
        if (groups_ == nullptr)
            groups_ = static_cast<PixAvCustGroups*>(env_->variable(AvCustGroupsEnvName));
    }
    void connect();
    void clear();
    void reload();
    void fillFolders();
    void buildButtons();
    void confirmRemove();
    void startIm();
    void openPicker();
    void closePicker()
    {
        if (picker_ != nullptr)
            picker_->deleteMe();
        picker_ = nullptr;
    }
    void sendEmail();
    void showProfile();
    // Windows are told apart by name, so a second page under the same name can reuse the window
    // already open. A null url opens nothing.
    void openPage(const StringId& url, const WChar* window)
    {
        auto* windows = env_ != nullptr ? static_cast<PixOutZamtaWindowSpawner*>(
                                              env_->variable(OutZamtaWindowSpawnerEnvName))
                                        : nullptr;
        if (windows != nullptr && !url.isNull())
            windows->createOrReuseOutZamtaWindow(window, url.chars(), true);
    }
    void nameFolders()
    {
        // The null entry leaves the watched folder with the name it has.
        static const WChar* const kNames[SlotCount] = {u"My Buddies", u"My Ignores", nullptr};
        for (int slot = 0; slot < SlotCount; ++slot) {
            PixOrganizerFolder* folder = folders_[slot];
            if (folder == nullptr || kNames[slot] == nullptr)
                continue;
            const WChar* name = folder->name();
            // Renames only on a difference, so a reconnect does not set the same name again.
            if (name == nullptr || StringId(name) != StringId(kNames[slot]))
                folder->setName(kNames[slot]);
        }
    }
    // Null is never matched, although an empty slot also holds null; without that test a null
    // group would be taken for the first empty slot.
    int slotOfGroup(PixGroup* group)
    {
        for (int slot = 0; slot < SlotCount; ++slot)
            if (group != nullptr && groupOf_[slot] == group)
                return slot;
        return -1;
    }
    // Same rule as for groups: null gives -1 and not the first slot without a folder. Expects a
    // root, so callers pass the result of TopFolder().
    int slotOfFolder(PixOrganizerFolder* folder)
    {
        for (int slot = 0; slot < SlotCount; ++slot)
            if (folder != nullptr && folders_[slot] == folder)
                return slot;
        return -1;
    }
    // The group is told, after the doid has entered the list of own changes, so that its echo is
    // not applied a second time.
    void addToGroup(int slot, u64 doid)
    {
        // Without a group nothing is noted either: no notice would come to use the note up, and it
        // would swallow a later, unrelated one.
        if (slot < 0 || groups_ == nullptr || groupOf_[slot] == nullptr)
            return;
        // Inserts in order and keeps duplicates. Moving doid 70 from buddies to ignores notes it
        // twice, once for the removal and once for the addition, giving 70, 70; each of the two
        // notices then takes one away.
        ownChanges_.insert(std::upper_bound(ownChanges_.begin(), ownChanges_.end(), doid), doid);
        groups_->addMember(kGroupOf[slot], doid);
    }
    void removeFromGroup(int slot, u64 doid)
    {
        if (slot < 0 || groups_ == nullptr || groupOf_[slot] == nullptr)
            return;
        // Noted before the call, so that a notice sent from inside removeMember() already finds
        // it.
        ownChanges_.insert(std::upper_bound(ownChanges_.begin(), ownChanges_.end(), doid), doid);
        groups_->removeMember(kGroupOf[slot], doid);
    }
    // Tells whether a notice is the echo of a change made here, and uses up one note if so. Notes
    // hold the doid alone, neither the group nor whether it was added or removed.
    bool takeOwnChange(u64 doid)
    {
        // The binary search relies on ownChanges_ being sorted, as both inserts keep it.
        auto it = std::lower_bound(ownChanges_.begin(), ownChanges_.end(), doid);
        if (it == ownChanges_.end() || *it != doid)
            return false;
        ownChanges_.erase(it);
        return true;
    }
    static void removeEntry(PixOrganizerFolder* folder, u64 doid)
    {
        if (folder == nullptr)
            return;
        // The iterator is released whether or not it was valid; the entry is removed only when it
        // is.
        if (PixOrganizerFolderIterator* at = folder->findItem(doid, true)) {
            if (at->isValid())
                folder->removeItem(at);
            at->release();
        }
    }
    // The folder's menu entry and the view's entries of the person show the new name.
    void refreshPerson(PixOrganizerFolder* folder, u64 doid)
    {
        if (folder == nullptr)
            return;
        if (PixOrganizerFolderIterator* at = folder->findItem(doid, true)) {
            if (at->isValid()) {
                folder->refreshItem(at);
                if (view_ != nullptr)
                    view_->refreshEntry(at);
            }
            at->release();
        }
    }
    // Leaves the folder's entries in place; only the link to the group is cut, and reload() looks
    // for the group again later.
    void groupGone(PixGroup* group)
    {
        const int slot = slotOfGroup(group);
        if (slot < 0)
            return;
        group->removeGroupUser(this);
        groupOf_[slot] = nullptr;
        scheduleReload();
    }
    void scheduleReload()
    {
        // At most one reload is pending: if all three groups stop together, one event serves them
        // all.
        if (reloadEvent_ == EventIdNull && queue_ != nullptr)
            reloadEvent_ = queue_->addEventWithDelay(this, OrganizerPeopleReloadRetry);
    }
    // The pointer leads into names_ and lasts until that name is replaced or the map is cleared,
    // so callers copy the text at once.
    const WChar* nameOf(u64 doid)
    {
        auto it = names_.find(doid);
        return it != names_.end() ? it->second.c_str() : kLoading;
    }
    void requestName(u64 doid)
    {
        // Each doid is asked for once between two calls of clear(), however often its folder is
        // filled or the window shown.
        if (names_.count(doid) != 0)
            return;
        names_[doid] = kLoading;
        if (directory_ == nullptr)
            return;
        if (PixRequest* request = directory_->asynchronousGetName(doid, this)) {
            // Entered before the request starts, because nameAndDoidResponse() ignores requests it
            // does not find here, and an answer might come from within startRequest().
            pending_[request] = doid;
            request->startRequest();
        }
    }
    void requestNames(PixOrganizerFolder* folder)
    {
        if (folder == nullptr)
            return;
        // Stands for the folder itself, so CollectPeople() goes through everything below it,
        // subfolders included.
        PixOrganizerFolderIterator* self = folder->selfIterator();
        std::vector<u64> people;
        CollectPeople(self, &people);
        self->release();
        for (u64 doid : people)
            requestName(doid);
    }
    void setButton(u32 code, const WChar* text, int width) { OrganizerSetToolButton(host_, code, text, width); }
    void greyButton(u32 code, bool grey) { OrganizerGreyToolButton(host_, code, grey); }
    void closeDialog() { OrganizerCloseDialog(&dialog_); }

    // The services, host and view are borrowed and never deleted here; the dialog and the picker
    // are closed by this object.
    PixEnvironment* env_ = nullptr;
    PixOrganizer* organizer_ = nullptr;
    PiEventQueue* queue_ = nullptr;
    PixAvatarDirectory* directory_ = nullptr;
    PixAvCustGroups* groups_ = nullptr;
    PixOrganizerWindowHost* host_ = nullptr;
    PixOrganizerFolderView* view_ = nullptr;
    PixGuiManGenericDialog* dialog_ = nullptr;
    PixGuiManSelectAvatarDialog* picker_ = nullptr;
    // The slot the open picker adds to, fixed when it opens, so a later change of selection does
    // not redirect the people chosen.
    int pickerSlot_ = SlotBuddies;
    u64 pilot_ = 0;
    // An entry is null when its group was not found or has gone; reload() tries those again.
    PixGroup* groupOf_[SlotCount] = {};
    PixOrganizerFolder* folders_[SlotCount] = {};
    std::unordered_map<u64, std::u16string> names_;
    // Requests under way and the doid each was made for, to match and check the answers.
    std::map<PixRequest*, u64> pending_;
    // Sorted ascending, duplicates allowed; one note per expected notice.
    std::vector<u64> ownChanges_;
    int icons_[kOnlineStates + 1] = {};
    unsigned connectEvent_ = EventIdNull;
    unsigned reloadEvent_ = EventIdNull;
    // Has a meaning only while haveMove_ is true; otherwise a first move numbered 0 would look
    // like a repeat.
    u32 lastMove_ = 0;
    bool haveMove_ = false;
    bool connected_ = false;
    // Follows the Organizer's notices and is left alone by clear(), so a reconnect can fill the
    // folders at once.
    bool organizerReady_ = false;
    bool waitingButtons_ = false;
    bool userRegistered_ = false;
};

// Undoes connect() and may run at any time, also when nothing was connected. waitingButtons_ is
// kept on purpose, since connect() starts with this call and still has to honour a waiting
// activation.
void PeopleTranslator::clear()
{
    for (int slot = 0; slot < SlotCount; ++slot) {
        if (groupOf_[slot] != nullptr)
            groupOf_[slot]->removeGroupUser(this);
        groupOf_[slot] = nullptr;
        if (folders_[slot] != nullptr)
            folders_[slot]->removeUser(this);
        folders_[slot] = nullptr;
    }
    names_.clear();
    // Loops over a copy, so an answer arriving during cancelRequest() can erase from pending_
    // without breaking the loop.
    for (auto& [request, doid] : std::map<PixRequest*, u64>(pending_))
        request->cancelRequest();
    pending_.clear();
    ownChanges_.clear();
    if (queue_ != nullptr) {
        queue_->removeEvent(connectEvent_);
        queue_->removeEvent(reloadEvent_);
    }
    connectEvent_ = reloadEvent_ = EventIdNull;
    closeDialog();
    closePicker();
    connected_ = false;
}

void PeopleTranslator::connect()
{
    // Starting from nothing keeps repeated calls from registering twice with a group or folder.
    clear();
    if (pilot_ == 0)
        return;
    takeServices();
    // Until the groups are ready this ends here with connected_ false and tries again after a
    // delay; no group or folder has been registered with by then.
    if (groups_ == nullptr || !groups_->ready()) {
        if (connectEvent_ == EventIdNull && queue_ != nullptr)
            connectEvent_ = queue_->addEventWithDelay(this, OrganizerPeopleConnectRetry);
        return;
    }
    if (organizer_ != nullptr && !userRegistered_) {
        // If addUser() reports readiness at once, organizerReady() only stores the flag, as
        // connected_ is still false, and the folders are filled further down.
        userRegistered_ = true;
        organizer_->addUser(this);
    }
    for (int slot = 0; slot < SlotCount; ++slot) {
        groupOf_[slot] = groups_->group(kGroupOf[slot]);
        if (groupOf_[slot] != nullptr)
            groupOf_[slot]->addGroupUser(this);
        // A slot may end up with a group but no folder, or the reverse; fillFolders() skips it
        // unless both are there.
        folders_[slot] = organizer_ != nullptr ? organizer_->folder(kFolderOf[slot]) : nullptr;
        if (folders_[slot] != nullptr)
            folders_[slot]->addUser(this);
    }
    if (organizerReady_) {
        fillFolders();
        nameFolders();
    }
    connected_ = true;
    // Catches up on an activate() that came too early. Selecting an entry and laying out the
    // buttons belong to this late case; activate() does neither itself.
    if (waitingButtons_) {
        waitingButtons_ = false;
        buildButtons();
        if (view_ != nullptr)
            view_->selectFirstIfNone();
        if (host_ != nullptr)
            host_->layoutButtons();
    }
}

void PeopleTranslator::reload()
{
    if (groups_ == nullptr || !groups_->ready()) {
        scheduleReload();
        return;
    }
    // Only the empty slots are looked up again; the others are still registered, and a second
    // addGroupUser() would register them twice.
    for (int slot = 0; slot < SlotCount; ++slot)
        if (groupOf_[slot] == nullptr) {
            groupOf_[slot] = groups_->group(kGroupOf[slot]);
            if (groupOf_[slot] != nullptr)
                groupOf_[slot]->addGroupUser(this);
        }
    if (organizerReady_)
        fillFolders();
}

// Every member of each group into its folder (a doid goes in once), and the buddies' names.
void PeopleTranslator::fillFolders()
{
    // Adds and never removes, so it can run again over a folder that is already filled, as it does
    // after reload().
    for (int slot = 0; slot < SlotCount; ++slot) {
        PixGroup* group = groupOf_[slot];
        PixOrganizerFolder* folder = folders_[slot];
        if (group == nullptr || folder == nullptr)
            continue;
        const u32 count = group->memberCount();
        for (u32 i = 0; i < count; ++i)
            folder->addItem(group->nthMember(i));
    }
    requestNames(folders_[SlotBuddies]);
}

// Turns a drag between two roots into a removal from one group and an addition to the other. The
// folders have already changed, so only the groups are told.
void PeopleTranslator::itemMoved(PixOrganizerFolderIterator* from, PixOrganizerFolderIterator* to, u32 sequence)
{
    // The source's and the destination's roots both report a move between them.
    if (haveMove_ && sequence == lastMove_)
        return;
    haveMove_ = true;
    lastMove_ = sequence;
    const int source = slotOfFolder(TopFolder(from != nullptr ? from->folder() : nullptr));
    const int destination = slotOfFolder(TopFolder(to != nullptr ? to->folder() : nullptr));
    // A move within one root, such as into a subfolder, changes no membership; two unknown roots,
    // both -1, stop here too.
    if (source == destination)
        return;
    std::vector<u64> people;
    // Read from the destination, where the entry now lies; a moved folder yields every person in
    // it.
    CollectPeople(to, &people);
    for (u64 doid : people) {
        // Slot -1 makes either call do nothing, so a person moved in from elsewhere is only added,
        // and one moved out is only removed.
        removeFromGroup(source, doid);
        addToGroup(destination, doid);
    }
}

void PeopleTranslator::buildButtons()
{
    if (view_ != nullptr) {
        // This is the order in which the roots are handed to the view, and it differs from the
        // order of Slot.
        for (int slot : {SlotIgnores, SlotBuddies, SlotWatched}) {
            // Without a watched group its folder is not shown.
            if (slot == SlotWatched && groupOf_[SlotWatched] == nullptr)
                continue;
            if (folders_[slot] != nullptr)
                view_->addRootFolder(folders_[slot]);
        }
        view_->setListMode(false);
    }
    setButton(kSort, kWordSort.text(), 32);
    setButton(kAdd, kWordAdd.text(), 34);
    setButton(kRemove, kWordRemove.text(), 53);
    setButton(kIm, kWordIm.text(), 31);
    setButton(kEmail, kWordEmail.text(), 38);
    setButton(kWhoIsThis, u"CommonWord: Who Is This?", 77);
}

void PeopleTranslator::selectionChanged(PixOrganizerEntryEnumeration* selection)
{
    const auto [count, folder] = OrganizerShapeOf(selection);
    greyButton(kSort, false);
    greyButton(kAdd, false);
    // Remove and IM take several people, Email and the profile exactly one. With three people
    // selected the first two are enabled and the last two grey; with the folder flag set all four
    // are grey.
    greyButton(kRemove, count == 0 || folder);
    greyButton(kIm, count == 0 || folder);
    greyButton(kEmail, count != 1 || folder);
    greyButton(kWhoIsThis, count != 1 || folder);
}

void PeopleTranslator::command(u32 code)
{
    switch (code) {
    case kSort:
        if (view_ != nullptr)
            view_->sortList();
        return;
    case kRemove:
        // Closes a question still open, since confirmRemove() overwrites dialog_ and the old
        // dialog could no longer be reached.
        closeDialog();
        confirmRemove();
        return;
    case kIm:
        startIm();
        return;
    case kEmail:
        sendEmail();
        return;
    case kWhoIsThis:
        showProfile();
        return;
    case kAdd:
        openPicker();
        return;
    default:
        return;
    }
}

void PeopleTranslator::startIm()
{
    PixOrganizerEntryEnumeration* selection = view_ != nullptr ? view_->listSelection() : nullptr;
    PixCallManager* calls = env_ != nullptr ? GetCallManager(env_) : nullptr;
    if (selection == nullptr || calls == nullptr)
        return;
    std::vector<u64> invitees;
    // Stops at OrganizerPeopleMaxCallees; people selected beyond that are left out of the call.
    // Folders in the selection are passed over.
    for (u32 i = 0; i < selection->count() && invitees.size() < OrganizerPeopleMaxCallees; ++i)
        if (PixOrganizerFolderIterator* at = selection->nth(i); at != nullptr && at->type() == OrganizerNodeItem)
            invitees.push_back(at->itemId());
    if (invitees.empty())
        return;
    StringId details(u"SelectionMethod=SelectFromList");
    calls->startCall(static_cast<u32>(invitees.size()), invitees.data(), details, false, true, nullptr, nullptr);
    // env_ needs no test here, because calls came from it and was not null.
    auto* transition = static_cast<PixOutZamtaTransitionManager*>(env_->variable(OutZamtaTransitionManagerEnvName));
    if (transition != nullptr)
        transition->requestSetOutZamtaClientState(OutZamtaClientStateInZamta);
}

// Adds the people chosen to the buddies, or to the ignores or watched people when the one selected
// entry lies there.
void PeopleTranslator::openPicker()
{
    // One picker at a time: a second Add while it is open does nothing, and the first keeps its
    // slot.
    if (picker_ != nullptr)
        return;
    auto* maker = env_ != nullptr ? static_cast<PixGuiManSelectAvatarDialogMaker*>(
                                        env_->variable(GuiManSelectAvatarDialogMakerEnvName()))
                                  : nullptr;
    if (maker == nullptr) {
        ZLOG(sLog, 3, u"OrganizerPeopleTranslator: no avatar picker for Add\n");
        return;
    }
    pickerSlot_ = SlotBuddies;
    PixOrganizerEntryEnumeration* selection = view_ != nullptr ? view_->listSelection() : nullptr;
    if (selection != nullptr && selection->count() == 1) {
        // Decided by the root, so a selected person and a selected subfolder count alike; anything
        // outside ignores and watched people leaves the buddies as the target.
        const int slot = slotOfFolder(TopFolder(selection->nth(0)->folder()));
        if (slot == SlotIgnores || slot == SlotWatched)
            pickerSlot_ = slot;
    }
    picker_ = maker->newSelectAvatarDialog(this);
    if (picker_ == nullptr)
        return;
    const bool buddies = pickerSlot_ == SlotBuddies;
    picker_->setEnvironment(env_);
    picker_->setPosition(40, 25);
    picker_->setTitleBarText(pickerSlot_ == SlotIgnores ? kWordAddIgnore.text()
                             : buddies                  ? kWordAddBuddy.text()
                                                        : u"Add Watched");
    picker_->setPromptText(pickerSlot_ == SlotIgnores ? kWordAddToIgnores.text()
                           : buddies                  ? kWordAddToBuddies.text()
                                                      : u"Add Watched");
    picker_->setFirstButtonText(kWordAdd.text());
    picker_->setShowMorePeopleButton(false);
    picker_->setShowCategoryNames(false);
    picker_->setSelectionMode(2);
    picker_->setHidePilot(true);
    picker_->setListLocals(true);
    // When adding buddies, present buddies are left out of the choice; when adding to the other
    // two lists, buddies are offered and ignored people left out.
    picker_->setListOnlineBuddies(!buddies);
    picker_->setListOfflineBuddies(!buddies);
    picker_->setExcludeBuddies(buddies);
    picker_->setExcludeIgnores(!buddies);
    picker_->setListIgnores(false);
    // Comes last, so the picker is fully configured before it starts.
    picker_->setRunMode(RunModeOperating);
}

void PeopleTranslator::sendEmail()
{
    PixOrganizerEntryEnumeration* selection = view_ != nullptr ? view_->listSelection() : nullptr;
    std::u16string list;
    for (u32 i = 0; selection != nullptr && i < selection->count(); ++i) {
        PixOrganizerFolderIterator* at = selection->nth(i);
        if (at == nullptr || at->type() != OrganizerNodeItem)
            continue;
        // Large enough for any doid: at most 20 digits, the comma, the space and the terminator
        // make 23.
        WChar entry[32];
        const int n = SnprintfU(entry, 32, u"%llu, ", static_cast<unsigned long long>(at->itemId()));
        // Stops before the entry that would reach the limit, so the list is never cut in the
        // middle of a doid. Doids 12 and 345 give "12, 345, ", nine characters.
        if (n <= 0 || list.size() + static_cast<size_t>(n) >= OrganizerPeopleEmailListSize)
            break;
        list.append(entry, static_cast<size_t>(n));
    }
    StringId url;
    DefaultUrlGenerator()->urlGenerate()->getUrl(&url, u"EmailVariableUrl", list.c_str(), 4ull);
    openPage(url, u"Zamta_Email");
}

void PeopleTranslator::showProfile()
{
    PixOrganizerEntryEnumeration* selection = view_ != nullptr ? view_->listSelection() : nullptr;
    // Repeats the rule behind the grey button, and so guarantees that nth(0) below is a single
    // person.
    if (selection == nullptr || selection->count() != 1 || selection->nth(0)->type() != OrganizerNodeItem)
        return;
    const StringId url = GenerateUrlWithDoid(u"ProfilesViewUrl", selection->nth(0)->itemId());
    if (url.isNull()) {
        ZLOG(sLog, 3, u"OrganizerPeopleTranslator: no profile page for %llu\n",
             static_cast<unsigned long long>(selection->nth(0)->itemId()));
        return;
    }
    openPage(url, u"Zamta_Who_Is_This");
}

void PeopleTranslator::confirmRemove()
{
    // The answer comes to choiceSelected(), which reads the selection afresh, so the people
    // removed are those selected at the time of the answer.
    dialog_ = OrganizerConfirmDelete(env_, this, u"OrganizerPeopleTranslator");
}

}  // namespace

// The caller receives a new object with no pilot or services; until setPilotDoid() gives a doid
// other than 0, connectServices() registers with nothing.
OrganizerPeopleTranslator* NewOrganizerPeopleTranslator()
{
    return new PeopleTranslator();
}
