// The mannequin helper: the fields of an entry text (label, mode, address, each ended by a comma),
// the labels shown and hidden, and the pages opened in "Zamta_Sign" (web addresses only).
#include "Swob/SwobMannequinHelper.h"

#include "Env/EnvAccessors.h"
#include "Env/PixEnvironment.h"
#include "Env/PoxHashingEnvironment.h"
#include "Fid/Fid.h"
#include "Organizer/PixOutZamtaTransitionManager.h"

#include "RecordingWindowSpawner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the object that holds the helper. Step 7 counts as active, and a test writes 0 to
// switch the object off. The owner is avatar 99, the number the tests also pass with each
// interaction.
struct Root final : PixSwobMannequinHelperUser
{
    s64 active = 7;
    s64 activeStepNumber() override { return active; }
    u64 ownerAvatarDoid() override { return 99; }
};

struct Transitions final : PixOutZamtaTransitionManager
{
    // Keeps each requested state in order, so a test can compare the whole history;
    // outZamtaClientState goes on answering 0 whatever was asked.
    std::vector<u32> asked;
    u32 outZamtaClientState() override { return 0; }
    void requestSetOutZamtaClientState(u32 state) override { asked.push_back(state); }
    bool clientIdle() override { return false; }
};

TEST(SwobMannequinFieldTest, FieldsEndAtACommaFromTheirSecondUnitOn)
{
    struct Case
    {
        const char16_t* text;
        int k;
        bool present;
        const char16_t* field;
    };
    // Fields are counted from 1. The same address is field 3 with its closing comma and no field
    // at all without it. A comma in first place belongs to the field instead of ending it, so
    // ",Shop,1," gives ",Shop" as field 1.
    const Case cases[] = {
        {u"Shop,1,http://shop.example/,", 1, true, u"Shop"},
        {u"Shop,1,http://shop.example/,", 2, true, u"1"},
        {u"Shop,1,http://shop.example/,", 3, true, u"http://shop.example/"},
        {u"Shop,1,http://shop.example/", 3, false, u""},
        {u"Shop,1,", 3, false, u""},
        {u",Shop,1,", 1, true, u",Shop"},
        {u"Shop,,,", 2, false, u""},
        {u"Shop,,,x,", 3, true, u"x"},
        {u"Shop", 1, false, u""},
        {u"", 1, false, u""},
        {u"a,b,c,", 4, false, u""},
    };
    for (const Case& c : cases) {
        std::u16string field;
        EXPECT_EQ(SwobMannequinField(c.text, c.k, &field), c.present) << c.k;
        if (c.present)
            EXPECT_EQ(field, c.field) << c.k;
    }
    // A field is kept to 83 units.
    const std::u16string longLabel = std::u16string(90, u'x') + u",1,";
    std::u16string field;
    bool cut = false;
    // The label has 90 units before its comma. The call still succeeds with the first 83, so the
    // flag is the only sign that 7 units were lost; a caller that needs the exact text has to look
    // at it.
    ASSERT_TRUE(SwobMannequinField(longLabel.c_str(), 1, &field, &cut));
    EXPECT_EQ(field.size(), 83u);
    EXPECT_TRUE(cut);
}

class SwobMannequinHelperTest : public ::testing::Test
{
protected:
    SwobMannequinHelperTest()
    {
        FidEnableFidsInThread();
        henv = NewHashingEnvironment();
        env = henv->environment();
        env->setVariable(StringId(OutZamtaWindowSpawnerEnvName), static_cast<PixOutZamtaWindowSpawner*>(&spawner), true);
        env->setVariable(StringId(OutZamtaTransitionManagerEnvName), static_cast<PixOutZamtaTransitionManager*>(&transitions),
                         true);
        // The helper gets its environment, id and user before it starts operating, so it enters
        // that mode with its links in place.
        helper = NewSwobMannequinHelper();
        helper->setEnvironment(env);
        helper->setDoid(4321);
        helper->setUser(&root);
        helper->setRunMode(RunModeOperating);
    }
    ~SwobMannequinHelperTest() override
    {
        // The helper stops operating and is released before the environment it was given is
        // deleted. The spawner, transitions and root are members, so they outlive this body and
        // can still be called during the release.
        helper->setRunMode(RunModeFrozen);
        helper->releaseSubthob();
        henv->deleteMe();
    }
    // The label shown for the entry text, "" when hidden.
    std::u16string shown(const char16_t* entry)
    {
        // The flag starts as true, so a hidden entry passes only if the helper clears it. Flag and
        // returned label must agree. The text is copied into the result before the local StringId
        // goes away.
        StringId out;
        bool show = true;
        const StringId label = helper->nthInteractionName(&out, 0, 99, &show, StringId(entry));
        EXPECT_EQ(show, !label.isNull());
        return label.isNull() ? u"" : label.chars();
    }

