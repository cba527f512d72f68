#include "Datatype/PoxWordDictionary.h"

#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/TbufChainText.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "TxmlSources/PoXmlElement.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/Lock.h"
#include "ZamtaRequestApi/Request.h"
#include "ZamtaCore/StringId.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"Datatype");

namespace {

constexpr unsigned kBuckets = 1024;
// The match buffer of findNextMatch: a lookup needing its last unit is not made.
constexpr size_t kMatchBuffer = 20;
// Letters and digits of a text that containsWord joins.
constexpr size_t kJoinedMax = 511;
constexpr WChar kCensor[] = u"#%!*";

// iswalnumU and towlowerU, answered inline for ASCII (most chat text).
inline bool AlnumUnit(WChar c)
{
    if (c < 128) return (c >= u'0' && c <= u'9') || ((c | 0x20) >= u'a' && (c | 0x20) <= u'z');
    return iswalnumU(c);
}
inline WChar LowerUnit(WChar c)
{
    if (c < 128) return c >= u'A' && c <= u'Z' ? static_cast<WChar>(c + 32) : c;
    return towlowerU(c);
}

Lock* DictionaryLock()
{
    static Lock* lock = ZAMTA_NEW_TAG("Lock", SystemNew, true) Lock(u"CurseWordDictionary");
    return lock;
}

struct OneWord
{
    StringId text;  // lower case
    u32 length;
    bool phraseEnd;
    bool continues;
};

// The single-word entries as a matching automaton over their units: containsWord is then one pass
// over the joined text whatever the number of entries.
class WordAutomaton
{
public:
    void build(const std::vector<std::u16string>& words)
    {
        classes_.assign(0x10000, 0);
        numClasses_ = 1;
        for (const auto& w : words)
            for (WChar c : w)
                if (classes_[c] == 0) classes_[c] = static_cast<u16>(numClasses_++);
        // The trie, each state a row of numClasses_ transitions (-1 none).
        next_.assign(numClasses_, -1);
        accept_.assign(1, 0);
        for (const auto& w : words) {
            if (w.empty()) continue;
            size_t state = 0;
            for (WChar c : w) {
                int& t = next_[state * numClasses_ + classes_[c]];
                if (t < 0) {
                    t = static_cast<int>(accept_.size());
                    accept_.push_back(0);
                    next_.resize(next_.size() + numClasses_, -1);
                }
                state = static_cast<size_t>(next_[state * numClasses_ + classes_[c]]);
            }
            accept_[state] = 1;
        }
        // Breadth-first failure links turn the trie into a full transition table.
        std::vector<int> fail(accept_.size(), 0);
        std::vector<size_t> queue;
        for (size_t k = 0; k < numClasses_; ++k) {
            int& t = next_[k];
            if (t < 0) t = 0;
            else if (k != 0) queue.push_back(static_cast<size_t>(t));
            else t = 0;  // the class of units in no word leads back to the start
        }
        for (size_t head = 0; head < queue.size(); ++head) {
            const size_t s = queue[head];
            accept_[s] |= accept_[static_cast<size_t>(fail[s])];
            for (size_t k = 1; k < numClasses_; ++k) {
                int& t = next_[s * numClasses_ + k];
                const int viaFail = next_[static_cast<size_t>(fail[s]) * numClasses_ + k];
                if (t < 0) {
                    t = viaFail;
                } else {
                    fail[static_cast<size_t>(t)] = viaFail;
                    queue.push_back(static_cast<size_t>(t));
                }
            }
            next_[s * numClasses_] = 0;
        }
        // The search's form of the table: each transition as the next state's row offset, flagged
        // when that state ends a word, so a step is one load.
        table_.resize(next_.size());
        for (size_t i = 0; i < next_.size(); ++i) {
            const size_t t = static_cast<size_t>(next_[i]);
            table_[i] = static_cast<u32>(t * numClasses_) | (accept_[t] ? kAccept : 0);
        }
        for (WChar c = 0; c < 128; ++c)
            ascii_[c] = AlnumUnit(c) ? classes_[LowerUnit(c)] : kSkip;
        built_ = true;
    }
    bool built() const { return built_; }
    void clear() { built_ = false; }
    // Whether any word occurs in the (lower-case) text.
    // Whether the text's letters and digits, lower case and joined (the first kJoinedMax), hold a
    // word; *whole is cleared when the text has more of them than were joined.
    bool searchJoined(const WChar* text, bool* whole) const
    {
        u32 row = 0;
        size_t n = 0;
        for (const WChar* p = text; *p != 0; ++p) {
            const WChar c = *p;
            u32 k;
            if (c < 128) {
                k = ascii_[c];
                if (k == kSkip) continue;
            } else {
                if (!iswalnumU(c)) continue;
                k = classes_[towlowerU(c)];
            }
            if (n++ == kJoinedMax) {
                *whole = false;
                return false;
            }
            const u32 t = table_[row + k];
            if (t & kAccept) return true;
            row = t;
        }
        return false;
    }

private:
    static constexpr u32 kAccept = 0x80000000u;
    static constexpr u32 kSkip = 0xFFFFFFFFu;
    std::vector<u16> classes_;
    size_t numClasses_ = 1;
    std::vector<int> next_;
    std::vector<u8> accept_;
    // next_ as row offsets with kAccept (built with it; states * classes stay far below 2^31).
    std::vector<u32> table_;
    // The class of each ASCII unit lower-cased, kSkip for units that are not letters or digits.
    u32 ascii_[128] = {};
    bool built_ = false;
};

class WordDictionary final : public PoxWordDictionary, public PiTfsFileUser
{
public:
    WordDictionary() : table_(kBuckets) {}
    ~WordDictionary() override { stopOperating(); }

