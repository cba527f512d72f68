// Stored folder entries: a table of keys and values from the input is loaded as a tree, changed,
// saved and loaded again; every value also goes through the entry reader, whose name must lie
// inside the value.
#include "AvCustResourceApi/PixAvCustResource.h"
#include "Organizer/OrganizerStorage.h"
#include "Organizer/PoxOrganizerFolder.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Fills an in-memory key and value table from the input, then uses it as the backing store for
// organizer folder trees. Each value first goes through the entry parser by itself. One tree is
// then loaded from the table, altered and saved back into it, and a second tree is loaded from
// that result. Both trees share one storage and one tree builder.
class Table final : public PixAvCustKeyTable
{
public:
    struct Entry
    {
        std::u16string key, value;
        bool read = false;
    };
    int count() override { return static_cast<int>(entries.size()); }
    // The pointer leads into the entry's own string, so it holds only until setValue changes the
    // table. An index out of range gives null.
    const WChar* key(int i) override { return i >= 0 && i < count() ? entries[i].key.c_str() : nullptr; }
    const WChar* value(const WChar* k) override
    {
        Entry* e = find(k);
        return e != nullptr ? e->value.c_str() : nullptr;
    }
    // A null value erases the key, a known key is overwritten in place and a new one goes to the
    // end. Keys therefore stay unique: a key repeated in the input keeps its first position and
    // its last value.
    void setValue(const WChar* k, const WChar* v) override
    {
        // What a save writes fits the table's limits.
        if (bounded && (std::u16string(k).size() > OrganizerEntryMaxLength ||
                        (v != nullptr && std::u16string(v).size() > OrganizerEntryMaxLength)))
            std::abort();
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->key == k) {
                if (v == nullptr)
                    entries.erase(it);
                else
                    it->value = v;
                return;
            }
        if (v != nullptr)
            entries.push_back({k, v, false});
    }
    void markRead(const WChar* k, bool r) override
    {
        if (Entry* e = find(k))
            e->read = r;
    }
    bool wasRead(const WChar* k) override
    {
        Entry* e = find(k);
        return e != nullptr && e->read;
    }
    // Linear search; the result points into the vector, and an insertion or erasure can invalidate
    // it.
    Entry* find(const WChar* k)
    {
        for (Entry& e : entries)
            if (e.key == k)
                return &e;
        return nullptr;
    }
    std::vector<Entry> entries;
    // Stays false while the input fills the table, so overlong keys and values still reach the
    // parser and the loader.
    bool bounded = false;
};

PixOrganizerFolder* NewRoot(OrganizerStorage* storage, OrganizerFolderTreeBuilder* builder)
{
    PoxOrganizerFolder* root = NewOrganizerRootFolder();
    root->setStorage(storage->storageFace());
    root->setTreeBuilder(builder->builderFace());
    root->setRunMode(RunModeOperating);
    return root->folderFace();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    // Bytes as units; lines alternate key and value; a byte 0xFF stands for a high surrogate.
    Table table;
    std::u16string line, key;
    bool haveKey = false;
    // The extra pass at i == size ends the last line without reading data[size]. With "a\nb", i =
    // 1 stores the key "a" and i = 3 stores its value "b". A final key with no value line is
    // dropped.
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == '\n') {
            if (haveKey)
                table.setValue(key.c_str(), line.c_str());
            else
                key = line;
            haveKey = !haveKey;
            line.clear();
            continue;
        }
        // No other byte maps to a surrogate, so this one is always unpaired. Zero bytes are
        // skipped because the strings travel as null-terminated pointers.
        WChar c = data[i] == 0xFF ? WChar(0xD83D) : WChar(data[i]);
        if (c != 0)
            line.push_back(c);
    }
    for (Table::Entry& e : table.entries) {
        OrganizerEntry parsed = OrganizerParseEntry(e.value.c_str());
        // A name pointing at the terminator, that is an empty one, still counts as inside.
        if (parsed.name < e.value.c_str() || parsed.name > e.value.c_str() + e.value.size())
            std::abort();
    }
    OrganizerStorage* storage = NewOrganizerStorage();
    OrganizerFolderTreeBuilder* builder = NewOrganizerFolderTreeBuilder();
    builder->setStorage(storage->storageFace());
    PixOrganizerFolder* root = NewRoot(storage, builder);
    root->loadFromStorage(&table, u"g", 0);
    root->addItem(1);
    PixOrganizerFolderIterator* first = root->firstChild();
    PixOrganizerFolderIterator* last = root->lastChild();
    PixOrganizerFolder* sub = root->newFolder(last);
    if (sub != nullptr)
        sub->moveItem(first, nullptr);
    first->release();
    last->release();
    table.bounded = true;
    root->saveToStorage(&table, u"g");
    // Loaded while the first tree still exists; storage and builder are deleted only after both
    // roots are released.
    PixOrganizerFolder* again = NewRoot(storage, builder);
    again->loadFromStorage(&table, u"g", 0);
    again->release();
    root->release();
    builder->deleteMe();
    storage->deleteMe();
    return 0;
}
