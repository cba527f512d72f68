#include "AccCommon/PoxAccEmotionParser.h"

#include "LogApi/Log.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/TbufChainText.h"
#include "TfsApi/PiTfsFileSystem.h"
#include "UnicodeApi/StdlibU.h"
#include "UnicodeApi/UnicodeFunctions.h"
#include "ZamtaCore/HashFunctions.h"
#include "ZamtaCore/HashTableTemplate.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaRequestApi/Request.h"

#include <cstring>
#include <string>
#include <vector>

static LogFacilityHandle sLog(u"AccCommon");

namespace {

constexpr unsigned kBuckets = 1024;
constexpr size_t kWordMax = 16;
constexpr WChar kBackquote = u'`';

template <size_t N>
void Store(WChar (&out)[N], const std::u16string& text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(out, text.data(), n * sizeof(WChar));
    out[n] = 0;
}

size_t Length(const WChar* text)
{
    size_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

// Blank- or tab-separated fields of one line.
class Fields
{
public:
    Fields(const WChar* line, size_t count) : p_(line), end_(line + count) {}
    bool next(std::u16string* out)
    {
        while (p_ < end_ && (*p_ == u' ' || *p_ == u'\t')) ++p_;
        if (p_ == end_) return false;
        const WChar* start = p_;
        while (p_ < end_ && *p_ != u' ' && *p_ != u'\t') ++p_;
        out->assign(start, p_);
        return true;
    }

private:
    const WChar* p_;
    const WChar* end_;
};

float Real(const std::u16string& text) { return static_cast<float>(StrtodU(text.c_str(), nullptr)); }
s32 Whole(const std::u16string& text) { return StrtolU(text.c_str(), nullptr, 10); }

std::u16string Upper(std::u16string text)
{
    for (auto& c : text) c = towupperU(c);
    return text;
}
std::u16string Lower(std::u16string text)
{
    for (auto& c : text) c = towlowerU(c);
    return text;
}

class AccEmotionParser final : public PoxAccEmotionParser, public PiTfsFileUser
{
public:
    AccEmotionParser() : table_(kBuckets) {}
    ~AccEmotionParser() override { releaseFile(); }

    // --- RunModeMixIn ---
    void stopOperating() override
    {
        releaseFile();
        table_.removeAllMembers();
    }
    void clearConfiguredState() override
    {
        for (auto& slot : slots_) slot = AccEmotionSlot();
        fileSystem_ = nullptr;
    }
    void setUpResources() override { table_.setBuckets(kBuckets); }

    // --- PixAccEmotionParser ---
    const AccEmoticonNode* findEmoticon(const WChar* word, int, bool restricted) override
    {
        if (table_.members() == 0 || word == nullptr) return nullptr;
        const size_t n = Length(word);
        if (n == 0 || n > kWordMax) return nullptr;
        std::u16string copy(word, n);
        for (auto& c : copy)
            if (c == u'\'') c = kBackquote;
        if (AccWordTerminator(copy.back())) copy.pop_back();
        if (const AccEmoticonNode* e = lookupFor(copy, restricted)) return e;
        size_t quotes = 0;
        while (quotes < copy.size() && copy[quotes] == kBackquote) ++quotes;
        if (quotes > 3) return lookupFor(copy.substr(quotes - 3), restricted);
        return nullptr;
    }

    // --- PoxAccEmotionParser ---
    const AccEmotionSlot* emotionSlots(u32* count) override
    {
        if (count != nullptr) *count = kMaxSlots;
        return slots_;
    }
    void loadEmoticons() override
    {
        if (fileSystem_ == nullptr || file_ != nullptr) return;
        file_ = fileSystem_->newFile(__FILE__, __LINE__);
        file_->setName(AccEmoticonFileName);
        file_->setFileUser(this);
        file_->newReadRequest(TfsReadModeAtomic)->startRequest();
    }
    void parseEmoticons(PoTbufChain* chain) override
    {
        std::u16string text(TbufChainLength(chain) / 2, u'\0');
        if (!text.empty()) chain->copyChainData(0, text.data(), static_cast<u32>(text.size() * 2));
        parse(text);
    }
    PixAccEmotionParser* pixAccEmotionParser() override { return this; }
    void setFileSystem(PiTfsFileSystem* fileSystem) override { fileSystem_ = fileSystem; }

    // --- PiTfsFileUser ---
    void onReadComplete(PiTfsFile*, u32, PoTbufChain* data) override
    {
        releaseFile();
        const std::u16string wide = TbufChainUtf8Text(data);
        TbufChainDelete(data, TBUF_HERE);
        parse(wide);
    }
    void onReadError(PiTfsFile*, u32, TfsResult, const WChar* details) override
    {
        ZLOG(sLog, 3, u"AccEmoticonParser: Error reading %s. (%s)\n", AccEmoticonFileName, details != nullptr ? details : u"");
        releaseFile();
    }
    void onEndOfFile(PiTfsFile*) override {}
    void onWriteComplete(PiTfsFile*) override {}
    void onWriteError(PiTfsFile*, u32, TfsResult, const WChar*) override {}
    void onCacheInvalidateComplete(PiTfsFile*) override {}
    void onCacheInvalidateError(PiTfsFile*, const WChar*) override {}

private:
    void releaseFile()
    {
        if (file_ != nullptr) {
            PiTfsFile* file = file_;
            file_ = nullptr;
            file->releaseTfsFile();
        }
    }
    const AccEmoticonNode* lookup(const std::u16string& text) const
    {
        const u32 hash = StringHash(text.data(), static_cast<int>(text.size()));
        for (const AccEmoticonNode* e = table_.firstMember(hash); e != nullptr; e = table_.nextMember(e))
            if (Length(e->text) == text.size() && std::memcmp(e->text, text.data(), text.size() * sizeof(WChar)) == 0) return e;
        return nullptr;
    }
    const AccEmoticonNode* lookupFor(const std::u16string& text, bool restricted) const
    {
        const AccEmoticonNode* e = lookup(text);
        return e != nullptr && !(restricted && e->flagU) ? e : nullptr;
    }
    // Adds the entry unless its text is there already; the inserted entry or null.
    const AccEmoticonNode* insert(const AccEmoticonNode& node)
    {
        const std::u16string text(node.text);
        if (lookup(text) != nullptr) {
            ZLOG(sLog, 3, u"AccEmoticonParser: Duplicate entries for ---> %s <--- found\n", node.text);
            return nullptr;
        }
        const AccEmoticonNode* e = table_.addMember(StringHash(text.data(), static_cast<int>(text.size())), node);
        ++inserted_;
        ZLOG(sLog, 5, u"%-*s %-*s %4.2f %4.2f %5d %5d %3d %4.2f %4.2f %4.2f %4.2f %4.2f %4.2f\n", 16, e->text, 32, e->expansion,
             static_cast<double>(e->realRangeMin), static_cast<double>(e->realRangeMax), e->intRangeMin, e->intRangeMax, e->kind,
             static_cast<double>(e->extra1), static_cast<double>(e->extra2), static_cast<double>(e->extra3),
             static_cast<double>(e->extra4), static_cast<double>(e->extra5), static_cast<double>(e->extra6));
        return e;
    }
    void remember(const StringId& emotion, const AccEmoticonNode& node)
    {
        AccEmotionSlot* slot = nullptr;
        for (auto& s : slots_)
            if (s.used && s.emotion == emotion) slot = &s;
        if (slot == nullptr)
            for (auto& s : slots_)
                if (!s.used) {
                    slot = &s;
                    slot->used = true;
                    slot->emotion = emotion;
                    slot->count = 0;
                    break;
                }
        if (slot == nullptr || slot->count >= AccEmotionSlot::kMaxEntries) return;
        slot->entries[slot->count++] = node;
    }
    void parse(const std::u16string& text)
    {
        ZLOG(sLog, 5, u"Loading Emoticons: \n");
        inserted_ = 0;
        size_t i = 0;
        while (i < text.size()) {
            const size_t start = i;
            while (i < text.size() && text[i] != u'\r' && text[i] != u'\n') ++i;
            if (i > start) parseLine(text.data() + start, i - start);
            while (i < text.size() && (text[i] == u'\r' || text[i] == u'\n')) ++i;
        }
        ZLOG(sLog, 4, u"AccEmoticonParser: %d Emoticons Loaded\n", inserted_);
    }
    void parseLine(const WChar* line, size_t count)
    {
        if (count >= 2 && line[0] == u'/' && line[1] == u'/') return;
        AccEmoticonNode node;
        bool caseVariants = false;
        bool terminatorVariant = false;
        size_t at = 0;
        if (line[0] != u' ') {
            for (; at < count && line[at] != u' ' && line[at] != u'\t'; ++at) {
                const WChar c = line[at];
                if (c == u'-' || c == u'N' || c == u'n') {
                    caseVariants = false;
                    terminatorVariant = false;
                } else if (c >= u'1' && c <= u'9') {
                    node.digit = static_cast<u8>(c - u'0');
                } else if (c == u'B' || c == u'b') {
                    node.flagB = 1;
                } else if (c == u'F' || c == u'f') {
                    node.flagF = 1;
                } else if (c == u'G' || c == u'g') {
                    node.flagG = 1;
                } else if (c == u'U' || c == u'u') {
                    node.flagU = 1;
                } else if (c == u'C' || c == u'c') {
                    caseVariants = true;
                } else if (c == u'T' || c == u't') {
                    terminatorVariant = true;
                } else {
                    ZLOG(sLog, 3, u"AccEmoticonParser: Unknown Expansion flag: '%lc'\n", static_cast<int>(c));
                }
            }
        }
        Fields fields(line + at, count - at);
        std::u16string f[14];
        for (auto& field : f)
            if (!fields.next(&field)) return;
        std::u16string emoticon = f[0].substr(0, AccEmoticonNode::kTextMax);
        for (auto& c : emoticon) {
            if (AccWordTerminator(c))
                ZLOG(sLog, 3, u"AccEmoticonParser: AccWordTerminator '%lc' in emoticon %s\n", static_cast<int>(c), emoticon.c_str());
            if (c == u'\'') c = kBackquote;
        }
        Store(node.text, emoticon);
        Store(node.expansion, f[1]);
        node.realRangeMin = Real(f[2]);
        node.realRangeMax = Real(f[3]);
        if (node.realRangeMax < node.realRangeMin) node.realRangeMax = node.realRangeMin;
        node.intRangeMin = Whole(f[4]);
        node.intRangeMax = Whole(f[5]);
        if (node.intRangeMax < node.intRangeMin) node.intRangeMax = node.intRangeMin;
        node.extra1 = Real(f[6]);
        node.extra2 = Real(f[7]);
        node.extra5 = Real(f[8]);
        node.extra6 = Real(f[9]);
        node.extra3 = Real(f[10]);
        node.extra4 = Real(f[11]);
        const s32 kind = Whole(f[12]);
        node.kind = kind == 1 || kind == 2 ? kind : 0;
        const StringId emotion = f[13] == u"-" ? StringId() : StringId(f[13].c_str());

        if (node.kind != 2 && terminatorVariant) node.kind = 1;
        if (insert(node) != nullptr && !emotion.isNull()) remember(emotion, node);
        const std::u16string base(node.text);
        const std::u16string ended = (base + kBackquote).substr(0, AccEmoticonNode::kTextMax);
        auto variant = [&](const std::u16string& text, s32 kind) {
            AccEmoticonNode copy = node;
            Store(copy.text, text);
            copy.kind = kind;
            insert(copy);
        };
        if (terminatorVariant) variant(ended, 0);
        if (caseVariants) {
            for (const std::u16string& form : {Upper(base), Lower(base)})
                if (form != base) variant(form, node.kind);
            if (terminatorVariant)
                for (const std::u16string& form : {Upper(ended), Lower(ended)})
                    if (form != ended) variant(form, 0);
        }
    }

    HashTableTemplate<AccEmoticonNode> table_;
    AccEmotionSlot slots_[kMaxSlots];
    PiTfsFileSystem* fileSystem_ = nullptr;
    PiTfsFile* file_ = nullptr;
    int inserted_ = 0;
};

}  // namespace

PoxAccEmotionParser* NewAccEmotionParser()
{
    return ZAMTA_NEW_TAG("AccEmotionParser", SystemNew, false) AccEmotionParser();
}
