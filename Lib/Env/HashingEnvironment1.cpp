// The environment store: one hash table of variable records keyed by interned name, each with
// its list of watches; the environment file reader and writer; the dump service.
#include "Env/PixEnvDumpService.h"
#include "Env/PoxHashingEnvironment.h"

#include "Fid/Fid.h"
#include "LogApi/Log.h"
#include "Os/OsLocalFile.h"
#include "UnicodeApi/StdlibU.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaProcessApi/LocalPath.h"
#include "ZamtaCore/SimpleHashTableStringIdPolicyType.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

static LogFacilityHandle sLog(u"Env");

namespace {

// The environment file, relative to the current folder.
constexpr const char* EnvFileName = "resources/envtestfile.txt";

constexpr unsigned VariableBuckets = 512;
constexpr unsigned QueryBuckets = 256;
constexpr unsigned WatchBuckets = 64;

// Longest line of the environment file; the rest of a longer line is dropped.
constexpr size_t EnvFileLineMax = 1023;
// Longest keyword and value of a line.
constexpr size_t EnvFileFieldMax = 199;
// Longest name or string value written to the environment file.
constexpr size_t EnvFileTextMax = 255;
// Number cells of the dump tables.
constexpr size_t DumpCellSize = 24;

}  // namespace

enum class EnvKind : u8
{
    // The record exists, because its name was watched or copied by clone, but no value was set.
    // The getters treat it like a missing variable.
    Unassigned,
    Integer,
    Double,
    String,
    Pointer,
};

// One variable. The pointer has its own field, so that every pointer value can be stored.
struct EnvValue
{
    EnvKind kind = EnvKind::Unassigned;
    void* pointer = nullptr;
    // A numeric set fills both number fields, so integerVariable and doubleVariable can each
    // return their field without converting on every read.
    double doubleValue = 0.0;
    u64 integerValue = 0;
    StringId stringValue;
    VarWatcher* watchers = nullptr;  // newest first
};

using VarTable = SimpleHashTable<StringId, EnvValue, SimpleHashTableStringIdPolicyType>;
using VarEntry = VarTable::Entry;

// One watch; its address is the watch id.
struct VarWatcher
{
    // watchVariable fills this struct by position, so a change in the order of the fields must be
    // made there too.
    VarWatcher* next;
    // Leads cancelWatch to the list that holds the node. It may be followed only while the node is
    // in liveWatches_, because clearRecords drops the record and can leave the node for later.
    VarEntry* record;
    // Null once the watch was cancelled while watchers were being told; the node is unlinked
    // and freed when the telling is over.
    PixEnvVariableWatcher* watcher;
    // Chain of nodes whose record went away while watchers were being told.
    VarWatcher* nextReleased;
};

