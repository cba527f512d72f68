/*
 * Stores folder trees as flat key/value entries, one for each node, linked by node ids: a value
 * holds the next sibling, a child, a time and a name. A name that is not empty marks a folder,
 * whose child is its first child node; without a name the entry is an item and the child field
 * holds the item's id. Loading follows these links and reports to a sink, the tree builder's
 * request, which creates the folders. Saving walks the live folders and rewrites the entries that
 * changed or whose next sibling changed.
 */
#include "Organizer/OrganizerStorage.h"

#include "AvCustResourceApi/PixAvCustResource.h"
#include "LogApi/Log.h"
#include "TimeApi/PiTimeClock.h"
#include "UnicodeApi/StdlibU.h"

#include <unordered_set>
#include <vector>

static LogFacilityHandle sLog(u"OrganizerStorage");

namespace {

// Gives the variadic call exactly the type that %llu expects, whatever type u64 is.
unsigned long long Ull(u64 v)
{
    return v;
}

void CutEntryText(std::u16string& text)
{
    if (text.size() <= OrganizerEntryMaxLength)
        return;
    size_t length = OrganizerEntryMaxLength;
    // Keep a surrogate pair whole: drop a high surrogate left without its partner.
    if (text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
        --length;
    text.resize(length);
}

void AppendNumber(std::u16string& out, u64 value)
{
    // A u64 has at most 20 digits, so 32 characters hold it with its end mark.
    WChar buffer[32];
    SnprintfU(buffer, 32, u"%llu", Ull(value));
    out += buffer;
}

// A decimal number at text; 0 when there is none. Leaves text after it.
u64 ReadNumber(const WChar*& text)
{
    WChar* end = nullptr;
    u64 value = StrtoullU(text, &end, 10);
    // Without a number text stays where it is, so an empty field reads as 0 and its separator is
    // still there for SkipOne().
    if (end == nullptr || end == text)
        return 0;
    text = end;
    return value;
}

double ReadTime(const WChar*& text)
{
    WChar* end = nullptr;
    double value = StrtodU(text, &end);
    if (end == nullptr || end == text)
        return 0.0;
    text = end;
    return value;
}

// Steps over one character without looking at which it is, but not past the end. A value that
// stops early thus leaves its remaining fields at zero and the name empty.
void SkipOne(const WChar*& text)
{
    if (*text != 0)
        ++text;
}

// One object behind two interfaces: deleteMe() and release() both delete it, so just one of them
// may be called, once.
class OrganizerStorage1 final : public OrganizerStorage, public PixOrganizerStorage
{
public:
    PixOrganizerStorage* storageFace() override { return this; }
    void setClock(PiTimeClock* clock) override { clock_ = clock; }
    void deleteMe() override { delete this; }
    void release() override { delete this; }

    // Counts from 1, because 0 is the root's id and also means "no node" in a link.
    u64 newNodeId() override { return counter_++; }
    void noteNodeId(u64 id) override
    {
        // Keeps new ids above the ones already in use: with the counter at 3, noting 7 moves it to
        // 8. The largest id is left out because adding 1 would wrap to 0.
        if (id != ~u64(0) && counter_ < id + 1)
            counter_ = id + 1;
    }

    void removeEntry(PixAvCustKeyTable* backend, u64 nodeId, const WChar* prefix) override
    {
        backend->setValue(OrganizerEntryKey(prefix, nodeId).c_str(), nullptr);
    }

    bool loadFromStorage(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix,
                         PixOrganizerLoadSink* sink) override;
    void saveToStorage(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix) override;

private:
    double now() { return clock_ != nullptr ? clock_->time() : 0.0; }
    void saveChildren(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix);
    void saveOneItem(PixAvCustKeyTable* backend, const WChar* prefix, u64 nodeId, u64 next, u64 child,
                     double time, const WChar* name);
    void saveFolderEntry(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix, u64 next);

    PiTimeClock* clock_ = nullptr;
    u64 counter_ = 1;
};

// False means that the root entry is missing. A chain that breaks later still gives true, with the
// nodes read up to there.
bool OrganizerStorage1::loadFromStorage(PixOrganizerFolder* folder, PixAvCustKeyTable* backend,
                                        const WChar* prefix, PixOrganizerLoadSink* sink)
{
    ZLOG(sLog, 5, u"OrganizerStorage::loadFromStorage( %s )\n", prefix);
    std::u16string rootKey = OrganizerEntryKey(prefix, 0);
    const WChar* rootValue = backend->value(rootKey.c_str());
    if (rootValue == nullptr)
        return false;
    backend->markRead(rootKey.c_str(), true);
    // A copy, because the parsed name points into this text and has to outlast the backend calls
    // that follow.
    std::u16string rootText = rootValue;
    OrganizerEntry root = OrganizerParseEntry(rootText.c_str());
    folder->setName(root.name);
    folder->setNodeId(0);

    // The chains are walked with an explicit stack, so that deep stored trees cannot exhaust the
    // call stack; each node id is read at most once per load, which ends stored cycles.
    struct Chain
    {
        u64 next;    // where the enclosing chain goes on
        u64 folder;  // the node id of the folder whose children are being read
        double now;
    };
    std::vector<Chain> chains;
    std::unordered_set<u64> seen;
    u64 n = root.child;
    double now = this->now();
    // The inner loop follows one chain of siblings, the outer one returns to the enclosing chain.
    // If node 1 is a folder with child 2 and next 3, the sink sees folder 1 begin, item 2, folder
    // 1 end, item 3.
    for (;;) {
        while (n != 0) {
            std::u16string key = OrganizerEntryKey(prefix, n);
            const WChar* stored = backend->value(key.c_str());
            if (stored == nullptr || *stored == 0)
                break;
            if (!seen.insert(n).second) {
                ZLOG(sLog, 2, u"OrganizerStorage::loadFromStorage: entry %s read twice, chain ended\n", key.c_str());
                break;
            }
            std::u16string text = stored;
            OrganizerEntry entry = OrganizerParseEntry(text.c_str());
            backend->markRead(key.c_str(), true);
            // An entry that names itself as next is the last of its chain; caught here, it does
            // not reach the "read twice" log.
            if (entry.next == n)
                entry.next = 0;
            if (*entry.name != 0) {
                sink->beginFolder(entry.name, n);
                // Remembers where the enclosing chain goes on before n moves down to the folder's
                // first child.
                chains.push_back({entry.next, n, now});
                n = entry.child;
                now = this->now();
                continue;
            }
            // Times below OrganizerHiddenTime give way to the time at which this folder was
            // opened, so such items of one folder share it.
            double time = entry.time < OrganizerHiddenTime ? now : entry.time;
            // A refused item ends its own folder's chain; the enclosing chain still goes on.
            if (!sink->loadItem(n, entry.child, time))
                break;
            n = entry.next;
        }
        if (chains.empty())
            break;
        Chain done = chains.back();
        chains.pop_back();
        now = done.now;
        // A folder that cannot be attached ends the chain it stands in, while chains further out
        // continue.
        n = sink->endFolder(done.folder) ? done.next : 0;
    }
    ZLOG(sLog, 5, u"OrganizerStorage::loadFromStorage( '%s' ) - Done\n", prefix);
    return true;
}

void OrganizerStorage1::saveOneItem(PixAvCustKeyTable* backend, const WChar* prefix, u64 nodeId, u64 next,
                                    u64 child, double time, const WChar* name)
{
    std::u16string key = OrganizerEntryKey(prefix, nodeId);
    std::u16string value = OrganizerEntryValue(next, child, time, name);
    ZLOG(sLog, 5, u"OrganizerStorage::saveOneItem( %s, %s )\n", key.c_str(), value.c_str());
    backend->setValue(key.c_str(), value.c_str());
}

void OrganizerStorage1::saveFolderEntry(PixOrganizerFolder* folder, PixAvCustKeyTable* backend,
                                        const WChar* prefix, u64 next)
{
    // The link is the node id of the first child, or 0 for an empty folder. The time is written as
    // 0 because loading does not use it for folders.
    u64 firstChild = 0;
    if (!folder->childInfo(0, nullptr, nullptr, &firstChild, nullptr, nullptr))
        firstChild = 0;
    saveOneItem(backend, prefix, folder->nodeId(), next, firstChild, 0.0, folder->name());
}

void OrganizerStorage1::saveToStorage(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix)
{
    if (folder->entryDirty()) {
        // A root has no siblings, so its next link is 0.
        saveFolderEntry(folder, backend, prefix, 0);
        folder->clearEntryDirty();
    }
    if (folder->isDirty()) {
        saveChildren(folder, backend, prefix);
        folder->clearSubtreeDirty();
    }
}

// Reads one child ahead, because an entry contains the node id of the sibling after it.
void OrganizerStorage1::saveChildren(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix)
{
    PixOrganizerFolder* sub = nullptr;
    u64 itemId = 0, nodeId = 0;
    double time = 0.0;
    bool dirty = false;
    bool more = folder->childInfo(0, &sub, &itemId, &nodeId, &time, &dirty);
    for (u32 i = 0; more; ++i) {
        PixOrganizerFolder* nextSub = nullptr;
        u64 nextItem = 0, nextNode = 0;
        double nextTime = 0.0;
        bool nextDirty = false;
        bool hasNext = folder->childInfo(i + 1, &nextSub, &nextItem, &nextNode, &nextTime, &nextDirty);
        u64 next = hasNext ? nextNode : 0;
        if (sub != nullptr) {
            // A dirty next child is reason enough to write this entry, as its link may be out of
            // date. If 12 is put between 4 and 9, entry 4 has to point to 12.
            if (sub->entryDirty() || nextDirty) {
                saveFolderEntry(sub, backend, prefix, next);
                sub->clearEntryDirty();
            }
            if (sub->isDirty()) {
                saveChildren(sub, backend, prefix);
                sub->clearSubtreeDirty();
            }
        } else if (dirty || nextDirty) {
            saveOneItem(backend, prefix, nodeId, next, itemId, time, u"");
            // Clears child i alone; the flag of child i + 1 was read before and is still needed in
            // the next turn.
            folder->clearChildDirty(i);
        }
        more = hasNext;
        sub = nextSub;
        itemId = nextItem;
        nodeId = nextNode;
        time = nextTime;
        dirty = nextDirty;
    }
    // Also reached for a folder without children, where the loop does not run.
    folder->flushRemovedEntries(prefix, backend);
}

// Good for one use: startRequest() loads and reports before it returns, and both it and
// cancelRequest() delete the object, so the pointer must not be used after either.
class TreeBuilderRequest final : public PixTaskRequest, public PixOrganizerLoadSink
{
public:
    TreeBuilderRequest(PixOrganizerStorage* storage, PixOrganizerFolder* folder, PixAvCustKeyTable* backend,
                       const WChar* prefix)
        : storage_(storage), backend_(backend), prefix_(prefix), root_(folder)
    {
        // The root stays at the bottom of the stack for the whole load, so back() is valid in the
        // sink calls.
        stack_.push_back(folder);
    }

    void startRequest() override
    {
        bool loaded = storage_ != nullptr && storage_->loadFromStorage(root_, backend_, prefix_.c_str(), this);
        if (requester_ != nullptr) {
            if (loaded)
                requester_->onRequestComplete();
            else
                requester_->onRequestError(1, u"Folder load failed.");
        }
        delete this;
    }
    void cancelRequest() override { delete this; }
    void setRequester(PixRequester* requester) override { requester_ = requester; }
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"TreeBuilderRequest");
        return buffer.text();
    }

