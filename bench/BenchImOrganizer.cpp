// The buddy list's organizer beside a doid-indexed map doing the same work: a stored tree of
// 5,000 buddies in 50 folders synchronised with a buddy group of 5,000 members (4,500 of them
// stored, 500 new; the 500 stored strangers pruned), each member queued for a name lookup and
// watched, then the batch of 5,000 names found. The peer keeps the buddies in an
// std::unordered_map keyed by doid. Both end with the same buddies, names and folders, which every
// iteration checks against an expectation made from the plan alone.
#include "ImOrganizer/ImOrganizer.h"

#include "ImBuddy/PixImOrganizerListeners.h"
#include "ImOrganizerFakes.h"
#include "LogApi/Log.h"
#include "Organizer/OrganizerStorage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Two ways of keeping a buddy list do the same job: take in a member group over a stored list,
// then give the members their names. One drives the organizer component with fake groups, names
// and listeners around it; the other works on a hash map. The start state is built and the end
// state checked while the timer is paused. Both results are turned into sorted lines and compared
// with Expected(), which works from the constants alone, so a change that breaks the result ends
// in an error instead of a good time.
constexpr int Folders = 50;
// Keep this a multiple of Folders: 5000 / 50 puts 100 buddies in each folder, and FolderOf() and
// StoreTree() both build on that whole number.
constexpr int Stored = 5000;
constexpr u64 FirstStored = 100000;
constexpr u64 FirstMember = 100500;  // members 100500..105499
constexpr int Members = 5000;
// Must match the root's name written in StoreTree(), as new members are expected under it.
const char RootName[] = "Mine";

std::string Folder(int f)
{
    char text[16];
    std::snprintf(text, sizeof text, "folder%02d", f);
    return text;
}

std::string Name(u64 doid)
{
    return "name" + std::to_string(doid);
}

// Stored buddy b sits in folder b / 100.
int FolderOf(int b)
{
    return b / (Stored / Folders);
}

std::u16string Wide(const std::string& text)
{
    // Widens char by char, which is right for ASCII only; the folder names given to it are ASCII.
    return std::u16string(text.begin(), text.end());
}

// The store key of entry n.
std::u16string Key(int n)
{
    // Key(1000) is "b1000". The "b" has to be the same as the key given to setStorageKey().
    std::u16string key = u"b";
    for (char c : std::to_string(n))
        key += static_cast<char16_t>(c);
    return key;
}

// Entries: root 0, folders 1..50 chained by next, buddy b at entry 1000 + b.
void StoreTree(MemStore& store)
{
    // The first number of an entry links to its next sibling, with 0 for none. The second is the
    // first child of a folder or the doid of a buddy. The root thus has no sibling, and its first
    // child is entry 1.
    store.values[u"b0"] = OrganizerEntryValue(0, 1, 0, u"Mine");
    // Folder f is entry f + 1. Folder 0 links to entry 2 and its buddies begin at entry 1000;
    // folder 49 ends the chain with 0 and its buddies begin at entry 5900.
    for (int f = 0; f < Folders; ++f)
        store.values[Key(1 + f)] =
            OrganizerEntryValue(f + 1 < Folders ? static_cast<u64>(f + 2) : 0,
                                1000 + static_cast<u64>(f * (Stored / Folders)), 0, Wide(Folder(f)).c_str());
    for (int b = 0; b < Stored; ++b) {
        // A folder's chain must end at its last buddy. Buddy 98 links to entry 1099, but buddy 99
        // gets 0, since buddy 100 is already in folder 1.
        const bool last = b + 1 == Stored || FolderOf(b + 1) != FolderOf(b);
        store.values[Key(1000 + b)] =
            OrganizerEntryValue(last ? 0 : 1000 + static_cast<u64>(b + 1), FirstStored + static_cast<u64>(b), 0, u"");
    }
}

// "folder doid name" per member, sorted: stored members in their folders, new ones under the root.
const std::vector<std::string>& Expected()
{
    // Built on the first call, which falls in a paused stretch, and reused afterwards.
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        for (u64 doid = FirstMember; doid < FirstMember + Members; ++doid) {
            // Doid 100500 gives b = 500 and the line "folder05 100500 name100500". Doid 105000
            // gives b = 5000, which is not below Stored, so its line begins with "Mine".
            const int b = static_cast<int>(doid - FirstStored);
            out.push_back((b < Stored ? Folder(FolderOf(b)) : std::string(RootName)) + " " + std::to_string(doid) + " " +
                          Name(doid));
        }
        // Both benchmarks sort their lines the same way, so neither has to keep its buddies in a
        // given order.
        std::sort(out.begin(), out.end());
        return out;
    }();
    return lines;
}

