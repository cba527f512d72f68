// The buddy tree model beside stock Qt item models, on the offscreen platform: 5,000 buddies in
// 50 folders (the first holding 500) loaded, 1,000 presence updates with a view attached, a sort
// of the 500-buddy folder, and the pass hiding offline and do-not-disturb buddies; the same
// rows and updates through QStandardItemModel (with a QTreeView) and through a QTreeWidget.
// Target: within 2x of QStandardItemModel. Each run's final rows are checked against one shared
// expectation: every folder's names in order and which rows are hidden. The pass comes after the
// sort because the buddy model's sort moves rows by making them anew, so a view's hidden marks do
// not follow them (the buddy window runs the pass again after such changes).
#include "ImQt/BuddyTreeModel.h"
#include "ImQt/BuddyTreeView.h"
#include "ImQt/ZamtaQtApp.h"

#include "FakeOrganizerNode.h"
#include "LogApi/Log.h"

#include <QHash>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Folders = 50;
constexpr int Buddies = 5000;
constexpr int BigFolder = 500;
constexpr int Updates = 1000;

void App()
{
    LogDisableAllFacilities();  // the model's lines would be written to the terminal
    unsetenv("DISPLAY");
    ZamtaQtApp::instance();
}

// The organizer's side: folders 1..50, buddies 101.., the big folder's names in reverse order.
struct Tree
{
    std::vector<std::unique_ptr<FakeOrganizerNode>> nodes;
    FakeOrganizerNode* root = nullptr;
    std::vector<FakeOrganizerNode*> buddies;

    Tree()
    {
        root = add(nullptr, ImOrganizerNodeFolder, 0, "Root", 0);
        std::vector<FakeOrganizerNode*> folders;
        for (int f = 0; f < Folders; ++f)
            folders.push_back(add(root, ImOrganizerNodeFolder, 1 + static_cast<u64>(f), "folder" + Num(f), 0));
        for (int b = 0; b < Buddies; ++b) {
            const int f = b < BigFolder ? 0 : 1 + (b - BigFolder) % (Folders - 1);
            const int n = b < BigFolder ? BigFolder - 1 - b : b;
            buddies.push_back(add(folders[static_cast<size_t>(f)], ImOrganizerNodeBuddy, 101 + static_cast<u64>(b),
                                  "buddy" + Num(n), b % 3 == 0 ? StatusOffline : StatusActive));
        }
    }
    static std::string Num(int n)
    {
        char text[8];
        std::snprintf(text, sizeof text, "%04d", n);
        return text;
    }
    FakeOrganizerNode* add(FakeOrganizerNode* parent, int kind, u64 id, const std::string& name, int status)
    {
        nodes.push_back(std::make_unique<FakeOrganizerNode>(kind, id, name, status, parent));
        return nodes.back().get();
    }
    // The i-th update: the buddy and its new status (statuses 0..6 in turn).
    static int UpdatedBuddy(int i) { return (i * 4999) % Buddies; }
    static int UpdatedStatus(int i) { return i % 7; }
    static bool Hidden(int status) { return status == StatusOffline || status == StatusDoNotDisturb; }
};

// The final shape: per folder, names with a '-' mark on hidden rows.
std::string Shape(QAbstractItemModel& m, QTreeView& view)
{
    std::string out;
    for (int f = 0; f < m.rowCount(); ++f) {
        const QModelIndex folder = m.index(f, 0);
        out += m.data(folder).toString().toStdString() + "[";
        for (int r = 0; r < m.rowCount(folder); ++r) {
            out += view.isRowHidden(r, folder) ? "-" : "";
            out += m.data(m.index(r, 0, folder)).toString().toStdString() + ",";
        }
        out += "]";
    }
    return out;
}

// What every run must end with, from the tree and the update list alone.
const std::string& Expected()
{
    static const std::string shape = [] {
        Tree tree;
        for (int i = 0; i < Updates; ++i)
            tree.buddies[static_cast<size_t>(Tree::UpdatedBuddy(i))]->setStatus(Tree::UpdatedStatus(i));
        std::string out;
        int f = 0;
        for (PixImOrganizerNode* folder = tree.root->firstChild(); folder != nullptr; folder = folder->nextSibling()) {
            std::vector<std::string> rows;
            for (PixImOrganizerNode* b = folder->firstChild(); b != nullptr; b = b->nextSibling())
                rows.push_back(std::string(Tree::Hidden(b->status()) ? "-" : "") + b->name());
            if (f++ == 0)  // the sorted folder; its names share one case and width
                std::sort(rows.begin(), rows.end(), [](const std::string& a, const std::string& b) {
                    return a.substr(a[0] == '-' ? 1 : 0) < b.substr(b[0] == '-' ? 1 : 0);
                });
            out += std::string(folder->name()) + "[";
            for (const std::string& r : rows)
                out += r + ",";
            out += "]";
        }
        return out;
    }();
    return shape;
}

// False (and the run marked failed) when the final rows differ from the expected ones.
bool Check(benchmark::State& state, const std::string& shape)
{
    if (shape == Expected())
        return true;
    size_t at = 0;
    while (at < shape.size() && at < Expected().size() && shape[at] == Expected()[at])
        ++at;
    std::fprintf(stderr, "rows differ at %zu: got ...%s\nexpected ...%s\n", at, shape.substr(at, 80).c_str(),
                 Expected().substr(at, 80).c_str());
    state.SkipWithError("the final rows differ from the expected ones");
    return false;
}

