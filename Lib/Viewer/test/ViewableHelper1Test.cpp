// The viewable helper: registration with a real viewer, the delayed hide, and the list of enabled
// subviewables.
#include "Viewer/ViewableHelper1.h"

#include "Dira/PiDira.h"
#include "Dira/PoxSubthobMan.h"
#include "Env/EnvAccessors.h"
#include "Ren/PixRenderer.h"
#include "Viewer/Viewer1.h"
#include "Zamta/InterfaceStringId.h"

#include "RecordingEventQueue.h"
#include "RecordingRenderSystem.h"
#include "StubDira.h"
#include "VirtualClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Stands in for the drawn object and counts the viewer's calls. It offers no interface, so a query
// for a presence gets null, and the tests read the two counters to tell a prepared viewable from a
// drawn one.
class CountingViewable final : public PixViewable
{
public:
    void* getInterface(const StringId&, int) override { return nullptr; }
    void prerender(const Triple&) override { ++prerenders; }
    void render(u8*) override { ++renders; }
    void onShownNotified() override {}
    int prerenders = 0;
    int renders = 0;
};

class ViewableHelperTest : public ::testing::Test
{
protected:
    // The order matters: the viewer gets its environment, queue and render system before it starts
    // with run mode 3, and it is published in the environment before the helper is given that
    // environment. The helper itself stays stopped; each test starts it through start().
    ViewableHelperTest()
    {
        env = rs.henv->environment();
        SetEventTimeClock(env, &clock);
        // The cast picks the interface's own address before the environment takes it as an untyped
        // pointer, because a reader gets back exactly the address that was stored.
        env->setVariable(EventQueueEnvName, static_cast<PiEventQueue*>(&queue));
        setup = NewViewer1(&clock);
        setup->setEnvironment(env);
        setup->setEventQueue(&queue);
        setup->setRenderSystem(rs.system);
        setup->setRunMode(3);
        SetViewer(env, setup->viewer());
        helper = NewPoxViewableHelper1();
        helper->setName(u"lamp");
        helper->setViewable(&viewable);
        helper->subthob()->setEnvironment(env);
    }
    ~ViewableHelperTest() override
    {
        // The helper goes first, while the viewer it registered with still exists. The members
        // outlive both, since the destructor's body runs before they are destroyed.
        if (helper != nullptr)
            helper->subthob()->releaseSubthob();
        setup->deleteMe();
    }
    void start(unsigned subs)
    {
        // Stopping the helper brings the count back to 0, so every start has to give it again
        // before the run mode changes.
        helper->setNumSubviewables(subs);
        helper->subthob()->setRunMode(3);
    }
    bool frame()
    {
        rs.system->beginFrame();
        const bool result = setup->sceneRenderer()->renderScene(rs.system, 0.0);
        rs.system->endFrame();
        return result;
    }
    // The enabled subviewables' indices, in list order.
    std::vector<unsigned> active()
    {
        // The list holds nodes, not indices, so each node's address is compared with those of the
        // helper's subviewables. The desc holds the address of the head pointer, hence the
        // dereference. A list of nodes 3, 1, 0 gives {3, 1, 0}.
        std::vector<unsigned> out;
        for (ViewerSubviewableDescNode* n = *helper->desc()->activeSubviewables; n != nullptr; n = n->next)
            for (unsigned i = 0; i < helper->numSubviewables(); ++i)
                if (helper->subviewable(i) == n)
                    out.push_back(i);
        return out;
    }

    // Declared first so that it is destroyed last: env points into it and the viewer draws through
    // it.
    RecordingRenderSystem rs;
    PixEnvironment* env = nullptr;
    VirtualClock clock{1000.0};
    RecordingEventQueue queue;
    PixViewerSetup* setup = nullptr;
    PoxViewableHelper1* helper = nullptr;
    CountingViewable viewable;
};

