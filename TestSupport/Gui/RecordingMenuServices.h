// The services the main menu's rows reach beside the GUI command handler's, each writing one line
// per call into the shared command log: volume sliders, screen grabber and postcards, the
// speedometer, full screen, name tags, activity flags, the emotions bar, the Zamtabucks and chat
// colour submenus, the connection settings and an organizer folder's menu.
#pragma once

#include "AppApi/PiClientPostcardSender.h"
#include "AppApi/PixActivityFlagClientManager.h"
#include "AppApi/PixClientScreenGrabber.h"
#include "AppApi/PixControlPanelVolumeSliders.h"
#include "ControlPanel/SpeedControlPanelManager.h"
#include "Gui/RecordingGuiCommandServices.h"
#include "RecordingFullscreen.h"
#include "GuiMan/GuiManMenuHooks.h"
#include "EmotionBanksRefused.h"
#include "GuiMan/GuiManPageFaces.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "Label/PixLabelManager.h"
#include "Organizer/PixOrganizerFolder.h"
#include "Organizer/PixOrganizerFolderLoadProgress.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

// Doubles for separate services, tied together only by the GuiCommandLog that each holds by
// reference and that must outlive them. A call of interest adds one line, so a test can check the
// order of calls across services. Setters with a matching getter store the value before logging
// it, which lets a menu read back what it has just set. Other calls are inert or give fixed
// answers, and public fields let a test choose the starting state or the outcome.
struct RecordingVolumeSliders final : PixControlPanelVolumeSliders
{
    explicit RecordingVolumeSliders(GuiCommandLog& l) : log(l) {}
    void showVolumeSliders(bool show) override { log.add(std::string("volume sliders ") + (show ? "1" : "0")); }
    GuiCommandLog& log;
};

struct RecordingScreenGrabber final : PixClientScreenGrabber
{
    explicit RecordingScreenGrabber(GuiCommandLog& l) : log(l) {}
    bool captureScreenToFile(int, int, int, const WChar*) override { return false; }
    // The attempt is logged before the outcome is decided, so a failed photo leaves a line too. On
    // failure fileName is not written, and a caller may pass null when it doesn't want the name.
    bool captureScreenToFileUsingAllDefaults(WChar** fileName) override
    {
        log.add("photo take");
        if (photo.empty())
            return false;
        if (fileName != nullptr) {
            *fileName = new WChar[photo.size() + 1];
            // Copies size() + 1 characters so that the terminator comes along: "/photos/one.jpg"
            // has 15 characters and takes 16. The array comes from new[] and passes to the caller,
            // who must free it with delete[].
            std::copy(photo.c_str(), photo.c_str() + photo.size() + 1, *fileName);
        }
        return true;
    }
    void choosePhotoAlbumFolder() override { log.add("photo album"); }
    u32 photoSizeIndex() override { return size; }
    // The index is stored and logged unchecked; only photoSizeName guards the range, so index 5 is
    // kept but has an empty name.
    void setPhotoSizeIndex(u32 index) override
    {
        size = index;
        log.add("photo size " + std::to_string(index));
    }
    const WChar* photoSizeName(u32 index) override { return index < 5 ? kNames[index] : u""; }
    void startMovie(const WChar*) override {}
    void stopMovie() override {}
    void addMovieFrame(PiUiPaintContext*) override {}
    bool isRecordingMovie() override { return false; }
    void writeAvatarPosition() override {}
    static constexpr const WChar* kNames[] = {u"Tiny", u"Small", u"Medium", u"Large", u"Huge"};
    // The file the next photo goes to (empty: the photo fails).
    std::u16string photo = u"/photos/one.jpg";
    // Starts at index 2, "Medium" in kNames.
    u32 size = 2;
    GuiCommandLog& log;
};

struct RecordingPostcards final : PiClientPostcardSender
{
    explicit RecordingPostcards(GuiCommandLog& l) : log(l) {}
    // Success depends on the path being non-null alone; nothing is opened, so the file need not
    // exist.
    bool sendImageAsPostcard(const WChar* path) override
    {
        log.add("postcard " + GuiCommandLog::text(path));
        return path != nullptr;
    }
    GuiCommandLog& log;
};

