// Test doubles of the Organizer's seams: key/value tables, resources (in memory with scripted
// outcomes, and file-backed), a recording menu, translator, folder user, window, transition
// manager and GUI command client.
#pragma once

#include "AvCustResourceApi/AvCustManagerFaces.h"
#include "AvCustResourceApi/PixAvCustResource.h"
#include "GuiMenuApi/PixGuiMenu.h"
#include "Gui/InertGuiMenu.h"
#include "Organizer/PixOrganizer.h"
#include "Organizer/PoxOrganizerFolder.h"
#include "Os/OsFile.h"
#include "ZamtaRequestApi/Request.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

inline std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// A key/value table in insertion order.
class MemKeyTable final : public PixAvCustKeyTable
{
public:
    struct Entry
    {
        std::u16string key;
        std::u16string value;
        // Set through markRead and kept when the value is overwritten. It goes away only with the
        // entry itself.
        bool read = false;
    };

    int count() override { return static_cast<int>(entries.size()); }
    const WChar* key(int index) override
    {
        return index >= 0 && index < count() ? entries[index].key.c_str() : nullptr;
    }
    // The pointer belongs to the entry's string, so it holds only until the table is next changed.
    // An unknown key gives null, while a key with empty text gives a pointer to an empty string.
    const WChar* value(const WChar* key) override
    {
        Entry* e = find(key);
        return e != nullptr ? e->value.c_str() : nullptr;
    }
    // One call covers insert, overwrite and delete: a null value removes the key, and removing an
    // unknown key changes nothing. An overwrite keeps the entry's position and read mark. The key
    // itself must not be null, since it is turned into a string for the lookup.
    void setValue(const WChar* key, const WChar* value) override
    {
        // Counts calls, not changes, so a null value for an unknown key counts too.
        ++writes;
        auto found = index_.find(key);
        if (found == index_.end()) {
            if (value != nullptr) {
                // The size before the push is the slot the new entry is about to take, so this
                // line has to come first.
                index_[key] = entries.size();
                entries.push_back({key, value, false});
            }
        } else if (value != nullptr) {
            entries[found->second].value = value;
        } else {
            entries.erase(entries.begin() + static_cast<long>(found->second));
            // Erasing moves each later entry down one slot, so the stored positions are stale.
            // With a, b, c in slots 0 to 2, removing b moves c from 2 to 1; without the rebuild a
            // lookup of c would point past the end.
            index_.clear();
            for (size_t i = 0; i < entries.size(); ++i)
                index_[entries[i].key] = i;
        }
    }
    void markRead(const WChar* key, bool read) override
    {
        if (Entry* e = find(key))
            e->read = read;
    }
    bool wasRead(const WChar* key) override
    {
        Entry* e = find(key);
        return e != nullptr && e->read;
    }

    // The returned pointer goes into the entries vector and is invalid after an insert or a
    // removal. Take it afresh after each change.
    Entry* find(const std::u16string& key)
    {
        auto found = index_.find(key);
        return found != index_.end() ? &entries[found->second] : nullptr;
    }
    // Passes through C strings, so text is cut at an embedded NUL character. It cannot delete,
    // because c_str() is never null.
    void set(const std::u16string& key, const std::u16string& value) { setValue(key.c_str(), value.c_str()); }
    std::string get(const std::u16string& key)
    {
        Entry* e = find(key);
        return e != nullptr ? Narrow(e->value) : std::string("<none>");
    }
    // Sorted by key and without read marks, so two tables can be compared whatever their insertion
    // order.
    std::map<std::u16string, std::u16string> asMap() const
    {
        std::map<std::u16string, std::u16string> m;
        for (const Entry& e : entries)
            m[e.key] = e.value;
        return m;
    }

    // Both containers must be emptied together. The writes count is left running.
    void clear()
    {
        entries.clear();
        index_.clear();
    }

    // Open for reading by tests and by FileResource. Adding or removing here directly would leave
    // index_ out of step, so changes to keys go through setValue.
    std::vector<Entry> entries;
    int writes = 0;

private:
    // Key to position in entries. Each key appears once, and its position is below entries.size().
    std::unordered_map<std::u16string, size_t> index_;
};

