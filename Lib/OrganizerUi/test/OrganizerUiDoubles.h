// Doubles of the Organizer, the places manager, the window host with its folder view and tool
// buttons, and a selection, for the translators' tests.
#pragma once

#include "GuiMenuApi/PixGuiMenu.h"
#include "Gui/InertGuiMenu.h"
#include "NarrowText.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PixOrganizerFolder.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PixOutZamtaTransitionManager.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "OrganizerUi/PixOrganizerFolderView.h"
#include "OrganizerUi/PixOrganizerWindowHost.h"
#include "UiWin32/Win32UiButton.h"
#include "ZoneApi/PixPlacesManager.h"

#include <map>
#include <string>
#include <vector>

using Lines = std::vector<std::string>;

// Item ids in display order, sub-folders as "[name ...]", hidden items marked "h".
inline std::string Tree(PixOrganizerFolder* folder)
{
    // Builds the text depth first. A folder holding an empty sub-folder "New Folder" and then item
    // 5 gives "[New Folder] 5"; a folder without children gives an empty string, which filed()
    // relies on to leave it out.
    std::string out;
    PixOrganizerFolderIterator* it = folder->firstChild();
    // The first record comes from record() and the later ones from next(), with null as the end;
    // an empty folder therefore ends the loop before its first pass.
    for (const OrganizerFolderRecord* r = it->record(); r != nullptr; r = it->next()) {
        if (!out.empty())
            out += " ";
        if (r->type == OrganizerNodeFolder) {
            // The inner text is made first because the space after the name depends on it: an
            // empty folder reads "[Empty]", one holding item 7 reads "[Full 7]".
            const std::string inner = Tree(it->subfolder());
            out += "[" + NarrowText(it->subfolder()->name()) + (inner.empty() ? "" : " ") + inner + "]";
        } else {
            // A hidden item 8 reads "8h", so a comparison fails when an item is present but its
            // hidden state is wrong.
            out += std::to_string(r->id) + (it->isHidden() ? "h" : "");
        }
    }
    // The iterator from firstChild() belongs to this function and is released once the walk is
    // over; the sub-folders reached through it are not released.
    it->release();
    return out;
}

struct FavoritePlace
{
    std::u16string name;  // empty: no name
    int creator = 0;
};

// Requests to go to, delete or rename a place are only written to the log. The table stays as the
// test filled it, so a test that wants a request to take effect edits places and order itself and
// then calls the users.
class RecordingFavoritePlaces final : public PixPlacesManager
{
public:
    void gotoFavoritePlace(u64 id) override { log.push_back("goto " + std::to_string(id)); }
    void deleteFavoritePlace(u64 id) override { log.push_back("delete " + std::to_string(id)); }
    int numFavoritePlaces() override { return static_cast<int>(order.size()); }
    // at() throws for an index past the end, and also for a negative one, which the cast turns
    // into a huge number.
    u64 nthFavoritePlace(int i) override { return order.at(static_cast<size_t>(i)); }
    const WChar* favoritePlaceName(u64 id) override
    {
        auto it = places.find(id);
        // An unknown id and a place with an empty name both give null. Otherwise the pointer leads
        // into the string kept in the table and holds only while that entry is unchanged.
        return it == places.end() || it->second.name.empty() ? nullptr : it->second.name.c_str();
    }
    void setFavoritePlaceName(u64 id, const WChar* name) override
    {
        // Only the request is recorded, as "rename 7 Home" for instance; favoritePlaceName() goes
        // on returning the old name.
        log.push_back("rename " + std::to_string(id) + " " + NarrowText(name));
    }
    int favoritePlaceCreator(u64 id) override
    {
        auto it = places.find(id);
        return it == places.end() ? 0 : it->second.creator;
    }
    // Users are kept but never called from here; a test reaches them through the public list to
    // play the manager's notices.
    void addFavoritePlaceUser(PixPlacesFavoritePlacesUser* u) override { users.push_back(u); }
    void removeFavoritePlaceUser(PixPlacesFavoritePlacesUser* u) override { std::erase(users, u); }
    void gotoDoid(u64 doid) override { log.push_back("gotoDoid " + std::to_string(doid)); }
    void summon(u64, const StringId&) override {}
    void newFavoritePlace() override {}
    void undoLastTeleport() override {}
    u32 numHousesOwnedByPilot() override { return 0; }
    u32 numFunZonesOwnedByPilot() override { return 0; }
    u32 numNeighborhoodREOwnedByPilot() override { return 0; }
    const PlaceInformation* nthHousePlaceInformation(u32) override { return nullptr; }
    const PlaceInformation* nthFunZonePlaceInformation(u32) override { return nullptr; }