    // --- RunModeMixIn ---
    void startOperating() override
    {
        if (fileSystem_ == nullptr) return;
        file_ = fileSystem_->newFile(__FILE__, __LINE__);
        file_->setName(CurseWordFileName);
        file_->setAuthDoid(1);
        file_->setFileUser(this);
        read_ = file_->newReadRequest(TfsReadModeAtomic, 0, TfsReadLengthInfinity);
        read_->startRequest();
    }
    void stopOperating() override
    {
        if (read_ != nullptr) {
            PixRequest* read = read_;
            read_ = nullptr;
            read->cancelRequest();
        }
        releaseFile();
        LockHolder hold(DictionaryLock());
        table_.removeAllMembers();
        lengths_ = 0;
        automaton_.clear();
    }
    void clearConfiguredState() override
    {
        fileSystem_ = nullptr;
        file_ = nullptr;
        read_ = nullptr;
    }

    // --- PoxWordDictionary ---
    void setFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }
    void addWordsFromChain(PoTbufChain* chain) override
    {
        const u32 bytes = TbufChainLength(chain);
        std::u16string text(bytes / 2, u'\0');
        if (!text.empty()) chain->copyChainData(0, text.data(), static_cast<u32>(text.size() * 2));
        addWords(text);
    }
    PixWordDictionary* myWordDictionary() override { return this; }

    // --- PixWordDictionary ---
    const WChar* findNextMatch(const WChar** position, int* length) override;
    bool containsWord(const WChar* text) override;
    // Whether the joined letters and digits hold a one-word entry (see WordAutomaton::searchJoined).
    bool joinedContains(const WChar* text, bool* whole);

