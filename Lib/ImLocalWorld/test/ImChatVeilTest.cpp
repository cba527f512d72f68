#include "ImLocalWorld/ImChatVeil.h"

#include "ObjectInOwnDomain.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Display final : PixImVeilDisplay
{
    void showVeil(bool shown) override { calls.push_back(shown ? "show" : "hide"); }
    void setVeilAppearance(const Triple& a) override
    {
        calls.push_back("appearance");
        appearance = a;
    }
    bool veilViewerReady() override { return ready; }
    std::vector<std::string> calls;
    Triple appearance;
    bool ready = false;
};

struct User final : PixRequester
{
    void onRequestComplete() override { heard.push_back("finished"); }
    void onRequestError(int, const WChar*) override { heard.push_back("dropped"); }
    std::vector<std::string> heard;
};

struct VeilRig
{
    VirtualClock clock{100.0};
    Display display;
    ImChatVeil veil{&clock, &display};

    ImVeilRequest* make() { return static_cast<ImVeilRequest*>(veil.newVeilRequest()); }
    void at(double t)
    {
        clock.setTime(t);
        veil.step();
    }
};

TEST(ImChatVeil, ANewRequestHasTheDefaults)
{
    VeilRig rig;
    ImVeilRequest* r = rig.make();
    EXPECT_EQ(r->fadeInTime(), 3.0);
    EXPECT_EQ(r->fadeOutTime(), 3.0);
    EXPECT_EQ(r->minTime(), -1.0);
    EXPECT_EQ(r->maxTime(), -1.0);
    EXPECT_FALSE(r->fadesWhenViewerReady());
    EXPECT_EQ(r->stage(), ImVeilRequest::StageIdle);
    EXPECT_FALSE(rig.veil.veilActive());
}

