// The loading veil on a virtual clock, a recording viewer, recording pages and a recording service
// manager; the hints file comes from an in-memory file system.
#include "GuiMan/GuiManVeil.h"

#include "MemFileSystem.h"
#include "NarrowText.h"
#include "RecordingGuiManPages.h"
#include "RecordingXmlServices.h"
#include "TestLogCapture.h"
#include "VirtualClock.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "Math/Triple.h"
#include "ZamtaRequestApi/Request.h"

#include "ObjectInOwnDomain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tests read the ignoring flag as the sign that the veil stands in full: it turns true when
// the fade-in ends and false when the fade-out begins.
struct RecordingViewer final : PixGuiManViewer
{
    void setIgnoreWorld(bool ignore) override { ignoring = ignore; }
    void setViewPositionHold(bool hold) override { holding = hold; }
    void setViewPosition(const Triple& p) override { position = p; }
    bool viewerReady() override { return ready; }
    bool ignoring = false, holding = false, ready = false;
    Triple position;
};

struct RecordingRequester final : PixRequester
{
    void onRequestComplete() override { ++completed; }
    void onRequestError(int, const WChar*) override { ++failed; }
    int completed = 0, failed = 0;
};

class VeilTest : public ::testing::Test
{
protected:
    VeilTest()
    {
        veil.setClock(&clock);
        veil.setViewer(&viewer);
        veil.setPageMaker(&pages);
        veil.setServiceManager(&xml);
        veil.setPilotDoid(42);
    }

    // A request with the fade times and the requester, started.
    PixGuiManVeilRequest* started(double fadeIn, double fadeOut, RecordingRequester* requester = nullptr)
    {
        // The caller sets time limits on the returned request after it has started but before the
        // first step.
        PixGuiManVeilRequest* r = veil.newVeilRequest();
        r->setFadeInTime(fadeIn);
        r->setFadeOutTime(fadeOut);
        r->setRequester(requester);
        r->request()->startRequest();
        return r;
    }
    // Moves the clock and steps the veil.
    void at(double seconds)
    {
        // The clock moves first so that the step sees the new time. Tests that move the clock
        // alone read the opacity without giving the veil a chance to change stage.
        clock.step(seconds);
        veil.step();
    }

    VirtualClock clock{1000.0};
    RecordingViewer viewer;
    RecordingGuiManPageMaker pages;
    RecordingXmlServices xml;
    // Declared last and so destroyed first, while the clock, viewer, page maker and service
    // manager it points at still exist.
    GuiManVeil veil;
};

TEST_F(VeilTest, OpacityRisesOverTheFadeInAndFallsOverTheFadeOut)
{
    RecordingRequester requester;
    PixGuiManVeilRequest* r = started(4, 2, &requester);
    r->setMaxTime(10);
    EXPECT_TRUE(veil.veilActive());
    EXPECT_DOUBLE_EQ(veil.opacity(), 0.0);
    veil.step();
    at(1);
    EXPECT_DOUBLE_EQ(veil.opacity(), 0.25);
    EXPECT_FALSE(viewer.ignoring);
    at(3);
    EXPECT_DOUBLE_EQ(veil.opacity(), 1.0);
    EXPECT_TRUE(viewer.ignoring);
    // The ten seconds count from the full veil, reached 4 s after the start. At 14 s the veil
    // still holds; the step at 14.5 s finds the limit passed and begins the fade-out there.
    at(10);
    EXPECT_DOUBLE_EQ(veil.opacity(), 1.0);
    at(0.5);
    EXPECT_DOUBLE_EQ(veil.opacity(), 1.0);  // fading out from this moment
    EXPECT_EQ(requester.completed, 1);
    EXPECT_FALSE(viewer.ignoring);
    // No step is needed for the opacity to follow the clock: 1 - 0.5 / 2 = 0.75.
    clock.step(0.5);
    EXPECT_DOUBLE_EQ(veil.opacity(), 0.75);
    at(1.5);
    EXPECT_FALSE(veil.veilActive());
    // Completion is told once, when the fade-out begins, and not again when the veil has gone.
    EXPECT_EQ(requester.completed, 1);
    EXPECT_EQ(requester.failed, 0);
}

