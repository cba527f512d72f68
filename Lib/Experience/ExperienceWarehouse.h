// The replicated state of an experience: one member per state record code, each with its set,
// notify and send flags.
#pragma once

#include "Experience/ExperienceFrameworkDasp.h"
#include "Experience/PixExperienceController.h"

#include <array>
#include <string>

constexpr int ExperienceMaxSlots = 20;
constexpr int ExperienceGenericCount = 6;

constexpr u32 ExperienceCodeScript = 16;
constexpr u32 ExperienceCodeAutoChat = 17;
constexpr u32 ExperienceCodeSlot = 18;
constexpr u32 ExperienceCodeSlotMap = 38;
constexpr u32 ExperienceCodeExclude = 39;
constexpr u32 ExperienceCodeGeneric = 40;
constexpr u32 ExperienceCodeAvatarGeneric = 41;
constexpr u32 ExperienceCodeLast = 60;
constexpr int ExperienceMemberCount = ExperienceCodeLast - ExperienceCodeScript + 1;

// Up to six values, 1023 unset; the count ends after the last set value.
struct ExperienceGenericList
{
    u32 count = 0;
    std::array<u32, ExperienceGenericCount> value{};

    u32 at(int index) const { return index >= 0 && static_cast<u32>(index) < count ? value[index] : ExperienceGenericDataUninitialized; }
    // Fills up to index with unset values, writes v and recounts.
    void store(int index, u32 v);
    void clear() { *this = ExperienceGenericList{}; }
};

struct ExperienceSlotMember
{
    u64 who = 0;
    u64 step = 0;
};

struct ExperienceSlotMap
{
    u64 step = 0;
    u32 inUse = 0;
    std::array<u32, ExperienceMaxSlots> modelToSlot{};
    std::array<double, ExperienceMaxSlots> heightOffset{};
};

class ExperienceWarehouse
{
public:
    std::u16string script;
    bool isAutoChatGroup = false;
    std::array<ExperienceSlotMember, ExperienceMaxSlots> slot{};
    ExperienceSlotMap slotMap;
    bool excludeOutsiders = false;
    ExperienceGenericList experienceGenericData;
    std::array<ExperienceGenericList, ExperienceMaxSlots> avatarGenericData{};

    bool isSet(u32 code) const { return flags_[index(code)].set; }
    // Marks a member changed locally: set, to notify and (on the source of truth) to send.
    void mark(u32 code, bool send);
    // The member of a state record: stored, set and to notify.
    bool apply(const ExperienceFrameworkDasp& record);
    // The member as a record (code without the hosting object's part).
    ExperienceFrameworkDasp record(u32 code) const;

    bool takeNotify(u32 code);
    bool takeSend(u32 code);
    bool anyNotify() const;
    bool anySend() const;
    void clear() { *this = ExperienceWarehouse{}; }

private:
    struct Flags
    {
        bool set = false;
        bool notify = false;
        bool send = false;
    };
    static int index(u32 code) { return static_cast<int>(code - ExperienceCodeScript); }

    std::array<Flags, ExperienceMemberCount> flags_{};
};
