// Picture backgrounds: the alpha-honouring copy on 32-bit pages, the keyed and plain copies on
// 16-bit pages, and the repaint asked when the picture arrives.
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "MemFileSystem.h"
#include "VirtualQueue.h"
#include "Wig/GraContainerWidgit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

class AssetTest : public ::testing::Test
{
protected:
    AssetTest()
    {
        FidEnableFidsInThread();
        manager = NewGraAssetManager();
        manager->setEventQueue(vq.queue());
        manager->setFileSystem(&fs);
        manager->setName(u"WigTest");
        manager->setRunMode(RunModeOperating);
    }
    ~AssetTest() override { manager->deleteMe(); }
    // A picture of the format whose pixels the rows give through the map.
    // References count per domain: the widgit's release at the end drops the test's too.
    PiGraAsset* picture(int format, const RasterMap& m, const Rows& rows)
    {
        PiGraAsset* a = manager->manager()->newAsset(0, StringIdNull);
        a->setSourceKind(GraAssetFromPixels);
        a->makeUniqueName();
        a->start();
        PoGraster* g = NewGraster(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), format, StringIdNull);
        for (int y = 0; y < static_cast<int>(rows.size()); ++y)
            for (int x = 0; x < static_cast<int>(rows[0].size()); ++x) {
                GrasterDesc one;
                GraSubDesc(g->desc(), one, x, y, 1, 1);
                m.fill(one, rows[y][x]);
            }
        pending.push_back(g);
        staged = a;
        return a;
    }
    void arrive() { staged->setGraster(&pending.back()->desc()); }
    void cleanUp()
    {
        for (PoGraster* g : pending)
            g->deleteMe();
    }

    VirtualQueue vq;
    MemFileSystem fs;
    PoGraAssetManager* manager;
    std::vector<PoGraster*> pending;
    PiGraAsset* staged = nullptr;
};

TEST_F(AssetTest, AlphaHonouredOnFormat5AndRepaintOnArrival)
{
    RasterMap m(GraFormatRgba);
    m.rgb('.', 0xFFFFFF).rgba('r', 0xFF0000FFu).rgba('c', 0x0000FF00u);  // 'c': green with alpha 0
    PiGraAsset* a = picture(GraFormatRgba, m, {"rc", "cr"});
    RecordingWidgitContainer root;
    PoGraContainerWidgit* w = NewGraContainerWidgit();
    w->setWidth(4);
    w->setHeight(3);
    w->setNumStates(1);
    w->setContainer(&root);
    w->setBackgroundOffset(1, 1, 0);
    w->setBackgroundGraAsset(a, 0);
    w->setRunMode(RunModeOperating);
    root.calls.clear();
    arrive();
    EXPECT_EQ(root.calls, (std::vector<std::string>{"invalidateWidgit()", "invalidateRect(0,0,4,3)"}));
    PoGraster* page = NewGraster(4, 3, GraFormatRgba, StringIdNull);
    m.fill(page->desc(), '.');
    WidgitRect clip{0, 0, 4, 3};
    w->widgit()->render(&page->desc(), &clip, 0);
    EXPECT_EQ(m.map(page->desc()), (Rows{"....", ".r..", "..r."}));
    // Only the damaged part is copied.
    m.fill(page->desc(), '.');
    WidgitRect part{2, 0, 2, 3};
    w->widgit()->render(&page->desc(), &part, 0);
    EXPECT_EQ(m.map(page->desc()), (Rows{"....", "....", "..r."}));
    page->deleteMe();
    w->deleteMe();
    cleanUp();
}

TEST_F(AssetTest, KeyedAndPlainCopiesOnFormat8)
{
    RasterMap picture6(GraFormatBgrx);
    picture6.rgb('k', 0x00FF00).rgb('b', 0x0000FF);
    PiGraAsset* keyed = picture(GraFormatBgrx, picture6, {"kb", "bk"});
    arrive();
    RasterMap m(GraFormat1555);
    m.rgb('.', 0xFFFFFF).rgb('b', 0x0000FF).rgb('k', 0x00FF00);
    PoGraContainerWidgit* w = NewGraContainerWidgit();
    w->setWidth(2);
    w->setHeight(2);
    w->setNumStates(1);
    w->setKeyColor(0x00FF00, 0);
    w->setBackgroundGraAsset(keyed, 0);
    w->setRunMode(RunModeOperating);
    PoGraster* page = NewGraster(2, 2, GraFormat1555, StringIdNull);
    m.fill(page->desc(), '.');
    WidgitRect clip{0, 0, 2, 2};
    w->widgit()->render(&page->desc(), &clip, 0);
    EXPECT_EQ(m.map(page->desc()), (Rows{".b", "b."})) << "key pixels skipped";

    // A key of 0xFFFFFF is none: a 16-bit picture is copied plainly.
    PiGraAsset* plain = picture(GraFormat1555, m, {"kb", "bk"});
    arrive();
    w->setKeyColor(0xFFFFFF, 0);
    w->setBackgroundGraAsset(plain, 0);
    m.fill(page->desc(), '.');
    w->widgit()->render(&page->desc(), &clip, 0);
    EXPECT_EQ(m.map(page->desc()), (Rows{"kb", "bk"}));
    page->deleteMe();
    w->deleteMe();
    cleanUp();
}

}  // namespace
