// The buddy window over the session's buddy list on the loopback world: avatar A's groups through
// a host-mode group manager, its "Folders.conf" in the loopback property server, presence through
// the presence hub. A's window shows B from the buddy group; B's presence turns B's row Active,
// Away, then Offline, hidden while offline buddies are hidden; C's row comes only with the host's
// confirmation of the member.
#include "ImOrganizer/ImBuddyList.h"
#include "ImQt/BuddyTreeModel.h"
#include "ImQt/BuddyTreeView.h"
#include "ImQt/ImBuddyWindow.h"
#include "ImQt/ImBuddyWindowWrapper.h"
#include "ImQt/ImWindowManager.h"

#include "AvCust/test/AvCustWholeStack.h"
#include "ImOrganizer/test/TableDirectory.h"
#include "ImWindowTestSupport.h"

namespace {

constexpr u64 kC = 44;

class Owner final : public ImBuddyListOwner
{
public:
    void onBuddyListError(const char* message) override { errors.push_back(message); }
    void onOwnPresence(int) override {}
    std::vector<std::string> errors;
};

class ImBuddyWindowWholeStackTest : public AvCustWholeStackFixture
{
protected:
    ~ImBuddyWindowWholeStackTest() override
    {
        list.reset();
        if (controller != nullptr)
            controller->end();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The row of the buddy with that doid's name (searched through the folders), invalid when none.
    QModelIndex rowOf(u64 doid, const QModelIndex& parent = QModelIndex())
    {
        BuddyTreeModel* model = controller->window()->model();
        const QString name = QString::fromStdU16String(directory->names[doid]);
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (model->data(index, NodeKindRole).toInt() == ImOrganizerNodeBuddy && index.data().toString() == name)
                return index;
            const QModelIndex inner = rowOf(doid, index);
            if (inner.isValid())
                return inner;
        }
        return QModelIndex();
    }
    int statusOf(u64 doid)
    {
        const QModelIndex index = rowOf(doid);
        return index.isValid() ? controller->window()->model()->data(index, BuddyStatusRole).toInt() : -1;
    }

    ImScratchPlace place{false};
    ImWindowManager manager;
    PoImBuddyWindowWrapper* controller = NewImBuddyWindowWrapper(&manager, 0);
    Owner owner;
    std::unique_ptr<TableDirectory> directory;
    std::unique_ptr<ImBuddyList> list;
};

TEST_F(ImBuddyWindowWholeStackTest, TheWindowFollowsTheBuddyGroupAndPresence)
{
    AvatarProgram& a = program(kA);
    connect(a.side);
    ASSERT_TRUE(settle([&] { return a.avCustGroups()->ready(); }));
    a.avCustGroups()->addMember(AvCustGroupTypeBuddy, kB);
    ASSERT_TRUE(settle([&] { return a.avCustGroups()->isMember(AvCustGroupTypeBuddy, kB); }));
    directory = std::make_unique<TableDirectory>(local.vq.queue());
    directory->names = {{kA, u"Ann"}, {kB, u"Bob"}, {kC, u"Cy"}};
    ImBuddyListServices services;
    services.groups = a.avCustGroups();
    services.stores = a.avCust->avCustInterfaces();
    services.directory = directory.get();
    services.presence = a.side.presence;
    services.queue = local.vq.queue();
    list = std::make_unique<ImBuddyList>(services);
    PiImBuddyWindowDisplay* display = controller->display();
    list->setListeners(display->folderListener(), display->buddyListener(), display->ignoreListener(), &owner);
    list->signOn(kA);
    display->show(true);

    // B from the buddy group, by name, offline.
    ASSERT_TRUE(settle([&] { return rowOf(kB).isValid(); }));
    EXPECT_EQ(statusOf(kB), StatusOffline);
    BuddyTreeView* view = controller->window()->treeView();
    controller->window()->changeHideOffline(true);
    EXPECT_TRUE(view->isRowHidden(rowOf(kB).row(), rowOf(kB).parent()));

    // B signs on: Active and shown; Away; B's connection drops: Offline and hidden again.
    AvatarProgram& b = program(kB);
    connect(b.side);
    ASSERT_TRUE(settle([&] { return statusOf(kB) == StatusActive; }));
    EXPECT_FALSE(view->isRowHidden(rowOf(kB).row(), rowOf(kB).parent()));
    b.side.presence->setPilotAvailability(WhosOnlineAvailabilityAway);
    ASSERT_TRUE(settle([&] { return statusOf(kB) == StatusAway; }));
    drop(b.side, 0);
    ASSERT_TRUE(settle([&] { return statusOf(kB) == StatusOffline; }));
    EXPECT_TRUE(view->isRowHidden(rowOf(kB).row(), rowOf(kB).parent()));

    // C by name: no row until the host confirms the member.
    controller->window()->changeHideOffline(false);
    list->addBuddyByName("Cy", 0);
    local.vq.advance(0.0);
    EXPECT_FALSE(rowOf(kC).isValid());
    ASSERT_TRUE(settle([&] { return rowOf(kC).isValid(); }));
    EXPECT_TRUE(a.avCustGroups()->isMember(AvCustGroupTypeBuddy, kC));
}

}  // namespace
