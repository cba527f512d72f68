// Live-pob factory registrations (head-first, made on first need) and the wardrobe word table.
#include "Pob/PobFactory.h"
#include "Pob/WardrobeCategory.h"

#include <gtest/gtest.h>

namespace {

class TestFactory final : public PixLivePobFactory
{
public:
    TestFactory(u64 type, LivePobLifeCycleType life) : type_(type), life_(life) {}
    u64 pobType() override { return type_; }
    PixLivePob* newLivePob() override { return nullptr; }
    LivePobLifeCycleType lifeCycleType() override { return life_; }

private:
    u64 type_;
    LivePobLifeCycleType life_;
};

int sMadeDeedA = 0;
int sMadeDeedB = 0;
int sMadeStory = 0;
PixLivePobFactory* MakeDeedA()
{
    ++sMadeDeedA;
    static TestFactory f(PobTypeDeed, LivePobLifeCycleTypeUponDemandOnly);
    return &f;
}
PixLivePobFactory* MakeDeedB()
{
    ++sMadeDeedB;
    static TestFactory f(PobTypeDeed, LivePobLifeCycleTypeWhileAvManRunning);
    return &f;
}
PixLivePobFactory* MakeStory()
{
    ++sMadeStory;
    static TestFactory f(PobTypeStoryKitPob, LivePobLifeCycleTypeWhileAvManRunning);
    return &f;
}

TEST(PobFactory, ListRunsHeadFirstAndMakesEachFactoryOnce)
{
    sMadeDeedA = sMadeDeedB = sMadeStory = 0;
    PobFactoryRegistration a(&MakeDeedA);
    PobFactoryRegistration story(&MakeStory);
    EXPECT_EQ(PobFactoryRegistration::head(), &story);
    EXPECT_EQ(story.next(), &a);
    EXPECT_EQ(sMadeDeedA + sMadeStory, 0);  // nothing made before it is needed
    {
        PobFactoryRegistration b(&MakeDeedB);  // later registration, nearer the head
        PixLivePobFactory* deed = GetOrMakePobFactory(PobTypeDeed);
        ASSERT_NE(deed, nullptr);
        EXPECT_EQ(deed->lifeCycleType(), LivePobLifeCycleTypeWhileAvManRunning);
        EXPECT_EQ(sMadeDeedB, 1);
        EXPECT_EQ(sMadeStory, 0);  // behind the first match
        EXPECT_EQ(sMadeDeedA, 0);
    }
    PixLivePobFactory* deed = GetOrMakePobFactory(PobTypeDeed);
    ASSERT_NE(deed, nullptr);
    EXPECT_EQ(deed->lifeCycleType(), LivePobLifeCycleTypeUponDemandOnly);
    EXPECT_EQ(sMadeStory, 1);  // made on the way from the head
    EXPECT_EQ(GetOrMakePobFactory(PobTypeStoryKitPob)->pobType(), static_cast<u64>(PobTypeStoryKitPob));
    EXPECT_EQ(GetOrMakePobFactory(PobTypeDeed), deed);
    EXPECT_EQ(sMadeDeedA, 1);
    EXPECT_EQ(sMadeStory, 1);
    for (u64 type : {0ull, 1ull, 5ull, 9ull, 1001ull})
        EXPECT_EQ(GetOrMakePobFactory(type), nullptr) << type;
}

TEST(WardrobeCategory, WordsMapToFolderIndexesWithoutRegardToCase)
{
    const struct
    {
        const WChar* word;
        int category;
    } cases[] = {
        {u"head", 4},      {u"HAIR", 4},      {u"face", 5},      {u"Contacts", 5},    {u"lipstick", 5},
        {u"EyebrowPencil", 5}, {u"tops", 6},  {u"UpperBody", 6}, {u"bottoms", 7},     {u"lowerbody", 7},
        {u"footwear", 8},  {u"Shoes", 8},     {u"glasses", 9},   {u"earrings", 9},    {u"outfit", 10},
        {u"outfits", 10},  {u"lookset", 11},  {u"LOOKSET", 11},  {u"looksets", 10},   {u"hat", 10},
        {u"", 10},         {nullptr, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WardrobeCategoryForWord(c.word), c.category);
}

} // namespace
