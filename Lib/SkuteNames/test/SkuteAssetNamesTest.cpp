// Base names, emotion paths, and the user helper's order and consistency while users change their
// registrations from inside a notification.
#include "SkuteNames/ImpSkuteAssetNameInfoUserHelper1.h"
#include "SkuteNames/SkuteAssetNames.h"

#include "Fid/Fid.h"
#include "Fid/StdFidImpl.h"
#include "ZamtaCore/Heap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

TEST(SkuteAssetNames, AssetBaseName)
{
    struct Case
    {
        const char16_t* path;
        bool drop;
        std::u16string expected;
    };
    const std::u16string forty(40, u'x');
    // The dot cases show that only a dot after the last slash counts and that only the last one
    // cuts: "name.tar.gz" loses ".gz" alone.
    const Case cases[] = {
        {u"av/ft0/smile.expression", true, u"smile"},
        {u"plainname", true, u"plainname"},
        {u"a.b/c", true, u"c"},
        {u"dir/name.tar.gz", true, u"name.tar"},
        {u"dir/", true, u""},
    };
    for (const Case& c : cases) {
        WChar buffer[AssetBaseNameUnits];
        AssetBaseName(buffer, c.path, c.drop);
        // The failure label reads five units of the path, which "dir/" just fills with its
        // terminator; a case needs a path of at least four characters.
        EXPECT_EQ(std::u16string(buffer), c.expected.substr(0, 27)) << std::string(c.path, c.path + 5);
    }
    WChar buffer[AssetBaseNameUnits];
    // Forty characters do not fit the buffer of 28 units, so 27 of them and the terminator remain.
    AssetBaseName(buffer, (u"lib/" + forty).c_str(), true);
    EXPECT_EQ(std::u16string(buffer), std::u16string(27, u'x'));
    AssetBaseName(buffer, u"av/ft0/smile.expression", false);
    EXPECT_EQ(std::u16string(buffer), u"smile.expression");
    EXPECT_EQ(AssetBaseNameStringId(StringId(u"av/ft0/wave.tani"), true), StringId(u"wave"));
    EXPECT_EQ(AssetBaseNameStringId(StringIdNull, true), StringIdEmpty);
}