TEST_F(VeilTest, ARequestReplacingOneAtHalfOpacityFadesInOverHalfItsTime)
{
    RecordingRequester first;
    started(4, 3, &first);
    veil.step();
    clock.step(2);
    EXPECT_DOUBLE_EQ(veil.opacity(), 0.5);
    // The first veil stood at 0.5, so this one fades in over 2 s instead of 4. One second in, the
    // opacity is 1 / 2; the veil is full after 1 + 0.999 + 0.001 s.
    started(4, 3);
    EXPECT_EQ(first.failed, 1);
    EXPECT_EQ(first.completed, 0);
    veil.step();
    at(1);
    EXPECT_DOUBLE_EQ(veil.opacity(), 0.5);
    at(0.999);
    EXPECT_FALSE(viewer.ignoring);
    at(0.001);
    EXPECT_TRUE(viewer.ignoring);
    EXPECT_DOUBLE_EQ(veil.opacity(), 1.0);
}

TEST_F(VeilTest, FadeTimesOfZeroSwitchStagesInOneStep)
{
    RecordingRequester requester;
    PixGuiManVeilRequest* r = started(0, 0, &requester);
    r->setMaxTime(1);
    veil.step();
    EXPECT_TRUE(viewer.ignoring);
    EXPECT_DOUBLE_EQ(veil.opacity(), 1.0);
    // Past the limit, the zero fade-out makes the opacity 0 at once, while the request itself is
    // dropped by the next step.
    at(1.5);
    EXPECT_EQ(requester.completed, 1);
    EXPECT_DOUBLE_EQ(veil.opacity(), 0.0);
    veil.step();
    EXPECT_FALSE(veil.veilActive());
}

TEST_F(VeilTest, ExtendVeilIsBoundedByTheMaximumAndIdleWhileFadingOut)
{
    PixGuiManVeilRequest* r = started(0, 1);
    r->setMaxTimeUntilViewerReady(10);
    veil.step();
    viewer.ready = true;
    clock.step(2);
    veil.extendVeil(5);  // minimum 7 from display
    // 2 + 4.9 = 6.9 s since display, just short of the extended minimum of 7, although the viewer
    // is ready.
    at(4.9);
    EXPECT_TRUE(viewer.ignoring);
    veil.extendVeil(20);  // minimum would be 26.9, bounded to 10
    // 9.9 s since display; the next 0.1 s reaches the maximum of 10, which ends the veil despite
    // the longer extension.
    at(3);
    EXPECT_TRUE(viewer.ignoring);
    at(0.1);
    EXPECT_FALSE(viewer.ignoring);
    // An extension that arrives during the fade-out is dropped: it logs nothing, and the veil is
    // gone 1 s later as planned.
    TestLogCapture log(u"GuiMan");
    veil.extendVeil(100);
    EXPECT_FALSE(log.has(u"GuiManVeilRequest extending veil 100.000000 seconds.\n"));
    at(1);
    EXPECT_FALSE(veil.veilActive());
}

TEST_F(VeilTest, ViewerReadyEndsAnUntilReadyVeilOnlyAfterItsMinimum)
{
    PixGuiManVeilRequest* r = started(0, 1);
    r->setMinTimeUntilViewerReady(3);
    veil.step();
    viewer.ready = true;
    // The viewer is ready from the start, yet the veil holds at 2.9 s and gives way at 3.0 s.
    at(2.9);
    EXPECT_TRUE(viewer.ignoring);
    at(0.1);
    EXPECT_FALSE(viewer.ignoring);
}

TEST_F(VeilTest, ACancelledRequestIsNotNotifiedAndFadesOut)
{
    RecordingRequester requester;
    PixGuiManVeilRequest* r = started(0, 2, &requester);
    r->setIndefinite();
    veil.step();
    // Cancelling starts the 2 s fade-out straight away, so one second later the opacity is 0.5.
    // The requester hears of neither completion nor error.
    r->request()->cancelRequest();
    EXPECT_DOUBLE_EQ(veil.opacity(), 1.0);
    at(1);
    EXPECT_DOUBLE_EQ(veil.opacity(), 0.5);
    at(1);
    EXPECT_FALSE(veil.veilActive());
    EXPECT_EQ(requester.completed, 0);
    EXPECT_EQ(requester.failed, 0);
}

TEST_F(VeilTest, ARequesterWhoseDomainEndsIsForgottenNotTold)
{
    ObjectInOwnDomain<RecordingRequester> doomed;
    PixGuiManVeilRequest* r = started(0, 1, doomed.object);
    r->setMaxTime(2);
    veil.step();
    // The requester's domain ends before the 2 s limit passes, so the completion due at the next
    // step has nobody to go to, and the veil must still run to its end.
    doomed.end();
    at(3);
    at(2);
    EXPECT_FALSE(veil.veilActive());
    EXPECT_FALSE(viewer.ignoring);
}

