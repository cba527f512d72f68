// An activity zone's eight editable properties and the replicated state behind them: each record
// member keeps its value and whether it is present, waits to be digested and waits to be sent.
#pragma once

#include "Activity/ActivobRootDasp.h"
#include "Edprop/EdpropTypeDesc.h"
#include "Edprop/EdpropValue.h"
#include "Editor/EdpropFunctions.h"
#include "ZamtaBase/ZamtaBase.h"

#include <array>
#include <functional>

class ActivobRootProperties
{
public:
    enum Index : u32
    {
        UserCapacity = 0,
        EntryPermissionType = 1,
        UseZoneMegaphone = 2,
        ConversationId = 3,
        EntryGroupId = 4,
        ManipulateGroupId = 5,
        HideMenuOptionInfo = 6,
        HideMenuOptionExit = 7,
        Count = 8,
    };

    // Record members in selector order.
    enum Member : u32
    {
        MemberUseZoneMegaphone = 0,
        MemberConversationId = 1,
        MemberEntryGroupId = 2,
        MemberUserCapacity = 3,
        MemberConfig = 4,
        MemberManipulateGroupId = 5,
        MemberCount = 6,
    };

    static const EdpropTypeDesc* table();
    static u32 selector(Member member);

    ActivobRootProperties();

    // Called for a member as it is digested, and when an operating object's state changed.
    using Digest = std::function<void(Member)>;
    void setDigest(Digest digest) { digest_ = std::move(digest); }
    void setStateChanged(std::function<void()> changed) { changed_ = std::move(changed); }
    // Whether the owner runs (digests at once) or not yet (digests at the next step).
    void setOperating(bool operating) { operating_ = operating; }

    bool get(u32 index, EdpropValue* out) const;
    bool defaultValue(u32 index, EdpropValue* out) const;
    EdpropSetResult set(u32 index, const EdpropValue& value);
    void resetToDefaults();

    // State received from the source of truth.
    void warehouse(const ActivobRootDasp& dasp);
    // Digests every member waiting for it.
    void digestPending();
    // Packs every member waiting to be sent (code = codeBase + selector) and hands it on.
    void sendPending(u32 codeBase, const std::function<void(const u8*, unsigned)>& send);

    const ActivobRootDasp& state() const { return state_; }
    bool present(Member m) const { return flags_[m].present; }
    bool anyToSend() const { return anyToSend_; }
    bool anyToDigest() const { return anyToDigest_; }

private:
    struct Flags
    {
        bool present = false;
        bool toDigest = false;
        bool toSend = false;
    };

    static Member memberOf(u32 index);
    void changed(Member member);

    ActivobRootDasp state_{};
    std::array<Flags, MemberCount> flags_{};
    bool anyToDigest_ = false;
    bool anyToSend_ = false;
    bool operating_ = false;
    Digest digest_;
    std::function<void()> changed_;
};