void BM_BuddyTreeModel(benchmark::State& state)
{
    App();
    for (auto _ : state) {
        state.PauseTiming();
        Tree tree;
        state.ResumeTiming();
        BuddyTreeModel model;
        BuddyTreeView view;
        view.setModel(&model);
        model.loadOrganizerTree(tree.root);
        for (int i = 0; i < Updates; ++i) {
            FakeOrganizerNode* node = tree.buddies[static_cast<size_t>(Tree::UpdatedBuddy(i))];
            node->setStatus(Tree::UpdatedStatus(i));
            model.updateBuddy(node);
        }
        if (!model.sortFolder(model.index(0, 0))) {
            state.SkipWithError("sortFolder failed");
            break;
        }
        model.setItemVisibility(&view, true, QModelIndex());
        state.PauseTiming();
        if (!Check(state, Shape(model, view)))
            break;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuddyTreeModel)->Unit(benchmark::kMillisecond);

// The same rows and roles as the buddy model sets, kept in a QStandardItemModel.
QStandardItem* StandardRow(PixImOrganizerNode* node)
{
    const QString name = QString::fromUtf8(node->name());
    auto* item = new QStandardItem(name);
    item->setData(QVariant::fromValue<qulonglong>(node->nodeId()), NodeIdRole);
    item->setData(node->kind(), NodeKindRole);
    if (node->kind() == ImOrganizerNodeBuddy) {
        item->setIcon(BuddyTreeModel::statusIcon(node->status()));
        item->setToolTip(name);
        item->setData(node->status(), BuddyStatusRole);
    } else {
        item->setIcon(BuddyTreeModel::folderArrowIcon());
    }
    return item;
}

void BM_StandardItemModel(benchmark::State& state)
{
    App();
    for (auto _ : state) {
        state.PauseTiming();
        Tree tree;
        state.ResumeTiming();
        QStandardItemModel model;
        QTreeView view;
        view.setModel(&model);
        QHash<quint64, QStandardItem*> byNode;
        for (PixImOrganizerNode* f = tree.root->firstChild(); f != nullptr; f = f->nextSibling()) {
            QStandardItem* folder = StandardRow(f);
            model.appendRow(folder);
            for (PixImOrganizerNode* b = f->firstChild(); b != nullptr; b = b->nextSibling()) {
                QStandardItem* row = StandardRow(b);
                folder->appendRow(row);
                byNode.insert(b->nodeId(), row);
            }
        }
        for (int i = 0; i < Updates; ++i) {
            FakeOrganizerNode* node = tree.buddies[static_cast<size_t>(Tree::UpdatedBuddy(i))];
            node->setStatus(Tree::UpdatedStatus(i));
            QStandardItem* row = byNode.value(node->nodeId());
            const QString name = QString::fromUtf8(node->name());
            row->setText(name);
            row->setIcon(BuddyTreeModel::statusIcon(node->status()));
            row->setToolTip(name);
            row->setData(node->status(), BuddyStatusRole);
        }
        model.item(0)->sortChildren(0);
        for (int f = 0; f < model.rowCount(); ++f) {
            QStandardItem* folder = model.item(f);
            for (int r = 0; r < folder->rowCount(); ++r)
                view.setRowHidden(r, folder->index(),
                                  Tree::Hidden(folder->child(r)->data(BuddyStatusRole).toInt()));
        }
        state.PauseTiming();
        if (!Check(state, Shape(model, view)))
            break;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StandardItemModel)->Unit(benchmark::kMillisecond);

QTreeWidgetItem* WidgetRow(PixImOrganizerNode* node)
{
    const QString name = QString::fromUtf8(node->name());
    auto* item = new QTreeWidgetItem(QStringList(name));
    item->setData(0, NodeIdRole, QVariant::fromValue<qulonglong>(node->nodeId()));
    item->setData(0, NodeKindRole, node->kind());
    if (node->kind() == ImOrganizerNodeBuddy) {
        item->setIcon(0, BuddyTreeModel::statusIcon(node->status()));
        item->setToolTip(0, name);
        item->setData(0, BuddyStatusRole, node->status());
    } else {
        item->setIcon(0, BuddyTreeModel::folderArrowIcon());
    }
    return item;
}

void BM_TreeWidget(benchmark::State& state)
{
    App();
    for (auto _ : state) {
        state.PauseTiming();
        Tree tree;
        state.ResumeTiming();
        QTreeWidget widget;
        QHash<quint64, QTreeWidgetItem*> byNode;
        for (PixImOrganizerNode* f = tree.root->firstChild(); f != nullptr; f = f->nextSibling()) {
            QTreeWidgetItem* folder = WidgetRow(f);
            widget.addTopLevelItem(folder);
            for (PixImOrganizerNode* b = f->firstChild(); b != nullptr; b = b->nextSibling()) {
                QTreeWidgetItem* row = WidgetRow(b);
                folder->addChild(row);
                byNode.insert(b->nodeId(), row);
            }
        }
        for (int i = 0; i < Updates; ++i) {
            FakeOrganizerNode* node = tree.buddies[static_cast<size_t>(Tree::UpdatedBuddy(i))];
            node->setStatus(Tree::UpdatedStatus(i));
            QTreeWidgetItem* row = byNode.value(node->nodeId());
            const QString name = QString::fromUtf8(node->name());
            row->setText(0, name);
            row->setIcon(0, BuddyTreeModel::statusIcon(node->status()));
            row->setToolTip(0, name);
            row->setData(0, BuddyStatusRole, node->status());
        }
        widget.topLevelItem(0)->sortChildren(0, Qt::AscendingOrder);
        for (int f = 0; f < widget.topLevelItemCount(); ++f) {
            QTreeWidgetItem* folder = widget.topLevelItem(f);
            for (int r = 0; r < folder->childCount(); ++r)
                folder->child(r)->setHidden(Tree::Hidden(folder->child(r)->data(0, BuddyStatusRole).toInt()));
        }
        state.PauseTiming();
        if (!Check(state, Shape(*widget.model(), widget)))
            break;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TreeWidget)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