struct RecordingSpeedometer final : PixSpeedControlPanelManager
{
    explicit RecordingSpeedometer(GuiCommandLog& l) : log(l) {}
    void reportPanelLevel(SpeedControlPanel*, int) override {}
    void flashPanelLevel(SpeedControlPanel*, int) override {}
    SpeedControlPanel* currentSpeedControlPanel() override { return nullptr; }
    void setRequestedPanelLevel(SpeedControlPanel*, int) override {}
    SpeedControlPanel* newSpeedControlPanel(int, const WChar* const*) override { return nullptr; }
    SpeedControlPanel* speedControlPanelOfKind(u32, int, const WChar* const*) override { return nullptr; }
    // The answer is derived from the argument, 100 giving 160, so a test can predict it without
    // any state.
    s64 holdSpeedGauge(s64 step) override { return step + 60; }
    void releaseSpeedGauge() override {}
    bool speedometerVisible() override { return visible; }
    // Logs even when the value is unchanged, so a line means a call and not necessarily a switch.
    void setSpeedometerVisible(bool v) override
    {
        visible = v;
        log.add(std::string("speedometer ") + (v ? "1" : "0"));
    }
    bool speedGaugeEnabled() override { return true; }
    void setSpeedGaugeEnabled(bool) override {}
    bool visible = false;
    GuiCommandLog& log;
};

struct RecordingNameTags final : PixLabelManager
{
    explicit RecordingNameTags(GuiCommandLog& l) : log(l) {}
    u32 addLabelModification(u64, int, double) override { return 1; }
    void removeLabelModification(u32) override {}
    int nameTagMode() override { return mode; }
    // Both bounds are needed because k is signed: -1 and 4 give an empty name, 0 to 3 index
    // kNames.
    const WChar* nameTagModeName(int k) override { return k >= 0 && k < 4 ? kNames[k] : u""; }
    void setNameTagMode(int k) override
    {
        mode = k;
        // Logs the number rather than the name, so choosing "Nearby" gives "name tags 2".
        log.add("name tags " + std::to_string(k));
    }
    static constexpr const WChar* kNames[] = {u"All Names", u"Buddies", u"Nearby", u"No Names"};
    int mode = 0;
    GuiCommandLog& log;
};

struct RecordingActivityFlags final : PixActivityFlagClientManager
{
    explicit RecordingActivityFlags(GuiCommandLog& l) : log(l) {}
    void onPilotRequestsActivityFlag() override { log.add("activity flag"); }
    GuiCommandLog& log;
};

struct RecordingEmotionsBar final : EmotionBanksRefused
{
    explicit RecordingEmotionsBar(GuiCommandLog& l) : log(l) {}
    bool emotionsBarExpanded() override { return false; }
    void layOut() override {}
    bool emotionsAutoLaunch() override { return autoLaunch; }
    void setEmotionsAutoLaunch(bool on) override
    {
        autoLaunch = on;
        log.add(std::string("emotions autoLaunch ") + (on ? "1" : "0"));
    }
    // Starts on, so a first toggle from the menu logs "emotions autoLaunch 0".
    bool autoLaunch = true;
    GuiCommandLog& log;
};

// Adds one choice "Buy" to the submenu it fills.
struct RecordingZamtabucksFiller final : PixGuiManZamtabucksMenuFiller
{
    explicit RecordingZamtabucksFiller(GuiCommandLog& l) : log(l) {}
    // The submenu is recorded even when null, so a test can see a fill that had nothing to fill.
    // Each call adds another "Buy", and the list keeps one element per call.
    void fillZamtabucksMenu(PixGuiMenu* submenu, PixGuiMenu*, u32) override
    {
        log.add("zamtabucks fill");
        submenus.push_back(submenu);
        if (submenu != nullptr)
            submenu->addChoice(u"Buy");
    }
    std::vector<PixGuiMenu*> submenus;
    GuiCommandLog& log;
};

struct RecordingChatColorMenu final : PixGuiManChatColorMenu
{
    explicit RecordingChatColorMenu(GuiCommandLog& l) : log(l) {}
    // Keeps the menu without owning it; the pointer lasts until the next fill or
    // resetChatColorMenu, and nothing is added to the menu.
    void fillChatColorMenu(PixGuiMenu* m) override
    {
        menu = m;
        log.add("colours fill");
    }
    // Logs whether or not a menu is currently held.
    void fixMarkInColorPickerSubmenu() override { log.add("colours mark"); }
    void resetChatColorMenu() override
    {
        menu = nullptr;
        log.add("colours reset");
    }
    PixGuiMenu* menu = nullptr;
    GuiCommandLog& log;
};