// A save request that the test ends.
class ScriptedSaveRequest final : public PixTaskRequest
{
public:
    // Both pointers refer to fields of the ScriptedResource that made the request, so that
    // resource must outlive it.
    explicit ScriptedSaveRequest(int* started, PixTaskRequest** live) : started_(started), live_(live) {}
    // Creating the request is not enough: only here does it become the live one that finishSave
    // can end. This is why saves and savesStarted can differ.
    void startRequest() override
    {
        ++*started_;
        *live_ = this;
    }
    // The request frees itself, so it must come from new and must not be touched after this call.
    // Clearing the live pointer first keeps finishSave from deleting it a second time.
    void cancelRequest() override
    {
        *live_ = nullptr;
        delete this;
    }
    void setRequester(PixRequester*) override {}
    const WChar* name(Name& buffer) override
    {
        buffer.sprintf(u"ScriptedSaveRequest");
        return buffer.text();
    }

private:
    int* started_;
    PixTaskRequest** live_;
};

// An in-memory customisation store: it loads when started, at once unless the test holds it; each
// save hands out a request that the test completes with success or failure.
class ScriptedResource final : public PixAvCustResource1, public PixAvCustResourceValues
{
public:
    // PixAvCustResource1
    void setResourceName(const WChar* n) override { name = n; }
    void setAvCustResourceUser(PixAvCustResource1User* u) override { user = u; }
    void setRunMode(int mode) override
    {
        loadMode = mode;
        // Raised before the notice, so a user that asks isLoaded from inside its ready callback
        // gets true.
        ++loads;
        // The callback runs inside setRunMode, so the user must be set beforehand. With loadAtOnce
        // false no notice goes out, and the test has to call the user itself.
        if (loadAtOnce)
            user->onAvCustResourceReady(this);
    }
    // Only notes the call. ScriptedManager holds the resource as a plain member, so the object and
    // its table stay readable for the test afterwards.
    void deleteMe() override { released = true; }
    PixAvCustResourceValues* avCustResourceValues() override { return this; }
    // Turns true once a load has been asked for, even while loadAtOnce holds the notice back.
    bool isLoaded() override { return loads > 0; }
    PixRequest* save() override
    {
        ++saves;
        // Lets a test play a save that yields no request at all. The attempt is still counted in
        // saves.
        if (!saveGivesRequest)
            return nullptr;
        return new ScriptedSaveRequest(&savesStarted, &live);
    }

    // PixAvCustResourceValues over the table; the user flag is its read mark.
    int numValues() override { return table.count(); }
    const WChar* nthKey(int index) override { return table.key(index); }
    const WChar* value(const WChar* key) override { return table.value(key); }
    // Only text values are backed by the table: the numeric getters report failure and leave the
    // output untouched, and the numeric setters drop their value.
    bool intValue(const WChar*, s64*) override { return false; }
    bool doubleValue(const WChar*, double*) override { return false; }
    void setIntValue(const WChar*, s64) override {}
    void setDoubleValue(const WChar*, double) override {}
    void setValue(const WChar* key, const WChar* text) override { table.setValue(key, text); }
    void setUserFlag(const WChar* key, u8 flag) override { table.markRead(key, flag != 0); }
    u8 userFlag(const WChar* key) override { return table.wasRead(key) ? 1 : 0; }

    // Ends the running save request.
    void finishSave(bool success)
    {
        PixTaskRequest* request = live;
        // The live pointer is cleared and the request deleted before the user hears of the result.
        // A user that starts another save from its callback then sets a fresh live pointer that
        // nothing here overwrites. Whoever holds the ended request must not use it again. The user
        // must be set, and with no live request the notice is still sent.
        live = nullptr;
        delete static_cast<ScriptedSaveRequest*>(request);
        if (success)
            user->onAvCustResourceSaveSuccess(nullptr, this);
        else
            user->onAvCustResourceSaveFailure(nullptr, this);
    }

    std::u16string name;
    PixAvCustResource1User* user = nullptr;
    MemKeyTable table;
    bool loadAtOnce = true;
    bool saveGivesRequest = true;
    int loadMode = 0;
    int loads = 0;
    int saves = 0;
    int savesStarted = 0;
    bool released = false;
    // The started request not yet finished or cancelled, else null. Starting a second one replaces
    // the pointer, so finishSave reaches only the latest.
    PixTaskRequest* live = nullptr;
};