// Covers the empty name, both parts of a variant, a variant without a sub-directory, the two
// missing arguments and a name too long for the buffer.
TEST(SkuteAssetNames, MakeEmotionAssetPath)
{
    WChar buffer[SkuteAssetNameUnits];
    ASSERT_EQ(MakeEmotionAssetPath(u"av/ft0", u"", nullptr, buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"av/ft0/missing_resource.emotion");
    const SkuteVariantPair pair{u"_2", u"alt"};
    ASSERT_EQ(MakeEmotionAssetPath(u"av/ft0", u"laugh", &pair, buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"av/ft0/alt/laugh_2.emotion");
    const SkuteVariantPair suffixOnly{u"_b", nullptr};
    ASSERT_EQ(MakeEmotionAssetPath(u"wo", u"wave", &suffixOnly, buffer), 0);
    EXPECT_EQ(std::u16string(buffer), u"wo/wave_b.emotion");
    EXPECT_EQ(MakeEmotionAssetPath(nullptr, u"x", nullptr, buffer), 3);
    EXPECT_EQ(MakeEmotionAssetPath(u"av", nullptr, nullptr, buffer), 3);
    // At most 64 units with the terminator.
    const std::u16string longName(80, u'n');
    ASSERT_EQ(MakeEmotionAssetPath(u"av", longName.c_str(), nullptr, buffer), 0);
    // The 63 characters are "av/" and the first 60 of the 80 n's, so the ".emotion" ending is cut
    // off and the result is still 0.
    EXPECT_EQ(std::u16string(buffer).size(), 63u);
}

// Writes its name and key into the shared told list, so "a3" is user a told for key 3, then runs
// action, where a test changes the helper during the walk.
struct User final : PixSkuteAssetNameInfoUser
{
    void onSkuteAssetNameInfoChanged(PixSkuteAssetNameInfo* info, u32 key) override
    {
        told->push_back(name + std::to_string(key));
        EXPECT_EQ(info, expectedInfo);
        if (action)
            action();
    }
    std::string name;
    std::vector<std::string>* told = nullptr;
    PixSkuteAssetNameInfo* expectedInfo = nullptr;
    std::function<void()> action;
};

class UserHelperTest : public ::testing::Test
{
protected:
    UserHelperTest()
    {
        helper = NewImpSkuteAssetNameInfoUserHelper1();
        helper->setAssetNameInfo(info);
        for (User* u : {&a, &b, &c}) {
            u->told = &told;
            u->expectedInfo = info;
        }
        a.name = "a";
        b.name = "b";
        c.name = "c";
    }
    ~UserHelperTest() override
    {
        // Null when the test has already had the helper deleted.
        if (helper)
            helper->deleteMe();
    }
    // The address of told serves as a distinct non-null pointer for comparison alone; there is no
    // info object behind it, so nothing may call through it.
    PixSkuteAssetNameInfo* info = reinterpret_cast<PixSkuteAssetNameInfo*>(&told);
    ImpSkuteAssetNameInfoUserHelper1* helper;
    std::vector<std::string> told;
    User a, b, c;
};

TEST_F(UserHelperTest, UsersAreToldNewestFirst)
{
    EXPECT_EQ(helper->addUser(&a, 1), 0);
    EXPECT_EQ(helper->addUser(&b, 2), 0);
    EXPECT_EQ(helper->addUser(&a, 3), 0);
    helper->notifyUsers();
    // Two registrations of a with different keys are told separately.
    EXPECT_EQ(told, (std::vector<std::string>{"a3", "b2", "a1"}));
    told.clear();
    EXPECT_EQ(helper->removeUser(&a, 3), 0);
    // The first removal took the only registration of a with key 3; a1 stays.
    EXPECT_EQ(helper->removeUser(&a, 3), 1);
    helper->notifyUsers();
    EXPECT_EQ(told, (std::vector<std::string>{"b2", "a1"}));
    told.clear();
    EXPECT_EQ(helper->removeUser(&a), 0);
    EXPECT_EQ(helper->removeUser(&c), 1);
    helper->notifyUsers();
    EXPECT_EQ(told, (std::vector<std::string>{"b2"}));
}

TEST_F(UserHelperTest, ChangesDuringAWalk)
{
    helper->addUser(&a, 1);
    helper->addUser(&b, 2);
    // -1 is neither answer of removeUser, so an action that never ran would show.
    int removedNew = -1;
    int removedA = -1;
    // b, told first, removes a (skipped at once) and adds c (told only next time), which it
    // cannot remove yet.
    b.action = [&] {
        removedA = helper->removeUser(&a);
        helper->addUser(&c, 3);
        removedNew = helper->removeUser(&c);
        b.action = nullptr;
    };
    helper->notifyUsers();
    EXPECT_EQ(told, (std::vector<std::string>{"b2"}));
    EXPECT_EQ(removedA, 0);
    EXPECT_EQ(removedNew, 1);
    told.clear();
    helper->notifyUsers();
    // c is the newest registration now, so it comes before b; a stays removed.
    EXPECT_EQ(told, (std::vector<std::string>{"c3", "b2"}));
}

TEST_F(UserHelperTest, DeletionDuringAWalkWaitsForItsEnd)
{
    helper->addUser(&a, 1);
    helper->addUser(&b, 2);
    b.action = [&] { helper->deleteMe(); };
    helper->notifyUsers();
    // a was still told; the helper is gone afterwards.
    EXPECT_EQ(told, (std::vector<std::string>{"b2", "a1"}));
    // Keeps the fixture's destructor from calling deleteMe a second time.
    helper = nullptr;
}

}  // namespace

namespace {

// Made inside an object's domain, the helper is that domain's, so the domain's end frees it.
TEST(SkuteAssetNameInfoUserHelper, IsTheDomainOfItsMaker)
{
    FidEnableFidsInThread();
    PixStore* previous = DefaultStore();
    // The platform's store is the default for this test only; the old one is put back at the end.
    SetDefaultStore(PlatformDefaultStore());
    StdFidImpl* fids = FidProcessManager();
    unsigned id = 0;
    {
        FidSystemScope system;
        id = fids->newFid(0x10000);
    }
    // Whatever is made between push and pop counts as made by the new domain.
    void* token = FidPushEntry(id);
    ImpSkuteAssetNameInfoUserHelper1* helper = NewImpSkuteAssetNameInfoUserHelper1();
    FidPopEntry(token);
    EXPECT_EQ(FidManagerFidIdFromAddress(helper), id);
    // A null user will do, since this test never notifies.
    EXPECT_EQ(helper->addUser(nullptr, 3), 0);
    EXPECT_EQ(helper->removeUser(nullptr, 3), 0);
    // helper must not be used or deleted after this.
    fids->terminateFid(id);
    SetDefaultStore(previous);
}

}  // namespace