    // --- PiTfsFileUser ---
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        read_ = nullptr;
        releaseFile();
        const std::u16string wide = TbufChainUtf8Text(data);
        TbufChainDelete(data, TBUF_HERE);
        addWords(wide);
    }
    void onReadError(PiTfsFile* file, u32, TfsResult, const WChar* details) override
    {
        read_ = nullptr;
        ZLOG(sLog, 3, u"CensorServer::onReadError (file %s): %s\n", file != nullptr ? file->fileName() : CurseWordFileName,
             details != nullptr ? details : u"");
        releaseFile();
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    // One phrase per line; every line is added whole, however long.
    void addWords(const std::u16string& text)
    {
        LockHolder hold(DictionaryLock());
        size_t i = 0;
        while (i < text.size()) {
            const size_t start = i;
            while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
            if (i > start) addPhrase(text.data() + start, i - start);
            while (i < text.size() && (text[i] == u'\r' || text[i] == u'\n')) ++i;
        }
    }
    void releaseFile()
    {
        if (file_ != nullptr) {
            PiTfsFile* file = file_;
            file_ = nullptr;
            file->releaseTfsFile();
        }
    }
    // Bit n of the lengths of entries (the last bit for 63 and more units).
    static u64 LengthBit(size_t n) { return u64{1} << (n < 63 ? n : 63); }
    const OneWord* lookup(const WChar* text, size_t n) const
    {
        if ((lengths_ & LengthBit(n)) == 0) return nullptr;
        const u32 hash = StringHash(text, static_cast<int>(n));
        for (const OneWord* e = table_.firstMember(hash); e != nullptr; e = table_.nextMember(e))
            if (e->length == n && std::memcmp(e->text.chars(), text, n * sizeof(WChar)) == 0) return e;
        return nullptr;
    }
    OneWord* lookupMutable(const WChar* text, size_t n) { return const_cast<OneWord*>(lookup(text, n)); }
    // Adds the phrase's prefixes of whole words (letters and digits, lower case).
    void addPhrase(const WChar* line, size_t count)
    {
        std::u16string prefix;
        OneWord* previous = nullptr;
        size_t i = 0;
        for (;;) {
            while (i < count && !AlnumUnit(line[i])) ++i;
            if (i == count) break;
            if (previous != nullptr) {
                previous->continues = true;
                prefix += u' ';
            }
            while (i < count && AlnumUnit(line[i])) prefix += LowerUnit(line[i++]);
            OneWord* entry = lookupMutable(prefix.data(), prefix.size());
            if (entry == nullptr) {
                const u32 hash = StringHash(prefix.data(), static_cast<int>(prefix.size()));
                entry = table_.addMember(hash, OneWord{StringId(prefix.c_str()), static_cast<u32>(prefix.size()), false, false});
                lengths_ |= LengthBit(prefix.size());
                automaton_.clear();
            }
            previous = entry;
        }
        if (previous != nullptr) previous->phraseEnd = true;
    }

    HashTableTemplate<OneWord> table_;
    // Which lengths the entries have: a word of another length is not looked up.
    u64 lengths_ = 0;
    WordAutomaton automaton_;
    PiTfsFileSystem* fileSystem_ = nullptr;
    PiTfsFile* file_ = nullptr;
    PixRequest* read_ = nullptr;
};

const WChar* WordDictionary::findNextMatch(const WChar** position, int* length)
{
    LockHolder hold(DictionaryLock());
    const WChar* p = *position;
    if (p == nullptr) return nullptr;
    for (;;) {
        while (*p != 0 && !AlnumUnit(*p)) ++p;
        if (*p == 0) {
            *position = p;
            return nullptr;
        }
        WChar buffer[kMatchBuffer];
        size_t used = 0;
        const WChar* q = p;
        const WChar* firstWordEnd = nullptr;
        const OneWord* found = nullptr;
        const WChar* foundEnd = nullptr;
        for (;;) {
            // The next word, lower case, after what the buffer holds.
            const WChar* wordStart = q;
            while (AlnumUnit(*q)) ++q;
            if (firstWordEnd == nullptr) firstWordEnd = q;
            const size_t n = static_cast<size_t>(q - wordStart);
            if (used + n >= kMatchBuffer) break;
            for (size_t k = 0; k < n; ++k) buffer[used + k] = LowerUnit(wordStart[k]);
            used += n;
            const OneWord* entry = lookup(buffer, used);
            if (entry == nullptr) break;
            if (entry->phraseEnd) {
                found = entry;
                foundEnd = q;
            }
            if (!entry->continues || *q == 0) break;
            while (*q != 0 && !AlnumUnit(*q)) ++q;
            if (*q == 0 || used + 1 >= kMatchBuffer) break;
            buffer[used++] = u' ';
        }
        if (found != nullptr) {
            *position = p;
            *length = static_cast<int>(foundEnd - p);
            return found->text.chars();
        }
        p = firstWordEnd;
    }
}

