// A table of tracked avatars and a chat manager that keeps the finished lines, for the balloon tests.
#pragma once

#include "Acc/PixAccChatBalloons.h"
#include "AppApi/PixAccAvatarTracker.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Avatars as a table of records; users hear additions and removals.
struct TableTracker final : PixAccAvatarTracker
{
    // Users are held as plain pointers and not owned; one added twice is told twice.
    void addAvatarTrackerUser(PixAccAvatarTrackerUser* u) override { users.push_back(u); }
    void removeAvatarTrackerUser(PixAccAvatarTrackerUser* u) override
    {
        // Drops every entry equal to u; an unknown pointer changes nothing.
        users.erase(std::remove(users.begin(), users.end(), u), users.end());
    }
    void addAvatar(PiWobInteractable*) override {}
    void setAvatarBodyInfo(u64, const Triple&, const FastOri&) override {}
    void setAvatarHeadInfo(u64, const Triple&, const FastOri&) override {}
    // The first valid record whose six-character nickname matches regardless of case (ASCII names
    // only here).
    const AccAvatarInfo& avatarInfoByName(const WChar* name) override
    {
        // Takes its text by value, so the record itself is not altered.
        auto lower = [](std::u16string t) {
            for (char16_t& c : t)
                if (c >= u'A' && c <= u'Z')
                    c = static_cast<char16_t>(c - u'A' + u'a');
            return t;
        };
        // The map runs in rising doid order, so of two equal nicknames the lower doid wins. The
        // whole name must match: "BOBBY" finds "Bobby", "bob" does not.
        for (auto& [doid, r] : records)
            if (r.valid != 0 && name != nullptr && lower(r.accNickNameOrUnknown) == lower(name))
                return r;
        return none;
    }
    const AccAvatarInfo& avatarInfo(u64 doid) override
    {
        auto it = records.find(doid);
        return it == records.end() ? none : it->second;
    }
    int numAvatars() override { return static_cast<int>(records.size()); }
    // Gives the empty record for any index, so the table cannot be walked by position.
    const AccAvatarInfo& nthAvatarInfo(int) override { return none; }
    PiWobInteractable* avatarDefaultInteractions(u64) override { return nullptr; }

    // Users are told before the caller fills in a name or head position, so in their callback a
    // new record has only the values set here. An existing doid keeps its other fields and is
    // announced again.
    AccAvatarInfo& add(u64 doid, bool pilot = false)
    {
        AccAvatarInfo& r = records[doid];
        r.valid = 1;
        r.doid = doid;
        r.isPilot = pilot ? 1 : 0;
        r.screenX = r.headScreenX = 0.5f;
        r.screenY = r.headScreenY = 0.3f;
        // Walks a copy, since a callback may add or remove users.
        for (PixAccAvatarTrackerUser* u : std::vector<PixAccAvatarTrackerUser*>(users))
            u->onAvatarNewlyAvailable(doid);
        return r;
    }
    // Users hear of the removal while the record can still be read; references to it dangle once
    // it is erased.
    void remove(u64 doid)
    {
        for (PixAccAvatarTrackerUser* u : std::vector<PixAccAvatarTrackerUser*>(users))
            u->onAvatarNoLongerAvailable(doid);
        records.erase(doid);
    }

    AccAvatarInfo none{};
    std::map<u64, AccAvatarInfo> records;
    std::vector<PixAccAvatarTrackerUser*> users;
};

struct TextUser final : PixAccBalloonUser
{
    void attrFor(u64, AccChatDisplayAttribute* out) override { *out = AccChatDisplayAttribute{}; }
    u64 emotionTargetFor(u64) override { return 0; }
    // Copies the line, so the caller's buffer need not outlive the call; it must not be null.
    void onBalloonText(u64 doid, const WChar* line) override { lines.push_back({doid, line}); }
    void onBalloonFocusLost() override {}
    std::vector<std::pair<u64, std::u16string>> lines;
};

