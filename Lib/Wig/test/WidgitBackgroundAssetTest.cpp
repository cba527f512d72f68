// Picture backgrounds: the alpha-honouring copy on 32-bit pages, the keyed and plain copies on
// 16-bit pages, the repaint asked when the picture arrives, and pictures shared by widgits and
// states of one domain.
#include "Fid/Fid.h"
#include "Gra/GraAssetManager.h"
#include "Gui/RasterMap.h"
#include "Gui/RecordingWidgitContainer.h"
#include "MemFileSystem.h"
#include "VirtualQueue.h"
#include "Wig/GraContainerWidgit.h"

#include <gtest/gtest.h>

#include <algorithm>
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
    // A picture of the format whose pixels the rows give through the map, with a reference the
    // test lets go of.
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
    a->releaseRef();
    cleanUp();
}

// Widgits and states showing one asset in one domain each hold their own reference: letting go
// in one leaves the picture to the others, and the asset goes with the last of them.
TEST_F(AssetTest, SharedPicturesStayUntilTheLastHolderLetsGo)
{
    struct Holder
    {
        int widgit, state;
    };
    struct Case
    {
        const char* name;
        std::vector<Holder> holders;  // in the order they let go
        bool deleteWidgits;           // letting go by deleting the widgit, else by a null picture
    };
    const Case cases[] = {
        {"two widgits, the first deleted", {{0, 0}, {1, 0}}, true},
        {"two widgits, the first cleared", {{0, 0}, {1, 0}}, false},
        {"two states of one widgit", {{0, 0}, {0, 1}}, false},
        {"three holders over two widgits", {{1, 1}, {0, 0}, {1, 0}}, true},
    };
    RasterMap m(GraFormatRgba);
    m.rgb('.', 0xFFFFFF).rgb('r', 0xFF0000).rgb('b', 0x0000FF);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PiGraAsset* a = picture(GraFormatRgba, m, {"rb", "br"});
        arrive();
        const StringId name = a->name();
        const int format = a->targetFormat();
        PoGraContainerWidgit* w[2];
        for (PoGraContainerWidgit*& one : w) {
            one = NewGraContainerWidgit();
            one->setWidth(2);
            one->setHeight(2);
            one->setNumStates(2);
            one->setKeyColor(-1, 0);
            one->setKeyColor(-1, 1);
            one->setRunMode(RunModeOperating);
        }
        for (const Holder& h : c.holders)
            w[h.widgit]->setBackgroundGraAsset(a, h.state);
        a->releaseRef();  // only the widgits hold it now
        PoGraster* page = NewGraster(2, 2, GraFormatRgba, StringIdNull);
        WidgitRect clip{0, 0, 2, 2};
        bool deleted[2] = {false, false};
        for (size_t i = 0; i < c.holders.size(); ++i) {
            const Holder& gone = c.holders[i];
            const bool last = i + 1 == c.holders.size();
            const bool widgitGoes =
                c.deleteWidgits && std::none_of(c.holders.begin() + static_cast<long>(i) + 1, c.holders.end(),
                                                [&](const Holder& h) { return h.widgit == gone.widgit; });
            if (widgitGoes) {
                w[gone.widgit]->deleteMe();
                deleted[gone.widgit] = true;
            } else {
                w[gone.widgit]->setBackgroundGraAsset(nullptr, gone.state);
            }
            if (last)
                break;
            // Every remaining holder still draws the picture from live memory.
            EXPECT_EQ(manager->manager()->findAsset(name, format, 0), a) << "after " << i + 1 << " let go";
            for (size_t k = i + 1; k < c.holders.size(); ++k) {
                const Holder& kept = c.holders[k];
                w[kept.widgit]->widgit()->setState(kept.state);
                m.fill(page->desc(), '.');
                w[kept.widgit]->widgit()->render(&page->desc(), &clip, 0);
                EXPECT_EQ(m.map(page->desc()), (Rows{"rb", "br"})) << "holder " << k << " after " << i + 1;
            }
        }
        EXPECT_EQ(manager->manager()->findAsset(name, format, 0), nullptr) << "the last holder let go";
        page->deleteMe();
        for (int k = 0; k < 2; ++k)
            if (!deleted[k])
                w[k]->deleteMe();
    }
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
    keyed->releaseRef();
    plain->releaseRef();
    cleanUp();
}

}  // namespace
