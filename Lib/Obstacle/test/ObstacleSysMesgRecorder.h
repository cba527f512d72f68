// A system-message sender that records the data-driven messages sent: their names, targets and
// named arguments as the query keeps them (keys folded to lower case, in order).
#pragma once

#include "DataDriven/DataDrivenSprintf.h"
#include "HttpQuery/PoxHttpQuery.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"

#include "TextSysMesgSender.h"

#include <string>
#include <vector>

class ObstacleSysMesgRecorder final : public TextSysMesgSender
{
public:
    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle* handle) override
    {
        return new DataDrivenFormatter(DataDrivenSprintfHandleFromPortableHandle(handle->bodyHandle));
    }
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* f, u64 target, u64, int) override
    {
        names.push_back(handle->shortName.chars());
        targets.push_back(target);
        std::u16string args;
        const PoxHttpQuery& q = f->namedArgs();
        for (u32 i = 0; i < q.numKeys(); ++i)
            args += (i ? u"&" : u"") + std::u16string(q.nthKey(i)) + u"=" + q.value(q.nthKey(i));
        arguments.push_back(args);
        f->deleteMe();
    }
    std::vector<std::u16string> names, arguments;
    std::vector<u64> targets;
};
