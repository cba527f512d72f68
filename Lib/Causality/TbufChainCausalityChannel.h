// Causality channels: the kernel's two maps of {key, query string} entries and the null one.
#pragma once

#include "Causality/PixCausality.h"
#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoTbufChain;

// Entries read from, or written to, the front of a buffer chain: a count byte, then each key
// and value as wire strings.
class ZAMTA_KERNEL_API TbufChainCausalityChannel final : public PixCausalityChannel
{
public:
    // Keys longer than this are refused as malformed when read.
    static constexpr unsigned MaxKeyLength = 127;
    // Entries a count byte can announce.
    static constexpr unsigned MaxEntries = 255;

    TbufChainCausalityChannel();
    ~TbufChainCausalityChannel();
    TbufChainCausalityChannel(const TbufChainCausalityChannel&) = delete;
    TbufChainCausalityChannel& operator=(const TbufChainCausalityChannel&) = delete;

    bool getValue(const StringId& key, PoxHttpQuery* out) override;
    void setValue(const StringId& key, PoxHttpQuery* in) override;

    // Appends the marshalled form to chain. Error, with nothing appended, when the channel holds
    // more entries than the count byte can say or a text is too long for a wire string.
    Result toTbufChain(PoTbufChain* chain);
    // Reads the marshalled form from the front of chain (after the entries already held) and
    // returns the rest. A truncated or malformed form clears ok (never sets it) and keeps the
    // entries read before the fault.
    PoTbufChain* fromTbufChain(PoTbufChain* chain, bool* ok);

    unsigned entryCount() const;
    // The i-th entry's key and value texts (null past the end).
    const WChar* entryKey(unsigned i) const;
    const WChar* entryValue(unsigned i) const;

private:
    struct Impl;
    Impl* impl_;
};

// Entries kept in memory between two causalities of one host.
class ZAMTA_KERNEL_API LocalCausalityChannel final : public PixCausalityChannel
{
public:
    LocalCausalityChannel();
    ~LocalCausalityChannel();
    LocalCausalityChannel(const LocalCausalityChannel&) = delete;
    LocalCausalityChannel& operator=(const LocalCausalityChannel&) = delete;

    bool getValue(const StringId& key, PoxHttpQuery* out) override;
    void setValue(const StringId& key, PoxHttpQuery* in) override;

    // Gives every entry, in order, to other's setValue.
    void duplicate(PixCausalityChannel* other);
    unsigned entryCount() const;

private:
    struct Impl;
    Impl* impl_;
};

// The process-wide channel that holds nothing and ignores writes.
ZAMTA_KERNEL_API PixCausalityChannel* NewNullCausalityChannel();