    // Appends the place to the display order without telling the users, so a test can fill the
    // table before or after a translator registers.
    void add(u64 id, const std::u16string& name, int creator = 0)
    {
        places[id] = {name, creator};
        order.push_back(id);
    }

    std::map<u64, FavoritePlace> places;
    std::vector<u64> order;
    std::vector<PixPlacesFavoritePlacesUser*> users;
    Lines log;
};

// Writes into a log the test owns, which must outlive this object. Handing it the log of another
// double puts the calls of both into one list, where their order can be checked.
class RecordingClientState final : public PixOutZamtaTransitionManager
{
public:
    explicit RecordingClientState(Lines* log) : log_(log) {}
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 s) override { log_->push_back("state " + std::to_string(s)); }
    bool clientIdle() override { return false; }

private:
    Lines* log_;
};

// The Organizer with one folder per kind given by the test.
class StubOrganizer final : public PixOrganizer
{
public:
    PixOrganizerFolder* folder(int kind) override
    {
        auto it = folders.find(kind);
        // A kind without a folder gives null, which is the case for all kinds before makeRoots()
        // and after releaseRoots().
        return it == folders.end() ? nullptr : it->second;
    }
    PixOrganizerWindow* window() override { return nullptr; }
    // The new user is told the present state before this returns, so its organizerReady() must be
    // able to run during its own registration.
    void addUser(PixOrganizerUser* u) override
    {
        users.push_back(u);
        u->organizerReady(ready, pilot);
    }
    void removeUser(PixOrganizerUser* u) override { std::erase(users, u); }
    void showWindow(int) override {}
    PixOrganizerFolder* createFolder(PixOrganizerFolderTranslator*) override { return nullptr; }
    // Both conditions count: the right pilot is refused while the Organizer is not ready, and
    // another doid is refused when it is.
    bool isReadyFor(u64 doid) override { return ready && doid == pilot; }
    int shownCategory() override { return 4; }
    PixAvCustResource* folderResource() override { return resource; }

    void setReady(bool r)
    {
        // The flag changes before the users are called, so one that asks isReadyFor() from inside
        // organizerReady() gets the new answer.
        ready = r;
        // A copy of the list is walked, since a user may add or remove users from within the call.
        for (PixOrganizerUser* u : std::vector<PixOrganizerUser*>(users))
            u->organizerReady(r, r ? pilot : 0);
    }

    // One stored root folder of every kind, for the pilot.
    void makeRoots(PixEnvironment* environment, OrganizerStorage* storage, u64 pilotDoid)
    {
        for (int kind = 0; kind < OrganizerFolderTypeCount; ++kind) {
            PoxOrganizerFolder* f = NewOrganizerRootFolder();
            // Each folder gets its environment and storage before it is set operating, the same
            // order in which the window test's newRoot() starts its folders.
            f->setEnvironment(environment);
            f->setStorage(storage->storageFace());
            f->setRunMode(RunModeOperating);
            folders[kind] = f->folderFace();
        }
        // Only the pilot is noted here. The Organizer does not become ready by this, and the users
        // hear of the pilot once the test calls setReady(true).
        pilot = pilotDoid;
    }
    // The test has to call this itself after makeRoots(), as no destructor releases the folders.
    // Clearing the table makes a second call harmless and folder() return null from then on.
    void releaseRoots()
    {
        for (auto& [kind, folder] : folders)
            folder->release();
        folders.clear();
    }
    // "kind:ids" of every folder holding items, in kind order.
    std::string filed();

    // Keyed by kind, and the map's sorting gives filed() its order. The pointers are released by
    // releaseRoots() only.
    std::map<int, PixOrganizerFolder*> folders;
    std::vector<PixOrganizerUser*> users;
    // The stored folders, null while they are not loaded.
    PixAvCustResource* resource = nullptr;
    bool ready = false;
    u64 pilot = 0;
};

