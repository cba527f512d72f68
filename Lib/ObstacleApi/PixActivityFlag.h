// A place where an activity goes on, as the activity-flag helpers and menus see it: every obstacle
// answers it; only one whose activity-flag record has a start time is a flag.
#pragma once

#include "Math/Triple.h"
#include "ZamtaCore/StringId.h"
#include "ZamtaBase/ZamtaBase.h"

class PixActivityFlag
{
public:
    virtual u64 flagDoid() = 0;
    virtual void* queryInterface(const StringId& name, s32 index) = 0;
    virtual bool isActivityFlag() = 0;
    // The flag's label text (empty when it is no flag).
    virtual const WChar* topic() = 0;
    // 0 when it is no flag.
    virtual u64 hostDoid() = 0;
    virtual Triple position() = 0;
    // Seconds; 0 when it is no flag.
    virtual double radius() = 0;
    virtual double lifespan() = 0;
    virtual double startTime() = 0;
    // On the flag's source of truth the count becomes the text of its participant slot.
    virtual void setParticipantCount(u32 count) = 0;

protected:
    ~PixActivityFlag() = default;
};