TEST_F(VeilTest, ARequestWithoutLimitsStaysUntilCancelled)
{
    PixGuiManVeilRequest* r = started(0, 0);
    r->setIndefinite();
    viewer.ready = true;
    // 100 steps of 60 s with a ready viewer: neither time nor readiness ends an indefinite veil.
    for (int i = 0; i < 100; ++i)
        at(60);
    EXPECT_TRUE(veil.veilActive());
    EXPECT_DOUBLE_EQ(veil.opacity(), 1.0);
    r->request()->cancelRequest();
    veil.step();
    EXPECT_FALSE(veil.veilActive());
}

TEST_F(VeilTest, ARequestNeverStartedIsFreedByCancel)
{
    PixGuiManVeilRequest* r = veil.newVeilRequest();
    r->request()->cancelRequest();
    EXPECT_FALSE(veil.veilActive());
}

TEST_F(VeilTest, PagesAndTheViewPositionShowWhileVeiled)
{
    PixGuiManVeilRequest* r = started(0, 0);
    r->setIndefinite();
    r->setUrl(StringId(u"http://pages.example/veil"));
    r->setSecondUrl(StringId(u"http://pages.example/second"));
    PoxHttpQuery* q = NewHttpQuery();
    q->setQueryString(u"place=home&n=2");
    r->setQuery(q);
    // The caller gives up its query before the pages are opened in the step below, so the request
    // can't depend on the caller's hold on it.
    q->deleteMe();
    r->setViewPosition(Triple(1, 2, 3));
    veil.step();
    EXPECT_TRUE(viewer.holding);
    EXPECT_EQ(viewer.position.y(), 2);
    ASSERT_EQ(pages.pages.size(), 2u);
    const struct
    {
        const char* url;
        int y;
    } expected[] = {{"http://pages.example/veil", 0}, {"http://pages.example/second", 300}};
    for (int i = 0; i < 2; ++i) {
        RecordingGuiManPage* p = pages.pages[i].get();
        EXPECT_EQ(NarrowText(p->pluginName.c_str()), expected[i].url);
        EXPECT_EQ(NarrowText(p->flashVariables.c_str()), "place=home&n=2");
        EXPECT_EQ(p->x, 0);
        EXPECT_EQ(p->y, expected[i].y);
        EXPECT_EQ(p->depthRank, 3);
        // The veil refuses a page's own request to close; the pages go when the request ends.
        EXPECT_FALSE(p->user->requestPageClose(p));
    }
    r->request()->cancelRequest();
    // With a fade-out of zero, cancelling closes the pages and frees the view position without
    // another step.
    EXPECT_EQ(pages.open(), 0);
    EXPECT_FALSE(viewer.holding);
    EXPECT_FALSE(viewer.ignoring);
}

TEST_F(VeilTest, TheHintsServiceAnswersAHintFromTheFileThroughTheElementTree)
{
    MemFileSystem fs;
    fs.putFile(u"/resources/hints/teleportinghints.xml",
               "<Hints><Hint>Press &lt;F1&gt; &amp; relax</Hint></Hints>");
    veil.openHints(&fs);
    EXPECT_EQ(fs.openFiles(), 0);
    // Loading the hints offers no service yet; the first veil does that.
    EXPECT_EQ(xml.provider, nullptr);
    started(1, 1);
    EXPECT_EQ(xml.name, "veilHints");
    EXPECT_EQ(xml.doid, 42u);
    EXPECT_EQ(xml.announcements, 1);
    EXPECT_EQ(xml.fetch(), "<AvatarHints><Doid>42</Doid><Hint>Press &lt;F1&gt; &amp; relax</Hint></AvatarHints>");
    // The fetch brings a second announcement, while starting another veil adds none.
    EXPECT_EQ(xml.announcements, 2);
    started(1, 1);
    EXPECT_EQ(xml.announcements, 2);
    veil.stop();
    EXPECT_EQ(xml.provider, nullptr);
}

TEST_F(VeilTest, AMissingOrBrokenHintsFileLeavesTheHintEmpty)
{
    for (const char* contents : {"", "<Hints><Hint>unclosed</Hints>"}) {
        MemFileSystem fs;
        if (*contents != 0)
            fs.putFile(u"/resources/hints/teleportinghints.xml", contents);
        TestLogCapture log(u"GuiMan");
        veil.openHints(&fs);
        // Either failure logs one line, closes what was opened and leaves the service answering
        // with a hint that holds no text.
        EXPECT_EQ(log.lines.size(), 1u) << contents;
        EXPECT_EQ(fs.openFiles(), 0);
        started(1, 1);
        EXPECT_EQ(xml.fetch(), "<AvatarHints><Doid>42</Doid><Hint></Hint></AvatarHints>");
    }
}

} // namespace