// With item 5 in kind 0, hidden item 7 in kind 4 and nothing elsewhere, the result is "0:5 4:7h".
// A folder holding just an empty sub-folder still appears, because Tree() returns the bracketed
// name for it.
inline std::string StubOrganizer::filed()
{
    std::string out;
    for (auto& [kind, folder] : folders) {
        const std::string items = Tree(folder);
        if (!items.empty())
            out += (out.empty() ? "" : " ") + std::to_string(kind) + ":" + items;
    }
    return out;
}

// Keeps the place, size, text, shown and enabled states it is given and hands them back; the other
// setters do nothing. A new button is hidden, enabled and of size zero, so a test can tell a
// button that was set up from one never touched.
class RecordingButton final : public PixUiButton
{
public:
    void setPosition(int x, int y) override
    {
        x_ = x;
        y_ = y;
    }
    void position(int* x, int* y) override
    {
        *x = x_;
        *y = y_;
    }
    void setHeight(int h) override { height_ = h; }
    int height() override { return height_; }
    void setWidth(int w) override { width_ = w; }
    int width() override { return width_; }
    void setShown(bool s) override { shown_ = s; }
    bool shown() override { return shown_; }
    void repaint() override {}
    void setButtonUser(PixUiButtonUser*, int) override {}
    // Null is stored as an empty string, so buttonText() never returns null. The pointer it
    // returns lasts until the next change of text.
    void setButtonText(const WChar* t) override { text_ = t != nullptr ? t : u""; }
    const WChar* buttonText() override { return text_.c_str(); }
    void setButtonFlag(bool) override {}
    void setButtonImages(const GrasterDesc*, const GrasterDesc*) override {}
    void setButtonColours(u32, u32, u32, u32) override {}
    void setButtonFaceColour(u32) override {}
    void setToolTipText(const WChar*) override {}
    void setEnabled(bool e) override { enabled_ = e; }
    bool enabled() override { return enabled_; }
    void releaseButton() override {}
    void setStaticLabel(bool) override {}
    void setGroupBox(bool) override {}
    void setCheckBox(bool) override {}
    void setChecked(bool) override {}
    bool checked() override { return false; }
    void setFocus(bool) override {}
    void setFontName(const char*) override {}
    void setFontStyle(int) override {}
    void setFontHeight(int) override {}
    void applyFont() override {}
    void setButtonRunMode(RunMode) override {}
    RunMode buttonRunMode() override { return RunModeFrozen; }
    PixUiControlPlacement* controlPlacement() override { return nullptr; }
    PixUiWin32Control* win32ControlFace() override { return nullptr; }

    std::string text() const { return NarrowText(text_.c_str()); }

private:
    std::u16string text_;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    bool shown_ = false;
    bool enabled_ = true;
};

// Iterators held (and released) by the enumeration.
class IteratorList final : public PixOrganizerEntryEnumeration
{
public:
    IteratorList() = default;
    // Copying is ruled out because the destructor releases the iterators: two lists holding the
    // same ones would release each of them twice.
    IteratorList(const IteratorList&) = delete;
    IteratorList& operator=(const IteratorList&) = delete;
    ~IteratorList() { clear(); }
    u32 count() override { return static_cast<u32>(items.size()); }
    // The iterator stays the list's own and must not be released by the caller; past the end the
    // answer is null.
    PixOrganizerFolderIterator* nth(u32 i) override { return i < items.size() ? items[i] : nullptr; }
    PixOrganizerEntryEnumeration* clone() override { return nullptr; }
    // Does nothing because the list is a member of the view that hands it out and is used again
    // for the next question. The iterators go in clear() or the destructor.
    void release() override {}
    void clear()
    {
        for (PixOrganizerFolderIterator* it : items)
            it->release();
        items.clear();
    }
    // An iterator pushed here passes to the list, which will release it; the test must not release
    // it as well.
    std::vector<PixOrganizerFolderIterator*> items;
};