struct RecordingConnectionSettings final : PixGuiManConnectionSettings
{
    explicit RecordingConnectionSettings(GuiCommandLog& l) : log(l) {}
    int tcpBandwidth() override { return tcp; }
    void setTcpBandwidth(int rate) override
    {
        tcp = rate;
        log.add("tcp " + std::to_string(rate));
    }
    // The cap has no getter, so the log line is its only trace.
    void setVisBandwidthCap(int cap) override { log.add("vis cap " + std::to_string(cap)); }
    void release() override
    {
        // Counts instead of deleting, so the object stays usable afterwards and a test can check
        // that it was released exactly once.
        ++releases;
        log.add("connection release");
    }
    int tcp = 32000;
    int releases = 0;
    GuiCommandLog& log;
};

// An organizer folder as far as a menu sees it: attached, refreshed, anchored and released, and
// its load of the inventory when it has one.
struct RecordingMenuFolder final : OrganizerStorageFolder, PixOrganizerFolderLoadProgress
{
    RecordingMenuFolder(GuiCommandLog& l, std::string n) : log(l), folderName(std::move(n)) {}
    const WChar* name() override { return u""; }
    void setName(const WChar*) override {}
    u64 nodeId() override { return 0; }
    void setNodeId(u64) override {}
    PixOrganizerFolder* addLoadedFolder(const WChar*, u64) override { return nullptr; }
    bool addLoadedItem(u64, u64, double) override { return false; }
    bool attachLoadedFolder(PixOrganizerFolder*) override { return false; }
    bool entryDirty() override { return false; }
    void setEntryDirty() override {}
    void clearEntryDirty() override {}
    void setSubtreeDirty() override {}
    void clearSubtreeDirty() override {}
    void clearChildDirty(u32) override {}
    bool childInfo(u32, PixOrganizerFolder**, u64*, u64*, double*, bool*) override { return false; }
    void flushRemovedEntries(const WChar*, PixAvCustKeyTable*) override {}
    // Deletes nothing; the folder lives as long as whoever created it keeps it.
    void release() override {}
    bool isDirty() override { return false; }
    u32 childCount(bool) override { return 0; }
    u32 depth() override { return 0; }
    PixOrganizerFolder* parent() override { return nullptr; }
    // Attaching folder "Toys" at entry 3 under a parent logs "Toys attach 3 parent". A null menu
    // is logged too but gets no entries. The number of entries is read here, so a test must set it
    // before attaching.
    void attachMenu(PixGuiMenu* m, PixGuiMenu* parentMenu, u32 entry) override
    {
        menu = m;
        log.add(folderName + " attach " + std::to_string(entry) + (parentMenu != nullptr ? " parent" : " none"));
        if (menu != nullptr)
            for (int i = 0; i < entries; ++i)
                entryWidgets.push_back(menu->addChoice(u"Folder entry", 0));
    }
    void announceMenu() override { log.add(folderName + " refresh"); }
    void detachMenu() override
    {
        // Forgets the menu but keeps entryWidgets, so the ids remain readable, and a second attach
        // appends after them.
        menu = nullptr;
        log.add(folderName + " detach");
    }
    void setMenuAnchor(u32 entry) override
    {
        anchor = entry;
        log.add(folderName + " anchor " + std::to_string(entry));
    }
    u32 menuAnchor() override { return anchor; }
    void* getInterface(const StringId& n, int) override
    {
        // The cast matters because the result travels as void*: the load-progress base sits at a
        // different address from the start of the object, and the caller will cast the pointer
        // straight back to that type. With loads false, or for another name, the answer is null.
        return loads && n == StringId(OrganizerFolderLoadProgressName) ? static_cast<PixOrganizerFolderLoadProgress*>(this)
                                                                      : nullptr;
    }
    int loadPercentage() override { return percent; }
    GuiCommandLog& log;
    std::string folderName;
    PixGuiMenu* menu = nullptr;
    // How many entries attaching adds, and their widgets.
    int entries = 1;
    // Ids in the order attachMenu added them, collected over all attaches.
    std::vector<u32> entryWidgets;
    u32 anchor = 0;
    // Whether it answers its load, and how far it is.
    bool loads = false;
    // Reached by a menu through getInterface, so it matters only while loads is true.
    int percent = 0;
};
