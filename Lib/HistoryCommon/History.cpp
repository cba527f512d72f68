/*
 * Stores one event as an array of 64-bit values plus a word of presence bits, and serves the outer
 * interface and the field interface from the same object. Most setters go through put, which
 * writes the slot and raises its bit; getters check the bit first, so a field set to zero and an
 * absent one differ only there. Time and note live in members of their own but share the bits.
 * NewHistory makes the object, history() gives the field interface, and release ends both.
 */
#include "HistoryCommon/PoHistory.h"

#include "LogApi/Log.h"
#include "TxmlSources/PoXmlElement.h"
#include "ZamtaCore/Heap.h"

#include <string>

namespace {

LogFacilityHandle sLog(u"HistoryCommon");

// Field indices, in getter order.
enum
{
    FId,
    FTime,
    FCategory,
    FKind,
    FFrom,
    F5,
    FObject,
    FTo,
    FTransaction,
    F9,
    F10,
    F11,
    F12,
    F13,
    F14,
    F15,
    FNote,
    // Comes to 17 and sizes values_. present_ is a u32 with one bit per index, so this must not
    // grow past 32.
    FCount
};

class History final : public PoHistory, public PiHistory
{
public:
    ~History()
    {
        if (xml_ != nullptr)
            xml_->deleteMe();
    }
    PiHistory* history() override { return this; }

    u64 id() override { return get(FId); }
    double time() override { return has(FTime) ? time_ : 0.0; }
    u32 category() override { return static_cast<u32>(get(FCategory)); }
    u32 kind() override { return static_cast<u32>(get(FKind)); }
    u64 fromDoid() override { return get(FFrom); }
    u64 value5() override { return get(F5); }
    u64 objectId() override { return get(FObject); }
    u64 toDoid() override { return get(FTo); }
    u64 transaction() override { return get(FTransaction); }
    u64 value9() override { return get(F9); }
    u64 value10() override { return get(F10); }
    u64 value11() override { return get(F11); }
    u64 value12() override { return get(F12); }
    u64 value13() override { return get(F13); }
    bool optionalValue14(u64* out) override
    {
        // A null out is allowed and only asks for presence; when the field is absent the caller's
        // variable keeps its value.
        if (has(F14) && out != nullptr)
            *out = values_[F14];
        return has(F14);
    }
    bool optionalValue15(s32* out) override
    {
        if (has(F15) && out != nullptr)
            *out = static_cast<s32>(static_cast<s64>(values_[F15]));
        return has(F15);
    }
    // Points into note_, so it holds only until the next setNote or release. A note set to an
    // empty text gives that text, not null.
    const WChar* note() override { return has(FNote) ? note_.c_str() : nullptr; }

    bool hasTime() override { return has(FTime); }
    bool hasValue5() override { return has(F5); }
    bool hasObjectId() override { return has(FObject); }
    bool hasToDoid() override { return has(FTo); }
    bool hasTransaction() override { return has(FTransaction); }
    bool hasValue10() override { return has(F10); }
    bool hasValue11() override { return has(F11); }
    bool hasValue12() override { return has(F12); }
    bool hasValue13() override { return has(F13); }
    bool hasOptionalValue14() override { return has(F14); }
    bool hasOptionalValue15() override { return has(F15); }
    bool hasNote() override { return has(FNote); }

    PoXmlElement* xmlRoot() override { return xml_; }

    Result setId(u64 v) override
    {
        // Tests the bit and not the value, so an id of 0 also counts as set.
        if (has(FId)) {
            ZLOG(sLog, 3, u"History::setId Id already set to %llu\n", static_cast<unsigned long long>(values_[FId]));
            return AlreadyInUse;
        }
        return put(FId, v);
    }
    Result setTime(double v) override
    {
        // Kept outside values_, because a u64 slot would cut off the fraction: 1.5 would read back
        // as 1.
        time_ = v;
        present_ |= 1u << FTime;
        return Ok;
    }
    Result setCategory(u32 v) override { return put(FCategory, v); }
    Result setKind(u32 v) override { return put(FKind, v); }
    Result setFromDoid(u64 v) override { return put(FFrom, v); }
    Result setValue5(u64 v) override { return put(F5, v); }
    Result setObjectId(u64 v) override { return put(FObject, v); }
    Result setToDoid(u64 v) override { return put(FTo, v); }
    Result setTransaction(u64 v) override { return put(FTransaction, v); }
    Result setValue10(u64 v) override { return put(F10, v); }
    Result setValue11(u64 v) override { return put(F11, v); }
    Result setValue12(u64 v) override { return put(F12, v); }
    Result setValue13(u64 v) override { return put(F13, v); }
    Result setOptionalValue14(u64 v) override { return put(F14, v); }
    // Widened through s64 so that the sign fills the upper half: -1 is stored as
    // 0xFFFFFFFFFFFFFFFF, and optionalValue15 narrows it back to -1.
    Result setOptionalValue15(s32 v) override { return put(F15, static_cast<u64>(static_cast<s64>(v))); }
    Result setNote(const WChar* text) override
    {
        if (text == nullptr) {
            note_.clear();
            present_ &= ~(1u << FNote);
            return Ok;
        }
        note_ = text;
        present_ |= 1u << FNote;
        return Ok;
    }
    Result setValue9(u64 v) override { return put(F9, v); }
    Result fromXml(const PoXmlElement*) override { return Ok; }
    // The interfaces have protected, non-virtual destructors, so callers cannot delete through
    // them; deleting here runs the destructor of History itself.
    void release() override { delete this; }

private:
    bool has(int f) const { return (present_ >> f) & 1u; }
    u64 get(int f) const { return has(f) ? values_[f] : 0; }
    Result put(int f, u64 v)
    {
        values_[f] = v;
        present_ |= 1u << f;
        return Ok;
    }

    u64 values_[FCount] = {};
    double time_ = 0.0;
    std::u16string note_;
    u32 present_ = 0;
    PoXmlElement* xml_ = nullptr;
};

}  // namespace

PoHistory* NewHistory()
{
    return ZAMTA_NEW_TAG("History", SystemNew, false) History;
}
