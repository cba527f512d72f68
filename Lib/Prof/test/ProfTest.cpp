// The profiling hooks: only the environment's listener variable carries anything.
#include "Env/PoxHashingEnvironment.h"
#include "Prof/Prof.h"

#include <gtest/gtest.h>

namespace {

class CountingListener final : public PixProfEventListener
{
public:
    void onProfEvent() override { ++events; }
    void onSlowRequest() override { ++events; }
    void onLongEvent() override { ++events; }
    int events = 0;
};

TEST(Prof, ListenerTravelsThroughTheEnvironment)
{
    PoxHashingEnvironment* store = NewHashingEnvironment();
    PixEnvironment* env = store->environment();
    EXPECT_EQ(GetProfEventListener(env), nullptr);
    CountingListener listener;
    SetProfEventListener(env, &listener);
    EXPECT_EQ(GetProfEventListener(env), &listener);
    EXPECT_EQ(env->variable(StringId(u"ProfEventListener")), static_cast<void*>(static_cast<PixProfEventListener*>(&listener)));
    EXPECT_EQ(GetProfEventListener(nullptr), nullptr);
    store->deleteMe();
}

TEST(Prof, ProfilingIsOff)
{
    ProfilingEnable();
    EXPECT_FALSE(ProfilingState());
    EXPECT_EQ(DefaultProfService(), nullptr);
}

}  // namespace
