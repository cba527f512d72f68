// Causality channels over buffer chains and in memory.
#include "Causality/TbufChainCausalityChannel.h"

#include "HttpQuery/PoxHttpQuery.h"
#include "Tbuf/PiTbufBlock.h"
#include "Tbuf/PoTbufChain.h"
#include "Tbuf/WcharStringTbufChain.h"
#include "ZamtaCore/Heap.h"
#include "ZamtaCore/StringId.h"

#include <string>
#include <vector>

namespace {

// Stores hook values as an ordered list of key and text pairs, shared in form by the buffer-chain
// channel and the in-memory one. Both go through the same lookup and append helpers, so both let
// the earliest entry for a key answer. The buffer-chain channel can also write its list as a count
// byte followed by each key and value, and read such a form back. The null channel holds nothing.
struct Entry
{
    StringId key;
    std::u16string value;
};

using Entries = std::vector<Entry>;

// With entries {k, "a=1"} and {k, "a=2"}, asking for k gives "a=1". A null out turns the call into
// a test for the key's presence.
bool GetEntry(const Entries& entries, const StringId& key, PoxHttpQuery* out)
{
    for (const Entry& e : entries) {
        if (e.key == key) {
            if (out != nullptr)
                out->setQueryString(e.value.c_str());
            return true;
        }
    }
    return false;
}

void SetEntry(Entries& entries, const StringId& key, PoxHttpQuery* in)
{
    // A null query or null text is stored as an empty value, so the key still counts as present
    // and getValue answers true for it.
    const WChar* text = in != nullptr ? in->queryString() : nullptr;
    entries.push_back({key, text != nullptr ? std::u16string(text) : std::u16string()});
}

class NullChannel final : public PixCausalityChannel
{
public:
    bool getValue(const StringId&, PoxHttpQuery*) override { return false; }
    void setValue(const StringId&, PoxHttpQuery*) override {}
};

}  // namespace

// --- Buffer-chain channel -----------------------------------------------------------------------

struct TbufChainCausalityChannel::Impl
{
    Entries entries;
};

TbufChainCausalityChannel::TbufChainCausalityChannel() : impl_(ZAMTA_NEW_TAG("Impl", SystemNew, false) Impl) {}

TbufChainCausalityChannel::~TbufChainCausalityChannel() { delete impl_; }

bool TbufChainCausalityChannel::getValue(const StringId& key, PoxHttpQuery* out)
{
    return GetEntry(impl_->entries, key, out);
}

void TbufChainCausalityChannel::setValue(const StringId& key, PoxHttpQuery* in) { SetEntry(impl_->entries, key, in); }

unsigned TbufChainCausalityChannel::entryCount() const { return static_cast<unsigned>(impl_->entries.size()); }

const WChar* TbufChainCausalityChannel::entryKey(unsigned i) const
{
    return i < impl_->entries.size() ? impl_->entries[i].key.chars() : nullptr;
}

const WChar* TbufChainCausalityChannel::entryValue(unsigned i) const
{
    // The pointer leads into the stored string, so it must not be kept across a call that adds
    // entries, which can move them.
    return i < impl_->entries.size() ? impl_->entries[i].value.c_str() : nullptr;
}

Result TbufChainCausalityChannel::toTbufChain(PoTbufChain* chain)
{
    const Entries& entries = impl_->entries;
    // The count travels in a single byte, so the number of entries is checked before it is
    // narrowed to u8.
    if (chain == nullptr || entries.size() > MaxEntries)
        return Error;
    // Build the whole form aside first, so that a text too long leaves chain untouched.
    PoTbufChain* form = MakeTbufChain(0, TBUF_HERE);
    // The count comes first: two entries give the byte 2, then key, value, key, value; an empty
    // channel gives the single byte 0.
    u8* count = form->extend(1, TBUF_HERE);
    if (count == nullptr) {
        form->deleteMe(TBUF_HERE);
        return Error;
    }
    *count = static_cast<u8>(entries.size());
    for (const Entry& e : entries) {
        const WChar* key = e.key.chars() != nullptr ? e.key.chars() : u"";
        u32 keyLength = 0;
        while (key[keyLength])
            ++keyLength;
        if (WcharStringEncodeTbufChain(key, keyLength, form) != Ok ||
            WcharStringEncodeTbufChain(e.value.c_str(), static_cast<u32>(e.value.size()), form) != Ok) {
            form->deleteMe(TBUF_HERE);
            return Error;
        }
    }
    // From here the form belongs to chain, so unlike on the error paths it is not deleted.
    chain->append(form);
    return Ok;
}

// Consumes the form from the front of chain and returns what remains, so the caller must go on
// with the returned pointer. Decoded entries are added behind those already held. On failure the
// pairs read so far stay in the channel.
PoTbufChain* TbufChainCausalityChannel::fromTbufChain(PoTbufChain* chain, bool* ok)
{
    bool dummy = true;
    // ok is written only on failure, so the caller must set it to true beforehand.
    bool& good = ok != nullptr ? *ok : dummy;
    if (TbufChainLength(chain) == 0) {
        good = false;
        return chain;
    }
    u8 n = 0;
    chain->copyChainData(0, &n, 1);
    chain = chain->deleteBytesAtFront(1, TBUF_HERE);
    Entries& entries = impl_->entries;
    // One byte bounds n at 255, so a wrong count cannot force a large reservation here.
    entries.reserve(entries.size() + n);
    for (unsigned i = 0; i < n; ++i) {
        if (TbufChainLength(chain) == 0) {
            good = false;
            break;
        }
        bool read = true;
        std::u16string key;
        chain = WcharStringDecodeTbufChain(chain, key, read);
        // The length is checked before the key is turned into a StringId below, so an overlong key
        // never gets that far.
        if (!read || key.size() > MaxKeyLength) {
            good = false;
            break;
        }
        if (TbufChainLength(chain) == 0) {
            good = false;
            break;
        }
        std::u16string value;
        chain = WcharStringDecodeTbufChain(chain, value, read);
        if (!read) {
            good = false;
            break;
        }
        entries.push_back({GetStringId(key.c_str(), static_cast<int>(key.size())), std::move(value)});
    }
    return chain;
}

// --- Local channel ------------------------------------------------------------------------------

struct LocalCausalityChannel::Impl
{
    Entries entries;
};

LocalCausalityChannel::LocalCausalityChannel() : impl_(ZAMTA_NEW_TAG("Impl", SystemNew, false) Impl) {}

LocalCausalityChannel::~LocalCausalityChannel() { delete impl_; }

bool LocalCausalityChannel::getValue(const StringId& key, PoxHttpQuery* out) { return GetEntry(impl_->entries, key, out); }

void LocalCausalityChannel::setValue(const StringId& key, PoxHttpQuery* in) { SetEntry(impl_->entries, key, in); }

unsigned LocalCausalityChannel::entryCount() const { return static_cast<unsigned>(impl_->entries.size()); }

void LocalCausalityChannel::duplicate(PixCausalityChannel* other)
{
    if (other == nullptr)
        return;
    // Entries are copied in order, repeated keys included, so into an empty channel the same entry
    // keeps answering for each key. What other already holds stays ahead of them.
    for (const Entry& e : impl_->entries) {
        PoxHttpQuery query;
        query.setCaseSensitive(true);
        query.setQueryString(e.value.c_str());
        other->setValue(e.key, &query);
    }
}

PixCausalityChannel* NewNullCausalityChannel()
{
    // One shared instance is enough because it has no state; callers do not own it.
    static NullChannel channel;
    return &channel;
}