    void beginFolder(const WChar* name, u64 nodeId) override
    {
        // The parent creates the folder here but attaches it in endFolder(), after its children
        // were added.
        stack_.push_back(stack_.back()->addLoadedFolder(name, nodeId));
    }
    bool endFolder(u64) override
    {
        if (stack_.size() < 2)
            return false;
        PixOrganizerFolder* done = stack_.back();
        stack_.pop_back();
        return stack_.back()->attachLoadedFolder(done);
    }
    bool loadItem(u64 nodeId, u64 itemId, double time) override
    {
        return stack_.back()->addLoadedItem(nodeId, itemId, time);
    }

private:
    PixOrganizerStorage* storage_;
    PixAvCustKeyTable* backend_;
    // A copy, so the caller's prefix may go away. Storage, folder and backend are plain pointers
    // and must last until the request has run.
    std::u16string prefix_;
    PixOrganizerFolder* root_;
    PixRequester* requester_ = nullptr;
    std::vector<PixOrganizerFolder*> stack_;
};

class OrganizerFolderTreeBuilder1 final : public OrganizerFolderTreeBuilder, public PixOrganizerFolderTreeBuilder
{
public:
    PixOrganizerFolderTreeBuilder* builderFace() override { return this; }
    void setStorage(PixOrganizerStorage* storage) override { storage_ = storage; }
    void deleteMe() override { delete this; }
    PixTaskRequest* newRequest(PixOrganizerFolder* folder, PixAvCustKeyTable* backend, const WChar* prefix) override
    {
        // The storage is taken over at this moment, so setStorage() has to come first; with none,
        // the request reports an error.
        return new TreeBuilderRequest(storage_, folder, backend, prefix);
    }

private:
    PixOrganizerStorage* storage_ = nullptr;
};

}  // namespace

