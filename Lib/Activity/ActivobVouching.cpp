/*
 * Gives or withdraws a voucher for each avatar reported inside, keeping the vouched doids in
 * table_ and mirroring them as nodes in the store. The table leads: adding and removing change it
 * first and touch the store only if the table really changed. checkVouchers shrinks the table by
 * what the avatar lookup reports, and writeVouchers repairs the store from the table. setPositions
 * belongs before the first ejection, because the reject and arrival positions are zero until then.
 */
#include "Activity/ActivobVouching.h"

#include "Activity/ActivobParticipants.h"

#include <string>
#include <vector>

namespace {

// The digits are plain ASCII, so widening them one by one is exact: 7000010 becomes u"7000010".
std::u16string Decimal(u64 value)
{
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

ActivobVouching::ActivobVouching(ActivobEntryDecisions* decisions, PixActivobVoucherStore* store,
                                 PixActivobLocalAvatars* avatars)
    : decisions_(decisions), store_(store), avatars_(avatars)
{
}

void ActivobVouching::setPositions(const Triple& reject, double rejectHeading, const Triple& arrival,
                                   double arrivalHeading)
{
    reject_ = reject;
    rejectHeading_ = rejectHeading;
    arrival_ = arrival;
    arrivalHeading_ = arrivalHeading;
}

void ActivobVouching::participantInside(u64 doid)
{
    ActivobAvatarFacts facts;
    // An avatar that is not found keeps its voucher here; checkVouchers drops it later.
    if (!avatars_->find(doid, &facts))
        return;
    const bool moderator = ActivobIsModerator(facts.privileges);
    // For the other permission types no entry check is made here: the avatar is vouched for at
    // once and not ejected.
    if (!ActivobIsSelfHandledType(decisions_->permissionType())) {
        addVoucher(doid, moderator);
        return;
    }
    // The entry privilege is checked once, as the avatar is first vouched for.
    if (decisions_->mayEnter(&facts.privileges, doid, moderator, !vouches(doid)))
        addVoucher(doid, moderator);
    else
        removeVoucherAndEject(doid, true);
}

void ActivobVouching::addVoucher(u64 doid, bool moderator)
{
    // A repeated report of the same avatar stops here, so its node is not rewritten and keeps its
    // first moderator flag.
    if (!table_.insert(doid).second)
        return;
    store_->setNode(Decimal(doid), moderator ? u"1" : u"0");
}

void ActivobVouching::removeVoucherAndEject(u64 doid, bool withParticipant)
{
    // An avatar that had no voucher skips the store but can still be ejected below.
    if (table_.erase(doid) != 0)
        store_->removeNode(Decimal(doid));
    if (!withParticipant)
        return;
    avatars_->eject(doid, reject_, rejectHeading_, arrival_, arrivalHeading_,
                    ActivobRejectionText(decisions_->permissionType(), 0, decisions_->zoneName()));
}

void ActivobVouching::checkVouchers()
{
    // Doids are collected first because removing erases from table_, which would invalidate the
    // iterator of a loop still running over it.
    std::vector<u64> gone;
    for (u64 doid : table_) {
        ActivobAvatarFacts facts;
        if (!avatars_->find(doid, &facts) || !facts.insideThisZone)
            gone.push_back(doid);
    }
    for (u64 doid : gone)
        removeVoucherAndEject(doid, false);
}

void ActivobVouching::writeVouchers()
{
    // Both loops judge by this snapshot. With table {5} and nodes 5 (no value) and 7 (value 1),
    // node 5 is set and node 7 is removed.
    const std::map<std::u16string, std::optional<std::u16string>> nodes = store_->nodes();
    for (u64 doid : table_) {
        auto node = nodes.find(Decimal(doid));
        ActivobAvatarFacts facts;
        if ((node == nodes.end() || !node->second) && avatars_->find(doid, &facts))
            store_->setNode(Decimal(doid), ActivobIsModerator(facts.privileges) ? u"1" : u"0");
    }
    for (const auto& [name, value] : nodes) {
        const u64 doid = ActivobNodeNumber(name);
        // Names that give number 0 and nodes without a value are left alone.
        if (value && doid != 0 && table_.count(doid) == 0)
            store_->removeNode(name);
    }
}