// Queued lookups and watched doids, kept as numbers.
class Names final : public PixBuddyDoidToName
{
public:
    // Keeps the callback object handed in, so the benchmark can deliver the names itself by
    // calling onNameFound() on it.
    void setUser(PixBuddyNameUser* u) override { user = u; }
    void setDirectory(PixAvatarDirectory*) override {}
    void addDoidLookup(u64 doid) override { queued.push_back(doid); }
    void addNameLookup(const char*) override {}
    void startDoidLookups() override {}
    void startNameLookups() override {}
    void cancelAll() override {}
    PixBuddyNameUser* user = nullptr;
    std::vector<u64> queued;
};

// Plays all the organizer's observers in one object. Events about the tree are dropped to keep the
// cost of listening small; only watched doids are recorded, for the check at the end.
class Listeners final : public PixImOrganizerFolderListener,
                        public PixImOrganizerBuddyListener,
                        public PixImOrganizerIgnoreListener,
                        public PixImOrganizerTreeListener,
                        public PixImPresenceWatcher
{
public:
    void onTreeLoaded(PixImOrganizerNode*) override {}
    void onFolderAdded(PixImOrganizerNode*) override {}
    void onFolderRemoved(PixImOrganizerNode*) override {}
    void onFolderRenamed(PixImOrganizerNode*) override {}
    void onBuddyAdded(PixImOrganizerNode*) override {}
    void onBuddyRemoved(PixImOrganizerNode*) override {}
    void onBuddyChanged(PixImOrganizerNode*) override {}
    void onIgnoredUserAdded(const char*) override {}
    void onIgnoredUserRemoved(const char*) override {}
    void onOrganizerTreeChanged() override {}
    void watch(u64 doid) override { watched.push_back(doid); }
    void unwatch(u64) override {}
    std::vector<u64> watched;
};

// Goes depth first and writes each buddy under the folder that directly holds it, in the form
// Expected() uses. A buddy in the wrong folder therefore shows up as a differing line.
void Collect(PixImOrganizerNode* folder, std::vector<std::string>& out)
{
    for (PixImOrganizerNode* c = folder->firstChild(); c != nullptr; c = c->nextSibling()) {
        if (c->kind() == ImOrganizerNodeFolder)
            Collect(c, out);
        else
            out.push_back(std::string(folder->name()) + " " + std::to_string(c->doid()) + " " + c->name());
    }
}

// Takes a copy because it sorts. With the size right and entry i equal to FirstMember + i, each
// member is there exactly once; a doubled or foreign doid breaks the match. The size test also
// keeps the index in range.
bool AllMembers(std::vector<u64> doids)
{
    std::sort(doids.begin(), doids.end());
    if (doids.size() != Members)
        return false;
    for (int i = 0; i < Members; ++i)
        if (doids[static_cast<size_t>(i)] != FirstMember + static_cast<u64>(i))
            return false;
    return true;
}

// The real organizer over the real storage and tree builder, loaded from the stored tree.
struct Organizer
{
    // The parts are wired together before the component is set operating, and the store and its
    // key are in place before loadTree() reads them. The group's members are filled in but not
    // announced, so the sync is left for the timed part.
    Organizer()
    {
        StoreTree(store);
        storage = NewOrganizerStorage();
        builder = NewOrganizerFolderTreeBuilder();
        builder->setStorage(storage->storageFace());
        component = NewImOrganizer();
        component->setOrganizerStorage(storage->storageFace());
        component->setFolderTreeBuilder(builder->builderFace());
        component->setBuddyDoidToName(&names);
        component->setAvCustGroups(&groups);
        component->setFolderListener(&listeners);
        component->setBuddyListener(&listeners);
        component->setIgnoreListener(&listeners);
        component->setPresenceWatcher(&listeners);
        component->setRunMode(RunModeOperating);
        o = component->organizer();
        o->setTreeChangeListener(&listeners);
        o->setStorageStore(&store);
        o->setStorageKey(u"b");
        for (int i = 0; i < Members; ++i)
            groups.buddy.members.push_back(FirstMember + static_cast<u64>(i));
        o->loadTree();
    }
    ~Organizer()
    {
        // Taken down in reverse order of use: the component holds the faces of the other two, and
        // the builder holds that of the storage. The fakes are members, so they are destroyed only
        // after this body and outlive all three.
        component->deleteMe();
        builder->deleteMe();
        storage->deleteMe();
    }
    MemStore store;
    OrganizerStorage* storage = nullptr;
    OrganizerFolderTreeBuilder* builder = nullptr;
    FakeGroups groups;
    Names names;
    Listeners listeners;
    PixImOrganizerComponent* component = nullptr;
    PixImOrganizer* o = nullptr;
};