OrganizerEntry OrganizerParseEntry(const WChar* value)
{
    ZLOG(sLog, 5, u"OrganizerFolderTreeBuilder::parseAVCNode( %s )\n", value);
    OrganizerEntry entry;
    const WChar* p = value;
    entry.next = ReadNumber(p);
    SkipOne(p);
    entry.child = ReadNumber(p);
    SkipOne(p);
    entry.time = ReadTime(p);
    SkipOne(p);
    entry.name = p;
    return entry;
}

std::u16string OrganizerEntryKey(const WChar* prefix, u64 nodeId)
{
    std::u16string key = prefix;
    AppendNumber(key, nodeId);
    CutEntryText(key);
    return key;
}

std::u16string OrganizerEntryValue(u64 next, u64 child, double time, const WChar* name)
{
    std::u16string value;
    if (next != 0)
        AppendNumber(value, next);
    value += u'@';
    if (child != 0) {
        AppendNumber(value, child);
        value += u'@';
        // Large enough for %f of the largest double, which takes 309 digits before the point.
        WChar buffer[512];
        SnprintfU(buffer, 512, u"%f", time);
        value += buffer;
    } else {
        value += u'@';
    }
    value += u'@';
    value += name != nullptr ? name : u"";
    // The name stands last, so a value that is too long loses the end of its name before its
    // links.
    CutEntryText(value);
    return value;
}

// The caller owns the result and ends it with deleteMe().
OrganizerStorage* NewOrganizerStorage()
{
    return new OrganizerStorage1();
}

OrganizerFolderTreeBuilder* NewOrganizerFolderTreeBuilder()
{
    return new OrganizerFolderTreeBuilder1();
}