// A manager whose stores are all the one scripted resource.
class ScriptedManager final : public PixAvCustManager, public PixAvCustInterfaces
{
public:
    // PixAvCustManager
    void setGroupManager(PixGroupManager*) override {}
    void setPullDownMenuManager(PixPullDownMenuManager*) override {}
    void setAvManClientFactory(PoxAvManClientFactory*) override {}
    void setAvatarDirectory(void*) override {}
    void setEventQueue(PiEventQueue*) override {}
    void setEnvironment(PixEnvironment*) override {}
    void setCausalityFactory(PixCausalityFactory*) override {}
    void setPilotDoid(u64) override {}
    PixAvCustInterfaces* avCustInterfaces() override { return this; }
    void setRunMode(int) override {}
    int runMode() override { return 0; }
    void deleteMe() override {}

    // PixAvCustInterfaces
    PixAvCustGroups* avCustGroups() override { return nullptr; }
    PixWobPullDownMenuProvider* pullDownMenuProvider() override { return nullptr; }
    // Hands out the address of the member each time, so successive callers share one table, one
    // user and one set of counters. The made count tells how often a store was asked for.
    PixAvCustResource1* newAvCustResource() override
    {
        ++made;
        return &resource;
    }

    ScriptedResource resource;
    int made = 0;
};

// A resource kept in a file of UTF-8 lines "key<TAB>value" below a root folder, written to a
// temporary and renamed; "\\", "\t" and "\n" are escaped.
class FileResource final : public PixAvCustResource
{
public:
    explicit FileResource(std::string root) : root_(std::move(root)) {}
    // The name doubles as the file name and is narrowed, so names that differ only in non-ASCII
    // characters map to the same file.
    void setName(const WChar* n) override { name_ = Narrow(n); }
    void setUser(PixAvCustResourceUser* u) override { user_ = u; }
    // Runs to the end before it returns: the ready notice is sent from inside this call, also when
    // the file could not be opened, in which case the table is simply empty.
    void load(int) override
    {
        // Entries from an earlier load must not survive, since addLine only adds or overwrites.
        table.clear();
        if (FILE* f = OsFileOpenBelow(root_.c_str(), name_.c_str(), "rb")) {
            std::string line;
            int c;
            while ((c = std::fgetc(f)) != EOF) {
                // A raw newline can only be a record end, because save escapes those inside keys
                // and values. Bytes after the last newline are not added, so an unterminated last
                // line is dropped.
                if (c == '\n') {
                    addLine(line);
                    line.clear();
                } else {
                    line.push_back(static_cast<char>(c));
                }
            }
            std::fclose(f);
        }
        if (user_ != nullptr)
            user_->onAvCustResourceReady();
    }
    PixAvCustKeyTable* keyTable() override { return &table; }
    PixTaskRequest* save() override
    {
        // Writing goes to a sibling file first, so the file under the real name keeps its old
        // content until the rename. Null is returned when the temporary cannot be opened, and
        // saved then stays as it was.
        std::string tmp = name_ + ".tmp";
        FILE* f = OsFileOpenBelow(root_.c_str(), tmp.c_str(), "wb");
        if (f == nullptr)
            return nullptr;
        std::string out;
        // Entries are written in table order, so a later load restores the same order. Read marks
        // are not stored.
        for (const MemKeyTable::Entry& e : table.entries) {
            out += Escape(ToUtf8(e.key));
            out += '\t';
            out += Escape(ToUtf8(e.value));
            out += '\n';
        }
        bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
        // fclose stands first so that it runs even after a short write; the other way round, &&
        // would skip it and leak the handle. It also reports errors from flushing buffered data,
        // and the rename happens only if both steps succeeded.
        ok = std::fclose(f) == 0 && ok;
        if (ok)
            ok = OsFileRenameBelow(root_.c_str(), tmp.c_str(), name_.c_str()) == 0;
        ++saved;
        return PixTaskRequest::null();
    }
    void release() override {}

