// The vouchers one host writes for an activity zone: every avatar this copy finds inside the zone
// and that passes the entry rules gets a node (name: its doid, value: its moderator flag) under
// this host's participants path; one that fails them loses its node and is ejected. A periodic
// check drops the vouchers of avatars no longer inside, and a write pass mends the nodes from the
// table.
#pragma once

#include "Activity/ActivobEntryDecisions.h"
#include "Math/Triple.h"
#include "ZamtaBase/ZamtaBase.h"

#include <map>
#include <optional>
#include <set>
#include <string>

// This host's voucher nodes.
class PixActivobVoucherStore
{
public:
    virtual void setNode(const std::u16string& name, const std::u16string& value) = 0;
    virtual void removeNode(const std::u16string& name) = 0;
    // The nodes as they stand (a node without value maps to none).
    virtual std::map<std::u16string, std::optional<std::u16string>> nodes() = 0;

protected:
    ~PixActivobVoucherStore() = default;
};

// The avatars on this host.
struct ActivobAvatarFacts
{
    u64 privileges = 0;
    bool insideThisZone = false;
};

class PixActivobLocalAvatars
{
public:
    virtual bool find(u64 doid, ActivobAvatarFacts* out) = 0;
    virtual void eject(u64 doid, const Triple& rejectPosition, double rejectHeading, const Triple& arrivalPosition,
                       double arrivalHeading, const std::u16string& text) = 0;

protected:
    ~PixActivobLocalAvatars() = default;
};

class ActivobVouching
{
public:
    ActivobVouching(ActivobEntryDecisions* decisions, PixActivobVoucherStore* store, PixActivobLocalAvatars* avatars);
    ActivobVouching(const ActivobVouching&) = delete;
    ActivobVouching& operator=(const ActivobVouching&) = delete;

    void setPositions(const Triple& reject, double rejectHeading, const Triple& arrival, double arrivalHeading);

    // An avatar of this host is inside the zone.
    void participantInside(u64 doid);
    // Every vouched avatar that is no longer inside on this host loses its voucher.
    void checkVouchers();
    // Mends the nodes from the table: missing ones set again, foreign ones removed.
    void writeVouchers();

    bool vouches(u64 doid) const { return table_.count(doid) != 0; }
    size_t count() const { return table_.size(); }

private:
    void addVoucher(u64 doid, bool moderator);
    void removeVoucherAndEject(u64 doid, bool withParticipant);

    ActivobEntryDecisions* decisions_;
    PixActivobVoucherStore* store_;
    PixActivobLocalAvatars* avatars_;
    std::set<u64> table_;
    Triple reject_{0, 0, 0};
    double rejectHeading_ = 0.0;
    Triple arrival_{0, 0, 0};
    double arrivalHeading_ = 0.0;
};