// Follows one helper through stopped, started and stopped again, reading the same settings block
// in the first two states.
TEST_F(ViewableHelperTest, AStartedHelperIsRegisteredShownAndDrawnUntilItStops)
{
    // Before it starts, the helper's block has every field null (each filled first, so that the
    // copy is seen to write it).
    static_assert(sizeof(RenderSettingsBlock) == 15 * sizeof(void*));
    RenderSettingsBlock block;
    // Only the address is used, as a value that differs from null; nothing is read through the
    // cast pointers.
    int sentinel = 0;
    void* const s = &sentinel;
    block.rendererHandle = static_cast<PixRenderer*>(s);
    block.modelService = s;
    block.twodRenderer = static_cast<TwodRenderer*>(s);
    block.vertexBufferFactory = static_cast<PixRenVbufFactory*>(s);
    block.twoduiManager = s;
    block.interactableManager = s;
    block.twoduiButtonManager = s;
    block.tooltipRenderer = s;
    block.soundManager = s;
    block.textureService = s;
    block.statViewerManager = s;
    block.forceFeedbackManager = s;
    block.advisableView = static_cast<PixCameraAdvisable*>(s);
    block.currentViewProvider = static_cast<PixCameraViewSource*>(s);
    block.environment = static_cast<PixEnvironment*>(s);
    helper->renderSettings(&block);
    // A pointer added to the block breaks the static_assert above, a reminder to fill it and list
    // it here too.
    const void* const fields[15] = {block.rendererHandle, block.modelService, block.twodRenderer,
                                    block.vertexBufferFactory, block.twoduiManager, block.interactableManager,
                                    block.twoduiButtonManager, block.tooltipRenderer, block.soundManager,
                                    block.textureService, block.statViewerManager, block.forceFeedbackManager,
                                    block.advisableView, block.currentViewProvider, block.environment};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(fields[i], nullptr) << "field " << i;

    // Two subviewables exist but none is enabled; the viewable is drawn all the same.
    start(2);
    EXPECT_TRUE(helper->shown());
    ASSERT_NE(helper->renderer(), nullptr);
    helper->renderSettings(&block);
    EXPECT_EQ(block.rendererHandle, helper->renderer()->renderer());
    EXPECT_EQ(block.environment, env);
    EXPECT_EQ(std::u16string(helper->desc()->name), u"lamp");
    // -1 means that no subviewable is being drawn at the moment.
    EXPECT_EQ(helper->currentSubviewable(), -1);

    frame();
    EXPECT_EQ(viewable.renders, 1);
    helper->subthob()->setRunMode(1);
    EXPECT_FALSE(helper->shown());
    EXPECT_EQ(helper->numSubviewables(), 0u);
    // The count of 1 below is left from the frame before the stop, so this frame must add nothing.
    frame();
    EXPECT_EQ(viewable.prerenders, 1);
}

// The object the helper is a part of: it answers the viewable and, when it is a dira, names the
// helper.
struct ObjectUser final : PixSubthobUser
{
    struct NamedDira final : StubDira
    {
        Name name() override { return Name(u"street lamp"); }
    };
    // The result travels as an untyped pointer, so each branch has to return the address of
    // exactly the interface that was asked for. With isDira false the dira is withheld and the
    // caller gets null.
    void* queryInterface(const StringId& name, s32) override
    {
        if (name == InterfaceStringId<PixViewable>())
            return viewable;
        if (name == InterfaceStringId<PiDira>() && isDira)
            return static_cast<PiDira*>(&dira);
        return nullptr;
    }
    PixViewable* viewable = nullptr;
    bool isDira = true;
    NamedDira dira;
};

// The user's viewable replaces the one set in the fixture, while the name set there stays until
// the user also answers as a dira.
TEST_F(ViewableHelperTest, TheUserGivesTheViewableAndADiraItsName)
{
    CountingViewable other;
    ObjectUser user;
    user.viewable = &other;
    user.isDira = false;
    helper->subthob()->setUser(nullptr);
    helper->subthob()->setUser(&user);
    start(1);
    EXPECT_EQ(std::u16string(helper->desc()->name), u"lamp");
    frame();
    EXPECT_EQ(other.renders, 1);
    EXPECT_EQ(viewable.renders, 0);
    // The objects used here are locals that end before the fixture's destructor, so the helper is
    // stopped while they still exist.
    helper->subthob()->setRunMode(1);

    user.isDira = true;
    helper->subthob()->setUser(&user);
    start(1);
    EXPECT_EQ(std::u16string(helper->desc()->name), u"street lamp");
    frame();
    // The counter runs on from the first start: one render then and one now.
    EXPECT_EQ(other.renders, 2);
    helper->subthob()->setRunMode(1);
}

TEST_F(ViewableHelperTest, WithoutAViewerTheHelperIsNeverDrawn)
{
    // The helper was given its environment while a viewer was still published; what counts is that
    // none is there when it starts.
    SetViewer(env, nullptr);
    env->setVariable(StringId(u"Viewer"), nullptr, true);
    start(1);
    EXPECT_EQ(helper->renderer(), nullptr);
    frame();
    EXPECT_EQ(viewable.prerenders, 0);
}

