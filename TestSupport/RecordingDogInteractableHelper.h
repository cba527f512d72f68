// The animated object's services for the dog's interactable, recorded: the interaction list as
// the part leaves it, the messages sent with their payloads, heard chat, chosen interactions, an
// avatar picker that records its set-up and a rename dialog stand-in.
#pragma once

#include "Dog/DogInteractable.h"

#include <string>
#include <vector>

// Plays the animated object around the dog's interactable, and the maker of its avatar picker as
// well. A test loads the standard entries with rebuild, lets the interactable adjust them through
// modifyInteraction and addInteraction, then checks the resulting list. Heard chat and the chosen
// interaction are one-shot inputs: the take calls hand them over once and clear them. Messages,
// actions and handed-back ids are appended to vectors, and the dialogs are members lent out by
// pointer.
class RecordingDogInteractableHelper : public PixDogInteractableHelper,
                                       public PixGuiManSelectAvatarDialogMaker
{
public:
    struct Entry
    {
        int id;
        u32 mask;
        std::u16string label;
        bool first;
    };
    struct Sent
    {
        u32 kind;
        std::u16string text;
        u64 doid = 0;
        DogChatCommandRecord chat;
    };
    class Picker final : public PixGuiManSelectAvatarDialog
    {
    public:
        std::vector<std::string> calls;
        void setEnvironment(PixEnvironment*) override { calls.push_back("environment"); }
        void setPosition(int x, int y) override { calls.push_back("position " + std::to_string(x) + "," + std::to_string(y)); }
        // The texts themselves are dropped: the line shows that a title was set, not which one.
        void setTitleBarText(const WChar*) override { calls.push_back("title"); }
        void setPromptText(const WChar*) override { calls.push_back("prompt"); }
        void setFirstButtonText(const WChar*) override { calls.push_back("button"); }
        void setShowMorePeopleButton(bool s) override { calls.push_back(s ? "more on" : "more off"); }
        void setShowTypeInButton(bool, const WChar*) override { calls.push_back("type-in"); }
        // The setters with empty bodies add no line, so a test can't tell from calls whether they
        // were used.
        void setShowCategoryNames(bool) override {}
        void setSelectionMode(int m) override { calls.push_back("selection " + std::to_string(m)); }
        void setHidePilot(bool) override { calls.push_back("hide pilot"); }
        void setListLocals(bool) override { calls.push_back("locals"); }
        void setListOnlineBuddies(bool) override { calls.push_back("online buddies"); }
        void setListOfflineBuddies(bool) override {}
        void setExcludeBuddies(bool) override {}
        void setExcludeIgnores(bool) override {}
        void setListIgnores(bool) override {}
        void setRunMode(int m) override { calls.push_back("run " + std::to_string(m)); }
        // Does nothing because the picker is a member of the helper and is lent out again on the
        // next request; the rename dialog is handled the same way.
        void deleteMe() override {}
    };

    class RenameDialog final : public PixNoticeDialogWithEditBox
    {
    public:
        PiGuiWindow* guiWindow() override { return nullptr; }
        void deleteMe() override {}
    };
    // An answer of the rename dialog.
    class Answer final : public PixNoticeDialogWithEditBoxResult
    {
    public:
        std::u16string text;
        u32 numEditBoxes() override { return 1; }
        const WChar* editBoxText(u32) override { return text.c_str(); }
    };

    u64 self = 500, owner = 100, user = 100, holder = 0;
    u32 where = 0;
    StringId dogName{u"Rex"};
    DogSimState state;
    bool hearing = false;
    std::u16string heardLine;
    u64 heardSpeaker = 0;
    bool heard = false;
    // A value of -1 means that nothing is pending.
    int chosen = -1;
    u64 chosenBy = 0;
    std::vector<int> handedBack;
    std::u16string listLabel;
    std::vector<Entry> entries;
    std::vector<Sent> sent;
    std::vector<std::u16string> actions;
    std::vector<std::pair<u64, u64>> experience;
    Picker picker;
    int pickersMade = 0;
    int renameDialogs = 0;
    RenameDialog renameDialog;

    // The standard entries the object offers before the dog adjusts the list.
    void rebuild(std::vector<Entry> standard)
    {
        // The list label is cleared along with the entries, so a label found afterwards was set
        // during the new pass.
        entries = std::move(standard);
        listLabel.clear();
    }

    u64 doid() override { return self; }
    u64 ownerDoid() override { return owner; }
    u64 interactionUserDoid() override { return user; }
    StringId name() override { return dogName; }
    const DogSimState* sharedState() override { return &state; }
    void enableChatHearing() override { hearing = true; }
    bool takeHeardChat(WChar* text, u32 size, u64* speaker) override
    {
        if (!heard)
            return false;
        // Clearing the flag makes the line one-shot, but heardLine stays, so setting heard again
        // repeats it. The hearing flag is not consulted here; it just shows that hearing was
        // enabled.
        heard = false;
        // The size includes the terminator and must be at least 1, because 0 would wrap round and
        // lift the limit. With size 4, "sit down" arrives as "sit" plus the terminator.
        const size_t n = std::min<size_t>(heardLine.size(), size - 1);
        std::copy_n(heardLine.c_str(), n, text);
        text[n] = 0;
        *speaker = heardSpeaker;
        return true;
    }
    void playViewableAction(const StringId& n) override { actions.emplace_back(n.chars()); }
    int takePendingInteraction(u64* requester) override
    {
        // The requester is written even when nothing is pending, so it has meaning only if the
        // result is not -1.
        const int c = chosen;
        chosen = -1;
        *requester = chosenBy;
        return c;
    }
    // The id goes into the record and not back into chosen, so the next takePendingInteraction
    // does not return it.
    void setPendingInteraction(int id) override { handedBack.push_back(id); }
    // A mask of 255 means "keep the mask". For an entry with id 5 and mask 1, passing 255 changes
    // the label alone; for an id not in the list, 255 adds nothing, while any other mask appends a
    // new entry.
    void modifyInteraction(int id, u32 mask, const StringId& label) override
    {
        for (Entry& e : entries)
            if (e.id == id) {
                if (mask != 255)
                    e.mask = mask;
                e.label = label.chars();
                return;
            }
        if (mask != 255)
            entries.push_back({id, mask, label.chars(), false});
    }
    // A mask of 0 adds nothing, although modifyInteraction would store it. Ids are not checked for
    // duplicates, and modifyInteraction changes just the first match. The entry goes to the end
    // whatever first says; the flag is merely kept.
    void addInteraction(int id, u32 mask, const StringId& label, bool first) override
    {
        if (mask != 0)
            entries.push_back({id, mask, label.chars(), first});
    }
    void setInteractionsLabel(const StringId& label) override { listLabel = label.chars(); }
    u32 placement() override { return where; }
    u64 doghouseHolder() override { return holder; }
    void sendMessage(u32 kind, const void* payload) override
    {
        // Kind decides how the payload is read, and the data is copied, so the payload may go away
        // after the call. Kinds without a branch below are recorded with no payload.
        Sent s{kind, u"", 0, {}};
        if (kind == DogMessageRename)
            s.text = static_cast<const WChar*>(payload);
        else if (kind == DogMessageSendToAvatar)
            s.doid = *static_cast<const u64*>(payload);
        else if (kind == DogMessageChatCommand)
            s.chat = *static_cast<const DogChatCommandRecord*>(payload);
        sent.push_back(s);
    }
    bool tellExperienceControls(u64 requester, u64 dog) override
    {
        experience.emplace_back(requester, dog);
        return true;
    }
    PixEnvironment* environment() override { return nullptr; }
    PixGuiManSelectAvatarDialogMaker* avatarDialogs() override { return this; }
    PixGuiManSelectAvatarDialog* newSelectAvatarDialog(PixGuiManSelectAvatarDialogUser*) override
    {
        ++pickersMade;
        // The same picker serves every request, so its calls are emptied here and describe the
        // latest set-up alone; pickersMade tells how often one was asked for.
        picker.calls.clear();
        return &picker;
    }
    PixNoticeDialogWithEditBox* openRenameDialog(PixNoticeDialogWithEditBoxUser*) override
    {
        ++renameDialogs;
        return &renameDialog;
    }
};
