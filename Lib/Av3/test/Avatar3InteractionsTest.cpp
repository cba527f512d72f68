/*
 * Checks the nine-entry avatar interaction menu through small fakes: what each entry is called,
 * the query it sends, when it is offered, and the title above it. The fixture puts the fakes into
 * an environment, and the interactions reach that environment through the subject. Executing an
 * entry ends in a recorded query string, while availability depends on the asker's doid and
 * privilege bits, the groups and the annotation client. The tests change those fakes midway, so
 * the order of statements within a test matters.
 */
#include "Av3/Avatar3Interactions.h"

#include "AppApi/PixAccAvatarTracker.h"
#include "AppApi/PixAvAnnotClient.h"
#include "AppApi/PixGuiManActionFacilitator.h"
#include "Env/EnvAccessors.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "HostApi/PiWobAvatar.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "Naming/PixAvatarDirectory.h"
#include "OneBuddyGroups.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr u64 kDoid = 5001;

struct Facilitator final : PixGuiManActionFacilitator
{
    // Stores the query's text rather than the pointer, so the expectations can compare it after
    // the call has returned.
    void performQuery(const PoxHttpQuery* query) override { queries.emplace_back(query->queryString()); }
    void performQueryFrom(const PoxHttpQuery* query, const WChar*) override { performQuery(query); }
    std::vector<std::u16string> queries;
};

struct Annotations final : PixAvAnnotClient
{
    void addAnnotation(u64) override {}
    void editOrViewAnnotation(u64) override {}
    bool hasValidAvAnnot(u64 doid) override { return annotated.count(doid) != 0; }
    std::set<u64> annotated;
};

// The avatar opening the menu. Bit value 2 in the first privilege word is what turns on "Moderate"
// in the availability test; the second word stays zero.
struct Asker final : PiWobAvatar
{
    explicit Asker(u64 d, u32 bits = 0) : id(d), privilegeBits(bits) {}
    u64 doid() override { return id; }
    void privileges(u32 (&words)[2]) override
    {
        words[0] = privilegeBits;
        words[1] = 0;
    }
    u64 id;
    u32 privilegeBits;
};

struct Directory final : PixAvatarDirectory
{
    PixRequest* asynchronousGetName(u64, PixAvatarDirectoryUser*) override { return nullptr; }
    PixRequest* asynchronousGetDoid(const WChar*, PixAvatarDirectoryUser*) override { return nullptr; }
    // The pointer refers to the current contents of name, so it must be fetched again after name
    // is assigned.
    const WChar* nameOfDoid(u64) override { return name.c_str(); }
    std::u16string name = u"???";
};

struct Subject final : PixAv3InteractionsSubject
{
    u64 interactionsDoid() override { return kDoid; }
    PixEnvironment* interactionsEnvironment() override { return env; }
    PixAvatarDirectory* interactionsDirectory() override { return directory; }
    void* interactionsInterface(const StringId&, int) override { return this; }
    PixEnvironment* env = nullptr;
    PixAvatarDirectory* directory = nullptr;
};

class Avatar3InteractionsTest : public ::testing::Test
{
protected:
    Avatar3InteractionsTest()
    {
        FidEnableFidsInThread();
        hashing = NewHashingEnvironment();
        hashing->setRunMode(RunModeOperating);
        subject.env = hashing->environment();
        SetGuiManActionFacilitator(subject.env, &facilitator);
        SetAvAnnotClient(subject.env, &annotations);
        // The cast picks the interface subobject before the pointer loses its type, so that a
        // reader casting back to PixAvCustGroups gets the right address.
        subject.env->setVariable(AvCustGroupsEnvName, static_cast<PixAvCustGroups*>(&groups));
    }
    // The environment must forget the fakes while it still exists, so they are unset before
    // hashing is deleted. The members themselves are destroyed only after this body.
    ~Avatar3InteractionsTest() override
    {
        SetGuiManActionFacilitator(subject.env, nullptr);
        SetAvAnnotClient(subject.env, nullptr);
        subject.env->setVariable(AvCustGroupsEnvName, nullptr);
        hashing->setRunMode(RunModeFrozen);
        hashing->deleteMe();
    }
    // Collects the offered flag of each entry in index order and drops the names. Index 0 is "View
    // Profile" and index 8 "Edit/View annotation", as in the word list of the first test.
    std::vector<bool> shown(PiWobAvatar* asker)
    {
        std::vector<bool> out;
        for (int i = 0; i < interactions.numInteractions(asker); ++i) {
            bool s = false;
            interactions.interaction(i, asker, &s);
            out.push_back(s);
        }
        return out;
    }