bool WordDictionary::containsWord(const WChar* text)
{
    bool whole = true;
    return text != nullptr && joinedContains(text, &whole);
}

bool WordDictionary::joinedContains(const WChar* text, bool* whole)
{
    LockHolder hold(DictionaryLock());
    if (table_.members() == 0) return false;
    if (!automaton_.built()) {
        std::vector<std::u16string> words;
        for (unsigned b = 0; b < kBuckets; ++b)
            for (const OneWord* e = table_.nthBucketFirstMember(b); e != nullptr; e = table_.nextMember(e)) {
                const std::u16string w(e->text.chars(), e->length);
                if (w.find(u' ') == std::u16string::npos) words.push_back(w);
            }
        automaton_.build(words);
    }
    return automaton_.searchJoined(text, whole);
}

std::atomic<WordDictionary*> gDefault{nullptr};

WordDictionary* ExistingDictionary() { return gDefault.load(std::memory_order_acquire); }

}  // namespace

PoxWordDictionary* NewWordDictionary()
{
    return ZAMTA_NEW_TAG("WordDictionary", SystemNew, false) WordDictionary();
}

PoxWordDictionary* DefaultCurseWordDictionary()
{
    WordDictionary* d = gDefault.load(std::memory_order_acquire);
    if (d != nullptr) return d;
    LockHolder hold(DictionaryLock());
    d = gDefault.load(std::memory_order_relaxed);
    if (d == nullptr) {
        d = ZAMTA_NEW_TAG("WordDictionary", SystemNew, false) WordDictionary();
        gDefault.store(d, std::memory_order_release);
    }
    return d;
}

bool deVulgarize(WChar* text)
{
    WordDictionary* dictionary = ExistingDictionary();
    if (dictionary == nullptr || text == nullptr) return false;
    // Every match begins with a listed word, which the joined letters and digits then hold.
    bool whole = true;
    if (!dictionary->joinedContains(text, &whole) && whole) return false;
    bool changed = false;
    size_t cycle = 0;
    const WChar* position = text;
    int length = 0;
    while (dictionary->findNextMatch(&position, &length) != nullptr) {
        WChar* p = text + (position - text);
        for (int k = 0; k < length; ++k) {
            p[k] = kCensor[cycle];
            cycle = (cycle + 1) % 4;
        }
        position = p + length;
        changed = true;
    }
    return changed;
}

bool deVulgarize(PoXmlElement* element)
{
    if (element == nullptr) return false;
    bool changed = false;
    // Walks the tree without recursion; every element's text is censored whole.
    std::vector<PoXmlElement*> pending{element};
    std::u16string text;
    while (!pending.empty()) {
        PoXmlElement* e = pending.back();
        pending.pop_back();
        const WChar* value = e->value() != nullptr ? e->value()->stringValue() : nullptr;
        if (value != nullptr && *value != 0) {
            text = value;
            if (deVulgarize(text.data())) {
                e->value()->setStringValue(text.c_str());
                changed = true;
            }
        }
        for (PoXmlElement* c = e->firstChild(); c != nullptr; c = c->nextSibling()) pending.push_back(c);
    }
    return changed;
}

bool isVulgar(const WChar* text)
{
    if (text == nullptr) return false;
    WordDictionary* dictionary = ExistingDictionary();
    return dictionary != nullptr && dictionary->containsWord(text);
}

bool notVulgar(const WChar* text)
{
    if (text == nullptr) return false;
    WordDictionary* dictionary = ExistingDictionary();
    return dictionary == nullptr || !dictionary->containsWord(text);
}