    // Turns UTF-16 into UTF-8, one to four bytes per character. For example U+00E9 becomes C3 A9:
    // 0xE9 >> 6 is 3, giving 0xC3, and the low six bits 0x29 give 0xA9.
    static std::string ToUtf8(const std::u16string& s)
    {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            char32_t c = s[i];
            // Joins a high and a low surrogate into one code point, and ++i consumes the second
            // unit. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98
            // 80. A lone surrogate fails the test and is written as three bytes, which FromUtf8
            // turns back into the same unit.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
                c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
            if (c < 0x80) {
                out.push_back(static_cast<char>(c));
            } else if (c < 0x800) {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                out.push_back(static_cast<char>(0xE0 | (c >> 12)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            } else {
                out.push_back(static_cast<char>(0xF0 | (c >> 18)));
                out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
        }
        return out;
    }
    // The inverse of ToUtf8, meant for its output: the lead byte alone decides the length, and
    // continuation bytes are not checked. A sequence cut off by the end of the string stops early
    // instead of reading past it.
    static std::u16string FromUtf8(const std::string& s)
    {
        std::u16string out;
        for (size_t i = 0; i < s.size();) {
            unsigned char b = static_cast<unsigned char>(s[i]);
            char32_t c;
            int more;
            if (b < 0x80) {
                c = b;
                more = 0;
            } else if ((b & 0xE0) == 0xC0) {
                c = b & 0x1F;
                more = 1;
            } else if ((b & 0xF0) == 0xE0) {
                c = b & 0x0F;
                more = 2;
            } else {
                c = b & 0x07;
                more = 3;
            }
            ++i;
            for (int k = 0; k < more && i < s.size(); ++k, ++i)
                c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
            if (c >= 0x10000) {
                // Splits a code point beyond 16 bits into a surrogate pair. 0x1F600 less 0x10000
                // is 0xF600; its upper bits 0x3D give D83D and its low ten bits 0x200 give DE00.
                c -= 0x10000;
                out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
                out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
            } else {
                out.push_back(static_cast<char16_t>(c));
            }
        }
        return out;
    }

    MemKeyTable table;
    int saved = 0;

private:
    // Works on UTF-8 bytes, where the three escaped characters never occur inside a multi-byte
    // sequence. Afterwards the text holds no raw tab or newline, which is what lets load split
    // lines and addLine split at the first tab.
    static std::string Escape(const std::string& s)
    {
        std::string out;
        for (char c : s) {
            if (c == '\\')
                out += "\\\\";
            else if (c == '\t')
                out += "\\t";
            else if (c == '\n')
                out += "\\n";
            else
                out.push_back(c);
        }
        return out;
    }
    static std::string Unescape(const std::string& s)
    {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\\' && i + 1 < s.size()) {
                char n = s[++i];
                // Any character other than t or n stands for itself, which also turns a doubled
                // backslash into one. Consuming both characters together matters: backslash,
                // backslash, t yields a backslash and a t, not a tab.
                out.push_back(n == 't' ? '\t' : n == 'n' ? '\n' : n);
            } else {
                out.push_back(s[i]);
            }
        }
        return out;
    }
    void addLine(const std::string& line)
    {
        // The split must come before unescaping, or a tab inside the key would be taken for the
        // separator. Lines without a tab are skipped. If a key occurs twice, the later value wins
        // at the earlier position.
        size_t tab = line.find('\t');
        if (tab == std::string::npos)
            return;
        table.set(FromUtf8(Unescape(line.substr(0, tab))), FromUtf8(Unescape(line.substr(tab + 1))));
    }

    std::string root_;
    std::string name_;
    PixAvCustResourceUser* user_ = nullptr;
};

