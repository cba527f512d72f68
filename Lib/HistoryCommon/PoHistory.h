// One commerce history event. Every field has a presence bit and reads 0 (or false, or null)
// while absent; only the id is set once. The client's give service fills one per completed give:
// the time, category 4, the kind of give, the giver and receiver, the transaction and the object.
#pragma once

#include "ZamtaCore/RunMode.h"
#include "ZamtaBase/ZamtaBase.h"

class PoXmlElement;

class PiHistory
{
public:
    virtual u64 id() = 0;
    virtual double time() = 0;
    virtual u32 category() = 0;
    virtual u32 kind() = 0;
    virtual u64 fromDoid() = 0;
    virtual u64 value5() = 0;
    virtual u64 objectId() = 0;
    virtual u64 toDoid() = 0;
    virtual u64 transaction() = 0;
    virtual u64 value9() = 0;
    virtual u64 value10() = 0;
    virtual u64 value11() = 0;
    virtual u64 value12() = 0;
    virtual u64 value13() = 0;
    // True when present; the value is written then.
    virtual bool optionalValue14(u64* out) = 0;
    virtual bool optionalValue15(s32* out) = 0;
    virtual const WChar* note() = 0;

    virtual bool hasTime() = 0;
    virtual bool hasValue5() = 0;
    virtual bool hasObjectId() = 0;
    virtual bool hasToDoid() = 0;
    virtual bool hasTransaction() = 0;
    virtual bool hasValue10() = 0;
    virtual bool hasValue11() = 0;
    virtual bool hasValue12() = 0;
    virtual bool hasValue13() = 0;
    virtual bool hasOptionalValue14() = 0;
    virtual bool hasOptionalValue15() = 0;
    virtual bool hasNote() = 0;

    // The root element of the record's XML document (null: none).
    virtual PoXmlElement* xmlRoot() = 0;

    // A second id answers AlreadyInUse and keeps the first (logged).
    virtual Result setId(u64 v) = 0;
    virtual Result setTime(double v) = 0;
    virtual Result setCategory(u32 v) = 0;
    virtual Result setKind(u32 v) = 0;
    virtual Result setFromDoid(u64 v) = 0;
    virtual Result setValue5(u64 v) = 0;
    virtual Result setObjectId(u64 v) = 0;
    virtual Result setToDoid(u64 v) = 0;
    virtual Result setTransaction(u64 v) = 0;
    virtual Result setValue10(u64 v) = 0;
    virtual Result setValue11(u64 v) = 0;
    virtual Result setValue12(u64 v) = 0;
    virtual Result setValue13(u64 v) = 0;
    virtual Result setOptionalValue14(u64 v) = 0;
    virtual Result setOptionalValue15(s32 v) = 0;
    // An own copy; null clears it.
    virtual Result setNote(const WChar* text) = 0;
    virtual Result setValue9(u64 v) = 0;
    // Reads nothing; answers Ok.
    virtual Result fromXml(const PoXmlElement* element) = 0;
    virtual void release() = 0;

protected:
    ~PiHistory() = default;
};

class ZAMTA_NETCLIENT_API PoHistory
{
public:
    virtual PiHistory* history() = 0;

protected:
    ~PoHistory() = default;
};

ZAMTA_NETCLIENT_API PoHistory* NewHistory();
