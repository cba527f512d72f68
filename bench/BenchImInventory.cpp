// The inventory tree beside stock Qt, on the offscreen platform: loading 2,000 items into 40 drawers
// and painting the whole tree into an image, beside a QTreeWidget with the default delegate holding
// the same rows (target: within 2x).
#include "ImInventory/InventoryDelegate.h"
#include "ImInventory/InventoryTree.h"
#include "ImQt/ZamtaQtApp.h"
#include "Organizer/OrganizerStorage.h"

#include <QImage>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Two benchmarks build the same shape of tree and paint it off screen, one through InventoryTree
// with its delegate, one through a plain QTreeWidget. The tree is made anew in each iteration, so
// building, painting and destroying it are all timed. The image, the host and the delegate are
// made once and outlive the trees that use them. Columns, icon size and widget size are set alike
// on both sides and have to be changed together.
constexpr int Drawers = 40;
constexpr int ItemsPerDrawer = 50;

// Must be called before a widget is made, since Qt needs its application object first. DISPLAY is
// removed before that object is asked for, so no X display can be picked up from the environment.
ZamtaQtApp* App()
{
    unsetenv("DISPLAY");
    return ZamtaQtApp::instance();
}

// Gives the tree a host with nothing behind it: lookups answer null, 0 or false, and saving does
// nothing, so no storage work enters the figure. The icon file system location is a valid address
// that holds a null pointer.
class Host final : public PixInventoryTreeHost
{
public:
    AccoutrementObject* accoutrementObjectOfItem(QTreeWidgetItem*) override { return nullptr; }
    void saveFolderTree(InventoryOrganizerFolder*) override {}
    PixOrganizerStorage* folderTreeStore() override { return nullptr; }
    void notePendingEntry(InventoryTree*, u64) override {}
    PiTfsFileSystem* const* iconFileSystemLocation() override { return &fs; }
    bool openNamedUrl(const WChar*, const std::vector<std::u16string>&) override { return false; }
    u64 pilotDoid() override { return 0; }
    PiTfsFileSystem* fs = nullptr;
};

void BM_InventoryTreeLoadAndPaint(benchmark::State& state)
{
    App();
    Host host;
    InventoryDelegate delegate;
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        InventoryTree tree(&host, 0);
        tree.setColumnCount(2);
        tree.setIconSize(QSize(36, 36));
        tree.setItemDelegate(&delegate);
        tree.setColumnHidden(1, true);
        tree.resize(400, 600);
        InventoryOrganizerFolder* root = InventoryOrganizerFolder::newRoot(&host, &tree);
        // Runs on across the drawers from 1 to 2000, so no two items share a number. The drawers
        // use 100000 to 100039, clear of that range.
        u64 poid = 1;
        for (int d = 0; d < Drawers; ++d) {
            PixOrganizerFolder* drawer = root->addLoadedFolder(u"Drawer", static_cast<u64>(100000 + d));
            for (int i = 0; i < ItemsPerDrawer; ++i, ++poid)
                drawer->addLoadedItem(poid, poid, 0.0);
        }
        tree.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_InventoryTreeLoadAndPaint)->Unit(benchmark::kMillisecond);

void BM_QTreeWidgetLoadAndPaint(benchmark::State& state)
{
    App();
    QImage image(400, 600, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QTreeWidget tree;
        tree.setColumnCount(2);
        tree.setIconSize(QSize(36, 36));
        tree.setColumnHidden(1, true);
        tree.resize(400, 600);
        for (int d = 0; d < Drawers; ++d) {
            auto* drawer = new QTreeWidgetItem(QStringList{QStringLiteral("Drawer")});
            // The drawer joins the tree before it is expanded, because setExpanded() has no effect
            // on an item that belongs to no tree.
            tree.addTopLevelItem(drawer);
            drawer->setExpanded(true);
            for (int i = 0; i < ItemsPerDrawer; ++i)
                drawer->addChild(new QTreeWidgetItem(QStringList{QStringLiteral("Loading...")}));
        }
        tree.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_QTreeWidgetLoadAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