    PoxHashingEnvironment* hashing = nullptr;
    Facilitator facilitator;
    Annotations annotations;
    OneBuddyGroups groups{kDoid};
    Subject subject;
    Avatar3Interactions interactions{&subject};
};

TEST_F(Avatar3InteractionsTest, NamesAndCommands)
{
    EXPECT_EQ(interactions.numInteractions(nullptr), 9);
    const char16_t* words[] = {u"View Profile", u"IM", u"Add to Buddies", u"Email", u"Ignore", u"Stop Ignoring",
                               u"Moderate", u"Add annotation", u"Edit/View annotation"};
    Asker other(77, 1);
    for (int i = 0; i < 9; ++i) {
        bool s = false;
        const StringId name = interactions.interaction(i, &other, &s);
        // Without the data-driven texts a word shows as its description.
        EXPECT_EQ(std::u16string(name.chars()), std::u16string(u"*NO DATA*: CommonWord: ") + words[i]) << i;
    }
    // The av key carries the subject's doid, 5001, not the asker's 77.
    const char16_t* expected[] = {
        u"av=5001&action=profile",
        u"av=5001&action=im",
        u"av=5001&action=addBuddy",
        u"av=5001&action=email&origincode=3",  // keys are looked up regardless of case
        u"av=5001&action=addIgnore&avname",  // no avatar tracker: an empty name
        u"av=5001&action=removeIgnore",
        u"av=5001&action=moderate",
        u"av=5001&action=addavannot",
        u"av=5001&action=editviewavannot",
    };
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(interactions.executeNthInteraction(i, &other));
    // Stops the test on a wrong count, as the loop below would otherwise read past the end of the
    // vector.
    ASSERT_EQ(facilitator.queries.size(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(facilitator.queries[i], expected[i]) << i;
    // "profile" is a value of the action key in the query, not a name that can be executed.
    EXPECT_FALSE(interactions.executeNamedInteraction(StringId(u"profile"), &other));
}

TEST_F(Avatar3InteractionsTest, Availability)
{
    // The subject is the asker's buddy, not ignored, not annotated.
    Asker plain(77, 0);
    EXPECT_EQ(shown(&plain), (std::vector<bool>{true, true, false, true, true, false, false, true, false}));
    Asker moderator(77, 2);
    EXPECT_TRUE(shown(&moderator)[6]);
    // Privilege bits do not help on one's own avatar: with 3, which includes the moderator's 2,
    // only the profile remains.
    Asker own(kDoid, 3);
    EXPECT_EQ(shown(&own), (std::vector<bool>{true, false, false, false, false, false, false, false, false}));

    // From here index 2, "Add to Buddies", is offered, and the annotation swaps index 7 for index
    // 8.
    groups.buddy = 1;
    annotations.annotated.insert(kDoid);
    EXPECT_EQ(shown(&plain), (std::vector<bool>{true, true, true, true, true, false, false, false, true}));
    // Groups that are not ready switch off the buddy and both ignore entries, though 2 and 4 were
    // on just before.
    groups.isReady = false;
    const auto notReady = shown(&plain);
    EXPECT_FALSE(notReady[2] || notReady[4] || notReady[5]);

    // The fake still holds kDoid as annotated, but without a client neither annotation entry is
    // offered.
    SetAvAnnotClient(subject.env, nullptr);
    const auto noAnnotations = shown(&plain);
    EXPECT_FALSE(noAnnotations[7] || noAnnotations[8]);

    EXPECT_EQ(interactions.defaultInteraction(&plain), 0);
    // Without a facilitator the menu keeps its nine entries but offers none, so the default goes
    // from 0 to -1 and executing reports false.
    SetGuiManActionFacilitator(subject.env, nullptr);
    EXPECT_EQ(shown(&plain), std::vector<bool>(9, false));
    EXPECT_EQ(interactions.defaultInteraction(&plain), -1);
    EXPECT_FALSE(interactions.executeNthInteraction(0, &plain));
}

TEST_F(Avatar3InteractionsTest, MenuTitleLeavesTheUnknownNameOut)
{
    EXPECT_EQ(interactions.objectName(false).chars(), nullptr) << "no directory";
    Directory directory;
    subject.directory = &directory;
    EXPECT_EQ(interactions.objectName(false).chars(), nullptr) << "\"???\"";
    directory.name = u"Rosalind";
    EXPECT_EQ(std::u16string(interactions.objectName(false).chars()), u"Rosalind");
    // Passing true gives no title even though the name is now known.
    EXPECT_EQ(interactions.objectName(true).chars(), nullptr);
}

}  // namespace
