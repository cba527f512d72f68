// A system-message sender that keeps the data-driven messages sent: the message's short name, the
// target, the initiator and the arguments given to its formatter.
#pragma once

#include "TextSysMesgSender.h"

#include "DataDriven/DataDrivenSprintf.h"
#include "SysMesgMessage/SysMesgMessageFunctions.h"

#include <string>
#include <vector>

struct RecordingDataDrivenSysMesgs final : TextSysMesgSender
{
    struct Sent
    {
        std::u16string name;
        u64 target;
        u64 initiator;
        bool operator==(const Sent&) const = default;
    };

    void sendSysMesg(u64, int, const WChar*) override {}
    void sendSysMesgWithDelay(u64, int, const WChar*, double) override {}
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle* handle, DataDrivenFormatter* formatter, u64 target,
                               u64 initiator, int) override
    {
        sent.push_back({handle != nullptr ? std::u16string(handle->shortName.chars()) : u"", target, initiator});
        formatters.push_back(formatter);
    }
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle*) override { return new DataDrivenFormatter(); }
    // The named argument of the index-th message; empty when it was not given.
    std::u16string argument(size_t index, const WChar* name) const
    {
        const WChar* v = index < formatters.size() ? formatters[index]->namedArgs().value(name) : nullptr;
        return v != nullptr ? std::u16string(v) : std::u16string();
    }
    ~RecordingDataDrivenSysMesgs()
    {
        for (DataDrivenFormatter* f : formatters)
            f->deleteMe();
    }

    std::vector<Sent> sent;
    std::vector<DataDrivenFormatter*> formatters;
};