// A menu that records its calls as "call(args)" lines; submenus record into the same list.
class RecordingMenu final : public InertGuiMenu
{
public:
    // Without a log the menu records into its own list, and log_ then points into this object, so
    // it must stay at its address. A log passed in must outlive the menu.
    explicit RecordingMenu(std::vector<std::string>* log = nullptr, std::string tag = "m")
        : log_(log != nullptr ? log : &own_), tag_(std::move(tag))
    {
    }
    void addGuiMenuUser(PixGuiMenuUser* user) override
    {
        users.push_back(user);
        put("addGuiMenuUser()");
    }
    // Returns 0 when the user was found and 1 when not. Only the first match goes, so a user added
    // twice needs two removals.
    int removeGuiMenuUser(PixGuiMenuUser* user) override
    {
        put("removeGuiMenuUser()");
        for (auto it = users.begin(); it != users.end(); ++it)
            if (*it == user) {
                users.erase(it);
                return 0;
            }
        return 1;
    }
    void setEmptyText(const StringId& text) override { put("setEmptyText(" + Narrow(text.chars() ? text.chars() : u"") + ")"); }
    void setMaxClientSize(int w, int h) override
    {
        put("setMaxClientSize(" + std::to_string(w) + "," + std::to_string(h) + ")");
    }
    u32 addChoice(const WChar* text, int, int) override
    {
        // Ids start at 1 in each menu, which leaves 0 free to mean no entry in nthWidget and the
        // front in reorderWidgetRelative. Submenus number their own entries from 1 again; the tag
        // tells the lines apart.
        u32 id = nextId_++;
        order.push_back(id);
        texts[id] = Narrow(text);
        put("addChoice(" + Narrow(text) + ")=" + std::to_string(id));
        return id;
    }
    PixGuiMenu* addSubmenu(const WChar* text, u32& entryId, bool, int, int, int) override
    {
        entryId = nextId_++;
        order.push_back(entryId);
        texts[entryId] = Narrow(text);
        put("addSubmenu(" + Narrow(text) + ")=" + std::to_string(entryId));
        // The submenu shares the log, so calls across the tree appear in one sequence. Its tag
        // appends the entry id: under "m", entry 2 records as "m.2:...". This menu owns the
        // submenu, and the returned pointer is borrowed.
        submenus[entryId] = std::make_unique<RecordingMenu>(log_, tag_ + "." + std::to_string(entryId));
        return submenus[entryId].get();
    }
    void setWidgetText(u32 id, const WChar* text) override
    {
        texts[id] = Narrow(text);
        put("setWidgetText(" + std::to_string(id) + "," + Narrow(text) + ")");
    }
    void setWidgetAppData(u32 id, void* data) override { appData[id] = data; }
    void* widgetAppData(u32 id) override { return appData.count(id) ? appData[id] : nullptr; }
    void setTextGrayedOut(u32, bool) override {}
    int numWidgets() override { return static_cast<int>(order.size()); }
    u32 nthWidget(int index) override
    {
        return index >= 0 && index < numWidgets() ? order[index] : 0;
    }
    // Only the order list forgets the entry. Its text, app data and submenu remain, so a submenu
    // pointer handed out earlier stays valid until the menu is destroyed.
    void removeWidget(u32 id) override
    {
        put("removeWidget(" + std::to_string(id) + ")");
        for (auto it = order.begin(); it != order.end(); ++it)
            if (*it == id) {
                order.erase(it);
                break;
            }
    }
    // Moves id to just behind after: with order 1, 2, 3, a call with (3, 1) gives 1, 3, 2. If
    // after is 0 or not in the list, the entry goes to the front.
    void reorderWidgetRelative(u32 id, u32 after) override
    {
        put("reorderWidgetRelative(" + std::to_string(id) + "," + std::to_string(after) + ")");
        for (auto it = order.begin(); it != order.end(); ++it)
            if (*it == id) {
                order.erase(it);
                break;
            }
        // Found only after the erase, because erasing from a vector shifts elements and
        // invalidates iterators.
        auto pos = order.begin();
        if (after != 0)
            for (auto it = order.begin(); it != order.end(); ++it)
                if (*it == after) {
                    pos = it + 1;
                    break;
                }
        order.insert(pos, id);
    }
    // The entry texts in menu order.
    std::string entries()
    {
        std::string out;
        for (u32 id : order)
            out += (out.empty() ? "" : "|") + texts[id];
        return out;
    }
    // Places a choice right after another, as a menu-entry maker would.
    u32 addChoiceAfter(const WChar* text, u32 after)
    {
        u32 id = addChoice(text, 0, 0);
        reorderWidgetRelative(id, after);
        return id;
    }
    std::vector<std::string>& log() { return *log_; }

    std::vector<PixGuiMenuUser*> users;
    std::vector<u32> order;
    std::map<u32, std::string> texts;
    std::map<u32, void*> appData;
    std::map<u32, std::unique_ptr<RecordingMenu>> submenus;

private:
    void put(const std::string& line) { log_->push_back(tag_ + ":" + line); }
    std::vector<std::string> own_;
    std::vector<std::string>* log_;
    std::string tag_;
    u32 nextId_ = 1;
};