TEST_F(ViewableHelperTest, ADelayedHideIsCancelledByShowingAgain)
{
    start(1);
    // A delay above 0 only schedules the hide, so the helper still reports itself shown until the
    // event runs.
    helper->setShown(false, 0.5);
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_EQ(queue.pending[0].delay, 0.5);
    EXPECT_TRUE(helper->shown());
    helper->setShown(true, 0.0);
    EXPECT_TRUE(queue.pending.empty());
    EXPECT_TRUE(helper->shown());
}

TEST_F(ViewableHelperTest, ASecondDelayedHideReplacesTheFirstAndHidesWhenItRuns)
{
    start(1);
    helper->setShown(false, 0.5);
    // The id is kept to tell the events apart later. at() throws on an empty queue instead of
    // reading past it.
    const unsigned first = queue.pending.at(0).id;
    helper->setShown(false, 0.5);
    ASSERT_EQ(queue.pending.size(), 1u);
    EXPECT_NE(queue.pending[0].id, first);
    EXPECT_EQ(queue.removed, std::vector<unsigned>{first});
    // Runs the pending hide on demand, without waiting for the delay.
    queue.runNext();
    EXPECT_FALSE(helper->shown());
    frame();
    EXPECT_EQ(viewable.prerenders, 0);
    // Without a delay the hide is at once.
    helper->setShown(true, 0.0);
    helper->setShown(false, 0.0);
    EXPECT_FALSE(helper->shown());
    EXPECT_TRUE(queue.pending.empty());
}

TEST_F(ViewableHelperTest, SubviewablesAreLinkedAtTheHeadAndUnlinkedFromTheMiddle)
{
    start(4);
    EXPECT_TRUE(active().empty());
    // Each node goes in at the head, so enabling 0, 1, 2, 3 leaves the list in the reverse order.
    for (unsigned i : {0u, 1u, 2u, 3u})
        helper->setSubviewableEnabled(i, 1);
    EXPECT_EQ(active(), (std::vector<unsigned>{3, 2, 1, 0}));
    helper->setSubviewableEnabled(2, 1);  // already enabled: nothing changes
    EXPECT_EQ(active(), (std::vector<unsigned>{3, 2, 1, 0}));
    // Node 2 stands between 3 and 1, so both neighbours have to be joined.
    helper->setSubviewableEnabled(2, 0);
    EXPECT_EQ(active(), (std::vector<unsigned>{3, 1, 0}));
    EXPECT_EQ(helper->renderDesc(2)->enabled, 0);
    EXPECT_EQ(helper->renderDesc(1)->enabled, 1);
    helper->setSubviewableEnabled(1, 2);  // neither 0 nor 1: ignored
    helper->setSubviewableEnabled(9, 0);  // beyond the count: ignored
    EXPECT_EQ(active(), (std::vector<unsigned>{3, 1, 0}));
    // Node 0 is the tail and node 3 the head, so these two calls cover both ends and leave 1
    // alone.
    helper->setSubviewableEnabled(0, 0);
    helper->setSubviewableEnabled(3, 0);
    EXPECT_EQ(active(), (std::vector<unsigned>{1}));
}

TEST_F(ViewableHelperTest, ASubviewableWithAnOffsetMovesTheRenderersOriginWhileItDraws)
{
    start(2);
    ViewerSubviewableDescNode* sub = helper->subviewable(1);
    EXPECT_EQ(sub->arrived, 1);
    EXPECT_EQ(sub->radius, 0.0);
    sub->hasOffset = 1;
    sub->offset = Triple(1, 2, 3);
    PixRenderer* renderer = helper->renderer()->renderer();
    helper->renderer()->beginScene();
    helper->beginSubviewable(1);
    EXPECT_EQ(helper->currentSubviewable(), 1);
    // The same transform is set again after endSubviewable, so it cancels out in the difference
    // and only the offset remains.
    renderer->setTransform(Triple(10, 0, 0), FastOri::identity(), 1.0);
    RenMatrixHolder holder;
    renderer->getMatrix(&holder);
    helper->endSubviewable(1);
    EXPECT_EQ(helper->currentSubviewable(), -1);
    renderer->setTransform(Triple(10, 0, 0), FastOri::identity(), 1.0);
    RenMatrixHolder after;
    renderer->getMatrix(&after);
    helper->renderer()->endScene();
    // The translation moved by the offset while the subviewable drew, and only it.
    std::vector<float> moved;
    // Keeps the elements that differ, in index order. The offset (1, 2, 3) must appear as exactly
    // three differences, which also shows that rotation and scale stayed the same.
    for (int i = 0; i < 16; ++i) {
        const float d = holder.matrix.elements()[i] - after.matrix.elements()[i];
        if (d != 0.0f)
            moved.push_back(d);
    }
    EXPECT_EQ(moved, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

} // namespace