TEST(ImChatVeil, TheLimitOperationsSetMinimumMaximumAndTheViewerFlag)
{
    struct Case
    {
        const char* name;
        void (*apply)(ImVeilRequest*);
        bool startFlag;
        double min, max;
        bool flag;
    };
    const Case cases[] = {
        {"max keeps a set flag", [](ImVeilRequest* r) { r->setMaxTime(4); }, true, -1, 4, true},
        {"max keeps a clear flag", [](ImVeilRequest* r) { r->setMaxTime(4); }, false, -1, 4, false},
        {"until viewer ready", [](ImVeilRequest* r) { r->setUntilViewerReady(); }, false, -1, -1, true},
        {"min max viewer", [](ImVeilRequest* r) { r->setMinMaxTimeUntilViewerReady(1, 6); }, false, 1, 6, true},
        {"min viewer", [](ImVeilRequest* r) { r->setMinTimeUntilViewerReady(2); }, false, 2, -1, true},
        {"max viewer", [](ImVeilRequest* r) { r->setMaxTimeUntilViewerReady(5); }, false, -1, 5, true},
        {"no limits", [](ImVeilRequest* r) { r->setIndefinite(); }, true, -1, -1, false},
        {"until viewer ready again", [](ImVeilRequest* r) { r->setUntilViewerReadyAgain(); }, false, -1, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VeilRig rig;
        ImVeilRequest* r = rig.make();
        r->setMinMaxTimeUntilViewerReady(7, 8);
        if (!c.startFlag)
            r->setIndefinite();
        c.apply(r);
        EXPECT_EQ(r->minTime(), c.min);
        EXPECT_EQ(r->maxTime(), c.max);
        EXPECT_EQ(r->fadesWhenViewerReady(), c.flag);
    }
}

TEST(ImChatVeil, FadesInShowsAndFadesOutWithTheOpacityOfEachStage)
{
    VeilRig rig;
    TestLogCapture log(u"ImChat");
    ImVeilRequest* r = rig.make();
    r->setFadeInTime(2.0);
    r->setFadeOutTime(4.0);
    r->setMaxTime(1.0);
    r->setViewPosition(Triple(1, 2, 3));
    r->request()->startRequest();
    EXPECT_TRUE(rig.veil.veilActive());
    EXPECT_EQ(rig.veil.opacity(), 0.0);
    rig.at(100.0);
    EXPECT_EQ(r->stage(), ImVeilRequest::StageFadingIn);
    EXPECT_EQ(rig.display.calls, (std::vector<std::string>{"show"}));
    rig.clock.setTime(101.0);
    EXPECT_DOUBLE_EQ(rig.veil.opacity(), 0.5);
    rig.at(102.0);
    EXPECT_EQ(r->stage(), ImVeilRequest::StageShowing);
    EXPECT_EQ(rig.display.calls, (std::vector<std::string>{"show", "appearance"}));
    EXPECT_EQ(rig.display.appearance.y(), 2.0);
    EXPECT_TRUE(log.has(u"veil request displaying veil (-1.000000, 1.000000)\n", 4));
    EXPECT_EQ(rig.veil.opacity(), 1.0);
    // Exactly at the maximum the veil stays; strictly after, it fades.
    rig.at(103.0);
    EXPECT_EQ(r->stage(), ImVeilRequest::StageShowing);
    rig.at(103.01);
    EXPECT_EQ(r->stage(), ImVeilRequest::StageFadingOut);
    EXPECT_TRUE(log.has(u"ImVeilRequest past max time: 1.000000\n", 4));
    EXPECT_TRUE(log.has(u"veil request removing veil\n", 4));
    EXPECT_EQ(rig.display.calls.back(), "hide");
    rig.clock.setTime(104.01);
    EXPECT_NEAR(rig.veil.opacity(), 0.75, 1e-9);
    rig.at(107.0);
    EXPECT_TRUE(rig.veil.veilActive());
    rig.at(107.01);
    EXPECT_FALSE(rig.veil.veilActive());
    EXPECT_TRUE(log.has(u"veil request destructor, lifting veil\n", 4));
}

TEST(ImChatVeil, AZeroFadeInShowsInTheFirstStep)
{
    VeilRig rig;
    ImVeilRequest* r = rig.make();
    r->setFadeInTime(0.0);
    r->request()->startRequest();
    rig.at(100.0);
    EXPECT_EQ(r->stage(), ImVeilRequest::StageShowing);
    // Without an appearance the display is neither shown nor given one.
    EXPECT_TRUE(rig.display.calls.empty());
}

TEST(ImChatVeil, AMinimumHoldsTheVeilEvenWhenTheViewerIsReady)
{
    VeilRig rig;
    TestLogCapture log(u"ImChat");
    ImVeilRequest* r = rig.make();
    r->setFadeInTime(0.0);
    r->setMinTimeUntilViewerReady(2.0);
    r->request()->startRequest();
    rig.at(100.0);
    rig.display.ready = true;
    rig.at(101.9);
    EXPECT_EQ(r->stage(), ImVeilRequest::StageShowing);
    EXPECT_TRUE(log.has(
        u"ImVeilRequest min time hasn't passed yet. minTime: 2.000000 timeStageBegan: 100.000000 now: 101.900000\n",
        5));
    rig.at(102.0);
    EXPECT_EQ(r->stage(), ImVeilRequest::StageFadingOut);
    EXPECT_TRUE(log.has(u"ImVeilRequest transition to fade out due to viewer\n", 4));
}

TEST(ImChatVeil, ExtendingCountsFromTheEndOfTheFadeInAndKeepsWithinTheLimits)
{
    {
        // Fading in since 100 with 3 s: extending by 5 at 101 shows until 106.
        VeilRig rig;
        ImVeilRequest* r = rig.make();
        r->request()->startRequest();
        rig.at(100.0);
        rig.clock.setTime(101.0);
        rig.veil.extendVeil(5.0);
        EXPECT_DOUBLE_EQ(r->minTime(), 3.0);  // 101 + 5 - (100 + 3)
        rig.at(103.0);
        ASSERT_EQ(r->stage(), ImVeilRequest::StageShowing);
        rig.veil.fadeWhenViewerReady();
        rig.display.ready = true;
        rig.at(105.9);
        EXPECT_EQ(r->stage(), ImVeilRequest::StageShowing);
        rig.at(106.0);
        EXPECT_EQ(r->stage(), ImVeilRequest::StageFadingOut);
    }
    {
        // Showing: a shorter extension never lowers the minimum; the maximum caps it.
        VeilRig rig;
        ImVeilRequest* r = rig.make();
        r->setFadeInTime(0.0);
        r->setMinMaxTimeUntilViewerReady(4.0, 6.0);
        r->request()->startRequest();
        rig.at(100.0);
        rig.clock.setTime(101.0);
        rig.veil.extendVeil(1.0);
        EXPECT_EQ(r->minTime(), 4.0);
        rig.veil.extendVeil(10.0);
        EXPECT_EQ(r->minTime(), 6.0);
    }
    {
        // Fading out: nothing changes.
        VeilRig rig;
        ImVeilRequest* r = rig.make();
        r->setFadeInTime(0.0);
        r->setMaxTime(0.5);
        r->request()->startRequest();
        rig.at(100.0);
        rig.at(101.0);
        ASSERT_EQ(r->stage(), ImVeilRequest::StageFadingOut);
        rig.veil.extendVeil(5.0);
        EXPECT_EQ(r->minTime(), -1.0);
    }
}

TEST(ImChatVeil, ANewRequestContinuesTheOldOnesOpacity)
{
    struct Case
    {
        double takeOverAt;
        double expectedFadeIn;
    };
    // The old one fades in over 3 s from 100; the new one's 2 s fade-in is scaled by 1 - opacity.
    for (const Case& c : {Case{100.0, 2.0}, Case{101.5, 1.0}, Case{104.0, 0.0}}) {
        VeilRig rig;
        User user;
        ImVeilRequest* old = rig.make();
        old->setRequester(&user);
        old->request()->startRequest();
        rig.at(100.0);
        rig.at(c.takeOverAt);
        ImVeilRequest* next = rig.make();
        next->setFadeInTime(2.0);
        next->request()->startRequest();
        EXPECT_DOUBLE_EQ(next->fadeInTime(), c.expectedFadeIn);
        EXPECT_EQ(rig.veil.current(), next);
        EXPECT_EQ(user.heard, (std::vector<std::string>{"dropped"}));
    }
}

TEST(ImChatVeil, TheUserHearsFinishedWhenTheFadeOutBeginsAndCancelFadesOut)
{
    VeilRig rig;
    TestLogCapture log(u"ImChat");
    User user;
    ImVeilRequest* r = rig.make();
    r->setFadeInTime(0.0);
    r->setRequester(&user);
    r->request()->startRequest();
    rig.at(100.0);
    r->request()->cancelRequest();
    EXPECT_TRUE(log.has(u"veil request canceled\n", 4));
    EXPECT_EQ(r->stage(), ImVeilRequest::StageFadingOut);
    // Cancel forgets the user before the fade-out: it hears nothing, not even at the end.
    EXPECT_TRUE(user.heard.empty());
    rig.at(103.0);
    EXPECT_FALSE(rig.veil.veilActive());
    EXPECT_TRUE(user.heard.empty());

    User other;
    ImVeilRequest* s = rig.make();
    s->setFadeInTime(0.0);
    s->setMaxTime(0.0);
    s->setRequester(&other);
    s->request()->startRequest();
    rig.at(104.0);
    rig.at(104.5);
    EXPECT_EQ(other.heard, (std::vector<std::string>{"finished"}));
}

TEST(ImChatVeil, TheEndOfTheUsersDomainCancelsTheRequest)
{
    VeilRig rig;
    ObjectInOwnDomain<User> doomed;
    ImVeilRequest* r = rig.make();
    r->setFadeInTime(0.0);
    r->setRequester(doomed.object);
    r->request()->startRequest();
    rig.at(100.0);
    doomed.end();
    EXPECT_EQ(r->stage(), ImVeilRequest::StageFadingOut);
    EXPECT_EQ(r->stageBegan(), 100.0);
}

TEST(ImChatVeil, TheChatFreesRequestsItMadeThatAreStillAlive)
{
    Display display;
    VirtualClock clock{100.0};
    User user;
    {
        ImChatVeil veil(&clock, &display);
        auto* idle = static_cast<ImVeilRequest*>(veil.newVeilRequest());
        idle->setRequester(&user);
        veil.newVeilRequest()->request()->startRequest();
    }
    EXPECT_EQ(user.heard, (std::vector<std::string>{"dropped"}));
    EXPECT_EQ(display.calls, (std::vector<std::string>{"hide", "hide"}));
}

}  // namespace