// A translator whose item entries read "item<id>" and which records its calls.
class RecordingTranslator final : public PixOrganizerFolderTranslator
{
public:
    void itemChosen(u64 id) override { calls.push_back("itemChosen(" + std::to_string(id) + ")"); }
    void itemSubmenuOpening(u64 id, PixGuiMenu*, PixGuiMenu*, u32 entryId) override
    {
        calls.push_back("itemSubmenuOpening(" + std::to_string(id) + "," + std::to_string(entryId) + ")");
    }
    void beginMenuItems(PixOrganizerFolder* folder, PixGuiMenu*) override
    {
        calls.push_back("beginMenuItems(" + Narrow(folder->name()) + ")");
    }
    u32 addMenuEntry(u64 id, PixGuiMenu* menu, u32 after) override
    {
        std::u16string text = u"item";
        for (char c : std::to_string(id))
            text.push_back(static_cast<char16_t>(c));
        // The cast is unchecked, so the menu passed in must be a RecordingMenu. The entry shows up
        // in that menu's log, not in calls; id 42 is added as "item42".
        return static_cast<RecordingMenu*>(menu)->addChoiceAfter(text.c_str(), after);
    }
    void endMenuItems(PixOrganizerFolder* folder, PixGuiMenu*) override
    {
        calls.push_back("endMenuItems(" + Narrow(folder->name()) + ")");
    }
    void menuOpened(PixOrganizerFolder* folder, PixGuiMenu*) override
    {
        calls.push_back("menuOpened(" + Narrow(folder->name()) + ")");
    }
    void menuDetached(PixOrganizerFolder* folder, PixGuiMenu*) override
    {
        calls.push_back("menuDetached(" + Narrow(folder->name()) + ")");
    }
    std::vector<std::string> calls;
};

// Records the notices of a folder; a move seen twice with one sequence counts once.
class RecordingFolderUser final : public PixOrganizerFolderUser
{
public:
    void itemAdded(PixOrganizerFolderIterator* at, bool visible) override
    {
        calls.push_back("added(" + std::to_string(at->itemId()) + "," + (visible ? "1" : "0") + ")");
    }
    void itemMoved(PixOrganizerFolderIterator*, PixOrganizerFolderIterator* to, u32 sequence) override
    {
        // Counts every notice, repeats included, while calls gets one line per run of equal
        // sequences. Sequences 5, 5, 6 give three notices and two lines.
        ++movedNotices;
        // The flag is needed because lastSequence starts at 0, and a first move with sequence 0
        // would otherwise pass for a repeat.
        if (haveSequence && sequence == lastSequence)
            return;
        haveSequence = true;
        lastSequence = sequence;
        calls.push_back("moved(" + std::to_string(to->itemId()) + ")");
    }
    void itemRemoved(PixOrganizerFolderIterator* at) override
    {
        calls.push_back("removed(" + std::to_string(at->itemId()) + ")");
    }
    void itemChanged(PixOrganizerFolderIterator*) override { calls.push_back("changed"); }
    void folderDestroyed(PixOrganizerFolder*) override { calls.push_back("destroyed"); }

    std::vector<std::string> calls;
    int movedNotices = 0;
    bool haveSequence = false;
    u32 lastSequence = 0;
};

// Requests are only noted and do not alter state, so a test plays the actual change by assigning
// state itself.
class RecordingTransition final : public PixOutZamtaTransitionManager
{
public:
    u32 outZamtaClientState() override { return state; }
    void requestSetOutZamtaClientState(u32 s) override { requests.push_back(s); }
    bool clientIdle() override { return false; }
    u32 state = OutZamtaClientStateNull;
    std::vector<u32> requests;
};

// Writes to a log owned by the test, so the record can still be read after the window is gone.
class RecordingWindow final : public PixOrganizerWindow
{
public:
    explicit RecordingWindow(std::vector<std::string>* log) : log_(log) {}
    void show(int kind) override
    {
        shown = true;
        this->kind = kind;
        log_->push_back("show(" + std::to_string(kind) + ")");
    }
    bool isShown() override { return shown; }
    int shownKind() override { return kind; }
    void removeAllRootFolders() override { log_->push_back("removeAllRootFolders()"); }
    // Ends the object's life, so the window must be created with new and no pointer to it may be
    // used afterwards. The log line has to be written before the delete.
    void release() override
    {
        log_->push_back("release()");
        delete this;
    }
    bool shown = false;
    int kind = 0;

private:
    std::vector<std::string>* log_;
};

// The two lists run in parallel: the handler at an index belongs to the command at the same index.
// Registering a command again appends another pair, and the handlers are not owned.
class RecordingCommandClient final : public PixGuiCommandClient
{
public:
    void addGuiCommandHandler(const StringId& command, PixGuiCommandHandler* handler) override
    {
        commands.push_back(Narrow(command.chars()));
        handlers.push_back(handler);
    }
    std::vector<std::string> commands;
    std::vector<PixGuiCommandHandler*> handlers;
};
