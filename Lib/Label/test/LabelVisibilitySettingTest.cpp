#include "Label/LabelVisibilitySetting.h"

#include "MapAvCustStore.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class LabelVisibilitySettingTest : public ::testing::Test
{
protected:
    MapAvCustStore store;
    std::vector<int> selected;
    LabelVisibilitySetting setting{[this](int mode) { selected.push_back(mode); }};
};

TEST_F(LabelVisibilitySettingTest, StoredModeIsSelectedWhenTheStoreLoads)
{
    store.values["labelVisibility"] = "2";
    setting.open(&store, 0);
    EXPECT_EQ(store.name, "LabelManager.conf");
    EXPECT_TRUE(store.running);
    EXPECT_TRUE(selected.empty());
    store.ready();
    EXPECT_EQ(selected, std::vector<int>{2});
    EXPECT_EQ(store.saves, 0);
}

TEST_F(LabelVisibilitySettingTest, MissingOrUnusableModeIsReplacedByTheCurrentOne)
{
    struct Case
    {
        const char* stored;  // null: absent
        int current;
    };
    const Case cases[] = {{nullptr, 0}, {"-1", 3}, {"7", 1}, {"x", 2}};
    for (const Case& c : cases) {
        MapAvCustStore s;
        if (c.stored != nullptr)
            s.values["labelVisibility"] = c.stored;
        std::vector<int> chosen;
        LabelVisibilitySetting one([&](int mode) { chosen.push_back(mode); });
        one.open(&s, c.current);
        s.ready();
        EXPECT_TRUE(chosen.empty()) << c.current;
        EXPECT_EQ(s.values["labelVisibility"], std::to_string(c.current));
        EXPECT_EQ(s.saves, 1);
    }
}

TEST_F(LabelVisibilitySettingTest, NothingIsWrittenBeforeTheStoreLoadsNorWhenTheModeIsStored)
{
    setting.open(&store, 0);
    setting.store(3);
    EXPECT_TRUE(store.values.empty());
    EXPECT_EQ(store.saves, 0);
    // The mode chosen before loading is what the empty store receives.
    store.ready();
    EXPECT_EQ(store.values["labelVisibility"], "3");
    EXPECT_EQ(store.saves, 1);
    setting.store(3);
    EXPECT_EQ(store.saves, 1);
    setting.store(1);
    EXPECT_EQ(store.values["labelVisibility"], "1");
    EXPECT_EQ(store.saves, 2);
}

TEST_F(LabelVisibilitySettingTest, ANewPilotDropsTheOldStore)
{
    setting.open(&store, 0);
    setting.open(nullptr, 0);
    EXPECT_FALSE(store.running);
    EXPECT_EQ(store.deleted, 1);
    setting.store(2);
    EXPECT_TRUE(store.values.empty());
}

}  // namespace
