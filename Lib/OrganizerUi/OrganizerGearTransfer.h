// One give, lend or trade of an owned item or of Zamtabucks at a time: the avatar picker, the
// confirmation (none for a trade), then the give-and-lend request or the trade. A typed
// Zamtabucks amount is checked before anything is asked; a transfer to the pilot is refused.
//
//     OrganizerGearTransfer* t = NewOrganizerGearTransfer();
//     t->setEnvironment(env); t->setPilotDoid(pilot);
//     t->start(OrganizerGearTransferGive, {OrganizerGearObjectTypePob, u"Hat", pob, poid});
#pragma once

#include "Datatype/DatatypeGenericStringChecker.h"
#include "ZamtaBase/ZamtaBase.h"

class PiPob;
class PixEnvironment;

enum OrganizerGearTransferKind : int
{
    OrganizerGearTransferGive = 1,
    OrganizerGearTransferLend = 2,
    OrganizerGearTransferTrade = 3,
};

// The object kind of a Zamtabucks transfer (beside the gear object kinds 1 to 5).
constexpr int OrganizerGearTransferZamtabucks = 6;
// Characters kept of the item's and of the recipient's name, terminator included.
constexpr int OrganizerGearTransferNameSize = 32;

struct OrganizerGearTransferItem
{
    int objectKind = 0;
    const WChar* name = nullptr;
    PiPob* pob = nullptr;
    // The gear object's id (poid, or doid for deeds and carried objects).
    u64 objectId = 0;
};

// Characters of a typed Zamtabucks amount that are read, terminator included.
constexpr int OrganizerZamtabucksAmountTextSize = 257;

// A typed Zamtabucks amount: every "," dropped, cut at the first "."; then no "-", a complete
// decimal number of at most 19 digits, not zero and not above the balance.
class OrganizerZamtabucksAmountChecker final : public PixDatatypeStringChecker
{
public:
    explicit OrganizerZamtabucksAmountChecker(u64 balance) : balance_(balance) {}
    bool checkString(const WChar* text) override;
    // The amount of the last text that passed.
    u64 amount() const { return amount_; }

private:
    u64 balance_;
    u64 amount_ = 0;
};

// Told when a give or lend request is made for the object of a doid (its recall then stops).
class OrganizerGearTransferListener
{
public:
    virtual void giveLendRequested(u64 doid) = 0;

protected:
    ~OrganizerGearTransferListener() = default;
};

class OrganizerGearTransfer
{
public:
    virtual void setEnvironment(PixEnvironment* environment) = 0;
    virtual void setListener(OrganizerGearTransferListener* listener) = 0;
    virtual void setPilotDoid(u64 doid) = 0;
    virtual void setBalance(u64 amount) = 0;
    // Gives, lends or trades the item: the avatar picker opens. A second transfer is refused.
    virtual void start(int kind, const OrganizerGearTransferItem& item) = 0;
    // Trades the item: a new trade when none is open, else the item goes into the open trade or
    // out of it.
    virtual void trade(const OrganizerGearTransferItem& item) = 0;
    // Gives or trades Zamtabucks: the amount dialog opens and the transfer waits for the amount.
    virtual void startZamtabucks(int kind) = 0;
    // The amount typed for the waiting Zamtabucks transfer; false when refused (the amount
    // dialog asks again).
    virtual bool amountEntered(const WChar* text) = 0;
    virtual bool pending() = 0;
    // Drops the transfer and closes its dialogs; with restore the client state goes back.
    virtual void reset(bool restore) = 0;
    virtual void deleteMe() = 0;

protected:
    ~OrganizerGearTransfer() = default;
};

OrganizerGearTransfer* NewOrganizerGearTransfer();