    PoxHashingEnvironment* henv = nullptr;
    PixEnvironment* env = nullptr;
    RecordingWindowSpawner spawner;
    Transitions transitions;
    Root root;
    SwobMannequinHelper* helper = nullptr;
};

TEST_F(SwobMannequinHelperTest, ModeOneShowsTheLabelAndOpensTheAddressInZamtaSign)
{
    const char16_t* entry = u"Shop,1,http://shop.example/spring,";
    EXPECT_EQ(shown(entry), u"Shop");
    helper->executeNthInteraction(0, 99, StringId(entry));
    ASSERT_EQ(spawner.calls.size(), 1u);
    // The recorded text reads: kind of call, window name, address, and "bar" for a window with a
    // navigation bar.
    EXPECT_EQ(spawner.calls[0], "reuse Zamta_Sign http://shop.example/spring bar");
    EXPECT_EQ(transitions.asked, std::vector<u32>{OutZamtaClientStateOutZamta});
    // Without the final comma the entry shows but opens nothing.
    EXPECT_EQ(shown(u"Shop,1,http://shop.example/spring"), u"Shop");
    helper->executeNthInteraction(0, 99, StringId(u"Shop,1,http://shop.example/spring"));
    EXPECT_EQ(spawner.calls.size(), 1u);
}

TEST_F(SwobMannequinHelperTest, OtherModesHideTheEntryOrDoNothing)
{
    struct Case
    {
        const char16_t* entry;
        const char16_t* label;
    };
    // Mode 0 hides the entry, while 2 or a missing mode still shows the label. "Empty,1," has the
    // opening mode but no address, and "NoComma" has not even a closed label. The spawner is
    // checked once after the loop, which covers these entries together.
    for (const Case& c : {Case{u"Hidden,0,http://a.example/,", u""}, Case{u"Show,2,http://a.example/,", u"Show"},
                          Case{u"Show,,,", u"Show"}, Case{u"Empty,1,", u"Empty"}, Case{u",x,2,http://a.example/,", u",x"},
                          Case{u"NoComma", u""}}) {
        EXPECT_EQ(shown(c.entry), c.label);
        helper->executeNthInteraction(0, 99, StringId(c.entry));
    }
    EXPECT_TRUE(spawner.calls.empty());
    // An inactive object shows and opens nothing.
    root.active = 0;
    // The helper holds a pointer to root, so the change counts at once, without wiring it again.
    EXPECT_EQ(shown(u"Shop,1,http://shop.example/,"), u"");
    helper->executeNthInteraction(0, 99, StringId(u"Shop,1,http://shop.example/,"));
    EXPECT_TRUE(spawner.calls.empty());
}

TEST_F(SwobMannequinHelperTest, OnlyWebAddressesAreOpened)
{
    // Each entry has mode 1 and a closed address, so only the scheme can keep it from opening.
    // "httpx:" shows that beginning with "http" is not enough.
    for (const char16_t* entry : {u"Run,1,file:///etc/passwd,", u"Run,1,javascript:alert(1),", u"Run,1,zamta://x,",
                                  u"Run,1,httpx://a.example/,"})
        helper->executeNthInteraction(0, 99, StringId(entry));
    EXPECT_TRUE(spawner.calls.empty());
    // The scheme is matched without regard to case, and the address reaches the spawner with its
    // capitals unchanged.
    helper->executeNthInteraction(0, 99, StringId(u"Go,1,HTTPS://secure.example/a,"));
    ASSERT_EQ(spawner.calls.size(), 1u);
    EXPECT_EQ(spawner.calls[0], "reuse Zamta_Sign HTTPS://secure.example/a bar");
    // An address cut to the field's capacity would be another page: not opened.
    const std::u16string longUrl = u"Go,1,http://a.example/" + std::u16string(70, u'p') + u",";
    // The address has 17 + 70 = 87 units, 4 more than a field keeps. Its first 83 would still look
    // like a web address, so the scheme test alone would let it through.
    helper->executeNthInteraction(0, 99, StringId(longUrl.c_str()));
    EXPECT_EQ(spawner.calls.size(), 1u);
}

TEST_F(SwobMannequinHelperTest, ItKeepsNoStateAndStepsQuietly)
{
    EXPECT_TRUE(helper->readyToGoOperating());
    EXPECT_EQ(helper->step(), 1);
    // A step answers 1 whatever the helper type is.
    helper->setHelperType(3);
    EXPECT_EQ(helper->step(), 1);
}

}  // namespace
