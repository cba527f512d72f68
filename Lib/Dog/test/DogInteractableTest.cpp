/*
 * Drives the dog's menu, dialogs and chat hearing through a recording helper that stands for the
 * object and its user. A choice, a picked avatar, a typed name or a heard line is first handed
 * over and then handled in the part's step, which sends a message, hands the choice back or does
 * nothing. Menus are tested apart from that: the helper rebuilds the standard entries and
 * updateInteractions adds, renames and hides entries on top. User 100 is the owner and 7 a visitor
 * throughout.
 */
#include "Dog/DogInteractable.h"
#include "RecordingDogInteractableHelper.h"
#include "TestLogCapture.h"

#include <gtest/gtest.h>

namespace {

using Entry = RecordingDogInteractableHelper::Entry;

struct Rig
{
    RecordingDogInteractableHelper h;
    // The part keeps a pointer to the helper, so h has to be declared before it and destroyed
    // after it.
    Dog3Interactable part{&h};
    Rig() { part.initialize(); }

    // Returns the labels a user would see. An entry with mask 0 is hidden and left out. The list
    // is rebuilt on every call, so calling this twice does not pile up entries.
    std::vector<std::u16string> shown(u64 user, std::vector<Entry> standard)
    {
        h.user = user;
        h.rebuild(std::move(standard));
        part.updateInteractions();
        // Entries listed first lead, in the order added; then the others, in their order.
        std::vector<std::u16string> out;
        for (bool first : {true, false})
            for (const Entry& e : h.entries)
                if (e.first == first && e.mask != 0)
                    out.push_back(e.label);
        return out;
    }
    void choose(int id, u64 by)
    {
        // Sets a pending choice and runs the step that takes it up.
        h.chosen = id;
        h.chosenBy = by;
        part.step();
    }
};

// Standard entries as the object lists them. The part shows 10 as "To doghouse" and 13 as "From
// doghouse" and leaves the label of 14 alone.
const std::vector<Entry> kStandard = {{10, 3, u"put away", false}, {13, 3, u"take out", false}, {14, 3, u"About", false}};

TEST(DogInteractable, MenusOfOwnerAndVisitor)
{
    Rig rig;
    EXPECT_TRUE(rig.h.hearing);
    EXPECT_EQ(rig.shown(100, kStandard),
              (std::vector<std::u16string>{u"Pet", u"Send...", u"To doghouse", u"From doghouse", u"About", u"Rename"}));
    EXPECT_EQ(rig.h.listLabel, u"In world");
    EXPECT_EQ(rig.shown(7, kStandard), (std::vector<std::u16string>{u"Pet", u"From doghouse", u"About"}));
    // A visitor is not offered "To doghouse" even when the object does not list it.
    EXPECT_EQ(rig.shown(7, {}), (std::vector<std::u16string>{u"Pet"}));
    // In this state petting and sending go away for everybody. Renaming stays with the owner, so
    // the visitor's menu is empty.
    rig.h.holder = 300;
    rig.h.where = 2;
    EXPECT_EQ(rig.shown(7, {}), (std::vector<std::u16string>{}));
    EXPECT_EQ(rig.h.listLabel, u"In dog house");
    EXPECT_EQ(rig.shown(100, {}), (std::vector<std::u16string>{u"Rename"}));
}

TEST(DogInteractable, PetIsRefusedLocallyOnlyForVisitorsWhileBeingPetted)
{
    TestLogCapture log(u"DogInteractable");
    Rig rig;
    rig.h.state.mode = DogModeBeingPetted;
    // Choice 100 is Pet. The visitor's attempt ends in a log line and no message, while the
    // owner's goes out although the dog is still being petted.
    rig.choose(100, 7);
    EXPECT_TRUE(rig.h.sent.empty());
    EXPECT_TRUE(log.has(u"tag=97648d7a Dog: Tried pet dog while dog being petted."));
    rig.choose(100, 100);
    ASSERT_EQ(rig.h.sent.size(), 1u);
    EXPECT_EQ(rig.h.sent[0].kind, static_cast<u32>(DogMessagePetInvitation));
    EXPECT_EQ(rig.h.experience, (std::vector<std::pair<u64, u64>>{{100, 500}}));
    EXPECT_EQ(rig.h.actions, (std::vector<std::u16string>{u"come"}));
    EXPECT_TRUE(log.has(u"Dog: Av 100 wants to pet dog 500"));
}

TEST(DogInteractable, ChosenStandardInteractions)
{
    Rig rig;
    rig.choose(10, 100);
    rig.choose(13, 100);
    rig.choose(14, 7);
    // Choice 5 belongs to no entry: it neither sends a message nor is handed back, unlike 14,
    // which the part returns to the object.
    rig.choose(5, 7);
    ASSERT_EQ(rig.h.sent.size(), 2u);
    EXPECT_EQ(rig.h.sent[0].kind, static_cast<u32>(DogMessagePutInDoghouse));
    EXPECT_EQ(rig.h.sent[1].kind, static_cast<u32>(DogMessageTakeFromDoghouse));
    EXPECT_EQ(rig.h.handedBack, (std::vector<int>{14}));
}

TEST(DogInteractable, PickerChoicesGoOutOnTheNextStep)
{
    Rig rig;
    rig.choose(101, 100);
    ASSERT_EQ(rig.h.pickersMade, 1);
    const std::vector<std::string> setUp = {"environment", "prompt",     "position 40,25", "button",
                                            "title",       "type-in",    "selection 1",    "hide pilot",
                                            "locals",      "online buddies", "more off",   "run 3"};
    EXPECT_EQ(rig.h.picker.calls, setUp);
    // Send... stays hidden while the picker is open.
    EXPECT_EQ(rig.shown(100, {}), (std::vector<std::u16string>{u"Pet", u"Rename"}));
    rig.part.avatarSelected(41, u"A", false, nullptr);
    // Two picks before one step leave a single message, for 42: the later pick replaces the
    // earlier.
    rig.part.avatarSelected(42, u"B", false, nullptr);
    rig.part.step();
    ASSERT_EQ(rig.h.sent.size(), 1u);
    EXPECT_EQ(rig.h.sent[0].kind, static_cast<u32>(DogMessageSendToAvatar));
    EXPECT_EQ(rig.h.sent[0].doid, 42u);
    // Two entries, as the pick with false leaves the picker open and Send... hidden. The pick with
    // true below closes it, and the third entry is back.
    EXPECT_EQ(rig.shown(100, {}).size(), 2u);
    rig.part.avatarSelected(43, u"C", true, nullptr);
    rig.part.step();
    EXPECT_EQ(rig.h.sent.back().doid, 43u);
    EXPECT_EQ(rig.shown(100, {}).size(), 3u);
}

TEST(DogInteractable, RenameSendsTheFirst31UnitsOfANonEmptyText)
{
    Rig rig;
    RecordingDogInteractableHelper::Answer answer;
    answer.text = u"ignored: no dialog is open";
    // No rename was chosen yet, so the answer is dropped rather than kept for the next step.
    rig.part.onNoticeDialogWithEditBoxOk(&answer, 0);
    rig.part.step();
    EXPECT_TRUE(rig.h.sent.empty());
    rig.choose(102, 100);
    EXPECT_EQ(rig.h.renameDialogs, 1);
    EXPECT_EQ(rig.shown(100, {}), (std::vector<std::u16string>{u"Pet", u"Send..."}));
    answer.text = std::u16string(40, u'x');
    // Marks the 31st unit. A cut at 30 would lose the y and a cut at 32 would add an x after it,
    // so the length is checked exactly.
    answer.text[30] = u'y';
    rig.part.onNoticeDialogWithEditBoxOk(&answer, 0);
    rig.part.step();
    ASSERT_EQ(rig.h.sent.size(), 1u);
    EXPECT_EQ(rig.h.sent[0].kind, static_cast<u32>(DogMessageRename));
    EXPECT_EQ(rig.h.sent[0].text, std::u16string(30, u'x') + u"y");
    // The name was used up by the step before, so another step sends nothing.
    rig.part.step();
    EXPECT_EQ(rig.h.sent.size(), 1u);
    // Spaces are a name; an empty text is not.
    rig.choose(102, 100);
    answer.text = u"   ";
    rig.part.onNoticeDialogWithEditBoxOk(&answer, 0);
    rig.part.step();
    EXPECT_EQ(rig.h.sent.back().text, u"   ");
    rig.choose(102, 100);
    answer.text = u"";
    rig.part.onNoticeDialogWithEditBoxOk(&answer, 0);
    // Taken after the dialog was reopened, so the comparison covers just the step that handles the
    // empty answer.
    const size_t before = rig.h.sent.size();
    rig.part.step();
    EXPECT_EQ(rig.h.sent.size(), before);
}

TEST(DogInteractable, EveryHeardLineBecomesOneUndecidedCommand)
{
    Rig rig;
    const struct
    {
        const char16_t* line;
        // A line that matches nothing still goes out, as ChatOther, and the name is recognised in
        // capitals.
        u32 command;
    } lines[] = {{u"sit", ChatSit}, {u"nice weather", ChatOther}, {u"REX", ChatName}};
    for (const auto& l : lines) {
        rig.h.heard = true;
        rig.h.heardLine = l.line;
        rig.h.heardSpeaker = 66;
        rig.part.step();
        ASSERT_FALSE(rig.h.sent.empty());
        const auto& c = rig.h.sent.back().chat;
        EXPECT_EQ(c.command, l.command);
        EXPECT_EQ(c.chatterDoid, 66u);
        // The command leaves here undecided with full intensity; whether and how the dog obeys is
        // not settled in this part.
        EXPECT_FALSE(c.decided);
        EXPECT_EQ(c.intensity, 1.0);
    }
    EXPECT_EQ(rig.h.sent.size(), 3u);
    // No new line was heard, so the count stays at 3: a line is sent once and not repeated on
    // later steps.
    rig.part.step();
    EXPECT_EQ(rig.h.sent.size(), 3u);
}

} // namespace