// Notes the calls that shape the view and answers questions about the selection from a list the
// test fills. Nothing is displayed and no controller is called back.
class RecordingFolderView final : public PixOrganizerFolderView
{
public:
    void addRootFolder(PixOrganizerFolder* folder) override
    {
        roots.push_back(folder);
        log.push_back("addRootFolder");
    }
    // Empties the roots without a log line, so roots tells what the view holds now while the log
    // still has each earlier addRootFolder.
    void removeAllRootFolders() override { roots.clear(); }
    PixOrganizerEntryEnumeration* treeSelection() override { return nullptr; }
    PixOrganizerEntryEnumeration* tickedItems() override { return nullptr; }
    // Hands out the same member each time. The test fills selection.items before the translator
    // asks and calls clear() to start a new selection.
    PixOrganizerEntryEnumeration* listSelection() override { return &selection; }
    int loadIcon(const WChar* asset, const WChar* mask) override
    {
        icons.push_back(NarrowText(asset) + " " + NarrowText(mask));
        // Icon numbers start at 11: the first call makes the list one long and returns 1 + 10, the
        // second returns 12. Icon n thus stands at icons[n - 11], and no valid number can be
        // mistaken for 0 or -1.
        return static_cast<int>(icons.size()) + 10;
    }
    void refreshEntry(PixOrganizerFolderIterator*) override {}
    void setController(PixOrganizerViewController*) override {}
    void selectInTree(PixOrganizerFolderIterator*) override {}
    bool editLabel(PixOrganizerFolderIterator* at, bool inList) override
    {
        // The log tells which pane was asked to edit: item 5 reads "editLabel 5 list" or
        // "editLabel 5 tree".
        log.push_back("editLabel " + std::to_string(at->itemId()) + (inList ? " list" : " tree"));
        return true;
    }
    void sortList() override { log.push_back("sortList"); }
    void setViewValue(int) override {}
    void setEntryRenderer(PixOrganizerEntryRenderer* r) override { renderer = r; }
    void setListMode(bool second) override { log.push_back(second ? "listMode second" : "listMode first"); }
    void setSuspended(bool s) override { log.push_back(s ? "suspended" : "resumed"); }
    void setAcceptCrossRootDrops(bool) override { log.push_back("crossRootDrops"); }
    void setMaxDepth(u32) override { log.push_back("maxDepth"); }
    void selectFirstIfNone() override { log.push_back("selectFirstIfNone"); }
    void redraw(bool, bool) override {}

    IteratorList selection;
    std::vector<PixOrganizerFolder*> roots;
    PixOrganizerEntryRenderer* renderer = nullptr;
    Lines icons;
    Lines log;
};

class RecordingHost final : public PixOrganizerWindowHost
{
public:
    void addTab(PixOrganizerWindowTab*, int, const WChar*) override {}
    void removeTab(PixOrganizerWindowTab*) override { log.push_back("removeTab"); }
    void layoutButtons() override { log.push_back("layoutButtons"); }
    // Turns a tool button code into one of the doubles: 0 to 3 are the top row, and in the bottom
    // row the low 16 bits are the index. Code 65537, for example, masks to 1 and gives bottom[1];
    // an index beyond its row gives null.
    PixUiButton* tabButton(u32 code) override
    {
        if (code <= 3)
            return &top[code];
        if (code >= OrganizerBottomButton && (code & 0xFFFF) <= 2)
            return &bottom[code & 0xFFFF];
        return nullptr;
    }
    PixUiButton* windowButton(int) override { return nullptr; }
    PixOrganizerFolderView* folderView() override { return &view; }

    RecordingButton top[4];
    RecordingButton bottom[3];
    // Part of the host, so folderView() returns the same view for the host's whole life and its
    // log can be read directly.
    RecordingFolderView view;
    Lines log;
};

// A menu that records the choices added and their order.
class RecordingMenu final : public InertGuiMenu
{
public:
    void addGuiMenuUser(PixGuiMenuUser* u) override { users.push_back(u); }
    // Returns 0 when the user was registered and 1 when it was not.
    int removeGuiMenuUser(PixGuiMenuUser* u) override { return std::erase(users, u) != 0 ? 0 : 1; }
    void setEmptyText(const StringId&) override {}
    void setMaxClientSize(int, int) override {}
    u32 addChoice(const WChar* text, int, int) override
    {
        log.push_back("add " + NarrowText(text));
        // Entry ids count up from 101, so the first choice added is 101 and the second 102. The
        // reorder lines in the log name entries by these ids.
        return ++next_;
    }
    PixGuiMenu* addSubmenu(const WChar*, u32&, bool, int, int, int) override { return nullptr; }
    void setWidgetText(u32, const WChar*) override {}
    void setWidgetAppData(u32 entry, void* data) override { appData[entry] = data; }
    // The count() test comes first because operator[] alone would insert an entry for each id
    // merely asked about.
    void* widgetAppData(u32 entry) override { return appData.count(entry) != 0 ? appData[entry] : nullptr; }
    void setTextGrayedOut(u32, bool) override {}
    int numWidgets() override { return static_cast<int>(next_); }
    u32 nthWidget(int) override { return 0; }
    void removeWidget(u32) override {}
    void reorderWidgetRelative(u32 entry, u32 after) override
    {
        // The move is only recorded, as "reorder 103 after 101", and the entries are not
        // rearranged.
        log.push_back("reorder " + std::to_string(entry) + " after " + std::to_string(after));
    }