std::vector<std::string> NameBatch()
{
    std::vector<std::string> names;
    for (int i = 0; i < Members; ++i)
        names.push_back(Name(FirstMember + static_cast<u64>(i)));
    return names;
}

void BM_ImOrganizerSyncAndNames(benchmark::State& state)
{
    // Otherwise log output would be timed along with the work.
    LogDisableAllFacilities();
    const std::vector<std::string> names = NameBatch();
    for (auto _ : state) {
        state.PauseTiming();
        auto org = std::make_unique<Organizer>();
        state.ResumeTiming();
        // Timed work starts here: announcing the group sets off the sync. The names then arrive
        // one call at a time, through the user the organizer registered while it was set up.
        org->groups.becomeReady();
        for (int i = 0; i < Members; ++i)
            org->names.user->onNameFound(names[static_cast<size_t>(i)].c_str(), FirstMember + static_cast<u64>(i));
        state.PauseTiming();
        std::vector<std::string> lines;
        // Without a root, lines stays empty and the comparison below reports the error.
        if (org->o->root() != nullptr)
            Collect(org->o->root(), lines);
        std::sort(lines.begin(), lines.end());
        const bool right = lines == Expected() && AllMembers(org->names.queued) && AllMembers(org->listeners.watched);
        // Deleted while the timer is paused, and only after the comparison has read its lists.
        org.reset();
        if (!right) {
            // SkipWithError() does not leave the loop by itself, hence the break.
            state.SkipWithError("the organizer's buddies differ from the expected ones");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ImOrganizerSyncAndNames)->Unit(benchmark::kMicrosecond);

// The same buddies in a map keyed by doid: folder, name and status per entry.
struct Entry
{
    std::string folder;
    std::string name;
    int status = StatusOffline;
};

void BM_DoidMapSyncAndNames(benchmark::State& state)
{
    const std::vector<std::string> names = NameBatch();
    std::vector<u64> members;
    for (int i = 0; i < Members; ++i)
        members.push_back(FirstMember + static_cast<u64>(i));
    for (auto _ : state) {
        state.PauseTiming();
        std::unordered_map<u64, Entry> buddies;
        for (int b = 0; b < Stored; ++b)
            buddies[FirstStored + static_cast<u64>(b)] = Entry{Folder(FolderOf(b)), std::string(), StatusOffline};
        std::vector<u64> queued;
        std::vector<u64> watched;
        state.ResumeTiming();
        // Sync: prune strangers, add the new members under the root, queue and watch every member.
        std::unordered_set<u64> inGroup(members.begin(), members.end());
        // erase() returns the next valid iterator, so the loop header has no increment; advancing
        // an erased iterator would be undefined.
        for (auto it = buddies.begin(); it != buddies.end();)
            it = inGroup.count(it->first) != 0 ? std::next(it) : buddies.erase(it);
        for (u64 doid : members) {
            // Does nothing for a doid already in the map, so stored buddies keep their folders and
            // only the 500 new ones land under the root.
            buddies.try_emplace(doid, Entry{RootName, std::string(), StatusOffline});
            queued.push_back(doid);
            watched.push_back(doid);
        }
        for (int i = 0; i < Members; ++i) {
            auto found = buddies.find(FirstMember + static_cast<u64>(i));
            if (found != buddies.end())
                found->second.name = names[static_cast<size_t>(i)];
        }
        state.PauseTiming();
        std::vector<std::string> lines;
        for (const auto& [doid, entry] : buddies)
            lines.push_back(entry.folder + " " + std::to_string(doid) + " " + entry.name);
        std::sort(lines.begin(), lines.end());
        if (lines != Expected() || !AllMembers(queued) || !AllMembers(watched)) {
            state.SkipWithError("the map's buddies differ from the expected ones");
            break;
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DoidMapSyncAndNames)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
