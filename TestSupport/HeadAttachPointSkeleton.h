// A skeleton that lends no channels and has one attach point, "Head": its index, its place and
// whether its query fails are the test's; lookups and queries are recorded.
#pragma once

#include "Din/PixAnimatableSkeleton.h"
#include "Math/FastOri.h"
#include "Math/Triple.h"

#include <string_view>
#include <utility>
#include <vector>

struct HeadAttachPointSkeleton final : PixAnimatableSkeleton
{
    PixDinSlaveTemplate* channelTemplate(u32, u32) override { return nullptr; }
    void setRequestDetails(u32, u32, DinSlaveRequest*, PixDinDetailsLookup*) override {}
    void setPosOriFlag(DinSlaveRequest*, u8) override {}
    PixRovivOrientedPointSource* orientedPointSource() override { return nullptr; }
    int attachPointIndex(const char16_t* name) override
    {
        ++lookups;
        return hasHead && name != nullptr && std::u16string_view(name) == u"Head" ? index : -1;
    }
    int getAttachPoint(int which, Triple* position, FastOri* orientation, bool useJoint) override
    {
        asked.emplace_back(which, useJoint);
        if (which != index || !useJoint || failQuery)
            return 1;
        *position = head;
        *orientation = FastOri::identity();
        return 0;
    }

    int index = 3;
    Triple head{1, 2, 3};
    bool hasHead = true;
    bool failQuery = false;
    int lookups = 0;
    std::vector<std::pair<int, bool>> asked;
};