namespace {

// Reads of one name, counted by the type asked for. String reads have no counter, and
// stringVariable does not count.
struct QueryCounts
{
    int integerQueries;
    int doubleQueries;
    int pointerQueries;
};
using QueryTable = SimpleHashTable<StringId, QueryCounts, SimpleHashTableStringIdPolicyType>;

// Hashes and compares the address alone. An id can therefore be looked up without reading the
// memory it points to, which may already be freed.
struct WatchIdPolicy
{
    static u32 hash(VarWatcher* const& id) { return PointerHash(id); }
    static bool keyMatch(VarWatcher* const& a, VarWatcher* const& b) { return a == b; }
};
using WatchSet = SimpleHashTable<VarWatcher*, char, WatchIdPolicy>;

// Keeps the store's domain pushed; pops by token, so the store may be gone by then.
class DomainScope
{
public:
    explicit DomainScope(const void* object) : token_(FidPushEntryInner(object)) {}
    ~DomainScope() { FidPopEntry(token_); }
    DomainScope(const DomainScope&) = delete;
    DomainScope& operator=(const DomainScope&) = delete;

private:
    void* token_;
};

// The two number kinds may replace each other; any other change of kind needs override. An Integer
// variable accepts a Double, but a String variable refuses both.
bool KindsCompatible(EnvKind stored, EnvKind given)
{
    switch (given) {
    case EnvKind::Integer:
    case EnvKind::Double:
        return stored == EnvKind::Integer || stored == EnvKind::Double;
    default:
        return stored == given;
    }
}

// A double truncated toward zero. Values outside the signed and unsigned 64-bit ranges, and NaN,
// give 0x8000000000000000 (the processor's answer for an unrepresentable conversion).
u64 TruncateToInteger(double v)
{
    // The upper bound is 2^63 and is excluded, because the largest signed value is one less and a
    // cast beyond the range is undefined. For example, -2.7 becomes -2, stored as
    // 0xFFFFFFFFFFFFFFFE.
    if (v >= -9223372036854775808.0 && v < 9223372036854775808.0)
        return static_cast<u64>(static_cast<s64>(v));
    // From 2^63 up to 2^64 only the unsigned type can hold the number. NaN fails every comparison
    // and so reaches the last return.
    if (v >= 9223372036854775808.0 && v < 18446744073709551616.0)
        return static_cast<u64>(v);
    return 0x8000000000000000ull;
}

bool IsSpace(char c)
{
    // A fixed set, so the parser does not depend on the locale and has no trouble with negative
    // char values.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

// Splits "keyword: value": a keyword of up to 199 characters other than colon, blank, tab and
// line ends, a colon, optional whitespace, and a value of 1 to 199 characters other than line
// ends (characters beyond the 199th are ignored).
bool SplitKeywordValue(std::string_view text, std::string_view* keyword, std::string_view* value)
{
    size_t i = 0;
    while (i < text.size() && i < EnvFileFieldMax && text[i] != ':' && text[i] != ' ' && text[i] != '\t' &&
           text[i] != '\n' && text[i] != '\r')
        ++i;
    // A keyword of 200 characters fails here: the loop stops at index 199, where there is no colon
    // yet. A line without any colon, such as "END", also fails, and loadLine relies on that.
    if (i == 0 || i >= text.size() || text[i] != ':')
        return false;
    *keyword = text.substr(0, i);
    ++i;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    const size_t start = i;
    // Stopping at a carriage return makes files with CRLF line ends work: "Value: 12\r" gives
    // "12". Blanks at the end stay in the value, and the number parsers trim them themselves.
    while (i < text.size() && i - start < EnvFileFieldMax && text[i] != '\n' && text[i] != '\r')
        ++i;
    if (i == start)
        return false;
    *value = text.substr(start, i - start);
    return true;
}

std::string_view TrimTrailingSpace(std::string_view text)
{
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// An unsigned 64-bit number with automatic base ("0x" hexadecimal, a leading "0" octal, else
// decimal), optionally signed (a minus negates modulo 2^64) and followed by whitespace.
bool ParseInteger(std::string_view text, u64* out)
{
    text = TrimTrailingSpace(text);
    bool negative = false;
    // from_chars takes no sign for an unsigned type and no "0x" prefix, so both are removed by
    // hand first.
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // The size tests keep a lone "0" decimal. "0x10" gives 16 and "010" gives 8, while "0x" alone
    // is taken as octal "x" and refused.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '0') {
        base = 8;
        text.remove_prefix(1);
    }
    if (text.empty())
        return false;
    u64 v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    // The whole text has to be used up, so "12abc" is refused, and so is a number above 2^64 - 1,
    // which from_chars reports as an error.
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    *out = negative ? 0 - v : v;
    return true;
}

// A decimal floating-point number, optionally followed by whitespace; independent of the locale.
bool ParseDouble(std::string_view text, double* out)
{
    text = TrimTrailingSpace(text);
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    *out = v;
    return true;
}

// 8-bit text of the file widened unit by unit.
StringId WidenToStringId(std::string_view text)
{
    std::u16string wide;
    wide.reserve(text.size());
    for (char c : text)
        wide.push_back(static_cast<unsigned char>(c));
    return GetStringId(wide.c_str(), static_cast<int>(wide.size()));
}

// Text for the environment file: characters 32 to 127 stay, every other becomes '?'; at most
// 255 characters.
std::string ToFileText(const WChar* text)
{
    std::string out;
    if (!text)
        return out;
    for (; *text && out.size() < EnvFileTextMax; ++text)
        out.push_back(*text >= 32 && *text <= 127 ? static_cast<char>(*text) : '?');
    return out;
}

// "%g" in the C locale.
std::string FormatG(double v)
{
    char buf[DumpCellSize];
    // Six significant digits are kept, so 1234567.0 gives "1.23457e+06". The longest such text is
    // far shorter than the buffer.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

void WriteFileHeader(std::FILE* f, const char* path)
{
    std::fprintf(f, "# Environment dump file: %s.\n", path);
    std::fputs("# Any empty line or line starting with a hash (#) is ignored.\n"
               "# The hashed lines in this file are for debugging purposes and\n"
               "# can be removed if you want to.\n"
               "# Note that a variable definition MUST be split in three lines:\n"
               "# Variable: {name}\n"
               "# Type: {Integer|Double|String}\n"
               "# Value: {number|word}\n"
               "\n",
               f);
}

const StringId& EnvSelfDumpServiceName()
{
    // Made on the first call, so the name does not depend on the order in which static objects are
    // initialised.
    static const StringId name(u"envSelfDumpService");
    return name;
}

}  // namespace

// Setters run through assign, which checks for a command, finds or adds the record, stores the
// value and then tells the watchers. Getters go through find and its two caches. The lifetime of
// records and watches is the delicate part: while telling_ is above 0 no watch node may be freed,
// and whatever empties variables_ must also clear lookaside_.
class HashingEnvironment1 final : public PoxHashingEnvironment, public PixEnvironment, public PixEnvDumpService
{
public:
    HashingEnvironment1();
    ~HashingEnvironment1() override;
    HashingEnvironment1(const HashingEnvironment1&) = delete;
    HashingEnvironment1& operator=(const HashingEnvironment1&) = delete;

    // Made Operating, seeded from the environment file, with the dump service published.
    static HashingEnvironment1* Make();

    // RunModeMixIn
    void startOperating() override;
    void stopOperating() override;
    void clearConfiguredState() override;
    void releaseResources() override;

    // PoxHashingEnvironment
    PixEnvironment* environment() override { return this; }
    void doSaveCmd() override;
    void doLoadCmd() override;
    PoxHashingEnvironment* clone() override;

    // PixEnvironment
    void setVariable(const StringId& name, void* value, bool override) override;
    void* variable(const StringId& name, void* defaultValue) override;
    u64 integerVariable(const StringId& name, u64 defaultValue) override;
    void setIntegerVariable(const StringId& name, u64 value, bool override) override;
    double doubleVariable(const StringId& name, double defaultValue) override;
    void setDoubleVariable(const StringId& name, double value, bool override) override;
    StringId stringVariable(const StringId& name, const StringId& defaultValue) override;
    void setStringVariable(const StringId& name, const StringId& value, bool override) override;
    EnvVarPresence variablePresence(const StringId& name) override;
    EnvWatchId watchVariable(const StringId& name, PixEnvVariableWatcher* watcher) override;
    void cancelWatch(EnvWatchId id) override;

    // PixEnvDumpService
    void dumpIntegers(PixEnvDumpWriter* writer) override;
    void dumpDoubles(PixEnvDumpWriter* writer) override;
    void dumpStrings(PixEnvDumpWriter* writer) override;
    void dumpVariables(PixEnvDumpWriter* writer) override;
    void dumpWatchers(PixEnvDumpWriter* writer) override;
    void dumpQueries(PixEnvDumpWriter* writer) override;
    bool queryTracking() override { return queryTracking_; }
    void setQueryTracking(bool on) override;

private:
    // The number reads that query tracking tells apart, and pointer reads.
    enum class Query
    {
        Integer,
        Double,
        Pointer,
    };

    template <class Fn>
    void forEachRecord(Fn&& fn)
    {
        const unsigned buckets = variables_.helper().buckets();
        for (unsigned b = 0; b < buckets; ++b) {
            // The step to the next member reads e after fn has run, so fn must not remove the
            // record. clearRecords therefore frees only the watches inside its loop and empties
            // the table afterwards.
            for (VarEntry* e = variables_.nthBucketFirstMember(b); e; e = variables_.nextMember(e))
                fn(e);
        }
    }

    // True when name is one of the two commands (which then ran).
    bool runCommand(const StringId& name);
    VarEntry* find(const StringId& name);
    VarEntry* findOrAdd(const StringId& name);
    // The record a setter of the given kind may write, or null (logged) when it refuses.
    VarEntry* acceptingRecord(const StringId& name, EnvKind kind, bool override, const WChar* refusal);
    template <class Tell>
    void tellWatchers(VarEntry* e, Tell&& tell);
    template <class Tell>
    void assign(const StringId& name, bool override, EnvKind kind, const WChar* refusal, void* pointer, u64 integer,
                double number, const StringId& string, Tell&& tell);
    void countQuery(const StringId& name, Query query);

    void releaseWatch(VarWatcher* w);
    void releaseCancelledWatches();
    void clearRecords();
    void setCommandNames();

    bool loadEnvFile(const char* name);
    bool saveEnvFile(const char* name);
    // Reads one line of the environment file; false when it ends the file.
    bool loadLine(std::string_view line, int lineNumber, std::string* varName, EnvKind* type, int* variables);

    // Records recently found, by the address of their interned name: a record keeps its name
    // interned, so the address names it for as long as the record lives.
    static unsigned LookasideSlot(const WChar* chars)
    {
        // Low address bits vary little, so they are shifted out and higher ones mixed in. Address
        // 0x12340 gives 0x1234 ^ 0x12 = 0x1226, and the mask leaves slot 38. The mask works only
        // while LookasideSlots is a power of two.
        const auto bits = reinterpret_cast<uintptr_t>(chars);
        return static_cast<unsigned>((bits >> 4) ^ (bits >> 12)) & (LookasideSlots - 1);
    }
    static constexpr unsigned LookasideSlots = 512;

    VarTable variables_;
    // Holds plain pointers into variables_, so it relies on entries keeping their address while
    // others are added.
    VarEntry* lookaside_[LookasideSlots] = {};
    // Names recently looked up in vain, in the same slots: a name is held here only while it has
    // no record (adding its record clears its slot), so a name read often but never set is not
    // hashed again on every read.
    StringId missing_[LookasideSlots];
    StringId loadCmdName_;
    StringId saveCmdName_;
    bool queryTracking_ = false;
    QueryTable* queries_ = nullptr;
    // The watches that may still be cancelled. An id that is not in here is refused before it is
    // dereferenced.
    WatchSet liveWatches_;
    int telling_ = 0;                   // depth of watcher notifications in progress
    bool cancelledPending_ = false;     // a watch was cancelled while telling
    VarWatcher* released_ = nullptr;    // nodes to free when the telling is over
    // True while the environment file is read; runCommand then swallows the load and save
    // commands.
    bool loading_ = false;
};

HashingEnvironment1::HashingEnvironment1() : variables_(VariableBuckets), liveWatches_(WatchBuckets)
{
    setCommandNames();
}

HashingEnvironment1::~HashingEnvironment1()
{
    // The watch nodes are not owned by the table, so they have to be freed before it goes.
    clearRecords();
    delete queries_;
}

HashingEnvironment1* HashingEnvironment1::Make()
{
    HashingEnvironment1* env = ZAMTA_NEW_TAG("HashingEnvironment1", SystemNew, false) HashingEnvironment1;
    // The store must be operating before the file is loaded, because loading sets variables
    // through the normal setters. A file that can't be read is only logged, and the store is still
    // returned.
    env->setRunMode(RunModeOperating);
    env->doLoadCmd();
    // The pointer is kept as void*, so it must be converted to the service interface first. With
    // several base classes that address can differ from the address of the whole object.
    env->setVariable(EnvSelfDumpServiceName(), static_cast<PixEnvDumpService*>(env), false);
    return env;
}

void HashingEnvironment1::setCommandNames()
{
    loadCmdName_ = GetStringId(u"ENV_LOAD");
    saveCmdName_ = GetStringId(u"ENV_SAVE");
}

// --- Run modes --------------------------------------------------------------------------------

void HashingEnvironment1::startOperating()
{
    // The table is made with its operating size; an emptied table keeps it.
    if (variables_.helper().buckets() != VariableBuckets && variables_.members() == 0)
        variables_.setBuckets(VariableBuckets);
}

void HashingEnvironment1::stopOperating()
{
    // Turning tracking off also drops the counts collected so far.
    setQueryTracking(false);
    clearRecords();
}

void HashingEnvironment1::clearConfiguredState()
{
    // Brings back the names that releaseResources set to null, so the two commands work again.
    setCommandNames();
    setQueryTracking(false);
}

void HashingEnvironment1::releaseResources()
{
    clearRecords();
    // With null command names no variable triggers a load or save, because runCommand turns away
    // null names before it compares.
    loadCmdName_ = StringIdNull;
    saveCmdName_ = StringIdNull;
}

// --- Records and watches ------------------------------------------------------------------------

VarEntry* HashingEnvironment1::find(const StringId& name)
{
    if (name.isNull())
        return nullptr;
    const unsigned at = LookasideSlot(name.chars());
    VarEntry*& slot = lookaside_[at];
    // Different names can share a slot, so the key decides. A collision costs no more than another
    // search of the table.
    if (slot && slot->key == name)
        return slot;
    // An empty slot holds the null name, which can't match because null names were turned away
    // above.
    if (missing_[at] == name)
        return nullptr;
    VarEntry* e = variables_.find(name);
    // Both outcomes are remembered. A name that is noted as missing must leave missing_ as soon as
    // it gets a record, or find would go on denying it.
    if (e)
        slot = e;
    else
        missing_[at] = name;
    return e;
}

VarEntry* HashingEnvironment1::findOrAdd(const StringId& name)
{
    if (VarEntry* e = find(name))
        return e;
    // The new record starts as Unassigned, so a first set of any kind is accepted.
    VarEntry* e = variables_.add(name, EnvValue{});
    const unsigned at = LookasideSlot(name.chars());
    lookaside_[at] = e;
    // find has just noted this name as missing in this slot; without the reset the lookup would
    // depend on lookaside_ still holding the record.
    missing_[at] = StringIdNull;
    return e;
}

void HashingEnvironment1::releaseWatch(VarWatcher* w)
{
    if (telling_) {
        // A notification may still walk this node: free it when the telling is over.
        w->watcher = nullptr;
        // A separate link is used because tellWatchers may still need next to continue from this
        // node.
        w->nextReleased = released_;
        released_ = w;
    } else {
        delete w;
    }
}

void HashingEnvironment1::releaseCancelledWatches()
{
    // These nodes belong to no list any more, since their records are gone. The cancelled nodes
    // handled further down still hang in the list of a living record.
    while (released_) {
        VarWatcher* next = released_->nextReleased;
        delete released_;
        released_ = next;
    }
    // The walk over the whole table is spared unless a watch was really cancelled during the
    // telling.
    if (!cancelledPending_)
        return;
    cancelledPending_ = false;
    forEachRecord([](VarEntry* e) {
        // link is the address of the pointer that leads to the current node, so the first node and
        // later ones are unlinked in the same way. It moves on only past nodes that stay.
        VarWatcher** link = &e->value.watchers;
        while (VarWatcher* w = *link) {
            if (w->watcher) {
                link = &w->next;
            } else {
                *link = w->next;
                delete w;
            }
        }
    });
}

void HashingEnvironment1::clearRecords()
{
    forEachRecord([this](VarEntry* e) {
        for (VarWatcher* w = e->value.watchers; w;) {
            VarWatcher* next = w->next;
            // For a node cancelled earlier in the same telling there is nothing left to remove. It
            // still goes to releaseWatch here, and because the list is emptied below it is not
            // freed a second time.
            liveWatches_.remove(w);
            releaseWatch(w);
            w = next;
        }
        e->value.watchers = nullptr;
    });
    variables_.removeAllMembers();
    // These pointers would now lead to removed records. missing_ can stay as it is, because
    // emptying the table gives no name a record.
    std::memset(lookaside_, 0, sizeof lookaside_);
}

template <class Tell>
void HashingEnvironment1::tellWatchers(VarEntry* e, Tell&& tell)
{
    if (!e->value.watchers)
        return;
    // A watcher may release the store, cancel watches or empty the store while it is told.
    lockMe();
    // A watcher may set variables itself, so notifications nest. Nodes are kept until the
    // outermost one ends.
    ++telling_;
    for (VarWatcher* w = e->value.watchers; w;) {
        // Every node stays allocated during the telling, so next remains valid whatever the
        // watcher does. If the watcher cancels the next watch, that node is skipped by the null
        // check. A watch added meanwhile goes to the head of the list and is not told this time.
        VarWatcher* next = w->next;
        if (w->watcher)
            tell(w->watcher);
        w = next;
    }
    // e may be gone by now if a watcher emptied the store, so it is not used after the loop.
    if (--telling_ == 0)
        releaseCancelledWatches();
    // This may drop the last hold on the store, so no member may be touched after it.
    unlockMe();
}

EnvWatchId HashingEnvironment1::watchVariable(const StringId& name, PixEnvVariableWatcher* watcher)
{
    DomainScope scope(this);
    if (name.isNull() || name.chars()[0] == 0 || !watcher) {
        ZLOG(sLog, 2, u"HashingEnvironment1::watchVariable: error, watch without a name or a watcher\n");
        return nullptr;
    }
    // Watching a name that has no value yet makes an Unassigned record for it, which
    // variablePresence still reports as unset.
    VarEntry* e = findOrAdd(name);
    VarWatcher* w = ZAMTA_NEW_TAG("VarWatcher", SystemNew, false) VarWatcher{e->value.watchers, e, watcher, nullptr};
    // The new watch becomes the head, so the newest watcher is told first.
    e->value.watchers = w;
    liveWatches_.add(w, 0);
    return w;
}

void HashingEnvironment1::cancelWatch(EnvWatchId id)
{
    DomainScope scope(this);
    if (!id)
        return;
    // This check comes before any use of id, because after clearRecords the id or its record may
    // no longer exist. A second cancel of the same watch also ends here.
    if (!liveWatches_.remove(id)) {
        ZLOG(sLog, 2, u"HashingEnvironment1::cancelWatch: error, not a watch of this environment\n");
        return;
    }
    if (telling_) {
        // The node keeps its place in the list, because a walk may be standing on it. From now on
        // it is not told, and releaseCancelledWatches removes it later.
        id->watcher = nullptr;
        cancelledPending_ = true;
        return;
    }
    // The list is linked in one direction only, so the pointer that leads to the node has to be
    // searched for.
    for (VarWatcher** link = &id->record->value.watchers; *link; link = &(*link)->next) {
        if (*link == id) {
            *link = id->next;
            break;
        }
    }
    delete id;
}

// --- Setting ----------------------------------------------------------------------------------

bool HashingEnvironment1::runCommand(const StringId& name)
{
    // After releaseResources the command names are null as well, and a null name must not match
    // them.
    if (name.isNull())
        return false;
    const bool load = name == loadCmdName_;
    if (!load && !(name == saveCmdName_))
        return false;
    if (loading_) {
        // Inside the environment file neither command may run: loading would never end and
        // saving would overwrite the file being read.
        ZLOG(sLog, 2, u"HashingEnvironment1: %s ignored while loading the environment file\n", name);
        // True although nothing ran, so assign stops and makes no variable with the name of the
        // command.
        return true;
    }
    if (load)
        doLoadCmd();
    else
        doSaveCmd();
    return true;
}

VarEntry* HashingEnvironment1::acceptingRecord(const StringId& name, EnvKind kind, bool override,
                                               const WChar* refusal)
{
    if (name.isNull() || name.chars()[0] == 0) {
        ZLOG(sLog, 2, u"HashingEnvironment1: error, variable without a name\n");
        return nullptr;
    }
    VarEntry* e = findOrAdd(name);
    // Only a record that already has a value can refuse. If "speed" holds a String, an integer set
    // without override is refused and changes nothing; with override the variable becomes an
    // Integer.
    if (override || e->value.kind == EnvKind::Unassigned || KindsCompatible(e->value.kind, kind))
        return e;
    ZLOG(sLog, 2, refusal, name);
    return nullptr;
}

// The one path of the typed setters: commands, the type check, every field of the new value, then
// the watchers (told through tell, with the name held for the length of the calls).
template <class Tell>
void HashingEnvironment1::assign(const StringId& name, bool override, EnvKind kind, const WChar* refusal, void* pointer,
                                 u64 integer, double number, const StringId& string, Tell&& tell)
{
    DomainScope scope(this);
    // Setting ENV_LOAD or ENV_SAVE to a value of any type runs the command. The value itself is
    // dropped and no record is made.
    if (runCommand(name))
        return;
    VarEntry* e = acceptingRecord(name, kind, override, refusal);
    if (!e)
        return;
    EnvValue& v = e->value;
    // Without override an integer set keeps a Double variable a Double (its fraction is not lost
    // for the sets that follow); the number itself is taken as the integer setter gives it.
    if (!(kind == EnvKind::Integer && v.kind == EnvKind::Double && !override))
        v.kind = kind;
    // Every field is written, so nothing of the former kind remains. A Double variable holding 2.5
    // that is set to integer 3 stays a Double, with 3 and 3.0 as its numbers.
    v.pointer = pointer;
    v.integerValue = integer;
    v.doubleValue = number;
    v.stringValue = string;
    // All fields are stored before this point, so a watcher that reads the variable back gets the
    // new value.
    if (v.watchers) {
        // name may refer to a string that a watcher destroys, for example the key of a record when
        // the store is emptied.
        const StringId held(name);
        tell(e, held);
    }
}

void HashingEnvironment1::setVariable(const StringId& name, void* value, bool override)
{
    assign(name, override, EnvKind::Pointer,
           u"HashingEnvironment1::setVariable: error, trying to change variable %s to type Pointer\n", value, 0, 0.0,
           StringIdNull, [&](VarEntry* e, const StringId& held) {
               tellWatchers(e, [&](PixEnvVariableWatcher* w) { w->onVariableChanged(this, held, value); });
           });
}

// The number is taken as signed for its double form, so 0xFFFFFFFFFFFFFFFF reads as -1.0 through
// doubleVariable.
void HashingEnvironment1::setIntegerVariable(const StringId& name, u64 value, bool override)
{
    assign(name, override, EnvKind::Integer,
           u"HashingEnvironment1::setIntegerVariable: error, trying to change variable %s to type Integer\n", nullptr,
           value, static_cast<double>(static_cast<s64>(value)), StringIdNull, [&](VarEntry* e, const StringId& held) {
               tellWatchers(e, [&](PixEnvVariableWatcher* w) { w->onIntegerVariableChanged(this, held, value); });
           });
}

// The integer form is cut toward zero here: after 2.9 is set, integerVariable gives 2.
void HashingEnvironment1::setDoubleVariable(const StringId& name, double value, bool override)
{
    assign(name, override, EnvKind::Double,
           u"HashingEnvironment1::setDoubleVariable: error, trying to change variable %s to type Double\n", nullptr,
           TruncateToInteger(value), value, StringIdNull, [&](VarEntry* e, const StringId& held) {
               tellWatchers(e, [&](PixEnvVariableWatcher* w) { w->onDoubleVariableChanged(this, held, value); });
           });
}

void HashingEnvironment1::setStringVariable(const StringId& name, const StringId& value, bool override)
{
    assign(name, override, EnvKind::String,
           u"HashingEnvironment1::setStringVariable: error, trying to change variable %s to type String\n", nullptr, 0,
           0.0, value, [&](VarEntry* e, const StringId& held) {
               // A copy, because value may refer to a string that one of the watchers changes or
               // frees while others are still to be told.
               const StringId heldValue(value);
               tellWatchers(e, [&](PixEnvVariableWatcher* w) { w->onStringVariableChanged(this, held, heldValue); });
           });
}

// --- Getting ----------------------------------------------------------------------------------

void HashingEnvironment1::countQuery(const StringId& name, Query query)
{
    if (!queryTracking_ || !queries_)
        return;
    QueryCounts* counts = queries_->lookup(name);
    // The first read of a name adds its row with zero counts. This happens whether or not the
    // variable exists, so the dump also shows names that were asked for but not set.
    if (!counts)
        counts = &queries_->add(name, QueryCounts{0, 0, 0})->value;
    switch (query) {
    case Query::Integer: ++counts->integerQueries; break;
    case Query::Double: ++counts->doubleQueries; break;
    case Query::Pointer: ++counts->pointerQueries; break;
    }
}

void* HashingEnvironment1::variable(const StringId& name, void* defaultValue)
{
    DomainScope scope(this);
    countQuery(name, Query::Pointer);
    const VarEntry* e = find(name);
    // The default also serves a variable that is only watched and has no value yet.
    if (!e || e->value.kind == EnvKind::Unassigned)
        return defaultValue;
    // Nothing is converted: a variable of another kind gives the default, just as a missing one
    // does.
    if (e->value.kind == EnvKind::Pointer)
        return e->value.pointer;
    ZLOG(sLog, 3, u"HashingEnvironment1::variable - user asked for string, but value isn't a string\n");
    return defaultValue;
}

u64 HashingEnvironment1::integerVariable(const StringId& name, u64 defaultValue)
{
    DomainScope scope(this);
    // This comes before the count, so null and empty names add no row to the query table.
    if (name.isNull() || name.chars()[0] == 0)
        return defaultValue;
    countQuery(name, Query::Integer);
    const VarEntry* e = find(name);
    if (!e || e->value.kind == EnvKind::Unassigned)
        return defaultValue;
    // Both kinds keep integerValue up to date, so a Double holding 2.9 gives 2 here.
    if (e->value.kind == EnvKind::Integer || e->value.kind == EnvKind::Double)
        return e->value.integerValue;
    ZLOG(sLog, 3, u"HashingEnvironment1::integerVariable - user asked for int, but value is a string\n");
    return defaultValue;
}

double HashingEnvironment1::doubleVariable(const StringId& name, double defaultValue)
{
    DomainScope scope(this);
    countQuery(name, Query::Double);
    const VarEntry* e = find(name);
    if (!e || e->value.kind == EnvKind::Unassigned)
        return defaultValue;
    // An Integer variable already has its double form, made when it was set.
    if (e->value.kind == EnvKind::Integer || e->value.kind == EnvKind::Double)
        return e->value.doubleValue;
    ZLOG(sLog, 3, u"HashingEnvironment1::doubleVariable - user asked for double, but value is a string\n");
    return defaultValue;
}

StringId HashingEnvironment1::stringVariable(const StringId& name, const StringId& defaultValue)
{
    DomainScope scope(this);
    const VarEntry* e = find(name);
    if (!e || e->value.kind == EnvKind::Unassigned)
        return defaultValue;
    if (e->value.kind == EnvKind::String)
        return e->value.stringValue;
    ZLOG(sLog, 3, u"HashingEnvironment1::stringVariable - user asked for string, but value is something else\n");
    return defaultValue;
}

EnvVarPresence HashingEnvironment1::variablePresence(const StringId& name)
{
    DomainScope scope(this);
    const VarEntry* e = find(name);
    // Unlike the getters, this neither counts as a query nor logs anything.
    if (!e)
        return EnvVarUnset;
    switch (e->value.kind) {
    case EnvKind::Integer: return EnvVarInteger;
    case EnvKind::Double: return EnvVarDouble;
    case EnvKind::String: return EnvVarString;
    case EnvKind::Pointer: return EnvVarPointer;
    case EnvKind::Unassigned: break;
    }
    return EnvVarUnset;
}

// --- Commands and cloning ---------------------------------------------------------------------

void HashingEnvironment1::doLoadCmd()
{
    DomainScope scope(this);
    ZLOG(sLog, 4, u"HashingEnvironment1::doLoadCmd()\n");
    if (loadEnvFile(EnvFileName))
        return;
    WChar cwd[256];
    // Empty text is set first, so the log call has a valid string even if the folder can't be
    // read. The folder is logged because the file name is relative to it.
    cwd[0] = 0;
    GetCwdU(cwd, ZAMTA_ARRAY_COUNT(cwd));
    ZLOG(sLog, 4, u"GetCwdU(): %s\n", cwd);
    ZLOG(sLog, 4, u"HashingEnvironment::loadEnvFile( %a ) failed\n", EnvFileName);
}

void HashingEnvironment1::doSaveCmd()
{
    DomainScope scope(this);
    ZLOG(sLog, 3, u"HashingEnvironment1::doSaveCmd()\n");
    if (!saveEnvFile(EnvFileName))
        ZLOG(sLog, 2, u"tag=a318ba9d HashingEnvironment1::saveEnvFile( %a ) failed\n", EnvFileName);
}

PoxHashingEnvironment* HashingEnvironment1::clone()
{
    DomainScope scope(this);
    // Make has already loaded the environment file into the copy. The values of this store are
    // then set on top of it, without override, so the type check applies to them as well.
    HashingEnvironment1* copy = Make();
    ZLOG(sLog, 4, u"HashingEnvironment1::clone()\n");
    forEachRecord([copy](VarEntry* e) {
        const EnvValue& v = e->value;
        switch (v.kind) {
        case EnvKind::Integer: copy->setIntegerVariable(e->key, v.integerValue, false); break;
        case EnvKind::Double: copy->setDoubleVariable(e->key, v.doubleValue, false); break;
        case EnvKind::String: copy->setStringVariable(e->key, v.stringValue, false); break;
        case EnvKind::Pointer: copy->setVariable(e->key, v.pointer, false); break;
        // Only the record is made, without a value. Watches are not copied, so the watchers of
        // this store are not told about changes in the copy.
        case EnvKind::Unassigned: copy->findOrAdd(e->key); break;
        }
    });
    // The loop has copied the pointer to this store's own dump service. It must be replaced, or
    // the copy would publish the service of the original.
    copy->setVariable(EnvSelfDumpServiceName(), static_cast<PixEnvDumpService*>(copy), false);
    return copy;
}

// --- Environment file -------------------------------------------------------------------------

bool HashingEnvironment1::loadEnvFile(const char* name)
{
    ZLOG(sLog, 4, u"HashingEnvironment1::loadEnvFile( %a )\n", name);
    char path[LocalPathMax];
    // Anything but a file is refused here, because on some systems fopen can open a folder for
    // reading.
    if (!LocalPathResolveBelow("", name, path, sizeof path) || LocalPathKindOf(path) != LocalPathKind::File)
        return false;
    std::FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    // Set only after the file is open, so the early returns leave it false. The setters called
    // from loadLine depend on it to block the commands.
    loading_ = true;
    std::string varName;
    EnvKind type = EnvKind::Unassigned;
    int lines = 0;
    int variables = 0;
    std::string line;
    for (;;) {
        line.clear();
        // Tells an empty line from the end of the file: an empty line still reads its newline. A
        // last line without a newline is handled too.
        bool any = false;
        // An int, so that byte 0xFF can be told from EOF.
        int c;
        while ((c = std::getc(f)) != EOF) {
            any = true;
            if (c == '\n')
                break;
            // Characters beyond the limit are read and dropped, so the rest of a long line is not
            // taken for a new line and the numbering stays right.
            if (line.size() < EnvFileLineMax)
                line.push_back(static_cast<char>(c));
        }
        if (!any)
            break;
        ++lines;
        // Text after a NUL byte is not part of the line.
        const size_t nul = line.find('\0');
        const std::string_view text(line.data(), nul == std::string::npos ? line.size() : nul);
        if (!loadLine(text, lines, &varName, &type, &variables))
            break;
    }
    std::fclose(f);
    loading_ = false;
    ZLOG(sLog, 4, u"%a loaded: %d lines, %d variables\n", name, lines, variables);
    return true;
}

// A definition is spread over lines, so varName and type carry it from call to call. "Variable:
// speed", "Type: Integer" and "Value: 0x10" set speed to 16 on the third call. The first two may
// come in either order, as long as both precede the value.
bool HashingEnvironment1::loadLine(std::string_view line, int lineNumber, std::string* varName, EnvKind* type,
                                   int* variables)
{
    size_t start = 0;
    while (start < line.size() && IsSpace(line[start]))
        ++start;
    line.remove_prefix(start);
    if (line.empty() || line[0] == '#')
        return true;

    // The log call needs text with a closing zero, which a string_view does not promise.
    const std::string lineText(line);
    std::string_view keyword;
    std::string_view value;
    if (!SplitKeywordValue(line, &keyword, &value)) {
        // "END" has no colon and so arrives here as a line that can't be split. In any case of
        // letters it ends the reading.
        if (EqualsNoCase(TrimTrailingSpace(line), "END"))
            return false;
        ZLOG(sLog, 2, u"tag=7903a814 loadEnvFile(): bad line %d: %a\n", lineNumber, lineText.c_str());
        return true;
    }
    const std::string valueText(value);

    if (EqualsNoCase(keyword, "Variable")) {
        *varName = valueText;
    } else if (EqualsNoCase(keyword, "Type")) {
        if (EqualsNoCase(value, "Integer")) {
            *type = EnvKind::Integer;
        } else if (EqualsNoCase(value, "Double")) {
            *type = EnvKind::Double;
        } else if (EqualsNoCase(value, "String")) {
            *type = EnvKind::String;
        } else {
            ZLOG(sLog, 2, u"tag=fab2310d loadEnvFile(): bad line %d: unknown type '%a'\n", lineNumber,
                 valueText.c_str());
            *type = EnvKind::Unassigned;
        }
    } else if (EqualsNoCase(keyword, "Value")) {
        if (varName->empty()) {
            ZLOG(sLog, 2, u"tag=0d934f2c loadEnvFile(): bad line %d: Value: '%a' without a Variable\n", lineNumber,
                 valueText.c_str());
        } else if (*type == EnvKind::Unassigned) {
            ZLOG(sLog, 2, u"tag=9cf1326e loadEnvFile(): bad line %d: Value: '%a' without a Type\n", lineNumber,
                 valueText.c_str());
        } else {
            const StringId nameId = WidenToStringId(*varName);
            bool set = true;
            // The normal setters are used, without override. A variable that already holds another
            // kind keeps it, and its watchers are told of accepted values.
            if (*type == EnvKind::Integer) {
                u64 v = 0;
                set = ParseInteger(value, &v);
                if (set)
                    setIntegerVariable(nameId, v, false);
            } else if (*type == EnvKind::Double) {
                double v = 0.0;
                set = ParseDouble(value, &v);
                if (set)
                    setDoubleVariable(nameId, v, false);
            } else {
                setStringVariable(nameId, WidenToStringId(value), false);
            }
            if (set)
                ++*variables;
            else
                ZLOG(sLog, 2, u"loadEnvFile(): bad line %d: Value: '%a' is not a number\n", lineNumber,
                     valueText.c_str());
            // The definition is used up, even if its number was bad. The next one must name its
            // variable and type again.
            varName->clear();
            *type = EnvKind::Unassigned;
        }
    } else {
        const std::string keywordText(keyword);
        ZLOG(sLog, 2, u"tag=52d4b89b loadEnvFile(): bad line %d: bad keyword/value pair %a:%a\n", lineNumber,
             keywordText.c_str(), valueText.c_str());
    }
    // A bad line is logged and skipped; it does not stop the loading.
    return true;
}

bool HashingEnvironment1::saveEnvFile(const char* name)
{
    ZLOG(sLog, 4, u"HashingEnvironment1::saveEnvFile( %a )\n", name);
    char path[LocalPathMax];
    if (!LocalPathResolveBelow("", name, path, sizeof path))
        return false;
    // Opening empties the old file at once, which is why runCommand refuses to save while the file
    // is being read.
    std::FILE* f = std::fopen(path, "w+");
    if (!f)
        return false;
    bool header = false;
    int total = 0;
    const unsigned buckets = variables_.helper().buckets();
    for (unsigned b = 0; b < buckets; ++b) {
        int records = 0;
        for (VarEntry* e = variables_.nthBucketFirstMember(b); e; e = variables_.nextMember(e)) {
            // The header is written with the first record, so an empty store gives a file with the
            // total alone.
            if (!header) {
                WriteFileHeader(f, name);
                header = true;
            }
            ++records;
            const EnvValue& v = e->value;
            const std::string varName = ToFileText(e->key.chars());
            switch (v.kind) {
            case EnvKind::Integer:
                // Written as signed, so 2^64 - 1 becomes -1. ParseInteger negates modulo 2^64 and
                // gets the same value back.
                std::fprintf(f, "Variable: %s\nType: Integer\nValue: %lld\n", varName.c_str(),
                             static_cast<long long>(v.integerValue));
                break;
            case EnvKind::Double:
                std::fprintf(f, "Variable: %s\nType: Double\nValue: %s\n", varName.c_str(),
                             FormatG(v.doubleValue).c_str());
                break;
            case EnvKind::String:
                std::fprintf(f, "Variable: %s\nType: String\nValue: %s\n", varName.c_str(),
                             ToFileText(v.stringValue.chars()).c_str());
                break;
            // An address has no meaning in another run, and loadLine knows no type for it. An
            // Unassigned record has no value to write.
            case EnvKind::Pointer:
            case EnvKind::Unassigned:
                break;
            }
        }
        // A blank line separates the groups of records that share a bucket.
        if (records) {
            std::fputs("\n", f);
            total += records;
        }
    }
    std::fprintf(f, "\n# GRAND TOTAL: %d variables\n\n", total);
    // The error flag must be read before the stream is closed. fclose writes out the remaining
    // buffer and can fail on its own, so both results count, and it runs in either case.
    const bool written = !std::ferror(f);
    return std::fclose(f) == 0 && written;
}

// --- Dump service -----------------------------------------------------------------------------

void HashingEnvironment1::dumpIntegers(PixEnvDumpWriter* writer)
{
    DomainScope scope(this);
    const WChar* head[] = {u"Name", u"Integer"};
    writer->header(head, 2);
    forEachRecord([writer](VarEntry* e) {
        // Each typed dump shows the kind stored now, so an Integer variable that was later set as
        // a Double appears only in dumpDoubles.
        if (e->value.kind != EnvKind::Integer)
            return;
        WChar number[DumpCellSize];
        // The longest result, -9223372036854775808, takes 20 characters and a closing zero, which
        // fits the cell.
        SnprintfU(number, DumpCellSize, u"%lld", static_cast<long long>(e->value.integerValue));
        const WChar* cells[] = {e->key.chars(), number};
        writer->row(cells, 2);
    });
}

void HashingEnvironment1::dumpDoubles(PixEnvDumpWriter* writer)
{
    DomainScope scope(this);
    const WChar* head[] = {u"Name", u"Double"};
    writer->header(head, 2);
    forEachRecord([writer](VarEntry* e) {
        if (e->value.kind != EnvKind::Double)
            return;
        WChar number[DumpCellSize];
        SnprintfU(number, DumpCellSize, u"%g", e->value.doubleValue);
        const WChar* cells[] = {e->key.chars(), number};
        writer->row(cells, 2);
    });
}

void HashingEnvironment1::dumpStrings(PixEnvDumpWriter* writer)
{
    DomainScope scope(this);
    const WChar* head[] = {u"Name", u"String"};
    writer->header(head, 2);
    forEachRecord([writer](VarEntry* e) {
        if (e->value.kind != EnvKind::String)
            return;
        const WChar* value = e->value.stringValue.chars();
        // A null string has no characters to point to, so the writer gets empty text in its place.
        const WChar* cells[] = {e->key.chars(), value ? value : u""};
        writer->row(cells, 2);
    });
}

void HashingEnvironment1::dumpVariables(PixEnvDumpWriter* writer)
{
    DomainScope scope(this);
    const WChar* head[] = {u"Name", u"Variable"};
    writer->header(head, 2);
    forEachRecord([writer](VarEntry* e) {
        const EnvKind kind = e->value.kind;
        // What remains is Pointer and Unassigned. A record that is only watched is shown with the
        // null address, 0x00000000.
        if (kind == EnvKind::Integer || kind == EnvKind::Double || kind == EnvKind::String)
            return;
        WChar number[DumpCellSize];
        // At least eight digits, and up to 16 for a 64-bit address; with "0x" and the closing zero
        // that makes 19 units.
        SnprintfU(number, DumpCellSize, u"0x%08llx",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(e->value.pointer)));
        const WChar* cells[] = {e->key.chars(), number};
        writer->row(cells, 2);
    });
}

void HashingEnvironment1::dumpWatchers(PixEnvDumpWriter* writer)
{
    DomainScope scope(this);
    const WChar* head[] = {u"Name", u"Type", u"Watchers"};
    writer->header(head, 3);
    forEachRecord([writer](VarEntry* e) {
        int watchers = 0;
        // A watch cancelled during a notification stays linked until the telling is over, so nodes
        // without a watcher are not counted.
        for (const VarWatcher* w = e->value.watchers; w; w = w->next)
            watchers += w->watcher ? 1 : 0;
        if (!watchers)
            return;
        const WChar* type = u"Unassigned";
        switch (e->value.kind) {
        case EnvKind::Integer: type = u"Integer"; break;
        case EnvKind::Double: type = u"Double"; break;
        case EnvKind::String: type = u"String"; break;
        case EnvKind::Pointer: type = u"Variable"; break;
        case EnvKind::Unassigned: break;
        }
        WChar number[DumpCellSize];
        SnprintfU(number, DumpCellSize, u"%d", watchers);
        const WChar* cells[] = {e->key.chars(), type, number};
        writer->row(cells, 3);
    });
}

void HashingEnvironment1::dumpQueries(PixEnvDumpWriter* writer)
{
    DomainScope scope(this);
    // With tracking off the writer gets nothing, not even a header.
    if (!queryTracking_ || !queries_)
        return;
    const WChar* head[] = {u"Name", u"Integer", u"Double", u"Variable"};
    writer->header(head, 4);
    const unsigned buckets = queries_->helper().buckets();
    for (unsigned b = 0; b < buckets; ++b) {
        for (QueryTable::Entry* e = queries_->nthBucketFirstMember(b); e; e = queries_->nextMember(e)) {
            const QueryCounts& q = e->value;
            // A name that was read as a pointer even once is left out, also if it was read as a
            // number too.
            if (q.pointerQueries != 0)
                continue;
            WChar cells[3][DumpCellSize];
            const int counts[3] = {q.integerQueries, q.doubleQueries, q.pointerQueries};
            for (int i = 0; i < 3; ++i) {
                // A count of 0 becomes an empty cell: three integer reads and no double read give
                // "3" and an empty text.
                cells[i][0] = 0;
                if (counts[i])
                    SnprintfU(cells[i], DumpCellSize, u"%d", counts[i]);
            }
            const WChar* row[] = {e->key.chars(), cells[0], cells[1], cells[2]};
            writer->row(row, 4);
        }
    }
}

void HashingEnvironment1::setQueryTracking(bool on)
{
    DomainScope scope(this);
    if (on) {
        // Turning tracking on while it is already on keeps the counts collected so far.
        if (!queries_)
            queries_ = ZAMTA_NEW_TAG("QueryTable", SystemNew, false) QueryTable(QueryBuckets);
    } else {
        delete queries_;
        // The null matters, because countQuery and dumpQueries test it, and turning tracking on
        // again makes a new table only when there is none.
        queries_ = nullptr;
    }
    queryTracking_ = on;
}

// --- Factory ----------------------------------------------------------------------------------

PoxHashingEnvironment* NewHashingEnvironment()
{
    // The store comes back already operating and loaded from the environment file, so the caller
    // needs no further setup call.
    return HashingEnvironment1::Make();
}
