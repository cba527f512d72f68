// Base of test senders that only see plain-text system messages: the question and data-driven
// operations do nothing.
#pragma once

#include "LogApi/PixSysMesgSender.h"

class TextSysMesgSender : public PixSysMesgSender
{
public:
    void sendGuiCommand(u64, const WChar*, const WChar*, const WChar*, bool, u32, double, const WChar*,
                        const WChar*) override
    {
    }
    void sendGuiCommandFullQuery(u64, const WChar*, const PoxHttpQuery*, const WChar*, bool, u32, double, int) override
    {
    }
    void sendDataDrivenSysMesg(_dataDrivenSysMesgHandle*, DataDrivenFormatter*, u64, u64, int) override {}
    DataDrivenFormatter* messageBodyFormatter(_dataDrivenSysMesgHandle*) override { return nullptr; }

protected:
    ~TextSysMesgSender() = default;
};
