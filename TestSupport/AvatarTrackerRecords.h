// An avatar tracker whose records a test sets by doid (valid, at a distance along z, at a screen
// position), and whose users hear the avatars the test reports coming and going.
#pragma once

#include "AppApi/PixAccAvatarTracker.h"

#include <iterator>
#include <map>
#include <vector>

class AvatarTrackerRecords final : public PixAccAvatarTracker
{
public:
    std::map<u64, AccAvatarInfo> records;
    std::vector<PixAccAvatarTrackerUser*> users;

    void place(u64 doid, double distance, float screenX, float screenY = 0.3f)
    {
        AccAvatarInfo& r = records[doid];
        r.valid = 1;
        r.doid = doid;
        r.pos = Triple(0, 0, distance);
        r.screenX = screenX;
        r.screenY = screenY;
    }
    void comes(u64 doid)
    {
        for (PixAccAvatarTrackerUser* u : std::vector<PixAccAvatarTrackerUser*>(users))
            u->onAvatarNewlyAvailable(doid);
    }
    void goes(u64 doid)
    {
        for (PixAccAvatarTrackerUser* u : std::vector<PixAccAvatarTrackerUser*>(users))
            u->onAvatarNoLongerAvailable(doid);
    }

    void addAvatarTrackerUser(PixAccAvatarTrackerUser* user) override { users.push_back(user); }
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser* user) override { std::erase(users, user); }
    void addAvatar(PiWobInteractable*) override {}
    void setAvatarBodyInfo(u64, const Triple&, const FastOri&) override {}
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    const AccAvatarInfo& avatarInfoByName(const WChar*) override { return none_; }
    // Unknown doids give the invalid record.
    const AccAvatarInfo& avatarInfo(u64 doid) override
    {
        auto found = records.find(doid);
        return found == records.end() ? none_ : found->second;
    }
    int numAvatars() override { return static_cast<int>(records.size()); }
    // In doid order; the invalid record past the end.
    const AccAvatarInfo& nthAvatarInfo(int n) override
    {
        if (n < 0 || n >= static_cast<int>(records.size()))
            return none_;
        return std::next(records.begin(), n)->second;
    }
    PiWobInteractable* avatarDefaultInteractions(u64 doid) override
    {
        auto found = interactions.find(doid);
        return found == interactions.end() ? nullptr : found->second;
    }
    // The interactions each avatar offers (none when absent).
    std::map<u64, PiWobInteractable*> interactions;

private:
    AccAvatarInfo none_;
};
