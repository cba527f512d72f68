// Select-avatar dialogs that record their settings as text lines; the maker keeps the last one
// and its user, so a test can answer as the dialog would.
#pragma once

#include "GuiMan/GuiManSelectAvatarDialogFaces.h"
#include "NarrowText.h"

#include <string>
#include <vector>

// Each setter turns its arguments into one line, a keyword and then the values, so the order of
// calls can be checked as plain strings. Dialog and maker refer to each other: the maker creates a
// dialog and points to it, and the dialog hands its lines back when it is released. The maker must
// therefore outlive its dialogs.
struct RecordingSelectAvatarDialogMaker;

struct RecordingSelectAvatarDialog final : PixGuiManSelectAvatarDialog
{
    explicit RecordingSelectAvatarDialog(RecordingSelectAvatarDialogMaker& m) : maker(m) {}
    // A null text gets a visible marker, so it differs from an empty one: a null title is recorded
    // as "title <null>".
    static std::string text(const WChar* t) { return t != nullptr ? NarrowText(t) : std::string("<null>"); }
    void add(const std::string& line) { settings.push_back(line); }
    void setEnvironment(PixEnvironment*) override {}
    void setPosition(int x, int y) override { add("position " + std::to_string(x) + "," + std::to_string(y)); }
    void setTitleBarText(const WChar* t) override { add("title " + text(t)); }
    void setPromptText(const WChar* t) override { add("prompt " + text(t)); }
    void setFirstButtonText(const WChar* t) override { add("button " + text(t)); }
    // std::to_string promotes a bool to int, so true is recorded as "morePeople 1", not as a word.
    void setShowMorePeopleButton(bool b) override { add("morePeople " + std::to_string(b)); }
    void setShowTypeInButton(bool b, const WChar* t) override { add("typeIn " + std::to_string(b) + " " + text(t)); }
    void setShowCategoryNames(bool b) override { add("categories " + std::to_string(b)); }
    void setSelectionMode(int m) override { add("mode " + std::to_string(m)); }
    void setHidePilot(bool b) override { add("hidePilot " + std::to_string(b)); }
    void setListLocals(bool b) override { add("locals " + std::to_string(b)); }
    void setListOnlineBuddies(bool b) override { add("online " + std::to_string(b)); }
    void setListOfflineBuddies(bool b) override { add("offline " + std::to_string(b)); }
    void setExcludeBuddies(bool b) override { add("excludeBuddies " + std::to_string(b)); }
    void setExcludeIgnores(bool b) override { add("excludeIgnores " + std::to_string(b)); }
    void setListIgnores(bool b) override { add("ignores " + std::to_string(b)); }
    // A double is written with six decimals, so a radius of 25 is recorded as "nearbies
    // 25.000000".
    void setListNearbies(double r) override { add("nearbies " + std::to_string(r)); }
    void setCustomCategoryName(const WChar* t) override { add("category " + text(t)); }
    void addCustomCategoryAvatar(u64 doid) override { add("custom " + std::to_string(doid)); }
    void startCustomCategoryAvatars(bool b) override { add("customBatch " + std::to_string(b)); }
    void setRunMode(int m) override { add("run " + std::to_string(m)); }
    void deleteMe() override;

    RecordingSelectAvatarDialogMaker& maker;
    std::vector<std::string> settings;
};

struct RecordingSelectAvatarDialogMaker final : PixGuiManSelectAvatarDialogMaker
{
    PixGuiManSelectAvatarDialog* newSelectAvatarDialog(PixGuiManSelectAvatarDialogUser* u) override
    {
        user = u;
        ++made;
        current = new RecordingSelectAvatarDialog(*this);
        return current;
    }
    // Frees a dialog that was not released. This goes past deleteMe, so released and lastSettings
    // stay as they were; after deleteMe the pointer is null and nothing is freed twice.
    ~RecordingSelectAvatarDialogMaker() { delete current; }

    PixGuiManSelectAvatarDialogUser* user = nullptr;
    RecordingSelectAvatarDialog* current = nullptr;
    // The settings of the last dialog released.
    std::vector<std::string> lastSettings;
    int made = 0;
    int released = 0;
};

// Defined down here because it uses the maker's members, and the maker is only forward declared
// above the dialog.
inline void RecordingSelectAvatarDialog::deleteMe()
{
    // Copied first, because the lines are a member and die with the dialog.
    maker.lastSettings = settings;
    ++maker.released;
    // If a newer dialog was made in the meantime, current belongs to that one and must stay.
    if (maker.current == this)
        maker.current = nullptr;
    // No member may be touched after this, and the dialog must have come from new.
    delete this;
}
