// The session's buddy list on the loopback world: avatar A's groups through a host-mode group
// manager with "PersonalGroups", its "Folders.conf" in the loopback property server, presence
// through the presence hub, names from a table directory. A's tree shows buddy B from the buddy
// group, B's presence moves B's row, C is added by name only when the host confirms, and folder
// moves and renames reach the stored entries.
#include "ImOrganizer/ImBuddyList.h"

#include "AvCust/test/AvCustWholeStack.h"
#include "TableDirectory.h"

#include <map>
#include <memory>

namespace {

constexpr u64 kC = 44;

// What the buddy window would hear.
class Window final : public PixImOrganizerFolderListener,
                     public PixImOrganizerBuddyListener,
                     public PixImOrganizerIgnoreListener,
                     public ImBuddyListOwner
{
public:
    void onTreeLoaded(PixImOrganizerNode* r) override { root = r; }
    void onFolderAdded(PixImOrganizerNode* folder) override { folders[folder->name()] = folder->nodeId(); }
    void onFolderRemoved(PixImOrganizerNode*) override {}
    void onFolderRenamed(PixImOrganizerNode* folder) override { folders[folder->name()] = folder->nodeId(); }
    void onBuddyAdded(PixImOrganizerNode* buddy) override { buddies[buddy->doid()] = buddy; }
    void onBuddyRemoved(PixImOrganizerNode* buddy) override { buddies.erase(buddy->doid()); }
    void onBuddyChanged(PixImOrganizerNode* buddy) override { buddies[buddy->doid()] = buddy; }
    void onIgnoredUserAdded(const char*) override {}
    void onIgnoredUserRemoved(const char*) override {}
    void onBuddyListError(const char* message) override { errors.push_back(message); }
    void onOwnPresence(int status) override { own.push_back(status); }

    int statusOf(u64 doid) { return buddies.count(doid) != 0 ? buddies[doid]->status() : -1; }
    std::string nameOf(u64 doid) { return buddies.count(doid) != 0 ? buddies[doid]->name() : ""; }

    PixImOrganizerNode* root = nullptr;
    std::map<std::string, u64> folders;
    std::map<u64, PixImOrganizerNode*> buddies;
    std::vector<std::string> errors;
    std::vector<int> own;
};

class ImBuddyListWholeStackTest : public AvCustWholeStackFixture
{
protected:
    ~ImBuddyListWholeStackTest() override { list.reset(); }
    // Signs A's buddy list on, with B already in A's buddy group.
    void signOnA()
    {
        a = &program(kA);
        connect(a->side);
        ASSERT_TRUE(pollUntil([&] { return a->avCustGroups()->ready(); }));
        a->avCustGroups()->addMember(AvCustGroupTypeBuddy, kB);
        ASSERT_TRUE(pollUntil([&] { return a->avCustGroups()->isMember(AvCustGroupTypeBuddy, kB); }));
        directory = std::make_unique<TableDirectory>(local.vq.queue());
        directory->names = {{kA, u"Ann"}, {kB, u"Bob"}, {kC, u"Cy"}};
        ImBuddyListServices services;
        services.groups = a->avCustGroups();
        services.stores = a->avCust->avCustInterfaces();
        services.directory = directory.get();
        services.presence = a->side.presence;
        services.queue = local.vq.queue();
        list = std::make_unique<ImBuddyList>(services);
        list->setListeners(&window, &window, &window, &window);
        list->signOn(kA);
    }
    // The stored "Folders.conf" entries of A, read by a fresh store.
    std::vector<std::string> storedEntries()
    {
        ReadyUser user;
        PixAvCustResource1* store = a->store(u"Folders.conf", &user);
        EXPECT_TRUE(pollUntil([&] { return user.ready == 1; }));
        std::vector<std::string> out;
        PixAvCustResourceValues* values = store->avCustResourceValues();
        for (int i = 0; i < values->numValues(); ++i)
            if (const WChar* value = values->value(values->nthKey(i)))
                out.push_back(NarrowText(value));
        return out;
    }

    AvatarProgram* a = nullptr;
    std::unique_ptr<TableDirectory> directory;
    Window window;
    std::unique_ptr<ImBuddyList> list;
};

TEST_F(ImBuddyListWholeStackTest, BuddiesFromTheGroupPresenceAdditionsAndStoredFolders)
{
    signOnA();
    // After sign-on the tree shows B from the buddy group, by name, offline.
    ASSERT_TRUE(settle([&] { return window.root != nullptr && window.nameOf(kB) == "Bob"; }))
        << "root " << (window.root != nullptr) << " loaded " << list->folderConfigurationLoaded() << " buddies "
        << window.buddies.size() << " name " << window.nameOf(kB);
    EXPECT_EQ(window.statusOf(kB), StatusOffline);

    // B signs on: Active; Away; B's connection drops: Offline.
    AvatarProgram& b = program(kB);
    connect(b.side);
    ASSERT_TRUE(settle([&] { return window.statusOf(kB) == StatusActive; }));
    b.side.presence->setPilotAvailability(WhosOnlineAvailabilityAway);
    ASSERT_TRUE(settle([&] { return window.statusOf(kB) == StatusAway; }));
    drop(b.side, 0);
    ASSERT_TRUE(settle([&] { return window.statusOf(kB) == StatusOffline; }));

    // C by name: the name is looked up, the group is asked, and C's row comes only with the host's
    // confirmation of the member.
    list->addBuddyByName("Cy", 0);
    local.vq.advance(0.0);
    EXPECT_EQ(window.buddies.count(kC), 0u);
    ASSERT_TRUE(settle([&] { return window.buddies.count(kC) == 1; }));
    EXPECT_TRUE(a->avCustGroups()->isMember(AvCustGroupTypeBuddy, kC));
    EXPECT_EQ(window.nameOf(kC), "Cy");
    // Oneself and unknown names are refused.
    list->addBuddyByName("Ann", 0);
    list->addBuddyByName("Nobody", 0);
    ASSERT_TRUE(settle([&] { return window.errors.size() == 2; }));

    // A folder, B moved into it, the folder renamed: the stored entries follow.
    list->organizer()->addFolder("New Folder", 0);
    ASSERT_TRUE(settle([&] { return window.folders.count("New Folder") == 1; }));
    const u64 folder = window.folders["New Folder"];
    list->organizer()->moveNode(window.buddies[kB]->nodeId(), folder, 0);
    list->organizer()->renameFolder("Friends", folder);
    auto storedFolder = [&](const std::string& name) {
        for (const std::string& entry : storedEntries())
            if (entry.size() > name.size() && entry.compare(entry.size() - name.size() - 1, std::string::npos, "@" + name) == 0)
                return entry;
        return std::string();
    };
    ASSERT_TRUE(settle([&] { return !storedFolder("Friends").empty(); }));
    EXPECT_TRUE(storedFolder("New Folder").empty());
    // "next@child@time@name": the folder holds a child now.
    const std::string entry = storedFolder("Friends");
    const size_t first = entry.find('@');
    const size_t second = entry.find('@', first + 1);
    EXPECT_NE(entry.substr(first + 1, second - first - 1), "0") << entry;
}

}  // namespace