    Lines log;
    std::vector<PixGuiMenuUser*> users;
    std::map<u32, void*> appData;

private:
    u32 next_ = 100;
};

#include "AvCust/PixAvCustManager.h"
#include "FakeGroup.h"
#include "Group/Group.h"
#include "WhosOnlineClient/PixWhosOnlineClient.h"

#include <algorithm>

// The pilot's groups: requests are recorded, the test confirms them on the groups.
class FakeGroups final : public PixAvCustGroups
{
public:
    bool ready() override { return isReady; }
    // Stays false even after addMember(), which records a request and nothing more. Membership
    // that matters to a test is put on the groups themselves.
    bool isMember(int, u64) override { return false; }
    void addMember(int type, u64 doid) override
    {
        // Type and doid are logged in the order of the calls; the group keeps its members until
        // the test confirms the request on it.
        calls.push_back("add " + std::to_string(type) + " " + std::to_string(doid));
    }
    void removeMember(int type, u64 doid) override
    {
        calls.push_back("remove " + std::to_string(type) + " " + std::to_string(doid));
    }
    PixGroup* group(int type) override
    {
        // Before the groups are ready no type has a group, so a caller must cope with null here
        // and ask again later.
        if (!isReady)
            return nullptr;
        // Buddy and ignore have groups of their own. Any other type shares the watched group, or
        // has none when the test clears watchedGroup.
        return type == AvCustGroupTypeBuddy ? &buddy : type == AvCustGroupTypeIgnore ? &ignore : watchedGroup ? &watched : nullptr;
    }
    u64 groupId(int) override { return 0; }
    void requestShowGui(int) override {}
    void setAvCustGroupGui(int, PixAvCustGroupUiAda*) override {}
    void registerAvCustGroupsUser(PiAvCustGroupsUser*) override {}
    void unregisterAvCustGroupsUser(PiAvCustGroupsUser*) override {}

    bool isReady = true;
    bool watchedGroup = true;
    FakeGroup buddy;
    FakeGroup ignore;
    FakeGroup watched;
    Lines calls;
};

// Availability by doid (0 offline), and icon names by state.
class FakeWhosOnline final : public PixWhosOnlineClient
{
public:
    const WChar* availabilityName(int) override { return u""; }
    PoGraster* availabilityIcon(int) override { return nullptr; }
    PoGraster* availabilityIconMask(int) override { return nullptr; }
    int availabilityOf(u64 doid) override
    {
        auto it = states.find(doid);
        // A doid the test did not enter counts as offline, the same answer as one entered with 0.
        return it == states.end() ? 0 : it->second;
    }
    int pilotAvailability() override { return 1; }
    int clientTypeOf(u64) override { return 0; }
    void setPilotAvailability(int) override {}
    PilotAvailabilityNotifyHandle addPilotAvailabilityNotify(PixPilotAvailabilityNotify*) override { return nullptr; }
    void removePilotAvailabilityNotify(PilotAvailabilityNotifyHandle) override {}
    StringId availabilityIconFileName(int a) override
    {
        // The state becomes one character counted up from '0', so state 3 gives "state3.png". That
        // yields a digit for 0 to 9 only.
        return StringId((u"state" + std::u16string(1, static_cast<char16_t>(u'0' + a)) + u".png").c_str());
    }
    StringId availabilityIconMaskFileName(int a) override
    {
        return StringId((u"state" + std::u16string(1, static_cast<char16_t>(u'0' + a)) + u"_mask.png").c_str());
    }
    std::map<u64, int> states;
};
